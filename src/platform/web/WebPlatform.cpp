// The browser's platform seams: the installation id, URLs through the page, adverts, Web Audio.
#include "platform/web/WebPlatform.h"

#include <emscripten.h>

#include <memory>

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/CommonDispatcher.h"
#include "platform/IconAdvert.h"
#include "platform/InstallationId.h"
#include "platform/InterstitialDispatcher.h"

namespace {

EM_JS(void, pelloraOpenUrl, (const char* url), { Module.pelloraOpenUrl(UTF8ToString(url)); });
EM_JS(void, pelloraRandomBytes, (unsigned char* out, int n), {
    var a = new Uint8Array(n);
    crypto.getRandomValues(a);
    HEAPU8.set(a, out);
});
EM_JS(void, pelloraAudioCall, (const char* what, const char* path, int id, double value), {
    var name = UTF8ToString(what);
    var call = Module.pelloraAudio && Module.pelloraAudio[name];
    if (call) call(path ? UTF8ToString(path) : "", id, value);
    else out("no sound call " + name);
});

} // namespace

namespace web {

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
    if (url && *url) pelloraOpenUrl(url);
}

void WebAudioBackend::playMusic(const std::string& path, bool loop)
{
    m_playing = true;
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
    WebView::SetFactory([] { return static_cast<WebView*>(new WebViewNone); });
    IconAdvert::SetModule(new IconAdModule);
    engine::setMessageBoxSink([](const std::string& message, const std::string& title) {
        engine::log("message [%s]: %s", title.c_str(), message.c_str());
    });
}

} // namespace web
