// pellora-save: dump a save file as one JSON object, or write one from a JSON object on stdin.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Json.h"
#include "engine/core/Utf8.h"
#include "platform/Settings.h"
#include "storage/DataRanking.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/MessagepackUtil.h"
#include "storage/ScoreBook.h"

namespace {

const char kUsage[] =
    "usage: pellora-save dump FILE [--type player|ranking]\n"
    "       pellora-save write FILE [--type player|ranking]   (JSON object on stdin)\n"
    "       pellora-save --help\n"
    "\n"
    "dump prints the record as one JSON object: for the score book (player) the keys\n"
    "  playerName password uuid seVolume secondVolume reservedA reservedB scores checks\n"
    "  archive reviewDone playCount cleanKillCount escapeCount,\n"
    "for the ranking state (ranking) the keys unsent lastRank lastLoadTime.\n"
    "write reads such an object; missing keys take the defaults a fresh load gives, unknown\n"
    "keys are refused. The type defaults from the file name (PlayLayer_*, RankingData_*).\n"
    "\n"
    "Strings: valid UTF-8 is printed as it is; a byte that is not part of valid UTF-8 is\n"
    "printed as \\udcXX (XX its value, 80..ff), and write turns \\udcXX back into that byte,\n"
    "so dump and write round-trip any name byte for byte. Volumes that are not finite\n"
    "numbers are printed as the strings \"NaN\", \"Infinity\", \"-Infinity\" (accepted back).\n"
    "\n"
    "Exit status: 0 success, 1 the file could not be read, decoded or written, or the input\n"
    "is not a valid object (one line on stderr), 2 usage error.\n";

enum class Kind { Player, Ranking };

// Thrown by the parser, the converters and both commands, and caught in main, where the message
// becomes the line on standard error. write catches it once on the way to put the file name in
// front.
struct Failure {
    std::string message;
};

// ---- JSON output -----------------------------------------------------------------------------

void appendJsonFloat(std::string& out, float v)
{
    // JSON has no literal for NaN or the infinities, so they go out as strings, and toFloat
    // accepts the same three spellings back.
    if (std::isnan(v)) { out += "\"NaN\""; return; }
    if (std::isinf(v)) { out += v > 0 ? "\"Infinity\"" : "\"-Infinity\""; return; }
    char buf[40];
    // Looks for the shortest text that reads back as the same float: 0.1f stops at one digit with
    // "0.1" instead of printing 0.100000001. Nine significant digits are enough for every float,
    // so the last round gives an exact text even if no shorter one did.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    out += buf;
}

void appendKey(std::string& out, const char* key)
{
    // The object starts as "{", so a size above 1 means that a member is already there and a comma
    // is due. This holds only while the callers begin with that single character.
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

std::string playerJson(const scorebook::Score& s)
{
    // The key names here have to match those in readPlayer, which refuses a key it does not know;
    // a member added on one side alone would break the round trip between dump and write. The
    // three arrays are written at full length, so their element count is fixed.
    std::string out = "{";
    appendKey(out, "playerName"); appendJsonString(out, s.playerName);
    appendKey(out, "password"); appendJsonString(out, s.password);
    appendKey(out, "uuid"); appendJsonString(out, s.uuid);
    appendKey(out, "seVolume"); appendJsonFloat(out, s.seVolume);
    appendKey(out, "secondVolume"); appendJsonFloat(out, s.secondVolume);
    appendKey(out, "reservedA"); out += std::to_string(s.reservedA);
    appendKey(out, "reservedB"); out += std::to_string(s.reservedB);
    appendKey(out, "scores");
    out += '[';
    for (int k = 0; k < scorebook::kScoreEntries; ++k) {
        if (k) out += ',';
        out += std::to_string(s.game[k].score);
    }
    out += ']';
    appendKey(out, "checks");
    out += '[';
    for (int k = 0; k < scorebook::kScoreEntries; ++k) {
        if (k) out += ',';
        appendJsonString(out, s.game[k].check);
    }
    out += ']';
    appendKey(out, "archive");
    out += '[';
    for (int j = 0; j < scorebook::kArchiveCount; ++j) {
        if (j) out += ',';
        out += std::to_string(s.archive[j]);
    }
    out += ']';
    appendKey(out, "reviewDone"); out += std::to_string(s.reviewDone);
    appendKey(out, "playCount"); out += std::to_string(s.playCount);
    appendKey(out, "cleanKillCount"); out += std::to_string(s.cleanKillCount);
    appendKey(out, "escapeCount"); out += std::to_string(s.escapeCount);
    out += '}';
    return out;
}

std::string rankingJson(const DataRanking& r)
{
    std::string out = "{";
    appendKey(out, "unsent"); out += std::to_string(r.unsent);
    appendKey(out, "lastRank"); out += std::to_string(r.lastRank);
    appendKey(out, "lastLoadTime"); out += std::to_string(r.lastLoadTime);
    out += '}';
    return out;
}

// ---- JSON input ------------------------------------------------------------------------------

struct JsonValue {
    // One parsed value; type says which of the other fields counts. Null is the default, so a
    // fresh value needs no more work to stand for null.
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    // Numbers stay text so that toInt32 and toFloat can each convert from the original digits and
    // apply their own range check, with no rounding through a common type.
    std::string text;  // the number's text, or the decoded string
    std::vector<JsonValue> items;
    // A vector keeps the members in input order and keeps duplicates too. The readers walk it from
    // front to back, so for a repeated key the later value overwrites the earlier one.
    std::vector<std::pair<std::string, JsonValue>> members;
};

// Recursive descent over a string held in memory. m_pos is the next unread byte, and each parse
// method leaves it just past what it consumed; an error throws Failure with that position, so no
// method returns a half-parsed value.
class JsonParser {
public:
    explicit JsonParser(const std::string& in) : m_in(in) {}

    JsonValue parseDocument()
    {
        JsonValue v = parseValue(0);
        skipSpace();
        // Space may follow the value, but a second value or stray text may not. The type is not
        // checked here; write does that, so a lone number parses and is refused there.
        if (m_pos != m_in.size()) fail("unexpected text after the object");
        return v;
    }

private:
    // Bounds the recursion of parseValue, so that a long run of opening brackets ends in a Failure
    // and not in an exhausted stack. The outermost value has depth 0 and a value at depth 16 is
    // still accepted.
    static constexpr int kMaxDepth = 16;

    [[noreturn]] void fail(const std::string& why)
    {
        throw Failure{"invalid JSON at byte " + std::to_string(m_pos) + ": " + why};
    }

    void skipSpace()
    {
        while (m_pos < m_in.size() &&
               (m_in[m_pos] == ' ' || m_in[m_pos] == '\t' || m_in[m_pos] == '\n' || m_in[m_pos] == '\r'))
            ++m_pos;
    }

    bool consume(const char* word)
    {
        // Matches a literal as a prefix and moves on only if it fits. It does not check what
        // follows, so "truex" passes here and the x is then refused by the caller, which expects a
        // comma, a closing bracket or the end.
        const size_t n = std::strlen(word);
        if (m_in.compare(m_pos, n, word) != 0) return false;
        m_pos += n;
        return true;
    }

    JsonValue parseValue(int depth)
    {
        if (depth > kMaxDepth) fail("nested too deeply");
        skipSpace();
        if (m_pos >= m_in.size()) fail("unexpected end of input");
        JsonValue v;
        const char c = m_in[m_pos];
        if (c == '{') {
            v.type = JsonValue::Object;
            ++m_pos;
            skipSpace();
            // The empty object is handled before the loop, because inside the loop a key is
            // required. That is also why {"a":1,} fails: after the comma the next byte must be a
            // quote. Arrays work the same way, with parseValue refusing the bracket.
            if (m_pos < m_in.size() && m_in[m_pos] == '}') { ++m_pos; return v; }
            for (;;) {
                skipSpace();
                if (m_pos >= m_in.size() || m_in[m_pos] != '"') fail("expected a key string");
                std::string key = parseString();
                skipSpace();
                if (m_pos >= m_in.size() || m_in[m_pos] != ':') fail("expected ':'");
                ++m_pos;
                v.members.emplace_back(key, parseValue(depth + 1));
                skipSpace();
                if (m_pos < m_in.size() && m_in[m_pos] == ',') { ++m_pos; continue; }
                if (m_pos < m_in.size() && m_in[m_pos] == '}') { ++m_pos; return v; }
                fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.type = JsonValue::Array;
            ++m_pos;
            skipSpace();
            if (m_pos < m_in.size() && m_in[m_pos] == ']') { ++m_pos; return v; }
            for (;;) {
                v.items.push_back(parseValue(depth + 1));
                skipSpace();
                if (m_pos < m_in.size() && m_in[m_pos] == ',') { ++m_pos; continue; }
                if (m_pos < m_in.size() && m_in[m_pos] == ']') { ++m_pos; return v; }
                fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.type = JsonValue::String;
            v.text = parseString();
            return v;
        }
        if (consume("true")) { v.type = JsonValue::Bool; v.boolean = true; return v; }
        if (consume("false")) { v.type = JsonValue::Bool; return v; }
        if (consume("null")) return v;
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.type = JsonValue::Number;
            v.text = parseNumber();
            return v;
        }
        fail("unexpected character");
    }

    // The grammar of RFC 8259: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::string parseNumber()
    {
        // Checks the grammar and returns the matched text unconverted. A leading zero ends the
        // integer part, so 012 yields "0" and leaves "12" for the caller to refuse. The caller has
        // already seen a minus sign or a digit, which makes the first index valid.
        const size_t start = m_pos;
        auto digits = [&] {
            const size_t from = m_pos;
            while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') ++m_pos;
            return m_pos - from;
        };
        if (m_in[m_pos] == '-') ++m_pos;
        if (m_pos < m_in.size() && m_in[m_pos] == '0') ++m_pos;
        else if (digits() == 0) fail("bad number");
        if (m_pos < m_in.size() && m_in[m_pos] == '.') {
            ++m_pos;
            if (digits() == 0) fail("bad number");
        }
        if (m_pos < m_in.size() && (m_in[m_pos] == 'e' || m_in[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_in.size() && (m_in[m_pos] == '+' || m_in[m_pos] == '-')) ++m_pos;
            if (digits() == 0) fail("bad number");
        }
        return m_in.substr(start, m_pos - start);
    }

    unsigned hex4()
    {
        // The length is checked once for all four digits, so the loop can index without testing.
        // The result lies between 0 and 0xffff.
        if (m_pos + 4 > m_in.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = m_in[m_pos++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }

    std::string parseString()
    {
        // Called with m_pos on the opening quote; returns the decoded bytes with m_pos just past
        // the closing one. The result may hold zero bytes or bytes that are not UTF-8, since
        // escapes can produce both.
        ++m_pos;  // the opening quote
        std::string out;
        for (;;) {
            if (m_pos >= m_in.size()) fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
            if (c == '"') { ++m_pos; return out; }
            if (c < 0x20) fail("control character in a string");
            if (c >= 0x80) {
                const engine::utf8::Decoded d = engine::utf8::decode(m_in, m_pos);
                if (!d.valid) fail("invalid UTF-8 (write such bytes as \\udcXX)");
                out.append(m_in, m_pos, d.length);
                m_pos += d.length;
                continue;
            }
            if (c != '\\') { out += static_cast<char>(c); ++m_pos; continue; }
            ++m_pos;
            if (m_pos >= m_in.size()) fail("unterminated string");
            const char e = m_in[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = hex4();
                if (cp >= 0xdc80 && cp <= 0xdcff) {
                    out += static_cast<char>(cp - 0xdc00);  // a raw byte, see the usage text
                    break;
                }
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    if (m_in.compare(m_pos, 2, "\\u") != 0) fail("lone high surrogate");
                    m_pos += 2;
                    const uint32_t low = hex4();
                    if (low < 0xdc00 || low > 0xdfff) fail("bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                    fail("lone low surrogate");
                }
                engine::utf8::encode(cp, out);
                break;
            }
            default: fail("bad escape");
            }
        }
    }

    // A reference, not a copy: the string given to the constructor must outlive the parser. The
    // parsed values own their text and do not depend on it.
    const std::string& m_in;
    size_t m_pos = 0;
};

int32_t toInt32(const JsonValue& v, const std::string& what)
{
    // Integers must be written plainly, so 5.0 and 1e3 are refused even though their values are
    // whole. The parser has already checked the digits, which is why end is not examined after
    // strtoll.
    if (v.type != JsonValue::Number || v.text.find_first_of(".eE") != std::string::npos)
        throw Failure{what + " must be an integer"};
    errno = 0;
    char* end = nullptr;
    const long long x = std::strtoll(v.text.c_str(), &end, 10);
    // Two limits apply: ERANGE catches what does not fit long long, and the comparison what does
    // not fit 32 bits. 2147483647 passes and 2147483648 does not.
    if (errno == ERANGE || x < INT32_MIN || x > INT32_MAX)
        throw Failure{what + " is out of the 32-bit range"};
    return static_cast<int32_t>(x);
}

float toFloat(const JsonValue& v, const std::string& what)
{
    // Only the three special spellings are taken from a string; another string, even "0.5", falls
    // through to the type check and is refused.
    if (v.type == JsonValue::String) {
        if (v.text == "NaN") return NAN;
        if (v.text == "Infinity") return INFINITY;
        if (v.text == "-Infinity") return -INFINITY;
    }
    if (v.type != JsonValue::Number) throw Failure{what + " must be a number"};
    const float f = std::strtof(v.text.c_str(), nullptr);
    // strtof turns a number such as 1e39 into infinity. Refusing it here means that an infinite
    // volume can come only from the explicit string.
    if (std::isinf(f)) throw Failure{what + " is out of the float range"};
    return f;
}

std::string toText(const JsonValue& v, const std::string& what)
{
    if (v.type != JsonValue::String) throw Failure{what + " must be a string"};
    return v.text;
}

const std::vector<JsonValue>& toArray(const JsonValue& v, const std::string& what, size_t max)
{
    if (v.type != JsonValue::Array) throw Failure{what + " must be an array"};
    // The limit protects the fixed number of elements the caller then writes by index. Fewer are
    // allowed, and an empty array is valid.
    if (v.items.size() > max) throw Failure{what + " holds more than " + std::to_string(max) + " elements"};
    return v.items;
}

void readPlayer(const JsonValue& doc, scorebook::Score& s)
{
    // Overwrites just the members present in the input, so the caller must fill s with defaults
    // first. A short array changes its leading elements: "scores":[7] sets game[0].score and
    // leaves the rest. On a Failure s stays partly changed, which does no harm as write then never
    // reaches Save.
    for (const auto& member : doc.members) {
        const std::string& key = member.first;
        const JsonValue& v = member.second;
        if (key == "playerName") s.playerName = toText(v, key);
        else if (key == "password") s.password = toText(v, key);
        else if (key == "uuid") s.uuid = toText(v, key);
        else if (key == "seVolume") s.seVolume = toFloat(v, key);
        else if (key == "secondVolume") s.secondVolume = toFloat(v, key);
        else if (key == "reservedA") s.reservedA = toInt32(v, key);
        else if (key == "reservedB") s.reservedB = toInt32(v, key);
        else if (key == "reviewDone") s.reviewDone = toInt32(v, key);
        else if (key == "playCount") s.playCount = toInt32(v, key);
        else if (key == "cleanKillCount") s.cleanKillCount = toInt32(v, key);
        else if (key == "escapeCount") s.escapeCount = toInt32(v, key);
        else if (key == "scores") {
            const auto& items = toArray(v, key, scorebook::kScoreEntries);
            for (size_t k = 0; k < items.size(); ++k) s.game[k].score = toInt32(items[k], key + " element");
        } else if (key == "checks") {
            const auto& items = toArray(v, key, scorebook::kScoreEntries);
            for (size_t k = 0; k < items.size(); ++k) s.game[k].check = toText(items[k], key + " element");
        } else if (key == "archive") {
            const auto& items = toArray(v, key, scorebook::kArchiveCount);
            for (size_t j = 0; j < items.size(); ++j) s.archive[j] = toInt32(items[j], key + " element");
        } else {
            throw Failure{"unknown key \"" + key + "\""};
        }
    }
}

void readRanking(const JsonValue& doc, DataRanking& r)
{
    for (const auto& member : doc.members) {
        const std::string& key = member.first;
        // Same rule as readPlayer: keys that are absent leave r as the caller prepared it, and an
        // unknown key stops the read.
        if (key == "unsent") r.unsent = toInt32(member.second, key);
        else if (key == "lastRank") r.lastRank = toInt32(member.second, key);
        else if (key == "lastLoadTime") r.lastLoadTime = toInt32(member.second, key);
        else throw Failure{"unknown key \"" + key + "\""};
    }
}

// ---- the two commands ------------------------------------------------------------------------

// Why a file that the store refused is not a save file (the store itself only says "missing").
std::string whyUnreadable(const std::string& path)
{
    struct stat st;
    // Directories are tested first because on some platforms, Linux among them, fopen opens one
    // for reading without an error, and the header check would then give a misleading reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot read: is a directory";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string("cannot read: ") + std::strerror(errno);
    unsigned char header[4];
    const size_t got = std::fread(header, 1, 4, f);
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fclose(f);
    if (got < 4 || length < 4) return "not a save file: shorter than its 4-byte length header";
    // The header is a little-endian length: 05 00 00 00 means 5 bytes of content. The body must
    // then be at least that long and a multiple of 8, so such a file takes 12 bytes or more. The
    // cast on the top byte keeps a value of 0x80 or above from being shifted into the sign bit of
    // an int.
    const unsigned long plain = header[0] | header[1] << 8 | header[2] << 16 | unsigned(header[3]) << 24;
    const unsigned long body = static_cast<unsigned long>(length) - 4;
    if (body % 8 != 0) return "not a save file: the enciphered body is not whole 8-byte blocks";
    if (plain > body) return "not a save file: the length header claims more bytes than the file holds";
    return "cannot read";
}

int dump(const std::string& path, Kind kind)
{
    // Load takes a pointer to writable characters, so it gets a copy of the path. main has refused
    // an empty FILE before this point.
    std::string p = path;
    std::string line;
    if (kind == Kind::Player) {
        DataPlayer record;
        unsigned int size = 0;
        char* data = FileDispatcher::getInstance()->Load(&p[0], size);
        if (!data) throw Failure{path + ": " + whyUnreadable(path)};
        const bool ok = MessagepackUtil<DataPlayer>().Unpack(data, size, record);
        // Load's buffer belongs to the caller. It is freed before the result is tested, so the
        // failing path does not leak it; record is what remains in use.
        delete[] data;
        if (!ok) throw Failure{path + ": does not decode as a score book record (wrong key, damaged or not one)"};
        scorebook::Score score;
        // Defaults go in before the record is laid over them, as in write, so both commands start
        // from the same base.
        scorebook::SetDefaults(score);
        scorebook::FromRecord(record, score);
        line = playerJson(score);
    } else {
        DataRanking record;
        // Set before Unpack, so the current time would show only if unpacking left this field
        // alone.
        record.lastLoadTime = static_cast<int32_t>(std::time(nullptr));
        unsigned int size = 0;
        char* data = FileDispatcher::getInstance()->Load(&p[0], size);
        if (!data) throw Failure{path + ": " + whyUnreadable(path)};
        const bool ok = MessagepackUtil<DataRanking>().Unpack(data, size, record);
        delete[] data;
        if (!ok) throw Failure{path + ": does not decode as a ranking record (wrong key, damaged or not one)"};
        line = rankingJson(record);
    }
    std::cout << line << '\n';
    // Output is buffered, so an error such as a full disk may appear only at the flush. Without it
    // the check below could pass and the command report success for lost output.
    std::cout.flush();
    if (!std::cout) throw Failure{"cannot write to standard output"};
    return 0;
}

int write(const std::string& path, Kind kind)
{
    std::string p = path;
    bool ok;
    try {
        // All of standard input is read and checked before Save is called, so bad JSON, an unknown
        // key or a value out of range leaves the file untouched.
        const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        const JsonValue doc = JsonParser(input).parseDocument();
        if (doc.type != JsonValue::Object) throw Failure{"expected one JSON object"};
        if (kind == Kind::Player) {
            scorebook::Score score;
            scorebook::SetDefaults(score);
            readPlayer(doc, score);
            ok = MessagepackUtil<DataPlayer>().Save(scorebook::ToRecord(score), &p[0]);
        } else {
            DataRanking record;
            // A missing lastLoadTime keeps this value, the time of the write; it must be set
            // before readRanking, which would otherwise be overruled.
            record.lastLoadTime = static_cast<int32_t>(std::time(nullptr));
            readRanking(doc, record);
            ok = MessagepackUtil<DataRanking>().Save(record, &p[0]);
        }
    } catch (const Failure& f) {
        // Failures in this block come from the input, hence the prefix. Save reports through ok
        // instead, so its error is raised after the block and does not blame standard input.
        throw Failure{path + ": not written: standard input: " + f.message};
    }
    if (!ok) throw Failure{path + ": cannot write (" + std::strerror(errno) + "); the old file is unchanged"};
    return 0;
}

bool kindFromName(const std::string& path, Kind& kind)
{
    // Only the last path component counts, and the prefix is case-sensitive: saves/RankingData_1
    // is a ranking file, while PlayLayer_x/data matches nothing and needs --type. kind is left
    // unset when the result is false.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.compare(0, 10, "PlayLayer_") == 0) { kind = Kind::Player; return true; }
    if (name.compare(0, 12, "RankingData_") == 0) { kind = Kind::Ranking; return true; }
    return false;
}

// Failure lines name files and keys from outside; keep them one line.
std::string oneLine(std::string s)
{
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative and turn
    // into ?, which would spoil UTF-8 names.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return s;
}

int usage(const std::string& why)
{
    std::fprintf(stderr, "pellora-save: %s (see pellora-save --help)\n", oneLine(why).c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for in all arguments before anything else is judged, so it wins over an
    // unknown command or a missing file.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (args.empty()) return usage("no command");
    const std::string command = args[0];
    if (command != "dump" && command != "write") return usage("unknown command \"" + command + "\"");

    // Options may stand before or after FILE, but the command has to be first. A repeated --type
    // replaces the earlier one, and a lone - is taken as a file name.
    std::string file, type;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--type") {
            if (i + 1 >= args.size()) return usage("--type needs a value");
            type = args[++i];
        } else if (a.compare(0, 7, "--type=") == 0) {
            type = a.substr(7);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option \"" + a + "\"");
        } else if (file.empty()) {
            file = a;
        } else {
            return usage("more than one FILE");
        }
    }
    if (file.empty()) return usage("no FILE");
    // Each path that leaves kind unset also returns. The file name is consulted only if the type
    // is empty, so an explicit --type wins over a name that suggests the other record.
    Kind kind;
    if (type == "player") kind = Kind::Player;
    else if (type == "ranking") kind = Kind::Ranking;
    else if (!type.empty()) return usage("--type must be player or ranking");
    else if (!kindFromName(file, kind))
        return usage("cannot tell the record type from the name \"" + file + "\"; give --type");

    StorageSettings storage;
    storage.cipherKey = Settings::getInstance()->cipherKey;
    // The dispatcher needs its interface, built with the cipher key from the settings, before a
    // command runs, since dump loads through it.
    FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable(storage));
    try {
        // Both commands return 0 or throw, so the handlers below share the single exit status 1 at
        // the end.
        return command == "dump" ? dump(file, kind) : write(file, kind);
    } catch (const Failure& f) {
        std::fprintf(stderr, "pellora-save: %s\n", oneLine(f.message).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pellora-save: %s: %s\n", oneLine(file).c_str(), oneLine(e.what()).c_str());
    }
    return 1;
}
