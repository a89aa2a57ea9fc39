// pellora-save: dump and write against files made and read by an independent implementation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "StorageTestSupport.h"
#include "play/BasePlayLayer.h"
#include "storage/ScoreBook.h"
#include "engine/core/Utf8.h"
#include "support/Utf8Cases.h"

using namespace storagetest;
using testsupport::TempDir;

namespace {

// Runs the pellora-save binary as a child process and compares its output and files with records
// encoded and decoded independently of it. runTool passes input and output through files in the
// test's temporary directory and returns them with the exit code. The tests go both ways, from a
// file through dump to JSON and from JSON through write to a file, and check that the two undo
// each other. Refused data or input is expected to exit with 1 and leave an existing file alone,
// while a bad command line exits with 2.
struct ToolRun {
    int exit;
    std::string out, err;
};

// Keeps every byte, including zero bytes and ones that are not UTF-8, so output can be compared
// exactly.
std::string slurp(const std::string& path)
{
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// The arguments go through the shell unquoted, so spaces separate them and a path must not contain
// any. The three dot files share the test's directory and are removed before returning, so they do
// not show up beside the files under test.
ToolRun runTool(const TempDir& dir, const std::string& args, const std::string& input = "")
{
    writeFile(dir / ".in", Bytes(input.begin(), input.end()));
    // The prefix is joined directly to the binary's path, so a prefix that holds a command has to
    // end in a space.
    const std::string cmd = std::string(PELLORA_RUN_PREFIX) + PELLORA_SAVE_BINARY + " " + args + " <" + (dir / ".in") + " >" +
                            (dir / ".out") + " 2>" + (dir / ".err");
    const int status = std::system(cmd.c_str());
    // Death by a signal is reported as 128 plus its number, as shells do: signal 11 gives 139,
    // which cannot be confused with the tool's own 0, 1 or 2.
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(dir / ".out"), slurp(dir / ".err")};
    ::remove((dir / ".in").c_str());
    ::remove((dir / ".out").c_str());
    ::remove((dir / ".err").c_str());
    return r;
}

// Counts newline characters, so a last line without one is not counted, and a one-line message
// passes only if it ends its line.
size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Every field away from its default; the name holds a control character, a quote, Japanese
// text and a byte that is not UTF-8.
const std::string kName = std::string("\xe3\x81\x82\"\\\x01") + "\xff" + "z";

// Writes the 14 elements in the order of the record, which is not the order of the JSON keys: the
// scores and the archive come second and third, and the name is sixth. The count given to arr must
// match what follows.
Bytes independentPlayerFile(const std::string& name = kName)
{
    Mp m;
    m.arr(14).i(-2);
    m.arr(20);
    for (int k = 0; k < 20; ++k) m.i(8000 - 300 * k);
    m.arr(32);
    for (int j = 0; j < 32; ++j) m.i(j % 3);
    // 70000 here and -100000 further down do not fit in 16 bits, so they exercise the 32-bit
    // integer forms.
    m.i(70000);
    m.arr(20);
    for (int k = 0; k < 20; ++k) m.s("ck" + std::to_string(k));
    m.s(name).s("pw").s("UUID-12345").f(0.7f).f(0.25f).i(3).i(1).i(40).i(-100000);
    return independentFile(m.b);
}

const char kExpectedJson[] =
    "{\"playerName\":\"\xe3\x81\x82\\\"\\\\\\u0001\\udcffz\",\"password\":\"pw\",\"uuid\":\"UUID-12345\","
    "\"seVolume\":0.7,\"secondVolume\":0.25,\"reservedA\":-2,\"reservedB\":3,"
    "\"scores\":[8000,7700,7400,7100,6800,6500,6200,5900,5600,5300,5000,4700,4400,4100,3800,3500,3200,2900,2600,2300],"
    "\"checks\":[\"ck0\",\"ck1\",\"ck2\",\"ck3\",\"ck4\",\"ck5\",\"ck6\",\"ck7\",\"ck8\",\"ck9\",\"ck10\",\"ck11\","
    "\"ck12\",\"ck13\",\"ck14\",\"ck15\",\"ck16\",\"ck17\",\"ck18\",\"ck19\"],"
    "\"archive\":[0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1,2,0,1],"
    "\"reviewDone\":1,\"playCount\":70000,\"cleanKillCount\":-100000,\"escapeCount\":40}\n";

} // namespace

TEST(PelloraSave, DumpsAnIndependentlyWrittenFileWithEveryField)
{
    TempDir dir;
    writeFile(dir / "PlayLayer_0", independentPlayerFile());
    ToolRun r = runTool(dir, "dump " + (dir / "PlayLayer_0"));
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, kExpectedJson);
    EXPECT_EQ(r.err, "");

    // Dump, then write what it printed: the same file, byte for byte.
    ToolRun w = runTool(dir, "write " + (dir / "copy") + " --type player", r.out);
    ASSERT_EQ(w.exit, 0) << w.err;
    EXPECT_EQ(readFile(dir / "copy"), readFile(dir / "PlayLayer_0"));
}

// Names of the shared UTF-8 table: the characters the game reads stay as they are, every byte of
// a piece it reads as U+FFFD is one \udcXX, and writing the dump back gives the file again.
TEST(PelloraSave, NamesOfTheUtf8TableRoundTripWithOneEscapePerMalformedByte)
{
    TempDir dir;
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "PlayLayer_0", independentPlayerFile(c.bytes));
        const ToolRun r = runTool(dir, "dump " + (dir / "PlayLayer_0"));
        ASSERT_EQ(r.exit, 0) << r.err;
        // The dump must be valid UTF-8 even when the name is not, so malformed bytes may appear
        // only as escapes.
        EXPECT_TRUE(engine::utf8::isValid(r.out));
        const std::string head = "{\"playerName\":\"";
        // The name is cut out between the first key and the next one, so this test depends on
        // playerName and password being the first two keys, in that order.
        const size_t end = r.out.find("\",\"password\"");
        ASSERT_EQ(r.out.compare(0, head.size(), head), 0);
        ASSERT_NE(end, std::string::npos);
        std::string shown = r.out.substr(head.size(), end - head.size());
        size_t escapes = 0;
        // Each escape is six characters long, a backslash, u and four hex digits. Erasing them one
        // by one leaves the characters that were shown as they are, and the loop step counts the
        // escapes.
        for (size_t at; (at = shown.find("\\udc")) != std::string::npos; ++escapes) shown.erase(at, 6);
        std::vector<uint32_t> kept;
        // In a malformed name U+FFFD stands for bytes that could not be read, so it is dropped
        // from the expected text. In a valid name it is a real character and stays.
        for (uint32_t cp : c.codePoints)
            if (cp != utf8cases::R || engine::utf8::isValid(c.bytes)) kept.push_back(cp);
        EXPECT_EQ(shown, engine::utf8::encode(kept));
        // Characters that are kept take as many bytes as in the name, so the rest of the name must
        // be escapes. For the bytes 61 ff, one byte is shown and 2 - 1 = 1 escape is expected.
        EXPECT_EQ(escapes, c.bytes.size() - shown.size());
        const ToolRun w = runTool(dir, "write " + (dir / "copy") + " --type player", r.out);
        ASSERT_EQ(w.exit, 0) << w.err;
        EXPECT_EQ(readFile(dir / "copy"), readFile(dir / "PlayLayer_0"));
    }
}

TEST(PelloraSave, WrittenFilesDecodeWithAnIndependentReader)
{
    TempDir dir;
    // {} gives the default score book: the same bytes as the game's own save of the defaults.
    ToolRun w = runTool(dir, "write " + (dir / "PlayLayer_0"), "{}");
    ASSERT_EQ(w.exit, 0) << w.err;
    const Bytes file = readFile(dir / "PlayLayer_0");
    EXPECT_EQ(file, independentFile(defaultPlayerBytes()));
    EXPECT_EQ(file.size(), 108u);
    {
        installStore();
        auto* files = engine::FileUtils::getInstance();
        // FileUtils is shared by the whole process, so the writable path is put back once the
        // game's own save has been made in a separate directory.
        const std::string saved = files->getWritablePath();
        TempDir game;
        files->setWritablePath(game.path());
        BasePlayLayer::_tBasePlayLayerScore s;
        scorebook::SetDefaults(s);
        BasePlayLayer::SaveScoreData(0, s);
        files->setWritablePath(saved);
        EXPECT_EQ(readFile(game / "PlayLayer_0"), file);
    }

    const std::string json =
        "{\"uuid\":\"U1\",\"playerName\":\"\\u3042\\ud83d\\ude00\\udc80\",\"password\":\"p\\/w\","
        "\"seVolume\":0.3,\"secondVolume\":0,\"reservedA\":5,\"reservedB\":-7,\"scores\":[9000,8000],"
        "\"checks\":[\"a\",\"b\",\"c\"],\"archive\":[2,1],\"reviewDone\":1,\"playCount\":3,"
        "\"cleanKillCount\":4,\"escapeCount\":2147483647}";
    w = runTool(dir, "write " + (dir / "PlayLayer_0") + " --type player", json);
    ASSERT_EQ(w.exit, 0) << w.err;
    const Bytes plain = independentPlain(readFile(dir / "PlayLayer_0"));
    MpReader reader(plain);
    const MpValue v = reader.read();
    // The record must use up all of the deciphered data, with no bytes left after it.
    EXPECT_EQ(reader.offset(), plain.size());
    ASSERT_EQ(v.type, MpValue::Array);
    ASSERT_EQ(v.items.size(), 14u);
    EXPECT_EQ(v.items[0].i, 5);
    ASSERT_EQ(v.items[1].items.size(), 20u);
    EXPECT_EQ(v.items[1].items[0].i, 9000);
    EXPECT_EQ(v.items[1].items[1].i, 8000);
    // Two scores were given but the record holds 20; the missing ones are filled with 0, as
    // missing checks are with empty strings.
    EXPECT_EQ(v.items[1].items[2].i, 0);
    ASSERT_EQ(v.items[2].items.size(), 32u);
    EXPECT_EQ(v.items[2].items[0].i, 2);
    EXPECT_EQ(v.items[2].items[1].i, 1);
    EXPECT_EQ(v.items[3].i, 3);
    ASSERT_EQ(v.items[4].items.size(), 20u);
    EXPECT_EQ(v.items[4].items[2].s, "c");
    EXPECT_EQ(v.items[4].items[3].s, "");
    EXPECT_EQ(v.items[5].s, "\xe3\x81\x82\xf0\x9f\x98\x80\x80");
    EXPECT_EQ(v.items[6].s, "p/w");
    EXPECT_EQ(v.items[7].s, "U1");
    EXPECT_EQ(v.items[8].type, MpValue::Float);
    EXPECT_FLOAT_EQ(float(v.items[8].f), 0.3f);
    // The JSON gave the plain integer 0, yet the field must still be stored as a float, because a
    // float field that holds an integer is refused on reading.
    EXPECT_EQ(v.items[9].type, MpValue::Float);
    EXPECT_EQ(v.items[9].f, 0.0);
    EXPECT_EQ(v.items[10].i, -7);
    EXPECT_EQ(v.items[11].i, 1);
    // The largest value a 32-bit int can hold is accepted; one more is among the refused inputs
    // further down.
    EXPECT_EQ(v.items[12].i, 2147483647);
    EXPECT_EQ(v.items[13].i, 4);

    // The ranking state: type from the name, the key order of the record.
    w = runTool(dir, "write " + (dir / "RankingData_0"), "{\"lastRank\":57,\"unsent\":1,\"lastLoadTime\":1700000000}");
    ASSERT_EQ(w.exit, 0) << w.err;
    // An array of three: 01 is unsent, 39 is 57, and ce starts a 32-bit unsigned number,
    // 0x6553f100 = 1700000000. The order is that of the record, although the JSON named lastRank
    // first.
    EXPECT_EQ(independentPlain(readFile(dir / "RankingData_0")), fromHex("93 01 39 ce 65 53 f1 00"));
    ToolRun d = runTool(dir, "dump " + (dir / "RankingData_0"));
    EXPECT_EQ(d.exit, 0);
    EXPECT_EQ(d.out, "{\"unsent\":1,\"lastRank\":57,\"lastLoadTime\":1700000000}\n");
}

// Damaged and hostile files: exit 1 at once, one line naming the file, nothing on stdout.
TEST(PelloraSave, RefusesDamagedFilesWithOneLine)
{
    TempDir dir;
    // d9 01 78 is the string "x" in MessagePack's str 8 form, placed where the name belongs; the
    // reader is expected to refuse that form.
    Bytes str8 = fromHex("96 00 90 90 00 90 d9 01 78");
    // The first four files break the outer layout. The others have a sound layout, so the tool
    // gets as far as deciphering them and has to refuse the record itself.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"three bytes", fromHex("01 00 00")},
        {"partial block", fromHex("08 00 00 00 01 02 03 04 05")},
        {"length beyond the body", fromHex("10 00 00 00 01 02 03 04 05 06 07 08")},
        {"array claiming 4G elements", independentFile(fromHex("dd ff ff ff ff"))},
        {"raw claiming 4G bytes", independentFile(fromHex("9e 00 90 90 00 90 db ff ff ff ff"))},
        {"truncated record", independentFile(fromHex("9e 00 dc 00 14 00"))},
        {"string 8", independentFile(str8)},
        {"float field holding an integer", independentFile(fromHex("99 00 90 90 00 90 a0 a0 a0 01"))},
        {"wrong key", independentFile(fromHex("93 00 ff 00"), Bytes{'k', 'e', 'y'})},
        {"random bytes", independentFile(Bytes(64, 0x5a))},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "PlayLayer_9";
        writeFile(path, c.file);
        ToolRun r = runTool(dir, "dump " + path);
        EXPECT_EQ(r.exit, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << c.what << ": " << r.err;
    }
    // A missing file and a directory are both read errors. The explicit type matters, since a path
    // whose name shows no type could end as a usage error with exit code 2 instead.
    for (const std::string& path : {dir / "RankingData_3", dir.path()}) {
        ToolRun r = runTool(dir, "dump " + path + " --type ranking");
        EXPECT_EQ(r.exit, 1) << path;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    }
}

// Bad JSON on stdin is refused (exit 1) and the existing file stays as it was; bad command
// lines are usage errors (exit 2).
TEST(PelloraSave, RefusesBadInputAndUsage)
{
    TempDir dir;
    const std::string path = dir / "PlayLayer_0";
    writeFile(path, independentPlayerFile());
    const Bytes before = readFile(path);
    const char* inputs[] = {
        "", "[]", "{", "{\"playCount\":1,}", "{\"playCount\":\"1\"}", "{\"playCount\":1.5}",
        "{\"playCount\":2147483648}", "{\"scores\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21]}",
        "{\"playerName\":\"\\ud800\"}", "{\"playerName\":\"a\x01\"}", "{\"playerName\":\"\xff\"}",
        "{\"unknown\":1}", "{} x", "{\"seVolume\":1e999}", "{\"archive\":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]}",
    };
    for (const char* input : inputs) {
        ToolRun r = runTool(dir, "write " + path, input);
        EXPECT_EQ(r.exit, 1) << input;
        EXPECT_EQ(lines(r.err), 1u) << input << ": " << r.err;
        EXPECT_EQ(readFile(path), before) << input;
    }

    // Usage is judged before any file is opened: x need not exist, yet the result is 2 and not the
    // 1 of a file that cannot be read.
    const char* usages[] = {"", "frobnicate x", "dump", "dump a b", "dump " "/tmp/unnamed-file",
                            "dump x --type nope", "dump x --type", "write x --bogus"};
    for (const char* args : usages) EXPECT_EQ(runTool(dir, args).exit, 2) << args;

    ToolRun help = runTool(dir, "--help");
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("pellora-save dump FILE"), std::string::npos);
}
