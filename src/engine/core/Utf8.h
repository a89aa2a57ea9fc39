// Utf8: the one UTF-8 codec of the game (decode, next, count, encode, UTF-16 both ways).
//
// Malformed input never stops a decode: each malformed piece reads as one U+FFFD. A piece is
// the "maximal subpart" (the Unicode Standard's recommended practice, also the WHATWG
// decoder's): the longest start of a well-formed sequence, at least one byte. So
//   - a byte that can never start a sequence (80..BF, C0, C1, F5..FF) is one U+FFFD of 1 byte;
//   - a lead byte followed by fewer continuation bytes than it needs (the text ends, or the next
//     byte does not fit) is one U+FFFD for the lead and the continuation bytes that did fit;
//     the byte that did not fit starts the next piece ("\xE3\x81" "A" reads U+FFFD, 'A');
//   - overlong forms, surrogates (D800..DFFF) and values past U+10FFFF are refused at their
//     second byte (E0 takes A0..BF only, ED 80..9F, F0 90..BF, F4 80..8F), so they read as one
//     U+FFFD per byte: "\xC0\xAF" is two, "\xED\xA0\x80" and "\xE0\x80\xAF" three,
//     "\xF4\x90\x80\x80" four.
// WARNING: every reader of text bytes goes through decode(); a second decoder with another
// rule makes the same bytes show differently in two places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
namespace utf8 {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

struct Decoded {
    uint32_t codePoint;  // kReplacement when !valid
    size_t length;       // bytes read, 1 to 4
    bool valid;
};

// The character at s[i]; i must be below s.size().
constexpr Decoded decode(std::string_view s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1, true};
    size_t need = 0;
    uint32_t cp = 0;
    // The second byte's range excludes the overlong forms, the surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0Fu;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07u;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return {kReplacement, k, false};
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if (d < lo || d > hi) return {kReplacement, k, false};
        cp = cp << 6 | (d & 0x3Fu);
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, need + 1, true};
}

// The offset of the character after the one at s[i].
constexpr size_t next(std::string_view s, size_t i) { return i + decode(s, i).length; }

// Characters of `s`, a malformed piece counting as one.
constexpr size_t count(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i = next(s, i)) ++n;
    return n;
}

// True when `s` is well-formed UTF-8 throughout (no U+FFFD stands for a malformed piece).
constexpr bool isValid(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

inline std::vector<uint32_t> decodeAll(std::string_view s)
{
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        out.push_back(d.codePoint);
        i += d.length;
    }
    return out;
}

// Appends `cp`; a surrogate or a value past U+10FFFF is written as U+FFFD.
inline void encode(uint32_t cp, std::string& out)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kMaxCodePoint) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline std::string encode(const std::vector<uint32_t>& cps)
{
    std::string out;
    out.reserve(cps.size());
    for (uint32_t cp : cps) encode(cp, out);
    return out;
}

// UTF-16 units of `s` (what a Java string holds), decoded by the rule above.
inline std::vector<uint16_t> toUtf16(std::string_view s)
{
    std::vector<uint16_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (d.codePoint < 0x10000) {
            out.push_back(static_cast<uint16_t>(d.codePoint));
        } else {
            const uint32_t v = d.codePoint - 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        }
        i += d.length;
    }
    return out;
}

// UTF-8 of `n` UTF-16 units; a surrogate that is not half of a pair becomes U+FFFD.
inline std::string fromUtf16(const uint16_t* units, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            encode(0x10000 + ((unit - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00), out);
            ++i;
        } else {
            encode(unit, out);  // a lone surrogate is written as U+FFFD
        }
    }
    return out;
}

} // namespace utf8
} // namespace engine
