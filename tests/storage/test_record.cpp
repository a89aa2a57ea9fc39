// Record serialisation: byte-exact encodings and the decoding rules, against hand-built bytes.
#include <gtest/gtest.h>

#include <functional>

#include "StorageTestSupport.h"
#include "storage/MessagepackUtil.h"

using namespace storagetest;
using testsupport::TempDir;

namespace {

// Returns the encoded bytes as a plain vector. The check is EXPECT because ASSERT cannot be used
// in a function that returns a value; after a failed Pack the test goes on with whatever the
// buffer holds.
template <typename T>
Bytes pack(const T& record)
{
    msgpack::sbuffer out;
    EXPECT_TRUE(MessagepackUtil<T>().Pack(record, out));
    return Bytes(out.data(), out.data() + out.size());
}

// Decodes into the caller's record without resetting it first, so a test can preset fields and see
// which of them the decoder left alone. The result is Unpack's own, and callers check it for
// failing input too.
template <typename T>
bool unpack(const Bytes& b, T& record)
{
    return MessagepackUtil<T>().Unpack(const_cast<uint8_t*>(b.data()), unsigned(b.size()), record);
}

// Gives the three vectors their full length, 20 scores, 20 checks and 32 archive entries. The
// other fields keep what DataPlayer starts with. The full lengths matter to the byte counts and to
// the tests that index into the vectors.
DataPlayer defaultPlayer()
{
    DataPlayer p;
    p.scores.assign(20, 0);
    p.checks.assign(20, "");
    p.archive.assign(32, 0);
    return p;
}

// A 14-element player record with the given elements 8 and 9 (the volumes) and every other
// element at its default; `count` cuts the array short.
Bytes playerBytes(size_t count, const Bytes& element8 = fromHex("ca 3f 80 00 00"))
{
    Mp m;
    // The header announces `count` elements and the two loops below write exactly that many, so a
    // short or long array is still well formed and is not mistaken for a truncated one.
    m.arr(count);
    // The index here is the element's position in the record, and position is all that identifies
    // a field in the bytes. Elements 9 to 13 differ from the record's defaults, so a test can tell
    // a decoded field from an untouched one.
    const std::function<void()> elements[14] = {
        [&] { m.i(7); },
        [&] { m.arr(3).i(900).i(800).i(700); },
        [&] { m.arr(2).i(1).i(2); },
        [&] { m.i(42); },
        [&] { m.arr(1).s("chk"); },
        [&] { m.s("name"); },
        [&] { m.s("pw"); },
        [&] { m.s("id"); },
        [&] { m.raw(element8); },
        [&] { m.f(0.25f); },
        [&] { m.i(-5); },
        [&] { m.i(1); },
        [&] { m.i(3); },
        [&] { m.i(4); },
    };
    for (size_t k = 0; k < count && k < 14; ++k) elements[k]();
    // Elements past the fourteenth are strings that belong to no field; the decoder has to step
    // over them.
    for (size_t k = 14; k < count; ++k) m.s("extra");
    return m.b;
}

} // namespace

TEST(RecordEncoding, DefaultPlayerIs101BytesAnd108ByteFile)
{
    const Bytes expected = defaultPlayerBytes();
    // The count is 1 for the array header, 1 for reservedA, 3 + 20 for the scores, 3 + 32 for the
    // archive, 1 for playCount and 3 + 20 for the checks, which makes 84. Three empty strings add
    // 3, two floats 10 and the last four integers 4, giving 101.
    ASSERT_EQ(expected.size(), 101u);
    EXPECT_EQ(toHex(pack(defaultPlayer())), toHex(expected));

    TempDir dir;
    installStore();
    // The path is a named, non-const string because &path[0] hands Save a mutable pointer to its
    // terminated text.
    std::string path = dir / "PlayLayer_0";
    ASSERT_TRUE(MessagepackUtil<DataPlayer>().Save(defaultPlayer(), &path[0]));
    const Bytes file = readFile(path);
    EXPECT_EQ(file.size(), 108u);
    // The size alone would not show a wrong body, so the whole file is also compared with one
    // built by the test support.
    EXPECT_EQ(file, independentFile(expected));
}

TEST(RecordEncoding, IntegersStringsAndRanking)
{
    // Shortest integer forms, through the first element of the ranking record.
    const struct {
        // The values sit on both sides of each change of width. Non-negative numbers take one byte
        // up to 127, then cc, cd and ce; negative ones take one byte down to -32, then d0, d1 and
        // d2.
        int32_t v;
        const char* hex;
    } ints[] = {
        {0, "00"}, {127, "7f"}, {128, "cc 80"}, {255, "cc ff"}, {256, "cd 01 00"}, {65535, "cd ff ff"},
        {65536, "ce 00 01 00 00"}, {INT32_MAX, "ce 7f ff ff ff"}, {-1, "ff"}, {-32, "e0"}, {-33, "d0 df"},
        {-128, "d0 80"}, {-129, "d1 ff 7f"}, {-32768, "d1 80 00"}, {-32769, "d2 ff ff 7f ff"},
        {INT32_MIN, "d2 80 00 00 00"},
    };
    for (const auto& c : ints) {
        DataRanking r;
        r.unsent = c.v;
        r.lastRank = 0;
        r.lastLoadTime = 0;
        Bytes expected = fromHex(c.hex);
        // 0x93 is the header of a three-element array, and the two zeros added at the end are
        // lastRank and lastLoadTime. For 128 the full expectation is 93 cc 80 00 00.
        expected.insert(expected.begin(), 0x93);
        expected.insert(expected.end(), {0x00, 0x00});
        EXPECT_EQ(toHex(pack(r)), toHex(expected)) << c.v;
    }

    DataRanking r;
    r.unsent = 0;
    r.lastRank = -1;
    r.lastLoadTime = 1766400000;  // 0x69492000
    EXPECT_EQ(toHex(pack(r)), toHex(fromHex("93 00 ff ce 69 49 20 00")));

    // Raw 16 for 32..65535 bytes, raw 32 above; never string 8 (0xd9).
    DataPlayer p = defaultPlayer();
    // The three lengths each select a different header. 31 is the longest that fits the one-byte
    // form (a0 + 1f = bf), 40 needs da with a 16-bit length (00 28), and 70000 is over 65535 and
    // needs db with a 32-bit length (00 01 11 70).
    p.playerName = std::string(40, 'n');
    p.password = std::string(31, 'p');
    p.uuid = std::string(70000, 'u');
    const Bytes b = pack(p);
    Mp expected;
    const Bytes defaults = defaultPlayerBytes();
    // The first 84 bytes hold the array header and elements 0 to 4. None of them changes here, so
    // they are taken from the default record and only the strings are spelled out.
    expected.raw(Bytes(defaults.begin(), defaults.begin() + 84));  // through the checks
    expected.raw(fromHex("da 00 28")).raw(Bytes(40, 'n'));
    expected.raw(fromHex("bf")).raw(Bytes(31, 'p'));
    expected.raw(fromHex("db 00 01 11 70")).raw(Bytes(70000, 'u'));
    // What follows the strings is still at its default: both volumes 1.0, then reservedB 1 and
    // three zeros.
    expected.raw(fromHex("ca 3f 80 00 00 ca 3f 80 00 00 01 00 00 00"));
    EXPECT_EQ(b, expected.b);

    // Fractional and integral float values both stay float 32.
    p = defaultPlayer();
    p.seVolume = 0.5f;
    p.secondVolume = 0.0f;
    const Bytes v = pack(p);
    // The record ends with two 5-byte floats and four 1-byte integers, so the bytes from 14 to 4
    // before the end are exactly the two volumes. 0.0 must not shrink to the integer 0, because
    // the decoder refuses an integer in a float field.
    EXPECT_EQ(toHex(Bytes(v.end() - 14, v.end() - 4)), toHex(fromHex("ca 3f 00 00 00 ca 00 00 00 00")));
}

// The decoding rules, one row each, on the ranking record (0 / -1 / 1000 beforehand).
TEST(RecordDecoding, RulesTable)
{
    // The rows expect two kinds of failure. Malformed bytes leave the record untouched, even when
    // the fault comes after good elements: 93 01 c1 03 leaves unsent at 0. Well-formed bytes with
    // a wrong type stop at that element and keep what was converted before it: 93 07 c0 09 leaves
    // unsent at 7. Decoding therefore has to parse the whole object before it converts the first
    // field.
    const struct {
        const char* rule;
        // The range rows sit just outside int32: ce 80 00 00 00 is 2147483648, one above the
        // maximum, and d3 ff ff ff ff 7f ff ff ff is -2147483649, one below the minimum. The width
        // of the tag does not matter, only the value, so a 64-bit 5 is accepted.
        const char* hex;
        bool ok;
        // In the first row 0x39 is 57 and cd 12 34 is the 16-bit number 0x1234. For a failing row
        // these columns hold the preset values, apart from fields converted before the failure.
        int32_t unsent, lastRank, lastLoadTime;  // the record afterwards
    } rows[] = {
        {"all three", "93 01 39 cd 12 34", true, 1, 57, 0x1234},
        {"shorter array keeps the tail", "91 05", true, 5, -1, 1000},
        {"empty array", "90", true, 0, -1, 1000},
        {"longer array: extras ignored", "95 01 02 03 a1 78 c0", true, 1, 2, 3},
        {"bytes after the object ignored", "93 01 02 03 ff ff c1 de", true, 1, 2, 3},
        {"array 16 header", "dc 00 03 01 02 03", true, 1, 2, 3},
        {"int 64 tag with a small value", "93 d3 00 00 00 00 00 00 00 05 02 03", true, 5, 2, 3},
        {"uint 64 tag with a small value", "93 cf 00 00 00 00 00 00 00 05 02 03", true, 5, 2, 3},
        {"int32 min and max", "93 d2 80 00 00 00 ce 7f ff ff ff 00", true, INT32_MIN, INT32_MAX, 0},
        {"first failure stops, earlier fields converted", "93 07 c0 09", false, 7, -1, 1000},
        {"too big for 32 bits", "93 ce 80 00 00 00 00 00", false, 0, -1, 1000},
        {"too small for 32 bits", "93 d3 ff ff ff ff 7f ff ff ff 00 00", false, 0, -1, 1000},
        {"float for an integer", "93 ca 3f 80 00 00 00 00", false, 0, -1, 1000},
        {"string for an integer", "93 a1 31 00 00", false, 0, -1, 1000},
        {"not an array", "05", false, 0, -1, 1000},
        {"a map is not an array", "81 00 01", false, 0, -1, 1000},
        {"truncated", "93 01 02", false, 0, -1, 1000},
        {"truncated inside an integer", "93 01 02 cd 12", false, 0, -1, 1000},
        {"no bytes", "", false, 0, -1, 1000},
        {"invalid tag 0xc1", "93 01 c1 03", false, 0, -1, 1000},
        {"string 8 is not an old tag, even ignored", "94 01 02 03 d9 01 78", false, 0, -1, 1000},
        {"bin is not an old tag", "94 01 02 03 c4 01 78", false, 0, -1, 1000},
        {"ext is not an old tag", "94 01 02 03 d4 01 78", false, 0, -1, 1000},
        {"array 32 claiming 4G elements", "dd ff ff ff ff", false, 0, -1, 1000},
        {"raw 32 claiming 4G bytes", "94 01 02 03 db ff ff ff ff", false, 0, -1, 1000},
        {"map 32 claiming 4G entries", "94 01 02 03 df ff ff ff ff", false, 0, -1, 1000},
        {"nested claims beyond the input", "93 dc 00 04 dc 00 04 00", false, 0, -1, 1000},
        // Integer widths: every tag converts a value that fits in 32 bits.
        {"negative fixint", "93 e0 ff 00", true, -32, -1, 0},
        {"uint 8, int 8, int 16", "93 cc ff d0 80 d1 80 00", true, 255, -128, -32768},
        {"uint 16, uint 32, int 32", "93 cd ff ff ce 00 01 00 00 d2 ff ff ff ff", true, 65535, 65536, -1},
        {"uint 64 too big for 32 bits", "93 cf 00 00 00 00 80 00 00 00 00 00", false, 0, -1, 1000},
        // Every other old type is a valid tag, ignored past the record's elements...
        {"nil ignored", "94 01 02 03 c0", true, 1, 2, 3},
        {"false ignored", "94 01 02 03 c2", true, 1, 2, 3},
        {"true ignored", "94 01 02 03 c3", true, 1, 2, 3},
        {"float 32 ignored", "94 01 02 03 ca 3f 80 00 00", true, 1, 2, 3},
        {"float 64 ignored", "94 01 02 03 cb 3f f0 00 00 00 00 00 00", true, 1, 2, 3},
        {"fixraw ignored", "94 01 02 03 a2 68 69", true, 1, 2, 3},
        {"raw 16 ignored", "94 01 02 03 da 00 01 78", true, 1, 2, 3},
        {"raw 32 ignored", "94 01 02 03 db 00 00 00 01 78", true, 1, 2, 3},
        {"fixarray of booleans ignored", "94 01 02 03 92 c2 c3", true, 1, 2, 3},
        {"array 32 ignored", "94 01 02 03 dd 00 00 00 01 c3", true, 1, 2, 3},
        {"fixmap ignored", "94 01 02 03 81 c3 c2", true, 1, 2, 3},
        {"map 16 ignored", "94 01 02 03 de 00 01 00 c0", true, 1, 2, 3},
        {"map 32 ignored", "94 01 02 03 df 00 00 00 01 00 c0", true, 1, 2, 3},
        // ... and fails where an integer is converted.
        {"false for an integer", "93 c2 00 00", false, 0, -1, 1000},
        {"true for an integer", "93 01 c3 00", false, 1, -1, 1000},
        {"float 64 for an integer", "93 cb 3f f0 00 00 00 00 00 00 00 00", false, 0, -1, 1000},
        {"array for an integer", "93 91 01 00 00", false, 0, -1, 1000},
        {"map for an integer", "93 80 00 00", false, 0, -1, 1000},
        // The newer tags are invalid wherever they stand.
        {"bin 16 is not an old tag", "94 01 02 03 c5 00 01 78", false, 0, -1, 1000},
        {"bin 32 is not an old tag", "94 01 02 03 c6 00 00 00 01 78", false, 0, -1, 1000},
        {"ext 8 is not an old tag", "94 01 02 03 c7 01 01 78", false, 0, -1, 1000},
        {"ext 16 is not an old tag", "94 01 02 03 c8 00 01 01 78", false, 0, -1, 1000},
        {"ext 32 is not an old tag", "94 01 02 03 c9 00 00 00 01 01 78", false, 0, -1, 1000},
        {"fixext 2 is not an old tag", "94 01 02 03 d5 01 78 78", false, 0, -1, 1000},
        {"fixext 4 is not an old tag", "94 01 02 03 d6 01 78 78 78 78", false, 0, -1, 1000},
        {"fixext 8 is not an old tag", "94 01 02 03 d7 01 78 78 78 78 78 78 78 78", false, 0, -1, 1000},
        {"fixext 16 is not an old tag", "94 01 02 03 d8 01 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78",
         false, 0, -1, 1000},
    };
    for (const auto& row : rows) {
        // A new record for each row keeps one row's result out of the next. The presets differ
        // from one another, so a field that was written by mistake shows up.
        DataRanking r;
        r.unsent = 0;
        r.lastRank = -1;
        r.lastLoadTime = 1000;
        // NOTE: the rows claiming 4G elements or bytes would make an unbounded unpacker ask for
        // tens of gigabytes; the sanitizer build aborts on such a request, so they fail there.
        EXPECT_EQ(unpack(fromHex(row.hex), r), row.ok) << row.rule;
        // The fields are checked after failures as well, since what a failed decode leaves behind
        // is part of the rule.
        EXPECT_EQ(r.unsent, row.unsent) << row.rule;
        EXPECT_EQ(r.lastRank, row.lastRank) << row.rule;
        EXPECT_EQ(r.lastLoadTime, row.lastLoadTime) << row.rule;
    }

    // Nesting beyond the old unpacker's 32 levels fails; within it, an ignored element is fine.
    Bytes deep(40, 0x91);
    // The nested arrays become a fourth element, past the three the record uses. With the outer
    // array the depth is 41 here and 11 in the shallow case below, so depth is the only difference
    // between the two inputs.
    deep.insert(deep.begin(), {0x94, 0x01, 0x02, 0x03});
    // The innermost array needs its one element. Without this byte the input would be truncated
    // and would fail for the wrong reason.
    deep.push_back(0x00);
    DataRanking r;
    EXPECT_FALSE(unpack(deep, r));
    Bytes shallow(10, 0x91);
    shallow.insert(shallow.begin(), {0x94, 0x01, 0x02, 0x03});
    shallow.push_back(0x00);
    EXPECT_TRUE(unpack(shallow, r));
}

// The player record's own rules: short arrays, float fields, strings, vectors.
TEST(RecordDecoding, PlayerRules)
{
    DataPlayer p;
    ASSERT_TRUE(unpack(playerBytes(14), p));
    EXPECT_EQ(p.reservedA, 7);
    // A decoded vector takes the length of the array in the bytes, 3 scores and 2 archive entries
    // here. It is not padded to 20 or 32; code that needs the full length has to fill the rest
    // itself.
    EXPECT_EQ(p.scores, (std::vector<int32_t>{900, 800, 700}));
    EXPECT_EQ(p.archive, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(p.playCount, 42);
    EXPECT_EQ(p.checks, std::vector<std::string>{"chk"});
    EXPECT_EQ(p.playerName, "name");
    EXPECT_EQ(p.password, "pw");
    EXPECT_EQ(p.uuid, "id");
    EXPECT_EQ(p.seVolume, 1.0f);
    EXPECT_EQ(p.secondVolume, 0.25f);
    EXPECT_EQ(p.reservedB, -5);
    EXPECT_EQ(p.reviewDone, 1);
    EXPECT_EQ(p.escapeCount, 3);
    EXPECT_EQ(p.cleanKillCount, 4);

    // A 10-element array fills elements 0-9; 10-13 keep the defaults.
    DataPlayer ten;
    ASSERT_TRUE(unpack(playerBytes(10), ten));
    EXPECT_EQ(ten.secondVolume, 0.25f);
    // The default of reservedB is 1, not 0, so this also shows that missing elements are left
    // alone and not cleared.
    EXPECT_EQ(ten.reservedB, 1);
    EXPECT_EQ(ten.reviewDone, 0);
    EXPECT_EQ(ten.escapeCount, 0);
    EXPECT_EQ(ten.cleanKillCount, 0);

    // Sixteen elements are more than the 15 a one-byte array header can announce, so this also
    // exercises a longer header. The two extra strings are skipped.
    DataPlayer longer;
    EXPECT_TRUE(unpack(playerBytes(16), longer));
    EXPECT_EQ(longer.cleanKillCount, 4);

    // Element 8 (a float field) as the integer 1 fails the whole load; float 64 is narrowed.
    DataPlayer bad;
    // Fields are converted in element order. uuid is element 7 and is already set when element 8
    // fails, while secondVolume is element 9 and is not reached.
    EXPECT_FALSE(unpack(playerBytes(14, fromHex("01")), bad));
    EXPECT_EQ(bad.uuid, "id") << "fields before the failure were converted";
    EXPECT_EQ(bad.secondVolume, 1.0f) << "fields after it were not";
    DataPlayer wide;
    // The eight bytes after cb are the double 0.25. A float holds that value exactly, so the
    // comparison after narrowing can be exact.
    ASSERT_TRUE(unpack(playerBytes(14, fromHex("cb 3f d0 00 00 00 00 00 00")), wide));
    EXPECT_EQ(wide.seVolume, 0.25f);

    // A raw 16 holding a short text is a string; a vector field needs an array; a vector
    // element of the wrong type fails.
    Mp m;
    // The first five elements are fillers that bring the string to position 5, playerName. Two
    // characters would fit the one-byte header; the decoder must accept the longer one as well.
    m.arr(6).i(0).arr(0).arr(0).i(0).arr(0).raw(fromHex("da 00 02 68 69"));
    DataPlayer r16;
    ASSERT_TRUE(unpack(m.b, r16));
    EXPECT_EQ(r16.playerName, "hi");
    Mp notArray;
    // Element 1, the scores, is the integer 5 instead of an array.
    notArray.arr(2).i(0).i(5);
    DataPlayer na;
    EXPECT_FALSE(unpack(notArray.b, na));
    Mp wrongElement;
    // Here the scores are an array, but its second entry is a string. One bad entry fails the
    // whole record.
    wrongElement.arr(2).i(0).arr(2).i(1).s("x");
    DataPlayer we;
    EXPECT_FALSE(unpack(wrongElement.b, we));
}

TEST(RecordDecoding, RoundTripsEveryField)
{
    // Starting from defaultPlayer gives the vectors their full length, which the indexed writes
    // below rely on.
    DataPlayer p = defaultPlayer();
    p.playerName = "\xe3\x81\x82 name";
    p.password = "pass";
    p.uuid = "0123456789abcdef";
    p.secondVolume = 0.3f;
    p.seVolume = 0.7f;
    p.reservedB = 9;
    // The integers are spread over several encoded widths: -70000 and 70000 need 32 bits, 300
    // needs 16, and the flags fit in one byte.
    p.reservedA = -70000;
    for (int k = 0; k < 20; ++k) {
        p.scores[size_t(k)] = 8000 - 100 * k;
        p.checks[size_t(k)] = "c" + std::to_string(k);
    }
    for (int j = 0; j < 32; ++j) p.archive[size_t(j)] = j % 3;
    p.reviewDone = 1;
    p.playCount = 123456;
    p.cleanKillCount = 300;
    p.escapeCount = 70000;
    DataPlayer q;
    ASSERT_TRUE(unpack(pack(p), q));
    // Comparing the packed bytes covers every field that Pack writes, also those not listed below,
    // such as playCount and password. The single comparisons after it tell which field went wrong.
    EXPECT_EQ(pack(q), pack(p));
    EXPECT_EQ(q.playerName, p.playerName);
    EXPECT_EQ(q.scores, p.scores);
    EXPECT_EQ(q.checks, p.checks);
    EXPECT_EQ(q.archive, p.archive);
    // 0.7 has no exact binary form, but the same 32 bits go out and come back, so exact equality
    // is right.
    EXPECT_EQ(q.seVolume, p.seVolume);
    EXPECT_EQ(q.reservedA, p.reservedA);
    EXPECT_EQ(q.escapeCount, p.escapeCount);
}
