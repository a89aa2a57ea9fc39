// LabelBMFont: lays out BMFont glyphs (kerning, offsets, lines, alignment) and draws them.
#include "engine/scene/LabelBMFont.h"

#include "engine/core/Director.h"
#include "engine/core/Utf8.h"
#include "engine/resource/TextureCache.h"
#include "engine/system/Log.h"

#include <algorithm>

namespace engine {

// Turns a string into positioned glyph quads ahead of time, so that drawing only walks a finished
// list. Creation loads the font and its page textures, then lays the text out; the setters store
// their value and run layout() again, which rebuilds m_glyphs and the content size together. Font
// metrics are in pixels, while the label's width, the stored quads and the content size are in
// points, with the content scale factor converting between them.
Ptr<LabelBMFont> LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                     TextAlignment alignment)
{
    Ptr<LabelBMFont> l(new LabelBMFont);
    if (!l->initWithString(text, fntFile, width, alignment)) return nullptr;
    return l;
}

LabelBMFont::LabelBMFont() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextAlignment alignment)
{
    Ptr<BMFontConfiguration> font = BMFontCache::getInstance()->fontForFile(fntFile);
    if (!font) return false;
    m_font = Ptr<BMFontConfiguration>(font);
    m_fntFile = fntFile;
    // The glyphs keep raw texture pointers, so m_pages has to hold the pages for as long as the
    // label may draw them.
    for (const auto& page : font->pages) {
        Ptr<Texture2D> t = TextureCache::getInstance()->addImage(font->pagePath(page.first), false);
        if (!t) {
            log("LabelBMFont: font %s: page %s cannot be loaded", fntFile.c_str(), page.second.c_str());
            return false;
        }
        m_pages[page.first] = Ptr<Texture2D>(t);
    }
    m_text = text;
    m_width = width;
    m_alignment = alignment;
    layout();
    return true;
}

void LabelBMFont::setString(const std::string& text)
{
    if (text == m_text) return;
    m_text = text;
    layout();
}

void LabelBMFont::setAlignment(TextAlignment a)
{
    m_alignment = a;
    layout();
}

void LabelBMFont::setWidth(float width)
{
    m_width = width;
    layout();
}

void LabelBMFont::layout()
{
    m_glyphs.clear();
    if (!m_font) return;
    // The lower bound keeps the divisions by scale further down away from zero.
    const float scale = std::max(0.0001f, Director::getInstance()->getContentScaleFactor());
    const std::vector<uint32_t> cps = utf8::decodeAll(m_text);

    // First pass in pixels, lines top-down: glyph rects with y measured from the top of the text.
    struct Placed { Glyph g; int line; };
    std::vector<Placed> placed;
    std::vector<float> lineWidths(1, 0.f);
    float pen = 0.f;
    // Zero means there is no left neighbour, so the first glyph of a line gets no kerning. A
    // character missing from the font leaves prev alone, and the glyphs on either side of it are
    // kerned as a pair.
    uint32_t prev = 0;
    for (uint32_t cp : cps) {
        if (cp == '\n') {
            lineWidths.push_back(0.f);
            pen = 0.f;
            prev = 0;
            continue;
        }
        const BMFontChar* c = m_font->findChar(cp);
        if (!c) continue;  // not in the font: nothing drawn, no advance
        if (prev) pen += m_font->kerning(prev, cp);
        const int line = int(lineWidths.size()) - 1;
        Glyph g;
        g.codePoint = cp;
        g.texture = m_pages[c->page].get();
        g.textureRect = c->rect;
        g.quad = Rect(pen + c->xOffset, float(line) * m_font->lineHeight + c->yOffset, c->rect.size.width,
                      c->rect.size.height);
        // A glyph with an empty rect, as a space may have, makes no quad but still moves the pen
        // and counts towards the line width.
        if (c->rect.size.width > 0.f && c->rect.size.height > 0.f) placed.push_back({g, line});
        pen += c->xAdvance;
        // A glyph can reach past its own advance. With the pen at 10, an offset of 1, a width of
        // 12 and an advance of 8, the pen moves to 18 but the line is 23 wide.
        lineWidths.back() = std::max(lineWidths.back(), std::max(pen, g.quad.getMaxX()));
        prev = cp;
    }
    // The width only widens the box; lines are not wrapped to it. lineWidths starts with one
    // entry, so the maximum exists even for empty text.
    const float boxWidth = std::max(m_width * scale, *std::max_element(lineWidths.begin(), lineWidths.end()));
    const float boxHeight = m_text.empty() ? 0.f : float(lineWidths.size()) * m_font->lineHeight;

    for (Placed& p : placed) {
        float shift = 0.f;
        if (m_alignment == TextAlignment::CENTER) shift = (boxWidth - lineWidths[size_t(p.line)]) * 0.5f;
        else if (m_alignment == TextAlignment::RIGHT) shift = boxWidth - lineWidths[size_t(p.line)];
        Rect q = p.g.quad;
        // Flip to the node's y-up space and convert to points.
        const float bottom = boxHeight - (q.origin.y + q.size.height);
        // With two lines of height 20 the box is 40 high; a first-line glyph with offset 4 and
        // height 10 gets its bottom at 40 - 14 = 26 pixels, or 13 points at scale 2.
        p.g.quad = Rect((q.origin.x + shift) / scale, bottom / scale, q.size.width / scale, q.size.height / scale);
        m_glyphs.push_back(p.g);
    }
    setContentSize(Size(boxWidth / scale, boxHeight / scale));
}

void LabelBMFont::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t opacity = displayedOpacity(parentOpacity);
    if (opacity == 0) return;
    for (const Glyph& g : m_glyphs) {
        TextureQuad q;
        q.texture = g.texture;
        q.textureRect = g.textureRect;
        q.quad = g.quad;
        q.color = m_color;
        q.opacity = opacity;
        renderer.drawQuad(q, world);
    }
}

} // namespace engine
