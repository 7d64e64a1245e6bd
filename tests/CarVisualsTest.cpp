/*
 * Checks how a car built from a scene description keeps its parts, darkens when locked and
 * restarts its idle animation, then checks the staged pictures, car files and title screens. The
 * car tests parse small inline scenes through readCar, so each of their expectations can be traced
 * to the text constants above them. The staged tests load real files instead, through the search
 * path their fixture sets up. Each car test creates its TestHost before it reads a car, and the
 * staged fixture holds one as a member. treeOf flattens a node tree, so a test can make the same
 * check on each node.
 */
#include "core/Director.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "render/Image.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "scene/SplashLayer.h"
#include "scene/StartMenuLayer.h"
#include "scenefile/SceneReader.h"
#include "testing/TestHost.h"
#include "vehicle/CarCCBNode.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{

// The loader is registered under the same string that the scene texts give as "class", which is
// how the root becomes a CarCCBNode. If the root turns out to be something else, the cast gives
// null, so callers assert on the result before using it.
CarCCBNode* readCar(const char* text)
{
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    library->registerNodeLoader("CarCCBNode", CarCCBNodeLoader::loader());
    return dynamic_cast<CarCCBNode*>(
        eng::SceneReader::create(library)->readNodeGraphFromString(text, "car.ccbi"));
}

/// Every node of the tree below `root` (itself included).
std::vector<eng::Node*> treeOf(eng::Node* root)
{
    // The vector borrows its pointers: they are good only while the tree below the root stays
    // alive.
    std::vector<eng::Node*> nodes;
    root->walk([&](eng::Node* node) { nodes.push_back(node); });
    return nodes;
}

// The body is bound twice, the first binding must win; the driver sits in a group so the
// locked look has to reach below the parts.
constexpr const char* kCar = R"({
  "format": "scene", "version": 1,
  "root": { "type": "node", "class": "CarCCBNode", "children": [
    { "type": "sprite", "name": "first body", "position": [0, 0], "member": "carBody" },
    { "type": "sprite", "name": "second body", "position": [5, 5], "member": "carBody" },
    { "type": "sprite", "name": "rear wheel", "position": [-60, -28], "member": "wheel1" },
    { "type": "node", "name": "driver", "children": [
      { "type": "sprite", "name": "head", "position": [0, 25], "member": "stick" },
      { "type": "label", "text": "7", "position": [0, 5] } ] },
    { "type": "sprite", "name": "spoiler", "position": [-90, 20] }
  ] } })";

// The body travels from x 0 to x 100 in one second, so its x tells how far the timeline has run:
// at an even pace, 0.5 seconds in means x 50.
constexpr const char* kIdlingCar = R"({
  "format": "scene", "version": 1,
  "root": { "type": "node", "class": "CarCCBNode", "children": [
    { "type": "sprite", "name": "body", "member": "carBody",
      "animation": { "idle": { "position": [ { "time": 0, "value": [0, 0] }, { "time": 1, "value": [100, 0] } ] } } }
  ] },
  "timelines": [ { "name": "idle", "length": 1 } ],
  "autoPlay": "idle" })";

TEST(CarCCBNode, KeepsPartsByMemberNameFirstBindingWins)
{
    eng::TestHost host;
    CarCCBNode* car = readCar(kCar);
    ASSERT_NE(car, nullptr);
    const CarCCBNode::PartMap& parts = car->getParts();
    // Four nodes carry a member name, but carBody appears twice, which leaves the three keys
    // carBody, wheel1 and stick.
    ASSERT_EQ(parts.size(), 3u);
    ASSERT_NE(car->getPart("carBody"), nullptr);
    EXPECT_EQ(car->getPart("carBody")->getName(), "first body");
    EXPECT_EQ(car->getPart("wheel1")->getName(), "rear wheel");
    EXPECT_EQ(car->getPart("stick")->getName(), "head"); // bound from inside a group
    // The spoiler has a name but no member, and a name alone does not make a node a part.
    EXPECT_EQ(car->getPart("spoiler"), nullptr);
    // The parts are the file's own nodes, where the file put them.
    EXPECT_EQ(car->getPart("wheel1")->getParent(), car);
    EXPECT_EQ(car->getPart("wheel1")->getPosition(), eng::Vec2(-60, -28));
}

// The node list is collected once before locking, so both passes look at the same nodes, including
// plain groups and the label, which are no parts at all.
TEST(CarCCBNode, LockDarkensEveryPieceAndUnlockRestoresTheNormalLook)
{
    eng::TestHost host;
    CarCCBNode* car = readCar(kCar);
    ASSERT_NE(car, nullptr);
    const std::vector<eng::Node*> nodes = treeOf(car);
    // The scene text has eight nodes: the root, its five children and the two below the driver.
    // The bound keeps the loops from passing on a nearly empty list.
    ASSERT_GE(nodes.size(), 7u);

    car->setLock(true);
    for (eng::Node* node : nodes)
    {
        EXPECT_EQ(node->getColor(), eng::Color3B::black()) << node->getName();
    }
    car->setLock(false);
    for (eng::Node* node : nodes)
    {
        EXPECT_EQ(node->getColor(), eng::Color3B::white()) << node->getName();
    }
}

TEST(CarCCBNode, PlayAutoAnimationRestartsTheIdleTimeline)
{
    eng::TestHost host;
    CarCCBNode* car = readCar(kIdlingCar);
    ASSERT_NE(car, nullptr);
    // The car is put into a running scene so that the host's frames drive its timeline.
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(car);
    host.runScene(scene);
    host.runFor(0.5f);
    eng::Node* body = car->getPart("carBody");
    ASSERT_NE(body, nullptr);
    // Without this check the later one would prove nothing, because a body that never moved would
    // also be found near x 0.
    EXPECT_GT(body->getPositionX(), 40.0f);

    car->playAutoAnimation();
    host.runFrames(1); // the first frame of a timeline is its time 0
    // At 100 units a second, a limit of 5 allows for about 0.05 seconds of movement, far from the
    // x of over 40 just measured.
    EXPECT_LT(body->getPositionX(), 5.0f);
    ASSERT_NE(car->getAnimationManager(), nullptr);
    EXPECT_EQ(car->getAnimationManager()->getRunningTimelineName(), "idle");
}

TEST(CarCCBNode, PlayAutoAnimationWithoutAnAutoPlayTimelineDoesNothing)
{
    eng::TestHost host;
    CarCCBNode* car = readCar(kCar);
    ASSERT_NE(car, nullptr);
    car->playAutoAnimation();
    // Having no animation manager and having an idle one are both accepted, so the test does not
    // depend on whether a manager is made for a file without timelines.
    EXPECT_TRUE(car->getAnimationManager() == nullptr || !car->getAnimationManager()->isRunning());
}

/// Reads the staged game content for the test's length.
class StagedContentTest : public ::testing::Test
{
protected:
    eng::TestHost m_host;
    // Members are destroyed in reverse order, so the search paths are put back while the host
    // still exists.
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
};

TEST_F(StagedContentTest, ArtIsRasterisedIntoPictures)
{
    // Opened in binary mode, since text mode may alter bytes on some platforms and the decoder
    // needs the exact file.
    std::ifstream file(std::string(SB_TEST_RESOURCES) + "/loading.png", std::ios::binary);
    ASSERT_TRUE(file) << "loading.png was not staged";
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(eng::decodeImage(data.data(), data.size(), rgba, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    // Drawn, not blank: some pixels are opaque and the corners stay clear.
    int opaque = 0;
    // Each pixel takes four bytes with alpha last, so the walk starts at index 3 and steps by 4. A
    // 64 by 64 picture has 4096 such values, of which more than 100 must be above 200.
    for (size_t i = 3; i < rgba.size(); i += 4)
    {
        opaque += rgba[i] > 200 ? 1 : 0;
    }
    EXPECT_GT(opaque, 100);
    // Index 3 is the alpha of the first pixel, which stands for the corners here.
    EXPECT_EQ(rgba[3], 0);
    // The sources are not staged as they are.
    EXPECT_FALSE(eng::FileUtils::getInstance()->isFileExist("loading.svg"));
    EXPECT_FALSE(eng::FileUtils::getInstance()->isFileExist("art/loading.svg"));
}

TEST_F(StagedContentTest, StarterCarHasItsPartsInBothVersions)
{
    struct Case
    {
        const char* file;
        // Whether the file names a timeline to play by itself; both files are still expected to
        // have an animation manager.
        bool idles;
    };
    for (const Case& c : {Case{"car/newcar4.ccbi", true}, Case{"car/newcar4_1.ccbi", false}})
    {
        CarCCBNode* car = CarCCBNode::node(c.file);
        ASSERT_NE(car, nullptr) << c.file;
        for (const char* part : {"carBody", "wheel1", "wheel2", "stick", "human"})
        {
            // The cast gives null both for a part that is absent and for one that is not a sprite,
            // so one assertion covers the two cases.
            auto* picture = dynamic_cast<eng::Sprite*>(car->getPart(part));
            ASSERT_NE(picture, nullptr) << c.file << " " << part;
            EXPECT_NE(picture->getTexture(), nullptr) << c.file << " " << part;
        }
        ASSERT_NE(car->getAnimationManager(), nullptr) << c.file;
        EXPECT_EQ(!car->getAnimationManager()->getAutoPlayTimelineName().empty(), c.idles) << c.file;
    }
}

TEST_F(StagedContentTest, TitleScreensShowTheGamesName)
{
    struct Case
    {
        const char* what;
        // Both scenes are created while the case list is built, before the first pass of the loop,
        // and they are inspected without being run.
        eng::Scene* scene;
        bool titled; ///< the hub has its buildings and totals where the title would go
    };
    for (const Case& c : {Case{"splash", SplashLayer::scene(), true},
                          Case{"start menu", StartMenuLayer::scene(false, 0, "", false), false}})
    {
        ASSERT_NE(c.scene, nullptr) << c.what;
        const std::vector<eng::Node*> nodes = treeOf(c.scene);
        // The label must match the name in full; a longer text that merely contains it does not
        // count as a title.
        const bool titled = std::any_of(nodes.begin(), nodes.end(),
                                        [](eng::Node* node)
                                        {
                                            auto* label = dynamic_cast<eng::Label*>(node);
                                            return label && label->getString() == "Switchback";
                                        });
        EXPECT_EQ(titled, c.titled) << c.what;
        const bool carShown =
            std::any_of(nodes.begin(), nodes.end(),
                        [](eng::Node* node) { return dynamic_cast<CarCCBNode*>(node) != nullptr; });
        EXPECT_TRUE(carShown) << c.what;
        // Every picture of the layout was found.
        for (eng::Node* node : nodes)
        {
            // Nodes that are not sprites are passed over, as only a sprite has a picture that
            // could fail to load.
            if (auto* sprite = dynamic_cast<eng::Sprite*>(node))
            {
                EXPECT_NE(sprite->getTexture(), nullptr) << c.what << ": " << sprite->getName();
            }
        }
    }
}

} // namespace
