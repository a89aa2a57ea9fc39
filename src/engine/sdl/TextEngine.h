// TrueType text with SDL_ttf: one font file (IPA Gothic) for every font name, line breaking, measuring.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Renderer.h"

#include <map>
#include <string>
#include <vector>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

class TextEngine {
public:
    // Initialises SDL_ttf on first use and installs the LabelTTF measurer.
    static TextEngine* getInstance();
    // Closes the fonts and SDL_ttf and removes the measurer (safe to call more than once).
    static void shutdown();

    // The font file every font name is drawn with: $PELLORA_FONT, else IPA Gothic.
    const std::string& fontFile() const { return m_fontFile; }
    // Null (logged once) when the font file cannot be opened.
    TTF_Font* font(int pixelSize);

    // Lines of `text` at `pixelSize`, broken at '\n' and, when `wrapWidth` > 0, wherever a line
    // would grow wider (between words, or between any two Japanese characters, keeping closing
    // punctuation on its line).
    std::vector<std::string> breakLines(const std::string& text, int pixelSize, int wrapWidth);
    // Size in pixels of the lines of `text` as render() lays them out.
    bool measurePixels(const std::string& text, int pixelSize, int wrapWidth, int& w, int& h);
    // White text on transparent, lines aligned within the widest line; the caller frees it.
    // Null for empty text or a missing font.
    SDL_Surface* render(const std::string& text, int pixelSize, int wrapWidth, TextAlignment align);
    SDL_Surface* renderLines(const std::vector<std::string>& lines, int pixelSize, TextAlignment align);

    // Pixels per point at which text is measured and broken into lines. Drawing at another scale
    // keeps these lines, so a label's measured box and its picture always agree.
    static constexpr float kLayoutScale = 2.f;
    // The measurer LabelTTF uses: design points, laid out at kLayoutScale.
    Size measurePoints(const std::string& text, float fontSize, const Size& dimensions);
    // The lines of a text run laid out in `boxWidth` points (0 = no wrapping), at kLayoutScale.
    std::vector<std::string> layoutLines(const std::string& text, float fontSize, float boxWidth);

private:
    TextEngine();
    ~TextEngine();
    std::string m_fontFile;
    std::map<int, TTF_Font*> m_fonts;
    bool m_failed = false;
};

} // namespace engine::sdl
