/*
 * Builds the small display pieces of the event windows from layout files and fills them with race
 * records, car data and pictures. Each piece's node() goes through loadPiece, which loads, places
 * and localises the layout, and the piece's texts are written after that. The EventDisplay
 * functions turn raw values into texts and picture paths, and they also guard against odd values
 * in server data. Rows, stars and car slots are matched to data by their position on screen, not
 * by their order in the layout file, so moving them in a layout changes what they show.
 */
#include "scene/EventPieces.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "net/PVPMatch.h"
#include "platform/FileUtils.h"
#include "save/DBHandler.h"
#include "scene/ChooseCarLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/ScreenScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

ENG_SCENE_MEMBERS(TopRecordNode, {"m_pTopRankLabel", &TopRecordNode::m_pTopRankLabel},
                  {"m_pCountrySprite", &TopRecordNode::m_pCountrySprite},
                  {"m_pTopNameLabel", &TopRecordNode::m_pTopNameLabel},
                  {"m_pTopBestScoreLabel", &TopRecordNode::m_pTopBestScoreLabel},
                  {"m_pTopScoreInfoNode", &TopRecordNode::m_pTopScoreInfoNode},
                  {"m_pSelectedMask", &TopRecordNode::m_pSelectedMask})
ENG_SCENE_MEMBERS(EventPlayFragmentNode, {"m_pTimeLabel", &EventPlayFragmentNode::m_pTimeLabel},
                  {"m_pScoreLabel", &EventPlayFragmentNode::m_pScoreLabel},
                  {"m_pMapTitleLabel", &EventPlayFragmentNode::m_pMapTitleLabel},
                  {"m_pMapIconNode", &EventPlayFragmentNode::m_pMapIconNode},
                  {"m_pCarCountLabel", &EventPlayFragmentNode::m_pCarCountLabel})
ENG_SCENE_SELECTORS(EventPlayFragmentNode,
                    {"onEventPlayBtnClicked", &EventPlayFragmentNode::onEventPlayBtnClicked})
ENG_SCENE_MEMBERS(EventCarInfoNode, {"m_pCarNameLabel", &EventCarInfoNode::m_pCarNameLabel},
                  {"m_pStarContainer", &EventCarInfoNode::m_pStarContainer},
                  {"m_pCarContainer", &EventCarInfoNode::m_pCarContainer})
ENG_SCENE_MEMBERS(EventMapCarsInfoNode, {"m_pMapNameLabel", &EventMapCarsInfoNode::m_pMapNameLabel},
                  {"m_pTimeLabel", &EventMapCarsInfoNode::m_pTimeLabel},
                  {"m_pScoreLabel", &EventMapCarsInfoNode::m_pScoreLabel},
                  {"m_pCarInfoContainer", &EventMapCarsInfoNode::m_pCarInfoContainer})

namespace
{
/// The map titles, by a map's place among the maps of its event.
constexpr std::array<const char*, 5> kMapTitles = {"MAP1", "MAP2", "MAP3", "MAP4", "MAP5"};
// Upper limit for the code length in flagPicture; the lower limit of 2 is written there directly.
constexpr size_t kMaxCountryLetters = 3;

/// Gold, silver and bronze for the first three ranks.
constexpr std::array<eng::Color3B, 3> kMedalColors = {
    eng::Color3B{232, 180, 30}, eng::Color3B{150, 160, 172}, eng::Color3B{196, 116, 60}};
// Multiplies the label's current font size, so setRecord expects to fill a row once: size 20
// becomes 24, and a second call with a medal rank would make it 28.8.
constexpr float kMedalFontScale = 1.2f;

/// Reads a piece's file as a `Piece`, localising the layout's own words once: the texts the
/// piece writes afterwards are already in the language shown.
template <class Piece>
Piece* loadPiece(const char* className, eng::NodeLoader* loader, const char* file)
{
    // The cast gives null both when nothing was loaded and when the root node is of another type,
    // so the one check below covers both cases.
    auto* piece = dynamic_cast<Piece*>(GameUtil::ccbNodeInVisible(className, loader, file, nullptr));
    if (!piece)
    {
        eng::log("%s: %s could not be read", className, file);
        return nullptr;
    }
    piece->setPosition(eng::Vec2(0.0f, 0.0f));
    // This has to come before the caller writes its texts, or names and numbers would go through
    // localisation too.
    GameUtil::localization(piece, "");
    return piece;
}

// Sorts a copy, so the parent's own child order stays as it is. A larger y comes first and an
// equal y falls back to the smaller x: (0,10), (5,40), (2,40) becomes (2,40), (5,40), (0,10). The
// y values are compared exactly, so nodes meant to share a line need the same y.
std::vector<eng::Node*> childrenTopToBottom(const eng::Node* parent)
{
    std::vector<eng::Node*> children(parent->getChildren().begin(), parent->getChildren().end());
    std::stable_sort(children.begin(), children.end(),
                     [](const eng::Node* a, const eng::Node* b)
                     {
                         const eng::Vec2 pa = a->getPosition();
                         const eng::Vec2 pb = b->getPosition();
                         return pa.y != pb.y ? pa.y > pb.y : pa.x < pb.x;
                     });
    return children;
}

// Used for stars and car slots, where the index in the result decides what is shown. Children with
// an equal x keep their order in the parent.
std::vector<eng::Node*> childrenLeftToRight(const eng::Node* parent)
{
    std::vector<eng::Node*> children(parent->getChildren().begin(), parent->getChildren().end());
    std::stable_sort(children.begin(), children.end(), [](const eng::Node* a, const eng::Node* b)
                     { return a->getPosition().x < b->getPosition().x; });
    return children;
}

void setChildText(eng::Node* row, const char* name, const std::string& text)
{
    // A child that is missing or is not a label turns into null here, and setText receives that
    // null.
    MenuDisplay::setText(dynamic_cast<eng::Label*>(row->getChildByName(name)), text);
}
} // namespace

// ---- shared display ----

std::string EventDisplay::mapTitle(const std::string& mapKey)
{
    const auto found = std::find(kEventMapKeys.begin(), kEventMapKeys.end(), mapKey);
    if (found != kEventMapKeys.end())
    {
        // The index found in kEventMapKeys is used directly in kMapTitles, so the title array must
        // be at least as long as the key array. "eventMap11" is at index 1 and gives "MAP2".
        return kMapTitles[static_cast<size_t>(found - kEventMapKeys.begin())];
    }
    // A head-to-head map is called by its key from the fourth character: "pvpMap3" is "Map3".
    const bool headToHead = std::find(PVPMatch::kMaps.begin(), PVPMatch::kMaps.end(), mapKey) != PVPMatch::kMaps.end();
    // Dropping three characters relies on the head-to-head keys sharing a prefix of that length;
    // the lookup in kMaps ensures that other keys are not cut.
    return headToHead ? mapKey.substr(3) : kMapTitles[0];
}

std::string EventDisplay::raceTime(float seconds)
{
    // Past 99 minutes the race is long over; the cap keeps the text short and the cast defined.
    constexpr float kMaxSeconds = 99.0f * 60.0f + 59.0f;
    // The test is written as >= 0 so that NaN fails it and becomes 0 instead of reaching the cast.
    // 83.9 is cut to 83 and shows as "01:23"; values above the cap show as "99:59".
    const int whole = seconds >= 0.0f ? static_cast<int>(std::min(seconds, kMaxSeconds)) : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

std::string EventDisplay::countdown(int seconds)
{
    const int left = std::max(seconds, 0);
    char text[32];
    // The divisions run left to right, each taking the remainder within the next larger unit:
    // 93784 seconds give 1 day, 26 % 24 = 2 hours, 1563 % 60 = 3 minutes and 4 seconds, so
    // "01:02:03:04". Days are not wrapped and may take more than two digits, which the buffer has
    // room for.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", left / 86400, left / 3600 % 24, left / 60 % 60,
                  left % 60);
    return text;
}

std::string EventDisplay::flagPicture(const std::string& country)
{
    // Letters are compared as plain ASCII ranges, so the result does not depend on the locale, and
    // dots or slashes in the text are rejected before a path is built.
    if (country.size() < 2 || country.size() > kMaxCountryLetters ||
        !std::all_of(country.begin(), country.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
    {
        return "";
    }
    // Codes are upper case ("DE"), as the pictures are named; a server may pass "de" on.
    std::string code = country;
    std::transform(code.begin(), code.end(), code.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    const std::string picture = "country/" + code + ".png";
    // "de" has become "DE" by now and asks for "country/DE.png"; a well-formed code without a
    // picture still returns an empty text.
    return eng::FileUtils::getInstance()->isFileExist(picture) ? picture : "";
}

void EventDisplay::fillScoreRows(eng::Node* rows, const std::map<std::string, UserEventInfo>& entries)
{
    if (!rows)
    {
        return;
    }
    const std::vector<eng::Node*> lines = childrenTopToBottom(rows);
    // Row i belongs to map key i. The loop stops at the shorter of the two lists, so surplus rows
    // keep the text of the layout.
    for (size_t i = 0; i < lines.size() && i < kEventMapKeys.size(); ++i)
    {
        const auto found = entries.find(kEventMapKeys[i]);
        const bool played = found != entries.end();
        setChildText(lines[i], "time", played ? raceTime(found->second.playTime) : "-");
        setChildText(lines[i], "score", played ? std::to_string(found->second.bestScore) : "-");
    }
}

bool EventDisplay::putPicture(eng::Node* slot, const std::string& picture)
{
    if (!slot)
    {
        return false;
    }
    // The slot is emptied before the new picture is tried, so a failed load leaves no picture of
    // an earlier item behind.
    slot->removeAllChildrenWithCleanup(true);
    eng::Sprite* sprite = picture.empty() ? nullptr : eng::Sprite::create(picture);
    if (!sprite)
    {
        return false;
    }
    const eng::Size size = slot->getContentSize();
    sprite->setPosition(eng::Vec2(size.width / 2.0f, size.height / 2.0f));
    slot->addChild(sprite);
    return true;
}

// ---- TopRecordNode ----

TopRecordNode* TopRecordNode::create()
{
    return eng::createAutoreleased<TopRecordNode>();
}

TopRecordNode* TopRecordNode::node()
{
    TopRecordNode* row = loadPiece<TopRecordNode>("TopRecordNode", TopRecordNodeLoader::loader(), kSceneFile);
    if (row)
    {
        // The highlight starts hidden whatever visibility the layout gives the mask.
        row->setSelected(false);
    }
    return row;
}

bool TopRecordNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("TopRecordNode");
    return true;
}

void TopRecordNode::setRecord(int rank, const userRankInfo& row)
{
    MenuDisplay::setText(m_pTopRankLabel.get(), std::to_string(rank));
    MenuDisplay::setText(m_pTopNameLabel.get(), row.name);
    MenuDisplay::setText(m_pTopBestScoreLabel.get(), std::to_string(row.totalScore));
    if (m_pCountrySprite)
    {
        const std::string flag = EventDisplay::flagPicture(row.country);
        // The && skips setTexture for an empty path, and the sprite is shown only if the texture
        // was also set, so an unknown country does not show the layout's placeholder.
        m_pCountrySprite->setVisible(!flag.empty() && m_pCountrySprite->setTexture(flag));
    }
    // Ranks count from 1 and the colours from 0, so rank 3 uses index 2. Other ranks keep the
    // colour and size of the layout.
    if (rank >= 1 && rank <= static_cast<int>(kMedalColors.size()))
    {
        for (eng::Label* label : {m_pTopRankLabel.get(), m_pTopNameLabel.get()})
        {
            if (label)
            {
                label->setColor(kMedalColors[static_cast<size_t>(rank - 1)]);
                label->setFontSize(label->getFontSize() * kMedalFontScale);
            }
        }
    }
    // The record carries its per-map results in packed form; getUserEventInfo turns them into
    // entries keyed by map, which the rows then look up.
    EventDisplay::fillScoreRows(m_pTopScoreInfoNode.get(), GameUtil::getUserEventInfo(row.info));
}

void TopRecordNode::setSelected(bool selected)
{
    if (m_pSelectedMask)
    {
        m_pSelectedMask->setVisible(selected);
    }
}

bool TopRecordNode::isSelected() const
{
    // The mask's visibility is the only store of the selected state, so a row whose layout has no
    // mask reports false even after setSelected(true).
    return m_pSelectedMask && m_pSelectedMask->isVisible();
}

// ---- EventPlayFragmentNode ----

EventPlayFragmentNode* EventPlayFragmentNode::create()
{
    return eng::createAutoreleased<EventPlayFragmentNode>();
}

EventPlayFragmentNode* EventPlayFragmentNode::node(const std::string& eventKey, const std::string& mapKey)
{
    EventPlayFragmentNode* tile =
        loadPiece<EventPlayFragmentNode>("EventPlayFragmentNode", EventPlayFragmentNodeLoader::loader(), kSceneFile);
    if (!tile)
    {
        return nullptr;
    }
    tile->m_eventKey = eventKey;
    tile->m_mapKey = mapKey;
    // The player's own result comes from the local save. Title and car count are not set here; the
    // caller adds them with setMapShowInfo.
    const UserEventInfo own = DBHandler::getInstance()->getSelfEventMapInfo(eventKey, mapKey);
    MenuDisplay::setText(tile->m_pTimeLabel.get(), EventDisplay::raceTime(own.playTime));
    MenuDisplay::setText(tile->m_pScoreLabel.get(), std::to_string(own.bestScore));
    EventDisplay::putPicture(tile->m_pMapIconNode.get(), "ui/" + mapKey + ".png");
    return tile;
}

bool EventPlayFragmentNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("EventPlayFragmentNode");
    return true;
}

void EventPlayFragmentNode::setMapShowInfo(const std::string& title, int carCount)
{
    // The title is localised here, so callers pass the untranslated text, such as the result of
    // mapTitle.
    MenuDisplay::setText(m_pMapTitleLabel.get(), MenuDisplay::localizedText(title));
    MenuDisplay::setText(m_pCarCountLabel.get(), std::to_string(carCount));
}

void EventPlayFragmentNode::onEventPlayBtnClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    // Only the map key is handed on; it was stored by node(), so a tile made with create() alone
    // would pass an empty key.
    showScreen(ChooseCarLayer::scene(m_mapKey));
}

// ---- EventCarInfoNode ----

EventCarInfoNode* EventCarInfoNode::create()
{
    return eng::createAutoreleased<EventCarInfoNode>();
}

EventCarInfoNode* EventCarInfoNode::node(const std::string& carKey)
{
    EventCarInfoNode* card = loadPiece<EventCarInfoNode>("EventCarInfoNode", EventCarInfoNodeLoader::loader(), kSceneFile);
    if (!card)
    {
        return nullptr;
    }
    // The key comes from another player's record on the server: only catalogue cars show.
    const CarInfo_Config* car = GameDataLoader::getInstance()->findCarConfig(carKey);
    // An unknown key still yields a card, with an empty name, every star hidden and no picture, so
    // the caller's slot order is not disturbed.
    MenuDisplay::setText(card->m_pCarNameLabel.get(), car ? MenuDisplay::localizedText(car->nameKey) : "");
    if (card->m_pStarContainer)
    {
        const std::vector<eng::Node*> stars = childrenLeftToRight(card->m_pStarContainer.get());
        for (size_t i = 0; i < stars.size(); ++i)
        {
            // With a rating of 3 and five star nodes, indexes 0 to 2 are shown and 3 and 4 hidden.
            // The test of car comes first because car may be null.
            stars[i]->setVisible(car && static_cast<int>(i) < car->star);
        }
    }
    EventDisplay::putPicture(card->m_pCarContainer.get(), car ? car->iconFile : "");
    return card;
}

bool EventCarInfoNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("EventCarInfoNode");
    return true;
}

// ---- EventMapCarsInfoNode ----

EventMapCarsInfoNode* EventMapCarsInfoNode::create()
{
    return eng::createAutoreleased<EventMapCarsInfoNode>();
}

EventMapCarsInfoNode* EventMapCarsInfoNode::node(const UserEventInfo& info)
{
    EventMapCarsInfoNode* entry =
        loadPiece<EventMapCarsInfoNode>("EventMapCarsInfoNode", EventMapCarsInfoNodeLoader::loader(), kSceneFile);
    if (!entry)
    {
        return nullptr;
    }
    MenuDisplay::setText(entry->m_pMapNameLabel.get(), MenuDisplay::localizedText(EventDisplay::mapTitle(info.mapKey)));
    MenuDisplay::setText(entry->m_pTimeLabel.get(), EventDisplay::raceTime(info.playTime));
    MenuDisplay::setText(entry->m_pScoreLabel.get(), std::to_string(info.bestScore));
    if (entry->m_pCarInfoContainer)
    {
        const std::vector<eng::Node*> slots = childrenLeftToRight(entry->m_pCarInfoContainer.get());
        // Slot i takes car i, and the loop ends with the shorter list: two cars in three slots
        // leave the last one untouched. A card that fails to load leaves its slot without a card,
        // and the later cars do not move up.
        for (size_t i = 0; i < slots.size() && i < info.carKeys.size(); ++i)
        {
            if (EventCarInfoNode* card = EventCarInfoNode::node(info.carKeys[i]))
            {
                slots[i]->addChild(card);
            }
        }
    }
    return entry;
}

bool EventMapCarsInfoNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("EventMapCarsInfoNode");
    return true;
}
