/*
 * Tests sound from MP3 decoding up to the game's audio helpers, on tones generated at run time.
 * Most tests use an engine with a silent output that judges playing time by eng::Clock; the
 * fixture freezes that clock, so sounds move on only when a test advances it. The engine is a
 * singleton: the fixture ends it around each test, and the force-silent flag must be set before
 * the next getInstance() creates it. Effects are decoded and cached, while music is streamed
 * through a short queue of buffers, which the decoder's running frame total makes visible. The
 * OpenAL tests use its null driver and are skipped when no device is given.
 */
#include "BuildSettings.h"
#include "app/AudioHelper.h"
#include "app/MotorAudioHelper.h"
#include "app/SoundPaths.h"
#include "audio/AudioBackend.h"
#include "audio/AudioEngine.h"
#include "audio/Mp3Decoder.h"
#include "audio/MusicStream.h"
#include "base/Clock.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using eng::AudioEngine;
using eng::Mp3Decoder;
using eng::PcmData;

namespace
{

/// Test sounds made with sox and lame in a temporary folder, once for the whole run.
class GeneratedSounds
{
public:
    // Built on first use, so the external tools run once and only if some test asks for the
    // sounds. The folder then lasts until the program exits.
    static GeneratedSounds& get()
    {
        static GeneratedSounds s_sounds;
        return s_sounds;
    }

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const fs::path& dir() const { return m_dir; }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // Reads the whole file, for tests that decode from memory or cut the data short first.
    std::vector<uint8_t> bytes(const std::string& name) const { return testsupport::readBytes(path(name)); }

private:
    GeneratedSounds()
    {
        // The shell looks up both tools quietly and returns non-zero if either is absent. The
        // fixture then skips its tests with this message instead of failing them.
        if (std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0)
        {
            m_error = "sox or lame is not installed";
            return;
        }
        // The chain stops at the first step that fails. The sound table comes last because it
        // copies tone.mp3.
        m_ok = makeMp3("tone.mp3", 22050, 1, 0.3) && makeMp3("stereo.mp3", 44100, 2, 0.5) &&
               makeMp3("long.mp3", 22050, 1, 2.0) && writeBrokenFile() && makeSoundTable();
        if (!m_ok && m_error.empty())
        {
            m_error = "sox or lame failed";
        }
    }

    // sox synthesises a 440 Hz sine as a WAV file, which lame encodes at 128 kbit/s. The rate,
    // channels and length given here are what the decoding tests expect to get back. The quotes
    // keep a temporary path with spaces in one piece.
    bool makeMp3(const std::string& name, int rate, int channels, double seconds)
    {
        const std::string wav = path(name + ".wav");
        const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                    " '" + wav + "' synth " + std::to_string(seconds) +
                                    " sine 440 >/dev/null 2>&1 && lame --quiet -b 128 '" + wav + "' '" +
                                    path(name) + "' >/dev/null 2>&1";
        // Needs a clean exit as well as a file on disk, because the shell's status alone would not
        // show that the output is where the tests look for it.
        return std::system(command.c_str()) == 0 && fs::exists(path(name));
    }

    bool writeBrokenFile()
    {
        std::ofstream out(path("broken.mp3"), std::ios::binary);
        out << "this is not an mp3 file at all, just some words";
        return static_cast<bool>(out);
    }

    /// Every sound of the game's table, as copies of our tone.
    bool makeSoundTable()
    {
        // The names come from the game's own table, so a sound added there gets a test file
        // without a change here.
        std::vector<const char*> names(SoundPaths::kEffects.begin(), SoundPaths::kEffects.end());
        names.insert(names.end(), SoundPaths::kBackgroundMusics.begin(), SoundPaths::kBackgroundMusics.end());
        names.push_back(SoundPaths::kEngineMotor);
        std::error_code error;
        fs::create_directories(m_dir / "sound", error);
        for (const char* name : names)
        {
            // The error_code overload reports a failure without throwing, and overwriting lets a
            // name that occurs twice in the table pass. A sound folder that could not be made
            // shows up here as a failed copy.
            fs::copy_file(path("tone.mp3"), m_dir / name, fs::copy_options::overwrite_existing, error);
            if (error)
            {
                return false;
            }
        }
        return true;
    }

    // Declared first, so the folder exists before the constructor writes into it.
    testsupport::TempDir m_dir;
    bool m_ok = false;
    std::string m_error;
};

/// A silent engine on a frozen clock, with the generated sounds on the search path.
class AudioFixture : public ::testing::Test
{
protected:
    // Gives each test a fresh engine. Ending the old one drops its sounds, ids and play history,
    // and the flag set after that decides which output the next getInstance() picks.
    void SetUp() override
    {
        if (!GeneratedSounds::get().ok())
        {
            // The skip returns from this function only, so a derived SetUp that calls it goes on
            // running unless it checks IsSkipped().
            GTEST_SKIP() << "cannot make test sounds: " << GeneratedSounds::get().error();
        }
        eng::FileUtils::getInstance()->setSearchPaths({GeneratedSounds::get().dir().string()});
        eng::Clock::setFixed(1000);
        AudioEngine::end();
        AudioEngine::setForceSilent(true);
    }

    // Googletest calls this after a skipped SetUp too, when no engine may have been made. The
    // engine ends while the clock is still frozen, and only then does system time return for other
    // tests.
    void TearDown() override
    {
        AudioEngine::end();
        eng::Clock::useSystemTime();
    }

    AudioEngine* audio() { return AudioEngine::getInstance(); }

    /// The engine playing through OpenAL's device-less driver; null when OpenAL gave none.
    AudioEngine* audioOnOpenALNullDevice()
    {
        // OpenAL Soft takes its list of drivers from this variable, which has an effect only if it
        // is set before the library is first used in the process.
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioEngine::end();
        // The flag is off just while getInstance() builds the engine, then on again so that an
        // engine created later is silent.
        AudioEngine::setForceSilent(false);
        AudioEngine* engine = AudioEngine::getInstance();
        AudioEngine::setForceSilent(true);
        // An engine that found no device falls back to the silent output; that becomes null here,
        // and the caller skips its test.
        return engine->isSilent() ? nullptr : engine;
    }

    testsupport::ScopedSearchPaths m_searchPaths;
    testsupport::LogCapture m_log;
};

// Returns the largest absolute sample, or 0 for empty data. Each sample is widened to int first,
// because the absolute value of -32768 does not fit in int16_t.
int peakOf(const PcmData& pcm)
{
    int peak = 0;
    for (const int16_t sample : pcm.samples)
    {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

/// The largest gap between `count` samples of `expected` from its start and of `actual` from
/// `offset`.
int largestDifference(const std::vector<int16_t>& expected, const std::vector<int16_t>& actual, size_t offset,
                      size_t count)
{
    // Nothing is bounds-checked here: the caller must see to it that both vectors reach far
    // enough. The gap is taken in int, as it can be up to 65535.
    int largest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        largest =
            std::max(largest, std::abs(static_cast<int>(expected[i]) - static_cast<int>(actual[offset + i])));
    }
    return largest;
}

} // namespace

// ---- Decoding ----

TEST_F(AudioFixture, DecodesGeneratedMp3WithItsFormatAndLength)
{
    struct Case
    {
        const char* name;
        long rate;
        int channels;
        double seconds;
    };
    for (const Case& c : {Case{"tone.mp3", 22050, 1, 0.3}, Case{"stereo.mp3", 44100, 2, 0.5},
                          Case{"long.mp3", 22050, 1, 2.0}})
    {
        SCOPED_TRACE(c.name);
        const PcmData pcm = Mp3Decoder::decode(GeneratedSounds::get().bytes(c.name), c.name);
        // Stops here on empty data, so the checks below do not run on a sound without a format.
        ASSERT_FALSE(pcm.empty());
        EXPECT_EQ(pcm.sampleRate, c.rate);
        EXPECT_EQ(pcm.channels, c.channels);
        // Samples of the channels are interleaved, so the total has to be a whole number of
        // frames.
        EXPECT_EQ(pcm.samples.size() % static_cast<size_t>(c.channels), 0u);
        // The encoder's delay and padding (over a thousand samples) are trimmed away.
        const double expected = c.seconds * static_cast<double>(c.rate);
        // For tone.mp3 this is 0.3 * 22050 = 6615 frames, give or take 66. Untrimmed encoder
        // padding of a thousand samples or more would be far outside that.
        EXPECT_NEAR(static_cast<double>(pcm.frameCount()), expected, 0.01 * expected);
        EXPECT_NEAR(pcm.durationSeconds(), c.seconds, 0.01 * c.seconds);
        // A full-scale sine, not silence.
        EXPECT_GT(peakOf(pcm), 10000);
    }
}

// Takes a name relative to the search path, which the fixture points at the generated folder. A
// file that is not found gives empty data, just as a damaged one does.
TEST_F(AudioFixture, DecodeFileGoesThroughTheSearchPaths)
{
    const PcmData pcm = Mp3Decoder::decodeFile("sound/button.mp3");
    EXPECT_FALSE(pcm.empty());
    EXPECT_TRUE(Mp3Decoder::decodeFile("sound/missing.mp3").empty());
}

TEST_F(AudioFixture, DamagedDataDecodesToNothingAndLogs)
{
    const std::vector<uint8_t> good = GeneratedSounds::get().bytes("tone.mp3");
    // The fixed seed makes the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(8192);
    for (uint8_t& byte : noise)
    {
        // Bytes below 0xE0 never start a frame header, so nothing in here can sync.
        byte = static_cast<uint8_t>(random() % 0xE0);
    }
    const std::string text = "<html>not found</html>";
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The last case has a real start but no complete frame: at 128 kbit/s and 22050 Hz a frame
    // takes about 417 bytes, and only 40 are kept.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"zeros", std::vector<uint8_t>(4096, 0)},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"noise", noise},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a message from an earlier one cannot satisfy the count below.
        // The name passed to decode() has to appear in the log, to tell which sound was bad.
        m_log.clear();
        const PcmData pcm = Mp3Decoder::decode(c.bytes, c.name);
        EXPECT_TRUE(pcm.empty());
        EXPECT_TRUE(pcm.samples.empty());
        EXPECT_GE(m_log.count(c.name), 1u);
    }
}

TEST_F(AudioFixture, CutOffFileKeepsTheFramesBeforeTheCut)
{
    const std::vector<uint8_t> good = GeneratedSounds::get().bytes("long.mp3");
    const PcmData whole = Mp3Decoder::decode(good, "whole");
    // The encoding has a constant bit rate, so half the bytes hold about half the sound. Of
    // roughly 44100 frames some 22050 should survive, and the limits of a third and two thirds
    // leave room for the frame broken by the cut.
    const std::vector<uint8_t> half(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const PcmData part = Mp3Decoder::decode(half, "half");
    ASSERT_FALSE(part.empty());
    EXPECT_GT(part.frameCount(), whole.frameCount() / 3);
    EXPECT_LT(part.frameCount(), whole.frameCount() * 2 / 3);
}

// ---- Effects on the silent output ----

TEST_F(AudioFixture, WithoutADeviceTheEngineRunsSilently)
{
    EXPECT_TRUE(audio()->isSilent());
    EXPECT_STREQ(audio()->getBackendName(), "silent");
}

TEST_F(AudioFixture, EffectKeepsItsStateThroughPauseResumePitchAndStop)
{
    // Looped, so it can end only by being stopped.
    const unsigned id = audio()->playEffect("tone.mp3", true);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(audio()->isEffectPlaying(id));
    EXPECT_FALSE(audio()->isEffectPaused(id));
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(id), 1.0f);

    audio()->pauseAllEffects();
    // Paused and playing exclude each other, and a stopped effect is neither, as the end of this
    // test shows.
    EXPECT_FALSE(audio()->isEffectPlaying(id));
    EXPECT_TRUE(audio()->isEffectPaused(id));

    audio()->resumeAllEffects();
    EXPECT_TRUE(audio()->isEffectPlaying(id));

    EXPECT_TRUE(audio()->setEffectPitch(id, 1.7f));
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(id), 1.7f);
    // A pitch must be finite and above zero. NaN fails ordinary comparisons without notice, so it
    // is tried along with infinity, and a refused value must leave the old pitch of 1.7 in place.
    for (const float bad :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EXPECT_FALSE(audio()->setEffectPitch(id, bad)) << bad;
    }
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(id), 1.7f);

    audio()->pauseEffect(id);
    EXPECT_TRUE(audio()->isEffectPaused(id));
    audio()->resumeEffect(id);
    EXPECT_TRUE(audio()->isEffectPlaying(id));

    audio()->stopEffect(id);
    EXPECT_FALSE(audio()->isEffectPlaying(id));
    EXPECT_FALSE(audio()->isEffectPaused(id));
    // The id is no longer known after a stop, so changing its pitch reports false instead of
    // reaching some other sound.
    EXPECT_FALSE(audio()->setEffectPitch(id, 1.2f));
    EXPECT_EQ(audio()->getActiveEffectCount(), 0u);
}

TEST_F(AudioFixture, EveryPlayGetsItsOwnIdAndStopAllEndsThemAll)
{
    // Two plays of one file share its data but are separate sounds, each with an id of its own.
    // With the clock frozen the one-shots cannot run out before the count is checked.
    const unsigned a = audio()->playEffect("tone.mp3");
    const unsigned b = audio()->playEffect("tone.mp3");
    const unsigned c = audio()->playEffect("stereo.mp3", true, 0.5f);
    ASSERT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(c), 0.5f);
    EXPECT_EQ(audio()->getActiveEffectCount(), 3u);

    // Stopping one play must leave the other play of the same file alone.
    audio()->stopEffect(b);
    EXPECT_TRUE(audio()->isEffectPlaying(a));
    EXPECT_FALSE(audio()->isEffectPlaying(b));

    audio()->stopAllEffects();
    EXPECT_EQ(audio()->getActiveEffectCount(), 0u);
    EXPECT_FALSE(audio()->isEffectPlaying(a));
    EXPECT_FALSE(audio()->isEffectPlaying(c));
}

TEST_F(AudioFixture, OneShotEffectEndsOnItsOwnAndFreesItsSource)
{
    // Taken from the decoded data rather than assumed to be 0.3 s, as the fractions below depend
    // on the exact length.
    const double seconds = Mp3Decoder::decodeFile("tone.mp3").durationSeconds();
    const unsigned once = audio()->playEffect("tone.mp3");
    const unsigned looped = audio()->playEffect("tone.mp3", true);
    // At pitch 2 the sound lasts half its length, so it should be over at 0.5 while the normal one
    // runs to 1.0.
    const unsigned fast = audio()->playEffect("tone.mp3", false, 2.0f);

    eng::Clock::advance(seconds * 0.4);
    audio()->update();
    EXPECT_TRUE(audio()->isEffectPlaying(once));
    EXPECT_TRUE(audio()->isEffectPlaying(fast));

    eng::Clock::advance(seconds * 0.2); // 0.6 of the length: the double-speed one is done
    audio()->update();
    EXPECT_TRUE(audio()->isEffectPlaying(once));
    EXPECT_FALSE(audio()->isEffectPlaying(fast));

    eng::Clock::advance(seconds * 0.5);
    // The double-speed play was freed by the last update. The normal one is past its end at 1.1
    // lengths but holds its source until the next update, next to the looped one.
    EXPECT_EQ(audio()->getEffectSourceCount(), 2u); // ended, not yet freed
    // The static call that acts on an engine only if there is one; here it does the same clean-up
    // as update().
    AudioEngine::updateIfRunning();
    EXPECT_EQ(audio()->getEffectSourceCount(), 1u);
    EXPECT_FALSE(audio()->isEffectPlaying(once));
    EXPECT_FALSE(audio()->isEffectPaused(once));
    EXPECT_TRUE(audio()->isEffectPlaying(looped));
    EXPECT_EQ(audio()->getActiveEffectCount(), 1u);
}

TEST_F(AudioFixture, PausedEffectsContinueWhereTheyWerePaused)
{
    // The pause comes at 0.5 of the length. After it, 0.4 more reaches 0.9 and the effect still
    // plays, and another 0.2 reaches 1.1 and it has ended. The hour spent paused must not count.
    const double seconds = Mp3Decoder::decodeFile("tone.mp3").durationSeconds();
    const unsigned id = audio()->playEffect("tone.mp3");
    eng::Clock::advance(seconds * 0.5);
    audio()->pauseAllEffects();

    eng::Clock::advance(3600.0); // an hour in the background
    audio()->update();
    EXPECT_TRUE(audio()->isEffectPaused(id));

    audio()->resumeAllEffects();
    eng::Clock::advance(seconds * 0.4);
    audio()->update();
    EXPECT_TRUE(audio()->isEffectPlaying(id));
    eng::Clock::advance(seconds * 0.2);
    audio()->update();
    EXPECT_FALSE(audio()->isEffectPlaying(id));
}

TEST_F(AudioFixture, DamagedOrMissingEffectPlaysNothingAndLogsOnce)
{
    for (const char* path : {"broken.mp3", "sound/missing.mp3"})
    {
        SCOPED_TRACE(path);
        m_log.clear();
        // A preload and two plays try the same path, yet one message is expected, so the engine
        // has to remember a failed load rather than read the file again each time.
        EXPECT_FALSE(audio()->preloadEffect(path));
        EXPECT_EQ(audio()->playEffect(path), 0u);
        EXPECT_EQ(audio()->playEffect(path), 0u);
        EXPECT_EQ(m_log.count("cannot load"), 1u);
        EXPECT_FALSE(audio()->isEffectLoaded(path));
    }
    EXPECT_EQ(audio()->getActiveEffectCount(), 0u);
    // A play that failed leaves no record, so the history lists only sounds that started.
    EXPECT_TRUE(audio()->getPlayHistory().empty());
    // The engine stays usable.
    EXPECT_NE(audio()->playEffect("tone.mp3"), 0u);
}

TEST_F(AudioFixture, UnloadStopsTheEffectAndDropsItsData)
{
    ASSERT_TRUE(audio()->preloadEffect("tone.mp3"));
    EXPECT_TRUE(audio()->isEffectLoaded("tone.mp3"));
    const unsigned tone = audio()->playEffect("tone.mp3", true);
    const unsigned other = audio()->playEffect("stereo.mp3", true);
    // Plays of the file must be stopped before its data goes, since they still use it. Effects
    // from other files carry on.
    audio()->unloadEffect("tone.mp3");
    EXPECT_FALSE(audio()->isEffectLoaded("tone.mp3"));
    EXPECT_FALSE(audio()->isEffectPlaying(tone));
    EXPECT_TRUE(audio()->isEffectPlaying(other));
    // Loads again on demand.
    EXPECT_NE(audio()->playEffect("tone.mp3"), 0u);
}

TEST_F(AudioFixture, VolumesStayBetweenZeroAndOne)
{
    struct Case
    {
        float asked;
        float kept;
    };
    for (const Case& c : {Case{0.25f, 0.25f}, Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.0f, 0.0f}})
    {
        // Values outside the range are clamped, not refused: 1.5 becomes 1 and -0.5 becomes 0.
        // Effects and music have separate volumes but follow the same rule.
        audio()->setEffectsVolume(c.asked);
        audio()->setBackgroundMusicVolume(c.asked);
        EXPECT_FLOAT_EQ(audio()->getEffectsVolume(), c.kept) << c.asked;
        EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), c.kept) << c.asked;
    }
}

// ---- Music ----

TEST_F(AudioFixture, MusicPlaysPausesResumesAndStops)
{
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "");

    // The second argument asks for looping, which keeps a 2 s track playing through the 100 s
    // steps below.
    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3", true));
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "long.mp3");

    audio()->pauseBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio()->isBackgroundMusicPaused());
    // Time passing during a pause does not use up the track.
    eng::Clock::advance(100.0);
    audio()->resumeBackgroundMusic();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());

    eng::Clock::advance(100.0); // looping
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());

    // With false the track stops but stays loaded, and its path is cleared; with true the loaded
    // state goes as well.
    audio()->stopBackgroundMusic(false);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_FALSE(audio()->isBackgroundMusicPaused());
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "");
    EXPECT_TRUE(audio()->isBackgroundMusicLoaded("long.mp3"));

    // Resuming music that was stopped does not bring it back.
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
}

TEST_F(AudioFixture, MusicSwitchesTracksAndReleasesItsData)
{
    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3"));
    eng::Clock::advance(0.5);
    // The same track again keeps playing rather than starting over.
    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3"));
    ASSERT_TRUE(audio()->playBackgroundMusic("stereo.mp3"));
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "stereo.mp3");
    // Three calls but two entries: asking for the track that is already playing succeeds without
    // starting it again or recording it.
    ASSERT_EQ(audio()->getPlayHistory().size(), 2u);
    EXPECT_TRUE(audio()->getPlayHistory()[0].music);
    EXPECT_EQ(audio()->getPlayHistory()[1].path, "stereo.mp3");

    // Releases the current track only. The one played before it was replaced, not released, so it
    // still counts as loaded.
    audio()->stopBackgroundMusic(true);
    EXPECT_FALSE(audio()->isBackgroundMusicLoaded("stereo.mp3"));
    EXPECT_TRUE(audio()->isBackgroundMusicLoaded("long.mp3"));
}

TEST_F(AudioFixture, MusicThatDoesNotLoopEnds)
{
    ASSERT_TRUE(audio()->playBackgroundMusic("tone.mp3", false));
    // Far beyond the 0.3 s of the tone. The end is noticed without a call to update().
    eng::Clock::advance(5.0);
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    // A later play starts it again.
    ASSERT_TRUE(audio()->playBackgroundMusic("tone.mp3", false));
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST_F(AudioFixture, DamagedOrMissingMusicLogsAndPlaysNothing)
{
    for (const char* path : {"broken.mp3", "sound/missing.mp3"})
    {
        SCOPED_TRACE(path);
        m_log.clear();
        audio()->clearPlayHistory();
        // Good music is started first, to show that a failed request also ends what was playing:
        // no music is left and the path is empty.
        ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3"));
        EXPECT_FALSE(audio()->preloadBackgroundMusic(path));
        EXPECT_FALSE(audio()->playBackgroundMusic(path));
        EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
        EXPECT_FALSE(audio()->isBackgroundMusicLoaded(path));
        EXPECT_EQ(audio()->getBackgroundMusicPath(), "");
        EXPECT_GE(m_log.count(path), 1u);
        // The failed track adds no entry, so the good one stands alone in the list that was
        // cleared at the start of the pass.
        ASSERT_EQ(audio()->getPlayHistory().size(), 1u);
        EXPECT_EQ(audio()->getPlayHistory()[0].path, "long.mp3");
    }
}

TEST_F(AudioFixture, SilentMusicIsTimedFromItsHeadersWithoutDecoding)
{
    // The total only grows and is shared by the whole process, so tests compare differences from a
    // starting value.
    const uint64_t decodedBefore = Mp3Decoder::getDecodedFrameTotal();
    AudioHelper::getInstance()->init(); // checks both tracks
    for (const char* music : SoundPaths::kBackgroundMusics)
    {
        EXPECT_TRUE(audio()->isBackgroundMusicLoaded(music)) << music;
    }
    // Taken right after init, so whatever that call decoded is set aside and the later comparison
    // isolates the music played below.
    const uint64_t decodedByEffects = Mp3Decoder::getDecodedFrameTotal() - decodedBefore;

    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3", false)); // 2 s
    // 18 steps of 0.1 s reach 1.8 s, short of the 2 s track; the 0.4 s after them reach 2.2 s,
    // past its end.
    for (int frame = 0; frame < 18; ++frame)
    {
        eng::Clock::advance(0.1);
        audio()->update();
    }
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    eng::Clock::advance(0.4);
    audio()->update();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->stopBackgroundMusic(true);
    EXPECT_FALSE(audio()->isBackgroundMusicLoaded("long.mp3"));

    // Only the effects were decoded; the music never was.
    EXPECT_EQ(Mp3Decoder::getDecodedFrameTotal() - decodedBefore, decodedByEffects);
}

// ---- Streaming ----

TEST_F(AudioFixture, StreamedDecodeMatchesTheWholeDecodeAndLoopsWithoutAGap)
{
    for (const char* name : {"tone.mp3", "stereo.mp3"})
    {
        SCOPED_TRACE(name);
        // The whole decode is the reference for both the format and the samples of the stream.
        const PcmData whole = Mp3Decoder::decodeFile(name);
        std::unique_ptr<eng::Mp3Stream> stream = eng::Mp3Stream::open(name);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->getChannels(), whole.channels);
        EXPECT_EQ(stream->getSampleRate(), whole.sampleRate);
        EXPECT_NEAR(stream->getLengthSeconds(), whole.durationSeconds(), 0.05);

        // Odd-sized pieces, across the end twice: each pass is the whole track again.
        const size_t frames = whole.frameCount();
        std::vector<int16_t> played;
        PcmData piece;
        // Runs for two passes and 1000 samples more, so that the third comparison below has enough
        // data. The samples are counted over all channels.
        while (played.size() < 2 * whole.samples.size() + 1000)
        {
            // An awkward piece size, so that the end of the track falls inside a piece and the
            // stream must join the end to the start within one read.
            stream->read(1237, true, piece);
            ASSERT_FALSE(piece.empty());
            played.insert(played.end(), piece.samples.begin(), piece.samples.end());
        }
        // Each pass starts from the top, as the whole decode does; a sample may round one step
        // apart after the rewind, while a gap or a shift of one sample moves a 440 Hz sine by
        // thousands.
        const size_t n = whole.samples.size();
        // The first pass must match exactly; the tolerance is only for passes that follow a
        // rewind.
        EXPECT_EQ(largestDifference(whole.samples, played, 0, n), 0);
        EXPECT_LE(largestDifference(whole.samples, played, n, n), 2);
        EXPECT_LE(largestDifference(whole.samples, played, 2 * n, 1000), 2);

        // Without looping the last piece is short and then nothing comes.
        std::unique_ptr<eng::Mp3Stream> once = eng::Mp3Stream::open(name);
        size_t total = 0;
        do
        {
            // One frame more than a third makes the third read come up short. With 6615 frames the
            // reads give 2206, 2206 and 2203, and the fourth gives nothing, which ends the loop.
            once->read(frames / 3 + 1, false, piece);
            total += piece.frameCount();
        } while (!piece.empty());
        EXPECT_EQ(total, frames);
        EXPECT_TRUE(once->isAtEnd());
    }
}

/// A music stream on the silent output, which times a queue by its buffers' lengths.
class MusicStreamFixture : public AudioFixture
{
protected:
    void SetUp() override
    {
        // If the base SetUp skips, the line after it still runs; that does no harm, as a source on
        // the silent output needs none of the sounds.
        AudioFixture::SetUp();
        m_source = m_backend->createSource();
    }

    /// Runs `seconds` of 60 Hz frames, refilling as the engine's update does.
    void play(eng::MusicStream& stream, double seconds)
    {
        // Time moves before each update, so the stream sees buffers that were played out during
        // the frame, as it would in the game's loop.
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0)
        {
            eng::Clock::advance(1.0 / 60.0);
            stream.update();
        }
    }

    uint64_t decodedSince(uint64_t before) const { return Mp3Decoder::getDecodedFrameTotal() - before; }

    // A backend of the test's own, apart from the engine's, so the stream can be driven without an
    // AudioEngine around it.
    std::unique_ptr<eng::AudioBackend> m_backend = eng::createSilentAudioBackend();
    unsigned m_source = 0;
    static constexpr double kRate = 22050.0;            // long.mp3
    static constexpr double kTrackFrames = 2.0 * kRate; // 2 s
    // The number of frames in a full queue, which is what a stream decodes before its first
    // update.
    static constexpr double kAhead =
        eng::MusicStream::kBufferCount * eng::MusicStream::kBufferSeconds * kRate;
};

TEST_F(MusicStreamFixture, StartsWithAFewBuffersAndDecodesAsItPlays)
{
    const uint64_t before = Mp3Decoder::getDecodedFrameTotal();
    std::unique_ptr<eng::MusicStream> stream =
        eng::MusicStream::start(*m_backend, m_source, "long.mp3", true);
    ASSERT_TRUE(stream);
    // Starting fills the queue and no more. The slack of 4 frames covers rounding of the buffer
    // lengths.
    EXPECT_NEAR(static_cast<double>(decodedSince(before)), kAhead, 4.0);

    // Five seconds: past the end twice, still playing, always about a queue ahead.
    play(*stream, 5.0);
    EXPECT_FALSE(stream->hasEnded());
    EXPECT_FALSE(m_backend->isStopped(m_source));
    // After 5 s the stream should have decoded the 110250 frames that were played plus a full
    // queue. Refills come in whole buffers, so the total may be a quarter of a second off.
    EXPECT_NEAR(static_cast<double>(decodedSince(before)), 5.0 * kRate + kAhead, 0.25 * kRate + 1.0);

    // Paused, it plays nothing out and so decodes nothing.
    m_backend->pause(m_source);
    const uint64_t atPause = Mp3Decoder::getDecodedFrameTotal();
    play(*stream, 2.0);
    EXPECT_EQ(decodedSince(atPause), 0u);
    m_backend->resume(m_source);
    // Long enough for a buffer to be played out after the resume, which is what makes the stream
    // decode again.
    play(*stream, 0.6);
    EXPECT_GT(decodedSince(atPause), 0u);
}

TEST_F(MusicStreamFixture, OneShotTrackEndsAfterItsLength)
{
    const uint64_t before = Mp3Decoder::getDecodedFrameTotal();
    std::unique_ptr<eng::MusicStream> stream =
        eng::MusicStream::start(*m_backend, m_source, "long.mp3", false);
    ASSERT_TRUE(stream);
    // The checks fall at about 1.9 s and 2.1 s, on either side of the track's 2 s end.
    play(*stream, 1.9);
    EXPECT_FALSE(stream->hasEnded());
    play(*stream, 0.2);
    EXPECT_TRUE(stream->hasEnded());
    // Exactly one track's worth is decoded, 44100 frames within 1%, so the stream does not wrap
    // round to the start when looping is off.
    EXPECT_NEAR(static_cast<double>(decodedSince(before)), kTrackFrames, 0.01 * kTrackFrames);
}

TEST_F(MusicStreamFixture, AQueueThatRanDryStartsAgainAtTheNextUpdate)
{
    std::unique_ptr<eng::MusicStream> stream =
        eng::MusicStream::start(*m_backend, m_source, "long.mp3", true);
    ASSERT_TRUE(stream);
    // No update runs during this jump, so nothing refills the queue and the source stops by
    // itself.
    eng::Clock::advance(3.0); // one frame far longer than the queue lasts
    EXPECT_TRUE(m_backend->isStopped(m_source));
    // A source that stopped is not proof that the track is over. The stream has to tell a dry
    // queue from a real end, or a long frame would silence looping music for good.
    EXPECT_FALSE(stream->hasEnded());
    stream->update();
    EXPECT_FALSE(m_backend->isStopped(m_source));
    play(*stream, 2.0);
    EXPECT_FALSE(m_backend->isStopped(m_source));
}

TEST_F(MusicStreamFixture, UnplayableFilesGiveNoStream)
{
    for (const char* path : {"broken.mp3", "sound/missing.mp3"})
    {
        SCOPED_TRACE(path);
        m_log.clear();
        // A file that cannot be opened gives a null stream, and the source must not have been
        // started.
        EXPECT_FALSE(eng::MusicStream::start(*m_backend, m_source, path, true));
        EXPECT_GE(m_log.count(path), 1u);
        EXPECT_TRUE(m_backend->isStopped(m_source));
    }
}

TEST_F(AudioFixture, BackgroundAndForegroundPauseAndResumeEverything)
{
    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3"));
    const unsigned motor = audio()->playEffect("tone.mp3", true, 1.4f);
    // A one-shot, to show that even a sound of half a second survives ten minutes in the
    // background when it is paused.
    const unsigned coin = audio()->playEffect("stereo.mp3");

    // What the app does when it leaves the screen and when it comes back.
    audio()->pauseBackgroundMusic();
    audio()->pauseAllEffects();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio()->isEffectPaused(motor));
    EXPECT_TRUE(audio()->isEffectPaused(coin));

    eng::Clock::advance(600.0);
    audio()->resumeBackgroundMusic();
    audio()->resumeAllEffects();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_EQ(audio()->getBackgroundMusicPath(), "long.mp3");
    EXPECT_TRUE(audio()->isEffectPlaying(motor));
    EXPECT_TRUE(audio()->isEffectPlaying(coin));
    // The pitch set at the start has to survive the pause as well.
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(motor), 1.4f);
}

TEST_F(AudioFixture, PlayHistoryKeepsTheLatestPlays)
{
    ASSERT_NE(audio()->playEffect("tone.mp3", true), 0u);
    ASSERT_TRUE(audio()->playBackgroundMusic("long.mp3"));
    ASSERT_EQ(audio()->getPlayHistory().size(), 2u);
    EXPECT_EQ(audio()->getPlayHistory()[0].path, "tone.mp3");
    EXPECT_FALSE(audio()->getPlayHistory()[0].music);
    EXPECT_TRUE(audio()->getPlayHistory()[0].loop);
    EXPECT_TRUE(audio()->getPlayHistory()[1].music);

    // A full history's worth of new plays pushes out both earlier entries, so the oldest one left
    // is from this loop. Each play is stopped at once to keep sounds from piling up.
    for (size_t i = 0; i < AudioEngine::kPlayHistorySize; ++i)
    {
        audio()->stopEffect(audio()->playEffect("stereo.mp3"));
    }
    EXPECT_EQ(audio()->getPlayHistory().size(), AudioEngine::kPlayHistorySize);
    EXPECT_EQ(audio()->getPlayHistory().front().path, "stereo.mp3");
}

TEST_F(AudioFixture, PlayHistoryKeepsItsOrderAcrossTheRingsWrap)
{
    // Play n is looped when n % 3 == 0 and alternates its file, so a slot read out of turn shows.
    const auto pathOf = [](size_t n) { return n % 2 == 0 ? "tone.mp3" : "stereo.mp3"; };
    // Five more than the ring holds, so the oldest entries are overwritten and the start of the
    // list no longer lies at the first slot.
    const size_t plays = AudioEngine::kPlayHistorySize + 5;
    for (size_t n = 0; n < plays; ++n)
    {
        audio()->stopEffect(audio()->playEffect(pathOf(n), n % 3 == 0));
    }
    // Held by reference: the clear and the play further down must show through it without asking
    // the engine again.
    const AudioEngine::PlayHistory& history = audio()->getPlayHistory();
    ASSERT_EQ(history.size(), AudioEngine::kPlayHistorySize);
    size_t i = 0;
    for (const AudioEngine::PlayRecord& record : history)
    {
        // Entry 0 is the oldest play still kept. As 5 plays were dropped, entry i belongs to play
        // 5 + i.
        const size_t n = plays - AudioEngine::kPlayHistorySize + i;
        ASSERT_EQ(record.path, pathOf(n)) << "entry " << i;
        ASSERT_EQ(record.loop, n % 3 == 0) << "entry " << i;
        // Iterating and indexing must lead to the same record, not just to equal ones.
        EXPECT_EQ(&record, &history[i]);
        ++i;
    }
    EXPECT_EQ(i, AudioEngine::kPlayHistorySize);
    EXPECT_EQ(history.back().path, pathOf(plays - 1));

    audio()->clearPlayHistory();
    EXPECT_TRUE(history.empty());
    ASSERT_NE(audio()->playEffect("stereo.mp3"), 0u);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().path, "stereo.mp3");
}

TEST_F(AudioFixture, ALoadedEffectPlaysAgainFromItsCacheOnAKeptSourceWithNothingCarriedOver)
{
    const double seconds = Mp3Decoder::decodeFile("tone.mp3").durationSeconds();
    ASSERT_TRUE(audio()->preloadEffect("tone.mp3"));
    // Read after the preload and after the decode that gave the length, since both add to the
    // total. From here on it must not change.
    const uint64_t decoded = Mp3Decoder::getDecodedFrameTotal();

    // A looped, re-pitched, paused play gives its source back when stopped...
    const unsigned first = audio()->playEffect("tone.mp3", true, 2.0f);
    audio()->pauseEffect(first);
    audio()->stopEffect(first);
    EXPECT_EQ(audio()->getIdleSourceCount(), 1u);

    // ...and the next play takes it as a fresh one-shot at its own pitch.
    const unsigned second = audio()->playEffect("tone.mp3");
    ASSERT_NE(second, 0u);
    // The source is reused but the id is not, so an old id cannot reach the new sound.
    EXPECT_NE(second, first);
    EXPECT_EQ(audio()->getIdleSourceCount(), 0u);
    EXPECT_TRUE(audio()->isEffectPlaying(second));
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(second), 1.0f);
    // A pitch of 2 left over from the first play would end the sound at 0.5 of its length, and 0.7
    // is past that.
    eng::Clock::advance(seconds * 0.7); // past the end at pitch 2, short of it at 1
    audio()->update();
    EXPECT_TRUE(audio()->isEffectPlaying(second));
    // Brings the time to 1.1 lengths, where a proper one-shot has ended but one that kept the old
    // loop setting would still play.
    eng::Clock::advance(seconds * 0.4);
    audio()->update();
    EXPECT_FALSE(audio()->isEffectPlaying(second)) << "a one-shot that kept the last play's loop";
    EXPECT_EQ(audio()->getIdleSourceCount(), 1u) << "ended on its own: its source is kept too";

    EXPECT_EQ(Mp3Decoder::getDecodedFrameTotal(), decoded) << "a cached effect was decoded again";
}

TEST_F(AudioFixture, OnlyAFewSourcesAreKeptAndUnloadingGivesThemBack)
{
    // Three above the limit, so that stopping everything has to destroy some sources and keep the
    // rest.
    const size_t many = AudioEngine::kIdleSourceLimit + 3;
    for (size_t i = 0; i < many; ++i)
    {
        ASSERT_NE(audio()->playEffect(i % 2 == 0 ? "tone.mp3" : "stereo.mp3", true), 0u);
    }
    EXPECT_EQ(audio()->getEffectSourceCount(), many);
    audio()->stopAllEffects();
    EXPECT_EQ(audio()->getEffectSourceCount(), 0u);
    EXPECT_EQ(audio()->getIdleSourceCount(), AudioEngine::kIdleSourceLimit);

    // Takes one of the idle sources, which leaves the others for the unload to clear.
    const unsigned kept = audio()->playEffect("stereo.mp3", true);
    audio()->unloadEffect("tone.mp3");
    // An idle source may still refer to the buffer it last played, so unloading one file lets go
    // of the whole idle set. Sources in use are left alone.
    EXPECT_EQ(audio()->getIdleSourceCount(), 0u);
    EXPECT_TRUE(audio()->isEffectPlaying(kept)) << "another file's effect plays on";
    EXPECT_NE(audio()->playEffect("tone.mp3"), 0u);
}

// ---- The game's wrappers ----

TEST_F(AudioFixture, AudioHelperInitChecksTheMusicAndEffectsDecodeWhenFirstPlayed)
{
    AudioHelper::getInstance()->init();
    for (const char* music : SoundPaths::kBackgroundMusics)
    {
        EXPECT_TRUE(audio()->isBackgroundMusicLoaded(music)) << music;
    }
    for (const char* effect : SoundPaths::kEffects)
    {
        EXPECT_FALSE(audio()->isEffectLoaded(effect)) << effect << " is decoded at the start";
    }
    // Every effect of the table plays from its file.
    for (const char* effect : SoundPaths::kEffects)
    {
        EXPECT_NE(AudioHelper::getInstance()->playSoundEffect(effect), 0u) << effect;
        EXPECT_TRUE(audio()->isEffectLoaded(effect)) << effect;
    }
    EXPECT_FALSE(audio()->isEffectLoaded(SoundPaths::kEngineMotor)) << "the motor helper's to load";
    // Covers the failure messages of the whole run, so a sound of the table that could not be
    // loaded shows up here too.
    EXPECT_EQ(m_log.count("cannot"), 0u);
}

TEST_F(AudioFixture, AudioHelperPlaysMusicLoopedAndEffectsOnce)
{
    AudioHelper* helper = AudioHelper::getInstance();
    helper->playBackgroundMusic(SoundPaths::kMainInterfaceMusic);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    // The newest record is at the back, so it shows the loop flag that the helper passed on for
    // the play just made.
    EXPECT_TRUE(audio()->getPlayHistory().back().loop);

    const unsigned id = helper->playSoundEffect(SoundPaths::kButton);
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(audio()->getPlayHistory().back().loop);
    helper->stopSoundEffect(id);
    EXPECT_FALSE(audio()->isEffectPlaying(id));

    helper->playSoundEffect(SoundPaths::kUseCoin);
    helper->playSoundEffect(SoundPaths::kDrinkPower);
    helper->stopAllSoundEffect();
    EXPECT_EQ(audio()->getActiveEffectCount(), 0u);

    helper->setEffectsVolume(0.0f);
    EXPECT_FLOAT_EQ(helper->getEffectsVolume(), 0.0f);
    helper->setBackgroundMusicVolume(0.0f);
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.0f);

    helper->stopBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    // The helper's stop releases the track as well, as stopBackgroundMusic(true) does on the
    // engine.
    EXPECT_FALSE(audio()->isBackgroundMusicLoaded(SoundPaths::kMainInterfaceMusic));
}

// Adds the platform call through which the motor helper changes a pitch. The helper does not call
// the engine for that itself, so without the registration a new pitch would never arrive.
class MotorAudioFixture : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // The skip in the base class does not end this function, so it has to be checked before
        // anything is registered.
        if (IsSkipped())
        {
            return;
        }
        // The platform side's pitch call, as the desktop build provides it.
        eng::PlatformCalls::getInstance()->registerStaticMethod(
            BuildSettings::kPlatformClass, "modifyEffectPitch", "(IF)V",
            [](const eng::PlatformArgs& args)
            {
                // The signature (IF)V means an int and a float with no result. The effect id
                // travels as a signed int and is turned back to unsigned here.
                AudioEngine::getInstance()->setEffectPitch(static_cast<unsigned>(std::get<int>(args.at(0))),
                                                           std::get<float>(args.at(1)));
                return eng::PlatformValue();
            });
    }
    void TearDown() override
    {
        // The table of platform calls is shared by the whole process, so the entry is removed to
        // keep it from other tests.
        eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass,
                                                                  "modifyEffectPitch", "(IF)V");
        AudioFixture::TearDown();
    }
};

TEST_F(MotorAudioFixture, PlaysRePitchesAndStopsTheEngineLoop)
{
    MotorAudioHelper* motor = MotorAudioHelper::getInstance();
    motor->init();
    EXPECT_TRUE(audio()->isEffectLoaded(SoundPaths::kEngineMotor));

    const unsigned id = motor->playSoundEffect(SoundPaths::kEngineMotor, true);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(audio()->isEffectPlaying(id));
    // The helper keeps two maps: from a sound's path to its latest id, and from an id to its loop
    // flag and pitch. Both have to agree with the engine.
    EXPECT_EQ(motor->getEffectIds().at(SoundPaths::kEngineMotor), id);
    ASSERT_EQ(motor->getEffectStates().size(), 1u);
    EXPECT_TRUE(motor->getEffectStates().at(id).loop);

    motor->modifyPitch(id, 1.6f);
    // Checked on both sides: the engine's value shows that the platform call went through, the
    // helper's shows that its own record follows.
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(id), 1.6f);
    EXPECT_FLOAT_EQ(motor->getEffectStates().at(id).pitch, 1.6f);

    eng::Clock::advance(30.0); // a loop keeps going
    EXPECT_TRUE(audio()->isEffectPlaying(id));

    motor->stopSoundEffect(id);
    EXPECT_FALSE(audio()->isEffectPlaying(id));
    // Stopping must clear both maps, or a later play would start from an entry for a sound that is
    // gone.
    EXPECT_TRUE(motor->getEffectIds().empty());
    EXPECT_TRUE(motor->getEffectStates().empty());
}

TEST_F(MotorAudioFixture, WithoutThePlatformCallThePitchStaysAndNothingBreaks)
{
    // Undoes what SetUp registered. TearDown removes the same entry a second time, so
    // unregistering an unknown call must do nothing.
    eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass,
                                                              "modifyEffectPitch", "(IF)V");
    MotorAudioHelper* motor = MotorAudioHelper::getInstance();
    const unsigned id = motor->playSoundEffect(SoundPaths::kEngineMotor, true);
    ASSERT_NE(id, 0u);
    motor->modifyPitch(id, 1.8f);
    // The sound keeps its starting pitch and plays on, so a platform without the call loses the
    // effect of revving but not the motor sound.
    EXPECT_FLOAT_EQ(audio()->getEffectPitch(id), 1.0f);
    EXPECT_TRUE(audio()->isEffectPlaying(id));
    motor->stopSoundEffect(id);
}

TEST_F(MotorAudioFixture, ForgetsEffectsThatEndedOnTheirOwn)
{
    MotorAudioHelper* motor = MotorAudioHelper::getInstance();
    const unsigned once = motor->playSoundEffect(SoundPaths::kEngineMotor, false);
    ASSERT_NE(once, 0u);
    // The sound lasts 0.3 s, so it is over by now although nobody told the helper.
    eng::Clock::advance(5.0);
    motor->modifyPitch(once, 1.5f); // ended: nothing to re-pitch
    const unsigned again = motor->playSoundEffect(SoundPaths::kEngineMotor, true);
    ASSERT_NE(again, 0u);
    // The entry of the ended play is gone and the path points to the new id, so the maps do not
    // grow with each sound that ends by itself.
    EXPECT_EQ(motor->getEffectStates().count(once), 0u);
    EXPECT_EQ(motor->getEffectIds().at(SoundPaths::kEngineMotor), again);
    motor->stopSoundEffect(again);
    EXPECT_TRUE(motor->getEffectStates().empty());
}

// ---- The OpenAL output, on OpenAL's device-less driver ----

TEST_F(AudioFixture, OpenALOutputPlaysPausesAndStops)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::unique_ptr<eng::AudioBackend> backend = eng::createOpenALAudioBackend();
    if (!backend)
    {
        GTEST_SKIP() << "OpenAL gave no device; its null driver is only picked when chosen before OpenAL is "
                        "first used in this process";
    }
    EXPECT_STREQ(backend->getName(), "openal");
    const PcmData pcm = Mp3Decoder::decodeFile("long.mp3");
    const unsigned buffer = backend->createBuffer(pcm);
    const unsigned source = backend->createSource();
    ASSERT_NE(buffer, 0u);
    ASSERT_NE(source, 0u);
    // Empty data gives no buffer; 0 stands for none, as it does for effect ids.
    EXPECT_EQ(backend->createBuffer(PcmData()), 0u);

    ASSERT_TRUE(backend->play(source, buffer, false, 0.5f, 1.5f));
    EXPECT_FALSE(backend->isStopped(source));
    backend->pause(source);
    // A paused source does not count as stopped, or the engine would take a paused sound for one
    // that has ended.
    EXPECT_FALSE(backend->isStopped(source));
    backend->resume(source);
    backend->setPitch(source, 0.8f);
    backend->setGain(source, 0.1f);
    EXPECT_FALSE(backend->isStopped(source));
    backend->stop(source);
    EXPECT_TRUE(backend->isStopped(source));
    // A buffer number that was never handed out must make play() fail instead of leaving the
    // source playing something else.
    EXPECT_FALSE(backend->play(source, buffer + 1000, false, 1.0f, 1.0f));

    // The source goes first, because OpenAL refuses to delete a buffer that is still attached to
    // one.
    backend->destroySource(source);
    backend->destroyBuffer(buffer);
}

TEST_F(AudioFixture, OpenALQueuePlaysInOrderAndGivesBuffersBack)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::unique_ptr<eng::AudioBackend> backend = eng::createOpenALAudioBackend();
    if (!backend)
    {
        GTEST_SKIP() << "OpenAL gave no device";
    }
    const PcmData pcm = Mp3Decoder::decodeFile("tone.mp3");
    // This buffer is played directly and never queued; the other two form the queue.
    const unsigned single = backend->createBuffer(pcm);
    const unsigned first = backend->createBuffer(pcm);
    const unsigned second = backend->createBuffer(pcm);
    const unsigned source = backend->createSource();
    ASSERT_TRUE(single && first && second && source);

    // The source last played a single buffer; it queues all the same.
    ASSERT_TRUE(backend->play(source, single, false, 1.0f, 1.0f));
    backend->stop(source);
    EXPECT_FALSE(backend->playQueue(source)); // nothing queued yet
    // OpenAL does not let buffers be queued on a source that still has a directly attached one, so
    // the backend has to detach it first.
    ASSERT_TRUE(backend->queueBuffer(source, first));
    ASSERT_TRUE(backend->queueBuffer(source, second));
    ASSERT_TRUE(backend->playQueue(source));
    EXPECT_FALSE(backend->isStopped(source));
    EXPECT_EQ(backend->unqueueProcessedBuffer(source), 0u); // the first is still playing
    // Refilled while the queue plays, which works because this buffer is no longer attached to the
    // source. OpenAL rejects new data for a buffer in use.
    EXPECT_TRUE(backend->fillBuffer(single, pcm));
    EXPECT_FALSE(backend->fillBuffer(single, PcmData()));

    backend->stop(source);
    // Stopping marks the whole queue as processed, so the buffers come back in the order they were
    // queued, and then 0 says that none is left.
    EXPECT_EQ(backend->unqueueProcessedBuffer(source), first);
    EXPECT_EQ(backend->unqueueProcessedBuffer(source), second);
    EXPECT_EQ(backend->unqueueProcessedBuffer(source), 0u);
    EXPECT_NE(backend->createSilenceBuffer(2.0), 0u);
    // A length of zero is refused, as empty sound data is.
    EXPECT_EQ(backend->createSilenceBuffer(0.0), 0u);
}

TEST_F(AudioFixture, OpenALEffectsReuseTheirSourcesAndUnloadFreesTheBuffer)
{
    AudioEngine* engine = audioOnOpenALNullDevice();
    if (!engine)
    {
        GTEST_SKIP() << "OpenAL gave no device";
    }
    const unsigned looped = engine->playEffect("long.mp3", true);
    ASSERT_NE(looped, 0u);
    engine->stopEffect(looped);
    ASSERT_EQ(engine->getIdleSourceCount(), 1u);
    // The kept source last looped; this play must take it over without that setting.
    const unsigned again = engine->playEffect("long.mp3");
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(engine->isEffectPlaying(again));
    engine->stopEffect(again);

    // The kept source last played the buffer: the output must let go of it before it is freed.
    m_log.clear();
    engine->unloadEffect("long.mp3");
    EXPECT_EQ(m_log.count("could not free"), 0u);
    EXPECT_FALSE(engine->isEffectLoaded("long.mp3"));
    const unsigned reloaded = engine->playEffect("long.mp3");
    // Also proves that the id is valid, since the engine reports no playing sound for 0.
    EXPECT_TRUE(engine->isEffectPlaying(reloaded));
}

TEST_F(AudioFixture, OpenALMusicStreamsPausesResumesAndStops)
{
    AudioEngine* engine = audioOnOpenALNullDevice();
    if (!engine)
    {
        GTEST_SKIP() << "OpenAL gave no device";
    }
    // The null device plays in real time; this runs about a second of it.
    const auto runFrames = [engine](int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            // A real sleep: the device follows actual time, so advancing the frozen clock would
            // play nothing out.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            engine->update();
        }
    };
    // The size of a full queue in frames, with 22050 being the sample rate of long.mp3.
    const double ahead = eng::MusicStream::kBufferCount * eng::MusicStream::kBufferSeconds * 22050.0;
    const uint64_t before = Mp3Decoder::getDecodedFrameTotal();
    const uint64_t opensBefore = eng::Mp3Stream::getOpenTotal();
    engine->setBackgroundMusicVolume(0.3f);
    ASSERT_TRUE(engine->playBackgroundMusic("long.mp3"));
    // The start decodes one queue and leaves the rest of the file for the updates.
    EXPECT_NEAR(static_cast<double>(Mp3Decoder::getDecodedFrameTotal() - before), ahead, 4.0);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    // The stream's own open is the only one: no separate check of the file first.
    EXPECT_EQ(eng::Mp3Stream::getOpenTotal() - opensBefore, 1u);
    EXPECT_TRUE(engine->isBackgroundMusicLoaded("long.mp3"));

    // At least 0.6 s of playing, enough for buffers to run out and be refilled.
    runFrames(30);
    EXPECT_GT(static_cast<double>(Mp3Decoder::getDecodedFrameTotal() - before), ahead); // refilled
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());

    engine->pauseBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPaused());
    const uint64_t atPause = Mp3Decoder::getDecodedFrameTotal();
    runFrames(15);
    // Updates go on during the pause, but no buffer is played out, so none is refilled and the
    // total stands still.
    EXPECT_EQ(Mp3Decoder::getDecodedFrameTotal(), atPause);
    engine->resumeBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    // Volume 0 only mutes the music; it keeps its place and still counts as playing.
    engine->setBackgroundMusicVolume(0.0f);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());

    engine->stopBackgroundMusic(true);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    EXPECT_FALSE(engine->isBackgroundMusicLoaded("long.mp3"));
    // Starts again from the top after a stop, opening the file once more, as a race's start
    // and end do with each track.
    const uint64_t opensBeforeAgain = eng::Mp3Stream::getOpenTotal();
    ASSERT_TRUE(engine->playBackgroundMusic("long.mp3"));
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_EQ(eng::Mp3Stream::getOpenTotal() - opensBeforeAgain, 1u);
    // A file that is not there fails at the stream's open and plays nothing.
    EXPECT_FALSE(engine->playBackgroundMusic("sound/missing.mp3"));
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    EXPECT_FALSE(engine->isBackgroundMusicLoaded("sound/missing.mp3"));
}
