#pragma once

#include "data/RoleUpgradeInfoLoader.h"

#include <string>

/// The timed economy between races: energy, the coin and gem jars of the time bonus, the
/// clock confirmation that guards the jars, and the rows of the daily bonus.
///
/// The rules work on the save's in-memory records (DBHandler::m_instance) and read the time
/// as whole device seconds from GameUtil::getNowSec. Energy and jars follow from the player
/// level, which always follows from the saved experience. The economy tick
/// (GameScheduler::update) calls the tick rules once a second, start-up calls
/// `applyOfflineCatchUp` once, and the screens call the rest. Playing sounds and reporting
/// analytics stay with the screens.
class TimeEconomy
{
public:
    /// Seconds for one point of energy.
    static constexpr int kEnergyPeriod = 600;
    /// The jar rates are per this many seconds.
    static constexpr int kBonusRatePeriod = 1800;
    /// A tick further than this from the previous one measures the time that really passed.
    static constexpr int kCatchUpThreshold = 5;
    /// The tick saves the jars after more than this many seconds.
    static constexpr int kBonusSaveInterval = 60;
    /// A clock confirmation counts for this many seconds; a claim this far back at start-up
    /// also calls for a new one.
    static constexpr int kClockConfirmLifetime = 1800;
    /// Largest drift between device and server clocks that still confirms the device clock.
    static constexpr int kMaxClockDrift = 179;
    static constexpr int kRefillPriceGems = 50;
    static constexpr int kHeadToHeadEnergyCost = 3;

    /// Which jar of the time bonus.
    enum class Jar
    {
        Coin,
        Gem,
    };

    /// What the start menu and the energy window show of the energy.
    struct EnergyDisplay
    {
        int energy = 0;
        int cap = 0;
        /// Time to the next point; both 0 at or above the cap.
        int minutes = 0;
        int seconds = 0;
        /// energy × 100 / cap, for the bar (0 without a cap).
        float percent = 0.0f;

        /// "%d/%d": energy, cap.
        std::string countText() const;
        /// "%02d:%02d": minutes, seconds.
        std::string timeText() const;
    };

    // ---- the player level's values ----

    static int getPlayerLevel();
    static int getMaxEnergy();
    static TimeBonusRate getTimeBonusRate();

    // ---- start-up ----

    /// Catches energy and jars up with the time the app was not running, from the saved
    /// records, and saves both records. Energy below the cap gains a point per whole period
    /// since localEnergySec (up to the cap; an unfinished period is dropped); each jar below
    /// its cap is recomputed from the time since its last claim. A claim more than
    /// `kClockConfirmLifetime` back calls for a new clock confirmation.
    static void applyOfflineCatchUp();

    // ---- the economy tick; `now` is the tick's second ----

    /// Adds the tick's time (rounded to whole seconds) to the play time, in memory.
    static void addPlayTime(float dt);
    /// Below the cap: a point per whole period since localEnergySec, the unfinished part
    /// still counting, never above the cap. At or above it: energy is the cap and the period
    /// is held at now. In memory.
    static void regenerateEnergy(int now);
    /// Fills each jar below its cap by `step` seconds of its rate; the fractions carry the
    /// parts of a coin or gem between ticks. In memory.
    static void fillJars(float step, float& coinFraction, float& gemFraction);
    /// Saves the jars' record.
    static bool saveTimeBonus();
    /// Drops the clock confirmation when the last one is more than `kClockConfirmLifetime`
    /// away from now. In memory.
    static void expireClockConfirmation(int now);

    // ---- energy; every change is saved at once ----

    /// Whether a race of this cost can start.
    static bool hasEnergyFor(int cost);
    /// Takes `cost` for a race; false, and nothing taken, when energy is below it.
    static bool spendEnergy(int cost);
    /// Takes the head-to-head race's cost, never going below 0.
    static void spendHeadToHeadEnergy();
    /// Gives energy back; it may pass the cap until the next tick.
    static void giveEnergy(int amount);
    /// A race that beat the map's best gives back its map's `cost`, but never more than its
    /// start took (`paid`): a race started for free refunds nothing. Returns what was given.
    static int refundRaceEnergy(int paid, int cost);
    /// One point from a friend's gift while below the cap; false when already at it.
    static bool receiveEnergyGift();
    /// Energy to the cap for `kRefillPriceGems` gems (player and energy saved); false, and
    /// nothing changed, with fewer gems.
    static bool refillEnergy();
    static EnergyDisplay getEnergyDisplay();

    // ---- the jars ----

    /// Pays out a jar (limited to 0 .. its cap) into the coins or gems, empties it and
    /// restarts its claim time; saves player and jars in one transaction (nothing changes
    /// when that fails). Returns the amount paid: less than the jar held when the balance
    /// reaches the end of the int range, where it stays.
    static int collectJar(Jar jar);
    /// A network-time answer with the server's second: a device clock that drifted more
    /// than `kMaxClockDrift` from the previous answer loses the confirmation, both jars and
    /// both claim times (restarted at now); otherwise the clock is confirmed. The answer
    /// and the device second it came at are kept; the record is saved.
    static void confirmClock(int serverSec);
    /// Empties both jars when the clock is still unconfirmed after an answer (in memory);
    /// true when it did.
    static bool discardUnconfirmedJars();

    // ---- the daily bonus ----

    /// A server day from the network-time service (day number, second of the next day,
    /// server second): a day newer than the newest row (or the first answer) saves a new,
    /// unclaimed row; the same day again only refreshes the newest row. Paying the row is
    /// BasicLayer::onDayBonusConfirm.
    static void applyServerDay(int day, int nextBonusSecNet, int serverSec);
};
