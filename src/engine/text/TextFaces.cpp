// TextEngine's faces through FreeType: opening from memory, pixel sizes, synthetic bold, glyphs.
#include "engine/text/TextEngine.h"

#include "engine/system/Log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

namespace engine {

// Opens fonts held in memory through FreeType and turns characters into metrics and coverage
// bitmaps. startFaces() must succeed before loadFace(), which fills a slot; metrics() and
// rasterize() need slot 0 filled, while slot 1 is optional. Both size a face through at(), which
// resizes it when the size asked for differs from the last, so a returned face holds that size
// just until the next call.
struct TextEngine::Face {
    std::vector<unsigned char> bytes;  // FreeType reads the face from here for its whole life
    FT_Face face = nullptr;
    int pixelSize = 0;
    ~Face()
    {
        if (face) FT_Done_Face(face);
    }
    FT_Face at(int size)
    {
        if (pixelSize != size) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            pixelSize = size;
        }
        return face;
    }
};

TextEngine::TextEngine() = default;

TextEngine::~TextEngine()
{
    // Faces go before the library: FT_Done_FreeType destroys faces still open, and a later
    // FT_Done_Face would touch freed memory.
    m_faces[0].reset();
    m_faces[1].reset();
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool TextEngine::startFaces()
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        engine::log("FreeType cannot be initialised");
        return false;
    }
    m_library = lib;
    return true;
}

bool TextEngine::loadFace(int slot, std::vector<unsigned char> bytes)
{
    auto face = std::make_unique<Face>();
    face->bytes = std::move(bytes);
    if (FT_New_Memory_Face(static_cast<FT_Library>(m_library), face->bytes.data(),
                           static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
        // Kept null so ~Face() has nothing to close.
        face->face = nullptr;
        return false;
    }
    m_faces[slot] = std::move(face);
    return true;
}


TextEngine::FaceMetrics TextEngine::metrics(int pixelSize)
{
    const FT_Size_Metrics& m = m_faces[0]->at(pixelSize)->size->metrics;
    FaceMetrics out;
    out.height = m.height;
    out.ascender = m.ascender;
    out.descender = m.descender;
    return out;
}

void TextEngine::rasterize(uint32_t cp, int pixelSize, Glyph& g)
{
    int which = 0;
    FT_UInt index = FT_Get_Char_Index(m_faces[0]->face, cp);
    // Index 0 means the face lacks the character; when both do, the primary's missing-glyph shape
    // is drawn.
    if (index == 0 && m_faces[1]) {
        const FT_UInt other = FT_Get_Char_Index(m_faces[1]->face, cp);
        if (other != 0) {
            which = 1;
            index = other;
        }
    }
    FT_Face face = m_faces[which]->at(pixelSize);
    // A failure leaves `g` as it came in. Embedded bitmaps are refused because only an outline can
    // be thickened below.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return;
    FT_GlyphSlot slot = face->glyph;
    FT_Pos extra = 0;
    if (which == 1 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The Japanese face has no bold: thicken its outlines as FreeType's synthetic bold does.
        extra = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_EmboldenXY(&slot->outline, extra, extra);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    // 26.6 to the nearest whole pixel: 600 + 40 + 32 = 672, and 672 >> 6 = 10.
    g.advance = static_cast<int>((slot->advance.x + extra + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
        // Rows lie `pitch` bytes apart, which can exceed the width, so they are packed one by one.
        const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        std::copy(row, row + g.width, g.coverage.begin() + static_cast<size_t>(y) * g.width);
    }
}

} // namespace engine
