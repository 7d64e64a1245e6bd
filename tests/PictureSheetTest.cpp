// Picture sheets: the sheet list, packing with repeated edges, sprites, bars and particles
// drawn from a sheet. (RenderTest checks that the GL renderer paints them as from their own textures.)

#include "render/PictureSheet.h"
#include "core/Director.h"
#include "node/ParticleEmitter.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "render/Image.h"
#include "render/NullRenderer.h"
#include "render/TextureCache.h"
#include "scenefile/SceneReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <string>
#include <utility>
#include <vector>

using namespace eng;

namespace
{

using SheetList = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// A picture whose every pixel differs, so a misplaced rectangle shows.
std::vector<uint8_t> patternPixels(int w, int h, uint8_t seed)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // For seed 1 the pixel at x = 2, y = 1 is {41, 30, 6, 140}. Values wrap at 256, so red
            // repeats after 64 columns and green after 128 rows.
            rgba.insert(rgba.end(),
                        {static_cast<uint8_t>(seed + x * 20), static_cast<uint8_t>(y * 30),
                         static_cast<uint8_t>(seed * 3 + x + y), static_cast<uint8_t>(120 + x * 10)});
        }
    }
    return rgba;
}

Color4B pixelOf(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    // Rows follow each other from the top, 4 bytes a pixel. `width` is that of the whole buffer,
    // so for a sheet it is the sheet's and not the picture's: with width 5, pixel (2, 1) starts at
    // byte (5 + 2) × 4 = 28.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Some faults cost only one entry, and the rest of the list is still read. A fault in the list's
// own shape refuses the whole text.
TEST(PictureSheetListTest, ReadsSheetsAndRefusesWhatIsNotAList)
{
    const struct
    {
        const char* name;
        const char* text;
        bool ok;
        SheetList expected;
        // Part of the line that must be logged, or null where the case makes no claim about the
        // log.
        const char* logged;
    } cases[] = {
        {"two sheets, comments allowed",
         R"(// note
            { "a": ["x.png", "y.png"], "b": ["z.png"] })",
         true,
         {{"a", {"x.png", "y.png"}}, {"b", {"z.png"}}},
         nullptr},
        {"a picture in two sheets stays in the first",
         R"({ "a": ["x.png"], "b": ["x.png", "z.png"] })",
         true,
         {{"a", {"x.png"}}, {"b", {"z.png"}}},
         "more than one sheet"},
        {"an entry that is not a text is skipped",
         R"({ "a": ["x.png", 3] })",
         true,
         {{"a", {"x.png"}}},
         "not a text"},
        {"not JSON", "{ \"a\": [", false, {}, "not a list of sheets"},
        {"not an object", R"(["x.png"])", false, {}, "not a list of sheets"},
        {"a sheet that is not a list", R"({ "a": "x.png" })", false, {}, "not a list of pictures"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so a line logged by an earlier case cannot satisfy a later
        // one.
        testsupport::LogCapture log;
        // The list starts with an old entry to show that parseList replaces what it is given, and
        // leaves it empty when it refuses the text.
        SheetList sheets{{"stale", {}}};
        EXPECT_EQ(PictureSheet::parseList(c.text, "sheets.json", sheets), c.ok) << c.name;
        EXPECT_EQ(sheets, c.expected) << c.name;
        if (c.logged)
        {
            EXPECT_TRUE(log.saw(c.logged)) << c.name;
        }
    }
}

/// A folder of pictures on the search path with a sheet list, and a fresh texture cache.
class PictureSheetTest : public ::testing::Test
{
protected:
    // The texture cache belongs to the director, so a new director means a cache that has not yet
    // read any sheet list.
    void SetUp() override { Director::destroyInstance(); }
    void TearDown() override
    {
        // The pool is emptied first, so that sprites and textures waiting in it are let go while
        // the director and its cache still exist.
        ReleasePool::getInstance()->drain();
        Director::destroyInstance();
    }

    void writePicture(const std::string& name, int w, int h, uint8_t seed)
    {
        // The pixels are kept as well as saved, so that a test can compare the packed sheet with
        // what each picture held.
        m_pictures[name] = patternPixels(w, h, seed);
        ASSERT_TRUE(savePng((m_dir / name).string(), m_pictures[name], w, h));
    }
    void writeSheetList(const std::string& text)
    {
        // The list goes into the folder of the pictures, under the name the cache looks for.
        testsupport::writeFile(m_dir / TextureCache::kSheetListFile,
                               std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Asks the director on each call, because SetUp destroys it and the next getInstance() makes
    // another.
    static TextureCache& cache() { return *Director::getInstance()->getTextureCache(); }

    // Declared before m_paths, whose initializer reads this folder's path.
    testsupport::TempDir m_dir;
    testsupport::ScopedSearchPaths m_paths{{m_dir.string()}};
    testsupport::LogCapture m_log;
    std::map<std::string, std::vector<uint8_t>> m_pictures;
};

// The pictures differ in both width and height, so swapped rectangles would show in the sizes
// alone.
TEST_F(PictureSheetTest, PicturesOfASheetShareOneTextureWithTheirPixelsAndRepeatedEdges)
{
    writePicture("a.png", 5, 3, 1);
    writePicture("b.png", 4, 6, 50);
    writePicture("alone.png", 2, 2, 90);
    writeSheetList(R"({ "s": ["a.png", "b.png", "missing.png"] })");

    Texture2D* textureA = nullptr;
    Texture2D* textureB = nullptr;
    Rect rectA, rectB;
    ASSERT_TRUE(cache().getPicture("a.png", textureA, rectA));
    ASSERT_TRUE(cache().getPicture("b.png", textureB, rectB));
    // One shared texture is the point of a sheet: pictures drawn after each other need no change
    // of texture.
    EXPECT_EQ(textureA, textureB);
    EXPECT_TRUE(m_log.saw("missing.png")) << "a listed picture that is not there is logged";
    EXPECT_EQ(rectA.size, Size(5, 3));
    EXPECT_EQ(rectB.size, Size(4, 6));
    EXPECT_FALSE(rectA.intersectsRect(rectB));

    const auto& sheet = textureA->getPixels();
    const int width = textureA->getPixelsWide();
    // Each picture is compared through the rectangle the cache gave for it, so the test does not
    // depend on how the packer arranges them.
    for (const auto& [name, rect] : {std::pair{"a.png", rectA}, std::pair{"b.png", rectB}})
    {
        const std::vector<uint8_t>& own = m_pictures[name];
        const int w = static_cast<int>(rect.size.width), h = static_cast<int>(rect.size.height);
        const int x0 = static_cast<int>(rect.origin.x), y0 = static_cast<int>(rect.origin.y);
        // One pixel around the picture repeats its edge, as a clamped texture of its own reads.
        for (int y = -1; y <= h; ++y)
        {
            for (int x = -1; x <= w; ++x)
            {
                // Clamping maps the border to the nearest real pixel: with w = 5, x = -1 reads
                // column 0 and x = 5 reads column 4. At the corners both axes are clamped. For
                // a.png this covers 7 × 5 positions.
                const int sx = std::clamp(x, 0, w - 1), sy = std::clamp(y, 0, h - 1);
                // Reading at x0 - 1 and y0 - 1 relies on a picture never touching the sheet's
                // edge.
                ASSERT_EQ(pixelOf(sheet, width, x0 + x, y0 + y), pixelOf(own, w, sx, sy))
                    << name << " at " << x << "," << y;
            }
        }
    }

    // Not listed, or listed but missing: the picture's own texture, or none.
    Texture2D* alone = nullptr;
    Rect aloneRect;
    // A picture outside the list goes through the same call, and its rectangle is then the whole
    // texture.
    ASSERT_TRUE(cache().getPicture("alone.png", alone, aloneRect));
    EXPECT_NE(alone, textureA);
    EXPECT_EQ(aloneRect, Rect(0, 0, 2, 2));
    // Starts as a real texture, so the null below proves that a failed call clears the pointer.
    Texture2D* none = textureA;
    EXPECT_FALSE(cache().getPicture("missing.png", none, aloneRect));
    EXPECT_EQ(none, nullptr);
}

// The cache keeps a sheet only while something uses it, and the list it came from only while the
// search paths stay the same.
TEST_F(PictureSheetTest, AnUnusedSheetIsDroppedAndPackedAgainAndNewSearchPathsReadTheListAgain)
{
    writePicture("a.png", 3, 3, 1);
    writePicture("b.png", 3, 3, 2);
    writeSheetList(R"({ "s": ["a.png", "b.png"] })");
    {
        Sprite* sprite = Sprite::create("a.png");
        // The extra reference keeps the sprite, and through it the sheet, through the first
        // clean-up.
        sprite->retain();
        EXPECT_EQ(sprite->getTexture()->getPath(), "sheet:s");
        cache().removeUnusedTextures();
        EXPECT_EQ(cache().getTextureCount(), 1u) << "a sprite holds the sheet";
        sprite->release();
    }
    // release() only undid the retain() above. The sprite goes when the pool drops its own
    // reference, and only then is the sheet unused.
    ReleasePool::getInstance()->drain();
    cache().removeUnusedTextures();
    EXPECT_EQ(cache().getTextureCount(), 0u);
    // Asking for the other picture shows that the sheet is packed again from the list, whichever
    // of its pictures comes first.
    Sprite* again = Sprite::create("b.png");
    ASSERT_NE(again->getTexture(), nullptr);
    EXPECT_EQ(again->getTexture()->getPath(), "sheet:s");
    EXPECT_EQ(again->getContentSize(), Size(3, 3));

    // Another folder without a sheet list: the pictures are on their own again.
    testsupport::TempDir other;
    ASSERT_TRUE(savePng((other / "a.png").string(), patternPixels(3, 3, 7), 3, 3));
    // The director and its cache stay, so the change has to be noticed by the cache itself. The
    // name a.png must no longer lead to the sheet of the first folder.
    testsupport::ScopedSearchPaths paths({other.string()});
    EXPECT_EQ(Sprite::create("a.png")->getTexture()->getPath(), "a.png");
}

// Whatever draws a picture from a sheet has to shift and scale its texture coordinates into the
// picture's rectangle. Sprites, bars and particles are checked against the same two conversions.
TEST_F(PictureSheetTest, SpritesAndBarsFromASheetShowOnlyTheirPicture)
{
    writePicture("big.png", 20, 10, 1);
    writePicture("small.png", 8, 4, 2);
    writeSheetList(R"({ "s": ["big.png", "small.png"] })");
    Texture2D* sheet = nullptr;
    Rect frame;
    ASSERT_TRUE(cache().getPicture("small.png", sheet, frame));
    const float w = static_cast<float>(sheet->getPixelsWide()),
                h = static_cast<float>(sheet->getPixelsHigh());
    // Turns a position in the picture's own pixels into a coordinate on the sheet. With the frame
    // starting at 1 on a sheet 32 wide, u(8) would be 9 / 32 = 0.28125.
    const auto u = [&](float x) { return (frame.origin.x + x) / w; };
    const auto v = [&](float y) { return (frame.origin.y + y) / h; };

    NullRenderer renderer;
    // Draws the node alone in one frame and returns the vertices of its draw call, checking on the
    // way that it was a single call using the sheet.
    const auto firstQuad = [&](Node& node)
    {
        renderer.beginFrame(Color4F{});
        node.visit(renderer, AffineTransform::identity());
        renderer.endFrame();
        const auto& calls = renderer.getLastFrameDrawCalls();
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls.empty() ? nullptr : calls[0].texture, sheet);
        // Without a draw call four default vertices are returned, so the checks that index up to 3
        // fail instead of reading past the end.
        return calls.empty() ? std::vector<Vertex>(4) : calls[0].vertices;
    };
    // Vertices: bottom left, bottom right, top left, top right; v = 0 at the picture's top.
    const struct
    {
        const char* name;
        Rect rect; // part of the picture shown, in its own pixels
        bool flipX;
        // u0 belongs to the left side of the quad and u1 to the right, so a flip swaps these two
        // and leaves the v values alone.
        float u0, u1, vTop, vBottom;
    } cases[] = {
        {"whole picture", Rect(0, 0, 8, 4), false, u(0), u(8), v(0), v(4)},
        {"a rectangle of the picture", Rect(2, 1, 4, 2), false, u(2), u(6), v(1), v(3)},
        {"flipped", Rect(0, 0, 8, 4), true, u(8), u(0), v(0), v(4)},
    };
    for (const auto& c : cases)
    {
        Sprite* sprite = Sprite::create("small.png");
        // With the anchor at the lower left the quad starts at x = 0, so the x of its right
        // corners equals the width shown.
        sprite->setAnchorPoint(Vec2());
        sprite->setTextureRect(c.rect);
        sprite->setFlipX(c.flipX);
        const std::vector<Vertex> quad = firstQuad(*sprite);
        // Vertex 0 carries the left and bottom coordinates, 1 the right and 2 the top, so three
        // corners are enough for all four sides.
        EXPECT_FLOAT_EQ(quad[0].u, c.u0) << c.name;
        EXPECT_FLOAT_EQ(quad[1].u, c.u1) << c.name;
        EXPECT_FLOAT_EQ(quad[2].v, c.vTop) << c.name;
        EXPECT_FLOAT_EQ(quad[0].v, c.vBottom) << c.name;
        EXPECT_FLOAT_EQ(quad[3].x, c.rect.size.width) << c.name;
    }

    // A bar half full shows the left half of its picture, not of the sheet.
    ProgressTimer* bar = ProgressTimer::create(Sprite::create("small.png"));
    bar->setType(ProgressTimer::Type::Bar);
    // The bar grows from the left, since the midpoint's x is 0, and only sideways, since the
    // change rate's y is 0. At 50 percent of 8 pixels it ends at u(4), with its full height from
    // v(0) to v(4).
    bar->setMidpoint(Vec2(0.0f, 0.5f));
    bar->setBarChangeRate(Vec2(1.0f, 0.0f));
    bar->setPercentage(50.0f);
    bar->setAnchorPoint(Vec2());
    const std::vector<Vertex> half = firstQuad(*bar);
    EXPECT_FLOAT_EQ(half[0].u, u(0));
    EXPECT_FLOAT_EQ(half[1].u, u(4));
    EXPECT_FLOAT_EQ(half[2].v, v(0));
    EXPECT_FLOAT_EQ(half[0].v, v(4));

    // Particles a scene file gives the picture: every square shows the picture, not the sheet.
    Node* root = SceneReader::create()->readNodeGraphFromString(
        R"({"format": "scene", "version": 1, "root": {"type": "particles", "picture": "small.png",
            "emissionRate": 60, "life": 5, "speed": 0, "startSize": 4}})",
        "sparks.ccbi");
    auto* sparks = dynamic_cast<ParticleEmitter*>(root);
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->getTexture(), sheet);
    // At 60 particles a second, 0.05 s is time for about three, well within their life of 5 s.
    // With speed 0 they stay where they appear.
    sparks->update(0.05f);
    ASSERT_GT(sparks->getParticleCount(), 0u);
    const std::vector<Vertex> square = firstQuad(*sparks);
    EXPECT_FLOAT_EQ(square[0].u, u(0));
    EXPECT_FLOAT_EQ(square[1].u, u(8));
    EXPECT_FLOAT_EQ(square[2].v, v(0));
    EXPECT_FLOAT_EQ(square[0].v, v(4));
}

TEST_F(PictureSheetTest, APictureTooLargeForASheetIsDrawnOnItsOwn)
{
    writePicture("small.png", 4, 4, 1);
    // The width alone takes up the largest size a sheet may have, which leaves no room for the
    // repeated edge on either side.
    writePicture("huge.png", PictureSheet::kMaxSize, 2, 2);
    writeSheetList(R"({ "s": ["small.png", "huge.png"] })");
    // A picture that does not fit costs only itself: the other one of the same list is still
    // packed.
    EXPECT_EQ(Sprite::create("small.png")->getTexture()->getPath(), "sheet:s");
    Sprite* huge = Sprite::create("huge.png");
    ASSERT_NE(huge->getTexture(), nullptr);
    EXPECT_EQ(huge->getTexture()->getPath(), "huge.png");
    EXPECT_TRUE(m_log.saw("does not fit"));
}

} // namespace
