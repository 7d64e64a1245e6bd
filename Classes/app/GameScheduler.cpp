#include "app/GameScheduler.h"

#include "core/Director.h"
#include "core/Scheduler.h"
#include "data/GameUtil.h"

GameScheduler* GameScheduler::m_instance = nullptr;

namespace
{
constexpr const char* kTickKey = "GameScheduler::update";
constexpr float kTickInterval = 1.0f;
} // namespace

GameScheduler* GameScheduler::getInstance()
{
    if (!m_instance)
    {
        m_instance = new GameScheduler();
    }
    return m_instance;
}

void GameScheduler::init()
{
    m_coinFraction = 0.0f;
    m_gemFraction = 0.0f;
    m_secondsSinceSave = 0.0f;
    m_lastElapsed = 0;
    m_lastTickSec = GameUtil::getNowSec();
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    scheduler->unschedule(this, kTickKey);
    scheduler->schedule(this, kTickKey, [this](float dt) { update(dt); }, kTickInterval);
    m_running = true;
}

void GameScheduler::update(float dt)
{
    (void)dt;
    const int32_t now = GameUtil::getNowSec();
    // A clock set back gives no time, never negative time.
    m_lastElapsed = now > m_lastTickSec ? now - m_lastTickSec : 0;
    m_lastTickSec = now;
    m_secondsSinceSave += static_cast<float>(m_lastElapsed);
}

void GameScheduler::stop()
{
    if (eng::Director* director = eng::Director::peekInstance())
    {
        director->getScheduler()->unschedule(this, kTickKey);
    }
    m_running = false;
}
