// InstallationId: which strings are an installation id, how a new one is made, how one is kept in a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Fills `out` with `count` random bytes: the one part each platform brings (/dev/urandom,
// the browser's crypto.getRandomValues, a fixed pattern in tests).
using RandomBytesSource = std::function<void(unsigned char* out, size_t count)>;

// True for exactly 36 characters shaped xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, each x a digit or
// a lower-case a-f. Version and variant digits are not checked: an id written by an older build
// stays valid.
bool IsValidInstallationId(const std::string& text);

// A new id from 16 bytes of `random`, formatted as a version-4 UUID (RFC 4122 variant); always
// valid for IsValidInstallationId.
std::string NewInstallationId(const RandomBytesSource& random);

// The id kept in the file at `path` (the id and a line end). When the file is missing or holds
// anything but one valid id, a new id is made and written there whole (a temporary file and a
// rename) or not at all. The id is returned either way; a failed write is logged, and the next
// call then makes another.
std::string LoadOrCreateInstallationId(const std::string& path, const RandomBytesSource& random);
