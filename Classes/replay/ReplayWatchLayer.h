#pragma once

#include "base/RefPtr.h"
#include "level/BackGroundLayer.h"
#include "level/BonusNode.h"
#include "level/SVGParser.h"
#include "race/RaceCamera.h"
#include "replay/RepPlayer.h"
#include "save/PlayerInfoMan.h"
#include "scene/PlayUILayer.h"
#include "world/GameNode.h"

#include <memory>
#include <string>

class Terrain;

namespace eng
{
class Scene;
}

/// Watching a recorded run on its own: the run's map with its ground, objects and background,
/// the ghost car posed from the samples with the camera following it, and the HUD's clock,
/// distance and ghost marker. No car is driven; the clock starts at once and the screen ends
/// the program a moment after the run's last sample.
class ReplayWatchLayer : public GameNode,
                         public SVGParserDelegate,
                         public PickupRace,
                         public PlayRace,
                         public BackGroundRace
{
public:
    /// Seconds the last pose stands before the watch ends.
    static constexpr float kEndHold = 1.5f;

    /// A scene watching the run in the file at `path` (only read, never changed); null
    /// (logged) when it does not read or its map cannot be set up.
    static eng::Scene* scene(const std::string& path);
    static ReplayWatchLayer* create(TURVELO::CTurveloRepObj run);

    void update(float dt) override;

    float getWatchTime() const { return m_time; }
    bool isOver() const { return m_over; }
    CRepPlayer* getPlayer() const { return m_player.get(); }
    PlayUILayer* getHud() const { return m_hud.get(); }

    // ---- the level reader ----
    void physicsCallback(const BodyAttr& attr) override;

    // ---- what the level objects, the HUD and the background ask of the race ----
    int getRaceState() const override { return m_state; }
    void setRaceState(int state) override { m_state = state; }
    PlayerInfoMan& getRaceEarnings() override { return m_earnings; }
    void addCoinPosInfo(CoinNode*, const eng::Vec2&) override {}
    void addCollectedCoin(CoinNode*) override {}
    void setCoinPicked(const eng::Vec2&) override {}
    void setGasPickedPosition(const eng::Vec2&) override {}
    bool AddGas(int) override { return false; }
    void setEndPosition(const b2Vec2& metres) override { m_endX = metres.x; }
    void EndNodeTouchedByHero() override {}
    void setChangeCarFlag() override {}
    b2Vec2 getCarStartPosition() const override { return {m_startX, 0.0f}; }
    int getBestDistance() const override { return 0; }
    void addCheckPointImageInfo(eng::Node*, const eng::Vec2&) override {}
    void setCountingDown(bool) override {}
    bool isCountingDown() const override { return false; }
    bool isGuideShowing() const override { return false; }
    std::string getMapKey() const override { return m_mapKey; }
    std::vector<int> getCarIds() const override { return {}; }
    void stopMotorSound() override {}
    float getRacingDistance() const override;
    int getRaceCoins() const override { return 0; }
    int getRaceExp() const override { return 0; }
    void saveRaceProgress() override {}
    /// Leaving or restarting from the pause screen ends the watch.
    void showPauseResult(const PauseResult&) override;
    eng::Vec2 getSmoothCarPosition() const override { return m_carPosition; }

private:
    ReplayWatchLayer() = default;
    using eng::Layer::init;
    bool init(TURVELO::CTurveloRepObj run);
    void updateCamera(float dt);
    static void hideDrivingControls(PlayUILayer& hud);

    std::string m_mapKey;
    std::string m_theme;
    std::unique_ptr<CRepPlayer> m_player;
    eng::RefPtr<Terrain> m_terrain;
    eng::RefPtr<Terrain> m_terrain2;
    eng::RefPtr<BackGroundLayer> m_background;
    eng::RefPtr<PlayUILayer> m_hud;
    PlayerInfoMan m_earnings;
    int m_state = PlayRace::kRaceRunning;
    bool m_seenCarMarker = false;
    float m_startX = 0.0f; ///< the first car marker, metres
    float m_endX = 0.0f;   ///< the finish, metres
    float m_time = 0.0f;
    float m_accumulator = 0.0f;
    RaceCamera m_camera;
    float m_speed = 0.0f; ///< the ghost's, m/s, smoothed
    eng::Vec2 m_carPosition;
    bool m_over = false;
};
