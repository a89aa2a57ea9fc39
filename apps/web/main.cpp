// pellora in the browser: the page's loop and the probe lines of the tests. The game draws on
// WebGL (the GLES2 renderer), takes HTML5 touches and the mouse through the director and types
// through a real <input>; the browser's services are src/platform/web's. The page (index.html)
// mounts the save folder and calls pellora_start.
#include "../BotShared.h"
#include "app/GameApplication.h"
#include "engine/Engine.h"
#include "engine/gles/GlesRenderer.h"
#include "engine/core/Renderer.h"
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kAssetDir[] = "/assets";

// The input element over the field: shown or hidden, its box in the page's CSS pixels and the
// game's font size in CSS pixels.
EM_JS(void, pelloraPlaceInput, (int shown, double x, double y, double w, double h, double fontPx), {
    Module.pelloraPlaceInput(!!shown, x, y, w, h, fontPx);
});
EM_JS(void, pelloraSyncSaves, (), { Module.pelloraSyncSaves(); });
// The canvas's box in the page (CSS pixels, as the events' clientX and clientY count).
EM_JS(void, pelloraCanvasRect, (double* out), {
    var r = Module.canvas.getBoundingClientRect();
    HEAPF64[out >> 3] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
});

// Where the canvas is on the page and how its backing store (device pixels) maps to it.
struct CanvasPlace {
    double left = 0, top = 0;  // CSS pixels of the page
    double sx = 1, sy = 1;     // backing-store pixels per CSS pixel
    int width = 0, height = 0; // the backing store

    static CanvasPlace now()
    {
        CanvasPlace c;
        emscripten_get_canvas_element_size("#canvas", &c.width, &c.height);
        double r[4] = {0, 0, 0, 0};
        pelloraCanvasRect(r);
        c.left = r[0];
        c.top = r[1];
        c.sx = r[2] > 0 ? c.width / r[2] : 1.0;
        c.sy = r[3] > 0 ? c.height / r[3] : 1.0;
        return c;
    }
    // A point of the page (an event's clientX, clientY) in backing-store pixels, top-down.
    engine::Vec2 toCanvas(double clientX, double clientY) const
    {
        return engine::Vec2(static_cast<float>((clientX - left) * sx), static_cast<float>((clientY - top) * sy));
    }
    // A point in design points (bottom-up) in the page's CSS pixels: show-all, letter-boxed.
    void toPage(const engine::Vec2& design, double& x, double& y) const
    {
        engine::Director* d = engine::Director::getInstance();
        const engine::Size frameSize = d->getFrameSize();
        const engine::ShowAllFit fit = engine::fitShowAll(frameSize, d->getWinSize());
        x = left + (fit.viewport.origin.x + design.x * fit.scale) / sx;
        y = top + (frameSize.height - (fit.viewport.origin.y + design.y * fit.scale)) / sy;
    }
    // Design points to CSS pixels.
    double designScale() const
    {
        engine::Director* d = engine::Director::getInstance();
        return engine::fitShowAll(d->getFrameSize(), d->getWinSize()).scale / sx;
    }
};

// Input arrives between frames and is handed to the game at the start of the next one, inside
// the frame's call: the game's code never runs in an event handler, where a request could not
// wait for its answer, nor while a frame waits for one.
std::vector<std::function<void()>> g_pendingInput;

// --- the loop ---------------------------------------------------------------------------------

std::unique_ptr<engine::gles::GlesRenderer> g_renderer;
GameApplication* g_game = nullptr;
double g_lastTime = 0;
double g_startTime = 0;
double g_gameTime = 0;
// The game time as pellora-sim's bot keeps it (a float summed frame by frame), so that the
// page's bot measures its looks to the same frame.
float g_botClock = 0.f;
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

// The input element lies over the edit box that has the keyboard, in the game's font size; it is
// placed again when the box or the canvas moves.
void placeInput(engine::EditBox* box)
{
    static double last[5] = {-1, -1, -1, -1, -1};
    if (!box || !box->getParent()) {
        pelloraPlaceInput(0, 0, 0, 0, 0, 0);
        last[0] = -1;
        return;
    }
    const CanvasPlace place = CanvasPlace::now();
    const engine::Rect r = box->boundingBox();
    double x0, y0, x1, y1;
    place.toPage(box->getParent()->convertToWorldSpace(engine::Vec2(r.getMinX(), r.getMaxY())), x0, y0);
    place.toPage(box->getParent()->convertToWorldSpace(engine::Vec2(r.getMaxX(), r.getMinY())), x1, y1);
    const double font = (box->getLabel() ? box->getLabel()->getFontSize() : 20.f) * place.designScale();
    const double now[5] = {x0, y0, x1 - x0, y1 - y0, font};
    if (std::equal(now, now + 5, last)) return;
    std::copy(now, now + 5, last);
    pelloraPlaceInput(1, now[0], now[1], now[2], now[3], now[4]);
}

void frame(float dt)
{
    updateFrameSize();
    // NOTE: a handler may add input (a touch that opens the keyboard): take the list first.
    std::vector<std::function<void()>> input;
    input.swap(g_pendingInput);
    for (const std::function<void()>& deliver : input) deliver();
    if (engine::EditBox::getAttached()) placeInput(engine::EditBox::getAttached());
    g_gameTime += dt;
    g_botClock += dt;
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


EM_JS(void, pelloraFirstTouch, (), { Module.pelloraFirstTouch(); });

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*)
{
    pelloraFirstTouch();
    const CanvasPlace place = CanvasPlace::now();
    std::vector<int> ids;
    std::vector<float> xs, ys;
    for (int i = 0; i < e->numTouches && i < 32; ++i) {
        if (!e->touches[i].isChanged) continue;
        const engine::Vec2 p = place.toCanvas(e->touches[i].clientX, e->touches[i].clientY);
        ids.push_back(static_cast<int>(e->touches[i].identifier));
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    if (ids.empty()) return EM_TRUE;
    g_pendingInput.push_back([type, ids, xs, ys]() {
        engine::Director* d = engine::Director::getInstance();
        const int n = static_cast<int>(ids.size());
        switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART: d->handleTouchesBegin(n, ids.data(), xs.data(), ys.data()); break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE: d->handleTouchesMove(n, ids.data(), xs.data(), ys.data()); break;
        case EMSCRIPTEN_EVENT_TOUCHEND: d->handleTouchesEnd(n, ids.data(), xs.data(), ys.data()); break;
        default: d->handleTouchesCancel(n, ids.data(), xs.data(), ys.data()); break;
        }
    });
    return EM_TRUE;  // no mouse events are made up from the touch
}

bool g_mouseDown = false;

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*)
{
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) pelloraFirstTouch();
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    // NOTE: the release and the moves are listened for on the window (a drag may leave the
    // canvas), so every position is taken from the page's coordinates, never the target's.
    const engine::Vec2 p = CanvasPlace::now().toCanvas(e->clientX, e->clientY);
    constexpr int id = 0;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        g_mouseDown = true;
        g_pendingInput.push_back([p]() { engine::Director::getInstance()->handleTouchBegin(id, p); });
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE && g_mouseDown) {
        g_pendingInput.push_back([p]() { engine::Director::getInstance()->handleTouchMove(id, p); });
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && g_mouseDown) {
        g_mouseDown = false;
        g_pendingInput.push_back([p]() { engine::Director::getInstance()->handleTouchEnd(id, p); });
    }
    return EM_TRUE;
}

} // namespace

extern "C" {

// Called by the page once the asset pack is loaded and the saves are read from IndexedDB.
// server, advertHost: the ranking server's and the maker's pages' base addresses ("" keeps the
// settings'); seed < 0: the launch time; sendRoundLog: 1 turns the setting on (0 keeps it).
EMSCRIPTEN_KEEPALIVE int pellora_start(const char* server, double seed, int manualSteps, const char* advertHost,
                                       int sendRoundLog)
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
    if (advertHost && *advertHost) Settings::getInstance()->advertHost = advertHost;
    if (sendRoundLog) Settings::getInstance()->sendRoundLog = true;
    GameApplication::PlatformServices services;
    services.makeCommon = []() -> CommonInterface* { return new web::CommonInterface_Web; };
    services.makeInterstitial = []() -> InterstitialInterface* { return new web::InterstitialInterface_Web; };
    GameApplication::SetPlatformServices(services);
    engine::EditBox::setImeHandler([](engine::EditBox* box, bool attached) { placeInput(attached ? box : nullptr); });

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
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onMouse);

    g_lastTime = emscripten_get_now();
    return 0;
}

// One frame of the page's own loop (index.html calls it from requestAnimationFrame, never while
// the last one waits for a request): the time since the last frame, as the browser's clock says.
EMSCRIPTEN_KEEPALIVE void pellora_frame(double now)
{
    double dt = (now - g_lastTime) / 1000.0;
    g_lastTime = now;
    // A tab in the background gets no frames, and a frame that waited for an answer took long:
    // the time away is not played at once.
    if (dt > 0.1) dt = 0.1;
    if (dt < 0) dt = 0;
    frame(static_cast<float>(dt));
}

// Tests step the game in whole frames of 1/60 s, as pellora-sim does.
EMSCRIPTEN_KEEPALIVE void pellora_step(int frames)
{
    for (int i = 0; i < frames; ++i) frame(1.f / 60.f);
}

// Typing into the name field, from the page's <input>.
EMSCRIPTEN_KEEPALIVE void pellora_text(const char* utf8)
{
    const std::string text = utf8 ? utf8 : "";
    g_pendingInput.push_back([text]() { engine::Director::getInstance()->handleTextInput(text.c_str()); });
}
EMSCRIPTEN_KEEPALIVE void pellora_backspace()
{
    g_pendingInput.push_back([]() { engine::Director::getInstance()->handleDeleteBackward(); });
}
EMSCRIPTEN_KEEPALIVE void pellora_text_end()
{
    g_pendingInput.push_back([]() { engine::Director::getInstance()->handleTextInputEnd(); });
}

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
    // Places are the page's CSS pixels (where a click or a touch lands).
    const CanvasPlace place = CanvasPlace::now();
    auto toCss = [&](engine::Node* parent, engine::Node* n, double& x, double& y) {
        place.toPage(parent->convertToWorldSpace(n->boundingBox().center()), x, y);
    };
    char buf[512];
    PlayLayer* play = runningPlayLayer();
    std::string extra;
    auto at = [&](const char* key, engine::Node* n) {
        if (!n || !n->isVisible() || !n->getParent()) return;
        double x, y;
        toCss(n->getParent(), n, x, y);
        char b[96];
        std::snprintf(b, sizeof b, ",\"%s\":[%.1f,%.1f]", key, x, y);
        extra += b;
    };
    if (auto* reg = layerOf<RegisterScene>(scene)) {
        at("field", reg->getChildByTag(RegisterScene::kTagNameField));
        at("entry", reg->getChildByTag(RegisterScene::kTagEntryButton));
        if (engine::Node* field = reg->getChildByTag(RegisterScene::kTagNameField)) {
            const engine::Rect r = field->boundingBox();
            double x0, y0, x1, y1;
            place.toPage(field->getParent()->convertToWorldSpace(engine::Vec2(r.getMinX(), r.getMaxY())), x0, y0);
            place.toPage(field->getParent()->convertToWorldSpace(engine::Vec2(r.getMaxX(), r.getMinY())), x1, y1);
            std::snprintf(buf, sizeof buf, ",\"fieldBox\":[%.1f,%.1f,%.1f,%.1f]", x0, y0, x1 - x0, y1 - y0);
            extra += buf;
        }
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
    std::snprintf(buf, sizeof buf,
                  "{\"scene\":\"%s\",\"t\":%.3f,\"clock\":%.9g,\"transition\":%s,\"settled\":%s,\"rounds\":%ld,"
                  "\"interstitials\":%d",
                  name.c_str(), g_gameTime, static_cast<double>(g_botClock), d->isInTransition() ? "true" : "false",
                  settled ? "true" : "false", g_rounds, web::InterstitialInterface_Web::DisplayCount());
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
