// The asset pack a benchmark draws on: $PELLORA_ASSETS, else the pack beside the build's programs.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline std::string AssetRoot()
{
    if (const char* env = std::getenv("PELLORA_ASSETS")) return env;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../bin/assets";
}

// True when the pack at `root` holds `probe` (a file every screen of the benchmark needs).
inline bool HasPack(const std::string& root, const char* probe) { return bool(std::ifstream(root + "/" + probe)); }

} // namespace bench
