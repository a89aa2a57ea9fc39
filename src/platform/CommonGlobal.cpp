// CommonGlobal: the web view's creation, placement and destruction.
#include "platform/CommonGlobal.h"

#include <algorithm>

#include "engine/system/Log.h"
#include "platform/Settings.h"

namespace {
// Places a web view above the screen, starts its page loading there unseen, and tears it down
// again. Both rectangles come from the same fit, so the parked and the shown view share their size
// and x and differ only in y. One view exists at a time: creation is refused while m_webview is
// set, and destruction clears it so that a later call can create another.
struct Layout {
    float w, h, x;
};

// The design space's 320 points of width, scaled to fit the frame, and 380 points of height.
Layout Fit(float frameWidth, float frameHeight)
{
    // The smaller ratio wins, so a 640 x 1136 frame gives k = 2, w = 640, h = 761 and x = 0.
    float k = std::min(frameWidth / 320.0f, frameHeight / 480.0f);
    Layout l;
    l.w = k * 320.0f;
    l.h = k * 380.0f + 1.0f;
    l.x = std::max(0.0f, (frameWidth - l.w) / 2.0f);
    return l;
}
} // namespace

CommonGlobal* CommonGlobal::getInstance()
{
    static CommonGlobal instance;
    return &instance;
}

std::string CommonGlobal::AdvertPageUrl()
{
    return Settings::PageUrl(Settings::getInstance()->advertHost, "/app/production");
}

CommonGlobal::~CommonGlobal()
{
    destroyWebView();
}

CommonGlobal::Rect CommonGlobal::ParkedWebViewRect(float frameWidth, float frameHeight)
{
    Layout l = Fit(frameWidth, frameHeight);
    // At a frame height of 1136 the top is -1704; with h = 761 the bottom edge ends at -943, still
    // off the screen.
    return Rect{static_cast<int>(l.x), static_cast<int>(-1.5f * frameHeight), static_cast<int>(l.w),
                static_cast<int>(l.h)};
}

CommonGlobal::Rect CommonGlobal::ShownWebViewRect(float frameWidth, float frameHeight)
{
    Layout l = Fit(frameWidth, frameHeight);
    // Centred, then one pixel up: (1136 - 761) / 2 - 1 = 186.5, which the cast cuts to 186.
    float y = std::max(0.0f, (frameHeight - l.h) / 2.0f - 1.0f);
    return Rect{static_cast<int>(l.x), static_cast<int>(y), static_cast<int>(l.w), static_cast<int>(l.h)};
}

bool CommonGlobal::createWebView(const char* url, float frameWidth, float frameHeight)
{
    if (!url || !*url) {
        engine::log("web view: no advert page (its host is not set)");
        return false;
    }
    if (m_webview) return false;
    m_webview = WebView::create();
    // NOTE: without a web view from the platform nothing more happens; every later use tests m_webview.
    if (!m_webview) return false;
    engine::log("w = %f, h = %f", frameWidth, frameHeight);
    Rect r = ParkedWebViewRect(frameWidth, frameHeight);
    // Position and visibility are set before loading starts, so the page is not seen while it
    // loads.
    m_webview->setRect(r.x, r.y, r.width, r.height);
    m_webview->setVisibility(false);
    m_webview->loadUrl(url);
    return true;
}

void CommonGlobal::destroyWebView()
{
    if (!m_webview) return;
    m_webview->destroy();
    delete m_webview;
    m_webview = nullptr;
}
