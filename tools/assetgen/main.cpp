// assetgen: draws the placeholder asset pack (sheets, pictures, font, particles, sounds) into a folder.
#include "AssetList.h"
#include "Art.h"
#include "Pack.h"

#include <fontconfig/fontconfig.h>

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
    ok = ok && pack::writeSettings(root);
    return ok ? 0 : 1;
}
