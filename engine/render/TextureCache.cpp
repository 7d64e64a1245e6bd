#include "render/TextureCache.h"

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "render/Image.h"
#include "render/Renderer.h"

namespace eng
{

Texture2D* TextureCache::addImage(const std::string& path)
{
    if (Texture2D* cached = getTextureForKey(path))
    {
        return cached;
    }
    const std::vector<uint8_t> data = FileUtils::getInstance()->getFileData(path);
    if (data.empty())
    {
        log("TextureCache: no picture at %s", path.c_str());
        return nullptr;
    }
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!decodeImage(data.data(), data.size(), rgba, width, height))
    {
        log("TextureCache: %s is not a picture we can read", path.c_str());
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithPixels(std::move(rgba), width, height);
    if (!texture)
    {
        return nullptr;
    }
    texture->setPath(path);
    m_textures[path] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const
{
    const auto found = m_textures.find(path);
    return found == m_textures.end() ? nullptr : found->second.get();
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture)
{
    if (!texture)
    {
        log("TextureCache: no texture given for %s", key.c_str());
        return;
    }
    m_textures[key] = texture;
}

void TextureCache::removeTextureForKey(const std::string& path)
{
    m_textures.erase(path);
}

void TextureCache::removeAllTextures()
{
    m_textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = m_textures.begin(); it != m_textures.end();)
    {
        if (it->second->getReferenceCount() == 1)
        {
            it = m_textures.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void TextureCache::reloadAllTextures()
{
    for (auto& entry : m_textures)
    {
        entry.second->setDeviceDirty(true);
    }
}

void TextureCache::releaseDeviceCopies(Renderer& renderer)
{
    for (auto& entry : m_textures)
    {
        renderer.releaseTexture(*entry.second);
    }
}

} // namespace eng
