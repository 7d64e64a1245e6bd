#pragma once

#include "data/MapInfo.h"
#include "net/PVPMatch.h"
#include "race/GhostFinish.h"
#include "scene/ResultNode.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng
{
class Node;
}

/// What the race outcome needs of the race scene. GameNode implements it.
class RaceOutcomeRace
{
public:
    virtual ~RaceOutcomeRace() = default;
    /// Saves the run just driven as the map's replay (map key + ".rep").
    virtual void save() = 0;
    /// The layer the result piece goes on (the race layer itself, not its world layer).
    virtual eng::Node* getRaceLayer() = 0;
    /// The race scene as the result piece's way to a new race.
    virtual ResultRace* getResultRace() = 0;
    /// What a head-to-head race charged at its start; null for any other race.
    virtual PVPMatch::Stake* getHeadToHeadStake() { return nullptr; }
};

/// How a race ended, as the race scene hands it over once it is over.
struct RaceResultRecord
{
    std::string mapKey;
    MAPTYPE mapType = MAPTYPE::Endless;
    int endCause = -1;       ///< -1 none (also the finish), 0 out of fuel, 1 crashed
    bool finished = false;   ///< the finish line was reached
    float distance = 0.0f;   ///< the car's racing distance from its start point, m
    /// How far down the road the race ended, from the first car's start (a relay's later
    /// cars start farther on), m.
    float roadDistance = 0.0f;
    int coins = 0;           ///< collected during the race
    int exp = 0;             ///< collected during the race
    float raceTime = 0.0f;   ///< s
    std::string carKey;      ///< the car driven last
    std::vector<int> carIds; ///< the saved cars of the race
    /// The energy the race's start took (0 for a race started without paying, such as a
    /// quick start from the command line): a new best gives back no more than this.
    int paidEnergy = 0;
    GhostFinish ghost;       ///< the opponent's run of a head-to-head race
    /// The player's own kept run of a head-to-head map, the one the match upload sends.
    GhostFinish ownRun;
};

/// What the settlement of a race did and what the result piece shows.
struct RaceSettlement
{
    EndlessResult result;
    LevelUpInfo levelUp;
    int oldLevel = 0;
    /// The run beat the map's best distance: the best was raised, the energy refunded and
    /// the run is to be saved as the map's replay.
    bool newBest = false;
    int refundedEnergy = 0;
};

/// The end of a race and the game's analytics reports.
///
/// `gameOver` is the body of GameNode::gameOver and `setFlurryInfo` that of
/// GameNode::setFlurryInfo (as are `flurryNormalize`, `itostr` and `getPlayedDays`): the race
/// scene forwards to them. Everything reads and writes the save through
/// DBHandler::getInstance(), the map catalogue through MapInfoLoader::getInstance() and the
/// player levels through RoleUpgradeInfoLoader::getInstance().
class RaceOutcome
{
public:
    /// Z-order of the result piece on the race layer.
    static constexpr int kResultZOrder = 10;

    // ---- the end of a race ----

    /// Settles the race and shows its result, in this order: the menu music; the earnings
    /// into the save (`settle`); on a new best, or a head-to-head race that beat the player's
    /// own kept run (`keepsHeadToHeadRun`), the replay (`race.save()`); the result piece
    /// at the centre of the visible area on the race layer at kResultZOrder, with the race's
    /// map and cars; the "finish_infinite_" report; the earned coins into the analytics
    /// totals. The piece is the distance result with the level-up data, or on a head-to-head
    /// map the head-to-head result with the points the race settled (`settleHeadToHead`).
    /// Returns the piece (null when its file is missing: the race is settled all the same).
    /// A race on an event map also enters the event's record (`recordEventRace`).
    static ResultNode* gameOver(const RaceResultRecord& race, RaceOutcomeRace& scene);

    /// Called by `gameOver` with every race's record before it is settled (a host that
    /// reports unattended runs sets it; empty by default).
    using ResultObserver = std::function<void(const RaceResultRecord&)>;
    static void setResultObserver(ResultObserver observer);
    /// The record as one line of JSON: map, reason (the end cause), distance (rounded m),
    /// coins, exp, raceTime (s), finished.
    static std::string resultJson(const RaceResultRecord& race);

    /// The save's part of the end of a race: coins and experience into the player (saved);
    /// the win sound; a distance beyond the map's saved best raises the best to the rounded
    /// distance (saved) and refunds the map's energy cost (saved), as far as the race's start
    /// paid it (`TimeEconomy::refundRaceEnergy`). The record of the result
    /// piece and the level-up data follow. A failed write is logged by the save and the
    /// settlement goes on.
    static RaceSettlement settle(const RaceResultRecord& race);
    /// The distance result record of a race (distance rounded to whole metres).
    static EndlessResult makeResult(const RaceResultRecord& race);
    /// The points of a head-to-head race: the scene's stake settled once, won when the race
    /// beat the opponent's run (`GhostFinish::beatenBy`). A race that charged nothing (a
    /// locked map's first race, without opponent) scores 0; one charged without an opponent
    /// on its map keeps the charge.
    static int settleHeadToHead(const RaceResultRecord& race, RaceOutcomeRace& scene);
    /// A head-to-head race replaces the player's kept run (the one others race against) when
    /// there is none or it beat it as it would beat an opponent's: a finish reached sooner,
    /// or farther down the road. Every finish is the same distance, so the best distance
    /// alone would keep the first finish for good.
    static bool keepsHeadToHeadRun(const RaceResultRecord& race);
    /// The head-to-head result record of a race with `points` won or lost.
    static PVPEventResult makePVPResult(const RaceResultRecord& race, int points);
    /// Metres rounded as the results show them: + 0.5, truncated.
    static int roundDistance(float metres);
    /// A race on a map of the timed event enters the event's own record with its rounded
    /// distance, race time and cars (NetEvent keeps the map's best and posts it). Races on
    /// other maps leave the event alone. True when the record changed.
    static bool recordEventRace(const RaceResultRecord& race);

    /// "finish_infinite_" + map key with the coins' and the distance's buckets and the car.
    static void reportFinish(const std::string& mapKey, int coins, int distance, const std::string& carKey);
    /// Adds race coins to the analytics total of earned coins (saved).
    static void addEarnedCoins(int coins);

    // ---- analytics ----

    /// Builds the event's parameters (`flurryParameters`) and sends them through
    /// PlatFormUtil::flurryLogEvent.
    static void setFlurryInfo(const std::string& name, const std::string& a, const std::string& b,
                              bool isGem);
    /// The parameters of an analytics event: the common totals, the player's level and coins
    /// (unless the event's name excludes them), then those of the first rule the name
    /// matches. A key keeps its first value.
    static std::map<std::string, std::string> flurryParameters(const std::string& name, const std::string& a,
                                                               const std::string& b, bool isGem);
    /// The analytics bucket of a number: buckets double from `first` until they pass `step`,
    /// then grow by `step`; the highest bucket not above `value`, 0 below the first. 0 for a
    /// `first` or `step` that is not positive.
    static int flurryNormalize(int value, int first, int step);
    /// `value` as decimal text into `buffer` of `size` bytes, cut to fit and always
    /// terminated (nothing written when size is 0).
    static void itostr(int value, std::size_t size, char* buffer);
    /// Whole days since the first play (from the analytics totals' first play time).
    static int getPlayedDays();

private:
    static ResultObserver s_resultObserver;
};
