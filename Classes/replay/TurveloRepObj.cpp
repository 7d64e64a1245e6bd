/*
 * Holds a recorded run in memory and turns it into bytes and back. Samples do not name their car:
 * both directions work it out from the sample's time and the list of car changes, then use that
 * car's part list to swap part names for one-byte indices. Car changes and part lists therefore
 * run in parallel, and a sample carries no record count, since the reader derives it from the part
 * list. serialize refuses a run that would not read back the same way, and parse leaves the run
 * empty when any value does not fit.
 */
#include "replay/TurveloRepObj.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

namespace TURVELO
{
namespace
{

/// The version of the first format, whose files are dropped.
constexpr int32_t kOldVersion = 1;
/// Bytes the smallest entry of each list takes in a file: a car change (empty key, time),
/// a part list (empty key, no names), a name (empty), a sample (time, no records).
constexpr size_t kMinCarChange = 8;
constexpr size_t kMinComponents = 8;
constexpr size_t kMinName = 4;
constexpr size_t kMinSample = 4;

// Appends values to a byte list it does not own, lowest byte first whatever the machine's own
// order, to match ByteReader.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void u8(uint8_t value) { m_out.push_back(value); }
    void u32(uint32_t value)
    {
        // The lowest byte goes first: 0x01020304 is written as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<uint8_t>(value >> shift));
    }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    // The float's bits are kept as they are, so a finite value reads back exactly, with no
    // rounding.
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    void text(const std::string& value)
    {
        // The length goes before the characters, with no terminator: "abc" takes 7 bytes.
        i32(static_cast<int32_t>(value.size()));
        m_out.insert(m_out.end(), value.begin(), value.end());
    }

private:
    std::vector<uint8_t>& m_out;
};

/// Takes values off the loaded bytes; every read fails, taking nothing, when too few are left.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    size_t left() const { return m_left; }

    bool u8(uint8_t& value)
    {
        if (m_left < 1)
            return false;
        value = *m_data;
        skip(1);
        return true;
    }
    bool u32(uint32_t& value)
    {
        if (m_left < 4)
            return false;
        // Each byte is widened before its shift, so the top one cannot run into the sign of an
        // int.
        value = static_cast<uint32_t>(m_data[0]) | static_cast<uint32_t>(m_data[1]) << 8 |
                static_cast<uint32_t>(m_data[2]) << 16 | static_cast<uint32_t>(m_data[3]) << 24;
        skip(4);
        return true;
    }
    bool i32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!u32(bits))
            return false;
        value = static_cast<int32_t>(bits);
        return true;
    }
    /// A finite float: a NaN or an infinity would carry on into the ghost's drawing.
    bool f32(float& value)
    {
        uint32_t bits = 0;
        if (!u32(bits))
            return false;
        value = std::bit_cast<float>(bits);
        return std::isfinite(value);
    }
    bool text(std::string& value)
    {
        int32_t length = 0;
        // The length is checked against the bytes left before anything is copied, so a damaged
        // length cannot cause a huge allocation or a read past the end.
        if (!i32(length) || length < 0 || static_cast<size_t>(length) > m_left)
            return false;
        value.assign(reinterpret_cast<const char*>(m_data), static_cast<size_t>(length));
        skip(static_cast<size_t>(length));
        return true;
    }
    /// A count of entries of at least `minBytes` each: not negative, and no more than the bytes
    /// left can hold, so nothing is reserved for entries that are not there.
    bool count(size_t minBytes, size_t& value)
    {
        int32_t n = 0;
        // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100
        // bytes left and entries of at least 8, a count of 12 passes and 13 fails.
        if (!i32(n) || n < 0 || static_cast<size_t>(n) > m_left / minBytes)
            return false;
        value = static_cast<size_t>(n);
        return true;
    }

private:
    void skip(size_t n)
    {
        m_data += n;
        m_left -= n;
    }

    const uint8_t* m_data;
    size_t m_left;
};

// A part list may repeat a name, but a sample keeps one pose per name, so the number of records
// follows from the distinct names: body, wheel, wheel gives 2.
size_t distinctNames(const std::vector<std::string>& names)
{
    return std::set<std::string>(names.begin(), names.end()).size();
}

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& error, std::string reason)
{
    error = std::move(reason);
    return false;
}

} // namespace

// Stamps a new run with the current time, split into whole seconds and the remaining microseconds:
// 5.25 s becomes 5 and 250000. Reading a file replaces both.
CTurveloRepObj::CTurveloRepObj()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    m_seconds = static_cast<int32_t>(seconds.count());
    m_microseconds = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - seconds).count());
}

void CTurveloRepObj::setCreationTime(int32_t seconds, int32_t microseconds)
{
    m_seconds = seconds;
    m_microseconds = microseconds;
}

void CTurveloRepObj::addCarComponents(CAR_COMPONENTS components)
{
    // The count is kept at the same index as its list, so parse need not build a set for every
    // sample. Counted before the move, which empties the names.
    m_distinctNames.push_back(distinctNames(components.names));
    m_carComponents.push_back(std::move(components));
}

void CTurveloRepObj::addSample(REP_POS_SEQUENCE sample)
{
    // The duration is the time of the sample added last, not the largest, so samples have to be
    // added in order of time.
    m_duration = sample.time;
    m_samples.push_back(std::move(sample));
}

// Empties the run but leaves the version and creation time as they are.
void CTurveloRepObj::clear()
{
    m_mapKey.clear();
    m_carChanges.clear();
    m_carComponents.clear();
    m_samples.clear();
    m_duration = 0.0f;
    m_distinctNames.clear();
}

std::vector<std::string> CTurveloRepObj::getAllCarKeys() const
{
    // One key per part list, in order; a car with two lists appears twice.
    std::vector<std::string> keys;
    keys.reserve(m_carComponents.size());
    for (const CAR_COMPONENTS& car : m_carComponents)
        keys.push_back(car.carKey);
    return keys;
}

uint8_t CTurveloRepObj::getComponentIndex(const std::string& name, const std::vector<std::string>& names)
{
    // Finds the first match, so a repeated name has one index. kNoIndex itself is refused as a
    // position, because callers could not tell it from a failure.
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end() || found - names.begin() >= kNoIndex)
    {
        eng::log("getComponentIndex -- error");
        return kNoIndex;
    }
    return static_cast<uint8_t>(found - names.begin());
}

size_t CTurveloRepObj::carIndexAt(float time, bool atOrBefore) const
{
    // Counts the changes passed after the first, whose own time is not looked at: anything earlier
    // still belongs to car 0. This gives the right car only if changes are in order of time. With
    // changes at 0, 10 and 20, time 15 gives 1. Time 10 gives 0, or 1 with atOrBefore. The result
    // stays below the number of changes, except that it is 0 when there are none.
    size_t car = 0;
    for (size_t j = 1; j < m_carChanges.size(); ++j)
    {
        const float change = m_carChanges[j].time;
        if (time > change || (atOrBefore && time == change))
            ++car;
    }
    return car;
}

// ---- writing ----

bool CTurveloRepObj::serialize(std::vector<uint8_t>& out, std::string& error) const
{
    // Part list c belongs to car change c, so each change needs one. Lists beyond the last change
    // are not written.
    const size_t cars = m_carChanges.size();
    if (m_carComponents.size() < cars)
        return fail(error, "a car change has no part list");
    // A failure further down leaves part of a run in the output, so it is usable only when true is
    // returned.
    out.clear();
    ByteWriter writer(out);
    writer.i32(m_version);
    writer.i32(m_seconds);
    writer.i32(m_microseconds);
    writer.text(m_mapKey);
    writer.i32(static_cast<int32_t>(cars));
    for (const CHANGECARTIME& change : m_carChanges)
    {
        writer.text(change.carKey);
        writer.f32(change.time);
    }
    for (size_t c = 0; c < cars; ++c)
    {
        writer.text(m_carComponents[c].carKey);
        writer.i32(static_cast<int32_t>(m_carComponents[c].names.size()));
        for (const std::string& name : m_carComponents[c].names)
            writer.text(name);
    }
    writer.i32(static_cast<int32_t>(m_samples.size()));
    for (const REP_POS_SEQUENCE& sample : m_samples)
    {
        writer.f32(sample.time);
        const size_t c = carIndexAt(sample.time, false);
        // Possible only when the run has samples but no car change.
        if (c >= cars)
            return fail(error, "a sample comes before any car");
        // The reader counts a change at the sample's exact time as already made, while the line
        // above does not. With a change at 10 s, a sample at 10 s would be written with car 0's
        // parts and read with car 1's, so such a tie is refused.
        if (carIndexAt(sample.time, true) != c)
            return fail(error, "the sample at " + std::to_string(sample.time) +
                                   " s falls on a car change: it would read as the next car's");
        const std::vector<std::string>& names = m_carComponents[c].names;
        // The reader takes as many records as the car has distinct names, no more, no fewer.
        if (sample.poses.size() != distinctNames(names))
            return fail(error, "the sample at " + std::to_string(sample.time) + " s holds " +
                                   std::to_string(sample.poses.size()) + " parts, its car " +
                                   std::to_string(distinctNames(names)));
        for (const auto& [name, pose] : sample.poses)
        {
            // The index is a place in the full list, repeats included: in body, wheel, wheel, lamp
            // the lamp is 3, although the sample holds three records.
            const uint8_t index = getComponentIndex(name, names);
            if (index == kNoIndex)
                return fail(error, "the sample at " + std::to_string(sample.time) + " s holds the part '" + name +
                                       "' its car lacks");
            writer.u8(index);
            writer.f32(pose.position.x);
            writer.f32(pose.position.y);
            writer.f32(pose.angle);
        }
    }
    return true;
}

bool CTurveloRepObj::write(const std::string& fileName) const
{
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + fileName;
    std::vector<uint8_t> bytes;
    std::string error;
    // The run is turned into bytes in memory first, so one that cannot be written leaves the file
    // on disk untouched.
    if (!serialize(bytes, error))
    {
        eng::log("replay %s not written: %s", fileName.c_str(), error.c_str());
        return false;
    }
    if (!eng::FileUtils::writeFileAtomically(path, bytes.data(), bytes.size()))
    {
        eng::log("Could not open file %s for writing.", fileName.c_str());
        return false;
    }
    return true;
}

// ---- reading ----

bool CTurveloRepObj::parse(const uint8_t* data, size_t size, std::string& error)
{
    // Whatever the object held goes first, so a second parse cannot add to an earlier run.
    clear();
    ByteReader in(data, size);
    // Each failure below leaves through here, so no half-read run remains. The reason is set after
    // the clearing and reaches the caller through error.
    const auto bad = [&](std::string reason) {
        clear();
        return fail(error, std::move(reason));
    };
    if (!in.i32(m_version))
        return bad("no version");
    if (m_version == kOldVersion)
        return bad("version 1 replays are no longer read");
    if (!in.i32(m_seconds) || !in.i32(m_microseconds) || !in.text(m_mapKey))
        return bad("the header is cut short");

    size_t cars = 0;
    // The count is checked before the resize below, so a damaged one cannot ask for more entries
    // than the bytes could hold.
    if (!in.count(kMinCarChange, cars))
        return bad("the car-change count does not fit the file");
    m_carChanges.resize(cars);
    for (CHANGECARTIME& change : m_carChanges)
    {
        if (!in.text(change.carKey) || !in.f32(change.time))
            return bad("a car change is cut short or not a number");
    }
    // The part lists have no count of their own: there is one for each car change, so the number
    // is tested against the bytes left here.
    if (cars > in.left() / kMinComponents)
        return bad("the part lists do not fit the file");
    for (size_t c = 0; c < cars; ++c)
    {
        CAR_COMPONENTS car;
        size_t names = 0;
        if (!in.text(car.carKey) || !in.count(kMinName, names))
            return bad("a part list is cut short");
        car.names.resize(names);
        for (std::string& name : car.names)
        {
            if (!in.text(name))
                return bad("a part name is cut short");
        }
        addCarComponents(std::move(car));
    }

    size_t samples = 0;
    if (!in.count(kMinSample, samples))
        return bad("the sample count does not fit the file");
    m_samples.reserve(samples);
    for (size_t s = 0; s < samples; ++s)
    {
        REP_POS_SEQUENCE sample;
        if (!in.f32(sample.time))
            return bad("sample " + std::to_string(s) + " is cut short");
        // Changes at the sample's own time count as made; serialize refuses samples where that
        // would matter.
        const size_t c = carIndexAt(sample.time, true);
        if (c >= cars)
            return bad("sample " + std::to_string(s) + " belongs to no car");
        const std::vector<std::string>& names = m_carComponents[c].names;
        const size_t records = m_distinctNames[c];
        // Tests all of the sample's records at once, by division as in count. A car without parts
        // has 0 records and its samples hold only a time.
        if (in.left() / kRecordSize < records)
            return bad("sample " + std::to_string(s) + " is cut short");
        for (size_t r = 0; r < records; ++r)
        {
            uint8_t index = 0;
            POSANGLE pose;
            // The result can go unused because the test above has already made sure the bytes are
            // there. The floats are still tested, since they may be present and not finite.
            in.u8(index);
            if (!in.f32(pose.position.x) || !in.f32(pose.position.y) || !in.f32(pose.angle))
                return bad("sample " + std::to_string(s) + " holds a pose that is not a number");
            // Checked against the full list, not the distinct count, as indices are places in the
            // full list.
            if (index >= names.size())
                return bad("sample " + std::to_string(s) + " names part " + std::to_string(index) + " of " +
                           std::to_string(names.size()));
            // Stored by name, so a pose can be matched to a picture's part without knowing the
            // list's order.
            sample.poses[names[index]] = pose;
        }
        addSample(std::move(sample));
    }
    return true;
}

bool CTurveloRepObj::read(const std::string& path)
{
    std::error_code ec;
    // A missing file, such as a map with no saved run yet, gives an empty run and false without a
    // log line. The error code keeps the file calls here from throwing.
    if (!std::filesystem::is_regular_file(path, ec))
    {
        clear();
        return false;
    }
    const std::vector<uint8_t> bytes = eng::FileUtils::getInstance()->getFileData(path, "rb");
    std::string error;
    if (parse(bytes.data(), bytes.size(), error))
        return true;
    eng::log("read repFile error! -- %s: %s", path.c_str(), error.c_str());
    // A file that does not parse is deleted, so the next read finds none. Callers that must keep
    // the file load the bytes themselves and call parse.
    std::filesystem::remove(path, ec);
    return false;
}

} // namespace TURVELO
