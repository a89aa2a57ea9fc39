// Scale9Sprite: splits the frame's picture at the cap insets into nine stretched quads.
#include "engine/scene/Scale9Sprite.h"

#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"

#include <algorithm>

namespace engine {

// Draws one picture at any size by cutting it into a three by three grid and stretching only the
// middle row and column. The factories all end in initWithSpriteFrame(), which stores the frame
// and insets and starts the node at the picture's own size. pieces() then works out matching
// source and destination rectangles, in pixels and points, from the current insets and content
// size. draw() calls it afresh each time, so nothing is cached and a changed size or inset shows
// at the next draw.
Ptr<Scale9Sprite> Scale9Sprite::createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets)
{
    Ptr<SpriteFrame> f = SpriteFrameCache::getInstance()->spriteFrameByName(frameName);
    return f ? createWithSpriteFrame(f, capInsets) : nullptr;
}

Ptr<Scale9Sprite> Scale9Sprite::createWithSpriteFrame(const Ptr<SpriteFrame>& frame, const Rect& capInsets)
{
    Ptr<Scale9Sprite> s(new Scale9Sprite);
    if (!s->initWithSpriteFrame(frame, capInsets)) return nullptr;
    return s;
}

Ptr<Scale9Sprite> Scale9Sprite::create(const std::string& imageFile, const Rect& capInsets)
{
    Ptr<Texture2D> t = TextureCache::getInstance()->addImage(imageFile);
    if (!t) return nullptr;
    Ptr<SpriteFrame> f = SpriteFrame::create(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())));
    return createWithSpriteFrame(f, capInsets);
}

Scale9Sprite::Scale9Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

bool Scale9Sprite::initWithSpriteFrame(const Ptr<SpriteFrame>& frame, const Rect& capInsets)
{
    if (!frame) return false;
    m_frame = Ptr<SpriteFrame>(frame);
    m_capInsets = capInsets;
    // Replaces whatever content size was set before, so a preferred size has to be set after
    // initialisation.
    setContentSize(getOriginalSize());
    return true;
}

Size Scale9Sprite::getOriginalSize() const
{
    return m_frame ? m_frame->getRect().size : Size();
}

void Scale9Sprite::setCapInsets(const Rect& insets) { m_capInsets = insets; }

std::vector<Scale9Sprite::Piece> Scale9Sprite::pieces() const
{
    std::vector<Piece> out;
    if (!m_frame) return out;
    // Pixels per point. The lower bound keeps the divisions below from dividing by zero.
    const float scale = std::max(0.0001f, Director::getInstance()->getContentScaleFactor());
    const Rect frameRect = m_frame->getRectInPixels();  // drawn-size rect
    const float W = frameRect.size.width, H = frameRect.size.height;

    // Cap insets in pixels; an empty rect (or one outside the picture) means the middle third.
    Rect cap(m_capInsets.origin * scale, m_capInsets.size * scale);
    // Insets that do not fit are replaced as a whole, not clamped: a 90 by 60 picture falls back
    // to (30, 20, 30, 20).
    if (cap.size.width <= 0.f || cap.size.height <= 0.f || cap.getMinX() < 0.f || cap.getMinY() < 0.f ||
        cap.getMaxX() > W || cap.getMaxY() > H)
        cap = Rect(W / 3.f, H / 3.f, W / 3.f, H / 3.f);
    const float srcX[4] = {0.f, cap.getMinX(), cap.getMaxX(), W};
    const float srcY[4] = {0.f, cap.getMinY(), cap.getMaxY(), H};  // from the picture's top

    // Destination in points: fixed borders, stretched middle; when the node is smaller than the
    // borders they shrink proportionally.
    const Size size = getContentSize();
    // Border sizes go back to points, so they match the node's units: with scale 2, a cap starting
    // at pixel 20 gives a left border of 10.
    float left = srcX[1] / scale, right = (W - srcX[2]) / scale;
    float top = srcY[1] / scale, bottom = (H - srcY[2]) / scale;
    // Borders of 10 and 30 in a width of 20 give k = 0.5, so they become 5 and 15 and the middle
    // column has no width left. The second test keeps k from dividing by zero.
    if (left + right > size.width && left + right > 0.f) {
        const float k = size.width / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > size.height && top + bottom > 0.f) {
        const float k = size.height / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const float dstX[4] = {0.f, left, size.width - right, size.width};
    // Runs downwards so that row 0 is the top in both arrays. Height 100 with top 10 and bottom 20
    // gives 100, 90, 20, 0; a quad's origin is therefore its lower edge, dstY[row + 1].
    const float dstY[4] = {size.height, size.height - top, bottom, 0.f};  // y up, from the top row

    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect sub(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]);
            const Rect quad(dstX[col], dstY[row + 1], dstX[col + 1] - dstX[col], dstY[row] - dstY[row + 1]);
            // Insets touching the picture's edge or collapsed middles end up here. The result may
            // hold fewer than nine pieces, so an index does not tell a piece's place in the grid.
            if (sub.size.width <= 0.f || sub.size.height <= 0.f || quad.size.width <= 0.f || quad.size.height <= 0.f)
                continue;
            Rect tex;
            // The piece's bottom-left corner becomes the top-left of its stored area, hence
            // getMaxY(). With H = 40, a piece at (5, 10) sized 20 by 8 starts at offset (22, 5);
            // draw() passes the rotated flag on so the renderer can account for the turn.
            if (m_frame->isRotated()) {
                // The picture is stored turned 90 degrees clockwise: picture (x, y) is at texture
                // (H - y, x) from the stored region's top-left. The rect keeps the drawn size.
                tex = Rect(frameRect.origin.x + (H - sub.getMaxY()), frameRect.origin.y + sub.getMinX(),
                           sub.size.width, sub.size.height);
            } else {
                tex = Rect(frameRect.origin.x + sub.origin.x, frameRect.origin.y + sub.origin.y, sub.size.width,
                           sub.size.height);
            }
            out.push_back({tex, quad});
        }
    }
    return out;
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t opacity = displayedOpacity(parentOpacity);
    if (!m_frame || !m_frame->getTexture() || opacity == 0) return;
    for (const Piece& p : pieces()) {
        TextureQuad q;
        q.texture = m_frame->getTexture();
        q.textureRect = p.textureRect;
        q.rotated = m_frame->isRotated();
        q.quad = p.quad;
        q.color = m_color;
        q.opacity = opacity;
        renderer.drawQuad(q, world);
    }
}

} // namespace engine
