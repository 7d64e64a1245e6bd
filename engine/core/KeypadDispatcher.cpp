/*
 * Keeps delegates in the order they were added and sends a key press to the last one. The pointers
 * are not owned, so a delegate must be removed before it dies.
 */
#include "core/KeypadDispatcher.h"

#include <algorithm>

namespace eng
{

void KeypadDispatcher::addDelegate(KeypadDelegate* delegate)
{
    if (!delegate)
    {
        return;
    }
    // Removing first keeps a delegate in the list once and moves it to the end.
    removeDelegate(delegate);
    m_delegates.push_back(delegate);
}

void KeypadDispatcher::removeDelegate(KeypadDelegate* delegate)
{
    std::erase(m_delegates, delegate);
}

bool KeypadDispatcher::isRegistered(const KeypadDelegate* delegate) const
{
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

bool KeypadDispatcher::dispatchKey(Key key)
{
    if (m_delegates.empty())
    {
        return false;
    }
    KeypadDelegate* target = m_delegates.back();
    switch (key)
    {
    case Key::Back:
        target->keyBackClicked();
        break;
    case Key::Menu:
        target->keyMenuClicked();
        break;
    }
    return true;
}

} // namespace eng
