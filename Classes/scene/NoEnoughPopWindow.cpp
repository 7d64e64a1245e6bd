/*
 * Shows the price of a purchase beside the player's balance, using one class for two layouts. The
 * node function picks the file by currency and stores the amounts, and fillContent later writes
 * them into the labels.
 */
#include "scene/NoEnoughPopWindow.h"

#include "node/Label.h"

#include <string>

ENG_SCENE_SELECTORS(NoEnoughPopWindow, {"onConfirmBtnClicked", &NoEnoughPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &NoEnoughPopWindow::onCancelBtnClicked})
ENG_SCENE_MEMBERS(NoEnoughPopWindow, {"m_pCostLabel", &NoEnoughPopWindow::m_pCostLabel},
                  {"m_pDBLabel", &NoEnoughPopWindow::m_pDBLabel})

NoEnoughPopWindow* NoEnoughPopWindow::create()
{
    return eng::createAutoreleased<NoEnoughPopWindow>();
}

bool NoEnoughPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("NoEnoughPopWindow");
    return true;
}

NoEnoughPopWindow* NoEnoughPopWindow::node(const NoEnoughPopWindowInfo& info)
{
    auto* window = loadWindow<NoEnoughPopWindow>("NoEnoughPopWindow", NoEnoughPopWindowLoader::loader(),
                                                 info.isGem ? kGemSceneFile : kCoinSceneFile);
    if (window)
    {
        // The amounts arrive only after loading, so fillContent has to run later than this; before
        // it, both labels would read 0.
        window->m_info = info;
    }
    return window;
}

void NoEnoughPopWindow::fillContent()
{
    if (m_pCostLabel)
    {
        m_pCostLabel->setString(std::to_string(m_info.price));
    }
    if (m_pDBLabel)
    {
        m_pDBLabel->setString(std::to_string(m_info.balance));
    }
}
