#pragma once

#include "scene/Listeners.h"

/// Asks the network-time server for the time so the coin and gem jars are only paid while
/// the device clock agrees with it. One fetch at a time; it repeats every 60 s until a
/// status-200 answer arrives, and then tells its listener (if any) on the main thread.
class TimeBonusNetworkTime
{
public:
    static TimeBonusNetworkTime* m_instance;
    static TimeBonusNetworkTime* getInstance();
    static void destroyInstance();

    /// Starts a fetch unless one is running.
    void fetchTime();
    bool isFetching() const { return m_fetching; }

    /// The one listener told of a successful answer; null for none. A listener that goes
    /// away sets null.
    void setListener(NetTimeListener* listener) { m_pListener = listener; }
    NetTimeListener* getListener() const { return m_pListener; }

private:
    TimeBonusNetworkTime() = default;

    bool m_fetching = false;
    NetTimeListener* m_pListener = nullptr;
};
