// Desktop implementations: the installation id file, the libcurl web view, adverts, installation.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/core/Director.h"
#include "engine/scene/LabelTTF.h"
#include "engine/system/FileUtils.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonGlobal.h"
#include "platform/IconAdvert.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/OFJNIFunctions.h"
#include "platform/StandIns.h"
#include "platform/desktop/DesktopPlatform.h"
#include "ranking/NetTestSupport.h"

using testsupport::TempDir;
using nettest::TestServer;

namespace {

// Runs the desktop platform code against temporary folders and a local HTTP server, and checks it
// through the same process-wide singletons the game calls. DesktopTest installs the platform
// before a test and removes its web view, factory, backend, module and dispatcher implementations
// afterwards, so nothing carries over. A page load has to be waited for before its outcome is
// read. What is drawn over the game is checked by walking the Director's overlay nodes and joining
// their label texts.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower-case hex.
bool IsUUID(const std::string& s)
{
    // h matches a hex digit and v the variant digit; the remaining characters, the dashes and the
    // 4, must match literally.
    const std::string shape = "hhhhhhhh-hhhh-4hhh-vhhh-hhhhhhhhhhhh";
    // Equal lengths keep both indexes in range in the loop, and turn away an id with its newline
    // still attached (37 characters).
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (shape[i] == 'h' && !hex) return false;
        if (shape[i] == 'v' && std::string("89ab").find(c) == std::string::npos) return false;
        if (shape[i] != 'h' && shape[i] != 'v' && c != shape[i]) return false;
    }
    return true;
}

class DesktopTest : public ::testing::Test {
protected:
    // The data folder lies two levels below the temporary directory, and the id file is expected
    // to appear in it.
    void SetUp() override { desktop::InstallPlatform(dir / "data/nested"); }
    void TearDown() override
    {
        // The view goes first, while the platform that made it is still installed. A null factory
        // then brings back the plain NullWebView for later tests.
        CommonGlobal::getInstance()->destroyWebView();
        WebView::SetFactory(nullptr);
        OFJNIFunctions::SetBackend(nullptr);
        IconAdvert::SetModule(nullptr);
        CommonDispatcher::getInstance()->SetInterface(nullptr);
        InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    }
    // As a member it is made before SetUp and removed after TearDown, so the data folder outlasts
    // the installed platform.
    TempDir dir;
};

TEST_F(DesktopTest, InstallationIdIsMadeOnceAndKept)
{
    // SetUp passes the folder without a final slash, yet the writable path must end in one,
    // because file names are appended to it directly.
    const std::string data = dir / "data/nested/";
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), data);
    std::string first = OFJNIFunctions::joyvaneUUID();
    EXPECT_TRUE(IsUUID(first)) << first;
    // The file holds the id and one line end, 37 bytes in all.
    EXPECT_EQ(Slurp(data + "joyvane_uuid"), first + "\n");
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), first);

    // Another installation gets another id; the first one's file still answers for it.
    TempDir other;
    // Switching the writable path in mid-run shows that the id belongs to the folder and is not
    // remembered for the process.
    engine::FileUtils::getInstance()->setWritablePath(other.path());
    std::string second = OFJNIFunctions::joyvaneUUID();
    EXPECT_TRUE(IsUUID(second));
    EXPECT_NE(second, first);
    engine::FileUtils::getInstance()->setWritablePath(data);
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), first);

    // A damaged file is replaced by a fresh id.
    TempDir damaged;
    // The temporary stream closes at the end of this statement, so the bad text is on disk before
    // the id is asked for.
    std::ofstream(damaged / "joyvane_uuid") << "not-an-id";
    engine::FileUtils::getInstance()->setWritablePath(damaged.path());
    std::string third = OFJNIFunctions::joyvaneUUID();
    EXPECT_TRUE(IsUUID(third));
    EXPECT_EQ(Slurp(damaged / "joyvane_uuid"), third + "\n");
}

TEST_F(DesktopTest, WebViewReportsHowTheLoadEnded)
{
    TestServer server;
    server.Answer("/app/production", 200, "<html>ads</html>");
    // Of the five addresses only the first two reach the server; the refused port, the file scheme
    // and the bare path fail without a request to it.
    const struct {
        std::string url;
        bool success;
    } cases[] = {
        {server.BaseUrl() + "/app/production", true},
        {server.BaseUrl() + "/missing", false},
        {nettest::RefusedBaseUrl() + "/app/production", false},
        {"file:///etc/hostname", false},
        {"/app/production", false},  // no host configured
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CommonGlobal* g = CommonGlobal::getInstance();
        // createWebView refuses while a view exists, so the one from the previous row has to go
        // first.
        g->destroyWebView();
        ASSERT_TRUE(g->createWebView(c.url.c_str(), 720, 1280));
        auto* view = dynamic_cast<desktop::DesktopWebView*>(g->m_webview);
        ASSERT_NE(view, nullptr);
        // The parked place for 720x1280: y is -1.5 * 1280 = -1920, and the height is 761 * 720 /
        // 640 = 856.1, so 856.
        int x, y, w, h;
        view->GetRect(x, y, w, h);
        EXPECT_EQ(y, -1920);
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 856);
        EXPECT_FALSE(view->IsVisible());
        view->WaitForLoad();
        // A failed load is finished too; only isLoadSuccess tells the two endings apart.
        EXPECT_TRUE(view->isLoadFinish());
        EXPECT_EQ(view->isLoadSuccess(), c.success);
    }
    // One request for the page and one for the missing path.
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The texts of every label under `node`, joined.
std::string Texts(engine::Node* node)
{
    // A node's own text comes before its children's, and each text ends in a bar. Searching for a
    // text with its bar therefore also proves that nothing follows it in that label.
    std::string out;
    if (auto* label = dynamic_cast<engine::LabelTTF*>(node)) out += label->getString() + "|";
    for (const engine::Ptr<engine::Node>& c : node->getChildren()) out += Texts(c.get());
    return out;
}

void StepSeconds(float seconds)
{
    // Runs frames of 1/60 second until the summed time reaches the target: 3 seconds take about
    // 180 frames, give or take one for float rounding.
    for (float t = 0; t < seconds; t += 1.f / 60) engine::Director::getInstance()->mainLoop(1.f / 60);
}

TEST_F(DesktopTest, WhatThePhoneWouldShowIsDrawnOverTheGame)
{
    engine::Director* d = engine::Director::getInstance();
    d->setFrameSize(640, 960);
    // 640x960 shown as 320x480 is a scale of exactly 2, so view pixels are halved to get node
    // units below.
    d->setDesignResolutionSize(320, 480, engine::ResolutionPolicy::SHOW_ALL);

    // The web page: a stand-in with the page's title and address in the view's rectangle while
    // it is shown.
    TestServer server;
    // The line break and the outer spaces are deliberate: the label must show the title trimmed,
    // with each run of white space as one space.
    server.Answer("/app/production", 200, "<html><head><title> Summer\n sale </title></head></html>");
    const std::string url = server.BaseUrl() + "/app/production";
    CommonGlobal* g = CommonGlobal::getInstance();
    ASSERT_TRUE(g->createWebView(url.c_str(), 640, 960));
    auto* view = dynamic_cast<desktop::DesktopWebView*>(g->m_webview);
    ASSERT_NE(view, nullptr);
    view->WaitForLoad();
    EXPECT_TRUE(d->getOverlays().empty()) << "hidden, it draws nothing";
    view->setRect(0, 98, 640, 761);
    view->setVisibility(true);
    ASSERT_EQ(d->getOverlays().size(), 1u);
    // Borrowed from the overlay list, so it is used only until the view is hidden.
    engine::Node* page = d->getOverlays()[0].get();
    EXPECT_FLOAT_EQ(page->getPositionX(), 0.f);
    // The view measures y from the top and the node from the bottom: 960 - 98 - 761 = 101 pixels
    // remain below the page, which is 50.5 units.
    EXPECT_FLOAT_EQ(page->getPositionY(), (960.f - 98 - 761) / 2);
    EXPECT_FLOAT_EQ(page->getContentSize().width, 320.f);
    EXPECT_FLOAT_EQ(page->getContentSize().height, 761.f / 2);
    const std::string texts = Texts(page);
    EXPECT_NE(texts.find("Summer sale|"), std::string::npos) << texts;
    // The test server's port is drawn at random; the picture shows none.
    EXPECT_NE(texts.find("http://127.0.0.1:…/app/production|"), std::string::npos) << texts;
    view->setVisibility(false);
    EXPECT_TRUE(d->getOverlays().empty());
    // Shown again so that the destruction, not an earlier hide, has to remove the overlay.
    view->setVisibility(true);
    g->destroyWebView();
    EXPECT_TRUE(d->getOverlays().empty()) << "a destroyed view leaves nothing behind";

    // A long title is cut to at most 120 bytes between characters: "a" and 39 of its 41 kana
    // (3 bytes each), never the first 2 bytes of the 40th.
    std::string kana;
    for (int i = 0; i < 41; ++i) kana += "\xE3\x81\x82";
    // The title is 1 + 41 * 3 = 124 bytes. A 40th kana would end at byte 121, one too many, so the
    // cut falls back to 118.
    server.Answer("/app/long", 200, "<html><head><title>a" + kana + "</title></head></html>");
    const std::string longUrl = server.BaseUrl() + "/app/long";
    ASSERT_TRUE(g->createWebView(longUrl.c_str(), 640, 960));
    view = dynamic_cast<desktop::DesktopWebView*>(g->m_webview);
    ASSERT_NE(view, nullptr);
    view->WaitForLoad();
    view->setVisibility(true);
    ASSERT_EQ(d->getOverlays().size(), 1u);
    const std::string shown = Texts(d->getOverlays()[0].get());
    // The bar straight after the 39th kana shows that no partial character follows.
    EXPECT_NE(shown.find("a" + kana.substr(0, 39 * 3) + "|"), std::string::npos) << shown;
    g->destroyWebView();

    // Opening a page and an interstitial show for a moment and go by themselves.
    CommonDispatcher::getInstance()->UrlOpen("http://apps.example/app/android");
    ASSERT_EQ(d->getOverlays().size(), 1u);
    EXPECT_NE(Texts(d->getOverlays()[0].get()).find("http://apps.example/app/android"), std::string::npos);
    InterstitialDispatcher::getInstance()->Load();
    InterstitialDispatcher::getInstance()->Display();
    // The page notice and the interstitial stand side by side; neither replaces the other.
    EXPECT_EQ(d->getOverlays().size(), 2u);
    // A page whose host is not set opens nothing, and says so in place of the last notice.
    CommonDispatcher::getInstance()->UrlOpen("");
    // The new notice took the old one's place but joined at the end, so the interstitial is now at
    // index 0 and the notice at index 1.
    ASSERT_EQ(d->getOverlays().size(), 2u);
    EXPECT_NE(Texts(d->getOverlays()[1].get()).find("開くページがありません"), std::string::npos);
    // Nothing here closes them; only the passing frames do.
    StepSeconds(3.f);
    EXPECT_TRUE(d->getOverlays().empty());
    d->reset();
}

TEST(StandIns, TheStandInsShowNoPortOfALoopbackAddress)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:40123/app/production", "http://127.0.0.1:…/app/production"},
        {"http://localhost:8080/app/android", "http://localhost:…/app/android"},
        {"http://[::1]:5000", "http://[::1]:…"},
        {"http://127.0.0.1/app/production", "http://127.0.0.1/app/production"},
        {"https://apps.example:8443/app/android", "https://apps.example:8443/app/android"},
        {"http://ads.example/app/production", "http://ads.example/app/production"},
        {"http://user@127.0.0.1:80/x", "http://user@127.0.0.1:80/x"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(standin::ShownAddress(c.url), c.shown) << c.url;
}

TEST_F(DesktopTest, IconAdvertsAndInterstitials)
{
    const int id0 = IconAdvert::show("5", IconAdvert::kAdTypeIcon, IconAdvert::kAlignRight, IconAdvert::kValignBottom, 1);
    EXPECT_EQ(id0, 0) << "an unregistered spot shows nothing";
    // The third argument is the spot that show looks up, so the call that answered 0 before now
    // gives a real id.
    IconAdvert::registerSpotInline("1", "2", "5");
    int id = IconAdvert::show("5", IconAdvert::kAdTypeIcon, IconAdvert::kAlignRight, IconAdvert::kValignBottom, 1);
    EXPECT_NE(id, 0);
    auto* module = dynamic_cast<desktop::DesktopIconAdModule*>(IconAdvert::GetModule());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->IsVisible(id));
    IconAdvert::setVisibility(id, false);
    EXPECT_FALSE(module->IsVisible(id));
    // Made visible again first, otherwise the check after stopAll would pass without stopAll doing
    // anything.
    IconAdvert::setVisibility(id, true);
    IconAdvert::stopAll();
    EXPECT_FALSE(module->IsVisible(id));
    IconAdvert::startAll();
    EXPECT_TRUE(module->IsVisible(id));

    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    EXPECT_FALSE(ads->IsLoaded());
    // The desktop load completes within the call: no frame is run before IsLoaded is true.
    ads->Load();
    EXPECT_TRUE(ads->IsLoaded());
    EXPECT_FALSE(ads->IsLoading());
    // Displaying uses up the loaded advert and counts as closed at once, so a game waiting for
    // IsClose does not hang.
    ads->Display();
    EXPECT_FALSE(ads->IsLoaded());
    EXPECT_TRUE(ads->IsClose());

    nettest::LogRecorder log;
    CommonDispatcher::getInstance()->UrlOpen("https://example.invalid/store");
    EXPECT_TRUE(log.Contains("open url: https://example.invalid/store"));
}

} // namespace
