/*
 * Builds one map tile from its layout file and fills it from two sources: the catalogue gives
 * picture, title and unlock price, the save gives the best distance. The static node function
 * checks the key, loads the layout, stores the key and calls initMapInfo, which ends in either the
 * locked look or showUnlocked. The bound fields may be null, so each is tested before use.
 */
#include "scene/MapNode.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/Sprite.h"
#include "save/DBHandler.h"
#include "scene/MenuDisplay.h"

ENG_SCENE_MEMBERS(MapNode, {"m_pLockedNode", &MapNode::m_pLockedNode},
                  {"m_pUnlockedNode", &MapNode::m_pUnlockedNode},
                  {"m_pPressedNode", &MapNode::m_pPressedNode},
                  {"m_pMapTitleLabel", &MapNode::m_pMapTitleLabel},
                  {"m_pBestDistanceLabel", &MapNode::m_pBestDistanceLabel},
                  {"m_pCurDistanceLabel", &MapNode::m_pCurDistanceLabel},
                  {"m_pUnlockMapLabel", &MapNode::m_pUnlockMapLabel},
                  {"m_pNodeMapScene", &MapNode::m_pNodeMapScene})

MapNode* MapNode::create()
{
    return eng::createAutoreleased<MapNode>();
}

bool MapNode::init()
{
    if (!Node::init())
    {
        return false;
    }
    setName("MapNode");
    return true;
}

MapNode* MapNode::node(const std::string& mapKey)
{
    if (!MapInfoLoader::getInstance()->hasMap(mapKey))
    {
        eng::log("MapNode: no map %s in the catalogue", mapKey.c_str());
        return nullptr;
    }
    // The cast gives null both when nothing was loaded and when the root is of another type, so
    // one test covers both.
    auto* tile = dynamic_cast<MapNode*>(
        GameUtil::ccbNodeInVisible("MapNode", MapNodeLoader::loader(), kSceneFile, nullptr));
    if (!tile)
    {
        eng::log("MapNode: %s could not be read as a MapNode", kSceneFile);
        return nullptr;
    }
    // Must come before initMapInfo, which uses the key for the catalogue and the save alike.
    tile->m_mapKey = mapKey;
    tile->initMapInfo();
    return tile;
}

void MapNode::initMapInfo()
{
    // The layout's own words first: the texts set below are already in the language shown
    // and must not be looked up (and shrunk) a second time.
    GameUtil::localization(this, "");
    const MapInfo map = MapInfoLoader::getInstance()->getMapInfoByKey(m_mapKey);
    if (m_pNodeMapScene)
    {
        // Emptying the holder first lets the tile be filled again without stacking pictures.
        m_pNodeMapScene->removeAllChildren();
        if (eng::Sprite* picture = eng::Sprite::create(map.mapText + "/map.png"))
        {
            m_pNodeMapScene->addChild(picture);
        }
    }
    if (m_pMapTitleLabel)
    {
        m_pMapTitleLabel->setString(MenuDisplay::localizedText(map.mapNameKey));
    }
    for (eng::Label* label : {m_pBestDistanceLabel.get(), m_pCurDistanceLabel.get()})
    {
        if (label)
        {
            label->setVisible(false);
        }
    }
    const auto& unlocked = DBHandler::getInstance()->getMapInfoMap();
    const auto saved = unlocked.find(m_mapKey);
    // Being listed in the save is what makes a map unlocked; a best distance of 0 still counts and
    // shows as 0.
    if (saved != unlocked.end())
    {
        showUnlocked(saved->second.bestDistance);
        return;
    }
    if (m_pUnlockedNode)
    {
        m_pUnlockedNode->setVisible(false);
    }
    if (m_pLockedNode)
    {
        m_pLockedNode->setVisible(true);
    }
    if (m_pUnlockMapLabel)
    {
        m_pUnlockMapLabel->setString(MenuDisplay::localizedFormat("COST:%d", {map.unlockCost}));
    }
}

void MapNode::showUnlocked(int bestDistance)
{
    if (m_pLockedNode)
    {
        m_pLockedNode->removeFromParent();
        // isLocked tests this pointer, so clearing it is what turns the tile unlocked for callers.
        // A second call finds null and skips the block.
        m_pLockedNode.reset();
    }
    if (m_pUnlockedNode)
    {
        m_pUnlockedNode->setVisible(true);
    }
    if (m_pBestDistanceLabel)
    {
        m_pBestDistanceLabel->setString(MenuDisplay::localizedFormat("%dm", {bestDistance}));
        m_pBestDistanceLabel->setVisible(true);
    }
}

void MapNode::setPressed(bool pressed)
{
    if (m_pPressedNode)
    {
        m_pPressedNode->setVisible(pressed);
    }
}
