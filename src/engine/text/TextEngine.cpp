// TextEngine: font files, a glyph cache, greedy line breaking, coverage bitmaps. The faces
// themselves (opening, sizing, rasterising) are TextFaces.cpp's (FreeType, in the browser too).
#include "engine/text/TextEngine.h"

#include "engine/core/Utf8.h"
#include "engine/scene/LabelTTF.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Breaks text into lines, measures it and composes it into 8-bit coverage bitmaps from cached
// glyphs. The faces are loaded on first need by open(), whose outcome, good or bad, is remembered
// for the life of the instance. Measuring and rendering share lineWidth, lineSkip and fontHeight,
// so a bitmap has the size that was measured for the same lines. LabelTTF is served through a
// measurer installed by getInstance and removed by shutdown.
TextEngine* g_instance = nullptr;

// True from the start of the CJK blocks upward; a line may break on either side of such a
// character, even without a space.
bool isWide(uint32_t cp) { return cp >= 0x2E80; }

// Characters a line must not start with (closing brackets, full stops, small kana, long vowel mark).
bool noLineStart(uint32_t cp)
{
    // Applies only to breaks beside a wide character; a space or a forced break can still put one
    // of these first on a line.
    static const uint32_t list[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x300D, 0x300F, 0xFF09, 0x3011, 0xFF01,
                                    0xFF1F, 0x30FC, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083,
                                    0x3085, 0x3087, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
                                    0x30E5, 0x30E7, 0x2026, '!', '?', ')', ',', '.', ':', ';'};
    return std::find(std::begin(list), std::end(list), cp) != std::end(list);
}

// The row is the face slot, 0 for the primary font and 1 for the fallback. Within a row the paths
// are tried from left to right, after the asset.
const char* const kSystemFonts[2][2] = {
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
    {"/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"},
};
} // namespace

// Creating the instance loads no font; that waits for the first call that needs one. The measurer
// captures nothing and checks g_instance itself.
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

// The measurer is removed before the instance it calls is deleted.
void TextEngine::shutdown()
{
    if (!g_instance) return;
    LabelTTF::setTextMeasurer({});
    delete g_instance;
    g_instance = nullptr;
}

bool TextEngine::isAlive() { return g_instance != nullptr; }

// Not a plain query: the first call loads the fonts.
bool TextEngine::hasFonts() { return open(); }

// Loads the two faces, taking for each the first candidate that can be read. One face is enough to
// succeed. After a failure the files are not tried again by this instance.
bool TextEngine::open()
{
    if (m_opened) return true;
    if (m_failed) return false;
    if (!startFaces()) {
        m_failed = true;
        return false;
    }
    const char* assets[2] = {primaryFontAsset(), fallbackFontAsset()};
    FileUtils* files = FileUtils::getInstance();
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> candidates;
        if (!files->getAssetRoot().empty()) candidates.push_back(files->getAssetRoot() + "/" + assets[i]);
        for (const char* sys : kSystemFonts[i]) candidates.push_back(sys);
        for (const std::string& path : candidates) {
            std::vector<unsigned char> bytes;
            // Missing and empty files are passed over silently; only a file with contents that
            // loadFace rejects is logged.
            if (!files->getFileData(path, bytes) || bytes.empty()) continue;
            if (!loadFace(i, std::move(bytes))) {
                engine::log("font %s cannot be read", path.c_str());
                continue;
            }
            m_files[i] = path;
            break;
        }
    }
    if (!m_faces[0]) {
        if (m_faces[1]) {
            // Only the Japanese face: it draws everything (it has Latin letters too).
            std::swap(m_faces[0], m_faces[1]);
            // The paths move with their faces so the slots still match. After a successful open(),
            // slot 0 is filled whichever font was found.
            std::swap(m_files[0], m_files[1]);
        } else {
            engine::log("no font for labels: %s is missing from the assets", assets[0]);
            m_failed = true;
            return false;
        }
    }
    m_opened = true;
    return true;
}

const TextEngine::Glyph& TextEngine::glyph(uint32_t cp, int pixelSize)
{
    // The size takes the upper 32 bits and the code point the lower: U+3042 at 24 pixels gives
    // 0x1800003042, so sizes and characters cannot collide.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | cp;
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end()) return it->second;
    Glyph& g = m_glyphs[key];
    // Without fonts the entry stays as it was default-made, and later lookups find it in the
    // cache.
    if (!open()) return g;
    rasterize(cp, pixelSize, g);
    return g;
}

int TextEngine::lineSkip(int pixelSize)
{
    if (!open()) return pixelSize;
    // Metrics are in 64ths of a pixel. Adding 32 rounds to the nearest pixel: 1500 becomes 1532 >>
    // 6 = 23.
    return static_cast<int>((metrics(pixelSize).height + 32) >> 6);
}

int TextEngine::fontHeight(int pixelSize)
{
    if (!open()) return pixelSize;
    const FaceMetrics m = metrics(pixelSize);
    // Both parts round away from the baseline so that no partial row is lost. The descender is
    // negative: 1300 and -300 give 21 - (-5) = 26.
    return static_cast<int>(((m.ascender + 63) >> 6) - (m.descender >> 6));
}

// The wider of the pen's end and the rightmost ink. A last glyph at pen 30 with left 1, width 12
// and advance 11 reaches 43 although the pen stops at 41.
int TextEngine::lineWidth(const std::string& line, int pixelSize)
{
    int pen = 0, right = 0;
    for (size_t i = 0; i < line.size();) {
        const utf8::Decoded d = utf8::decode(line, i);
        i += d.length;
        const Glyph& g = glyph(d.codePoint, pixelSize);
        if (g.width > 0) right = std::max(right, pen + g.left + g.width);
        pen += g.advance;
    }
    return std::max(pen, right);
}

// Yields at least one line, also for empty text; measurePixels depends on this when it subtracts
// one from the count. With no fonts or no wrap width, only newlines split the text.
std::vector<std::string> TextEngine::breakLines(const std::string& text, int pixelSize, int wrapWidth)
{
    std::vector<std::string> lines;
    pixelSize = std::max(1, pixelSize);
    const bool fonts = open();
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (wrapWidth <= 0 || !fonts) {
            lines.push_back(para);
        } else {
            while (true) {
                // The bytes that fit: characters while the pen stays within the width.
                size_t fit = 0;
                int pen = 0;
                while (fit < para.size()) {
                    const utf8::Decoded d = utf8::decode(para, fit);
                    const int adv = glyph(d.codePoint, pixelSize).advance;
                    // Fitting is decided by advances, not by ink, and a line exactly as wide as
                    // the limit still fits.
                    if (pen + adv > wrapWidth) break;
                    pen += adv;
                    fit += d.length;
                }
                if (fit >= para.size()) {
                    lines.push_back(para);
                    break;
                }
                // The last break opportunity at or before `fit`.
                size_t cut = 0, resume = 0;
                for (size_t i = 0; i < fit;) {
                    const utf8::Decoded d = utf8::decode(para, i);
                    const size_t next = i + d.length;
                    const uint32_t cp = d.codePoint;
                    const uint32_t after = next < para.size() ? utf8::decode(para, next).codePoint : 0;
                    if (cp == ' ') {
                        // The line ends before the space and the next one resumes after it, so the
                        // space is in neither.
                        cut = i; resume = next;
                    } else if (next <= fit && (isWide(cp) || isWide(after)) && !noLineStart(after)) {
                        // For "あい。" with two characters fitting, 。 may not start a line, so the
                        // cut stays after あ and い goes down with it.
                        cut = next; resume = next;
                    }
                    i = next;
                }
                // A space right after what fits is the best place of all.
                if (para[fit] == ' ') {
                    // With "hello world" and room for just "hello", fit = 5 is the space itself:
                    // the line is cut at 5 and resumes at 6. The index is in range because a
                    // paragraph that fits whole has already left the loop.
                    cut = fit;
                    resume = fit + 1;
                }
                if (cut == 0) {
                    // No opportunity: break inside the word, at least one character per line.
                    cut = std::max<size_t>(fit, utf8::decode(para, 0).length);
                    resume = cut;
                }
                lines.push_back(para.substr(0, cut));
                while (resume < para.size() && para[resume] == ' ') ++resume;
                para.erase(0, resume);
                // Trailing spaces that were skipped do not produce a line of their own.
                if (para.empty()) break;
            }
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

bool TextEngine::measurePixels(const std::string& text, int pixelSize, int wrapWidth, int& w, int& h)
{
    w = h = 0;
    if (!open()) return false;
    const std::vector<std::string> lines = breakLines(text, pixelSize, wrapWidth);
    for (const std::string& line : lines) w = std::max(w, lineWidth(line, pixelSize));
    h = static_cast<int>(lines.size() - 1) * lineSkip(pixelSize) + fontHeight(pixelSize);
    return true;
}

bool TextEngine::renderLines(const std::vector<std::string>& lines, int pixelSize, TextAlignment align, TextBitmap& out)
{
    // Cleared first, so a false return leaves an empty bitmap and not the previous picture.
    out = TextBitmap();
    pixelSize = std::max(1, pixelSize);
    if (lines.empty() || !open()) return false;
    int w = 0;
    for (const std::string& line : lines) w = std::max(w, lineWidth(line, pixelSize));
    // Lines without any width, such as blank ones, have no picture.
    if (w <= 0) return false;
    const int skip = lineSkip(pixelSize);
    const int h = static_cast<int>(lines.size() - 1) * skip + fontHeight(pixelSize);
    // Rounded up just as in fontHeight, so the first baseline agrees with the bitmap's height.
    const int ascender = static_cast<int>((metrics(pixelSize).ascender + 63) >> 6);
    out.width = w;
    out.height = h;
    out.alpha.assign(static_cast<size_t>(w) * h, 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        const int lw = lineWidth(line, pixelSize);
        int pen = 0;
        // Integer division leaves an odd spare pixel on the right: w = 101 and lw = 40 start the
        // pen at 30.
        if (align == TextAlignment::CENTER) pen = (w - lw) / 2;
        else if (align == TextAlignment::RIGHT) pen = w - lw;
        const int baseline = static_cast<int>(li) * skip + ascender;
        for (size_t i = 0; i < line.size();) {
            const utf8::Decoded d = utf8::decode(line, i);
            i += d.length;
            const Glyph& g = glyph(d.codePoint, pixelSize);
            for (int y = 0; y < g.height; ++y) {
                // g.top counts rows up from the baseline: baseline 21 and top 15 put the glyph's
                // first row at 6.
                const int oy = baseline - g.top + y;
                if (oy < 0 || oy >= h) continue;
                for (int x = 0; x < g.width; ++x) {
                    const int ox = pen + g.left + x;
                    // Ink may reach outside the measured box, for example with a negative g.left
                    // at the line's start; those pixels are dropped instead of being written out
                    // of bounds.
                    if (ox < 0 || ox >= w) continue;
                    uint8_t& dst = out.alpha[static_cast<size_t>(oy) * w + ox];
                    // Where neighbouring glyphs overlap, the stronger coverage stays: 200 under 90
                    // remains 200, so a faint edge does not erase a solid stroke.
                    dst = std::max(dst, g.coverage[static_cast<size_t>(y) * g.width + x]);
                }
            }
            pen += g.advance;
        }
    }
    return true;
}

std::vector<std::string> TextEngine::layoutLines(const std::string& text, float fontSize, float boxWidth)
{
    // Font sizes are rounded to whole pixels after scaling, so 12.3 points lay out at 25 pixels.
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * kLayoutScale)));
    // NOTE: one pixel of slack, so that a box measured for a line holds that line.
    const int wrap = boxWidth > 0.f ? static_cast<int>(std::floor(boxWidth * kLayoutScale)) + 1 : 0;
    return breakLines(text, px, wrap);
}

Size TextEngine::measurePoints(const std::string& text, float fontSize, const Size& dimensions)
{
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * kLayoutScale)));
    const int wrap = dimensions.width > 0.f ? static_cast<int>(std::floor(dimensions.width * kLayoutScale)) : 0;
    int w = 0, h = 0;
    // Without fonts the result is an estimate, so labels still get a size.
    if (!measurePixels(text, px, wrap, w, h)) return LabelTTF::estimateTextSize(text, fontSize, dimensions);
    return Size(static_cast<float>(w) / kLayoutScale, static_cast<float>(h) / kLayoutScale);
}

bool TextEngine::renderRun(const TextRun& run, int pixelSize, TextBitmap& out)
{
    if (run.text.empty()) {
        out = TextBitmap();
        return false;
    }
    // Lines are broken at the layout scale and only then drawn at `pixelSize`: a 12 point run
    // breaks as at 24 pixels even when drawn at 36, so zooming does not move its line breaks.
    return renderLines(layoutLines(run.text, run.fontSize, run.dimensions.width), pixelSize, run.hAlign, out);
}

} // namespace engine
