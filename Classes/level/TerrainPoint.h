#pragma once

#include "base/Geometry.h"

/// One point of the endless ground's outline (drawing units, world space); `bridgeGap` marks
/// the three points of a pit that a bridge spans.
struct TerrainPoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool bridgeGap = false;
    eng::Vec2 vec() const { return {x, y}; }
};
