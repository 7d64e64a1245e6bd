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

eng::Scene* StartMenuLayer::scene(bool openEvent, int tab, const std::string& mapKey, bool flag)
{
    eng::NodeLoaderLibrary* library = GameLoaders::newLibrary();
    StartMenuLayer* layer = nullptr;
    eng::Scene* scene =
        loadScreenScene("StartMenuLayer", StartMenuLayerLoader::loader(), kSceneFile, layer, library);
    layer->m_openEvent = openEvent;
    layer->m_eventTab = tab;
    layer->m_eventMapKey = mapKey;
    layer->m_eventFlag = flag;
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
