// The save files as the game keeps them: a damaged file moved aside instead of overwritten,
// the previous generation as the fallback, and a failed save that says so.
#pragma once

#include <string>

namespace recordfile {

// How many files that did not decode are kept beside a save file, newest first:
// "<name>.damaged-1" ... "<name>.damaged-3".
constexpr int kDamagedKept = 3;

// Loads the record (MessagepackUtil<T>::Load) from `path`. When the file is there but does not
// decode (damaged, cut short, too large, another key), it is moved aside under a name that says
// so (see DamagedPath), so that the next save cannot overwrite it, and the previous generation
// (kept by the store at each save) is loaded and put back in its place; one log line tells
// which. A missing file is not replaced by its previous generation. False when no record was
// loaded; `record` then holds what it held before.
template <typename T>
[[nodiscard]] bool Load(const std::string& path, T& record);

// MessagepackUtil<T>::Save to `path`; a failure logs one line naming the path. Returns what the
// save returned.
template <typename T>
bool Save(const std::string& path, const T& record);

// "<path>.damaged-<n>", n from 1 (the newest) to kDamagedKept.
std::string DamagedPath(const std::string& path, int n);

} // namespace recordfile
