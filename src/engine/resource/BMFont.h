// AngelCode BMFont text descriptions (.fnt), parsed once and shared through a cache.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct BMFontChar {
    uint32_t id = 0;      // Unicode code point
    Rect rect;            // in the page texture, pixels (y down from the texture's top)
    float xOffset = 0.f;  // pixels from the pen to the glyph's left edge
    float yOffset = 0.f;  // pixels from the line's top to the glyph's top edge
    float xAdvance = 0.f;
    int page = 0;
};

class BMFontConfiguration : public Ref {
public:
    // Parses the text format. False, with `error` set, when a required line ("common", a "page",
    // at least one "char") is missing or a char names a page that is not declared.
    bool parse(const std::string& text, std::string& error);

    float lineHeight = 0.f;  // pixels
    float base = 0.f;
    int scaleW = 0, scaleH = 0;
    std::string face;
    float size = 0.f;
    // Page file names as written (relative to the .fnt file's folder), by page id.
    std::map<int, std::string> pages;
    std::map<uint32_t, BMFontChar> chars;

    const BMFontChar* findChar(uint32_t codePoint) const;
    // Extra advance (pixels) between two code points; 0 when the font has no pair.
    float kerning(uint32_t first, uint32_t second) const;

    // The .fnt file's full path and the full paths of its pages (resolved beside it).
    std::string fntFile;
    std::string pagePath(int page) const;

private:
    std::map<uint64_t, float> m_kerning;
};

class BMFontCache {
public:
    static BMFontCache* getInstance();
    // The parsed font; null, with one log line naming the file, when it is missing or malformed.
    Ptr<BMFontConfiguration> fontForFile(const std::string& fntFile);
    void removeFont(const std::string& fntFile);
    void removeAll() { m_fonts.clear(); }

private:
    BMFontCache() = default;
    std::map<std::string, Ptr<BMFontConfiguration>> m_fonts;  // by full path
};

} // namespace engine
