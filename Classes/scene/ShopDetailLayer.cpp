/*
 * Shows one catalogue car and carries its purchase through. scene() checks the key, reads the
 * layout and calls initByCarKey(), which fills the screen and stores the key that the later steps
 * look up again. The buy button only compares the balance with the price and opens a window; the
 * purchase itself happens in onBuyCarConfirmCallback(). Both the purchase and the back button lead
 * to the shop list, and leavingScene() stops further taps from acting once that change is under
 * way.
 */
#include "scene/ShopDetailLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"
#include "scene/BuyCarPopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/MenuDisplay.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/ShopLayer.h"
#include "vehicle/CarCCBNode.h"

ENG_SCENE_MEMBERS(ShopDetailLayer, {"m_pCoinLabel", &ShopDetailLayer::m_pCoinLabel},
                  {"m_pGemLabel", &ShopDetailLayer::m_pGemLabel},
                  {"m_pStarContainer", &ShopDetailLayer::m_pStarContainer},
                  {"m_pCarPriceLabel", &ShopDetailLayer::m_pCarPriceLabel},
                  {"m_pImageGem", &ShopDetailLayer::m_pImageGem}, {"m_pImageCoin", &ShopDetailLayer::m_pImageCoin},
                  {"m_pUpgradeLabel", &ShopDetailLayer::m_pUpgradeLabel},
                  {"m_pStoryLabel", &ShopDetailLayer::m_pStoryLabel},
                  {"m_pCarnameLabel", &ShopDetailLayer::m_pCarnameLabel},
                  {"m_pCarContainer", &ShopDetailLayer::m_pCarContainer})
ENG_SCENE_SELECTORS(ShopDetailLayer, {"onBackBtnClicked", &ShopDetailLayer::onBackBtnClicked},
                    {"onBuyBtnClicked", &ShopDetailLayer::onBuyBtnClicked})

namespace
{

// Relies on the director giving the running scene as the next one while no change is pending; the
// two differ once another scene has been requested.
bool leavingScene()
{
    const eng::Director* director = eng::Director::getInstance();
    return director->getNextScene() != director->getRunningScene();
}

void playSound(const char* path)
{
    AudioHelper::getInstance()->playSoundEffect(path);
}

void showNode(eng::Node* node, bool visible)
{
    if (node)
    {
        node->setVisible(visible);
    }
}

// Reads the save at each call and keeps nothing, so a caller compares with the balance of that
// moment.
int balanceOf(bool isGem)
{
    const DBHandler* db = DBHandler::getInstance();
    return isGem ? db->getUserRealGems() : db->getUserRealCoins();
}

/// The analytics bucket of a price: gems from 10 doubling to 100, coins from 50 to 10000.
int priceBucket(const CarInfo_Config& config)
{
    return config.priceIsGem ? RaceOutcome::flurryNormalize(config.price, 10, 100)
                             : RaceOutcome::flurryNormalize(config.price, 50, 10000);
}

} // namespace

ShopDetailLayer* ShopDetailLayer::create()
{
    return eng::createAutoreleased<ShopDetailLayer>();
}

eng::Scene* ShopDetailLayer::scene(const std::string& carKey, int boothIndex)
{
    // Checked before the layout is read, so an unknown key costs no file access and no scene is
    // returned without a car.
    if (!GameDataLoader::getInstance()->findCarConfig(carKey))
    {
        eng::log("ShopDetailLayer: no car \"%s\" in the catalogue", carKey.c_str());
        return nullptr;
    }
    ShopDetailLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("ShopDetailLayer", ShopDetailLayerLoader::loader(), kSceneFile, layer,
                                        GameLoaders::newLibrary());
    // The layer comes back through the reference argument; while it is null there is nothing to
    // fill.
    if (!layer)
    {
        return nullptr;
    }
    layer->m_boothIndex = boothIndex;
    layer->initByCarKey(carKey);
    return scene;
}

bool ShopDetailLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("ShopDetailLayer");
    setKeypadEnabled(true);
    return true;
}

void ShopDetailLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // While the labels still hold the layout's texts; what the screen writes later is
    // already in the player's language.
    GameUtil::localization(this, "");
}

// Needs the layout's members to be bound already, which is why scene() calls it after reading the
// file. The key is stored only once the catalogue has confirmed it, so an unknown key leaves the
// car shown before in place.
void ShopDetailLayer::initByCarKey(const std::string& carKey)
{
    const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(carKey);
    if (!config)
    {
        eng::log("ShopDetailLayer: no car \"%s\" in the catalogue", carKey.c_str());
        return;
    }
    m_carKey = carKey;
    // The screen shows a catalogue car, not one from the player's garage, so the upgrade progress
    // is worked out for a fresh car at its minimum values.
    const CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
    showStars(m_pStarContainer.get(), config->star);
    MenuDisplay::setText(m_pCarPriceLabel.get(), std::to_string(config->price));
    showNode(m_pImageCoin.get(), !config->priceIsGem);
    showNode(m_pImageGem.get(), config->priceIsGem);
    showCatalogueRanges(m_rows, *config);
    MenuDisplay::setText(m_pUpgradeLabel.get(), upgradeProgressText(*config, car));
    MenuDisplay::setText(m_pStoryLabel.get(), MenuDisplay::localizedText(config->detailText));
    MenuDisplay::setText(m_pCarnameLabel.get(), MenuDisplay::localizedText(config->nameKey));
    if (m_pCarContainer)
    {
        // Clearing first keeps a second call from stacking one car picture on another.
        m_pCarContainer->removeAllChildren();
        if (CarCCBNode* picture = CarCCBNode::node(config->sceneFile))
        {
            // Shifts the picture left by half its width: one 300 wide goes to x = -150, which
            // centres it on the container's origin when its position marks its left edge.
            picture->setPositionX(-(picture->getContentSize().width * 0.5f));
            m_pCarContainer->addChild(picture);
            picture->playAutoAnimation();
        }
    }
}

bool ShopDetailLayer::isBusy() const
{
    if (leavingScene())
    {
        return true;
    }
    // The windows opened here are added as direct children of this layer, so looking one level
    // deep is enough to find them.
    for (const eng::Node* child : getChildren())
    {
        if (dynamic_cast<const PopWindow*>(child))
        {
            return true;
        }
    }
    return false;
}

void ShopDetailLayer::openNoEnough(bool isGem, int price)
{
    NoEnoughPopWindowInfo info;
    info.isGem = isGem;
    info.price = price;
    // Read when the window opens, so it shows what the player has now, also when the purchase was
    // refused after an earlier check had passed.
    info.balance = balanceOf(isGem);
    if (NoEnoughPopWindow* window = NoEnoughPopWindow::node(info))
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("ShopDetailLayer: the not-enough window could not be opened");
    }
}

void ShopDetailLayer::onBuyBtnClicked(eng::Ref* sender)
{
    (void)sender;
    const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(m_carKey);
    // A second tap while the window is up, or after the purchase, does nothing.
    if (isBusy() || !config)
    {
        return;
    }
    playSound(SoundPaths::kButton);
    // Exactly the price is enough: with a price of 500, a balance of 499 opens the not-enough
    // window and 500 goes on to the question.
    if (balanceOf(config->priceIsGem) < config->price)
    {
        openNoEnough(config->priceIsGem, config->price);
        return;
    }
    BuyCarPopWindowInfo info;
    info.isGem = config->priceIsGem;
    info.price = config->price;
    // The window receives this layer so that it can report the answer; no money moves before
    // onBuyCarConfirmCallback().
    if (BuyCarPopWindow* window = BuyCarPopWindow::node(this, info))
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("ShopDetailLayer: the buy window could not be opened");
    }
}

void ShopDetailLayer::onBuyCarConfirmCallback()
{
    // Tests only the scene change and not isBusy(), since the window that asks may still be a
    // child of this layer when it calls back.
    if (leavingScene())
    {
        return;
    }
    // Filled in by the purchase; the value is used only after the result is Done.
    int carId = -1;
    const ShopTrade::Result result = ShopTrade::buyCar(m_carKey, carId);
    if (result == ShopTrade::Result::NotEnough)
    {
        // The balance changed while the window was up.
        const CarInfo_Config* config = GameDataLoader::getInstance()->findCarConfig(m_carKey);
        openNoEnough(config->priceIsGem, config->price);
        return;
    }
    // Any other refusal leaves the screen as it is, with no sound and no scene change.
    if (result != ShopTrade::Result::Done)
    {
        return;
    }
    const CarInfo_Config& config = *GameDataLoader::getInstance()->findCarConfig(m_carKey);
    updateUIByDB();
    // The garage and the car choice show the car from now on.
    Cache::getInstance()->addOwnedCarBooths(carId);
    RaceOutcome::setFlurryInfo("buy_car", m_carKey, std::to_string(priceBucket(config)), config.priceIsGem);
    playSound(SoundPaths::kBuySuccess);
    // False with an empty key keeps the map the shop was opened for, so back from the list still
    // leads to it.
    showScreen(ShopLayer::scene(false, ""));
}

void ShopDetailLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (leavingScene())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    showScreen(ShopLayer::scene(false, ""));
}

// The back key takes the same path as the button; the null sender is harmless because the handler
// ignores it.
void ShopDetailLayer::keyBackClicked()
{
    onBackBtnClicked(nullptr);
}
