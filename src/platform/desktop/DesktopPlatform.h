// Desktop implementations of the platform seams, and the one call that installs them all.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/CommonInterface.h"
#include "platform/IconAdvert.h"
#include "platform/InterstitialInterface.h"
#include "platform/StandIns.h"
#include "platform/OFJNIFunctions.h"
#include "platform/WebView.h"

namespace engine {
class Node;
}

namespace desktop {

// Installs every desktop implementation: the platform backend of OFJNIFunctions, the URL and
// interstitial services, the web-view factory and the icon-advert module. A non-empty
// `dataDir` becomes the writable directory (created when missing).
void InstallPlatform(const std::string& dataDir = std::string());

// The identifier of this installation: read from "joyvane_uuid" in the writable directory,
// or made once from /dev/urandom and written there (LoadOrCreateInstallationId).
std::string InstallationUUID();

class DesktopBackend : public OFJNIBackend {
public:
    void openURL(const char* url) override;
    std::string joyvaneUUID() override { return InstallationUUID(); }
};

// Opening a URL on the desktop writes one log line naming it and shows a notice; nothing is launched.
class CommonInterface_Desktop : public CommonInterface {
public:
    void UrlOpen(const char* url) override;
    // A notice that there is no page (its host is not set in the settings file).
    void NoPageToOpen() override;
};

// The interstitial: the stand-in one the browser has too.
using InterstitialInterface_Desktop = standin::Interstitial;

// Fetches the page with libcurl on a worker thread (http and https only, 10 s, no redirects);
// the load is finished when the transfer ends and successful when it answered 2xx. While shown,
// a stand-in with the page's title and address is drawn in its rectangle.
class DesktopWebView : public WebView {
public:
    ~DesktopWebView() override;
    void loadUrl(const char* url) override;
    void setVisibility(bool shown) override;
    void setRect(int x, int y, int width, int height) override;
    bool isLoadFinish() override { return m_finished.load(); }
    bool isLoadSuccess() override { return m_finished.load() && m_success.load(); }
    void destroy() override;

    bool IsVisible() const { return m_visible; }
    void GetRect(int& x, int& y, int& width, int& height) const;
    // Blocks until the running load has ended (tests).
    void WaitForLoad();

private:
    void Join();
    // Puts the stand-in up, moves it or takes it down, as visibility and rectangle say.
    void UpdateStandIn();
    std::thread m_worker;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_success{false};
    bool m_visible = false;
    int m_rect[4] = {0, 0, 0, 0};
    std::string m_url;
    std::string m_title;  // written by the worker before m_finished
    engine::Node* m_standIn = nullptr;  // held by the director's overlays
};

// Shows nothing; hands out ids from 1 on and keeps what it was told.
class DesktopIconAdModule : public IconAdModule {
public:
    void registerSpotInline(const std::string& publisherId, const std::string& mediaId,
                            const std::string& spotId) override;
    int show(const std::string& spotId, int adType, int alignPosition, int valignPosition, int iconCount) override;
    void setVisibility(int adViewId, bool shown) override;
    void stopAll() override { m_stopped = true; }
    void startAll() override { m_stopped = false; }

    bool IsRegistered(const std::string& spotId) const;
    bool IsVisible(int adViewId) const;
    bool IsStopped() const { return m_stopped; }

private:
    std::vector<std::string> m_spots;
    std::vector<bool> m_visible;  // by id - 1
    bool m_stopped = false;
};

} // namespace desktop
