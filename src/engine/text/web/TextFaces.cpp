// TextEngine's faces through stb_truetype (the browser build has no FreeType): the same pixel
// sizes, metrics rounded as FreeType rounds them, and the fallback face thickened.
#include "engine/text/TextEngine.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace engine {

struct TextEngine::Face {
    std::vector<unsigned char> bytes;  // stb_truetype reads the face from here for its whole life
    stbtt_fontinfo info;
    int unitsPerEm = 1000;
    // FreeType's FT_Set_Pixel_Sizes(0, px): one em is px pixels.
    float scale(int pixelSize) const { return static_cast<float>(pixelSize) / static_cast<float>(unitsPerEm); }
};

TextEngine::TextEngine() = default;

TextEngine::~TextEngine()
{
    m_faces[0].reset();
    m_faces[1].reset();
}

bool TextEngine::startFaces() { return true; }

bool TextEngine::loadFace(int slot, std::vector<unsigned char> bytes)
{
    auto face = std::make_unique<Face>();
    face->bytes = std::move(bytes);
    const int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->bytes.data(), offset)) return false;
    // unitsPerEm from the head table (stbtt_ScaleForMappingEmToPixels reads it the same way).
    const float perPixel = stbtt_ScaleForMappingEmToPixels(&face->info, 1.f);
    face->unitsPerEm = perPixel > 0.f ? static_cast<int>(std::lround(1.f / perPixel)) : 1000;
    m_faces[slot] = std::move(face);
    return true;
}

TextEngine::FaceMetrics TextEngine::metrics(int pixelSize)
{
    const Face& f = *m_faces[0];
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
    const double s = f.scale(pixelSize) * 64.0;
    FaceMetrics m;
    // 26.6 values: the ascender rounded up, the descender down, the line height to the nearest.
    m.ascender = static_cast<long>(std::ceil(ascent * s / 64.0) * 64.0);
    m.descender = static_cast<long>(std::floor(descent * s / 64.0) * 64.0);
    m.height = static_cast<long>(std::lround((ascent - descent + gap) * s / 64.0) * 64);
    return m;
}

void TextEngine::rasterize(uint32_t cp, int pixelSize, Glyph& g)
{
    int which = 0;
    int index = stbtt_FindGlyphIndex(&m_faces[0]->info, static_cast<int>(cp));
    if (index == 0 && m_faces[1]) {
        const int other = stbtt_FindGlyphIndex(&m_faces[1]->info, static_cast<int>(cp));
        if (other != 0) {
            which = 1;
            index = other;
        }
    }
    const Face& f = *m_faces[which];
    const float scale = f.scale(pixelSize);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&f.info, index, &advance, &bearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&f.info, index, scale, scale, &x0, &y0, &x1, &y1);
    // The Japanese face has no bold: its strokes are thickened by a twenty-fourth of an em, as
    // the native build's synthetic bold does (here by widening the coverage).
    const int extra = which == 1 ? static_cast<int>(std::lround(pixelSize / 24.0)) : 0;
    g.advance = static_cast<int>(std::lround(advance * scale)) + extra;
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> plain(static_cast<size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&f.info, plain.data(), w, h, w, scale, scale, index);
    g.left = x0;
    g.top = -y0 + extra;
    g.width = w + extra;
    g.height = h + extra;
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = plain[static_cast<size_t>(y) * w + x];
            if (!v) continue;
            for (int dy = 0; dy <= extra; ++dy)
                for (int dx = 0; dx <= extra; ++dx) {
                    uint8_t& dst = g.coverage[static_cast<size_t>(y + dy) * g.width + x + dx];
                    dst = std::max(dst, v);
                }
        }
}

} // namespace engine
