#include "race/BodyNodeFactory.h"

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
#include "race/BodyNode.h"

// Level object units register here, one line each, with their header included above:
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

BodyNode* BodyNodeFactory::createObjFromString(const std::string& typeName)
{
    for (const Entry& entry : entries())
    {
        if (entry.typeName == typeName)
        {
            return entry.make();
        }
    }
    return nullptr;
}

const std::vector<std::string_view>& BodyNodeFactory::markerNames()
{
    static const std::vector<std::string_view> names = {"herocar", "stone"};
    return names;
}

std::vector<std::string> BodyNodeFactory::levelTypeNames()
{
    std::vector<std::string> names;
    for (const Entry& entry : entries())
        names.emplace_back(entry.typeName);
    for (std::string_view marker : markerNames())
        names.emplace_back(marker);
    return names;
}
