#pragma once

#include "base/RefPtr.h"
#include "net/SocialPlugin.h"
#include "scene/PopWindow.h"
#include "scene/SocialList.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

class LoadingLayer;
namespace eng
{
class Sprite;
}

/// The friend picker ("facebook_window.ccbi"), for inviting friends or asking them for
/// energy: the friends three to a row, all selected at first, a select-all toggle and a
/// confirm that sends the ask to the selected ones. In invite mode only friends who do not
/// play yet are listed, and inviting every one of them the first time pays 50 gems (once).
/// The plug-in's delegate while shown; it hands the role back to the screen under it.
class AskFriendPopWindow : public PopWindow,
                           public SocialDelegate,
                           public eng::BoundSelectors<AskFriendPopWindow>,
                           public eng::BoundMembers<AskFriendPopWindow>
{
public:
    static constexpr const char* kSceneFile = "facebook_window.ccbi";
    static constexpr const char* kAskMessage = "Send me one energy, guys!";
    static constexpr int kColumns = 3;
    static constexpr float kColumnWidth = 220.0f;
    static constexpr float kLeft = 40.0f;
    static constexpr int kInviteRewardGems = 50;
    /// The flag bit of the invite reward.
    static constexpr int kInviteRewardBit = 4;

    static AskFriendPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static AskFriendPopWindow* node(bool inviteMode);
    static const eng::SelectorTable<AskFriendPopWindow>& sceneSelectors();
    static const eng::MemberTable<AskFriendPopWindow>& sceneMembers();

    bool init() override;
    /// Takes the delegate role and asks for the friend list.
    void onEnter() override;
    void onExit() override;

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void fbFriendListCallback(int code, const std::vector<SocialFriend>& friends) override;
    void fbSendRequestCallback(int code, const std::vector<std::string>& recipients) override;
    /// The incoming requests are the screen's under the picker (the hub's message box).
    void fbIncomingRequestCallback(int code, int pendingCount) override;

    /// Sends the ask to the selected friends (nothing with none selected).
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound; the window goes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    bool isInviteMode() const { return m_inviteMode; }
    int getListedCount() const { return m_listedCount; }
    int getSelectedCount() const { return m_selectedCount; }
    const SocialList& getList() const { return m_list; }
    LoadingLayer* getLoading() const { return m_pLoading.get(); }
    bool isAllSelectedShown() const;

    eng::RefPtr<eng::Node> m_pTitleContainer;
    eng::RefPtr<eng::Node> m_pContainer;
    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Node> m_pSelectAllNode;
    eng::RefPtr<eng::Node> m_pFirstTipNode;
    eng::RefPtr<eng::Node> m_pCommonTipNode;
    eng::RefPtr<eng::Sprite> m_pSelectedSprite;
    /// Shown over the empty list when the network lists nobody for this mode.
    eng::RefPtr<eng::Node> m_pNoFriendsNode;

private:
    void setMode(bool inviteMode);
    void setLoading(bool shown);
    void setAllSelectedShown(bool shown);
    /// The invite reward when the request went to every listed friend the first time.
    void payInviteReward(int sentCount);

    bool m_inviteMode = false;
    int m_listedCount = 0;
    int m_selectedCount = 0;
    /// Waiting for the answer to a request sent.
    bool m_sending = false;
    SocialList m_list;
    eng::RefPtr<LoadingLayer> m_pLoading;
};

ENG_NODE_LOADER(AskFriendPopWindow);
