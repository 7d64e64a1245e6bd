/*
 * Decides which window a player sees on asking to turn gems into coins, and passes the answer on.
 * open() compares the saved gems with the price of one exchange, then either calls node() for this
 * window or builds the not-enough one; both are added to the parent in the same way. A confirm
 * reaches notifyConfirm(), which only calls the listener stored by node(): no gems or coins move
 * here.
 */
#include "scene/ExchangePopWindow.h"

#include "base/Log.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"
#include "scene/NoEnoughPopWindow.h"

ENG_SCENE_SELECTORS(ExchangePopWindow, {"onConfirmBtnClicked", &ExchangePopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &ExchangePopWindow::onCancelBtnClicked})

ExchangePopWindow* ExchangePopWindow::create()
{
    return eng::createAutoreleased<ExchangePopWindow>();
}

bool ExchangePopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("ExchangePopWindow");
    return true;
}

ExchangePopWindow* ExchangePopWindow::node(ExchangePopWindowListener* listener)
{
    auto* window = loadWindow<ExchangePopWindow>("ExchangePopWindow", ExchangePopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_pListener = listener;
    }
    return window;
}

bool ExchangePopWindow::open(eng::Node* parent, int zOrder, ExchangePopWindowListener* listener)
{
    const int gems = DBHandler::getInstance()->getUserRealGems();
    eng::Node* window = nullptr;
    // Owning exactly the price is enough; one gem less leads to the not-enough window.
    if (gems >= ShopTrade::kExchangeGems)
    {
        window = node(listener);
    }
    else
    {
        NoEnoughPopWindowInfo info;
        info.isGem = true;
        info.price = ShopTrade::kExchangeGems;
        info.balance = gems;
        window = NoEnoughPopWindow::node(info);
    }
    if (!window)
    {
        eng::log("ExchangePopWindow: the window could not be opened");
        return false;
    }
    parent->addChild(window, zOrder);
    return true;
}

void ExchangePopWindow::notifyConfirm()
{
    if (m_pListener)
    {
        m_pListener->onExchangeConfirmCallback();
    }
}
