/*
 * Announces the daily gems and passes the player's confirmation to a listener. The window adds no
 * gems itself: onConfirmBtnClicked() ends in confirm(), and notifyConfirm() is the hook that
 * reaches the listener.
 */
#include "scene/DayBonusPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"

#include <string>

ENG_SCENE_MEMBERS(DayBonusPopWindow, {"m_pBonusGemLabel", &DayBonusPopWindow::m_pBonusGemLabel})
ENG_SCENE_SELECTORS(DayBonusPopWindow, {"onConfirmBtnClicked", &DayBonusPopWindow::onConfirmBtnClicked})

DayBonusPopWindow* DayBonusPopWindow::create()
{
    return eng::createAutoreleased<DayBonusPopWindow>();
}

DayBonusPopWindow* DayBonusPopWindow::node(DayBonusConfirmListener* listener)
{
    auto* window =
        loadWindow<DayBonusPopWindow>("DayBonusPopWindow", DayBonusPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_pListener = listener;
        if (window->m_pBonusGemLabel)
        {
            window->m_pBonusGemLabel->setString(std::to_string(kBonusGems));
        }
    }
    return window;
}

bool DayBonusPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("DayBonusPopWindow");
    return true;
}

void DayBonusPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The answer can be taken once, which keeps a double tap from confirming the same bonus twice.
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        confirm();
    }
}

void DayBonusPopWindow::notifyConfirm()
{
    // A null listener is allowed; the confirmation then goes to nobody.
    if (m_pListener)
    {
        m_pListener->onDayBonusConfirm();
    }
}
