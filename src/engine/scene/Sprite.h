// A node that shows one sprite frame (a rectangle of a texture), or a whole plain picture.
#pragma once

#include "engine/scene/Node.h"

#include <string>

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    [[nodiscard]] static Ptr<Sprite> create();
    // A plain picture through the texture cache; null when the file cannot be loaded.
    [[nodiscard]] static Ptr<Sprite> create(const std::string& imageFile);
    // Null (with the cache's log line) when no frame has that name.
    [[nodiscard]] static Ptr<Sprite> createWithSpriteFrameName(const std::string& frameName);
    [[nodiscard]] static Ptr<Sprite> createWithSpriteFrame(const Ptr<SpriteFrame>& frame);
    // `rectInPixels` of the texture; the whole texture when it is empty.
    [[nodiscard]] static Ptr<Sprite> createWithTexture(const Ptr<Texture2D>& texture, const Rect& rectInPixels = Rect());

    Sprite();
    ~Sprite() override;
    [[nodiscard]] bool init() override;
    [[nodiscard]] virtual bool initWithFile(const std::string& imageFile);
    [[nodiscard]] virtual bool initWithSpriteFrameName(const std::string& frameName);
    [[nodiscard]] virtual bool initWithSpriteFrame(const Ptr<SpriteFrame>& frame);
    [[nodiscard]] virtual bool initWithTexture(const Ptr<Texture2D>& texture, const Rect& rectInPixels = Rect(), bool rotated = false);
    const char* className() const override { return "Sprite"; }

    // Shows another frame; the content size becomes the frame's original size in points.
    void setDisplayFrame(const Ptr<SpriteFrame>& frame);
    SpriteFrame* displayFrame() const { return m_frame.get(); }
    // True when `frame` is the frame shown (the same object, or the same texture and rect).
    bool isFrameDisplayed(const SpriteFrame* frame) const;
    bool isFrameDisplayed(const Ptr<SpriteFrame>& frame) const { return isFrameDisplayed(frame.get()); }

    Texture2D* getTexture() const { return m_texture.get(); }
    // In texture pixels.
    const Rect& getTextureRect() const { return m_rectInPixels; }
    bool isTextureRectRotated() const { return m_rectRotated; }

    void setFlipX(bool f) { m_flipX = f; }
    void setFlipY(bool f) { m_flipY = f; }
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;

private:
    Ptr<SpriteFrame> m_frame;
    Ptr<Texture2D> m_texture;
    Rect m_rectInPixels;
    bool m_rectRotated = false;
    // Node-local rectangle (points) the picture fills: the trimmed picture inside the original size.
    Rect m_quadRect;
    bool m_flipX = false, m_flipY = false;
};

} // namespace engine
