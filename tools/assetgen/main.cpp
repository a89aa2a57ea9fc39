// assetgen: draws the placeholder asset pack (sheets, pictures, font, particles, sounds) into a folder.
#include "AssetList.h"
#include "Art.h"
#include "Pack.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: assetgen OUTPUT_DIR\n"
                 "Draws every sprite sheet, picture, bitmap font, particle file and sound of the game\n"
                 "into OUTPUT_DIR (the asset folder), with the settings file of the defaults, the same\n"
                 "bytes on every run. It runs pyftsubset (Debian package fonttools) and lame (package\n"
                 "lame) from PATH, or the programs that PELLORA_PYFTSUBSET and PELLORA_LAME name.\n");
}

// True when fontconfig resolves the captions' family to IPA Gothic itself, not to a fallback
// face that lacks the Japanese glyphs.
bool haveCaptionFont()
{
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(art::kFontFamily));
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    bool ok = false;
    FcChar8* family = nullptr;
    for (int i = 0; got && FcPatternGetString(got, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(family), art::kFontFamily) == 0) ok = true;
    if (got) FcPatternDestroy(got);
    FcPatternDestroy(want);
    return ok;
}

// The file of an installed face whose family is `family` (and, when `bold`, whose weight is bold);
// empty when fontconfig has none.
std::string fontFile(const char* family, bool bold)
{
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    std::string out;
    FcChar8* name = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    if (got && FcPatternGetString(got, FC_FAMILY, 0, &name) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(name), family) == 0 &&
        FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch &&
        (!bold || (FcPatternGetInteger(got, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD)))
        out = reinterpret_cast<const char*>(file);
    if (got) FcPatternDestroy(got);
    FcPatternDestroy(want);
    return out;
}

// What the Japanese face keeps: every character of JIS X 0208 (its symbols, kana, Greek and
// Cyrillic, and the kanji of levels 1 and 2), ASCII and the half-width katakana. The game's own
// texts use no other characters (the asset tests hold this); a player's name may, and those
// show as the Latin face's empty box.
std::vector<uint32_t> keptCharacters()
{
    std::vector<uint32_t> out;
    for (uint32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
    for (uint32_t c = 0xFF61; c <= 0xFF9F; ++c) out.push_back(c);
    iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    for (int row = 0xA1; row <= 0xFE; ++row)
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
            unsigned char outBytes[8];
            char* inp = in;
            char* outp = reinterpret_cast<char*>(outBytes);
            size_t inLeft = 2, outLeft = sizeof outBytes;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) continue;
            out.push_back(outBytes[0] | outBytes[1] << 8 | outBytes[2] << 16 | static_cast<uint32_t>(outBytes[3]) << 24);
        }
    iconv_close(cd);
    // The code points that other JIS to Unicode tables give a few of these characters (wave dash,
    // double bar, minus, dashes, cent, pound, not sign), which a typed name may bring.
    for (uint32_t c : {0xFF5Eu, 0x301Cu, 0x2225u, 0x2016u, 0xFF0Du, 0x2212u, 0x2015u, 0x2014u, 0xFFE0u, 0x00A2u,
                       0xFFE1u, 0x00A3u, 0xFFE2u, 0x00ACu})
        out.push_back(c);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// `cps` (sorted) as pyftsubset's --unicodes list of ranges.
std::string unicodeRanges(const std::vector<uint32_t>& cps)
{
    std::string out;
    for (size_t i = 0; i < cps.size();) {
        size_t j = i;
        while (j + 1 < cps.size() && cps[j + 1] == cps[j] + 1) ++j;
        char buf[32];
        if (j == i) std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : ",", cps[i]);
        else std::snprintf(buf, sizeof buf, "%s%04X-%04X", out.empty() ? "" : ",", cps[i], cps[j]);
        out += buf;
        i = j + 1;
    }
    return out;
}

// Runs fontTools' pyftsubset (Debian package fonttools; PELLORA_PYFTSUBSET names another) to
// write `to`: the face `from` with only `cps` and without hinting, which the labels' renderers do
// not use. The output depends on its input alone (the face's own time stamps are kept).
bool subsetFont(const std::string& from, const std::string& to, const std::vector<uint32_t>& cps)
{
    const char* env = std::getenv("PELLORA_PYFTSUBSET");
    const std::string program = env && *env ? env : "pyftsubset";
    const std::string output = "--output-file=" + to, unicodes = "--unicodes=" + unicodeRanges(cps);
    std::vector<const char*> argv = {program.c_str(), from.c_str(), output.c_str(), unicodes.c_str(),
                                     "--no-hinting", "--notdef-outline", nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "assetgen: cannot fork for %s: %s\n", program.c_str(), std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        std::fprintf(stderr, "assetgen: cannot run %s (Debian package fonttools): %s\n", program.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 127)
            std::fprintf(stderr, "assetgen: %s could not subset %s into %s\n", program.c_str(), from.c_str(),
                         to.c_str());
        return false;
    }
    return true;
}

// The label fonts travel in the pack (a phone has neither installed): "Arial-BoldMT" is drawn with
// Liberation Sans Bold, Japanese with IPA P Gothic, cut down to what the game can show.
bool copyLabelFonts(const std::string& root)
{
    struct Wanted {
        const char* family;
        bool bold;
        const char* asset;
        const char* package;
        bool subset;
    };
    const Wanted fonts[] = {{"Liberation Sans", true, "fonts/LiberationSans-Bold.ttf", "fonts-liberation2", false},
                            {"IPAPGothic", false, "fonts/ipagp.ttf", "fonts-ipafont-gothic", true}};
    for (const Wanted& w : fonts) {
        const std::string from = fontFile(w.family, w.bold);
        if (from.empty()) {
            std::fprintf(stderr, "assetgen: font %s%s not found (Debian package %s)\n", w.family, w.bold ? " Bold" : "",
                         w.package);
            return false;
        }
        if (!pack::makeParents(root, w.asset)) return false;
        if (w.subset) {
            const std::vector<uint32_t> cps = keptCharacters();
            if (cps.size() < 6000) {
                std::fprintf(stderr, "assetgen: the C library cannot convert EUC-JP (JIS X 0208) to Unicode\n");
                return false;
            }
            if (!subsetFont(from, root + "/" + w.asset, cps)) return false;
            continue;
        }
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(root + "/" + w.asset, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out) {
            std::fprintf(stderr, "assetgen: cannot copy %s to %s/%s\n", from.c_str(), root.c_str(), w.asset);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        usage(stderr);
        return 2;
    }
    if (!haveCaptionFont()) {
        std::fprintf(stderr, "assetgen: font family %s not found (Debian package fonts-ipafont-gothic); "
                             "the Japanese captions cannot be drawn\n", art::kFontFamily);
        return 1;
    }
    const std::string root = argv[1];
    bool ok = pack::makeParents(root, "");
    for (const auto& sheet : assetlist::sheets()) ok = ok && pack::writeSheet(root, sheet);
    for (const auto& picture : assetlist::pictures()) ok = ok && pack::writePicture(root, picture);
    for (const auto& font : assetlist::bitmapFonts()) ok = ok && pack::writeBitmapFont(root, font);
    for (const auto& particle : assetlist::particles()) ok = ok && pack::writeParticle(root, particle);
    for (const auto& sound : assetlist::sounds()) ok = ok && pack::writeSound(root, sound);
    ok = ok && copyLabelFonts(root);
    ok = ok && pack::writeSettings(root);
    return ok ? 0 : 1;
}
