#pragma once

#include "base/Service.h"

#include <cstdint>

/// The once-per-second economy tick: play time, energy, the time-bonus jars with their save
/// every minute, and the expiry of the clock confirmation (the rules are TimeEconomy's). It
/// runs in every scene for the whole run; while the engine loop is stopped (the app in the
/// background) it does not run, and the next tick measures the real wall-clock time that
/// passed.
class GameScheduler : public eng::Service<GameScheduler>
{
public:
    /// Zeroes the accumulators, records the current second and schedules `update` every
    /// 1.0 s without end (until `stop`).
    void init();
    /// One tick; `dt` is the scheduler's time since the previous tick, in s.
    void update(float dt);
    /// Unschedules the tick.
    void stop();
    bool isRunning() const;

    /// The parts of a coin and of a gem the jars have accrued but not yet received.
    float getCoinFraction() const { return m_coinFraction; }
    float getGemFraction() const { return m_gemFraction; }
    /// Seconds of jar time since the jars were last saved.
    float getSecondsSinceSave() const { return m_secondsSinceSave; }
    /// The device second of the previous tick.
    int32_t getLastTickSec() const { return m_lastTickSec; }

private:
    friend class eng::Service<GameScheduler>;
    GameScheduler() = default;

    float m_coinFraction = 0.0f;
    float m_gemFraction = 0.0f;
    float m_secondsSinceSave = 0.0f;
    int32_t m_lastTickSec = 0;
};
