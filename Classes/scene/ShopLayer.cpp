#include "scene/ShopLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Touch.h"
#include "core/TouchDispatcher.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"
#include "save/TimeEconomy.h"
#include "scene/ChooseCarLayer.h"
#include "scene/DrawCarPopWindow.h"
#include "scene/ExchangePopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScreenScene.h"
#include "scene/ScrollView.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopDetailLayer.h"
#include "scene/StartMenuLayer.h"

#include <algorithm>

ENG_SCENE_MEMBERS(ShopLayer, {"m_pCoinLabel", &ShopLayer::m_pCoinLabel}, {"m_pGemLabel", &ShopLayer::m_pGemLabel},
                  {"m_pContentContainer", &ShopLayer::m_pContentContainer},
                  {"m_pTopStrip", &ShopLayer::m_pTopStrip}, {"m_pBottomStrip", &ShopLayer::m_pBottomStrip})
ENG_SCENE_SELECTORS(ShopLayer, {"onBackBtnClicked", &ShopLayer::onBackBtnClicked},
                    {"onExchangeBtnClicked", &ShopLayer::onExchangeBtnClicked},
                    {"onDrawCarBtnClicked", &ShopLayer::onDrawCarBtnClicked})

std::string ShopLayer::s_mapKey;
eng::Vec2 ShopLayer::s_rememberedOffset;

namespace
{

/// A scene change has been asked for and shows on the next frame.
bool leavingScene()
{
    const eng::Director* director = eng::Director::getInstance();
    return director->getNextScene() != director->getRunningScene();
}

/// The booths sit this far below the middle of the visible height (their layout is 640 high).
constexpr float kBoothHalfHeight = 320.0f;

bool contains(const eng::Node* node, const eng::Vec2& worldPoint)
{
    return node && node->isVisible() && node->hitTest(worldPoint);
}

void playSound(const char* path)
{
    AudioHelper::getInstance()->playSoundEffect(path);
}

} // namespace

ShopLayer* ShopLayer::create()
{
    return eng::createAutoreleased<ShopLayer>();
}

eng::Scene* ShopLayer::scene(bool clearMapKey, const std::string& mapKey)
{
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

bool ShopLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("ShopLayer");
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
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
    for (const std::vector<std::string>* group : {&unlocked, &locked})
    {
        for (auto it = group->rbegin(); it != group->rend(); ++it)
        {
            if (catalogue->findCarConfig(*it)->inShop && DBHandler::getInstance()->getCarsByKey(*it).empty())
            {
                listed.push_back(*it);
            }
        }
    }
    return listed;
}

void ShopLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // The layout first: the booths are localised when they are built.
    GameUtil::localization(this, "");
    buildList();
}

void ShopLayer::buildList()
{
    if (!m_pContentContainer)
    {
        eng::log("ShopLayer: the layout has no content container; the list is not shown");
        return;
    }
    Cache* cache = Cache::getInstance();
    const int level = TimeEconomy::getPlayerLevel();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Node* container = eng::Node::create();
    float x = 0.0f;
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
                continue;
            }
        }
        // A booth still held by a screen on its way out comes over here.
        booth->removeFromParentAndCleanup(false);
        booth->setPressed(false);
        booth->showCarByUserLevel(level);
        booth->setPosition(x, visible.height * 0.5f - kBoothHalfHeight);
        container->addChild(booth);
        m_booths.emplace_back(booth);
        x += booth->getContentSize().width;
    }
    if (m_booths.empty())
    {
        if (eng::Node* board = ShopBoothNode::emptyBoard())
        {
            board->setPosition((visible.width - board->getContentSize().width) * 0.5f,
                               visible.height * 0.5f - kBoothHalfHeight);
            container->addChild(board);
        }
    }
    const float width = std::max(x, visible.width);
    container->setContentSize(eng::Size(width, visible.height));
    m_pScrollView.reset(ScrollView::create(visible, container));
    m_pScrollView->setDirection(ScrollView::Direction::Horizontal);
    // The list may have lost a booth since the place was remembered.
    eng::Vec2 offset = s_rememberedOffset;
    offset.x = std::clamp(offset.x, visible.width - width, 0.0f);
    offset.y = 0.0f;
    m_pScrollView->setContentOffset(offset, false);
    m_pContentContainer->addChild(m_pScrollView.get());
}

void ShopLayer::onExit()
{
    BasicLayer::onExit();
    // The cached booths must be free for the next screen that shows them.
    detachBooths(m_booths, m_pScrollView ? m_pScrollView->getContainer() : nullptr);
    m_press.reset();
}

void ShopLayer::registerWithTouchDispatcher()
{
    // Not swallowing: the scroll view sees the same touch and takes it over for a drag.
    eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), false);
}

int ShopLayer::openableBoothAt(const eng::Vec2& worldPoint) const
{
    for (size_t i = 0; i < m_booths.size(); ++i)
    {
        const ShopBoothNode* booth = m_booths[i].get();
        if ((i == 0 || !booth->isLocked()) && contains(booth, worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ShopLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const eng::Vec2 point = touch->getLocation();
    if (leavingScene() || contains(m_pTopStrip.get(), point) || contains(m_pBottomStrip.get(), point))
    {
        return false;
    }
    m_press.press(m_booths, openableBoothAt(point));
    return m_press.isPressed();
}

void ShopLayer::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const int index = m_press.lift(m_booths, touch->getLocation());
    if (index < 0 || leavingScene())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    s_rememberedOffset = m_pScrollView->getContentOffset();
    showScreen(ShopDetailLayer::scene(m_booths[static_cast<size_t>(index)]->getCarKey(), index));
}

void ShopLayer::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_press.cancel(m_booths);
}

void ShopLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (leavingScene())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    showScreen(s_mapKey.empty() ? StartMenuLayer::scene(false, 0, "", false) : ChooseCarLayer::scene(s_mapKey));
}

void ShopLayer::keyBackClicked()
{
    onBackBtnClicked(nullptr);
}

void ShopLayer::onExchangeBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (leavingScene())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    ExchangePopWindow::open(this, kWindowZOrder, this);
}

void ShopLayer::onExchangeConfirmCallback()
{
    const ShopTrade::Result result = ShopTrade::exchangeGems();
    if (result == ShopTrade::Result::Done)
    {
        playSound(SoundPaths::kBuySuccess);
    }
    else if (result == ShopTrade::Result::NotEnough)
    {
        // The gems went elsewhere while the window was up.
        ExchangePopWindow::open(this, kWindowZOrder, this);
    }
    updateUIByDB();
}

void ShopLayer::onDrawCarBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (leavingScene())
    {
        return;
    }
    playSound(SoundPaths::kButton);
    if (DrawCarPopWindow* window = DrawCarPopWindow::node())
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("ShopLayer: the car draw could not be opened");
    }
}

void ShopLayer::onOwnedCarsChanged()
{
    // A kept car leaves the list at once; the list stays where it was scrolled to.
    const eng::Vec2 offset = m_pScrollView ? m_pScrollView->getContentOffset() : s_rememberedOffset;
    m_press.cancel(m_booths);
    detachBooths(m_booths, m_pScrollView ? m_pScrollView->getContainer() : nullptr);
    if (m_pScrollView)
    {
        m_pScrollView->removeFromParentAndCleanup(true);
        m_pScrollView.reset();
    }
    const eng::Vec2 remembered = s_rememberedOffset;
    s_rememberedOffset = offset;
    buildList();
    s_rememberedOffset = remembered;
}
