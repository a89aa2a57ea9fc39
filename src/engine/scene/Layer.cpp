// Layers: design-sized, anchor ignored for positioning; the colour layer draws its fill.
#include "engine/scene/Layer.h"

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"

namespace engine {

// Builds layers that take the director's window size, and a coloured kind that fills its content
// rectangle. The create functions return null when initialisation fails. The LayerColor
// initialisers all end in the initWithColor() that takes a width and height, which sets colour,
// opacity and size.
Ptr<Layer> Layer::create()
{
    Ptr<Layer> l(new Layer);
    return l->init() ? l : nullptr;
}

Layer::Layer()
{
    m_ignoreAnchor = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

bool Layer::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Ptr<LayerColor> LayerColor::create()
{
    Ptr<LayerColor> l(new LayerColor);
    return l->init() ? l : nullptr;
}

Ptr<LayerColor> LayerColor::create(const Color4B& color)
{
    Ptr<LayerColor> l(new LayerColor);
    return l->initWithColor(color) ? l : nullptr;
}

Ptr<LayerColor> LayerColor::create(const Color4B& color, float width, float height)
{
    Ptr<LayerColor> l(new LayerColor);
    return l->initWithColor(color, width, height) ? l : nullptr;
}

// Opacity 0 makes draw() return early, so a default layer shows no fill until its opacity is
// raised.
bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size s = Director::getInstance()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // The qualified call matters, as a plain init() would lead back here without end. It must also
    // precede setContentSize(), because it sets the window size.
    if (!Layer::init()) return false;
    setColor(color.rgb());
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    const uint8_t alpha = displayedOpacity(parentOpacity);
    if (alpha == 0) return;
    renderer.drawSolidRect(Rect(0, 0, m_contentSize.width, m_contentSize.height), world, Color4B(m_color, alpha));
}

} // namespace engine
