#include "scene/StartMenuLayer.h"

#include "data/GameUtil.h"
#include "scene/GameLoaders.h"
#include "scene/ScreenScene.h"

namespace
{
constexpr const char* kSceneFile = "startmenu.ccbi";
} // namespace

StartMenuLayer* StartMenuLayer::create()
{
    return eng::createAutoreleased<StartMenuLayer>();
}

eng::Scene* StartMenuLayer::scene(const std::string& argument)
{
    // The placeholder layout shows a theme background and the starter car.
    eng::NodeLoaderLibrary* library = GameLoaders::newLibrary();
    StartMenuLayer* layer = nullptr;
    eng::Scene* scene =
        loadScreenScene("StartMenuLayer", StartMenuLayerLoader::loader(), kSceneFile, layer, library);
    layer->m_argument = argument;
    return scene;
}

bool StartMenuLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("StartMenuLayer");
    return true;
}

void StartMenuLayer::onEnter()
{
    Layer::onEnter();
    GameUtil::localization(this, "");
}
