// Desktop implementations of the platform seams: identifier file, URL log, adverts, web view.
#include "platform/desktop/DesktopPlatform.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include <curl/curl.h>
#include <sys/stat.h>

#include "engine/core/Director.h"
#include "engine/scene/Node.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "platform/CommonDispatcher.h"
#include "platform/InstallationId.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/StandIns.h"

namespace desktop {

using standin::FrameRectToDesign;
using standin::MakeWebPageStandIn;
using standin::PageTitle;
using standin::ShownAddress;
using standin::ShowNotice;

namespace {

const char* const kUUIDFile = "joyvane_uuid";

// The desktop's source of an id's random bytes.
void UrandomBytes(unsigned char* out, size_t count)
{
    bool filled = false;
    if (FILE* f = std::fopen("/dev/urandom", "rb")) {
        filled = std::fread(out, 1, count, f) == count;
        std::fclose(f);
    }
    // A missing device file or a short read both land here, and the whole buffer is filled again
    // from its start, so no half-filled id gets out.
    if (!filled) {
        std::random_device device;
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(device());
    }
}

// Keeps the first 64 KiB of the page (enough for its title) and reads the rest away.
size_t KeepPageStart(void* data, size_t size, size_t count, void* user)
{
    auto* page = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (page->size() < 65536) page->append(static_cast<const char*>(data), std::min(n, 65536 - page->size()));
    // The full count is returned even when bytes were dropped, because libcurl takes a smaller one
    // for a write error and ends the transfer. With 65000 bytes held and 16384 arriving, 536 are
    // appended and 16384 reported.
    return n;
}


} // namespace

std::string InstallationUUID()
{
    // NOTE: made once per installation and kept, so that the ranking account survives restarts
    // even before the score book holds the identifier.
    static std::string cached;
    static std::string cachedPath;
    std::string path = engine::FileUtils::getInstance()->getWritablePath() + kUUIDFile;
    // The cached id counts only for the path it came from: once the writable path changes, the id
    // of the new folder is loaded. An empty id is not taken as cached, so the next call tries
    // again.
    if (!cached.empty() && cachedPath == path) return cached;

    // NOTE: read with the path as it is; FileUtils would resolve a relative one against the assets.
    const std::string stored = LoadOrCreateInstallationId(path, UrandomBytes);
    cached = stored;
    cachedPath = path;
    return cached;
}

void DesktopBackend::openURL(const char* url)
{
    engine::log("open url: %s", url ? url : "");
}

void CommonInterface_Desktop::UrlOpen(const char* url)
{
    engine::log("open url: %s", url ? url : "");
    ShowNotice(std::string("このページを開きます（ログに記録）\n") + ShownAddress(url ? url : ""));
}

void CommonInterface_Desktop::NoPageToOpen()
{
    ShowNotice("開くページがありません\n（settings.plist にホストが設定されていません）");
}

DesktopWebView::~DesktopWebView()
{
    // The worker writes to this object's members, so it must have ended before they go; destroying
    // a joinable std::thread would also terminate the program.
    Join();
    m_visible = false;
    UpdateStandIn();
}

void DesktopWebView::setVisibility(bool shown)
{
    m_visible = shown;
    UpdateStandIn();
}

// Drops the old node and builds a new one on each call, because address, title and rectangle are
// given to it when it is made. A hidden view or an empty rectangle stops after the removal.
void DesktopWebView::UpdateStandIn()
{
    engine::Director* d = engine::Director::getInstance();
    if (m_standIn) {
        d->removeOverlay(m_standIn);
        m_standIn = nullptr;
    }
    if (!m_visible || m_rect[2] <= 0 || m_rect[3] <= 0) return;
    // The title belongs to the worker until m_finished is true; before that an empty one is passed
    // and m_title is not touched.
    const std::string title = m_finished.load() ? m_title : std::string();
    engine::Ptr<engine::Node> standIn =
        MakeWebPageStandIn(FrameRectToDesign(m_rect[0], m_rect[1], m_rect[2], m_rect[3]), title, m_url);
    if (!standIn) return;
    m_standIn = standIn.get();
    d->addOverlay(standIn);
}

void DesktopWebView::Join()
{
    if (m_worker.joinable()) m_worker.join();
}

void DesktopWebView::WaitForLoad()
{
    Join();
}

void DesktopWebView::loadUrl(const char* url)
{
    // Waits for the previous load, up to its 10 s limit. Only then can the flags and title be
    // reset without racing the old worker, and m_worker be assigned: assigning over a joinable
    // thread terminates the program.
    Join();
    m_finished = false;
    m_success = false;
    std::string address = url ? url : "";
    m_url = address;
    m_title.clear();
    m_worker = std::thread([this, address] {
        bool ok = false;
        std::string page;
        if (CURL* curl = curl_easy_init()) {
            curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepPageStart);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
            // Keeps libcurl from using signals for its timeouts, which would not suit a transfer
            // running off the main thread.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            // A redirect is an ordinary answer here: a 302 falls outside 200 to 299, so the load
            // ends as failed.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
            long status = 0;
            if (curl_easy_perform(curl) == CURLE_OK) {
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                ok = status >= 200 && status < 300;
            }
            curl_easy_cleanup(curl);
        }
        if (ok) m_title = PageTitle(page);
        m_success = ok;
        // Stored last: whoever sees m_finished true also sees the final m_title and m_success.
        m_finished = true;
    });
}

void DesktopWebView::setRect(int x, int y, int width, int height)
{
    m_rect[0] = x;
    m_rect[1] = y;
    m_rect[2] = width;
    m_rect[3] = height;
    // A hidden view just remembers its rectangle; setVisibility(true) draws with it later.
    if (m_visible) UpdateStandIn();
}

void DesktopWebView::GetRect(int& x, int& y, int& width, int& height) const
{
    x = m_rect[0];
    y = m_rect[1];
    width = m_rect[2];
    height = m_rect[3];
}

void DesktopWebView::destroy()
{
    m_visible = false;
    // Blocks until a running transfer has ended.
    Join();
    UpdateStandIn();
}

void DesktopIconAdModule::registerSpotInline(const std::string&, const std::string&, const std::string& spotId)
{
    if (!IsRegistered(spotId)) m_spots.push_back(spotId);
}

int DesktopIconAdModule::show(const std::string& spotId, int, int, int, int)
{
    if (!IsRegistered(spotId)) return 0;
    // Each call takes a new slot, even for a spot shown before, and the id is the count after the
    // push: the third call returns 3 and owns m_visible[2]. An unregistered spot gets 0, which
    // setVisibility ignores.
    m_visible.push_back(true);
    return static_cast<int>(m_visible.size());
}

void DesktopIconAdModule::setVisibility(int adViewId, bool shown)
{
    if (adViewId >= 1 && adViewId <= static_cast<int>(m_visible.size())) m_visible[adViewId - 1] = shown;
}

bool DesktopIconAdModule::IsRegistered(const std::string& spotId) const
{
    for (const std::string& s : m_spots) {
        if (s == spotId) return true;
    }
    return false;
}

bool DesktopIconAdModule::IsVisible(int adViewId) const
{
    // Stopping hides every advert without touching its own flag, so startAll brings back just
    // those that were visible.
    return adViewId >= 1 && adViewId <= static_cast<int>(m_visible.size()) && m_visible[adViewId - 1] && !m_stopped;
}

void InstallPlatform(const std::string& dataDir)
{
    if (!dataDir.empty()) {
        std::string dir = dataDir;
        // The closing slash lets the loop below reach the last folder, and lets file names be
        // appended directly. For "/a/b" the loop makes "/a" and then "/a/b"; the search starts at
        // 1 to pass over the root. For a folder that exists mkdir merely fails, and its result is
        // not looked at.
        if (dir.back() != '/') dir.push_back('/');
        // Every missing folder on the way is created.
        for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
            mkdir(dir.substr(0, slash).c_str(), 0700);
        }
        engine::FileUtils::getInstance()->setWritablePath(dir);
    }
    // Must come before a web view's worker calls curl_easy_init, which would otherwise do the
    // global set-up itself on that thread.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    OFJNIFunctions::SetBackend(new DesktopBackend);
    CommonDispatcher::getInstance()->SetInterface(new CommonInterface_Desktop);
    InterstitialDispatcher::getInstance()->SetInterface(new InterstitialInterface_Desktop);
    WebView::SetFactory([] { return static_cast<WebView*>(new DesktopWebView); });
    IconAdvert::SetModule(new DesktopIconAdModule);
}

} // namespace desktop
