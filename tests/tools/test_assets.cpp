// The generated asset pack against the asset table: every screen finds its frames in the sheets it has loaded, and every named file exists.
#include "assetgen/AssetList.h"

#include "engine/resource/BMFont.h"
#include "engine/resource/ParticleConfig.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "engine/text/TextEngine.h"
#include "platform/Settings.h"  // the settings file's name (a constant; nothing is linked)

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <iconv.h>

#ifdef PELLORA_ASSETS_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>
#endif

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace assetlist;

namespace assetlist {
// Names the screen in test output instead of dumping its bytes.
void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }
} // namespace assetlist

namespace {

constexpr float kContentScale = 2.0f;  // the game's: a sheet's pixels are half as many points

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AssetPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("PELLORA_ASSETS");
        ASSERT_NE(dir, nullptr) << "PELLORA_ASSETS names the generated asset folder";
        m_root = dir;
        engine::FileUtils::getInstance()->setAssetRoot(m_root);
        m_previousSink = engine::setLogSink([this](const std::string& line) { m_log.push_back(line); });
        clearCaches();
    }

    void TearDown() override
    {
        clearCaches();
        engine::setLogSink(m_previousSink);
    }

    static void clearCaches()
    {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        for (const Sheet& s : sheets()) engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(s.plist);
        engine::TextureCache::getInstance()->removeAllTextures();
    }

    static const Sheet* sheetNamed(const std::string& plist)
    {
        for (const Sheet& s : sheets())
            if (s.plist == plist) return &s;
        return nullptr;
    }

    static bool loadSheet(const std::string& plist)
    {
        const Sheet* s = sheetNamed(plist);
        return s && engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(s->plist, s->texture);
    }

    std::string path(const std::string& asset) const { return m_root + "/" + asset; }

    std::string m_root;
    std::vector<std::string> m_log;
    engine::LogSink m_previousSink;
};

// ---- each screen, with the sheets it has loaded at that moment, resolves every frame it uses ----

class ScreenFrames : public AssetPack, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenFrames, ResolvesEveryFrameFromTheSheetsItHasLoaded)
{
    const Screen& screen = GetParam();
    for (const std::string& plist : screen.sheets) ASSERT_TRUE(loadSheet(plist)) << screen.name << ": " << plist;
    auto* cache = engine::SpriteFrameCache::getInstance();
    for (const FrameUse& use : screen.frames) {
        const Frame run{use.pattern, use.first, use.count, 0, 0, Look::Dimmer, "", 0};
        for (const std::string& name : frameNames(run))
            EXPECT_NE(cache->spriteFrameByName(name), nullptr) << screen.name << " uses " << name;
        // An animation built with the count -1 runs to the first missing number: it must stop
        // exactly where the stated run ends.
        if (use.pattern.find('%') != std::string::npos) {
            EXPECT_EQ(cache->findSpriteFrame(frameName(run, use.first + use.count)), nullptr)
                << use.pattern << " goes on past " << use.first + use.count - 1;
        }
    }
    EXPECT_TRUE(m_log.empty()) << m_log.front();
}

std::string screenName(const ::testing::TestParamInfo<Screen>& info)
{
    std::string n;
    for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFrames, ::testing::ValuesIn(screens()), screenName);

// The pop-up of the play layer shows a trophy while only the trophy sheet (besides the round's
// own sheets) is loaded, and the gallery without the round's sheets: the pictures must live in
// the trophy sheet, not in the gallery's.
TEST_F(AssetPack, TrophyPicturesNeedOnlyTheTrophySheet)
{
    ASSERT_TRUE(loadSheet("Image/trophy/trophy1@2x.plist"));
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(engine::SpriteFrameCache::getInstance()->findSpriteFrame("treasure_" + std::to_string(i) + ".png"),
                  nullptr)
            << i;
}

// ---- the sheets themselves ----

TEST_F(AssetPack, EverySheetHoldsExactlyItsFramesInsideItsTexture)
{
    auto* cache = engine::SpriteFrameCache::getInstance();
    std::map<std::string, std::string> sheetOfFrame;
    for (const Sheet& sheet : sheets()) {
        clearCaches();
        ASSERT_TRUE(loadSheet(sheet.plist)) << sheet.plist;
        size_t expected = 0;
        std::vector<engine::Rect> rects;
        for (const Frame& f : sheet.frames) {
            for (const std::string& name : frameNames(f)) {
                ++expected;
                // Unloading one sheet drops its names: a name in two sheets would vanish from the other.
                const auto [it, fresh] = sheetOfFrame.emplace(name, sheet.plist);
                EXPECT_TRUE(fresh) << name << " is in " << it->second << " and " << sheet.plist;
                engine::Ptr<engine::SpriteFrame> frame = cache->findSpriteFrame(name);
                ASSERT_NE(frame, nullptr) << sheet.plist << " lacks " << name;
                const engine::Rect& r = frame->getRectInPixels();
                EXPECT_FALSE(frame->isRotated()) << name;
                EXPECT_EQ(r.size.width, f.width) << name;
                EXPECT_EQ(r.size.height, f.height) << name;
                EXPECT_EQ(frame->getOriginalSizeInPixels().width, f.width) << name;
                EXPECT_EQ(frame->getOriginalSizeInPixels().height, f.height) << name;
                const engine::Texture2D* tex = frame->getTexture();
                ASSERT_NE(tex, nullptr) << name;
                EXPECT_GE(r.origin.x, 0) << name;
                EXPECT_GE(r.origin.y, 0) << name;
                EXPECT_LE(r.origin.x + r.size.width, tex->getPixelsWide()) << name;
                EXPECT_LE(r.origin.y + r.size.height, tex->getPixelsHigh()) << name;
                for (const engine::Rect& other : rects) EXPECT_FALSE(r.intersectsRect(other)) << name << " overlaps";
                rects.push_back(r);
            }
        }
        EXPECT_EQ(cache->frameCount(), expected) << sheet.plist << " holds frames the table does not list";
    }
    EXPECT_TRUE(m_log.empty()) << m_log.front();
}

// ---- touch targets: large enough, on screen, and never overlapping one another ----

TEST_F(AssetPack, ButtonsAreSeparateTouchTargetsOnScreen)
{
    for (const Sheet& s : sheets()) ASSERT_TRUE(loadSheet(s.plist)) << s.plist;
    auto* cache = engine::SpriteFrameCache::getInstance();
    constexpr float kMinSide = 40;  // points
    for (const ButtonGroup& group : buttonGroups()) {
        std::vector<std::pair<std::string, engine::Rect>> boxes;
        for (const Place& b : group.buttons) {
            engine::Ptr<engine::SpriteFrame> frame = cache->findSpriteFrame(b.frame);
            ASSERT_NE(frame, nullptr) << group.name << ": " << b.frame;
            const float w = frame->getOriginalSizeInPixels().width / kContentScale * b.scale;
            const float h = frame->getOriginalSizeInPixels().height / kContentScale * b.scale;
            const engine::Rect box(b.x - w / 2, b.y - h / 2, w, h);
            EXPECT_GE(w, kMinSide) << group.name << ": " << b.frame << " is too narrow to touch";
            EXPECT_GE(h, kMinSide) << group.name << ": " << b.frame << " is too low to touch";
            EXPECT_GE(box.origin.x, 0) << group.name << ": " << b.frame;
            EXPECT_GE(box.origin.y, 0) << group.name << ": " << b.frame;
            EXPECT_LE(box.origin.x + w, 320) << group.name << ": " << b.frame;
            EXPECT_LE(box.origin.y + h, 480) << group.name << ": " << b.frame;
            for (const auto& [name, other] : boxes)
                EXPECT_FALSE(box.intersectsRect(other)) << group.name << ": " << b.frame << " overlaps " << name;
            boxes.emplace_back(b.frame, box);
        }
    }
}

// ---- plain pictures, the bitmap font, particles and sounds ----

TEST_F(AssetPack, PlainPicturesArePngsOfTheirSize)
{
    for (const Picture& p : pictures()) {
        const std::vector<uint8_t> bytes = readFile(path(p.file));
        int w = 0, h = 0;
        ASSERT_TRUE(engine::readPngSize(bytes.data(), bytes.size(), w, h)) << p.file;
        EXPECT_EQ(w, p.width) << p.file;
        EXPECT_EQ(h, p.height) << p.file;
        EXPECT_NE(engine::TextureCache::getInstance()->addImage(p.file), nullptr) << p.file;
    }
}

TEST_F(AssetPack, BitmapFontCoversWhatTheGamePrints)
{
    for (const BitmapFont& font : bitmapFonts()) {
        engine::Ptr<engine::BMFontConfiguration> config = engine::BMFontCache::getInstance()->fontForFile(font.fnt);
        ASSERT_NE(config, nullptr) << font.fnt;
        for (char c : font.characters) {
            const engine::BMFontChar* ch = config->findChar(static_cast<unsigned char>(c));
            ASSERT_NE(ch, nullptr) << font.fnt << " lacks '" << c << "'";
            EXPECT_GT(ch->xAdvance, 0) << c;
            EXPECT_LE(ch->rect.origin.x + ch->rect.size.width, config->scaleW) << c;
            EXPECT_LE(ch->rect.origin.y + ch->rect.size.height, config->scaleH) << c;
        }
        ASSERT_EQ(config->pages.size(), 1u);
        const std::vector<uint8_t> page = readFile(config->pagePath(0));
        int w = 0, h = 0;
        ASSERT_TRUE(engine::readPngSize(page.data(), page.size(), w, h)) << config->pagePath(0);
        EXPECT_EQ(w, config->scaleW);
        EXPECT_EQ(h, config->scaleH);
        engine::BMFontCache::getInstance()->removeFont(font.fnt);
    }
}

TEST_F(AssetPack, ParticleFilesReadWithTheirTexture)
{
    for (const Particle& p : particles()) {
        engine::ParticleConfig config;
        ASSERT_TRUE(config.loadFromFile(p.plist)) << p.plist;
        EXPECT_GT(config.maxParticles, 0) << p.plist;
        EXPECT_GT(config.duration, 0) << p.plist << " must end, so that the effect removes itself";
        EXPECT_GT(config.particleLifespan, 0) << p.plist;
        EXPECT_EQ(config.emitterType, engine::ParticleConfig::EmitterType::Gravity) << p.plist;
        EXPECT_EQ(config.textureFileName, p.texture) << p.plist;
        EXPECT_NE(engine::TextureCache::getInstance()->addImage(config.texturePath), nullptr) << config.texturePath;
    }
}

// Each sound holds what its name says: a ".wav" 16-bit PCM, a ".mp3" MPEG audio frames, each
// as long as the table says. The desktop's SDL_mixer decodes both, as effect and as music.
TEST_F(AssetPack, EachSoundHoldsWhatItsNameSays)
{
#ifdef PELLORA_ASSETS_SDL_MIXER
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
#endif
    for (const Sound& s : sounds()) {
        SCOPED_TRACE(s.file);
        const std::vector<uint8_t> b = readFile(path(s.file));
        ASSERT_GE(b.size(), 44u);
        auto u16 = [&](size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        const bool mp3 = s.file.size() > 4 && s.file.compare(s.file.size() - 4, 4, ".mp3") == 0;
        if (!mp3) {
            EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
            EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
            EXPECT_EQ(u16(20), 1u) << "not PCM";
            EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
            EXPECT_EQ(u32(40) + 44, b.size());
            const double seconds = double(u32(40)) / u32(28);
            EXPECT_NEAR(seconds, s.seconds, 0.01);
        } else {
            // No tag in front: the first bytes are a Layer III frame's header.
            EXPECT_EQ(b[0], 0xFF);
            EXPECT_EQ(b[1] & 0xE6, 0xE2) << "not an MPEG Layer III frame header";
            EXPECT_NE(std::memcmp(b.data(), "RIFF", 4), 0);
        }
#ifdef PELLORA_ASSETS_SDL_MIXER
        Mix_Chunk* chunk = Mix_LoadWAV(path(s.file).c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        // An MP3 decoder may add the encoder's delay and padding, a few frames of 1152 samples.
        const double seconds = double(chunk->alen) / (22050 * 2);
        EXPECT_GE(seconds, s.seconds - 0.01);
        EXPECT_LE(seconds, s.seconds + (mp3 ? 0.2 : 0.01));
        Mix_FreeChunk(chunk);
        if (mp3) {
            Mix_Music* music = Mix_LoadMUS_RW(SDL_RWFromFile(path(s.file).c_str(), "rb"), 1);
            ASSERT_NE(music, nullptr) << Mix_GetError();
            EXPECT_EQ(Mix_GetMusicType(music), MUS_MP3);
            Mix_FreeMusic(music);
        }
#endif
    }
#ifdef PELLORA_ASSETS_SDL_MIXER
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

// The label fonts travel in the pack (a phone has none installed): the bold sans that draws
// "Arial-BoldMT" and the Japanese face it falls back to, each a face FreeType reads.
TEST_F(AssetPack, LabelFontsTravelInThePack)
{
    const struct {
        const char* asset;
        const char* family;
        bool bold;
        uint32_t mustHave;
    } fonts[] = {
        {engine::TextEngine::primaryFontAsset(), "Liberation Sans", true, 'A'},
        {engine::TextEngine::fallbackFontAsset(), "IPAPGothic", false, 0x868A /* 蚊 */},
    };
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.asset);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(lib, path(f.asset).c_str(), 0, &face), 0);
        EXPECT_STREQ(face->family_name, f.family);
        EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, f.bold);
        EXPECT_NE(FT_Get_Char_Index(face, f.mustHave), 0u);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

// The Japanese face is cut down to what the game can show: all of JIS X 0208 (symbols, kana,
// Greek, Cyrillic, kanji of levels 1 and 2), ASCII, half-width katakana and every character of
// the game's own texts; without hinting, and far smaller than the installed face.
TEST_F(AssetPack, TheJapaneseFaceKeepsWhatTheGameCanShow)
{
    const char* source = std::getenv("PELLORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "PELLORA_SOURCE_DIR names the source tree";
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face latin = nullptr, japanese = nullptr;
    ASSERT_EQ(FT_New_Face(lib, path(engine::TextEngine::primaryFontAsset()).c_str(), 0, &latin), 0);
    ASSERT_EQ(FT_New_Face(lib, path(engine::TextEngine::fallbackFontAsset()).c_str(), 0, &japanese), 0);

    std::map<std::string, std::vector<uint32_t>> wanted;
    for (uint32_t c = 0x20; c <= 0x7E; ++c) wanted["ASCII"].push_back(c);
    for (uint32_t c = 0xFF61; c <= 0xFF9F; ++c) wanted["half-width katakana"].push_back(c);
    iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int row = 0xA1; row <= 0xFE; ++row)
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
            unsigned char out[8];
            char* inp = in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) continue;
            const uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
            wanted[row - 0xA0 >= 48 ? "JIS X 0208 level 2" : row - 0xA0 >= 16 ? "JIS X 0208 level 1"
                                                                               : "JIS X 0208 non-kanji"]
                .push_back(cp);
        }
    iconv_close(cd);
    EXPECT_EQ(wanted["JIS X 0208 level 1"].size(), 2965u);
    EXPECT_EQ(wanted["JIS X 0208 level 2"].size(), 3390u);
    EXPECT_EQ(wanted["JIS X 0208 non-kanji"].size(), 524u);
    // The game's texts: every non-ASCII character of its sources.
    namespace fs = std::filesystem;
    std::set<uint32_t> own;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(source) / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t i = 0; i < t.size();) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
            if (n > 1 && i + n <= t.size()) {
                uint32_t cp = c & (0xFF >> (n + 1));
                for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(t[i + k]) & 0x3F);
                own.insert(cp);
            }
            i += n;
        }
    }
    wanted["the game's own texts"].assign(own.begin(), own.end());
    for (const auto& [what, cps] : wanted) {
        std::string missing;
        for (uint32_t cp : cps)
            if (!FT_Get_Char_Index(japanese, cp) && !FT_Get_Char_Index(latin, cp) && missing.size() < 80)
                missing += " U+" + std::to_string(cp);
        EXPECT_TRUE(missing.empty()) << what << " lacks" << missing;
    }
    FT_ULong length = 0;
    EXPECT_NE(FT_Load_Sfnt_Table(japanese, FT_MAKE_TAG('f', 'p', 'g', 'm'), 0, nullptr, &length), 0)
        << "the face keeps its hinting programs";
    EXPECT_LT(fs::file_size(path(engine::TextEngine::fallbackFontAsset())), 2'200'000u);
    FT_Done_Face(latin);
    FT_Done_Face(japanese);
    FT_Done_FreeType(lib);
}

// ---- the game's own sources name nothing the pack lacks ----

// Every quoted asset name in the game's sources ("btn_ok.png", "Sound/decide.wav",
// "game_mosquito_walk_%d.png", ...) is a frame of some sheet, a sheet, a picture, the font, a
// particle file, a sound or the settings file of the pack.
TEST_F(AssetPack, EveryAssetNameInTheGameSourcesIsInThePack)
{
    const char* source = std::getenv("PELLORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "PELLORA_SOURCE_DIR names the source tree";
    std::set<std::string> known;
    for (const Sheet& s : sheets()) {
        known.insert(s.plist);
        known.insert(s.texture);
        for (const Frame& f : s.frames)
            for (const std::string& n : frameNames(f)) known.insert(n);
    }
    for (const Picture& p : pictures()) known.insert(p.file);
    for (const BitmapFont& f : bitmapFonts()) known.insert(f.fnt);
    for (const Particle& p : particles()) known.insert(p.plist);
    for (const Sound& s : sounds()) known.insert(s.file);
    known.insert(Settings::kFileName);

    const std::regex quoted(R"re("([^"\\\s]+\.(png|plist|fnt|wav|mp3))")re");
    size_t seen = 0;
    namespace fs = std::filesystem;
    for (const char* room : {"app", "play", "menu", "trophy", "ranking", "platform"}) {
        const fs::path dir = fs::path(source) / "src" / room;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator m(text.begin(), text.end(), quoted), end; m != end; ++m) {
                const std::string name = (*m)[1];
                ++seen;
                if (name.find('%') == std::string::npos) {
                    EXPECT_TRUE(known.count(name)) << e.path().string() << " names " << name;
                    continue;
                }
                // A printf pattern: its run starts at 0 or, for "%02d"-style ranks, at 1.
                char first[128], second[128];
                std::snprintf(first, sizeof first, name.c_str(), 0);
                std::snprintf(second, sizeof second, name.c_str(), 1);
                EXPECT_TRUE(known.count(first) || known.count(second)) << e.path().string() << " names " << name;
            }
        }
    }
    RecordProperty("asset_names_in_sources", static_cast<int>(seen));
}

} // namespace
