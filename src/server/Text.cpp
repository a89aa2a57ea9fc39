// Checks on the texts a client sends (names, identifiers) and XML escaping of the answers.
#include "server/Text.h"

namespace server {
namespace {

// Decodes one UTF-8 sequence at `pos`; returns false for any malformed or overlong sequence.
bool nextCodePoint(const std::string& s, std::size_t& pos, char32_t& cp) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  std::size_t length;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this many bytes. For C3 A9, b0 gives 3 and the
    // loop makes 3 << 6 | 0x29 = 0xE9, which passes. C0 80 gives 0, below 0x80, and is refused as
    // overlong.
    length = 2; cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3; cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return false;
  }
  // Tested before the loop reads on, so a sequence cut off by the end of the string fails instead
  // of being read past it.
  if (pos + length > s.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += length;
  return true;
}

} // namespace

bool isValidName(const std::string& name) {
  std::size_t count = 0;
  bool onlySpaces = true;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t cp;
    if (!nextCodePoint(name, pos, cp)) return false;
    // Tab and line breaks fall under the first test, DEL and the C1 controls under the second.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF) return false;
    if (cp != ' ') onlySpaces = false;
    // Counts code points, not bytes: eight three-byte characters (24 bytes) pass, a ninth
    // character is refused.
    if (++count > kMaxNameChars) return false;
  }
  return count > 0 && !onlySpaces;
}

bool isValidUuid(const std::string& uuid) {
  if (uuid.empty() || uuid.size() > kMaxUuidBytes) return false;
  for (char c : uuid) {
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x21) or unsigned (above
    // 0x7E).
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  appendXmlEscaped(out, text);
  return out;
}

void appendXmlEscaped(std::string& out, const std::string& text) {
  // Most names need no entity: one append.
  if (text.find_first_of("&<>\"'") == std::string::npos) {
    out += text;
    return;
  }
  // Only a reservation: 16 spare bytes for the longer entities, and `out` still grows when they
  // need more.
  out.reserve(out.size() + text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

} // namespace server
