#pragma once

#include "data/GameUtil.h"
#include "node/Layer.h"
#include "node/Menu.h"
#include "scenefile/NodeLoader.h"

#include <string>

/// The modal window every pop-up of the game is built on.
///
/// While shown it takes every touch at `kTouchPriority` and swallows it, so nothing under
/// the window reacts; its own buttons (menus, registered after it at the same priority)
/// are asked first and stay usable. When it enters the screen it turns touches on, enters,
/// fills itself (`fillContent`) and localises its labels.
///
/// The buttons "onCancelBtnClicked" and "onConfirmBtnClicked" close the window; confirm
/// then tells the opener (`notifyConfirm`), so the listener finds the window gone.
///
/// A window class names its scene file, members and selectors and fills itself:
///
///     class BuyCarPopWindow : public PopWindow,
///                             public eng::BoundSelectors<BuyCarPopWindow>,
///                             public eng::BoundMembers<BuyCarPopWindow>
///     {
///     public:
///         static BuyCarPopWindow* create() { return eng::createAutoreleased<BuyCarPopWindow>(); }
///         static BuyCarPopWindow* node(BuyCarPopWindowListener* listener, ...)
///         {
///             auto* window = loadWindow<BuyCarPopWindow>("BuyCarPopWindow",
///                                                        BuyCarPopWindowLoader::loader(),
///                                                        "shop_coin_window.ccbi");
///             if (window) { window->m_pListener = listener; ... }
///             return window;
///         }
///         static const eng::SelectorTable<BuyCarPopWindow>& sceneSelectors(); // lists
///         static const eng::MemberTable<BuyCarPopWindow>& sceneMembers();     // the on…/m_p… names
///     protected:
///         void fillContent() override;                // labels from the data and the save
///         void notifyConfirm() override { m_pListener->onBuyCarConfirmCallback(); }
///     };
///     ENG_NODE_LOADER(BuyCarPopWindow);
class PopWindow : public eng::Layer
{
public:
    /// The modal priority, shared with the menus so a window's own buttons come first.
    static constexpr int kTouchPriority = eng::Menu::kDefaultTouchPriority;

    bool init() override;

    /// Touches on, engine entry, `fillContent`, then localisation with the default font.
    void onEnter() override;

    /// The back key cancels the window, as its cancel button does.
    void keyBackClicked() override;

    /// Takes every touch: the window is modal.
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;

    /// Removes the window from its parent (the first press only, see `takeAnswer`).
    virtual void onCancelBtnClicked(eng::Ref* sender);
    /// `confirm` (the first press only, see `takeAnswer`).
    virtual void onConfirmBtnClicked(eng::Ref* sender);
    /// Removes the window from its parent, then `notifyConfirm`.
    void confirm();
    /// Removes the window from its parent (it is released unless someone else holds it).
    void close();

    /// Loads `sceneFile` with `loader` registered under `className` and returns its root as
    /// a `Window`, placed at the visible origin; null (logged) when the file cannot be read
    /// or its root is of another class.
    template <class Window>
    static Window* loadWindow(const std::string& className, eng::NodeLoader* loader,
                              const std::string& sceneFile)
    {
        eng::Node* root = GameUtil::ccbNodeInVisible(className, loader, sceneFile, nullptr);
        auto* window = dynamic_cast<Window*>(root);
        if (root && !window)
        {
            logWrongRoot(className, sceneFile);
        }
        return window;
    }

    /// True once one of the window's buttons has answered it.
    bool isAnswered() const { return m_answered; }

protected:
    /// True for the first press of one of the window's buttons only: a double tap, or a
    /// second finger in the same frame, then acts once. Buttons that answer the window call
    /// it first.
    bool takeAnswer();

    /// Fills labels from the window's data and the save; runs on every entry, before the
    /// labels are localised.
    virtual void fillContent() {}
    /// Tells the opener the window was confirmed; the window has already left its parent.
    virtual void notifyConfirm() {}

private:
    bool m_answered = false;

    static void logWrongRoot(const std::string& className, const std::string& sceneFile);
};
