// The play tests' asset pack (see PlayTestAssets.h).
#include "play/PlayTestAssets.h"
#include "support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace playtest {
namespace {

namespace fs = std::filesystem;

// Builds a small asset tree on disk and hands out its root path. Frame lists go through
// writeSheet, which pairs a plist describing the frames with a PNG that is only a signature and a
// header chunk; the score font and the sounds are written straight through writeFile. Frame sizes
// are in pixels of the @2x sheets, so twice the design points. AssetPack runs makePack on its
// first call and returns the same string afterwards; a failed write throws out of that call.
struct Frame {
    std::string name;
    int w, h;  // pixels
};

// Parent folders are created first because an ofstream cannot create them, and binary mode keeps
// the PNG bytes from being translated.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Bitwise reflected CRC-32, as PNG chunks require, with the register inverted before and after.
uint32_t crc32(const unsigned char* p, size_t n)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// Returns 33 bytes: 8 of signature, 4 of length, 17 of chunk type and data, 4 of CRC. No image
// data follows, so a reader gets the size but no pixels.
std::string pngHeader(int w, int h)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    // PNG stores integers with the high byte first: 640 (0x280) becomes 00 00 02 80.
    auto be = [](uint32_t v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xff);
        return b;
    };
    // The explicit length 5 is needed because the literal holds zero bytes, at which the plain
    // constructor would stop. The first two bytes mean 8 bits per channel and RGBA.
    std::string chunk = "IHDR" + be(uint32_t(w)) + be(uint32_t(h)) + std::string("\x08\x06\x00\x00\x00", 5);
    // The length counts only the data (4 + 4 + 5 = 13), while the CRC also covers the type, hence
    // the whole chunk string.
    s += be(13) + chunk + be(crc32(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()));
    return s;
}

// Every frame sits at the sheet's origin, untrimmed and unrotated, so frames overlap and differ
// only in name and size. Names go into the XML unescaped and must hold no markup characters.
std::string sheetPlist(const std::vector<Frame>& frames, const std::string& texture)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\"><dict><key>frames</key><dict>\n";
    for (const Frame& f : frames) {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "<key>%s</key><dict><key>frame</key><string>{{0,0},{%d,%d}}</string>"
                      "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                      "<key>sourceColorRect</key><string>{{0,0},{%d,%d}}</string>"
                      "<key>sourceSize</key><string>{%d,%d}</string></dict>\n",
                      f.name.c_str(), f.w, f.h, f.w, f.h, f.w, f.h);
        x += buf;
    }
    x += "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
         "<key>textureFileName</key><string>" + texture +
         "</string><key>size</key><string>{2048,2048}</string></dict></dict></plist>\n";
    return x;
}

// The pattern needs exactly one %d, filled with 0 to count - 1: a count of 4 gives walk_0 to
// walk_3.
void addSeries(std::vector<Frame>& frames, const char* pattern, int count, int w, int h)
{
    for (int i = 0; i < count; ++i) {
        char name[128];
        std::snprintf(name, sizeof name, pattern, i);
        frames.push_back(Frame{name, w, h});
    }
}

void writeSheet(const fs::path& root, const std::string& base, const std::vector<Frame>& frames)
{
    // The plist names the texture without its folder, since both files are written side by side.
    const std::string texture = fs::path(base + ".png").filename().string();
    writeFile(root / (base + ".plist"), sheetPlist(frames, texture));
    writeFile(root / (base + ".png"), pngHeader(2048, 2048));
}

std::string makePack(const fs::path& root)
{
    writeSheet(root, "Image/common/common1@2x", {{"btn_ok.png", 160, 80}, {"bg_gray.png", 100, 100}});

    // The hit button's size comes from the header's constants, doubled for @2x: 280 x 60 points
    // become 560 x 120 pixels.
    std::vector<Frame> game1 = {
        {"bg_game_arm.png", 640, 560},
        {"bg_game_hit_fist.png", 200, 200},
        {"bg_game_arm_after_point_0.png", 100, 60},
        {"bg_game_arm_after_point_1.png", 60, 40},
        {"bg_game_hit_hand.png", 240, 300},
        {"bg_game_effect_0.png", 400, 400},
        {"btn_game_hit.png", int(kHitButtonWidth * 2), int(kHitButtonHeight * 2)},
    };
    writeSheet(root, "Image/game/game1@2x", game1);

    std::vector<Frame> game2 = {{"game_effect_0.png", 200, 80}, {"game_effect_1.png", 200, 80},
                                {"game_effect_3.png", 200, 80}, {"game_mosquito_flat.png", 80, 80},
                                {"game_mosquito_notice.png", 80, 80}, {"game_mosquito_stomach.png", 40, 40}};
    addSeries(game2, "game_mosquito_walk_%d.png", 4, 80, 80);
    addSeries(game2, "game_mosquito_fly_%d.png", 4, 80, 80);
    addSeries(game2, "game_mosquito_suck_%d.png", 4, 80, 80);
    addSeries(game2, "game_mosquito_die_%d.png", 3, 80, 80);
    writeSheet(root, "Image/game/game2@2x", game2);

    std::vector<Frame> game3 = {{"bg_treasure_get.png", 400, 300}};
    addSeries(game3, "game_mosquito_fake_%d.png", 4, 80, 80);
    addSeries(game3, "game_mosquito_fake_0_%d.png", 4, 80, 80);
    addSeries(game3, "game_mosquito_fake_1_%d.png", 4, 80, 80);
    addSeries(game3, "game_mosquito_fake_2_%d.png", 6, 80, 80);
    addSeries(game3, "game_mosquito_happy_%d.png", 4, 80, 80);
    writeSheet(root, "Image/game/game3@2x", game3);

    writeSheet(root, "Image/result/result1@2x",
               {{"bg_score_title_0.png", 400, 100}, {"bg_score_title_1.png", 400, 100}, {"btn_title.png", 100, 100},
                {"btn_retry.png", 100, 100}, {"bg_result_hit_fist.png", 160, 200},
                {"bg_result_hit_hand.png", 160, 200}, {"bg_result_score.png", 100, 40}});

    std::vector<Frame> trophies;
    addSeries(trophies, "treasure_%d.png", 32, 120, 120);
    writeSheet(root, "Image/trophy/trophy1@2x", trophies);

    std::string fnt = "info face=\"score\" size=32\n"
                      "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1\n"
                      "page id=0 file=\"score.png\"\nchars count=10\n";
    // Character ids are the ASCII codes of the digits, in cells 20 apart: 7 gets id 55 at x = 140,
    // and 9 ends at 200, inside the 256 wide page.
    for (int d = 0; d < 10; ++d) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=0 width=20 height=30 xoffset=0 yoffset=0 xadvance=20 page=0 chnl=15\n",
                      48 + d, d * 20);
        fnt += line;
    }
    writeFile(root / "Image/font/score.fnt", fnt);
    writeFile(root / "Image/font/score.png", pngHeader(256, 256));

    for (const char* sound : {"bgm.mp3", "clear.mp3", "score2.wav", "score.wav", "score0.wav", "great.wav",
                              "crash.wav", "walk.wav", "start.mp3", "mos_fly.wav", "notice.wav", "press.wav",
                              "press2.wav", "archive.mp3", "decide.wav"})
        writeFile(root / "Sound" / sound, "sound");
    return root.string();
}

} // namespace

const std::string& AssetPack()
{
    // Removed at process exit.
    static const testsupport::TempDir folder;
    // Must stay below the folder, whose path it needs. If makePack throws, this static stays
    // uninitialised and the next call tries again in the same folder.
    static const std::string pack = makePack(folder.path());
    return pack;
}

} // namespace playtest
