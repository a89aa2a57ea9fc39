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
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Checks the layer between the game and a platform: dispatchers, the call backend, icon adverts,
// the shared web view and the settings file. The fakes record calls and count their own deletion,
// which shows when a dispatcher frees the implementation it owns. Nearly all of this state is
// process-wide, so tests install null or reset before and after use. The settings tests write a
// small plist, load it over the defaults, and compare both the fields and the captured log lines.
struct RecordingCommon : CommonInterface {
    explicit RecordingCommon(int* deleted) : m_deleted(deleted) {}
    ~RecordingCommon() override { ++*m_deleted; }
    void UrlOpen(const char* url) override { opened.push_back(url); }
    std::vector<std::string> opened;
    // Points to a counter in the test, which can still be read once this object is gone. The
    // counter must outlive the installation, so the test takes the object out again before it
    // returns.
    int* m_deleted;
};

// Its three answers are the reverse of what the dispatcher says without an implementation, so a
// forwarded call cannot be mistaken for a default.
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
    // With nothing installed the call must simply return.
    CommonDispatcher::getInstance()->UrlOpen("https://example.invalid/");
    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    ads->Load();
    ads->Display();
    EXPECT_FALSE(ads->IsLoaded());
    EXPECT_FALSE(ads->IsLoading());
    // Closed is the default, unlike the other two answers, because the game waits for it after
    // showing an advert.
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
    // Both objects pass to the dispatcher, which deletes them; the test must not.
    auto* a = new RecordingCommon(&deletedA);
    auto* b = new RecordingCommon(&deletedB);
    CommonDispatcher* d = CommonDispatcher::getInstance();
    d->SetInterface(a);
    d->UrlOpen("first");
    EXPECT_EQ(a->opened, std::vector<std::string>{"first"});
    d->SetInterface(a);  // the same object again stays installed
    // Deleting on a repeated install would leave the dispatcher holding a dead pointer.
    EXPECT_EQ(deletedA, 0);
    d->UrlOpen("again");
    EXPECT_EQ(a->opened.size(), 2u);
    // This deletes a, so from here on only its counter may be read.
    d->SetInterface(b);
    EXPECT_EQ(deletedA, 1);
    d->UrlOpen("second");
    EXPECT_EQ(b->opened, std::vector<std::string>{"second"});
    // Null is the way to remove an implementation, and it frees the last one.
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
    // The scripted answer was false, so true shows that the default is back.
    EXPECT_TRUE(ads->IsClose());
}

TEST(PlatformCalls, NullBackendAnswersDefaults)
{
    OFJNIFunctions::SetBackend(nullptr);
    // openURL takes a non-const pointer, hence an array and not a literal.
    char url[] = "https://example.invalid/";
    OFJNIFunctions::openURL(url);
    OFJNIFunctions::loadInterstitial();
    OFJNIFunctions::displayInterstitial();
    EXPECT_FALSE(OFJNIFunctions::isLoadingInterstitial());
    EXPECT_FALSE(OFJNIFunctions::isLoadedInterstitial());
    // Without a backend this answers false, while InterstitialDispatcher without an implementation
    // answers true; the two defaults differ.
    EXPECT_FALSE(OFJNIFunctions::isCloseInterstitial());
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "");

    // Overrides two calls and inherits the others from the base class.
    struct Fixed : OFJNIBackend {
        std::string joyvaneUUID() override { return "fixed"; }
        bool isCloseInterstitial() override { return true; }
    };
    OFJNIFunctions::SetBackend(new Fixed);
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "fixed");
    EXPECT_TRUE(OFJNIFunctions::isCloseInterstitial());
    // Null takes the backend out again, and the empty id shows that the defaults answer.
    OFJNIFunctions::SetBackend(nullptr);
    EXPECT_EQ(OFJNIFunctions::joyvaneUUID(), "");
}

TEST(IconAdverts, NullModuleShowsNothing)
{
    IconAdvert::SetModule(nullptr);
    // Registering must be harmless without a module, and does not make the spot showable.
    IconAdvert::registerSpotInline("1", "2", "3");
    EXPECT_EQ(IconAdvert::show("3", IconAdvert::kAdTypeIcon, IconAdvert::kAlignRight, IconAdvert::kValignBottom, 1),
              0);
    // 0 is what show returns when nothing is shown, so callers may pass it on and it has to be
    // accepted.
    IconAdvert::setVisibility(0, true);
    IconAdvert::stopAll();
    IconAdvert::startAll();
}

// ---- CommonGlobal ------------------------------------------------------------------------

class CommonGlobalTest : public ::testing::Test {
protected:
    // Cleans up before as well as after, since tests outside this fixture may have left a view or
    // a factory behind.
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
    // The fixture resets the view and its factory but not these fields, so the values hold only
    // while nothing earlier in the process has changed them.
    EXPECT_TRUE(g->m_info_to_title);
    EXPECT_EQ(g->m_advert_count, 1);
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST_F(CommonGlobalTest, WebViewRectangles)
{
    // The page is laid out for 640x960 and scaled to the largest 2:3 area that fits. For 1024x768
    // the scale is 0.8: width 512, x (1024 - 512) / 2 = 256, height 761 * 0.8 = 608.8, rounded to
    // 609. The parked y is -1.5 times the screen height, here -1152.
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
        // In each row the parked and the shown rectangle differ only in y, so showing the page
        // moves it without resizing it.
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
    // No factory is set, so the view is the recording NullWebView.
    auto* view = dynamic_cast<NullWebView*>(g->m_webview);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->x, 0);
    EXPECT_EQ(view->y, -1440);
    EXPECT_EQ(view->width, 640);
    EXPECT_EQ(view->height, 761);
    // Parked off the screen and hidden as well; creating a view must not bring the page up.
    EXPECT_FALSE(view->visible);
    EXPECT_EQ(view->lastUrl, "http://host.invalid/app/production");
    EXPECT_TRUE(log.Contains("w = 640.000000, h = 960.000000"));

    // A second creation leaves the first view and its page alone.
    EXPECT_FALSE(g->createWebView("http://other.invalid/", 720, 1280));
    EXPECT_EQ(g->m_webview, view);
    // The count of loads shows that the second address was not opened in the existing view.
    EXPECT_EQ(view->loadCount, 1);
    EXPECT_EQ(view->y, -1440);

    g->destroyWebView();
    EXPECT_EQ(g->m_webview, nullptr);
    g->destroyWebView();  // nothing to do
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST_F(CommonGlobalTest, NoWebViewFromThePlatform)
{
    // A factory may answer null. The creation then reports false and stores nothing, which leaves
    // the later clean-up with nothing to destroy.
    WebView::SetFactory([]() -> WebView* { return nullptr; });
    CommonGlobal* g = CommonGlobal::getInstance();
    EXPECT_FALSE(g->createWebView("http://host.invalid/", 640, 960));
    EXPECT_EQ(g->m_webview, nullptr);
}

TEST(SettingsDefaults, NoServerAndTheSaveFilesKey)
{
    Settings* s = Settings::getInstance();
    // The settings are shared by the process, so they are reset before the defaults are read.
    s->Reset();
    EXPECT_TRUE(s->rankingServer.empty());
    EXPECT_EQ(s->signatureAddend, Settings::kDefaultSignatureAddend);
    EXPECT_EQ(s->cipherKey, StorageSettings::DefaultCipherKey());
    EXPECT_EQ(s->cipherKey.size(), 66u);
    // The maker's server takes the plain form only: no round log unless the settings ask.
    EXPECT_FALSE(s->sendRoundLog);
    for (const std::string* id : {&s->iconAdPublisherId, &s->iconAdMediaId, &s->iconAdSpotId}) {
        EXPECT_FALSE(id->empty());
        // Finding no character outside the digits means that the id is purely decimal.
        EXPECT_EQ(id->find_first_not_of("0123456789"), std::string::npos);
    }
}

// ---- the settings file ----

class SettingsFile : public ::testing::Test {
protected:
    // Each test begins with default settings, an empty folder of its own, and the log redirected
    // into m_log.
    void SetUp() override
    {
        Settings::getInstance()->Reset();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/pellora-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        m_prevSink = engine::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        engine::setLogSink(m_prevSink);
        std::filesystem::remove_all(m_dir);
        Settings::getInstance()->Reset();
    }
    std::string write(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary and closes here, so the file is complete when the path is
        // returned. Writing the same name again replaces the content.
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
    // Wraps key and value elements in the header and the outer dict, so a test spells out only the
    // entries it cares about.
    static std::string plist(const std::string& dict)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dict +
               "</dict>\n</plist>\n";
    }
    std::string m_dir;
    std::vector<std::string> m_log;
    engine::LogSink m_prevSink;
};

TEST_F(SettingsFile, ReadsEachKeyOverTheDefaultsAndLeavesAbsentOnesAsTheyAre)
{
    Settings* s = Settings::getInstance();
    // A value set by hand shows whether loading resets fields the file does not name.
    s->iconAdMediaId = "77";  // not a key of the file: untouched
    const std::string path = write("all.plist", plist(
        "<key>rankingServer</key><string>http://127.0.0.1:5813</string>\n"
        "<key>signatureAddend</key><integer>-12</integer>\n"
        "<key>advertHost</key><string>http://ads.example</string>\n"
        "<key>appListHost</key><string>http://apps.example</string>\n"
        "<key>storeHost</key><string>http://store.example</string>\n"
        "<key>sendRoundLog</key><true/>\n"
        "<key>someFutureKey</key><string>ignored</string>\n"));
    ASSERT_TRUE(s->LoadFile(path));
    EXPECT_EQ(s->rankingServer, "http://127.0.0.1:5813");
    EXPECT_EQ(s->signatureAddend, -12);
    EXPECT_EQ(s->advertHost, "http://ads.example");
    EXPECT_EQ(s->appListHost, "http://apps.example");
    EXPECT_EQ(s->storeHost, "http://store.example");
    EXPECT_TRUE(s->sendRoundLog);
    EXPECT_EQ(s->iconAdMediaId, "77");
    EXPECT_EQ(s->cipherKey, StorageSettings::DefaultCipherKey());
    // The unknown key is passed over in silence; only bad files and bad values are logged.
    EXPECT_TRUE(m_log.empty());

    // A second file with one key changes only that one; an empty server is "no network" again.
    ASSERT_TRUE(s->LoadFile(write("one.plist", plist("<key>rankingServer</key><string></string>\n"))));
    // An empty string that is present overwrites the old address, whereas an absent key would have
    // left it.
    EXPECT_EQ(s->rankingServer, "");
    EXPECT_EQ(s->advertHost, "http://ads.example");
    EXPECT_EQ(s->signatureAddend, -12);
}

TEST_F(SettingsFile, ABadFileOrABadKeyKeepsWhatWasThereAndSaysWhy)
{
    // Two kinds of failure. A file that cannot be read or parsed, or has no dict at the top,
    // returns false and changes nothing. A value of the wrong type is skipped while the rest still
    // counts: the integer server is refused, yet the 9 beside it is taken and the load returns
    // true. The truncated row keeps 80 bytes; 68 are header, so it breaks off inside the key name,
    // after "ranking".
    struct Case {
        const char* what;
        std::string body;  // empty: no file at all
        bool loaded;
        const char* logged;
        std::string server;
        long addend;
    } cases[] = {
        {"missing file", "", false, "cannot read file", "", Settings::kDefaultSignatureAddend},
        {"not XML", "rankingServer=http://x\n", false, "the defaults stay", "", Settings::kDefaultSignatureAddend},
        {"truncated", plist("<key>rankingServer</key><string>http://x</string>").substr(0, 80), false,
         "the defaults stay", "", Settings::kDefaultSignatureAddend},
        {"an array at the top", "<plist version=\"1.0\"><array><string>x</string></array></plist>", false,
         "not a dict", "", Settings::kDefaultSignatureAddend},
        {"server as an integer", plist("<key>rankingServer</key><integer>8080</integer><key>signatureAddend</key><integer>9</integer>"),
         true, "rankingServer is not a string", "", 9},
        {"addend as a real", plist("<key>rankingServer</key><string>http://h</string><key>signatureAddend</key><real>12.5</real>"),
         true, "signatureAddend is not an integer", "http://h", Settings::kDefaultSignatureAddend},
        {"addend as a word", plist("<key>signatureAddend</key><string>many</string>"), true,
         "signatureAddend is not an integer", "", Settings::kDefaultSignatureAddend},
        {"round log as a word", plist("<key>sendRoundLog</key><string>yes</string>"), true,
         "sendRoundLog is not a boolean", "", Settings::kDefaultSignatureAddend},
    };
    for (const Case& c : cases) {
        // Rows share the settings and the log, so both are cleared; the expected defaults and the
        // single log line depend on it.
        Settings::getInstance()->Reset();
        m_log.clear();
        const std::string path = c.body.empty() ? m_dir + "/absent.plist" : write("case.plist", c.body);
        EXPECT_EQ(c.loaded, Settings::getInstance()->LoadFile(path)) << c.what;
        // Must stop the test on failure, because the next checks read the first line.
        ASSERT_EQ(m_log.size(), 1u) << c.what;
        // The message names the file as well as the reason.
        EXPECT_NE(m_log[0].find(path), std::string::npos) << c.what << ": " << m_log[0];
        EXPECT_NE(m_log[0].find(c.logged), std::string::npos) << c.what << ": " << m_log[0];
        EXPECT_EQ(Settings::getInstance()->rankingServer, c.server) << c.what;
        EXPECT_EQ(Settings::getInstance()->signatureAddend, c.addend) << c.what;
        // False in all rows, even for the word yes: only a real boolean turns the round log on.
        EXPECT_FALSE(Settings::getInstance()->sendRoundLog) << c.what;
    }
}

TEST_F(SettingsFile, ThePacksFileHoldsTheDefaults)
{
    const char* assets = std::getenv("PELLORA_ASSETS");
    // The test fails without the environment variable; it does not skip.
    ASSERT_NE(assets, nullptr);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The asset root is shared by the process, so it is remembered here for later tests.
    const std::string previousRoot = files->getAssetRoot();
    files->setAssetRoot(assets);
    Settings* s = Settings::getInstance();
    // Fields set to something else first, so that the file's own values are seen.
    s->rankingServer = "http://old";
    s->signatureAddend = 1;
    s->advertHost = s->appListHost = s->storeHost = "http://old";
    const bool loaded = s->LoadFile(Settings::kFileName);
    // Put back before the assertion, which would otherwise return early and leave the changed root
    // behind.
    files->setAssetRoot(previousRoot);
    ASSERT_TRUE(loaded) << (m_log.empty() ? "" : m_log[0]);
    EXPECT_TRUE(m_log.empty());
    // The field held an old address before the load, so an empty result means that the file
    // carries the key with an empty value.
    EXPECT_EQ(s->rankingServer, "");
    EXPECT_EQ(s->signatureAddend, Settings::kDefaultSignatureAddend);
    EXPECT_EQ(s->advertHost, "");
    EXPECT_EQ(s->appListHost, "");
    EXPECT_EQ(s->storeHost, Settings::kDefaultStoreHost);
}

} // namespace
