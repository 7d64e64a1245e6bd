#include "scene/SplashLayer.h"

#include "action/Actions.h"
#include "app/AppDelegate.h"
#include "app/ScenePictures.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "node/Scene.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"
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
    // Without decode-ahead the menu's pictures decode when drawn: asking for them here would
    // only read their files sooner.
    if (eng::Director::getInstance()->getTextureCache()->isDecodingAhead())
    {
        m_menuTextures = ScenePictures::textures({StartMenuLayer::kSceneFile});
        scheduleUpdate();
    }
}

void SplashLayer::update(float /*dt*/)
{
    // This runs while the driver still draws the frame before: the uploads cost the menu's
    // first frame nothing.
    eng::Renderer* renderer = eng::Director::getInstance()->getRenderer();
    if (!renderer)
    {
        return;
    }
    std::erase_if(m_menuTextures, [renderer](const eng::RefPtr<eng::Texture2D>& texture)
                  { return renderer->uploadIfReady(*texture); });
    if (m_menuTextures.empty())
    {
        unscheduleUpdate();
    }
}

void SplashLayer::showStartMenu()
{
    eng::log("start-up: start menu scene");
    eng::Director::getInstance()->replaceScene(StartMenuLayer::scene(false, 0, "", false));
    // The booths wait until the menu is on the screen.
    Cache::getInstance()->buildPendingOverFrames();
}
