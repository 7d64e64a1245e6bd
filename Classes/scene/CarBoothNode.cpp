/*
 * Adds a required-level line to the shared car booth and lets it take precedence over the booth's
 * own words. The binding overrides join this class's member table to the base's.
 */
#include "scene/CarBoothNode.h"

#include "node/Label.h"
#include "save/TimeEconomy.h"
#include "scene/MenuDisplay.h"

ENG_SCENE_MEMBERS(CarBoothNode, {"m_pRequiredLevelLabel", &CarBoothNode::m_pRequiredLevelLabel})

CarBoothNode* CarBoothNode::create()
{
    return eng::createAutoreleased<CarBoothNode>();
}

bool CarBoothNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("CarBoothNode");
    return true;
}

CarBoothNode* CarBoothNode::node(int carId)
{
    return dynamic_cast<CarBoothNode*>(
        read(carId, "CarBoothNode", CarBoothNodeLoader::loader(), kSceneFile, kPlainSceneFile));
}

void CarBoothNode::fillExtras(const CarInfo_Config& config)
{
    // Stored even when the label is not bound, because the car choice reads it to refuse a tap.
    m_requiredLevel = config.driveLevel;
    if (m_pRequiredLevelLabel)
    {
        // Equal levels are enough: with 5 required, a player at 4 sees the line and one at 5 does
        // not.
        const bool below = TimeEconomy::getPlayerLevel() < m_requiredLevel;
        m_pRequiredLevelLabel->setVisible(below);
        m_pRequiredLevelLabel->setString(
            below ? MenuDisplay::localizedFormat("Required Level: %d", {m_requiredLevel}) : "");
    }
    // Must follow the block above, since it reads the visibility just set there.
    if (m_pTestTitle1Label)
    {
        // The required level takes the line of the booth's words while it shows.
        m_pTestTitle1Label->setVisible(!m_pRequiredLevelLabel || !m_pRequiredLevelLabel->isVisible());
    }
}

bool CarBoothNode::onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node)
{
    // The base's table is asked first; this one sees only names the base did not take.
    return CarBoothBase::onAssignCCBMemberVariable(target, memberName, node) ||
           sceneMembers().assign(this, target, memberName, node);
}

std::vector<std::string> CarBoothNode::getExpectedMemberNames() const
{
    std::vector<std::string> names = CarBoothBase::getExpectedMemberNames();
    const std::vector<std::string> own = sceneMembers().names();
    names.insert(names.end(), own.begin(), own.end());
    return names;
}
