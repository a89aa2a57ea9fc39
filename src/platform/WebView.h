// WebView: an embedded web page laid over the game, as the platform's web-view plug-in provides it.
#pragma once

#include <functional>
#include <string>

class WebView {
public:
    virtual ~WebView() {}

    // A new, hidden web view from the installed factory; null when the platform cannot make one.
    static WebView* create();
    // Installs the factory that create() uses; an empty function restores the null web view.
    static void SetFactory(std::function<WebView*()> factory);

    virtual void loadUrl(const char* url) = 0;     // starts loading in the background
    virtual void setVisibility(bool shown) = 0;
    // Screen pixels; (x, y) is the top-left corner's offset from the top-left of the GL frame.
    virtual void setRect(int x, int y, int width, int height) = 0;
    virtual bool isLoadFinish() = 0;               // the last load has ended, well or not
    virtual bool isLoadSuccess() = 0;              // the last load has ended well
    virtual void destroy() = 0;                    // removes the view; the owner then deletes the object
};

// Shows nothing and never finishes a load; remembers what it was told (tests read it).
class NullWebView : public WebView {
public:
    void loadUrl(const char* url) override { lastUrl = url ? url : ""; ++loadCount; }
    void setVisibility(bool shown) override { visible = shown; }
    void setRect(int x_, int y_, int width_, int height_) override
    {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
    }
    bool isLoadFinish() override { return false; }
    bool isLoadSuccess() override { return false; }
    void destroy() override { destroyed = true; }

    std::string lastUrl;
    int loadCount = 0;
    bool visible = false;
    bool destroyed = false;
    int x = 0, y = 0, width = 0, height = 0;
};
