// A nine-slice sprite: corners keep their size, edges stretch one way, the centre both ways.
#pragma once

#include "engine/core/Renderer.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class Scale9Sprite : public Node {
public:
    // `capInsets` (points, within the frame's picture, origin top-left as in image editors)
    // is the stretchable centre; an empty rect takes the middle third each way.
    // Null, with the cache's log line, when the frame or file cannot be found.
    [[nodiscard]] static Ptr<Scale9Sprite> createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets = Rect());
    [[nodiscard]] static Ptr<Scale9Sprite> createWithSpriteFrame(const Ptr<SpriteFrame>& frame, const Rect& capInsets = Rect());
    [[nodiscard]] static Ptr<Scale9Sprite> create(const std::string& imageFile, const Rect& capInsets = Rect());
    Scale9Sprite();
    [[nodiscard]] bool initWithSpriteFrame(const Ptr<SpriteFrame>& frame, const Rect& capInsets = Rect());
    const char* className() const override { return "Scale9Sprite"; }

    SpriteFrame* getSpriteFrame() const { return m_frame.get(); }
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return m_capInsets; }
    // The preferred size is the content size (never smaller than the two fixed borders).
    void setPreferredSize(const Size& s) { setContentSize(s); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const;

    // The nine pieces as they are drawn: texture rect in pixels and node-local quad in points,
    // row by row from the top-left piece. Empty pieces are left out.
    struct Piece {
        Rect textureRect;
        Rect quad;
    };
    std::vector<Piece> pieces() const;

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;

private:
    Ptr<SpriteFrame> m_frame;
    Rect m_capInsets;
};

} // namespace engine
