/*
 * Turns the sections of the terrain configuration file into typed records that are looked up by
 * name. Each record type has a column table saying which field a column fills and how it is
 * scaled; `initFromLines` pairs every section heading with its table and its record store, and
 * lets the sectioned-table reader hand out the rows. Loading starts by emptying all seven stores,
 * so the getters answer only from the latest load. A terrain record holds the names of its tree,
 * gas, coin, bridge, checkpoint and stone records, so a map is read by fetching the terrain record
 * first and then the others through those names.
 */
#include "level/AutoTerrainConfigLoader.h"

#include "base/Log.h"
#include "data/GameUtil.h"

#include <map>

namespace
{
/// Metres in the file, drawing units in the record.
constexpr double kToDrawing = 80.0;

// The order of the entries is the order of the columns in a row, so inserting or moving an entry
// shifts the meaning of those after it.
template <class T>
using Columns = std::vector<TableColumn<T>>;

// Only this table scales, and only its lengths: 2.5 in the file becomes 200 drawing units.
// Chances, factors and the wave steepness (height per width) are ratios, which a change of unit
// leaves as they are.
const Columns<AutoTerrain_Config>& terrainColumns()
{
    using C = TableColumn<AutoTerrain_Config>;
    using R = AutoTerrain_Config;
    // A start/far pair takes one entry. Counted from zero, the step chance is therefore entry 18,
    // and `column19` and `column20` sit at the places their names give. The ceiling gap is two
    // separate entries with the far value first, the reverse of the heights above it.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),
        C::floatColumn(&R::unitLength, kToDrawing),
        C::floatColumn(&R::heightStart, kToDrawing),
        C::floatColumn(&R::heightFar, kToDrawing),
        C::floatColumn(&R::heightRamp, kToDrawing),
        C::floatColumn(&R::upSlopeRatio),
        C::floatPair(&R::hillChanceStart, &R::hillChanceFar),
        C::floatPair(&R::waveChanceStart, &R::waveChanceFar),
        C::floatPair(&R::waveWidthMinStart, &R::waveWidthMinFar, kToDrawing),
        C::floatPair(&R::waveWidthMaxStart, &R::waveWidthMaxFar, kToDrawing),
        C::floatPair(&R::waveSteepMinStart, &R::waveSteepMinFar),
        C::floatPair(&R::waveSteepMaxStart, &R::waveSteepMaxFar),
        C::floatColumn(&R::mainRamp, kToDrawing),
        C::floatColumn(&R::ceilingGapFar, kToDrawing),
        C::floatColumn(&R::ceilingGapStart, kToDrawing),
        C::floatColumn(&R::ceilingWaveFactor),
        C::floatColumn(&R::ceilingRamp, kToDrawing),
        C::floatColumn(&R::ceilingRandomFactor),
        C::floatPair(&R::stepChanceStart, &R::stepChanceFar),
        C::floatPair(&R::column19Start, &R::column19Far),
        C::floatPair(&R::column20Start, &R::column20Far),
        C::intColumn(&R::cave),
        C::textColumn(&R::treeConfigName),
        C::textColumn(&R::gasConfigName),
        C::textColumn(&R::coinConfigName),
        C::textColumn(&R::bridgeConfigName),
        C::textColumn(&R::checkPointConfigName),
        C::textColumn(&R::stoneConfigName),
    };
    return s_columns;
}

// No scale here or in the tables below: these lengths stay in metres, so code mixing them with
// terrain lengths must convert.
const Columns<AutoTree_Config>& treeColumns()
{
    using C = TableColumn<AutoTree_Config>;
    using R = AutoTree_Config;
    // `column6` is kept although unused, because it holds place 6 and the group sizes after it
    // depend on that.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),           C::textColumn(&R::treeParamName), C::floatColumn(&R::heightMin),
        C::floatColumn(&R::heightMax),     C::floatColumn(&R::groupGapStart), C::floatColumn(&R::groupGapFar),
        C::floatColumn(&R::column6),       C::intColumn(&R::groupSizeStart),  C::intColumn(&R::groupSizeFar),
        C::intColumn(&R::groupSizeJitter), C::floatColumn(&R::rampDistance),
    };
    return s_columns;
}

const Columns<AutoGas_Config>& gasColumns()
{
    using C = TableColumn<AutoGas_Config>;
    using R = AutoGas_Config;
    // The record name comes first here as in every table.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),         C::intColumn(&R::fuelValue),   C::floatColumn(&R::gapStart),
        C::floatColumn(&R::gapIncrement), C::floatColumn(&R::gapJitter),
    };
    return s_columns;
}

const Columns<AutoCoin_Config>& coinColumns()
{
    using C = TableColumn<AutoCoin_Config>;
    using R = AutoCoin_Config;
    // The group totals are whole coins, but their jitter is a fraction and so needs a float
    // column.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),           C::floatColumn(&R::groupGapStart),    C::floatColumn(&R::groupGapFar),
        C::floatColumn(&R::groupGapJitter), C::intColumn(&R::groupValueStart),   C::intColumn(&R::groupValueFar),
        C::floatColumn(&R::groupValueJitter), C::floatColumn(&R::rampDistance),
    };
    return s_columns;
}

const Columns<AutoBridge_Config>& bridgeColumns()
{
    using C = TableColumn<AutoBridge_Config>;
    using R = AutoBridge_Config;
    // The unused entries 7, 8 and 12 keep the ramp at 9, the slopes at 10 and 11 and the bridge
    // chance at 13.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),           C::textColumn(&R::plankBridgeParamName),
        C::textColumn(&R::rollerBridgeParamName), C::floatColumn(&R::plankBridgeChance),
        C::floatColumn(&R::gapLengthStart), C::floatColumn(&R::gapLengthFar),
        C::floatColumn(&R::gapLengthJitter), C::floatColumn(&R::column7),
        C::floatColumn(&R::column8),       C::floatColumn(&R::rampDistance),
        C::floatColumn(&R::slopeStart),    C::floatColumn(&R::slopeFar),
        C::floatColumn(&R::column12),      C::floatColumn(&R::bridgeChance),
    };
    return s_columns;
}

const Columns<AutoCheckPoint_Config>& checkPointColumns()
{
    using C = TableColumn<AutoCheckPoint_Config>;
    using R = AutoCheckPoint_Config;
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),          C::intColumn(&R::valueStart),          C::intColumn(&R::valueIncrement),
        C::floatColumn(&R::distanceStart), C::floatColumn(&R::distanceIncrement), C::floatColumn(&R::distanceJitter),
    };
    return s_columns;
}

const Columns<AutoStone_Config>& stoneColumns()
{
    using C = TableColumn<AutoStone_Config>;
    using R = AutoStone_Config;
    // The types run in the same order as in the coin table, so a row put under the wrong one of
    // these two headings would still fit column by column.
    static const Columns<R> s_columns = {
        C::textColumn(&R::name),           C::floatColumn(&R::groupGapStart),   C::floatColumn(&R::groupGapFar),
        C::floatColumn(&R::groupGapJitter), C::intColumn(&R::groupSizeStart),   C::intColumn(&R::groupSizeFar),
        C::floatColumn(&R::groupSizeJitter), C::floatColumn(&R::rampDistance),
    };
    return s_columns;
}

} // namespace

// The result is that of `initFromLines`: a file that yields no lines gives false and leaves the
// stores empty.
bool AutoTerrainConfigLoader::init()
{
    return initFromLines(GameUtil::loadFile(kFileName, true), kFileName);
}

void AutoTerrainConfigLoader::clear()
{
    m_terrain.clear();
    m_tree.clear();
    m_gas.clear();
    m_coin.clear();
    m_bridge.clear();
    m_checkPoint.clear();
    m_stone.clear();
}

// Works on lines already in memory, with `fileName` used for messages. A failed load does not
// bring back the earlier records.
bool AutoTerrainConfigLoader::initFromLines(const std::vector<std::string>& lines, const std::string& fileName)
{
    // Must come before reading, or records of an earlier load would stay among the new ones.
    clear();
    // The readers fill this object's stores and last only for this call. The column tables they
    // are given are function statics, built on first use and alive until the program ends.
    const std::map<std::string, SectionedTable::RowReader> sections = {
        {"#CONFIG", SectionedTable::intoRecords(m_terrain, terrainColumns(), fileName)},
        {"#TREEPARAM", SectionedTable::intoRecords(m_tree, treeColumns(), fileName)},
        {"#GASPARAM", SectionedTable::intoRecords(m_gas, gasColumns(), fileName)},
        {"#COINPARAM", SectionedTable::intoRecords(m_coin, coinColumns(), fileName)},
        {"#BRIDGEPARAM", SectionedTable::intoRecords(m_bridge, bridgeColumns(), fileName)},
        {"#CHECKPOINTPARAM", SectionedTable::intoRecords(m_checkPoint, checkPointColumns(), fileName)},
        {"#STONEPARAM", SectionedTable::intoRecords(m_stone, stoneColumns(), fileName)},
    };
    SectionedTable::readSections(lines, sections, true);
    const size_t records = m_terrain.size() + m_tree.size() + m_gas.size() + m_coin.size() + m_bridge.size() +
                           m_checkPoint.size() + m_stone.size();
    // One record in any section is enough: a file with only coin records returns true while the
    // terrain store is empty, so success does not promise that a map can be generated.
    if (records == 0)
    {
        eng::log("%s: no terrain records", fileName.c_str());
        return false;
    }
    return true;
}

// Returned by value, so the caller's copy outlives a later `clear` or reload. The second argument
// of the lookup is a label naming file and section.
AutoTerrain_Config AutoTerrainConfigLoader::getTerrainConfig(const std::string& name) const
{
    return m_terrain.lookup(name, "terrain.csv #CONFIG");
}

AutoTree_Config AutoTerrainConfigLoader::getTreeConfig(const std::string& name) const
{
    return m_tree.lookup(name, "terrain.csv #TREEPARAM");
}

AutoGas_Config AutoTerrainConfigLoader::getGasConfig(const std::string& name) const
{
    return m_gas.lookup(name, "terrain.csv #GASPARAM");
}

AutoCoin_Config AutoTerrainConfigLoader::getCoinConfig(const std::string& name) const
{
    return m_coin.lookup(name, "terrain.csv #COINPARAM");
}

AutoBridge_Config AutoTerrainConfigLoader::getBridgeConfig(const std::string& name) const
{
    return m_bridge.lookup(name, "terrain.csv #BRIDGEPARAM");
}

AutoCheckPoint_Config AutoTerrainConfigLoader::getCheckPointConfig(const std::string& name) const
{
    return m_checkPoint.lookup(name, "terrain.csv #CHECKPOINTPARAM");
}

AutoStone_Config AutoTerrainConfigLoader::getStoneConfig(const std::string& name) const
{
    return m_stone.lookup(name, "terrain.csv #STONEPARAM");
}
