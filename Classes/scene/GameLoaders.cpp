#include "scene/GameLoaders.h"

#include "level/BackGroundLayer.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ChooseMapLayer.h"
#include "scene/CountDownNode.h"
#include "scene/EnergyPopWindow.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/GarageLayer.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/PlayPauseLayer.h"
#include "scene/PlayUILayer.h"
#include "scene/RaceEffects.h"
#include "scene/RacePieces.h"
#include "scene/RateAppPopWindow.h"
#include "scene/ResultNode.h"
#include "scene/SellCarPopWindow.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "scene/UpgradePopWindow.h"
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
    {"ChallengeResultNode", [] { return ChallengeResultNodeLoader::loader(); }},
    {"EndlessResultNode", [] { return EndlessResultNodeLoader::loader(); }},
    {"LevelUpNode", [] { return LevelUpNodeLoader::loader(); }},
    {"NewRecordNode", [] { return NewRecordNodeLoader::loader(); }},
    {"PVPEventResultNode", [] { return PVPEventResultNodeLoader::loader(); }},
    {"CoinSprite", [] { return CoinSpriteLoader::loader(); }},
    {"PickCoinEffectNode", [] { return PickCoinEffectNodeLoader::loader(); }},
    {"PickGasEffectNode", [] { return PickGasEffectNodeLoader::loader(); }},
    {"ChangeCarEffectNode", [] { return ChangeCarEffectNodeLoader::loader(); }},
    {"CountDownNode", [] { return CountDownNodeLoader::loader(); }},
    {"PlayMileStoneNode", [] { return PlayMileStoneNodeLoader::loader(); }},
    {"PlayPauseLayer", [] { return PlayPauseLayerLoader::loader(); }},
    {"PlayUILayer", [] { return PlayUILayerLoader::loader(); }},
    {"SplashLayer", [] { return SplashLayerLoader::loader(); }},
    {"StartMenuLayer", [] { return StartMenuLayerLoader::loader(); }},
    {"CarBoothNode", [] { return CarBoothNodeLoader::loader(); }},
    {"ChooseCarLayer", [] { return ChooseCarLayerLoader::loader(); }},
    {"ChooseMapLayer", [] { return ChooseMapLayerLoader::loader(); }},
    {"EnergyPopWindow", [] { return EnergyPopWindowLoader::loader(); }},
    {"GarageBoothNode", [] { return GarageBoothNodeLoader::loader(); }},
    {"GarageDetailLayer", [] { return GarageDetailLayerLoader::loader(); }},
    {"GarageLayer", [] { return GarageLayerLoader::loader(); }},
    {"NoEnoughPopWindow", [] { return NoEnoughPopWindowLoader::loader(); }},
    {"RateAppPopWindow", [] { return RateAppPopWindowLoader::loader(); }},
    {"SellCarPopWindow", [] { return SellCarPopWindowLoader::loader(); }},
    {"UpgradePopWindow", [] { return UpgradePopWindowLoader::loader(); }},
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
