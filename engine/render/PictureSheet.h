#pragma once

#include "base/Geometry.h"
#include "render/Texture2D.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace eng
{

/// Pictures a screen draws together, packed into one texture so that their quads batch into
/// one draw call. Each picture sits in its own rectangle with its edge pixels repeated once
/// around it, so filtering at its border blends as it does when the picture is a texture of
/// its own (clamped at the edge).
class PictureSheet
{
public:
    /// Sheets by name, each a list of picture paths, from the text of a sheet list:
    /// `{ "name": ["path.png", ...], ... }` (comments allowed). A picture named by two sheets
    /// stays in the one whose name sorts first. False (logged with `fileName`) when the text is not such a
    /// list.
    static bool parseList(const std::string& text, const std::string& fileName,
                          std::vector<std::pair<std::string, std::vector<std::string>>>& sheets);

    /// Reads the pictures through the file utilities and packs them by the sizes in their
    /// headers; `frames` receives each packed picture's rectangle in the texture (pixels,
    /// origin top left). The texture decodes them into their places when its pixels are
    /// first needed. A picture that cannot be read, or does not fit in the largest texture,
    /// is logged and left out. Null when none could be packed.
    static Texture2D* pack(const std::vector<std::string>& paths,
                           std::unordered_map<std::string, Rect>& frames);

    /// The largest sheet texture, each way.
    static constexpr int kMaxSize = 2048;
};

} // namespace eng
