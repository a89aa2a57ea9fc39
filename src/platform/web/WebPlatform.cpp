// The browser's platform seams: the installation id, URLs through the page, adverts and their
// stand-ins, Web Audio.
#include "platform/web/WebPlatform.h"

#include <emscripten.h>

#include <memory>

#include "engine/core/Director.h"
#include "engine/scene/Node.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/CommonDispatcher.h"
#include "platform/IconAdvert.h"
#include "platform/InstallationId.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/StandIns.h"

namespace {

// Connects the platform seams to the browser page: the EM_JS functions cross into JavaScript, and
// the classes below call them. A web view starts a fetch, keeps the index of its entry in
// Module.pelloraPages and learns the outcome by polling, since the page does not call back into
// C++. The Poll that first sees the load ended copies the text over and takes the title from it.
// InstallWebPlatform sets the writable folder and then puts each implementation in place.
EM_JS(void, pelloraOpenUrl, (const char* url), { Module.pelloraOpenUrl(UTF8ToString(url)); });
// The bytes are made in an array of their own and then copied into the program's memory at `out`,
// which must have room for n. The browser's generator throws when asked for more than 65536 at
// once.
EM_JS(void, pelloraRandomBytes, (unsigned char* out, int n), {
    var a = new Uint8Array(n);
    crypto.getRandomValues(a);
    HEAPU8.set(a, out);
});
// Handlers all get the same three arguments, path, id and value, whether they use them or not. A
// page without the handler gets a log line and the sound is skipped.
EM_JS(void, pelloraAudioCall, (const char* what, const char* path, int id, double value), {
    var name = UTF8ToString(what);
    var call = Module.pelloraAudio && Module.pelloraAudio[name];
    if (call) call(path ? UTF8ToString(path) : "", id, value);
    else out("no sound call " + name);
});

// Fetches of the advert page: each a Module.pelloraPages entry the frames poll (0 running,
// 1 failed, 2 answered 2xx); the first 64 KiB of its text are kept (enough for its title).
EM_JS(int, pelloraPageFetch, (const char* url), {
    var pages = Module.pelloraPages || (Module.pelloraPages = []);
    var page = { state: 0, text: '' };
    pages.push(page);
    var abort = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = setTimeout(function () { if (abort) abort.abort(); }, 10000);
    try {
        // A refused redirect, a status outside 2xx, a network error and the 10 s abort all reach
        // the one catch and become state 1. The last then runs after success and failure alike and
        // stops the timer.
        fetch(UTF8ToString(url), { signal: abort ? abort.signal : undefined, redirect: 'error', credentials: 'omit' })
            .then(function (r) { if (!r.ok) throw new Error('status ' + r.status); return r.text(); })
            .then(function (t) { page.text = t.slice(0, 65536); page.state = 2; })
            .catch(function (e) { out('advert page: ' + e); page.state = 1; })
            .then(function () { clearTimeout(timer); });
    } catch (e) {
        out('advert page: ' + e);
        // Reached when the fetch call itself throws; without this the entry would stay at 0 and be
        // polled for good.
        page.state = 1;
    }
    return pages.length - 1;
});
EM_JS(int, pelloraPageState, (int id), { return Module.pelloraPages[id].state; });
// Counts UTF-8 bytes without the closing zero, so the caller adds one: a single kana gives 3 and
// needs a buffer of 4.
EM_JS(int, pelloraPageLength, (int id), { return lengthBytesUTF8(Module.pelloraPages[id].text); });
// Hands the text over once and frees it. The emptied entry stays in the list, so the indices of
// other loads remain valid.
EM_JS(void, pelloraPageText, (int id, char* out, int size), {
    var page = Module.pelloraPages[id];
    stringToUTF8(page.text, out, size);
    page.text = '';
});

} // namespace

namespace web {

WebViewWeb::~WebViewWeb()
{
    destroy();
}

void WebViewWeb::loadUrl(const char* url)
{
    m_url = url ? url : "";
    m_title.clear();
    m_finished = false;
    m_success = false;
    // Each load gets a fresh entry. Overwriting the index means that an earlier fetch still
    // running can no longer affect this view.
    m_load = pelloraPageFetch(m_url.c_str());
}

// Moves a finished fetch into the members, at most once per load; before the first load and after
// the end it returns at once. It runs when the view is asked for its state or its visibility is
// set.
void WebViewWeb::Poll()
{
    if (m_finished || m_load < 0) return;
    const int state = pelloraPageState(m_load);
    if (state == 0) return;
    m_finished = true;
    m_success = state == 2;
    if (m_success) {
        // One byte more than the text, for the zero that stringToUTF8 writes; the resize below
        // cuts it off again. A text of 5 bytes uses a buffer of 6.
        std::string text(static_cast<size_t>(pelloraPageLength(m_load)) + 1, '\0');
        pelloraPageText(m_load, &text[0], static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        m_title = standin::PageTitle(text);
    }
    if (m_visible) UpdateStandIn();
}

bool WebViewWeb::isLoadFinish()
{
    Poll();
    return m_finished;
}

bool WebViewWeb::isLoadSuccess()
{
    Poll();
    return m_finished && m_success;
}

void WebViewWeb::setVisibility(bool shown)
{
    m_visible = shown;
    Poll();
    UpdateStandIn();
}

void WebViewWeb::setRect(int x, int y, int width, int height)
{
    m_rect[0] = x;
    m_rect[1] = y;
    m_rect[2] = width;
    m_rect[3] = height;
    if (m_visible) UpdateStandIn();
}

void WebViewWeb::destroy()
{
    // Cleared first, so that UpdateStandIn removes the overlay and puts up no new one. The fetch
    // is left to run out by itself.
    m_visible = false;
    UpdateStandIn();
}

void WebViewWeb::UpdateStandIn()
{
    engine::Director* d = engine::Director::getInstance();
    if (m_standIn) {
        // m_standIn is a plain pointer that relies on the overlay list to keep the node alive, so
        // it is cleared as soon as the node is taken out.
        d->removeOverlay(m_standIn);
        m_standIn = nullptr;
    }
    if (!m_visible || m_rect[2] <= 0 || m_rect[3] <= 0) return;
    engine::Ptr<engine::Node> standIn = standin::MakeWebPageStandIn(
        standin::FrameRectToDesign(m_rect[0], m_rect[1], m_rect[2], m_rect[3]), m_finished ? m_title : std::string(), m_url);
    if (!standIn) return;
    m_standIn = standIn.get();
    d->addOverlay(standIn);
}

// Needs its closing slash, as file names are appended directly: the id file becomes
// "/save/joyvane_uuid".
const char kSaveDir[] = "/save/";

std::string InstallationUUID()
{
    return LoadOrCreateInstallationId(std::string(kSaveDir) + "joyvane_uuid", [](unsigned char* out, size_t count) {
        pelloraRandomBytes(out, static_cast<int>(count));
    });
}

void WebBackend::openURL(const char* url)
{
    if (url) pelloraOpenUrl(url);
}

void CommonInterface_Web::UrlOpen(const char* url)
{
    engine::log("open url: %s", url ? url : "");
    // Null and empty addresses are logged but do not reach the page.
    if (url && *url) pelloraOpenUrl(url);
}

void CommonInterface_Web::NoPageToOpen()
{
    standin::ShowNotice("開くページがありません\n（settings.plist にホストが設定されていません）");
}

void WebAudioBackend::playMusic(const std::string& path, bool loop)
{
    // The sound calls return nothing from the page, so the playing state is kept on this side.
    m_playing = true;
    // Music has no id, so the loop flag travels in the id argument; playEffect needs that one for
    // its id and sends the flag as the value.
    call("playMusic", path, loop ? 1 : 0);
}

void WebAudioBackend::stopMusic()
{
    m_playing = false;
    call("stopMusic");
}

void WebAudioBackend::playEffect(unsigned id, const std::string& path, bool loop)
{
    call("playEffect", path, static_cast<int>(id), loop ? 1 : 0);
}

void WebAudioBackend::call(const char* what, const std::string& path, int id, double value)
{
    pelloraAudioCall(what, path.c_str(), id, value);
}

void InstallWebPlatform()
{
    engine::FileUtils::getInstance()->setWritablePath(kSaveDir);
    engine::SimpleAudioEngine::getInstance()->setBackend(std::make_unique<WebAudioBackend>());
    OFJNIFunctions::SetBackend(new WebBackend);
    CommonDispatcher::getInstance()->SetInterface(new CommonInterface_Web);
    InterstitialDispatcher::getInstance()->SetInterface(new InterstitialInterface_Web);
    WebView::SetFactory([] { return static_cast<WebView*>(new WebViewWeb); });
    IconAdvert::SetModule(new IconAdModule);
    // A message box becomes a log line here, with nothing shown on the page.
    engine::setMessageBoxSink([](const std::string& message, const std::string& title) {
        engine::log("message [%s]: %s", title.c_str(), message.c_str());
    });
}

} // namespace web
