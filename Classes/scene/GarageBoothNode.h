#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Node.h"
#include "scene/UpgradeRows.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The garage's booth of one owned car ("garagetable1.ccbi" for a car whose booth style is set, else
/// "garagetable2.ccbi"): stars, the six level bars, the upgrades done, the name and the car
/// idling. Made once per owned car and kept in the node cache; the garage list shows it.
class GarageBoothNode : public eng::Node, public eng::BoundMembers<GarageBoothNode>
{
public:
    static constexpr const char* kSceneFile = "garagetable1.ccbi";
    static constexpr const char* kPlainSceneFile = "garagetable2.ccbi";
    /// The car picture's scale on the booth.
    static constexpr float kCarScale = 0.8f;

    /// One property's row on the booth.
    struct Row
    {
        eng::RefPtr<eng::Node> m_pProgressBG;
        eng::RefPtr<eng::Node> m_pProgress;
        eng::RefPtr<eng::Node> m_pInfoNode;
        static const std::vector<RowMember<Row>>& members();
    };

    static GarageBoothNode* create();
    /// The booth of the saved car `carId`, localised once and filled; null (logged) when the
    /// car or its file is missing.
    static GarageBoothNode* node(int carId);

    /// Fills the booth from the saved car (and its catalogue record); false (logged) when
    /// the car is not saved.
    bool initByCarID(int carId);

    int getCarId() const { return m_carId; }
    /// Shows or hides the highlight of a booth under the finger.
    void setLit(bool lit);

    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override;
    std::vector<std::string> getExpectedMemberNames() const override;
    static const eng::MemberTable<GarageBoothNode>& sceneMembers();

    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Node> m_pCarContainer;
    eng::RefPtr<eng::Node> m_pLightNode;
    eng::RefPtr<eng::Label> m_pTestTitleLabel;  // the car's name
    eng::RefPtr<eng::Label> m_pTestTitle1Label; // its one-line description
    PropertyRows<Row> m_rows;

private:
    int m_carId = -1;
};

ENG_NODE_LOADER(GarageBoothNode);
