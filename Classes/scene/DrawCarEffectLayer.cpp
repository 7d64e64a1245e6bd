/*
 * Plays the draw's animation and passes its cue to the offer window. node() accepts only a scene
 * whose timeline names both callbacks; the layer then claims touches until onDoneCallback()
 * removes it. The offer is held from node() until that point.
 */
#include "scene/DrawCarEffectLayer.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "scene/DrawCarPopWindow.h"

ENG_SCENE_SELECTORS(DrawCarEffectLayer, {"onBlingCallback", &DrawCarEffectLayer::onBlingCallback},
                    {"onDoneCallback", &DrawCarEffectLayer::onDoneCallback})

DrawCarEffectLayer* DrawCarEffectLayer::create()
{
    auto* layer = eng::createAutoreleased<DrawCarEffectLayer>();
    if (layer)
    {
        layer->setName("DrawCarEffectLayer");
    }
    return layer;
}

DrawCarEffectLayer* DrawCarEffectLayer::node(DrawCarPopWindow* offer)
{
    eng::Node* root = GameUtil::ccbNodeInVisible("DrawCarEffectLayer", DrawCarEffectLayerLoader::loader(),
                                                 kSceneFile, nullptr);
    auto* layer = dynamic_cast<DrawCarEffectLayer*>(root);
    if (!layer)
    {
        eng::log("DrawCarEffectLayer: %s could not be read as a DrawCarEffectLayer", kSceneFile);
        return nullptr;
    }
    // Without its timeline the layer would never call the draw nor leave.
    eng::SceneAnimationManager* manager = layer->m_animationManager.get();
    if (!manager || manager->getAutoPlayTimelineName().empty() || !manager->hasCallback("onBlingCallback") ||
        !manager->hasCallback("onDoneCallback"))
    {
        eng::log("DrawCarEffectLayer: %s plays no timeline calling onBlingCallback and onDoneCallback",
                 kSceneFile);
        return nullptr;
    }
    layer->m_pOffer.reset(offer);
    GameUtil::localization(layer, "");
    return layer;
}

bool DrawCarEffectLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    // The back key has to arrive here for the empty keyBackClicked() to absorb it.
    setKeypadEnabled(true);
    return true;
}

void DrawCarEffectLayer::setAnimationManager(eng::SceneAnimationManager* manager)
{
    m_animationManager.reset(manager);
}

bool DrawCarEffectLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    // Claiming the touch is what blocks the windows below; returning false would let it travel on
    // to them.
    return true;
}

void DrawCarEffectLayer::onBlingCallback()
{
    if (m_pOffer)
    {
        m_pOffer->drawEffectCallBack();
    }
}

void DrawCarEffectLayer::onDoneCallback()
{
    // Removal may drop the last reference while this method is still running, so one is held to
    // its end. The offer is released explicitly, so it does not stay alive for as long as
    // something else holds the layer.
    eng::RefPtr<DrawCarEffectLayer> keepAlive(this);
    m_pOffer.reset();
    removeFromParentAndCleanup(true);
}
