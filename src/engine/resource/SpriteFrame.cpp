// SpriteFrame: pixel geometry of one sheet picture and its point-space views.
#include "engine/resource/SpriteFrame.h"

#include "engine/core/Director.h"

namespace engine {

namespace {
float scaleFactor()
{
    // Read again on each call, so the point-space getters follow a later change of the scale
    // factor. A factor of 0 or less counts as 1, which avoids dividing by zero.
    const float s = Director::getInstance()->getContentScaleFactor();
    return s > 0.f ? s : 1.f;
}
} // namespace

Ptr<SpriteFrame> SpriteFrame::create(const Ptr<Texture2D>& texture, const Rect& rectInPixels, bool rotated,
                                     const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    Ptr<SpriteFrame> f = makePtr<SpriteFrame>();
    f->m_texture = Ptr<Texture2D>(texture);
    f->m_rectInPixels = rectInPixels;
    f->m_rotated = rotated;
    f->m_offsetInPixels = offsetInPixels;
    // If either side is 0 or less, the whole original size is replaced by the rect's size.
    f->m_originalSizeInPixels = (originalSizeInPixels.width <= 0.f || originalSizeInPixels.height <= 0.f)
                                    ? rectInPixels.size
                                    : originalSizeInPixels;
    return f;
}

// With a factor of 2, a 128 by 64 pixel rect becomes 64 by 32 points. The rotated flag does not
// swap the sides here.
Rect SpriteFrame::getRect() const
{
    const float s = scaleFactor();
    return Rect(m_rectInPixels.origin / s, m_rectInPixels.size / s);
}

Vec2 SpriteFrame::getOffset() const { return m_offsetInPixels / scaleFactor(); }

Size SpriteFrame::getOriginalSize() const { return m_originalSizeInPixels / scaleFactor(); }

} // namespace engine
