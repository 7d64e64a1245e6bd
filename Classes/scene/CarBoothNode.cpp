#include "scene/CarBoothNode.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "node/Label.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/MenuDisplay.h"
#include "vehicle/CarCCBNode.h"

#include <array>

namespace
{
/// One bar row of the booth: the property and where its three nodes are bound.
struct BoothRow
{
    CarProperty property;
    eng::RefPtr<eng::Node> CarBoothNode::*background;
    eng::RefPtr<eng::Node> CarBoothNode::*bar;
    eng::RefPtr<eng::Node> CarBoothNode::*info;
};

const std::array<BoothRow, kUpgradablePropertyCount> kRows = {{
    {CarProperty::Engine, &CarBoothNode::m_pEngineProgressBG, &CarBoothNode::m_pEngineProgress,
     &CarBoothNode::m_pEngineInfoNode},
    {CarProperty::Suspension, &CarBoothNode::m_pSuspensionProgressBG, &CarBoothNode::m_pSuspensionProgress,
     &CarBoothNode::m_pSuspensionInfoNode},
    {CarProperty::Tire, &CarBoothNode::m_pTireProgressBG, &CarBoothNode::m_pTireProgress,
     &CarBoothNode::m_pTireInfoNode},
    {CarProperty::Power, &CarBoothNode::m_pPowerProgressBG, &CarBoothNode::m_pPowerProgress,
     &CarBoothNode::m_pPowerInfoNode},
    {CarProperty::MidAir, &CarBoothNode::m_pRotationProgressBG, &CarBoothNode::m_pRotationProgress,
     &CarBoothNode::m_pRotationInfoNode},
    {CarProperty::GravityScale, &CarBoothNode::m_pGravityScaleProgressBG,
     &CarBoothNode::m_pGravityScaleProgress, &CarBoothNode::m_pGravityScaleInfoNode},
}};
} // namespace

ENG_SCENE_MEMBERS(CarBoothNode, {"m_pUpgradeLabel", &CarBoothNode::m_pUpgradeLabel},
                  {"m_pStarContainer", &CarBoothNode::m_pStarContainer},
                  {"m_pEngineProgressBG", &CarBoothNode::m_pEngineProgressBG},
                  {"m_pEngineProgress", &CarBoothNode::m_pEngineProgress},
                  {"m_pSuspensionProgressBG", &CarBoothNode::m_pSuspensionProgressBG},
                  {"m_pSuspensionProgress", &CarBoothNode::m_pSuspensionProgress},
                  {"m_pTireProgressBG", &CarBoothNode::m_pTireProgressBG},
                  {"m_pTireProgress", &CarBoothNode::m_pTireProgress},
                  {"m_pPowerProgressBG", &CarBoothNode::m_pPowerProgressBG},
                  {"m_pPowerProgress", &CarBoothNode::m_pPowerProgress},
                  {"m_pRotationProgressBG", &CarBoothNode::m_pRotationProgressBG},
                  {"m_pRotationProgress", &CarBoothNode::m_pRotationProgress},
                  {"m_pGravityScaleProgressBG", &CarBoothNode::m_pGravityScaleProgressBG},
                  {"m_pGravityScaleProgress", &CarBoothNode::m_pGravityScaleProgress},
                  {"m_pEngineInfoNode", &CarBoothNode::m_pEngineInfoNode},
                  {"m_pSuspensionInfoNode", &CarBoothNode::m_pSuspensionInfoNode},
                  {"m_pTireInfoNode", &CarBoothNode::m_pTireInfoNode},
                  {"m_pPowerInfoNode", &CarBoothNode::m_pPowerInfoNode},
                  {"m_pRotationInfoNode", &CarBoothNode::m_pRotationInfoNode},
                  {"m_pGravityScaleInfoNode", &CarBoothNode::m_pGravityScaleInfoNode},
                  {"m_pCarContainer", &CarBoothNode::m_pCarContainer},
                  {"m_pLightNode", &CarBoothNode::m_pLightNode},
                  {"m_pTestTitleLabel", &CarBoothNode::m_pTestTitleLabel},
                  {"m_pTestTitle1Label", &CarBoothNode::m_pTestTitle1Label},
                  {"m_pRequiredLevelLabel", &CarBoothNode::m_pRequiredLevelLabel})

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
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("CarBoothNode: no saved car %d", carId);
        return nullptr;
    }
    const bool styled = GameDataLoader::getInstance()->getCarConfig(car->carKey).boothStyle;
    auto* booth = dynamic_cast<CarBoothNode*>(GameUtil::ccbNodeInVisible(
        "CarBoothNode", CarBoothNodeLoader::loader(), styled ? kSceneFile : kPlainSceneFile, nullptr));
    if (!booth)
    {
        eng::log("CarBoothNode: the booth of car %d could not be read", carId);
        return nullptr;
    }
    // Once, for the layout's own words: a kept booth is shown again and again, and the
    // texts `initByCarID` writes are already in the language shown.
    GameUtil::localization(booth, "");
    booth->setPressed(false);
    booth->initByCarID(carId);
    return booth;
}

bool CarBoothNode::initByCarID(int carId)
{
    m_carId = carId;
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("CarBoothNode: no saved car %d", carId);
        return false;
    }
    const CarInfo_Config config = GameDataLoader::getInstance()->getCarConfig(car->carKey);
    setRate(config.star);
    int done = 0;
    int possible = 0;
    for (const BoothRow& row : kRows)
    {
        const LevelRange& range = config.range(row.property);
        const int level = car->getLevel(row.property);
        setParamProgress((this->*row.background).get(), (this->*row.bar).get(), level, range.max);
        done += level - range.min;
        possible += range.max - range.min;
        eng::RefPtr<eng::Node>& info = this->*row.info;
        if (range.min == range.max && info)
        {
            info->removeFromParent();
            info.reset();
        }
    }
    if (m_pUpgradeLabel)
    {
        m_pUpgradeLabel->setString(MenuDisplay::localizedFormat("%d/%d", {done, possible}));
    }
    m_requiredLevel = config.driveLevel;
    if (m_pRequiredLevelLabel)
    {
        const bool below = TimeEconomy::getPlayerLevel() < m_requiredLevel;
        m_pRequiredLevelLabel->setVisible(below);
        m_pRequiredLevelLabel->setString(
            below ? MenuDisplay::localizedFormat("Required Level: %d", {m_requiredLevel}) : "");
    }
    if (m_pTestTitleLabel)
    {
        m_pTestTitleLabel->setString(MenuDisplay::localizedText(config.nameKey));
    }
    if (m_pTestTitle1Label)
    {
        // The required level takes the line of the booth's words while it shows.
        m_pTestTitle1Label->setString(
            config.boothText.empty() ? "" : MenuDisplay::localizedText(config.boothText));
        m_pTestTitle1Label->setVisible(!m_pRequiredLevelLabel || !m_pRequiredLevelLabel->isVisible());
    }
    showCar(config.sceneFile);
    return true;
}

void CarBoothNode::showCar(const std::string& sceneFile)
{
    if (!m_pCarContainer)
    {
        return;
    }
    if (!m_pCar || m_carSceneFile != sceneFile)
    {
        if (m_pCar)
        {
            m_pCar->removeFromParent();
        }
        m_pCar.reset(CarCCBNode::node(sceneFile));
        m_carSceneFile = sceneFile;
        if (!m_pCar)
        {
            eng::log("CarBoothNode: no picture for car %d (%s)", m_carId, sceneFile.c_str());
            return;
        }
        m_pCar->setScale(kCarScale);
        m_pCar->setPosition(eng::Vec2(-(m_pCar->getContentSize().width * 0.5f * kCarScale), 0.0f));
        m_pCarContainer->addChild(m_pCar.get());
    }
    m_pCar->playAutoAnimation();
}

void CarBoothNode::setRate(int stars)
{
    if (!m_pStarContainer)
    {
        return;
    }
    int i = 0;
    for (eng::Node* star : m_pStarContainer->getChildren())
    {
        star->setVisible(i++ < stars);
    }
}

void CarBoothNode::setParamProgress(eng::Node* background, eng::Node* bar, int value, int maximum)
{
    const auto setWidth = [](eng::Node* node, int levels)
    {
        const float width = node ? node->getContentSize().width : 0.0f;
        if (width > 0.0f)
        {
            node->setScaleX(static_cast<float>(levels) * kBarPointsPer100 / 100.0f / width);
        }
    };
    setWidth(background, maximum);
    setWidth(bar, value);
}

void CarBoothNode::setPressed(bool pressed)
{
    if (m_pLightNode)
    {
        m_pLightNode->setVisible(pressed);
    }
}
