/*
 * Lists the cars on sale as a strip of booths and decides which of them open. listedCarKeys() sets
 * the order, listedBooths() turns the keys into cached booths with fresh locks, and the other
 * overrides address a booth by its index in getBooths(). The map key is static, so the place that
 * back leads to outlives each scene of the list. The exchange button only opens a window, and the
 * trade waits for its callback.
 */
#include "scene/ShopLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"
#include "save/TimeEconomy.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ExchangePopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopDetailLayer.h"
#include "scene/StartMenuLayer.h"

ENG_SCENE_MEMBERS(ShopLayer, {"m_pCoinLabel", &ShopLayer::m_pCoinLabel}, {"m_pGemLabel", &ShopLayer::m_pGemLabel},
                  {"m_pContentContainer", &ShopLayer::m_pContentContainer},
                  {"m_pTopStrip", &ShopLayer::m_pTopStrip}, {"m_pBottomStrip", &ShopLayer::m_pBottomStrip})
ENG_SCENE_SELECTORS(ShopLayer, {"onBackBtnClicked", &ShopLayer::onBackBtnClicked},
                    {"onExchangeBtnClicked", &ShopLayer::onExchangeBtnClicked},
                    {"onDrawCarBtnClicked", &ShopLayer::onDrawCarBtnClicked})

std::string ShopLayer::s_mapKey;

ShopLayer* ShopLayer::create()
{
    return eng::createAutoreleased<ShopLayer>();
}

eng::Scene* ShopLayer::scene(bool clearMapKey, const std::string& mapKey)
{
    // Clearing wins over a key passed along with it. The key changes before the layout is read, so
    // it stays changed even if reading fails.
    if (clearMapKey)
    {
        s_mapKey.clear();
    }
    else if (!mapKey.empty())
    {
        s_mapKey = mapKey;
    }
    ShopLayer* layer = nullptr;
    return readScreenScene("ShopLayer", ShopLayerLoader::loader(), kSceneFile, layer, GameLoaders::newLibrary());
}

std::vector<std::string> ShopLayer::listedCarKeys(int playerLevel)
{
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
    for (const std::string& carKey : catalogue->getAllCarKeyByStarDescending())
    {
        const CarInfo_Config* config = catalogue->findCarConfig(carKey);
        (playerLevel < config->shopLevel ? locked : unlocked).push_back(carKey);
    }
    // Each group from its end: fewer stars first, and file order within a star.
    std::vector<std::string> listed;
    // The catalogue gives the most stars first and each group is walked backwards: unlocked cars
    // of 5 and 2 stars with locked ones of 4 and 1 are listed as 2, 5, 1, 4.
    for (const std::vector<std::string>* group : {&unlocked, &locked})
    {
        for (auto it = group->rbegin(); it != group->rend(); ++it)
        {
            // One owned car of this key is enough to drop it, so a bought car is gone the next
            // time the list is built.
            if (catalogue->findCarConfig(*it)->inShop && DBHandler::getInstance()->getCarsByKey(*it).empty())
            {
                listed.push_back(*it);
            }
        }
    }
    return listed;
}

std::vector<ShopBoothNode*> ShopLayer::listedBooths()
{
    Cache* cache = Cache::getInstance();
    const int level = TimeEconomy::getPlayerLevel();
    std::vector<ShopBoothNode*> booths;
    for (const std::string& carKey : listedCarKeys(level))
    {
        auto* booth = dynamic_cast<ShopBoothNode*>(cache->getShopBooth(carKey));
        if (!booth)
        {
            // Not made at start-up (its file was missing then): made now, and kept.
            booth = ShopBoothNode::node(GameDataLoader::getInstance()->getCarConfig(carKey));
            cache->storeShopBooth(carKey, booth);
            if (!booth)
            {
                // A car without a booth is left out, so an index into the booths can differ from
                // the index into listedCarKeys().
                continue;
            }
        }
        // A cached booth still has the lock from its last showing, and the player's level may have
        // risen since.
        booth->showCarByUserLevel(level);
        booths.push_back(booth);
    }
    return booths;
}

bool ShopLayer::isOpenable(size_t index) const
{
    // Index 0 is accepted without looking at a booth; any other index must be below the number of
    // booths.
    return index == 0 || !getBooths()[index]->isLocked();
}

eng::Scene* ShopLayer::boothScene(size_t index)
{
    return ShopDetailLayer::scene(getBooths()[index]->getCarKey(), static_cast<int>(index));
}

eng::Node* ShopLayer::emptyBoard()
{
    return ShopBoothNode::emptyBoard();
}

void ShopLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    // An empty key means no map was remembered, so back goes to the start menu instead of the car
    // choice.
    showScreen(s_mapKey.empty() ? StartMenuLayer::scene(false, 0, "", false) : ChooseCarLayer::scene(s_mapKey));
}

void ShopLayer::onExchangeBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    ExchangePopWindow::open(this, kWindowZOrder, this);
}

// The trade checks the gems again, because the window may have stayed open while the balance
// changed.
void ShopLayer::onExchangeConfirmCallback()
{
    const ShopTrade::Result result = ShopTrade::exchangeGems();
    if (result == ShopTrade::Result::Done)
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
    }
    else if (result == ShopTrade::Result::NotEnough)
    {
        // The gems went elsewhere while the window was up.
        ExchangePopWindow::open(this, kWindowZOrder, this);
    }
    // Runs whatever the result, so the totals are also right after a refused trade.
    updateUIByDB();
}
