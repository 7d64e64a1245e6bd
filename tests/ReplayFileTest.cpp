// The replay file: its bytes, a run read back field for field, the car a sample belongs to,
// writes that must not replace the best run, and files that must not read.

#include "platform/FileUtils.h"
#include "replay/TurveloRepObj.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <string>
#include <vector>

using TURVELO::CAR_COMPONENTS;
using TURVELO::CTurveloRepObj;
using TURVELO::POSANGLE;
using TURVELO::REP_POS_SEQUENCE;

namespace
{

/// Builds file bytes by hand, as another writer would.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& i32(int32_t v)
    {
        // Least significant byte goes first, so 250000 (0x0003D090) becomes 90 D0 03 00. The cast
        // to unsigned comes before the shift, so a negative value keeps its two's complement bits:
        // -1 becomes four FF bytes.
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
        return *this;
    }
    // Stores the float's bit pattern, not a rounded value: 0.25f is 0x3E800000 and goes out as 00
    // 00 80 3E.
    Bytes& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    // A length in bytes, then the characters with no terminator: "m" is 01 00 00 00 6D, and an
    // empty string is four zero bytes.
    Bytes& text(const std::string& s)
    {
        i32(static_cast<int32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // One posed part takes 13 bytes with no padding: the part's index in its car's list, then x, y
    // and angle as floats.
    Bytes& record(uint8_t index, float x, float y, float angle) { return u8(index).f32(x).f32(y).f32(angle); }
};

/// A file of one car with the parts "carBody" and "wheel1" and `samples` samples; a header
/// the tests then extend or break.
Bytes oneCarHeader(int32_t version = 2)
{
    Bytes b;
    // Version, creation seconds, microseconds and map key.
    b.i32(version).i32(100).i32(7).text("challenge1");
    // One car change: the count, then the car's key and the race time it takes over.
    b.i32(1).text("newcar4").f32(0.0f);
    // The car's part list: key, number of names, names. The lists carry no count of their own, as
    // there is one for each car change. The header stops before the sample count, so a test has to
    // append that first.
    b.text("newcar4").i32(2).text("carBody").text("wheel1");
    return b;
}

// The poses sit in a map ordered by name, so the order in which a test writes them has no effect
// on the result.
REP_POS_SEQUENCE sample(float time, std::map<std::string, POSANGLE> poses)
{
    REP_POS_SEQUENCE s;
    s.time = time;
    s.poses = std::move(poses);
    return s;
}

/// Two cars, the second from 12.5 s; the first has two bodies named "door".
CTurveloRepObj relayRun()
{
    // The change at 12.5 s falls between the samples at 12.375 and 12.625 s, so writer and reader
    // agree on each sample's car. The times are sums of powers of two and therefore exact as
    // floats, which lets the tests compare them with plain equality.
    CTurveloRepObj run;
    run.setCreationTime(1700000000, 250000);
    run.setMapKey("challenge3");
    run.addCarChange("newcar4", 0.0f);
    run.addCarChange("newcar7", 12.5f);
    // Four names but three distinct ones. A sample can hold only one "door" pose, so this car's
    // samples have three poses.
    run.addCarComponents({"newcar4", {"carBody", "door", "wheel1", "door"}});
    run.addCarComponents({"newcar7", {"carBody", "wheel2"}});
    run.addSample(sample(0.125f, {{"carBody", {{80, 160}, 0}}, {"door", {{81, 161}, 1}}, {"wheel1", {{70, 150}, -20}}}));
    run.addSample(sample(12.375f, {{"carBody", {{900, 170}, 10}}, {"door", {{901, 171}, 11}}, {"wheel1", {{890, 160}, 5}}}));
    run.addSample(sample(12.625f, {{"carBody", {{910, 171}, -3.5f}}, {"wheel2", {{920, 150}, 170}}}));
    return run;
}

// The sizes are asserted before the loops index into `got`, so a shorter run fails instead of
// being read out of range. A failed ASSERT here returns from this helper only; the calling test
// carries on.
void expectSameRun(const CTurveloRepObj& got, const CTurveloRepObj& want)
{
    EXPECT_EQ(got.getVersion(), want.getVersion());
    EXPECT_EQ(got.getSeconds(), want.getSeconds());
    EXPECT_EQ(got.getMicroseconds(), want.getMicroseconds());
    EXPECT_EQ(got.getMapKey(), want.getMapKey());
    ASSERT_EQ(got.getCarChanges().size(), want.getCarChanges().size());
    for (size_t i = 0; i < want.getCarChanges().size(); ++i)
    {
        EXPECT_EQ(got.getCarChanges()[i].carKey, want.getCarChanges()[i].carKey);
        EXPECT_EQ(got.getCarChanges()[i].time, want.getCarChanges()[i].time);
    }
    ASSERT_EQ(got.getCarComponents().size(), want.getCarComponents().size());
    for (size_t i = 0; i < want.getCarComponents().size(); ++i)
    {
        EXPECT_EQ(got.getCarComponents()[i].carKey, want.getCarComponents()[i].carKey);
        EXPECT_EQ(got.getCarComponents()[i].names, want.getCarComponents()[i].names);
    }
    EXPECT_EQ(got.getDistinctNameCounts(), want.getDistinctNameCounts());
    ASSERT_EQ(got.getSamples().size(), want.getSamples().size());
    for (size_t i = 0; i < want.getSamples().size(); ++i)
    {
        const REP_POS_SEQUENCE& g = got.getSamples()[i];
        const REP_POS_SEQUENCE& w = want.getSamples()[i];
        EXPECT_EQ(g.time, w.time);
        ASSERT_EQ(g.poses.size(), w.poses.size()) << "sample " << i;
        for (const auto& [name, pose] : w.poses)
        {
            // Checked before at(), which would throw on a missing name.
            ASSERT_EQ(g.poses.count(name), 1u) << name;
            EXPECT_EQ(g.poses.at(name).position, pose.position) << name;
            EXPECT_EQ(g.poses.at(name).angle, pose.angle) << name;
        }
    }
    EXPECT_EQ(got.getDuration(), want.getDuration());
}

class ReplayFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // FileUtils is one shared instance, so the old setting is kept for TearDown to put back;
        // otherwise later tests would go on using this test's folder. In these tests write() gets
        // a bare name that lands in the writable folder, while read() gets a full path.
        m_savedWritable = eng::FileUtils::getInstance()->getWritablePathSetting();
        eng::FileUtils::getInstance()->setWritablePath(m_dir.string());
    }
    void TearDown() override { eng::FileUtils::getInstance()->setWritablePath(m_savedWritable); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    /// Reads `bytes` stored as a file; the file is gone afterwards unless the read worked.
    bool readStored(const std::vector<uint8_t>& bytes, CTurveloRepObj& run, const std::string& name = "x.rep")
    {
        testsupport::writeFile(m_dir / name, bytes);
        const bool read = run.read(path(name));
        // Ties the file's fate to the result in both directions: a good file must survive the read
        // and a bad one must be gone. Each test that goes through readStored checks this as well.
        EXPECT_EQ(std::filesystem::exists(m_dir / name), read) << "a file that does not read is deleted";
        return read;
    }

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
    std::string m_savedWritable;
};

} // namespace

TEST_F(ReplayFileTest, ANewRunIsVersionTwoMadeNowAndEmpty)
{
    const auto before = std::chrono::system_clock::now();
    const CTurveloRepObj run;
    EXPECT_EQ(run.getVersion(), 2);
    // Whole seconds are compared, and the clock may pass a second boundary between the two
    // readings, hence the tolerance of 2.
    EXPECT_NEAR(run.getSeconds(), std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count(), 2);
    EXPECT_GE(run.getMicroseconds(), 0);
    EXPECT_LT(run.getMicroseconds(), 1000000);
    EXPECT_TRUE(run.getMapKey().empty());
    EXPECT_TRUE(run.getCarChanges().empty() && run.getSamples().empty());
}

TEST_F(ReplayFileTest, TheBytesAreTheDocumentedLayout)
{
    CTurveloRepObj run;
    run.setCreationTime(100, 7);
    run.setMapKey("challenge1");
    run.addCarChange("newcar4", 0.0f);
    run.addCarComponents({"newcar4", {"carBody", "wheel1"}});
    // Records follow the names' order, each with its name's place in the part list.
    run.addSample(sample(0.25f, {{"wheel1", {{3.0f, 4.0f}, -90.0f}}, {"carBody", {{1.0f, 2.0f}, 45.0f}}}));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(run.serialize(bytes, error)) << error;

    // The header helper holds the same time, map key, car and parts as set above, so only the
    // samples are added. That is 81 header bytes, 4 for the count, 4 for the time and two records
    // of 13, 115 in total.
    Bytes want = oneCarHeader();
    want.i32(1).f32(0.25f).record(0, 1.0f, 2.0f, 45.0f).record(1, 3.0f, 4.0f, -90.0f);
    EXPECT_EQ(bytes, want.data);
    // Little-endian: the version's first byte is 2.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[3], 0);
}

TEST_F(ReplayFileTest, AWrittenRunReadsBackFieldForField)
{
    for (const std::string mapKey : {"challenge3", ""})
    {
        CTurveloRepObj run = relayRun();
        // The second pass writes over the file of the first, so this also covers replacing an
        // existing run.
        run.setMapKey(mapKey); // an empty key is a length of 0
        ASSERT_TRUE(run.write("relay.rep")) << mapKey;
        CTurveloRepObj back;
        ASSERT_TRUE(back.read(path("relay.rep"))) << mapKey;
        expectSameRun(back, run);
        // The duration is the time of the last sample.
        EXPECT_EQ(back.getDuration(), 12.625f);
        EXPECT_EQ(back.getAllCarKeys(), (std::vector<std::string>{"newcar4", "newcar7"}));
        EXPECT_EQ(back.getDistinctNameCounts(), (std::vector<size_t>{3, 2})) << "'door' twice counts once";
    }
}

TEST_F(ReplayFileTest, TheWriterAndTheReaderPlaceASampleAtTheChangeTimeDifferently)
{
    // Strictly after the change for the writer: a sample at 12.5 s is the first car's.
    const CTurveloRepObj run = relayRun();
    struct Case
    {
        float time;
        // True takes a change whose time is at or before the sample's, the reader's rule; false
        // wants the change strictly earlier, the writer's. At 12.5 s the first gives car 1 and the
        // second car 0.
        bool atOrBefore;
        size_t car;
    };
    for (const Case& c : {Case{0.0f, false, 0}, {12.4f, false, 0}, {12.5f, false, 0}, {12.5f, true, 1},
                          {12.51f, false, 1}, {99.0f, true, 1}})
        EXPECT_EQ(run.carIndexAt(c.time, c.atOrBefore), c.car) << c.time << (c.atOrBefore ? " reading" : " writing");

    // So a file another writer stamped at exactly the change reads the sample as the second car's.
    Bytes b;
    b.i32(2).i32(0).i32(0).text("m");
    b.i32(2).text("a").f32(0.0f).text("b").f32(12.5f);
    b.text("a").i32(1).text("pa");
    b.text("b").i32(2).text("pb").text("qb");
    // The records come in reverse order, so the index byte and not the position must pick the
    // part: index 1 is "qb" with (5, 6), index 0 is "pb" with angle 3. Car "a" has a single part,
    // so index 1 would name nothing there.
    b.i32(1).f32(12.5f).record(1, 5, 6, 7).record(0, 1, 2, 3);
    CTurveloRepObj back;
    ASSERT_TRUE(readStored(b.data, back));
    const REP_POS_SEQUENCE& s = back.getSamples().at(0);
    EXPECT_EQ(s.poses.size(), 2u);
    EXPECT_EQ(s.poses.at("qb").position, eng::Vec2(5, 6));
    EXPECT_EQ(s.poses.at("pb").angle, 3.0f);
}

TEST_F(ReplayFileTest, ARecordNamingAPartTwiceKeepsTheLaterPose)
{
    Bytes b = oneCarHeader();
    // Two records, as many as the car has parts, but both with index 0. The file still reads, and
    // the sample ends up with one pose and none for "wheel1".
    b.i32(1).f32(1.0f).record(0, 1, 1, 1).record(0, 2, 2, 2);
    CTurveloRepObj run;
    ASSERT_TRUE(readStored(b.data, run));
    ASSERT_EQ(run.getSamples().at(0).poses.size(), 1u);
    EXPECT_EQ(run.getSamples()[0].poses.at("carBody").position, eng::Vec2(2, 2));
}

TEST_F(ReplayFileTest, TheFirstOfRepeatedNamesGivesTheIndex)
{
    const std::vector<std::string> names = {"carBody", "door", "wheel1", "door"};
    // "door" stands at 1 and 3, and the search stops at 1.
    EXPECT_EQ(CTurveloRepObj::getComponentIndex("door", names), 1);
    EXPECT_EQ(CTurveloRepObj::getComponentIndex("wheel1", names), 2);
    EXPECT_EQ(CTurveloRepObj::getComponentIndex("roof", names), CTurveloRepObj::kNoIndex);
    EXPECT_TRUE(m_log.saw("getComponentIndex -- error"));
}

TEST_F(ReplayFileTest, AWriteThatFailsLeavesTheBestRunInPlace)
{
    const CTurveloRepObj best = relayRun();
    ASSERT_TRUE(best.write("challenge3.rep"));
    // The bytes are taken once before the failing writes, so a partial or changed file shows up
    // after each of them.
    const std::vector<uint8_t> saved = testsupport::readBytes(m_dir / "challenge3.rep");

    struct Case
    {
        const char* name;
        CTurveloRepObj run;
    };
    std::vector<Case> cases;
    {
        CTurveloRepObj run = relayRun();
        // Two poses, the number newcar7 needs, so the count is right and only the name "roof" is
        // wrong.
        run.addSample(sample(13.0f, {{"carBody", {}}, {"roof", {}}}));
        cases.push_back({"a part its car lacks", run});
    }
    {
        CTurveloRepObj run = relayRun();
        // The name is right here, but newcar7 needs two poses and gets one.
        run.addSample(sample(13.0f, {{"carBody", {}}}));
        cases.push_back({"fewer parts than its car has", run});
    }
    {
        CTurveloRepObj run = relayRun();
        // Three changes now stand against two part lists.
        run.addCarChange("newcar9", 20.0f);
        cases.push_back({"a car change without a part list", run});
    }
    {
        // The reader would count the change and take the second car's parts.
        CTurveloRepObj run = relayRun();
        // The last sample is at 12.625 s too. The writer's strict rule leaves it with newcar7 and
        // two records, while a reader would give it to this third car, which has three distinct
        // parts.
        run.addCarChange("newcar4", 12.625f);
        run.addCarComponents({"newcar4", {"carBody", "door", "wheel1", "door"}});
        cases.push_back({"a sample at a later car's change time", run});
    }
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.run.write("challenge3.rep")) << c.name;
        EXPECT_EQ(testsupport::readBytes(m_dir / "challenge3.rep"), saved) << c.name;
    }
    // A folder that cannot take the file: the write fails, nothing is left behind.
    std::filesystem::create_directory(m_dir / "blocked.rep");
    EXPECT_FALSE(best.write("blocked.rep"));
    EXPECT_TRUE(m_log.saw("Could not open file blocked.rep for writing."));
    // The two entries are challenge3.rep and blocked.rep; the empty braces stand for the end
    // iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 2) << "no temporary file stays";
}

TEST_F(ReplayFileTest, DefectiveFilesFailAndAreDeleted)
{
    // Takes the header by value and returns a copy, as the deduced return type drops the reference
    // that i32 gives. Each case can therefore extend its own bytes.
    const auto withSamples = [](Bytes b, int32_t count) { return b.i32(count); };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Most cases break one thing in an otherwise plausible file. With two parts the valid indexes
    // are 0 and 1, so 2 is the first bad one, and a sample needs two records, so one is too few.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"version 1", Bytes().i32(1).i32(0).i32(0).text("m").i32(0).i32(0).data},
        {"a map key longer than the file", Bytes().i32(2).i32(0).i32(0).i32(1000).data},
        {"a negative text length", Bytes().i32(2).i32(0).i32(0).i32(-1).data},
        {"a car-change count far beyond the file", Bytes().i32(2).i32(0).i32(0).text("m").i32(0x7fffffff).data},
        {"a negative car-change count", Bytes().i32(2).i32(0).i32(0).text("m").i32(-3).data},
        {"a part count far beyond the file",
         Bytes().i32(2).i32(0).i32(0).text("m").i32(1).text("a").f32(0).text("a").i32(50000000).data},
        {"a sample count far beyond the file", withSamples(oneCarHeader(), 0x40000000).data},
        {"a part index out of range", withSamples(oneCarHeader(), 1).f32(1).record(0, 1, 1, 1).record(2, 1, 1, 1).data},
        {"a sample short of its records", withSamples(oneCarHeader(), 1).f32(1).record(0, 1, 1, 1).data},
        {"a pose that is not a number",
         withSamples(oneCarHeader(), 1).f32(1).record(0, 1, 1, 1).record(1, std::nanf(""), 1, 1).data},
        {"an infinite sample time", withSamples(oneCarHeader(), 1).f32(INFINITY).record(0, 1, 1, 1).record(1, 1, 1, 1).data},
        {"samples but no car", Bytes().i32(2).i32(0).i32(0).text("m").i32(0).i32(1).f32(1).data},
    };
    for (const Case& c : cases)
    {
        CTurveloRepObj run;
        EXPECT_FALSE(readStored(c.bytes, run)) << c.name;
        // Several cases fail only after the car change has been parsed, so this shows that what
        // was already read is not left in the run.
        EXPECT_TRUE(run.getSamples().empty() && run.getCarChanges().empty()) << c.name << ": left empty";
    }
    EXPECT_TRUE(m_log.saw("read repFile error!"));
}

TEST_F(ReplayFileTest, EveryCutOfASoundFileFails)
{
    std::vector<uint8_t> whole;
    std::string error;
    ASSERT_TRUE(relayRun().serialize(whole, error)) << error;
    // Runs from no bytes up to one byte short, calling parse directly so that no file is needed.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        // Exactly the bytes kept, so a read past them is a fault the sanitizers see.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        CTurveloRepObj run;
        EXPECT_FALSE(run.parse(cut.data(), cut.size(), error)) << length << " of " << whole.size() << " bytes";
    }
    CTurveloRepObj run;
    // The uncut bytes must parse, or the failures above would prove nothing about cutting.
    EXPECT_TRUE(run.parse(whole.data(), whole.size(), error)) << error;
}

TEST_F(ReplayFileTest, OtherVersionsReadWithTheSameLayout)
{
    Bytes b = oneCarHeader(3);
    b.i32(1).f32(1.0f).record(0, 1, 1, 1).record(1, 2, 2, 2);
    CTurveloRepObj run;
    ASSERT_TRUE(readStored(b.data, run));
    // The version is kept as read and not turned into 2.
    EXPECT_EQ(run.getVersion(), 3);
    EXPECT_EQ(run.getSamples().size(), 1u);
}

TEST_F(ReplayFileTest, RandomBytesDoNotRead)
{
    // A fixed seed gives the same 200 inputs on each run, so a failing index can be reproduced.
    std::mt19937 random(12345);
    for (int i = 0; i < 200; ++i)
    {
        std::vector<uint8_t> bytes(random() % 300);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        // The length may come out as 0 to 299; at least 4 bytes are needed for the version written
        // below.
        bytes.resize(std::max<size_t>(bytes.size(), 4));
        bytes[0] = 2; // past the version, into the counts
        bytes[1] = bytes[2] = bytes[3] = 0;
        CTurveloRepObj run;
        std::string error;
        EXPECT_FALSE(run.parse(bytes.data(), bytes.size(), error)) << i;
    }
}

TEST_F(ReplayFileTest, AMissingFileIsNoRun)
{
    CTurveloRepObj run;
    EXPECT_FALSE(run.read(path("none.rep")));
    // A missing ghost is an ordinary case, as before a first best run, so it must return false
    // without the error logged for a defective file.
    EXPECT_FALSE(m_log.saw("read repFile error!")) << "nothing to complain about";
}

// ---- the replay tool ----

namespace
{

testsupport::RunResult runTool(const std::string& arguments)
{
    testsupport::RunResult result;
    // The command goes through a shell, hence the quotes round the tool's path. Error output is
    // merged into the pipe so that tests can look for messages in one string.
    FILE* pipe = popen((std::string("\"") + SB_REPLAY_TOOL + "\" " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    // Read to the end before pclose, so that the tool can write its whole output and finish.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    // The exit code means something only after a normal exit; an end by signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST_F(ReplayFileTest, TheToolShowsDumpsAndChecksAFile)
{
    ASSERT_TRUE(relayRun().write("relay.rep"));
    const std::string file = "\"" + path("relay.rep") + "\"";

    const testsupport::RunResult info = runTool("info " + file);
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // The creation time of 1700000000 s is 2023-11-14 22:13:20 UTC; the microseconds are not
    // looked for.
    for (const char* line : {"version:  2", "created:  2023-11-14 22:13:20 UTC", "map:      challenge3",
                             "1. newcar4 from 0.000 s, parts of newcar4 (4, 3 distinct): carBody door wheel1 door",
                             "2. newcar7 from 12.500 s, parts of newcar7 (2, 2 distinct): carBody wheel2",
                             "samples:  3", "duration: 12.625 s"})
        EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;

    const testsupport::RunResult dump = runTool("dump " + file);
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    std::istringstream lines(dump.output);
    std::vector<std::string> json;
    for (std::string line; std::getline(lines, line);)
        json.push_back(line);
    // The dump has one line of JSON for each sample, so the third line is the one driven by
    // newcar7.
    ASSERT_EQ(json.size(), 3u) << dump.output;
    EXPECT_EQ(json[2], R"({"car":"newcar7","parts":{"carBody":[910.0,171.0,-3.5],"wheel2":[920.0,150.0,170.0]},"time":12.625})");

    const testsupport::RunResult sound = runTool("check " + file);
    EXPECT_EQ(sound.exitCode, 0) << sound.output;

    std::vector<uint8_t> bytes = testsupport::readBytes(m_dir / "relay.rep");
    // Without its last byte the file ends inside the angle of the final record. Samples are
    // numbered from 0, so the message names sample 2.
    bytes.resize(bytes.size() - 1);
    testsupport::writeFile(m_dir / "cut.rep", bytes);
    const testsupport::RunResult cut = runTool("check \"" + path("cut.rep") + "\"");
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.output.find("sample 2 is cut short"), std::string::npos) << cut.output;
    // Unlike CTurveloRepObj::read, which deletes a file it cannot read.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "cut.rep")) << "the tool only looks";

    EXPECT_EQ(runTool("check \"" + path("none.rep") + "\"").exitCode, 1);
    // An unknown command exits with 2, apart from the 1 given for a bad or missing file.
    EXPECT_EQ(runTool("show " + file).exitCode, 2);
}
