#pragma once

// Replay files
// ============
// A recorded run: which cars were driven from when, and where every named part of the driven
// car stood eight times a second. Little-endian throughout; a text is an int32 byte length
// and that many bytes, no terminator.
//
//   int32 version (2)            int32 seconds, int32 microseconds (when the run was made)
//   text map key
//   int32 N, N × (text car key, float32 from-time)          the car changes, in race order
//   N × (text car key, int32 M, M × text part name)         the parts of each car
//   int32 S, S × (float32 time, K × record)                 the samples, in time order
//
// A record is uint8 index (of the part's name in its car's part list), float32 x, y (points)
// and float32 angle (degrees, clockwise). K is not stored: it is the number of distinct names
// in the part list of the sample's car, and the records follow the names' sorted order. The
// car of a sample is the number of car changes after the first whose time lies before the
// sample's: the writer counts a change the sample is strictly later than, the reader one it
// is later than or at (the race stamps samples strictly after a change, so both agree).
//
// Files: <map key>.rep is the player's own best run, <map key>_1.rep an opponent's run for a
// head-to-head race, both in the writable folder. The file is outside input (the opponent's
// comes from a server): reading checks every count and length against the bytes there are.

#include "base/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TURVELO
{

/// From race time `time` (s) on, the car `carKey` is driven.
struct CHANGECARTIME
{
    std::string carKey;
    float time = 0.0f;
};

/// The named parts of one car's model (not "ignore"), in the model's order; a name may repeat.
struct CAR_COMPONENTS
{
    std::string carKey;
    std::vector<std::string> names;
};

/// A part's pose: points (80 per metre) and degrees clockwise.
struct POSANGLE
{
    eng::Vec2 position;
    float angle = 0.0f;
};

/// One sample: the race time and every part's pose by name.
struct REP_POS_SEQUENCE
{
    float time = 0.0f;
    std::map<std::string, POSANGLE> poses;
};

class CTurveloRepObj
{
public:
    static constexpr int32_t kVersion = 2;
    /// The index `getComponentIndex` gives for a name the list lacks.
    static constexpr uint8_t kNoIndex = 255;
    /// Bytes of one part record in a sample.
    static constexpr size_t kRecordSize = 13;

    /// Version 2, made now, no map key, no cars, no samples.
    CTurveloRepObj();

    /// Writes the run to the writable folder + `fileName`. The file is replaced whole or not
    /// at all, so a failed write leaves the run that was there. False (logged) when it cannot
    /// be written or when the run is not sound (`serialize`).
    bool write(const std::string& fileName) const;
    /// Reads the file at `path` (a full path). False for a missing file; a file that is there
    /// and does not read (reason logged) is deleted. On failure the object is left empty.
    bool read(const std::string& path);

    /// The file's bytes. False with the reason when a sample holds a part its car lacks, or not
    /// the parts its car has (the reader would lose its place), or there is no part list for
    /// a car change, or a sample falls on a later car's change time (the reader would give it
    /// to that car).
    bool serialize(std::vector<uint8_t>& out, std::string& error) const;
    /// Reads the bytes of a file; false with the reason (the object then empty). Reads nothing
    /// past `size` and reserves no more than the bytes left can hold.
    bool parse(const uint8_t* data, size_t size, std::string& error);

    /// The car keys of the part lists, in order.
    std::vector<std::string> getAllCarKeys() const;
    /// The position of the first `name` in `names`, or kNoIndex (logged) when there is none.
    static uint8_t getComponentIndex(const std::string& name, const std::vector<std::string>& names);
    /// Which car change a sample at `time` belongs to: the changes after the first that lie
    /// before it (`atOrBefore`: also those at it, as the reader counts).
    size_t carIndexAt(float time, bool atOrBefore) const;

    // ---- building a run ----
    void setMapKey(const std::string& mapKey) { m_mapKey = mapKey; }
    void addCarChange(const std::string& carKey, float time) { m_carChanges.push_back({carKey, time}); }
    void addCarComponents(CAR_COMPONENTS components);
    void addSample(REP_POS_SEQUENCE sample);
    void setVersion(int32_t version) { m_version = version; }
    void setCreationTime(int32_t seconds, int32_t microseconds);

    // ---- reading a run ----
    int32_t getVersion() const { return m_version; }
    int32_t getSeconds() const { return m_seconds; }
    int32_t getMicroseconds() const { return m_microseconds; }
    const std::string& getMapKey() const { return m_mapKey; }
    const std::vector<CHANGECARTIME>& getCarChanges() const { return m_carChanges; }
    const std::vector<CAR_COMPONENTS>& getCarComponents() const { return m_carComponents; }
    const std::vector<REP_POS_SEQUENCE>& getSamples() const { return m_samples; }
    /// The time of the last sample (0 without samples).
    float getDuration() const { return m_duration; }
    /// The number of distinct names in each car's part list: the records of its samples.
    const std::vector<size_t>& getDistinctNameCounts() const { return m_distinctNames; }

private:
    void clear();

    int32_t m_version = kVersion;
    int32_t m_seconds = 0;
    int32_t m_microseconds = 0;
    std::string m_mapKey;
    std::vector<CHANGECARTIME> m_carChanges;
    std::vector<CAR_COMPONENTS> m_carComponents;
    std::vector<REP_POS_SEQUENCE> m_samples;
    float m_duration = 0.0f;
    std::vector<size_t> m_distinctNames;
};

} // namespace TURVELO
