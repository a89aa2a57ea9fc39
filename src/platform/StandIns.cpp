// The web page and interstitial stand-ins and the notices, shared by the desktop and the browser.
#include "platform/StandIns.h"

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/core/Utf8.h"
#include "engine/system/Log.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Layer.h"

#include <algorithm>

namespace standin {

namespace {

// Draws panels and notices as director overlays that stand in for a phone's own views. Notices and
// the interstitial run a timed sequence of wait, fade and removal, so their callers need not take
// them down; the web page panel is only built and returned, and its caller places and removes it.
// A single slot remembers the notice on show, so that the next one can replace it. The text
// helpers prepare page titles and addresses for display.
const char* const kFont = "Arial-BoldMT";

// Text wraps at `width`; the height of 0 leaves it open. The result can be null, so callers test
// it and draw their panel without that line.
engine::Ptr<engine::LabelTTF> Label(const std::string& text, float size, const engine::Color3B& colour, float width)
{
    engine::Ptr<engine::LabelTTF> label =
        engine::LabelTTF::create(text, kFont, size, engine::Size(width, 0.f), engine::TextAlignment::CENTER);
    if (label) label->setColor(colour);
    return label;
}

// Fades `node` (with its children) out after `seconds`, then drops it from the overlays.
void FadeAndDrop(engine::Node* node, float seconds)
{
    node->setCascadeOpacityEnabled(true);
    engine::Node* self = node;
    node->runAction(engine::Sequence::create(engine::DelayTime::create(seconds),
                                             engine::FadeOut::create(0.3f),
                                             engine::CallFunc::create([self] {
                                                 engine::Director::getInstance()->removeOverlay(self);
                                             }))
                        );
}

// The slot is a plain pointer that owns nothing, so whoever removes the notice must also clear or
// overwrite it.
engine::Node*& CurrentNotice()
{
    static engine::Node* notice = nullptr;
    return notice;
}

} // namespace

// Looks for the exact lower-case tag without attributes. "<title>A \n B</title>" gives "A B".
std::string PageTitle(const std::string& page)
{
    const size_t open = page.find("<title>");
    if (open == std::string::npos) return std::string();
    const size_t close = page.find("</title>", open);
    if (close == std::string::npos) return std::string();
    std::string title;
    // 7 is the length of "<title>", so the range starts just after the tag and ends before the
    // closing one.
    for (char c : page.substr(open + 7, close - open - 7)) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        // Drops leading spaces and all but the first of a run; one trailing space can remain and
        // is popped after the loop.
        if (space && (title.empty() || title.back() == ' ')) continue;
        title.push_back(space ? ' ' : c);
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    size_t keep = 0;
    while (keep < title.size()) {
        const size_t next = engine::utf8::next(title, keep);
        // `next` is the byte offset after the character, so none is cut in two: 40 characters of 3
        // bytes fill 120 exactly, and a 41st would end at 123 and is left out.
        if (next > 120) break;
        keep = next;
    }
    return title.substr(0, keep);
}

std::string ShownAddress(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t hostStart = scheme + 3;
    // With no slash after the host, find gives npos, the largest size_t, and min falls back to the
    // end of the text.
    const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
    const std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // The last colon is taken because an IPv6 host has colons of its own: "[::1]:8080" splits
    // before 8080. A bare "[::1]" yields the port "1]", which the digit test below refuses.
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || authority.find('@') != std::string::npos) return url;
    const std::string host = authority.substr(0, colon), port = authority.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return url;
    const bool loopback = host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
    if (!loopback) return url;
    return url.substr(0, hostStart) + host + ":…" + url.substr(hostEnd);
}

engine::Rect FrameRectToDesign(int x, int y, int width, int height)
{
    engine::Director* d = engine::Director::getInstance();
    // Frame y grows downwards, so the lower edge is y + height: a view at y 100 with height 300
    // has its bottom at 400. Converting two opposite corners carries both offset and scale into
    // the result.
    const engine::Vec2 bottomLeft = d->convertToDesign(engine::Vec2(static_cast<float>(x), static_cast<float>(y + height)));
    const engine::Vec2 topRight = d->convertToDesign(engine::Vec2(static_cast<float>(x + width), static_cast<float>(y)));
    return engine::Rect(bottomLeft.x, bottomLeft.y, topRight.x - bottomLeft.x, topRight.y - bottomLeft.y);
}

engine::Ptr<engine::Node> MakeWebPageStandIn(const engine::Rect& r, const std::string& title, const std::string& url)
{
    const float w = r.size.width, h = r.size.height;
    engine::Ptr<engine::LayerColor> frame = engine::LayerColor::create(engine::Color4B(120, 120, 120, 255), w, h);
    frame->setPosition(r.origin);
    // 4 less each way and set in by 2, which leaves the grey frame showing as a 2-point border.
    engine::Ptr<engine::LayerColor> page = engine::LayerColor::create(engine::Color4B(250, 250, 246, 255), w - 4.f, h - 4.f);
    page->setPosition(2.f, 2.f);
    frame->addChild(page);
    engine::Ptr<engine::LayerColor> bar = engine::LayerColor::create(engine::Color4B(60, 110, 200, 255), w - 4.f, 34.f);
    // Flush with the top of the page, in the page's own coordinates: with h 400 the page is 396
    // high and the bar covers 362 to 396.
    bar->setPosition(0.f, h - 4.f - 34.f);
    page->addChild(bar);
    if (auto heading = Label(title.empty() ? "広告ページ" : title, 18.f, engine::Color3B(255, 255, 255), w - 16.f)) {
        heading->setPosition((w - 4.f) / 2.f, 17.f);
        bar->addChild(heading);
    }
    if (auto address = Label(ShownAddress(url), 11.f, engine::Color3B(90, 90, 90), w - 24.f)) {
        address->setPosition((w - 4.f) / 2.f, h - 4.f - 56.f);
        page->addChild(address);
    }
    if (auto note = Label("ウェブページの代わりに表示しています", 13.f, engine::Color3B(60, 60, 60), w - 24.f)) {
        note->setPosition((w - 4.f) / 2.f, (h - 4.f) / 2.f);
        page->addChild(note);
    }
    return frame;
}

void ShowNotice(const std::string& text, float seconds)
{
    engine::Director* d = engine::Director::getInstance();
    // The old notice goes at once, without its fade.
    if (engine::Node* old = CurrentNotice()) d->removeOverlay(old);
    engine::Ptr<engine::LayerColor> box = engine::LayerColor::create(engine::Color4B(30, 30, 30, 220), 300.f, 56.f);
    box->setPosition(10.f, 300.f);
    if (auto label = Label(text, 13.f, engine::Color3B(255, 255, 255), 288.f)) {
        label->setPosition(150.f, 28.f);
        box->addChild(label);
    }
    engine::Node* node = box.get();
    CurrentNotice() = node;
    d->addOverlay(box);
    // Without this the box would fade and leave its label at full strength.
    node->setCascadeOpacityEnabled(true);
    node->runAction(engine::Sequence::create(engine::DelayTime::create(seconds),
                                             engine::FadeOut::create(0.3f),
                                             engine::CallFunc::create([node] {
                                                 // Cleared only if the slot still holds this notice,
                                                 // so that a newer one is not forgotten; done before
                                                 // the removal, so the slot does not outlast the
                                                 // node.
                                                 if (CurrentNotice() == node) CurrentNotice() = nullptr;
                                                 engine::Director::getInstance()->removeOverlay(node);
                                             }))
                        );
}

void ShowInterstitialStandIn(float seconds)
{
    engine::Director* d = engine::Director::getInstance();
    const engine::Size win = d->getWinSize();
    engine::Ptr<engine::LayerColor> screen =
        engine::LayerColor::create(engine::Color4B(20, 24, 40, 235), win.width, win.height);
    if (auto heading = Label("広告", 40.f, engine::Color3B(255, 255, 255), win.width - 20.f)) {
        heading->setPosition(win.width / 2.f, win.height / 2.f + 30.f);
        screen->addChild(heading);
    }
    if (auto note = Label("全画面広告の代わりに表示しています", 14.f, engine::Color3B(200, 200, 210), win.width - 20.f)) {
        note->setPosition(win.width / 2.f, win.height / 2.f - 20.f);
        screen->addChild(note);
    }
    // Must come before FadeAndDrop, whose last step takes the node out of the overlays again.
    d->addOverlay(screen);
    FadeAndDrop(screen.get(), seconds);
}

int Interstitial::s_displays = 0;

void Interstitial::Display()
{
    // An advert is used up by showing it: IsLoaded stays false until the next Load.
    m_loaded = false;
    ++s_displays;
    engine::log("interstitial advert shown");
    // The default of 1.5 seconds plus the 0.3 second fade; the call itself does not wait for it.
    ShowInterstitialStandIn();
}

} // namespace standin
