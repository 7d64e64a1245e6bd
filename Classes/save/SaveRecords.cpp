/*
 * Turns save times into fixed-layout bytes and gives access to car levels by property code. Times
 * pass through put32 and get32, so toBlob and fromBlob must agree on byte order and offsets. Level
 * reads and writes share one table of member pointers, so a single entry decides both.
 */
#include "save/SaveRecords.h"

#include "base/Clock.h"
#include "data/GameUtil.h"


namespace
{

void put32(uint8_t* out, int32_t value)
{
    // Shifting the unsigned bits stores the low byte first on any host: 258 becomes 2, 1, 0, 0.
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        out[i] = uint8_t(bits >> (8 * i));
    }
}

int32_t get32(const uint8_t* in)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
    {
        bits |= uint32_t(in[i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

/// The CARINFO field of each property, indexed by property code.
using LevelField = int CarInfo_DB::*;
// Unlike the struct, where downForce follows tire, code 4 here is midAir; reordering entries would
// swap levels between properties.
constexpr std::array<LevelField, kCarPropertyCount> kLevelFields = {
    &CarInfo_DB::power,     &CarInfo_DB::engine,       &CarInfo_DB::suspension, &CarInfo_DB::tire,
    &CarInfo_DB::midAir,    &CarInfo_DB::gravityScale, &CarInfo_DB::downForce,  &CarInfo_DB::weightFactor,
    &CarInfo_DB::fourWD,    &CarInfo_DB::booster,
};

} // namespace

SaveTime SaveTime::now()
{
    const eng::Clock::TimeOfDay time = eng::Clock::now();
    return SaveTime{static_cast<int32_t>(time.seconds), static_cast<int32_t>(time.microseconds)};
}

std::array<uint8_t, 8> SaveTime::toBlob() const
{
    std::array<uint8_t, 8> blob{};
    put32(blob.data(), seconds);
    put32(blob.data() + 4, microseconds);
    return blob;
}

SaveTime SaveTime::fromBlob(const void* blob, int size)
{
    // get32 checks no length, so both 4-byte halves must be known to exist first.
    if (!blob || size != 8)
    {
        return SaveTime{};
    }
    const auto* bytes = static_cast<const uint8_t*>(blob);
    return SaveTime{get32(bytes), get32(bytes + 4)};
}

int CarInfo_DB::getLevel(CarProperty property) const
{
    return this->*kLevelFields[static_cast<size_t>(carPropertyCode(property))];
}

void CarInfo_DB::setLevel(CarProperty property, int level)
{
    this->*kLevelFields[static_cast<size_t>(carPropertyCode(property))] = level;
}

CarLevels CarInfo_DB::getLevels() const
{
    CarLevels levels{};
    for (size_t code = 0; code < levels.size(); ++code)
    {
        levels[code] = this->*kLevelFields[code];
    }
    return levels;
}

Event_DB Event_DB::fresh(const std::string& key)
{
    Event_DB event;
    event.key = key;
    event.countdownNet = 10;
    event.timeLocal = GameUtil::getNowSec();
    // Gives 5, leaving kSettled clear.
    event.flag = kSynced | kRefreshWanted;
    return event;
}
