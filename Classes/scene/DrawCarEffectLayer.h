#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneBindings.h"

class DrawCarPopWindow;

/// The animation of the car draw ("blackmarket1_1.ccbi"). Its auto-play timeline calls
/// "onBlingCallback", where the offer window draws the car, and "onDoneCallback", where the
/// layer leaves. While it plays it takes every touch and the back key before the windows
/// under it, so nothing can be tapped twice during the draw.
class DrawCarEffectLayer : public eng::Layer,
                           public eng::BoundSelectors<DrawCarEffectLayer>,
                           public eng::AnimationManagerHolder
{
public:
    static constexpr const char* kSceneFile = "blackmarket1_1.ccbi";
    /// Asked before the windows (lower is asked first).
    static constexpr int kTouchPriority = -129;

    static DrawCarEffectLayer* create();
    /// The effect for `offer`; null (logged) when the file cannot be read or plays nothing.
    static DrawCarEffectLayer* node(DrawCarPopWindow* offer);

    bool init() override;
    void setAnimationManager(eng::SceneAnimationManager* manager) override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void keyBackClicked() override {}

    void onBlingCallback();
    void onDoneCallback();

    eng::SceneAnimationManager* getAnimationManager() const { return m_animationManager.get(); }

    static const eng::SelectorTable<DrawCarEffectLayer>& sceneSelectors();

private:
    // Held, so a window closed under the effect (the back key) cannot leave it dangling.
    eng::RefPtr<DrawCarPopWindow> m_pOffer;
    eng::RefPtr<eng::SceneAnimationManager> m_animationManager;
};

ENG_NODE_LOADER(DrawCarEffectLayer);
