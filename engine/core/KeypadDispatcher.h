#pragma once

#include "base/Service.h"

#include <cstddef>
#include <vector>

namespace eng
{

/// Receives the device keys: back (Escape or Backspace on the desktop) and menu.
class KeypadDelegate
{
public:
    virtual ~KeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

/// Hands each key press to the most recently added delegate only, so the top-most screen
/// or window answers the back key. Delegates may add or remove delegates while handling
/// a key; the press still goes to just the one delegate chosen when it arrived.
class KeypadDispatcher : public Service<KeypadDispatcher>
{
public:
    enum class Key
    {
        Back,
        Menu
    };

    /// Adds `delegate` as the newest one (moving it there if it was added before).
    void addDelegate(KeypadDelegate* delegate);
    void removeDelegate(KeypadDelegate* delegate);
    void removeAllDelegates() { m_delegates.clear(); }
    bool isRegistered(const KeypadDelegate* delegate) const;
    size_t getDelegateCount() const { return m_delegates.size(); }

    /// Delivers a key press; false when no delegate is registered.
    bool dispatchKey(Key key);

private:
    friend class Service<KeypadDispatcher>;
    KeypadDispatcher() = default;

    std::vector<KeypadDelegate*> m_delegates;
};

} // namespace eng
