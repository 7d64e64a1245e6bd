/*
 * Reads the player level table and answers what a level grants and which level an amount of
 * experience reaches. `initFromLines` replaces the rows, and the lookups then treat a row's
 * position as its level, so row 1 is level 1 whatever its `level` field says. The per-level
 * getters go through `getInfoByLevel`, which pulls a level outside the table to the nearest end.
 */
#include "data/RoleUpgradeInfoLoader.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "data/SectionedTable.h"

#include <algorithm>

namespace
{
using Column = TableColumn<RoleUpgradeInfo>;

const std::vector<Column>& roleColumns()
{
    static const std::vector<Column> s_columns = {
        Column::intColumn(&RoleUpgradeInfo::level),
        Column::intColumn(&RoleUpgradeInfo::totalEXP),
        Column::intColumn(&RoleUpgradeInfo::maxEnergy),
        Column::intPair(&RoleUpgradeInfo::coinBonusRate, &RoleUpgradeInfo::coinBonusCap),
        Column::intPair(&RoleUpgradeInfo::gemBonusRate, &RoleUpgradeInfo::gemBonusCap),
    };
    return s_columns;
}
} // namespace

bool RoleUpgradeInfoLoader::init()
{
    return initFromLines(GameUtil::loadFile(kFileName, true), kFileName);
}

bool RoleUpgradeInfoLoader::initFromLines(const std::vector<std::string>& lines, const std::string& fileName)
{
    m_rows.clear();
    // The one section has no column-header line: every row after the marker is data.
    for (const TableRow& row : SectionedTable::readRows(lines, {"#ROLEUPGRADE"}, false))
    {
        RoleUpgradeInfo info;
        // Only rows that `readRecord` accepts are stored, and later levels are counted from those.
        if (SectionedTable::readRecord(row, roleColumns(), info, fileName))
        {
            m_rows.push_back(info);
        }
    }
    if (m_rows.empty())
    {
        eng::log("%s: no player levels", fileName.c_str());
        return false;
    }
    return true;
}

int RoleUpgradeInfoLoader::getRoleLevelByTotalEXP(int exp) const
{
    // The first row is never consulted: whatever it says, level 1 needs no experience.
    for (size_t index = m_rows.size(); index >= 2; --index)
    {
        if (m_rows[index - 1].totalEXP <= exp)
        {
            return static_cast<int>(index);
        }
    }
    return 1;
}

RoleUpgradeInfo RoleUpgradeInfoLoader::getInfoByLevel(int level) const
{
    // Must precede the clamp and the indexing, which need at least one row.
    if (m_rows.empty())
    {
        eng::log("RoleUpgradeInfoLoader: no player levels loaded (level %d asked)", level);
        return RoleUpgradeInfo();
    }
    const int maxLevel = getMaxRoleLevel();
    if (level < 1 || level > maxLevel)
    {
        eng::log("RoleUpgradeInfoLoader: level %d is outside 1..%d", level, maxLevel);
        level = std::clamp(level, 1, maxLevel);
    }
    return m_rows[static_cast<size_t>(level - 1)];
}

int RoleUpgradeInfoLoader::getTotalEXPByLevel(int level) const
{
    return getInfoByLevel(level).totalEXP;
}

int RoleUpgradeInfoLoader::getMaxEnergyByLevel(int level) const
{
    return getInfoByLevel(level).maxEnergy;
}

TimeBonusRate RoleUpgradeInfoLoader::getCoinGemTimeBonus(int level) const
{
    // One lookup serves all four values, so they come from the same row and a bad level is logged
    // once.
    const RoleUpgradeInfo info = getInfoByLevel(level);
    return TimeBonusRate{info.coinBonusRate, info.coinBonusCap, info.gemBonusRate, info.gemBonusCap};
}
