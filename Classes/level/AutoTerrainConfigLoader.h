#pragma once

#include "base/Service.h"
#include "data/SectionedTable.h"
#include "level/AutoTerrainConfig.h"

#include <string>
#include <vector>

/// The terrain configuration file "terrain.csv" (enciphered): seven tables of records by name.
/// A section opens with its marker line; the line after a marker is a column header. The first
/// record of a name in a section wins.
class AutoTerrainConfigLoader : public eng::Service<AutoTerrainConfigLoader>
{
public:
    static constexpr const char* kFileName = "terrain.csv";

    /// Reads the file; false (all tables empty, with a log line) when it holds no record.
    bool init();
    /// Replaces the tables by the records of `lines`; `fileName` names them in log lines.
    bool initFromLines(const std::vector<std::string>& lines, const std::string& fileName);

    /// The record of `name`. A name the file lacks is logged and answered by the first record
    /// of the section (an empty record when the section is empty).
    AutoTerrain_Config getTerrainConfig(const std::string& name) const;
    AutoTree_Config getTreeConfig(const std::string& name) const;
    AutoGas_Config getGasConfig(const std::string& name) const;
    AutoCoin_Config getCoinConfig(const std::string& name) const;
    AutoBridge_Config getBridgeConfig(const std::string& name) const;
    AutoCheckPoint_Config getCheckPointConfig(const std::string& name) const;
    AutoStone_Config getStoneConfig(const std::string& name) const;

    /// Whether a record of that name exists (no fallback, no log line).
    bool hasTerrainConfig(const std::string& name) const { return m_terrain.find(name) != nullptr; }
    bool hasCoinConfig(const std::string& name) const { return m_coin.find(name) != nullptr; }

    /// The tables themselves, names in file order.
    const NamedRecords<AutoTerrain_Config>& terrainConfigs() const { return m_terrain; }
    const NamedRecords<AutoTree_Config>& treeConfigs() const { return m_tree; }
    const NamedRecords<AutoGas_Config>& gasConfigs() const { return m_gas; }
    const NamedRecords<AutoCoin_Config>& coinConfigs() const { return m_coin; }
    const NamedRecords<AutoBridge_Config>& bridgeConfigs() const { return m_bridge; }
    const NamedRecords<AutoCheckPoint_Config>& checkPointConfigs() const { return m_checkPoint; }
    const NamedRecords<AutoStone_Config>& stoneConfigs() const { return m_stone; }

private:
    friend class eng::Service<AutoTerrainConfigLoader>;
    AutoTerrainConfigLoader() = default;
    void clear();

    NamedRecords<AutoTerrain_Config> m_terrain;
    NamedRecords<AutoTree_Config> m_tree;
    NamedRecords<AutoGas_Config> m_gas;
    NamedRecords<AutoCoin_Config> m_coin;
    NamedRecords<AutoBridge_Config> m_bridge;
    NamedRecords<AutoCheckPoint_Config> m_checkPoint;
    NamedRecords<AutoStone_Config> m_stone;
};
