/*
 * Turns the rank reward JSON into a map keyed by the first rank of each range, and looks up what a
 * rank earns. `initFromFile` hands the text to `initFromStr`, which empties the map and lets
 * `readFromString` add to it; unusable members are logged and replaced by defaults rather than
 * failing the load. Lookups read that map, so before a load they give an empty reward.
 */
#include "data/EventRewardLoader.h"

#include "base/Log.h"
#include "data/GameUtil.h"

#include <json/json.h>

#include <memory>

namespace
{
/// The integer member `key` of `element`; 0 when it is missing or holds no integer (jsoncpp
/// would throw on converting, say, a text).
int intMember(const Json::Value& element, const char* key)
{
    const Json::Value& value = element[key];
    if (value.isNull())
    {
        return 0;
    }
    // A real within int range and a boolean convert too: 2.7 gives 2, true gives 1.
    if (!value.isConvertibleTo(Json::intValue))
    {
        eng::log("EventReward: \"%s\" is not an integer, read as 0", key);
        return 0;
    }
    return value.asInt();
}

std::vector<std::string> carKeysOf(const Json::Value& element)
{
    std::vector<std::string> keys;
    const Json::Value& list = element["carKey"];
    if (list.isNull())
    {
        return keys;
    }
    if (!list.isArray())
    {
        eng::log("EventReward: \"carKey\" is not an array, no cars");
        return keys;
    }
    for (const Json::Value& key : list)
    {
        if (key.isConvertibleTo(Json::stringValue))
        {
            keys.push_back(key.asString());
        }
        else
        {
            eng::log("EventReward: a car key is not a text, skipped");
        }
    }
    return keys;
}
} // namespace

void EventRewardLoader::initFromFile()
{
    const std::string text = GameUtil::readDataText(kFileName, true);
    if (text.empty())
    {
        eng::log("%s: no rank rewards (file missing or empty)", kFileName);
        m_rewards.clear();
        return;
    }
    initFromStr(text);
}

bool EventRewardLoader::initFromStr(const std::string& text)
{
    m_rewards.clear();
    return readFromString(text);
}

bool EventRewardLoader::readFromString(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
    {
        eng::log("EventReward: not valid JSON: %s", errors.c_str());
        return false;
    }
    // `isObject` comes first because jsoncpp's lookup by name fails on an array or a text. Valid
    // JSON without the list adds nothing and still returns true.
    if (!root.isObject() || !root["reward"].isArray())
    {
        eng::log("EventReward: no \"reward\" array");
        return true;
    }
    const Json::Value& list = root["reward"];
    // A null element ends the list, whereas another non-object is passed over: [a, null, b] gives
    // a alone.
    for (Json::ArrayIndex n = 0; n < list.size() && !list[n].isNull(); ++n)
    {
        const Json::Value& element = list[n];
        if (!element.isObject())
        {
            eng::log("EventReward: reward %u is not an object, skipped", n);
            continue;
        }
        RankReward reward;
        reward.rankMin = intMember(element, "rankMin");
        reward.rankMax = intMember(element, "rankMax");
        reward.coin = intMember(element, "coin");
        reward.gem = intMember(element, "gem");
        reward.carKeys = carKeysOf(element);
        m_rewards.emplace(reward.rankMin, std::move(reward));
    }
    return true;
}

RankReward EventRewardLoader::getRankReward(int rank) const
{
    // `rankMax` is not looked at here, so an element with just a `rankMin` of 3 still pays rank 3.
    if (const auto exact = m_rewards.find(rank); exact != m_rewards.end())
    {
        return exact->second;
    }
    // Overlaps go to the lowest `rankMin`: with 1-10 and 5-20, rank 7 gets 1-10, but rank 5 the
    // exact match above.
    for (const auto& [rankMin, reward] : m_rewards)
    {
        if (rankMin <= rank && rank <= reward.rankMax)
        {
            return reward;
        }
    }
    return RankReward();
}
