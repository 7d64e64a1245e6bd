/*
 * Runs the car choice for one map, from the owned cars to the list of car ids handed to the
 * pre-race screen. scene() reads the layer and then gives it the map, which fixes the number of
 * slots; onEnter builds the strip from cached booths and onExit gives them back. Slots refer to
 * booths by index into m_booths, so they must be emptied before that list is cleared. A tap on a
 * booth runs from ccTouchBegan through m_press to ccTouchEnded and chooseBooth, which fills a slot
 * or, on a one-car map, moves on at once.
 */
#include "scene/ChooseCarLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Touch.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseMapLayer.h"
#include "scene/GameLoaders.h"
#include "scene/GarageDetailLayer.h"
#include "scene/ScreenScene.h"
#include "scene/ScrollView.h"
#include "scene/ShopLayer.h"
#include "scene/StartMenuLayer.h"
#include "scene/WarnEnoughCarLayer.h"

#include <algorithm>
#include <utility>

ENG_SCENE_SELECTORS(ChooseCarLayer, {"onBackBtnClicked", &ChooseCarLayer::onBackBtnClicked},
                    {"onNextBtnClicked", &ChooseCarLayer::onNextBtnClicked},
                    {"onShopBtnClicked", &ChooseCarLayer::onShopBtnClicked})
ENG_SCENE_MEMBERS(ChooseCarLayer, {"m_pContentContainer", &ChooseCarLayer::m_pContentContainer},
                  {"m_pSelectedCarContainer", &ChooseCarLayer::m_pSelectedCarContainer},
                  {"m_pNextBtn", &ChooseCarLayer::m_pNextBtn}, {"m_pBottom1", &ChooseCarLayer::m_pBottom1},
                  {"m_pBottom2", &ChooseCarLayer::m_pBottom2},
                  {"m_pNextLabel", &ChooseCarLayer::m_pNextLabel},
                  {"m_pNewTipNode", &ChooseCarLayer::m_pNewTipNode})

ChooseCarLayer* ChooseCarLayer::create()
{
    return eng::createAutoreleased<ChooseCarLayer>();
}

eng::Scene* ChooseCarLayer::scene(const std::string& mapKey)
{
    ChooseCarLayer* layer = nullptr;
    eng::Scene* scene = readScreenScene("ChooseCarLayer", ChooseCarLayerLoader::loader(), kSceneFile, layer,
                                        GameLoaders::newLibrary());
    // The map is set only after the scene file has been read, because initByMapKey removes, fills
    // and hides nodes that the file binds to the members.
    if (layer)
    {
        layer->initByMapKey(mapKey);
    }
    return scene;
}

bool ChooseCarLayer::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setName("ChooseCarLayer");
    setTouchMode(TouchMode::OneByOne);
    setKeypadEnabled(true);
    return true;
}

void ChooseCarLayer::initByMapKey(const std::string& mapKey)
{
    m_mapKey = mapKey;
    const MapInfo* map = MapInfoLoader::getInstance()->findMapInfo(mapKey);
    if (!map)
    {
        eng::log("ChooseCarLayer: no map %s in the catalogue; taking one car", mapKey.c_str());
    }
    // Never below 1: an unknown map or a catalogue count of 0 gives one car, so at least one slot
    // exists for chooseBooth to find.
    m_carCount = std::max(1, map ? map->carCount : 1);
    m_slots.clear();
    if (m_carCount < 2)
    {
        // A one-car map has no slot row and no "next" step. Resetting each pointer after the
        // removal lets go of the node and makes later null checks skip it. The label is handled
        // apart because its pointer has another type than the three in this list.
        for (eng::RefPtr<eng::Node>* gone : {&m_pSelectedCarContainer, &m_pBottom2, &m_pNextBtn})
        {
            if (*gone)
            {
                (*gone)->removeFromParent();
                gone->reset();
            }
        }
        if (m_pNextLabel)
        {
            m_pNextLabel->removeFromParent();
            m_pNextLabel.reset();
        }
        // This slot has no frame and is never filled: chooseBooth goes on to the pre-race screen
        // before it would write to it.
        m_slots.resize(1);
    }
    else
    {
        m_slots.resize(static_cast<size_t>(m_carCount));
        for (int i = 0; i < m_carCount; ++i)
        {
            eng::Sprite* frame = eng::Sprite::create(kSlotPicture);
            if (!frame)
            {
                // The slot stays without a frame but still counts towards the map's cars.
                continue;
            }
            // Centres the row on the container's origin. For 3 cars the first term is (120 - 360)
            // / 2 = -120, so the frames stand at -120, 0 and 120; for 2 cars they stand at -60 and
            // 60.
            frame->setPosition(
                eng::Vec2((kSlotSpacing - kSlotSpacing * static_cast<float>(m_carCount)) / 2.0f +
                              kSlotSpacing * static_cast<float>(i),
                          kSlotY));
            if (m_pSelectedCarContainer)
            {
                m_pSelectedCarContainer->addChild(frame);
            }
            m_slots[static_cast<size_t>(i)].frame.reset(frame);
        }
    }
    if (m_pNewTipNode)
    {
        // The tip shows while the save holds at most one car.
        m_pNewTipNode->setVisible(DBHandler::getInstance()->getCarMap().size() <= 1);
    }
    // Exactly one of the two titles shows: with 3 cars "titleOne" is hidden and "titleMany" is
    // visible. A title absent from the scene file is passed over.
    for (const auto& [name, shown] :
         {std::pair{"titleOne", m_carCount < 2}, std::pair{"titleMany", m_carCount >= 2}})
    {
        if (eng::Node* title = findDescendantByName(name))
        {
            title->setVisible(shown);
        }
    }
}

void ChooseCarLayer::onEnter()
{
    setTouchEnabled(true);
    Layer::onEnter();
    // Before the booths join: they hold texts in the language shown already.
    GameUtil::localization(this, "");
    buildStrip();
}

void ChooseCarLayer::onExit()
{
    // Done while the scroll view is still held, since releaseBooths compares each booth's parent
    // with that view's container.
    releaseBooths();
    Layer::onExit();
}

// Walks the catalogue's keys and collects each saved car of a key, so two cars of the same model
// give two entries. The ids returned set the order of the booths.
std::vector<int> ChooseCarLayer::sortedCarIds()
{
    struct Entry
    {
        int id;
        int star;
        int upgrades;
    };
    std::vector<Entry> entries;
    GameDataLoader* catalogue = GameDataLoader::getInstance();
    for (const std::string& key : catalogue->getAllCarKeyByStarDescending())
    {
        const CarInfo_Config config = catalogue->getCarConfig(key);
        for (const CarInfo_DB& car : DBHandler::getInstance()->getCarsByKey(key))
        {
            int upgrades = 0;
            for (int code = 0; code < kUpgradablePropertyCount; ++code)
            {
                const auto property = static_cast<CarProperty>(code);
                // Counts steps above the property's lowest level, so a car nobody has upgraded
                // scores 0 whatever its range starts at. Levels 3 and 2 over minimums of 1 add 2 +
                // 1 = 3.
                upgrades += car.getLevel(property) - config.range(property).min;
            }
            entries.push_back({car.id, config.star, upgrades});
        }
    }
    // Upgrades matter only between equal stars: a 5-star car with none comes before a 4-star car
    // with 9, which comes before a 4-star car with 3. The sort is stable, so full ties keep the
    // order in which they were collected and the strip does not shuffle between visits.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b)
                     { return a.star != b.star ? a.star > b.star : a.upgrades > b.upgrades; });
    std::vector<int> ids;
    for (const Entry& entry : entries)
    {
        ids.push_back(entry.id);
    }
    return ids;
}

// Prefers the booth kept from an earlier visit and makes a new one only when the cache has none of
// this type. A failed creation is not stored, so the next visit tries again.
CarBoothNode* ChooseCarLayer::cachedBooth(int carId)
{
    Cache* cache = Cache::getInstance();
    if (auto* booth = dynamic_cast<CarBoothNode*>(cache->getCarBooth(carId)))
    {
        // A kept booth is filled again, as the car or the player's level may have changed since it
        // was last shown.
        booth->initByCarID(carId);
        return booth;
    }
    CarBoothNode* booth = CarBoothNode::node(carId);
    if (booth)
    {
        cache->storeCarBooth(carId, booth);
    }
    return booth;
}

void ChooseCarLayer::buildStrip()
{
    // Comes before the old scroll view is replaced, because the booths are recognised by that
    // view's container.
    releaseBooths();
    if (m_pScrollView)
    {
        m_pScrollView->removeFromParent();
    }
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    eng::Node* strip = eng::Node::create();
    float x = 0.0f;
    for (int carId : sortedCarIds())
    {
        CarBoothNode* booth = cachedBooth(carId);
        if (!booth)
        {
            // Skipped before x moves on, so a missing booth leaves no gap. Places in m_booths
            // therefore need not match places in the sorted ids.
            continue;
        }
        // A node has one parent: a screen that is still going away may hold it.
        booth->removeFromParent();
        // The node comes from the cache, so marks left by an earlier visit are cleared before it
        // shows.
        booth->setSelected(false);
        booth->setPressed(false);
        booth->setPosition(eng::Vec2(x, visible.height * 0.5f - 320.0f));
        strip->addChild(booth);
        m_booths.emplace_back(booth);
        x += booth->getContentSize().width;
    }
    // Three booths 300 wide stand at 0, 300 and 600 and give a strip of 900; on a screen 1024 wide
    // it is widened to 1024.
    strip->setContentSize(eng::Size(std::max(x, visible.width), visible.height));
    m_pScrollView.reset(ScrollView::create(visible, strip));
    m_pScrollView->setDirection(ScrollView::Direction::Horizontal);
    m_pScrollView->setTouchPriority(kStripTouchPriority);
    // Without the container from the scene file the strip hangs directly on the layer.
    eng::Node* holder = m_pContentContainer ? m_pContentContainer.get() : this;
    holder->addChild(m_pScrollView.get());
}

void ChooseCarLayer::releaseBooths()
{
    eng::Node* strip = m_pScrollView ? m_pScrollView->getContainer() : nullptr;
    for (const eng::RefPtr<CarBoothNode>& booth : m_booths)
    {
        // A booth that another screen has already taken over has a different parent and must be
        // left there. Cleanup is off because the same node will be shown again.
        if (strip && booth->getParent() == strip)
        {
            booth->removeFromParentAndCleanup(false);
        }
    }
    // Has to run before m_booths is cleared: emptySlot looks the booth up by index to take its
    // selected mark off.
    for (Slot& slot : m_slots)
    {
        emptySlot(slot);
    }
    m_booths.clear();
    m_press.reset();
}

std::vector<eng::Sprite*> ChooseCarLayer::getSlotFrames() const
{
    std::vector<eng::Sprite*> frames;
    for (const Slot& slot : m_slots)
    {
        if (slot.frame)
        {
            frames.push_back(slot.frame.get());
        }
    }
    return frames;
}

std::vector<int> ChooseCarLayer::getSlotCarIds() const
{
    std::vector<int> ids;
    for (const Slot& slot : m_slots)
    {
        ids.push_back(slot.booth < 0 ? -1 : m_booths[static_cast<size_t>(slot.booth)]->getCarId());
    }
    return ids;
}

bool ChooseCarLayer::isLeaving() const
{
    return eng::Director::getInstance()->getNextScene() != getScene();
}

// The scroll view is tested first, so a booth lying outside the visible window cannot be hit.
// Returns an index into m_booths, or -1.
int ChooseCarLayer::boothAt(const eng::Vec2& worldPoint) const
{
    if (!m_pScrollView || !m_pScrollView->hitTest(worldPoint))
    {
        return -1;
    }
    for (size_t i = 0; i < m_booths.size(); ++i)
    {
        if (m_booths[i]->hitTest(worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ChooseCarLayer::filledSlotAt(const eng::Vec2& worldPoint) const
{
    for (size_t i = 0; i < m_slots.size(); ++i)
    {
        const Slot& slot = m_slots[i];
        if (slot.booth >= 0 && slot.frame && slot.frame->hitTest(worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Works on an empty slot too. The frame stays in place and only the car's picture goes, so the
// slot can be filled again.
void ChooseCarLayer::emptySlot(Slot& slot)
{
    if (slot.booth >= 0 && static_cast<size_t>(slot.booth) < m_booths.size())
    {
        m_booths[static_cast<size_t>(slot.booth)]->setSelected(false);
    }
    slot.booth = -1;
    if (slot.picture)
    {
        slot.picture->removeFromParent();
        slot.picture.reset();
    }
}

bool ChooseCarLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    m_press.reset();
    if (isLeaving())
    {
        return false;
    }
    const eng::Vec2 point = touch->getLocation();
    // Filled slots are asked before the strip. A tap on one gives its car back at once, on touch
    // down, and starts no booth press.
    const int slot = filledSlotAt(point);
    if (slot >= 0)
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        emptySlot(m_slots[static_cast<size_t>(slot)]);
        return true;
    }
    const int booth = boothAt(point);
    // The test for -1 must stay on the left, as the index is used on the right. A car above the
    // player's level does not take the touch, so it never reaches chooseBooth.
    if (booth < 0 || TimeEconomy::getPlayerLevel() < m_booths[static_cast<size_t>(booth)]->getRequiredLevel())
    {
        return false;
    }
    m_press.press(m_booths, booth);
    return true;
}

void ChooseCarLayer::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_press.cancel(m_booths);
}

void ChooseCarLayer::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const int pressed = m_press.lift(m_booths, touch->getLocation());
    // A selected booth already sits in a slot; ignoring it keeps one car from filling two. Leaving
    // is asked again because a screen change may have begun between press and lift.
    if (pressed >= 0 && !m_booths[static_cast<size_t>(pressed)]->isSelected() && !isLeaving())
    {
        chooseBooth(pressed);
    }
}

void ChooseCarLayer::chooseBooth(int index)
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    CarBoothNode* booth = m_booths[static_cast<size_t>(index)].get();
    // Takes the first gap, not the end of the row: with three slots filled and the first one
    // emptied, the next car goes into the first. When none is empty the tap has no effect beyond
    // its sound.
    const auto empty =
        std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) { return slot.booth < 0; });
    if (empty == m_slots.end())
    {
        return;
    }
    if (m_carCount < 2)
    {
        goToPreRace({booth->getCarId()});
        return;
    }
    // The slot counts as filled from here on, even if the picture below cannot be made.
    empty->booth = index;
    booth->setSelected(true);
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(booth->getCarId());
    eng::Sprite* picture =
        car ? eng::Sprite::create(GameDataLoader::getInstance()->getCarConfig(car->carKey).iconFile)
            : nullptr;
    if (picture && empty->frame && m_pSelectedCarContainer)
    {
        picture->setPosition(empty->frame->getPosition());
        // Drawn one level above the frame, which was added without an explicit order.
        m_pSelectedCarContainer->addChild(picture, 1);
        empty->picture.reset(picture);
    }
}

void ChooseCarLayer::goToPreRace(const std::vector<int>& carIds)
{
    m_preRaceCarIds = carIds;
    showScreen(GarageDetailLayer::scene(carIds, m_mapKey));
}

void ChooseCarLayer::onNextBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    std::vector<int> ids;
    for (int id : getSlotCarIds())
    {
        // Drops the -1 of empty slots, so the size below is the number of cars chosen. With 2 of 3
        // slots filled it is 2, and the notice opens instead of the pre-race screen.
        if (id >= 0)
        {
            ids.push_back(id);
        }
    }
    if (static_cast<int>(ids.size()) == m_carCount)
    {
        goToPreRace(ids);
        return;
    }
    if (WarnEnoughCarLayer* warning = WarnEnoughCarLayer::node(m_carCount))
    {
        addChild(warning, kWarningZOrder);
    }
    else
    {
        eng::log("ChooseCarLayer: the not-enough-cars notice could not be made");
    }
}

void ChooseCarLayer::onBackBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    const MapInfo* map = MapInfoLoader::getInstance()->findMapInfo(m_mapKey);
    // An unknown map is treated as a challenge map, so back leads to the map choice.
    const MAPTYPE type = map ? map->mapType : MAPTYPE::Challenge;
    if (type == MAPTYPE::Event)
    {
        showScreen(StartMenuLayer::scene(true, 0, "", false));
    }
    else if (type == MAPTYPE::Pvp)
    {
        showScreen(StartMenuLayer::scene(true, 1, "", DBHandler::getInstance()->isMapUnlocked(m_mapKey)));
    }
    else
    {
        showScreen(ChooseMapLayer::scene(false));
    }
}

void ChooseCarLayer::keyBackClicked()
{
    onBackBtnClicked(nullptr);
}

void ChooseCarLayer::onShopBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Back from the shop comes here again, to this map.
    showScreen(ShopLayer::scene(false, m_mapKey));
}
