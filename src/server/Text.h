// Checks on the texts a client sends (names, identifiers) and XML escaping of the answers.
#pragma once

#include <string>

namespace server {

constexpr std::size_t kMaxNameChars = 8;
constexpr std::size_t kMaxUuidBytes = 128;

// A player name: 1 to 8 characters of valid UTF-8 (no overlong forms, no surrogates), none of
// them a control character or a non-character that XML cannot carry, and not only spaces.
// NOTE: a name of spaces only would reach the game as a whitespace node, which its XML reader
// skips; the row would then fail to load for every player, so such names are refused here.
bool isValidName(const std::string& name);

// A device identifier: 1 to 128 bytes of printable ASCII without spaces.
bool isValidUuid(const std::string& uuid);

// `text` with &, <, >, " and ' replaced by entities, for element content and attribute values.
std::string xmlEscape(const std::string& text);
// The same, appended to `out` (an answer built in one buffer).
void appendXmlEscaped(std::string& out, const std::string& text);

} // namespace server
