/*
 * Shows a car count in a layer that goes away on a touch, the back key or the bound onDismiss
 * selector. init() sets the touch mode and priority, node() loads the layer and fills the label,
 * and onEnter() turns touches on. These ways out all end in onDismiss().
 */
#include "scene/WarnEnoughCarLayer.h"

#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/GameUtil.h"
#include "node/Label.h"

#include <string>

ENG_SCENE_SELECTORS(WarnEnoughCarLayer, {"onDismiss", &WarnEnoughCarLayer::onDismiss})
ENG_SCENE_MEMBERS(WarnEnoughCarLayer, {"m_pCarnumberLabel", &WarnEnoughCarLayer::m_pCarnumberLabel})

WarnEnoughCarLayer* WarnEnoughCarLayer::create()
{
    return eng::createAutoreleased<WarnEnoughCarLayer>();
}

bool WarnEnoughCarLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("WarnEnoughCarLayer");
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setKeypadEnabled(true);
    return true;
}

WarnEnoughCarLayer* WarnEnoughCarLayer::node(int carCount)
{
    // The cast gives null both for a failed load and for a node of another class, so one check
    // covers the two.
    auto* layer = dynamic_cast<WarnEnoughCarLayer*>(GameUtil::ccbNodeInVisible(
        "WarnEnoughCarLayer", WarnEnoughCarLayerLoader::loader(), kSceneFile, nullptr));
    if (!layer)
    {
        eng::log("WarnEnoughCarLayer: %s could not be read as a WarnEnoughCarLayer", kSceneFile);
        return nullptr;
    }
    layer->m_carCount = carCount;
    if (layer->m_pCarnumberLabel)
    {
        layer->m_pCarnumberLabel->setString(std::to_string(carCount));
    }
    return layer;
}

void WarnEnoughCarLayer::onEnter()
{
    setTouchEnabled(true);
    Layer::onEnter();
    GameUtil::localization(this, "");
}

bool WarnEnoughCarLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    // The layer may be gone once onDismiss() returns, so use no member after it.
    onDismiss();
    return true;
}

void WarnEnoughCarLayer::keyBackClicked()
{
    onDismiss();
}

void WarnEnoughCarLayer::onDismiss()
{
    // A layer already removed has no parent, so a second dismissal does nothing.
    if (getParent())
    {
        // The parent may hold the only reference, and a touch handler or the timeline is
        // still running in this object.
        eng::RefPtr<WarnEnoughCarLayer> keepAlive(this);
        removeFromParentAndCleanup(true);
    }
}
