#include "scene/GarageBoothNode.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"

GarageBoothNode* GarageBoothNode::create()
{
    auto* booth = eng::createAutoreleased<GarageBoothNode>();
    if (booth)
    {
        booth->setName("GarageBoothNode");
    }
    return booth;
}

GarageBoothNode* GarageBoothNode::node(int carId)
{
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("GarageBoothNode: no saved car %d", carId);
        return nullptr;
    }
    const bool styled = GameDataLoader::getInstance()->getCarConfig(car->carKey).boothStyle;
    auto* booth = dynamic_cast<GarageBoothNode*>(
        GameUtil::ccbNodeInVisible("GarageBoothNode", GarageBoothNodeLoader::loader(), styled ? kSceneFile : kPlainSceneFile, nullptr));
    if (!booth)
    {
        eng::log("GarageBoothNode: the booth of car %d could not be read", carId);
        return nullptr;
    }
    booth->m_carId = carId;
    return booth;
}
