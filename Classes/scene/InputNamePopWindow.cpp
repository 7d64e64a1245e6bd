/*
 * Asks the player for a name, posts it and, once it is accepted, gives way to an event window.
 * Confirming checks the name, puts the window into its waiting state and registers it as the
 * listener of NetPostName; the answer comes back through onPostNameResult, which ends the wait and
 * either hands over or lets the player try again. Leaving the stage ends the listening.
 */
#include "scene/InputNamePopWindow.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/GameUtil.h"
#include "net/NetPostName.h"
#include "scene/EventPopWindow.h"
#include "scene/LoadingLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/PVPEventPopWindow.h"

#include <string>

ENG_SCENE_MEMBERS(InputNamePopWindow, {"m_pLoadingContainer", &InputNamePopWindow::m_pLoadingContainer},
                  {"m_pTipLabel", &InputNamePopWindow::m_pTipLabel},
                  {"m_pInputBG", &InputNamePopWindow::m_pInputBG},
                  {"m_pContentNode", &InputNamePopWindow::m_pContentNode},
                  {"m_pSubmitBtn", &InputNamePopWindow::m_pSubmitBtn},
                  {"m_pNameEditBox", &InputNamePopWindow::m_pNameEditBox})
ENG_SCENE_SELECTORS(InputNamePopWindow, {"onCancelBtnClicked", &InputNamePopWindow::onCancelBtnClicked},
                    {"onConfirmBtnClicked", &InputNamePopWindow::onConfirmBtnClicked})

InputNamePopWindow* InputNamePopWindow::create()
{
    return eng::createAutoreleased<InputNamePopWindow>();
}

InputNamePopWindow* InputNamePopWindow::node(bool headToHead)
{
    auto* window = loadWindow<InputNamePopWindow>("InputNamePopWindow", InputNamePopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // Read only when the name is accepted, to choose the window that follows, so it can be set
        // after loading.
        window->m_headToHead = headToHead;
    }
    return window;
}

bool InputNamePopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("InputNamePopWindow");
    return true;
}

void InputNamePopWindow::fillContent()
{
    if (m_pNameEditBox)
    {
        m_pNameEditBox->setMaxLength(kMaxNameCharacters);
    }
    if (m_pTipLabel)
    {
        m_pTipLabel->setVisible(false);
    }
}

void InputNamePopWindow::onExit()
{
    stopListening();
    PopWindow::onExit();
}

void InputNamePopWindow::stopListening()
{
    NetPostName* names = NetPostName::getInstance();
    // Another listener may have registered since; clearing it unconditionally would cost that one
    // its answer.
    if (names->getListener() == this)
    {
        names->setListener(nullptr);
    }
}

void InputNamePopWindow::showTip(const char* key)
{
    if (m_pTipLabel)
    {
        m_pTipLabel->setString(MenuDisplay::localizedText(key));
        m_pTipLabel->setVisible(true);
    }
}

void InputNamePopWindow::setWaiting(bool waiting)
{
    m_waiting = waiting;
    // The overlay is built on the first wait and afterwards only shown or hidden. Without a
    // container there is no overlay, but the submit button is still disabled.
    if (!m_pLoading && waiting && m_pLoadingContainer)
    {
        m_pLoading.reset(LoadingLayer::create(eng::Size(kOverlaySize, kOverlaySize), false));
        const eng::Size area = m_pLoadingContainer->getContentSize();
        // Half the spare room goes on each side: a container 40 wider than the overlay gives x =
        // 20. A smaller container gives a negative offset.
        m_pLoading->setPosition(
            eng::Vec2((area.width - kOverlaySize) / 2.0f, (area.height - kOverlaySize) / 2.0f));
        m_pLoadingContainer->addChild(m_pLoading.get());
    }
    if (m_pLoading)
    {
        m_pLoading->setVisible(waiting);
    }
    if (m_pSubmitBtn)
    {
        m_pSubmitBtn->setEnabled(!waiting);
    }
}

void InputNamePopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (m_waiting || isAnswered())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Trimmed before the length check, so spaces around the name don't help it reach the minimum.
    const std::string name = GameUtil::trim(m_pNameEditBox ? m_pNameEditBox->getText() : "");
    if (PlatFormUtil::charactorLength(name) < kMinNameCharacters)
    {
        showTip(kShortTip);
        return;
    }
    if (m_pNameEditBox)
    {
        m_pNameEditBox->endEditing();
    }
    // Waiting and the listener are both set before the request goes out, so even an immediate
    // answer finds this window and can end the wait.
    setWaiting(true);
    NetPostName* names = NetPostName::getInstance();
    names->setListener(this);
    names->postNameRequest(name);
}

void InputNamePopWindow::onPostNameResult(int code)
{
    // Done first for every code, so after a refusal the submit button works again.
    setWaiting(false);
    switch (code)
    {
    case 1:
        // The parent is tested first: without one, takeAnswer isn't called and no window follows.
        if (eng::Node* parent = getParent(); parent && takeAnswer())
        {
            // The parent may hold the only reference while this window hands over.
            eng::RefPtr<InputNamePopWindow> keepAlive(this);
            eng::Node* next = m_headToHead ? static_cast<eng::Node*>(PVPEventPopWindow::node(0, "", false))
                                           : EventPopWindow::node(0);
            if (next)
            {
                // The next window takes this one's z-order, and is added while the parent is still
                // at hand. If it couldn't be made, this window just closes.
                parent->addChild(next, getZOrder());
            }
            close();
        }
        return;
    case 0:
        showTip(kTakenTip);
        return;
    case -1:
        showTip(kServerTip);
        return;
    default:
        // Not a code this game knows: the player may simply try again.
        eng::log("InputNamePopWindow: name answer %d", code);
        return;
    }
}

void InputNamePopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Waiting isn't checked here, so the player can cancel while a request is still pending.
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}
