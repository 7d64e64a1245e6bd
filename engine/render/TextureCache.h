#pragma once

#include "base/RefPtr.h"
#include "render/Texture2D.h"

#include <string>
#include <unordered_map>

namespace eng
{

class Renderer;

/// Pictures by path, loaded once. A missing or damaged file logs a line and yields null.
class TextureCache
{
public:
    /// Loads (PNG or JPEG) through the file utilities, or returns the cached texture.
    Texture2D* addImage(const std::string& path);
    Texture2D* getTextureForKey(const std::string& path) const;
    /// Keeps a texture made elsewhere under `key`.
    void addTexture(const std::string& key, Texture2D* texture);
    void removeTextureForKey(const std::string& path);
    void removeAllTextures();
    /// Drops textures nobody else holds.
    void removeUnusedTextures();
    /// Marks every texture for upload again (after the graphics context was recreated).
    void reloadAllTextures();
    /// Drops every texture's device copy held by `renderer` (before it goes away).
    void releaseDeviceCopies(Renderer& renderer);
    size_t getTextureCount() const { return m_textures.size(); }

private:
    std::unordered_map<std::string, RefPtr<Texture2D>> m_textures;
};

} // namespace eng
