#pragma once

#include "data/CarInfoConfig.h"

#include <array>
#include <cstdint>
#include <string>

// The records of the save database, one per table, as plain values. Each lists its fields in
// column order once, in `visitFields`, which the database's reader and writer walk (the
// single-row tables' KEY column is not a field).

/// A moment as the save stores it: an 8-byte blob of two 32-bit signed little-endian
/// integers, seconds and microseconds since 1970.
struct SaveTime
{
    int32_t seconds = 0;
    int32_t microseconds = 0;

    /// The current time of eng::Clock.
    static SaveTime now();
    std::array<uint8_t, 8> toBlob() const;
    /// A blob of another size (or none) reads as zero.
    static SaveTime fromBlob(const void* blob, int size);

    bool operator==(const SaveTime&) const = default;
};

/// The player (USERINFO).
struct UserInfo_DB
{
    int exp = 0;        ///< total experience; the player level follows from it
    int coin = 0;
    int gem = 0;
    int gameSecond = 0; ///< total play time, s
    int version = 0;    ///< record format; 5 once loaded
    SaveTime lastPlayTime;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.exp); v(r.coin); v(r.gem); v(r.gameSecond); v(r.version); v(r.lastPlayTime);
    }
};

/// The registered name (USERNAME).
struct UserName_DB
{
    std::string userName;
    int mask = 0;
    int retentionValue = 0;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.userName); v(r.mask); v(r.retentionValue);
    }
};

/// One owned car (CARINFO): its id and the level of each of its ten properties.
struct CarInfo_DB
{
    int id = 0; ///< unique, positive once saved
    std::string carKey;
    int power = 0;
    int engine = 0;
    int suspension = 0;
    int tire = 0;
    int downForce = 0;
    int weightFactor = 0;
    int fourWD = 0;
    int booster = 0;
    int midAir = 0;
    int gravityScale = 0;
    bool delFlag = false; ///< stored and loaded; no rule reads it

    /// The level of a property, by its code.
    int getLevel(CarProperty property) const;
    void setLevel(CarProperty property, int level);
    /// All ten levels, indexed by property code.
    CarLevels getLevels() const;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.id); v(r.carKey); v(r.power); v(r.engine); v(r.suspension); v(r.tire); v(r.downForce);
        v(r.weightFactor); v(r.fourWD); v(r.booster); v(r.midAir); v(r.gravityScale); v(r.delFlag);
    }
};

/// One unlocked map and its records (MAPINFO).
struct MapInfo_DB
{
    std::string key;
    int bestScore = 0;
    int bestDistance = 0;
    SaveTime unlockTime;
    SaveTime gameTime;
    SaveTime lastPlayTime;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.key); v(r.bestScore); v(r.bestDistance); v(r.unlockTime); v(r.gameTime); v(r.lastPlayTime);
    }
};

/// Analytics totals (FLURRYINFO); the bought totals stay 0.
struct FlurryInfo_DB
{
    int totalStart = 0;
    int totalEarnedCoin = 0;
    int totalEarnedGem = 0;
    int totalBoughtCoin = 0;
    int totalBoughtGem = 0;
    SaveTime firstPlayTime;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.totalStart); v(r.totalEarnedCoin); v(r.totalEarnedGem); v(r.totalBoughtCoin); v(r.totalBoughtGem);
        v(r.firstPlayTime);
    }
};

/// One server day of the daily bonus (DAYBONUSINFO); the newest has the highest id.
struct DayBonus_DB
{
    int id = 0;
    int bonusDayNet = 0;
    int nextBonusSecNet = 0;
    int bonusSecNet = 0;
    int bonusSecLocal = 0;
    bool claimed = false;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.id); v(r.bonusDayNet); v(r.nextBonusSecNet); v(r.bonusSecNet); v(r.bonusSecLocal); v(r.claimed);
    }
};

/// One-time flags (MASKINFO), bits of `value`.
struct Mask_DB
{
    static constexpr int kRatingAnswered = 1;
    static constexpr int kFirstLoginRewarded = 2;
    static constexpr int kInviteRewarded = 4;

    int value = 0;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v) { v(r.value); }
};

/// Energy and the device second from which the next point is counted (ENERGYINFO).
struct Energy_DB
{
    int energy = 0;
    int localEnergySec = 0;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.energy); v(r.localEnergySec);
    }
};

/// The coin and gem jars of the time bonus (COINGEMTIMEBONUSINFO).
struct CoinGemTimeBonus_DB
{
    int lastestSecNet = 0;
    int lastestSecLocal = 0;
    int claimCoinSec = 0;
    int claimGemSec = 0;
    int curCoin = 0;
    int curGem = 0;
    bool timeValid = false;

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.lastestSecNet); v(r.lastestSecLocal); v(r.claimCoinSec); v(r.claimGemSec); v(r.curCoin); v(r.curGem);
        v(r.timeValid);
    }
};

/// One online event's saved state (EVENTINFO).
struct Event_DB
{
    /// Bits of `flag`.
    static constexpr int kSynced = 1;
    static constexpr int kSettled = 2;
    static constexpr int kRefreshWanted = 4;

    std::string key; ///< "event4", "pvp2"
    std::string name;
    std::string period;
    int countdownNet = 0; ///< seconds left when the answer was stored
    int timeLocal = 0;    ///< local second when it was stored
    std::string top;      ///< the world ranking text from the server
    std::string self;     ///< the player's own record text
    int rank = 0;
    int bestScore = 0;
    int flag = 0;

    /// A record never stored: empty texts, countdownNet 10, timeLocal now, flag synced and
    /// refresh wanted.
    static Event_DB fresh(const std::string& key);

    template <class Self, class Visit> static void visitFields(Self& r, Visit&& v)
    {
        v(r.key); v(r.name); v(r.period); v(r.countdownNet); v(r.timeLocal); v(r.top); v(r.self); v(r.rank);
        v(r.bestScore); v(r.flag);
    }
};
