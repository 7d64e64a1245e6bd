#pragma once

#include "node/Node.h"
#include "scenefile/NodeLoader.h"

/// The car choice's booth of one owned car ("playtable1.ccbi" for a car whose booth style is set, else
/// "playtable2.ccbi"). Made once per owned car and kept in the node cache.
class CarBoothNode : public eng::Node
{
public:
    static constexpr const char* kSceneFile = "playtable1.ccbi";
    static constexpr const char* kPlainSceneFile = "playtable2.ccbi";

    static CarBoothNode* create();
    /// The booth of the saved car `carId`; null (logged) when the car or its file is missing.
    static CarBoothNode* node(int carId);

    int getCarId() const { return m_carId; }

private:
    int m_carId = -1;
};

ENG_NODE_LOADER(CarBoothNode);
