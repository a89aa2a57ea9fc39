// SdlRenderer: design space to pixels, quads through SDL_RenderGeometry, cached text textures.
#include "engine/sdl/SdlRenderer.h"

#include "engine/image/Image.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/text/TextEngine.h"
#include "engine/system/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace engine::sdl {

// What a Texture2D's backend slot holds: its SDL textures, one per renderer that drew it.
struct TextureSlot {
    std::string path;
    bool failed = false;
    std::vector<std::pair<SdlRenderer*, SDL_Texture*>> uploads;

    ~TextureSlot()
    {
        for (auto& u : uploads) {
            u.first->m_slots.erase(this);
            SDL_DestroyTexture(u.second);
        }
    }
};

namespace {

// The pixels as the engine packed them, back to 8 bits a channel (what the format keeps) in a
// 32-bit ARGB surface, the format SDL's blitters and renderers have fast paths for.
SDL_Surface* surfaceOf(const TexturePixels& pixels, const std::string& fullPath)
{
    Image unpacked;
    const uint8_t* rgba = pixels.packed.data();
    if (pixels.format != PixelFormat::RGBA8888) {
        unpackPixels(pixels.packed.data(), pixels.width, pixels.height, pixels.format, unpacked);
        rgba = unpacked.rgba.data();
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pixels.width, pixels.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        engine::log("cannot convert image %s: %s", fullPath.c_str(), SDL_GetError());
        return nullptr;
    }
    // NOTE: by hand, not SDL_ConvertPixels: its general converter takes several times as long on
    // a sheet, and this runs in the frame that first draws the picture.
    for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* src = rgba + static_cast<size_t>(y) * pixels.width * 4;
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < pixels.width; ++x, src += 4)
            dst[x] = (uint32_t(src[3]) << 24) | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[2]);
    }
    return s;
}

} // namespace

SDL_Surface* loadImageSurface(const Texture2D& texture)
{
    const std::string& fullPath = texture.getFileName();
    TexturePixels pixels;
    std::string pngError;
    // PNG through the engine's decoder (the one every renderer uses, decoded ahead when the cache
    // does that); anything else through SDL_image.
    if (TextureCache::getInstance()->takePixels(texture, pixels, &pngError)) return surfaceOf(pixels, fullPath);
    SDL_Surface* raw = IMG_Load(fullPath.c_str());
    if (!raw) {
        engine::log("cannot decode image %s: %s", fullPath.c_str(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!argb) {
        engine::log("cannot convert image %s: %s", fullPath.c_str(), SDL_GetError());
        return nullptr;
    }
    // NOTE: the texture was loaded while a smaller format was the default; show what that
    // format keeps, as a device would (dithered the same way the GLES2 renderer uploads it).
    Image reduced;
    reduced.width = argb->w;
    reduced.height = argb->h;
    reduced.rgba.resize(static_cast<size_t>(reduced.width) * reduced.height * 4);
    SDL_ConvertPixels(reduced.width, reduced.height, SDL_PIXELFORMAT_ARGB8888, argb->pixels, argb->pitch,
                      SDL_PIXELFORMAT_RGBA32, reduced.rgba.data(), reduced.width * 4);
    reduceToFormat(reduced, texture.getPixelFormat());
    SDL_ConvertPixels(reduced.width, reduced.height, SDL_PIXELFORMAT_RGBA32, reduced.rgba.data(), reduced.width * 4,
                      SDL_PIXELFORMAT_ARGB8888, argb->pixels, argb->pitch);
    return argb;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : m_renderer(renderer)
{
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    m_software = SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer()
{
    for (TextureSlot* slot : m_slots) {
        auto& u = slot->uploads;
        for (auto it = u.begin(); it != u.end();) {
            if (it->first == this) {
                SDL_DestroyTexture(it->second);
                it = u.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& e : m_texts) SDL_DestroyTexture(e.second.texture);
}

Vec2 SdlRenderer::toPixels(const Vec2& d) const
{
    return Vec2(m_viewport.origin.x + d.x * m_scale, m_viewport.origin.y + (m_design.height - d.y) * m_scale);
}

void SdlRenderer::setMapping(const Rect& viewport, const Size& designSize)
{
    m_viewport = viewport;
    m_design = designSize;
    m_scale = designSize.width > 0.f ? viewport.size.width / designSize.width : 1.f;
    // The letter-box bars stay clear: everything is clipped to the viewport.
    m_clips.reset(viewport);
    applyClip();
}

void SdlRenderer::beginFrame(const Rect& viewport, const Size& designSize)
{
    m_quads = m_textsDrawn = 0;
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, m_clear.r, m_clear.g, m_clear.b, m_clear.a);
    SDL_RenderClear(m_renderer);
    setMapping(viewport, designSize);
    ++m_frame;
}

void SdlRenderer::beginOverlay(const Rect& viewport, const Size& designSize) { setMapping(viewport, designSize); }

void SdlRenderer::endFrame()
{
    expireUnusedTexts(m_texts, m_frame, [](TextTexture& t) { SDL_DestroyTexture(t.texture); });
    SDL_RenderSetClipRect(m_renderer, nullptr);
}

void SdlRenderer::applyClip()
{
    if (m_clips.empty()) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    const Rect& r = m_clips.top();
    SDL_Rect c{static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
               static_cast<int>(r.size.height)};
    if (c.w <= 0 || c.h <= 0) {
        // SDL treats an empty clip rect as none; clip to a pixel outside the output instead.
        c = SDL_Rect{-2, -2, 1, 1};
    }
    SDL_RenderSetClipRect(m_renderer, &c);
}

void SdlRenderer::pushClipRect(const Rect& designRect)
{
    m_clips.push(designRect, m_viewport, m_design.height, m_scale);
    applyClip();
}

void SdlRenderer::popClipRect()
{
    // The viewport clip at the bottom stays.
    m_clips.pop();
    applyClip();
}

SDL_Texture* SdlRenderer::textureFor(Texture2D* texture)
{
    if (!texture) return nullptr;
    auto* slot = static_cast<TextureSlot*>(texture->getBackendHandle());
    if (!slot) {
        slot = new TextureSlot;
        slot->path = texture->getFileName();
        texture->setBackendHandle(slot, [](void* h) { delete static_cast<TextureSlot*>(h); });
    }
    for (auto& u : slot->uploads)
        if (u.first == this) return u.second;
    if (slot->failed) return nullptr;
    SDL_Surface* s = loadImageSurface(*texture);
    SDL_Texture* t = s ? SDL_CreateTextureFromSurface(m_renderer, s) : nullptr;
    if (s) SDL_FreeSurface(s);
    if (!t) {
        if (s) engine::log("cannot upload texture %s: %s", slot->path.c_str(), SDL_GetError());
        slot->failed = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    slot->uploads.emplace_back(this, t);
    m_slots.insert(slot);
    return t;
}

void SdlRenderer::drawTextured(SDL_Texture* tex, const Vec2 corners[4], const Vec2 uv[4], const Color4B& color)
{
    SDL_Vertex v[5];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixels(corners[i]);
        v[i].position = SDL_FPoint{p.x, p.y};
        v[i].color = SDL_Color{color.r, color.g, color.b, color.a};
        v[i].tex_coord = SDL_FPoint{uv[i].x, uv[i].y};
    }
    // Upright on screen (no quarter turn, possibly mirrored): a plain copy, which every renderer
    // does fastest (the software one by a blit instead of per-pixel triangles).
    Vec2 px[4];
    for (int i = 0; i < 4; ++i) px[i] = Vec2(v[i].position.x, v[i].position.y);
    if (uprightOnScreen(px, uv)) {
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        const float u0 = std::min(uv[0].x, uv[1].x) * tw, u1 = std::max(uv[0].x, uv[1].x) * tw;
        const float t0 = std::min(uv[0].y, uv[3].y) * th, t1 = std::max(uv[0].y, uv[3].y) * th;
        const SDL_Rect src{static_cast<int>(std::lround(u0)), static_cast<int>(std::lround(t0)),
                           static_cast<int>(std::lround(u1 - u0)), static_cast<int>(std::lround(t1 - t0))};
        const float x0 = std::min(v[0].position.x, v[1].position.x), x1 = std::max(v[0].position.x, v[1].position.x);
        const float y0 = std::min(v[0].position.y, v[3].position.y), y1 = std::max(v[0].position.y, v[3].position.y);
        const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
        if (src.w <= 0 || src.h <= 0 || dst.w <= 0.f || dst.h <= 0.f) return;
        // Mirrored when the picture's left-to-right runs against the screen's, and likewise for up.
        int flip = SDL_FLIP_NONE;
        if ((v[1].position.x > v[0].position.x) != (uv[1].x > uv[0].x)) flip |= SDL_FLIP_HORIZONTAL;
        if ((v[0].position.y > v[3].position.y) != (uv[0].y > uv[3].y)) flip |= SDL_FLIP_VERTICAL;
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        SDL_RenderCopyExF(m_renderer, tex, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // WARNING: SDL's software renderer turns two triangles that form an axis-aligned rectangle
    // into a plain copy, which loses a quarter turn (the picture comes out unrotated, stretched).
    // A quad whose bottom edge is not horizontal on screen is drawn as a fan around its centre,
    // which that shortcut does not recognise.
    if (m_software && std::fabs(v[1].position.y - v[0].position.y) > 0.01f) {
        v[4].position = SDL_FPoint{(v[0].position.x + v[2].position.x) * 0.5f, (v[0].position.y + v[2].position.y) * 0.5f};
        v[4].color = v[0].color;
        v[4].tex_coord = SDL_FPoint{(uv[0].x + uv[2].x) * 0.5f, (uv[0].y + uv[2].y) * 0.5f};
        static const int fan[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
        SDL_RenderGeometry(m_renderer, tex, v, 5, fan, 12);
        return;
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, tex, v, 4, indices, 6);
}

void SdlRenderer::drawQuad(const TextureQuad& q, const AffineTransform& world)
{
    if (q.opacity == 0 || q.quad.size.width == 0.f || q.quad.size.height == 0.f) return;
    SDL_Texture* tex = textureFor(q.texture);
    if (!tex) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    if (tw <= 0 || th <= 0) return;
    Vec2 corners[4], uv[4];
    quadGeometry(q, world, static_cast<float>(tw), static_cast<float>(th), corners, uv);
    if (q.additive) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_ADD);
    drawTextured(tex, corners, uv, Color4B(q.color, q.opacity));
    if (q.additive) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    ++m_quads;
}

void SdlRenderer::drawSolidRect(const Rect& r, const AffineTransform& world, const Color4B& color)
{
    if (color.a == 0) return;
    Vec2 corners[4];
    rectCorners(r, world, corners);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixels(corners[i]);
        v[i].position = SDL_FPoint{p.x, p.y};
        v[i].color = SDL_Color{color.r, color.g, color.b, color.a};
        v[i].tex_coord = SDL_FPoint{0.f, 0.f};
    }
    // Axis-aligned on screen (layers, fades): a plain fill, much faster than triangles in software.
    Vec2 px[4];
    for (int i = 0; i < 4; ++i) px[i] = Vec2(v[i].position.x, v[i].position.y);
    if (uprightOnScreen(px)) {
        const float x0 = std::min(v[0].position.x, v[2].position.x), x1 = std::max(v[0].position.x, v[2].position.x);
        const float y0 = std::min(v[0].position.y, v[2].position.y), y1 = std::max(v[0].position.y, v[2].position.y);
        const SDL_FRect fr{x0, y0, x1 - x0, y1 - y0};
        SDL_SetRenderDrawColor(m_renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(m_renderer, &fr);
        return;
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, nullptr, v, 4, indices, 6);
}

void SdlRenderer::drawText(const TextRun& run, const AffineTransform& world)
{
    if (run.text.empty() || run.opacity == 0) return;
    // Rendered at the size it appears on screen (including the node's own scale), so it stays crisp.
    const TextRaster raster = textRaster(run, world, m_scale);
    const float scale = raster.scale;
    const int px = raster.pixelSize;
    char key[96];
    std::snprintf(key, sizeof key, "%d|%.2f|%.2f|%d|", px, run.fontSize, run.dimensions.width, static_cast<int>(run.hAlign));
    const std::string fullKey = key + run.text;

    auto it = m_texts.find(fullKey);
    if (it == m_texts.end()) {
        TextTexture tt;
        // Lines as the label was measured; drawn at the size they appear on screen.
        TextBitmap bitmap;
        if (TextEngine::getInstance()->renderRun(run, px, bitmap)) {
            if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, bitmap.width, bitmap.height, 32, SDL_PIXELFORMAT_ARGB8888)) {
                // White, with the coverage as alpha (tinted by the colour mod when drawn).
                for (int y = 0; y < bitmap.height; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
                    const uint8_t* a = bitmap.alpha.data() + static_cast<size_t>(y) * bitmap.width;
                    for (int x = 0; x < bitmap.width; ++x) row[x] = (static_cast<uint32_t>(a[x]) << 24) | 0xFFFFFFu;
                }
                tt.texture = SDL_CreateTextureFromSurface(m_renderer, s);
                tt.w = s->w;
                tt.h = s->h;
                SDL_FreeSurface(s);
            }
            if (tt.texture) {
                SDL_SetTextureBlendMode(tt.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(tt.texture, SDL_ScaleModeLinear);
            }
        }
        it = m_texts.emplace(fullKey, tt).first;
    }
    TextTexture& tt = it->second;
    tt.lastUsed = m_frame;
    if (!tt.texture) return;

    // The text's box in node-local points, placed in the run's box by the alignments.
    const float w = static_cast<float>(tt.w) / scale, h = static_cast<float>(tt.h) / scale;
    const Vec2 uv[4] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.f, 0.f}};
    Vec2 corners[4];
    rectCorners(textPlacement(run, w, h), world, corners);
    drawTextured(tt.texture, corners, uv, Color4B(run.color, run.opacity));
    ++m_textsDrawn;
}

} // namespace engine::sdl
