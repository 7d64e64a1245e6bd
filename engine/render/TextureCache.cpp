/*
 * Maps keys to shared textures, for single pictures and packed sheets alike. getPicture first
 * brings the sheet list up to date, then looks for the picture in its sheet, packing that sheet if
 * needed, and falls back to addImage. Textures loaded here pass through keep, which also starts
 * decoding when a decoder exists. Sheet records outlive their textures, so a sheet that was
 * dropped can be packed again from its record.
 */
#include "render/TextureCache.h"

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "render/Image.h"
#include "render/PictureSheet.h"
#include "render/Renderer.h"

namespace eng
{
namespace
{

/// Decodes the file's bytes, which it keeps: a picture's file is a fraction of its pixels.
PixelSource decodedPictureSource(std::vector<uint8_t> file, int width, int height)
{
    // Shared ownership lets copies of the lambda use one buffer instead of duplicating the file's
    // bytes.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(file));
    return [bytes, width, height](std::vector<uint8_t>& rgba)
    {
        int w = 0;
        int h = 0;
        // The texture has already announced its size, so a decode that yields another size counts
        // as a failure.
        return decodeImage(bytes->data(), bytes->size(), rgba, w, h) && w == width && h == height;
    };
}

} // namespace

Texture2D* TextureCache::addImage(const std::string& path)
{
    if (Texture2D* cached = getTextureForKey(path))
    {
        return cached;
    }
    std::vector<uint8_t> data = FileUtils::getInstance()->getFileData(path);
    if (data.empty())
    {
        log("TextureCache: no picture at %s", path.c_str());
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (!readImageSize(data.data(), data.size(), width, height))
    {
        log("TextureCache: %s is not a picture we can read", path.c_str());
        return nullptr;
    }
    // Only the size has been read so far. The file's bytes move into the source, which decodes
    // them later without going back to the file.
    Texture2D* texture = Texture2D::createWithSource(width, height, decodedPictureSource(std::move(data), width, height));
    if (!texture)
    {
        return nullptr;
    }
    keep(path, texture);
    return texture;
}

void TextureCache::keep(const std::string& key, Texture2D* texture)
{
    // The key becomes the texture's path, which its log lines use to name the picture.
    texture->setPath(key);
    m_textures[key] = texture;
    if (m_decoder)
    {
        texture->decodeAhead(*m_decoder);
    }
}

void TextureCache::setDecodeAhead(bool ahead)
{
    // Turning it on twice must not replace the decoder that already has work queued.
    if (ahead == isDecodingAhead())
    {
        return;
    }
    if (!ahead)
    {
        m_decoder.reset(); // what it had queued decodes when drawn
        return;
    }
    m_decoder = std::make_unique<PictureDecoder>();
    // Catches up on textures loaded while this was off; decodeAhead skips those that have their
    // pixels, a job or no source.
    for (auto& entry : m_textures)
    {
        entry.second->decodeAhead(*m_decoder);
    }
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const
{
    const auto found = m_textures.find(path);
    return found == m_textures.end() ? nullptr : found->second.get();
}

bool TextureCache::getPicture(const std::string& path, Texture2D*& texture, Rect& rect)
{
    // Must come before the lookup, because it may rebuild both m_sheets and m_sheetOf and so make
    // earlier indexes and references stale.
    refreshSheetList();
    const auto sheet = m_sheetOf.find(path);
    if (sheet != m_sheetOf.end())
    {
        Sheet& holder = m_sheets[sheet->second];
        Texture2D* packed = sheetTexture(holder);
        // Looked up only after sheetTexture, since packing is what fills the frames.
        const auto frame = holder.frames.find(path);
        if (packed && frame != holder.frames.end())
        {
            texture = packed;
            rect = frame->second;
            return true;
        }
        // Left out of its sheet (logged there): on its own.
    }
    texture = addImage(path);
    rect = texture ? Rect(Vec2(), texture->getContentSize()) : Rect();
    return texture != nullptr;
}

void TextureCache::refreshSheetList()
{
    FileUtils* files = FileUtils::getInstance();
    // The flag is needed besides the comparison: before the first read the remembered paths are
    // empty and could equal an empty list of search paths.
    if (m_sheetListRead && files->getSearchPaths() == m_sheetListSearchPaths)
    {
        return;
    }
    // Set before anything can fail, so a missing or malformed list is not read again on every
    // call, only when the search paths change.
    m_sheetListRead = true;
    m_sheetListSearchPaths = files->getSearchPaths();
    for (const Sheet& sheet : m_sheets)
    {
        // A new sheet may have the same name as an old one. If the old texture stayed under that
        // key, sheetTexture would return it while the new record has no frames yet.
        m_textures.erase(sheet.key);
    }
    m_sheets.clear();
    m_sheetOf.clear();
    if (!files->isFileExist(kSheetListFile))
    {
        return; // every picture on its own
    }
    const std::vector<uint8_t> data = files->getFileData(kSheetListFile);
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    if (!PictureSheet::parseList(std::string(data.begin(), data.end()), kSheetListFile, list))
    {
        return;
    }
    for (auto& [name, pictures] : list)
    {
        for (const std::string& picture : pictures)
        {
            // The sheet is appended after this loop, so the current size is the index it will get:
            // 0 for the first sheet, 1 for the second.
            m_sheetOf[picture] = m_sheets.size();
        }
        // The pictures are moved out only now that the loop has read them. The prefix, as in
        // "sheet:menu", keeps sheet keys apart from picture paths in the shared map.
        m_sheets.push_back({"sheet:" + name, std::move(pictures), {}});
    }
}

Texture2D* TextureCache::sheetTexture(Sheet& sheet)
{
    if (Texture2D* loaded = getTextureForKey(sheet.key))
    {
        return loaded;
    }
    // A sheet that failed is not packed again until the list is reread; otherwise every request
    // for one of its pictures would read all its files.
    if (sheet.failed)
    {
        return nullptr;
    }
    Texture2D* texture = PictureSheet::pack(sheet.pictures, sheet.frames);
    sheet.failed = texture == nullptr;
    if (texture)
    {
        keep(sheet.key, texture);
    }
    return texture;
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture)
{
    if (!texture)
    {
        log("TextureCache: no texture given for %s", key.c_str());
        return;
    }
    // Replaces whatever was under the key. Unlike keep, it leaves the texture's path alone and
    // starts no decoding.
    m_textures[key] = texture;
}

void TextureCache::removeTextureForKey(const std::string& path)
{
    m_textures.erase(path);
}

void TextureCache::removeAllTextures()
{
    // The sheet records stay, so a later getPicture packs a sheet again without rereading the
    // list.
    m_textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = m_textures.begin(); it != m_textures.end();)
    {
        // A count of one is the map's own reference. Erasing returns the next entry, so the
        // iterator advances in only one of the two branches.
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
        // Nothing is uploaded here; the flag leaves that to the renderer.
        entry.second->setDeviceDirty(true);
    }
}

void TextureCache::releaseDeviceCopies(Renderer& renderer)
{
    for (auto& entry : m_textures)
    {
        // The textures themselves stay cached and can be uploaded again by another renderer.
        renderer.releaseTexture(*entry.second);
    }
}

} // namespace eng
