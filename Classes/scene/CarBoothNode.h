#pragma once

#include "base/RefPtr.h"
#include "data/CarInfoConfig.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
}

class CarCCBNode;

/// The car choice's booth of one owned car ("playtable1.ccbi" for a car whose booth style is
/// set, else "playtable2.ccbi"): name, stars, the six upgrade bars, upgrades done, the
/// required level when the player is below it, and the car idling. Made once per owned car
/// and kept in the node cache; `initByCarID` brings a kept booth up to date. The booth's
/// content size is the area a touch picks it by.
class CarBoothNode : public eng::Node, public eng::BoundMembers<CarBoothNode>
{
public:
    static constexpr const char* kSceneFile = "playtable1.ccbi";
    static constexpr const char* kPlainSceneFile = "playtable2.ccbi";
    /// Bar points per 100 levels.
    static constexpr float kBarPointsPer100 = 142.0f;
    /// The car's picture is shown at this scale.
    static constexpr float kCarScale = 0.8f;

    static CarBoothNode* create();
    /// The booth of the saved car `carId`; null (logged) when the car or its file is missing.
    static CarBoothNode* node(int carId);

    bool init() override;

    /// Fills the booth from the saved car `carId` and its catalogue record; false (logged)
    /// when the car is not saved.
    bool initByCarID(int carId);
    /// Star child i shows exactly when i < stars.
    void setRate(int stars);
    /// The background `maximum` levels wide and the bar `value` levels wide, on the
    /// booth's scale; heights stay.
    static void setParamProgress(eng::Node* background, eng::Node* bar, int value, int maximum);

    int getCarId() const { return m_carId; }
    /// The player level needed to take the car into a race.
    int getRequiredLevel() const { return m_requiredLevel; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    /// The pressed look (the light).
    void setPressed(bool pressed);
    CarCCBNode* getCar() const { return m_pCar.get(); }

    static const eng::MemberTable<CarBoothNode>& sceneMembers();

    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Node> m_pEngineProgressBG;
    eng::RefPtr<eng::Node> m_pEngineProgress;
    eng::RefPtr<eng::Node> m_pSuspensionProgressBG;
    eng::RefPtr<eng::Node> m_pSuspensionProgress;
    eng::RefPtr<eng::Node> m_pTireProgressBG;
    eng::RefPtr<eng::Node> m_pTireProgress;
    eng::RefPtr<eng::Node> m_pPowerProgressBG;
    eng::RefPtr<eng::Node> m_pPowerProgress;
    eng::RefPtr<eng::Node> m_pRotationProgressBG;
    eng::RefPtr<eng::Node> m_pRotationProgress;
    eng::RefPtr<eng::Node> m_pGravityScaleProgressBG;
    eng::RefPtr<eng::Node> m_pGravityScaleProgress;
    eng::RefPtr<eng::Node> m_pEngineInfoNode;
    eng::RefPtr<eng::Node> m_pSuspensionInfoNode;
    eng::RefPtr<eng::Node> m_pTireInfoNode;
    eng::RefPtr<eng::Node> m_pPowerInfoNode;
    eng::RefPtr<eng::Node> m_pRotationInfoNode;
    eng::RefPtr<eng::Node> m_pGravityScaleInfoNode;
    eng::RefPtr<eng::Node> m_pCarContainer;
    eng::RefPtr<eng::Node> m_pLightNode;
    eng::RefPtr<eng::Label> m_pTestTitleLabel;
    eng::RefPtr<eng::Label> m_pTestTitle1Label;
    eng::RefPtr<eng::Label> m_pRequiredLevelLabel;

private:
    void showCar(const std::string& sceneFile);

    int m_carId = -1;
    int m_requiredLevel = 0;
    bool m_selected = false;
    std::string m_carSceneFile;
    eng::RefPtr<CarCCBNode> m_pCar;
};

ENG_NODE_LOADER(CarBoothNode);
