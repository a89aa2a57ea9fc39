// The UTF-8 codec: the shared table of valid and malformed inputs, encoding, UTF-16 both ways.
#include "engine/core/Utf8.h"
#include "support/Utf8Cases.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Builds the expected UTF-16 without calling the codec, so toUtf16() is compared with a separate
// computation. A surrogate value in the input would pass through as a lone unit, so the list must
// hold proper code points only.
std::vector<uint16_t> unitsOf(const std::vector<uint32_t>& cps)
{
    std::vector<uint16_t> out;
    for (uint32_t cp : cps) {
        if (cp < 0x10000) {
            out.push_back(static_cast<uint16_t>(cp));
        } else {
            // Example: 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and
            // its lower ten, 0x200, give 0xDE00.
            out.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

TEST(Utf8Codec, ReadsTheTableOfValidAndMalformedInputs)
{
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf8::decodeAll(c.bytes), c.codePoints);
        EXPECT_EQ(utf8::count(c.bytes), c.codePoints.size());
        // Well-formed exactly when writing the characters out again gives the same bytes.
        const std::string again = utf8::encode(c.codePoints);
        // Looking for U+FFFD in the decoded text would not do: a correctly encoded U+FFFD is valid
        // input and survives the round trip unchanged.
        EXPECT_EQ(utf8::isValid(c.bytes), again == c.bytes);
        EXPECT_TRUE(utf8::isValid(again));
        EXPECT_EQ(utf8::decodeAll(again), c.codePoints);
        // The walk with next() steps over the same pieces and ends on the last byte's end.
        size_t steps = 0, i = 0;
        while (i < c.bytes.size()) {
            const size_t n = utf8::next(c.bytes, i);
            // Fatal, because a next() that does not advance would keep this loop running forever.
            // It also comes before the subtraction below, which would wrap around if n were less
            // than i.
            ASSERT_GT(n, i);
            ASSERT_LE(n - i, 4u);
            i = n;
            ++steps;
        }
        EXPECT_EQ(i, c.bytes.size());
        EXPECT_EQ(steps, c.codePoints.size());
        // UTF-16 (a Java string) holds the same characters.
        EXPECT_EQ(utf8::toUtf16(c.bytes), unitsOf(c.codePoints));
        const std::vector<uint16_t> units = unitsOf(c.codePoints);
        // Compared with the re-encoded text, not c.bytes: malformed bytes are already lost once
        // the input has become code points.
        EXPECT_EQ(utf8::fromUtf16(units.data(), units.size()), again);
    }
}

TEST(Utf8Codec, EncodesEachLengthAtItsBoundsAndNeverASurrogateOrAValuePastTheEnd)
{
    const struct {
        uint32_t cp;
        // A std::string keeps its length, so the expected NUL counts as one byte; a plain "\0"
        // literal would convert to an empty string.
        std::string bytes;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        utf8::encode(c.cp, out);
        EXPECT_EQ(out, c.bytes) << std::hex << c.cp;
    }
}

TEST(Utf8Codec, ALoneSurrogateOfUtf16BecomesTheReplacementCharacter)
{
    // With D83D D83D DE00, the first unit has no low half after it and is replaced alone; the
    // second must still pair with DE00.
    const struct {
        std::vector<uint16_t> units;
        std::string bytes;
    } cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD800, 'x'}, "\xEF\xBF\xBD" "x"},
        {{'x', 0xDC00}, "x\xEF\xBF\xBD"},
        {{0xD83D}, "\xEF\xBF\xBD"},
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the halves in the wrong order
        {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {{0}, std::string(1, '\0')},
        {{}, ""},
    };
    // For the empty case data() may be null, so fromUtf16() has to accept a null pointer with
    // length zero.
    for (const auto& c : cases) EXPECT_EQ(utf8::fromUtf16(c.units.data(), c.units.size()), c.bytes);
}

} // namespace
