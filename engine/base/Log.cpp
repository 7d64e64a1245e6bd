/*
 * Formats printf-style messages into lines and hands them to up to three outputs: stderr, an
 * append-mode file and a callback. The outputs sit in one shared state object; the setters and the
 * writing part of `log` hold the same mutex, so a line never meets a half-changed setup.
 */
#include "base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace eng
{
namespace
{
struct LogState
{
    FILE* file = nullptr;
    bool toStderr = true;
    LogSink sink = nullptr;
    void* sinkContext = nullptr;
};

LogState& state()
{
    static LogState s_state;
    return s_state;
}

/// Lines come from worker threads too (picture decoding, the sound device): one at a time.
std::recursive_mutex& lineMutex()
{
    static std::recursive_mutex s_mutex;
    return s_mutex;
}
} // namespace

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It uses up `copy`, since a va_list cannot be read twice; "a%d" with
    // 12 gives 3, so the buffer gets 4 bytes with the terminator.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0)
    {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);

    // The mutex is recursive, so a sink may log or change the outputs on this thread without
    // deadlocking.
    const std::lock_guard lock(lineMutex());
    LogState& s = state();
    if (s.toStderr)
    {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (s.file)
    {
        std::fprintf(s.file, "%s\n", line.c_str());
        // Flushed per line, so what was logged survives a crash of the process.
        std::fflush(s.file);
    }
    if (s.sink)
    {
        s.sink(line, s.sinkContext);
    }
}

bool setLogFile(const std::string& path)
{
    const std::lock_guard lock(lineMutex());
    LogState& s = state();
    // The old file is closed before the new one is opened: if opening fails, file logging is off.
    if (s.file)
    {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty())
    {
        return true;
    }
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void setLogToStderr(bool enabled)
{
    const std::lock_guard lock(lineMutex());
    state().toStderr = enabled;
}

void setLogSink(LogSink sink, void* context)
{
    const std::lock_guard lock(lineMutex());
    state().sink = sink;
    state().sinkContext = context;
}

} // namespace eng
