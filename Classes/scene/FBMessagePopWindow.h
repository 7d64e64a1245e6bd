#pragma once

#include "base/RefPtr.h"
#include "net/SocialPlugin.h"
#include "scene/PopWindow.h"
#include "scene/SocialList.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <vector>

class LoadingLayer;

/// The incoming asks and gifts ("message_window.ccbi"), one bar each, all selected at first.
/// Confirm takes the selected gifts (one energy each while below the level's cap; at the cap
/// the gift is used up for nothing) and answers the selected asks with a gift each. The
/// start menu fills it and keeps it between openings.
class FBMessagePopWindow : public PopWindow,
                           public eng::BoundSelectors<FBMessagePopWindow>,
                           public eng::BoundMembers<FBMessagePopWindow>
{
public:
    static constexpr const char* kSceneFile = "message_window.ccbi";
    static constexpr const char* kGiftMessage = "send you one energy";

    static FBMessagePopWindow* create();
    /// Null (logged) when the file cannot be read.
    static FBMessagePopWindow* node();
    static const eng::SelectorTable<FBMessagePopWindow>& sceneSelectors();
    static const eng::MemberTable<FBMessagePopWindow>& sceneMembers();

    bool init() override;
    void onEnter() override;

    /// One bar per request, in the given order from the top; all of them become the selection.
    void addPendingRequestArray(const std::vector<SocialRequest>& requests);
    void setLoading(bool shown);

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void onConfirmBtnClicked(eng::Ref* sender) override;
    void onCancelBtnClicked(eng::Ref* sender) override;

    const std::vector<SocialRequest>& getSelectedRequests() const { return m_selected; }
    const SocialList& getList() const { return m_list; }
    LoadingLayer* getLoading() const { return m_pLoading.get(); }

    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Node> m_pContainer;

private:
    void select(const SocialRequest& request, bool selected);

    std::vector<SocialRequest> m_selected;
    SocialList m_list;
    eng::RefPtr<LoadingLayer> m_pLoading;
    /// Confirmed and waiting for the answers to go out.
    bool m_confirmed = false;
};

ENG_NODE_LOADER(FBMessagePopWindow);
