/*
 * Shows the challenge maps as a scrolling strip and decides what a tap on one leads to. Each entry
 * rebuilds the tiles, puts the strip at the remembered offset and writes the balances; leaving
 * stores the offset in a static, which outlives the layer. A tap goes through m_press to openTile,
 * which opens the unlock window, the energy window or the car choice. The unlock window answers
 * later through onUnlockMapConfirmCallback, with m_tappedIndex carrying the tile between the two.
 */
#include "scene/ChooseMapLayer.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Touch.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/ChooseCarLayer.h"
#include "scene/EnergyPopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/MapNode.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/RateAppPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"
#include "scene/UnlockMapPopWindow.h"

#include <algorithm>
#include <string>

// The order of these two definitions matters: statics in one source file are initialised from top
// to bottom, and the second copies the first.
const eng::Vec2 ChooseMapLayer::kDefaultStripOffset = eng::Vec2(0.0f, 0.0f);
eng::Vec2 ChooseMapLayer::s_stripOffset = ChooseMapLayer::kDefaultStripOffset;

ENG_SCENE_SELECTORS(ChooseMapLayer, {"onBackBtnClicked", &ChooseMapLayer::onBackBtnClicked})
ENG_SCENE_MEMBERS(ChooseMapLayer, {"m_pCoinLabel", &ChooseMapLayer::m_pCoinLabel},
                  {"m_pGemLabel", &ChooseMapLayer::m_pGemLabel})

ChooseMapLayer* ChooseMapLayer::create()
{
    return eng::createAutoreleased<ChooseMapLayer>();
}

eng::Scene* ChooseMapLayer::scene(bool showRating)
{
    ChooseMapLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("ChooseMapLayer", ChooseMapLayerLoader::loader(), kSceneFile, layer,
                                        GameLoaders::newLibrary());
    // Set before the scene is handed out, since askForRating reads the flag when the layer enters.
    if (layer)
    {
        layer->m_showRating = showRating;
    }
    return scene;
}

std::vector<std::string> ChooseMapLayer::stripMapKeys()
{
    std::vector<std::string> keys;
    for (const MapInfo& map : MapInfoLoader::getInstance()->getMapsByType(MAPTYPE::Challenge))
    {
        keys.push_back(map.mapKey);
    }
    return keys;
}

bool ChooseMapLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("ChooseMapLayer");
    setTouchMode(TouchMode::OneByOne);
    setKeypadEnabled(true);
    return true;
}

void ChooseMapLayer::onEnter()
{
    setTouchEnabled(true);
    Layer::onEnter();
    askForRating();
    PlatFormUtil::admobAD();
    // Before the strip: the tiles write their texts in the language shown already.
    GameUtil::localization(this, "");
    buildStrip();
    updateUIByDB();
}

void ChooseMapLayer::onExit()
{
    if (m_pScrollView)
    {
        // The back button's wish to forget wins over the current offset. The view is read here,
        // while it is still held.
        s_stripOffset = m_forgetOffset ? kDefaultStripOffset : m_pScrollView->getContentOffset();
    }
    Layer::onExit();
}

void ChooseMapLayer::askForRating()
{
    if (!m_showRating)
    {
        return;
    }
    // Cleared before any of the exits below, so a layer that enters twice asks at most once.
    m_showRating = false;
    // Only this bit of the mask counts; once it is set the player is not asked again.
    if (DBHandler::getInstance()->queryMask().value & Mask_DB::kRatingAnswered)
    {
        return;
    }
    RateAppPopWindow* window = RateAppPopWindow::node();
    if (!window)
    {
        eng::log("ChooseMapLayer: the rating window could not be made");
        return;
    }
    addChild(window, kRatingZOrder);
}

void ChooseMapLayer::buildStrip()
{
    if (m_pScrollView)
    {
        m_pScrollView->removeFromParent();
    }
    // The tiles are made anew on each entry, and their places in m_tiles are the indexes that
    // m_press and m_tappedIndex use.
    m_tiles.clear();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Node* strip = eng::Node::create();
    float x = 0.0f;
    for (const std::string& key : stripMapKeys())
    {
        MapNode* tile = MapNode::node(key);
        if (!tile)
        {
            // A tile that cannot be made takes no width, so its neighbours close up.
            continue;
        }
        tile->setPosition(eng::Vec2(x, visible.height * 0.5f + 10.0f));
        strip->addChild(tile);
        m_tiles.emplace_back(tile);
        x += tile->getContentSize().width;
    }
    // As wide as the tiles (however many the catalogue has), never narrower than the screen.
    strip->setContentSize(eng::Size(std::max(x, visible.width), visible.height));
    m_pScrollView.reset(ScrollView::create(visible, strip));
    m_pScrollView->setDirection(ScrollView::Direction::Horizontal);
    m_pScrollView->setTouchPriority(kStripTouchPriority);
    // Applied to the new view before it joins the layer, so the strip first appears where the
    // player left it.
    m_pScrollView->setContentOffset(s_stripOffset);
    addChild(m_pScrollView.get());
}

void ChooseMapLayer::updateUIByDB()
{
    const DBHandler* db = DBHandler::getInstance();
    if (m_pCoinLabel)
    {
        m_pCoinLabel->setString(std::to_string(db->getUserRealCoins()));
    }
    if (m_pGemLabel)
    {
        m_pGemLabel->setString(std::to_string(db->getUserRealGems()));
    }
}

bool ChooseMapLayer::isLeaving() const
{
    return eng::Director::getInstance()->getNextScene() != getScene();
}

int ChooseMapLayer::tileAt(const eng::Vec2& worldPoint) const
{
    // A tile scrolled out of the view's window is not hit, even if its position lies under the
    // point.
    if (!m_pScrollView || !m_pScrollView->hitTest(worldPoint))
    {
        return -1;
    }
    for (size_t i = 0; i < m_tiles.size(); ++i)
    {
        if (m_tiles[i]->hitTest(worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ChooseMapLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    if (isLeaving())
    {
        return false;
    }
    // A touch beside the tiles passes -1 on; the return value then tells whether the press took
    // hold, and only in that case is the touch claimed.
    m_press.press(m_tiles, tileAt(touch->getLocation()));
    return m_press.isPressed();
}

void ChooseMapLayer::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_press.cancel(m_tiles);
}

void ChooseMapLayer::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const int pressed = m_press.lift(m_tiles, touch->getLocation());
    // The second check of isLeaving covers a screen change begun while the finger was down.
    if (pressed >= 0 && !isLeaving())
    {
        openTile(pressed);
    }
}

void ChooseMapLayer::openTile(int index)
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    MapNode* tile = m_tiles[static_cast<size_t>(index)].get();
    const MapInfo map = MapInfoLoader::getInstance()->getMapInfoByKey(tile->getMapKey());
    // Locked comes before energy: a player short of energy can still unlock a map.
    if (tile->isLocked())
    {
        // The confirm callback brings no argument, so the tile is remembered before the window
        // opens.
        m_tappedIndex = index;
        openWindow(UnlockMapPopWindow::node(this, map.unlockCost), "unlock");
        return;
    }
    // A check only; this method takes no energy off.
    if (!TimeEconomy::hasEnergyFor(map.energyCost))
    {
        openWindow(EnergyPopWindow::node(true), "energy");
        RaceOutcome::setFlurryInfo("0_Energy", "", "", false);
        return;
    }
    showScreen(ChooseCarLayer::scene(map.mapKey));
}

void ChooseMapLayer::openWindow(eng::Node* window, const char* what)
{
    if (!window)
    {
        eng::log("ChooseMapLayer: the %s window could not be made", what);
        return;
    }
    addChild(window, kWindowZOrder);
}

void ChooseMapLayer::onUnlockMapConfirmCallback()
{
    // Covers a confirmation with no tile tapped yet, or an index beyond the present tiles.
    if (m_tappedIndex < 0 || static_cast<size_t>(m_tappedIndex) >= m_tiles.size())
    {
        return;
    }
    MapNode* tile = m_tiles[static_cast<size_t>(m_tappedIndex)].get();
    DBHandler* db = DBHandler::getInstance();
    // A repeated confirmation ends here, so the same map is not paid for twice.
    if (db->isMapUnlocked(tile->getMapKey()))
    {
        return;
    }
    const int price = MapInfoLoader::getInstance()->getMapInfoByKey(tile->getMapKey()).unlockCost;
    const int coins = db->getUserRealCoins();
    // Exact money is enough: a price of 500 is refused at 499 coins and accepted at 500.
    if (coins < price)
    {
        openWindow(NoEnoughPopWindow::node({false, price, coins}), "not-enough");
        return;
    }
    MapInfo_DB record;
    record.key = tile->getMapKey();
    record.unlockTime = SaveTime::now();
    // The map's record is written first, then the reduced coins. The tile and labels follow once
    // both updates have been made.
    db->updateMap(record);
    UserInfo_DB& user = db->getUserInfo();
    user.coin -= price;
    db->updateUser(user);
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
    tile->showUnlocked(0);
    updateUIByDB();
}

void ChooseMapLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    resetRememberedOffset();
    // Resetting the static alone would not last: onExit runs later and would store the current
    // offset over it unless this flag is set.
    m_forgetOffset = true;
    showScreen(StartMenuLayer::scene(false, 0, "", false));
}

void ChooseMapLayer::keyBackClicked()
{
    onBackBtnClicked(nullptr);
}
