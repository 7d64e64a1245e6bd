/*
 * Turns the lines of the obstacle parameter file into four tables of parameter sets and answers
 * lookups by name. Each record type has a column list, built once, that ties the columns of a row
 * to the members of the struct. init() loads the file and hands its lines to initFromLines(),
 * which empties the tables, pairs each section marker with the table and columns it fills, and
 * lets SectionedTable walk the lines. The getters only read these tables, so a load has to come
 * before them.
 */
#include "level/GameNodeParamLoader.h"

#include "base/Log.h"
#include "data/GameUtil.h"

#include <map>

namespace
{
template <class T>
using Columns = std::vector<TableColumn<T>>;

/// The name column followed by one float column per member, in order.
template <class T>
Columns<T> nameThenFloats(std::initializer_list<float T::*> members)
{
    // The name has to be the first column, since it is the key the sets are looked up by.
    Columns<T> columns = {TableColumn<T>::textColumn(&T::name)};
    for (float T::*member : members)
    {
        columns.push_back(TableColumn<T>::floatColumn(member));
    }
    return columns;
}

// The order of the members is the order of the columns in the file, so a swapped pair would load
// without complaint into the wrong fields. The list is static and returned by reference, so it is
// built on the first call only.
const Columns<TreeParam>& treeColumns()
{
    using R = TreeParam;
    static const Columns<R> s_columns = nameThenFloats<R>({&R::breakForceRoot, &R::breakForce1, &R::breakForce2,
                                                           &R::breakForceUpper, &R::weldDampingRatio,
                                                           &R::weldFrequencyHz, &R::baseDensity});
    return s_columns;
}

// A row of default, 1.5, 0.4, 0.1 gives plankDensity 1.5, plankFriction 0.4 and plankRestitution
// 0.1.
const Columns<BridgeParam>& bridgeColumns()
{
    using R = BridgeParam;
    static const Columns<R> s_columns = nameThenFloats<R>({&R::plankDensity, &R::plankFriction, &R::plankRestitution});
    return s_columns;
}

const Columns<Bridge2Param>& bridge2Columns()
{
    using R = Bridge2Param;
    static const Columns<R> s_columns = nameThenFloats<R>({&R::rollerDensity, &R::rollerFriction,
                                                           &R::rollerRestitution, &R::motorMaxTorque, &R::motorSpeed,
                                                           &R::rollerRadius});
    return s_columns;
}

const Columns<IcicleParam>& icicleColumns()
{
    using R = IcicleParam;
    static const Columns<R> s_columns =
        nameThenFloats<R>({&R::breakForceRoot, &R::breakForce1, &R::breakForce2, &R::breakForceUpper});
    return s_columns;
}

} // namespace

bool GameNodeParamLoader::init()
{
    return initFromLines(GameUtil::loadFile(kFileName, true), kFileName);
}

void GameNodeParamLoader::clear()
{
    m_tree.clear();
    m_bridge.clear();
    m_bridge2.clear();
    m_icicle.clear();
}

bool GameNodeParamLoader::initFromLines(const std::vector<std::string>& lines, const std::string& fileName)
{
    // The first set of a name wins, so sets left from an earlier load would otherwise hide the new
    // ones.
    clear();
    const std::map<std::string, SectionedTable::RowReader> sections = {
        {"#TREEPARAMS", SectionedTable::intoRecords(m_tree, treeColumns(), fileName)},
        {"#BRIDGEPARAMS", SectionedTable::intoRecords(m_bridge, bridgeColumns(), fileName)},
        {"#BRIDGE2PARAMS", SectionedTable::intoRecords(m_bridge2, bridge2Columns(), fileName)},
        {"#ICICLEPARAM", SectionedTable::intoRecords(m_icicle, icicleColumns(), fileName)},
    };
    SectionedTable::readSections(lines, sections, true);
    // One filled table is enough for success; a section without sets is left to the fallbacks of
    // the getters.
    if (m_tree.empty() && m_bridge.empty() && m_bridge2.empty() && m_icicle.empty())
    {
        eng::log("%s: no obstacle parameters", fileName.c_str());
        return false;
    }
    return true;
}

TreeParam GameNodeParamLoader::getTreeParam(const std::string& name) const
{
    return m_tree.lookup(name, "gameNodeParams.csv #TREEPARAMS", kDefaultName);
}

BridgeParam GameNodeParamLoader::getBridgeParam(const std::string& name) const
{
    return m_bridge.lookup(name, "gameNodeParams.csv #BRIDGEPARAMS", kDefaultName);
}

Bridge2Param GameNodeParamLoader::getBridge2Param(const std::string& name) const
{
    return m_bridge2.lookup(name, "gameNodeParams.csv #BRIDGE2PARAMS", kDefaultName);
}

IcicleParam GameNodeParamLoader::getIcicleParam(const std::string& name) const
{
    return m_icicle.lookup(name, "gameNodeParams.csv #ICICLEPARAM", kDefaultName);
}
