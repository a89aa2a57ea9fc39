// CommonGlobal: the advert web view and the small values that several scenes share.
#pragma once

#include <string>

#include "platform/WebView.h"

class CommonGlobal {
public:
    static CommonGlobal* getInstance();
    // Destroys the web view.
    virtual ~CommonGlobal();

    // Where the ranking-change information scene goes when it ends: true title, false ranking.
    bool m_info_to_title = true;
    // Interstitial pacing, shared by the title and the retry of a round.
    int m_advert_count = 1;
    // The advert page's web view; owned here.
    WebView* m_webview = nullptr;

    // A rectangle of the web view in screen pixels (origin top-left of the GL frame).
    struct Rect {
        int x, y, width, height;
    };
    // Where the view is parked while hidden (well above the screen), and where it is shown,
    // for a GL frame of `frameWidth` x `frameHeight` pixels.
    static Rect ParkedWebViewRect(float frameWidth, float frameHeight);
    static Rect ShownWebViewRect(float frameWidth, float frameHeight);

    // The advert page shown in the web view ("/app/production" on the settings' advert host);
    // empty when that host is not set.
    static std::string AdvertPageUrl();

    // Creates the web view hidden and parked, and starts loading `url`. False, with nothing
    // else done, when a web view exists already, or (with one log line) when `url` is empty.
    // The first form reads the director's frame size.
    bool createWebView(const char* url);
    bool createWebView(const char* url, float frameWidth, float frameHeight);
    // Destroys the web view, if any.
    void destroyWebView();

private:
    CommonGlobal() = default;
};
