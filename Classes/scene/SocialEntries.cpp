/*
 * Builds two kinds of selectable entry, a friend and a request, each from its own layout. Each
 * node() loads the layout, stores the data, writes the texts and marks the entry as selected. The
 * shared selection code reaches the mark through selectionMark(), where each class returns its own
 * sprite, and the visibility of that sprite is the only record of the state.
 */
#include "scene/SocialEntries.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "node/Label.h"
#include "node/Sprite.h"
#include "scene/MenuDisplay.h"

ENG_SCENE_MEMBERS(FriendNode, {"m_pSelectedSprite", &FriendNode::m_pSelectedSprite},
                  {"m_pNameLabel", &FriendNode::m_pNameLabel})
ENG_SCENE_MEMBERS(FBMessageBar, {"m_pSelectedSprite", &FBMessageBar::m_pSelectedSprite},
                  {"m_pTitleLabel", &FBMessageBar::m_pTitleLabel},
                  {"m_pDescLabel", &FBMessageBar::m_pDescLabel},
                  {"m_pMsgTypeSprite", &FBMessageBar::m_pMsgTypeSprite})

namespace
{
// Gives null, after logging, both when the file cannot be read and when its root is not an Entry,
// so callers must test the result before filling it.
template <class Entry> Entry* loadEntry(const char* className, eng::NodeLoader* loader, const char* file)
{
    auto* entry = dynamic_cast<Entry*>(GameUtil::ccbNodeInVisible(className, loader, file, nullptr));
    if (!entry)
    {
        eng::log("%s: %s could not be read as one", className, file);
    }
    return entry;
}
} // namespace

// An entry whose layout has no mark reads as not selected, even after setSelected(true).
bool SelectableEntry::isSelected() const
{
    const eng::Node* mark = selectionMark();
    return mark && mark->isVisible();
}

void SelectableEntry::setSelected(bool selected)
{
    if (eng::Node* mark = selectionMark())
    {
        mark->setVisible(selected);
    }
}

// ---- a friend ----

FriendNode* FriendNode::create()
{
    return eng::createAutoreleased<FriendNode>();
}

bool FriendNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("FriendNode");
    return true;
}

FriendNode* FriendNode::node(const SocialFriend& person)
{
    auto* entry = loadEntry<FriendNode>("FriendNode", FriendNodeLoader::loader(), kSceneFile);
    if (entry)
    {
        entry->m_friend = person;
        MenuDisplay::setText(entry->m_pNameLabel.get(), person.name);
        // A new entry starts selected; a caller that wants it otherwise has to clear it
        // afterwards.
        entry->setSelected(true);
    }
    return entry;
}

// The entry keeps its own reference to the sprite; callers get a plain pointer, null when none was
// bound.
eng::Node* FriendNode::selectionMark() const
{
    return m_pSelectedSprite.get();
}

// ---- a request ----

FBMessageBar* FBMessageBar::create()
{
    return eng::createAutoreleased<FBMessageBar>();
}

bool FBMessageBar::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("FBMessageBar");
    return true;
}

FBMessageBar* FBMessageBar::node(const SocialRequest& request)
{
    auto* bar = loadEntry<FBMessageBar>("FBMessageBar", FBMessageBarLoader::loader(), kSceneFile);
    if (bar)
    {
        bar->m_request = request;
        // Must follow the assignment above, since showRequest() takes the kind and the sender's
        // name from m_request.
        bar->showRequest();
        bar->setSelected(true);
    }
    return bar;
}

void FBMessageBar::showRequest()
{
    // This one test decides the whole look: an ask hides the type sprite and uses the ask texts,
    // while any other request shows the sprite and uses the gift texts.
    const bool ask = SocialKind::isAsk(m_request);
    if (m_pMsgTypeSprite)
    {
        m_pMsgTypeSprite->setVisible(!ask);
    }
    // The sender's name is shown only, never read as a format.
    MenuDisplay::setText(m_pTitleLabel.get(), MenuDisplay::localizedText(ask ? kAskTitle : kGiftTitle));
    MenuDisplay::setText(m_pDescLabel.get(),
                         MenuDisplay::localizedWithText(ask ? kAskText : kGiftText, m_request.sender.name));
}

eng::Node* FBMessageBar::selectionMark() const
{
    return m_pSelectedSprite.get();
}
