/*
 * Lays selectable entries out as a grid inside a scroll view and turns a touch that starts and
 * stops on one entry into a toggle. fill replaces both the entries and the view, and resets the
 * stored touch index because it refers to the old entries. touchBegan stores that index and
 * touchEnded checks and clears it.
 */
#include "scene/SocialList.h"

#include "scene/ScrollView.h"

#include <algorithm>

void SocialList::fill(eng::Node* area, std::vector<eng::RefPtr<SelectableEntry>> entries, int columns,
                      float columnWidth, float left)
{
    m_touched = -1;
    if (m_pScrollView)
    {
        m_pScrollView->removeFromParent();
        m_pScrollView.reset();
    }
    m_entries = std::move(entries);
    // Without an area the entries are still kept and counted, but with no view entryAt finds none
    // of them.
    if (!area || columns < 1)
    {
        return;
    }
    const eng::Size viewSize = area->getContentSize();
    const float h = m_entries.empty() ? 0.0f : m_entries.front()->getContentSize().height;
    // Rounds up so that a part-filled last row counts: 7 entries in 3 columns give (7 + 3 - 1) / 3
    // = 3 rows.
    const size_t rows = (m_entries.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns);
    const float height = std::max(static_cast<float>(rows) * h, viewSize.height);

    eng::Node* content = eng::Node::create();
    content->setContentSize({viewSize.width, height});
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const size_t column = i % static_cast<size_t>(columns);
        const size_t row = i / static_cast<size_t>(columns);
        // Row 0 gets the highest y: with height 300 and h 100 it sits at 200, and row 2 at 0.
        m_entries[i]->setPosition({static_cast<float>(column) * columnWidth + left,
                                   height - static_cast<float>(row + 1) * h});
        content->addChild(m_entries[i].get());
    }
    m_pScrollView.reset(ScrollView::create(viewSize, content));
    m_pScrollView->setDirection(ScrollView::Direction::Vertical);
    m_pScrollView->setTouchPriority(kScrollTouchPriority);
    // The top of the content at the top of the view.
    m_pScrollView->setContentOffset({0.0f, viewSize.height - height}, false);
    area->addChild(m_pScrollView.get());
}

size_t SocialList::getSelectedCount() const
{
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                             [](const auto& entry) { return entry->isSelected(); }));
}

int SocialList::entryAt(const eng::Vec2& worldPoint) const
{
    // Entries scrolled out of the view can still lie under the point, so the view is tested first.
    if (!m_pScrollView || !m_pScrollView->hitTest(worldPoint))
    {
        return -1;
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i]->hitTest(worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SocialList::touchBegan(const eng::Vec2& worldPoint)
{
    m_touched = entryAt(worldPoint);
}

SelectableEntry* SocialList::touchEnded(const eng::Vec2& worldPoint)
{
    const int index = m_touched;
    m_touched = -1;
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size() || entryAt(worldPoint) != index)
    {
        return nullptr;
    }
    SelectableEntry* entry = m_entries[static_cast<size_t>(index)].get();
    entry->touched();
    return entry;
}
