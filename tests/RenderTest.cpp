/*
 * Checks the 2D renderer from the batching of quads up to the pixels a real GLES 2 context paints.
 * One group of tests hands quads, strips, clips or node trees to a NullRenderer between beginFrame
 * and endFrame, then reads the recorded draw calls and counters of the finished frame. The other
 * paints with GLES2Renderer into a hidden window, reads the frame back and compares pixels. A quad
 * is four vertices in the order bottom left, bottom right, top left, top right, and the expected
 * values rely on that order. Nodes and textures come from create functions and wait in the release
 * pool, so a test that drains the pool retains what it still needs.
 */
#include "base/Color.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "node/ClipNode.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "node/StripNode.h"
#include "platform/FileUtils.h"
#include "base/RefPtr.h"
#include "render/GLES2Renderer.h"
#include "render/Image.h"
#include "render/NullRenderer.h"
#include "render/PictureSheet.h"
#include "render/TextureCache.h"

#include "support/TestSupport.h"

#include "SdlWindow.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace eng;

namespace
{

using DrawCall = NullRenderer::DrawCall;

// Packs w * h copies of the colour as R, G, B, A bytes without padding between rows, so a 2x2
// picture takes 16 bytes. A zero size gives an empty vector.
std::vector<uint8_t> solidPixels(int w, int h, Color4B c)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i)
    {
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
    return rgba;
}

// Each call makes a new texture object even when size and colour repeat. The batching tests depend
// on that: two textures that look alike must still count as different ones.
Texture2D* solidTexture(int w, int h, Color4B c = {255, 255, 255, 255})
{
    return Texture2D::createWithPixels(solidPixels(w, h, c), w, h);
}

// The default colour has to leave the texture's own colours as they are, since the GL tests draw
// with it and expect the plain texture colours back.
Vertex corner(float x, float y, float u = 0.0f, float v = 0.0f, Color4B c = {})
{
    return Vertex{x, y, u, v, c};
}

/// A quad covering the world rectangle, u and v running 0..uMax, 0..vMax (v = 0 on top).
std::vector<Vertex> quadOver(const Rect& r, Color4B c = {}, float uMax = 1.0f, float vMax = 1.0f)
{
    // The bottom edge takes vMax and the top edge 0 because texture rows run downwards while world
    // y runs upwards. A uMax of 2 shows a repeating texture twice across the quad.
    return {corner(r.getMinX(), r.getMinY(), 0.0f, vMax, c), corner(r.getMaxX(), r.getMinY(), uMax, vMax, c),
            corner(r.getMinX(), r.getMaxY(), 0.0f, 0.0f, c), corner(r.getMaxX(), r.getMaxY(), uMax, 0.0f, c)};
}

// Positions get the looser tolerance: they reach into the hundreds and may have gone through a
// rotation in floats, while texture coordinates stay small and need to be closer.
void expectVertexAt(const Vertex& v, float x, float y, float u, float vv)
{
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.u, u, 1e-5f);
    EXPECT_NEAR(v.v, vv, 1e-5f);
}

/// A fresh director (with its null renderer) per test, a temporary folder, and the log lines.
class RenderTest : public ::testing::Test
{
protected:
    // Removes a director left over from earlier code, so the next getInstance call starts with an
    // empty texture cache and a renderer whose counters are at zero.
    void SetUp() override { Director::destroyInstance(); }

    void TearDown() override
    {
        // The pool goes first: textures that die here may still have a device copy to give back,
        // and the director's renderer is there to take it until the next line.
        ReleasePool::getInstance()->drain();
        Director::destroyInstance();
    }

    // Works only while the director runs on a NullRenderer, which the cast checks. The reference
    // is good until the director is destroyed in TearDown.
    NullRenderer& directorRenderer()
    {
        auto* renderer = dynamic_cast<NullRenderer*>(Director::getInstance()->getRenderer());
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }

    // Returns the full path inside the test's own folder, so equal file names in different tests
    // cannot meet.
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return testsupport::writeFile(m_dir / name, bytes).string();
    }

    // A failed save marks the test as failed but the path is still returned, so the test runs on
    // and may report follow-up failures.
    std::string writePng(const std::string& name, int w, int h, Color4B c)
    {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(savePng(path, solidPixels(w, h, c), w, h));
        return path;
    }

    /// Draws one frame of `node` and returns its draw calls.
    std::vector<DrawCall> drawFrame(Node& node, NullRenderer& renderer)
    {
        // The identity transform makes the node's parent space the world, so expected positions
        // can be worked out from the node's own position, scale and rotation. The calls come back
        // as a copy and outlive later frames of the same renderer.
        renderer.beginFrame(Color4F{});
        node.visit(renderer, AffineTransform::identity());
        renderer.endFrame();
        return renderer.getLastFrameDrawCalls();
    }

    // GoogleTest builds a new fixture object for each test, so both the folder and the captured
    // log start empty every time.
    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
};

// ---------------------------------------------------------------- batching

struct BatchCase
{
    // Becomes part of the test's name, so it has to be unique in its suite and made of letters,
    // digits or underscores.
    const char* name;
    /// A quad with texture A or B, a quad without texture (0), a strip (S), push clip ([),
    /// push a clip that misses the one in force ({), pop clip (]).
    const char* ops;
    // The three expected counters of the finished frame. What falls outside an empty clip is left
    // out of the quad and strip vertex counts too, not just out of the draw calls.
    size_t drawCalls;
    size_t quads;
    size_t stripVertices;
};

// GoogleTest finds this by the argument's type and prints the case's name on failure; without it
// the struct would appear as a dump of raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchingTest : public RenderTest, public ::testing::WithParamInterface<BatchCase>
{
};

// Runs the operation string one character at a time as calls on the renderer, then compares its
// counters with the case.
TEST_P(BatchingTest, CountsDrawCallsAsTheDeviceWouldMakeThem)
{
    const BatchCase& c = GetParam();
    Texture2D* a = solidTexture(4, 4);
    Texture2D* b = solidTexture(4, 4);
    // The A, B and 0 operations share this one rectangle, so their quads overlap and a later quad
    // cannot slip back past an earlier one of another texture. That is why ABA needs three calls
    // here and not two.
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 10, 10));
    const std::vector<Vertex> strip = {corner(0, 0), corner(0, 1), corner(1, 0), corner(1, 1)};
    NullRenderer renderer;
    // One world unit is one pixel and the quad and strip lie inside the view, so nothing is culled
    // unless a clip hides it.
    renderer.setProjection(Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), Size(100, 100));
    renderer.beginFrame(Color4F{});
    for (const char* op = c.ops; *op; ++op)
    {
        switch (*op)
        {
        case 'A':
            renderer.drawQuads(a, quad.data(), 1);
            break;
        case 'B':
            renderer.drawQuads(b, quad.data(), 1);
            break;
        case '0':
            renderer.drawQuads(nullptr, quad.data(), 1);
            break;
        case 'S':
            renderer.drawTriangleStrip(a, strip.data(), strip.size());
            break;
        case '[':
            renderer.pushClip(Rect(0, 0, 50, 50));
            break;
        case '{':
            // Used inside the '[' clip of 0..50 this one starts at 200, so the two have no area in
            // common and drawing there must leave no trace in the counters.
            renderer.pushClip(Rect(200, 200, 10, 10));
            break;
        case ']':
            renderer.popClip();
            break;
        default:
            // FAIL returns from the test at once, so a mistyped operation cannot end in a
            // misleading count.
            FAIL() << "unknown op " << *op;
        }
    }
    renderer.endFrame();
    const RenderStats& stats = renderer.getLastFrameStats();
    EXPECT_EQ(stats.drawCalls, c.drawCalls);
    EXPECT_EQ(stats.quads, c.quads);
    EXPECT_EQ(stats.stripVertices, c.stripVertices);
    // The counter and the recorded list are kept separately, so they are checked against each
    // other as well as against the case.
    EXPECT_EQ(renderer.getLastFrameDrawCalls().size(), c.drawCalls);
}

// In A[A]A the texture stays the same, yet each change of clip ends the waiting batch: three calls
// for three quads. A strip is a call of its own with four vertices, hence 3, 2 and 4 for ASA. In
// [{AS]]A the quad and strip under the empty clip vanish and the last A remains. In ]AA the pop
// finds no clip and the two quads still share a batch.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchingTest,
    ::testing::Values(
        BatchCase{"SameTexture", "AA", 1, 2, 0}, BatchCase{"TwoTextures", "AB", 2, 2, 0},
        BatchCase{"TextureComesBack", "ABA", 3, 3, 0}, BatchCase{"StripInBetween", "ASA", 3, 2, 4},
        BatchCase{"UntexturedTogether", "00", 1, 2, 0}, BatchCase{"UntexturedIsItsOwnTexture", "A0", 2, 2, 0},
        BatchCase{"ClipFlushes", "A[A]A", 3, 3, 0}, BatchCase{"EmptyClipDrawsNothing", "[{AS]]A", 1, 1, 0},
        BatchCase{"NothingDrawn", "", 0, 0, 0}, BatchCase{"UnbalancedPopIsIgnored", "]AA", 1, 2, 0}),
    [](const ::testing::TestParamInfo<BatchCase>& p) { return std::string(p.param.name); });

TEST_F(RenderTest, FullBatchIsSplitIntoDrawCallsThatFitShortIndices)
{
    // Three more than a batch holds, so the expected split is one full call and one of exactly 3
    // quads.
    const size_t count = BatchRenderer::kMaxQuadsPerBatch + 3;
    std::vector<Vertex> quads;
    for (size_t i = 0; i < count; ++i)
    {
        const std::vector<Vertex> q = quadOver(Rect(static_cast<float>(i), 0, 1, 1));
        quads.insert(quads.end(), q.begin(), q.end());
    }
    NullRenderer renderer;
    // Turns off the copying of vertices into the recorded calls, which this large a frame does not
    // need; the quad counts are recorded all the same.
    renderer.setRecordVertices(false);
    renderer.beginFrame(Color4F{});
    // The whole lot goes over in a single drawQuads call, so the renderer has to cut inside one
    // call and not just between calls.
    renderer.drawQuads(nullptr, quads.data(), count);
    renderer.endFrame();
    const auto& calls = renderer.getLastFrameDrawCalls();
    // An ASSERT, because the next lines index into the list and must not run when it is too short.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].count, BatchRenderer::kMaxQuadsPerBatch);
    EXPECT_EQ(calls[1].count, 3u);
    EXPECT_EQ(renderer.getLastFrameStats().quads, count);
}

TEST_F(RenderTest, FrameStatsStartAfreshAndFramesAreCounted)
{
    NullRenderer renderer;
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 1, 1));
    renderer.beginFrame(Color4F{});
    renderer.drawQuads(nullptr, quad.data(), 1);
    renderer.endFrame();
    renderer.beginFrame(Color4F{0.5f, 0.25f, 0.0f, 1.0f});
    // getStats belongs to the frame under way and is back at zero after beginFrame, while
    // getLastFrameStats still describes the frame that ended before it.
    EXPECT_EQ(renderer.getStats().quads, 0u);
    EXPECT_EQ(renderer.getLastFrameStats().quads, 1u);
    EXPECT_FLOAT_EQ(renderer.getClearColor().g, 0.25f);
    renderer.endFrame();
    // The frame number carries on from frame to frame, unlike the draw calls and quads, which
    // start again from zero: the second frame drew nothing and reports nothing.
    EXPECT_EQ(renderer.getLastFrameStats().frames, 2u);
    EXPECT_EQ(renderer.getLastFrameStats().drawCalls, 0u);
    EXPECT_TRUE(renderer.getLastFrameDrawCalls().empty());
}

TEST_F(RenderTest, ClipsNestByIntersectionAndCloseAtTheEndOfTheFrame)
{
    // No projection is set, so nothing is culled. The small quad at the origin is recorded even
    // under the inner clip, which begins at (20, 10).
    NullRenderer renderer;
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 1, 1));
    renderer.beginFrame(Color4F{});
    renderer.pushClip(Rect(0, 0, 50, 40));
    // Cut with the outer clip this leaves x from 20 to 50 and y from 10 to 40, which is the
    // rectangle (20, 10, 30, 30) expected below.
    renderer.pushClip(Rect(20, 10, 100, 100));
    EXPECT_EQ(renderer.getClipDepth(), 2u);
    renderer.drawQuads(nullptr, quad.data(), 1);
    renderer.popClip();
    // Same texture and place as the quad before, but the pop has changed the clip in force, so it
    // must become a second call that carries the outer rectangle.
    renderer.drawQuads(nullptr, quad.data(), 1);
    renderer.endFrame(); // one clip left open
    EXPECT_EQ(renderer.getClipDepth(), 0u);
    // Closing a forgotten clip is not silent: endFrame has to leave a line in the log that
    // mentions it.
    EXPECT_TRUE(m_log.saw("clip"));

    const auto& calls = renderer.getLastFrameDrawCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].clipped);
    EXPECT_EQ(calls[0].clip, Rect(20, 10, 30, 30));
    EXPECT_EQ(calls[1].clip, Rect(0, 0, 50, 40));
    Rect current;
    // False stands for no clip in force, in which case the rectangle passed in means nothing.
    EXPECT_FALSE(renderer.getCurrentClip(current));
}

// Goes the whole way through the director: run a scene, make one turn of the main loop, then look
// at what its own renderer recorded. Two sprites of one texture, drawn one after the other, have
// to end in the same batch.
TEST_F(RenderTest, DirectorFrameOfTwoSpritesOnOneTextureIsOneDrawCall)
{
    Texture2D* texture = solidTexture(8, 8);
    Scene* scene = Scene::create();
    scene->addChild(Sprite::createWithTexture(texture));
    scene->addChild(Sprite::createWithTexture(texture));
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);
    const RenderStats& stats = directorRenderer().getLastFrameStats();
    EXPECT_EQ(stats.drawCalls, 1u);
    EXPECT_EQ(stats.quads, 2u);
    EXPECT_EQ(directorRenderer().getLastFrameDrawCalls()[0].texture, texture);
}

// ---------------------------------------------------------------- culling

/// Quads, each handed over on its own, in a world of 100x100 shown in 50x50 pixels (a pixel
/// is two world units), with a clip when `clip` has a size.
struct CullCase
{
    const char* name;
    std::vector<Rect> quads;
    // An empty rectangle means the case runs without a clip; the test looks at the width to
    // decide.
    Rect clip;
    size_t drawn;
    size_t culled;
};

void PrintTo(const CullCase& c, std::ostream* os)
{
    *os << c.name;
}

class CullTest : public RenderTest, public ::testing::WithParamInterface<CullCase>
{
};

// Draws the case's quads one call at a time and checks that each is counted as either drawn or
// culled.
TEST_P(CullTest, QuadsWhollyOutsideTheViewAndTheClipAreDropped)
{
    const CullCase& c = GetParam();
    Texture2D* texture = solidTexture(2, 2);
    NullRenderer renderer;
    renderer.setProjection(Rect(0, 0, 100, 100), Rect(0, 0, 50, 50), Size(50, 50));
    renderer.beginFrame(Color4F{});
    if (c.clip.size.width > 0.0f)
    {
        renderer.pushClip(c.clip);
    }
    for (const Rect& r : c.quads)
    {
        const std::vector<Vertex> quad = quadOver(r);
        renderer.drawQuads(texture, quad.data(), 1);
    }
    renderer.endFrame();
    const RenderStats& stats = renderer.getLastFrameStats();
    EXPECT_EQ(stats.quads, c.drawn);
    EXPECT_EQ(stats.culledQuads, c.culled);
    // Adds up the quads in the recorded calls, so that a quad counted as culled but sent all the
    // same would show.
    size_t sent = 0;
    for (const DrawCall& call : renderer.getLastFrameDrawCalls())
    {
        sent += call.count;
    }
    EXPECT_EQ(sent, c.drawn);
}

// As the x of a rectangle this makes its left and right edges not a number too. Comparisons with
// such a value are false, so no test can show that the quad lies outside.
const float kNaN = std::nanf("");

// With two world units to a pixel, a quad starting at x 101 is half a pixel out and is kept, while
// one at 103 is a pixel and a half out and goes. The third quad of ReachingIn runs from -50 to 150
// and has no corner in the view, so looking at corners alone would lose it. The not-a-number quad
// is kept although its y of 200 is far above the view.
INSTANTIATE_TEST_SUITE_P(
    Cases, CullTest,
    ::testing::Values(
        CullCase{"Inside", {Rect(10, 10, 10, 10)}, {}, 1, 0},
        CullCase{"BeyondEachSide",
                 {Rect(-30, 10, 20, 10), Rect(120, 10, 10, 10), Rect(10, 110, 10, 10), Rect(10, -40, 10, 10)},
                 {},
                 0,
                 4},
        CullCase{"ReachingIn", {Rect(95, 95, 20, 20), Rect(-5, -5, 10, 10), Rect(-50, 40, 200, 5)}, {}, 3, 0},
        // The scissor is rounded to pixels: within a pixel of the view is kept.
        CullCase{"WithinAPixelOfTheView", {Rect(101, 10, 5, 5), Rect(10, -6.5f, 5, 5)}, {}, 2, 0},
        CullCase{"PastThatPixel", {Rect(103, 10, 5, 5), Rect(10, -8, 5, 5)}, {}, 0, 2},
        CullCase{"OutsideTheClip", {Rect(70, 70, 10, 10), Rect(10, 10, 10, 10)}, Rect(0, 0, 50, 50), 1, 1},
        // Bounds of a quad with a coordinate that is not a number prove nothing.
        CullCase{"NotANumberIsKept", {Rect(kNaN, 200, 10, 10)}, {}, 1, 0}),
    [](const ::testing::TestParamInfo<CullCase>& p) { return std::string(p.param.name); });

TEST_F(RenderTest, ACallLosesOnlyItsHiddenQuadsInOrderAndTheyNoLongerBreakBatches)
{
    Texture2D* glyphs = solidTexture(2, 2);
    Texture2D* coin = solidTexture(2, 2);
    // A label running off the right edge: its second and fourth glyphs are gone.
    std::vector<Vertex> label;
    // Glyphs at 80 and 90 are in the 100 wide view, those at 150 and 200 are not. The x is also
    // stored as the red of the vertices, which tells later which glyphs survived and in what
    // order.
    for (const float x : {80.0f, 150.0f, 90.0f, 200.0f})
    {
        const std::vector<Vertex> q =
            quadOver(Rect(x, 10, 8, 8), Color4B{static_cast<uint8_t>(x), 0, 0, 255});
        label.insert(label.end(), q.begin(), q.end());
    }
    const std::vector<Vertex> onScreen = quadOver(Rect(10, 10, 10, 10));
    const std::vector<Vertex> offScreen = quadOver(Rect(500, 10, 10, 10));
    // Three vertices make the smallest strip that can be drawn, one triangle, here well outside
    // the view.
    const std::vector<Vertex> farStrip = {corner(500, 500), corner(500, 510), corner(510, 500)};
    NullRenderer renderer;
    renderer.setProjection(Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), Size(100, 100));
    // Sends the same four calls each time it runs and returns the recorded calls by value, so the
    // culled and the full frame can differ through the culling setting alone.
    const auto frame = [&]
    {
        renderer.beginFrame(Color4F{});
        renderer.drawQuads(glyphs, label.data(), 4);
        renderer.drawQuads(coin, offScreen.data(), 1);
        renderer.drawTriangleStrip(coin, farStrip.data(), farStrip.size());
        renderer.drawQuads(glyphs, onScreen.data(), 1);
        renderer.endFrame();
        return renderer.getLastFrameDrawCalls();
    };

    const std::vector<DrawCall> culled = frame();
    ASSERT_EQ(culled.size(), 1u) << "what is left out breaks no batch";
    // Twelve vertices are three quads: the glyphs at 80 and 90 and the later one at 10. The hidden
    // coin and strip between them would otherwise have kept the last glyph out of the batch.
    ASSERT_EQ(culled[0].vertices.size(), 12u);
    EXPECT_EQ(culled[0].vertices[0].color.r, 80);
    EXPECT_EQ(culled[0].vertices[4].color.r, 90);
    EXPECT_FLOAT_EQ(culled[0].vertices[8].x, 10.0f);
    const RenderStats culledStats = renderer.getLastFrameStats();
    EXPECT_EQ(culledStats.quads, 3u);
    // Two glyphs of the label and the coin. The strip is counted apart, by its vertices.
    EXPECT_EQ(culledStats.culledQuads, 3u);
    EXPECT_EQ(culledStats.stripVertices, 0u);
    EXPECT_EQ(culledStats.culledStripVertices, 3u);

    // With culling off the hidden coin and the strip are sent again. The strip is a barrier to
    // reordering, so the last glyph can no longer reach the first batch and needs a fourth call.
    renderer.setCulling(false);
    EXPECT_EQ(frame().size(), 4u); // glyphs, coin, the strip, the last glyph
    EXPECT_EQ(renderer.getLastFrameStats().quads, 6u);
    EXPECT_EQ(renderer.getLastFrameStats().culledQuads, 0u);

    // Without a projection nothing is known to be hidden.
    NullRenderer unprojected;
    unprojected.beginFrame(Color4F{});
    unprojected.drawQuads(coin, offScreen.data(), 1);
    unprojected.endFrame();
    EXPECT_EQ(unprojected.getLastFrameStats().quads, 1u);
}

// ---------------------------------------------------------------- batching out of order

/// A 10x10 quad of texture A, B or none (0) at (x, y); '[' and ']' push and pop a clip around
/// everything, 'S' draws a strip far away.
struct Placed
{
    // A letter outside the known ones is drawn without texture. The position is the quad's lower
    // left corner and has no effect for clips and strips.
    char what;
    float x = 0.0f;
    float y = 0.0f;
};

struct ReorderCase
{
    const char* name;
    std::vector<Placed> ops;
    /// The draw calls in order: texture letter (S for a strip) and quad count (strip vertices).
    const char* calls;
};

void PrintTo(const ReorderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReorderTest : public RenderTest, public ::testing::WithParamInterface<ReorderCase>
{
};

// Draws the case's operations and writes the recorded calls as text such as "A3 B3", which is then
// compared with the expected order in one go.
TEST_P(ReorderTest, QuadsJoinAnEarlierBatchOnlyPastWhatTheyDoNotOverlap)
{
    const ReorderCase& c = GetParam();
    Texture2D* a = solidTexture(4, 4);
    Texture2D* b = solidTexture(4, 4);
    Texture2D* cTexture = solidTexture(4, 4);
    const std::vector<Vertex> strip = {corner(500, 500), corner(500, 501), corner(501, 500)};
    NullRenderer renderer;
    // No projection was set, so the strip at 500 is recorded and not culled.
    renderer.beginFrame(Color4F{});
    for (const Placed& op : c.ops)
    {
        const std::vector<Vertex> quad = quadOver(Rect(op.x, op.y, 10, 10));
        switch (op.what)
        {
        case '[':
            renderer.pushClip(Rect(-1000, -1000, 2000, 2000));
            break;
        case ']':
            renderer.popClip();
            break;
        case 'S':
            renderer.drawTriangleStrip(a, strip.data(), strip.size());
            break;
        default:
            renderer.drawQuads(op.what == 'A'   ? a
                               : op.what == 'B' ? b
                               : op.what == 'C' ? cTexture
                                                : nullptr,
                               quad.data(), 1);
        }
    }
    renderer.endFrame();
    std::string calls;
    for (const DrawCall& call : renderer.getLastFrameDrawCalls())
    {
        // The kind is asked first because the strip is drawn with texture a and would otherwise
        // read as an A.
        const char letter = call.kind == DrawCall::Kind::Strip ? 'S'
                            : call.texture == a                ? 'A'
                            : call.texture == b                ? 'B'
                            : call.texture == cTexture         ? 'C'
                                                               : '0';
        calls += (calls.empty() ? "" : " ") + std::string(1, letter) + std::to_string(call.count);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(renderer.getLastFrameStats().drawCalls, renderer.getLastFrameDrawCalls().size());
}

// In PicturesAndLabels the A at 20..30 is clear of the B at 0..10 and joins the first batch, and
// so on down the row. In TouchingCountsAsOverlap the A begins at 10, exactly where the B ends, and
// has to stay behind it. In BlockedFurtherBack the last A lies on the C at 60, the first batch it
// would have to pass. In JoinsTheNearestBatchOfItsTexture the last A covers the B at 40, so it may
// join the A batch after it but not the one before.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderTest,
    ::testing::Values(
        // A coin and its label, coin after coin along the road.
        ReorderCase{
            "PicturesAndLabels", {{'A', 0}, {'B', 0}, {'A', 20}, {'B', 20}, {'A', 40}, {'B', 40}}, "A3 B3"},
        ReorderCase{"OverlapKeepsTheOrder", {{'A', 0}, {'B', 0}, {'A', 5, 5}}, "A1 B1 A1"},
        ReorderCase{"TouchingCountsAsOverlap", {{'A', 0}, {'B', 0}, {'A', 10}}, "A1 B1 A1"},
        ReorderCase{"JoinsPastSeveralBatches", {{'A', 0}, {'B', 20}, {'C', 40}, {'A', 60}}, "A2 B1 C1"},
        ReorderCase{"BlockedFurtherBack", {{'A', 0}, {'B', 20}, {'C', 60}, {'A', 60}}, "A1 B1 C1 A1"},
        ReorderCase{"JoinsTheNearestBatchOfItsTexture",
                    {{'A', 0}, {'B', 0}, {'A', 0}, {'B', 40}, {'A', 40}},
                    "A1 B2 A2"},
        ReorderCase{"UntexturedJoinsToo", {{'0', 0}, {'A', 0}, {'0', 20}}, "02 A1"},
        ReorderCase{"NothingMovesAcrossAClip", {{'A', 0}, {'['}, {'B', 20}, {']'}, {'A', 40}}, "A1 B1 A1"},
        ReorderCase{"NothingMovesAcrossAStrip", {{'A', 0}, {'B', 20}, {'S'}, {'A', 40}}, "A1 B1 S3 A1"}),
    [](const ::testing::TestParamInfo<ReorderCase>& p) { return std::string(p.param.name); });

/// Quads of four textures (and none) strewn at random, some in groups: every quad is drawn
/// once, and of any two that overlap the one handed over first is drawn first.
TEST_F(RenderTest, ReorderedBatchesDrawEveryQuadOnceAndOverlapsInOrder)
{
    // The null entry stands for drawing without texture, which makes five different batch keys.
    std::vector<Texture2D*> textures = {nullptr};
    for (int i = 0; i < 4; ++i)
    {
        textures.push_back(solidTexture(2, 2));
    }
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(seed);
        // Fixed seeds give the same layouts on each run of one build. Another standard library may
        // turn the same random numbers into different rectangles, so the checks hold for any
        // layout and not for known positions.
        std::mt19937 random(seed);
        const auto uniform = [&](float lo, float hi)
        { return std::uniform_real_distribution<float>(lo, hi)(random); };
        // The id of a quad is in its colour.
        std::vector<Rect> rects;
        NullRenderer renderer;
        renderer.beginFrame(Color4F{});
        // The count is tested between groups, so a last group of three can bring the total to 402
        // at most.
        while (rects.size() < 400)
        {
            Texture2D* texture = textures[random() % textures.size()];
            // About a quarter of the calls carry three quads. Quads of one call can overlap each
            // other as well, and their order is checked like that of separate calls.
            const size_t group = random() % 4 == 0 ? 3 : 1;
            std::vector<Vertex> quads;
            for (size_t g = 0; g < group; ++g)
            {
                const Rect r(uniform(0, 1000), uniform(0, 600), uniform(2, 60), uniform(2, 60));
                const auto id = static_cast<uint16_t>(rects.size());
                // Splits the id over red and green because it can pass 255: quad 300 becomes red
                // 44 and green 1, and reading it back gives 44 + 256 = 300.
                const std::vector<Vertex> q = quadOver(
                    r, Color4B{static_cast<uint8_t>(id & 255), static_cast<uint8_t>(id >> 8), 0, 255});
                quads.insert(quads.end(), q.begin(), q.end());
                rects.push_back(r);
            }
            renderer.drawQuads(texture, quads.data(), group);
        }
        renderer.endFrame();

        // The place of each quad in the drawing order, by id; -1 means it has not turned up yet.
        std::vector<int> drawnAt(rects.size(), -1);
        int order = 0;
        for (const DrawCall& call : renderer.getLastFrameDrawCalls())
        {
            // The loop below finds a quad's first vertex at q * 4, which holds only if each
            // recorded quad brings four vertices.
            ASSERT_EQ(call.vertices.size(), call.count * 4);
            for (size_t q = 0; q < call.count; ++q)
            {
                const Color4B& c = call.vertices[q * 4].color;
                const size_t id = c.r | (static_cast<size_t>(c.g) << 8);
                ASSERT_LT(id, rects.size());
                EXPECT_EQ(drawnAt[id], -1) << "quad " << id << " drawn twice";
                drawnAt[id] = order++;
            }
        }
        // With repeats and unknown ids caught above, a matching total means that no quad is
        // missing.
        EXPECT_EQ(static_cast<size_t>(order), rects.size());
        // Edges that merely meet count as overlap, the same rule the TouchingCountsAsOverlap case
        // sets for the renderer.
        const auto touches = [](const Rect& p, const Rect& q)
        {
            return p.getMinX() <= q.getMaxX() && q.getMinX() <= p.getMaxX() && p.getMinY() <= q.getMaxY() &&
                   q.getMinY() <= p.getMaxY();
        };
        // Compares each pair once, with i handed over before j. Pairs that do not touch may be
        // drawn in either order.
        for (size_t i = 0; i < rects.size(); ++i)
        {
            for (size_t j = i + 1; j < rects.size(); ++j)
            {
                if (touches(rects[i], rects[j]))
                {
                    EXPECT_LT(drawnAt[i], drawnAt[j]) << "quads " << i << " and " << j << " overlap";
                }
            }
        }
        // 400 quads of five textures, well spread: far fewer calls than texture changes.
        EXPECT_LT(renderer.getLastFrameStats().drawCalls, 200u);
    }
}

TEST_F(RenderTest, NewPixelsForAWaitingTextureDrawWhatWaitsFirst)
{
    NullRenderer renderer;
    Texture2D* a = solidTexture(2, 2);
    Texture2D* b = solidTexture(2, 2);
    const std::vector<Vertex> left = quadOver(Rect(0, 0, 10, 10));
    // Clear of the b quad at 0..10, so overlap alone would not keep it from joining the first
    // batch.
    const std::vector<Vertex> right = quadOver(Rect(50, 0, 10, 10));
    renderer.beginFrame(Color4F{});
    renderer.drawQuads(a, left.data(), 1);
    renderer.drawQuads(b, left.data(), 1);
    // The waiting quad was meant to show the old pixels. It has to reach the device before the new
    // ones replace them in the same texture.
    a->setPixels(solidPixels(2, 2, {0, 0, 0, 255}), 2, 2);
    renderer.drawQuads(a, right.data(), 1); // would join the first batch, but its pixels are new
    renderer.endFrame();
    const auto& calls = renderer.getLastFrameDrawCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].texture, a);
    EXPECT_EQ(calls[1].texture, b);
    EXPECT_EQ(calls[2].texture, a);
    // One upload for a, one for b, and one more for the new pixels of a.
    EXPECT_EQ(renderer.getUploadCount(), 3u);
}

TEST_F(RenderTest, SpritesWithLabelsOnTopAreTwoDrawCalls)
{
    // A row of coins, each with its count drawn on it by a child of another texture.
    Texture2D* coin = solidTexture(8, 8);
    Texture2D* label = solidTexture(4, 4);
    Node* root = Node::create();
    // Coins are 8 wide and 40 apart, so a label overlaps its own coin and none of the others. Each
    // coin can therefore move back past the earlier labels, though the tree is walked coin, label,
    // coin, label.
    for (int i = 0; i < 12; ++i)
    {
        Sprite* picture = Sprite::createWithTexture(coin);
        picture->setPosition(40.0f * static_cast<float>(i), 100.0f + 10.0f * static_cast<float>(i % 3));
        Sprite* count = Sprite::createWithTexture(label);
        count->setPosition(4, 4);
        picture->addChild(count);
        root->addChild(picture);
    }
    NullRenderer renderer;
    const auto calls = drawFrame(*root, renderer);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].texture, coin);
    EXPECT_EQ(calls[0].count, 12u);
    EXPECT_EQ(calls[1].texture, label);
}

// ---------------------------------------------------------------- sprite geometry

TEST_F(RenderTest, SpriteQuadFollowsAnchorPositionAndTexture)
{
    // The default anchor is the middle of the picture: 64x32 at (100, 50) reaches from 100 - 32 =
    // 68 to 132 across and from 50 - 16 = 34 to 66 up.
    Sprite* sprite = Sprite::createWithTexture(solidTexture(64, 32));
    sprite->setPosition(100, 50);
    NullRenderer renderer;
    const auto calls = drawFrame(*sprite, renderer);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 4u);
    const auto& v = calls[0].vertices;
    expectVertexAt(v[0], 68, 34, 0, 1); // bottom left shows the picture's bottom row
    expectVertexAt(v[1], 132, 34, 1, 1);
    expectVertexAt(v[2], 68, 66, 0, 0);
    expectVertexAt(v[3], 132, 66, 1, 0);
}

struct SpriteCase
{
    const char* name;
    // In texture pixels with y counted from the top of the picture. Its size also becomes the
    // sprite's content size.
    Rect textureRect;
    // A fraction of the content size measured from the lower left, so (1, 1) pins the top right
    // corner to the position.
    Vec2 anchor;
    // Degrees, with positive angles turning clockwise.
    float rotation;
    bool flipX, flipY;
    // Only position and texture coordinates are compared; the colour of these vertices is ignored.
    Vertex expected[4]; // bottom left, bottom right, top left, top right
};

void PrintTo(const SpriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpriteGeometryTest : public RenderTest, public ::testing::WithParamInterface<SpriteCase>
{
};

// Sets up a sprite on a 64x32 texture as the case asks and compares the four vertices of its
// single draw call with the expected corners.
TEST_P(SpriteGeometryTest, QuadCornersAndTextureCoordinates)
{
    const SpriteCase& c = GetParam();
    Sprite* sprite = Sprite::createWithTexture(solidTexture(64, 32), c.textureRect);
    sprite->setAnchorPoint(c.anchor);
    sprite->setPosition(10, 10);
    sprite->setRotation(c.rotation);
    sprite->setFlipX(c.flipX);
    sprite->setFlipY(c.flipY);
    EXPECT_EQ(sprite->getContentSize(), c.textureRect.size);
    NullRenderer renderer;
    const auto calls = drawFrame(*sprite, renderer);
    ASSERT_EQ(calls.size(), 1u);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        expectVertexAt(calls[0].vertices[static_cast<size_t>(i)], c.expected[i].x, c.expected[i].y,
                       c.expected[i].u, c.expected[i].v);
    }
}

// For TextureRect, u runs from 16/64 = 0.25 to 48/64 = 0.75 and v from 8/32 = 0.25 at the top to
// 24/32 = 0.75 at the bottom. In RotatedClockwise the corner (64, 0) turns to (0, -64) and lands
// at (10, -54). The flips swap texture coordinates and leave the corners in place.
// RectBeyondTheTexture keeps u at 96/64 = 1.5 to 288/64 = 4.5 without wrapping it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteGeometryTest,
    ::testing::Values(SpriteCase{"TextureRect",
                                 Rect(16, 8, 32, 16),
                                 Vec2(0, 0),
                                 0,
                                 false,
                                 false,
                                 {corner(10, 10, 0.25f, 0.75f), corner(42, 10, 0.75f, 0.75f),
                                  corner(10, 26, 0.25f, 0.25f), corner(42, 26, 0.75f, 0.25f)}},
                      // Clockwise: the bottom right corner swings below the anchor.
                      SpriteCase{"RotatedClockwise",
                                 Rect(0, 0, 64, 32),
                                 Vec2(0, 0),
                                 90,
                                 false,
                                 false,
                                 {corner(10, 10, 0, 1), corner(10, -54, 1, 1), corner(42, 10, 0, 0),
                                  corner(42, -54, 1, 0)}},
                      SpriteCase{"AnchorTopRight",
                                 Rect(0, 0, 64, 32),
                                 Vec2(1, 1),
                                 0,
                                 false,
                                 false,
                                 {corner(-54, -22, 0, 1), corner(10, -22, 1, 1), corner(-54, 10, 0, 0),
                                  corner(10, 10, 1, 0)}},
                      SpriteCase{"FlipX",
                                 Rect(0, 0, 64, 32),
                                 Vec2(0, 0),
                                 0,
                                 true,
                                 false,
                                 {corner(10, 10, 1, 1), corner(74, 10, 0, 1), corner(10, 42, 1, 0),
                                  corner(74, 42, 0, 0)}},
                      SpriteCase{"FlipYOfRect",
                                 Rect(0, 16, 32, 16),
                                 Vec2(0, 0),
                                 0,
                                 false,
                                 true,
                                 {corner(10, 10, 0, 0.5f), corner(42, 10, 0.5f, 0.5f), corner(10, 26, 0, 1),
                                  corner(42, 26, 0.5f, 1)}},
                      // A repeating strip scrolled by a rectangle reaching past the texture.
                      SpriteCase{"RectBeyondTheTexture",
                                 Rect(96, 0, 192, 32),
                                 Vec2(0, 0),
                                 0,
                                 false,
                                 false,
                                 {corner(10, 10, 1.5f, 1), corner(202, 10, 4.5f, 1), corner(10, 42, 1.5f, 0),
                                  corner(202, 42, 4.5f, 0)}}),
    [](const ::testing::TestParamInfo<SpriteCase>& p) { return std::string(p.param.name); });

TEST_F(RenderTest, SpriteVertexColourIsItsDisplayedColourAndOpacity)
{
    Node* parent = Node::create();
    // Without this the parent's opacity would stop at the parent. With it the child's 255 is
    // scaled by 128/255 and comes out as 128, while its colour stays its own.
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    Sprite* sprite = Sprite::createWithTexture(solidTexture(4, 4));
    sprite->setColor(Color3B{255, 40, 0});
    sprite->setOpacity(255);
    parent->addChild(sprite);
    NullRenderer renderer;
    const auto calls = drawFrame(*parent, renderer);
    ASSERT_EQ(calls.size(), 1u);
    for (const Vertex& v : calls[0].vertices)
    {
        EXPECT_EQ(v.color, (Color4B{255, 40, 0, 128}));
    }
}

TEST_F(RenderTest, SpriteWithoutPictureButWithRectDrawsAFlatRectangle)
{
    Sprite* sprite = Sprite::create();
    // Puts the anchor in the lower left corner, so the rectangle starts at the origin and its last
    // vertex, the top right one, is at (20, 10).
    sprite->setAnchorPoint(Vec2());
    sprite->setTextureRect(Rect(0, 0, 20, 10));
    NullRenderer renderer;
    const auto calls = drawFrame(*sprite, renderer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].texture, nullptr);
    expectVertexAt(calls[0].vertices[3], 20, 10, 1, 0);
}

// ---------------------------------------------------------------- pictures and the cache

TEST_F(RenderTest, MissingOrDamagedPictureGivesAnEmptySpriteThatDrawsNothing)
{
    // Three ways to fail: no file, a file that is no picture, and a file without any bytes. Each
    // must give a usable sprite without a texture.
    const std::string paths[] = {
        (m_dir / "missing.png").string(),
        writeFile("garbage.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}),
        writeFile("empty.png", {}),
    };
    NullRenderer renderer;
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        // Clears the lines of the previous path, so each failure has to log its own file name.
        m_log.clear();
        Sprite* sprite = Sprite::create(path);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getTexture(), nullptr);
        EXPECT_EQ(sprite->getContentSize(), Size());
        EXPECT_TRUE(m_log.saw(std::filesystem::path(path).filename().string()));
        EXPECT_TRUE(drawFrame(*sprite, renderer).empty());
        // Asking for a part of a picture that did not load must not give the sprite that part's
        // size.
        EXPECT_EQ(Sprite::create(path, Rect(0, 0, 4, 4))->getContentSize(), Size());
        EXPECT_EQ(Director::getInstance()->getTextureCache()->addImage(path), nullptr);
    }
    // Failed loads leave no entry behind in the cache.
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureCount(), 0u);
}

TEST_F(RenderTest, APictureDamagedPastItsHeaderKeepsItsSizeAndTurnsTransparentWhenDecoded)
{
    // Only the header is read on loading; the rest is found damaged when first decoded.
    std::vector<uint8_t> truncatedPng = FileUtils::getInstance()->getFileData(writePng("whole.png", 8, 6, {1, 2, 3, 255}));
    // Half the file still holds the PNG header with width and height, which is all that loading
    // needs, but the picture data breaks off.
    truncatedPng.resize(truncatedPng.size() / 2);
    const std::string path = writeFile("truncated.png", truncatedPng);
    Sprite* sprite = Sprite::create(path);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(8, 6));
    // Cleared after loading, so the message found below can only come from the decoding that
    // getPixels sets off.
    m_log.clear();
    // The failed decode gives a full-sized buffer of zero bytes, 8 * 6 pixels of 4 bytes each, so
    // callers still get a buffer that matches the size.
    EXPECT_EQ(sprite->getTexture()->getPixels(), std::vector<uint8_t>(8 * 6 * 4, 0));
    EXPECT_TRUE(m_log.saw("truncated.png"));
}

TEST_F(RenderTest, SetTextureFromAMissingFileKeepsTheOldPicture)
{
    const std::string good = writePng("good.png", 6, 3, {9, 9, 9, 255});
    Sprite* sprite = Sprite::create(good);
    Texture2D* before = sprite->getTexture();
    ASSERT_NE(before, nullptr);
    // The false return tells the caller that nothing was changed: texture and content size are
    // still those of the 6x3 picture.
    EXPECT_FALSE(sprite->setTexture((m_dir / "missing.png").string()));
    EXPECT_EQ(sprite->getTexture(), before);
    EXPECT_EQ(sprite->getContentSize(), Size(6, 3));
}

TEST_F(RenderTest, PngRoundTripKeepsPixelsAndBadInputIsRefused)
{
    // Six different pixels, some with low alpha. The last one, 1, 2, 3 with alpha 4, would lose
    // its colour if saving or loading multiplied colours by alpha.
    std::vector<uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,  128, 0, 0, 255, 0,
                                   10,  20, 30, 40,  50, 60,  70, 80,  1, 2, 3,   4};
    // The folder "sub" has not been made at this point, so savePng has to create it.
    const std::string path = (m_dir / "sub" / "three-by-two.png").string();
    ASSERT_TRUE(savePng(path, pixels, 3, 2));
    const std::vector<uint8_t> file = FileUtils::getInstance()->getFileData(path);
    std::vector<uint8_t> decoded;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeImage(file.data(), file.size(), decoded, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(decoded, pixels);

    // A 4x2 picture needs 32 bytes and the vector has 24.
    EXPECT_FALSE(savePng(path, pixels, 4, 2)); // sizes do not match the bytes
    EXPECT_FALSE(savePng(path, {}, 0, 0));
    // The output variables still hold the picture decoded above. A failed decode must empty them
    // so that no caller goes on with old pixels.
    EXPECT_FALSE(decodeImage(nullptr, 0, decoded, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(decoded.empty());
}

TEST_F(RenderTest, TextureCacheLoadsOnceAndDropsOnlyUnusedPictures)
{
    TextureCache& cache = *Director::getInstance()->getTextureCache();
    const std::string kept = writePng("kept.png", 4, 2, {1, 1, 1, 255});
    const std::string dropped = writePng("dropped.png", 2, 2, {2, 2, 2, 255});
    Texture2D* first = cache.addImage(kept);
    ASSERT_NE(first, nullptr);
    // The same path gives the same object, not a second copy of the picture.
    EXPECT_EQ(cache.addImage(kept), first);
    EXPECT_EQ(cache.getTextureForKey(kept), first);
    EXPECT_EQ(first->getPath(), kept);
    EXPECT_EQ(first->getContentSize(), Size(4, 2));
    ASSERT_NE(cache.addImage(dropped), nullptr);
    EXPECT_EQ(cache.getTextureCount(), 2u);

    Sprite* holder = Sprite::create(kept);
    // The sprite has to survive the drain on the next line, as it is what keeps one of the two
    // pictures in use.
    holder->retain();
    // References that still wait in the pool could count as use and keep the other picture alive,
    // so they are let go before the cache is asked to tidy up.
    ReleasePool::getInstance()->drain();
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.getTextureCount(), 1u);
    EXPECT_EQ(cache.getTextureForKey(kept), first);
    EXPECT_EQ(cache.getTextureForKey(dropped), nullptr);
    // Lets go of the last reference to the sprite and with it the sprite's hold on the picture.
    // After the next call the pointer in first must not be used any more.
    holder->release();
    cache.removeUnusedTextures();
    EXPECT_EQ(cache.getTextureCount(), 0u);
}

// ---------------------------------------------------------------- device copies

TEST_F(RenderTest, TexturesUploadOnceAndAgainOnlyWhenChanged)
{
    // Uses the director's own renderer and keeps its running totals in view: uploads go from 1 to
    // 4 in the course of the test while at most one device copy exists.
    NullRenderer& renderer = directorRenderer();
    TextureCache& cache = *Director::getInstance()->getTextureCache();
    const std::string path = writePng("pic.png", 4, 4, {5, 5, 5, 255});
    Sprite* sprite = Sprite::create(path);
    sprite->retain();
    Texture2D* texture = sprite->getTexture();

    drawFrame(*sprite, renderer);
    drawFrame(*sprite, renderer);
    EXPECT_EQ(renderer.getUploadCount(), 1u);
    EXPECT_EQ(renderer.getDeviceTextureCount(), 1u);

    // The new picture is smaller than the old one, so the refresh must cope with a change of size
    // as well as of content.
    texture->setPixels(solidPixels(2, 2, {}), 2, 2);
    drawFrame(*sprite, renderer);
    EXPECT_EQ(renderer.getUploadCount(), 2u);
    EXPECT_EQ(renderer.getDeviceTextureCount(), 1u); // refreshed, not a second copy

    // Files are read afresh, so the device copy counts as out of date and the next draw uploads a
    // third time.
    cache.reloadAllTextures();
    drawFrame(*sprite, renderer);
    EXPECT_EQ(renderer.getUploadCount(), 3u);

    // Forgets the device copies as if the device had lost them. The texture object stays, and
    // drawing it again uploads it a fourth time.
    renderer.reset();
    EXPECT_EQ(renderer.getDeviceTextureCount(), 0u);
    drawFrame(*sprite, renderer);
    EXPECT_EQ(renderer.getUploadCount(), 4u);

    // The last holders let go: the device copy goes with the picture.
    sprite->release();
    // Sprite, cache and pool can each hold the picture, so all three have to let go before it
    // dies.
    cache.removeAllTextures();
    ReleasePool::getInstance()->drain();
    EXPECT_EQ(renderer.getDeviceTextureCount(), 0u);
    // Counts the one copy given back at the end; what reset dropped before is not counted as a
    // release.
    EXPECT_EQ(renderer.getReleaseCount(), 1u);
}

TEST_F(RenderTest, ChangedPixelsDoNotReachQuadsBatchedBeforeTheChange)
{
    NullRenderer renderer;
    Texture2D* texture = solidTexture(2, 2);
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 1, 1));
    renderer.beginFrame(Color4F{});
    renderer.drawQuads(texture, quad.data(), 1);
    // Both quads use one texture and would share a batch. The change between them has to split it,
    // so the first still shows the old pixels.
    texture->setPixels(solidPixels(2, 2, {0, 0, 0, 255}), 2, 2);
    renderer.drawQuads(texture, quad.data(), 1);
    renderer.endFrame();
    EXPECT_EQ(renderer.getLastFrameStats().drawCalls, 2u);
    EXPECT_EQ(renderer.getUploadCount(), 2u);
}

TEST_F(RenderTest, ATextureFromAnotherRendererIsUploadedAfreshAndNotReleasedByAStranger)
{
    NullRenderer first;
    NullRenderer second;
    Texture2D* texture = solidTexture(2, 2);
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 1, 1));
    first.drawQuads(texture, quad.data(), 1);
    // Draws what waits without a frame around it. That first draw is what uploads the texture and
    // gives it a handle belonging to this renderer.
    first.flush();
    // A texture has one device handle, at present from the first renderer. The second must
    // recognise that it is not its own and leave it alone.
    second.releaseTexture(*texture); // not its copy
    EXPECT_EQ(second.getReleaseCount(), 0u);
    EXPECT_NE(texture->getDeviceHandle(), 0u);
    // The handle from the first renderer is of no use here, so the second has to make a copy of
    // its own before it draws.
    second.drawQuads(texture, quad.data(), 1);
    second.flush();
    EXPECT_EQ(second.getUploadCount(), 1u);
    EXPECT_EQ(second.getDeviceTextureCount(), 1u);
}

// ---------------------------------------------------------------- strips and clips

TEST_F(RenderTest, StripNodeDrawsItsVerticesInWorldSpaceWithSmallRepeatCoordinates)
{
    Texture2D* texture = solidTexture(16, 16);
    StripNode* strip = StripNode::create(texture);
    // Creating the node switches its texture to repeating, since strip coordinates run far past 1.
    EXPECT_TRUE(texture->isRepeat());
    strip->setPosition(100, 0);
    strip->setOpacity(200);
    // Points alternate between the two long sides of the strip, so each new point forms a triangle
    // with the two before it.
    const std::vector<Vec2> positions = {{0, 0}, {0, 10}, {10, 0}, {10, 10}};
    // One shift serves the whole strip: u loses 300 and v gains 3. The first point goes from
    // (300.25, -2.5) to (0.25, 0.5) and the last from (301.75, -1.5) to (1.75, 1.5). Small values
    // keep more of their fraction in a float.
    const std::vector<Vec2> texCoords = {
        {300.25f, -2.5f}, {300.25f, -1.5f}, {301.75f, -2.5f}, {301.75f, -1.5f}};
    strip->setVertices(positions, texCoords);
    NullRenderer renderer;
    auto calls = drawFrame(*strip, renderer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, DrawCall::Kind::Strip);
    EXPECT_EQ(calls[0].texture, texture);
    ASSERT_EQ(calls[0].vertices.size(), 4u);
    // Shifted by whole repeats: the same picture, coordinates near zero.
    expectVertexAt(calls[0].vertices[0], 100, 0, 0.25f, 0.5f);
    expectVertexAt(calls[0].vertices[3], 110, 10, 1.75f, 1.5f);
    EXPECT_EQ(calls[0].vertices[0].color, (Color4B{255, 255, 255, 200}));

    strip->setVertices(positions.data(), texCoords.data(), 2); // too few for a triangle
    EXPECT_TRUE(drawFrame(*strip, renderer).empty());
}

/// A ground-like strip along x: pairs of a point on a wavy line and one far below it,
/// `pairs` of them 10 points apart from x = 0.
struct LongStrip
{
    std::vector<Vec2> positions;
    std::vector<Vec2> texCoords;

    // Makes two vertices per pair, so 2000 pairs are 4000 vertices ending at x 19990. The wave
    // stays between y 60 and 140, inside the height of the view, and one repeat of the texture
    // spans 64 points.
    explicit LongStrip(int pairs)
    {
        for (int i = 0; i < pairs; ++i)
        {
            const float x = 10.0f * static_cast<float>(i);
            const float y = 100.0f + 40.0f * std::sin(0.05f * x);
            // The upper point has the even index and the lower one the odd, which lets the tests
            // see whether a part of the strip starts on a whole pair.
            positions.insert(positions.end(), {Vec2(x, y), Vec2(x, y - 5000.0f)});
            texCoords.insert(texCoords.end(),
                             {Vec2(x / 64.0f, y / 64.0f), Vec2(x / 64.0f, (y - 5000.0f) / 64.0f)});
        }
    }
};

/// The screen of the tests below: 400 x 300 points from (1000, 0).
const Rect kView(1000.0f, 0.0f, 400.0f, 300.0f);

/// Whether the triangle of three world vertices and the rectangle share a point (separating
/// axes: the rectangle's two and the triangle's three edge normals).
bool triangleTouches(const Vertex* v, const Rect& r)
{
    const Vec2 p[3] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
    const Vec2 q[4] = {{r.getMinX(), r.getMinY()},
                       {r.getMaxX(), r.getMinY()},
                       {r.getMinX(), r.getMaxY()},
                       {r.getMaxX(), r.getMaxY()}};
    // Two convex shapes are apart exactly when their shadows on one of these five axes are apart,
    // so no others need testing.
    std::vector<Vec2> axes = {{1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        const Vec2 edge = p[(i + 1) % 3] - p[i];
        // Turns the edge by a right angle. The length does not matter because triangle and
        // rectangle are projected on the same axis; an edge of zero length gives an axis that
        // separates nothing.
        axes.emplace_back(-edge.y, edge.x);
    }
    for (const Vec2& axis : axes)
    {
        // Sums in double, as products of coordinates in the thousands would lose their small
        // digits in a float.
        const auto along = [&](const Vec2& point)
        { return double(point.x) * axis.x + double(point.y) * axis.y; };
        double t0 = along(p[0]), t1 = t0, r0 = along(q[0]), r1 = r0;
        for (const Vec2& point : p)
        {
            t0 = std::min(t0, along(point));
            t1 = std::max(t1, along(point));
        }
        for (const Vec2& point : q)
        {
            r0 = std::min(r0, along(point));
            r1 = std::max(r1, along(point));
        }
        // Strict comparisons, so shapes that merely touch count as sharing a point.
        if (t1 < r0 || r1 < t0)
        {
            return false;
        }
    }
    return true;
}

// Shows kView at one pixel per point and hands the same renderer back, so it can be set up inside
// a drawFrame call.
NullRenderer& projected(NullRenderer& renderer)
{
    renderer.setProjection(kView, Rect(0, 0, 400, 300), Size(400, 300));
    return renderer;
}

TEST_F(RenderTest, AStripSendsOnlyThePartThatReachesTheViewAndNoTriangleOfIt)
{
    const LongStrip ground(2000); // 20000 points long, 4000 vertices
    StripNode* strip = StripNode::create(solidTexture(16, 16));
    strip->setVertices(ground.positions, ground.texCoords);
    Node* root = Node::create();
    root->addChild(strip);

    // Gives the reference: the whole strip with the same transform, from which the part sent by
    // the culling renderer must be an unchanged piece.
    NullRenderer everything; // no projection: nothing to cull against
    const auto all = drawFrame(*root, everything);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].vertices.size(), 4000u);

    struct Case
    {
        const char* name;
        Vec2 position;
        float scale;
        float rotation = 0.0f;
    };
    // At scale 1 the ground x on show is the world x less the strip's position: at the end, 1000 +
    // 18700 = 19700 is the left edge, and the ground stops at 19990 before the view does at 20100.
    const Case cases[] = {
        {"at the start", Vec2(1000.0f, 0.0f), 1.0f},
        {"far along", Vec2(-12345.0f, 0.0f), 1.0f},
        {"zoomed out", Vec2(-3000.0f, 50.0f), 0.3f},
        {"turned", Vec2(-2000.0f, 300.0f), 1.0f, -30.0f},
        {"at the end", Vec2(-18700.0f, 0.0f), 1.0f},
        // The view's right edge at ground x 1594, between the last pair of a run of 64
        // vertices (x 1590) and the first of the next (1600): the triangles joining them show.
        {"edge between two runs", Vec2(-194.0f, 0.0f), 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        strip->setPosition(c.position);
        strip->setScale(c.scale);
        strip->setRotation(c.rotation);
        NullRenderer culled;
        // The same node is drawn first whole and then culled, so anything it keeps from one draw
        // must still be right for the other renderer.
        const auto reference = drawFrame(*root, everything)[0].vertices;
        const auto calls = drawFrame(*root, projected(culled));
        ASSERT_EQ(calls.size(), 1u);
        const std::vector<Vertex>& sent = calls[0].vertices;
        ASSERT_GE(sent.size(), 3u);
        EXPECT_LT(sent.size(), reference.size() / 2) << "most of the ground is out of view";
        // The part sent is a run of the whole strip, from an even vertex so every triangle
        // keeps its winding, and exactly as the whole strip has it.
        const auto begin =
            std::find_if(reference.begin(), reference.end(),
                         [&](const Vertex& v) { return v.x == sent[0].x && v.y == sent[0].y; });
        // The search above compares floats exactly. That works only if culling chooses among
        // vertices and does not compute them in another way.
        ASSERT_NE(begin, reference.end());
        const size_t first = static_cast<size_t>(begin - reference.begin());
        // Triangles of a strip alternate in winding, so a start at an odd vertex would turn each
        // of them over.
        EXPECT_EQ(first % 2, 0u);
        ASSERT_LE(first + sent.size(), reference.size());
        for (size_t i = 0; i < sent.size(); ++i)
        {
            // Texture coordinates are compared as well as positions, so their shift by whole
            // repeats must not depend on which part is sent.
            EXPECT_EQ(sent[i].x, reference[first + i].x);
            EXPECT_EQ(sent[i].y, reference[first + i].y);
            EXPECT_EQ(sent[i].u, reference[first + i].u);
            EXPECT_EQ(sent[i].v, reference[first + i].v);
        }
        // Every triangle that touches the view is among those sent.
        for (size_t t = 0; t + 2 < reference.size(); ++t)
        {
            if (triangleTouches(&reference[t], kView))
            {
                // Triangle t uses the vertices t, t + 1 and t + 2, and the three of them have to
                // lie inside the run that starts at first.
                EXPECT_TRUE(t >= first && t + 2 < first + sent.size()) << "triangle " << t;
            }
        }
    }

    // Wholly out of view (past the end of the ground): no draw at all.
    strip->setScale(1.0f);
    strip->setRotation(0.0f);
    // The last ground point lands at 19990 - 25000 = -5010, far to the left of the view at 1000.
    strip->setPosition(-25000.0f, 0.0f);
    NullRenderer culled;
    EXPECT_TRUE(drawFrame(*root, projected(culled)).empty());
}

TEST_F(RenderTest, AStripInsideAClipSendsOnlyWhatTheClipShows)
{
    const LongStrip ground(2000);
    // Builds the same scene with or without a clip and returns how many vertices were sent.
    // Anything but a single draw call gives 0, which fails the lower bounds below.
    const auto sentBy = [&](bool clipped)
    {
        StripNode* strip = StripNode::create(solidTexture(16, 16));
        strip->setVertices(ground.positions, ground.texCoords);
        Node* root = Node::create();
        if (clipped)
        {
            ClipNode* clip = ClipNode::create();
            clip->setContentSize(Size(40, 300));
            clip->setPosition(1000, 0); // shows ground x 1000..1040 only
            // Undoes the clip node's own position, so ground x and world x are the same in both
            // scenes and the counts can be compared.
            strip->setPosition(-1000.0f, 0.0f);
            clip->addChild(strip);
            root->addChild(clip);
        }
        else
        {
            root->addChild(strip); // the screen shows ground x 1000..1400
        }
        NullRenderer renderer;
        const auto calls = drawFrame(*root, projected(renderer));
        return calls.size() == 1 ? calls[0].vertices.size() : size_t(0);
    };
    const size_t wide = sentBy(false);
    const size_t narrow = sentBy(true);
    EXPECT_GE(wide, 80u); // 400 points of ground: 40 pairs at least
    // The clip is 40 points wide with a pair every 10, so at least 4 pairs or 8 vertices are
    // needed to fill it.
    EXPECT_GE(narrow, 8u);
    EXPECT_LT(narrow, wide);
}

TEST_F(RenderTest, AStillStripIsTransformedOnceAndAgainOnlyWhenSomethingChanges)
{
    const LongStrip ground(500);
    Texture2D* texture = solidTexture(16, 16);
    StripNode* strip = StripNode::create(texture);
    strip->setVertices(ground.positions, ground.texCoords);
    strip->setPosition(-500.0f, 0.0f);
    Node* root = Node::create();
    root->addChild(strip);
    NullRenderer renderer;
    projected(renderer);
    const auto first = drawFrame(*root, renderer);
    ASSERT_EQ(first.size(), 1u);
    // The count goes up when the node works out its world vertices and stands still when it can
    // use those of an earlier frame.
    EXPECT_EQ(strip->getTransformCount(), 1u);
    const auto again = drawFrame(*root, renderer);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(strip->getTransformCount(), 1u) << "nothing changed";
    ASSERT_EQ(again[0].vertices.size(), first[0].vertices.size());
    EXPECT_EQ(again[0].vertices.front().x, first[0].vertices.front().x);

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up, since none is undone. The last check after the loop reads their combined
    // result. Setting equal vertices again counts as a change too.
    const Change changes[] = {
        {"moved", [&] { strip->setPosition(-520.0f, 0.0f); }},
        {"tinted",
         [&] {
             strip->setColor(Color3B{10, 20, 30});
         }},
        {"faded", [&] { strip->setOpacity(100); }},
        {"new vertices", [&] { strip->setVertices(ground.positions, ground.texCoords); }},
        {"texture no longer repeats", [&] { texture->setRepeat(false); }},
    };
    size_t expected = 1;
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        change.apply();
        const auto calls = drawFrame(*root, renderer);
        // Exactly one more transform per change, so after the five changes the count is 6.
        EXPECT_EQ(strip->getTransformCount(), ++expected);
        ASSERT_EQ(calls.size(), 1u);
        // A second frame without a change must use the stored vertices again.
        drawFrame(*root, renderer);
        EXPECT_EQ(strip->getTransformCount(), expected) << "still again";
    }
    // The last frame shows the last state: tinted, faded, the coordinates unshifted.
    const auto calls = drawFrame(*root, renderer);
    ASSERT_EQ(calls.size(), 1u);
    const Vertex& v = calls[0].vertices.front();
    EXPECT_EQ(v.color, (Color4B{10, 20, 30, 100}));
    // The strip now stands at -520, so the ground x of a vertex is its world x plus 520, and the
    // coordinates were made as that over 64. With repeating off they may not be shifted, as
    // another whole number would show another part of the picture.
    EXPECT_FLOAT_EQ(v.u, (v.x + 520.0f) / 64.0f);
}

TEST_F(RenderTest, StripNodeWithAMissingPictureDrawsNothing)
{
    // The node itself is still created, so the caller gets no null, but it draws nothing even with
    // three good points. A sprite with a rectangle and no picture, by contrast, draws a flat one.
    StripNode* strip = StripNode::createWithFile((m_dir / "fill.png").string());
    ASSERT_NE(strip, nullptr);
    const std::vector<Vec2> points = {{0, 0}, {0, 10}, {10, 0}};
    strip->setVertices(points, points);
    NullRenderer renderer;
    EXPECT_TRUE(drawFrame(*strip, renderer).empty());
    EXPECT_TRUE(m_log.saw("fill.png"));
}

TEST_F(RenderTest, ClipNodeClipsItsChildrenToItsRectangleInTheWorld)
{
    Node* root = Node::create();
    ClipNode* clip = ClipNode::create();
    clip->setContentSize(Size(100, 50));
    clip->setPosition(10, 20);
    // The clip is the node's 100x50 rectangle taken to the world: from (10, 20), doubled to
    // 200x100.
    clip->setScale(2.0f);
    Sprite* inside = Sprite::createWithTexture(solidTexture(4, 4));
    clip->addChild(inside);
    root->addChild(clip);
    Sprite* outside = Sprite::createWithTexture(solidTexture(4, 4));
    root->addChild(outside);

    NullRenderer renderer;
    auto calls = drawFrame(*root, renderer);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].clipped);
    EXPECT_EQ(calls[0].clip, Rect(10, 20, 200, 100));
    // The sibling drawn after the clip node must not inherit its clip, so the node has to pop what
    // it pushed.
    EXPECT_FALSE(calls[1].clipped);

    // An own rectangle takes the place of the content size and is scaled in the same way, from
    // 10x10 to 20x20.
    clip->setClipRect(Rect(0, 0, 10, 10));
    calls = drawFrame(*root, renderer);
    EXPECT_EQ(calls[0].clip, Rect(10, 20, 20, 20));
    EXPECT_EQ(renderer.getClipDepth(), 0u);
}

TEST(ImageResampleTest, WrappingBlendsAcrossTheEdgeAndClampingDoesNot)
{
    const std::vector<uint8_t> redBlue = {255, 0, 0, 255, 0, 0, 255, 255};
    // Going from 2 to 4 pixels, the first output pixel has its centre a quarter of a source pixel
    // left of the first one's centre. It mixes three quarters of red with a quarter of its left
    // neighbour: 255 * 0.75 gives 191 and 255 * 0.25 gives 64. Wrapped, that neighbour is blue;
    // clamped, it is red again.
    const std::vector<uint8_t> wrapped = resampleImage(redBlue, 2, 1, 4, 1, true);
    const std::vector<uint8_t> clamped = resampleImage(redBlue, 2, 1, 4, 1, false);
    ASSERT_EQ(wrapped.size(), 16u);
    ASSERT_EQ(clamped.size(), 16u);
    EXPECT_EQ(clamped[0], 255); // pure red at the left edge
    EXPECT_EQ(clamped[2], 0);
    EXPECT_EQ(wrapped[0], 191); // a quarter of the blue from the far side
    EXPECT_EQ(wrapped[2], 64);
    EXPECT_EQ(wrapped[12 + 2], 191); // and the mirror at the right edge
    // A 3x1 picture needs 12 bytes and 8 are given, so the answer is an empty vector.
    EXPECT_TRUE(resampleImage(redBlue, 3, 1, 4, 1, true).empty());
}

// ---------------------------------------------------------------- the GL renderer

/// A hidden window with an ES 2 context on SDL's offscreen driver (Mesa's software GL).
class GLRenderTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // A skip in SetUp keeps the test body from running, so machines without such a context
        // report a skip and not a failure.
        if (!m_window.open(kWidth, kHeight, true))
        {
            GTEST_SKIP() << "no offscreen GLES 2 context";
        }
        // Must follow the opening of the window, whose context the renderer makes its GL objects
        // in.
        m_renderer = GLES2Renderer::create();
        ASSERT_NE(m_renderer, nullptr);
    }

    void TearDown() override
    {
        // The renderer goes while m_window is still open, because its GL objects live in that
        // context. The window is closed only after TearDown, with the other members.
        m_renderer.reset();
        RenderTest::TearDown();
    }

    /// RGBA of the pixel `x` from the left, `y` from the bottom.
    Color4B pixel(int x, int y) const
    {
        // Rows are stored from the top, so y is turned round: y = 0 is row 59, and the pixel (x,
        // 0) starts at byte (59 * 80 + x) * 4.
        const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
    }

    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;
    // Declared before m_renderer, so it is also destroyed after it.
    SdlWindow m_window;
    std::unique_ptr<GLES2Renderer> m_renderer;
    // Filled by readPixels; pixel() looks in here and needs a frame to have been read first.
    std::vector<uint8_t> m_pixels;
};

TEST_F(GLRenderTest, DrawsLetterboxedQuadsClipsRepeatsAndSavesTheFrame)
{
    constexpr Color4B kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255},
        kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};
    GLES2Renderer& r = *m_renderer;
    // World 100x100 shown in the 60x60 pixels from x = 10: black bars left and right.
    r.setProjection(Rect(0, 0, 100, 100), Rect(10, 0, 60, 60), Size(kWidth, kHeight));
    r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});

    const std::vector<Vertex> red = quadOver(Rect(0, 0, 50, 50), kRed);
    r.drawQuads(nullptr, red.data(), 1);

    // Left red, right blue, repeated twice across the quad: red, blue, red, blue bands.
    Texture2D* bands = Texture2D::createWithPixels({255, 0, 0, 255, 0, 0, 255, 255}, 2, 1);
    bands->setRepeat(true);
    // Takes the nearest texel without mixing, so the bands have hard edges and pure colours that
    // can be compared exactly.
    bands->setLinearFilter(false);
    // With u from 0 to 2 over 100 world units, each of the four bands is 25 units wide.
    const std::vector<Vertex> banded = quadOver(Rect(0, 50, 100, 20), Color4B{}, 2.0f, 1.0f);
    r.drawQuads(bands, banded.data(), 1);

    Sprite* green = Sprite::createWithTexture(solidTexture(3, 5, kGreen));
    green->setAnchorPoint(Vec2());
    green->setPosition(50, 0);
    // The 3x5 picture grows to 30x50 and covers x 50 to 80 and y 0 to 50, next to the red quad.
    green->setScale(10.0f);
    green->visit(r, AffineTransform::identity());

    r.pushClip(Rect(50, 75, 50, 25));
    const std::vector<Vertex> white = quadOver(Rect(0, 70, 100, 30), kWhite);
    r.drawQuads(nullptr, white.data(), 1);
    r.popClip();
    r.endFrame();
    // Red quad, bands, sprite and white quad. The first and last both have no texture but lie in
    // different clips.
    EXPECT_EQ(r.getLastFrameStats().drawCalls, 4u);

    int w = 0, h = 0;
    ASSERT_TRUE(r.readPixels(m_pixels, w, h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // World (x, y) is pixel (10 + 0.6·x, 0.6·y).
    EXPECT_EQ(pixel(3, 30), kBlack); // letterbox bar
    EXPECT_EQ(pixel(75, 30), kBlack);
    EXPECT_EQ(pixel(20, 15), kRed);   // world (17, 25)
    EXPECT_EQ(pixel(55, 15), kGreen); // world (75, 25): the sprite
    EXPECT_EQ(pixel(14, 35), kRed);   // bands: world x 0..25 red
    EXPECT_EQ(pixel(32, 35), kBlue);  //        25..50 blue
    EXPECT_EQ(pixel(47, 35), kRed);   //        50..75 red again: the texture repeats
    EXPECT_EQ(pixel(62, 35), kBlue);
    EXPECT_EQ(pixel(60, 55), kWhite); // inside the clip
    EXPECT_EQ(pixel(20, 55), kBlue);  // white quad, but outside the clip: clear colour
    EXPECT_EQ(pixel(60, 44), kBlue);  // world y 73: below the clip

    const std::string path = (m_dir / "frame.png").string();
    ASSERT_TRUE(savePng(path, m_pixels, w, h));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    const std::vector<uint8_t> file = FileUtils::getInstance()->getFileData(path);
    std::vector<uint8_t> decoded;
    int dw = 0, dh = 0;
    ASSERT_TRUE(decodeImage(file.data(), file.size(), decoded, dw, dh));
    // Saving and decoding the frame must bring back each byte that was read, alpha included.
    EXPECT_EQ(decoded, m_pixels);
}

TEST_F(GLRenderTest, ReorderedBatchesPaintTheSamePictureAsOneCallPerQuad)
{
    GLES2Renderer& r = *m_renderer;
    r.setKeepLastFrame(true);
    Texture2D* red = solidTexture(2, 2, {255, 0, 0, 160});
    Texture2D* green = solidTexture(2, 2, {0, 255, 0, 160});
    // Translucent, interleaved; the third red lies on the first green and must stay above it.
    const std::vector<std::pair<Texture2D*, Rect>> quads = {
        {red, Rect(2, 2, 10, 10)},     {green, Rect(6, 6, 10, 10)},     {red, Rect(30, 2, 10, 10)},
        {green, Rect(30, 30, 10, 10)}, {red, Rect(10, 10, 10, 10)},     {green, Rect(50, 5, 20, 20)},
        {red, Rect(60, 15, 15, 15)},   {nullptr, Rect(45, 40, 30, 15)}, {green, Rect(2, 40, 10, 10)},
    };
    // Paints the quads in the given order. With callPerQuad each one is flushed by itself, which
    // leaves the renderer nothing to reorder and so gives the reference picture.
    const auto paint = [&](bool callPerQuad)
    {
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        for (const auto& [texture, rect] : quads)
        {
            const std::vector<Vertex> v = quadOver(rect, Color4B{255, 255, 255, 200});
            r.drawQuads(texture, v.data(), 1);
            if (callPerQuad)
            {
                r.flush();
            }
        }
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
        // Returns a copy, because m_pixels is overwritten by the next call.
        return m_pixels;
    };
    const std::vector<uint8_t> reference = paint(true);
    EXPECT_EQ(r.getLastFrameStats().drawCalls, quads.size());
    // Read before the second paint, while m_pixels still holds the reference. The point (13, 13)
    // lies in the green quad 6..16 and in the red one 10..20 drawn after it, but not in the first
    // red, which ends at 12.
    const Color4B overlap = pixel(13, 13);
    EXPECT_GT(overlap.r, overlap.g) << "red is drawn over green there";
    EXPECT_GT(overlap.g, 0);

    const std::vector<uint8_t> batched = paint(false);
    EXPECT_LT(r.getLastFrameStats().drawCalls, quads.size());
    // Compares with == inside EXPECT_TRUE so that a failure prints the message and not two lists
    // of 19200 bytes.
    EXPECT_TRUE(batched == reference) << "the batched frame differs from the one drawn quad by quad";
}

TEST_F(GLRenderTest, SheetPicturesPaintTheSamePixelsAsTheirOwnTextures)
{
    GLES2Renderer& r = *m_renderer;
    r.setKeepLastFrame(true);
    // Every pixel differs, and alpha varies, so a misplaced frame or a stray neighbour shows.
    const auto pattern = [](int w, int h, int seed)
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // The values fit a byte for the three pictures used, so none wraps: the highest is
                // the blue of c.png, 80 * 3 + 4 + 4 = 248.
                rgba.insert(rgba.end(),
                            {static_cast<uint8_t>(seed + x * 25), static_cast<uint8_t>(y * 22),
                             static_cast<uint8_t>(seed * 3 + x + y), static_cast<uint8_t>(110 + x * 12)});
            }
        }
        return rgba;
    };
    const struct
    {
        const char* path;
        int w, h;
    } pictures[] = {{"a.png", 9, 7}, {"b.png", 6, 11}, {"c.png", 5, 5}};
    for (size_t i = 0; i < std::size(pictures); ++i)
    {
        const auto& p = pictures[i];
        ASSERT_TRUE(
            savePng((m_dir / p.path).string(), pattern(p.w, p.h, 40 * static_cast<int>(i)), p.w, p.h));
    }
    // The sheet list lives in a folder of its own, so the search path alone decides whether the
    // pictures are loaded one by one or from a sheet.
    testsupport::TempDir listDir;
    const std::string list = R"({ "s": ["a.png", "b.png", "c.png"] })";
    testsupport::writeFile(listDir / TextureCache::kSheetListFile,
                           std::vector<uint8_t>(list.begin(), list.end()));
    // Scaled up, down and turned, so filtering reads across every edge of the pictures.
    const struct
    {
        const char* path;
        Vec2 position;
        float scale;
        float rotation;
    } placed[] = {{"a.png", {20, 20}, 3.3f, 0.0f},
                  {"b.png", {60, 30}, 0.7f, 0.0f},
                  {"c.png", {70, 45}, 2.6f, 17.0f},
                  {"b.png", {45, 45}, 2.1f, -40.0f}};
    // Loads the pictures by way of the given search paths and paints them at their four places;
    // the two results should look the same.
    const auto paint = [&](const std::vector<std::string>& searchPaths)
    {
        testsupport::ScopedSearchPaths paths(searchPaths);
        // Drops the textures of the previous run. Otherwise Sprite::create would find them in the
        // cache and the new search paths would have no effect.
        Director::getInstance()->getTextureCache()->removeAllTextures();
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.1f, 0.2f, 0.3f, 1.0f});
        for (const auto& p : placed)
        {
            Sprite* sprite = Sprite::create(p.path);
            sprite->setPosition(p.position);
            sprite->setScale(p.scale);
            sprite->setRotation(p.rotation);
            sprite->visit(r, AffineTransform::identity());
        }
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
        return m_pixels;
    };
    const std::vector<uint8_t> own = paint({m_dir.string()});
    EXPECT_EQ(r.getLastFrameStats().drawCalls, 3u); // the two of b.png batch
    // The same sprites now share one texture, so the four of them fit in a single draw call.
    const std::vector<uint8_t> sheet = paint({listDir.string(), m_dir.string()});
    EXPECT_EQ(r.getLastFrameStats().drawCalls, 1u);
    ASSERT_EQ(sheet.size(), own.size());
    int worst = 0;
    for (size_t i = 0; i < own.size(); ++i)
    {
        // Subtracts as int, since the difference of two bytes can be negative.
        worst = std::max(worst, std::abs(static_cast<int>(own[i]) - static_cast<int>(sheet[i])));
    }
    // Texture coordinates inside a larger texture may round one step apart, no more.
    EXPECT_LE(worst, 1) << "the sheet draws its pictures differently from their own textures";
}

TEST_F(GLRenderTest, TexturesComeBackAfterReset)
{
    GLES2Renderer& r = *m_renderer;
    r.setKeepLastFrame(true);
    Texture2D* texture = solidTexture(4, 4, {0, 255, 0, 255});
    // The test keeps its own reference across the reset and gives it back in the last line.
    texture->retain();
    const std::vector<Vertex> quad = quadOver(Rect(0, 0, 80, 60));
    const auto frame = [&]
    {
        // Sets the projection in each frame, so the frame after the reset does not lean on state
        // from before it.
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 0.0f, 1.0f});
        r.drawQuads(texture, quad.data(), 1);
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
    };
    frame();
    EXPECT_EQ(pixel(40, 30), (Color4B{0, 255, 0, 255}));
    r.reset(); // as after a lost context: shaders and textures are made again
    EXPECT_EQ(r.getDeviceTextureCount(), 0u);
    frame(); // drawn white if the picture were not uploaded again
    EXPECT_EQ(pixel(40, 30), (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(r.getDeviceTextureCount(), 1u);
    // Deletes the device copy while the renderer is still there, before the test gives up its
    // reference.
    r.releaseTexture(*texture);
    texture->release();
}

} // namespace

TEST_F(GLRenderTest, CullingLeavesThePictureAsDrawingEverything)
{
    GLES2Renderer& r = *m_renderer;
    r.setKeepLastFrame(true);
    Texture2D* red = solidTexture(2, 2, {255, 0, 0, 160});
    Texture2D* green = solidTexture(2, 2, {0, 255, 0, 160});
    // Translucent and interleaved: well beyond each side; within a pixel of the edges of the
    // view and of the clip, outside or reaching in by less than a pixel; and clear inside.
    const std::vector<std::pair<Texture2D*, Rect>> open = {
        {red, Rect(-30, 10, 29.7f, 20)},  {green, Rect(5, 5, 30, 30)},
        {red, Rect(150, 40, 10, 10)},     {green, Rect(95, -20, 20, 40)},
        {red, Rect(20, 100.3f, 10, 10)},  {nullptr, Rect(-10, 60, 25.5f, 30)},
        {green, Rect(-60, 50, 20, 20)},   {red, Rect(100.2f, 40, 10, 10)},
        {nullptr, Rect(30, 130, 10, 10)}, {green, Rect(40, -12, 10, 11.9f)},
        {red, Rect(30, 20, 40, 40)},      {green, Rect(30, -40, 10, 10)},
        {green, Rect(99.6f, 70, 30, 30)}, {green, Rect(-10, 40, 11, 10)},
        {red, Rect(99.2f, 20, 10, 10)},   {red, Rect(50, 99.1f, 10, 10)},
    };
    // Drawn inside the clip below, these test its edges as the others test those of the view: the
    // first ends at x 40.4, a tenth of a unit short of the clip.
    const std::vector<std::pair<Texture2D*, Rect>> clipped = {
        {green, Rect(20, 60, 20.4f, 10)}, {red, Rect(40.6f, 60, 10, 10)},  {green, Rect(10, 62, 10, 10)},
        {red, Rect(55, 55, 30, 30)},      {nullptr, Rect(45, 20, 10, 10)}, {green, Rect(60, 80.4f, 10, 10)},
        {red, Rect(45, 74.5f, 10, 10)},   {green, Rect(30, 65, 11.5f, 5)}, {red, Rect(79.8f, 62, 10, 5)},
    };
    // In pixels this runs from 34.3 to 58.48 across and from 36.12 to 48.18 up, so none of its
    // edges falls on a whole pixel.
    const Rect clip(40.5f, 60.2f, 40.3f, 20.1f);
    const auto draw = [&](const std::vector<std::pair<Texture2D*, Rect>>& quads)
    {
        for (const auto& [texture, rect] : quads)
        {
            const std::vector<Vertex> v = quadOver(rect, Color4B{255, 255, 255, 200});
            r.drawQuads(texture, v.data(), 1);
        }
    };
    const auto paint = [&](bool culling)
    {
        r.setCulling(culling);
        // World x is pixel 10 + 0.6·x: the scissor's edges fall between pixels.
        r.setProjection(Rect(0, 0, 100, 100), Rect(10, 0, 60, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        draw(open);
        // A turned sprite of 24x24 units centred at 98 sticks out past the view's edge at 100. Its
        // bounds have to come from the rotated corners for it to be kept.
        Sprite* turned = Sprite::createWithTexture(solidTexture(4, 4, {255, 255, 0, 128}));
        turned->setPosition(98, 50);
        turned->setScale(6.0f);
        turned->setRotation(30.0f);
        turned->visit(r, AffineTransform::identity());
        r.pushClip(clip);
        draw(clipped);
        r.popClip();
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
        return m_pixels;
    };
    const std::vector<uint8_t> everything = paint(false);
    // A copy of the counters, as the next paint writes new ones.
    const RenderStats all = r.getLastFrameStats();
    EXPECT_EQ(all.culledQuads, 0u);
    const std::vector<uint8_t> culled = paint(true);
    const RenderStats kept = r.getLastFrameStats();
    // Six quads are out by more than a pixel: four around the view, and two that miss the clip at
    // x 10..20 and y 20..30. The ones close to an edge may be kept or culled.
    EXPECT_GE(kept.culledQuads, 6u);
    EXPECT_EQ(kept.quads + kept.culledQuads, all.quads);
    // Hidden quads no longer stand between visible ones of the same texture, so fewer batches
    // remain.
    EXPECT_LT(kept.drawCalls, all.drawCalls);
    EXPECT_TRUE(culled == everything) << "culling changed the picture";
}

TEST_F(GLRenderTest, AFrameUploadsItsVerticesOnceAndNewPixelsReachOnlyLaterDraws)
{
    GLES2Renderer& r = *m_renderer;
    constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
        kWhite{255, 255, 255, 255};
    Texture2D* picture = solidTexture(2, 2, kRed);
    const std::vector<Vertex> left = quadOver(Rect(0, 0, 20, 60));
    const std::vector<Vertex> right = quadOver(Rect(60, 0, 20, 60));
    const std::vector<Vertex> strip = {corner(20, 0, 0, 0, kBlue), corner(20, 60, 0, 0, kBlue),
                                       corner(40, 0, 0, 0, kBlue), corner(40, 60, 0, 0, kBlue)};
    const std::vector<Vertex> white = quadOver(Rect(0, 0, 80, 60), kWhite);
    // Draws left quad, strip, clipped white quad and right quad. The strip and the clip keep the
    // right quad from joining the left one, which makes four draw calls.
    const auto paint = [&](bool newPixels)
    {
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 0.0f, 1.0f});
        r.drawQuads(picture, left.data(), 1);
        r.drawTriangleStrip(nullptr, strip.data(), strip.size());
        r.pushClip(Rect(40, 30, 20, 30));
        r.drawQuads(nullptr, white.data(), 1);
        r.popClip();
        if (newPixels)
        {
            picture->setPixels(solidPixels(2, 2, kGreen), 2, 2);
        }
        r.drawQuads(picture, right.data(), 1);
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
    };

    // Runs first because the second paint leaves the picture green for good.
    paint(false);
    EXPECT_EQ(r.getLastFrameStats().drawCalls, 4u);
    // The vertices of the four draws go up together, in one buffer upload for the frame.
    EXPECT_EQ(r.getLastFrameVertexUploads(), 1u);
    EXPECT_EQ(pixel(10, 30), kRed);
    EXPECT_EQ(pixel(30, 30), kBlue);
    EXPECT_EQ(pixel(50, 45), kWhite); // inside the clip
    EXPECT_EQ(pixel(50, 15), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(pixel(70, 30), kRed);

    // The left quad waits for the end of the frame when the picture changes under it.
    paint(true);
    // The left quad has to be drawn before the green pixels replace the red ones, so the frame is
    // sent in two parts, each with its own vertex upload.
    EXPECT_EQ(r.getLastFrameVertexUploads(), 2u);
    EXPECT_EQ(pixel(10, 30), kRed);
    EXPECT_EQ(pixel(70, 30), kGreen);
    EXPECT_EQ(pixel(50, 45), kWhite);
}

TEST_F(GLRenderTest, APictureFileDrawsOnItsFirstFrameAndAgainAfterItsPixelsWereLetGo)
{
    GLES2Renderer& r = *m_renderer;
    r.setKeepLastFrame(true);
    const std::string path = writePng("orange.png", 8, 8, {255, 128, 0, 255});
    TextureCache& cache = *Director::getInstance()->getTextureCache();
    // Paints one frame and returns the middle pixel. The 8x8 sprite at scale 4 covers 32x32 pixels
    // around (40, 30), so that pixel is well inside it.
    const auto paint = [&](Sprite& sprite)
    {
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        sprite.visit(r, AffineTransform::identity());
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
        return pixel(40, 30);
    };
    for (const bool ahead : {false, true})
    {
        SCOPED_TRACE(ahead ? "decoded ahead" : "decoded when drawn");
        // Forces the file to be loaded anew under the setting made on the next line; a cached
        // texture would keep the state from the round before.
        cache.removeAllTextures();
        cache.setDecodeAhead(ahead);
        Sprite* sprite = Sprite::create(path);
        sprite->setPosition(Vec2(40, 30));
        sprite->setScale(4.0f);
        Texture2D* texture = sprite->getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->hasPixelsInMemory(), ahead) << "decoded only when drawn, unless ahead";

        EXPECT_EQ(paint(*sprite), (Color4B{255, 128, 0, 255})) << "the first frame shows the picture";
        // Once uploaded, the pixels are dropped from main memory, so a later loss of the device
        // copy means going back to the file.
        EXPECT_FALSE(texture->hasPixelsInMemory()) << "the device holds them now";

        // A lost context: the pixels come from the file again.
        r.reset();
        // The reset removed the device copy and the memory copy is gone too, so the next draw has
        // to read and decode the file again.
        cache.reloadAllTextures();
        EXPECT_EQ(paint(*sprite), (Color4B{255, 128, 0, 255}));
        EXPECT_FALSE(texture->hasPixelsInMemory());
    }
    cache.setDecodeAhead(false);
}

TEST_F(GLRenderTest, NewWrappingOrFilteringKeepsTheDeviceCopyAndSamplesTheNewWay)
{
    GLES2Renderer& r = *m_renderer;
    constexpr Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};
    // The source below counts in here through a reference, so this has to outlive the texture,
    // which it does by being declared first.
    int made = 0;
    // Two texels, red then green, from a source that counts its decodes (a picture file's way).
    RefPtr<Texture2D> strip(Texture2D::createWithSource(2, 1,
                                                        [&made](std::vector<uint8_t>& rgba)
                                                        {
                                                            ++made;
                                                            rgba = {255, 0, 0, 255, 0, 255, 0, 255};
                                                            return true;
                                                        }));
    strip->setLinearFilter(false);
    // The strip's coordinates run to 2 across the screen: columns at u 0.25, 0.75, 1.25, 1.75.
    const auto row = [&]
    {
        // The view is as large as the window, so column 10 lies at u = 10.5 / 40, about 0.26, in
        // the middle of the first texel.
        r.setProjection(Rect(0, 0, 80, 60), Rect(0, 0, kWidth, kHeight), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        const std::vector<Vertex> quad = quadOver(Rect(0, 0, 80, 60), {}, 2.0f, 1.0f);
        r.drawQuads(strip.get(), quad.data(), 1);
        r.endFrame();
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(m_pixels, w, h));
        return std::vector<Color4B>{pixel(10, 30), pixel(30, 30), pixel(50, 30), pixel(70, 30)};
    };
    // Clamped, the part beyond u = 1 stays on the last texel, green. Repeated, u = 1.25 is 0.25
    // again and shows red.
    const std::vector<Color4B> clamped = {kRed, kGreen, kGreen, kGreen};
    const std::vector<Color4B> repeated = {kRed, kGreen, kRed, kGreen};
    EXPECT_EQ(row(), clamped);
    // The change comes between two frames, after the texture already has its device copy. The next
    // draw must apply the new wrapping to that copy.
    strip->setRepeat(true);
    EXPECT_EQ(row(), repeated);
    strip->setRepeat(false);
    EXPECT_EQ(row(), clamped);
    EXPECT_EQ(made, 1) << "only the sampling changed: the pixels went up once";
    EXPECT_EQ(r.getDeviceTextureCount(), 1u);
}

namespace
{
/// `src` at its own alpha over `dst`, as the blend rule mixes them.
Color4B blendOver(Color4B src, Color4B dst)
{
    // Weights source and target by the source's alpha. Green 128 at alpha 200 over blue gives 128
    // * 200 / 255 = 100 in green and 255 * 55 / 255 = 55 in blue.
    const auto mix = [&](uint8_t s, uint8_t d)
    { return static_cast<uint8_t>(std::lround((s * src.a + d * (255 - src.a)) / 255.0)); };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

// Allows two steps per channel because the device rounds to bytes after each blend, and the veil
// is blended over a colour already rounded once. Alpha is not compared.
void expectNear(Color4B actual, Color4B expected, const char* where)
{
    EXPECT_NEAR(actual.r, expected.r, 2) << where;
    EXPECT_NEAR(actual.g, expected.g, 2) << where;
    EXPECT_NEAR(actual.b, expected.b, 2) << where;
}
} // namespace

TEST_F(GLRenderTest, ClearsOnlyWhatCanShowAndDrawsOpaquePicturesWithoutBlending)
{
    constexpr Color4B kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kGreen{0, 128, 0, 255},
        kRedVeil{255, 0, 0, 128};
    GLES2Renderer& r = *m_renderer;
    Texture2D* sky = solidTexture(4, 4, kGreen);
    std::vector<uint8_t> holed = solidPixels(4, 4, kGreen);
    // Byte 3 is the alpha of the first texel. One step below 255 is enough for the whole texture
    // to need blending.
    holed[3] = 254; // one texel not quite opaque
    Texture2D* seeThrough = Texture2D::createWithPixels(holed, 4, 4);
    const Rect full(0, 0, 80, 60);
    const Rect letterbox(10, 0, 60, 60);
    struct Case
    {
        const char* name;
        Rect viewport;
        Texture2D* texture;
        uint8_t alpha;   // of the sky's vertices
        Rect skyRect;    // world
        bool clipped;    // the sky drawn inside a clip over the lower half
        // How often the frame had to clear. A clear is needed for the bars, and one for the world
        // unless an opaque quad covers it.
        int clears;
        // Draws made with blending off; the veil is translucent and never belongs to them.
        size_t opaqueDraws;
    };
    // Opaque over everything needs no clear at all. A sky 98 high leaves 2 units, about one pixel
    // row, to the clear colour, so it costs a clear though it still draws without blending. With a
    // letterbox the bars need theirs, and a translucent sky adds a second one for the world. The
    // last case repeats the first to show that nothing lingers from the frames between.
    const std::vector<Case> cases = {
        {"opaque over everything", full, sky, 255, Rect(0, 0, 100, 100), false, 0, 1},
        {"translucent vertices", full, sky, 200, Rect(0, 0, 100, 100), false, 1, 0},
        {"a see-through texel", full, seeThrough, 255, Rect(0, 0, 100, 100), false, 1, 0},
        {"short of the top edge", full, sky, 255, Rect(0, 0, 100, 98), false, 1, 1},
        {"clipped", full, sky, 255, Rect(0, 0, 100, 100), true, 1, 1},
        {"letterboxed", letterbox, sky, 255, Rect(0, 0, 100, 100), false, 1, 1},
        {"letterboxed, translucent", letterbox, sky, 200, Rect(0, 0, 100, 100), false, 2, 0},
        {"opaque over everything again", full, sky, 255, Rect(0, 0, 100, 100), false, 0, 1},
    };
    // The viewport's pixel of world (x, y).
    const auto at = [&](const Rect& viewport, float x, float y)
    {
        // The cast cuts off the fraction: in the full view world y 99.5 becomes 59.7 and so row
        // 59, the topmost.
        return pixel(static_cast<int>(viewport.origin.x + x * viewport.size.width / 100.0f),
                     static_cast<int>(viewport.origin.y + y * viewport.size.height / 100.0f));
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        r.setProjection(Rect(0, 0, 100, 100), c.viewport, Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        if (c.clipped)
        {
            // Covers the lower half, y 0 to 50. The two lower sample points are inside it and the
            // top row is not.
            r.pushClip(Rect(0, 0, 100, 50));
        }
        const std::vector<Vertex> skyQuad = quadOver(c.skyRect, Color4B{255, 255, 255, c.alpha});
        r.drawQuads(c.texture, skyQuad.data(), 1);
        if (c.clipped)
        {
            r.popClip();
        }
        // A veil over the middle: blending must be back on for it.
        const std::vector<Vertex> veil = quadOver(Rect(40, 20, 20, 20), kRedVeil);
        // Drawn after the clip is popped and over the sky, so blending left off by an opaque sky
        // would show as plain red here.
        r.drawQuads(nullptr, veil.data(), 1);
        r.endFrame();
        EXPECT_EQ(r.getLastFrameClears(), c.clears);
        EXPECT_EQ(r.getLastFrameOpaqueDraws(), c.opaqueDraws);
        int w = 0, h = 0;
        ASSERT_TRUE(r.readPixels(m_pixels, w, h));

        // The expected sky is its own colour at the vertex alpha over the blue clear colour. With
        // alpha 255 nothing of the blue remains; the single texel of alpha 254 changes less than
        // the tolerance.
        const Color4B skyColour = blendOver(Color4B{kGreen.r, kGreen.g, kGreen.b, c.alpha}, kBlue);
        expectNear(at(c.viewport, 10, 10), skyColour, "the sky");
        expectNear(at(c.viewport, 50, 30), blendOver(kRedVeil, skyColour), "the veil over the sky");
        // The top row shows the clear colour when the clip or the shorter sky leaves it bare. This
        // would catch a clear that was skipped wrongly.
        expectNear(at(c.viewport, 50, 99.5f), c.clipped || c.skyRect.getMaxY() < 100 ? kBlue : skyColour,
                   "the top row");
        if (c.viewport.origin.x > 0)
        {
            EXPECT_EQ(pixel(3, 30), kBlack) << "the bar";
        }
    }

    // New pixels with a translucent texel: the same picture blends, and the clear comes back.
    sky->setPixels(holed, 4, 4);
    r.setProjection(Rect(0, 0, 100, 100), full, Size(kWidth, kHeight));
    r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
    const std::vector<Vertex> skyQuad = quadOver(Rect(0, 0, 100, 100));
    r.drawQuads(sky, skyQuad.data(), 1);
    r.endFrame();
    // The texture was opaque in earlier frames, so what is known about its alpha has to be worked
    // out again when its pixels change.
    EXPECT_EQ(r.getLastFrameClears(), 1);
    EXPECT_EQ(r.getLastFrameOpaqueDraws(), 0u);
}
