#pragma once

#include "base/RefPtr.h"
#include "render/Texture2D.h"

#include <string>
#include <vector>

/// The pictures scene files show, found before any node is made, so they can be read and
/// decoded ahead of the frame that first draws them.
namespace ScenePictures
{

/// Every picture the scene files name (sprites, buttons, bars, particles), following the
/// scene files they include, each once, in file order. A file that cannot be read or parsed
/// adds nothing (its own load logs why).
std::vector<std::string> listPictures(const std::vector<std::string>& sceneFiles);

/// Loads the pictures of listPictures into the director's texture cache, where they decode
/// ahead when that is on; the parsed files stay in the scene document cache. Safe on another
/// thread only while nothing else uses the file utilities, the texture cache or the scene
/// document cache.
void preload(const std::vector<std::string>& sceneFiles);

/// The textures that hold the pictures of listPictures, each once, as the director's texture
/// cache gives them (loading those it does not hold yet).
std::vector<eng::RefPtr<eng::Texture2D>> textures(const std::vector<std::string>& sceneFiles);

} // namespace ScenePictures
