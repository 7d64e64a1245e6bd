/*
 * Shows a map's price beside the player's coins and passes a confirm on to a listener. node()
 * loads the window first and stores the listener and price afterwards, so fillContent() shows the
 * real price only when it runs after that. Nothing here spends coins.
 */
#include "scene/UnlockMapPopWindow.h"

#include "node/Label.h"
#include "save/DBHandler.h"

#include <string>

ENG_SCENE_SELECTORS(UnlockMapPopWindow, {"onConfirmBtnClicked", &UnlockMapPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &UnlockMapPopWindow::onCancelBtnClicked})
ENG_SCENE_MEMBERS(UnlockMapPopWindow, {"m_pCostLabel", &UnlockMapPopWindow::m_pCostLabel},
                  {"m_pCoinDBLabel", &UnlockMapPopWindow::m_pCoinDBLabel})

UnlockMapPopWindow* UnlockMapPopWindow::create()
{
    return eng::createAutoreleased<UnlockMapPopWindow>();
}

bool UnlockMapPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("UnlockMapPopWindow");
    return true;
}

UnlockMapPopWindow* UnlockMapPopWindow::node(UnlockMapPopWindowListener* listener, int price)
{
    auto* window =
        loadWindow<UnlockMapPopWindow>("UnlockMapPopWindow", UnlockMapPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // Set only after the load; until then m_price is 0 and there is no listener.
        window->m_pListener = listener;
        window->m_price = price;
    }
    return window;
}

void UnlockMapPopWindow::fillContent()
{
    if (m_pCostLabel)
    {
        m_pCostLabel->setString(std::to_string(m_price));
    }
    if (m_pCoinDBLabel)
    {
        m_pCoinDBLabel->setString(std::to_string(DBHandler::getInstance()->getUserRealCoins()));
    }
}

void UnlockMapPopWindow::notifyConfirm()
{
    // A bare pointer the window does not own: null means nobody is told, otherwise the listener
    // must outlive the window.
    if (m_pListener)
    {
        m_pListener->onUnlockMapConfirmCallback();
    }
}
