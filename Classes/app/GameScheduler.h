#pragma once

#include <cstdint>

/// The once-per-second economy tick. It runs in every scene for the whole run; while the
/// engine loop is stopped (the app in the background) it does not run, and the next tick
/// measures the real wall-clock time that passed.
class GameScheduler
{
public:
    static GameScheduler* m_instance;
    static GameScheduler* getInstance();

    /// Zeroes the accumulators, records the current second and schedules `update` every
    /// 1.0 s without end.
    void init();
    /// One tick; `dt` is the scheduler's time, the elapsed time is read from the clock.
    void update(float dt);
    /// Unschedules the tick.
    void stop();
    bool isRunning() const { return m_running; }

    /// Wall-clock seconds the last tick measured.
    int32_t getLastElapsedSeconds() const { return m_lastElapsed; }
    float getCoinFraction() const { return m_coinFraction; }
    float getGemFraction() const { return m_gemFraction; }
    float getSecondsSinceSave() const { return m_secondsSinceSave; }

private:
    GameScheduler() = default;

    float m_coinFraction = 0.0f;
    float m_gemFraction = 0.0f;
    float m_secondsSinceSave = 0.0f;
    int32_t m_lastTickSec = 0;
    int32_t m_lastElapsed = 0;
    bool m_running = false;
};
