/*
 * Shows one car of a list with its upgrade rows, sale price, story and picture, and runs its
 * upgrades, its sale and, when a map is set, the start of a race. scene() stores the car ids and
 * the map key, then calls initByCarKeyIndex(), which redraws the screen from the save and the
 * catalogue. The upgrade and sell buttons only open a window; money moves later, in
 * onUpgradeConfirm() and onSellCarConfirm(), which check the save again. An empty m_mapKey means
 * garage mode, with its own layout and no race.
 */
#include "scene/GarageDetailLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "node/MenuItem.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/ChooseCarLayer.h"
#include "scene/EnergyPopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/GarageLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/SellCarPopWindow.h"
#include "scene/UpgradePopWindow.h"
#include "vehicle/CarCCBNode.h"
#include "world/GameNode.h"

#include <algorithm>

ENG_SCENE_MEMBERS(GarageDetailLayer, {"m_pCoinLabel", &GarageDetailLayer::m_pCoinLabel},
                  {"m_pGemLabel", &GarageDetailLayer::m_pGemLabel},
                  {"m_pStarContainer", &GarageDetailLayer::m_pStarContainer},
                  {"m_pSellPriceLabel", &GarageDetailLayer::m_pSellPriceLabel},
                  {"m_pUpgradeLabel", &GarageDetailLayer::m_pUpgradeLabel},
                  {"m_pNextBtn", &GarageDetailLayer::m_pNextBtn},
                  {"m_pPreviousBtn", &GarageDetailLayer::m_pPreviousBtn},
                  {"m_pStoryLabel", &GarageDetailLayer::m_pStoryLabel},
                  {"m_pCarnameLabel", &GarageDetailLayer::m_pCarnameLabel},
                  {"m_pCarContainer", &GarageDetailLayer::m_pCarContainer},
                  {"m_pSellcarNode", &GarageDetailLayer::m_pSellcarNode})

ENG_SCENE_SELECTORS(GarageDetailLayer, {"onBackBtnClicked", &GarageDetailLayer::onBackBtnClicked},
                    {"onPowerBtnClicked", &GarageDetailLayer::onPowerBtnClicked},
                    {"onEngineBtnClicked", &GarageDetailLayer::onEngineBtnClicked},
                    {"onSuspensionBtnClicked", &GarageDetailLayer::onSuspensionBtnClicked},
                    {"onTireBtnClicked", &GarageDetailLayer::onTireBtnClicked},
                    {"onRotationBtnClicked", &GarageDetailLayer::onRotationBtnClicked},
                    {"onGravityScaleBtnClicked", &GarageDetailLayer::onGravityScaleBtnClicked},
                    {"onNextBtnClicked", &GarageDetailLayer::onNextBtnClicked},
                    {"onPreviousBtnClicked", &GarageDetailLayer::onPreviousBtnClicked},
                    {"onPlayBtnClicked", &GarageDetailLayer::onPlayBtnClicked},
                    {"onSellBtnClicked", &GarageDetailLayer::onSellBtnClicked})

namespace
{

constexpr const char* kMaxLabelName = "max";

/// A scene change has been asked for and shows on the next frame.
bool leavingScene()
{
    const eng::Director* director = eng::Director::getInstance();
    return director->getNextScene() != director->getRunningScene();
}

/// The upgrade tips point at the first three properties.
constexpr unsigned kTipCodes = (1u << carPropertyCode(CarProperty::Engine)) |
                               (1u << carPropertyCode(CarProperty::Suspension)) |
                               (1u << carPropertyCode(CarProperty::Tire));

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

/// Removes a row's node from the screen for good (the member lets go of it).
void removeNode(eng::RefPtr<eng::Node>& node)
{
    if (node)
    {
        node->removeFromParent();
        node.reset();
    }
}

// Turns a price's currency flag into the matching saved balance; the check before a window opens
// and the one before paying both use it.
int balanceOf(bool isGem)
{
    const DBHandler* db = DBHandler::getInstance();
    return isGem ? db->getUserRealGems() : db->getUserRealCoins();
}

} // namespace

// Built once, on the first call, from the base row's members plus the ones this screen adds. The
// mask on the tip has one bit for each property code that has a tip: code 2, for example, is the
// bit with value 4.
const std::vector<RowMember<GarageDetailLayer::Row>>& GarageDetailLayer::Row::members()
{
    static const std::vector<RowMember<Row>> list = []
    {
        std::vector<RowMember<Row>> members = DetailBarRow::barMembers<Row>();
        members.insert(members.end(), {
                                          {"priceLabel", &Row::m_pPriceLabel},
                                          {"BtnContainer", &Row::m_pBtnContainer},
                                          {"Clickable", &Row::m_pClickable},
                                          {"Tip", &Row::m_pTip, kTipCodes},
                                      });
        return members;
    }();
    return list;
}

GarageDetailLayer* GarageDetailLayer::create()
{
    return eng::createAutoreleased<GarageDetailLayer>();
}

// An empty mapKey picks the garage layout, and any other key the race layout. The ids and the key
// must be stored before initByCarKeyIndex(0), which reads both. The result is null for an empty
// list or when the layer could not be read.
eng::Scene* GarageDetailLayer::scene(const std::vector<int>& carIds, const std::string& mapKey)
{
    if (carIds.empty())
    {
        eng::log("GarageDetailLayer: no car to show");
        return nullptr;
    }
    GarageDetailLayer* layer = nullptr;
    eng::Scene* scene =
        readScreenScene("GarageDetailLayer", GarageDetailLayerLoader::loader(),
                        mapKey.empty() ? kGarageSceneFile : kRaceSceneFile, layer, GameLoaders::newLibrary());
    if (!layer)
    {
        return nullptr;
    }
    layer->m_carIds = carIds;
    layer->m_mapKey = mapKey;
    if (!mapKey.empty())
    {
        const int unlocked = static_cast<int>(DBHandler::getInstance()->getMapInfoMap().size());
        // Both limits are included: with limits of 2 and 4, say, the tips show for 2, 3 and 4 maps
        // and are hidden for 1 and 5.
        const bool tips = unlocked >= kTipMinMaps && unlocked <= kTipMaxMaps;
        for (const UpgradeProperty& property : kUpgradeProperties)
        {
            showNode(layer->m_rows[property.code()].m_pTip.get(), tips);
        }
    }
    layer->initByCarKeyIndex(0);
    return scene;
}

bool GarageDetailLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("GarageDetailLayer");
    setKeypadEnabled(true);
    return true;
}

void GarageDetailLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // While the labels still hold the layout's texts; what the screen writes later is
    // already in the player's language.
    GameUtil::localization(this, "");
}

// The manager may be null or lack the "fly" timeline; onPlayBtnClicked() checks for both before
// running it.
void GarageDetailLayer::setAnimationManager(eng::SceneAnimationManager* manager)
{
    m_animationManager.reset(manager);
}

// An index outside the list gives -1, so no caller reads past the end of m_carIds.
int GarageDetailLayer::getCurrentCarId() const
{
    return m_index >= 0 && static_cast<size_t>(m_index) < m_carIds.size()
               ? m_carIds[static_cast<size_t>(m_index)]
               : -1;
}

// The two pointers may be used only after a true result. Testing config alone covers both
// failures, since a missing car leaves config null as well.
bool GarageDetailLayer::currentCar(CarInfo_DB*& car, const CarInfo_Config*& config) const
{
    car = DBHandler::getInstance()->findCar(getCurrentCarId());
    config = car ? GameDataLoader::getInstance()->findCarConfig(car->carKey) : nullptr;
    if (!config)
    {
        eng::log("GarageDetailLayer: car %d is not saved or not in the catalogue", getCurrentCarId());
        return false;
    }
    return true;
}

// Lets the button handlers refuse taps on a screen that is about to go. m_raceStarting covers a
// race from the moment its energy is spent, and leavingScene() covers other changes, such as going
// back or to the garage after a sale. Without this a second tap could open a window or ask for
// another scene.
bool GarageDetailLayer::isLeaving() const
{
    return m_raceStarting || leavingScene();
}

void GarageDetailLayer::initByCarKeyIndex(int index)
{
    // An index outside the list leaves the screen and m_index as they are.
    if (index < 0 || static_cast<size_t>(index) >= m_carIds.size())
    {
        return;
    }
    // Must be set before currentCar(), which finds the car through m_index.
    m_index = index;
    CarInfo_DB* car = nullptr;
    const CarInfo_Config* config = nullptr;
    if (!currentCar(car, config))
    {
        return;
    }
    if (!m_mapKey.empty())
    {
        // With three cars, index 0 hides the previous button, 1 shows both, and 2 hides the next
        // button because 2 + 1 is not below 3. In garage mode both stay as the layout has them.
        showNode(m_pPreviousBtn.get(), index > 0);
        showNode(m_pNextBtn.get(), static_cast<size_t>(index) + 1 < m_carIds.size());
    }
    // The last car cannot be sold.
    showNode(m_pSellcarNode.get(), DBHandler::getInstance()->getCarMap().size() > 1);
    showStars(m_pStarContainer.get(), config->star);
    // Kept so that the sell window offers exactly the price shown here; each redraw works it out
    // again from the saved car.
    m_sellPrice = sellPrice(*config, *car);
    MenuDisplay::setText(m_pSellPriceLabel.get(), std::to_string(m_sellPrice));
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        showRow(property, *car, *config);
    }
    MenuDisplay::setText(m_pUpgradeLabel.get(), upgradeProgressText(*config, *car));
    MenuDisplay::setText(m_pStoryLabel.get(), MenuDisplay::localizedText(config->detailText));
    MenuDisplay::setText(m_pCarnameLabel.get(), MenuDisplay::localizedText(config->nameKey));
    showCarPicture(*config);
}

void GarageDetailLayer::showRow(const UpgradeProperty& property, const CarInfo_DB& car,
                                const CarInfo_Config& config)
{
    Row& row = m_rows[property.code()];
    const LevelRange& range = config.range(property.property);
    // A property with equal limits, such as 3 to 3, has no level to buy, so its row is removed
    // instead of being shown as complete.
    if (range.min == range.max)
    {
        row.remove();
        return;
    }
    showNode(row.m_pInfoNode.get(), true);
    const int level = car.getLevel(property.property);
    row.show(level, range.max);
    UpgradePrice_Config price;
    // This one answer switches the row between its two looks: a price with a button while a next
    // level is for sale, or the finished word when none is.
    const bool upgradable =
        GameDataLoader::getInstance()->getNextUpgradePrice(config, property.property, level, price);
    // The layout's word for a finished property, where the button was.
    showNode(row.m_pInfoNode ? row.m_pInfoNode->findDescendantByName(kMaxLabelName) : nullptr, !upgradable);
    if (upgradable)
    {
        MenuDisplay::setText(row.m_pPriceLabel.get(), std::to_string(price.price));
        showNode(row.m_pBtnContainer.get(), true);
        // The mark reads the coins whatever the currency.
        showNode(row.m_pClickable.get(), DBHandler::getInstance()->getUserRealCoins() >= price.price);
    }
    else
    {
        removeNode(row.m_pBtnContainer);
        showNode(row.m_pClickable.get(), false);
    }
}

void GarageDetailLayer::showCarPicture(const CarInfo_Config& config)
{
    if (!m_pCarContainer)
    {
        return;
    }
    // Cleared first, or the pictures of cars shown earlier would pile up under the new one. If the
    // new picture cannot be made, the container stays empty.
    m_pCarContainer->removeAllChildren();
    if (CarCCBNode* picture = CarCCBNode::node(config.sceneFile))
    {
        // Shifts the picture left by half its width: one 240 wide goes to x -120, which puts its
        // middle on the container's origin if its position marks its left edge.
        picture->setPositionX(-(picture->getContentSize().width * 0.5f));
        m_pCarContainer->addChild(picture);
        picture->playAutoAnimation();
    }
}

// ---- upgrades ----

void GarageDetailLayer::onPowerBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::Power);
}
void GarageDetailLayer::onEngineBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::Engine);
}
void GarageDetailLayer::onSuspensionBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::Suspension);
}
void GarageDetailLayer::onTireBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::Tire);
}
void GarageDetailLayer::onRotationBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::MidAir);
}
void GarageDetailLayer::onGravityScaleBtnClicked(eng::Ref*)
{
    upgradeClicked(CarProperty::GravityScale);
}

// Price and balance are in the same currency, the one isGem names. It serves both the tap on an
// upgrade button and a confirm that finds the balance too low by then.
void GarageDetailLayer::openNoEnough(bool isGem, int price)
{
    NoEnoughPopWindowInfo info;
    info.isGem = isGem;
    info.price = price;
    info.balance = balanceOf(isGem);
    if (NoEnoughPopWindow* window = NoEnoughPopWindow::node(info))
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("GarageDetailLayer: the not-enough window could not be opened");
    }
}

// Shared by the six upgrade buttons, and changes nothing in the save. It checks that a next level
// exists and can be paid for, then gives the window a snapshot of the figures. onUpgradeConfirm()
// uses only the car id and property code from the data it gets back and looks up the level and
// price afresh.
void GarageDetailLayer::upgradeClicked(CarProperty property)
{
    if (isLeaving())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    CarInfo_DB* car = nullptr;
    const CarInfo_Config* config = nullptr;
    UpgradePrice_Config price;
    if (!currentCar(car, config) || !GameDataLoader::getInstance()->getNextUpgradePrice(
                                        *config, property, car->getLevel(property), price))
    {
        return;
    }
    if (balanceOf(price.isGem) < price.price)
    {
        openNoEnough(price.isGem, price.price);
        return;
    }
    UpgradeData data;
    data.upgradeCode = carPropertyCode(property);
    data.carId = car->id;
    data.level = car->getLevel(property);
    data.maxLevel = config->range(property).max;
    data.price = price.price;
    data.isGem = price.isGem;
    if (UpgradePopWindow* window = UpgradePopWindow::node(this, data))
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("GarageDetailLayer: the upgrade window could not be opened");
    }
}

void GarageDetailLayer::onUpgradeConfirm(UpgradeType& data)
{
    // The code is used as an array index below, so it is checked first; a negative one would turn
    // into a huge size_t.
    if (data.upgradeCode < 0 || data.upgradeCode >= kUpgradablePropertyCount)
    {
        eng::log("GarageDetailLayer: no upgradable property %d", data.upgradeCode);
        return;
    }
    const UpgradeProperty& property = kUpgradeProperties[static_cast<size_t>(data.upgradeCode)];
    DBHandler* db = DBHandler::getInstance();
    CarInfo_DB* car = db->findCar(data.carId);
    const CarInfo_Config* config = car ? GameDataLoader::getInstance()->findCarConfig(car->carKey) : nullptr;
    UpgradePrice_Config price;
    // Also stops a car that has no next level any more, so confirming an outdated window costs
    // nothing.
    if (!config || !GameDataLoader::getInstance()->getNextUpgradePrice(
                       *config, property.property, car->getLevel(property.property), price))
    {
        return;
    }
    // The saved balance decides, not what the window was opened with.
    if (balanceOf(price.isGem) < price.price)
    {
        openNoEnough(price.isGem, price.price);
        return;
    }
    // Changed through the reference, then written by updateUser(). With 500 coins and a price of
    // 300 coins, coin becomes 200 and gem is untouched; the check above keeps the result from
    // falling below zero.
    UserInfo_DB& user = db->getUserInfo();
    (price.isGem ? user.gem : user.coin) -= price.price;
    db->updateUser(user);
    updateUIByDB();

    // One level up, held at the catalogue's maximum: level 4 of 5 becomes 5, and 5 would stay 5.
    const int level = std::min(car->getLevel(property.property) + 1, config->range(property.property).max);
    car->setLevel(property.property, level);
    db->updateCar(*car);
    RaceOutcome::setFlurryInfo("upgrade_car", property.analyticsName(), car->carKey, false);

    // The whole screen, so the marks of the other rows follow the new balance.
    const auto it = std::find(m_carIds.begin(), m_carIds.end(), data.carId);
    // Moves to the upgraded car's place in the list; if its id is not there, the car at the
    // current index is redrawn.
    initByCarKeyIndex(it == m_carIds.end() ? m_index : static_cast<int>(it - m_carIds.begin()));
}

// ---- sale ----

void GarageDetailLayer::onSellBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    CarInfo_DB* car = nullptr;
    const CarInfo_Config* config = nullptr;
    // Hiding the sell button is not the only barrier: the last car is refused here as well, and
    // once more on confirm.
    if (DBHandler::getInstance()->getCarMap().size() <= 1 || !currentCar(car, config))
    {
        return;
    }
    SellCarParam param;
    param.source = 1;
    param.carId = car->id;
    param.carKey = car->carKey;
    param.price = m_sellPrice;
    if (SellCarPopWindow* window = SellCarPopWindow::node(param, this))
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("GarageDetailLayer: the sell window could not be opened");
    }
}

void GarageDetailLayer::onSellCarConfirm(SellCarParam param)
{
    DBHandler* db = DBHandler::getInstance();
    // The save may have changed while the window was open, so the car and the number of cars are
    // checked again; the player must keep at least one.
    if (!db->findCar(param.carId) || db->getCarMap().size() <= 1)
    {
        eng::log("GarageDetailLayer: car %d cannot be sold", param.carId);
        return;
    }
    // The order matters: the car leaves the save first, and only when a lookup no longer finds it
    // are its booths dropped and the price added. Paying first could leave the player with both
    // the car and the coins.
    db->sellCar(param.carId);
    if (db->findCar(param.carId))
    {
        // The car is still the player's: nothing is paid for it.
        eng::log("GarageDetailLayer: car %d could not be sold", param.carId);
        return;
    }
    Cache::getInstance()->removeOwnedCarBooths(param.carId);
    UserInfo_DB& user = db->getUserInfo();
    user.coin += param.price;
    db->updateUser(user);
    updateUIByDB();
    // m_carIds still holds the sold car's id, so the screen is replaced instead of redrawn.
    showScreen(GarageLayer::scene(0));
}

// ---- browsing, race, back ----

void GarageDetailLayer::onNextBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Adding one to the index, instead of taking one from the unsigned size, keeps the test right
    // for an empty list, where 0 - 1 would wrap round to a huge number.
    if (isLeaving() || static_cast<size_t>(m_index) + 1 >= m_carIds.size())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    initByCarKeyIndex(m_index + 1);
}

void GarageDetailLayer::onPreviousBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving() || m_index <= 0)
    {
        return;
    }
    playSound(SoundPaths::kButton);
    initByCarKeyIndex(m_index - 1);
}

// The steps that can fail come first: the energy check, then making the race scene. Paying and
// changing scenes follow. The race receives the whole list of cars, not just the one on screen.
void GarageDetailLayer::onPlayBtnClicked(eng::Ref* sender)
{
    if (isLeaving() || m_mapKey.empty())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    const int cost = MapInfoLoader::getInstance()->getMapInfoByKey(m_mapKey).energyCost;
    if (!TimeEconomy::hasEnergyFor(cost))
    {
        if (EnergyPopWindow* window = EnergyPopWindow::node(true))
        {
            addChild(window, kWindowZOrder);
        }
        else
        {
            eng::log("GarageDetailLayer: %d energy needed; the energy window could not be opened", cost);
        }
        return;
    }
    eng::Scene* race = RaceGameNode::scene(m_mapKey, m_carIds, cost);
    if (!race)
    {
        eng::log("GarageDetailLayer: the race on %s could not be made; nothing is spent", m_mapKey.c_str());
        return;
    }
    // Reached only once the race scene exists. The flag set next makes isLeaving() true, so
    // another tap cannot spend the energy twice.
    TimeEconomy::spendEnergy(cost);
    m_raceStarting = true;
    if (m_animationManager && m_animationManager->hasTimeline("fly"))
    {
        m_animationManager->runTimeline("fly");
    }
    // A sender that is null or not a menu item is passed over; isLeaving() still refuses its next
    // tap.
    if (auto* button = dynamic_cast<eng::MenuItem*>(sender))
    {
        button->setEnabled(false);
    }
    eng::Director::getInstance()->replaceScene(race);
}

void GarageDetailLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    // Without a map the garage list comes next; with one, the car choice for that same map.
    showScreen(m_mapKey.empty() ? GarageLayer::scene(0) : ChooseCarLayer::scene(m_mapKey));
}

void GarageDetailLayer::keyBackClicked()
{
    // Null will do as the sender, because the handler does not use it; the back key thus obeys the
    // same guard as the button.
    onBackBtnClicked(nullptr);
}
