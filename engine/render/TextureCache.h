#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "render/Texture2D.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng
{

class Renderer;

/// Pictures by path, loaded once. A missing or damaged file logs a line and yields null.
///
/// The sheet list (kSheetListFile, found through the file utilities; see PictureSheet) groups
/// pictures into sheets: the first picture of a sheet asked for through getPicture loads and
/// packs the whole sheet into one texture, which then serves all of them. A sheet goes away
/// like any texture when nobody holds it and is packed again when next asked for.
///
/// Loading reads a file and its picture's size; its pixels are decoded when first drawn (see
/// Texture2D), or ahead on worker threads while decode-ahead is on.
class TextureCache
{
public:
    static constexpr const char* kSheetListFile = "sheets.json";

    /// Loads (PNG or JPEG) through the file utilities, or returns the cached texture.
    Texture2D* addImage(const std::string& path);
    Texture2D* getTextureForKey(const std::string& path) const;
    /// The picture at `path` as a sprite shows it: the texture that holds it and its rectangle
    /// there (pixels, origin top left): part of its sheet when the sheet list puts it in one,
    /// else the whole of addImage(path). False (logged) when there is no such picture.
    bool getPicture(const std::string& path, Texture2D*& texture, Rect& rect);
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
    /// On: every picture loaded from now on (and every one loaded but not decoded yet) starts
    /// decoding on worker threads at once, for a renderer that draws what it loads. Off
    /// (the default): pictures decode when first drawn, so those never drawn never do.
    void setDecodeAhead(bool ahead);
    bool isDecodingAhead() const { return m_decoder != nullptr; }

private:
    struct Sheet
    {
        std::string key; ///< the sheet texture's key among the textures
        std::vector<std::string> pictures;
        std::unordered_map<std::string, Rect> frames;
        bool failed = false; ///< nothing of it could be packed: its pictures load on their own
    };

    /// Reads the sheet list again when the search paths changed since it was read.
    void refreshSheetList();
    /// The sheet's texture, packed now when it is not loaded.
    Texture2D* sheetTexture(Sheet& sheet);
    /// Keeps a texture loaded here, decoding ahead when that is on.
    void keep(const std::string& key, Texture2D* texture);

    std::unordered_map<std::string, RefPtr<Texture2D>> m_textures;
    std::vector<Sheet> m_sheets;
    std::unordered_map<std::string, size_t> m_sheetOf; // picture path -> index in m_sheets
    std::vector<std::string> m_sheetListSearchPaths;
    bool m_sheetListRead = false;
    std::unique_ptr<PictureDecoder> m_decoder;
};

} // namespace eng
