#include "scene/StartMenuLayer.h"

#include "core/Director.h"
#include "node/Label.h"
#include "node/LayerColor.h"
#include "node/Scene.h"

StartMenuLayer* StartMenuLayer::create()
{
    return eng::createAutoreleased<StartMenuLayer>();
}

eng::Scene* StartMenuLayer::scene(const std::string& argument)
{
    eng::Scene* scene = eng::Scene::create();
    StartMenuLayer* layer = create();
    layer->m_argument = argument;
    scene->addChild(layer);
    return scene;
}

bool StartMenuLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("StartMenuLayer");
    const eng::Size size = eng::Director::getInstance()->getVisibleSize();
    addChild(eng::LayerColor::create(eng::Color4B{40, 48, 72, 255}, size.width, size.height), -1);
    eng::Label* title = eng::Label::create("Switchback", "", 56.0f);
    title->setPosition(size.width * 0.5f, size.height * 0.55f);
    addChild(title);
    return true;
}
