/*
 * Offers the paid draw of a random car and carries it out. A confirming tap starts
 * DrawCarEffectLayer above the window, and that layer calls drawEffectCallBack(), which pays,
 * saves the car and puts the detail window in this one's place. m_drawing blocks the buttons in
 * the meantime, and m_drawnCarKey marks a draw that has gone through. A refusal runs through
 * drawRefused(), which makes the offer usable again.
 */
#include "scene/DrawCarPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "race/RaceOutcome.h"
#include "save/CarDraw.h"
#include "save/DBHandler.h"
#include "scene/BasicLayer.h"
#include "scene/DrawCarDetailPopWindow.h"
#include "scene/DrawCarEffectLayer.h"
#include "scene/MenuDisplay.h"

ENG_SCENE_MEMBERS(DrawCarPopWindow, {"m_pCostLabel", &DrawCarPopWindow::m_pCostLabel},
                  {"m_pGemLabel", &DrawCarPopWindow::m_pGemLabel},
                  {"m_pConfirmBtn", &DrawCarPopWindow::m_pConfirmBtn})
ENG_SCENE_SELECTORS(DrawCarPopWindow, {"onConfirmBtnClicked", &DrawCarPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &DrawCarPopWindow::onCancelBtnClicked})

namespace
{

/// The analytics event of a draw and its parameter.
constexpr const char* kDrawEvent = "Brimtower";

} // namespace

DrawCarPopWindow* DrawCarPopWindow::create()
{
    auto* window = eng::createAutoreleased<DrawCarPopWindow>();
    if (window)
    {
        window->setName("DrawCarPopWindow");
    }
    return window;
}

DrawCarPopWindow* DrawCarPopWindow::node()
{
    auto* window =
        loadWindow<DrawCarPopWindow>("DrawCarPopWindow", DrawCarPopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->fillContent();
    }
    return window;
}

void DrawCarPopWindow::fillContent()
{
    const bool drawable = CarDraw::hasDrawableCar();
    MenuDisplay::setText(
        m_pGemLabel.get(),
        drawable ? MenuDisplay::localizedFormat(kGemTextKey, {DBHandler::getInstance()->getUserRealGems()})
                 : MenuDisplay::localizedText(kNoDrawTextKey));
    if (m_pConfirmBtn)
    {
        // m_drawing is part of the condition so that a refill in the middle of a draw does not
        // switch the button back on.
        m_pConfirmBtn->setEnabled(drawable && !m_drawing);
    }
}

void DrawCarPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (m_drawing || isAnswered() || !CarDraw::hasDrawableCar())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // An offer that cannot be paid is closed through close() and not confirm(), and no draw
    // begins.
    if (!CarDraw::canPay())
    {
        if (takeAnswer())
        {
            close();
        }
        return;
    }
    if (!getParent())
    {
        eng::log("DrawCarPopWindow: no screen under the offer; nothing is drawn");
        return;
    }
    // Set before the effect is created: without an effect the draw runs at once, and a refusal
    // there must be able to clear the flag again.
    m_drawing = true;
    if (m_pConfirmBtn)
    {
        m_pConfirmBtn->setEnabled(false);
    }
    DrawCarEffectLayer* effect = DrawCarEffectLayer::node(this);
    if (!effect)
    {
        // The draw does not depend on its show.
        drawEffectCallBack();
        return;
    }
    // With the offer at order 10 the effect goes to 11, and the result window later takes 10, so
    // it stays covered until the effect ends.
    getParent()->addChild(effect, getZOrder() + 1);
}

void DrawCarPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    if (m_drawing)
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    PopWindow::onCancelBtnClicked(sender);
}

void DrawCarPopWindow::drawRefused()
{
    m_drawing = false;
    fillContent();
}

void DrawCarPopWindow::drawEffectCallBack()
{
    eng::Node* screen = getParent();
    // A non-empty key means the car is already paid for, so a repeated cue does not charge again.
    if (!m_drawnCarKey.empty() || isAnswered() || !screen)
    {
        return;
    }
    // Asked again because the effect has been playing since the tap, and the balance may have
    // changed.
    if (!CarDraw::canPay())
    {
        drawRefused();
        return;
    }
    const std::string carKey = GameDataLoader::getInstance()->getRandomCarKey();
    // An empty key skips the payment and yields -1, so it ends in the same refusal as a failed
    // payment.
    const int carId = carKey.empty() ? -1 : CarDraw::payAndSaveDrawnCar(carKey);
    if (carId < 0)
    {
        drawRefused();
        return;
    }
    m_drawnCarKey = carKey;
    if (auto* basic = dynamic_cast<BasicLayer*>(screen))
    {
        basic->updateUIByDB();
    }
    RaceOutcome::setFlurryInfo(kDrawEvent, carKey, "", false);
    if (DrawCarDetailPopWindow* result = DrawCarDetailPopWindow::node(carKey, carId))
    {
        // Where this window was, below the effect until it ends.
        screen->addChild(result, getZOrder());
    }
    else
    {
        // The car is saved: it is the player's even without its window.
        eng::log("DrawCarPopWindow: the result window could not be opened; %s is kept", carKey.c_str());
        DrawCarDetailPopWindow::keepCar(carId);
    }
    // Comes last, since placing the result still needs this window's own order on the screen.
    takeAnswer();
    close();
}
