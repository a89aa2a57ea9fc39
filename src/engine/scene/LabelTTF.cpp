// LabelTTF: text, font and layout, sized by the installed measurer, drawn as one text run.
#include "engine/scene/LabelTTF.h"

#include "engine/core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Keeps a label's text, font and layout settings and derives the content size from them in
// updateSize(), which the initialiser and the setters defined here run after storing their values.
// One measurer is shared by all labels, and while it is empty an estimate takes its place. It
// lives in a function-local static, so it is constructed on first use, even if that comes during
// static initialisation. Drawing passes the whole text on as a single run.
TextMeasurer& measurer()
{
    static TextMeasurer m;
    return m;
}

bool isHalfWidth(uint32_t cp)
{
    return cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);  // ASCII, half-width katakana
}
} // namespace

void LabelTTF::setTextMeasurer(TextMeasurer m) { measurer() = std::move(m); }

// At font size 20, "abc" is 30 wide and 20 high. In a box 25 wide, "ab" takes 20, "c" would reach
// 30 and wraps, and the result is 20 by 40.
Size LabelTTF::estimateTextSize(const std::string& text, float fontSize, const Size& dimensions)
{
    float widest = 0.f, width = 0.f;
    // Empty text has no lines and so no height; otherwise each '\n' adds a line, even at the very
    // end.
    int lines = text.empty() ? 0 : 1;
    for (uint32_t cp : utf8::decodeAll(text)) {
        if (cp == '\n') {
            widest = std::max(widest, width);
            width = 0.f;
            ++lines;
            continue;
        }
        const float w = (isHalfWidth(cp) ? 0.5f : 1.f) * fontSize;
        // Lines wrap at the box width when one is given.
        if (dimensions.width > 0.f && width > 0.f && width + w > dimensions.width) {
            // Reached only when the line already holds something, so a character wider than the
            // box stays on its line instead of leaving an empty one behind.
            widest = std::max(widest, width);
            width = 0.f;
            ++lines;
        }
        width += w;
    }
    // The last line has no break after it to fold its width in.
    widest = std::max(widest, width);
    return Size(widest, float(lines) * fontSize);
}

Ptr<LabelTTF> LabelTTF::create()
{
    return create("", "", 12.f);
}

Ptr<LabelTTF> LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize)
{
    return create(text, fontName, fontSize, Size(), TextAlignment::CENTER, VerticalTextAlignment::TOP);
}

Ptr<LabelTTF> LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextAlignment hAlign, VerticalTextAlignment vAlign)
{
    Ptr<LabelTTF> l(new LabelTTF);
    if (!l->initWithString(text, fontName, fontSize, dimensions, hAlign, vAlign)) return nullptr;
    return l;
}

LabelTTF::LabelTTF() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextAlignment hAlign, VerticalTextAlignment vAlign)
{
    m_text = text;
    m_fontName = fontName;
    // Zero or a negative size falls back to 12 here, while setFontSize() ignores such a value and
    // keeps the current size.
    m_fontSize = fontSize > 0.f ? fontSize : 12.f;
    m_dimensions = dimensions;
    m_hAlign = hAlign;
    m_vAlign = vAlign;
    updateSize();
    return true;
}

void LabelTTF::setString(const std::string& text)
{
    if (text == m_text) return;
    m_text = text;
    updateSize();
}

void LabelTTF::setFontName(const std::string& name)
{
    m_fontName = name;
    updateSize();
}

void LabelTTF::setFontSize(float size)
{
    if (size > 0.f) m_fontSize = size;
    updateSize();
}

void LabelTTF::setDimensions(const Size& dimensions)
{
    m_dimensions = dimensions;
    updateSize();
}

void LabelTTF::updateSize()
{
    Size s;
    // Only when both sides are fixed can measuring be skipped. A height without a width does not
    // fix the size: it is passed on to the measurer, and the estimate ignores it.
    if (m_dimensions.width > 0.f && m_dimensions.height > 0.f) s = m_dimensions;
    else if (measurer()) s = measurer()(m_text, m_fontName, m_fontSize, m_dimensions);
    else s = estimateTextSize(m_text, m_fontSize, m_dimensions);
    // A fixed width with a free height: the width stays, the height follows the text.
    if (m_dimensions.width > 0.f && m_dimensions.height <= 0.f) s.width = m_dimensions.width;
    setContentSize(s);
}

void LabelTTF::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t opacity = displayedOpacity(parentOpacity);
    if (m_text.empty() || opacity == 0) return;
    TextRun run;
    run.fontName = m_fontName;
    run.fontSize = m_fontSize;
    run.text = m_text;
    // The content size gives the run a real box to align in even when no dimensions were set. The
    // alignments do not enter into measuring and are read here, so their setters need no
    // updateSize().
    run.dimensions = getContentSize();
    run.hAlign = m_hAlign;
    run.vAlign = m_vAlign;
    run.color = m_color;
    run.opacity = opacity;
    renderer.drawText(run, world);
}

} // namespace engine
