#pragma once

namespace eng
{

/// Places rectangles in rows ("shelves") from the top left of a square area; a new row starts
/// below the tallest rectangle of the last one. When nothing fits, the area doubles, taller
/// first and then wider, up to a limit; rectangles already placed keep their place.
class ShelfPacker
{
public:
    /// `padding` pixels are kept free left of and above every rectangle and at the area's edges.
    ShelfPacker(int initialSize, int maxSize, int padding);
    /// An area of a fixed size that never grows.
    ShelfPacker(int width, int height, int padding, bool /*fixed*/);

    /// The top left corner for a `width` x `height` rectangle; false when it cannot fit even
    /// in the largest area (nothing changes then).
    bool place(int width, int height, int& x, int& y);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }

private:
    bool grow();

    int m_maxWidth;
    int m_maxHeight;
    int m_padding;
    int m_width;
    int m_height;
    int m_shelfX;
    int m_shelfY;
    int m_shelfHeight = 0;
};

} // namespace eng
