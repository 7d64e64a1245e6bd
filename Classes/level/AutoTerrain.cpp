/*
 * Streams a generated ground outline, and in a cave a ceiling, into physics edges, level objects
 * and drawn strips as the view moves along it. initWithBody() replaces the start body by an empty
 * static one, generates the whole outline and makes the strips; the terrain name must be set
 * before that. Each update() then moves an index window over the outline, and edges, objects and
 * strips all follow from that window. Edges and objects are made once, front to back, with
 * counters remembering how far each list has been handled. Outline points are in drawing units,
 * bodies and checkpoint positions in metres.
 */
#include "level/AutoTerrain.h"

#include "base/Log.h"
#include "core/Director.h"
#include "data/GameUtil.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/BonusNode.h"
#include "level/CheckPointNode.h"
#include "level/CoinNode.h"
#include "level/GasNode.h"
#include "level/TerrainSurface.h"
#include "node/StripNode.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{

// Radius in metres set on ground, bridge deck and tree edges in place of the one the shape starts
// with.
constexpr float kEdgeRadius = 0.01f;
/// Edges shorter than this (metres, squared) are left out: they add nothing and trouble the solver.
constexpr float kMinEdgeLengthSquared = 1e-6f;
/// The left index steps back while the point after it is right of the camera's left bound
/// less this margin (drawing units).
constexpr float kStepBackMargin = 500.0f;

// The two overloads let the templates below run on ground points and on ceiling points alike.
eng::Vec2 pointOf(const TerrainPoint& p) { return p.vec(); }
eng::Vec2 pointOf(const eng::Vec2& p) { return p; }

/// Whether the x of `points` is finite and never falls.
template <class Point> bool rising(const std::vector<Point>& points)
{
    // Equal neighbours pass, so vertical steps are allowed. The result decides whether later
    // searches may walk on from their last position.
    for (size_t i = 0; i < points.size(); ++i)
    {
        // The finite test is needed because a NaN compares false with its neighbours and would
        // otherwise pass as rising.
        if (!std::isfinite(points[i].x) || (i > 0 && points[i].x < points[i - 1].x))
            return false;
    }
    return true;
}

/// Unit vector `n` turned halfway towards unit vector `next` (the short way round).
eng::Vec2 halfway(const eng::Vec2& n, const eng::Vec2& next)
{
    // atan2 gives the signed angle between the two, so (1, 0) and (0, 1) give 45 degrees and the
    // result (0.71, 0.71). Rotating keeps the length at 1 even for opposite vectors, whose plain
    // average would be zero.
    const float angle = 0.5f * std::atan2(n.cross(next), n.dot(next));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {n.x * c - n.y * s, n.x * s + n.y * c};
}

// Unit normal of piece a-b pointing into the solid side. A piece running right, d = (1, 0), gives
// (0, -1) for ground and (0, 1) for a ceiling; a piece running left would give the reverse. A
// piece of no length gets the same straight down or up instead of a division by zero.
eng::Vec2 inward(const eng::Vec2& a, const eng::Vec2& b, bool ceiling)
{
    const eng::Vec2 d = b - a;
    const eng::Vec2 n = ceiling ? eng::Vec2(-d.y, d.x) : eng::Vec2(d.y, -d.x);
    const float length = n.length();
    return length > 0.0f ? n / length : eng::Vec2(0.0f, ceiling ? 1.0f : -1.0f);
}

} // namespace

// The vertex buffers get their full size here because the layout code writes them by index. One
// outline point makes two vertices, hence half as many points.
AutoTerrain::AutoTerrain()
    : m_surfaceVertices(kMaxStripVertices), m_surfaceTexCoords(kMaxStripVertices), m_fillVertices(kMaxStripVertices),
      m_fillTexCoords(kMaxStripVertices)
{
    m_stripPoints.reserve(kMaxStripVertices / 2);
}

AutoTerrain::~AutoTerrain() = default;

// A missing or empty "value" selects "auto1". The name is read once, in initWithBody(), so a later
// change does not reshape the map.
void AutoTerrain::setParameters(const BodyNodeParameters& parameters)
{
    BodyNode::setParameters(parameters);
    const auto value = parameters.find("value");
    m_terrainName = value != parameters.end() && !value->second.empty() ? value->second : "auto1";
}

// A cave overrides the theme that was set. The generator must have run before the answer is used
// for pictures, as in makeStrips().
std::string AutoTerrain::getGroundTheme() const { return m_generator.isCave() ? kCaveTheme : m_theme; }

// ---- set-up ----

bool AutoTerrain::readStartEdge(b2Body* body, eng::Vec2& a, eng::Vec2& b) const
{
    // Takes the first edge or chain in the fixture list and passes over other shapes. Of a chain
    // only the two end vertices count.
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        const b2Shape* shape = fixture->GetShape();
        b2Vec2 first;
        b2Vec2 last;
        if (shape->GetType() == b2Shape::e_edge)
        {
            const auto* edge = static_cast<const b2EdgeShape*>(shape);
            first = edge->m_vertex1;
            last = edge->m_vertex2;
        }
        else if (shape->GetType() == b2Shape::e_chain)
        {
            const auto* chain = static_cast<const b2ChainShape*>(shape);
            if (chain->m_count < 2)
                continue;
            first = chain->m_vertices[0];
            last = chain->m_vertices[chain->m_count - 1];
        }
        else
        {
            continue;
        }
        // World coordinates are needed, since the start body is destroyed and its replacement
        // stands at the origin.
        first = body->GetWorldPoint(first);
        last = body->GetWorldPoint(last);
        // Puts the left end first whichever way the edge was drawn, so a.x is at most b.x.
        if (last.x < first.x)
            std::swap(first, last);
        a = Box2dCompat::toPoints(first);
        b = Box2dCompat::toPoints(last);
        return true;
    }
    return false;
}

// Up to the destruction of the start body a false return leaves the world unchanged. After that
// the caller's body pointer is dead, whether the result is true or false.
bool AutoTerrain::initWithBody(b2Body* body, GameNode* game)
{
    if (!body || !game)
        return false;
    eng::Vec2 p1;
    eng::Vec2 p2;
    if (!readStartEdge(body, p1, p2))
    {
        eng::log("AutoTerrain: the start body carries no edge; the endless ground cannot be built");
        return false;
    }
    const AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    if (loader->terrainConfigs().empty())
    {
        eng::log("AutoTerrain: the terrain configuration holds no terrain record");
        return false;
    }
    if (!loader->hasTerrainConfig(m_terrainName))
        eng::log("AutoTerrain: no terrain record '%s'; the first record shapes the map", m_terrainName.c_str());
    AutoTerrainRecords records = AutoTerrainRecords::lookUp(m_terrainName);
    records.mend();

    b2World* world = body->GetWorld();
    // Unlinked first, because destroying a body can still report ended contacts, and these must
    // not lead back to a node.
    Box2dCompat::setBodyNode(body, nullptr);
    world->DestroyBody(body);
    b2BodyDef def;
    def.type = b2_staticBody;
    // At the origin local and world coordinates agree, so addEdge() can use outline positions
    // converted to metres without further change.
    def.position.Set(0.0f, 0.0f);
    b2Body* ground = world->CreateBody(&def);
    // When the base class refuses, only the new body is left to remove; the start body is already
    // gone.
    if (!BodyNode::initWithBody(ground, game))
    {
        world->DestroyBody(ground);
        return false;
    }
    setReportContacts(kReportBegin);
    setPreferredParent(2);
    setTouchable(false);
    m_properties = 0; // the ground stays where it is: no sprite sync
    m_cameraScale = 1.0f;

    m_generator.generate(records, p1, p2);
    m_generated = true;
    // Found once here, as the outline does not change afterwards and a scan each frame would cost
    // its full length.
    m_ground.rising = rising(getOutline());
    m_ceiling.rising = rising(m_generator.getCeiling());
    makeStrips();
    return true;
}

void AutoTerrain::initCheckPointPosIndex()
{
    const PickupRace* race = PickupRace::of(m_game);
    // Without a race the checkpoints are counted from x = 0 metres.
    initCheckPointPosIndex(race ? race->getCarStartPosition().x : 0.0f);
}

void AutoTerrain::initCheckPointPosIndex(float carStartXMetres)
{
    // Starts the checkpoints afresh from the generated outline, so it belongs after
    // initWithBody(). Objects of other kinds keep their counters.
    m_checkPoints = m_generator.buildCheckPoints(carStartXMetres);
    m_checkPointsCreated = 0;
    // Zero defeats the early return in updateObjectCreate(): the next frame looks at the new list
    // and then notes a fresh m_nextCheckPointX.
    m_nextObjectPoint = 0;
    m_checkPointBoards.prepare();
}

float AutoTerrain::getCameraLift(const eng::Vec2& car, float roomAbove, float maxLift) const
{
    // The test of maxLift also protects the clamp below, which is undefined when its upper bound
    // is under its lower one.
    if (!m_generated || !m_generator.isCave() || maxLift <= 0.0f)
        return 0.0f;
    // Along a ceiling that runs left to right, walk on from the piece found last frame.
    float ceiling = 0.0f;
    const bool found = m_ceiling.rising ? m_generator.ceilingHeightFrom(car.x, ceiling, m_liftPiece)
                                        : m_generator.ceilingHeightAt(car.x, ceiling);
    if (!found)
        return 0.0f;
    // The lift is what the view lacks above the car to show the ceiling and its margin. Ceiling
    // 800, car 300 and roomAbove 400 give 100 plus the margin, cut to maxLift; a negative result
    // means there is room enough and gives 0.
    return std::clamp(ceiling + kCeilingViewMargin - car.y - roomAbove, 0.0f, maxLift);
}

bool AutoTerrain::removeNodePosInfo(BodyNode* node)
{
    // Ends only the switching by distance in updateBodyNodeActiveFlag(); the node's entry in
    // m_created stays.
    return std::erase_if(m_activation, [node](const GameNode::BodyNodePosInfo& info) { return info.node.get() == node; }) > 0;
}

// ---- streaming ----

template <class Point>
void AutoTerrain::advanceWindow(Window& window, const std::vector<Point>& points, float* length) const
{
    // Moves window.left and window.right to the points around the view and keeps length equal to
    // the outline's length from point 0 to the left end. Fewer than two points make no piece, and
    // the window then stays as it is.
    const int n = static_cast<int>(points.size());
    if (n < 2)
        return;
    const float x = m_game->getWorldLayer()->getPositionX();
    const float s = m_cameraScale > 0.0f ? m_cameraScale : 1.0f;
    const float width = eng::Director::getInstance()->getVisibleSize().width;
    const Point* p = points.data();
    const auto segment = [p](int i) { return (pointOf(p[i + 1]) - pointOf(p[i])).length(); };

    // The walks run on locals: the left end steps back past the camera's left bound and on
    // again every frame, a few points each way.
    const float backBound = -x * s - kStepBackMargin;
    // The layer's x falls as the view moves right. With x = -2000, scale 1 and width 1000 the left
    // end steps back while the next point is beyond 1500, then on while it is short of 1750; the
    // right end looks for 3500.
    const float onBound = (-x - 0.25f * width) * s;
    int left = window.left;
    float walked = length ? *length : 0.0f;
    while (left + 1 < n && p[left + 1].x > backBound)
    {
        if (left == 0)
        {
            // At point 0 the length is exactly 0, so setting it here also clears the rounding
            // error gathered by adding and subtracting.
            walked = 0.0f;
            break;
        }
        // Index first, length second: the piece to take off starts at the new left end. The
        // forward walk does the reverse and adds the piece before leaving it.
        --left;
        walked -= segment(left);
    }
    // The bound of left + 2 keeps at least one whole piece to the right of the left end.
    while (left + 2 < n && p[left + 1].x < onBound)
    {
        walked += segment(left);
        ++left;
    }
    window.left = left;
    if (length)
        *length = walked;
    // The first point from the left end on at or beyond the view's right bound.
    const float limit = (1.5f * width - x) / s;
    int right = window.right;
    if (window.rising)
    {
        // The right end moves a few points a frame: walk on from where it was rather than
        // halving the whole outline each frame, whose far points are out of the cache.
        right = std::clamp(right, left, n - 1);
        while (right > left && p[right - 1].x >= limit)
            --right;
        while (right < n - 1 && p[right].x < limit)
            ++right;
    }
    else
    {
        // Where x can fall back, the old right end tells nothing about the points before it, so
        // the search starts again from the left end and takes the first point at or beyond the
        // limit.
        right = left;
        while (right < n - 1 && p[right].x < limit)
            ++right;
    }
    // At least 2, so that buildEdges(), which stops at point right - 1, has a first piece to
    // build. The minimum comes last so that the index stays valid on an outline of two points.
    window.right = std::min(std::max(right, 2), n - 1);
}

template <class Point> void AutoTerrain::buildEdges(Window& window, const std::vector<Point>& points)
{
    // Edges reach point right - 1: from built = 0 and right = 5 the pieces 0-1 to 3-4 are added.
    // built only grows, so a piece gets its edge once and keeps it when the window steps back.
    while (window.built < window.right - 1)
    {
        addEdge(pointOf(points[size_t(window.built)]), pointOf(points[size_t(window.built) + 1]), 1.0f, m_body);
        ++window.built;
    }
}

void AutoTerrain::addEdge(const eng::Vec2& a, const eng::Vec2& b, float friction, b2Body* body)
{
    const b2Vec2 v1 = Box2dCompat::toMeters(a);
    const b2Vec2 v2 = Box2dCompat::toMeters(b);
    // The limit equals 1 mm. The caller still counts such a piece as built, and the next edge
    // starts at its far end.
    if ((v2 - v1).LengthSquared() < kMinEdgeLengthSquared)
        return;
    b2EdgeShape edge;
    Box2dCompat::setEdge(edge, v1, v2);
    edge.m_radius = kEdgeRadius;
    const b2FixtureDef def = Box2dCompat::solidFixture(&edge, friction, -1);
    // Box2D clones the shape, so the local edge may go out of scope.
    body->CreateFixture(&def);
}

// The order matters: the windows move first, edges are laid before the objects that stand on them,
// and the strips come last because they are cut from the finished windows. Until generation has
// succeeded nothing is done.
void AutoTerrain::update(float dt)
{
    (void)dt;
    if (!m_body || !m_game || !m_generated)
        return;
    advanceWindow(m_ground, getOutline(), &m_surfaceLength);
    buildEdges(m_ground, getOutline());
    if (m_generator.isCave())
    {
        advanceWindow(m_ceiling, m_generator.getCeiling(), &m_ceilingLength);
        buildEdges(m_ceiling, m_generator.getCeiling());
    }
    updateObjectCreate();
    updateBodyNodeActiveFlag();
    layOutStrips();
}

// ---- objects ----

b2Body* AutoTerrain::makeStaticBody(float x, float y)
{
    // Takes metres. Objects whose shape is given in world coordinates pass 0, 0; the others pass
    // their centre.
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(x, y);
    return m_body->GetWorld()->CreateBody(&def);
}

// Takes charge of the body. On success the node is added to the game and held in m_created; on
// failure, or for a null node, the body is destroyed and the caller must not touch it again.
bool AutoTerrain::placeObject(BodyNode* node, b2Body* body, const char* what)
{
    if (node && node->initWithBody(body, m_game))
    {
        m_game->addBodyNode(node, 0);
        m_created.emplace_back(node);
        return true;
    }
    eng::log("AutoTerrain: no %s object for the body at (%.2f, %.2f); body dropped", what, body->GetPosition().x,
             body->GetPosition().y);
    Box2dCompat::setBodyNode(body, nullptr);
    body->GetWorld()->DestroyBody(body);
    return false;
}

// Null when the factory knows no such type. The caller's warned flag limits this to one log line;
// both bridge types share a flag, so the second missing one stays silent.
BodyNode* AutoTerrain::makeNamed(const char* type, const std::string& paramName, bool& warned)
{
    BodyNode* node = BodyNodeFactory::createObjFromString(type);
    if (!node)
    {
        if (!warned)
            eng::log("AutoTerrain: no level object \"%s\" is registered; the map goes without", type);
        warned = true;
        return nullptr;
    }
    node->setParameters({{"value", paramName}});
    return node;
}

void AutoTerrain::updateObjectCreate()
{
    // The cheap way out for most frames: nothing is due until the window's right end reaches the
    // nearest noted point or the next checkpoint's x.
    if (m_ground.right < m_nextObjectPoint && getOutline()[size_t(m_ground.right)].x < m_nextCheckPointX)
        return;
    updateTreeCreate();
    updateGasCreate();
    updateCheckPointCreate();
    updateCoinCreate();
    updateStoneCreate();
    updateBridgeCreate();
    noteNextObjects();
}

// Notes the smallest outline point at which any list has its next entry. It must run after the
// create methods, as it reads the counters they advance, and its conditions must match theirs or
// objects would come late.
void AutoTerrain::noteNextObjects()
{
    constexpr int kNone = std::numeric_limits<int>::max();
    // A list that is used up answers the largest int, so it no longer affects the minimum.
    const auto next = [](const auto& index, size_t handled, auto pointOfEntry) {
        return handled < index.size() ? pointOfEntry(index[handled]) : kNone;
    };
    const auto point = [](int i) { return i; };
    const auto entryPoint = [](const auto& entry) { return entry.pointIndex; };
    // Mirrors the test in updateBridgeCreate(): start <= right + kBridgeLead is the same as start
    // - kBridgeLead <= right.
    const auto bridgePoint = [](int start) { return start - kBridgeLead; };
    m_nextObjectPoint = std::min({next(m_generator.getTreeIndex(), m_treesHandled, point),
                                  next(m_generator.getGasIndex(), m_gasHandled, point),
                                  next(m_generator.getCoinIndex(), m_coinsHandled, entryPoint),
                                  next(m_generator.getStoneIndex(), m_stonesHandled, entryPoint),
                                  next(m_generator.getBridgeStarts(), m_bridgesHandled, bridgePoint)});
    // Checkpoints are placed by x and not by point index. Their metres become drawing units here;
    // infinity means that all have been made.
    m_nextCheckPointX = m_checkPointsCreated < m_checkPoints.size()
                            ? m_checkPoints[m_checkPointsCreated].x * kPTMRatio
                            : std::numeric_limits<float>::infinity();
}

void AutoTerrain::updateTreeCreate()
{
    const std::vector<int>& index = m_generator.getTreeIndex();
    const AutoTree_Config& c = m_generator.getRecords().tree;
    // The list is taken in order, so an entry not yet reached holds back those behind it. The
    // counter also advances when no tree can be made, otherwise the same entry would be tried
    // again each frame.
    for (; m_treesHandled < index.size() && index[m_treesHandled] <= m_ground.right; ++m_treesHandled)
    {
        BodyNode* tree = makeNamed("tree", c.treeParamName, m_warnedTree);
        if (!tree)
            continue;
        const eng::Vec2 p = getOutline()[size_t(index[m_treesHandled])].vec();
        const float height = GameUtil::randomNumber(c.heightMin, c.heightMax);
        b2Body* body = makeStaticBody(0.0f, 0.0f);
        const b2Vec2 root = Box2dCompat::toMeters(p);
        // The trunk is one upright edge from the outline point to a random height in metres. It is
        // in world coordinates, hence the body at the origin.
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, root, b2Vec2(root.x, root.y + height));
        edge.m_radius = kEdgeRadius;
        const b2FixtureDef def = Box2dCompat::solidFixture(&edge, 0.5f, -1);
        body->CreateFixture(&def);
        if (placeObject(tree, body, "tree"))
            m_activation.push_back({tree, p});
    }
}

void AutoTerrain::updateGasCreate()
{
    const std::vector<int>& index = m_generator.getGasIndex();
    for (; m_gasHandled < index.size() && index[m_gasHandled] <= m_ground.right; ++m_gasHandled)
    {
        const b2Vec2 at = Box2dCompat::toMeters(getOutline()[size_t(index[m_gasHandled])].vec());
        // The centre is 1 m above the ground point and the radius 1.75 m, so the circle reaches
        // 0.75 m below it.
        b2Body* body = makeStaticBody(at.x, at.y + 1.0f);
        b2CircleShape circle;
        circle.m_radius = 1.75f;
        const b2FixtureDef def = Box2dCompat::solidFixture(&circle, 0.2f, 0);
        body->CreateFixture(&def);
        GasNode* gas = makeBodyNode<GasNode>();
        gas->setGasValue(m_generator.getRecords().gas.fuelValue);
        // Fuel, like checkpoints and coins, is not entered in m_activation, so the distance to the
        // car does not switch it.
        placeObject(gas, body, "fuel");
    }
}

void AutoTerrain::updateCheckPointCreate()
{
    const AutoCheckPoint_Config& c = m_generator.getRecords().checkPoint;
    const float limit = getOutline()[size_t(m_ground.right)].x;
    for (; m_checkPointsCreated < m_checkPoints.size() && m_checkPoints[m_checkPointsCreated].x * kPTMRatio <= limit;
         ++m_checkPointsCreated)
    {
        // Already in metres, unlike the outline points used for the other objects; only the
        // comparison with the window converts it.
        const eng::Vec2 at = m_checkPoints[m_checkPointsCreated];
        b2Body* body = makeStaticBody(at.x, at.y);
        b2CircleShape circle;
        circle.m_radius = 0.6f;
        const b2FixtureDef def = Box2dCompat::solidFixture(&circle, 0.2f, 0);
        body->CreateFixture(&def);
        CheckPointNode* sign = makeBodyNode<CheckPointNode>();
        // The value follows from the position in the list: start 100 and increment 50 give the
        // third sign 200.
        sign->setCheckPointValue(c.valueStart + c.valueIncrement * static_cast<int>(m_checkPointsCreated));
        sign->setBoards(&m_checkPointBoards);
        placeObject(sign, body, "checkpoint");
    }
}

void AutoTerrain::updateCoinCreate()
{
    const std::vector<CoinIndexInfo>& index = m_generator.getCoinIndex();
    for (; m_coinsHandled < index.size() && index[m_coinsHandled].pointIndex <= m_ground.right; ++m_coinsHandled)
    {
        const CoinIndexInfo& entry = index[m_coinsHandled];
        const b2Vec2 at = Box2dCompat::toMeters(getOutline()[size_t(entry.pointIndex)].vec());
        b2Body* body = makeStaticBody(at.x, at.y + 1.0f);
        b2CircleShape circle;
        // The centre is 1 m up, so the circle just touches the ground point.
        circle.m_radius = 1.0f;
        const b2FixtureDef def = Box2dCompat::solidFixture(&circle, 0.2f, 0);
        body->CreateFixture(&def);
        // A null coin needs no test here, as placeObject() logs it and removes the body.
        placeObject(CoinNode::createWithValue(entry.value), body, "coin");
    }
}

void AutoTerrain::updateStoneCreate()
{
    const std::vector<StoneIndexInfo>& index = m_generator.getStoneIndex();
    for (; m_stonesHandled < index.size() && index[m_stonesHandled].pointIndex <= m_ground.right; ++m_stonesHandled)
    {
        const StoneIndexInfo& entry = index[m_stonesHandled];
        const eng::Vec2 p = getOutline()[size_t(entry.pointIndex)].vec();
        // Drawing units to metres, raised by half a metre, the radius of a stone.
        const b2Vec2 base(p.x / 80.0f, p.y / 80.0f + 0.5f);
        for (int i = 0; i < entry.count; ++i)
        {
            BodyNode* stone = m_stoneMaker ? m_stoneMaker() : nullptr;
            if (!stone)
            {
                if (!m_warnedStone)
                    eng::log("AutoTerrain: no level object \"stone\" can be made; the map goes without");
                m_warnedStone = true;
                // Gives up the rest of this heap, but the outer loop still counts the entry as
                // handled.
                break;
            }
            b2BodyDef def;
            def.type = b2_dynamicBody;
            // Centres lie 0.9 to 1.3 m above the ground point and at most 0.2 m to either side.
            // With a radius of 0.5 m the stones start clear of that point but overlapping one
            // another, and drop as dynamic bodies.
            def.position.Set(base.x + GameUtil::randomNumber(-0.2f, 0.2f),
                             base.y + GameUtil::randomNumber(-0.1f, 0.3f) + 0.5f);
            b2Body* body = m_body->GetWorld()->CreateBody(&def);
            b2CircleShape circle;
            circle.m_radius = 0.5f;
            const b2FixtureDef fixture = Box2dCompat::solidFixture(&circle, 0.2f, 0);
            body->CreateFixture(&fixture);
            // All stones of a heap are switched by the heap's ground point, not by where they
            // roll.
            if (placeObject(stone, body, "stone"))
                m_activation.push_back({stone, p});
        }
    }
}

void AutoTerrain::updateBridgeCreate()
{
    const std::vector<int>& starts = m_generator.getBridgeStarts();
    const AutoBridge_Config& c = m_generator.getRecords().bridge;
    // Looks kBridgeLead points beyond the window, so a bridge exists before the view's right end
    // gets to its pit.
    for (; m_bridgesHandled < starts.size() && starts[m_bridgesHandled] <= m_ground.right + kBridgeLead;
         ++m_bridgesHandled)
    {
        const int start = starts[m_bridgesHandled];
        // at() throws when a start has no end, so the generator's two lists must agree.
        const int end = m_generator.getBridgeEnds().at(start);
        const eng::Vec2 a = getOutline()[size_t(start)].vec();
        const eng::Vec2 b = getOutline()[size_t(end)].vec();
        // A chance of 0.3 makes about three bridges in ten plank ones.
        const bool plank = AutoTerrainGenerator::rand01() < c.plankBridgeChance;
        BodyNode* bridge = plank ? makeNamed("bridge", c.plankBridgeParamName, m_warnedBridge)
                                 : makeNamed("bridge2", c.rollerBridgeParamName, m_warnedBridge);
        b2Body* body = makeStaticBody(0.0f, 0.0f);
        // The deck is laid before the bridge is tested, so the pit can be crossed even when no
        // bridge object can be made.
        addEdge(a, b, 0.5f, body);
        if (!bridge)
            continue; // the deck edge stays as plain ground across the pit
        // Entered with the far end, so the bridge is still switched by distance while the car is
        // on it.
        if (placeObject(bridge, body, "bridge"))
            m_activation.push_back({bridge, b});
    }
}

void AutoTerrain::updateBodyNodeActiveFlag()
{
    // Nothing reached from setActive() may call removeNodePosInfo(), which would erase from the
    // list this loop is walking.
    for (const GameNode::BodyNodePosInfo& info : m_activation)
    {
        const float ahead = info.position.x - m_carPosition.x;
        // Objects level with or behind the car keep the state they have.
        if (ahead <= 0.0f)
            continue;
        const bool wanted = ahead <= GameNode::kActivationDistance;
        // setActive() is called only on a change, not each frame.
        if (info.node->getActiveFlag() != wanted)
            info.node->setActive(wanted);
    }
}

// ---- drawing ----

void AutoTerrain::makeStrips()
{
    // Must follow generation, since the cave test decides both the theme and whether ceiling
    // strips are made.
    const std::string theme = getGroundTheme();
    const std::string fill = theme + "/fill.png";
    const std::string surface = theme + "/surface.png";
    const auto add = [this](const std::string& path, int z) {
        eng::StripNode* strip = eng::StripNode::createWithFile(path);
        // A picture that cannot be loaded leaves a null strip, which layOutStrips() passes over.
        if (strip)
            addChild(strip, z);
        return strip;
    };
    m_fill = add(fill, kFillZ);
    m_surface = add(surface, kSurfaceZ);
    if (m_generator.isCave())
    {
        m_ceilingFill = add(fill, kCeilingFillZ);
        m_ceilingSurface = add(CaveTheme::ceilingPicture(theme), kCeilingSurfaceZ);
    }
}

// Writes a triangle strip of vertex pairs along points first to last and returns the number of
// vertices. u is the length already covered at the first point. When the capacity is reached it
// stops after a whole pair, so the strip is cut short but stays well formed.
int AutoTerrain::buildSurfaceStrip(const eng::Vec2* points, int first, int last, bool ceiling, float u,
                                   float textureWidth, float textureHeight, eng::Vec2* positions,
                                   eng::Vec2* texCoords, int capacity)
{
    int count = 0;
    const float vOutside = TerrainSurface::edgeV(true, textureHeight);
    const float vInside = TerrainSurface::edgeV(false, textureHeight);
    const auto addPair = [&](const eng::Vec2& at, const eng::Vec2& n, float along) {
        if (count + 2 > capacity)
            return false;
        // Outside first along the ground, inside first along a ceiling: one winding for both.
        for (int k = 0; k < 2; ++k)
        {
            const bool outside = (k == 0) != ceiling;
            // The two offsets add up to textureHeight, so the band is as thick as its picture is
            // high, with kSurfaceOutset of it outside the outline.
            positions[count] = outside ? at - n * kSurfaceOutset : at + n * (textureHeight - kSurfaceOutset);
            // The picture repeats once per textureWidth of outline: 640 units along a picture 256
            // wide give 2.5.
            texCoords[count++] = eng::Vec2(along / textureWidth, outside ? vOutside : vInside);
        }
        return true;
    };
    if (first >= last)
        return count;
    // Each inner point takes the direction halfway between its two pieces' normals.
    eng::Vec2 n = inward(points[first], points[first + 1], ceiling);
    if (!addPair(points[first], n, u))
        return count;
    for (int i = first; i < last; ++i)
    {
        const eng::Vec2& a = points[i];
        const eng::Vec2& b = points[i + 1];
        u += (b - a).length();
        // The last point has no following piece, so it takes its own piece's normal; reading
        // points[i + 2] here would pass the end.
        if (i + 1 == last)
        {
            addPair(b, n, u);
            return count;
        }
        const eng::Vec2 next = inward(b, points[i + 2], ceiling);
        if (!addPair(b, halfway(n, next), u))
            return count;
        // Carries the piece's own normal on, not the halved one, so one bend does not tilt the
        // next.
        n = next;
    }
    return count;
}

// The range of points to lay: the window and a margin on both sides, cut to the outline. If a
// strip held 100 points and the view showed 90, the margin could be 5 at most; at 110 it would be
// 0.
AutoTerrain::Span AutoTerrain::stripSpan(const Window& window, int count)
{
    const int visible = window.right - window.left + 1;
    // The margin gives way when the view alone nearly fills a strip (zoomed far out).
    const int margin = std::clamp((kMaxStripVertices / 2 - visible) / 2, 0, kStripMargin);
    return {std::max(window.left - margin, 0), std::min(window.right + margin, count - 1)};
}

bool AutoTerrain::Span::covers(const Window& window) const
{
    // A negative first covers nothing and forces a layout. The last condition drops a span that
    // has become much too long, as after zooming in; a fresh one is at most two margins longer
    // than its window and passes.
    return first >= 0 && first <= window.left && window.right <= last &&
           last - first <= window.right - window.left + 4 * kStripMargin;
}

void AutoTerrain::layOutStrips()
{
    // Vertices are fixed in the outline's coordinates, so a strip stays right until its window
    // leaves the laid span.
    const bool groundMoved = !m_laidGround.covers(m_ground);
    const bool ceilingMoved = m_generator.isCave() && !m_laidCeiling.covers(m_ceiling);
    if (!groundMoved && !ceilingMoved)
        return;
    const auto size = [](eng::StripNode* strip, eng::Vec2& pixels) {
        eng::Texture2D* texture = strip ? strip->getTexture() : nullptr;
        // Sizes of zero are refused because the texture coordinates are divided by them.
        if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
            return false;
        pixels = eng::Vec2(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()));
        return true;
    };
    const auto warnIfCut = [this](int needed, const char* what) {
        // Counts the window without margins, since those give way first; a warning means that
        // visible ground is missing. It is logged once.
        if (needed > kMaxStripVertices && !m_warnedStrip)
        {
            eng::log("AutoTerrain::draw()---if(lowerCount > 30000)--- %d (%s strip cut to %d)", needed, what,
                     kMaxStripVertices);
            m_warnedStrip = true;
        }
    };
    // The length along `points` from `span.first` to the window's left end, taken off `u` there.
    const auto lengthBefore = [](const auto& points, const Span& span, const Window& window) {
        float length = 0.0f;
        for (int i = span.first; i < window.left; ++i)
            length += (pointOf(points[size_t(i) + 1]) - pointOf(points[size_t(i)])).length();
        return length;
    };

    const auto layFill = [&](eng::StripNode* strip, const auto& points, const Window& window, const Span& span,
                             float reach) {
        eng::Vec2 pixels;
        if (!size(strip, pixels))
            return;
        warnIfCut(2 * (window.right - window.left + 1), "fill");
        int count = 0;
        // Each point gives a pair, itself and a point straight below or above it at distance
        // reach. The loop stops before a pair would overrun the buffers.
        for (int i = span.first; i <= span.last && count + 2 <= kMaxStripVertices; ++i)
        {
            const eng::Vec2 p = pointOf(points[size_t(i)]);
            const eng::Vec2 q(p.x, p.y + reach);
            // Every strip keeps the ground's winding: the outer vertex first above it.
            for (const eng::Vec2& v : reach < 0.0f ? std::array{p, q} : std::array{q, p})
            {
                m_fillVertices[size_t(count)] = v;
                // Taken from the position itself, so the fill picture does not shift when another
                // span is laid: x = 640 on a picture 256 wide is always 2.5.
                m_fillTexCoords[size_t(count++)] = eng::Vec2(v.x / pixels.x, v.y / pixels.y);
            }
        }
        strip->setVertices(m_fillVertices.data(), m_fillTexCoords.data(), size_t(count));
    };
    const auto laySurface = [&](eng::StripNode* strip, const auto& points, const Window& window, const Span& span,
                                bool ceiling, float u) {
        eng::Vec2 pixels;
        if (!size(strip, pixels) || span.last <= span.first)
            return;
        warnIfCut(2 * (window.right - window.left + 1), "surface");
        // At most as many points as the strip has room for pairs.
        const int last = std::min(span.last, span.first + kMaxStripVertices / 2 - 1);
        // The points are copied as plain vectors starting at index 0, which is why the call below
        // counts from 0 and not from span.first.
        m_stripPoints.clear();
        for (int i = span.first; i <= last; ++i)
            m_stripPoints.push_back(pointOf(points[size_t(i)]));
        // u is the length up to the window's left end. If it is 5000 and the margin covers 800,
        // the strip starts at 4200, so the surface picture stays in place from one layout to the
        // next.
        const int count = buildSurfaceStrip(m_stripPoints.data(), 0, last - span.first, ceiling,
                                            u - lengthBefore(points, span, window), pixels.x, pixels.y,
                                            m_surfaceVertices.data(), m_surfaceTexCoords.data(), kMaxStripVertices);
        strip->setVertices(m_surfaceVertices.data(), m_surfaceTexCoords.data(), size_t(count));
    };

    if (groundMoved)
    {
        const std::vector<TerrainPoint>& outline = getOutline();
        // Stored even if a picture is missing, so a failed strip is not tried again until the
        // window leaves the span.
        m_laidGround = stripSpan(m_ground, static_cast<int>(outline.size()));
        layFill(m_fill, outline, m_ground, m_laidGround, -kFillDepth);
        laySurface(m_surface, outline, m_ground, m_laidGround, false, m_surfaceLength);
    }
    if (ceilingMoved && m_generator.getCeiling().size() >= 2)
    {
        const std::vector<eng::Vec2>& ceiling = m_generator.getCeiling();
        m_laidCeiling = stripSpan(m_ceiling, static_cast<int>(ceiling.size()));
        // A positive reach extends the fill upwards from the ceiling; the ground's negative one
        // extends it down.
        layFill(m_ceilingFill, ceiling, m_ceiling, m_laidCeiling, kCeilingFillHeight);
        laySurface(m_ceilingSurface, ceiling, m_ceiling, m_laidCeiling, true, m_ceilingLength);
    }
}
