#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "replay/TurveloRepObj.h"
#include "vehicle/CarCCBNode.h"

#include <map>
#include <string>

class GameNode;

namespace eng
{
class Node;
}

/// Plays a recorded run back as a translucent car without physics: one race picture per car
/// of the run in the world layer, below the driven car, each part posed between the two
/// samples around the race clock. The race (or the watching screen) owns it; the pictures
/// leave the world layer with it.
class CRepPlayer
{
public:
    /// Z-order of the ghost pictures in the world layer: below the driven car's (-7).
    static constexpr int kGhostZ = -8;
    static constexpr uint8_t kGhostOpacity = 150;
    /// The part whose place stands for the car's (the HUD marker, the watching camera).
    static constexpr const char* kMainPart = "carBody";

    /// Reads writable folder + `fileName` and, when it reads, puts its pictures in the race's
    /// world layer.
    CRepPlayer(const std::string& fileName, GameNode* scene);
    /// Plays `run`, already read, in `worldLayer`.
    CRepPlayer(TURVELO::CTurveloRepObj run, eng::Node* worldLayer);
    ~CRepPlayer();
    CRepPlayer(const CRepPlayer&) = delete;
    CRepPlayer& operator=(const CRepPlayer&) = delete;

    /// Poses the ghost for race time `t` (s): the car driven at `t` shows, every part of it
    /// between the samples around `t`. Past the last sample it is posed once more from the
    /// last two and then stands.
    void updateRepFrame(float t);

    /// The run read and holds something to show.
    bool isLoaded() const { return m_loaded; }
    const TURVELO::CTurveloRepObj& getRun() const { return m_run; }
    int getSampleIndex() const { return m_sampleIndex; }
    /// The picture of a car of the run, or null.
    CarCCBNode* getPicture(const std::string& carKey) const;
    /// The picture showing now, or null.
    CarCCBNode* getShownPicture() const;
    /// Where the shown car's main part stands (points); false with no ghost showing.
    bool getCarPosition(eng::Vec2& position) const;

private:
    void makePictures(eng::Node* worldLayer);
    void showCar(const std::string& carKey);
    void pose(const TURVELO::REP_POS_SEQUENCE& a, const TURVELO::REP_POS_SEQUENCE& b, float u);

    TURVELO::CTurveloRepObj m_run;
    std::map<std::string, eng::RefPtr<CarCCBNode>> m_pictures;
    bool m_loaded = false;
    int m_sampleIndex = 0;
    std::string m_shownCar;
};
