#pragma once

#include "node/Node.h"
#include "scenefile/NodeLoader.h"

/// The garage's booth of one owned car ("garagetable1.ccbi" for a car whose booth style is set, else
/// "garagetable2.ccbi"). Made once per owned car and kept in the node cache.
class GarageBoothNode : public eng::Node
{
public:
    static constexpr const char* kSceneFile = "garagetable1.ccbi";
    static constexpr const char* kPlainSceneFile = "garagetable2.ccbi";

    static GarageBoothNode* create();
    /// The booth of the saved car `carId`; null (logged) when the car or its file is missing.
    static GarageBoothNode* node(int carId);

    int getCarId() const { return m_carId; }

private:
    int m_carId = -1;
};

ENG_NODE_LOADER(GarageBoothNode);
