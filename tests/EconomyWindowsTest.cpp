/*
 * Drives the energy, collect, settings, rating and version windows by simulated taps over an empty
 * scene and checks what each leaves behind. A test first puts the save, the settings or the
 * volumes into a known state, because a window takes its labels from that state as it opens. It
 * then adds the window to the running scene, lets frames pass, taps and reads the result. Results
 * are read from labels, the save, the audio engine and the listener of the network clock. Where a
 * choice must outlast the run, the test drops or reloads the copy in memory before it reads again.
 */
#include "scene/CollectPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/RateAppPopWindow.h"
#include "scene/SettingPopLayer.h"
#include "scene/VersionPopWindow.h"

#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "data/LocalLoader.h"
#include "net/TimeBonusNetworkTime.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "scene/LoadingLayer.h"

#include "support/HubFixture.h"

#include <string>

namespace
{

/// The windows over a plain running scene.
class EconomyWindowsTest : public testsupport::HubFixture
{
protected:
    // The base fixture goes first because the host comes from it. The one frame lets the empty
    // scene start running, so that show() has a parent for its windows.
    void SetUp() override
    {
        HubFixture::SetUp();
        host.runScene(eng::Scene::create());
        host.runFrames(1);
    }
    // The network clock is a singleton that outlives the test, so a window still registered there
    // would leave a dangling listener for the next one. It is cleared before the base tears the
    // host down.
    void TearDown() override
    {
        TimeBonusNetworkTime::getInstance()->setListener(nullptr);
        HubFixture::TearDown();
    }
    // Adds the window to the running scene and runs two frames before handing it back as its own
    // type. EXPECT_NE does not stop the test, hence the extra null check here and the ASSERT_NE in
    // callers that use the result. A test that touches the window after it closes needs its own
    // RefPtr.
    template <class Window> Window* show(Window* window)
    {
        EXPECT_NE(window, nullptr);
        if (window)
        {
            host.getRunningScene()->addChild(window, 10);
            host.runFrames(2);
        }
        return window;
    }
    bool shown(const char* name) const { return host.findNodeByName(name) != nullptr; }
    // Writes straight into the live energy record. The stamp counts back from the host's start
    // time, so with 60 seconds ago and a ten minute wait the window shows 09:00 left.
    void setEnergy(int energy, int secondsAgo)
    {
        db()->queryEnergy().energy = energy;
        db()->queryEnergy().localEnergySec = static_cast<int>(eng::TestHost::kStartSeconds) - secondsAgo;
    }
};

// ---- energy ----

TEST_F(EconomyWindowsTest, EnergyWindowShowsTheHintOnlyWhenAsked)
{
    for (bool tip : {false, true})
    {
        // This window never joins a scene, so the RefPtr is what holds it during the pass. The
        // hint must already be right after construction, without a frame.
        eng::RefPtr<EnergyPopWindow> window(EnergyPopWindow::node(tip));
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->m_pTipLabel);
        EXPECT_EQ(window->m_pTipLabel->isVisible(), tip);
    }
    EXPECT_FALSE(log.saw("Assertion failed"));
}

TEST_F(EconomyWindowsTest, RefillNeedsFiftyGems)
{
    struct Case
    {
        int gems;
        int gemsAfter;
        const char* count;
        const char* time;
    };
    // One gem short changes nothing: 49 gems stay and energy remains 3/10 with the wait running.
    // Exactly 50 are spent down to 0, which fills energy to 10/10 and ends the wait.
    for (const Case& c : {Case{49, 49, "3/10", "09:00"}, Case{50, 0, "10/10", "00:00"}})
    {
        SCOPED_TRACE(c.gems);
        db()->getUserInfo().gem = c.gems;
        setEnergy(3, 60);
        EnergyPopWindow* window = show(EnergyPopWindow::node(false));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->m_pGemLabel->getString(), "you have " + std::to_string(c.gems) + " gems.");
        EXPECT_EQ(window->getEnergyBar()->getPercentage(), 30.0f);
        eng::RefPtr<EnergyPopWindow> keep(window);

        // The centre is read once, before the first tap, since the button may be gone by the
        // second. The double tap shows that a closing window neither charges again nor fails.
        const eng::Vec2 refill = centreOf(host.findNodeByName("refillButton"));
        host.tap(refill);
        host.tap(refill);
        host.runFrames(1);
        EXPECT_FALSE(shown("EnergyPopWindow")) << "closes either way";
        EXPECT_EQ(db()->getUserRealGems(), c.gemsAfter);
        // A fresh window shows what the save now holds.
        eng::RefPtr<EnergyPopWindow> after(show(EnergyPopWindow::node(false)));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->m_pEnergyCountLabel->getString(), c.count);
        // Compares the start of the label, so text after the time does not matter.
        EXPECT_EQ(after->m_pEnergyTimeLabel->getString().rfind(c.time, 0), 0u)
            << after->m_pEnergyTimeLabel->getString();
        // Closed before the next pass, which looks its button and window up by name and could
        // otherwise find this one.
        after->close();
    }
}

TEST_F(EconomyWindowsTest, EnergyWindowFollowsTheClockAndCancels)
{
    setEnergy(3, 0);
    EnergyPopWindow* window = show(EnergyPopWindow::node(false));
    ASSERT_NE(window, nullptr);
    eng::RefPtr<EnergyPopWindow> keep(window);
    EXPECT_EQ(window->m_pEnergyTimeLabel->getString(), "10:00");
    // Ten minutes are 600 seconds; 61 later 539 are left, which is 08:59.
    host.runFor(61.0f);
    EXPECT_EQ(window->m_pEnergyTimeLabel->getString(), "08:59");
    // Cleared right before the tap so that the single button sound counted below belongs to this
    // press.
    eng::AudioEngine::getInstance()->clearPlayHistory();
    tapNamed("closeButton");
    EXPECT_FALSE(shown("EnergyPopWindow"));
    EXPECT_EQ(playCount(SoundPaths::kButton), 1u);
}

// ---- the collect window ----

TEST_F(EconomyWindowsTest, ConfirmedClockPaysTheJarAtOnce)
{
    // A reference to the live record, so the checks after collecting see what the window changed.
    CoinGemTimeBonus_DB& bonus = db()->queryCoinGemTimeBonusDB();
    bonus.timeValid = true;
    bonus.curCoin = 30;
    bonus.curGem = 2;
    const int coins = db()->getUserRealCoins();
    // The argument picks the jar: false opens the one for coins, true the one for gems.
    CollectPopWindow* window = show(CollectPopWindow::node(false));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(log.saw("Assertion failed"));
    EXPECT_TRUE(window->m_pCoinIcon->isVisible());
    EXPECT_FALSE(window->m_pGemIcon->isVisible());
    EXPECT_FALSE(window->getLoadingLayer()->isVisible());
    EXPECT_EQ(TimeBonusNetworkTime::getInstance()->getListener(), nullptr) << "no fetch needed";
    EXPECT_EQ(window->m_pProgressLabel->getString(), "30/100");
    EXPECT_EQ(window->m_pDescLabel->getString(), "+20 per 30 minutes");
    EXPECT_FLOAT_EQ(window->getBar()->getPercentage(), 30.0f);

    const eng::Vec2 collect = centreOf(host.findNodeByName("collectButton"));
    host.tap(collect);
    // A second tap must not pay again: the balance grows by 30, not 60.
    host.tap(collect);
    host.runFrames(1);
    EXPECT_FALSE(shown("CollectPopWindow"));
    EXPECT_EQ(db()->getUserRealCoins(), coins + 30);
    EXPECT_EQ(bonus.curCoin, 0);
    EXPECT_EQ(bonus.curGem, 2) << "only the window's jar";
}

TEST_F(EconomyWindowsTest, UnconfirmedClockWaitsBehindTheOverlayAndStillCloses)
{
    CoinGemTimeBonus_DB& bonus = db()->queryCoinGemTimeBonusDB();
    bonus.timeValid = false;
    bonus.curGem = 2;
    const int gems = db()->getUserRealGems();
    CollectPopWindow* window = show(CollectPopWindow::node(true));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->m_pGemIcon->isVisible());
    ASSERT_NE(window->getLoadingLayer(), nullptr);
    EXPECT_TRUE(window->getLoadingLayer()->isVisible());
    EXPECT_EQ(TimeBonusNetworkTime::getInstance()->getListener(), window);

    tapNamed("collectButton");
    EXPECT_TRUE(shown("CollectPopWindow")) << "the overlay takes the tap";
    EXPECT_EQ(db()->getUserRealGems(), gems);

    // The close button must stay within reach while the overlay blocks collecting, or a player
    // without a connection would be stuck here.
    tapNamed("closeButton");
    EXPECT_FALSE(shown("CollectPopWindow"));
    EXPECT_EQ(TimeBonusNetworkTime::getInstance()->getListener(), nullptr) << "a late answer finds no window";
    EXPECT_EQ(db()->getUserRealGems(), gems);
}

TEST_F(EconomyWindowsTest, AClockAnswerLiftsTheOverlay)
{
    struct Case
    {
        bool confirmed;
        int jarAfter;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 0}})
    {
        CoinGemTimeBonus_DB& bonus = db()->queryCoinGemTimeBonusDB();
        bonus.timeValid = false;
        bonus.curGem = 2;
        CollectPopWindow* window = show(CollectPopWindow::node(true));
        ASSERT_NE(window, nullptr);
        bonus.timeValid = c.confirmed; // what the answer stored
        // The answer is delivered by hand, so no request has to finish. The flag is set first
        // because the window reads it in this call: confirmed keeps the jar at 2/3, unconfirmed
        // leaves 0/3.
        window->onNetTimeResult();
        host.runFrames(1);
        EXPECT_FALSE(window->getLoadingLayer()->isVisible());
        EXPECT_EQ(TimeBonusNetworkTime::getInstance()->getListener(), nullptr);
        EXPECT_EQ(bonus.curGem, c.jarAfter) << "an unconfirmed clock empties the jars";
        EXPECT_EQ(window->m_pProgressLabel->getString(), std::to_string(c.jarAfter) + "/3");
        window->close();
    }
}

// ---- settings ----

TEST_F(EconomyWindowsTest, SettingsStartOnAndPersistEveryFlip)
{
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    // Neither fully on nor off, so the 1.0 expected below can come only from the window applying
    // its settings.
    audio->setEffectsVolume(0.3f);
    audio->setBackgroundMusicVolume(0.3f);
    SettingPopLayer* window = show(SettingPopLayer::node());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(log.saw("Assertion failed"));
    // First run: nothing stored, both on.
    EXPECT_TRUE(shown("soundOn"));
    EXPECT_FALSE(shown("soundOff"));
    EXPECT_TRUE(shown("musicOn"));
    EXPECT_FALSE(shown("musicOff"));
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 1.0f);

    tapNamed("soundOn");
    EXPECT_FALSE(shown("soundOn"));
    EXPECT_TRUE(shown("soundOff"));
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.0f);
    tapNamed("musicOn");
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.0f);

    // What the next run reads from the file.
    eng::SettingsStore::destroyInstance();
    // The store was just destroyed, so these reads build a new one from the file and prove that
    // the taps were written.
    EXPECT_FALSE(SettingPopLayer::isSoundOn());
    EXPECT_FALSE(SettingPopLayer::isMusicOn());

    tapNamed("soundOff");
    EXPECT_TRUE(shown("soundOn"));
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.0f);
    eng::SettingsStore::destroyInstance();
    EXPECT_TRUE(SettingPopLayer::isSoundOn()) << "pressed twice: back on, stored";
    // A missing key also reads as on, so the key itself must exist to tell a stored choice from
    // the default.
    EXPECT_TRUE(eng::SettingsStore::getInstance()->hasKey(SettingPopLayer::kSoundKey));

    // A window opened now starts from the stored state.
    tapNamed("closeButton");
    EXPECT_FALSE(shown("SettingPopLayer"));
    show(SettingPopLayer::node());
    EXPECT_TRUE(shown("soundOn"));
    EXPECT_TRUE(shown("musicOff"));
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.0f);
}

// ---- rating and new version ----

TEST_F(EconomyWindowsTest, RateAndNeverAnswerForGoodLaterDoesNot)
{
    struct Case
    {
        const char* button;
        bool answered;
    };
    for (const Case& c : {Case{"laterButton", false}, Case{"neverButton", true}, Case{"rateButton", true}})
    {
        // Each pass starts with the rating unanswered and one unrelated flag set, written to the
        // file, so an earlier answer cannot carry over.
        db()->queryMask().value = Mask_DB::kFirstLoginRewarded;
        ASSERT_TRUE(db()->updateMask(db()->queryMask()));
        show(RateAppPopWindow::node());
        tapNamed(c.button);
        EXPECT_FALSE(shown("RateAppPopWindow")) << c.button;
        // Reloads the save from its file, so the answer is judged by what was stored and not by
        // what is in memory.
        ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
        EXPECT_EQ(RateAppPopWindow::isAnswered(), c.answered) << c.button;
        EXPECT_NE(db()->queryMask().value & Mask_DB::kFirstLoginRewarded, 0) << "other flags kept";
    }
}

TEST_F(EconomyWindowsTest, VersionWindowClosesEitherWay)
{
    for (const char* button : {"downloadButton", "laterButton"})
    {
        show(VersionPopWindow::node());
        // Without this check, a window that never opened would pass the test for being closed.
        ASSERT_TRUE(shown("VersionPopWindow"));
        tapNamed(button);
        EXPECT_FALSE(shown("VersionPopWindow")) << button;
    }
}

} // namespace
