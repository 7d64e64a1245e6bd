#pragma once

#include "base/Geometry.h"

class AutoTerrain;
class Terrain;

namespace eng
{
class Layer;
}

/// The race's camera, shared by the race and the replay watch so both frame a car the same way:
/// the zoom eases towards the car's wanted scale, and the world layer is placed so the car sits a
/// quarter in from the left and half way up, clamped to the level's bounds. On endless ground it
/// follows the car freely and rises in caves so the ceiling over the car shows.
class RaceCamera
{
public:
    /// Zoom change per second towards the car's wanted zoom.
    static constexpr float kZoomRate = 0.15f;
    /// The lowest the car sits on a cave map when the camera rises for the ceiling (share of the screen height).
    static constexpr float kCaveCarFloor = 0.2f;

    /// The grounds told of the zoom (null when absent); a drawn level's size bounds the view.
    void setGround(Terrain* first, Terrain* second, AutoTerrain* endless);
    void setLevelSize(const eng::Size& size) { m_levelSize = size; }

    /// One frame: eases the zoom towards `wantedScale` and places `world` around `car`
    /// (design units, world coordinates).
    void update(float dt, float wantedScale, const eng::Vec2& car, eng::Layer* world);

    float getZoom() const { return m_zoom; }

private:
    void easeZoom(float dt, float wantedScale);
    /// The layer offset (before zoom) that puts `car` at its place on screen.
    eng::Vec2 framing(const eng::Vec2& car) const;

    Terrain* m_terrains[2] = {nullptr, nullptr};
    AutoTerrain* m_endless = nullptr;
    eng::Size m_levelSize;
    float m_zoom = 1.0f;
};
