// The one table of UTF-8 inputs that every reader of text bytes must read alike: the codec, the
// TrueType text engine, the bitmap-font label, the edit box, the JNI conversion (its JVM test
// reads this table through the probe) and pellora-save's byte escapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace utf8cases {

constexpr uint32_t R = 0xFFFD;  // one malformed piece

struct Case {
    const char* label;
    std::string bytes;
    std::vector<uint32_t> codePoints;
};

inline const std::vector<Case>& table()
{
    static const std::vector<Case> cases = {
        // Valid input reads as it is.
        {"ASCII", "Ab", {'A', 'b'}},
        {"2-byte", "\xC3\xBC", {0xFC}},
        {"3-byte Japanese", "\xE8\x9A\x8A\xE3\x81\x82", {0x868A, 0x3042}},
        {"4-byte emoji", "a\xF0\x9F\x98\x80" "b", {'a', 0x1F600, 'b'}},
        {"last before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"first after the surrogates", "\xEE\x80\x80", {0xE000}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"U+FFFD itself", "\xEF\xBF\xBD", {R}},
        // A byte that can never start a sequence: one U+FFFD each.
        {"stray continuation", "a\x80" "b", {'a', R, 'b'}},
        {"two stray continuations", "\x80\xBF", {R, R}},
        {"C0 and C1", "\xC0\xC1", {R, R}},
        {"F5 to FF", "\xF5\xF8\xFC\xFE\xFF", {R, R, R, R, R}},
        {"F5 with continuations", "\xF5\x80\x80\x80", {R, R, R, R}},
        // Too few continuation bytes: one U+FFFD for what was there; the next byte starts anew.
        {"truncated 2-byte at the end", "a\xC3", {'a', R}},
        {"truncated 3-byte at the end", "\xE3\x81", {R}},
        {"truncated 3-byte before ASCII", "\xE3\x81" "A", {R, 'A'}},
        {"truncated 4-byte before ASCII", "\xF0\x9F\x98" "x", {R, 'x'}},
        {"lead before a full character", "\xE3\xE3\x81\x82", {R, 0x3042}},
        {"Japanese around a stray byte", "\xE3\x81\x82\xFF\xE3\x81\x84", {0x3042, R, 0x3044}},
        // Overlong forms, surrogates and values past U+10FFFF: refused at the second byte, so
        // every byte is a piece of its own.
        {"overlong 2-byte", "\xC0\xAF", {R, R}},
        {"overlong 2-byte C1", "\xC1\xBF", {R, R}},
        {"overlong 3-byte", "\xE0\x80\xAF", {R, R, R}},
        {"overlong 3-byte, highest", "\xE0\x9F\xBF", {R, R, R}},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"surrogate D800", "\xED\xA0\x80", {R, R, R}},
        {"surrogate DFFF", "\xED\xBF\xBF", {R, R, R}},
        {"surrogate pair as 6 bytes", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
    };
    return cases;
}

} // namespace utf8cases
