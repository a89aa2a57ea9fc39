// A bitmap-font label: glyphs of an AngelCode BMFont drawn as texture quads.
#pragma once

#include "engine/core/Renderer.h"
#include "engine/resource/BMFont.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/Node.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

class LabelBMFont : public Node {
public:
    // Null, with the font cache's log line naming the file, when the font cannot be read.
    [[nodiscard]] static Ptr<LabelBMFont> create(const std::string& text, const std::string& fntFile,
                                   float width = 0.f, TextAlignment alignment = TextAlignment::LEFT);
    LabelBMFont();
    [[nodiscard]] bool initWithString(const std::string& text, const std::string& fntFile, float width = 0.f,
                        TextAlignment alignment = TextAlignment::LEFT);
    const char* className() const override { return "LabelBMFont"; }

    // Lays the glyphs out again; the content size is the text's box in points.
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    // Lines are aligned within the widest line (or `width` when set).
    void setAlignment(TextAlignment a);
    void setWidth(float width);
    const std::string& getFntFile() const { return m_fntFile; }
    BMFontConfiguration* getConfiguration() const { return m_font.get(); }

    struct Glyph {
        uint32_t codePoint;
        Texture2D* texture;
        Rect textureRect;  // pixels
        Rect quad;         // node-local points
    };
    const std::vector<Glyph>& getGlyphs() const { return m_glyphs; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;

private:
    void layout();
    std::string m_text;
    std::string m_fntFile;
    float m_width = 0.f;
    TextAlignment m_alignment = TextAlignment::LEFT;
    Ptr<BMFontConfiguration> m_font;
    std::map<int, Ptr<Texture2D>> m_pages;
    std::vector<Glyph> m_glyphs;
};

} // namespace engine
