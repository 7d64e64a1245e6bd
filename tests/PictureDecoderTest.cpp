// Pictures decoded ahead on worker threads, or by whoever needs them first.
#include "base/Ref.h"
#include "base/RefPtr.h"
#include "render/NullRenderer.h"
#include "render/PictureDecoder.h"
#include "render/Texture2D.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace
{
using eng::PictureDecoder;
using eng::PixelSource;
using eng::Texture2D;

/// A w×h picture of one grey level, counting how often it was made.
PixelSource greySource(int w, int h, uint8_t level, std::atomic<int>& made)
{
    // The counter is captured by reference and the rest by value, so `made` must outlive every job
    // built from this source, including one still running on a worker.
    return [w, h, level, &made](std::vector<uint8_t>& rgba)
    {
        ++made;
        // The cast makes the product a size_t before it can overflow int. A 3×2 picture gives 24
        // bytes, with alpha holding the same level as the colours.
        rgba.assign(static_cast<size_t>(w) * h * 4, level);
        return true;
    };
}

// Each job has its own grey level, so pixels handed to the wrong job would show, and the total
// count shows whether a job was made twice.
TEST(PictureDecoderTest, EveryJobGivesItsOwnPixelsOnceWhoeverMakesThem)
{
    std::atomic<int> made{0};
    std::vector<std::shared_ptr<eng::PixelJob>> jobs;
    {
        // The decoder lives in this inner scope so that it is gone before the counter is read,
        // while `made` and `jobs` outlive it.
        PictureDecoder decoder;
        for (int i = 0; i < 64; ++i)
        {
            jobs.push_back(decoder.submit(greySource(3, 2, static_cast<uint8_t>(i), made)));
        }
        // Taken while the workers are busy with the others: some made here, some waited for.
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            std::vector<uint8_t> rgba;
            ASSERT_TRUE(jobs[i]->take(rgba));
            EXPECT_EQ(rgba, std::vector<uint8_t>(3 * 2 * 4, static_cast<uint8_t>(i))) << i;
        }
    }
    // Made twice, by a worker and by its taker, even one job would bring this to 65.
    EXPECT_EQ(made.load(), 64);
}

// Holds the workers on blocking jobs, ends the decoder with one job probably still queued, then
// takes that job on the test's own thread.
TEST(PictureDecoderTest, AJobLeftQueuedWhenTheDecoderStopsIsMadeByWhoTakesIt)
{
    std::promise<void> release;
    // A shared future lets several workers wait for the same single set_value(), which a plain
    // future does not allow.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> made{0};
    std::vector<std::shared_ptr<eng::PixelJob>> jobs;
    {
        PictureDecoder decoder;
        // Every worker blocks on one of these, so the last job stays in the queue.
        for (unsigned i = 0; i < PictureDecoder::workerCount(); ++i)
        {
            // Each job keeps its own copy of the shared future. These jobs leave `made` alone, so
            // the counter speaks only for the last job.
            jobs.push_back(decoder.submit([released](std::vector<uint8_t>& rgba)
                                          {
                                              released.wait();
                                              rgba.assign(4, 1);
                                              return true;
                                          }));
        }
        jobs.push_back(decoder.submit(greySource(1, 1, 9, made)));
        // Gives the workers time to pick up the blocking jobs before they are let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // This has to come before the decoder's scope ends, since until then its workers sit in
        // released.wait().
        release.set_value();
    }
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(jobs.back()->take(rgba));
    EXPECT_EQ(rgba, std::vector<uint8_t>(4, 9));
    // One means that the job was neither dropped with the decoder nor made a second time by
    // take().
    EXPECT_EQ(made.load(), 1);
}

class LazyTextureTest : public ::testing::Test
{
protected:
    // Objects left in the release pool go here, so none of them lasts into the next test.
    void TearDown() override { eng::ReleasePool::getInstance()->drain(); }
};

TEST_F(LazyTextureTest, PixelsAreMadeWhenFirstNeededLetGoAfterUploadAndMadeAgain)
{
    std::atomic<int> made{0};
    eng::RefPtr<Texture2D> texture(Texture2D::createWithSource(2, 2, greySource(2, 2, 7, made)));
    ASSERT_NE(texture, nullptr);
    // The size comes from the arguments of createWithSource, so it is known while nothing has been
    // decoded yet.
    EXPECT_EQ(texture->getContentSize(), eng::Size(2, 2));
    EXPECT_FALSE(texture->hasPixelsInMemory());
    EXPECT_EQ(made.load(), 0);

    // 2 × 2 pixels of 4 bytes are the 16 bytes expected. This first request runs the source.
    EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(16, 7));
    EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(16, 7));
    EXPECT_EQ(made.load(), 1) << "made once while held";
    // The pixels may go because the source can make them again, which the next getPixels() does,
    // raising the count to 2.
    texture->releaseReloadablePixels();
    EXPECT_FALSE(texture->hasPixelsInMemory());
    EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(16, 7));
    EXPECT_EQ(made.load(), 2);

    // New pixels set by hand have no source to come back from: they stay.
    texture->setPixels(std::vector<uint8_t>(4, 3), 1, 1);
    texture->releaseReloadablePixels();
    EXPECT_TRUE(texture->hasPixelsInMemory());
    // The four bytes are the 1×1 picture set by hand, and the unchanged count below shows that the
    // old source was not asked again.
    EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(4, 3));
    EXPECT_EQ(made.load(), 2);
}

TEST_F(LazyTextureTest, ASourceThatFailsOrGivesTheWrongSizeLeavesATransparentPicture)
{
    // One source reports failure. The other reports success with 8 bytes where 3 × 2 × 4 = 24 are
    // needed, so the size has to be checked apart from the return value.
    const PixelSource sources[] = {
        [](std::vector<uint8_t>&) { return false; },
        [](std::vector<uint8_t>& rgba)
        {
            rgba.assign(8, 255); // two pixels for a picture of six
            return true;
        },
    };
    for (const PixelSource& source : sources)
    {
        eng::RefPtr<Texture2D> texture(Texture2D::createWithSource(3, 2, source));
        // Both cases give 24 zero bytes: the picture keeps its declared size and none of the short
        // source's 255s show.
        EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(3 * 2 * 4, 0));
    }
    // An empty size or a null source is refused at creation, with a null pointer instead of a
    // transparent picture.
    EXPECT_EQ(Texture2D::createWithSource(0, 2, sources[0]), nullptr);
    EXPECT_EQ(Texture2D::createWithSource(2, 2, nullptr), nullptr);
}

TEST_F(LazyTextureTest, DecodedAheadTheTextureTakesTheWorkersPixels)
{
    // Locals are destroyed in reverse order, so the counter declared first outlives both the
    // decoder and the texture.
    std::atomic<int> made{0};
    PictureDecoder decoder;
    eng::RefPtr<Texture2D> texture(Texture2D::createWithSource(4, 1, greySource(4, 1, 5, made)));
    texture->decodeAhead(decoder);
    texture->decodeAhead(decoder); // once is enough
    // A job handed to the decoder already counts as pixels in memory, whether or not a worker has
    // finished it. Whether they can be used without waiting is what arePixelsReady() tells.
    EXPECT_TRUE(texture->hasPixelsInMemory());
    EXPECT_EQ(texture->getPixels(), std::vector<uint8_t>(16, 5));
    // The second decodeAhead() queued no second job, and getPixels() used the job's result instead
    // of running the source itself.
    EXPECT_EQ(made.load(), 1);
}

TEST_F(LazyTextureTest, AnUploadAheadTakesOnlyPixelsThatAreReadyAndNeverDecodesOrWaits)
{
    std::atomic<int> made{0};
    eng::NullRenderer renderer;
    PictureDecoder decoder;

    // Pixels given as they are: up at once, and once.
    eng::RefPtr<Texture2D> given(Texture2D::createWithPixels(std::vector<uint8_t>(4, 1), 1, 1));
    EXPECT_TRUE(renderer.uploadIfReady(*given));
    // True again although nothing is sent: the answer means that the texture is up, and the upload
    // count stays at 1.
    EXPECT_TRUE(renderer.uploadIfReady(*given));
    EXPECT_EQ(renderer.getUploadCount(), 1u);

    // A picture nobody decodes ahead stays for its first draw.
    eng::RefPtr<Texture2D> lazy(Texture2D::createWithSource(2, 1, greySource(2, 1, 3, made)));
    // With no job queued there is nothing to take, and the counter shows that asking did not start
    // a decode.
    EXPECT_FALSE(renderer.uploadIfReady(*lazy));
    EXPECT_EQ(made.load(), 0);

    // One a worker is still making is not waited for; once made, it goes up with those pixels.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    eng::RefPtr<Texture2D> ahead(Texture2D::createWithSource(1, 1,
                                                             [released, &made](std::vector<uint8_t>& rgba)
                                                             {
                                                                 released.wait();
                                                                 ++made;
                                                                 rgba.assign(4, 8);
                                                                 return true;
                                                             }));
    ahead->decodeAhead(decoder);
    // The job cannot be finished here, because its source waits for set_value() further down. A
    // call that waited for it would hang the test.
    EXPECT_FALSE(renderer.uploadIfReady(*ahead));
    EXPECT_EQ(renderer.getUploadCount(), 1u);
    release.set_value();
    // The wait is bounded, so a job that never finishes fails the checks below instead of hanging.
    // A steady clock is not moved by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ahead->arePixelsReady() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pixels are ready now, so the same call that was refused before uploads them and brings
    // the count from 1 to 2.
    EXPECT_TRUE(renderer.uploadIfReady(*ahead));
    EXPECT_EQ(renderer.getUploadCount(), 2u);
    EXPECT_EQ(made.load(), 1) << "the worker's pixels, not a second decode";
    EXPECT_FALSE(renderer.uploadIfReady(*lazy)) << "still not decoded by anyone";
}

} // namespace
