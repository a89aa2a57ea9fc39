// TextEngine: fonts by pixel size, greedy line breaking that knows Japanese, white text surfaces.
#include "engine/sdl/TextEngine.h"

#include "engine/scene/LabelTTF.h"
#include "engine/system/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::sdl {

namespace {
// Turns text into lines, sizes and white ARGB surfaces through SDL_ttf. Fonts are opened lazily
// per pixel size and cached, and a single failure switches the whole engine to "no font" until
// shutdown. Measuring and rendering both go through breakLines, so they see the same lines for the
// same pixel size and wrap width. LabelTTF reaches the engine through a measurer that getInstance
// installs and shutdown removes, with an estimate as the fallback when no font is usable.
TextEngine* g_instance = nullptr;

// Byte length of the UTF-8 sequence starting with `c` (1 for stray bytes).
size_t utf8Len(unsigned char c)
{
    // The lead byte's high bits give the length. Continuation bytes (0x80 to 0xBF) fall through to
    // 1, so a loop stepping by this result moves forward even in malformed text.
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}

// Code point at byte `i`. A sequence cut off by the end of the string yields its lead byte as the
// value, so nothing past the end is read.
uint32_t decodeAt(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = utf8Len(c);
    if (n == 1 || i + n > s.size()) return c;
    // The mask keeps the payload bits of the lead byte: for n = 3 it is 0x0F, so E3 81 82 gives
    // 0x3, then 0xC1, then 0x3042.
    uint32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// U+2E80 is where the CJK blocks begin. Everything above counts as breakable on both sides, Hangul
// and emoji included.
bool isWide(uint32_t cp) { return cp >= 0x2E80; }

// Characters a line must not start with (closing brackets, full stops, small kana, long vowel mark).
bool noLineStart(uint32_t cp)
{
    // Consulted only for breaks next to a wide character. A break at a space, or one forced inside
    // a word, does not look at this list.
    static const uint32_t list[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x300D, 0x300F, 0xFF09, 0x3011, 0xFF01,
                                    0xFF1F, 0x30FC, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083,
                                    0x3085, 0x3087, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
                                    0x30E5, 0x30E7, 0x2026, '!', '?', ')', ',', '.', ':', ';'};
    return std::find(std::begin(list), std::end(list), cp) != std::end(list);
}
} // namespace

// The measurer ignores the font name, because one file serves them all. It looks up g_instance on
// each call instead of capturing a pointer, so it can still answer with the estimate if the engine
// is gone.
TextEngine* TextEngine::getInstance()
{
    if (!g_instance) {
        g_instance = new TextEngine;
        LabelTTF::setTextMeasurer([](const std::string& text, const std::string&, float fontSize, const Size& dims) {
            return g_instance ? g_instance->measurePoints(text, fontSize, dims)
                              : LabelTTF::estimateTextSize(text, fontSize, dims);
        });
    }
    return g_instance;
}

// The measurer goes first so that LabelTTF no longer calls into the engine being deleted. A later
// getInstance starts afresh: it reads the environment again and forgets an earlier font failure.
void TextEngine::shutdown()
{
    if (!g_instance) return;
    LabelTTF::setTextMeasurer({});
    delete g_instance;
    g_instance = nullptr;
}

TextEngine::TextEngine()
{
    const char* env = std::getenv("PELLORA_FONT");
    // An environment variable set to an empty string counts as unset.
    m_fontFile = env && *env ? env : "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!TTF_WasInit() && TTF_Init() != 0) {
        engine::log("SDL_ttf: cannot initialise: %s", TTF_GetError());
        m_failed = true;
    }
}

TextEngine::~TextEngine()
{
    // Fonts have to be closed while SDL_ttf is still running, hence before TTF_Quit.
    for (auto& f : m_fonts) TTF_CloseFont(f.second);
    m_fonts.clear();
    if (TTF_WasInit()) TTF_Quit();
}

// The engine keeps ownership of the returned font; callers must not close it. Sizes below 1 are
// raised to 1.
TTF_Font* TextEngine::font(int pixelSize)
{
    if (m_failed) return nullptr;
    pixelSize = std::max(1, pixelSize);
    auto it = m_fonts.find(pixelSize);
    if (it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(m_fontFile.c_str(), pixelSize);
    if (!f) {
        engine::log("font %s cannot be opened: %s", m_fontFile.c_str(), TTF_GetError());
        // The flag covers all sizes, since they share one file. Later calls return null at once,
        // without another attempt or log line.
        m_failed = true;
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    m_fonts[pixelSize] = f;
    return f;
}

// Returns at least one line, even for empty text, and the height formulas rely on that. Without a
// font the text is split at newlines only.
std::vector<std::string> TextEngine::breakLines(const std::string& text, int pixelSize, int wrapWidth)
{
    std::vector<std::string> lines;
    TTF_Font* f = font(pixelSize);
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (wrapWidth <= 0 || !f) {
            lines.push_back(para);
        } else {
            while (true) {
                int extent = 0, count = 0;
                // An empty paragraph still adds its line, so blank lines keep their height. If
                // measuring fails, the rest of the paragraph is kept as one line instead of being
                // lost.
                if (para.empty() || TTF_MeasureUTF8(f, para.c_str(), wrapWidth, &extent, &count) != 0) {
                    lines.push_back(para);
                    break;
                }
                // `count` characters fit; turn it into a byte offset.
                size_t fit = 0;
                // SDL_ttf counts characters while the string is cut by bytes: three kana that fit
                // become fit = 9.
                for (int k = 0; k < count && fit < para.size(); ++k) fit += utf8Len(static_cast<unsigned char>(para[fit]));
                if (fit >= para.size()) {
                    lines.push_back(para);
                    break;
                }
                // The last break opportunity at or before `fit`.
                size_t cut = 0, resume = 0;
                for (size_t i = 0; i < fit; i += utf8Len(static_cast<unsigned char>(para[i]))) {
                    const size_t next = i + utf8Len(static_cast<unsigned char>(para[i]));
                    const uint32_t cp = decodeAt(para, i);
                    const uint32_t after = next < para.size() ? decodeAt(para, next) : 0;
                    if (cp == ' ') {
                        // The space belongs to neither line. With "ab cd" and fit = 4, cut = 2 and
                        // resume = 3 give "ab" and then "cd".
                        cut = i; resume = next;
                    } else if (next <= fit && (isWide(cp) || isWide(after)) && !noLineStart(after)) {
                        // In "あい。" with two characters fitting, the break after い is refused
                        // because 。 would start a line, so the cut stays at 3 and い moves down
                        // with its full stop.
                        cut = next; resume = next;
                    }
                }
                if (cut == 0) {
                    // No opportunity: break inside the word, at least one character per line.
                    cut = std::max<size_t>(fit, utf8Len(static_cast<unsigned char>(para[0])));
                    resume = cut;
                }
                lines.push_back(para.substr(0, cut));
                while (resume < para.size() && para[resume] == ' ') ++resume;
                para.erase(0, resume);
                // Only spaces were left, so no blank line is added for them.
                if (para.empty()) break;
            }
        }
        if (nl == std::string::npos) break;
        // A newline at the very end leaves an empty last paragraph, so "a\n" gives two lines.
        start = nl + 1;
    }
    return lines;
}

bool TextEngine::measurePixels(const std::string& text, int pixelSize, int wrapWidth, int& w, int& h)
{
    w = h = 0;
    TTF_Font* f = font(pixelSize);
    if (!f) return false;
    const std::vector<std::string> lines = breakLines(text, pixelSize, wrapWidth);
    for (const std::string& line : lines) {
        int lw = 0, lh = 0;
        if (!line.empty()) TTF_SizeUTF8(f, line.c_str(), &lw, &lh);
        w = std::max(w, lw);
    }
    // The last line counts with the font height and the others with the line skip: three lines
    // with skip 28 and height 26 make 2 * 28 + 26 = 82.
    h = static_cast<int>(lines.size() - 1) * TTF_FontLineSkip(f) + TTF_FontHeight(f);
    return true;
}

SDL_Surface* TextEngine::render(const std::string& text, int pixelSize, int wrapWidth, TextAlignment align)
{
    if (text.empty()) return nullptr;
    return renderLines(breakLines(text, pixelSize, wrapWidth), pixelSize, align);
}

SDL_Surface* TextEngine::renderLines(const std::vector<std::string>& lines, int pixelSize, TextAlignment align)
{
    TTF_Font* f = font(pixelSize);
    if (!f || lines.empty()) return nullptr;
    std::vector<SDL_Surface*> parts;
    int w = 0;
    for (const std::string& line : lines) {
        SDL_Surface* s = line.empty() ? nullptr : TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (s) w = std::max(w, s->w);
        // Null entries for blank lines are kept, because the index decides the row a line is drawn
        // at.
        parts.push_back(s);
    }
    const int skip = TTF_FontLineSkip(f);
    const int h = static_cast<int>(lines.size() - 1) * skip + TTF_FontHeight(f);
    // When no line has any width there is nothing to draw, and null is returned.
    SDL_Surface* out = w > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    if (out) SDL_FillRect(out, nullptr, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        SDL_Surface* s = parts[i];
        if (!s) continue;
        if (out) {
            SDL_Rect dst{0, static_cast<int>(i) * skip, s->w, s->h};
            if (align == TextAlignment::CENTER) dst.x = (w - s->w) / 2;
            else if (align == TextAlignment::RIGHT) dst.x = w - s->w;
            // Without blending, the blit copies the glyph alpha as it is; blending onto the
            // transparent target would alter it.
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(s, nullptr, out, &dst);
        }
        // The parts are freed here even when `out` could not be created.
        SDL_FreeSurface(s);
    }
    return out;
}

std::vector<std::string> TextEngine::layoutLines(const std::string& text, float fontSize, float boxWidth)
{
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * kLayoutScale)));
    // NOTE: one pixel of slack, so that a box measured for a line holds that line.
    const int wrap = boxWidth > 0.f ? static_cast<int>(std::floor(boxWidth * kLayoutScale)) + 1 : 0;
    return breakLines(text, px, wrap);
}

Size TextEngine::measurePoints(const std::string& text, float fontSize, const Size& dimensions)
{
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * kLayoutScale)));
    // Rounded down so that wrapped text does not exceed the box: 50.3 points become 100 pixels at
    // scale 2.
    const int wrap = dimensions.width > 0.f ? static_cast<int>(std::floor(dimensions.width * kLayoutScale)) : 0;
    int w = 0, h = 0;
    if (!measurePixels(text, px, wrap, w, h)) return LabelTTF::estimateTextSize(text, fontSize, dimensions);
    return Size(static_cast<float>(w) / kLayoutScale, static_cast<float>(h) / kLayoutScale);
}

} // namespace engine::sdl
