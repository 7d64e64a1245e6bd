/*
 * Packs many small pictures into one texture and tells where each landed. `parseList` reads which
 * pictures belong to which sheet; `pack` loads the files of one sheet, reads just their sizes,
 * finds the smallest texture that holds them and returns it with the frames filled in. The pixels
 * are not decoded there: the texture gets a source that owns the file bytes and decodes and copies
 * each picture when it is run. Sizes from the headers therefore decide the layout, and the source
 * checks them again.
 */
#include "render/PictureSheet.h"

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "render/Image.h"
#include "render/ShelfPacker.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace eng
{
namespace
{

constexpr int kInitialSize = 256;
/// The repeated edge around each picture.
constexpr int kBorder = 1;

/// A picture of a sheet: its file's bytes, its size from the file's header and its place.
struct LoadedPicture
{
    // Also the key of the picture's frame in `pack`.
    std::string path;
    std::vector<uint8_t> file;
    int width = 0;
    int height = 0;
    // Corner of the picture itself, inside its border; set by `placeAll`.
    int x = 0;
    int y = 0;
};

bool loadPicture(const std::string& path, LoadedPicture& picture)
{
    picture.file = FileUtils::getInstance()->getFileData(path);
    if (picture.file.empty())
    {
        log("PictureSheet: no picture at %s", path.c_str());
        return false;
    }
    // The header is enough to plan the sheet; damage further on shows only when the source decodes
    // the file.
    if (!readImageSize(picture.file.data(), picture.file.size(), picture.width, picture.height))
    {
        log("PictureSheet: %s is not a picture we can read", path.c_str());
        return false;
    }
    picture.path = path;
    return true;
}

/// Copies the picture with its edge pixels repeated kBorder times around it; (x, y) is the
/// picture's own top left corner in the sheet.
void blit(const LoadedPicture& picture, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& sheet,
          int sheetWidth)
{
    // Starts a row above the picture and ends a row below it. Clamping the source row repeats the
    // first and last rows there, and the loop over `b` fills the corners as well.
    for (int row = -kBorder; row < picture.height + kBorder; ++row)
    {
        const int sourceRow = std::clamp(row, 0, picture.height - 1);
        // For row -1 this stays inside the sheet because `placeAll` put the picture at least
        // kBorder from the top and left.
        uint8_t* target = &sheet[(static_cast<size_t>(picture.y + row) * sheetWidth + picture.x) * 4];
        const uint8_t* source = &rgba[static_cast<size_t>(sourceRow) * picture.width * 4];
        std::memcpy(target, source, static_cast<size_t>(picture.width) * 4);
        for (int b = 1; b <= kBorder; ++b)
        {
            std::memcpy(target - b * 4, source, 4);
            std::memcpy(target + (picture.width - 1 + b) * 4, source + (picture.width - 1) * 4, 4);
        }
    }
}

/// Decodes the placed pictures into a `width`×`height` sheet. A picture whose file turns out
/// damaged past its header is logged and leaves its place transparent.
PixelSource sheetSource(std::vector<LoadedPicture> placed, int width, int height)
{
    // A `std::function` copies what it holds when it is copied; sharing the list keeps the file
    // bytes from being duplicated.
    auto pictures = std::make_shared<const std::vector<LoadedPicture>>(std::move(placed));
    return [pictures, width, height](std::vector<uint8_t>& sheet)
    {
        // Starts fully transparent, so gaps and pictures that fail need no further work.
        sheet.assign(static_cast<size_t>(width) * height * 4, 0);
        std::vector<uint8_t> rgba;
        for (const LoadedPicture& picture : *pictures)
        {
            int w = 0, h = 0;
            // `blit` indexes `rgba` by the size from the header, so a decoded picture of another
            // size must not reach it.
            if (!decodeImage(picture.file.data(), picture.file.size(), rgba, w, h) || w != picture.width ||
                h != picture.height)
            {
                log("PictureSheet: %s cannot be decoded; its place stays empty", picture.path.c_str());
                continue;
            }
            blit(picture, rgba, sheet, width);
        }
        // True even when pictures failed, so one damaged file doesn't cost the whole sheet.
        return true;
    };
}

/// Places the pictures in a `width` x `height` texture; false (nothing in `packed`) when one
/// does not fit, unless `partial` places what fits and logs the rest.
bool placeAll(std::vector<LoadedPicture>& pictures, int width, int height, bool partial,
              std::vector<LoadedPicture*>& packed)
{
    packed.clear();
    ShelfPacker packer(width, height, 0, true);
    for (LoadedPicture& picture : pictures)
    {
        int x = 0, y = 0;
        // Asks for the border too: a 30x20 picture takes 32x22, and room found at (0, 0) puts the
        // picture itself at (1, 1).
        if (!packer.place(picture.width + 2 * kBorder, picture.height + 2 * kBorder, x, y))
        {
            if (!partial)
            {
                packed.clear();
                return false;
            }
            log("PictureSheet: %s does not fit in the sheet; it is drawn on its own", picture.path.c_str());
            continue;
        }
        // Positions left by a size that failed are overwritten by the next try.
        picture.x = x + kBorder;
        picture.y = y + kBorder;
        // Points into `pictures`, so that vector must not be resized or sorted while `packed` is
        // in use.
        packed.push_back(&picture);
    }
    return !packed.empty();
}

} // namespace

bool PictureSheet::parseList(const std::string& text, const std::string& fileName,
                             std::vector<std::pair<std::string, std::vector<std::string>>>& sheets)
{
    sheets.clear();
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
    {
        // `errors` is empty when the text parsed well but its top level is something other than an
        // object.
        log("PictureSheet: %s is not a list of sheets (%s)", fileName.c_str(),
            errors.empty() ? "not an object" : errors.c_str());
        return false;
    }
    // Shared by all the sheets, so a picture ends up in at most one; the first sheet in the order
    // of `getMemberNames` keeps it.
    std::set<std::string> taken;
    for (const std::string& name : root.getMemberNames())
    {
        const Json::Value& pictures = root[name];
        if (!pictures.isArray())
        {
            log("PictureSheet: %s: sheet %s is not a list of pictures", fileName.c_str(), name.c_str());
            // One malformed sheet rejects the list, and the sheets read before it are dropped too.
            // A bad entry within a sheet, by contrast, is only skipped.
            sheets.clear();
            return false;
        }
        std::vector<std::string> paths;
        for (const Json::Value& picture : pictures)
        {
            if (!picture.isString())
            {
                log("PictureSheet: %s: sheet %s names a picture that is not a text", fileName.c_str(),
                    name.c_str());
                continue;
            }
            // This also catches a path named twice in the same sheet.
            if (!taken.insert(picture.asString()).second)
            {
                log("PictureSheet: %s: %s is in more than one sheet; %s leaves it out", fileName.c_str(),
                    picture.asCString(), name.c_str());
                continue;
            }
            paths.push_back(picture.asString());
        }
        sheets.emplace_back(name, std::move(paths));
    }
    return true;
}

Texture2D* PictureSheet::pack(const std::vector<std::string>& paths,
                              std::unordered_map<std::string, Rect>& frames)
{
    frames.clear();
    std::vector<LoadedPicture> pictures;
    pictures.reserve(paths.size());
    for (const std::string& path : paths)
    {
        LoadedPicture picture;
        // A picture that cannot be loaded is left out and gets no entry in `frames`; the others
        // are still packed.
        if (loadPicture(path, picture))
        {
            pictures.push_back(std::move(picture));
        }
    }
    // Tallest first: rows waste the least.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const LoadedPicture& a, const LoadedPicture& b) { return a.height > b.height; });
    // The smallest texture that takes them all (a wider one first at equal area); when none
    // does, the largest takes what fits.
    std::vector<LoadedPicture*> packed;
    // Changed only when a size fits, so they are already right for the fallback at the largest
    // size.
    int width = kMaxSize, height = kMaxSize;
    for (int area = kInitialSize * kInitialSize; area <= kMaxSize * kMaxSize && packed.empty(); area *= 2)
    {
        for (int w = kMaxSize; w >= kInitialSize && packed.empty(); w /= 2)
        {
            // Each area is tried in several shapes. For 65536, a width of 1024 would give height
            // 64, which is skipped as too flat; 512 gives 128 and is tried before 256x256. Heights
            // above the width are skipped, so no sheet is taller than wide.
            const int h = area / w;
            if (h < kInitialSize / 2 || h > w || h > kMaxSize)
            {
                continue;
            }
            if (placeAll(pictures, w, h, false, packed))
            {
                width = w;
                height = h;
            }
        }
    }
    // Reached when no size took them all, or when no picture was loaded; in the second case this
    // packs nothing either and the result is null.
    if (packed.empty())
    {
        placeAll(pictures, kMaxSize, kMaxSize, true, packed);
    }
    if (packed.empty())
    {
        return nullptr;
    }
    std::vector<LoadedPicture> placed;
    placed.reserve(packed.size());
    for (LoadedPicture* picture : packed)
    {
        // The frame is the picture without its border, in sheet pixels. It must be stored before
        // the move below, which takes the path away.
        frames[picture->path] = Rect(static_cast<float>(picture->x), static_cast<float>(picture->y),
                                     static_cast<float>(picture->width), static_cast<float>(picture->height));
        placed.push_back(std::move(*picture));
    }
    // The source now owns the file bytes, so nothing in it refers to this function's locals.
    return Texture2D::createWithSource(width, height, sheetSource(std::move(placed), width, height));
}

} // namespace eng
