#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Node.h"

#include <cstddef>
#include <vector>

/// The item of a strip (map tiles, car booths) a finger went down on: it shows pressed while
/// the finger stays down, and counts as tapped when the finger is lifted over it again. `Item`
/// offers `setPressed(bool)` and the node's `hitTest`.
/// Takes the cached booths a screen shows off its strip's container, so the next screen (or
/// the same one, rebuilding its list) can show them; booths elsewhere already are left alone.
template <class Booth> void detachBooths(std::vector<eng::RefPtr<Booth>>& booths, const eng::Node* container)
{
    for (const eng::RefPtr<Booth>& booth : booths)
    {
        if (container && booth->getParent() == container)
        {
            booth->removeFromParentAndCleanup(false);
        }
    }
    booths.clear();
}

template <class Item> class StripPress
{
public:
    using Items = std::vector<eng::RefPtr<Item>>;

    /// Presses item `index` (nothing when it is not one of `items`).
    void press(const Items& items, int index)
    {
        m_index = inRange(items, index) ? index : -1;
        if (m_index >= 0)
        {
            items[static_cast<size_t>(m_index)]->setPressed(true);
        }
    }
    /// The finger went away elsewhere: the pressed item lets go.
    void cancel(const Items& items) { release(items); }
    /// The finger is lifted at `worldPoint`: the pressed item's index when the point is on it,
    /// else -1. The press ends either way.
    int lift(const Items& items, const eng::Vec2& worldPoint)
    {
        Item* item = release(items);
        return item && item->isVisible() && item->hitTest(worldPoint) ? m_lifted : -1;
    }
    /// Forgets the press without touching the items (they are going).
    void reset() { m_index = -1; }
    bool isPressed() const { return m_index >= 0; }

private:
    static bool inRange(const Items& items, int index)
    {
        return index >= 0 && static_cast<size_t>(index) < items.size();
    }
    Item* release(const Items& items)
    {
        m_lifted = m_index;
        m_index = -1;
        if (!inRange(items, m_lifted))
        {
            return nullptr;
        }
        Item* item = items[static_cast<size_t>(m_lifted)].get();
        item->setPressed(false);
        return item;
    }

    int m_index = -1;
    int m_lifted = -1;
};
