// The engine's log call and its sink.
#include "engine/system/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace engine {

namespace {
// Formats a printf-style message in two passes, strips trailing newlines and passes the line to
// the stored sink, or to stderr while that sink is empty; the function-local static makes the slot
// usable during static initialisation too.
LogSink& sinkSlot()
{
    static LogSink sink;
    return sink;
}
} // namespace

void log(const char* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The sizing pass consumes its va_list, so it works on a copy and leaves `args` for the real
    // pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    while (!line.empty() && line.back() == '\n') line.pop_back();

    LogSink& sink = sinkSlot();
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink setLogSink(LogSink sink)
{
    LogSink old = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return old;
}

} // namespace engine
