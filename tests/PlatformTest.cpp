/*
 * Tests of the services between the game and the system: files, settings, language and country,
 * the platform bridge and its desktop side. The services are singletons, so the fixture destroys
 * them around each test and gives the new file utilities a temporary writable folder. Destroying
 * one in the middle of a test and asking for it again plays the part of a restart, and what
 * survives must have come from disk. Calls through PlatFormUtil reach handlers registered with
 * PlatformCalls, either by the test itself or by DesktopPlatform::install(). Environment
 * variables, the clock and captured log lines make the results repeatable and visible.
 */
#include "BuildSettings.h"
#include "DesktopPlatform.h"
#include "Options.h"
#include "app/PlatFormUtil.h"
#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "data/Md5.h"
#include "platform/Device.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"
#include "platform/SettingsStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
/// 0.1 s of a 440 Hz tone: MPEG-2.5 layer III, 8 kHz mono, 8 kbit/s.
const unsigned char kToneMp3[] = {
    0xff, 0xe3, 0x18, 0xc4, 0x00, 0x0b, 0xd0, 0x03, 0x0a, 0x59, 0x41, 0x00, 0x02, 0x92, 0x34, 0x25, 0xff,
    0xfe, 0x00, 0x07, 0xc1, 0xf0, 0x7c, 0x1f, 0x02, 0x02, 0x00, 0x80, 0x20, 0x72, 0x5c, 0xfe, 0x5c, 0xb8,
    0x3f, 0x32, 0x20, 0x04, 0x1d, 0x93, 0xe2, 0x00, 0x42, 0x53, 0x94, 0x0f, 0xf0, 0x71, 0xd9, 0x40, 0x7f,
    0x58, 0x38, 0x73, 0x40, 0x3f, 0xc0, 0x8e, 0xe7, 0xfa, 0x15, 0x80, 0x00, 0x28, 0x10, 0x0a, 0x00, 0x00,
    0x00, 0x64, 0x5e, 0x26, 0xff, 0xe3, 0x18, 0xc4, 0x0b, 0x0f, 0x98, 0xfa, 0xd9, 0x19, 0x93, 0x28, 0x00,
    0x8c, 0x7f, 0xcc, 0x4b, 0xa6, 0x44, 0xd7, 0xf8, 0xcb, 0x13, 0x20, 0x1e, 0x80, 0xd5, 0x54, 0x00, 0x55,
    0x44, 0x84, 0xcc, 0x0d, 0xcb, 0x2b, 0x88, 0x87, 0x43, 0xa6, 0x31, 0xbf, 0xfc, 0x05, 0x00, 0x40, 0x11,
    0x20, 0xf0, 0x78, 0x44, 0x3b, 0xfe, 0x12, 0x06, 0x84, 0xa1, 0x20, 0x6b, 0xff, 0x12, 0x84, 0x81, 0xa2,
    0xaa, 0xe5, 0x7b, 0x7c, 0x94, 0xcb, 0x66, 0xa5, 0xff, 0xe3, 0x18, 0xc4, 0x07, 0x0e, 0x79, 0x0a, 0xc8,
    0x01, 0x99, 0x40, 0x00, 0x3f, 0xff, 0xf4, 0xf6, 0xf7, 0x1b, 0x96, 0xc7, 0x9f, 0x58, 0xaf, 0xff, 0xfc,
    0xfb, 0xfe, 0x70, 0xf4, 0xc1, 0x17, 0xd0, 0x80, 0x33, 0x20, 0x90, 0x70, 0x3a, 0xff, 0xf6, 0x0e, 0x0c,
    0x84, 0xa0, 0x12, 0x13, 0x83, 0xa2, 0xd6, 0x4f, 0xff, 0xc2, 0x54, 0x27, 0xa3, 0x59, 0x2c, 0x55, 0x9f,
    0xf3, 0xa5, 0x67, 0x57, 0x4c, 0x41, 0x4d, 0x45, 0x33, 0x2e, 0x31, 0x30, 0xff, 0xe3, 0x18, 0xc4, 0x08,
    0x00, 0x00, 0x03, 0x48, 0x01, 0xc0, 0x00, 0x00, 0x30, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

using testsupport::readText;
using testsupport::writeFile;

Json::Value parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // A text that cannot be parsed fails the test without stopping it, and the message shows the
    // text. The caller still gets a value to go on with.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << "\n"
                                                                                       << text;
    return root;
}

/// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment
{
public:
    // A variable that did not exist before is removed again rather than left as an empty string.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
        {
            if (value)
            {
                setenv(name.c_str(), value->c_str(), 1);
            }
            else
            {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value)
    {
        // Only the first change of a variable saves its value. A later one would save what the
        // test itself had set.
        if (!m_saved.count(name))
        {
            // The value is copied into a string because the pointer from getenv may no longer be
            // valid after setenv.
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // Null removes the variable, which differs from an empty string: the locale tests use
        // both.
        if (value)
        {
            setenv(name.c_str(), value, 1);
        }
        else
        {
            unsetenv(name.c_str());
        }
    }
    void setLocale(const char* lcAll, const char* lcMessages, const char* lang)
    {
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }

private:
    // The old values by name, with no value for a variable that was not set.
    std::map<std::string, std::optional<std::string>> m_saved;
};

/// A fresh temporary directory as the writable directory, fresh services, and the log lines.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The services go first, since the writable path has to be set on the new file utilities
        // and not on the ones about to be destroyed.
        resetServices();
        eng::FileUtils::getInstance()->setWritablePath((m_root / "writable").string());
    }
    void TearDown() override
    {
        resetServices();
        // Several tests fix the clock, which is shared by the whole process and would otherwise
        // stand still for later tests.
        eng::Clock::useSystemTime();
    }
    // Each service is made again at its next getInstance(), so nothing read or registered before
    // this call is carried over.
    static void resetServices()
    {
        eng::SettingsStore::destroyInstance();
        eng::PlatformCalls::destroyInstance();
        eng::Device::destroyInstance();
        eng::FileUtils::destroyInstance();
    }
    fs::path writable() const { return m_root / "writable"; }

    testsupport::TempDir m_root;
    testsupport::LogCapture m_log;
    // As the last member it is destroyed first, putting the environment back after TearDown has
    // run.
    ScopedEnvironment m_env;
};

// ---- File utilities ----

TEST_F(PlatformTest, SearchPathsAreTriedInOrderAndAbsolutePathsBypassThem)
{
    writeFile(m_root / "first/shared.txt", "first");
    writeFile(m_root / "second/shared.txt", "second");
    writeFile(m_root / "second/sub/only-second.txt", "deep");
    eng::FileUtils* files = eng::FileUtils::getInstance();
    // One folder is given without a closing slash and one with it, and both have to work. The
    // stored form has exactly one.
    files->setSearchPaths({(m_root / "first").string(), (m_root / "second").string() + "/"});

    EXPECT_EQ(files->getStringFromFile("shared.txt"), "first");
    EXPECT_EQ(files->fullPathForFilename("sub/only-second.txt"),
              (m_root / "second/sub/only-second.txt").string());
    EXPECT_EQ(files->getStringFromFile("sub/only-second.txt"), "deep");

    // The `true` puts the folder in front of the others, so its copy of shared.txt now wins.
    files->addSearchPath((m_root / "second").string(), true);
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "second");
    EXPECT_EQ(files->getSearchPaths().front(), (m_root / "second").string() + "/");

    // An absolute name is read as it is, even when a search path holds a file of that name.
    const std::string absolute = (m_root / "first/shared.txt").string();
    EXPECT_EQ(files->fullPathForFilename(absolute), absolute);
    EXPECT_EQ(files->getStringFromFile(absolute), "first");
    // A directory is not a file.
    EXPECT_FALSE(files->isFileExist("sub"));
}

// A missing file is reported by a log line when its contents or full path are asked for, but not
// when the question is only whether it exists.
TEST_F(PlatformTest, MissingFileGivesEmptyDataAndALogLine)
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setSearchPaths({m_root.string()});
    writeFile(m_root / "empty.bin", "");

    EXPECT_FALSE(files->isFileExist("nothing.png"));
    EXPECT_TRUE(m_log.lines().empty()) << "isFileExist is a quiet question";
    EXPECT_TRUE(files->getFileData("nothing.png").empty());
    EXPECT_TRUE(m_log.saw("nothing.png"));
    m_log.clear();
    // An absolute name that leads nowhere gives an empty path rather than the name itself, so a
    // caller can tell the two apart.
    EXPECT_EQ(files->fullPathForFilename((m_root / "gone.txt").string()), "");
    EXPECT_TRUE(m_log.saw("gone.txt"));

    // An empty file exists and reads as no bytes, without complaint.
    m_log.clear();
    EXPECT_TRUE(files->isFileExist("empty.bin"));
    EXPECT_TRUE(files->getFileData("empty.bin").empty());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(PlatformTest, AFoundNameIsRememberedUntilTheSearchPathsOrTheFilesChange)
{
    // The folder "first" does not exist yet. The name is found in the second one, which lets a
    // later file in the first shadow it.
    writeFile(m_root / "second/shared.txt", "second");
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setSearchPaths({(m_root / "first").string(), (m_root / "second").string()});
    // Counts the lookups that reach the file system while `use` runs, by the difference of the
    // counter before and after.
    const auto lookupsFor = [&](const std::function<void()>& use) {
        const size_t before = files->getFileSystemLookupCount();
        use();
        return files->getFileSystemLookupCount() - before;
    };

    // Finding the name counts as one lookup, although it is absent from the first folder and found
    // only in the second.
    EXPECT_EQ(lookupsFor([&] { EXPECT_EQ(files->getStringFromFile("shared.txt"), "second"); }), 1u);
    EXPECT_EQ(lookupsFor([&] {
                  EXPECT_TRUE(files->isFileExist("shared.txt"));
                  EXPECT_EQ(files->getStringFromFile("shared.txt"), "second");
              }),
              0u);
    // A name not found is asked for every time, so a file that appears later is found.
    EXPECT_FALSE(files->isFileExist("later.txt"));
    // Written by the test helper and not through the file utilities, so nothing tells them about
    // the new file. It can be found only because the failed search was not remembered.
    writeFile(m_root / "second/later.txt", "later");
    EXPECT_TRUE(files->isFileExist("later.txt"));

    // A file written through the file utilities may shadow what was found: looked up again.
    ASSERT_TRUE(eng::FileUtils::writeFileAtomically((m_root / "first/shared.txt").string(), "first", 5));
    // Still answering "second" here would mean that the remembered path had outlived the write.
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "first");
    // So does a change of the search paths.
    files->addSearchPath((m_root / "second").string(), true);
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "second");
    files->setSearchPaths({(m_root / "first").string()});
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "first");
    // Setting the same list again (to forget what was found) keeps it.
    const std::vector<std::string> paths = files->getSearchPaths();
    // Passes the list straight back to its owner, which must not lose it on the way. `paths` is a
    // separate copy to compare with.
    files->setSearchPaths(files->getSearchPaths());
    EXPECT_EQ(files->getSearchPaths(), paths);
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "first");

    // A found file that went away reads as missing, and is found again where it now is.
    files->setSearchPaths({(m_root / "first").string(), (m_root / "second").string()});
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "first");
    // Removed behind the back of the file utilities, so the remembered path is stale. The read has
    // to notice this and search again instead of failing.
    fs::remove(m_root / "first/shared.txt");
    EXPECT_EQ(files->getStringFromFile("shared.txt"), "second");
    fs::remove(m_root / "second/shared.txt");
    m_log.clear();
    EXPECT_TRUE(files->getFileData("shared.txt").empty());
    // With both copies gone the message must be that of a name not found. The remembered path must
    // not turn it into a read error.
    EXPECT_TRUE(m_log.saw("cannot find \"shared.txt\"")) << "missing, not unreadable";
    EXPECT_FALSE(files->isFileExist("shared.txt"));
}

TEST_F(PlatformTest, FileDataIsReadByteForByte)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The six bytes are a, CR, LF, zero, b and 0xff.
    std::string bytes("a\r\n\0b\xff", 6);
    bytes += std::string(200000, 'x'); // larger than one read chunk
    writeFile(m_root / "data.bin", bytes);
    // The mode "rt" asks for text, yet CR LF must arrive unchanged: the mode does not alter the
    // bytes.
    const std::vector<uint8_t> data =
        eng::FileUtils::getInstance()->getFileData((m_root / "data.bin").string(), "rt");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
}

TEST_F(PlatformTest, WritablePathIsCreatedAndEndsInSlash)
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    // None of the three nested folders exists yet, so the call has to create the whole chain.
    files->setWritablePath((m_root / "deep/er/dir").string());
    EXPECT_EQ(files->getWritablePath(), (m_root / "deep/er/dir").string() + "/");
    EXPECT_TRUE(fs::is_directory(m_root / "deep/er/dir"));
}

TEST_F(PlatformTest, DefaultWritablePathFollowsXdgThenHome)
{
    // SetUp gave the file utilities an explicit path, which would win over the environment. A new
    // instance has none and works out the default.
    eng::FileUtils::destroyInstance();
    m_env.set("XDG_DATA_HOME", (m_root / "xdg").c_str());
    EXPECT_EQ(eng::FileUtils::getInstance()->getWritablePath(), (m_root / "xdg/switchback/").string());
    EXPECT_TRUE(fs::is_directory(m_root / "xdg/switchback"));

    m_env.set("XDG_DATA_HOME", nullptr);
    m_env.set("HOME", (m_root / "home").c_str());
    // Same instance as before, with no restart in between: as long as no path is set, the
    // variables are read again at each call.
    EXPECT_EQ(eng::FileUtils::getInstance()->getWritablePath(),
              (m_root / "home/.local/share/switchback/").string());
    EXPECT_TRUE(fs::is_directory(m_root / "home/.local/share/switchback"));
}

TEST_F(PlatformTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary)
{
    const fs::path target = m_root / "new/dir/file.txt";
    // The parent folders do not exist yet, so the write has to create them.
    ASSERT_TRUE(eng::FileUtils::writeFileAtomically(target.string(), "old", 3));
    ASSERT_TRUE(eng::FileUtils::writeFileAtomically(target.string(), "newer", 5));
    EXPECT_EQ(readText(target), "newer");
    // Zero bytes is a valid write that leaves an empty file, not a request to skip writing.
    ASSERT_TRUE(eng::FileUtils::writeFileAtomically(target.string(), "", 0));
    EXPECT_EQ(readText(target), "");
    // Exactly one entry in the folder means that none of the three writes left a temporary file
    // beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PlatformTest, FailedAtomicWriteReportsFailureAndCleansUp)
{
    // The target is a directory that cannot be replaced by a file.
    const fs::path target = m_root / "blocked";
    // The folder holds a file because an empty one might be replaceable. The same file shows
    // afterwards that the contents were not touched.
    writeFile(target / "inside.txt", "keep");
    EXPECT_FALSE(eng::FileUtils::writeFileAtomically(target.string(), "data", 4));
    EXPECT_TRUE(m_log.saw("blocked"));
    EXPECT_EQ(readText(target / "inside.txt"), "keep");
    for (const fs::directory_entry& entry : fs::directory_iterator(m_root))
    {
        // A temporary file is recognised by the target's name followed by a dot. The folder itself
        // has no dot and is not matched.
        EXPECT_EQ(entry.path().filename().string().find("blocked."), std::string::npos)
            << "left behind: " << entry.path();
    }

    // A parent that is a file cannot become a directory.
    writeFile(m_root / "plain", "x");
    // Both calls need "plain" to be a folder while it is a file, and they have to answer false
    // instead of throwing.
    EXPECT_FALSE(eng::FileUtils::writeFileAtomically((m_root / "plain/child.txt").string(), "data", 4));
    EXPECT_FALSE(eng::FileUtils::createDirectories((m_root / "plain/sub").string()));
}

// ---- Settings store ----

TEST_F(PlatformTest, SettingsSurviveARestart)
{
    eng::SettingsStore* store = eng::SettingsStore::getInstance();
    EXPECT_EQ(store->getFilePath(), (writable() / "settings.json").string());
    store->setBoolForKey("sound_on", false);
    store->setBoolForKey("music_on", true);
    store->setIntegerForKey("count", -42);
    // 0.1 has no exact binary form, so the stored text needs enough digits to give back the very
    // same float.
    store->setFloatForKey("volume", 0.1f);
    // A float without a fraction may look like an integer in the file and must still read back as
    // a float.
    store->setFloatForKey("whole", 2.0f);
    store->setStringForKey("name", "Ёжик \"quoted\" 日本");

    // Drops everything held in memory, so the values read below can only come from the file.
    eng::SettingsStore::destroyInstance();
    store = eng::SettingsStore::getInstance();
    // The defaults differ from the stored values here and below, so a getter that fell back to its
    // default would be caught.
    EXPECT_FALSE(store->getBoolForKey("sound_on", true));
    EXPECT_TRUE(store->getBoolForKey("music_on", false));
    EXPECT_EQ(store->getIntegerForKey("count", 0), -42);
    EXPECT_EQ(store->getFloatForKey("volume", 0.0f), 0.1f);
    EXPECT_EQ(store->getFloatForKey("whole", 0.0f), 2.0f);
    EXPECT_EQ(store->getStringForKey("name", ""), "Ёжик \"quoted\" 日本");
}

// A default is returned both for a key that is absent and for one that holds a value of another
// type.
TEST_F(PlatformTest, SettingsGettersFallBackToTheDefault)
{
    eng::SettingsStore* store = eng::SettingsStore::getInstance();
    EXPECT_TRUE(store->getBoolForKey("sound_on", true));
    EXPECT_EQ(store->getIntegerForKey("missing", 7), 7);
    EXPECT_EQ(store->getStringForKey("missing", "dflt"), "dflt");

    // A key holding another type is treated as missing rather than converted.
    store->setStringForKey("text", "1");
    store->setIntegerForKey("one", 1);
    EXPECT_TRUE(store->getBoolForKey("text", true));
    EXPECT_EQ(store->getIntegerForKey("text", 5), 5);
    // The integer 1 is not taken for true, just as the text "1" above is taken neither for a bool
    // nor for a number.
    EXPECT_FALSE(store->getBoolForKey("one", false));
    EXPECT_EQ(store->getStringForKey("one", "x"), "x");
    EXPECT_EQ(store->getFloatForKey("one", 0.0f), 1.0f); // a whole number still reads as a float

    // After the restart the default shows that the removal reached the file and not only the copy
    // in memory.
    store->removeKey("one");
    eng::SettingsStore::destroyInstance();
    EXPECT_EQ(eng::SettingsStore::getInstance()->getIntegerForKey("one", 9), 9);
}

TEST_F(PlatformTest, SettingsAreWrittenThroughAtOnce)
{
    eng::SettingsStore::getInstance()->setBoolForKey("music_on", false);
    // No flush and no restart: the file already holds the change.
    const Json::Value root = parseJson(readText(writable() / "settings.json"));
    ASSERT_TRUE(root["music_on"].isBool());
    EXPECT_FALSE(root["music_on"].asBool());
    // Nothing is left to write at this point, and flush() still reports success.
    EXPECT_TRUE(eng::SettingsStore::getInstance()->flush());
}

TEST_F(PlatformTest, DamagedSettingsAreKeptAsideAndASoundFileIsWrittenAtOnce)
{
    // The name of the kept copy is built from the time in UTC, so a fixed clock makes it
    // predictable and gives all five files the same stamp.
    eng::Clock::setFixed(1700000000); // 2023-11-14 22:13:20 UTC
    const fs::path aside = writable() / "settings.json.damaged-20231114-221320";
    // A number beyond double range is what an earlier version wrote for infinity.
    const char* const kDamaged[] = {"{\"sound_on\": false,", "[1, 2]", "\x01\x02garbage", "",
                                    "{\"volume\": 1e+9999}"};
    // The cases are a text cut short, a valid list that is not an object, bytes that are not JSON,
    // an empty file and a number no double can hold.
    for (size_t i = 0; i < std::size(kDamaged); ++i)
    {
        const std::string damaged = kDamaged[i];
        SCOPED_TRACE(damaged);
        // The old store has to go before the damaged file is written, because the file is read
        // when the next store starts.
        eng::SettingsStore::destroyInstance();
        writeFile(writable() / "settings.json", damaged);
        eng::SettingsStore* store = eng::SettingsStore::getInstance();
        // Nothing is rescued from a damaged file: even the first case, where "sound_on" can still
        // be made out, gives the default.
        EXPECT_TRUE(store->getBoolForKey("sound_on", true));

        // Each damaged file gets a name of its own: none is written over an earlier one.
        const fs::path kept = i == 0 ? aside : fs::path(aside.string() + "-" + std::to_string(i + 1));
        // The first copy has the plain name and later ones a number: i = 1 gives "-2" and i = 4
        // gives "-5". The copy holds the damaged bytes unchanged.
        EXPECT_EQ(readText(kept), damaged);
        EXPECT_TRUE(parseJson(readText(writable() / "settings.json")).isObject()) << "written at start";

        store->setIntegerForKey("level", 3);
        eng::SettingsStore::destroyInstance();
        // Damage must not stop the store from working: a value set afterwards survives the next
        // restart.
        EXPECT_EQ(eng::SettingsStore::getInstance()->getIntegerForKey("level", 0), 3);
    }
    EXPECT_TRUE(m_log.saw("damaged"));
    EXPECT_TRUE(m_log.saw(aside.string()));
}

TEST_F(PlatformTest, ADamagedSettingsFileThatCannotBeKeptAsideIsNotWrittenOver)
{
    eng::Clock::setFixed(1700000000);
    // Here the damaged file is the only copy of the player's settings, and the rule is that it
    // stays so until a copy exists elsewhere.
    writeFile(writable() / "settings.json", "{broken");
    // A folder holding a file stands where the copy would go, so the copy cannot be written.
    writeFile(writable() / "settings.json.damaged-20231114-221320" / "inside", "x");
    eng::SettingsStore* store = eng::SettingsStore::getInstance();
    // The setter would normally write the file at once. Now it must leave the file alone, and
    // flush() has to admit that nothing was saved.
    store->setBoolForKey("sound_on", false);
    EXPECT_FALSE(store->flush());
    eng::SettingsStore::destroyInstance();
    // Checked after the store has been destroyed, so a write made while it shuts down would be
    // noticed too.
    EXPECT_EQ(readText(writable() / "settings.json"), "{broken");
    EXPECT_TRUE(m_log.saw("cannot keep the damaged"));
}

TEST_F(PlatformTest, SettingsNeverHoldANumberTheFileCannotGiveBack)
{
    // Beyond float range: the key reads as missing, the other keys survive.
    writeFile(writable() / "settings.json",
              "{\"volume\": 1e39, \"low\": -1e39, \"tiny\": 1e-39, \"sound_on\": false, \"count\": 5}");
    eng::SettingsStore* store = eng::SettingsStore::getInstance();
    // The largest float is about 3.4e38, so 1e39 would turn into infinity. The text is valid JSON
    // and a valid double, so only this key is dropped and not the file.
    EXPECT_EQ(store->getFloatForKey("volume", 0.5f), 0.5f);
    EXPECT_EQ(store->getFloatForKey("low", 0.5f), 0.5f);
    EXPECT_FALSE(store->hasKey("volume"));
    // 1e-39 lies below the smallest normal float, about 1.18e-38. It may come back as zero or as a
    // tiny value, and the tolerance accepts both.
    EXPECT_NEAR(store->getFloatForKey("tiny", 0.5f), 0.0f, 1e-38f);
    EXPECT_FALSE(store->getBoolForKey("sound_on", true));
    EXPECT_EQ(store->getIntegerForKey("count", 0), 5);
    EXPECT_TRUE(m_log.saw("\"volume\" is beyond float range"));

    // Infinity and NaN are refused: the key keeps its value.
    store->setFloatForKey("gain", 0.25f);
    for (const float bad : {INFINITY, -INFINITY, NAN})
    {
        // One key already has a value and the other does not: the first keeps 0.25 and the second
        // is not created.
        store->setFloatForKey("gain", bad);
        store->setFloatForKey("fresh", bad);
    }
    EXPECT_EQ(store->getFloatForKey("gain", 0.0f), 0.25f);
    EXPECT_FALSE(store->hasKey("fresh"));

    // Saving is what could go wrong: an infinity that had got into memory would now make the file
    // unreadable at the next start.
    store->setBoolForKey("music_on", false); // writes the file
    eng::SettingsStore::destroyInstance();
    store = eng::SettingsStore::getInstance();
    EXPECT_EQ(store->getFloatForKey("gain", 0.0f), 0.25f);
    EXPECT_FALSE(store->getBoolForKey("sound_on", true));
    EXPECT_FALSE(store->getBoolForKey("music_on", true));
    // The whole test runs without the file being called damaged, neither at the first reading nor
    // after the restart.
    EXPECT_FALSE(m_log.saw("damaged"));
}

// ---- Device language and country ----

TEST_F(PlatformTest, LanguageAndCountryFromLocaleStrings)
{
    // A locale string with the language and country expected from it. An empty country means that
    // the string names none.
    struct Case
    {
        const char* locale;
        eng::LanguageType language;
        const char* country;
    };
    // The strings vary in their parts: with or without a country, an encoding after a dot, a
    // modifier after @, a dash for the underscore and swapped letter case. A language without an
    // entry of its own, such as nl_NL, becomes English but keeps its country NL.
    const Case cases[] = {
        {"en_US.UTF-8", eng::LanguageType::ENGLISH, "US"},
        {"ru_RU.UTF-8", eng::LanguageType::RUSSIAN, "RU"},
        {"ko_KR.eucKR", eng::LanguageType::KOREAN, "KR"},
        {"ja_JP", eng::LanguageType::JAPANESE, "JP"},
        {"ja", eng::LanguageType::JAPANESE, ""},
        {"zh_CN.GB18030", eng::LanguageType::CHINESE, "CN"},
        {"fr_FR@euro", eng::LanguageType::FRENCH, "FR"},
        {"it_IT", eng::LanguageType::ITALIAN, "IT"},
        {"de_DE.UTF-8", eng::LanguageType::GERMAN, "DE"},
        {"es_ES", eng::LanguageType::SPANISH, "ES"},
        {"hu_HU", eng::LanguageType::HUNGARIAN, "HU"},
        {"pt_BR.UTF-8", eng::LanguageType::PORTUGUESE, "BR"},
        {"ar_EG", eng::LanguageType::ARABIC, "EG"},
        {"KO-kr", eng::LanguageType::KOREAN, "KR"},
        {"C", eng::LanguageType::ENGLISH, ""},
        {"C.UTF-8", eng::LanguageType::ENGLISH, ""},
        {"POSIX", eng::LanguageType::ENGLISH, ""},
        {"nl_NL.UTF-8", eng::LanguageType::ENGLISH, "NL"},
        {"", eng::LanguageType::ENGLISH, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale);
        // Both functions work on the string alone, so the environment plays no part in this test.
        EXPECT_EQ(eng::Device::languageFromLocale(c.locale), c.language);
        EXPECT_EQ(eng::Device::countryFromLocale(c.locale), c.country);
    }
    // These three numbers are pinned, so a reordering of the enum fails here even though the named
    // comparisons above would still pass.
    EXPECT_EQ(static_cast<int>(eng::LanguageType::RUSSIAN), 6);
    EXPECT_EQ(static_cast<int>(eng::LanguageType::KOREAN), 7);
    EXPECT_EQ(static_cast<int>(eng::LanguageType::JAPANESE), 8);
}

// LC_ALL comes before LC_MESSAGES and that before LANG. Each variable names a different language,
// so the answer tells which one was used.
TEST_F(PlatformTest, LocaleVariablesAreReadInPrecedenceOrder)
{
    // The same object is used throughout, so the changing answers show that the variables are read
    // at each call and not once at the start.
    eng::Device* device = eng::Device::getInstance();
    m_env.setLocale("ko_KR.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8");
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::KOREAN);
    EXPECT_EQ(device->getCountry(), "KR");
    m_env.setLocale("", "ru_RU.UTF-8", "ja_JP.UTF-8"); // empty counts as unset
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::RUSSIAN);
    m_env.setLocale(nullptr, nullptr, "ja_JP.UTF-8");
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::JAPANESE);
    m_env.setLocale(nullptr, nullptr, nullptr);
    // With no variable set the result is the same as for an empty locale: English and no country.
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::ENGLISH);
    EXPECT_EQ(device->getCountry(), "");
}

TEST_F(PlatformTest, LanguageOverrideWinsOverTheLocale)
{
    m_env.setLocale(nullptr, nullptr, "ru_RU.UTF-8");
    eng::Device* device = eng::Device::getInstance();
    EXPECT_TRUE(device->setLanguageOverride("ja"));
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::JAPANESE);
    // A code that is not known returns false and is logged, and the Japanese set before stays in
    // force.
    EXPECT_FALSE(device->setLanguageOverride("klingon"));
    EXPECT_TRUE(m_log.saw("klingon"));
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::JAPANESE) << "a bad code changes nothing";
    // An empty code removes the override, and the language follows the environment again.
    EXPECT_TRUE(device->setLanguageOverride(""));
    EXPECT_EQ(device->getCurrentLanguage(), eng::LanguageType::RUSSIAN);
}

// ---- Platform bridge ----

TEST_F(PlatformTest, BridgeWithoutAPlatformSideGivesTheFailureValues)
{
    // The fixture destroyed the bridge, so no handler is registered. Calls with a result give an
    // empty string or 0.
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), "");
    EXPECT_EQ(PlatFormUtil::charactorLength("abc"), 0);
    EXPECT_EQ(PlatFormUtil::getCountry(), "");
    EXPECT_EQ(PlatFormUtil::getVersion(), 0);
    // These calls return nothing, so the point is that they come back quietly when nobody handles
    // them.
    PlatFormUtil::rateApp();
    PlatFormUtil::admobAD();
    PlatFormUtil::flurryLogEvent("event", {{"k", "v"}});
    PlatFormUtil::modifyEffectPitch(1, 1.5f);
    // The event was not written by some other route: without a handler there is no analytics file.
    EXPECT_FALSE(fs::exists(writable() / DesktopPlatform::kAnalyticsFile));
}

TEST_F(PlatformTest, BridgeMatchesClassNameMethodAndSignatureExactly)
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    // One handler serves for all registrations, so only the names under which it is registered
    // decide whether it is found.
    auto text = [](const eng::PlatformArgs&) -> eng::PlatformValue { return std::string("abc"); };
    calls->registerStaticMethod("some/other/Class", "androidId", "()Ljava/lang/String;", text);
    // The signatures are Java method descriptors: "()I" takes nothing and returns an int,
    // "()Ljava/lang/String;" returns a string. Each of the three registrations is wrong in just
    // one part: class, signature or letter case of the name.
    calls->registerStaticMethod(BuildSettings::kPlatformClass, "androidId", "()I", text);
    calls->registerStaticMethod(BuildSettings::kPlatformClass, "androidid", "()Ljava/lang/String;", text);
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), "");

    calls->registerStaticMethod(BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;", text);
    // The handler's text is not passed on as it is: getOpenUDID() returns its MD5.
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), "900150983cd24fb0d6963f7d28e17f72"); // MD5("abc")

    calls->unregisterStaticMethod(BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;");
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), "");
}

TEST_F(PlatformTest, BridgePassesArgumentsAndResults)
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    const std::string cls = BuildSettings::kPlatformClass;
    std::vector<eng::PlatformArgs> received;
    // Makes a handler that notes its arguments in `received` and answers with the given result.
    // The result is copied into the handler, while the list is shared by reference and must
    // outlive the calls.
    auto record = [&received](eng::PlatformValue result)
    {
        return [&received, result](const eng::PlatformArgs& args)
        {
            received.push_back(args);
            return result;
        };
    };
    calls->registerStaticMethod(cls, "getVersion", "()I", record(10203));
    calls->registerStaticMethod(cls, "getCountry", "()Ljava/lang/String;", record(std::string("KR")));
    calls->registerStaticMethod(cls, "charactorLength", "(Ljava/lang/String;)I", record(5));
    // The method returns nothing, so its handler answers with an empty value.
    calls->registerStaticMethod(cls, "modifyEffectPitch", "(IF)V", record({}));

    EXPECT_EQ(PlatFormUtil::getVersion(), 10203);
    EXPECT_TRUE(m_log.saw("version code is 10203"));
    EXPECT_EQ(PlatFormUtil::getCountry(), "KR");
    EXPECT_EQ(PlatFormUtil::charactorLength("hello"), 5);
    PlatFormUtil::modifyEffectPitch(4, 1.25f);
    // The list is in call order: version, country, length, pitch. The asserted size also guards
    // the indexes used next.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2], eng::PlatformArgs{std::string("hello")});
    // The int and the float must arrive with their own types, as the signature "(IF)V" says.
    EXPECT_EQ(received[3], (eng::PlatformArgs{4, 1.25f}));

    // A platform answer of the wrong type reads as the failure value.
    calls->registerStaticMethod(cls, "getVersion", "()I", record(std::string("1")));
    // Registering the same class, name and signature again replaced the handler. Its answer is the
    // text "1", which is not converted to a number.
    EXPECT_EQ(PlatFormUtil::getVersion(), 0);
}

// The event needs a map object that the platform side creates, so one handler has to supply the
// map before the other can be sent anything.
TEST_F(PlatformTest, FlurryEventNeedsBothMethodsAndSendsTheMap)
{
    eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
    const std::string cls = BuildSettings::kPlatformClass;
    std::vector<eng::PlatformArgs> events;
    calls->registerStaticMethod(cls, "flurryEvent", "(Ljava/lang/String;Ljava/util/HashMap;)V",
                                [&events](const eng::PlatformArgs& args)
                                {
                                    events.push_back(args);
                                    return eng::PlatformValue();
                                });
    // The event handler is there but the map maker is not, so the event is dropped rather than
    // sent without its parameters.
    PlatFormUtil::flurryLogEvent("race_end", {{"map", "1"}});
    EXPECT_TRUE(events.empty()) << "no map without getNewHashMap";

    // Answers with an empty map. The two pairs expected below are filled in by the caller, not by
    // this handler.
    calls->registerStaticMethod(cls, "getNewHashMap", "()Ljava/util/HashMap;",
                                [](const eng::PlatformArgs&) -> eng::PlatformValue
                                { return eng::PlatformMap(); });
    PlatFormUtil::flurryLogEvent("race_end", {{"map", "1"}, {"car", "3"}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0],
              (eng::PlatformArgs{std::string("race_end"), eng::PlatformMap{{"car", "3"}, {"map", "1"}}}));
}

// ---- Desktop platform side ----

TEST_F(PlatformTest, DesktopDeviceIdIsStableAcrossCallsAndRestarts)
{
    DesktopPlatform::install();
    const std::string udid = PlatFormUtil::getOpenUDID();
    ASSERT_EQ(udid.size(), 32u);
    // npos means that no character outside the lowercase hex digits was found.
    EXPECT_EQ(udid.find_first_not_of("0123456789abcdef"), std::string::npos) << udid;
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), udid);

    const std::string stored = readText(writable() / DesktopPlatform::kDeviceIdFile);
    // The file may hold more than the 32 characters of the identifier, so only the first 32 are
    // hashed.
    ASSERT_GE(stored.size(), 32u);
    EXPECT_EQ(md5Hex(stored.substr(0, 32)), udid) << "the id is the MD5 of the stored identifier";

    // After uninstall() the bridge fails as if no platform side had ever been there, although the
    // id is still on disk.
    DesktopPlatform::uninstall();
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), "");
    eng::PlatformCalls::destroyInstance();
    DesktopPlatform::install();
    // The new bridge knows nothing of the first id, so the equal value must have been read from
    // the file.
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), udid);

    // Another writable directory is another device.
    eng::FileUtils::getInstance()->setWritablePath((m_root / "other").string());
    EXPECT_NE(DesktopPlatform::loadOrCreateDeviceId(), stored.substr(0, 32));

    // A folder named relative to the current one (as on the command line) keeps its device
    // too: its files are not looked for along the resource paths.
    const fs::path startedIn = fs::current_path();
    // The current folder belongs to the whole process, so it is put back below before the last
    // check.
    fs::current_path(m_root);
    eng::FileUtils::getInstance()->setWritablePath("relative");
    const std::string relativeId = DesktopPlatform::loadOrCreateDeviceId();
    // The relative name was turned into an absolute path when it was set, so it no longer depends
    // on the current folder.
    EXPECT_EQ(eng::FileUtils::getInstance()->getWritablePath(), (m_root / "relative").string() + "/");
    fs::current_path(startedIn);
    // Asked from another current folder, the id must still be found. If the lookup failed, a new
    // id would be made and the two would differ.
    EXPECT_EQ(DesktopPlatform::loadOrCreateDeviceId(), relativeId) << "the same device on the next start";
}

TEST_F(PlatformTest, DesktopDeviceIdOverrideAndDamagedStore)
{
    DesktopPlatform::install();
    const std::string stored = DesktopPlatform::loadOrCreateDeviceId();

    // Installing a second time replaces the handlers, now with a given id that is hashed in the
    // same way as a stored one.
    DesktopPlatform::install("tester-1");
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), md5Hex(std::string("tester-1")));
    EXPECT_EQ(DesktopPlatform::loadOrCreateDeviceId(), stored) << "the override leaves the stored id alone";

    // A file without a valid identifier counts as missing, so a new one is made instead of passing
    // on what the file holds.
    writeFile(writable() / DesktopPlatform::kDeviceIdFile, "not an id\n");
    const std::string fresh = DesktopPlatform::loadOrCreateDeviceId();
    EXPECT_NE(fresh, stored);
    EXPECT_EQ(fresh.size(), 32u);
    // The second call gives the same id, so the replacement was also written back over the damaged
    // file.
    EXPECT_EQ(DesktopPlatform::loadOrCreateDeviceId(), fresh);
}

TEST_F(PlatformTest, DesktopCharactorLengthCountsCodePoints)
{
    DesktopPlatform::install();
    // Counting bytes would give 9 for the three Japanese characters and 6 for "a", a four-byte
    // emoji and "z", where 3 is right. The Korean name has 3 + 1 + 2 = 6 with its space.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"abc", 3}, {"日本語", 3}, {"Привет", 6}, {"a\xF0\x9F\x9A\x97z", 3}, {"한국어 이름", 6},
    };
    for (const auto& [text, length] : cases)
    {
        EXPECT_EQ(PlatFormUtil::charactorLength(text), length) << text;
    }
}

TEST_F(PlatformTest, DesktopCountryVersionAndNoOps)
{
    // The desktop country comes from the same locale variables as the device's, so BR is read from
    // pt_BR.
    m_env.setLocale(nullptr, nullptr, "pt_BR.UTF-8");
    DesktopPlatform::install();
    EXPECT_EQ(PlatFormUtil::getCountry(), "BR");
    EXPECT_EQ(PlatFormUtil::getVersion(), BuildSettings::kVersionCode);
    EXPECT_GT(BuildSettings::kVersionCode, 0);
    // Cleared so that only the next two calls are counted. Each of them does nothing on the
    // desktop but log one line.
    m_log.clear();
    PlatFormUtil::rateApp();
    PlatFormUtil::admobAD();
    EXPECT_EQ(m_log.lines().size(), 2u);
}

TEST_F(PlatformTest, DesktopAnalyticsAreAppendedAsJsonLines)
{
    DesktopPlatform::install();
    // The first event is stamped with this time and the second, after the clock is moved on by 5
    // s, with 1700000005.
    eng::Clock::setFixed(1700000000);
    PlatFormUtil::flurryLogEvent("race_end", {{"map", "desert \"1\""}, {"name", "日本"}});
    eng::Clock::advance(5.0);
    PlatFormUtil::flurryLogEvent("first_car", {});

    std::istringstream lines(readText(writable() / DesktopPlatform::kAnalyticsFile));
    std::string line;
    std::vector<Json::Value> events;
    while (std::getline(lines, line))
    {
        // Each line is parsed by itself, so an event spread over several lines would fail here, as
        // would a quote in a value that was not escaped.
        events.push_back(parseJson(line));
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["time"].asInt64(), 1700000000);
    EXPECT_EQ(events[0]["event"].asString(), "race_end");
    EXPECT_EQ(events[0]["params"]["map"].asString(), "desert \"1\"");
    EXPECT_EQ(events[0]["params"]["name"].asString(), "日本");
    EXPECT_EQ(events[1]["time"].asInt64(), 1700000005);
    EXPECT_EQ(events[1]["event"].asString(), "first_car");
    // An event without parameters still has an empty object there, so readers of the file need no
    // special case.
    EXPECT_TRUE(events[1]["params"].isObject());
    EXPECT_EQ(events[1]["params"].size(), 0u);
}

// Follows a pitch change from the game's call through the bridge to the engine that plays the
// effect.
TEST_F(PlatformTest, DesktopEffectPitchReachesTheAudioEngine)
{
    const fs::path mp3 = m_root / "tone.mp3";
    // The size is given because the sound data holds zero bytes.
    writeFile(mp3, std::string(reinterpret_cast<const char*>(kToneMp3), sizeof(kToneMp3)));
    eng::Clock::setFixed(1000); // the silent output keeps the effect playing while time stands
    // Set before the engine is first asked for, so that it starts without needing a sound device.
    eng::AudioEngine::setForceSilent(true);
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    const unsigned id = audio->playEffect(mp3.string(), true);
    // An id of 0 would mean that the effect did not start, and the pitch checks below would then
    // be about nothing.
    ASSERT_NE(id, 0u);

    PlatFormUtil::modifyEffectPitch(static_cast<int>(id), 1.5f);
    EXPECT_EQ(audio->getEffectPitch(id), 1.0f) << "no platform side, no re-pitch";
    DesktopPlatform::install();
    PlatFormUtil::modifyEffectPitch(static_cast<int>(id), 1.5f);
    EXPECT_EQ(audio->getEffectPitch(id), 1.5f);
    // The id is converted to int for the bridge, so a negative one can arrive. It must not change
    // the effect that is playing.
    PlatFormUtil::modifyEffectPitch(-1, 2.0f); // an id the engine never gave: ignored
    EXPECT_EQ(audio->getEffectPitch(id), 1.5f);

    // The engine is ended before the switch is turned back, so neither reaches into later tests.
    eng::AudioEngine::end();
    eng::AudioEngine::setForceSilent(false);
}

TEST_F(PlatformTest, DesktopSetUpAppliesTheCommandLine)
{
    Options options;
    options.resourcesDir = (m_root / "res").string();
    options.writableDir = (m_root / "w2").string();
    options.lang = "ko";
    options.deviceId = "fixed";
    // A single call sets up four services: search paths, writable path, language and the platform
    // side. The program path plays no part in the search paths here, because a resource folder is
    // given.
    EXPECT_TRUE(DesktopPlatform::setUp(options, "/opt/game/bin/switchback"));
    EXPECT_EQ(eng::FileUtils::getInstance()->getSearchPaths(),
              std::vector<std::string>{options.resourcesDir + "/"});
    EXPECT_EQ(eng::FileUtils::getInstance()->getWritablePath(), options.writableDir + "/");
    EXPECT_EQ(eng::Device::getInstance()->getCurrentLanguage(), eng::LanguageType::KOREAN);
    // That the bridge answers at all shows that setUp also installed the platform side, with the
    // id from the options.
    EXPECT_EQ(PlatFormUtil::getOpenUDID(), md5Hex(std::string("fixed")));

    options.lang = "xx";
    // An unknown language makes the whole set-up report failure, although the other options are
    // still good.
    EXPECT_FALSE(DesktopPlatform::setUp(options, "/opt/game/bin/switchback"));
    // Without a resource folder the one beside the program is used: the last part of the path is
    // replaced by "Resources".
    EXPECT_EQ(DesktopPlatform::resourceSearchPaths("", "/opt/game/bin/switchback"),
              std::vector<std::string>{"/opt/game/bin/Resources"});
    // A program started by its bare name, or without one, gives no folder to start from. The path
    // of the running program is then taken from the system.
    for (const char* bare : {"", "switchback"})
    {
        const std::vector<std::string> running = DesktopPlatform::resourceSearchPaths("", bare);
        ASSERT_EQ(running.size(), 1u);
        // Compared as paths and not as text, with the folder worked out independently from
        // /proc/self/exe, so the test holds wherever it is run from.
        EXPECT_EQ(fs::path(running[0]), fs::read_symlink("/proc/self/exe").parent_path() / "Resources")
            << bare;
    }
}

} // namespace
