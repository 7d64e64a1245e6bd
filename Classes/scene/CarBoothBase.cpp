/*
 * Builds a car booth from a layout and fills it from two records: the saved car for its levels and
 * the catalogue for its limits, texts and picture. read makes a booth once, and initByCarID can
 * then be called again to refresh it, so each step of fill has to work on a booth that is already
 * filled.
 */
#include "scene/CarBoothBase.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "save/DBHandler.h"
#include "scene/MenuDisplay.h"
#include "vehicle/CarCCBNode.h"

ENG_SCENE_MEMBERS(CarBoothBase, {"m_pUpgradeLabel", &CarBoothBase::m_pUpgradeLabel},
                  {"m_pStarContainer", &CarBoothBase::m_pStarContainer},
                  {"m_pCarContainer", &CarBoothBase::m_pCarContainer},
                  {"m_pLightNode", &CarBoothBase::m_pLightNode},
                  {"m_pTestTitleLabel", &CarBoothBase::m_pTestTitleLabel},
                  {"m_pTestTitle1Label", &CarBoothBase::m_pTestTitle1Label})

const std::vector<RowMember<CarBoothBase::Row>>& CarBoothBase::Row::members()
{
    static const std::vector<RowMember<Row>> list = {
        {"ProgressBG", &Row::m_pProgressBG},
        {"Progress", &Row::m_pProgress},
        {"InfoNode", &Row::m_pInfoNode},
    };
    return list;
}

CarBoothBase::CarBoothBase() = default;
CarBoothBase::~CarBoothBase() = default;

CarBoothBase* CarBoothBase::read(int carId, const std::string& className, eng::NodeLoader* loader,
                                 const char* styledFile, const char* plainFile)
{
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    if (!car)
    {
        eng::log("%s: no saved car %d", className.c_str(), carId);
        return nullptr;
    }
    const bool styled = GameDataLoader::getInstance()->getCarConfig(car->carKey).boothStyle;
    const char* file = styled ? styledFile : plainFile;
    // The cast gives null both for a layout that could not be read and for a root node of another
    // class, so one check covers the two.
    auto* booth = dynamic_cast<CarBoothBase*>(GameUtil::ccbNodeInVisible(className, loader, file, nullptr));
    if (!booth)
    {
        eng::log("%s: the booth of car %d could not be read from %s", className.c_str(), carId, file);
        return nullptr;
    }
    // Once, for the layout's own words: a kept booth is shown again and again, and the
    // texts `initByCarID` writes are already in the language shown.
    GameUtil::localization(booth, "");
    booth->setPressed(false);
    booth->initByCarID(carId);
    return booth;
}

bool CarBoothBase::initByCarID(int carId)
{
    m_carId = carId;
    const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId);
    // The catalogue is searched only for a saved car, so a null config stands for either record
    // missing.
    const CarInfo_Config* config = car ? GameDataLoader::getInstance()->findCarConfig(car->carKey) : nullptr;
    if (!config)
    {
        eng::log("%s: no saved car %d in the catalogue", getName().c_str(), carId);
        return false;
    }
    fill(*config, *car);
    return true;
}

void CarBoothBase::fill(const CarInfo_Config& config, const CarInfo_DB& car)
{
    showStars(m_pStarContainer.get(), config.star);
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        Row& row = m_rows[property.code()];
        const LevelRange& range = config.range(property.property);
        // Background and progress are measured in the same points, the first from the catalogue
        // maximum and the second from the car's level, so the gap between them is what is left to
        // upgrade.
        setBarWidth(row.m_pProgressBG.get(), range.max, kBoothBarPoints);
        setBarWidth(row.m_pProgress.get(), car.getLevel(property.property), kBoothBarPoints);
        // A range such as 4 to 4 has no step to buy. Resetting the pointer makes later fills skip
        // the removal, while the two bars keep their own references and can still be sized.
        if (range.min == range.max && row.m_pInfoNode)
        {
            // Nothing to upgrade: the row goes.
            row.m_pInfoNode->removeFromParent();
            row.m_pInfoNode.reset();
        }
    }
    MenuDisplay::setText(m_pUpgradeLabel.get(), upgradeProgressText(config, car));
    MenuDisplay::setText(m_pTestTitleLabel.get(), MenuDisplay::localizedText(config.nameKey));
    MenuDisplay::setText(m_pTestTitle1Label.get(), MenuDisplay::localizedText(config.boothText));
    showCar(config.sceneFile);
    // Comes last, so a kind of booth can build on the shared parts.
    fillExtras(config);
}

void CarBoothBase::showCar(const std::string& sceneFile)
{
    if (!m_pCarContainer)
    {
        return;
    }
    // A kept booth keeps its picture while the car's stays the same.
    if (!m_pCar || m_carSceneFile != sceneFile)
    {
        if (m_pCar)
        {
            m_pCar->removeFromParent();
        }
        m_pCar.reset(CarCCBNode::node(sceneFile));
        // Remembered even when the picture fails to load; the next call still tries again, because
        // m_pCar is null.
        m_carSceneFile = sceneFile;
        if (!m_pCar)
        {
            eng::log("%s: no picture for car %d (%s)", getName().c_str(), m_carId, sceneFile.c_str());
            return;
        }
        m_pCar->setScale(kCarScale);
        // Shifts the picture left by half its scaled width: 300 wide gives 300 * 0.5 * 0.8, so x
        // is -120.
        m_pCar->setPosition(eng::Vec2(-(m_pCar->getContentSize().width * 0.5f * kCarScale), 0.0f));
        m_pCarContainer->addChild(m_pCar.get());
    }
    // Also reached with a kept picture, so a booth shown again starts its animation anew.
    m_pCar->playAutoAnimation();
}

void CarBoothBase::setPressed(bool pressed)
{
    if (m_pLightNode)
    {
        m_pLightNode->setVisible(pressed);
    }
}

