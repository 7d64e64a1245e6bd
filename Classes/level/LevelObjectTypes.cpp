#include "world/BodyNodeFactory.h"

#include "level/AutoTerrain.h"
#include "level/BridgeNode.h"
#include "level/BridgeNode2.h"
#include "level/CoinNode.h"
#include "level/EndNode.h"
#include "level/GasNode.h"
#include "level/IcicleNode.h"
#include "level/StationNode.h"
#include "level/Terrain.h"
#include "level/TreeNode.h"
#include "world/BodyNode.h"

// Every level object type registers here, one line each, with its header included above:
//     {"coin", [] () -> BodyNode* { return makeBodyNode<CoinNode>(); }},
// or, for a type that takes constructor arguments:
//     {"terrain", [] () -> BodyNode* { return makeBodyNode<Terrain>(0); }},
// The maker returns the object auto-released and NOT initialised: the race scene hands it
// the level's parameters and then calls initWithBody. Register only types that exist.
const std::vector<BodyNodeFactory::Entry>& BodyNodeFactory::entries()
{
    static const std::vector<Entry> table = {
        {"terrain", []() -> BodyNode* { return makeBodyNode<Terrain>(0); }},
        {"terrain2", []() -> BodyNode* { return makeBodyNode<Terrain>(1); }},
        {"bridge", []() -> BodyNode* { return makeBodyNode<BridgeNode>(); }},
        {"bridge2", []() -> BodyNode* { return makeBodyNode<BridgeNode2>(); }},
        {"coin", []() -> BodyNode* { return makeBodyNode<CoinNode>(); }},
        {"gas", []() -> BodyNode* { return makeBodyNode<GasNode>(); }},
        {"end", []() -> BodyNode* { return makeBodyNode<EndNode>(); }},
        {"station", []() -> BodyNode* { return makeBodyNode<StationNode>(); }},
        {"autoTerrain", []() -> BodyNode* { return makeBodyNode<AutoTerrain>(); }},
        {"tree", []() -> BodyNode* { return makeBodyNode<TreeNode>(); }},
        {"ice", []() -> BodyNode* { return makeBodyNode<IcicleNode>(); }},
    };
    return table;
}
