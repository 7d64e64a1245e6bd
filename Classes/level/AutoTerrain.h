#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "level/AutoTerrainGenerator.h"
#include "level/CaveTheme.h"
#include "level/CheckPointNode.h"
#include "world/BodyNode.h"
#include "world/GameNode.h"

#include <functional>
#include <string>
#include <vector>

class b2Body;

namespace eng
{
class StripNode;
}

/// The ground of an endless map ("autoTerrain"): generated from the map's terrain record
/// when the race starts, then streamed into the world as the camera advances. The level
/// gives only a short start edge; `initWithBody` replaces it by a static body at the world
/// origin and generates the whole outline, the cave ceiling and the object indexes
/// (`AutoTerrainGenerator`). Every `update` adds the edges and objects that came into range
/// (edges are never taken away: what was built stays for everything standing on it) and
/// switches far objects off; the visible stretch of ground is drawn as textured strips.
///
/// Set-up by the race scene: `setParameters` (the record name in "value"), `setTheme`,
/// `initWithBody`, and once the car stands, `initCheckPointPosIndex`. Every frame the scene
/// writes `setCameraScale` and `setCarPosition` and calls `update` after its steps.
///
/// Trees, stones and bridges are made by name through the level-object factory; a type it
/// does not know is logged once and left out (a missing bridge leaves its deck edge as
/// plain ground, so the pit can still be crossed).
class AutoTerrain : public BodyNode
{
public:
    /// Vertices one drawing strip may hold.
    static constexpr int kMaxStripVertices = 30000;
    /// Z-orders of the strips below this node.
    static constexpr int kFillZ = 20;
    static constexpr int kSurfaceZ = 21;
    static constexpr int kCeilingFillZ = 22;
    static constexpr int kCeilingSurfaceZ = 23;
    /// Pictures of the cave maps' rock, ground and ceiling (whose rim has a picture of its own).
    static constexpr const char* kCaveTheme = CaveTheme::kFolder;
    /// How far the fill reaches below the ground and above the ceiling (drawing units).
    static constexpr float kFillDepth = 20000.0f;
    static constexpr float kCeilingFillHeight = 10000.0f;
    /// How far the surface picture's top row stands outside the outline (drawing units).
    static constexpr float kSurfaceOutset = 8.0f;
    /// Outline points the strips reach beyond each end of the visible window: the strips draw
    /// only their part in view, and are laid out again only every few seconds of driving.
    static constexpr int kStripMargin = 128;
    /// Bridges are built this many outline points before the camera reaches them.
    static constexpr int kBridgeLead = 500;

    AutoTerrain();
    ~AutoTerrain() override;

    // ---- level object ----
    /// "value" names the terrain record ("auto1" without it).
    void setParameters(const BodyNodeParameters& parameters) override;
    /// Generates the whole map from the start edge on `body` (which it destroys). False
    /// (logged) when the body carries no edge or the configuration holds no terrain record.
    bool initWithBody(b2Body* body, GameNode* game) override;
    int getBodyNodeType() const override { return kBodyNodeGround; }
    void touchedByHero() override {}
    void beginContact(b2Contact* contact) override { (void)contact; }
    void endContact(b2Contact* contact) override { (void)contact; }
    void postSolveContact(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        (void)contact;
        (void)impulse;
    }
    /// Streams edges, ceiling and objects, applies the activation rule and lays out the strips.
    void update(float dt) override;

    // ---- the race scene's hooks ----
    void setTheme(const std::string& theme) { m_theme = theme; }
    /// What makes the stones the generator places (the race hands the same maker as to the
    /// level terrain); without one the map goes without stones, said once.
    void setStoneMaker(std::function<BodyNode*()> maker) { m_stoneMaker = std::move(maker); }
    const std::string& getTheme() const { return m_theme; }
    /// The theme the ground's pictures come from (the cave's on a cave map).
    std::string getGroundTheme() const;
    void setCameraScale(float scale) { m_cameraScale = scale; }
    float getCameraScale() const { return m_cameraScale; }
    /// The car's position, points.
    void setCarPosition(const eng::Vec2& position) { m_carPosition = position; }
    /// How far (drawing units, at most `maxLift`) the camera should rise above its place on
    /// the car so that the cave ceiling over `car` shows, with a band of its rock, when the
    /// view reaches `roomAbove` above the car; 0 off a cave map or where the ceiling shows.
    float getCameraLift(const eng::Vec2& car, float roomAbove, float maxLift) const;
    /// Rock shown above the ceiling line when the camera rises for it (drawing units).
    static constexpr float kCeilingViewMargin = 64.0f;
    /// Lays out the checkpoints from the car's start (asked of the race scene), and reads the
    /// player's level for them so the frames that pass them read no save.
    void initCheckPointPosIndex();
    void initCheckPointPosIndex(float carStartXMetres);
    /// Takes `node` off the activation list; whether it was on it.
    bool removeNodePosInfo(BodyNode* node);

    // ---- state ----
    const std::string& getTerrainName() const { return m_terrainName; }
    bool isGenerated() const { return m_generated; }
    const AutoTerrainGenerator& getGenerator() const { return m_generator; }
    const std::vector<TerrainPoint>& getOutline() const { return m_generator.getOutline(); }
    const std::vector<eng::Vec2>& getCheckPoints() const { return m_checkPoints; }
    int getLeftIndex() const { return m_ground.left; }
    int getRightIndex() const { return m_ground.right; }
    int getBuiltEdgeCount() const { return m_ground.built; }
    int getCeilingRightIndex() const { return m_ceiling.right; }
    int getCeilingBuiltEdgeCount() const { return m_ceiling.built; }
    float getSurfaceLength() const { return m_surfaceLength; }
    const std::vector<GameNode::BodyNodePosInfo>& getActivationList() const { return m_activation; }
    size_t getCreatedCount() const { return m_created.size(); }
    size_t getCheckPointsCreated() const { return m_checkPointsCreated; }
    eng::StripNode* getFillStrip() const { return m_fill; }
    eng::StripNode* getSurfaceStrip() const { return m_surface; }
    eng::StripNode* getCeilingStrip() const { return m_ceilingFill; }
    eng::StripNode* getCeilingSurfaceStrip() const { return m_ceilingSurface; }

    /// The surface strip along `points[first..last]` (`ceiling`: hanging into the rock above)
    /// into `positions`/`texCoords`, at most `capacity` vertices; u starts at `u`. Returns the
    /// vertex count.
    static int buildSurfaceStrip(const eng::Vec2* points, int first, int last, bool ceiling, float u,
                                 float textureWidth, float textureHeight, eng::Vec2* positions, eng::Vec2* texCoords,
                                 int capacity);

private:
    /// Left, right and built-edge indexes of one streamed outline.
    struct Window
    {
        int left = 0;
        int right = 0;
        int built = 0;
        /// The points' x never falls, so the right end is found by walking on from the last.
        bool rising = false;
    };

    /// Points [first, last] of an outline that the strips were laid out over: the window and a
    /// margin either side, so the strips are laid again only when the window leaves them.
    struct Span
    {
        int first = -1;
        int last = -1;
        /// Whether `window` lies inside and the span has not grown far wider than it.
        bool covers(const Window& window) const;
    };
    /// The span to lay out for `window` over an outline of `count` points.
    static Span stripSpan(const Window& window, int count);

    bool readStartEdge(b2Body* body, eng::Vec2& a, eng::Vec2& b) const;
    /// Moves `window` over `points` for the camera; `length` (may be null) is kept as the
    /// outline length up to the left index.
    template <class Point>
    void advanceWindow(Window& window, const std::vector<Point>& points, float* length) const;
    template <class Point> void buildEdges(Window& window, const std::vector<Point>& points);
    void addEdge(const eng::Vec2& a, const eng::Vec2& b, float friction, b2Body* body);

    /// Makes the objects whose place came into range, when any did (see `noteNextObjects`).
    void updateObjectCreate();
    /// Where the next object of any index is due: the ground window's right end at which one
    /// is (the bridges' lead taken off), and the outline x for the next checkpoint.
    void noteNextObjects();
    void updateTreeCreate();
    void updateGasCreate();
    void updateCheckPointCreate();
    void updateCoinCreate();
    void updateStoneCreate();
    void updateBridgeCreate();
    void updateBodyNodeActiveFlag();
    /// Binds `node` to `body` and adds it to the world layer; on failure the body goes.
    bool placeObject(BodyNode* node, b2Body* body, const char* what);
    /// A factory-made object, or null (logged once per type) when the type is not registered.
    BodyNode* makeNamed(const char* type, const std::string& paramName, bool& warned);
    b2Body* makeStaticBody(float x, float y);

    void makeStrips();
    void layOutStrips();

    std::string m_terrainName = "auto1";
    std::string m_theme;
    bool m_generated = false;
    AutoTerrainGenerator m_generator;
    std::vector<eng::Vec2> m_checkPoints;
    Window m_ground;
    Window m_ceiling;
    float m_surfaceLength = 0.0f;
    /// The same along the ceiling, for its rim band.
    float m_ceilingLength = 0.0f;
    float m_cameraScale = 1.0f;
    /// The ceiling piece over the car when the camera last asked (a search hint only; none yet).
    mutable int m_liftPiece = -1;
    eng::Vec2 m_carPosition;
    // Handled counts of the indexes.
    size_t m_treesHandled = 0;
    size_t m_gasHandled = 0;
    size_t m_coinsHandled = 0;
    size_t m_stonesHandled = 0;
    size_t m_bridgesHandled = 0;
    size_t m_checkPointsCreated = 0;
    // The indexes are read only when the window reaches their next entry (they are cold).
    int m_nextObjectPoint = 0;
    float m_nextCheckPointX = 0.0f;
    CheckPointBoards m_checkPointBoards;
    bool m_warnedTree = false;
    std::function<BodyNode*()> m_stoneMaker;
    bool m_warnedStone = false;
    bool m_warnedBridge = false;
    bool m_warnedStrip = false;
    std::vector<eng::RefPtr<BodyNode>> m_created;
    std::vector<GameNode::BodyNodePosInfo> m_activation;
    // Drawing: arrays allocated once; the strips copy them into their own.
    std::vector<eng::Vec2> m_surfaceVertices;
    std::vector<eng::Vec2> m_surfaceTexCoords;
    std::vector<eng::Vec2> m_fillVertices;
    std::vector<eng::Vec2> m_fillTexCoords;
    std::vector<eng::Vec2> m_stripPoints; // the stretch of outline a surface strip follows
    eng::StripNode* m_fill = nullptr; // children of this node
    eng::StripNode* m_surface = nullptr;
    eng::StripNode* m_ceilingFill = nullptr;
    eng::StripNode* m_ceilingSurface = nullptr;
    /// The stretches the strips were laid out over.
    Span m_laidGround;
    Span m_laidCeiling;
};
