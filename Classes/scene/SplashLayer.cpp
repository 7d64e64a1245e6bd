#include "scene/SplashLayer.h"

#include "action/Actions.h"
#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "node/Scene.h"
#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"
#include "scene/StartMenuLayer.h"

namespace
{
constexpr float kMenuDelay = 0.05f;
} // namespace

SplashLayer* SplashLayer::create()
{
    return eng::createAutoreleased<SplashLayer>();
}

eng::Scene* SplashLayer::scene()
{
    // The title picture holds the starter car's own picture.
    eng::NodeLoaderLibrary* library = GameLoaders::newLibrary();
    SplashLayer* splash = nullptr;
    return loadScreenScene("SplashLayer", SplashLayerLoader::loader(), kSceneFile, splash, library);
}

bool SplashLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("SplashLayer");
    return true;
}

void SplashLayer::onEnter()
{
    Layer::onEnter();
    // The delay only starts counting after the synchronous start-up below.
    runAction(eng::Sequence::create(
        {eng::DelayTime::create(kMenuDelay), eng::CallFunc::create([this] { showStartMenu(); })}));
    AppDelegate::loadServices();
}

void SplashLayer::showStartMenu()
{
    eng::log("start-up: start menu scene");
    eng::Director::getInstance()->replaceScene(StartMenuLayer::scene(false, 0, "", false));
    // The booths wait until the menu is on the screen.
    Cache::getInstance()->buildPendingOverFrames();
}
