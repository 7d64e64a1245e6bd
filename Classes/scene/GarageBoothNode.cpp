/*
 * Makes garage booths through the shared car-booth reader, which gets both scene files and picks
 * the one for the car's style.
 */
#include "scene/GarageBoothNode.h"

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
    return dynamic_cast<GarageBoothNode*>(
        read(carId, "GarageBoothNode", GarageBoothNodeLoader::loader(), kSceneFile, kPlainSceneFile));
}
