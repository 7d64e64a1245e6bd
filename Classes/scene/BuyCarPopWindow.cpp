/*
 * Asks the buy question in the layout that fits the currency and passes a confirm on to the
 * listener; no money or car changes hands here.
 */
#include "scene/BuyCarPopWindow.h"

#include <string>

ENG_SCENE_SELECTORS(BuyCarPopWindow, {"onConfirmBtnClicked", &BuyCarPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &BuyCarPopWindow::onCancelBtnClicked})
ENG_SCENE_MEMBERS(BuyCarPopWindow, {"m_pCostLabel", &BuyCarPopWindow::m_pCostLabel})

BuyCarPopWindow* BuyCarPopWindow::create()
{
    return eng::createAutoreleased<BuyCarPopWindow>();
}

bool BuyCarPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("BuyCarPopWindow");
    return true;
}

BuyCarPopWindow* BuyCarPopWindow::node(BuyCarPopWindowListener* listener, const BuyCarPopWindowInfo& info)
{
    auto* window = loadWindow<BuyCarPopWindow>("BuyCarPopWindow", BuyCarPopWindowLoader::loader(),
                                               info.isGem ? kGemSceneFile : kCoinSceneFile);
    if (window)
    {
        // Set only once the layout is loaded, so fillContent has to run after this or the label
        // would show the default price of 0.
        window->m_pListener = listener;
        window->m_info = info;
    }
    return window;
}

void BuyCarPopWindow::fillContent()
{
    if (m_pCostLabel)
    {
        m_pCostLabel->setString(std::to_string(m_info.price));
    }
}

void BuyCarPopWindow::notifyConfirm()
{
    // The pointer is not owned: a listener must outlive the window, and with none a confirm does
    // nothing here.
    if (m_pListener)
    {
        m_pListener->onBuyCarConfirmCallback();
    }
}
