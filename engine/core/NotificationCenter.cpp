/*
 * Delivers named broadcasts synchronously, in the order observers were added. Removal only marks
 * an entry; marked entries are erased once no post is running, because a running post walks the
 * vector by index.
 */
#include "core/NotificationCenter.h"

#include <algorithm>

namespace eng
{

// Duplicates are not merged: the same owner and name added twice are called twice per post.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler)
{
    m_observers.push_back({owner, name, std::move(handler), false});
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    for (Observer& o : m_observers)
    {
        if (o.owner == owner && o.name == name)
        {
            o.removed = true;
        }
    }
    // Erasing during a post would shift entries under its index; the outermost post does it at its
    // end instead.
    if (m_posting == 0)
    {
        std::erase_if(m_observers, [](const Observer& o) { return o.removed; });
    }
}

void NotificationCenter::removeAllObservers(const void* owner)
{
    for (Observer& o : m_observers)
    {
        if (o.owner == owner)
        {
            o.removed = true;
        }
    }
    if (m_posting == 0)
    {
        std::erase_if(m_observers, [](const Observer& o) { return o.removed; });
    }
}

void NotificationCenter::postNotification(const std::string& name, Ref* object)
{
    // A counter, not a flag, since a handler may post again and only the outermost post may erase.
    ++m_posting;
    // Observers added during the post are not called for it.
    const size_t count = m_observers.size();
    for (size_t i = 0; i < count; ++i)
    {
        // The mark is read at each step, so an observer removed by an earlier handler is skipped
        // within the same post.
        if (!m_observers[i].removed && m_observers[i].name == name)
        {
            // Copy: the handler may add observers and so move the vector.
            Handler handler = m_observers[i].handler;
            handler(object);
        }
    }
    if (--m_posting == 0)
    {
        std::erase_if(m_observers, [](const Observer& o) { return o.removed; });
    }
}

size_t NotificationCenter::getObserverCount(const std::string& name) const
{
    return static_cast<size_t>(std::count_if(m_observers.begin(), m_observers.end(),
                                             [&](const Observer& o) { return !o.removed && o.name == name; }));
}

} // namespace eng
