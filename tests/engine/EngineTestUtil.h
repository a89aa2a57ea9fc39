// Shared pieces of the engine tests: a fixture that resets the director, a recording renderer,
// and a node that counts its own destruction.
#pragma once

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace enginetest {

constexpr float kFrame = 1.f / 60.f;

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::getInstance()->reset(); }
    void TearDown() override { engine::Director::getInstance()->reset(); }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static void frames(int n, float dt = kFrame)
    {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
};

// Records what it is asked to draw, in order.
class RecordingRenderer : public engine::Renderer {
public:
    struct Item {
        char kind = 0; // 'q' quad, 'r' solid rect, 't' text, '[' clip push, ']' clip pop
        engine::Rect rect;
        engine::AffineTransform world;
        engine::Color4B color;
        bool rotated = false;
        engine::Rect textureRect;
    };
    void beginFrame(const engine::Rect& vp, const engine::Size& design) override
    {
        items.clear();
        viewport = vp;
        designSize = design;
        ++frames;
    }
    void endFrame() override {}
    void drawQuad(const engine::TextureQuad& q, const engine::AffineTransform& world) override
    {
        Item it = item('q', q.quad, world, engine::Color4B(q.color, q.opacity));
        it.rotated = q.rotated;
        it.textureRect = q.textureRect;
        items.push_back(it);
    }
    void drawSolidRect(const engine::Rect& r, const engine::AffineTransform& world, const engine::Color4B& c) override
    {
        items.push_back(item('r', r, world, c));
    }
    void drawText(const engine::TextRun& run, const engine::AffineTransform& world) override
    {
        items.push_back(item('t', engine::Rect(), world, engine::Color4B(run.color, run.opacity)));
    }
    void pushClipRect(const engine::Rect& r) override { items.push_back(item('[', r, {}, {})); }
    void popClipRect() override { items.push_back(item(']', {}, {}, {})); }

    static Item item(char kind, const engine::Rect& r, const engine::AffineTransform& w, const engine::Color4B& c)
    {
        Item it;
        it.kind = kind;
        it.rect = r;
        it.world = w;
        it.color = c;
        return it;
    }

    std::vector<Item> items;
    engine::Rect viewport;
    engine::Size designSize;
    int frames = 0;
};

// A node that notes its destruction in a counter the test owns.
template <class Base>
class Tracked : public Base {
public:
    explicit Tracked(int* destroyed) : m_destroyed(destroyed) {}
    ~Tracked() override
    {
        if (m_destroyed) ++*m_destroyed;
    }

private:
    int* m_destroyed;
};

// A texture and named frames in the sprite-frame cache, removed again at the end of the test.
class FrameSheet {
public:
    explicit FrameSheet(const std::string& texName = "test_sheet.png", int w = 256, int h = 256)
        : m_texture(new engine::Texture2D(texName, w, h, engine::PixelFormat::RGBA8888))
    {
    }
    ~FrameSheet()
    {
        for (auto& n : m_names) engine::SpriteFrameCache::getInstance()->removeSpriteFrameByName(n);
    }
    engine::Ptr<engine::SpriteFrame> add(const std::string& name, const engine::Rect& rectPx, bool rotated = false,
                             const engine::Vec2& offsetPx = engine::Vec2(), const engine::Size& originalPx = engine::Size())
    {
        engine::Ptr<engine::SpriteFrame> f = engine::SpriteFrame::create(m_texture, rectPx, rotated, offsetPx, originalPx);
        engine::SpriteFrameCache::getInstance()->addSpriteFrame(f, name);
        m_names.push_back(name);
        return engine::SpriteFrameCache::getInstance()->findSpriteFrame(name);
    }
    engine::Texture2D* texture() const { return m_texture.get(); }

private:
    engine::Ptr<engine::Texture2D> m_texture;
    std::vector<std::string> m_names;
};

} // namespace enginetest
