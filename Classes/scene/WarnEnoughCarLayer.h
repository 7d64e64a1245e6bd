#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
}

/// A short notice over the car choice that the map needs more cars ("window2.ccbi"). It
/// takes every touch while shown and goes at the first one, or by itself when its timeline
/// calls "onDismiss".
class WarnEnoughCarLayer : public eng::Layer,
                           public eng::BoundSelectors<WarnEnoughCarLayer>,
                           public eng::BoundMembers<WarnEnoughCarLayer>
{
public:
    static constexpr const char* kSceneFile = "window2.ccbi";
    /// Modal, as the pop windows.
    static constexpr int kTouchPriority = -128;

    static WarnEnoughCarLayer* create();
    /// The notice for a map of `carCount` cars; null (logged) when the file cannot be read.
    static WarnEnoughCarLayer* node(int carCount);

    bool init() override;
    void onEnter() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void keyBackClicked() override;
    /// Removes the notice.
    void onDismiss();
    int getCarCount() const { return m_carCount; }

    static const eng::SelectorTable<WarnEnoughCarLayer>& sceneSelectors();
    static const eng::MemberTable<WarnEnoughCarLayer>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCarnumberLabel;

private:
    int m_carCount = 0;
};

ENG_NODE_LOADER(WarnEnoughCarLayer);
