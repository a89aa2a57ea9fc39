// Stand-ins: what the desktop and the browser draw where a phone would show a view of its own
// (the web page, an interstitial advert) and short notices for what they do instead of the phone
// (sharing, opening a page), as director overlays over the game. Both draw the same pictures.
#pragma once

#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "platform/InterstitialInterface.h"

namespace engine {
class Node;
}

namespace standin {

// `url` as the stand-ins show it: the port of a loopback address (a test server's, drawn at
// random) shows as "…", so that pictures of the same run are the same on every run.
std::string ShownAddress(const std::string& url);

// The text of a page's <title> element, spaces folded, at most 120 bytes of whole characters;
// empty when it has none.
std::string PageTitle(const std::string& page);

// A panel filling `designRect` (design points, origin bottom-left) in place of a web page: its
// title (or "広告ページ" when it has none), its address (ShownAddress) and a line saying it stands in.
engine::Ptr<engine::Node> MakeWebPageStandIn(const engine::Rect& designRect, const std::string& title,
                                             const std::string& url);

// The rectangle of a web view given in frame pixels (top-left corner's offset from the top-left
// of the frame, size), in the design space the director fits into that frame.
engine::Rect FrameRectToDesign(int x, int y, int width, int height);

// A notice of one or two lines near the bottom of the screen; it fades out by itself after
// `seconds`. A new notice replaces one still shown.
void ShowNotice(const std::string& text, float seconds = 2.0f);

// A full-screen stand-in for an interstitial advert; it fades out by itself after `seconds`.
void ShowInterstitialStandIn(float seconds = 1.5f);

// An interstitial without an advert network: ready at once, closed as soon as it is shown, and
// its stand-in drawn over the game for a moment (the desktop's and the browser's).
class Interstitial : public InterstitialInterface {
public:
    void Load() override { m_loaded = true; }
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return m_loaded; }
    void Display() override;
    bool IsClose() override { return true; }
    // Adverts shown by any stand-in interstitial in this process.
    static int DisplayCount() { return s_displays; }

private:
    bool m_loaded = false;
    static int s_displays;
};

} // namespace standin
