#include "scene/GarageBoothNode.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"
#include "scene/MenuDisplay.h"
#include "vehicle/CarCCBNode.h"

ENG_SCENE_MEMBERS(GarageBoothNode, {"m_pUpgradeLabel", &GarageBoothNode::m_pUpgradeLabel},
                  {"m_pStarContainer", &GarageBoothNode::m_pStarContainer},
                  {"m_pCarContainer", &GarageBoothNode::m_pCarContainer},
                  {"m_pLightNode", &GarageBoothNode::m_pLightNode},
                  {"m_pTestTitleLabel", &GarageBoothNode::m_pTestTitleLabel},
                  {"m_pTestTitle1Label", &GarageBoothNode::m_pTestTitle1Label})

const std::vector<RowMember<GarageBoothNode::Row>>& GarageBoothNode::Row::members()
{
    static const std::vector<RowMember<Row>> list = {
        {"ProgressBG", &Row::m_pProgressBG},
        {"Progress", &Row::m_pProgress},
        {"InfoNode", &Row::m_pInfoNode},
    };
    return list;
}

GarageBoothNode* GarageBoothNode::create()
{
    auto* booth = eng::createAutoreleased<GarageBoothNode>();
    if (booth)
    {
        booth->setName("GarageBoothNode");
    }
    return booth;
}

GarageBoothNode* GarageBoothNode::node(int carId)
{
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("GarageBoothNode: no saved car %d", carId);
        return nullptr;
    }
    const bool styled = GameDataLoader::getInstance()->getCarConfig(car->carKey).boothStyle;
    auto* booth = dynamic_cast<GarageBoothNode*>(GameUtil::ccbNodeInVisible(
        "GarageBoothNode", GarageBoothNodeLoader::loader(), styled ? kSceneFile : kPlainSceneFile, nullptr));
    if (!booth)
    {
        eng::log("GarageBoothNode: the booth of car %d could not be read", carId);
        return nullptr;
    }
    // Once, while the labels still hold their keys: a booth shown again keeps its texts
    // and sizes.
    GameUtil::localization(booth, "");
    booth->setLit(false);
    booth->initByCarID(carId);
    return booth;
}

bool GarageBoothNode::initByCarID(int carId)
{
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    const CarInfo_Config* config = car ? GameDataLoader::getInstance()->findCarConfig(car->carKey) : nullptr;
    if (!config)
    {
        eng::log("GarageBoothNode: no saved car %d in the catalogue", carId);
        return false;
    }
    m_carId = carId;
    showStars(m_pStarContainer.get(), config->star);
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        Row& row = m_rows[property.code()];
        const LevelRange& range = config->range(property.property);
        if (range.min == range.max)
        {
            // Nothing to upgrade: the row goes.
            if (row.m_pInfoNode)
            {
                row.m_pInfoNode->removeFromParent();
                row.m_pInfoNode.reset();
            }
            continue;
        }
        setBarWidth(row.m_pProgressBG.get(), range.max, kBoothBarPoints);
        setBarWidth(row.m_pProgress.get(), car->getLevel(property.property), kBoothBarPoints);
    }
    if (m_pUpgradeLabel)
    {
        m_pUpgradeLabel->setString(upgradeProgressText(*config, *car));
    }
    if (m_pTestTitleLabel)
    {
        m_pTestTitleLabel->setString(MenuDisplay::localizedText(config->nameKey));
    }
    if (m_pTestTitle1Label)
    {
        m_pTestTitle1Label->setString(MenuDisplay::localizedText(config->boothText));
    }
    if (m_pCarContainer)
    {
        m_pCarContainer->removeAllChildren();
        if (CarCCBNode* picture = CarCCBNode::node(config->sceneFile))
        {
            picture->setScale(kCarScale);
            picture->setPositionX(-(picture->getContentSize().width * 0.5f * kCarScale));
            m_pCarContainer->addChild(picture);
            picture->playAutoAnimation();
        }
    }
    return true;
}

void GarageBoothNode::setLit(bool lit)
{
    if (m_pLightNode)
    {
        m_pLightNode->setVisible(lit);
    }
}

bool GarageBoothNode::onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName,
                                                eng::Node* node)
{
    if (target == static_cast<eng::Ref*>(this) && m_rows.assign(memberName, node))
    {
        return true;
    }
    return BoundMembers::onAssignCCBMemberVariable(target, memberName, node);
}

std::vector<std::string> GarageBoothNode::getExpectedMemberNames() const
{
    std::vector<std::string> names = sceneMembers().names();
    const std::vector<std::string> rowNames = PropertyRows<Row>::names();
    names.insert(names.end(), rowNames.begin(), rowNames.end());
    return names;
}
