#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

namespace eng
{
class Label;
}

/// One tile of the map choice ("stage/stage01.ccbi"): the map's picture and title, and
/// either its unlock price (locked) or its best distance (unlocked). The tile's content size
/// is the area a touch picks it by.
class MapNode : public eng::Node, public eng::BoundMembers<MapNode>
{
public:
    static constexpr const char* kSceneFile = "stage/stage01.ccbi";

    static MapNode* create();
    /// The tile of the catalogue map `mapKey`, filled (`initMapInfo`); null (logged) when the
    /// map is not in the catalogue or the file cannot be read.
    static MapNode* node(const std::string& mapKey);

    bool init() override;

    /// Fills the tile from the catalogue and the save.
    void initMapInfo();
    /// The unlocked look: the lock goes, the best distance shows.
    void showUnlocked(int bestDistance);
    /// The pressed highlight.
    void setPressed(bool pressed);

    const std::string& getMapKey() const { return m_mapKey; }
    bool isLocked() const { return m_pLockedNode != nullptr; }

    static const eng::MemberTable<MapNode>& sceneMembers();

    eng::RefPtr<eng::Node> m_pLockedNode;
    eng::RefPtr<eng::Node> m_pUnlockedNode;
    eng::RefPtr<eng::Node> m_pPressedNode;
    eng::RefPtr<eng::Label> m_pMapTitleLabel;
    eng::RefPtr<eng::Label> m_pBestDistanceLabel;
    eng::RefPtr<eng::Label> m_pCurDistanceLabel;
    eng::RefPtr<eng::Label> m_pUnlockMapLabel;
    eng::RefPtr<eng::Node> m_pNodeMapScene;

private:
    std::string m_mapKey;
};

ENG_NODE_LOADER(MapNode);
