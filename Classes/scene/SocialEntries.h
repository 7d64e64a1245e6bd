#pragma once

#include "base/RefPtr.h"
#include "net/SocialPlugin.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
class Sprite;
} // namespace eng

/// An entry of a social list that a tap selects and deselects: its check mark shows the state.
/// The entry's content size is the area a touch picks it by.
class SelectableEntry : public eng::Node
{
public:
    /// Toggles the selection.
    void touched() { setSelected(!isSelected()); }
    bool isSelected() const;
    void setSelected(bool selected);

protected:
    virtual eng::Node* selectionMark() const = 0;
};

/// One friend in the picker ("friend.ccbi"): their name and the check mark.
class FriendNode : public SelectableEntry, public eng::BoundMembers<FriendNode>
{
public:
    static constexpr const char* kSceneFile = "friend.ccbi";

    static FriendNode* create();
    /// The entry of `person`, selected; null (logged) when the file cannot be read.
    static FriendNode* node(const SocialFriend& person);
    bool init() override;
    static const eng::MemberTable<FriendNode>& sceneMembers();

    const SocialFriend& getFriend() const { return m_friend; }

    eng::RefPtr<eng::Sprite> m_pSelectedSprite;
    eng::RefPtr<eng::Label> m_pNameLabel;

protected:
    eng::Node* selectionMark() const override;

private:
    SocialFriend m_friend;
};

ENG_NODE_LOADER(FriendNode);

/// One incoming request in the message window ("message_bar.ccbi"): an ask ("... asked you
/// for an energy.") or a gift ("... sent you an energy.", with the gift's picture), selected.
class FBMessageBar : public SelectableEntry, public eng::BoundMembers<FBMessageBar>
{
public:
    static constexpr const char* kSceneFile = "message_bar.ccbi";
    static constexpr const char* kAskTitle = "You got a request!";
    static constexpr const char* kAskText = "%s asked you for an energy.";
    static constexpr const char* kGiftTitle = "You got a gift!";
    static constexpr const char* kGiftText = "%s sent you an energy.";

    static FBMessageBar* create();
    /// The bar of `request`, selected; null (logged) when the file cannot be read.
    static FBMessageBar* node(const SocialRequest& request);
    bool init() override;
    static const eng::MemberTable<FBMessageBar>& sceneMembers();

    const SocialRequest& getRequest() const { return m_request; }

    eng::RefPtr<eng::Sprite> m_pSelectedSprite;
    eng::RefPtr<eng::Label> m_pTitleLabel;
    eng::RefPtr<eng::Label> m_pDescLabel;
    eng::RefPtr<eng::Sprite> m_pMsgTypeSprite;

protected:
    eng::Node* selectionMark() const override;

private:
    void showRequest();

    SocialRequest m_request;
};

ENG_NODE_LOADER(FBMessageBar);
