// Layers: full-screen nodes that may receive touches, and the solid-colour layer.
#pragma once

#include "engine/core/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

class Layer : public Node {
public:
    [[nodiscard]] static Ptr<Layer> create();
    Layer();
    // Sizes the layer to the design resolution.
    [[nodiscard]] bool init() override;
    const char* className() const override { return "Layer"; }

    // Only touch-enabled layers of the running scene receive touches.
    virtual void setTouchEnabled(bool enabled) { m_touchEnabled = enabled; }
    bool isTouchEnabled() const { return m_touchEnabled; }

    virtual void ccTouchesBegan(const TouchSet& touches, Event* event) { (void)touches; (void)event; }
    virtual void ccTouchesMoved(const TouchSet& touches, Event* event) { (void)touches; (void)event; }
    virtual void ccTouchesEnded(const TouchSet& touches, Event* event) { (void)touches; (void)event; }
    virtual void ccTouchesCancelled(const TouchSet& touches, Event* event) { (void)touches; (void)event; }

private:
    bool m_touchEnabled = false;
};

// A layer filled with one colour; its opacity is the fill's alpha.
class LayerColor : public Layer {
public:
    [[nodiscard]] static Ptr<LayerColor> create();
    [[nodiscard]] static Ptr<LayerColor> create(const Color4B& color);
    [[nodiscard]] static Ptr<LayerColor> create(const Color4B& color, float width, float height);
    [[nodiscard]] bool init() override;
    [[nodiscard]] virtual bool initWithColor(const Color4B& color);
    [[nodiscard]] virtual bool initWithColor(const Color4B& color, float width, float height);
    const char* className() const override { return "LayerColor"; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity) override;
};

} // namespace engine
