#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "scene/ScrollView.h"
#include "scene/SocialEntries.h"

#include <vector>

namespace eng
{
class Node;
}

/// The list both social windows show: entries in rows inside a vertical scroll view that
/// fills the list area, and the selection by touch (a touch that begins and ends on one entry
/// toggles it).
class SocialList
{
public:
    /// Below the windows' priority, so the view sees a drag before the window's buttons.
    static constexpr int kScrollTouchPriority = -129;

    /// Lays `entries` out `columns` to a row from the top of the content: entry i at
    /// x = (i mod columns) * columnWidth + left, y = H - (i / columns + 1) * h, with h the
    /// entries' height and H the content height (the rows' height, at least the area's).
    /// The content goes into a new vertical scroll view the size of `area`, scrolled to the
    /// top; any earlier view in `area` goes.
    void fill(eng::Node* area, std::vector<eng::RefPtr<SelectableEntry>> entries, int columns, float columnWidth,
              float left);

    const std::vector<eng::RefPtr<SelectableEntry>>& getEntries() const { return m_entries; }
    ScrollView* getScrollView() const { return m_pScrollView.get(); }
    size_t getSelectedCount() const;

    /// A touch began at `worldPoint`: remembers the entry under it (inside the view).
    void touchBegan(const eng::Vec2& worldPoint);
    /// The touch ended at `worldPoint`: the remembered entry when the touch ends on it
    /// (already toggled), else null.
    SelectableEntry* touchEnded(const eng::Vec2& worldPoint);
    /// The touch went elsewhere (a drag of the list): nothing is toggled.
    void touchCancelled() { m_touched = -1; }
    int getTouchedIndex() const { return m_touched; }

private:
    int entryAt(const eng::Vec2& worldPoint) const;

    std::vector<eng::RefPtr<SelectableEntry>> m_entries;
    eng::RefPtr<ScrollView> m_pScrollView;
    int m_touched = -1;
};
