// assetgen: draws the placeholder asset pack (sheets, pictures, font, particles, sounds) into a folder.
#include "AssetList.h"
#include "Art.h"
#include "Pack.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <string>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: assetgen OUTPUT_DIR\n"
                 "Draws every sprite sheet, picture, bitmap font, particle file and sound of the game\n"
                 "into OUTPUT_DIR (the asset folder), with the settings file of the defaults, the same\n"
                 "bytes on every run.\n");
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

// The label fonts travel in the pack (a phone has neither installed): "Arial-BoldMT" is drawn with
// Liberation Sans Bold, Japanese with IPA P Gothic.
bool copyLabelFonts(const std::string& root)
{
    struct Wanted {
        const char* family;
        bool bold;
        const char* asset;
        const char* package;
    };
    const Wanted fonts[] = {{"Liberation Sans", true, "fonts/LiberationSans-Bold.ttf", "fonts-liberation2"},
                            {"IPAPGothic", false, "fonts/ipagp.ttf", "fonts-ipafont-gothic"}};
    for (const Wanted& w : fonts) {
        const std::string from = fontFile(w.family, w.bold);
        if (from.empty()) {
            std::fprintf(stderr, "assetgen: font %s%s not found (Debian package %s)\n", w.family, w.bold ? " Bold" : "",
                         w.package);
            return false;
        }
        std::ifstream in(from, std::ios::binary);
        if (!pack::makeParents(root, w.asset)) return false;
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
