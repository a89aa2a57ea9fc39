// pellora in the browser: the page's loop and the probe lines of the tests. The game draws on
// WebGL (the GLES2 renderer), takes HTML5 touches and the mouse through the director and types
// through a real <input>; the browser's services are src/platform/web's. The page (index.html)
// mounts the save folder and calls pellora_start.
#include "../BotShared.h"
#include "app/GameApplication.h"
#include "engine/Engine.h"
#include "engine/gles/GlesRenderer.h"
#include "engine/scene/EditBox.h"
#include "engine/text/TextEngine.h"
#include "platform/Settings.h"
#include "platform/web/WebPlatform.h"
#include "menu/HowtoScene.h"
#include "menu/TitleScene.h"
#include "play/PlayLayer.h"
#include "ranking/InformationScene.h"
#include "ranking/RegisterScene.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kAssetDir[] = "/assets";

EM_JS(void, pelloraShowInput, (int shown), { Module.pelloraShowInput(!!shown); });
EM_JS(void, pelloraSyncSaves, (), { Module.pelloraSyncSaves(); });

// --- the loop ---------------------------------------------------------------------------------

std::unique_ptr<engine::gles::GlesRenderer> g_renderer;
GameApplication* g_game = nullptr;
double g_lastTime = 0;
double g_startTime = 0;
double g_gameTime = 0;
bool g_manualSteps = false;
bool g_firstFrameReported = false;
int g_framesSinceSync = 0;
long g_rounds = 0;
bool g_roundReported = false;

engine::Node* findByClass(engine::Node* node, const char* name)
{
    if (!node) return nullptr;
    if (std::strcmp(node->className(), name) == 0) return node;
    for (const engine::Ptr<engine::Node>& c : node->getChildren())
        if (engine::Node* found = findByClass(c.get(), name)) return found;
    return nullptr;
}

using bot::findTag;
using bot::layerOf;
using bot::printLine;
using bot::settledTree;

PlayLayer* runningPlayLayer()
{
    engine::Director* d = engine::Director::getInstance();
    return dynamic_cast<PlayLayer*>(findByClass(d->getRunningScene(), "PlayLayer"));
}

// The round's line, as pellora-sim prints it.
void reportRounds()
{
    PlayLayer* play = runningPlayLayer();
    if (!play) return;
    if (play->IsRoundInPlay()) g_roundReported = false;
    if (!play->IsAwaitingResultButtons() || g_roundReported) return;
    g_roundReported = true;
    ++g_rounds;
    printLine(bot::roundLine(g_rounds, play));
}

void updateFrameSize()
{
    int w = 0, h = 0;
    emscripten_get_canvas_element_size("#canvas", &w, &h);
    engine::Director* d = engine::Director::getInstance();
    const engine::Size size = d->getFrameSize();
    if (static_cast<int>(size.width) != w || static_cast<int>(size.height) != h) {
        d->setFrameSize(static_cast<float>(w), static_cast<float>(h));
        if (g_renderer) g_renderer->setSurfaceSize(w, h);
    }
}

void frame(float dt)
{
    updateFrameSize();
    g_gameTime += dt;
    engine::Director::getInstance()->mainLoop(dt);
    reportRounds();
    if (!g_firstFrameReported) {
        g_firstFrameReported = true;
        // Since the game started, and since the page began to load (performance.now's origin).
        char buf[128];
        const double now = emscripten_get_now();
        std::snprintf(buf, sizeof buf, "{\"firstFrameMs\":%.1f,\"sincePageLoadMs\":%.1f}", now - g_startTime, now);
        printLine(buf);
    }
    // Saves reach IndexedDB within half a second of being written (IDBFS copies only what changed).
    if (++g_framesSinceSync >= 30) {
        g_framesSinceSync = 0;
        pelloraSyncSaves();
    }
}

EM_BOOL animationFrame(double now, void*)
{
    double dt = (now - g_lastTime) / 1000.0;
    g_lastTime = now;
    // A tab in the background gets no frames; the time it was away is not played at once.
    if (dt > 0.1) dt = 0.1;
    if (dt < 0) dt = 0;
    frame(static_cast<float>(dt));
    return EM_TRUE;
}

// Touches and the mouse, in canvas pixels (the backing store, which may be denser than CSS).
void canvasScale(float& sx, float& sy)
{
    int w = 0, h = 0;
    emscripten_get_canvas_element_size("#canvas", &w, &h);
    double cw = 0, ch = 0;
    emscripten_get_element_css_size("#canvas", &cw, &ch);
    sx = cw > 0 ? static_cast<float>(w / cw) : 1.f;
    sy = ch > 0 ? static_cast<float>(h / ch) : 1.f;
}

EM_JS(void, pelloraFirstTouch, (), { Module.pelloraFirstTouch(); });

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*)
{
    pelloraFirstTouch();
    float sx, sy;
    canvasScale(sx, sy);
    int ids[32];
    float xs[32], ys[32];
    int n = 0;
    for (int i = 0; i < e->numTouches && n < 32; ++i) {
        if (!e->touches[i].isChanged) continue;
        ids[n] = static_cast<int>(e->touches[i].identifier);
        xs[n] = static_cast<float>(e->touches[i].targetX) * sx;
        ys[n] = static_cast<float>(e->touches[i].targetY) * sy;
        ++n;
    }
    if (n == 0) return EM_TRUE;
    engine::Director* d = engine::Director::getInstance();
    switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHSTART: d->handleTouchesBegin(n, ids, xs, ys); break;
    case EMSCRIPTEN_EVENT_TOUCHMOVE: d->handleTouchesMove(n, ids, xs, ys); break;
    case EMSCRIPTEN_EVENT_TOUCHEND: d->handleTouchesEnd(n, ids, xs, ys); break;
    default: d->handleTouchesCancel(n, ids, xs, ys); break;
    }
    return EM_TRUE;  // no mouse events are made up from the touch
}

bool g_mouseDown = false;

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*)
{
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) pelloraFirstTouch();
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    float sx, sy;
    canvasScale(sx, sy);
    const engine::Vec2 p(static_cast<float>(e->targetX) * sx, static_cast<float>(e->targetY) * sy);
    engine::Director* d = engine::Director::getInstance();
    const int id = 0;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        g_mouseDown = true;
        d->handleTouchBegin(id, p);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && g_mouseDown) {
        d->handleTouchMove(id, p);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && g_mouseDown) {
        g_mouseDown = false;
        d->handleTouchEnd(id, p);
    }
    return EM_TRUE;
}

} // namespace

extern "C" {

// Called by the page once the asset pack is loaded and the saves are read from IndexedDB.
// server: the ranking server's base address ("" keeps the settings'); seed < 0: the launch time.
EMSCRIPTEN_KEEPALIVE int pellora_start(const char* server, double seed, int manualSteps)
{
    g_startTime = emscripten_get_now();
    g_manualSteps = manualSteps != 0;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(kAssetDir);

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_TRUE;  // the page's screenshots read what was drawn last
    attrs.majorVersion = 1;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    if (gl <= 0 || emscripten_webgl_make_context_current(gl) != EMSCRIPTEN_RESULT_SUCCESS) {
        printLine("{\"error\":\"no WebGL context\"}");
        return 1;
    }
    g_renderer = std::make_unique<engine::gles::GlesRenderer>();
    if (!g_renderer->isValid()) {
        printLine("{\"error\":\"the GLES2 renderer did not start on WebGL\"}");
        return 1;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(g_renderer.get());
    engine::TextEngine::getInstance();
    updateFrameSize();

    web::InstallWebPlatform();
    Settings::getInstance()->LoadFile(Settings::kFileName);
    if (server && *server) Settings::getInstance()->rankingServer = server;
    GameApplication::PlatformServices services;
    services.makeCommon = []() -> CommonInterface* { return new web::CommonInterface_Web; };
    services.makeInterstitial = []() -> InterstitialInterface* { return new web::InterstitialInterface_Web; };
    GameApplication::SetPlatformServices(services);
    engine::EditBox::setImeHandler([](engine::EditBox*, bool attached) { pelloraShowInput(attached ? 1 : 0); });

    // Each screen as it becomes the running one, named as pellora-sim names it.
    director->setSceneChangeHook([](engine::Scene* scene) {
        if (!scene || scene->isTransition()) return;
        char buf[128];
        std::snprintf(buf, sizeof buf, "{\"scene\":\"%s\",\"t\":%.2f}", scene->className(), g_gameTime);
        printLine(buf);
    });

    g_game = new GameApplication;
    g_game->applicationDidFinishLaunching();
    if (seed >= 0) srand48(static_cast<long>(seed));

    emscripten_set_touchstart_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchend_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback("#canvas", nullptr, EM_TRUE, onTouch);
    emscripten_set_mousedown_callback("#canvas", nullptr, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback("#canvas", nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onMouse);

    if (!g_manualSteps) {
        g_lastTime = emscripten_get_now();
        emscripten_request_animation_frame_loop(animationFrame, nullptr);
    }
    return 0;
}

// Tests step the game in whole frames of 1/60 s, as pellora-sim does.
EMSCRIPTEN_KEEPALIVE void pellora_step(int frames)
{
    for (int i = 0; i < frames; ++i) frame(1.f / 60.f);
}

// Typing into the name field, from the page's <input>.
EMSCRIPTEN_KEEPALIVE void pellora_text(const char* utf8) { engine::Director::getInstance()->handleTextInput(utf8); }
EMSCRIPTEN_KEEPALIVE void pellora_backspace() { engine::Director::getInstance()->handleDeleteBackward(); }
EMSCRIPTEN_KEEPALIVE void pellora_text_end() { engine::Director::getInstance()->handleTextInputEnd(); }

// What the round looks like to a player, for tests: the scene, whether the hit button is live
// and where it is (CSS pixels of the canvas), whether the mosquito sucks and for how long, and
// whether the result's or the trophy pop-up's buttons wait for a touch.
EMSCRIPTEN_KEEPALIVE const char* pellora_probe()
{
    static std::string out;
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = d->getRunningScene();
    std::string name = "none";
    if (scene) name = scene->className();
    float sx, sy;
    canvasScale(sx, sy);
    const engine::Size frameSize = d->getFrameSize();
    const engine::Size design = d->getWinSize();
    // Design points to CSS pixels: show-all, letter-boxed.
    const float scale = std::min(frameSize.width / design.width, frameSize.height / design.height);
    const float ox = (frameSize.width - design.width * scale) / 2.f;
    const float oy = (frameSize.height - design.height * scale) / 2.f;
    auto toCss = [&](engine::Node* parent, engine::Node* n, float& x, float& y) {
        const engine::Vec2 w = parent->convertToWorldSpace(n->boundingBox().center());
        x = (ox + w.x * scale) / sx;
        y = (frameSize.height - (oy + w.y * scale)) / sy;
    };
    char buf[512];
    PlayLayer* play = runningPlayLayer();
    std::string extra;
    auto at = [&](const char* key, engine::Node* n) {
        if (!n || !n->isVisible() || !n->getParent()) return;
        float x, y;
        toCss(n->getParent(), n, x, y);
        char b[96];
        std::snprintf(b, sizeof b, ",\"%s\":[%.1f,%.1f]", key, x, y);
        extra += b;
    };
    if (auto* reg = layerOf<RegisterScene>(scene)) {
        at("field", reg->getChildByTag(RegisterScene::kTagNameField));
        at("entry", reg->getChildByTag(RegisterScene::kTagEntryButton));
        auto* box = dynamic_cast<engine::EditBox*>(reg->getChildByTag(RegisterScene::kTagNameField));
        std::snprintf(buf, sizeof buf, ",\"waiting\":%s,\"typed\":%zu",
                      reg->getState() == RegisterScene::kStateWaiting ? "true" : "false", box ? box->getText().size() : 0);
        extra += buf;
    }
    if (auto* howto = layerOf<HowtoScene>(scene)) {
        const HowtoScene::PageState page = howto->getPageState();
        extra += (page == HowtoScene::kPageFirst || page == HowtoScene::kPageSecond) ? ",\"page\":true" : ",\"page\":false";
    }
    if (auto* info = layerOf<InformationScene>(scene)) {
        at("next", findTag(info, InformationScene::kTagNextButton));
        extra += info->getSoundState() == InformationScene::kSoundPlayed ? ",\"live\":true" : ",\"live\":false";
    }
    if (auto* title = layerOf<TitleScene>(scene)) {
        at("start", title->getChildByTag(TitleScene::kTagStart));
        if (title->getState() == TitleScene::kStateReviewWait) at("reviewNo", title->getChildByTag(TitleScene::kTagReviewNo));
        if (title->getState() == TitleScene::kStateAdvertWait)
            at("advertClose", title->getChildByTag(TitleScene::kTagAdvertClose));
        std::snprintf(buf, sizeof buf, ",\"menu\":%s,\"menuLive\":%s,\"titleState\":%d",
                      title->IsMenuShown() ? "true" : "false", title->isMenuTouchEnabled() ? "true" : "false",
                      static_cast<int>(title->getState()));
        extra += buf;
    }
    if (play) {
        at("hit", play->getChildByTag(PlayLayer::kTagHitButton));
        at("retry", play->getChildByTag(PlayLayer::kTagRetryButton));
        at("title", play->getChildByTag(PlayLayer::kTagTitleButton));
        at("ok", play->getChildByTag(PlayLayer::kTagTrophyOk));
        std::snprintf(buf, sizeof buf,
                      ",\"judging\":%s,\"sucking\":%s,\"timer\":%.4f,\"mosquito\":%d,\"result\":%s,\"trophyOk\":%s",
                      play->IsJudgingSlaps() ? "true" : "false", play->IsSucking() ? "true" : "false",
                      play->getPhaseTimer(), play->getMosquitoIndex(), play->IsAwaitingResultButtons() ? "true" : "false",
                      play->IsAwaitingTrophyOk() ? "true" : "false");
        extra += buf;
    }
    const bool settled = scene && settledTree(scene, d->getActionManager());
    std::snprintf(buf, sizeof buf, "{\"scene\":\"%s\",\"t\":%.3f,\"transition\":%s,\"settled\":%s,\"rounds\":%ld",
                  name.c_str(), g_gameTime, d->isInTransition() ? "true" : "false", settled ? "true" : "false", g_rounds);
    out = buf + extra + "}";
    return out.c_str();
}

} // extern "C"

int main()
{
    // The page starts the game (pellora_start) once the saves are read; the runtime stays.
    emscripten_exit_with_live_runtime();
    return 0;
}
