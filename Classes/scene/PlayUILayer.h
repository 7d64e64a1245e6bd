#pragma once

#include "base/RefPtr.h"
#include "data/MapInfo.h"
#include "scene/RaceEarnings.h"
#include "node/Layer.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"
#include "scenefile/SceneHooks.h"

#include <optional>
#include <string>
#include <vector>

namespace eng
{
class Label;
class ProgressTimer;
class Sprite;
}

/// A race ended early from the pause screen, as the result piece receives it. Which fields
/// count depends on `mapType`:
/// - Endless (challenge maps end the same way): reason, coins, exp, gems (0), distance;
/// - Event: score 0, newRecord false, coins, gems 0, exp 0, time 0;
/// - PVP: coins, score (-10 when the map is unlocked, else 0), the rest 0.
struct PauseResult : RaceEarnings
{
    /// `PlayPauseLayer::kRestart` or `PlayPauseLayer::kLeave`.
    int gameOverState = 0;
    MAPTYPE mapType = MAPTYPE::Endless;
    std::vector<int> carIds;
    int reason = 0;
    /// Metres, rounded.
    int distance = 0;
    int score = 0;
    bool newRecord = false;
    int time = 0;
};

/// What the HUD, the countdown and the pause screen need of the race they sit on. The race
/// scene implements it and outlives all three.
class PlayRace
{
public:
    static constexpr int kRacePaused = 0;
    static constexpr int kRaceRunning = 1;

    virtual ~PlayRace() = default;

    /// 0 paused, 1 running, 3 ending, 4 over.
    virtual int getRaceState() const = 0;
    virtual void setRaceState(int state) = 0;
    /// Set while the start countdown runs: the race clock and the driving wait.
    virtual void setCountingDown(bool countingDown) = 0;
    virtual bool isCountingDown() const = 0;
    /// The first-race guide covers the screen until a tap takes it away.
    virtual bool isGuideShowing() const = 0;

    virtual std::string getMapKey() const = 0;
    /// The saved car ids the race was started with.
    virtual std::vector<int> getCarIds() const = 0;
    /// Stops the hero car's engine loop (nothing without a hero).
    virtual void stopMotorSound() = 0;
    /// The hero's distance from its start point, metres.
    virtual float getRacingDistance() const = 0;
    /// Coins and experience collected in this race so far.
    virtual int getRaceCoins() const = 0;
    virtual int getRaceExp() const = 0;
    /// The energy taken to start the race (0 when it started without paying).
    virtual int getPaidEnergy() const { return 0; }
    /// Pays the race earnings into the save and sends the race-finish analytics record
    /// (and its earned-coins total), exactly as the end of a race does.
    virtual void saveRaceProgress() = 0;
    /// Shows the result piece for `result` at the centre of the visible area, z-order 10.
    virtual void showPauseResult(const PauseResult& result) = 0;
};

/// The overlay of a race ("playing.ccbi"): pedals, fuel gauge and low-fuel warning, coins,
/// time, distance and best, the car-icon row, the road bar with the player's and the ghost's
/// markers, the guide and the pause button. The race drives it through the setters below
/// every frame; it schedules nothing itself. A setter whose reading would show what is shown
/// already does no work. The back key pauses the race as the pause button does.
class PlayUILayer : public eng::Layer,
                    public eng::BoundSelectors<PlayUILayer>,
                    public eng::BoundMembers<PlayUILayer>,
                    public eng::NodeLoadedListener
{
public:
    static constexpr const char* kSceneFile = "playing.ccbi";
    static constexpr const char* kPedalReleased = "ui/play_btn1.png";
    static constexpr const char* kPedalPressed = "ui/play_btn2.png";
    static constexpr const char* kGasBarPicture = "ui/play_power_bg2.png";
    static constexpr const char* kIconFrameInactive = "ui/play_caricon_bg1.png";
    static constexpr const char* kIconFrameActive = "ui/play_caricon_bg2.png";
    /// Tags of an icon's two frames.
    static constexpr int kActiveFrameTag = 1;
    static constexpr int kInactiveFrameTag = 2;
    /// Icon spacing in the row, its height in the row, the row's height on screen (points).
    static constexpr int kIconSpacing = 80;
    static constexpr float kIconY = 40.0f;
    static constexpr float kRowY = 10.0f;
    static constexpr float kIconScale = 0.7f;
    /// At or below this fuel percentage the warning shows.
    static constexpr float kGasWarningPercent = 15.0f;
    /// Z-order of the pause screen in the HUD.
    static constexpr int kPauseZ = 100;

    static PlayUILayer* create();
    /// Loads the HUD for `race`; `endless` hides the car row and shows the endless
    /// indicator. Null (logged) when the file cannot be read.
    static PlayUILayer* node(PlayRace* race, const std::vector<int>& carIds, bool endless);

    /// The car-icon row for the saved car ids (skipped on endless maps); the first is active.
    void initByCars(const std::vector<int>& carIds);
    void setCarActiveIndex(int index);

    /// "mm:ss.s" ("%02d:%04.1f").
    void setGamePlayTime(float seconds);
    void setCurCarDistanceMeter(int metres);
    void setBestDistance(int metres);
    void setCoinCount(int coins);
    /// Fuel in percent: bar fill, tint from green over yellow to red, warning at 15 % or less.
    void setGasPercentage(float percent);
    /// Accepted; the HUD shows no checkpoint distance.
    void setNextCheckPointMeter(int metres);

    void brakePressed();
    void brakeReleased();
    void acceleratorPressed();
    void acceleratorReleased();

    void showGuide(bool show);
    void setGhostFlagVisible(bool visible);

    /// The road from the start to the finish, metres. The road bar shows only on maps that
    /// are not endless and with a length above 0.
    void setRoadLength(float metres);
    /// Places the player's marker `metres` from the start along the road bar: from the
    /// marker's place in the layout (the start) to "m_pRoadEnd" (the finish), clamped to
    /// both; nothing moves before a length is known.
    void setFlagDistance(float metres);
    /// Places the ghost's marker the same way; it shows only while `setGhostFlagVisible`(true).
    void setGhostFlagDistance(float metres);

    /// Button sound; while the race is under way (running, neither counting down nor
    /// showing the guide), pauses it and shows the pause screen.
    void onPauseClicked(eng::Ref* sender);
    /// The back key: pauses as the pause button does while the race is under way, and is
    /// ignored (silently) otherwise; the pause screen, newer, takes the key while it shows.
    void keyBackClicked() override;

    /// The fuel bar, its tint and the time label's first text; then localisation.
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* nodeLoader) override;

    eng::ProgressTimer* getGasProgress() const { return m_gasProgress.get(); }
    /// The car-icon row, or null before `initByCars` (and on endless maps).
    eng::Node* getCarIconRow() const { return m_carIconRow.get(); }
    bool isEndless() const { return m_endless; }

    static const eng::SelectorTable<PlayUILayer>& sceneSelectors();
    static const eng::MemberTable<PlayUILayer>& sceneMembers();

    eng::RefPtr<eng::Sprite> m_pBrake;
    eng::RefPtr<eng::Sprite> m_pAccelerator;
    eng::RefPtr<eng::Node> m_pGasProgressContainer;
    eng::RefPtr<eng::Label> m_pCoinLabel;
    eng::RefPtr<eng::Node> m_pEndlessIndicator;
    eng::RefPtr<eng::Node> m_pChallengeIndicator;
    eng::RefPtr<eng::Node> m_pFlag;
    eng::RefPtr<eng::Node> m_pGhostFlag;
    /// Where the road bar's finish is; the player's marker's place in the layout is its start.
    eng::RefPtr<eng::Node> m_pRoadEnd;
    eng::RefPtr<eng::Label> m_pTimeLabel;
    eng::RefPtr<eng::Node> m_pGasWarmNode;
    eng::RefPtr<eng::Label> m_pDistanceLabel;
    eng::RefPtr<eng::Label> m_pCheckPointLabel;
    eng::RefPtr<eng::Label> m_pBestLabel;
    eng::RefPtr<eng::Node> m_pGuideNode;

private:
    /// Writes `value` + `suffix` into `label` unless `shown` says it is there already.
    static void showNumber(eng::Label* label, std::optional<int>& shown, int value, const char* suffix);
    static void setPedal(eng::Sprite* pedal, const char* picture);
    /// One icon of the row: both frames and the car's picture.
    static eng::Node* makeCarIcon(int carId);
    /// Running, and neither counting down nor showing the guide.
    bool isRaceUnderWay() const;
    void placeOnRoad(eng::Node* marker, float metres) const;

    PlayRace* m_pRace = nullptr; // the race owns the HUD
    bool m_endless = false;
    eng::RefPtr<eng::ProgressTimer> m_gasProgress;
    eng::RefPtr<eng::Node> m_carIconRow;
    // The road bar, in the markers' parent's space; the length in metres.
    float m_roadStartX = 0.0f;
    float m_roadEndX = 0.0f;
    float m_roadLength = 0.0f;
    // What the labels and the gauge show now, so an unchanged reading costs nothing.
    std::optional<int> m_shownDistance;
    std::optional<int> m_shownBest;
    std::optional<int> m_shownCoins;
    std::optional<float> m_shownGas;
    /// What decides the clock's text: minutes, the sign of the rest and its tenths.
    struct ClockKey
    {
        int minutes = 0;
        bool negative = false;
        double tenths = 0.0;
        bool operator==(const ClockKey&) const = default;
    };
    std::optional<ClockKey> m_shownClock;
    /// The clock's text for a finite reading's key.
    static std::string clockText(const ClockKey& key);
};

ENG_NODE_LOADER(PlayUILayer);
