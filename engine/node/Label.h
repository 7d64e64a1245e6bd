#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "render/Font.h"
#include "render/Renderer.h"

#include <string>
#include <vector>

namespace eng
{

/// Horizontal placement of each line inside the label.
enum class TextAlignment
{
    Left,
    Center,
    Right,
};

/// A line or block of UTF-8 text in a TrueType font.
///
/// The font name is a font file (a name ending in ".ttf" or ".otf", found through the file
/// utilities) or anything else, which stands for the default font; the size is the em size
/// in points. Lines break at "\n" and, when the dimensions give a width, wrap at spaces
/// (inside a word when it does not fit alone). The content size follows the text, or is the
/// dimensions where they are not 0; the anchor point starts at the centre. A font that cannot
/// be loaded is logged; the label then keeps its text and settings, takes only its dimensions
/// as size and draws nothing.
class Label : public Node
{
public:
    static Label* create(const std::string& text, const std::string& fontName, float fontSize);
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions, TextAlignment alignment);

    bool init() override;
    bool init(const std::string& text, const std::string& fontName, float fontSize,
              const Size& dimensions = Size(), TextAlignment alignment = TextAlignment::Left);

    /// A different text is laid out when the label is next drawn or measured, so text that
    /// changes several times between draws (or is never drawn) is laid out once at most.
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setFontSize(float fontSize);
    float getFontSize() const { return m_fontSize; }
    /// "" or a name that is not a font file: the default font.
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return m_fontName; }
    /// The box the text is set in; width 0 lets lines run, height 0 fits the text.
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(TextAlignment alignment);
    TextAlignment getHorizontalAlignment() const { return m_alignment; }

    /// Shows `translation` of `sourceText` at `fontSize`. The label remembers `sourceText`
    /// until setString shows another text, and `unscaledFontSize` (its size before the
    /// translation changed it) until setFontSize sets another size, so translating it again
    /// starts from those and not from the translation.
    void showTranslation(const std::string& translation, const std::string& sourceText, float fontSize,
                         float unscaledFontSize);
    /// The text the shown translation replaced; "" when the text shown is not a translation.
    const std::string& getSourceText() const { return m_sourceText; }
    /// The size before a translation changed it; 0 when no translation set the size shown.
    float getUnscaledFontSize() const { return m_unscaledFontSize; }

    /// Whether the font loaded (false: the label draws nothing).
    bool hasFont() const { return m_font.get() != nullptr; }
    Font* getFont() const { return m_font.get(); }
    size_t getLineCount() const;
    /// Glyph quads drawn (blank glyphs such as spaces have none).
    size_t getQuadCount() const;
    /// How often the text was laid out (tests check that unchanged or undrawn text costs
    /// nothing); reading it lays nothing out.
    size_t getLayoutCount() const { return m_layoutCount; }

    /// A size set from outside holds until the text or its settings change again.
    void setContentSize(const Size& size) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    void settleContentSize() const override;

private:
    /// One glyph bitmap in node space (y up) with its atlas rectangle in pixels.
    struct GlyphQuad
    {
        float left, bottom, right, top;
        int atlasX, atlasY, width, height;
    };
    /// One glyph on a line while breaking lines.
    struct PlacedGlyph
    {
        const Glyph* glyph;
        float x;
        bool space;
    };
    struct Line
    {
        size_t begin;
        size_t end;
        float width;
    };

    void updateFont();
    /// Marks the layout stale; the next reader of it lays the text out.
    void invalidateLayout() { m_contentSizePending = true; }
    void layoutIfPending();
    void layout();
    void breakLines();
    void wrapLine();
    void endLine();
    void buildQuads();

    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12.0f;
    Size m_dimensions;
    TextAlignment m_alignment = TextAlignment::Left;
    RefPtr<Font> m_font;
    std::string m_sourceText;
    float m_unscaledFontSize = 0.0f;

    // Reused between layouts so changing a short text allocates nothing.
    std::u32string m_codepoints;
    std::vector<PlacedGlyph> m_placed;
    std::vector<Line> m_lines;
    std::vector<GlyphQuad> m_quads;
    std::vector<Vertex> m_vertices;
    size_t m_lineStart = 0;
    float m_pen = 0.0f;
    int m_previousGlyph = -1;
    size_t m_lineCount = 0;
    size_t m_layoutCount = 0;
};

} // namespace eng
