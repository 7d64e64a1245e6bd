#include "net/TimeBonusNetworkTime.h"

#include "base/Log.h"

TimeBonusNetworkTime* TimeBonusNetworkTime::m_instance = nullptr;

TimeBonusNetworkTime* TimeBonusNetworkTime::getInstance()
{
    if (!m_instance)
    {
        m_instance = new TimeBonusNetworkTime();
    }
    return m_instance;
}

void TimeBonusNetworkTime::destroyInstance()
{
    delete m_instance;
    m_instance = nullptr;
}

void TimeBonusNetworkTime::fetchTime()
{
    // Placeholder until the HTTP client lands (same session).
    eng::log("TimeBonusNetworkTime: no HTTP client yet");
}
