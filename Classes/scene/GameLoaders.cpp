/*
 * Maps the class names used in scene files to the loaders for those classes. The table pairs each
 * name with a small function; registerAll() runs these functions and hands the resulting loaders
 * to a library, and newLibrary() does this on top of the engine's default library. A scene reader
 * that is given such a library can then create the game's own node types while it reads a file, as
 * the garage detail screen does when it passes newLibrary() to its reader. The constant table is
 * the only data kept here.
 */
#include "scene/GameLoaders.h"

#include "level/BackGroundLayer.h"
#include "scene/BuyCarPopWindow.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ChooseMapLayer.h"
#include "scene/CollectPopWindow.h"
#include "scene/CountDownNode.h"
#include "scene/DayBonusPopWindow.h"
#include "scene/DrawCarDetailPopWindow.h"
#include "scene/DrawCarEffectLayer.h"
#include "scene/DrawCarPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/EventPieces.h"
#include "scene/EventPopWindow.h"
#include "scene/EventRecordDetailPopWindow.h"
#include "scene/ExchangePopWindow.h"
#include "scene/FirstCarConfirmPopWindow.h"
#include "scene/FirstCarPopWindow.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/GarageLayer.h"
#include "scene/HubBuildings.h"
#include "scene/InputNamePopWindow.h"
#include "scene/MapNode.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/PVPEventPopWindow.h"
#include "scene/PlayPauseLayer.h"
#include "scene/PlayUILayer.h"
#include "scene/RaceEffects.h"
#include "scene/RacePieces.h"
#include "scene/RateAppPopWindow.h"
#include "scene/ResultNode.h"
#include "scene/SaveDamagedPopWindow.h"
#include "scene/SellCarPopWindow.h"
#include "scene/SettingPopLayer.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopDetailLayer.h"
#include "scene/ShopLayer.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "scene/UnlockMapPopWindow.h"
#include "scene/UpgradePopWindow.h"
#include "scene/VersionPopWindow.h"
#include "scene/WarnEnoughCarLayer.h"
#include "scenefile/NodeLoader.h"
#include "vehicle/CarCCBNode.h"

#include <functional>
#include <utility>

namespace
{
using LoaderFactory = std::function<eng::NodeLoader*()>;

// Holds functions instead of finished loaders: setting up the table at program start stores only
// names and callables, and no loader() runs until registerAll() asks for it. The compiler cannot
// check a name against its class, so a misspelt one still builds and is registered under the wrong
// key. The names are unique and stand in byte order, which puts PVPEventPopWindow before
// PickCoinEffectNode, as a capital V sorts before a small i. Registration does not depend on that
// order, but it makes a duplicate easy to spot. A new entry also needs its class's header included
// above.
const std::pair<const char*, LoaderFactory> kLoaders[] = {
    {"BackGroundLayer", [] { return BackGroundLayerLoader::loader(); }},
    {"BuyCarPopWindow", [] { return BuyCarPopWindowLoader::loader(); }},
    {"CarBoothNode", [] { return CarBoothNodeLoader::loader(); }},
    {"CarCCBNode", [] { return CarCCBNodeLoader::loader(); }},
    {"ChallengeResultNode", [] { return ChallengeResultNodeLoader::loader(); }},
    {"ChangeCarEffectNode", [] { return ChangeCarEffectNodeLoader::loader(); }},
    {"ChooseCarLayer", [] { return ChooseCarLayerLoader::loader(); }},
    {"ChooseMapLayer", [] { return ChooseMapLayerLoader::loader(); }},
    {"CoinSprite", [] { return CoinSpriteLoader::loader(); }},
    {"CollectPopWindow", [] { return CollectPopWindowLoader::loader(); }},
    {"CountDownNode", [] { return CountDownNodeLoader::loader(); }},
    {"DayBonusPopWindow", [] { return DayBonusPopWindowLoader::loader(); }},
    {"DrawCarDetailPopWindow", [] { return DrawCarDetailPopWindowLoader::loader(); }},
    {"DrawCarEffectLayer", [] { return DrawCarEffectLayerLoader::loader(); }},
    {"DrawCarPopWindow", [] { return DrawCarPopWindowLoader::loader(); }},
    {"EndlessResultNode", [] { return EndlessResultNodeLoader::loader(); }},
    {"EnergyPopWindow", [] { return EnergyPopWindowLoader::loader(); }},
    {"EventCarInfoNode", [] { return EventCarInfoNodeLoader::loader(); }},
    {"EventMapCarsInfoNode", [] { return EventMapCarsInfoNodeLoader::loader(); }},
    {"EventPlayFragmentNode", [] { return EventPlayFragmentNodeLoader::loader(); }},
    {"EventPopWindow", [] { return EventPopWindowLoader::loader(); }},
    {"EventRecordDetailPopWindow", [] { return EventRecordDetailPopWindowLoader::loader(); }},
    {"ExchangePopWindow", [] { return ExchangePopWindowLoader::loader(); }},
    {"FirstCarConfirmPopWindow", [] { return FirstCarConfirmPopWindowLoader::loader(); }},
    {"FirstCarPopWindow", [] { return FirstCarPopWindowLoader::loader(); }},
    {"GarageBoothNode", [] { return GarageBoothNodeLoader::loader(); }},
    {"GarageBuildingNode", [] { return GarageBuildingNodeLoader::loader(); }},
    {"GarageDetailLayer", [] { return GarageDetailLayerLoader::loader(); }},
    {"GarageLayer", [] { return GarageLayerLoader::loader(); }},
    {"InputNamePopWindow", [] { return InputNamePopWindowLoader::loader(); }},
    {"LevelUpNode", [] { return LevelUpNodeLoader::loader(); }},
    {"MapNode", [] { return MapNodeLoader::loader(); }},
    {"NewRecordNode", [] { return NewRecordNodeLoader::loader(); }},
    {"NoEnoughPopWindow", [] { return NoEnoughPopWindowLoader::loader(); }},
    {"PVPEventPopWindow", [] { return PVPEventPopWindowLoader::loader(); }},
    {"PVPEventResultNode", [] { return PVPEventResultNodeLoader::loader(); }},
    {"PickCoinEffectNode", [] { return PickCoinEffectNodeLoader::loader(); }},
    {"PickGasEffectNode", [] { return PickGasEffectNodeLoader::loader(); }},
    {"PlayBuildingNode", [] { return PlayBuildingNodeLoader::loader(); }},
    {"PlayMileStoneNode", [] { return PlayMileStoneNodeLoader::loader(); }},
    {"PlayPauseLayer", [] { return PlayPauseLayerLoader::loader(); }},
    {"PlayUILayer", [] { return PlayUILayerLoader::loader(); }},
    {"RateAppPopWindow", [] { return RateAppPopWindowLoader::loader(); }},
    {"SaveDamagedPopWindow", [] { return SaveDamagedPopWindowLoader::loader(); }},
    {"SellCarPopWindow", [] { return SellCarPopWindowLoader::loader(); }},
    {"SettingPopLayer", [] { return SettingPopLayerLoader::loader(); }},
    {"ShopBoothNode", [] { return ShopBoothNodeLoader::loader(); }},
    {"ShopBuildingNode", [] { return ShopBuildingNodeLoader::loader(); }},
    {"ShopDetailLayer", [] { return ShopDetailLayerLoader::loader(); }},
    {"ShopLayer", [] { return ShopLayerLoader::loader(); }},
    {"SplashLayer", [] { return SplashLayerLoader::loader(); }},
    {"StartMenuLayer", [] { return StartMenuLayerLoader::loader(); }},
    {"TopRecordNode", [] { return TopRecordNodeLoader::loader(); }},
    {"UnlockMapPopWindow", [] { return UnlockMapPopWindowLoader::loader(); }},
    {"UpgradePopWindow", [] { return UpgradePopWindowLoader::loader(); }},
    {"VersionPopWindow", [] { return VersionPopWindowLoader::loader(); }},
    {"WarnEnoughCarLayer", [] { return WarnEnoughCarLayerLoader::loader(); }},
};
} // namespace

// The library must not be null, as it is used without a check. Each call runs the loader functions
// again, so two libraries filled one after the other each receive the results of their own
// loader() calls. The entries are read by reference, which avoids copying a std::function for each
// name.
void GameLoaders::registerAll(eng::NodeLoaderLibrary* library)
{
    for (const auto& [className, make] : kLoaders)
    {
        library->registerNodeLoader(className, make());
    }
}

// The default library is made first and then extended, so the caller gets one library for engine
// nodes and game classes alike and need not combine two. The caller does not own the result:
// whoever needs it beyond the current frame has to retain it, or hand it at once to a reader, as
// the garage detail screen does.
eng::NodeLoaderLibrary* GameLoaders::newLibrary()
{
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    registerAll(library);
    return library;
}
