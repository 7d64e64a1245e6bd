#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "data/MapInfo.h"
#include "level/BackGroundLayer.h"
#include "level/BonusNode.h"
#include "level/ObstacleRace.h"
#include "level/SVGParser.h"
#include "race/AutoDriver.h"
#include "race/RaceCamera.h"
#include "race/RaceOutcome.h"
#include "replay/RaceReplay.h"
#include "save/PlayerInfoMan.h"
#include "scene/PlayUILayer.h"
#include "scene/RaceEffects.h"
#include "scene/RacePieceKit.h"
#include "scene/ResultNode.h"
#include "vehicle/HeroCar.h"
#include "world/GameNode.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AutoTerrain;
class b2MouseJoint;
class CoinNode;
class Terrain;

namespace eng
{
class Scene;
}

/// The race on one map with the player's saved cars: the framework scene (world, world
/// layer, removals, level objects) plus the level read into it, the cars, the HUD and the
/// countdown, the fixed-step loop, the camera, the touch controls and the end of the race.
/// It is what every level object, the car, the HUD and the result pieces talk to, through
/// the small interfaces their headers define. Made by `scene`.
class RaceGameNode : public GameNode,
                     public SVGParserDelegate,
                     public HeroCarRace,
                     public PickupRace,
                     public PlayRace,
                     public BackGroundRace,
                     public RaceOutcomeRace,
                     public ResultRace,
                     public ObstacleRace
{
public:
    /// Race states and commands (the same codes every interface uses).
    static constexpr int kPaused = 0;
    static constexpr int kRunning = 1;
    static constexpr int kEnding = 3;
    static constexpr int kOver = 4;
    static constexpr int kNoCommand = 0;
    static constexpr int kAccelerate = 1;
    static constexpr int kBrake = 2;
    /// End causes handed to the result.
    static constexpr int kEndNone = -1;
    static constexpr int kEndOutOfGas = 0;
    static constexpr int kEndCrashed = 1;

    /// A new scene holding the race on `mapKey` with the saved cars `carIds`; null (logged)
    /// when the race cannot be set up. `paidEnergy` is what the caller takes for it (the most
    /// a new best gives back). When the running app was launched to drive by itself
    /// (LaunchOptions::autoDrive) the race has the unattended driver.
    static eng::Scene* scene(const std::string& mapKey, const std::vector<int>& carIds, int paidEnergy = 0);

    /// Seconds between the crash (or the finish) and the result.
    static constexpr float kEndDelay = 1.5f;
    /// Touches right of this share of the visible width accelerate, left of the other brake.
    static constexpr float kAccelerateZone = 0.65f;
    static constexpr float kBrakeZone = 0.35f;
    /// Z-orders in the race layer.
    static constexpr int kBackgroundZ = 0;
    static constexpr int kHudZ = 10;
    static constexpr int kCountDownZ = 10;
    static constexpr int kNewRecordZ = 1000;
    /// Coins and milestone signs this far behind the car (points) are deleted.
    static constexpr float kCoinCleanupDistance = 2800.0f;
    /// Effects and watched obstacles this far behind the car (points) are deleted.
    static constexpr float kObjectCleanupDistance = 2500.0f;
    /// Z-orders of the pick-up and car-change effects in the world layer.
    static constexpr int kCoinEffectZ = 9;
    static constexpr int kGasEffectZ = 10;
    static constexpr int kChangeCarEffectZ = 2;
    /// Drag joint: force per kg of the body, spring Hz and damping ratio.
    static constexpr float kDragForcePerKg = 500.0f;
    static constexpr float kDragFrequency = 5.0f;
    static constexpr float kDragDampingRatio = 0.7f;

    /// The level path of a map by its catalogue type; the key itself for a type without a
    /// level folder, "" for a key the catalogue does not know.
    static std::string getMapPath(const std::string& mapKey);

    /// A race, null (logged) when the map, its level or a car cannot be set up.
    static RaceGameNode* create(const std::string& mapKey, const std::vector<int>& carIds);
    /// A run with a fixed seed starts every race's random draws (coin groups, stone shapes,
    /// the endless ground) from it, so two equal races in one process lay out and drive
    /// alike; without one each race draws on from the process's sequence.
    static void setRunSeed(std::optional<long> seed) { s_runSeed = seed; }
    static std::optional<long> getRunSeed() { return s_runSeed; }
    ~RaceGameNode() override;

    /// The set-up in order: map, world, background, level and cars, terrain, HUD, countdown
    /// (or the first-race guide). False (logged) for an unknown map, an unreadable level, a
    /// level without a car marker or with more markers than cars, or a car that cannot be built.
    bool init(const std::string& mapKey, const std::vector<int>& carIds);

    /// One frame: the end delay, the fixed 1/60 s steps, the objects and the car, removals,
    /// sprites, camera, game data, car change and the race clock.
    void update(float dt) override;

    // ---- touches (one by one, swallowing, priority 0) ----
    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// Releases the command of the zone where the touch began; the one pressed before it
    /// (another finger still down) takes over.
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;
    /// Dragging a touchable object: world points in metres.
    void mouseDown(const b2Vec2& point);
    void mouseMove(const b2Vec2& point);
    /// Lets go of the dragged object; the pedals are the touches' business.
    void mouseUp();

    // ---- the level reader ----
    void physicsCallback(const BodyAttr& attr) override;

    // ---- the car's and the objects' race ----
    b2World* getWorld() const override { return GameNode::getWorld(); }
    eng::Layer* getWorldLayer() const override { return GameNode::getWorldLayer(); }
    void removeB2Body(b2Body* body) override { GameNode::removeB2Body(body); }
    int getRaceState() const override { return m_raceState; }
    int getCurrentCommand() const override { return m_currentCommand; }
    bool isCountingDown() const override { return m_countingDown; }
    bool isGuideShowing() const override { return m_guideShowing; }
    int getMapType() const override { return mapTypeCode(m_mapType); }
    float getEndPositionX() const override { return m_endPosition.x; }
    bool getPVPFlag() const override;
    void setHeadHitFlag(bool hit) override { m_headHit = hit; }
    void carDie() override;
    void carOutOfGas() override;
    void EndNodeTouchedByHero() override;

    PlayerInfoMan& getRaceEarnings() override { return m_earnings; }
    void addCoinPosInfo(CoinNode* coin, const eng::Vec2& position) override;
    void addCollectedCoin(CoinNode* coin) override;
    void setCoinPicked(const eng::Vec2& position) override;
    void setGasPickedPosition(const eng::Vec2& position) override { m_gasPosition = position; }
    bool AddGas(int amount) override;
    void setEndPosition(const b2Vec2& metres) override { m_endPosition = metres; }
    void setChangeCarFlag() override { m_changeCar = true; }
    b2Vec2 getCarStartPosition() const override { return m_carStartPosition; }
    int getBestDistance() const override { return m_bestDistance; }
    void addCheckPointImageInfo(eng::Node* sign, const eng::Vec2& position) override;
    /// Coin figures come from the race's pool (its kit), and go back to it.
    eng::Node* takeCoinFigure(int value) override;
    void returnCoinFigure(eng::Node* figure) override;

    // ---- the obstacles' race ----
    /// An obstacle (bridge, stone, tree, hanging rock) to delete once the car is
    /// kObjectCleanupDistance past `position` (points): it then leaves the activation list
    /// and gets `removeBodyNode`. Obstacles add themselves when they are set up; the race
    /// keeps them until then, and at its end gives every one left `removeBodyNode`.
    void addWatchNode(BodyNode* node, const eng::Vec2& position) override;
    bool isCaveRace() const override;
    std::string getThemeFolder() const override { return m_theme; }
    void setTreeCrackFlag() override { m_treeCracked = true; }
    ReleasedTreeBodies& getReleasedTreeBodies() override { return m_releasedTreeBodies; }

    // ---- the HUD's and the pause screen's race ----
    void setRaceState(int state) override { m_raceState = state; }
    void setCountingDown(bool countingDown) override { m_countingDown = countingDown; }
    std::string getMapKey() const override { return m_mapKey; }
    std::vector<int> getCarIds() const override { return m_carIds; }
    void stopMotorSound() override;
    float getRacingDistance() const override;
    int getRaceCoins() const override { return m_earnings.coins; }
    int getRaceExp() const override { return m_earnings.exp; }
    int getPaidEnergy() const override { return m_paidEnergy; }
    void setPaidEnergy(int energy) { m_paidEnergy = energy; }
    void saveRaceProgress() override;
    void showPauseResult(const PauseResult& result) override;

    // ---- the background's, the outcome's and the result pieces' race ----
    eng::Vec2 getSmoothCarPosition() const override;
    /// Writes the recorded run as the map's best run (challenge maps only).
    void save() override;
    eng::Node* getRaceLayer() override { return this; }
    ResultRace* getResultRace() override { return this; }
    PVPMatch::Stake* getHeadToHeadStake() override { return &m_pvpStake; }
    eng::Scene* newRaceScene(const std::string& mapKey, const std::vector<int>& carIds, int paidEnergy) override;

    // ---- the race's own operations ----
    /// Switches the car's bodies on, makes it the one driven and takes its key.
    void setHero(HeroCar* car);
    /// Releases the driven car so the next one takes over once its bodies are gone.
    void ChangeCar();
    void releaseHeroCar();
    /// Hands the race to the outcome: the result piece appears.
    void gameOver(bool finished);
    /// The opponent's run as far as it got, against this race's start and finish.
    GhostFinish getGhostFinish() const;
    /// Lets `driver` play the pedals from the next frame on, as one more finger on the
    /// screen: it takes the guide away as a tap does and presses nothing while the countdown
    /// runs. Null takes the driver off.
    void setAutoDriver(std::unique_ptr<AutoDriver> driver);

    // ---- what tests and tools read ----
    /// The unattended driver, or null while the player drives.
    const AutoDriver* getAutoDriver() const { return m_autoDriver.get(); }
    HeroCar* getHero() const { return m_hero.get(); }
    const std::vector<eng::RefPtr<HeroCar>>& getHeroList() const { return m_heroes; }
    const std::vector<int>& getCommandStack() const { return m_commandStack; }
    PlayUILayer* getHud() const { return m_hud.get(); }
    BackGroundLayer* getBackground() const { return m_background.get(); }
    Terrain* getTerrain() const { return m_terrain.get(); }
    /// The generated ground of an endless map, null elsewhere.
    AutoTerrain* getAutoTerrain() const { return m_autoTerrain.get(); }
    float getZoom() const { return m_camera.getZoom(); }
    float getRaceTime() const { return m_raceTime; }
    float getAccumulator() const { return m_accumulator; }
    int getEndCause() const { return m_endCause; }
    bool isFinished() const { return m_finished; }
    const std::string& getTheme() const { return m_theme; }
    const eng::Size& getLevelSize() const { return m_levelSize; }
    b2MouseJoint* getDragJoint() const { return m_dragJoint; }
    /// The pick-up and car-change effects standing in the world layer.
    const std::vector<eng::RefPtr<RaceEffectNode>>& getEffects() const { return m_effects; }
    const std::vector<BodyNodePosInfo>& getWatchList() const { return m_watchList; }
    /// The coins' figures and the effects, each file read once for this race.
    const RacePieceKit& getPieceKit() const { return m_pieces; }
    /// The run being recorded and the ghost raced against.
    const RaceReplay& getReplay() const { return m_replay; }
    /// The stones of a level's ground, the endless ground and a watched run's ground: one maker.
    static BodyNode* makeStone();

private:
    static std::optional<long> s_runSeed;
    struct CoinPosInfo
    {
        eng::RefPtr<CoinNode> coin;
        eng::Vec2 position;
    };
    struct CheckPointImageInfo
    {
        eng::RefPtr<eng::Node> sign;
        eng::Vec2 position;
    };

    RaceGameNode() = default;
    using eng::Layer::init;

    bool initLevel();
    void handTerrainOver(const SVGParser& parser);
    void initHud();
    void startCountDown();

    void stepPhysics(float dt);
    void updateLevelObjects(float dt);
    void updateCamera(float dt);
    void updateGameData();
    /// Adds `effect` (null: its file could not be read, nothing shows) to the world layer
    /// at `position` and z-order `z`, and to the effect list.
    /// Shows an effect of the class at `position`: a finished one played again, or a new one
    /// from the kit's `make`.
    template <class Effect> void showEffect(Effect* (RacePieceKit::*make)(), const eng::Vec2& position, int z);
    void showEffect(RaceEffectNode* effect, const eng::Vec2& position, int z);
    /// Whether a car-change request finds a next car to drive; without one it is ignored.
    bool canChangeCar() const;
    void cleanUpBehind(const eng::Vec2& car);
    /// Takes a watched obstacle out of the distance switching before it goes.
    void stopActivating(BodyNode* node);
    /// The end of the race's objects, while the world still stands: effects off the world
    /// layer, `removeBodyNode` for every watched obstacle and remaining coin, milestone
    /// signs off. The world then unbinds and destroys every body.
    void releaseLevelObjects();
    /// A head-to-head race pays for a loss and its energy at the start.
    void chargePVPStart();
    void takeNextHeroIfReleased();
    void advanceRaceClock(float dt);
    void applyAutoDriver();
    /// Takes the first-race guide away and starts the countdown.
    void dismissGuide();

    /// 1 right of the accelerate zone, 2 left of the brake zone, 0 between (view x).
    static int commandForX(float x);
    void pushCommand(int command);
    void popCommand(int command);
    b2Vec2 touchToWorld(eng::Touch* touch) const;

    // The map and its cars.
    std::string m_mapKey;
    MAPTYPE m_mapType = MAPTYPE::Challenge;
    std::string m_theme;
    eng::Size m_levelSize;
    std::vector<int> m_carIds;
    size_t m_nextCarIdIndex = 0;
    size_t m_nextHeroIndex = 0;
    std::vector<eng::RefPtr<HeroCar>> m_heroes;
    eng::RefPtr<HeroCar> m_hero;
    std::string m_carKey;
    b2Vec2 m_carStartPosition{0.0f, 0.0f};
    /// The level set-up failed (a car that could not be built, too many car markers).
    bool m_levelFailed = false;

    // Level objects the race drives.
    RacePieceKit m_pieces;
    eng::RefPtr<Terrain> m_terrain;
    eng::RefPtr<Terrain> m_terrain2;
    /// The level's bridge lines (world metres), handed to the ground for its coins.
    std::vector<std::pair<eng::Vec2, eng::Vec2>> m_bridgeDecks;
    eng::RefPtr<AutoTerrain> m_autoTerrain;
    eng::RefPtr<BackGroundLayer> m_background;
    eng::RefPtr<PlayUILayer> m_hud;
    std::vector<CoinPosInfo> m_coins;
    std::vector<eng::RefPtr<CoinNode>> m_collectedCoins;
    std::vector<CheckPointImageInfo> m_checkPointImages;
    std::vector<eng::RefPtr<RaceEffectNode>> m_effects;
    /// Those of m_effects standing in the world layer, the only ones the frame looks at.
    std::vector<RaceEffectNode*> m_standingEffects;
    std::vector<BodyNodePosInfo> m_watchList;
    ReleasedTreeBodies m_releasedTreeBodies;
    b2MouseJoint* m_dragJoint = nullptr;
    std::unique_ptr<AutoDriver> m_autoDriver;
    /// The command the driver holds pressed.
    int m_autoCommand = kNoCommand;

    // The race.
    int m_raceState = kRunning;
    int m_currentCommand = kNoCommand;
    std::vector<int> m_commandStack;
    float m_accumulator = 0.0f;
    float m_endTimer = 0.0f;
    RaceCamera m_camera;
    float m_raceTime = 0.0f;
    int m_endCause = kEndNone;
    bool m_finished = false;
    b2Vec2 m_endPosition{1.0f, 0.0f};
    int m_bestDistance = 0;
    /// The energy taken to start this race.
    int m_paidEnergy = 0;
    PlayerInfoMan m_earnings;

    // Flags consumed once per frame.
    bool m_coinPicked = false;
    eng::Vec2 m_coinPosition;
    bool m_gasPicked = false;
    eng::Vec2 m_gasPosition;
    bool m_changeCar = false;
    bool m_headHit = false;
    bool m_treeCracked = false;
    bool m_newRecordShown = false;
    bool m_countingDown = false;
    bool m_guideShowing = false;

    RaceReplay m_replay;
    /// What a head-to-head race charged at its start, settled once at its end.
    PVPMatch::Stake m_pvpStake;
};
