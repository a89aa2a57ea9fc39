// The engine's printf-style log: one line per call to an installable sink (stderr by default).
#pragma once

#include <functional>
#include <string>

namespace engine {

using LogSink = std::function<void(const std::string& line)>;

// Formats one line (no trailing newline is needed) and hands it to the sink.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink; an empty function restores stderr. Returns the previous sink.
LogSink setLogSink(LogSink sink);

} // namespace engine
