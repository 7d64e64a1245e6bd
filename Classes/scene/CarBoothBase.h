#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/Node.h"
#include "scene/UpgradeRows.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class NodeLoader;
}

class CarCCBNode;

/// What the booths of a car on the car choice, in the garage and in the shop share: the car's
/// name and one-line description, its stars, the six level bars (a row goes where the
/// property cannot be upgraded), the upgrades done and the car idling. The owned cars'
/// booths are made once per car and kept in the node cache; `initByCarID` brings a kept
/// booth up to date. A shop booth shows a car not owned yet, at its catalogue minima.
class CarBoothBase : public eng::Node, public BoundRowMembers<CarBoothBase>
{
public:
    /// The car picture's scale on the booth.
    static constexpr float kCarScale = 0.8f;

    CarBoothBase();
    ~CarBoothBase() override;

    /// One property's row on the booth, bound as "m_pEngineProgressBG", "m_pEngineProgress"
    /// and "m_pEngineInfoNode" (the row's parent node).
    struct Row
    {
        eng::RefPtr<eng::Node> m_pProgressBG;
        eng::RefPtr<eng::Node> m_pProgress;
        eng::RefPtr<eng::Node> m_pInfoNode;
        static const std::vector<RowMember<Row>>& members();
    };

    /// Fills the booth from the saved car `carId` and its catalogue record; false (logged)
    /// when either is missing.
    bool initByCarID(int carId);

    int getCarId() const { return m_carId; }
    /// The pressed look (the light) of a booth under the finger.
    void setPressed(bool pressed);
    CarCCBNode* getCar() const { return m_pCar.get(); }

    static const eng::MemberTable<CarBoothBase>& sceneMembers();

    eng::RefPtr<eng::Label> m_pUpgradeLabel;
    eng::RefPtr<eng::Node> m_pStarContainer;
    eng::RefPtr<eng::Node> m_pCarContainer;
    eng::RefPtr<eng::Node> m_pLightNode;
    eng::RefPtr<eng::Label> m_pTestTitleLabel;  // the car's name
    eng::RefPtr<eng::Label> m_pTestTitle1Label; // its one-line description
    PropertyRows<Row> m_rows;

protected:
    /// Shows `car` (saved or not) with its catalogue record `config`.
    void fill(const CarInfo_Config& config, const CarInfo_DB& car);
    /// What a kind of booth shows beyond the shared parts, after they are filled.
    virtual void fillExtras(const CarInfo_Config& config) { (void)config; }
    /// Reads the booth of the saved car `carId` from `styledFile` when the car's booth style
    /// is set, else from `plainFile`, localises the layout's own words once and fills it;
    /// null (logged) when the car or the file is missing.
    static CarBoothBase* read(int carId, const std::string& className, eng::NodeLoader* loader,
                              const char* styledFile, const char* plainFile);

private:
    void showCar(const std::string& sceneFile);

    int m_carId = -1;
    std::string m_carSceneFile;
    eng::RefPtr<CarCCBNode> m_pCar;
};
