#include "replay/RaceReplay.h"

#include "base/Log.h"
#include "scene/PlayUILayer.h"
#include "vehicle/HeroCar.h"
#include "vehicle/b2dJsonCar.h"
#include "world/Box2dCompat.h"

#include <cmath>

using TURVELO::CAR_COMPONENTS;
using TURVELO::REP_POS_SEQUENCE;

std::string RaceReplay::ghostFileName(const std::string& mapKey, bool headToHead)
{
    return mapKey + (headToHead ? "_1.rep" : ".rep");
}

CAR_COMPONENTS RaceReplay::componentsOf(const HeroCar& car)
{
    CAR_COMPONENTS components;
    components.carKey = car.getCarKey();
    if (const b2dJsonCar* model = car.getModel())
    {
        for (const b2Body* body : model->getBodies())
        {
            const std::string& name = model->getBodyName(body);
            if (!name.empty() && name != "ignore")
                components.names.push_back(name);
        }
    }
    return components;
}

void RaceReplay::start(const std::string& mapKey, MAPTYPE mapType, const std::vector<eng::RefPtr<HeroCar>>& heroes,
                       bool headToHead, GameNode* scene, PlayUILayer* hud, float startX)
{
    m_mapType = mapType;
    m_recording = mapType != MAPTYPE::Endless;
    if (!m_recording)
    {
        m_recorded = TURVELO::CTurveloRepObj();
        return;
    }
    m_hud = hud;
    m_startX = startX;
    m_recorded.setMapKey(mapKey);
    for (const eng::RefPtr<HeroCar>& car : heroes)
        m_recorded.addCarComponents(componentsOf(*car));

    m_ghost = std::make_unique<CRepPlayer>(ghostFileName(mapKey, headToHead), scene);
    for (const std::string& key : m_ghost->getRun().getAllCarKeys())
        eng::log("repFile use car: %s", key.c_str());
    if (m_hud)
        m_hud->setGhostFlagVisible(m_ghost->isLoaded());
    updateGhost(0.0f);
}

void RaceReplay::carChanged(const std::string& carKey, float raceTime)
{
    if (!m_recording)
        return;
    // The car takes over after the last sample of the one before, and the reader gives a
    // sample stamped at a change to the next car: the change goes just past that sample.
    const std::vector<REP_POS_SEQUENCE>& samples = m_recorded.getSamples();
    if (!samples.empty() && samples.back().time >= raceTime)
        raceTime = std::nextafter(samples.back().time, INFINITY);
    m_recorded.addCarChange(carKey, raceTime);
}

void RaceReplay::recordFrame(float dt, float raceTime, const HeroCar* hero)
{
    if (!m_recording || !hero)
        return;
    m_sampleTimer += dt;
    if (m_sampleTimer < kSampleInterval)
        return;
    m_sampleTimer = 0.0f;

    REP_POS_SEQUENCE sample;
    sample.time = raceTime;
    // A car handing over loses its wheels before the next takes over: the parts already gone
    // keep their last pose, so every sample holds each part of its car.
    const std::vector<REP_POS_SEQUENCE>& samples = m_recorded.getSamples();
    const size_t car = m_recorded.carIndexAt(raceTime, false);
    if (!samples.empty() && m_recorded.carIndexAt(samples.back().time, false) == car)
        sample.poses = samples.back().poses;
    hero->samplingPosAngleInfo([&](const std::string& name, const eng::Vec2& points, float degrees) {
        sample.poses[name] = {points, degrees};
    });
    m_recorded.addSample(std::move(sample));
}

void RaceReplay::updateGhost(float raceTime)
{
    if (!m_ghost || !m_ghost->isLoaded())
        return;
    m_ghost->updateRepFrame(raceTime);
    eng::Vec2 position;
    if (m_hud && m_ghost->getCarPosition(position))
        m_hud->setGhostFlagDistance(position.x / kPTMRatio - m_startX);
}

bool RaceReplay::save() const
{
    // A head-to-head map keeps the player's run too: it is the run the match upload sends.
    if (!m_recording || (m_mapType != MAPTYPE::Challenge && m_mapType != MAPTYPE::Pvp))
        return false;
    return m_recorded.write(ghostFileName(m_recorded.getMapKey(), false));
}
