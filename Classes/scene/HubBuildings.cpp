/*
 * Plays a building's click timeline and tests whether a touch point lies on it; a hidden building
 * never matches.
 */
#include "scene/HubBuildings.h"

#include "base/Log.h"

bool BuildingNode::playClick()
{
    if (!m_pAnimationManager || !m_pAnimationManager->runTimeline(kClickTimeline))
    {
        eng::log("%s: no \"%s\" timeline to play", getName().c_str(), kClickTimeline);
        return false;
    }
    return true;
}

bool BuildingNode::containsWorldPoint(const eng::Vec2& point) const
{
    return isVisible() && hitTest(point);
}
