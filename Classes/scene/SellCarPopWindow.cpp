/*
 * Shows the price of a car and hands a confirmed sale to a listener, which carries it out. node()
 * loads the layout first, so the label is bound by the time the price is written.
 */
#include "scene/SellCarPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"

ENG_SCENE_MEMBERS(SellCarPopWindow, {"m_pSellPriceLabel", &SellCarPopWindow::m_pSellPriceLabel})
ENG_SCENE_SELECTORS(SellCarPopWindow, {"onConfirmBtnClicked", &SellCarPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &SellCarPopWindow::onCancelBtnClicked})

SellCarPopWindow* SellCarPopWindow::create()
{
    auto* window = eng::createAutoreleased<SellCarPopWindow>();
    if (window)
    {
        window->setName("SellCarPopWindow");
    }
    return window;
}

SellCarPopWindow* SellCarPopWindow::node(const SellCarParam& param, SellCarConfirmListener* listener)
{
    auto* window =
        loadWindow<SellCarPopWindow>("SellCarPopWindow", SellCarPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        // The parameter has to be stored before fillContent(), which reads the price from it.
        window->m_param = param;
        window->m_pListener = listener;
        window->fillContent();
    }
    return window;
}

void SellCarPopWindow::fillContent()
{
    if (m_pSellPriceLabel)
    {
        m_pSellPriceLabel->setString(std::to_string(m_param.price));
    }
}

void SellCarPopWindow::notifyConfirm()
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
    // The listener is a plain pointer that this window does not own, so it must still exist when
    // the player confirms. With a null listener only the sound plays.
    if (m_pListener)
    {
        m_pListener->onSellCarConfirm(m_param);
    }
}

void SellCarPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    PopWindow::onCancelBtnClicked(sender);
}
