#pragma once

#include "base/RefPtr.h"
#include "node/EditBox.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "scene/Listeners.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

class LoadingLayer;

/// The name entry shown before the first event window ("event1.ccbi"): the player types a
/// display name and submits it to the name service. A name shorter than two characters is
/// refused here with a tip; while the server answers, a small overlay turns over the submit
/// button, which is disabled. A registered name opens the event window it was opened for in
/// its place; a
/// taken name or a failed request shows its tip and lets the player try again.
///
/// The edit box is "m_pNameEditBox" (on the input background); it takes at most
/// `kMaxNameCharacters`, as many as the server accepts. The window listens to the name
/// service only while it is on screen.
class InputNamePopWindow : public PopWindow,
                           public eng::BoundSelectors<InputNamePopWindow>,
                           public eng::BoundMembers<InputNamePopWindow>,
                           public PostNameResultListener
{
public:
    static constexpr const char* kSceneFile = "event1.ccbi";
    static constexpr int kMinNameCharacters = 2;
    static constexpr int kMaxNameCharacters = 16;
    static constexpr float kOverlaySize = 82.0f;
    static constexpr const char* kShortTip = "the name should contain more than 2 charactor";
    static constexpr const char* kTakenTip = "the name is occupied!";
    static constexpr const char* kServerTip = "the server is error, retry laster";

    static InputNamePopWindow* create();
    /// `headToHead`: the head-to-head window follows a registered name instead of the timed
    /// event's. Null (logged) when the file cannot be read.
    static InputNamePopWindow* node(bool headToHead = false);
    static const eng::SelectorTable<InputNamePopWindow>& sceneSelectors();
    static const eng::MemberTable<InputNamePopWindow>& sceneMembers();

    bool init() override;
    void onExit() override;

    /// The overlay while the server is asked (null before the first request).
    LoadingLayer* getLoadingLayer() const { return m_pLoading.get(); }
    bool isWaiting() const { return m_waiting; }

    /// Checks the typed name and sends it (blanks around it are dropped first).
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;
    void onPostNameResult(int code) override;

    eng::RefPtr<eng::Node> m_pLoadingContainer;
    eng::RefPtr<eng::Label> m_pTipLabel;
    eng::RefPtr<eng::Node> m_pInputBG;
    eng::RefPtr<eng::Node> m_pContentNode;
    eng::RefPtr<eng::MenuItem> m_pSubmitBtn;
    eng::RefPtr<eng::EditBox> m_pNameEditBox;

protected:
    void fillContent() override;

private:
    void showTip(const char* key);
    void setWaiting(bool waiting);
    void stopListening();

    bool m_waiting = false;
    bool m_headToHead = false;
    eng::RefPtr<LoadingLayer> m_pLoading;
};

ENG_NODE_LOADER(InputNamePopWindow);
