#include "scene/GameLoaders.h"

#include "level/BackGroundLayer.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "scenefile/NodeLoader.h"
#include "vehicle/CarCCBNode.h"

#include <functional>
#include <utility>

namespace
{
using LoaderFactory = std::function<eng::NodeLoader*()>;

const std::pair<const char*, LoaderFactory> kLoaders[] = {
    {"BackGroundLayer", [] { return BackGroundLayerLoader::loader(); }},
    {"CarCCBNode", [] { return CarCCBNodeLoader::loader(); }},
    {"SplashLayer", [] { return SplashLayerLoader::loader(); }},
    {"StartMenuLayer", [] { return StartMenuLayerLoader::loader(); }},
};
} // namespace

void GameLoaders::registerAll(eng::NodeLoaderLibrary* library)
{
    for (const auto& [className, make] : kLoaders)
    {
        library->registerNodeLoader(className, make());
    }
}

eng::NodeLoaderLibrary* GameLoaders::newLibrary()
{
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    registerAll(library);
    return library;
}
