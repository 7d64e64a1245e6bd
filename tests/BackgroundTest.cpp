/*
 * Drives a scrolling race background frame by frame and checks where its pieces end up. The
 * fixture puts two plain textures in the cache, builds a layer from an inline scene that uses
 * them, hooks it to a fake race and runs it in a scene. Tests then set the car's x and call update
 * by hand. The last car position is static and shared by all layers, so it is reset around each
 * fixture test. The final test instead loads the country theme from the test resources.
 */
#include "core/Director.h"
#include "level/BackGroundLayer.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "scenefile/SceneReader.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kScreenWidth = 1136.0f;
constexpr float kDt = 1.0f / 60.0f;

// Hands the layer whatever state and car position a test last wrote to the public fields. The
// layer gets a pointer to it, so a change takes effect on the next update.
class FakeRace : public BackGroundRace
{
public:
    int getRaceState() const override { return state; }
    eng::Vec2 getSmoothCarPosition() const override { return car; }

    int state = BackGroundRace::kRacing;
    eng::Vec2 car;
};

// A hill strip over a 512-point texture, a cloud that only drifts, a piece that follows the
// car at half its speed, and a property that names no member (the node "ghost" is not bound).
constexpr const char* kBackground = R"({
  "format": "scene", "version": 1,
  "root": { "type": "layer", "class": "BackGroundLayer",
    "customProperties": { "hill": 0.3, "cloud": "0;-20;100", "follower": "0.5;0;100", "ghost": "1;50;0" },
    "children": [
      { "type": "sprite", "picture": "test/hill512.png", "anchor": [0, 0], "position": [0, 100], "member": "hill" },
      { "type": "sprite", "picture": "test/cloud.png", "position": [500, 400], "member": "cloud" },
      { "type": "node", "position": [600, 300], "member": "follower" },
      { "type": "node", "name": "ghost", "position": [200, 200] }
    ] } })";

class BackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static position outlives a layer. If an earlier test left it at 500, a first frame
        // with the car at 100 would push the follower back by 200.
        BackGroundLayer::setLastCarPosition(eng::Vec2());
        eng::TextureCache* cache = eng::Director::getInstance()->getTextureCache();
        // The keys must match the "picture" values in kBackground and be in the cache before the
        // scene is read. Four bytes per pixel, all 255.
        cache->addTexture("test/hill512.png",
                          eng::Texture2D::createWithPixels(std::vector<uint8_t>(512 * 64 * 4, 255), 512, 64));
        cache->addTexture("test/cloud.png",
                          eng::Texture2D::createWithPixels(std::vector<uint8_t>(40 * 20 * 4, 255), 40, 20));

        eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
        // Has to come before the read, because the scene's root names this class. With a different
        // node type the cast below gives null and the assert stops the test.
        library->registerNodeLoader("BackGroundLayer", BackGroundLayerLoader::loader());
        eng::SceneReader* reader = eng::SceneReader::create(library);
        m_layer =
            dynamic_cast<BackGroundLayer*>(reader->readNodeGraphFromString(kBackground, "background.ccbi"));
        ASSERT_NE(m_layer, nullptr);
        m_layer->setRace(&m_race);
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(m_layer);
        m_host.runScene(scene);
    }
    void TearDown() override { BackGroundLayer::setLastCarPosition(eng::Vec2()); }

    /// One racing frame with the car at `x`.
    void frameWithCarAt(float x, float dt = kDt)
    {
        m_race.car = eng::Vec2(x, 0.0f);
        m_layer->update(dt);
    }
    eng::Node* member(const char* name) const { return m_layer->getMember(name); }
    eng::Sprite* hill() const { return dynamic_cast<eng::Sprite*>(member("hill")); }

    // As a member it is built before SetUp runs. Its width is also the one that the expected wrap
    // positions and strip widths are computed from.
    eng::TestHost m_host{eng::Size(kScreenWidth, 640.0f), eng::Size(kScreenWidth, 640.0f)};
    FakeRace m_race;
    BackGroundLayer* m_layer = nullptr;
};

TEST_F(BackgroundTest, EntryMakesHillTexturesRepeatAndSpanTheScreen)
{
    eng::Sprite* strip = hill();
    auto* cloud = dynamic_cast<eng::Sprite*>(member("cloud"));
    ASSERT_TRUE(strip && strip->getTexture() && cloud && cloud->getTexture());
    EXPECT_TRUE(strip->getTexture()->isRepeat());
    EXPECT_TRUE(strip->getTexture()->isLinearFilter());
    // The strip is wider than its 512-point texture, so the picture is shown about 2.2 times
    // across 1136 points. That needs the repeat mode checked above.
    EXPECT_EQ(strip->getTextureRect(), eng::Rect(0, 0, kScreenWidth, 64));
    // Only the hill strips repeat.
    EXPECT_FALSE(cloud->getTexture()->isRepeat());
}

TEST_F(BackgroundTest, CloudDriftsWhateverTheCarDoesAndWrapsToTheRight)
{
    eng::Node* cloud = member("cloud");
    ASSERT_NE(cloud, nullptr);
    // The jumps go both ways and differ in size, so any influence of the car on the cloud would
    // show.
    const float carPositions[] = {0.0f, 300.0f, -50.0f, 10000.0f};
    float x = cloud->getPositionX();
    for (float car : carPositions)
    {
        frameWithCarAt(car, 0.5f);
        // A drift of -20 per second over half a second.
        x -= 10.0f;
        EXPECT_FLOAT_EQ(cloud->getPositionX(), x) << "car at " << car;
    }
    EXPECT_FLOAT_EQ(cloud->getPositionY(), 400.0f);

    cloud->setPositionX(-95.0f);
    frameWithCarAt(10000.0f, 0.5f); // -105 is past the margin of 100
    // The piece lands exactly on the far margin, 1236; the 5 points of overshoot are dropped.
    EXPECT_FLOAT_EQ(cloud->getPositionX(), 100.0f + kScreenWidth);
}

TEST_F(BackgroundTest, FollowerMovesAtHalfTheCarsSpeedAndWrapsOnlyTheWayItMoves)
{
    struct Case
    {
        float startX, carFrom, carTo, expectedX;
    };
    // The step is half of carTo minus carFrom, and the limits are -100 and 1136 + 100 = 1236. In
    // the third case 1230 + 10 = 1240 passes the right limit; in the fourth -90 - 20 = -110 passes
    // the left one.
    const Case cases[] = {
        {600.0f, 0.0f, 100.0f, 650.0f}, // half of the car's 100
        {600.0f, 100.0f, -100.0f, 500.0f},
        {1230.0f, 0.0f, 20.0f, -100.0f},  // past the right margin moving right: round to the left
        {-90.0f, 0.0f, -40.0f, 1236.0f},  // past the left margin moving left: round to the right
        {-150.0f, 0.0f, 20.0f, -140.0f},  // beyond the left margin but moving right: no wrap
        {1300.0f, 0.0f, -20.0f, 1290.0f}, // beyond the right margin but moving left: no wrap
    };
    eng::Node* follower = member("follower");
    ASSERT_NE(follower, nullptr);
    for (const Case& c : cases)
    {
        // Sets the start of the car's move, which makes each case independent of the one before
        // it.
        BackGroundLayer::setLastCarPosition(eng::Vec2(c.carFrom, 0.0f));
        follower->setPositionX(c.startX);
        frameWithCarAt(c.carTo);
        EXPECT_FLOAT_EQ(follower->getPositionX(), c.expectedX)
            << "from " << c.startX << ", car " << c.carFrom << " to " << c.carTo;
        EXPECT_FLOAT_EQ(follower->getPositionY(), 300.0f);
    }
}

TEST_F(BackgroundTest, HillShowsTheSamePictureEveryTextureWidthOfScroll)
{
    struct Case
    {
        float carX;
        float expectedOffset;
    };
    // The offset follows from the car's absolute x, so the cases need no reset between them. One
    // texture width of scroll takes 512 / 0.3, about 1706.7, of car travel. At 101 the scroll is
    // 30.3, far enough from a whole number that float error can't change the truncated result.
    const Case cases[] = {
        {101.0f, 30.0f},                        // (int)(0.3 * 101) = 30
        {101.0f + 512.0f / 0.3f, 30.0f},        // 542 % 512
        {101.0f + 2.0f * 512.0f / 0.3f, 30.0f}, // 1054 % 512
        {3.0f, 0.0f},                           // 0.9 truncates to 0
        {-101.0f, -30.0f},                      // the remainder keeps the sign of the scroll
        {-1806.0f, -29.0f},                     // (int)(-541.8) = -541, % 512 = -29
    };
    eng::Sprite* strip = hill();
    ASSERT_NE(strip, nullptr);
    for (const Case& c : cases)
    {
        frameWithCarAt(c.carX);
        EXPECT_EQ(strip->getTextureRect(), eng::Rect(c.expectedOffset, 0, kScreenWidth, 64))
            << "car at " << c.carX;
    }
    // Only the window into the texture scrolls; the node itself stays put.
    EXPECT_EQ(strip->getPosition(), eng::Vec2(0, 100));
}

TEST_F(BackgroundTest, NothingMovesUnlessRacingThenTheWholeDistanceCounts)
{
    eng::Node* follower = member("follower");
    eng::Node* cloud = member("cloud");
    eng::Sprite* strip = hill();
    ASSERT_TRUE(follower && cloud && strip);
    // Moves everything once while racing, so the stored car position is 100 and not the reset
    // value.
    frameWithCarAt(100.0f);
    const eng::Vec2 followerBefore = follower->getPosition();
    const eng::Vec2 cloudBefore = cloud->getPosition();
    const eng::Rect hillBefore = strip->getTextureRect();

    for (int state : {0, 3, 4})
    {
        m_race.state = state;
        // A full second and 400 points of car travel, so drift and following would both be plain
        // to see if they ran.
        frameWithCarAt(500.0f, 1.0f);
        EXPECT_EQ(follower->getPosition(), followerBefore) << "state " << state;
        EXPECT_EQ(cloud->getPosition(), cloudBefore) << "state " << state;
        EXPECT_EQ(strip->getTextureRect(), hillBefore) << "state " << state;
        // The stored position must stay at 100 during the pause; the 400 points counted on
        // resuming depend on it.
        EXPECT_EQ(BackGroundLayer::getLastCarPosition(), eng::Vec2(100, 0)) << "state " << state;
    }

    m_race.state = BackGroundRace::kRacing;
    frameWithCarAt(500.0f);
    EXPECT_FLOAT_EQ(follower->getPositionX(), followerBefore.x + 200.0f); // half of 400
    EXPECT_EQ(BackGroundLayer::getLastCarPosition(), eng::Vec2(500, 0));
}

TEST_F(BackgroundTest, PropertyWithoutAMemberHasNoEffect)
{
    eng::Node* ghost = m_layer->findDescendantByName("ghost");
    ASSERT_NE(ghost, nullptr);
    // The rule is kept among the properties, but no member answers to its name. Its values, 1 and
    // 50, would move the node visibly if they were applied.
    EXPECT_EQ(m_layer->getMember("ghost"), nullptr);
    EXPECT_EQ(m_layer->getCustomProperties().count("ghost"), 1u);
    for (int i = 0; i < 30; ++i)
    {
        frameWithCarAt(static_cast<float>(i) * 40.0f);
    }
    EXPECT_EQ(ghost->getPosition(), eng::Vec2(200, 200));
}

TEST_F(BackgroundTest, LastCarPositionCarriesOverToTheNextRacesBackground)
{
    frameWithCarAt(800.0f);
    // A new race: the next background starts from where the last one left the car.
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    library->registerNodeLoader("BackGroundLayer", BackGroundLayerLoader::loader());
    auto* next = dynamic_cast<BackGroundLayer*>(
        eng::SceneReader::create(library)->readNodeGraphFromString(kBackground, "background.ccbi"));
    ASSERT_NE(next, nullptr);
    // A separate race, so the 800 can reach the new layer only through the static position. The
    // follower moves half of 1000 - 800; starting from zero it would end at 1100.
    FakeRace race;
    race.car = eng::Vec2(1000.0f, 0.0f);
    next->setRace(&race);
    next->update(kDt);
    EXPECT_FLOAT_EQ(next->getMember("follower")->getPositionX(), 600.0f + 100.0f);
}

TEST(BackgroundContent, CountryThemeBindsEveryPieceItGivesARule)
{
    eng::TestHost host;
    FakeRace race;
    BackGroundLayer* layer = nullptr;
    {
        // The inner block keeps the staged search path alive just for the load.
        const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
        layer = BackGroundLayer::node(&race, "country.ccbi");
    }
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getPosition(), eng::Vec2());
    // Also keeps the loop below from passing on an empty map.
    ASSERT_EQ(layer->getCustomProperties().size(), 4u);
    for (const auto& [name, value] : layer->getCustomProperties())
    {
        eng::Node* piece = layer->getMember(name);
        ASSERT_NE(piece, nullptr) << name;
        // Pieces with "hill" in their name must be textured sprites, and their rule is a single
        // positive scroll factor.
        if (name.find("hill") != std::string::npos)
        {
            auto* strip = dynamic_cast<eng::Sprite*>(piece);
            ASSERT_NE(strip, nullptr) << name;
            ASSERT_NE(strip->getTexture(), nullptr) << name;
            EXPECT_EQ(strip->getAnchorPoint(), eng::Vec2(0, 0)) << name;
            EXPECT_GT(value.asDouble(), 0.0) << name;
        }
    }
}

} // namespace
