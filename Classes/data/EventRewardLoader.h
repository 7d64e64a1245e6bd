#pragma once

#include "base/Service.h"

#include <map>
#include <string>
#include <vector>

/// What one range of event ranks earns.
struct RankReward
{
    int rankMin = 0; ///< first rank of the range (inclusive)
    int rankMax = 0; ///< last rank of the range (inclusive)
    int coin = 0;
    int gem = 0;
    std::vector<std::string> carKeys; ///< reward cars, in file order
};

/// The rank reward table of the timed event, "gameLevel/EventReward.json" (enciphered):
/// { "reward": [ { "rankMin", "rankMax", "coin", "gem", "carKey": [..] }, .. ] }.
/// Ordered by rankMin; of two elements with the same rankMin the first in the file wins.
class EventRewardLoader : public eng::Service<EventRewardLoader>
{
public:
    static constexpr const char* kFileName = "gameLevel/EventReward.json";

    /// Reads the file and, when it has any bytes, passes its text to `initFromStr`.
    void initFromFile();
    /// Empties the table and fills it from `text`; false when the text is not valid JSON.
    bool initFromStr(const std::string& text);
    /// Parses `text` (comments allowed) and adds its elements; false (nothing added) when it
    /// is not valid JSON. A missing or non-integer member reads as 0, a missing "carKey" as no cars.
    bool readFromString(const std::string& text);

    /// The element whose rankMin is `rank`, else the first (by rankMin) whose range holds
    /// `rank`, else an empty reward (all zero, no cars).
    RankReward getRankReward(int rank) const;

    const std::map<int, RankReward>& getRewards() const { return m_rewards; }

private:
    friend class eng::Service<EventRewardLoader>;
    EventRewardLoader() = default;

    std::map<int, RankReward> m_rewards;
};
