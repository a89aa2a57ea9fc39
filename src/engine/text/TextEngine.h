// TrueType text for every backend (FreeType, natively and in the browser): fonts from the asset pack, per-glyph fallback,
// line breaking that knows Japanese, measuring, and coverage bitmaps that renderers tint.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Renderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// White text as coverage: one byte a pixel, rows top to bottom.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Every font name ("Arial-BoldMT" is the one the game asks for) is drawn with the pack's
// Liberation Sans Bold, metric-compatible with Arial; a character that font lacks (Japanese)
// comes from IPA P Gothic, emboldened to match. The files are looked for in the asset pack
// (fonts/), then where Debian installs them.
class TextEngine {
public:
    // Made on first use; installs the measurer LabelTTF sizes its labels with.
    static TextEngine* getInstance();
    // Closes the fonts and removes the measurer (safe to call more than once).
    static void shutdown();
    static bool isAlive();

    // The asset names of the two font files in the pack.
    static const char* primaryFontAsset() { return "fonts/LiberationSans-Bold.ttf"; }
    static const char* fallbackFontAsset() { return "fonts/ipagp.ttf"; }
    // The files opened (empty until first use or when missing).
    const std::string& primaryFontFile() const { return m_files[0]; }
    const std::string& fallbackFontFile() const { return m_files[1]; }
    // False (logged once) when not even the primary font could be opened.
    bool hasFonts();

    // Lines of `text` at `pixelSize`, broken at '\n' and, when `wrapWidth` > 0, wherever a line
    // would grow wider (between words, or between any two Japanese characters, keeping closing
    // punctuation on its line).
    std::vector<std::string> breakLines(const std::string& text, int pixelSize, int wrapWidth);
    // Advance width in pixels of one line.
    int lineWidth(const std::string& line, int pixelSize);
    int lineSkip(int pixelSize);
    int fontHeight(int pixelSize);
    // Size in pixels of the lines of `text` as renderLines() lays them out.
    bool measurePixels(const std::string& text, int pixelSize, int wrapWidth, int& w, int& h);
    // The lines, each aligned within the widest; false for no lines, only empty lines or no font.
    bool renderLines(const std::vector<std::string>& lines, int pixelSize, TextAlignment align, TextBitmap& out);

    // Pixels per point at which text is measured and broken into lines. Drawing at another scale
    // keeps these lines, so a label's measured box and its picture always agree.
    static constexpr float kLayoutScale = 2.f;
    // The measurer LabelTTF uses: design points, laid out at kLayoutScale.
    Size measurePoints(const std::string& text, float fontSize, const Size& dimensions);
    // The lines of a text run laid out in `boxWidth` points (0 = no wrapping), at kLayoutScale.
    std::vector<std::string> layoutLines(const std::string& text, float fontSize, float boxWidth);
    // The run's lines drawn at `pixelSize` (the size it appears at), as every renderer draws it.
    bool renderRun(const TextRun& run, int pixelSize, TextBitmap& out);

    ~TextEngine();

private:
    TextEngine();
    struct Glyph {
        int advance = 0;  // pixels
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> coverage;
    };
    // The face backend (TextFaces.cpp): everything that touches a font
    // file's outlines. Metrics are in 26.6 fixed point, as FreeType gives them.
    struct Face;
    struct FaceMetrics {
        long height = 0, ascender = 0, descender = 0;
    };
    bool startFaces();
    // Opens a font file's bytes into m_faces[slot]; false when they are no font.
    bool loadFace(int slot, std::vector<unsigned char> bytes);
    FaceMetrics metrics(int pixelSize);  // of the primary face
    // Fills `g` from the primary face, or the fallback when only it has the character.
    void rasterize(uint32_t codepoint, int pixelSize, Glyph& g);

    bool open();
    const Glyph& glyph(uint32_t codepoint, int pixelSize);

    std::string m_files[2];
    std::unique_ptr<Face> m_faces[2];
    void* m_library = nullptr;  // the backend's library handle, if it has one
    bool m_opened = false;
    bool m_failed = false;
    std::unordered_map<uint64_t, Glyph> m_glyphs;
};

} // namespace engine
