// The OpenGL ES 2.0 renderer behind engine::Renderer: batched textured quads, solid rects, text
// runs and scissor clips, textures in their pixel format, and the reload after a lost context.
#pragma once

#include "engine/core/Renderer.h"
#include "engine/image/Image.h"
#include "engine/resource/Texture2D.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::gles {

struct GlesTextureSlot;

// What one texture was uploaded as (GL enums), for tests and the stats line.
struct UploadInfo {
    unsigned glFormat = 0;  // GL_RGBA, GL_RGB, GL_ALPHA
    unsigned glType = 0;    // GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_4_4_4_4, ...
    int bytesPerPixel = 0;
    unsigned name = 0;      // the GL texture name in the current context
};

// Uses only OpenGL ES 2.0 core calls (no extension), so the same code runs on old phones, on
// Mesa, and under WebGL 1. Every call needs the GL context current on the calling thread.
// Quads are gathered into one vertex buffer and drawn in as few calls as the texture, blend mode
// and clip allow; the buffers are made once, so a frame allocates nothing.
// A Texture2D's picture is taken from the texture cache (decoded by libpng and packed into the
// texture's pixel format, 16-bit formats dithered: see packPixels) the first time it is drawn and
// uploaded as such; text is laid out
// by the shared TextEngine and uploaded as an alpha texture.
class GlesRenderer : public Renderer {
public:
    // Compiles the shaders and makes the buffers in the current context; see isValid().
    GlesRenderer();
    // Deletes its GL objects: the context must still be current (or already lost: then call
    // forgetContext() first, and nothing is deleted).
    ~GlesRenderer() override;
    GlesRenderer(const GlesRenderer&) = delete;
    GlesRenderer& operator=(const GlesRenderer&) = delete;

    // False when the shaders could not be built (logged); such a renderer draws nothing.
    bool isValid() const { return m_program != 0; }

    // Size in pixels of the framebuffer drawn into. When never set, the frame's viewport is taken
    // to be centred in it (the director's letter-box), which gives the same size.
    void setSurfaceSize(int width, int height);
    // Colour the whole surface is cleared with at the start of a frame (the letter-box bars).
    void setClearColor(const Color4B& c) { m_clear = c; }

    void beginFrame(const Rect& viewport, const Size& designSize) override;
    // Like beginFrame, without clearing: draws over what the frame already shows (a caret).
    void beginOverlay(const Rect& viewport, const Size& designSize);
    void endFrame() override;
    void drawQuad(const TextureQuad& quad, const AffineTransform& world) override;
    void drawSolidRect(const Rect& localRect, const AffineTransform& world, const Color4B& color) override;
    void drawText(const TextRun& run, const AffineTransform& world) override;
    void pushClipRect(const Rect& designRect) override;
    void popClipRect() override;

    // ---- a lost GL context (Android destroys it when the app goes to the background) ----
    // Everything this renderer had in the old context made again in the new one, which must be
    // current: primitive drawing, shaders, every texture from its file in its pixel format, every
    // cached text, the GL defaults; no cached state of the old context is believed. The game is
    // not told (the front end posts its notification). True when the shaders built.
    bool reloadAfterContextLoss();
    // Forgets the GL objects without deleting them (the context is gone): for a renderer about to
    // be destroyed, or to be reloaded later, after its context died.
    void forgetContext();

    // ---- reading back and statistics ----
    // The framebuffer as RGBA8, rows top to bottom (glReadPixels).
    bool readPixels(Image& out) const;
    // Draw calls of the last finished frame (overlays included), and of the frame being drawn.
    int drawCallsLastFrame() const { return m_lastDrawCalls; }
    int quadsLastFrame() const { return m_lastQuads; }
    int drawCalls() const { return m_drawCalls; }
    // How `texture` was uploaded by this renderer; false when it was not (yet, or it failed).
    bool uploadInfo(const Texture2D* texture, UploadInfo& out) const;
    // Textures (pictures) uploaded, and text textures cached.
    size_t textureCount() const;
    size_t textTextureCount() const { return m_texts.size(); }
    // Uploads that happened since construction (pictures and texts), reloads included.
    unsigned long uploads() const { return m_uploads; }
    // Window pixels per design point in the current frame.
    float viewScale() const { return m_scale; }

private:
    friend struct GlesTextureSlot;
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    struct TextEntry {
        int pixelSize = 0;
        float fontSize = 0.f, boxWidth = 0.f;
        TextAlignment hAlign = TextAlignment::CENTER;
        std::string text;
        unsigned name = 0;
        int width = 0, height = 0;
        unsigned long lastUsed = 0;
    };
    // OPAQUE: a picture without transparency at full opacity, written without blending (no read of
    // what is below, the cheaper fill).
    enum class Blend { NORMAL, ADDITIVE, OPAQUE };

    // The steps of reloadAfterContextLoss(), in the order it runs them (the constructor runs 1,
    // 3 and 5). Private: a caller that ran some and not others would draw with a half-made context.
    // 1. Primitive drawing (solid rectangles' white texture, vertex and index buffers) made anew.
    void reinitPrimitives();
    // 2. Every cached GL name and state of the old context forgotten (nothing deleted: the
    //    names died with it), so nothing is bound or skipped on a stale belief.
    void dropCachedState();
    // 3. Shaders compiled and linked again.
    bool reloadShaders();
    // 4. Every texture this renderer uploaded read again from its file and uploaded in its pixel
    //    format; every cached text texture drawn again.
    void reloadTextures();
    // 5. Blending, depth, culling and pixel-store defaults set.
    void setGlDefaults();

    GlesTextureSlot* slotFor(Texture2D* texture);
    bool upload(GlesTextureSlot& slot);
    bool uploadText(TextEntry& entry);
    void setMapping(const Rect& viewport, const Size& designSize);
    void snapToPixels(Vec2 corners[4], const Vec2* uv) const;
    void applyScissor();
    void flush();
    // Appends a quad (corners in design space: bottom-left, bottom-right, top-right, top-left).
    void addQuad(unsigned texture, bool alphaOnly, Blend blend, const Vec2 corners[4], const Vec2 uv[4], const Color4B& c);
    void deleteTextTextures();

    unsigned m_program = 0;
    int m_locMap = -1, m_locTex = -1, m_locAlphaOnly = -1;
    unsigned m_vbo = 0, m_ibo = 0, m_white = 0;
    std::vector<Vertex> m_vertices;  // capacity fixed at construction
    size_t m_quadCount = 0;
    // The batch being gathered.
    unsigned m_batchTexture = 0;
    bool m_batchAlphaOnly = false;
    Blend m_batchBlend = Blend::NORMAL;
    // State last set on the context (0 / -1 = unknown).
    unsigned m_boundTexture = 0;
    int m_alphaOnlySet = -1;
    int m_blendSet = -1;

    int m_surfaceW = 0, m_surfaceH = 0;
    int m_frameW = 0, m_frameH = 0;
    Rect m_viewport;
    Size m_design;
    float m_scale = 1.f;
    Color4B m_clear{0, 0, 0, 255};
    ClipStack m_clips;

    GlesTextureSlot* m_slots = nullptr;  // intrusive list of the textures this renderer uploaded
    std::unordered_map<uint64_t, TextEntry> m_texts;
    unsigned long m_frame = 0;
    int m_drawCalls = 0, m_lastDrawCalls = 0, m_quads = 0, m_lastQuads = 0;
    unsigned long m_uploads = 0;
};

} // namespace engine::gles
