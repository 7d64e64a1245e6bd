#include "scene/CarBoothNode.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"

CarBoothNode* CarBoothNode::create()
{
    auto* booth = eng::createAutoreleased<CarBoothNode>();
    if (booth)
    {
        booth->setName("CarBoothNode");
    }
    return booth;
}

CarBoothNode* CarBoothNode::node(int carId)
{
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("CarBoothNode: no saved car %d", carId);
        return nullptr;
    }
    const bool styled = GameDataLoader::getInstance()->getCarConfig(car->carKey).boothStyle;
    auto* booth = dynamic_cast<CarBoothNode*>(
        GameUtil::ccbNodeInVisible("CarBoothNode", CarBoothNodeLoader::loader(), styled ? kSceneFile : kPlainSceneFile, nullptr));
    if (!booth)
    {
        eng::log("CarBoothNode: the booth of car %d could not be read", carId);
        return nullptr;
    }
    booth->m_carId = carId;
    return booth;
}
