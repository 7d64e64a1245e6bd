#pragma once

#include "base/Service.h"

#include <string>
#include <vector>

/// One row of the player-level table: what level n needs and gives.
struct RoleUpgradeInfo
{
    int level = 0;         ///< as written in the file; look-ups go by row position
    int totalEXP = 0;      ///< total experience at which this level is reached
    int maxEnergy = 0;     ///< energy cap at this level
    int coinBonusRate = 0; ///< coins the time bonus adds per 1800 s
    int coinBonusCap = 0;  ///< most coins the time bonus holds
    int gemBonusRate = 0;  ///< gems the time bonus adds per 1800 s
    int gemBonusCap = 0;   ///< most gems the time bonus holds
};

/// The time-bonus rates and caps of one player level.
struct TimeBonusRate
{
    int coinBonusRate = 0;
    int coinBonusCap = 0;
    int gemBonusRate = 0;
    int gemBonusCap = 0;
};

/// The player-level table "gameLevel/roleUpgradeInfo.csv" (enciphered). The n-th data row
/// after "#ROLEUPGRADE" describes player level n; `totalEXP` grows from row to row.
/// The player level is never stored: it always follows from total experience.
class RoleUpgradeInfoLoader : public eng::Service<RoleUpgradeInfoLoader>
{
public:
    static constexpr const char* kFileName = "gameLevel/roleUpgradeInfo.csv";

    /// Reads the table; false (the table empty, with a log line) when it has no rows.
    bool init();
    /// Replaces the table by the rows of `lines`; `fileName` names them in log lines.
    bool initFromLines(const std::vector<std::string>& lines, const std::string& fileName);

    /// The level `exp` reaches: the highest row from the second on whose `totalEXP` is at
    /// most `exp`, else 1. Experience beyond the last row gives the last level.
    int getRoleLevelByTotalEXP(int exp) const;
    int getTotalEXPByLevel(int level) const;
    int getMaxEnergyByLevel(int level) const;
    TimeBonusRate getCoinGemTimeBonus(int level) const;
    /// The number of rows.
    int getMaxRoleLevel() const { return static_cast<int>(m_rows.size()); }

    /// Row `level` (1 .. getMaxRoleLevel()). A level outside that range is a caller's fault:
    /// it is logged and the nearest row answers (an empty table answers zeros).
    RoleUpgradeInfo getInfoByLevel(int level) const;

private:
    friend class eng::Service<RoleUpgradeInfoLoader>;
    RoleUpgradeInfoLoader() = default;

    std::vector<RoleUpgradeInfo> m_rows;
};
