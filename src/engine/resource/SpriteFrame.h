// One picture of a sprite sheet: a rectangle of a texture, possibly rotated and trimmed.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/resource/Texture2D.h"

#include <string>

namespace engine {

class SpriteFrame : public Ref {
public:
    // `rectInPixels` is the picture's size as drawn (width/height NOT swapped for rotation),
    // at its origin in the texture; `offsetInPixels` shifts the trimmed picture from the centre
    // of `originalSizeInPixels` (y up).
    [[nodiscard]] static Ptr<SpriteFrame> create(const Ptr<Texture2D>& texture, const Rect& rectInPixels, bool rotated = false,
                                   const Vec2& offsetInPixels = Vec2(), const Size& originalSizeInPixels = Size());

    Texture2D* getTexture() const { return m_texture.get(); }
    void setTexture(const Ptr<Texture2D>& texture) { m_texture = texture; }

    const Rect& getRectInPixels() const { return m_rectInPixels; }
    bool isRotated() const { return m_rotated; }
    const Vec2& getOffsetInPixels() const { return m_offsetInPixels; }
    const Size& getOriginalSizeInPixels() const { return m_originalSizeInPixels; }

    // The same in points (pixels / the director's content scale factor, read at each call).
    Rect getRect() const;
    Vec2 getOffset() const;
    Size getOriginalSize() const;

    // The name the cache knows it by (empty for frames made by hand).
    const std::string& getName() const { return m_name; }
    void setName(const std::string& n) { m_name = n; }

private:
    Ptr<Texture2D> m_texture;
    Rect m_rectInPixels;
    bool m_rotated = false;
    Vec2 m_offsetInPixels;
    Size m_originalSizeInPixels;
    std::string m_name;
};

} // namespace engine
