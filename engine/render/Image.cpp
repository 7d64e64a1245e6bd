#include "render/Image.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <climits>
#include <cstring>
#include <stb_image.h>
#include <stb_image_write.h>

namespace eng
{
namespace
{

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, int& w, int& h)
{
    rgba.clear();
    w = 0;
    h = 0;
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
    {
        log("Image: no data to decode (%zu bytes)", size);
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    if (!pixels)
    {
        log("Image: cannot decode picture: %s", stbi_failure_reason());
        return false;
    }
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    w = width;
    h = height;
    return true;
}

bool savePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h)
{
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
    {
        log("Image: cannot save %s: %dx%d picture with %zu bytes", path.c_str(), w, h, rgba.size());
        return false;
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, rgba.data(), w * 4) || png.empty())
    {
        log("Image: cannot encode %s as PNG", path.c_str());
        return false;
    }
    return FileUtils::writeFileAtomically(path, png.data(), png.size());
}

} // namespace eng
