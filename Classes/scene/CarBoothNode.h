#pragma once

#include "base/RefPtr.h"
#include "scene/CarBoothBase.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

namespace eng
{
class Label;
}

/// The car choice's booth of one owned car ("playtable1.ccbi" for a car whose booth style is
/// set, else "playtable2.ccbi"): what every car booth shows, plus the required level when the
/// player is below it, in the place of the booth's words. The booth's content size is the
/// area a touch picks it by.
class CarBoothNode : public CarBoothBase
{
public:
    static constexpr const char* kSceneFile = "playtable1.ccbi";
    static constexpr const char* kPlainSceneFile = "playtable2.ccbi";

    static CarBoothNode* create();
    /// The booth of the saved car `carId`; null (logged) when the car or its file is missing.
    static CarBoothNode* node(int carId);

    bool init() override;

    /// The player level needed to take the car into a race.
    int getRequiredLevel() const { return m_requiredLevel; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override;
    std::vector<std::string> getExpectedMemberNames() const override;
    static const eng::MemberTable<CarBoothNode>& sceneMembers();

    eng::RefPtr<eng::Label> m_pRequiredLevelLabel;

protected:
    void fillExtras(const CarInfo_Config& config) override;

private:
    int m_requiredLevel = 0;
    bool m_selected = false;
};

ENG_NODE_LOADER(CarBoothNode);
