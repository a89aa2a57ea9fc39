// Sprite: a frame of a texture (trimmed and possibly rotated in its sheet) drawn as one quad.
#include "engine/scene/Sprite.h"

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"

namespace engine {

Ptr<Sprite> Sprite::create()
{
    Ptr<Sprite> s(new Sprite);
    // When init() fails, the unfinished sprite is dropped with the local pointer and the caller
    // gets null. The other factories follow the same pattern.
    return s->init() ? s : nullptr;
}

Ptr<Sprite> Sprite::create(const std::string& imageFile)
{
    Ptr<Sprite> s(new Sprite);
    return s->initWithFile(imageFile) ? s : nullptr;
}

Ptr<Sprite> Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    Ptr<Sprite> s(new Sprite);
    return s->initWithSpriteFrameName(frameName) ? s : nullptr;
}

Ptr<Sprite> Sprite::createWithSpriteFrame(const Ptr<SpriteFrame>& frame)
{
    Ptr<Sprite> s(new Sprite);
    return s->initWithSpriteFrame(frame) ? s : nullptr;
}

Ptr<Sprite> Sprite::createWithTexture(const Ptr<Texture2D>& texture, const Rect& rectInPixels)
{
    Ptr<Sprite> s(new Sprite);
    return s->initWithTexture(texture, rectInPixels) ? s : nullptr;
}

Sprite::Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }
Sprite::~Sprite() = default;

bool Sprite::init() { return true; }

bool Sprite::initWithFile(const std::string& imageFile)
{
    Ptr<Texture2D> tex = TextureCache::getInstance()->addImage(imageFile);
    // No rectangle is passed, so the default empty one selects the whole texture, unrotated.
    return tex && initWithTexture(tex);
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName)
{
    Ptr<SpriteFrame> f = SpriteFrameCache::getInstance()->spriteFrameByName(frameName);
    return f && initWithSpriteFrame(f);
}

bool Sprite::initWithSpriteFrame(const Ptr<SpriteFrame>& frame)
{
    if (!frame) return false;
    setDisplayFrame(frame);
    return true;
}

// Shows a rectangle of a texture without a sprite frame. The rectangle stays in pixels for
// sampling, while the node and its quad are sized in points: 200x100 pixels at a content scale
// factor of 2 become 100x50 points. The rotated flag is passed on to drawing and does not swap the
// sides here.
bool Sprite::initWithTexture(const Ptr<Texture2D>& texture, const Rect& rectInPixels, bool rotated)
{
    if (!texture) return false;
    Rect r = rectInPixels;
    // One side of zero or less is enough to select the whole texture, and the given origin is then
    // dropped too.
    if (r.size.width <= 0.f || r.size.height <= 0.f) r = Rect(Vec2(), texture->getContentSizeInPixels());
    // Forgets an earlier frame, so displayFrame() returns null and isFrameDisplayed() falls back
    // to comparing texture and rectangle.
    m_frame = nullptr;
    m_texture = Ptr<Texture2D>(texture);
    m_rectInPixels = r;
    m_rectRotated = rotated;
    const float csf = Director::getInstance()->getContentScaleFactor();
    // A scale factor of zero or less is taken as 1, which avoids a division by zero.
    const Size points = r.size / (csf > 0.f ? csf : 1.f);
    m_quadRect = Rect(Vec2(), points);
    setContentSize(points);
    return true;
}

void Sprite::setDisplayFrame(const Ptr<SpriteFrame>& frame)
{
    if (!frame) return;
    // This extra reference keeps the frame alive until the method returns, whatever the assignment
    // to m_frame releases.
    Ptr<SpriteFrame> keep(frame);
    m_frame = Ptr<SpriteFrame>(frame);
    m_texture = Ptr<Texture2D>(frame->getTexture());
    m_rectInPixels = frame->getRectInPixels();
    m_rectRotated = frame->isRotated();
    const Rect rect = frame->getRect();
    Size original = frame->getOriginalSize();
    // A frame without a usable original size is treated as untrimmed.
    if (original.width <= 0.f || original.height <= 0.f) original = rect.size;
    // For an original of 100x80, a trimmed picture of 60x40 and an offset of (5, -10), the quad
    // starts at (20 + 5, 20 - 10) = (25, 10) and stays 60x40.
    const Vec2 offset = frame->getOffset();
    // The trimmed picture sits centred in the original size, shifted by the offset (y up).
    m_quadRect = Rect((original.width - rect.size.width) * 0.5f + offset.x,
                      (original.height - rect.size.height) * 0.5f + offset.y, rect.size.width, rect.size.height);
    // The untrimmed size is used, so frames trimmed differently but sharing an original size keep
    // the anchor and layout steady during an animation.
    setContentSize(original);
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    if (!frame) return false;
    if (frame == m_frame.get()) return true;
    // Separate frame objects cut from the same place match; rotation, offset and original size are
    // not compared.
    return frame->getTexture() == m_texture.get() && frame->getRectInPixels() == m_rectInPixels;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t opacity = displayedOpacity(parentOpacity);
    // A sprite made by the plain create() has no texture yet and draws nothing.
    if (!m_texture || opacity == 0) return;
    TextureQuad q;
    q.texture = m_texture.get();
    // The source rectangle is in texture pixels, whereas the quad below is in node points; the
    // world transform applies to the quad.
    q.textureRect = m_rectInPixels;
    q.rotated = m_rectRotated;
    q.quad = m_quadRect;
    q.flipX = m_flipX;
    q.flipY = m_flipY;
    q.color = m_color;
    q.opacity = opacity;
    renderer.drawQuad(q, world);
}

} // namespace engine
