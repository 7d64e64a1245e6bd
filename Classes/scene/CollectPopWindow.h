#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

class LoadingLayer;

/// Pays out one jar of the time bonus, coins or gems ("collect_window.ccbi"). The jars run
/// on the device clock, so they only pay while the network time has confirmed it: until
/// then a waiting overlay covers the window (the fetch is started on entry) and only the
/// close button, at the highest touch priority, stays usable. The window listens to the
/// network-time service only while it is on screen.
class CollectPopWindow : public PopWindow,
                         public eng::BoundSelectors<CollectPopWindow>,
                         public eng::BoundMembers<CollectPopWindow>,
                         public NetTimeListener
{
public:
    static constexpr const char* kSceneFile = "collect_window.ccbi";
    static constexpr const char* kRateFormat = "+%d per %d minutes";
    /// Minutes the rates are given for.
    static constexpr int kRateMinutes = 30;

    static CollectPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static CollectPopWindow* node(bool forGems);
    static const eng::SelectorTable<CollectPopWindow>& sceneSelectors();
    static const eng::MemberTable<CollectPopWindow>& sceneMembers();

    bool init() override;
    void onEnter() override;
    /// Stops listening, so a late answer never reaches a window that is gone.
    void onExit() override;
    void update(float dt) override;

    bool isForGems() const { return m_forGems; }
    /// The overlay shown while the clock is unconfirmed (null until entered).
    LoadingLayer* getLoadingLayer() const { return m_pLoading.get(); }
    eng::ProgressTimer* getBar() const { return m_pBar.get(); }

    /// The clock answer arrived: jars that are still unconfirmed are emptied; the overlay goes.
    void onNetTimeResult() override;
    /// The button sound, pays the jar (while the clock is confirmed), then closes.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::Sprite> m_pGemIcon;
    eng::RefPtr<eng::Sprite> m_pCoinIcon;
    eng::RefPtr<eng::Label> m_pProgressLabel;
    eng::RefPtr<eng::Label> m_pDescLabel;
    eng::RefPtr<eng::Sprite> m_pBarSprite;
    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Menu> m_pCloseMenu;

protected:
    void fillContent() override;

private:
    void showJar();
    void stopListening();

    bool m_forGems = false;
    eng::RefPtr<eng::ProgressTimer> m_pBar;
    eng::RefPtr<LoadingLayer> m_pLoading;
};

ENG_NODE_LOADER(CollectPopWindow);
