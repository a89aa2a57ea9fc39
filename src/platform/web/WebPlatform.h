// The browser's implementations of the platform seams, and the one call that installs them all.
#pragma once

#include <string>

#include "engine/audio/SimpleAudioEngine.h"
#include "platform/CommonInterface.h"
#include "platform/InterstitialInterface.h"
#include "platform/OFJNIFunctions.h"
#include "platform/WebView.h"

namespace web {

// Where the page mounts the IndexedDB folder of the saves (index.html mounts it before start).
extern const char kSaveDir[];

// Installs every browser implementation: the backend of OFJNIFunctions, the URL and interstitial
// services, the web-view factory, the icon-advert module, Web Audio, and the message-box sink.
// The save folder becomes the writable directory.
void InstallWebPlatform();

// The identifier of this installation, kept in "joyvane_uuid" beside the saves.
std::string InstallationUUID();

class WebBackend : public OFJNIBackend {
public:
    void openURL(const char* url) override;
    std::string joyvaneUUID() override { return InstallationUUID(); }
};

class CommonInterface_Web : public CommonInterface {
public:
    void UrlOpen(const char* url) override;
};

// No advert network on the web: an advert is ready at once and closed as soon as it is shown.
class InterstitialInterface_Web : public InterstitialInterface {
public:
    void Load() override { m_loaded = true; }
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return m_loaded; }
    void Display() override {}
    bool IsClose() override { return true; }

private:
    bool m_loaded = false;
};

// The maker's page is not embedded in the page: every load ends at once, unsuccessfully, so
// the title shows what it shows when the page cannot be had.
class WebViewNone : public WebView {
public:
    void loadUrl(const char*) override {}
    void setVisibility(bool) override {}
    void setRect(int, int, int, int) override {}
    bool isLoadFinish() override { return true; }
    bool isLoadSuccess() override { return false; }
    void destroy() override {}
};

// Sound through Web Audio (index.html's Module.pelloraAudio): files are decoded from the
// preloaded pack; nothing sounds before the first touch, when the browser allows it.
class WebAudioBackend : public engine::AudioBackend {
public:
    void preloadMusic(const std::string& path) override { call("load", path); }
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override { call("pauseMusic"); }
    void resumeMusic() override { call("resumeMusic"); }
    bool isMusicPlaying() const override { return m_playing; }
    void setMusicVolume(float volume) override { call("musicVolume", std::string(), 0, volume); }
    void preloadEffect(const std::string& path) override { call("load", path); }
    void unloadEffect(const std::string&) override {}
    void playEffect(unsigned id, const std::string& path, bool loop) override;
    void stopEffect(unsigned id) override { call("stopEffect", std::string(), static_cast<int>(id)); }
    void pauseEffect(unsigned id) override { call("stopEffect", std::string(), static_cast<int>(id)); }
    void resumeEffect(unsigned) override {}
    void pauseAllEffects() override { call("stopAllEffects"); }
    void resumeAllEffects() override {}
    void stopAllEffects() override { call("stopAllEffects"); }
    void setEffectsVolume(float volume) override { call("effectsVolume", std::string(), 0, volume); }

private:
    static void call(const char* what, const std::string& path = std::string(), int id = 0, double value = 0);
    bool m_playing = false;
};

} // namespace web
