/*
 * Hands out positions for rectangles one at a time, row by row, from a cursor that holds the
 * current row's next free x, its top and its height. A request moves the cursor along the row,
 * opens a new row or enlarges the area, then tries again. Rectangles handed out earlier never
 * move.
 */
#include "render/ShelfPacker.h"

#include <algorithm>

namespace eng
{

ShelfPacker::ShelfPacker(int initialSize, int maxSize, int padding)
    : m_maxWidth(maxSize), m_maxHeight(maxSize), m_padding(padding), m_width(std::min(initialSize, maxSize)),
      m_height(std::min(initialSize, maxSize)), m_shelfX(padding), m_shelfY(padding)
{
}

ShelfPacker::ShelfPacker(int width, int height, int padding, bool)
    : m_maxWidth(width), m_maxHeight(height), m_padding(padding), m_width(width), m_height(height),
      m_shelfX(padding), m_shelfY(padding)
{
}

bool ShelfPacker::place(int width, int height, int& x, int& y)
{
    const int paddedWidth = width + m_padding;
    const int paddedHeight = height + m_padding;
    // Padding is needed on both sides: with a limit of 64 and padding 2, a width of 60 needs 60 +
    // 2 + 2 = 64 and passes, while 61 is refused.
    if (width < 0 || height < 0 || paddedWidth + m_padding > m_maxWidth ||
        paddedHeight + m_padding > m_maxHeight)
    {
        return false;
    }
    const int shelfX = m_shelfX, shelfY = m_shelfY, shelfHeight = m_shelfHeight;
    for (;;)
    {
        if (m_shelfX + paddedWidth > m_width)
        {
            // With padding 2 in a 64-wide area, a 30x10 rectangle leaves the cursor at x = 34. A
            // second one 30 wide would need 34 + 32 = 66, so its row starts at y = 2 + 12 = 14.
            m_shelfY += m_shelfHeight;
            m_shelfX = m_padding;
            m_shelfHeight = 0;
        }
        if (m_shelfX + paddedWidth <= m_width && m_shelfY + paddedHeight <= m_height)
        {
            x = m_shelfX;
            y = m_shelfY;
            m_shelfX += paddedWidth;
            m_shelfHeight = std::max(m_shelfHeight, paddedHeight);
            return true;
        }
        if (!grow())
        {
            // Full: the row in progress stays open for smaller rectangles.
            m_shelfX = shelfX;
            m_shelfY = shelfY;
            m_shelfHeight = shelfHeight;
            return false;
        }
    }
}

bool ShelfPacker::grow()
{
    if (m_height < m_maxHeight)
    {
        // Capped at the limit: from 256 with a limit of 600 the height goes to 512, then 600, and
        // only then does the width grow.
        m_height = std::min(m_height * 2, m_maxHeight);
        return true;
    }
    if (m_width < m_maxWidth)
    {
        m_width = std::min(m_width * 2, m_maxWidth);
        return true;
    }
    return false;
}

} // namespace eng
