/*
 * Gives tests temporary folders, captured log lines, file input and output and runs of the game
 * program. The search paths and the log sink are process-wide, so the scoped classes change them
 * on construction and put them back on destruction, which ties the result to the order in which
 * they are destroyed. Log lines arrive through a static callback that gets the capture as a plain
 * pointer and stores them under its mutex. The file writers share one helper, and a failure in
 * them is reported as a test failure without stopping the test.
 */
#include "TestSupport.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testsupport
{

namespace
{

/// "Suite-Test" of the running test, with anything but letters, digits, '-' and '_' made '_'
/// (parameterised names hold '/').
std::string runningTestName()
{
    // Null outside a running test, for instance in a static initializer; the empty name then
    // leaves the folder pattern without a test part.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
    {
        return "";
    }
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // "Maps/LevelTest-Loads/0" becomes "Maps_LevelTest-Loads_0", so a slash cannot turn into a
    // folder level. The unsigned parameter matters because isalnum is undefined for negative
    // values.
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c) && c != '-' && c != '_'; }, '_');
    return name;
}

// The capture that owns the log sink now, or null.
const LogCapture* s_pActiveCapture = nullptr;

/// The tests (and the game programs they start) send what the screens ask of the game server
/// to a closed port unless they name a server, so a game server someone runs on this machine
/// never answers them. Set before main; an outer setting wins.
[[maybe_unused]] const bool s_serverNowhere = []
{ return setenv("SB_SERVER_URL", "http://127.0.0.1:1/", 0) == 0; }();

bool writeData(const fs::path& path, const char* data, size_t size)
{
    // An error here needs no report of its own: without the folder the open below fails, and the
    // stream's state tells the caller.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
    // Closed before the state is read, so that a failure to flush the buffered bytes counts too.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

TempDir::TempDir()
{
    const std::string name = runningTestName();
    std::string pattern = (fs::temp_directory_path() / ("sb-" + (name.empty() ? "" : name + "-") + "XXXXXX")).string();
    // mkdtemp writes the final name over the X's in place. The path is set only on success, and
    // the destructor removes nothing while it is empty.
    if (::mkdtemp(pattern.data()))
    {
        m_path = pattern;
    }
    else
    {
        ADD_FAILURE() << "cannot make a temporary directory like " << pattern;
    }
}

TempDir::~TempDir()
{
    if (!m_path.empty())
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
}

ScopedSearchPaths::ScopedSearchPaths() : m_saved(eng::FileUtils::getInstance()->getSearchPaths()) {}

// The delegated constructor saves the current paths before the body replaces them.
ScopedSearchPaths::ScopedSearchPaths(const std::vector<std::string>& paths) : ScopedSearchPaths()
{
    eng::FileUtils::getInstance()->setSearchPaths(paths);
}

ScopedSearchPaths::~ScopedSearchPaths()
{
    eng::FileUtils::getInstance()->setSearchPaths(m_saved);
}

LogCapture::LogCapture()
{
    if (s_pActiveCapture)
    {
        ADD_FAILURE() << "a LogCapture is already collecting the log";
    }
    // A second capture still takes the sink over after failing the test; the check in the
    // destructor then keeps the first from clearing a sink it no longer owns.
    s_pActiveCapture = this;
    eng::setLogToStderr(false);
    eng::setLogSink(&LogCapture::collect, this);
}

LogCapture::~LogCapture()
{
    if (s_pActiveCapture == this)
    {
        s_pActiveCapture = nullptr;
        eng::setLogSink(nullptr, nullptr);
        eng::setLogToStderr(true);
    }
}

size_t LogCapture::count(const std::string& fragment) const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    }));
}

std::vector<std::string> LogCapture::lines() const
{
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

void LogCapture::clear()
{
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void LogCapture::collect(const std::string& line, void* self)
{
    auto* capture = static_cast<LogCapture*>(self);
    const std::lock_guard lock(capture->m_mutex);
    capture->m_lines.push_back(line);
}

fs::path writeFile(const fs::path& path, std::string_view text)
{
    if (!writeData(path, text.data(), text.size()))
    {
        ADD_FAILURE() << "cannot write " << path;
    }
    return path;
}

fs::path writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    return writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path writeEnciphered(const fs::path& dir, const std::string& logicalPath, std::string_view text,
                         std::string_view key)
{
    // The cipher works in place, so it gets a copy and the caller's text stays as it was.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    GameUtil::cipherData(bytes.data(), bytes.size(), key);
    return writeFile(dir / GameUtil::encryptedResourceName(logicalPath), bytes);
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string joinLines(const std::vector<std::string>& lines, const char* lineEnd)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + lineEnd;
    }
    return text;
}

RunResult runGame(const std::string& arguments)
{
    // A sanitizer build's game program would report the GL driver's allocations at exit.
    const std::string command =
        std::string("ASAN_OPTIONS=detect_leaks=0 \"") + SB_GAME_BINARY + "\" " + arguments + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, which has to be extracted and exists only
    // after a normal exit.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace testsupport
