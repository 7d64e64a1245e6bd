// The whole race set-up from a level file: the input is the plain level of "challenge1",
// enciphered as the build stages it into a folder searched before the staged content. The
// race scene is made from it with the save's car and run for a few frames on the test host,
// then let go of before the next input.

#include "FuzzSupport.h"

#include "base/Ref.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "level/StoneShapeCache.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "race/RaceGameNode.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"
#include "world/GameNode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{

constexpr const char* kMapKey = "challenge1";
constexpr const char* kCarKey = "newcar4";
constexpr int kFrames = 3;

/// The host, the catalogues and a save with one car, made once: none of them is changed by
/// setting up or running a race for a few frames.
struct RaceWorld
{
    RaceWorld()
    {
        eng::FileUtils::getInstance()->setSearchPaths({levelDir().string(), fuzzsupport::stagedResources()});
        const bool loaded = GameDataLoader::getInstance()->init() && MapInfoLoader::getInstance()->init() &&
                            GameNodeParamLoader::getInstance()->init() &&
                            AutoTerrainConfigLoader::getInstance()->init() &&
                            RoleUpgradeInfoLoader::getInstance()->init() &&
                            StoneShapeCache::getInstance()->addShapesWithFile(StoneShapeCache::kFileName);
        DBHandler* db = DBHandler::getInstance();
        CarInfo_DB car = DBHandler::newCarAtMinimum(kCarKey);
        if (!loaded || !db->initWithFile(host.getWritablePath() + DBHandler::kFileName, "") ||
            !db->updateCar(car))
        {
            std::fprintf(stderr, "the race set-up has no content: build the resources target first\n");
            std::exit(2);
        }
        carId = car.id;
    }

    static std::filesystem::path levelDir() { return fuzzsupport::scratchDir() / "level"; }

    eng::TestHost host;
    int carId = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    static RaceWorld s_world;

    std::vector<uint8_t> level(data, data + size);
    GameUtil::cipherData(level.data(), level.size());
    fuzzsupport::writeFile(RaceWorld::levelDir() / GameUtil::encryptedResourceName(kMapKey), level.data(),
                           level.size());

    if (eng::Scene* scene = RaceGameNode::scene(kMapKey, {s_world.carId}))
    {
        s_world.host.runScene(scene);
        s_world.host.runFrames(kFrames);
    }
    s_world.host.runScene(eng::Scene::create());
    s_world.host.runFrames(1);
    eng::ReleasePool::getInstance()->drain();
    return 0;
}
