#pragma once

#include <string>

namespace eng
{

/// The one log call: printf-style, no levels. Writes a line to stderr and, once
/// `setLogFile` was called, to that file too.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Also append every log line to the file at `path` (empty path: stderr only).
bool setLogFile(const std::string& path);

/// Silences stderr (the file, if any, still gets every line); tests use it.
void setLogToStderr(bool enabled);

/// Receives every formatted line as well; tests use it to see what was logged.
using LogSink = void (*)(const std::string& line, void* context);
void setLogSink(LogSink sink, void* context);

} // namespace eng
