// Frames the GL renderer hands to the driver are bounded, and headless runs that rasterise
// only the frames they show play and look exactly like runs that draw every frame.
#include "base/Ref.h"
#include "core/Director.h"
#include "render/GLES2Renderer.h"
#include "render/Texture2D.h"

#include "support/TestSupport.h"

#include "SdlWindow.h"
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using eng::Color4B;
using eng::Color4F;
using eng::GLES2Renderer;
using eng::Rect;
using eng::Size;
using eng::Vertex;

/// A hidden ES context on SDL's offscreen driver (Mesa's software GL) with the sync calls the
/// test itself uses to look into the driver's queue.
class GLFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::Director::destroyInstance();
        if (!m_window.open(kWidth, kHeight, true))
        {
            GTEST_SKIP() << "no offscreen GL context";
        }
        m_fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(SdlWindow::procAddress("glFenceSync"));
        m_getSynciv = reinterpret_cast<PFNGLGETSYNCIVPROC>(SdlWindow::procAddress("glGetSynciv"));
        m_deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(SdlWindow::procAddress("glDeleteSync"));
    }

    void TearDown() override
    {
        eng::ReleasePool::getInstance()->drain();
        eng::Director::destroyInstance();
    }

    /// One frame: a white quad over the whole world, tinted by nothing but its texture.
    static void drawFrame(GLES2Renderer& r, eng::Texture2D* texture = nullptr)
    {
        r.setProjection(Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight), Size(kWidth, kHeight));
        r.beginFrame(Color4F{0.0f, 0.0f, 1.0f, 1.0f});
        const Color4B white{255, 255, 255, 255};
        const Vertex quad[4] = {{0, 0, 0, 1, white},
                                {kWidth, 0, 1, 1, white},
                                {0, kHeight, 0, 0, white},
                                {kWidth, kHeight, 1, 0, white}};
        r.drawQuads(texture, quad, 1);
        r.flush();
    }

    bool signalled(GLsync fence) const
    {
        GLint status = GL_UNSIGNALED;
        m_getSynciv(fence, GL_SYNC_STATUS, 1, nullptr, &status);
        return status == GL_SIGNALED;
    }

    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    SdlWindow m_window;
    PFNGLFENCESYNCPROC m_fenceSync = nullptr;
    PFNGLGETSYNCIVPROC m_getSynciv = nullptr;
    PFNGLDELETESYNCPROC m_deleteSync = nullptr;
};

TEST_F(GLFrameTest, TheFrameBeforeLastIsDoneWhenAFrameEndsWithFencesOrWithout)
{
    if (!m_fenceSync || !m_getSynciv || !m_deleteSync)
    {
        GTEST_SKIP() << "the context has no sync calls to look with";
    }
    const struct
    {
        const char* name;
        GLES2Renderer::ProcAddressFn procAddress;
        bool fences;
    } cases[] = {
        {"fences", &SdlWindow::procAddress, true},
        {"glFinish", nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto renderer = GLES2Renderer::create(c.procAddress);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->hasFences(), c.fences);
        // A marker after each frame's drawing, never flushed by the test: only the renderer's
        // own waiting can have finished it.
        std::vector<GLsync> markers;
        for (int frame = 0; frame < 5; ++frame)
        {
            drawFrame(*renderer);
            markers.push_back(m_fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
            renderer->endFrame();
            if (frame > 0)
            {
                EXPECT_TRUE(signalled(markers[static_cast<size_t>(frame) - 1])) << "frame " << frame;
            }
        }
        for (GLsync marker : markers)
        {
            m_deleteSync(marker);
        }
    }
}

TEST_F(GLFrameTest, AFrameVisitedWithoutRasterisingCountsTheSameAndItsTexturesDrawLater)
{
    auto renderer = GLES2Renderer::create(&SdlWindow::procAddress);
    ASSERT_NE(renderer, nullptr);
    // A green picture first met in a frame that is not rasterised.
    std::vector<uint8_t> green(4 * 4 * 4);
    for (size_t i = 0; i < green.size(); i += 4)
    {
        green[i + 1] = green[i + 3] = 255;
    }
    eng::RefPtr<eng::Texture2D> texture(eng::Texture2D::createWithPixels(green, 4, 4));

    renderer->setRasterising(false);
    drawFrame(*renderer, texture.get());
    renderer->endFrame();
    const eng::RenderStats visited = renderer->getLastFrameStats();
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    EXPECT_FALSE(renderer->readPixels(pixels, w, h)) << "a frame that was not drawn has no picture";
    EXPECT_EQ(renderer->getFramesInFlight(), 0);

    renderer->setRasterising(true);
    drawFrame(*renderer, texture.get());
    renderer->endFrame();
    EXPECT_EQ(renderer->getLastFrameStats().drawCalls, visited.drawCalls);
    EXPECT_EQ(renderer->getLastFrameStats().quads, visited.quads);
    ASSERT_TRUE(renderer->readPixels(pixels, w, h));
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    // The texture's own green: not the blue clear, nor the black of a texture without pixels.
    const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_EQ(pixels[centre + 0], 0);
    EXPECT_EQ(pixels[centre + 1], 255);
    EXPECT_EQ(pixels[centre + 2], 0);
}

// ---------------------------------------------------------------- the program

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The race's JSON result line in a run's output, "" when there is none.
std::string resultLine(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("{\"coins\"", 0) == 0)
        {
            return line;
        }
    }
    return "";
}

class HeadlessDraw : public ::testing::Test
{
protected:
    /// A run on a fresh save of its own, drawing every frame or only those it shows.
    testsupport::RunResult run(const std::string& arguments, bool drawAll)
    {
        const std::filesystem::path save = m_dir / (drawAll ? "all" : "shown");
        std::filesystem::create_directories(save);
        return testsupport::runGame("--headless --fixed-dt --seed 3 --writable \"" + save.string() + "\" " +
                                    arguments + (drawAll ? " --draw-all" : ""));
    }

    testsupport::TempDir m_dir;
};

TEST_F(HeadlessDraw, ARaceEndsWithTheSameResultDrawnOrNot)
{
    // A small window keeps the drawn race quick; the design area, and so the game, is the same.
    const std::string race = "--size 160x120 --race challenge1 --drive auto --frames 20000";
    const testsupport::RunResult shown = run(race, false);
    const testsupport::RunResult all = run(race, true);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    ASSERT_EQ(all.exitCode, 0) << all.output;
    const std::string line = resultLine(shown.output);
    ASSERT_NE(line, "") << shown.output;
    EXPECT_NE(line.find("\"finished\":true"), std::string::npos) << line;
    EXPECT_EQ(line, resultLine(all.output));
}

TEST_F(HeadlessDraw, ScreenshotsShowTheFrameADrawnRunShows)
{
    // One picture from a script step in the middle of the race, one of the last frame.
    for (const bool drawAll : {false, true})
    {
        const std::string name = drawAll ? "all" : "shown";
        const std::filesystem::path script = m_dir / (name + ".txt");
        std::ofstream(script) << "wait 3\nscreenshot " << (m_dir / (name + "-middle.png")).string()
                              << "\nwait 1\n";
        const testsupport::RunResult result =
            run("--size 320x180 --race challenge1 --drive auto --script \"" + script.string() +
                    "\" --screenshot \"" + (m_dir / (name + "-last.png")).string() + "\"",
                drawAll);
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    for (const char* shot : {"middle", "last"})
    {
        SCOPED_TRACE(shot);
        const std::string shown = readBytes(m_dir / (std::string("shown-") + shot + ".png"));
        ASSERT_GT(shown.size(), 1000u);
        EXPECT_TRUE(shown == readBytes(m_dir / (std::string("all-") + shot + ".png")));
    }
    EXPECT_FALSE(readBytes(m_dir / "shown-middle.png") == readBytes(m_dir / "shown-last.png"))
        << "the race moved on between the pictures";
}
} // namespace
