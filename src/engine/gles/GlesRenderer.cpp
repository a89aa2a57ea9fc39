// GlesRenderer: one shader, one streamed vertex buffer, textures per Texture2D slot, text textures by content.
#include "engine/gles/GlesRenderer.h"

#include "engine/resource/TextureCache.h"
#include "engine/system/Log.h"
#include "engine/text/TextEngine.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::gles {

// What a Texture2D's slot for one renderer holds. The Texture2D owns it (its releaser deletes
// it); the renderer links it into its list while it lives, to reload or delete its GL name.
struct GlesTextureSlot {
    // Null once the slot is out of a renderer's list; release then makes no GL call, and slotFor
    // may adopt the slot again.
    GlesRenderer* owner = nullptr;
    Texture2D* texture = nullptr;  // which owns this slot, so outlives it
    GlesTextureSlot* prev = nullptr;
    GlesTextureSlot* next = nullptr;
    std::string path;
    PixelFormat format = PixelFormat::RGBA8888;
    unsigned name = 0;
    UploadInfo info;
    int width = 0, height = 0;
    bool opaque = false;  // every pixel's alpha is 255
    // Set when decoding failed, so that slotFor does not try again at every draw. reloadTextures
    // clears it.
    bool failed = false;

    void unlink()
    {
        // A slot without an owner is in no list, so a second unlink does nothing. The first slot
        // has no prev, which is why the owner's list head is moved on instead.
        if (!owner) return;
        if (prev) prev->next = next;
        else owner->m_slots = next;
        if (next) next->prev = prev;
        prev = next = nullptr;
        owner = nullptr;
    }

    static void release(void* p)
    {
        auto* slot = static_cast<GlesTextureSlot*>(p);
        // NOTE: a texture released while its renderer lives frees its GL name in that renderer's
        // context, which is current whenever the game runs.
        if (slot->owner && slot->name) glDeleteTextures(1, &slot->name);
        slot->unlink();
        delete slot;
    }
};

namespace {

constexpr size_t kMaxQuads = 2048;  // per draw call; the index buffer covers this many

const char* const kVertexShader =
    "attribute vec2 a_pos;\n"
    "attribute vec2 a_uv;\n"
    "attribute vec4 a_color;\n"
    "uniform vec4 u_map;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  v_uv = a_uv;\n"
    "  v_color = a_color;\n"
    "  gl_Position = vec4(a_pos * u_map.xy + u_map.zw, 0.0, 1.0);\n"
    "}\n";

// Alpha textures (text, A8 pictures) sample as (0, 0, 0, a): they are drawn as white with that alpha.
const char* const kFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D u_tex;\n"
    "uniform float u_alphaOnly;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  vec4 t = texture2D(u_tex, v_uv);\n"
    "  t = mix(t, vec4(1.0, 1.0, 1.0, t.a), u_alphaOnly);\n"
    "  gl_FragColor = t * v_color;\n"
    "}\n";

// Fixed attribute slots: reloadShaders binds the shader names to them before linking, and
// setMapping points them into the vertex buffer.
enum Attribute : GLuint { kPos = 0, kUv = 1, kColor = 2 };

// Returns 0 on failure, after logging the driver's message. The caller then has no shader object
// of this stage to delete.
GLuint compile(GLenum type, const char* source)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[512] = {0};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        engine::log("GLES2: shader does not compile: %s", info);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

void glFormatOf(PixelFormat f, GLenum& format, GLenum& type)
{
    switch (f) {
    case PixelFormat::RGBA8888: format = GL_RGBA; type = GL_UNSIGNED_BYTE; return;
    case PixelFormat::RGB888: format = GL_RGB; type = GL_UNSIGNED_BYTE; return;
    case PixelFormat::RGB565: format = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; return;
    case PixelFormat::RGBA4444: format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; return;
    case PixelFormat::RGB5A1: format = GL_RGBA; type = GL_UNSIGNED_SHORT_5_5_5_1; return;
    case PixelFormat::A8: format = GL_ALPHA; type = GL_UNSIGNED_BYTE; return;
    }
    // Reached only by a value outside the listed formats; the outputs are still set, so callers
    // need not initialise them.
    format = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
}

// Leaves the new texture bound, so a caller working during a frame must store the name in
// m_boundTexture or flush would trust an outdated binding. The unpack alignment is also the
// caller's to set.
GLuint makeTexture(GLenum format, GLenum type, int w, int h, const void* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // NPOT textures in ES 2.0: no mipmaps and clamped edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // ES 2.0 does no format conversion on upload: the internal format has to equal the format
    // argument, hence the same value twice.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, type, pixels);
    return name;
}

// Colour, opacity, vertical alignment and box height are left out because they do not change the
// bitmap: the first two go into the vertices and the others only into its placement. One texture
// thus serves a label that fades or changes colour.
uint64_t textKey(const TextRun& run, int px)
{
    // FNV-1a over what decides the picture; entries keep the fields and are compared on a hit.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    const int align = static_cast<int>(run.hAlign);
    mix(&px, sizeof px);
    mix(&run.fontSize, sizeof run.fontSize);
    mix(&run.dimensions.width, sizeof run.dimensions.width);
    mix(&align, sizeof align);
    mix(run.text.data(), run.text.size());
    return h;
}

} // namespace

GlesRenderer::GlesRenderer()
{
    // Sized before reinitPrimitives, which takes the size of the GL vertex buffer from this
    // vector. It keeps this size; m_quadCount tells how much of it is in use.
    m_vertices.resize(kMaxQuads * 4);
    reinitPrimitives();
    reloadShaders();
    setGlDefaults();
}

GlesRenderer::~GlesRenderer()
{
    // Pictures keep their slots (the Texture2D owns them); only the GL names go.
    for (GlesTextureSlot* s = m_slots; s;) {
        // Read before the links are cleared below, or the walk would end at the first slot.
        GlesTextureSlot* next = s->next;
        if (s->name) glDeleteTextures(1, &s->name);
        s->name = 0;
        s->prev = s->next = nullptr;
        // The slot can outlive the renderer, so its pointer back is cut here; a later release then
        // frees the slot without touching this object.
        s->owner = nullptr;
        s = next;
    }
    m_slots = nullptr;
    deleteTextTextures();
    if (m_program) glDeleteProgram(m_program);
    if (m_vbo) glDeleteBuffers(1, &m_vbo);
    if (m_ibo) glDeleteBuffers(1, &m_ibo);
    if (m_white) glDeleteTextures(1, &m_white);
}

// Zeroes the names without deleting them. They died with their context, and the same numbers may
// already stand for other objects in the new one, which a delete would destroy.
void GlesRenderer::forgetContext()
{
    for (GlesTextureSlot* s = m_slots; s; s = s->next) s->name = 0;
    for (auto& e : m_texts) e.second.name = 0;
    m_program = m_vbo = m_ibo = m_white = 0;
    dropCachedState();
}

void GlesRenderer::deleteTextTextures()
{
    for (auto& e : m_texts)
        if (e.second.name) glDeleteTextures(1, &e.second.name);
    m_texts.clear();
}

// ---- context set-up and restore ----

void GlesRenderer::reinitPrimitives()
{
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // Only reserves storage; flush fills in the vertices.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    std::vector<uint16_t> indices(kMaxQuads * 6);
    for (size_t q = 0; q < kMaxQuads; ++q) {
        // Four vertices per quad, drawn as triangles 0-1-2 and 0-2-3 of its corners. Quad 1 gets
        // 4, 5, 6, 4, 6, 7. The last quad starts at 2047 * 4 = 8188, so the highest index is 8191
        // and fits the 16 bits that flush draws with.
        const auto v = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                  v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    glGenBuffers(1, &m_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    const uint8_t white[4] = {255, 255, 255, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // One white pixel lets drawSolidRect use the same shader and batching as pictures: white times
    // the vertex colour is the colour itself.
    m_white = makeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, white);
}

void GlesRenderer::dropCachedState()
{
    m_quadCount = 0;
    m_batchTexture = 0;
    m_boundTexture = 0;
    // -1 matches no real setting, so the next flush sends the uniform and the blend state whatever
    // they are.
    m_alphaOnlySet = -1;
    m_blendSet = -1;
}

bool GlesRenderer::reloadShaders()
{
    // Stays 0 if compiling or linking fails; the new program is stored only after a successful
    // link.
    m_program = 0;
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute locations take effect at the next link, so they have to be bound before
    // glLinkProgram.
    glBindAttribLocation(p, kPos, "a_pos");
    glBindAttribLocation(p, kUv, "a_uv");
    glBindAttribLocation(p, kColor, "a_color");
    glLinkProgram(p);
    // The program keeps attached shaders alive; deleting them here only gives up our own hold,
    // whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[512] = {0};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        engine::log("GLES2: shaders do not link: %s", info);
        glDeleteProgram(p);
        return false;
    }
    m_program = p;
    m_locMap = glGetUniformLocation(p, "u_map");
    m_locTex = glGetUniformLocation(p, "u_tex");
    m_locAlphaOnly = glGetUniformLocation(p, "u_alphaOnly");
    glUseProgram(p);
    // glUniform calls act on the program in use, so glUseProgram comes first. Unit 0 is the one
    // setGlDefaults makes active.
    glUniform1i(m_locTex, 0);
    // A newly linked program starts with its uniforms at 0, so what was remembered of the old one
    // no longer counts.
    m_alphaOnlySet = -1;
    return true;
}

// Expects a new context: names are zeroed, not deleted, before each texture is made again.
// Pictures come from the cache and texts from the fields kept in their entries.
void GlesRenderer::reloadTextures()
{
    for (GlesTextureSlot* s = m_slots; s; s = s->next) {
        s->name = 0;
        // Gives a picture that could not be decoded earlier another chance.
        s->failed = false;
        upload(*s);
    }
    for (auto& e : m_texts) {
        e.second.name = 0;
        uploadText(e.second);
    }
    m_boundTexture = 0;
}

void GlesRenderer::setGlDefaults()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's alpha stays right. Half-transparent paint on
    // an opaque target gives 0.5 + 1 * 0.5 = 1; with the colour factors it would be 0.25 + 0.5 =
    // 0.75 and leave the target see-through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_blendSet = static_cast<int>(Blend::NORMAL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE0);
}

bool GlesRenderer::reloadAfterContextLoss()
{
    // The order matters: the old names must be gone before new objects are made, and setGlDefaults
    // comes last so that the blend state and the remembered m_blendSet agree at the first draw.
    // The result reports only the shaders; a picture that fails is marked in its slot.
    forgetContext();
    reinitPrimitives();
    dropCachedState();
    const bool ok = reloadShaders();
    reloadTextures();
    setGlDefaults();
    return ok;
}

// ---- textures ----

GlesTextureSlot* GlesRenderer::slotFor(Texture2D* texture)
{
    // The handle is looked up by renderer, so one texture can hold a slot for each of several
    // renderers.
    auto* slot = static_cast<GlesTextureSlot*>(texture->getBackendHandle(this));
    if (!slot) {
        slot = new GlesTextureSlot;
        slot->texture = texture;
        slot->path = texture->getFileName();
        slot->format = texture->getPixelFormat();
        texture->setBackendHandle(this, slot, &GlesTextureSlot::release);
    }
    if (!slot->owner) {
        // New, or left by a renderer that lived at this address before.
        slot->owner = this;
        slot->name = 0;
        slot->failed = false;
        slot->next = m_slots;
        if (m_slots) m_slots->prev = slot;
        m_slots = slot;
    }
    // Uploads happen at first use, or again after the name was lost. The returned slot can still
    // have name 0, so callers must check it.
    if (!slot->name && !slot->failed) upload(*slot);
    return slot;
}

bool GlesRenderer::upload(GlesTextureSlot& slot)
{
    // Decoded and packed in the texture's format off this thread when the cache decodes ahead;
    // only the GL upload happens here.
    TexturePixels pixels;
    std::string error;
    if (!TextureCache::getInstance()->takePixels(*slot.texture, pixels, &error)) {
        engine::log("cannot decode image %s: %s", slot.path.c_str(), error.c_str());
        slot.failed = true;
        return false;
    }
    GLenum format, type;
    glFormatOf(slot.format, format, type);
    // RGB formats carry no alpha and count as opaque without a look at the pixels; RGBA relies on
    // what the decoder found, and A8 is not treated as opaque. drawQuad uses this to switch
    // blending off.
    slot.opaque = format == GL_RGB || (format == GL_RGBA && pixels.opaque);
    // Rows are tightly packed. With GL's default alignment of 4, an RGB888 picture 3 pixels wide
    // would be read at 12 bytes a row instead of 9 and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    slot.name = makeTexture(format, type, pixels.width, pixels.height, pixels.packed.data());
    // The upload may happen while quads of another texture are waiting. Recording the new binding
    // makes flush bind the batch's own texture again.
    m_boundTexture = slot.name;
    slot.width = pixels.width;
    slot.height = pixels.height;
    slot.info = UploadInfo{format, type, bytesPerPixel(slot.format), slot.name};
    ++m_uploads;
    return true;
}

bool GlesRenderer::uploadText(TextEntry& e)
{
    // Rebuilt from the entry and not from the caller's run, so the same code serves the first draw
    // and a reload after context loss.
    TextRun run;
    run.text = e.text;
    run.fontSize = e.fontSize;
    run.dimensions.width = e.boxWidth;
    run.hAlign = e.hAlign;
    TextBitmap bitmap;
    if (!TextEngine::getInstance()->renderRun(run, e.pixelSize, bitmap)) {
        // The entry stays cached with name 0: drawText then skips it and does not render it again
        // each frame.
        e.name = 0;
        e.width = e.height = 0;
        return false;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    e.name = makeTexture(GL_ALPHA, GL_UNSIGNED_BYTE, bitmap.width, bitmap.height, bitmap.alpha.data());
    m_boundTexture = e.name;
    e.width = bitmap.width;
    e.height = bitmap.height;
    ++m_uploads;
    return true;
}

bool GlesRenderer::uploadInfo(const Texture2D* texture, UploadInfo& out) const
{
    if (!texture) return false;
    auto* slot = static_cast<GlesTextureSlot*>(texture->getBackendHandle(this));
    // A slot can exist without a texture, after a failed decode or a lost context; there is
    // nothing to report then.
    if (!slot || slot->owner != this || !slot->name) return false;
    out = slot->info;
    out.name = slot->name;
    return true;
}

// Counts pictures only; text textures and the white pixel are not in the slot list.
size_t GlesRenderer::textureCount() const
{
    size_t n = 0;
    for (const GlesTextureSlot* s = m_slots; s; s = s->next)
        if (s->name) ++n;
    return n;
}

// ---- frames ----

void GlesRenderer::setSurfaceSize(int width, int height)
{
    m_surfaceW = width;
    m_surfaceH = height;
}

void GlesRenderer::setMapping(const Rect& viewport, const Size& designSize)
{
    m_viewport = viewport;
    m_design = designSize;
    m_scale = designSize.width > 0.f ? viewport.size.width / designSize.width : 1.f;
    // Without a known surface size it is worked out from the viewport, taken as centred: a left
    // bar of 50 and a width of 900 give 50 * 2 + 900 = 1000.
    m_frameW = m_surfaceW > 0 ? m_surfaceW : static_cast<int>(std::lround(viewport.origin.x * 2 + viewport.size.width));
    m_frameH = m_surfaceH > 0 ? m_surfaceH : static_cast<int>(std::lround(viewport.origin.y * 2 + viewport.size.height));
    m_clips.reset(viewport);
    if (!isValid()) return;
    // The design space fills the viewport; GL's window origin is bottom-left.
    const Rect& vp = m_clips.viewport();
    // The rounded viewport from the clip stack is used, so the viewport and the bottom scissor
    // rectangle cover the same pixels. The y flip: in a frame 800 high, a viewport 600 high and 50
    // from the top starts 800 - 50 - 600 = 150 from the bottom.
    glViewport(static_cast<GLint>(vp.origin.x), static_cast<GLint>(m_frameH - vp.origin.y - vp.size.height),
               static_cast<GLsizei>(vp.size.width), static_cast<GLsizei>(vp.size.height));
    glUseProgram(m_program);
    const float sx = designSize.width > 0.f ? 2.f / designSize.width : 1.f;
    const float sy = designSize.height > 0.f ? 2.f / designSize.height : 1.f;
    // Maps design points to clip space as p * s - 1: with a width of 480, x = 0, 240 and 480
    // become -1, 0 and 1.
    glUniform4f(m_locMap, sx, sy, -1.f, -1.f);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kUv);
    glEnableVertexAttribArray(kColor);
    // Each pointer call records the array buffer bound at that moment, so m_vbo has to be bound
    // first. The colour's GL_TRUE turns bytes 0 to 255 into 0 to 1.
    glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glEnable(GL_SCISSOR_TEST);
    applyScissor();
}

void GlesRenderer::beginFrame(const Rect& viewport, const Size& designSize)
{
    m_drawCalls = 0;
    m_quads = 0;
    // The clock of the text cache: drawText stamps entries with it and endFrame compares against
    // it.
    ++m_frame;
    if (isValid()) {
        // The whole surface, bars included, starts in the clear colour.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(m_clear.r / 255.f, m_clear.g / 255.f, m_clear.b / 255.f, m_clear.a / 255.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    setMapping(viewport, designSize);
}

void GlesRenderer::beginOverlay(const Rect& viewport, const Size& designSize) { setMapping(viewport, designSize); }

void GlesRenderer::endFrame()
{
    // Comes first because it still adds to m_drawCalls, and because the sweep below may delete
    // text textures, which no waiting quad may need any more.
    flush();
    if (isValid()) glDisable(GL_SCISSOR_TEST);
    m_lastDrawCalls = m_drawCalls;
    m_lastQuads = m_quads;
    expireUnusedTexts(m_texts, m_frame, [](TextEntry& e) {
        if (e.name) glDeleteTextures(1, &e.name);
    });
}

void GlesRenderer::applyScissor()
{
    if (m_clips.empty() || !isValid()) return;
    const Rect& r = m_clips.top();
    // GL counts y from the bottom, so the rectangle's lower edge is measured up from the frame's
    // height. A size of 0 is valid and lets nothing through.
    glScissor(static_cast<GLint>(r.origin.x), static_cast<GLint>(m_frameH - r.origin.y - r.size.height),
              static_cast<GLsizei>(std::max(0.f, r.size.width)), static_cast<GLsizei>(std::max(0.f, r.size.height)));
}

void GlesRenderer::pushClipRect(const Rect& d)
{
    // The scissor applies to a whole draw call, so quads already queued are drawn under the old
    // clip before it changes; popClipRect does the same.
    flush();
    m_clips.push(d, m_viewport, m_design.height, m_scale);
    applyScissor();
}

void GlesRenderer::popClipRect()
{
    flush();
    m_clips.pop();
    applyScissor();
}

void GlesRenderer::flush()
{
    if (m_quadCount == 0 || !isValid()) {
        // Quads that cannot be drawn are dropped, or they would fill the batch and turn up in a
        // later one.
        m_quadCount = 0;
        return;
    }
    if (m_boundTexture != m_batchTexture) {
        glBindTexture(GL_TEXTURE_2D, m_batchTexture);
        m_boundTexture = m_batchTexture;
    }
    if (m_alphaOnlySet != static_cast<int>(m_batchAlphaOnly)) {
        glUniform1f(m_locAlphaOnly, m_batchAlphaOnly ? 1.f : 0.f);
        m_alphaOnlySet = static_cast<int>(m_batchAlphaOnly);
    }
    if (m_blendSet != static_cast<int>(m_batchBlend)) {
        if (m_batchBlend == Blend::OPAQUE) {
            glDisable(GL_BLEND);
        } else {
            // Blending is off only after an opaque batch, or unknown after a reset; between normal
            // and additive only the factors change.
            if (m_blendSet == static_cast<int>(Blend::OPAQUE) || m_blendSet < 0) glEnable(GL_BLEND);
            // The target's alpha is kept as it is (0 * source + 1 * target); only light is added
            // to the colour.
            if (m_batchBlend == Blend::ADDITIVE) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        m_blendSet = static_cast<int>(m_batchBlend);
    }
    // NOTE: the whole buffer is re-specified before each upload ("orphaned"), so the driver
    // need not wait for the previous draw that still reads it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_quadCount * 4 * sizeof(Vertex)), m_vertices.data());
    // With an index buffer bound, the null pointer is an offset: start at its first index.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_quadCount * 6), GL_UNSIGNED_SHORT, nullptr);
    ++m_drawCalls;
    m_quadCount = 0;
}

void GlesRenderer::snapToPixels(Vec2 corners[4], const Vec2* uv) const
{
    // Upright on screen (no quarter turn, possibly mirrored): the rectangle is put on whole
    // pixels, its left-top corner and its size each cut to whole pixels, as the SDL renderer's
    // plain copies and fills do. Pictures and text stay crisp, and both renderers agree.
    if (!uprightOnScreen(corners, uv)) return;
    // A picture stored rotated in its sheet does not get here, as its texture coordinates run
    // along the other axes; its corners stay unsnapped.
    const float ox = m_viewport.origin.x, oy = m_viewport.origin.y, top = m_design.height;
    // Window pixels, origin top-left.
    const float x0 = ox + std::min(corners[0].x, corners[1].x) * m_scale;
    const float x1 = ox + std::max(corners[0].x, corners[1].x) * m_scale;
    const float y0 = oy + (top - std::max(corners[0].y, corners[3].y)) * m_scale;
    const float y1 = oy + (top - std::min(corners[0].y, corners[3].y)) * m_scale;
    // The size is cut on its own, not derived from a cut right edge: x from 10.7 to 30.2 gives
    // left 10 and width trunc(19.5) = 19, so right is 29. A moving picture therefore does not
    // change width with its position by more than float rounding allows.
    const float left = std::trunc(x0), upper = std::trunc(y0);
    const float right = left + std::trunc(x1 - x0), lower = upper + std::trunc(y1 - y0);
    // Back to design points, each corner keeping its side.
    const float dl = (left - ox) / m_scale, dr = (right - ox) / m_scale;
    const float dt = top - (upper - oy) / m_scale, db = top - (lower - oy) / m_scale;
    // A mirrored node has its first corner on the right or at the top. Keeping each corner on its
    // side keeps its texture coordinate there too, so the mirroring survives.
    const bool leftFirst = corners[0].x <= corners[1].x, bottomFirst = corners[0].y <= corners[3].y;
    const float xa = leftFirst ? dl : dr, xb = leftFirst ? dr : dl;
    const float ya = bottomFirst ? db : dt, yb = bottomFirst ? dt : db;
    corners[0] = Vec2(xa, ya);
    corners[1] = Vec2(xb, ya);
    corners[2] = Vec2(xb, yb);
    corners[3] = Vec2(xa, yb);
}

void GlesRenderer::addQuad(unsigned texture, bool alphaOnly, Blend blend, const Vec2 corners[4], const Vec2 uv[4],
                           const Color4B& c)
{
    // One draw call has one texture, one alpha mode and one blend mode. A change draws what is
    // queued first, which also keeps the painting order: later quads land on top.
    if (m_quadCount > 0 && (texture != m_batchTexture || alphaOnly != m_batchAlphaOnly || blend != m_batchBlend)) flush();
    if (m_quadCount == kMaxQuads) flush();
    m_batchTexture = texture;
    m_batchAlphaOnly = alphaOnly;
    m_batchBlend = blend;
    // Corner order must match the index pattern from reinitPrimitives. The flush above guarantees
    // room for four more vertices.
    Vertex* v = &m_vertices[m_quadCount * 4];
    for (int i = 0; i < 4; ++i) v[i] = Vertex{corners[i].x, corners[i].y, uv[i].x, uv[i].y, c.r, c.g, c.b, c.a};
    ++m_quadCount;
    ++m_quads;
}

void GlesRenderer::drawQuad(const TextureQuad& q, const AffineTransform& world)
{
    if (!isValid() || !q.texture || q.opacity == 0 || q.quad.size.width == 0.f || q.quad.size.height == 0.f) return;
    GlesTextureSlot* slot = slotFor(q.texture);
    // A picture that could not be decoded draws nothing; the size check also protects the division
    // by it in quadGeometry.
    if (!slot->name || slot->width <= 0 || slot->height <= 0) return;
    Vec2 corners[4], uv[4];
    quadGeometry(q, world, static_cast<float>(slot->width), static_cast<float>(slot->height), corners, uv);
    snapToPixels(corners, uv);
    // Blending is skipped only if neither the picture nor the node lets anything through: opacity
    // 254 already needs NORMAL. Additive wins even for an opaque picture, since it must add to
    // what lies below.
    const Blend blend = q.additive ? Blend::ADDITIVE : (slot->opaque && q.opacity == 255) ? Blend::OPAQUE : Blend::NORMAL;
    addQuad(slot->name, slot->format == PixelFormat::A8, blend, corners, uv, Color4B(q.color, q.opacity));
}

void GlesRenderer::drawSolidRect(const Rect& r, const AffineTransform& world, const Color4B& color)
{
    if (!isValid() || color.a == 0) return;
    Vec2 corners[4];
    rectCorners(r, world, corners);
    snapToPixels(corners, nullptr);
    // All corners sample the middle of the white pixel, so the texture coordinates have no effect
    // on the fill.
    const Vec2 uv[4] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    addQuad(m_white, false, Blend::NORMAL, corners, uv, color);
}

void GlesRenderer::drawText(const TextRun& run, const AffineTransform& world)
{
    if (!isValid() || run.text.empty() || run.opacity == 0) return;
    // Drawn at the size it appears on screen (including the node's own scale), so it stays crisp.
    const TextRaster raster = textRaster(run, world, m_scale);
    const float scale = raster.scale;
    const int px = raster.pixelSize;
    const uint64_t key = textKey(run, px);
    auto it = m_texts.find(key);
    // The key is only a hash, so a hit is compared field by field; two texts with the same key
    // would otherwise show each other's picture.
    if (it == m_texts.end() || it->second.pixelSize != px || it->second.fontSize != run.fontSize ||
        it->second.boxWidth != run.dimensions.width || it->second.hAlign != run.hAlign || it->second.text != run.text) {
        if (it != m_texts.end() && it->second.name) glDeleteTextures(1, &it->second.name);
        TextEntry e;
        e.pixelSize = px;
        e.fontSize = run.fontSize;
        e.boxWidth = run.dimensions.width;
        e.hAlign = run.hAlign;
        e.text = run.text;
        uploadText(e);
        // Stored even if rendering failed, and in place of an entry whose key collided, so a key
        // holds one text at a time.
        it = m_texts.insert_or_assign(key, std::move(e)).first;
    }
    TextEntry& e = it->second;
    e.lastUsed = m_frame;
    if (!e.name) return;

    // The text's box in node-local points, placed in the run's box by the alignments.
    const float w = static_cast<float>(e.width) / scale, h = static_cast<float>(e.height) / scale;
    // The bitmap's first row is its top and lies at v = 0, so the bottom corners get v = 1.
    const Vec2 uv[4] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.f, 0.f}};
    Vec2 corners[4];
    rectCorners(textPlacement(run, w, h), world, corners);
    snapToPixels(corners, uv);
    addQuad(e.name, true, Blend::NORMAL, corners, uv, Color4B(run.color, run.opacity));
}

// ---- reading back ----

bool GlesRenderer::readPixels(Image& out) const
{
    const int w = m_frameW > 0 ? m_frameW : m_surfaceW, h = m_frameH > 0 ? m_frameH : m_surfaceH;
    if (w <= 0 || h <= 0) return false;
    out.width = w;
    out.height = h;
    // Widened before multiplying, so that a large surface does not overflow int.
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL's rows run bottom to top.
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places, and the
    // middle row stays.
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = out.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = out.rgba.data() + static_cast<size_t>(h - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return true;
}

} // namespace engine::gles
