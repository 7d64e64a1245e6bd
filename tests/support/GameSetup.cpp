/*
 * Sets up races for tests: data loaders and the save are filled through process-wide singletons,
 * while scenes run on the test host the caller passes in. The setup steps report failure as an
 * assertion result that names what went wrong, and starting a race reports it as null, so callers
 * must check both.
 */
#include "GameSetup.h"

#include "base/Ref.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Node.h"
#include "node/Scene.h"
#include "race/RaceGameNode.h"

namespace testsupport
{

::testing::AssertionResult loadRaceCatalogues()
{
    // Loading stops at the first loader that fails, leaving the later ones untouched.
    if (!GameDataLoader::getInstance()->init())
        return ::testing::AssertionFailure() << "no car catalogue";
    if (!MapInfoLoader::getInstance()->init())
        return ::testing::AssertionFailure() << "no map catalogue";
    if (!GameNodeParamLoader::getInstance()->init())
        return ::testing::AssertionFailure() << "no obstacle parameters";
    if (!AutoTerrainConfigLoader::getInstance()->init())
        return ::testing::AssertionFailure() << "no endless terrain configuration";
    if (!RoleUpgradeInfoLoader::getInstance()->init())
        return ::testing::AssertionFailure() << "no player levels";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult openSaveWithCar(const std::string& path, const std::string& carKey, int* carId)
{
    DBHandler* db = DBHandler::getInstance();
    if (!db->initWithFile(path, ""))
        return ::testing::AssertionFailure() << "the save " << path << " does not open";
    CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
    if (!db->updateCar(car))
        return ::testing::AssertionFailure() << "the car " << carKey << " is not saved";
    // Written only once the car is saved, so after a failure the caller's variable keeps its old
    // value; null skips it.
    if (carId)
        *carId = car.id;
    return ::testing::AssertionSuccess();
}

void leaveScene(eng::TestHost& host)
{
    host.runScene(eng::Scene::create());
    host.runFrames(1);
    // Drained last, so that references still pooled after the switch to the empty scene are
    // released before returning.
    eng::ReleasePool::getInstance()->drain();
}

eng::Vec2 centreOf(const eng::Node* node)
{
    const eng::Size size = node->getContentSize();
    // The middle is taken in the node's own space, then converted: a size of 80 by 40 gives the
    // local point (40, 20).
    return node->convertToWorldSpace(eng::Vec2(size.width * 0.5f, size.height * 0.5f));
}

RaceGameNode* startRace(eng::TestHost& host, const std::string& mapKey, const std::vector<int>& carIds)
{
    eng::Scene* scene = RaceGameNode::scene(mapKey, carIds);
    if (!scene)
        return nullptr;
    host.runScene(scene);
    host.runFrames(1);
    const auto races = host.findNodesOfClass<RaceGameNode>();
    // Exactly one race node must be found after the first frame; none or two both give null.
    return races.size() == 1 ? races.front() : nullptr;
}

} // namespace testsupport
