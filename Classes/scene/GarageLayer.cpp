#include "scene/GarageLayer.h"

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
#include "scene/DrawCarPopWindow.h"
#include "scene/GameLoaders.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/ScreenScene.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"

#include <algorithm>

ENG_SCENE_MEMBERS(GarageLayer, {"m_pCoinLabel", &GarageLayer::m_pCoinLabel},
                  {"m_pGemLabel", &GarageLayer::m_pGemLabel},
                  {"m_pContentContainer", &GarageLayer::m_pContentContainer},
                  {"m_pTopStrip", &GarageLayer::m_pTopStrip},
                  {"m_pBottomStrip", &GarageLayer::m_pBottomStrip})
ENG_SCENE_SELECTORS(GarageLayer, {"onBackBtnClicked", &GarageLayer::onBackBtnClicked},
                    {"onDrawCarBtnClicked", &GarageLayer::onDrawCarBtnClicked})

eng::Vec2 GarageLayer::s_rememberedOffset;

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

} // namespace

GarageLayer* GarageLayer::create()
{
    return eng::createAutoreleased<GarageLayer>();
}

eng::Scene* GarageLayer::scene(int)
{
    GarageLayer* layer = nullptr;
    return readScreenScene("GarageLayer", GarageLayerLoader::loader(), kSceneFile, layer,
                           GameLoaders::newLibrary());
}

bool GarageLayer::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName("GarageLayer");
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
}

std::vector<GarageCarParam> GarageLayer::sortedCars()
{
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    std::vector<GarageCarParam> cars;
    for (const std::string& carKey : catalogue->getAllCarKeyByStarDescending())
    {
        const CarInfo_Config* config = catalogue->findCarConfig(carKey);
        for (const CarInfo_DB& car : DBHandler::getInstance()->getCarsByKey(carKey))
        {
            GarageCarParam param;
            param.carId = car.id;
            param.star = config->star;
            for (const UpgradeProperty& property : kUpgradeProperties)
            {
                param.upgradesDone += car.getLevel(property.property) - config->range(property.property).min;
            }
            cars.push_back(param);
        }
    }
    // Stable, so full ties keep the catalogue's order.
    std::stable_sort(cars.begin(), cars.end(),
                     [](const GarageCarParam& a, const GarageCarParam& b)
                     { return a.star != b.star ? a.star > b.star : a.upgradesDone > b.upgradesDone; });
    return cars;
}

void GarageLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // The layout first: the booths are localised when they are built.
    GameUtil::localization(this, "");
    buildList();
}

void GarageLayer::buildList()
{
    if (!m_pContentContainer)
    {
        eng::log("GarageLayer: the layout has no content container; the list is not shown");
        return;
    }
    Cache* cache = Cache::getInstance();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Node* container = eng::Node::create();
    float x = 0.0f;
    for (const GarageCarParam& car : sortedCars())
    {
        auto* booth = dynamic_cast<GarageBoothNode*>(cache->getGarageBooth(car.carId));
        if (!booth)
        {
            booth = GarageBoothNode::node(car.carId);
            cache->storeGarageBooth(car.carId, booth);
        }
        else
        {
            booth->initByCarID(car.carId);
        }
        if (!booth)
        {
            continue;
        }
        // A booth still held by a screen on its way out comes over here.
        booth->removeFromParentAndCleanup(false);
        booth->setPressed(false);
        booth->setPosition(x, visible.height * 0.5f - kBoothHalfHeight);
        container->addChild(booth);
        m_booths.emplace_back(booth);
        x += booth->getContentSize().width;
    }
    container->setContentSize(eng::Size(std::max(x, visible.width), visible.height));
    m_pScrollView.reset(ScrollView::create(visible, container));
    m_pScrollView->setDirection(ScrollView::Direction::Horizontal);
    m_pScrollView->setContentOffset(s_rememberedOffset, false);
    m_pContentContainer->addChild(m_pScrollView.get());
}

void GarageLayer::onExit()
{
    BasicLayer::onExit();
    releaseBooths();
}

void GarageLayer::releaseBooths()
{
    detachBooths(m_booths, m_pScrollView ? m_pScrollView->getContainer() : nullptr);
}

void GarageLayer::registerWithTouchDispatcher()
{
    // Not swallowing: the scroll view sees the same touch and takes it over for a drag.
    eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), false);
}

bool GarageLayer::isLeaving()
{
    return leavingScene();
}

int GarageLayer::boothIndexAt(const eng::Vec2& worldPoint) const
{
    for (size_t i = 0; i < m_booths.size(); ++i)
    {
        if (contains(m_booths[i].get(), worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool GarageLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const eng::Vec2 point = touch->getLocation();
    if (isLeaving() || contains(m_pTopStrip.get(), point) || contains(m_pBottomStrip.get(), point))
    {
        return false;
    }
    m_press.press(m_booths, boothIndexAt(point));
    return m_press.isPressed();
}

void GarageLayer::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const int index = m_press.lift(m_booths, touch->getLocation());
    if (index < 0 || isLeaving())
    {
        return;
    }
    GarageBoothNode* booth = m_booths[static_cast<size_t>(index)].get();
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    s_rememberedOffset = m_pScrollView->getContentOffset();
    showScreen(GarageDetailLayer::scene({booth->getCarId()}, ""));
}

void GarageLayer::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_press.cancel(m_booths);
}

void GarageLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    forgetScrollOffset();
    showScreen(StartMenuLayer::scene(false, 0, "", false));
}

void GarageLayer::onDrawCarBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    if (DrawCarPopWindow* window = DrawCarPopWindow::node())
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("GarageLayer: the car draw could not be opened");
    }
}

void GarageLayer::onOwnedCarsChanged()
{
    const eng::Vec2 offset = m_pScrollView ? m_pScrollView->getContentOffset() : s_rememberedOffset;
    m_press.cancel(m_booths);
    releaseBooths();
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

void GarageLayer::keyBackClicked()
{
    onBackBtnClicked(nullptr);
}
