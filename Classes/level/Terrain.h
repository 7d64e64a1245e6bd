#pragma once

#include "base/Geometry.h"
#include "level/TerrainCoinIndex.h"
#include "world/BodyNode.h"

#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class b2Fixture;
class TerrainPolygon;
class TerrainSurface;

/// The ground of a drawn level (and, as a second terrain, its ceiling): a static body whose
/// outline the level file gives. The terrain draws the outline as a fill and a surface band,
/// turns it into edge fixtures as the camera advances, and drops the level's coins and
/// stones into the world when they come into range.
///
/// Set-up by the race scene: `setTheme`, `setMapName`, then `initWithBody`; after the level is
/// parsed `setTerrainPoints` (and for the ground `setStonePositions`). Every frame the scene
/// writes `setCameraScale` and `setCarPosition`, and calls `update` after its physics steps
/// (the terrain also schedules its own update). Coins and stones are made through the
/// scene's `setObjectMakers`.
///
/// Edges: every segment of the outline is an edge fixture from the moment both the outline
/// and the body are there, so nothing physical ever meets a gap in the ground, wherever the
/// camera is. Coins and stones stream: they come into the world as the camera reaches them.
///
/// Streaming is a function of the camera (the world layer's x, the zoom, the screen width):
/// an update with the camera where the last one left it does nothing, and the walk over
/// the outline carries on from where the last update stopped instead of starting over.
class Terrain : public BodyNode
{
public:
    /// Makes the (auto-released, not yet initialised) coin object for a value, or the
    /// stone object; the terrain makes the body and calls `initWithBody` itself.
    using CoinMaker = std::function<BodyNode*(int value)>;
    using StoneMaker = std::function<BodyNode*()>;

    /// Z-orders of the fill and the surface band below the terrain node.
    static constexpr int kFillZ = 20;
    static constexpr int kSurfaceZ = 21;
    /// Coins and stones whose turn comes this far behind the car (drawing units) are skipped.
    static constexpr float kSkipBehindCar = 2000.0f;

    /// Kind 0 is the ground ("terrain"), kind 1 the ceiling ("terrain2").
    explicit Terrain(int kind = 0);
    ~Terrain() override;

    // ---- level object ----
    /// The base set-up, then: begin contacts reported, preferred parent 2, not touchable,
    /// the body made static, the per-frame update scheduled at priority 10.
    bool initWithBody(b2Body* body, GameNode* game) override;
    int getBodyNodeType() const override { return kBodyNodeGround; }
    void setBody(b2Body* body) override;
    void beginContact(b2Contact* contact) override { (void)contact; }
    /// Streams coins and stones towards the camera's right bound.
    void update(float dt) override;

    // ---- set-up ----
    /// The map's picture folder, unless the level named the ground's own (`setParameters`).
    void setTheme(const std::string& theme) { m_theme = m_levelTheme.empty() ? theme : m_levelTheme; }
    /// "value": the picture folder of this ground, a plain name ("cave": rock under a snow
    /// sky); anything else is logged and the map's theme stays.
    void setParameters(const BodyNodeParameters& parameters) override;
    const std::string& getTheme() const { return m_theme; }
    /// The map whose coin record (terrain configuration) lays the coins.
    void setMapName(const std::string& name) { m_mapName = name; }
    const std::string& getMapName() const { return m_mapName; }
    /// The level's outline, metres relative to the body: filtered, drawn, and (for the
    /// ground) coined. Replaces any earlier outline and its edges.
    void setTerrainPoints(const std::vector<eng::Vec2>& metres);
    /// The level's stone positions, world metres, in level order.
    void setStonePositions(const std::vector<eng::Vec2>& metres);
    void setObjectMakers(CoinMaker coinMaker, StoneMaker stoneMaker);
    /// The bridges' decks, each from one end to the other in world metres. The coin record
    /// follows the ground down into the pits they span, where no car can reach a coin: a
    /// coin below a deck is laid on the deck instead.
    void setBridgeDecks(const std::vector<std::pair<eng::Vec2, eng::Vec2>>& metres) { m_bridgeDecks = metres; }

    // ---- written every frame by the race scene ----
    /// The world layer's zoom.
    void setCameraScale(float scale) { m_cameraScale = scale; }
    float getCameraScale() const { return m_cameraScale; }
    /// The car's position, points in the world layer.
    void setCarPosition(const eng::Vec2& position) { m_carPosition = position; }

    // ---- state ----
    bool isSecondTerrain() const { return m_secondTerrain; }
    /// The kept outline, drawing units relative to the body.
    const std::vector<eng::Vec2>& getOutline() const { return m_outline; }
    int getLeftIndex() const { return m_leftIndex; }
    int getRightIndex() const { return m_rightIndex; }
    /// The edge fixtures in the world, one per segment in outline order (none without a body).
    const std::vector<b2Fixture*>& getEdges() const { return m_edges; }
    const std::vector<CoinIndexInfo>& getCoinIndex() const { return m_coinIndex; }
    size_t getHandledCoinCount() const { return m_handledCoins; }
    size_t getHandledStoneCount() const { return m_handledStones; }
    TerrainPolygon* getFill() const { return m_fill; }
    TerrainSurface* getSurface() const { return m_surface; }
    /// How many updates streamed (an update with an unchanged camera does not count).
    size_t getStreamCount() const { return m_streamCount; }

private:
    /// The camera an update streamed for.
    struct CameraKey
    {
        float x = 0.0f;
        float scale = 0.0f;
        float width = 0.0f;
        bool operator==(const CameraKey&) const = default;
    };
    /// Where the last walk for the right index stopped: every point from `left` up to (not
    /// including) `end` lies left of `limit`, so a walk from a left index and a limit no
    /// smaller may start at `end`.
    struct RightWalk
    {
        int left = 0;
        float limit = 0.0f;
        int end = 0;
    };

    /// Moves the left and right indices with the camera; false when nothing is left to do.
    bool advanceWindow(const CameraKey& camera);
    /// Forgets what the last update streamed for, so the next one streams again.
    void restream() { m_streamedFor.reset(); }
    void buildCoinIndex();
    /// Makes an edge fixture for every segment, once there are a body and an outline.
    void buildEdges();
    /// Takes the edges out of the world.
    void removeEdges();
    /// Drops the fixture pointers without touching the world (their body went).
    void forgetEdges();
    void updateCoinCreate();
    /// The height (world metres) a coin over ground point `ground` is laid above: the ground,
    /// or the deck of a bridge spanning it when that is higher.
    float onDeck(const eng::Vec2& ground) const;
    void updateStoneCreate();
    /// Binds a made object to a fresh body and adds it to the world layer; the body goes
    /// again when there is no object.
    bool placeObject(BodyNode* node, b2Body* body, const char* what);
    /// An outline point in world points.
    eng::Vec2 worldPoint(int index) const;

    bool m_secondTerrain = false;
    std::string m_theme;
    std::string m_levelTheme;
    std::string m_mapName;
    std::vector<eng::Vec2> m_outline;
    int m_leftIndex = 0;
    int m_rightIndex = 0;
    std::vector<b2Fixture*> m_edges; // one per segment while the body stands
    float m_cameraScale = 1.0f;
    eng::Vec2 m_carPosition;
    std::vector<eng::Vec2> m_stonePositions;
    std::vector<std::pair<eng::Vec2, eng::Vec2>> m_bridgeDecks;
    size_t m_handledStones = 0;
    std::vector<CoinIndexInfo> m_coinIndex;
    size_t m_handledCoins = 0;
    CoinMaker m_coinMaker;
    StoneMaker m_stoneMaker;
    bool m_warnedNoCoinMaker = false;
    bool m_warnedNoStoneMaker = false;
    std::optional<CameraKey> m_streamedFor;
    size_t m_streamCount = 0;
    std::optional<RightWalk> m_rightWalk;
    TerrainPolygon* m_fill = nullptr;   // children of this node
    TerrainSurface* m_surface = nullptr;
};
