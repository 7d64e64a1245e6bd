#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Ref;

/// Named broadcasts ("event_come_to_foreground"). Observers are keyed by an owner pointer;
/// adding or removing observers while a post runs is safe.
class NotificationCenter
{
public:
    using Handler = std::function<void(Ref* object)>;

    void addObserver(const void* owner, const std::string& name, Handler handler);
    void removeObserver(const void* owner, const std::string& name);
    void removeAllObservers(const void* owner);
    void postNotification(const std::string& name, Ref* object = nullptr);
    size_t getObserverCount(const std::string& name) const;

private:
    struct Observer
    {
        const void* owner;
        std::string name;
        Handler handler;
        bool removed;
    };
    std::vector<Observer> m_observers;
    int m_posting = 0;
};

} // namespace eng
