/*
 * Presents a drawn car that is already saved and settles whether the player keeps it. node() loads
 * the window and initByCarKey() fills it from the catalogue; after that the player keeps the car,
 * or opens SellCarPopWindow, whose confirmation returns through onSellCarConfirm(). Both ways out
 * take the same single answer, so one window cannot both keep and sell, and both refresh the
 * screen below before closing. The two buttons do nothing while the draw's effect is still on the
 * same parent.
 */
#include "scene/DrawCarDetailPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "save/CarDraw.h"
#include "save/DBHandler.h"
#include "scene/BasicLayer.h"
#include "scene/DrawCarEffectLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/SellCarPopWindow.h"
#include "vehicle/CarCCBNode.h"

ENG_SCENE_MEMBERS(DrawCarDetailPopWindow, {"m_pStarContainer", &DrawCarDetailPopWindow::m_pStarContainer},
                  {"m_pCarnameLabel", &DrawCarDetailPopWindow::m_pCarnameLabel},
                  {"m_pRequiredLevelLabel", &DrawCarDetailPopWindow::m_pRequiredLevelLabel},
                  {"m_pSellPriceLabel", &DrawCarDetailPopWindow::m_pSellPriceLabel},
                  {"m_pCarContainer", &DrawCarDetailPopWindow::m_pCarContainer},
                  {"m_pUpgradeLabel", &DrawCarDetailPopWindow::m_pUpgradeLabel})
ENG_SCENE_SELECTORS(DrawCarDetailPopWindow, {"onSellBtnClicked", &DrawCarDetailPopWindow::onSellBtnClicked},
                    {"onCancelBtnClicked", &DrawCarDetailPopWindow::onCancelBtnClicked})

namespace
{

/// `parent` has a child of class T.
template <class T> bool hasChildOf(const eng::Node* parent)
{
    // Only direct children are looked at, and a class derived from T counts as well. A null parent
    // has no children, which covers a window that is not on a screen.
    if (!parent)
    {
        return false;
    }
    for (const eng::Node* child : parent->getChildren())
    {
        if (dynamic_cast<const T*>(child))
        {
            return true;
        }
    }
    return false;
}

/// The draw's effect still plays over `window` (it stays above the windows the draw adds).
bool effectAbove(const eng::Node* window)
{
    return hasChildOf<DrawCarEffectLayer>(window->getParent());
}

} // namespace

DrawCarDetailPopWindow* DrawCarDetailPopWindow::create()
{
    auto* window = eng::createAutoreleased<DrawCarDetailPopWindow>();
    if (window)
    {
        window->setName("DrawCarDetailPopWindow");
    }
    return window;
}

DrawCarDetailPopWindow* DrawCarDetailPopWindow::node(const std::string& carKey, int carId)
{
    auto* window = loadWindow<DrawCarDetailPopWindow>("DrawCarDetailPopWindow",
                                                      DrawCarDetailPopWindowLoader::loader(), kSceneFile);
    if (!window)
    {
        return nullptr;
    }
    window->m_carId = carId;
    return window->initByCarKey(carKey) ? window : nullptr;
}

bool DrawCarDetailPopWindow::initByCarKey(const std::string& carKey)
{
    const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(carKey);
    // Checked before anything is filled in, so an unknown key leaves the fields untouched and
    // node() returns null.
    if (!config)
    {
        eng::log("DrawCarDetailPopWindow: the catalogue has no car \"%s\"", carKey.c_str());
        return false;
    }
    m_carKey = carKey;
    MenuDisplay::setText(m_pRequiredLevelLabel.get(), std::to_string(config->driveLevel));
    // Half the catalogue price, in coins whatever the price's currency.
    m_sellPrice = config->price / 2;
    MenuDisplay::setText(m_pSellPriceLabel.get(), std::to_string(m_sellPrice));
    // The key: the window's localisation on entry shows its text, or the key without one.
    MenuDisplay::setText(m_pCarnameLabel.get(), config->nameKey);
    // A temporary record that only serves the upgrade text; the saved car behind m_carId is not
    // read here.
    const CarInfo_DB startingCar = DBHandler::newCarAtMinimum(carKey);
    MenuDisplay::setText(m_pUpgradeLabel.get(), upgradeProgressText(*config, startingCar));
    showCatalogueRanges(m_rows, *config);
    showStars(m_pStarContainer.get(), config->star);
    showCarPicture(*config);
    return true;
}

void DrawCarDetailPopWindow::showCarPicture(const CarInfo_Config& config)
{
    if (!m_pCarContainer)
    {
        return;
    }
    // Emptied first, so filling the window again does not stack a second picture on the old one.
    // If the new picture cannot be loaded, the container stays empty and the window still works.
    m_pCarContainer->removeAllChildren();
    if (CarCCBNode* picture = CarCCBNode::node(config.sceneFile))
    {
        // Moved left by half its width: a picture 200 wide goes to x = -100, which centres it on
        // the container's origin if it is drawn from its left edge.
        picture->setPosition(-(picture->getContentSize().width * 0.5f), 0.0f);
        m_pCarContainer->addChild(picture);
        picture->playAutoAnimation();
    }
}

void DrawCarDetailPopWindow::keepCar(int carId)
{
    Cache::getInstance()->addOwnedCarBooths(carId);
}

void DrawCarDetailPopWindow::refreshScreenBelow()
{
    // The screen is found through the parent, so callers run this before close(). Under a parent
    // that is not a BasicLayer nothing is refreshed.
    if (auto* screen = dynamic_cast<BasicLayer*>(getParent()))
    {
        screen->updateUIByDB();
        screen->onOwnedCarsChanged();
    }
}

void DrawCarDetailPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The effect is tested first because takeAnswer() uses the answer up: a tap during the effect
    // would otherwise spend it and leave the window with no working way out.
    if (effectAbove(this) || !takeAnswer())
    {
        return;
    }
    // The booths are made before refreshScreenBelow(), so the screen finds them when it is told
    // that the cars changed.
    keepCar(m_carId);
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
    refreshScreenBelow();
    close();
}

void DrawCarDetailPopWindow::keyBackClicked()
{
    onCancelBtnClicked(nullptr);
}

void DrawCarDetailPopWindow::onSellBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The answer is only tested here and taken in onSellCarConfirm(), so opening the question
    // still leaves keeping the car possible. The child check stops a second sell window from being
    // stacked on the first.
    if (effectAbove(this) || isAnswered() || hasChildOf<SellCarPopWindow>(this))
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    SellCarParam param;
    param.source = 0;
    param.carId = m_carId;
    param.carKey = m_carKey;
    param.price = m_sellPrice;
    if (SellCarPopWindow* window = SellCarPopWindow::node(param, this))
    {
        addChild(window, kSellWindowZOrder);
    }
    else
    {
        eng::log("DrawCarDetailPopWindow: the sell window could not be opened");
    }
}

void DrawCarDetailPopWindow::onSellCarConfirm(SellCarParam param)
{
    (void)param; // this window's own offer: its car and price are the ones it holds
    // Taken before the sale, so a repeated confirmation cannot sell or pay a second time.
    if (!takeAnswer())
    {
        return;
    }
    if (!CarDraw::sellDrawnCar(m_carId, m_sellPrice))
    {
        // Not sold: the car stays the player's, so it shows as a kept one.
        keepCar(m_carId);
    }
    refreshScreenBelow();
    close();
}
