// Dispatchers without and with implementations, the platform call backend, CommonGlobal, settings.
#include <gtest/gtest.h>

#include "platform/CommonDispatcher.h"
#include "platform/CommonGlobal.h"
#include "platform/IconAdvert.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/OFJNIFunctions.h"
#include "platform/Settings.h"
#include "ranking/NetTestSupport.h"
#include "storage/StorageSettings.h"

namespace {

struct RecordingCommon : CommonInterface {
    explicit RecordingCommon(int* deleted) : m_deleted(deleted) {}
    ~RecordingCommon() override { ++*m_deleted; }
    void UrlOpen(const char* url) override { opened.push_back(url); }
    std::vector<std::string> opened;
    int* m_deleted;
};

struct ScriptedInterstitial : InterstitialInterface {
    explicit ScriptedInterstitial(int* deleted) : m_deleted(deleted) {}
    ~ScriptedInterstitial() override { ++*m_deleted; }
    void Load() override { ++loads; }
    bool IsLoading() override { return true; }
    bool IsLoaded() override { return true; }
    void Display() override { ++displays; }
    bool IsClose() override { return false; }
    int loads = 0, displays = 0;
    int* m_deleted;
};

TEST(Dispatchers, DefaultsWithoutImplementation)
{
    CommonDispatcher::getInstance()->SetInterface(nullptr);
    InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    CommonDispatcher::getInstance()->UrlOpen("https://example.invalid/");
    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    ads->Load();
    ads->Display();
    EXPECT_FALSE(ads->IsLoaded());
    EXPECT_FALSE(ads->IsLoading());
    EXPECT_TRUE(ads->IsClose());
    // The game's wait for a shown advert ends in the first frame.
    int frames = 0;
    ads->Display();
    while (!ads->IsClose() && frames < 100) ++frames;
    EXPECT_EQ(frames, 0);
}

TEST(Dispatchers, ReplacingSetInterfaceDeletesTheOldImplementation)
{
    int deletedA = 0, deletedB = 0;
    auto* a = new RecordingCommon(&deletedA);
    auto* b = new RecordingCommon(&deletedB);
    CommonDispatcher* d = CommonDispatcher::getInstance();
    d->SetInterface(a);
    d->UrlOpen("first");
    EXPECT_EQ(a->opened, std::vector<std::string>{"first"});
    d->SetInterface(a);  // the same object again stays installed
    EXPECT_EQ(deletedA, 0);
    d->UrlOpen("again");
    EXPECT_EQ(a->opened.size(), 2u);
    d->SetInterface(b);
    EXPECT_EQ(deletedA, 1);
    d->UrlOpen("second");
    EXPECT_EQ(b->opened, std::vector<std::string>{"second"});
    d->SetInterface(nullptr);
    EXPECT_EQ(deletedB, 1);
    d->UrlOpen("nobody");  // no-op again

    int deletedI = 0;
    auto* ad = new ScriptedInterstitial(&deletedI);
    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    ads->SetInterface(ad);
    ads->Load();
    ads->Display();
    EXPECT_EQ(ad->loads, 1);
    EXPECT_EQ(ad->displays, 1);
    EXPECT_TRUE(ads->IsLoaded());
    EXPECT_TRUE(ads->IsLoading());
    EXPECT_FALSE(ads->IsClose());
    ads->SetInterface(nullptr);
    EXPECT_EQ(deletedI, 1);
    EXPECT_TRUE(ads->IsClose());
}

TEST(PlatformCalls, NullBackendAnswersDefaults)
{
    OFJNIFunctions::SetBackend(nullptr);
    char url[] = "https://example.invalid/";
    OFJNIFunctions::openURL(url);
    OFJNIFunctions::loadInterstitial();
    OFJNIFunctions::displayInterstitial();
    EXPECT_FALSE(OFJNIFunctions::isLoadingInterstitial());
    EXPECT_FALSE(OFJNIFunctions::isLoadedInterstitial());
    EXPECT_FALSE(OFJNIFunctions::isCloseInterstitial());
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "");

    struct Fixed : OFJNIBackend {
        std::string joyvaneUUID() override { return "fixed"; }
        bool isCloseInterstitial() override { return true; }
    };
    OFJNIFunctions::SetBackend(new Fixed);
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "fixed");
    EXPECT_TRUE(OFJNIFunctions::isCloseInterstitial());
    OFJNIFunctions::SetBackend(nullptr);
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "");
}

TEST(IconAdverts, NullModuleShowsNothing)
{
    IconAdvert::SetModule(nullptr);
    IconAdvert::registerSpotInline("1", "2", "3");
    EXPECT_EQ(IconAdvert::show("3", IconAdvert::kAdTypeIcon, IconAdvert::kAlignRight, IconAdvert::kValignBottom, 1),
              0);
    IconAdvert::setVisibility(0, true);
    IconAdvert::stopAll();
    IconAdvert::startAll();
}

// ---- CommonGlobal ------------------------------------------------------------------------

class CommonGlobalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonGlobal::getInstance()->destroyWebView();
        WebView::SetFactory(nullptr);
    }
    void TearDown() override
    {
        CommonGlobal::getInstance()->destroyWebView();
        WebView::SetFactory(nullptr);
    }
};

TEST_F(CommonGlobalTest, InitialValues)
{
    CommonGlobal* g = CommonGlobal::getInstance();
    EXPECT_TRUE(g->m_info_to_title);
    EXPECT_EQ(g->m_advert_count, 1);
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST_F(CommonGlobalTest, WebViewRectangles)
{
    const struct {
        float w, h;
        CommonGlobal::Rect parked, shown;
    } cases[] = {
        {640, 960, {0, -1440, 640, 761}, {0, 98, 640, 761}},
        {720, 1280, {0, -1920, 720, 856}, {0, 211, 720, 856}},
        // Wider than 2:3: the page is centred horizontally.
        {1024, 768, {256, -1152, 512, 609}, {256, 78, 512, 609}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CommonGlobal::Rect p = CommonGlobal::ParkedWebViewRect(c.w, c.h);
        CommonGlobal::Rect s = CommonGlobal::ShownWebViewRect(c.w, c.h);
        EXPECT_EQ(p.x, c.parked.x);
        EXPECT_EQ(p.y, c.parked.y);
        EXPECT_EQ(p.width, c.parked.width);
        EXPECT_EQ(p.height, c.parked.height);
        EXPECT_EQ(s.x, c.shown.x);
        EXPECT_EQ(s.y, c.shown.y);
        EXPECT_EQ(s.width, c.shown.width);
        EXPECT_EQ(s.height, c.shown.height);
    }
}

TEST_F(CommonGlobalTest, CreateParksTheViewHiddenAndLoads)
{
    nettest::LogRecorder log;
    CommonGlobal* g = CommonGlobal::getInstance();
    ASSERT_TRUE(g->createWebView("http://host.invalid/app/production", 640, 960));
    auto* view = dynamic_cast<NullWebView*>(g->m_webview);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->x, 0);
    EXPECT_EQ(view->y, -1440);
    EXPECT_EQ(view->width, 640);
    EXPECT_EQ(view->height, 761);
    EXPECT_FALSE(view->visible);
    EXPECT_EQ(view->lastUrl, "http://host.invalid/app/production");
    EXPECT_TRUE(log.Contains("w = 640.000000, h = 960.000000"));

    // A second creation leaves the first view and its page alone.
    EXPECT_FALSE(g->createWebView("http://other.invalid/", 720, 1280));
    EXPECT_EQ(g->m_webview, view);
    EXPECT_EQ(view->loadCount, 1);
    EXPECT_EQ(view->y, -1440);

    g->destroyWebView();
    EXPECT_EQ(g->m_webview, nullptr);
    g->destroyWebView();  // nothing to do
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST_F(CommonGlobalTest, NoWebViewFromThePlatform)
{
    WebView::SetFactory([]() -> WebView* { return nullptr; });
    CommonGlobal* g = CommonGlobal::getInstance();
    EXPECT_FALSE(g->createWebView("http://host.invalid/", 640, 960));
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST(SettingsDefaults, NoServerAndTheSaveFilesKey)
{
    Settings* s = Settings::getInstance();
    s->Reset();
    EXPECT_TRUE(s->rankingServer.empty());
    EXPECT_EQ(s->signatureAddend, Settings::kDefaultSignatureAddend);
    EXPECT_EQ(s->cipherKey, StorageSettings::DefaultCipherKey());
    EXPECT_EQ(s->cipherKey.size(), 66u);
    for (const std::string* id : {&s->iconAdPublisherId, &s->iconAdMediaId, &s->iconAdSpotId}) {
        EXPECT_FALSE(id->empty());
        EXPECT_EQ(id->find_first_not_of("0123456789"), std::string::npos);
    }
}

} // namespace
