// A TrueType text label: the node keeps text, font and layout; the backend measures and draws it.
#pragma once

#include "engine/core/Renderer.h"
#include "engine/scene/Node.h"

#include <functional>
#include <string>

namespace engine {

// Measures a text in design points for a font name and size laid out in `dimensions` (zero =
// one line per '\n'-separated line, as wide as needed). Installed by a backend that has fonts.
using TextMeasurer = std::function<Size(const std::string& text, const std::string& fontName, float fontSize,
                                        const Size& dimensions)>;

class LabelTTF : public Node {
public:
    [[nodiscard]] static Ptr<LabelTTF> create();
    [[nodiscard]] static Ptr<LabelTTF> create(const std::string& text, const std::string& fontName, float fontSize);
    [[nodiscard]] static Ptr<LabelTTF> create(const std::string& text, const std::string& fontName, float fontSize,
                                const Size& dimensions, TextAlignment hAlign,
                                VerticalTextAlignment vAlign = VerticalTextAlignment::TOP);
    LabelTTF();
    [[nodiscard]] bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size(), TextAlignment hAlign = TextAlignment::CENTER,
                        VerticalTextAlignment vAlign = VerticalTextAlignment::TOP);
    const char* className() const override { return "LabelTTF"; }

    // The content size follows the text: the dimensions when set, else the measured size.
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return m_fontName; }
    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(TextAlignment a) { m_hAlign = a; }
    TextAlignment getHorizontalAlignment() const { return m_hAlign; }
    void setVerticalAlignment(VerticalTextAlignment a) { m_vAlign = a; }
    VerticalTextAlignment getVerticalAlignment() const { return m_vAlign; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;

    // The measurer in use; an empty function restores the estimate below. Labels created
    // before a change keep their size until their text or font changes.
    static void setTextMeasurer(TextMeasurer measurer);
    // Without real fonts: each line's width is one em for a full-width character and half an
    // em for an ASCII or half-width one; each line is one em high.
    static Size estimateTextSize(const std::string& text, float fontSize, const Size& dimensions);

private:
    void updateSize();
    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 12.f;
    Size m_dimensions;
    TextAlignment m_hAlign = TextAlignment::CENTER;
    VerticalTextAlignment m_vAlign = VerticalTextAlignment::TOP;
};

} // namespace engine
