/*
 * Builds the shop's booth for one catalogue car in two steps. node() reads the layout and fills in
 * what depends on the car alone, and showCarByUserLevel() applies the part that depends on the
 * player's level. fillExtras() records the shop level the second step compares with, so filling
 * has to come first. A booth can thus be kept and shown again with only its lock refreshed.
 */
#include "scene/ShopBoothNode.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "node/Label.h"
#include "save/DBHandler.h"
#include "scene/MenuDisplay.h"
#include "vehicle/CarCCBNode.h"

ENG_SCENE_MEMBERS(ShopBoothNode, {"m_pCarPriceLabel", &ShopBoothNode::m_pCarPriceLabel},
                  {"m_pImageCoin", &ShopBoothNode::m_pImageCoin}, {"m_pImageGem", &ShopBoothNode::m_pImageGem},
                  {"m_pCarLockNode", &ShopBoothNode::m_pCarLockNode},
                  {"m_pUnlockLevelLabel", &ShopBoothNode::m_pUnlockLevelLabel})

namespace
{
// A null node is skipped, so a layout that lacks one of these images still works.
void showNode(eng::Node* node, bool visible)
{
    if (node)
    {
        node->setVisible(visible);
    }
}
} // namespace

ShopBoothNode* ShopBoothNode::create()
{
    return eng::createAutoreleased<ShopBoothNode>();
}

bool ShopBoothNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("ShopBoothNode");
    return true;
}

ShopBoothNode* ShopBoothNode::node(const CarInfo_Config& config)
{
    const char* file = config.boothStyle ? kSceneFile : kPlainSceneFile;
    // The cast gives null both when nothing was read and when the root is of another type, so one
    // check covers both.
    auto* booth = dynamic_cast<ShopBoothNode*>(
        GameUtil::ccbNodeInVisible("ShopBoothNode", ShopBoothNodeLoader::loader(), file, nullptr));
    if (!booth)
    {
        eng::log("ShopBoothNode: %s could not be read as a booth", file);
        return nullptr;
    }
    // Once, for the layout's own words; the texts written below are in the language shown.
    GameUtil::localization(booth, "");
    booth->setPressed(false);
    booth->fill(config, DBHandler::newCarAtMinimum(config.carKey));
    return booth;
}

eng::Node* ShopBoothNode::emptyBoard()
{
    eng::Node* board = GameUtil::ccbNodeInVisible("ShopBoothNode", ShopBoothNodeLoader::loader(), kEmptySceneFile, nullptr);
    if (!board)
    {
        eng::log("ShopBoothNode: %s could not be read", kEmptySceneFile);
        return nullptr;
    }
    GameUtil::localization(board, "");
    return board;
}

// Leaves m_locked alone: isLocked() stays false on a new booth until showCarByUserLevel() has run.
void ShopBoothNode::fillExtras(const CarInfo_Config& config)
{
    m_carKey = config.carKey;
    m_shopLevel = config.shopLevel;
    MenuDisplay::setText(m_pCarPriceLabel.get(), std::to_string(config.price));
    showNode(m_pImageCoin.get(), !config.priceIsGem);
    showNode(m_pImageGem.get(), config.priceIsGem);
    MenuDisplay::setText(m_pUnlockLevelLabel.get(), std::to_string(config.shopLevel));
}

void ShopBoothNode::showCarByUserLevel(int playerLevel)
{
    // The comparison is strict: with shop level 5, a player at level 4 sees the lock and one at
    // level 5 does not.
    m_locked = playerLevel < m_shopLevel;
    showNode(m_pCarLockNode.get(), m_locked);
    // The lock's plate takes the line of the booth's words.
    showNode(m_pTestTitle1Label.get(), !m_locked);
    if (CarCCBNode* car = getCar())
    {
        car->setLock(m_locked);
        car->playAutoAnimation();
    }
}

// The base class is asked first and this class's table only when the base did not take the member.
bool ShopBoothNode::onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node)
{
    return CarBoothBase::onAssignCCBMemberVariable(target, memberName, node) ||
           sceneMembers().assign(this, target, memberName, node);
}

// Joins the same two sources that onAssignCCBMemberVariable() tries, base names first, so the
// expected names match what can be bound.
std::vector<std::string> ShopBoothNode::getExpectedMemberNames() const
{
    std::vector<std::string> names = CarBoothBase::getExpectedMemberNames();
    const std::vector<std::string> own = sceneMembers().names();
    names.insert(names.end(), own.begin(), own.end());
    return names;
}
