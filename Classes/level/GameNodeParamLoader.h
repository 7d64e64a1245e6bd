#pragma once

#include "base/Service.h"
#include "data/SectionedTable.h"

#include <string>
#include <vector>

/// Physics of a breakable tree (section "#TREEPARAMS").
struct TreeParam
{
    std::string name;
    float breakForceRoot = 0.0f;
    float breakForce1 = 0.0f;
    float breakForce2 = 0.0f;
    float breakForceUpper = 0.0f;
    float weldDampingRatio = 0.0f;
    float weldFrequencyHz = 0.0f;
    float baseDensity = 0.0f;
};

/// Planks of a bridge (section "#BRIDGEPARAMS").
struct BridgeParam
{
    std::string name;
    float plankDensity = 0.0f;
    float plankFriction = 0.0f;
    float plankRestitution = 0.0f;
};

/// Driven rollers of a roller bridge (section "#BRIDGE2PARAMS").
struct Bridge2Param
{
    std::string name;
    float rollerDensity = 0.0f;
    float rollerFriction = 0.0f;
    float rollerRestitution = 0.0f;
    float motorMaxTorque = 0.0f;
    float motorSpeed = 0.0f;   ///< radians per second
    float rollerRadius = 0.0f; ///< metres
};

/// A hanging rock (section "#ICICLEPARAM").
struct IcicleParam
{
    std::string name;
    float breakForceRoot = 0.0f;
    float breakForce1 = 0.0f;
    float breakForce2 = 0.0f;
    float breakForceUpper = 0.0f;
};

/// The obstacle parameter file "gameLevel/gameNodeParams.csv" (enciphered): four tables of
/// parameter sets by name. The line after a section marker is a column header; the first set
/// of a name in a section wins.
class GameNodeParamLoader : public eng::Service<GameNodeParamLoader>
{
public:
    static constexpr const char* kFileName = "gameLevel/gameNodeParams.csv";
    /// The set used when a level names none, and the fallback for a name the file lacks.
    static constexpr const char* kDefaultName = "default";

    /// Reads the file; false (all tables empty, with a log line) when it holds no set.
    bool init();
    /// Replaces the tables by the sets of `lines`; `fileName` names them in log lines.
    bool initFromLines(const std::vector<std::string>& lines, const std::string& fileName);

    /// The set of `name`. A name the file lacks is logged and answered by "default", else by
    /// the first set of the section, else by an empty (all zero) set.
    TreeParam getTreeParam(const std::string& name) const;
    BridgeParam getBridgeParam(const std::string& name) const;
    Bridge2Param getBridge2Param(const std::string& name) const;
    IcicleParam getIcicleParam(const std::string& name) const;

    const NamedRecords<TreeParam>& treeParams() const { return m_tree; }
    const NamedRecords<BridgeParam>& bridgeParams() const { return m_bridge; }
    const NamedRecords<Bridge2Param>& bridge2Params() const { return m_bridge2; }
    const NamedRecords<IcicleParam>& icicleParams() const { return m_icicle; }

private:
    friend class eng::Service<GameNodeParamLoader>;
    GameNodeParamLoader() = default;
    void clear();

    NamedRecords<TreeParam> m_tree;
    NamedRecords<BridgeParam> m_bridge;
    NamedRecords<Bridge2Param> m_bridge2;
    NamedRecords<IcicleParam> m_icicle;
};
