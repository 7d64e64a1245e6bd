#include "race/RaceCamera.h"

#include "core/Director.h"
#include "level/AutoTerrain.h"
#include "level/Terrain.h"
#include "node/Layer.h"

#include <algorithm>
#include <cmath>

void RaceCamera::setGround(Terrain* first, Terrain* second, AutoTerrain* endless)
{
    m_terrains[0] = first;
    m_terrains[1] = second;
    m_endless = endless;
}

void RaceCamera::update(float dt, float wantedScale, const eng::Vec2& car, eng::Layer* world)
{
    easeZoom(dt, wantedScale);
    world->setScale(m_zoom);
    for (Terrain* terrain : m_terrains)
    {
        if (terrain)
            terrain->setCameraScale(m_zoom);
    }
    if (m_endless)
        m_endless->setCameraScale(m_zoom);

    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();
    const eng::Vec2 p = framing(car);
    // The layer scales about its centre: shift back what the zoom moved the left edge.
    const float halfWidth = 0.5f * world->getContentSize().width;
    world->setPosition(eng::Vec2(m_zoom * (p.x + origin.x) - (1.0f - m_zoom) * halfWidth, m_zoom * (p.y + origin.y)));
}

void RaceCamera::easeZoom(float dt, float wantedScale)
{
    const float step = kZoomRate * dt;
    if (std::fabs(wantedScale - m_zoom) < step)
        m_zoom = wantedScale;
    else
        m_zoom += wantedScale > m_zoom ? step : -step;
}

eng::Vec2 RaceCamera::framing(const eng::Vec2& car) const
{
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const float left = 0.25f * visible.width;
    const float middle = 0.5f * visible.height;
    if (m_endless)
    {
        // Endless ground has no bounds: follow the car freely, and in a cave rise so the
        // ceiling over the car shows, the car kept off the bottom.
        eng::Vec2 p(left - car.x, middle - car.y);
        p.y -= m_endless->getCameraLift(car, visible.height / m_zoom - middle,
                                        middle - kCaveCarFloor * visible.height / m_zoom);
        return p;
    }
    int cx = static_cast<int>(std::max(car.x, left));
    int cy = static_cast<int>(std::max(car.y, middle));
    cx = std::min(cx, static_cast<int>(m_levelSize.width - left));
    cy = std::min(cy, static_cast<int>(m_levelSize.height - middle));
    return eng::Vec2(left - static_cast<float>(cx), middle - static_cast<float>(cy));
}
