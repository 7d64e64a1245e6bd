#include "scene/SplashLayer.h"

#include "action/Actions.h"
#include "app/AppDelegate.h"
#include "core/Director.h"
#include "node/Label.h"
#include "node/LayerColor.h"
#include "node/Scene.h"
#include "scene/StartMenuLayer.h"

namespace
{
constexpr float kMenuDelay = 0.05f;
}

SplashLayer* SplashLayer::create()
{
    return eng::createAutoreleased<SplashLayer>();
}

eng::Scene* SplashLayer::scene()
{
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(create());
    return scene;
}

bool SplashLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    const eng::Size size = eng::Director::getInstance()->getVisibleSize();
    addChild(eng::LayerColor::create(eng::Color4B{126, 192, 238, 255}, size.width, size.height), -2);
    // A band of ground under the title.
    addChild(eng::LayerColor::create(eng::Color4B{96, 160, 64, 255}, size.width, size.height * 0.3f), -1);
    eng::Label* title = eng::Label::create("Switchback", "", 72.0f);
    title->setPosition(size.width * 0.5f, size.height * 0.6f);
    title->setColor(eng::Color3B{255, 255, 255});
    addChild(title);
    return true;
}

void SplashLayer::onEnter()
{
    Layer::onEnter();
    // The delay only starts counting after the synchronous start-up below.
    runAction(eng::Sequence::create({eng::DelayTime::create(kMenuDelay),
                                     eng::CallFunc::create([this] { showStartMenu(); })}));
    AppDelegate::loadServices();
}

void SplashLayer::showStartMenu()
{
    eng::Director::getInstance()->replaceScene(StartMenuLayer::scene(""));
}
