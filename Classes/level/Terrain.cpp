/*
 * Holds a ground or ceiling outline as static edge fixtures and pictures, and releases coins and
 * stones as the camera nears them. setTerrainPoints() filters the points and builds edges,
 * pictures and the coin index from the result; the theme and map name are read there and have to
 * be set earlier. After that, update() slides an index window along the outline and creates what
 * its right end has reached. Two counters mark how far the coin and stone lists are used up, so
 * driving back creates nothing twice.
 */
#include "level/Terrain.h"

#include "base/Log.h"
#include "core/Director.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/TerrainFilter.h"
#include "level/TerrainPolygon.h"
#include "level/TerrainSurface.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>

namespace
{

constexpr int kUpdatePriority = 10;
/// How far the camera's left bound may be ahead of the left index before it steps back.
constexpr float kStepBackMargin = 500.0f;
constexpr float kEdgeRadius = 0.01f;
/// Placeholder shape of a coin or stone until its object fits its own (metres).
constexpr float kPlaceholderRadius = 1.0f;
constexpr float kPlaceholderFriction = 0.2f;
/// Coins stand this far (metres) above their outline point.
constexpr float kCoinLift = 1.0f;

/// A body with the round placeholder fixture coins and stones arrive with.
b2Body* makePlaceholderBody(b2World* world, b2BodyType type, const b2Vec2& position)
{
    // The caller has to hand the body on or destroy it; placeObject() does one or the other.
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;
    def.gravityScale = 1.0f;
    b2Body* body = world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = kPlaceholderRadius;
    const b2FixtureDef fixture = Box2dCompat::solidFixture(&circle, kPlaceholderFriction, 0);
    body->CreateFixture(&fixture);
    return body;
}

} // namespace

// Kind 1 marks the second terrain, which carries no coins; other values leave the flag false.
Terrain::Terrain(int kind) : m_secondTerrain(kind == 1) {}

Terrain::~Terrain() = default;

bool Terrain::initWithBody(b2Body* body, GameNode* game)
{
    if (!BodyNode::initWithBody(body, game))
    {
        return false;
    }
    setReportContacts(kReportBegin);
    setPreferredParent(2);
    setTouchable(false);
    if (body)
    {
        body->SetType(b2_staticBody);
    }
    scheduleUpdateWithPriority(kUpdatePriority);
    return true;
}

void Terrain::setBody(b2Body* body)
{
    // Returning early for the same body keeps its live edges; forgetting them would lead to a
    // second set on top.
    if (body == m_body)
    {
        return;
    }
    forgetEdges(); // the fixtures went with the old body
    restream();
    // Must come before buildEdges(), which attaches the edges to m_body and needs the new one.
    BodyNode::setBody(body);
    buildEdges();
}

void Terrain::setObjectMakers(CoinMaker coinMaker, StoneMaker stoneMaker)
{
    m_coinMaker = std::move(coinMaker);
    m_stoneMaker = std::move(stoneMaker);
    restream(); // coins and stones that waited for a maker get their turn
}

void Terrain::setStonePositions(const std::vector<eng::Vec2>& metres)
{
    m_stonePositions = metres;
    // Starting again at zero makes the whole new list due, whatever the old list had used up.
    m_handledStones = 0;
    restream();
}

void Terrain::setParameters(const BodyNodeParameters& parameters)
{
    const auto it = parameters.find("value");
    if (it == parameters.end() || it->second.empty())
        return;
    // A folder name only: the level file must not steer the picture path elsewhere.
    const bool plain = std::all_of(it->second.begin(), it->second.end(), [](char c) {
        // "cave_2" passes; "Cave" and "../cave" contain other characters and leave the theme as it
        // is.
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain)
    {
        eng::log("Terrain: picture folder '%s' is no plain name; the map's theme stays", it->second.c_str());
        return;
    }
    m_levelTheme = it->second;
    m_theme = m_levelTheme;
}

// ---- outline ----

void Terrain::setTerrainPoints(const std::vector<eng::Vec2>& metres)
{
    // The edges must go first: buildEdges() does nothing while m_edges still holds any.
    removeEdges();
    m_leftIndex = 0;
    m_rightIndex = 0;
    for (eng::Node* old : {static_cast<eng::Node*>(m_fill), static_cast<eng::Node*>(m_surface)})
    {
        if (old)
        {
            removeChild(old, true);
        }
    }
    // removeChild may have destroyed the pictures, so the pointers are cleared before anything can
    // use them.
    m_fill = nullptr;
    m_surface = nullptr;

    const TerrainFilter::Result filtered = TerrainFilter::filterOutline(metres);
    for (size_t k : filtered.backwards)
    {
        const eng::Vec2& p = filtered.outline[k];
        eng::log("+++++terrainPoints[%d] : (%.1f, %.1f)", static_cast<int>(filtered.sourceIndex[k]), p.x, p.y);
    }
    m_outline = filtered.outline;
    buildEdges();
    // The remembered walk holds indices into the old outline, which mean nothing in the new one.
    m_rightWalk.reset();
    restream();

    m_fill = TerrainPolygon::create(m_outline, m_secondTerrain, m_theme);
    if (m_fill)
    {
        addChild(m_fill, kFillZ);
    }
    m_surface = TerrainSurface::create(m_outline, m_secondTerrain, m_theme);
    if (m_surface)
    {
        addChild(m_surface, kSurfaceZ);
    }
    buildCoinIndex();
}

void Terrain::buildCoinIndex()
{
    // Cleared ahead of the early returns, so a ceiling or a map without a coin record does not
    // keep the coins of an earlier outline.
    m_coinIndex.clear();
    m_handledCoins = 0;
    if (m_secondTerrain)
    {
        return; // a ceiling carries no coins: they would hang from the rock
    }
    const AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    if (!loader->hasCoinConfig(m_mapName))
    {
        eng::log("Terrain: no coin record for map '%s'; it has no coins", m_mapName.c_str());
        return;
    }
    m_coinIndex = TerrainCoinIndex::build(m_outline, loader->getCoinConfig(m_mapName));
}

eng::Vec2 Terrain::worldPoint(int index) const
{
    const eng::Vec2& p = m_outline[size_t(index)];
    // The outline is relative to the body, so the point passes through the body's transform in
    // metres and returns in points. Without a body it is returned as stored.
    return m_body ? Box2dCompat::toPoints(m_body->GetWorldPoint(Box2dCompat::toMeters(p))) : p;
}

// ---- streaming ----

void Terrain::update(float dt)
{
    (void)dt;
    if (!m_body || !m_game)
    {
        return;
    }
    // The race calls this after its steps and the scheduler again later in the frame; what
    // streams depends on the camera alone (the car only decides about coins and stones
    // reached now, and a second pass with the same camera reaches none).
    const CameraKey camera{m_game->getWorldLayer()->getPositionX(), m_cameraScale,
                           eng::Director::getInstance()->getVisibleSize().width};
    if (m_streamedFor == camera)
    {
        return;
    }
    m_streamedFor = camera;
    ++m_streamCount;
    if (!advanceWindow(camera))
    {
        return;
    }
    updateCoinCreate();
    updateStoneCreate();
}

// Moves the window to the camera and answers whether there is one to use. The layer's x falls as
// the view moves right. With x = -1000, scale 1, width 800 and points every 100 units from 0, the
// left index stops at 7, because point 8 is not below 800, and the right index at 22, the first
// point not below 2200.
bool Terrain::advanceWindow(const CameraKey& camera)
{
    const int n = static_cast<int>(m_outline.size());
    if (m_leftIndex >= n - 1 || m_rightIndex > n - 1)
    {
        return false;
    }
    const float x = camera.x;
    const float s = camera.scale;
    const float width = camera.width;
    const auto pointX = [this](int i) { return m_outline[size_t(i)].x; };

    // The guard above keeps the left index at n - 2 or less, so reading the point after it stays
    // inside the outline.
    while (m_leftIndex > 0 && pointX(m_leftIndex + 1) > -x * s - kStepBackMargin)
    {
        --m_leftIndex;
    }
    while (m_leftIndex < n - 1 && pointX(m_leftIndex + 1) < (-x - 0.25f * width) * s)
    {
        ++m_leftIndex;
    }
    const float limit = (1.5f * width - x) / s;
    // The last walk can go on from its end when neither bound has moved back: the points it passed
    // were below the old limit and so are below the new one. Otherwise the walk restarts at the
    // left index.
    const bool carryOn = m_rightWalk && m_leftIndex >= m_rightWalk->left && limit >= m_rightWalk->limit;
    m_rightIndex = carryOn ? std::max(m_leftIndex, m_rightWalk->end) : m_leftIndex;
    while (pointX(m_rightIndex) < limit && m_rightIndex < n - 1)
    {
        ++m_rightIndex;
    }
    // Stored before the minimum of 2 is applied, so the next walk continues from the point really
    // reached.
    m_rightWalk = RightWalk{m_leftIndex, limit, m_rightIndex};
    m_leftIndex = std::max(m_leftIndex, 0);
    // The right index is at least 2, so an outline of fewer than three points makes the return
    // below false and nothing streams.
    if (m_rightIndex <= 1)
    {
        m_rightIndex = 2;
    }
    return m_rightIndex <= n - 1;
}

void Terrain::buildEdges()
{
    // Body and outline may arrive in either order: setBody() and setTerrainPoints() both call
    // this, and the call that finds both present builds the edges.
    if (!m_body || !m_edges.empty() || m_outline.size() < 2)
    {
        return;
    }
    // Every segment at once, left to right: what the world can reach never depends on where
    // the camera has been, and a frame never pays for making or breaking fixtures.
    m_edges.reserve(m_outline.size() - 1);
    // Neighbouring points share an edge, so 5 points give 4 edges.
    for (size_t i = 0; i + 1 < m_outline.size(); ++i)
    {
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, Box2dCompat::toMeters(m_outline[i]), Box2dCompat::toMeters(m_outline[i + 1]));
        edge.m_radius = kEdgeRadius;
        const b2FixtureDef def = Box2dCompat::solidFixture(&edge, 1.0f, -1);
        m_edges.push_back(m_body->CreateFixture(&def));
    }
}

void Terrain::removeEdges()
{
    if (m_body)
    {
        // Destroying fixtures needs the body they hang on; without one the pointers are merely
        // dropped.
        for (b2Fixture* edge : m_edges)
        {
            m_body->DestroyFixture(edge);
        }
    }
    forgetEdges();
}

void Terrain::forgetEdges() { m_edges.clear(); }

// ---- coins and stones ----

void Terrain::updateCoinCreate()
{
    if (m_handledCoins >= m_coinIndex.size())
    {
        return;
    }
    if (!m_coinMaker)
    {
        // The coins stay unhandled and wait for a maker; the flag limits the log to one line.
        if (!m_warnedNoCoinMaker)
        {
            eng::log("Terrain: no coin maker set; %zu coins wait", m_coinIndex.size() - m_handledCoins);
            m_warnedNoCoinMaker = true;
        }
        return;
    }
    while (m_handledCoins < m_coinIndex.size() && m_coinIndex[m_handledCoins].pointIndex <= m_rightIndex)
    {
        // The counter moves on before the coin is judged, so one skipped behind the car counts as
        // used and does not appear when the car turns back.
        const CoinIndexInfo entry = m_coinIndex[m_handledCoins++];
        const eng::Vec2 at = worldPoint(entry.pointIndex);
        if (at.x < m_carPosition.x - kSkipBehindCar)
        {
            continue;
        }
        b2Vec2 position = Box2dCompat::toMeters(at);
        // The deck height is found first and the lift added to it, so a coin over a bridge stands
        // above the deck and not above the gap's floor.
        position.y = onDeck(eng::Vec2(position.x, position.y)) + kCoinLift;
        b2Body* body = makePlaceholderBody(m_body->GetWorld(), b2_staticBody, position);
        placeObject(m_coinMaker(entry.value), body, "coin");
    }
}

float Terrain::onDeck(const eng::Vec2& ground) const
{
    for (const auto& [a, b] : m_bridgeDecks)
    {
        const float left = std::min(a.x, b.x);
        const float right = std::max(a.x, b.x);
        // The ends are excluded, which also rules out a deck whose ends share one x and so a
        // division by zero below.
        if (ground.x <= left || ground.x >= right)
            continue;
        // Height on the straight line between the deck's ends. A deck from (10, 4) to (20, 6) over
        // ground (15, 3) gives 4 + 2 * 5 / 10 = 5, and the higher of 5 and 3 is returned.
        const float deck = a.y + (b.y - a.y) * (ground.x - a.x) / (b.x - a.x);
        return std::max(ground.y, deck);
    }
    return ground.y;
}

void Terrain::updateStoneCreate()
{
    if (m_handledStones >= m_stonePositions.size())
    {
        return;
    }
    if (!m_stoneMaker)
    {
        if (!m_warnedNoStoneMaker)
        {
            eng::log("Terrain: no stone maker set; %zu stones wait", m_stonePositions.size() - m_handledStones);
            m_warnedNoStoneMaker = true;
        }
        return;
    }
    // worldPoint() answers in points while stone positions are metres, so the limit is divided;
    // the car's position below is converted likewise.
    const float limitX = worldPoint(m_rightIndex).x / kPTMRatio;
    // The loop stops at the first stone beyond the limit, so the list has to run from left to
    // right or a far stone holds back those after it.
    while (m_handledStones < m_stonePositions.size() && m_stonePositions[m_handledStones].x <= limitX)
    {
        const eng::Vec2 at = m_stonePositions[m_handledStones++];
        if (at.x < (m_carPosition.x - kSkipBehindCar) / kPTMRatio)
        {
            continue;
        }
        b2Body* body = makePlaceholderBody(m_body->GetWorld(), b2_dynamicBody, b2Vec2(at.x, at.y));
        placeObject(m_stoneMaker(), body, "stone");
    }
}

bool Terrain::placeObject(BodyNode* node, b2Body* body, const char* what)
{
    // A null node and a failed init end alike: the body is destroyed below, so the caller must not
    // use it after false.
    if (node && node->initWithBody(body, m_game))
    {
        m_game->addBodyNode(node, 0);
        return true;
    }
    eng::log("Terrain: no %s object for the body at (%.2f, %.2f); body dropped", what, body->GetPosition().x,
             body->GetPosition().y);
    // A failed init may already have tied the node to the body; the link is cut before the body is
    // destroyed.
    Box2dCompat::setBodyNode(body, nullptr);
    body->GetWorld()->DestroyBody(body);
    return false;
}
