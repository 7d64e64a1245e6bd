#pragma once

// Fixture pieces the tests share: a temporary directory, search paths that are put back, the
// log lines, and files written as the game reads them (plain or enciphered).

#include "base/Ref.h"
#include "data/GameUtil.h"
#include "world/GameNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport
{

/// A fresh, empty directory of its own under the system's temporary folder, named after the
/// running test ("sb-<Suite>-<Test>-XXXXXX"), removed with everything in it when it goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// Stands in for its path: `dir / "decode/x.tea"`, `fs::exists(dir)`.
    operator const std::filesystem::path&() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
    std::string string() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

/// Keeps the search paths of eng::FileUtils and puts them back when it goes.
class ScopedSearchPaths
{
public:
    /// Only keeps them; the test changes them as it likes.
    ScopedSearchPaths();
    /// Keeps them and searches `paths` alone until it goes.
    explicit ScopedSearchPaths(const std::vector<std::string>& paths);
    ~ScopedSearchPaths();
    ScopedSearchPaths(const ScopedSearchPaths&) = delete;
    ScopedSearchPaths& operator=(const ScopedSearchPaths&) = delete;

private:
    std::vector<std::string> m_saved;
};

/// Collects every log line while it lives and keeps them off stderr. The log has one sink,
/// so only one capture may live at a time (a second one fails the test).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Whether some line contains `fragment`.
    bool saw(const std::string& fragment) const { return count(fragment) > 0; }
    /// How many lines contain `fragment`.
    size_t count(const std::string& fragment) const;
    /// The lines so far (a copy: worker threads may log meanwhile).
    std::vector<std::string> lines() const;
    void clear();

private:
    static void collect(const std::string& line, void* self);

    // Lines also come from worker threads (the HTTP client's, picture decoding) while the
    // test reads them.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

/// Writes `text` (or `bytes`) to `path` as it is, making the folders above it; a file that
/// cannot be written fails the test. Gives back `path`.
std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view text);
std::filesystem::path writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

/// Stores `text` in `dir` where the game looks for the enciphered form of `logicalPath`
/// ("decode/<base>.tea"), enciphered with `key`. Gives back the file's path.
std::filesystem::path writeEnciphered(const std::filesystem::path& dir, const std::string& logicalPath,
                                      std::string_view text, std::string_view key = GameUtil::dataKey());

/// The whole file (empty when it cannot be read).
std::string readText(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

/// `lines`, each followed by `lineEnd`.
std::string joinLines(const std::vector<std::string>& lines, const char* lineEnd = "\n");

/// A test whose only search path is a fresh temporary directory, with the log lines
/// collected; the search paths and the log are put back and the directory removed after it.
class TempSearchPathTest : public ::testing::Test
{
protected:
    /// Stores `text` in the directory as the enciphered form of `logicalPath`.
    void writeEnciphered(const std::string& logicalPath, std::string_view text,
                         std::string_view key = GameUtil::dataKey())
    {
        testsupport::writeEnciphered(m_dir, logicalPath, text, key);
    }

    TempDir m_dir;
    ScopedSearchPaths m_searchPaths{{m_dir.string()}};
    LogCapture m_log;
};

/// What a run of the game program printed (stdout and stderr together) and its exit status.
struct RunResult
{
    int exitCode = -1; ///< -1 when the program could not be started or did not exit
    std::string output;
};

/// Runs the game program with `arguments` (a shell command line tail) and waits for it.
RunResult runGame(const std::string& arguments);

/// A test with an empty race scene: a physics world (gravity factor 1) and its world layer,
/// held for the test and released afterwards.
class RaceWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_game = GameNode::createEmpty(1.0f);
        ASSERT_NE(m_game, nullptr);
        m_game->retain();
    }
    void TearDown() override
    {
        if (m_game)
        {
            m_game->release();
        }
        eng::ReleasePool::getInstance()->drain();
    }

    b2World& world() { return *m_game->getWorld(); }

    GameNode* m_game = nullptr;
};

} // namespace testsupport
