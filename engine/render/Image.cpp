/*
 * Converts between picture files in memory and plain RGBA bytes, with stb_image and
 * stb_image_write doing the format work. Decoding, reading a size and saving are independent calls
 * that hold no state; each checks its input first, logs a failure and returns false.
 * `resampleImage` works on decoded pixels alone and returns an empty vector for sizes that don't
 * match.
 */
#include "render/Image.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stb_image.h>
#include <stb_image_write.h>

namespace eng
{
namespace
{

// The write callback of stb: `context` is the vector given to `stbi_write_png_to_func`, and the
// bytes are appended, so the file may arrive in any number of pieces.
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, int& w, int& h)
{
    // The outputs are reset before any check, so a failed call leaves no old picture behind.
    rgba.clear();
    w = 0;
    h = 0;
    // stb takes the length as an int; a larger size would be cut by the cast below.
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
    {
        log("Image: no data to decode (%zu bytes)", size);
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 makes stb expand every picture to RGBA; `channels` receives the file's own count
    // and is not used.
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

bool readImageSize(const uint8_t* data, size_t size, int& w, int& h)
{
    w = 0;
    h = 0;
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
    {
        log("Image: no data to read (%zu bytes)", size);
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) || width <= 0 ||
        height <= 0)
    {
        log("Image: not a picture: %s", stbi_failure_reason());
        return false;
    }
    w = width;
    h = height;
    return true;
}

bool savePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h)
{
    // The encoder reads `h` rows of `w * 4` bytes without knowing the vector's size, so the size
    // must match exactly.
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
    {
        log("Image: cannot save %s: %dx%d picture with %zu bytes", path.c_str(), w, h, rgba.size());
        return false;
    }
    std::vector<uint8_t> png;
    // The whole PNG is made in memory first, so a failed encoding never touches the file at
    // `path`.
    if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, rgba.data(), w * 4) || png.empty())
    {
        log("Image: cannot encode %s as PNG", path.c_str());
        return false;
    }
    return FileUtils::writeFileAtomically(path, png.data(), png.size());
}

std::vector<uint8_t> resampleImage(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh, bool wrap)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 ||
        src.size() != static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4)
    {
        log("Image: cannot resample a %dx%d picture of %zu bytes to %dx%d", sw, sh, src.size(), dw, dh);
        return {};
    }
    std::vector<uint8_t> dst(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    // Maps a neighbour outside the picture back into it. For n = 2, index -1 becomes 1 with wrap
    // and 0 without; adding n is needed because % keeps the sign of a negative number.
    const auto index = [wrap](int i, int n) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
    const float scaleX = static_cast<float>(sw) / static_cast<float>(dw);
    const float scaleY = static_cast<float>(sh) / static_cast<float>(dh);
    for (int y = 0; y < dh; ++y)
    {
        // Pixel centres are matched, not corners. Going from 2 rows to 4, scaleY is 0.5 and y = 0
        // gives 0.5 * 0.5 - 0.5 = -0.25, so y0 is -1 and ty is 0.75.
        const float fy = (static_cast<float>(y) + 0.5f) * scaleY - 0.5f;
        // floor, since a plain cast would turn -0.25 into 0 and make the weight negative.
        const int y0 = static_cast<int>(std::floor(fy));
        const float ty = fy - static_cast<float>(y0);
        const int rows[2] = {index(y0, sh), index(y0 + 1, sh)};
        for (int x = 0; x < dw; ++x)
        {
            const float fx = (static_cast<float>(x) + 0.5f) * scaleX - 0.5f;
            const int x0 = static_cast<int>(std::floor(fx));
            const float tx = fx - static_cast<float>(x0);
            const int cols[2] = {index(x0, sw), index(x0 + 1, sw)};
            for (int c = 0; c < 4; ++c)
            {
                const auto at = [&](int row, int col)
                { return static_cast<float>(src[(static_cast<size_t>(row) * sw + col) * 4 + c]); };
                // Blends along x in both rows, then along y. The weights add up to 1, so the
                // result stays within 0 to 255. Colour and alpha are blended independently.
                const float top = at(rows[0], cols[0]) * (1.0f - tx) + at(rows[0], cols[1]) * tx;
                const float bottom = at(rows[1], cols[0]) * (1.0f - tx) + at(rows[1], cols[1]) * tx;
                const float value = top * (1.0f - ty) + bottom * ty;
                dst[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>(std::lround(value));
            }
        }
    }
    return dst;
}

} // namespace eng
