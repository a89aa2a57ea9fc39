// PlayerName: how long a player name may be, counted the one way the game counts characters.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/Utf8.h"

// The registration field takes at most this many characters, and a longer name from the server
// makes its answer a failed one.
constexpr size_t kMaxPlayerNameChars = 8;

// Characters of a name: code points, a malformed piece of UTF-8 counting as one (engine/core/Utf8.h).
inline size_t PlayerNameChars(const std::string& name) { return engine::utf8::count(name); }
