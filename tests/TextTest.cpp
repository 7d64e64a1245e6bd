// Text, progress displays and particles: UTF-8 decoding, label layout and fonts, the bar and
// radial progress geometry, and the particle emitter's life cycle.

#include "base/Ref.h"
#include "base/Utf8.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "node/Label.h"
#include "node/ParticleEmitter.h"
#include "node/ProgressTimer.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "render/Font.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using eng::Vec2;
using eng::Vertex;

/// Keeps every drawQuads call with its world-space vertices.
class RecordingRenderer : public eng::Renderer
{
public:
    // One batch as the code under test issued it. The texture is a plain pointer and isn't
    // retained, so compare it while its owner is alive; the vertices are a copy and outlast the
    // caller's array.
    struct Call
    {
        eng::Texture2D* texture;
        std::vector<Vertex> vertices;
    };

    void setProjection(const eng::Rect&, const eng::Rect&, const eng::Size&) override {}
    void beginFrame(const eng::Color4F&) override {}
    void drawQuads(eng::Texture2D* texture, const Vertex* vertices, size_t quadCount) override
    {
        // Four vertices make a quad, in the order bottom left, bottom right, top left, top right.
        // A call with quadCount 3 therefore stores 12 vertices, and quad q starts at index 4 * q.
        calls.push_back({texture, std::vector<Vertex>(vertices, vertices + quadCount * 4)});
    }
    void drawTriangleStrip(eng::Texture2D*, const Vertex*, size_t) override { ++strips; }
    void pushClip(const eng::Rect&) override {}
    void popClip() override {}
    void endFrame() override {}
    bool readPixels(std::vector<uint8_t>&, int&, int&) override { return false; }
    void uploadTexture(eng::Texture2D&) override {}
    void releaseTexture(eng::Texture2D&) override {}
    void reset() override {}

    std::vector<Call> calls;
    int strips = 0;
};

using testsupport::LogCapture;

class LabelTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The pool is drained first because the test's labels wait there and still use their
        // fonts. In the other order removeUnusedFonts would find those fonts in use and leave them
        // in the shared cache for the next test.
        eng::ReleasePool::getInstance()->drain();
        eng::FontCache::getInstance()->removeUnusedFonts();
    }

    /// A file in the test's temporary directory.
    std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return testsupport::writeFile(m_dir / name, bytes).string();
    }

    // Returns the whole file as bytes the caller owns, so a test can cut or overwrite them and
    // write the result elsewhere without touching the installed font.
    static std::vector<uint8_t> defaultFontBytes()
    {
        return eng::FileUtils::getInstance()->getFileData(eng::FontCache::getDefaultFontPath());
    }

    testsupport::TempDir m_dir;
};

// ------------------------------------------------------------------------------- UTF-8

TEST(Utf8Decode, ValidAndMalformedInput)
{
    constexpr char32_t R = eng::kReplacementCharacter;
    // Expected values follow the rule that a broken sequence gives one replacement for the longest
    // prefix that could still have become valid, and decoding resumes at the next byte. E2 82 at
    // the end is such a prefix and gives one. In E0 80 80 the second byte can't follow E0, so the
    // lead and both continuation bytes fail separately and give three. The stray-byte input is
    // split into two literals because a following b would be read as part of the hex escape, and
    // the embedded zero needs an explicit length of 3.
    const struct
    {
        const char* name;
        std::string input;
        std::u32string expected;
    } cases[] = {
        {"ascii", "Ab1", U"Ab1"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x97", U"\u00E9\u20AC\U0001F697"},
        {"stray continuation byte",
         "a\x80"
         "b",
         {U'a', R, U'b'}},
        {"truncated at the end", "a\xE2\x82", {U'a', R}},
        {"truncated before ascii", "\xF0\x9F\x98x", {R, U'x'}},
        {"overlong two bytes", "\xC0\x80", {R, R}},
        {"overlong three bytes", "\xE0\x80\x80", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"invalid lead bytes", "\xF5\xFF", {R, R}},
        {"embedded zero byte", std::string("a\0b", 3), {U'a', 0, U'b'}},
        {"empty", "", U""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(eng::decodeUtf8(c.input), c.expected) << c.name;
    }
}

// ------------------------------------------------------------------------------- labels

TEST_F(LabelTest, LabelSizeFollowsTextAndFontSize)
{
    // An empty font name selects the default font. No test here releases its labels: they belong
    // to the release pool until TearDown drains it.
    eng::Label* label = eng::Label::create("1", "", 24.0f);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->hasFont());
    const eng::Size one = label->getContentSize();
    EXPECT_GT(one.width, 0.0f);
    EXPECT_NEAR(one.height, label->getFont()->getLineHeight(), 0.01f);

    label->setString("111");
    const eng::Size three = label->getContentSize();
    // Width is the sum of the advances, so three equal digits take three times the width of one,
    // while the height is still that of a single line.
    EXPECT_NEAR(three.width, 3.0f * one.width, 1.0f);
    EXPECT_EQ(three.height, one.height);
    EXPECT_EQ(label->getQuadCount(), 3u);

    // Going from 24 to 48 doubles the metrics, and the text "111" set above must be measured again
    // without another setString.
    label->setFontSize(48.0f);
    EXPECT_EQ(label->getFontSize(), 48.0f);
    EXPECT_NEAR(label->getContentSize().width, 2.0f * three.width, 2.0f);
    EXPECT_NEAR(label->getContentSize().height, 2.0f * three.height, 1.0f);

    // Empty text has no height either: the size is zero both ways, not zero by one line height.
    label->setString("");
    EXPECT_EQ(label->getContentSize(), eng::Size());
    EXPECT_EQ(label->getQuadCount(), 0u);
}

TEST_F(LabelTest, LabelSpacesAdvanceWithoutQuadsAndKerningApplies)
{
    eng::Label* label = eng::Label::create("a b", "", 20.0f);
    ASSERT_TRUE(label->hasFont());
    // Three characters but two quads, as the space just moves the pen.
    EXPECT_EQ(label->getQuadCount(), 2u);

    // DejaVu Sans kerns "AV" tighter than the two letters' advances.
    eng::Font* font = label->getFont();
    ASSERT_TRUE(font->hasKerning());
    // The sum is what "AV" would measure without kerning. The check below asks for at least half a
    // point less, so rounding alone can't satisfy it.
    const float advances = font->getGlyph(U'A').advance + font->getGlyph(U'V').advance;
    label->setString("AV");
    EXPECT_LT(label->getContentSize().width, advances - 0.5f);
}

TEST_F(LabelTest, KerningOfEveryPairHoldsWhateverWasAskedBefore)
{
    // Pairs asked again come from the font's recent pairs; more pairs than it keeps share
    // places there, and none may answer for another. Two sizes of the font, asked in
    // opposite orders, must agree pair by pair (kerning scales with the size).
    eng::Font* small = eng::Label::create("x", "", 20.0f)->getFont();
    // The sizes are 20 and 30, so each kerning value of the large font should be 1.5 times that of
    // the small one. That gives an independent answer to compare with, whatever either font
    // remembers.
    eng::Font* large = eng::Label::create("x", "", 30.0f)->getFont();
    ASSERT_TRUE(small && large);
    // A and V come first on purpose: the check on pair 1 below relies on it. The 23 characters
    // make 529 ordered pairs.
    const std::u32string letters = U"AVTYWLPoeay.,0123456789";
    std::vector<int> indexes;
    for (char32_t c : letters)
    {
        indexes.push_back(small->getGlyph(c).index);
        // Glyph indexes belong to the font file and not to the size, so one list can serve both
        // fonts.
        ASSERT_EQ(large->getGlyph(c).index, indexes.back());
    }
    const size_t n = indexes.size();
    std::vector<float> smallKerning(n * n);
    std::vector<float> largeKerning(n * n);
    // The second round repeats all the questions once the pairs of the first have passed through
    // the recent-pair store, so wrong reuse there would show up as a wrong value.
    for (int round = 0; round < 2; ++round)
    {
        // Pair k is letter k / n followed by letter k % n. With n = 23, k = 25 is row 1, column 2,
        // which is V followed by T.
        for (size_t k = 0; k < n * n; ++k)
        {
            smallKerning[k] = small->getKerning(indexes[k / n], indexes[k % n]);
            // The large font is asked from the last pair to the first: at k = 0 it gets pair 528.
            // A pair that wrongly answers for another would then differ between the two fonts,
            // because their histories differ.
            const size_t back = n * n - 1 - k;
            largeKerning[back] = large->getKerning(indexes[back / n], indexes[back % n]);
        }
        // Pair 1 is row 0, column 1, so A followed by V. It guards against a run in which every
        // value is zero and the comparison below would pass without testing anything.
        EXPECT_LT(smallKerning[1], 0.0f) << "\"AV\" kerns";
        for (size_t k = 0; k < n * n; ++k)
            EXPECT_NEAR(smallKerning[k] * 1.5f, largeKerning[k], 0.01f) << "pair " << k / n << ", " << k % n;
    }
}

TEST_F(LabelTest, LabelLinesBreakAndWrap)
{
    eng::Label* single = eng::Label::create("ab", "", 20.0f);
    eng::Label* two = eng::Label::create("ab\nabab", "", 20.0f);
    ASSERT_TRUE(two->hasFont());
    EXPECT_EQ(two->getLineCount(), 2u);
    // Two lines are exactly two line heights, with no extra gap between them, and the width is
    // that of the longest line: "abab" is twice "ab".
    EXPECT_NEAR(two->getContentSize().height, 2.0f * single->getContentSize().height, 0.01f);
    EXPECT_NEAR(two->getContentSize().width, 2.0f * single->getContentSize().width, 1.0f);
    // A trailing newline starts an empty line.
    EXPECT_EQ(eng::Label::create("ab\n", "", 20.0f)->getLineCount(), 2u);

    // Wrapping at spaces: the box holds "word word" but not three words.
    const float twoWords = eng::Label::create("word word", "", 20.0f)->getContentSize().width;
    // One extra point keeps rounding from pushing the second word out. The height of 0 leaves the
    // number of lines free.
    eng::Label* wrapped = eng::Label::create("word word word", "", 20.0f, eng::Size(twoWords + 1.0f, 0.0f),
                                             eng::TextAlignment::Left);
    EXPECT_EQ(wrapped->getLineCount(), 2u);
    // With a box width given, the content size reports the box and not the longest line in it.
    EXPECT_EQ(wrapped->getContentSize().width, twoWords + 1.0f);
    // Three words of four letters give 12 quads; neither the spaces nor the line break adds one.
    EXPECT_EQ(wrapped->getQuadCount(), 12u);

    // A word longer than the box breaks inside it, never leaving a line empty.
    const float oneLetter = eng::Label::create("m", "", 20.0f)->getContentSize().width;
    // The box is 2.5 letters wide, so two letters fit on a line and four letters need two lines.
    eng::Label* narrow =
        eng::Label::create("mmmm", "", 20.0f, eng::Size(oneLetter * 2.5f, 0.0f), eng::TextAlignment::Left);
    EXPECT_EQ(narrow->getLineCount(), 2u);
    EXPECT_EQ(narrow->getQuadCount(), 4u);
    // At one point wide the box is narrower than any letter. A line must still take at least one,
    // otherwise breaking would never advance; two letters therefore give two lines.
    eng::Label* tiny = eng::Label::create("mm", "", 20.0f, eng::Size(1.0f, 0.0f), eng::TextAlignment::Left);
    EXPECT_EQ(tiny->getLineCount(), 2u);
}

TEST_F(LabelTest, LabelAlignmentPlacesLinesInTheBox)
{
    const struct
    {
        eng::TextAlignment alignment;
        float expectedLeftGap; // fraction of the free width left of the text
    } cases[] = {{eng::TextAlignment::Left, 0.0f},
                 {eng::TextAlignment::Center, 0.5f},
                 {eng::TextAlignment::Right, 1.0f}};
    // The natural width, measured without a box, is what leaves the free width. If it were 9, then
    // 191 points would be free in the 200-point box, and centred text would start at 95.5.
    const float textWidth = eng::Label::create("I", "", 30.0f)->getContentSize().width;
    for (const auto& c : cases)
    {
        eng::Label* label = eng::Label::create("I", "", 30.0f, eng::Size(200.0f, 100.0f), c.alignment);
        EXPECT_EQ(label->getContentSize(), eng::Size(200.0f, 100.0f));
        RecordingRenderer renderer;
        // Drawing with the identity transform yields node-space vertices, where x = 0 is the left
        // edge of the box and y = 100 its top.
        label->draw(renderer, eng::AffineTransform::identity());
        ASSERT_EQ(renderer.calls.size(), 1u);
        const float left = renderer.calls[0].vertices[0].x;
        // The tolerance leaves room for the blank margin a glyph has beside its ink, which shifts
        // the quad's edge away from the pen position.
        EXPECT_NEAR(left, c.expectedLeftGap * (200.0f - textWidth), 3.0f) << static_cast<int>(c.alignment);
        // The first line sits at the top of the box.
        EXPECT_GT(renderer.calls[0].vertices[2].y, 100.0f - label->getFont()->getLineHeight());
    }
}

TEST_F(LabelTest, LabelDrawsOneBatchFromTheGlyphAtlas)
{
    eng::Label* label = eng::Label::create("Hi!", "", 32.0f);
    label->setColor(eng::Color3B{10, 20, 30});
    label->setOpacity(128);
    RecordingRenderer renderer;
    eng::AffineTransform moved;
    moved.tx = 100.0f;
    moved.ty = 50.0f;
    // draw takes the finished transform, so the shift of (100, 50) must appear in the recorded
    // vertices, and the label's own position plays no part.
    label->draw(renderer, moved);

    ASSERT_EQ(renderer.calls.size(), 1u);
    const auto& call = renderer.calls[0];
    ASSERT_EQ(call.vertices.size(), 3u * 4u);
    eng::Texture2D* atlas = label->getFont()->getAtlas();
    EXPECT_EQ(call.texture, atlas);
    const auto& pixels = atlas->getPixels();
    for (size_t q = 0; q < 3; ++q)
    {
        // Vertices 0 and 3 are opposite corners, so together they give the quad's whole extent on
        // screen and in the atlas.
        const Vertex& bottomLeft = call.vertices[q * 4];
        const Vertex& topRight = call.vertices[q * 4 + 3];
        // The small margins allow a glyph's quad to start slightly left of the pen or below the
        // line box.
        EXPECT_GE(bottomLeft.x, 100.0f - 2.0f);
        EXPECT_GE(bottomLeft.y, 50.0f - 1.0f);
        EXPECT_LT(bottomLeft.x, topRight.x);
        EXPECT_LT(bottomLeft.y, topRight.y);
        // The label's opacity travels as the alpha of the vertex colour, next to the unchanged
        // colour values.
        EXPECT_TRUE(bottomLeft.color == (eng::Color4B{10, 20, 30, 128}));
        // The atlas area the quad shows holds ink.
        const int x0 = static_cast<int>(bottomLeft.u * static_cast<float>(atlas->getPixelsWide()));
        const int x1 = static_cast<int>(topRight.u * static_cast<float>(atlas->getPixelsWide()));
        // Atlas rows run downwards while y on screen runs upwards, so the top corner has the
        // smaller v and supplies the first row. Swapping y0 and y1 would make the loop below run
        // zero times.
        const int y0 = static_cast<int>(topRight.v * static_cast<float>(atlas->getPixelsHigh()));
        const int y1 = static_cast<int>(bottomLeft.v * static_cast<float>(atlas->getPixelsHigh()));
        int ink = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                // Pixels are four bytes each with alpha last. In an atlas 256 wide, pixel x = 5, y
                // = 2 has its alpha at (2 * 256 + 5) * 4 + 3 = 2071. Anything above 128 counts as
                // ink.
                ink += pixels[(static_cast<size_t>(y) * atlas->getPixelsWide() + x) * 4 + 3] > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 10) << "quad " << q;
    }
}

TEST_F(LabelTest, UnchangedTextIsNotLaidOutAgainAndGlyphsAreReused)
{
    eng::Label* label = eng::Label::create("00:00", "", 22.0f);
    // Layout is put off until somebody reads the label, so this read makes sure the first one is
    // finished before the counter is noted.
    label->getContentSize();
    const size_t layouts = label->getLayoutCount();
    // Setting the text the label already has must not mark it as changed, or the read after it
    // would add a layout.
    label->setString("00:00");
    label->getContentSize();
    EXPECT_EQ(label->getLayoutCount(), layouts);

    eng::Font* font = label->getFont();
    eng::Texture2D* atlas = font->getAtlas();
    // The texts run from "1:00" to "10:00", each differs from the one before it, and each is read
    // once, which makes ten layouts. Along the way all ten digits and the colon get baked.
    for (int i = 1; i <= 10; ++i)
    {
        label->setString(std::to_string(i) + ":00");
        label->getContentSize();
    }
    EXPECT_EQ(label->getLayoutCount(), layouts + 10);
    const size_t baked = font->getBakedGlyphCount();
    // These texts are new strings made of characters the font has already baked, so they cost
    // layouts but no new glyphs.
    for (int i = 10; i >= 1; --i)
    {
        label->setString("0" + std::to_string(i) + ":00");
        label->getContentSize();
    }
    EXPECT_EQ(font->getBakedGlyphCount(), baked);
    // The atlas must also still be the same object, since labels and batches refer to it by
    // pointer.
    EXPECT_EQ(font->getAtlas(), atlas);

    // Labels of the same font and size share it.
    EXPECT_EQ(eng::Label::create("x", "", 22.0f)->getFont(), font);
    // The size is part of what identifies a font: one point more gives a different Font object.
    EXPECT_NE(eng::Label::create("x", "", 23.0f)->getFont(), font);
}

/// What a reader of a label's laid-out state sees, as numbers to compare.
using LabelReading = std::vector<float>;

/// The glyphs a label draws inside a parent, as world positions and atlas coordinates.
LabelReading drawnGlyphs(eng::Label* label)
{
    RecordingRenderer renderer;
    // visit applies the label's own position, which a direct draw would leave out, so a label
    // placed wrongly gives a different reading too.
    label->visit(renderer, eng::AffineTransform::identity());
    LabelReading out;
    for (const auto& call : renderer.calls)
    {
        for (const Vertex& v : call.vertices)
        {
            // Colour is left out, as the readings are compared for layout alone.
            out.insert(out.end(), {v.x, v.y, v.u, v.v});
        }
    }
    return out;
}

TEST_F(LabelTest, EveryReaderSeesTheLayoutOfTheLatestChange)
{
    // Each change is made to a label that was laid out before it, then the reader is the
    // first to look: it must see what a label made with the final settings shows.
    struct Settings
    {
        // The defaults describe the label before a change. Each row below names just the settings
        // that its change should leave different, so a change that disturbs another setting fails
        // as well.
        std::string text = "12:34";
        float fontSize = 20.0f;
        eng::Size dimensions = eng::Size();
        eng::TextAlignment alignment = eng::TextAlignment::Left;
    };
    const struct
    {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing. A new row must
        // keep to that, or it won't convert.
        void (*apply)(eng::Label*);
        Settings result;
    } changes[] = {
        {"text", [](eng::Label* l) { l->setString("1:02:03 best"); }, {.text = "1:02:03 best"}},
        {"font size", [](eng::Label* l) { l->setFontSize(31.0f); }, {.fontSize = 31.0f}},
        {"dimensions", [](eng::Label* l) { l->setDimensions(eng::Size(40.0f, 0.0f)); },
         {.dimensions = eng::Size(40.0f, 0.0f)}},
        {"alignment",
         [](eng::Label* l)
         {
             l->setDimensions(eng::Size(150.0f, 60.0f));
             // This read settles the new dimensions first, so that the alignment is the one change
             // still pending when the reader looks.
             l->getContentSize();
             l->setHorizontalAlignment(eng::TextAlignment::Right);
         },
         {.dimensions = eng::Size(150.0f, 60.0f), .alignment = eng::TextAlignment::Right}},
        {"translation", [](eng::Label* l) { l->showTranslation("Bestzeit 9", "best 9", 26.0f, 20.0f); },
         {.text = "Bestzeit 9", .fontSize = 26.0f}},
    };
    const struct
    {
        const char* name;
        LabelReading (*read)(eng::Label*);
    } readers[] = {
        {"content size",
         [](eng::Label* l) { return LabelReading{l->getContentSize().width, l->getContentSize().height}; }},
        {"anchor in points",
         [](eng::Label* l)
         {
             // Anchor in points is the anchor fraction times the content size, so it goes stale
             // whenever the size does, even though the fraction itself hasn't changed.
             const Vec2 a = l->getAnchorPointInPoints();
             return LabelReading{a.x, a.y};
         }},
        {"bounding box",
         [](eng::Label* l)
         {
             const eng::Rect r = l->boundingBox();
             return LabelReading{r.origin.x, r.origin.y, r.size.width, r.size.height};
         }},
        {"world placement",
         [](eng::Label* l)
         {
             // The label's origin lies at its position minus the anchor offset, so a stale size
             // can shift this point while the position stays the same.
             const Vec2 p = l->convertToWorldSpace(Vec2());
             return LabelReading{p.x, p.y};
         }},
        {"hit test",
         [](eng::Label* l)
         {
             // Taps along two rows across the label: which of them land on it.
             LabelReading hits;
             for (float y : {200.0f, 212.0f})
             {
                 // Each row has 51 taps, from x = 200 to 400 in steps of 4, centred on the label's
                 // position at 300. An old width flips some of the outer answers.
                 for (float x = 200.0f; x <= 400.0f; x += 4.0f)
                 {
                     hits.push_back(l->hitTest(Vec2(x, y)) ? 1.0f : 0.0f);
                 }
             }
             return hits;
         }},
        {"line and quad counts",
         [](eng::Label* l)
         { return LabelReading{static_cast<float>(l->getLineCount()), static_cast<float>(l->getQuadCount())}; }},
        {"drawn glyphs", drawnGlyphs},
    };
    auto make = [](const Settings& s)
    {
        // Both the label under test and the one it is compared with come from here, so they differ
        // in history and not in set-up.
        eng::Label* label = eng::Label::create(s.text, "", s.fontSize, s.dimensions, s.alignment);
        label->setPosition(300.0f, 200.0f);
        return label;
    };
    for (const auto& change : changes)
    {
        // Five changes times seven readers make 35 pairs, each with a label of its own. Sharing
        // one would let the first reader refresh the layout and hide a reader that forgets to.
        for (const auto& reader : readers)
        {
            eng::Label* label = make(Settings{});
            // Drawing and measuring fill whatever the label remembers. Without this the label
            // would never have been laid out, and no reader could catch an outdated result.
            drawnGlyphs(label);
            label->getContentSize();
            change.apply(label);
            const LabelReading seen = reader.read(label);
            // The reference label has the final settings from the start. Both use the same cached
            // font and the same arithmetic, which is why the numbers are compared exactly and
            // without a tolerance.
            const LabelReading expected = reader.read(make(change.result));
            EXPECT_EQ(seen, expected) << change.name << ", read by " << reader.name;
        }
    }
}

TEST_F(LabelTest, TextChangedBetweenDrawsIsLaidOutOnceAndUndrawnTextNever)
{
    eng::Label* label = eng::Label::create("00:00", "", 22.0f);
    drawnGlyphs(label);
    const size_t layouts = label->getLayoutCount();
    // A frame that draws nothing: the clock, distance and best texts change, nothing is laid out.
    for (int i = 0; i < 30; ++i)
    {
        // Thirty different texts, "00:10" to "00:39", and none of them read or drawn. setString
        // may note that a layout is due but must not perform it.
        label->setString("00:" + std::to_string(10 + i));
    }
    EXPECT_EQ(label->getLayoutCount(), layouts);
    // Set twice, then drawn: one layout, of the last text.
    label->setString("07:00");
    label->setString("07:01");
    const LabelReading drawn = drawnGlyphs(label);
    EXPECT_EQ(label->getLayoutCount(), layouts + 1);
    // The count alone would also pass if the single layout had used "07:00", so the drawn glyphs
    // are compared with those of a new label that shows "07:01".
    EXPECT_EQ(drawn, drawnGlyphs(eng::Label::create("07:01", "", 22.0f)));
    // Drawn and measured again unchanged: nothing more.
    drawnGlyphs(label);
    label->getContentSize();
    EXPECT_EQ(label->getLayoutCount(), layouts + 1);
}

TEST_F(LabelTest, ASizeSetFromOutsideHoldsUntilTheTextChanges)
{
    eng::Label* label = eng::Label::create("abc", "", 22.0f);
    // This leaves a layout pending when the size is set. The pending layout must not replace the
    // outside size later, neither when the size is read nor when the label is drawn.
    label->setString("abcdef");
    label->setContentSize(eng::Size(10.0f, 5.0f));
    EXPECT_EQ(label->getContentSize(), eng::Size(10.0f, 5.0f));
    drawnGlyphs(label);
    EXPECT_EQ(label->getContentSize(), eng::Size(10.0f, 5.0f));
    // New text ends the outside size: the label measures itself again and agrees with a new label
    // for "ab".
    label->setString("ab");
    EXPECT_EQ(label->getContentSize(), eng::Label::create("ab", "", 22.0f)->getContentSize());
}

TEST_F(LabelTest, AtlasGrowthKeepsBakedGlyphs)
{
    // A size of 60 makes the glyphs big, so the Cyrillic letters below need more room than the
    // atlas starts with.
    eng::Font* font = eng::FontCache::getInstance()->getFont(eng::FontCache::getDefaultFontPath(), 60.0f);
    ASSERT_NE(font, nullptr);
    // A copy, not a reference, so the old atlas position is still there to compare after many more
    // glyphs have been baked.
    const eng::Glyph first = font->getGlyph(U'A');
    ASSERT_GT(first.width, 0);
    // Collects the alpha values inside a glyph's atlas rectangle. It asks the font for the atlas
    // on each call, because growing may change the atlas and its pixels between the two readings.
    auto inkOf = [&](const eng::Glyph& glyph)
    {
        const auto& pixels = font->getAtlas()->getPixels();
        const int width = font->getAtlas()->getPixelsWide();
        std::vector<uint8_t> ink;
        for (int y = glyph.atlasY; y < glyph.atlasY + glyph.height; ++y)
        {
            for (int x = glyph.atlasX; x < glyph.atlasX + glyph.width; ++x)
            {
                ink.push_back(pixels[(static_cast<size_t>(y) * width + x) * 4 + 3]);
            }
        }
        return ink;
    };
    const std::vector<uint8_t> before = inkOf(first);
    const int height = font->getAtlasHeight();
    // 160 code points are requested, and asking for a glyph is enough to bake it; no label is
    // needed.
    for (char32_t c = 0x400; c < 0x4A0; ++c) // Cyrillic
    {
        font->getGlyph(c);
    }
    EXPECT_GT(font->getAtlasHeight(), height);
    EXPECT_EQ(font->getAtlas()->getPixelsHigh(), font->getAtlasHeight());
    const eng::Glyph again = font->getGlyph(U'A');
    // The old rectangle has to stay valid in pixels: same corner and, below, the same ink. A label
    // laid out earlier still counts on that place.
    EXPECT_EQ(again.atlasX, first.atlasX);
    EXPECT_EQ(again.atlasY, first.atlasY);
    EXPECT_EQ(inkOf(again), before);
}

TEST_F(LabelTest, FontNamesFallBackToTheDefaultFont)
{
    eng::Label* defaultFont = eng::Label::create("Fallback", "", 24.0f);
    // No font file answers to this name, so the label gets the very Font object of the default
    // font and not merely one that looks alike.
    eng::Label* systemName = eng::Label::create("Fallback", "Helvetica-Bold", 24.0f);
    ASSERT_TRUE(systemName->hasFont());
    EXPECT_EQ(systemName->getFont(), defaultFont->getFont());
    // The requested name is kept although another font is drawn, so reading it back doesn't reveal
    // the fallback.
    EXPECT_EQ(systemName->getFontName(), "Helvetica-Bold");

    // A font file name goes through the search paths.
    const testsupport::ScopedSearchPaths keepSearchPaths;
    // The serif file is looked for beside the default font, so its folder has to be on the search
    // path before the label is created with a bare file name.
    eng::FileUtils::getInstance()->addSearchPath(
        std::filesystem::path(eng::FontCache::getDefaultFontPath()).parent_path().string());
    eng::Label* serif = eng::Label::create("Fallback", "DejaVuSerif.ttf", 24.0f);
    ASSERT_TRUE(serif->hasFont());
    EXPECT_NE(serif->getFont(), defaultFont->getFont());
    // A different Font pointer could still hold the same letter shapes; a different width shows
    // that the serif file was really used.
    EXPECT_NE(serif->getContentSize().width, defaultFont->getContentSize().width);

    // The localisation pass: translated text, 0.8 of the size, platform font.
    serif->setString("Repli");
    // 24 times 0.8 is 19.2. The expected label below repeats the multiplication in the same float
    // arithmetic, so that both ask the cache for exactly the same size.
    serif->setFontSize(serif->getFontSize() * 0.8f);
    serif->setFontName("");
    EXPECT_EQ(serif->getFont(), eng::Label::create("", "", 24.0f * 0.8f)->getFont());
    EXPECT_EQ(serif->getString(), "Repli");
}

TEST_F(LabelTest, MissingOrDamagedFontDrawsNothingButKeepsItsText)
{
    std::vector<uint8_t> truncated = defaultFontBytes();
    ASSERT_GT(truncated.size(), 4096u);
    // The first 4096 bytes keep the header and table directory, which go on naming tables that now
    // lie past the end of the file.
    truncated.resize(4096);
    std::vector<uint8_t> badDirectory = defaultFontBytes();
    // Bytes 4 and 5 hold the table count with the high byte first. At 0xFFFF that claims 65535
    // records of 16 bytes, or 1,048,560 bytes of directory.
    badDirectory[4] = 0xFF; // table count far past the file
    badDirectory[5] = 0xFF;
    const struct
    {
        const char* name;
        std::string path;
        const char* logged;
    } cases[] = {
        {"missing file", "/nonexistent/dir/missing.ttf", "missing.ttf"},
        {"not a font", writeTempFile("garbage.ttf", std::vector<uint8_t>(2000, 0x5A)), "damaged"},
        {"truncated", writeTempFile("truncated.ttf", truncated), "damaged"},
        {"bad table directory", writeTempFile("directory.ttf", badDirectory), "damaged"},
        {"empty file", writeTempFile("empty.ttf", {}), "empty.ttf"},
    };
    for (const auto& c : cases)
    {
        // A new capture per case, opened before the label is created because that is when the font
        // is loaded. One case's message can't satisfy another's check.
        LogCapture capture;
        eng::Label* label = eng::Label::create("Score 12", c.path, 24.0f);
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_FALSE(label->hasFont()) << c.name;
        EXPECT_EQ(label->getString(), "Score 12") << c.name;
        EXPECT_EQ(label->getContentSize(), eng::Size()) << c.name;
        EXPECT_TRUE(capture.saw(c.logged)) << c.name;
        // Text changed while there is no font must be stored as well, since the label has to show
        // it once a usable font arrives.
        label->setString("Score 13");
        EXPECT_EQ(label->getString(), "Score 13");
        RecordingRenderer renderer;
        label->draw(renderer, eng::AffineTransform::identity());
        EXPECT_TRUE(renderer.calls.empty()) << c.name;

        // Switching to a good font brings the text back.
        label->setFontName("");
        EXPECT_TRUE(label->hasFont()) << c.name;
        EXPECT_GT(label->getContentSize().width, 0.0f) << c.name;
    }
}

TEST_F(LabelTest, DamagedGlyphOutlinesAreBlankInsteadOfReadPastTheirData)
{
    // Every outline byte 0xFF: each glyph claims to be a composite of parts that do not exist
    // and never ends.
    std::vector<uint8_t> bytes = defaultFontBytes();
    ASSERT_GT(bytes.size(), 12u);
    // Font files store numbers with the high byte first, so the bytes 0x01 0x0C read as 268. The
    // 32-bit reader below joins two such halves.
    auto u16 = [&](size_t at) { return static_cast<size_t>((bytes[at] << 8) | bytes[at + 1]); };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    bool found = false;
    // Walks the table directory. The table count is at byte 4 and the 16-byte records start at
    // byte 12, each holding a four-letter tag, a checksum, an offset and a length.
    for (size_t i = 0; i < u16(4); ++i)
    {
        // For i = 2 the record starts at 44, which puts the table's offset at 52 and its length at
        // 56.
        const size_t record = 12 + 16 * i;
        // Tags have no terminating zero, so the length of 4 must be given.
        if (std::string(reinterpret_cast<const char*>(&bytes[record]), 4) == "glyf")
        {
            // Overwrites the outline data alone. The directory and the metrics stay valid, so the
            // font still loads and the damage first matters when a glyph is baked. Read as a
            // signed number, 0xFFFF is a contour count of -1, which marks a composite glyph.
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(u32(record + 8)), u32(record + 12), 0xFF);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    LogCapture capture;
    eng::Label* label = eng::Label::create("AB", writeTempFile("outlines.ttf", bytes), 24.0f);
    ASSERT_TRUE(label->hasFont());
    EXPECT_EQ(label->getQuadCount(), 0u);
    EXPECT_GT(label->getContentSize().width, 0.0f); // the advances are intact
    EXPECT_TRUE(capture.saw("damaged glyph"));
}

TEST_F(LabelTest, InvalidUtf8InALabelDrawsReplacementGlyphs)
{
    eng::Label* label = eng::Label::create("a\xFF\xC3", "", 20.0f);
    ASSERT_TRUE(label->hasFont());
    // FF can't start a sequence and C3 lacks its second byte, so each becomes one replacement
    // glyph beside the a: three quads.
    EXPECT_EQ(label->getQuadCount(), 3u);
    // Decoding is for display; the stored string keeps its original bytes.
    EXPECT_EQ(label->getString(), "a\xFF\xC3");
}

// ------------------------------------------------------------------------------- progress

class ProgressTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opaque white, 100 by 20 pixels at four bytes each, so 8000 bytes. The unequal sides make
        // a mix-up of width and height visible in the expected numbers.
        m_texture = eng::Texture2D::createWithPixels(std::vector<uint8_t>(100 * 20 * 4, 255), 100, 20);
        ASSERT_NE(m_texture, nullptr);
        // The fixture holds its own reference until TearDown, because m_texture is compared after
        // displays have been created and drawn. The release there must match this retain.
        m_texture->retain();
    }
    void TearDown() override
    {
        m_texture->release();
        eng::ReleasePool::getInstance()->drain();
    }

    /// The quads a display draws, in node space.
    std::vector<Vertex> drawn(eng::ProgressTimer* timer)
    {
        RecordingRenderer renderer;
        timer->draw(renderer, eng::AffineTransform::identity());
        // A display draws at most one batch, and none when there is nothing to show. An empty
        // result therefore means no draw call at all.
        EXPECT_LE(renderer.calls.size(), 1u);
        if (renderer.calls.empty())
        {
            return {};
        }
        EXPECT_EQ(renderer.calls[0].texture, m_texture);
        return renderer.calls[0].vertices;
    }

    /// Total area of the triangles (a, b, c) and (c, b, d) of every quad.
    static float area(const std::vector<Vertex>& v)
    {
        // Half the cross product of two sides, made positive so that the winding order doesn't
        // matter. A full quad of 100 by 20 gives two triangles of 1000 each. Overlapping triangles
        // would count twice, so a sweep that covers an area more than once shows as too large.
        auto triangle = [](const Vertex& a, const Vertex& b, const Vertex& c)
        { return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f; };
        float sum = 0.0f;
        for (size_t i = 0; i + 3 < v.size(); i += 4)
        {
            // The two triangles share the edge between vertices 1 and 2, which matches the corner
            // order of a drawn quad.
            sum += triangle(v[i], v[i + 1], v[i + 2]) + triangle(v[i + 2], v[i + 1], v[i + 3]);
        }
        return sum;
    }

    eng::Texture2D* m_texture = nullptr;
};

TEST_F(ProgressTimerTest, LeftFillingBarGeometry)
{
    eng::ProgressTimer* bar = eng::ProgressTimer::create(eng::Sprite::createWithTexture(m_texture));
    ASSERT_NE(bar, nullptr);
    bar->setType(eng::ProgressTimer::Type::Bar);
    // The midpoint is the place the bar grows from, here the left edge. The change rate then lets
    // the width alone follow the percentage while the height stays full.
    bar->setMidpoint(Vec2(0.0f, 0.5f));
    bar->setBarChangeRate(Vec2(1.0f, 0.0f));
    bar->setPercentage(0.0f);
    EXPECT_EQ(bar->getContentSize(), eng::Size(100.0f, 20.0f));
    EXPECT_TRUE(drawn(bar).empty());

    // The last two rows check the limits: 250 is treated as 100, and -5 as 0, which draws nothing.
    const struct
    {
        float percentage;
        float right;
    } cases[] = {{50.0f, 50.0f}, {100.0f, 100.0f}, {250.0f, 100.0f}, {-5.0f, 0.0f}};
    for (const auto& c : cases)
    {
        bar->setPercentage(c.percentage);
        const std::vector<Vertex> v = drawn(bar);
        if (c.right == 0.0f)
        {
            EXPECT_TRUE(v.empty()) << c.percentage;
            EXPECT_EQ(bar->getPercentage(), 0.0f);
            continue;
        }
        ASSERT_EQ(v.size(), 4u) << c.percentage;
        // bottom left, bottom right, top left, top right; the full height always.
        EXPECT_FLOAT_EQ(v[0].x, 0.0f);
        EXPECT_FLOAT_EQ(v[0].y, 0.0f);
        EXPECT_FLOAT_EQ(v[1].x, c.right);
        EXPECT_FLOAT_EQ(v[3].x, c.right);
        EXPECT_FLOAT_EQ(v[3].y, 20.0f);
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        // The texture is cut off and not squeezed: at 50 percent the right edge shows u = 0.5, so
        // the visible half of the picture keeps its scale.
        EXPECT_FLOAT_EQ(v[1].u, c.right / 100.0f);
        EXPECT_FLOAT_EQ(v[0].v, 1.0f); // bottom of the picture
        EXPECT_FLOAT_EQ(v[2].v, 0.0f);
    }
}

TEST_F(ProgressTimerTest, BarGrowsFromItsMidpoint)
{
    eng::ProgressTimer* bar = eng::ProgressTimer::create(eng::Sprite::createWithTexture(m_texture));
    bar->setType(eng::ProgressTimer::Type::Bar);
    bar->setBarChangeRate(Vec2(1.0f, 0.0f));
    bar->setPercentage(40.0f);
    // At 40 percent the bar is 40 wide and the remaining 60 are split by the midpoint. Midpoint 1
    // puts all 60 on the left, giving 60 to 100; midpoint 0.5 puts 30 on each side, giving 30 to
    // 70.
    const struct
    {
        float midpoint;
        float left, right;
    } cases[] = {{1.0f, 60.0f, 100.0f}, {0.5f, 30.0f, 70.0f}};
    for (const auto& c : cases)
    {
        // Moving the midpoint after the percentage was set has to rebuild the geometry, as nothing
        // else changes between the two cases.
        bar->setMidpoint(Vec2(c.midpoint, 0.5f));
        const std::vector<Vertex> v = drawn(bar);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.midpoint;
        EXPECT_FLOAT_EQ(v[1].x, c.right) << c.midpoint;
    }
}

TEST_F(ProgressTimerTest, RadialSweepCoversItsShareOfThePicture)
{
    eng::ProgressTimer* radial = eng::ProgressTimer::create(eng::Sprite::createWithTexture(m_texture));
    // No setType call here: a new display is radial by default, and the rest of the test depends
    // on it.
    ASSERT_EQ(radial->getType(), eng::ProgressTimer::Type::Radial);
    const float full = 100.0f * 20.0f;
    // Angle and area agree at quarter turns but not in between, as the picture isn't square. A
    // quarter is 50 by 10, or 500 of 2000, whereas a turn of 45 degrees would cover a triangle of
    // just 50 and not an eighth, 250.
    for (float percentage : {25.0f, 50.0f, 100.0f})
    {
        radial->setPercentage(percentage);
        EXPECT_NEAR(area(drawn(radial)), full * percentage / 100.0f, 0.5f) << percentage;
    }
    // The first quarter is the top right one (clockwise from twelve o'clock); reversed, the top left.
    for (bool reverse : {false, true})
    {
        radial->setReverseDirection(reverse);
        radial->setPercentage(25.0f);
        for (const Vertex& vertex : drawn(radial))
        {
            // The picture's centre is (50, 10), so y of at least 10 means the upper half, and x
            // then tells the right quarter from the left one.
            EXPECT_GE(vertex.y, 10.0f - 1e-3f);
            if (reverse)
            {
                EXPECT_LE(vertex.x, 50.0f + 1e-3f);
            }
            else
            {
                EXPECT_GE(vertex.x, 50.0f - 1e-3f);
            }
        }
    }
}

// ------------------------------------------------------------------------------- particles

class ParticleEmitterTest : public ::testing::Test
{
protected:
    void TearDown() override { eng::ReleasePool::getInstance()->drain(); }

    static void run(eng::ParticleEmitter* emitter, float seconds, float dt = 1.0f / 60.0f)
    {
        // The small slack absorbs rounding in the summed dt. Without it a sum that ends just below
        // the target would add another frame; half a second at 1/60 is 30 updates.
        for (float t = 0.0f; t < seconds - 1e-5f; t += dt)
        {
            emitter->update(dt);
        }
    }

    /// The centres of the drawn particles in world space.
    static std::vector<Vec2> drawnCentres(eng::Node* node)
    {
        RecordingRenderer renderer;
        // Visiting the given node applies the transforms of the nodes below it, so centres come
        // out in world space even if the emitter is a child.
        node->visit(renderer, eng::AffineTransform::identity());
        std::vector<Vec2> centres;
        for (const auto& call : renderer.calls)
        {
            for (size_t i = 0; i + 3 < call.vertices.size(); i += 4)
            {
                // Vertices 0 and 3 are opposite corners, so their average is the middle of the
                // quad even when it is rotated.
                centres.emplace_back((call.vertices[i].x + call.vertices[i + 3].x) * 0.5f,
                                     (call.vertices[i].y + call.vertices[i + 3].y) * 0.5f);
            }
        }
        return centres;
    }

    static eng::ParticleConfig still()
    {
        // The particles don't move by themselves, so any change of place comes from the emitter or
        // its parent. Their life of 5 seconds outlasts the runs in these tests, so the count
        // equals the number emitted.
        eng::ParticleConfig config;
        config.speed = 0.0f;
        config.emissionRate = 10.0f;
        config.life = 5.0f;
        return config;
    }
};

TEST_F(ParticleEmitterTest, CountFollowsRateTimesLife)
{
    eng::ParticleConfig config;
    config.emissionRate = 60.0f;
    config.life = 0.5f;
    config.lifeVariance = 0.1f;
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    // Three seconds are several lifetimes, so births and deaths balance at about 60 * 0.5 = 30.
    // The longest life of 0.6 seconds gives 36, which is why the automatic limit may reach 37.
    run(emitter, 3.0f);
    EXPECT_GE(emitter->getParticleCount(), 25u);
    EXPECT_LE(emitter->getParticleCount(), emitter->getMaxParticles());
    EXPECT_LE(emitter->getMaxParticles(), 37u);

    // An explicit limit caps the count.
    config.maxParticles = 5;
    // The new limit is set on an emitter that already holds more than five particles, so it is
    // reset before counting again.
    emitter->setConfig(config);
    emitter->resetSystem();
    run(emitter, 1.0f);
    EXPECT_EQ(emitter->getParticleCount(), 5u);
}

TEST_F(ParticleEmitterTest, DurationEndsEmission)
{
    eng::ParticleConfig config = still();
    config.duration = 1.0f;
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    run(emitter, 0.5f);
    EXPECT_TRUE(emitter->isActive());
    run(emitter, 2.5f);
    EXPECT_FALSE(emitter->isActive());
    // Ten per second for one second gives ten, and one either way is allowed for how frames line
    // up with the end of the duration.
    EXPECT_NEAR(static_cast<double>(emitter->getParticleCount()), 10.0, 1.0);
    // Emission has ended, but the oldest particle is about 3 seconds old and lives for 5. Finished
    // means no emission and no particles left.
    EXPECT_FALSE(emitter->isFinished());

    emitter->resetSystem();
    EXPECT_EQ(emitter->getParticleCount(), 0u);
    EXPECT_TRUE(emitter->isActive());
    // Stopped right after a reset, the emitter has nothing alive, so it counts as finished without
    // having emitted anything.
    emitter->stopSystem();
    run(emitter, 1.0f);
    EXPECT_EQ(emitter->getParticleCount(), 0u);
    EXPECT_TRUE(emitter->isFinished());
}

TEST_F(ParticleEmitterTest, AParticleMovesAndShrinksAsFrameByFrameStepsWouldHaveIt)
{
    // One particle thrown up under gravity, stepped by hand alongside: frames of two
    // lengths, then a change of gravity half way through its flight.
    eng::ParticleConfig config;
    config.emissionRate = 60.0f;
    config.duration = 1.0f / 60.0f; // one particle, on the first frame
    config.life = 3.0f;
    config.speed = 200.0f;
    config.angle = 90.0f;
    config.gravity = Vec2(0.0f, -300.0f);
    config.startSize = 12.0f;
    config.endSize = 0.0f;
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    emitter->update(1.0f / 60.0f);
    ASSERT_EQ(emitter->getParticleCount(), 1u);
    // The reference starts from where the emitter put the particle. The particle was born in that
    // first update and hasn't aged yet, so age starts at 0 and the velocity is the full launch
    // speed, straight up.
    Vec2 position = emitter->getParticlePosition(0);
    Vec2 velocity(0.0f, 200.0f);
    float age = 0.0f;

    struct Stretch
    {
        int frames;
        float dt;
        float gravityY;
    };
    // The stretches last 20/60, 10/30 and 15/60 of a second, about 0.917 in all, well inside the
    // life of 3 seconds.
    const Stretch stretches[] = {{20, 1.0f / 60.0f, -300.0f}, {10, 1.0f / 30.0f, -300.0f}, {15, 1.0f / 60.0f, -100.0f}};
    for (const Stretch& stretch : stretches)
    {
        if (stretch.gravityY != config.gravity.y)
        {
            config.gravity.y = stretch.gravityY;
            // The config is replaced while the particle is in flight. The path already flown must
            // stay as it was, and the new gravity applies from here on.
            emitter->setConfig(config);
        }
        for (int frame = 0; frame < stretch.frames; ++frame)
        {
            emitter->update(stretch.dt);
            // Velocity is updated before position, and the order matters. Moving first would
            // differ by gravity * dt * dt in each frame, 300 / 3600 or about 0.083 points, far
            // more than the tolerance of 0.01.
            velocity += config.gravity * stretch.dt;
            position += velocity * stretch.dt;
            age += stretch.dt;
        }
        const Vec2 shown = emitter->getParticlePosition(0);
        EXPECT_NEAR(shown.x, position.x, 0.01f);
        EXPECT_NEAR(shown.y, position.y, 0.01f) << "after " << age << " s";
    }

    RecordingRenderer renderer;
    emitter->visit(renderer, eng::AffineTransform::identity());
    ASSERT_EQ(renderer.calls.size(), 1u);
    const auto& quad = renderer.calls[0].vertices;
    // Size falls in a straight line from 12 to 0 over the life. At an age of 0.917 of 3 seconds it
    // is 12 * (1 - 0.306), about 8.33.
    EXPECT_NEAR(quad[1].x - quad[0].x, 12.0f * (1.0f - age / 3.0f), 0.01f);
    EXPECT_NEAR((quad[0].y + quad[3].y) * 0.5f, position.y, 0.01f);
}

TEST_F(ParticleEmitterTest, FreeParticlesStayWhereEmittedRelativeOnesFollow)
{
    for (eng::ParticlePositionType type :
         {eng::ParticlePositionType::Free, eng::ParticlePositionType::Relative})
    {
        eng::Node* world = eng::Node::create();
        eng::ParticleConfig config = still();
        config.positionType = type;
        eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
        world->addChild(emitter);
        run(emitter, 0.5f); // about five particles at x = 0
        const size_t early = emitter->getParticleCount();
        ASSERT_GT(early, 0u);
        // Emission stops before the emitter moves, so no particle is born at the new place and the
        // count must stay equal to early.
        emitter->stopSystem();
        emitter->setPosition(100.0f, 0.0f);
        world->setPosition(0.0f, 30.0f); // the camera moves the world layer
        run(emitter, 0.1f);

        const std::vector<Vec2> centres = drawnCentres(world);
        ASSERT_EQ(centres.size(), early);
        // Free particles ignore the emitter's move to x = 100, relative ones take part in it. The
        // parent's shift to y = 30 carries both kinds, which is why the y check doesn't depend on
        // the type.
        const float expectedX = type == eng::ParticlePositionType::Free ? 0.0f : 100.0f;
        for (const Vec2& centre : centres)
        {
            EXPECT_NEAR(centre.x, expectedX, 1e-3f) << static_cast<int>(type);
            EXPECT_NEAR(centre.y, 30.0f, 1e-3f) << static_cast<int>(type);
        }
        world->removeAllChildren();
    }
}

TEST_F(ParticleEmitterTest, FreeParticlesAreEmittedAtTheEmittersCurrentPlace)
{
    eng::Node* world = eng::Node::create();
    eng::ParticleConfig config = still();
    config.emissionRate = 60.0f;
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    world->addChild(emitter);
    for (int frame = 0; frame < 30; ++frame)
    {
        // The emitter moves ten points a frame, from x = 0 to 290, and at 60 particles per second
        // about one is born in each frame.
        emitter->setPosition(static_cast<float>(frame) * 10.0f, 5.0f);
        emitter->update(1.0f / 60.0f);
    }
    // A trail: particles spread over the path the emitter took.
    float minX = 1e9f, maxX = -1e9f;
    for (size_t i = 0; i < emitter->getParticleCount(); ++i)
    {
        minX = std::min(minX, emitter->getParticlePosition(i).x);
        maxX = std::max(maxX, emitter->getParticlePosition(i).x);
        // The y of 5 is the emitter's own, so these positions are given in the parent's space and
        // not relative to the emitter.
        EXPECT_NEAR(emitter->getParticlePosition(i).y, 5.0f, 1e-3f);
    }
    // Both ends of the path must have particles, one near x = 0 and one near x = 290. Particles
    // all placed at the latest position would fail here.
    EXPECT_LT(minX, 20.0f);
    EXPECT_GT(maxX, 270.0f);
    world->removeAllChildren();
}

TEST_F(ParticleEmitterTest, MotionSizeAndColourOverLife)
{
    eng::ParticleConfig config;
    config.emissionRate = 1.0f;
    config.life = 2.0f;
    config.speed = 10.0f;
    config.angle = 0.0f;
    config.gravity = Vec2(0.0f, -20.0f);
    config.startSize = 10.0f;
    config.endSize = 0.0f;
    config.startColor = {1.0f, 0.0f, 0.0f, 1.0f};
    config.endColor = {0.0f, 0.0f, 1.0f, 0.0f};
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    emitter->update(1.0f); // one particle at the origin
    ASSERT_EQ(emitter->getParticleCount(), 1u);
    // Ends emission, so that index 0 stays the same particle and the second of motion below adds
    // no other.
    emitter->stopSystem();
    for (int i = 0; i < 10; ++i)
    {
        emitter->update(0.1f);
    }
    const Vec2 p = emitter->getParticlePosition(0);
    EXPECT_NEAR(p.x, 10.0f, 0.01f); // 10 points/s for 1 s
    // Ten steps of 0.1: after step n the speed is -2n and the move is -0.2n, which sums to -0.2 *
    // 55 = -11. The exact curve would give -10.
    EXPECT_NEAR(p.y, -11.0f, 0.5f); // falls under gravity (explicit steps overshoot ½gt² a little)
    RecordingRenderer renderer;
    emitter->draw(renderer, eng::AffineTransform::identity());
    ASSERT_EQ(renderer.calls.size(), 1u);
    const auto& v = renderer.calls[0].vertices;
    EXPECT_NEAR(v[3].x - v[0].x, 5.0f, 0.01f); // halfway from 10 to 0
    // Halfway through the 2-second life, red has gone from 1 to 0.5 and blue has risen to 0.5;
    // half of 255 is 127.5, and either rounding passes.
    EXPECT_NEAR(v[0].color.r, 128, 2);
    EXPECT_NEAR(v[0].color.b, 128, 2);
    EXPECT_NEAR(v[0].color.a, 128, 2);
}

TEST_F(ParticleEmitterTest, SeededEmittersRepeatThemselves)
{
    eng::ParticleConfig config;
    config.emissionRate = 30.0f;
    config.angleVariance = 180.0f;
    config.speedVariance = 20.0f;
    // Builds a new emitter on each call and seeds it before the first update, since later the
    // first particles would already have used other random numbers. The wide angle variance makes
    // different seeds easy to tell apart.
    auto positions = [&](uint64_t seed)
    {
        eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
        emitter->setRandomSeed(seed);
        run(emitter, 0.5f);
        std::vector<Vec2> out;
        for (size_t i = 0; i < emitter->getParticleCount(); ++i)
        {
            out.push_back(emitter->getParticlePosition(i));
        }
        return out;
    };
    // Exact equality is fair here: the same seed and the same frame steps run through the same
    // arithmetic.
    EXPECT_EQ(positions(7), positions(7));
    EXPECT_NE(positions(7), positions(8));
}

TEST_F(ParticleEmitterTest, FinishedEmitterRemovesItselfFromARunningScene)
{
    eng::TestHost host;
    eng::Scene* scene = eng::Scene::create();
    eng::ParticleConfig config;
    config.emissionRate = 30.0f;
    // Emission for 0.3 seconds and a life of 0.2 end at about 0.5, so the emitter is active after
    // the first run of 0.2 and finished by the end of the second, at 0.7.
    config.duration = 0.3f;
    config.life = 0.2f;
    eng::ParticleEmitter* emitter = eng::ParticleEmitter::create(config);
    emitter->setAutoRemoveOnFinish(true);
    scene->addChild(emitter);
    eng::ParticleEmitter* keeper = eng::ParticleEmitter::create(config); // without auto-remove
    scene->addChild(keeper);
    host.runScene(scene);
    host.runFor(0.2f);
    EXPECT_GT(emitter->getParticleCount(), 0u); // the scheduler drives it
    host.runFor(0.5f);
    // The removed emitter isn't touched again, as the scene may have held the last reference to
    // it. The checks count what is left and then use the keeper alone.
    EXPECT_TRUE(host.findNodesOfClass<eng::ParticleEmitter>().size() == 1u);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_TRUE(keeper->isFinished());

    // The finished one left in the scene takes no updates; reset, it emits again.
    EXPECT_FALSE(eng::Director::getInstance()->getScheduler()->hasUpdate(keeper));
    // Resetting has to register the keeper for updates again. If it didn't, the emitter would be
    // active but no frame would ever reach it.
    keeper->resetSystem();
    EXPECT_TRUE(eng::Director::getInstance()->getScheduler()->hasUpdate(keeper));
    host.runFor(0.1f);
    EXPECT_GT(keeper->getParticleCount(), 0u);
}

TEST_F(LabelTest, SizesOfOneFontFileShareOneAtlasAndOtherFilesKeepTheirOwn)
{
    eng::FontCache* cache = eng::FontCache::getInstance();
    const std::string& path = eng::FontCache::getDefaultFontPath();
    eng::Font* small = cache->getFont(path, 21.0f);
    eng::Font* large = cache->getFont(path, 37.0f);
    ASSERT_TRUE(small && large);
    // Two sizes are two Font objects even though they share a texture, so they differ in metrics
    // and glyphs but not in atlas.
    ASSERT_NE(small, large);
    const eng::Glyph smallA = small->getGlyph(U'A');
    const auto inkOf = [](eng::Font* font, const eng::Glyph& glyph)
    {
        const auto& pixels = font->getAtlas()->getPixels();
        const int width = font->getAtlas()->getPixelsWide();
        std::vector<uint8_t> ink;
        for (int y = glyph.atlasY; y < glyph.atlasY + glyph.height; ++y)
        {
            for (int x = glyph.atlasX; x < glyph.atlasX + glyph.width; ++x)
            {
                ink.push_back(pixels[(static_cast<size_t>(y) * width + x) * 4 + 3]);
            }
        }
        return ink;
    };
    const std::vector<uint8_t> before = inkOf(small, smallA);
    const eng::Glyph largeA = large->getGlyph(U'A');
    // Bakes 57 more glyphs at the larger size, to give them every chance of landing on the small
    // A.
    for (char32_t c = U'B'; c <= U'z'; ++c)
    {
        large->getGlyph(c);
    }
    EXPECT_EQ(small->getAtlas(), large->getAtlas());
    // Two rectangles are apart if one begins at or after the end of the other on either axis. A
    // glyph at x = 0 that is 14 wide and another at x = 15 are apart, since 15 >= 14.
    const bool apart =
        largeA.atlasX >= smallA.atlasX + smallA.width || smallA.atlasX >= largeA.atlasX + largeA.width ||
        largeA.atlasY >= smallA.atlasY + smallA.height || smallA.atlasY >= largeA.atlasY + largeA.height;
    EXPECT_TRUE(apart) << "the two sizes' glyphs share atlas pixels";
    EXPECT_EQ(inkOf(small, smallA), before) << "baking another size overwrote a glyph";

    // Two labels of different sizes draw from the same texture.
    RecordingRenderer renderer;
    eng::Label::create("Lv", "", 21.0f)->draw(renderer, eng::AffineTransform::identity());
    eng::Label::create("10", "", 37.0f)->draw(renderer, eng::AffineTransform::identity());
    // Two labels still make two calls. What the shared atlas gives is the same texture in both,
    // which is what allows a renderer to join them.
    ASSERT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[0].texture, renderer.calls[1].texture);

    // Another font file has an atlas of its own.
    const std::string copy = writeTempFile("copy.ttf", defaultFontBytes());
    // The copy has the same bytes and the same size but another path, so the path and not the
    // content decides who shares an atlas.
    eng::Font* other = cache->getFont(copy, 21.0f);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getAtlas(), small->getAtlas());
}

// ------------------------------------------------------------------------------- fallback font

/// Sets the fallback list for one test and puts the built-in one back afterwards.
class FallbackFontTest : public LabelTest
{
protected:
    static constexpr const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    static constexpr const char* kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

    void SetUp() override
    {
        // These tests need both font files in place. GTEST_SKIP returns from SetUp, and GoogleTest
        // then leaves out the test body but still runs TearDown.
        for (const char* path : {kDroid, kNanum})
        {
            if (!std::filesystem::exists(path))
            {
                GTEST_SKIP() << "no font at " << path;
            }
        }
    }
    void TearDown() override
    {
        eng::FontCache::getInstance()->setFallbackFontPaths(eng::FontCache::getFallbackFontPaths());
        LabelTest::TearDown();
    }

    /// True when `glyph` is the one `source` bakes for `c` itself, in its own metrics.
    static bool bakedFrom(const eng::Glyph& glyph, const std::string& source, char32_t c, float size)
    {
        // Opens source as a main font at the same size and compares measurements. Index and atlas
        // position are left out because they depend on the font that did the baking. The source
        // has to contain c itself, or it would answer with a fallback's glyph.
        const eng::Glyph& own = eng::FontCache::getInstance()->getFont(source, size)->getGlyph(c);
        return glyph.advance == own.advance && glyph.width == own.width && glyph.height == own.height &&
               glyph.offsetX == own.offsetX && glyph.offsetY == own.offsetY;
    }
};

TEST_F(FallbackFontTest, DefaultFallbacksDrawJapaneseKoreanAndLatinInOneBatch)
{
    // The expected sources below depend on this order, so a different built-in list stops the test
    // here instead of causing puzzling failures later.
    ASSERT_EQ(eng::FontCache::getFallbackFontPaths(), (std::vector<std::string>{kDroid, kNanum}));
    // "A日本語한국어"
    eng::Label* label = eng::Label::create(
        "A\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "", 24.0f);
    ASSERT_TRUE(label->hasFont());
    eng::Font* font = label->getFont();
    // One Latin, three Japanese and three Korean characters, each with a visible glyph.
    EXPECT_EQ(label->getQuadCount(), 7u);
    const eng::Glyph& latin = font->getGlyph(U'A');
    const struct
    {
        char32_t c;
        const char* source;
    } glyphs[] = {
        // Japanese stays with the first fallback, although the second has these glyphs too.
        {U'\u65E5', kDroid}, {U'\u672C', kDroid}, {U'\u8A9E', kDroid},
        {U'\uD55C', kNanum}, {U'\uAD6D', kNanum}, {U'\uC5B4', kNanum},
    };
    for (const auto& g : glyphs)
    {
        const eng::Glyph& glyph = font->getGlyph(g.c);
        EXPECT_NE(glyph.index, 0) << static_cast<uint32_t>(g.c);
        EXPECT_GT(glyph.width, 0) << static_cast<uint32_t>(g.c);
        EXPECT_TRUE(bakedFrom(glyph, g.source, g.c, 24.0f)) << static_cast<uint32_t>(g.c);
        // Kerning tables describe pairs within one font file, so a pair that spans two files has
        // to give zero and not a value found by a chance match of indexes.
        EXPECT_EQ(font->getKerning(latin.index, glyph.index), 0.0f);
    }
    ASSERT_FALSE(bakedFrom(font->getGlyph(U'\u65E5'), kNanum, U'\u65E5', 24.0f))
        << "both fallbacks draw this glyph alike, so the order cannot be seen";
    // Glyphs of the two fallbacks are numbered apart, so they never kern with each other either.
    EXPECT_NE(font->getGlyph(U'\u65E5').index, font->getGlyph(U'\uD55C').index);
    EXPECT_EQ(font->getKerning(font->getGlyph(U'\u65E5').index, font->getGlyph(U'\uD55C').index), 0.0f);

    // All three fonts' glyphs come from the label font's atlas: one batch.
    RecordingRenderer renderer;
    label->draw(renderer, eng::AffineTransform::identity());
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0].texture, font->getAtlas());
    // Seven quads of four vertices, so no character was left out of the single batch.
    EXPECT_EQ(renderer.calls[0].vertices.size(), 28u);

    // A code point in no font (unassigned) still gets the missing glyph.
    EXPECT_EQ(font->getGlyph(U'\u0378').index, 0);
}

TEST_F(FallbackFontTest, EachGlyphComesFromTheFirstFallbackThatHasIt)
{
    std::vector<uint8_t> truncated = defaultFontBytes();
    // As with a damaged main font, the cut leaves a directory that points past the end, so the
    // file exists but can't be loaded.
    truncated.resize(4096);
    const std::string damaged = writeTempFile("fallback.ttf", truncated);
    const std::string missing = "/nonexistent/dir/fallback.ttf";
    const struct
    {
        const char* name;
        std::vector<std::string> list;
        char32_t c;
        std::string source; ///< "" for the missing-glyph box
        const char* logged; ///< once for the whole list, null for nothing
    } cases[] = {
        {"first lacks it", {kDroid, kNanum}, U'\uD55C', kNanum, nullptr},
        {"both have it", {kNanum, kDroid}, U'\u65E5', kNanum, nullptr},
        {"missing file skipped", {missing, kNanum}, U'\uD55C', kNanum, "no fallback font at /nonexistent"},
        {"damaged file skipped", {damaged, kNanum}, U'\uD55C', kNanum, "damaged"},
        {"only a missing file", {missing}, U'\u65E5', "", "no fallback font at /nonexistent"},
        {"only a damaged file", {damaged}, U'\u65E5', "", "damaged"},
        {"none has it", {kDroid}, U'\uD55C', "", nullptr},
        {"empty list", {}, U'\u65E5', "", nullptr},
    };
    // Sizes no other case has baked, so each font looks for its fallbacks.
    float size = 41.0f;
    for (const auto& c : cases)
    {
        // The list has to be in place before the font is created and asked for a glyph, because
        // that is when it looks for its fallbacks.
        eng::FontCache::getInstance()->setFallbackFontPaths(c.list);
        LogCapture capture;
        // Each case uses two new sizes, 41 and 42 for the first and 55 and 56 for the eighth. The
        // second size has to look through the list again, which is what makes the check for a
        // single log line meaningful.
        for (int label = 0; label < 2; ++label, size += 1.0f)
        {
            eng::Font* font =
                eng::FontCache::getInstance()->getFont(eng::FontCache::getDefaultFontPath(), size);
            ASSERT_NE(font, nullptr) << c.name;
            const eng::Glyph& glyph = font->getGlyph(c.c);
            if (c.source.empty())
            {
                // Index 0 is the font's missing-glyph box. The font still returns a glyph, so the
                // caller has something to draw.
                EXPECT_EQ(glyph.index, 0) << c.name;
            }
            else
            {
                EXPECT_NE(glyph.index, 0) << c.name;
                EXPECT_TRUE(bakedFrom(glyph, c.source, c.c, size)) << c.name;
            }
        }
        if (c.logged)
        {
            // Exactly one message over both sizes: a bad entry is reported when first met and not
            // again for each font that uses the list.
            EXPECT_EQ(capture.count(c.logged), 1u) << c.name;
        }
        else
        {
            EXPECT_EQ(capture.count("Font:"), 0u) << c.name;
        }
    }
}

TEST_F(FallbackFontTest, AFallbackFontFallsBackOnlyOnThoseAfterIt)
{
    auto* cache = eng::FontCache::getInstance();
    cache->setFallbackFontPaths({kDroid, kNanum});
    // Counted before either font of size 33 is requested, so an equal count at the end means that
    // both have left the cache.
    const size_t before = cache->getFontCount();
    {
        // A label drawn in a fallback file itself: Droid takes Korean from Nanum...
        eng::Font* droid = cache->getFont(kDroid, 33.0f);
        ASSERT_NE(droid, nullptr);
        EXPECT_TRUE(bakedFrom(droid->getGlyph(U'\uD55C'), kNanum, U'\uD55C', 33.0f));
        // ...and Nanum, the last, has nothing to fall back on (Droid has U+4E02, Nanum not).
        eng::Font* nanum = cache->getFont(kNanum, 33.0f);
        ASSERT_NE(nanum, nullptr);
        // Confirms that Droid really has this character. Without that, a missing glyph in Nanum
        // would say nothing about where it looked.
        ASSERT_NE(droid->getGlyph(U'\u4E02').index, 0);
        EXPECT_EQ(nanum->getGlyph(U'\u4E02').index, 0);
    }
    // Neither holds the other, so both go when nobody uses them.
    eng::ReleasePool::getInstance()->drain();
    cache->removeUnusedFonts();
    EXPECT_EQ(cache->getFontCount(), before);
}

} // namespace
