/*
 * Turns a string into textured glyph quads and draws them, doing the costly work late. Setters
 * store the new value and mark the layout stale; the next draw, count or measurement runs
 * layout(), which decodes the text, breaks it into lines, then builds the quads and sets the
 * content size. These steps share m_placed, m_lines, m_lineStart and m_pen, so they must run in
 * that order. A change of font name or size fetches the new font at once, while the quads wait for
 * the next layout.
 */
#include "node/Label.h"

#include "base/Utf8.h"
#include "render/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace eng
{

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize)
{
    return createAutoreleased<Label>(text, fontName, fontSize, Size(), TextAlignment::Left);
}

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                     TextAlignment alignment)
{
    return createAutoreleased<Label>(text, fontName, fontSize, dimensions, alignment);
}

bool Label::init()
{
    return init("", "", m_fontSize);
}

bool Label::init(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                 TextAlignment alignment)
{
    if (!Node::init())
    {
        return false;
    }
    m_text = text;
    m_fontName = fontName;
    m_fontSize = fontSize;
    m_dimensions = dimensions;
    m_alignment = alignment;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    updateFont();
    // Nothing is measured here; the first reader of the size or the counts, or the first draw,
    // runs the layout.
    invalidateLayout();
    return true;
}

void Label::setString(const std::string& text)
{
    // Setting the same text again keeps the finished layout and also m_sourceText, so a shown
    // translation is still known as one.
    if (text == m_text)
    {
        return;
    }
    m_text = text;
    m_sourceText.clear();
    invalidateLayout();
}

void Label::setFontSize(float fontSize)
{
    if (fontSize == m_fontSize)
    {
        return;
    }
    m_fontSize = fontSize;
    m_unscaledFontSize = 0.0f;
    updateFont();
    invalidateLayout();
}

void Label::showTranslation(const std::string& translation, const std::string& sourceText, float fontSize,
                            float unscaledFontSize)
{
    // The setters come first because they clear the remembered source text and size when they
    // change something; the two fields stored before them would be lost.
    setString(translation);
    setFontSize(fontSize);
    m_sourceText = sourceText;
    m_unscaledFontSize = unscaledFontSize;
}

void Label::setFontName(const std::string& fontName)
{
    if (fontName == m_fontName)
    {
        return;
    }
    m_fontName = fontName;
    updateFont();
    invalidateLayout();
}

void Label::setDimensions(const Size& dimensions)
{
    if (dimensions == m_dimensions)
    {
        return;
    }
    m_dimensions = dimensions;
    invalidateLayout();
}

void Label::setHorizontalAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment)
    {
        return;
    }
    m_alignment = alignment;
    invalidateLayout();
}

size_t Label::getLineCount() const
{
    // The count belongs to the last layout, so a stale one is redone before it is read.
    settleContentSize();
    return m_lineCount;
}

size_t Label::getQuadCount() const
{
    settleContentSize();
    return m_quads.size();
}

void Label::setContentSize(const Size& size)
{
    // The pending layout would otherwise replace this size when it is next read.
    layoutIfPending();
    Node::setContentSize(size);
}

void Label::settleContentSize() const
{
    // Labels are only ever made by create and held through non-const pointers; the layout
    // is a cache of the text and its settings, so bringing it up to date keeps the label
    // logically unchanged.
    const_cast<Label*>(this)->layoutIfPending();
}

void Label::layoutIfPending()
{
    if (m_contentSizePending)
    {
        // Cleared before the call, so a size read made during layout() cannot start a second
        // layout inside the first.
        m_contentSizePending = false;
        layout();
    }
}

// Fetches the font for the current name and size from the shared cache. Callers follow it with
// invalidateLayout(), because m_quads still holds atlas rectangles of the old font.
void Label::updateFont()
{
    // Glyph pointers of the old font are dropped with the layout that follows.
    m_placed.clear();
    m_font = FontCache::getInstance()->getFont(FontCache::resolveFontFile(m_fontName), m_fontSize);
}

void Label::layout()
{
    ++m_layoutCount;
    m_placed.clear();
    m_lines.clear();
    m_quads.clear();
    if (!m_font)
    {
        m_lineCount = 0;
        // Without a font there are no metrics, so a dimension of 0 stays 0 and is not fitted to
        // the text.
        Node::setContentSize(m_dimensions);
        return;
    }
    decodeUtf8(m_text, m_codepoints);
    breakLines();
    buildQuads();
}

// Places each glyph at an x counted from the start of its own line. m_lines holds index ranges
// into m_placed, and m_lineStart is the index where the open line begins.
void Label::breakLines()
{
    m_lineStart = 0;
    m_pen = 0.0f;
    m_previousGlyph = -1;
    // Empty text has no lines and so no height of its own; going on would let the endLine() at the
    // bottom add an empty one.
    if (m_codepoints.empty())
    {
        return;
    }
    const float maxWidth = m_dimensions.width;
    for (char32_t codepoint : m_codepoints)
    {
        if (codepoint == U'\n')
        {
            // Each newline closes a line and the last endLine() closes the rest, so "a\n" makes
            // two lines, the second one empty.
            endLine();
            continue;
        }
        if (codepoint == U'\t')
        {
            codepoint = U' ';
        }
        // The pen and the previous glyph stay as they were, so the characters on either side are
        // kerned as neighbours.
        if (codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0))
        {
            continue; // control characters have no picture
        }
        // m_placed keeps this glyph's address until buildQuads() reads it, after more getGlyph()
        // calls, so the font must keep its glyphs in place.
        const Glyph& glyph = m_font->getGlyph(codepoint);
        const bool space = codepoint == U' ';
        auto penFor = [&] {
            return m_pen + (m_previousGlyph >= 0 ? m_font->getKerning(m_previousGlyph, glyph.index) : 0.0f);
        };
        float x = penFor();
        // A space never wraps; it may hang past the edge. The loop can run twice: at width 50 with
        // "a bW", where W is 60 wide and the others 10, the first pass moves "b" down, the second
        // closes the line "b", and W goes alone. The size test then stops it, so a glyph wider
        // than the line is still placed.
        while (maxWidth > 0.0f && !space && x + glyph.advance > maxWidth && m_placed.size() > m_lineStart)
        {
            wrapLine();
            x = penFor();
        }
        m_placed.push_back({&glyph, x, space});
        m_pen = x + glyph.advance;
        m_previousGlyph = glyph.index;
    }
    endLine();
}

// Closes the open line at its last space. With width 50, advances of 10 and "ab cd" placed, an "e"
// would reach 60: the line "ab" closes with width 20, the space is erased, "c" and "d" shift by 30
// to x 0 and 10, and the pen drops from 50 to 20, where "e" goes.
void Label::wrapLine()
{
    size_t breakAt = m_placed.size();
    // The first glyph of the line is not a candidate, so a break at a space leaves at least one
    // glyph on the closed line and moves m_lineStart forward.
    for (size_t i = m_placed.size(); i > m_lineStart + 1; --i)
    {
        if (m_placed[i - 1].space)
        {
            breakAt = i - 1;
            break;
        }
    }
    if (breakAt == m_placed.size())
    {
        // One word wider than the line: break inside it.
        endLine();
        return;
    }
    // The line ends before the space (trailing spaces do not count); the word after it
    // moves to the start of the next line.
    float width = 0.0f;
    // Walks back over a run of spaces. Those before breakAt stay in m_placed but do not count in
    // the width used for alignment.
    for (size_t i = breakAt; i > m_lineStart; --i)
    {
        if (!m_placed[i - 1].space)
        {
            width = m_placed[i - 1].x + m_placed[i - 1].glyph->advance;
            break;
        }
    }
    m_lines.push_back({m_lineStart, breakAt, width});
    m_placed.erase(m_placed.begin() + static_cast<std::ptrdiff_t>(breakAt));
    // When the erased space was the last glyph, no word moves down; the shift is then the whole
    // pen and the new line starts at 0.
    const float shift = breakAt < m_placed.size() ? m_placed[breakAt].x : m_pen;
    for (size_t i = breakAt; i < m_placed.size(); ++i)
    {
        m_placed[i].x -= shift;
    }
    m_pen -= shift;
    m_lineStart = breakAt;
}

void Label::endLine()
{
    m_lines.push_back({m_lineStart, m_placed.size(), m_pen});
    m_lineStart = m_placed.size();
    m_pen = 0.0f;
    // Kerning must not reach across a line end, so the next glyph starts with no neighbour.
    m_previousGlyph = -1;
}

void Label::buildQuads()
{
    m_lineCount = m_lines.size();
    float textWidth = 0.0f;
    for (const Line& line : m_lines)
    {
        textWidth = std::max(textWidth, line.width);
    }
    const float lineHeight = m_font->getLineHeight();
    // A given dimension is kept even when the text is larger; the glyphs then run past the box, as
    // nothing is clipped here.
    const Size content(m_dimensions.width > 0.0f ? m_dimensions.width : textWidth,
                       m_dimensions.height > 0.0f ? m_dimensions.height
                                                  : lineHeight * static_cast<float>(m_lines.size()));
    for (size_t lineIndex = 0; lineIndex < m_lines.size(); ++lineIndex)
    {
        const Line& line = m_lines[lineIndex];
        // With y up, the first baseline lies one ascent below the top and each later one a line
        // height lower: height 60, ascent 15 and line height 20 give 45, 25 and 5.
        const float baseline =
            std::round(content.height - m_font->getAscent() - lineHeight * static_cast<float>(lineIndex));
        float offset = 0.0f;
        if (m_alignment == TextAlignment::Center)
        {
            // Negative when the line is wider than the box, which spreads the overflow equally to
            // both sides.
            offset = (content.width - line.width) * 0.5f;
        }
        else if (m_alignment == TextAlignment::Right)
        {
            offset = content.width - line.width;
        }
        for (size_t i = line.begin; i < line.end; ++i)
        {
            const Glyph& glyph = *m_placed[i].glyph;
            // The blank glyph has already moved the pen in breakLines(), so leaving out its quad
            // does not close the gap.
            if (glyph.width == 0)
            {
                continue;
            }
            const float left = std::round(offset + m_placed[i].x) + static_cast<float>(glyph.offsetX);
            const float top = baseline + static_cast<float>(glyph.offsetY);
            m_quads.push_back({left, top - static_cast<float>(glyph.height), left + static_cast<float>(glyph.width),
                               top, glyph.atlasX, glyph.atlasY, glyph.width, glyph.height});
        }
    }
    Node::setContentSize(content);
}

void Label::draw(Renderer& renderer, const AffineTransform& transform)
{
    layoutIfPending();
    if (m_quads.empty() || !m_font)
    {
        return;
    }
    Texture2D* atlas = m_font->getAtlas();
    // The sizes are divisors below, so an atlas without pixels must stop here.
    if (!atlas || atlas->getPixelsWide() <= 0 || atlas->getPixelsHigh() <= 0)
    {
        return;
    }
    const float invWidth = 1.0f / static_cast<float>(atlas->getPixelsWide());
    const float invHeight = 1.0f / static_cast<float>(atlas->getPixelsHigh());
    // Colour and opacity are read at each draw, so changing them needs no new layout.
    const Color4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    m_vertices.resize(m_quads.size() * 4);
    Vertex* out = m_vertices.data();
    for (const GlyphQuad& quad : m_quads)
    {
        const float u0 = static_cast<float>(quad.atlasX) * invWidth;
        const float u1 = static_cast<float>(quad.atlasX + quad.width) * invWidth;
        // The top edge takes the smaller v, because atlas rows count downwards while node space
        // has y up. In an atlas 256 pixels high, atlasY 64 and height 16 give 0.25 at the top and
        // 0.3125 at the bottom.
        const float vTop = static_cast<float>(quad.atlasY) * invHeight;
        const float vBottom = static_cast<float>(quad.atlasY + quad.height) * invHeight;
        const Vec2 corners[4] = {{quad.left, quad.bottom}, {quad.right, quad.bottom}, {quad.left, quad.top},
                                 {quad.right, quad.top}};
        const float us[4] = {u0, u1, u0, u1};
        const float vs[4] = {vBottom, vBottom, vTop, vTop};
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vec2 world = transform.apply(corners[corner]);
            *out++ = Vertex{world.x, world.y, us[corner], vs[corner], color};
        }
    }
    // The glyphs share one atlas, so the whole label goes out in a single call.
    renderer.drawQuads(atlas, m_vertices.data(), m_quads.size());
}

} // namespace eng
