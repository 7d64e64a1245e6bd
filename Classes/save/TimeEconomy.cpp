/*
 * Works out energy and the two bonus jars from whole device seconds and the stamps kept in the
 * save's records. Start-up computes the absence in one go, while the tick functions add small
 * steps in memory and saveTimeBonus writes the jars. Rates and caps are looked up by player level
 * at each use, so a level gained counts from the next call. Answers from the server's clock decide
 * the timeValid mark; discardUnconfirmedJars empties the jars while that mark is missing.
 */
#include "save/TimeEconomy.h"

#include "data/GameUtil.h"
#include "data/Saturate.h"
#include "save/DBHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace
{

DBHandler* save()
{
    return DBHandler::getInstance();
}

/// One jar of the time bonus with its rate and cap.
struct JarRef
{
    // References into the bonus record: writing through a JarRef changes the save's memory, and
    // the record has to outlive it.
    int& amount;
    int& claimSec;
    int rate;
    int cap;
};

JarRef jarOf(TimeEconomy::Jar jar, CoinGemTimeBonus_DB& bonus, const TimeBonusRate& rate)
{
    return jar == TimeEconomy::Jar::Coin ? JarRef{bonus.curCoin, bonus.claimCoinSec, rate.coinBonusRate, rate.coinBonusCap}
                                         : JarRef{bonus.curGem, bonus.claimGemSec, rate.gemBonusRate, rate.gemBonusCap};
}

void fillJar(JarRef jar, float& fraction, float step)
{
    if (jar.amount >= jar.cap)
    {
        return;
    }
    // At a rate of 90 a step of one second adds 0.05, so about every twentieth tick gives a whole
    // coin.
    fraction += step * static_cast<float>(jar.rate) / static_cast<float>(TimeEconomy::kBonusRatePeriod);
    // The whole part is taken in 64 bits: a long frame at an absurd rate only fills the jar.
    const double whole = std::floor(std::min<double>(fraction, double(INT64_MAX) / 2));
    jar.amount = saturate(std::min<int64_t>(jar.cap, int64_t(jar.amount) + int64_t(whole)));
    // What the cap cut off is lost, not carried.
    fraction -= static_cast<float>(whole);
}

/// The jar as the time since its claim fills it, from empty.
void recomputeJar(JarRef jar, int now)
{
    if (jar.amount >= jar.cap)
    {
        return;
    }
    const double since = std::max(now - jar.claimSec, 0);
    // In floating point, so that a long absence gives the cap rather than an overflow.
    const double filled = static_cast<double>(jar.rate) * since / TimeEconomy::kBonusRatePeriod;
    // Replaces the amount instead of adding to it: a rate of 90 and 1200 seconds since the claim
    // give 60, if the cap allows.
    jar.amount = static_cast<int>(std::clamp(filled, 0.0, static_cast<double>(jar.cap)));
}

} // namespace

std::string TimeEconomy::EnergyDisplay::countText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", energy, cap);
    return text;
}

std::string TimeEconomy::EnergyDisplay::timeText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes, seconds);
    return text;
}

// ---- the player level's values ----

int TimeEconomy::getPlayerLevel()
{
    return RoleUpgradeInfoLoader::getInstance()->getRoleLevelByTotalEXP(save()->getUserRealEXP());
}

int TimeEconomy::getMaxEnergy()
{
    return RoleUpgradeInfoLoader::getInstance()->getMaxEnergyByLevel(getPlayerLevel());
}

TimeBonusRate TimeEconomy::getTimeBonusRate()
{
    return RoleUpgradeInfoLoader::getInstance()->getCoinGemTimeBonus(getPlayerLevel());
}

// ---- start-up ----

void TimeEconomy::applyOfflineCatchUp()
{
    const int now = GameUtil::getNowSec();

    Energy_DB& energy = save()->queryEnergy();
    const int cap = getMaxEnergy();
    if (energy.energy < cap)
    {
        const int points = std::max(now - energy.localEnergySec, 0) / kEnergyPeriod;
        const int caught = std::max(std::min(energy.energy + points, cap), 0);
        // The stamp moves only when a point was gained, so several short absences still add up to
        // a full period.
        if (caught > energy.energy)
        {
            energy.localEnergySec = now;
        }
        energy.energy = caught;
    }
    save()->updateEnergy(energy);

    CoinGemTimeBonus_DB& bonus = save()->queryCoinGemTimeBonusDB();
    if (now - bonus.claimCoinSec > kClockConfirmLifetime || now - bonus.claimGemSec > kClockConfirmLifetime)
    {
        bonus.timeValid = false;
    }
    const TimeBonusRate rate = getTimeBonusRate();
    recomputeJar(jarOf(Jar::Coin, bonus, rate), now);
    recomputeJar(jarOf(Jar::Gem, bonus, rate), now);
    save()->updateCoinGemBonusDB(bonus);
}

// ---- the economy tick ----

void TimeEconomy::addPlayTime(float dt)
{
    // The interval timer hands over a little under or over a second by turns; rounding
    // keeps the total true where truncating would drop every other second.
    UserInfo_DB& user = save()->getUserInfo();
    user.gameSecond = static_cast<int>(std::floor(static_cast<double>(user.gameSecond) + dt + 0.5));
}

void TimeEconomy::regenerateEnergy(int now)
{
    Energy_DB& energy = save()->queryEnergy();
    const int cap = getMaxEnergy();
    if (energy.energy >= cap)
    {
        // Here points given beyond the cap are cut off, and the moving stamp lets the first period
        // begin when energy is spent.
        energy.energy = cap;
        energy.localEnergySec = now;
        return;
    }
    const int elapsed = now - energy.localEnergySec;
    // Exactly 600 seconds give nothing yet; at 601 the point comes and the extra second is carried
    // over.
    if (elapsed > kEnergyPeriod)
    {
        energy.energy = std::min(cap, energy.energy + elapsed / kEnergyPeriod);
        // With 1500 seconds gone and room below the cap, 2 points are added and the stamp lands
        // 300 seconds back.
        energy.localEnergySec = now - elapsed % kEnergyPeriod;
    }
}

void TimeEconomy::fillJars(float step, float& coinFraction, float& gemFraction)
{
    CoinGemTimeBonus_DB& bonus = save()->queryCoinGemTimeBonusDB();
    const TimeBonusRate rate = getTimeBonusRate();
    fillJar(jarOf(Jar::Coin, bonus, rate), coinFraction, step);
    fillJar(jarOf(Jar::Gem, bonus, rate), gemFraction, step);
}

bool TimeEconomy::saveTimeBonus()
{
    return save()->updateCoinGemBonusDB(save()->queryCoinGemTimeBonusDB());
}

void TimeEconomy::expireClockConfirmation(int now)
{
    CoinGemTimeBonus_DB& bonus = save()->queryCoinGemTimeBonusDB();
    // The distance counts both ways, so a clock set back far enough ends the confirmation too.
    if (std::abs(now - bonus.lastestSecLocal) > kClockConfirmLifetime)
    {
        bonus.timeValid = false;
    }
}

// ---- energy ----

bool TimeEconomy::hasEnergyFor(int cost)
{
    return save()->queryEnergy().energy >= cost;
}

bool TimeEconomy::spendEnergy(int cost)
{
    if (!hasEnergyFor(cost))
    {
        return false;
    }
    Energy_DB& energy = save()->queryEnergy();
    energy.energy -= cost;
    save()->updateEnergy(energy);
    return true;
}

void TimeEconomy::spendHeadToHeadEnergy()
{
    Energy_DB& energy = save()->queryEnergy();
    // Unlike spendEnergy this does not refuse: 2 points less 3 leave 0.
    energy.energy = std::max(energy.energy - kHeadToHeadEnergyCost, 0);
    save()->updateEnergy(energy);
}

void TimeEconomy::giveEnergy(int amount)
{
    Energy_DB& energy = save()->queryEnergy();
    energy.energy += amount;
    save()->updateEnergy(energy);
}

int TimeEconomy::refundRaceEnergy(int paid, int cost)
{
    // A race that took 0 with a cost of 5 gives back 0, and then nothing is saved.
    const int refund = std::max(std::min(paid, cost), 0);
    if (refund > 0)
    {
        giveEnergy(refund);
    }
    return refund;
}

bool TimeEconomy::receiveEnergyGift()
{
    Energy_DB& energy = save()->queryEnergy();
    if (energy.energy >= getMaxEnergy())
    {
        return false;
    }
    ++energy.energy;
    save()->updateEnergy(energy);
    return true;
}

bool TimeEconomy::refillEnergy()
{
    UserInfo_DB& user = save()->getUserInfo();
    if (user.gem < kRefillPriceGems)
    {
        return false;
    }
    user.gem -= kRefillPriceGems;
    save()->updateUser(user);
    Energy_DB& energy = save()->queryEnergy();
    energy.energy = getMaxEnergy();
    // Otherwise energy spent before the next tick could be topped up with periods that passed
    // before the refill.
    energy.localEnergySec = GameUtil::getNowSec();
    save()->updateEnergy(energy);
    return true;
}

TimeEconomy::EnergyDisplay TimeEconomy::getEnergyDisplay()
{
    const Energy_DB& energy = save()->queryEnergy();
    EnergyDisplay display;
    display.energy = energy.energy;
    display.cap = getMaxEnergy();
    if (energy.energy < display.cap)
    {
        // 250 seconds into a period 350 are left, shown as 05:50; a point already due shows 00:00
        // until the tick grants it.
        const int wait = std::max(energy.localEnergySec + kEnergyPeriod - GameUtil::getNowSec(), 0);
        display.minutes = wait / 60;
        display.seconds = wait % 60;
    }
    if (display.cap > 0)
    {
        display.percent = static_cast<float>(energy.energy) * 100.0f / static_cast<float>(display.cap);
    }
    return display;
}

// ---- the jars ----

int TimeEconomy::collectJar(Jar which)
{
    DBHandler* db = save();
    // Fetches the record afresh on each call and returns a reference, so the same name reads and
    // pays the chosen balance.
    const auto balance = [&]() -> int& {
        UserInfo_DB& user = db->getUserInfo();
        return which == Jar::Coin ? user.coin : user.gem;
    };
    const int before = balance();
    // Paid and emptied in one transaction: a jar can neither be collected twice nor emptied
    // unpaid, whenever the process dies.
    db->writeTogether([&] {
        CoinGemTimeBonus_DB& bonus = db->queryCoinGemTimeBonusDB();
        const JarRef jar = jarOf(which, bonus, getTimeBonusRate());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        const int amount = std::clamp(jar.amount, 0, std::max(jar.cap, 0));
        balance() = saturate(int64_t(balance()) + amount);
        jar.claimSec = GameUtil::getNowSec();
        jar.amount = 0;
        return db->updateUser(db->getUserInfo()) && db->updateCoinGemBonusDB(bonus);
    });
    // Measured on the balance and not on the jar: with room for 10 more, a jar of 50 reports 10.
    return saturate(int64_t(balance()) - before);
}

void TimeEconomy::confirmClock(int serverSec)
{
    const int now = GameUtil::getNowSec();
    CoinGemTimeBonus_DB& bonus = save()->queryCoinGemTimeBonusDB();
    bool confirmed = true;
    // No earlier answer is stored as 0, and the first one is accepted without a comparison.
    if (bonus.lastestSecNet != 0)
    {
        // Where the server's clock should be now if the device clock ran true since the last answer.
        const int64_t drift = int64_t(bonus.lastestSecNet) + (now - bonus.lastestSecLocal) - serverSec;
        // Say the last answer was 1000 at device second 5000; at 5600 a server second of 1400
        // gives a drift of 200, which is too much.
        confirmed = std::llabs(drift) <= kMaxClockDrift;
    }
    bonus.timeValid = confirmed;
    if (!confirmed)
    {
        bonus.curCoin = 0;
        bonus.curGem = 0;
        // Start-up recomputes the jars from these stamps, so old ones would bring back what was
        // just taken.
        bonus.claimCoinSec = now;
        bonus.claimGemSec = now;
    }
    // Kept after a refusal too, so the next answer is compared with this one and can confirm the
    // clock again.
    bonus.lastestSecNet = serverSec;
    bonus.lastestSecLocal = now;
    save()->updateCoinGemBonusDB(bonus);
}

bool TimeEconomy::discardUnconfirmedJars()
{
    CoinGemTimeBonus_DB& bonus = save()->queryCoinGemTimeBonusDB();
    if (bonus.timeValid)
    {
        return false;
    }
    bonus.curCoin = 0;
    bonus.curGem = 0;
    return true;
}

// ---- the daily bonus ----

void TimeEconomy::applyServerDay(int day, int nextBonusSecNet, int serverSec)
{
    DayBonus_DB row = save()->queryLastDayBonus();
    if (row.id == 0 || row.bonusDayNet < day)
    {
        row = DayBonus_DB{row.id + 1, day, nextBonusSecNet, serverSec, GameUtil::getNowSec(), false};
    }
    else
    {
        // The id and the claimed mark stay, so an answer repeated on the same day does not make a
        // paid bonus payable again.
        row.bonusDayNet = day;
        row.nextBonusSecNet = nextBonusSecNet;
        row.bonusSecLocal = GameUtil::getNowSec();
    }
    save()->updateDayBonus(row);
}
