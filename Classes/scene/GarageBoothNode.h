#pragma once

#include "scene/CarBoothBase.h"
#include "scenefile/NodeLoader.h"

/// The garage's booth of one owned car ("garagetable1.ccbi" for a car whose booth style is set,
/// else "garagetable2.ccbi"): what every car booth shows; the garage list shows it.
class GarageBoothNode : public CarBoothBase
{
public:
    static constexpr const char* kSceneFile = "garagetable1.ccbi";
    static constexpr const char* kPlainSceneFile = "garagetable2.ccbi";

    static GarageBoothNode* create();
    /// The booth of the saved car `carId`, localised once and filled; null (logged) when the
    /// car or its file is missing.
    static GarageBoothNode* node(int carId);
};

ENG_NODE_LOADER(GarageBoothNode);
