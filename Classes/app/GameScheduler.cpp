/*
 * Drives the economy's tick: init resets the accumulators and schedules update, which hands the
 * clock and the carried fractions to TimeEconomy until stop unschedules it. The scheduled closure
 * captures this object, so the tick has to be stopped before the object goes away.
 */
#include "app/GameScheduler.h"

#include "core/Director.h"
#include "core/Scheduler.h"
#include "data/GameUtil.h"
#include "save/TimeEconomy.h"

namespace
{
constexpr const char* kTickKey = "GameScheduler::update";
constexpr float kTickInterval = 1.0f;
} // namespace

void GameScheduler::init()
{
    m_coinFraction = 0.0f;
    m_gemFraction = 0.0f;
    m_secondsSinceSave = 0.0f;
    m_lastTickSec = GameUtil::getNowSec();
    // Clears an earlier tick under the same key, so that init can be called again to start over.
    eng::Director::getInstance()->getScheduler()->unschedule(this, kTickKey);
    eng::Director::getInstance()->getScheduler()->schedule(this, kTickKey, [this](float dt) { update(dt); },
                                                           kTickInterval);
}

void GameScheduler::update(float dt)
{
    const int32_t now = GameUtil::getNowSec();
    TimeEconomy::addPlayTime(dt);
    TimeEconomy::regenerateEnergy(now);

    // The engine's time stops while the app is in the background; the clock does not.
    const int32_t sinceLastTick = now - m_lastTickSec;
    // Back after 600 s, with a threshold below that, the jars get 600 and not the short dt. A
    // clock set back gives a negative difference, which also falls to dt.
    const float step = sinceLastTick > TimeEconomy::kCatchUpThreshold ? static_cast<float>(sinceLastTick) : dt;
    TimeEconomy::fillJars(step, m_coinFraction, m_gemFraction);
    m_secondsSinceSave += step;
    if (m_secondsSinceSave > static_cast<float>(TimeEconomy::kBonusSaveInterval))
    {
        TimeEconomy::saveTimeBonus();
        m_secondsSinceSave = 0.0f;
    }

    TimeEconomy::expireClockConfirmation(now);
    m_lastTickSec = now;
}

void GameScheduler::stop()
{
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unschedule(this, kTickKey);
    }
}

bool GameScheduler::isRunning() const
{
    const eng::Director* director = eng::Director::peekInstance();
    return director && director->getScheduler()->isScheduled(this, kTickKey);
}
