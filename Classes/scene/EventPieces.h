#pragma once

#include "base/RefPtr.h"
#include "net/EventInfo.h"
#include "node/Label.h"
#include "node/Node.h"
#include "node/Sprite.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <array>
#include <map>
#include <string>

/// What the event windows and their pieces share: the event maps, their titles, the time
/// texts, the flag pictures and the per-map score rows.
namespace EventDisplay
{
/// The timed event's maps, in the order the windows list them.
inline constexpr std::array<const char*, 3> kEventMapKeys = {"eventMap10", "eventMap11", "eventMap12"};

/// "MAP1" to "MAP3" by the map's place among the event maps; a head-to-head map's key from
/// its fourth character ("Map3" for "pvpMap3"); "MAP1" for any other key.
std::string mapTitle(const std::string& mapKey);
/// A race time as "%02d:%02d": whole minutes and whole seconds, both truncated. A time
/// that is no number or below 0 (the server sends it as text) shows as "00:00".
std::string raceTime(float seconds);
/// "%02d:%02d:%02d:%02d": days, hours, minutes and seconds; below 0 counts as 0.
std::string countdown(int seconds);
/// "country/" + country + ".png", the code in upper case, when the country is a plain code
/// of two or three letters and that picture exists; "" otherwise. The country comes from the server, so nothing
/// else reaches a file path.
std::string flagPicture(const std::string& country);
/// Fills the per-map rows under `rows` (its children in reading order, top to bottom and
/// left to right, one per event map,
/// each with labels named "time" and "score") from `entries`; a map without an entry
/// shows "-" in both.
void fillScoreRows(eng::Node* rows, const std::map<std::string, UserEventInfo>& entries);
/// Puts `picture` as the only child of `slot`, centred; an empty or missing picture leaves
/// the slot empty. False when nothing was put.
bool putPicture(eng::Node* slot, const std::string& picture);
} // namespace EventDisplay

/// One row of the world ranking ("event_ranking.ccbi"): rank, flag, name, total score and
/// the player's per-map results. Its content size is the row height of the ranking.
class TopRecordNode : public eng::Node, public eng::BoundMembers<TopRecordNode>
{
public:
    static constexpr const char* kSceneFile = "event_ranking.ccbi";

    static TopRecordNode* create();
    /// Null (logged) when the file cannot be read.
    static TopRecordNode* node();
    static const eng::MemberTable<TopRecordNode>& sceneMembers();
    bool init() override;

    /// Shows `row` at `rank` (from 1); the first three ranks get their medal colours.
    void setRecord(int rank, const userRankInfo& row);
    /// Marks the row while a touch is held on it.
    void setSelected(bool selected);
    bool isSelected() const;

    eng::RefPtr<eng::Label> m_pTopRankLabel;
    eng::RefPtr<eng::Sprite> m_pCountrySprite;
    eng::RefPtr<eng::Label> m_pTopNameLabel;
    eng::RefPtr<eng::Label> m_pTopBestScoreLabel;
    eng::RefPtr<eng::Node> m_pTopScoreInfoNode;
    eng::RefPtr<eng::Node> m_pSelectedMask;
};

/// One event map's tile on the play page ("event_play.ccbi"): the player's own time and
/// score there, the map's picture, title and car count, and the play button that leads to
/// the car choice of that map.
class EventPlayFragmentNode : public eng::Node,
                              public eng::BoundSelectors<EventPlayFragmentNode>,
                              public eng::BoundMembers<EventPlayFragmentNode>
{
public:
    static constexpr const char* kSceneFile = "event_play.ccbi";

    static EventPlayFragmentNode* create();
    /// The tile of `mapKey` in the event `eventKey`; null (logged) when the file cannot be read.
    static EventPlayFragmentNode* node(const std::string& eventKey, const std::string& mapKey);
    static const eng::SelectorTable<EventPlayFragmentNode>& sceneSelectors();
    static const eng::MemberTable<EventPlayFragmentNode>& sceneMembers();
    bool init() override;

    void setMapShowInfo(const std::string& title, int carCount);
    const std::string& getMapKey() const { return m_mapKey; }

    /// The button sound, then the car choice of the tile's map.
    void onEventPlayBtnClicked(eng::Ref* sender);

    eng::RefPtr<eng::Label> m_pTimeLabel;
    eng::RefPtr<eng::Label> m_pScoreLabel;
    eng::RefPtr<eng::Label> m_pMapTitleLabel;
    eng::RefPtr<eng::Node> m_pMapIconNode;
    eng::RefPtr<eng::Label> m_pCarCountLabel;

private:
    std::string m_eventKey;
    std::string m_mapKey;
};

/// One car a ranked player raced with ("event3_2.ccbi"): its name, stars and picture from
/// the catalogue. A key the catalogue does not hold shows an empty card.
class EventCarInfoNode : public eng::Node, public eng::BoundMembers<EventCarInfoNode>
{
public:
    static constexpr const char* kSceneFile = "event3_2.ccbi";

    static EventCarInfoNode* create();
    static EventCarInfoNode* node(const std::string& carKey);
    static const eng::MemberTable<EventCarInfoNode>& sceneMembers();
    bool init() override;

    eng::RefPtr<eng::Label> m_pCarNameLabel;
    /// Its children are the stars, shown up to the car's rating.
    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Node> m_pCarContainer;
};

/// One map of a ranked player ("event3_1.ccbi"): title, time, score and the cars used, one
/// per slot (the children of "m_pCarInfoContainer"), as many as both lists allow.
class EventMapCarsInfoNode : public eng::Node, public eng::BoundMembers<EventMapCarsInfoNode>
{
public:
    static constexpr const char* kSceneFile = "event3_1.ccbi";

    static EventMapCarsInfoNode* create();
    static EventMapCarsInfoNode* node(const UserEventInfo& info);
    static const eng::MemberTable<EventMapCarsInfoNode>& sceneMembers();
    bool init() override;

    eng::RefPtr<eng::Label> m_pMapNameLabel;
    eng::RefPtr<eng::Label> m_pTimeLabel;
    eng::RefPtr<eng::Label> m_pScoreLabel;
    eng::RefPtr<eng::Node> m_pCarInfoContainer;
};

ENG_NODE_LOADER(TopRecordNode);
ENG_NODE_LOADER(EventPlayFragmentNode);
ENG_NODE_LOADER(EventCarInfoNode);
ENG_NODE_LOADER(EventMapCarsInfoNode);
