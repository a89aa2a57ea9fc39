// BMFont text-format parser and font cache.
#include "engine/resource/BMFont.h"

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {

// ---- parser -------------------------------------------------------------------------------

namespace {

// key=value pairs of one line; values may be quoted.
std::map<std::string, std::string> fields(const std::string& line, std::string& tag)
{
    // The result is a sorted map, so a key repeated on one line keeps its last value. A key
    // without '=' is stored with an empty value, which number() then treats as absent.
    std::map<std::string, std::string> out;
    size_t i = 0;
    const size_t n = line.size();
    auto skipBlank = [&] { while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i; };
    skipBlank();
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // A blank line leaves the tag empty, which matches no branch in parse() and is skipped.
    tag = line.substr(start, i - start);
    while (true) {
        skipBlank();
        if (i >= n) break;
        start = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        const std::string key = line.substr(start, i - start);
        std::string value;
        if (i < n && line[i] == '=') {
            ++i;
            if (i < n && line[i] == '"') {
                // A quoted value may contain blanks, as in face="Open Sans". If the closing quote
                // is missing, the value runs to the end of the line and the scan ends there.
                const size_t close = line.find('"', i + 1);
                value = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
                i = close == std::string::npos ? n : close + 1;
            } else {
                start = i;
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
                value = line.substr(start, i - start);
            }
        }
        // A stray '=' with no name before it gives an empty key. Its value has still been
        // consumed, so the loop moves on, but nothing is stored.
        if (!key.empty()) out[key] = value;
    }
    return out;
}

// Writes out only on success, so callers can preset a default and ignore the result for optional
// fields.
bool number(const std::map<std::string, std::string>& f, const char* key, double& out)
{
    auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return false;
    char* end = nullptr;
    const double d = std::strtod(it->second.c_str(), &end);
    // The whole value must be numeric: "12" passes, "12px" stops at 'p' and fails. strtod also
    // accepts "inf" and "nan", which the finite check turns away.
    if (*end != '\0' || !std::isfinite(d)) return false;
    out = d;
    return true;
}

} // namespace

// Fills the members while it reads, without clearing them first, so a false return can leave the
// object partly filled. fontForFile() therefore parses into a new object and drops it on failure.
// Lines with an unknown tag are ignored.
bool BMFontConfiguration::parse(const std::string& text, std::string& error)
{
    std::istringstream in(text);
    std::string line, tag;
    bool haveCommon = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const auto f = fields(line, tag);
        double v = 0;
        if (tag == "info") {
            auto it = f.find("face");
            if (it != f.end()) face = it->second;
            // The sign is dropped, so size=-32 is stored as 32.
            if (number(f, "size", v)) size = float(std::fabs(v));
        } else if (tag == "common") {
            // The missing-field test comes first; v is compared with zero only once it has been
            // read. The other fields of this line are optional and keep their earlier values when
            // absent.
            if (!number(f, "lineHeight", v) || v <= 0) {
                error = "line " + std::to_string(lineNo) + ": common without lineHeight";
                return false;
            }
            lineHeight = float(v);
            if (number(f, "base", v)) base = float(v);
            if (number(f, "scaleW", v)) scaleW = int(v);
            if (number(f, "scaleH", v)) scaleH = int(v);
            haveCommon = true;
        } else if (tag == "page") {
            auto it = f.find("file");
            if (!number(f, "id", v) || it == f.end() || it->second.empty()) {
                error = "line " + std::to_string(lineNo) + ": page without id or file";
                return false;
            }
            // A repeated page id replaces the earlier file name.
            pages[int(v)] = it->second;
        } else if (tag == "char") {
            BMFontChar c;
            // The first five have no initial value because they are required: the condition below
            // stops at the first one that fails to parse, so the range tests see only values that
            // were set. The optional ones start at 0.
            double id, x, y, w, h, xo = 0, yo = 0, xa = 0, page = 0;
            if (!number(f, "id", id) || !number(f, "x", x) || !number(f, "y", y) || !number(f, "width", w) ||
                !number(f, "height", h) || id < 0 || id > 0x10FFFF || w < 0 || h < 0) {
                error = "line " + std::to_string(lineNo) + ": bad char";
                return false;
            }
            number(f, "xoffset", xo);
            number(f, "yoffset", yo);
            number(f, "xadvance", xa);
            number(f, "page", page);
            c.id = uint32_t(id);
            c.rect = Rect(float(x), float(y), float(w), float(h));
            c.xOffset = float(xo);
            c.yOffset = float(yo);
            c.xAdvance = float(xa);
            c.page = int(page);
            // Glyphs are keyed by code point, and a later line with the same id replaces the
            // earlier one.
            chars[c.id] = c;
        } else if (tag == "kerning") {
            double a, b, amount;
            // Both code points are packed into one 64-bit key, first in the high half: 65 and 86
            // give (65 << 32) | 86 = 279172874326. The order matters, so the pair 86, 65 is a
            // separate entry. kerning() must build its key in the same way. An incomplete pair is
            // skipped without failing the font.
            if (number(f, "first", a) && number(f, "second", b) && number(f, "amount", amount))
                m_kerning[(uint64_t(uint32_t(a)) << 32) | uint32_t(b)] = float(amount);
        }
    }
    if (!haveCommon) error = "no common line";
    else if (pages.empty()) error = "no page";
    else if (chars.empty()) error = "no chars";
    else {
        // Page references are checked after the whole text has been read, so a char line may come
        // before the page line it names.
        for (const auto& c : chars)
            if (!pages.count(c.second.page)) {
                error = "char " + std::to_string(c.first) + " names undeclared page " + std::to_string(c.second.page);
                return false;
            }
        return true;
    }
    return false;
}

// The pointer refers to the entry inside chars, so it is valid only while this configuration lives
// and that entry is not erased.
const BMFontChar* BMFontConfiguration::findChar(uint32_t codePoint) const
{
    auto it = chars.find(codePoint);
    return it == chars.end() ? nullptr : &it->second;
}

float BMFontConfiguration::kerning(uint32_t first, uint32_t second) const
{
    auto it = m_kerning.find((uint64_t(first) << 32) | second);
    return it == m_kerning.end() ? 0.f : it->second;
}

// An undeclared page gives an empty string. A name starting with '/' is returned unchanged;
// otherwise the folder of fntFile is put in front, so "fonts/a.fnt" and "a_0.png" give
// "fonts/a_0.png". fntFile must be set before this is called.
std::string BMFontConfiguration::pagePath(int page) const
{
    auto it = pages.find(page);
    if (it == pages.end()) return std::string();
    if (!it->second.empty() && it->second[0] == '/') return it->second;
    const size_t slash = fntFile.find_last_of('/');
    return (slash == std::string::npos ? std::string() : fntFile.substr(0, slash + 1)) + it->second;
}

// ---- cache --------------------------------------------------------------------------------

BMFontCache* BMFontCache::getInstance()
{
    static BMFontCache instance;
    return &instance;
}

// Looks up by resolved path, so different names that resolve to the same file share one
// configuration. Failures are not remembered: a later call tries the file again and logs again.
Ptr<BMFontConfiguration> BMFontCache::fontForFile(const std::string& fntFile)
{
    FileUtils* fu = FileUtils::getInstance();
    const std::string full = fu->fullPathForFilename(fntFile);
    auto it = m_fonts.find(full);
    if (it != m_fonts.end()) return it->second;
    std::vector<unsigned char> bytes;
    if (fntFile.empty() || !fu->getFileData(full, bytes)) {
        log("BMFont: cannot read font %s", fntFile.c_str());
        return nullptr;
    }
    Ptr<BMFontConfiguration> font = makePtr<BMFontConfiguration>();
    // parse() does not set the path, so it is stored here for pagePath() to resolve the page
    // images.
    font->fntFile = full;
    std::string error;
    if (!font->parse(std::string(bytes.begin(), bytes.end()), error)) {
        log("BMFont: malformed font %s (%s)", fntFile.c_str(), error.c_str());
        return nullptr;
    }
    // Stored only after a successful parse, so the cache holds no half-read font.
    m_fonts[full] = font;
    return font;
}

// The name is resolved as in fontForFile() so that it finds the same key. Removing a font that is
// not cached does nothing, and the next request for a removed one reads the file again.
void BMFontCache::removeFont(const std::string& fntFile)
{
    m_fonts.erase(FileUtils::getInstance()->fullPathForFilename(fntFile));
}

} // namespace engine
