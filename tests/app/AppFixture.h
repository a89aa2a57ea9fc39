// Shared fixture of the app and menu tests: the harness on a fresh data directory, a scripted
// ranking server on 127.0.0.1, recording platform services and fresh game singletons.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu/TitleScene.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonGlobal.h"
#include "platform/IconAdvert.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/OFJNIFunctions.h"
#include "platform/Settings.h"
#include "platform/WebView.h"
#include "play/BasePlayLayer.h"
#include "play/GameScene.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/NetTestSupport.h"
#include "ranking/TesmoNetDispatcher.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "storage/DB_Login.h"
#include "storage/DB_Player.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/RankingData.h"
#include "support/Harness.h"

namespace apptest {

using nettest::kLogin;
using nettest::kMyTop;
using nettest::kRegister;
using nettest::kScore;
// FixedUUID reports this id and StoreAccount writes the same one, so a stored account and the
// device agree on who the user is.
constexpr const char* kUUID = "a1b2c3d4-0000-4000-8000-00000000abcd";

// What the platform services were asked; the fakes below write here.
struct PlatformLog {
    std::vector<std::string> urls;
    int interstitialLoads = 0;
    int interstitialDisplays = 0;
    // Set by Load and cleared by Display. A test may also set it beforehand to stand for an advert
    // that is already there, as the launch tests do.
    bool interstitialLoaded = false;
    // Web view of the advert page.
    bool pageFinished = false;
    // Like pageFinished, this is an input: FakeWebView reads both and changes neither, so a test
    // sets them to script how the page load ends.
    bool pageSuccess = false;
    int pageLoads = 0;
    bool pageVisible = false;
    bool pageDestroyed = false;
    // Holds x, y, width and height of the latest setRect; earlier calls are overwritten.
    int pageRect[4] = {0, 0, 0, 0};
    // Icon advert.
    std::vector<std::string> iconCalls;
};

struct FakeCommon : CommonInterface {
    explicit FakeCommon(PlatformLog* log) : m_log(log) {}
    // A null url is recorded as an empty string, because a std::string must not be built from a
    // null pointer.
    void UrlOpen(const char* url) override { m_log->urls.push_back(url ? url : ""); }
    // Borrowed from the fixture, so the log has to outlive the fake.
    PlatformLog* m_log;
};

// Ready once loaded, shown at once and closed at once.
struct FakeInterstitial : InterstitialInterface {
    explicit FakeInterstitial(PlatformLog* log) : m_log(log) {}
    void Load() override
    {
        ++m_log->interstitialLoads;
        m_log->interstitialLoaded = true;
    }
    // Load finishes within its own call, so there is no moment at which an advert is still
    // loading.
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return m_log->interstitialLoaded; }
    void Display() override
    {
        ++m_log->interstitialDisplays;
        // Showing uses the advert up: IsLoaded is false again until the next Load.
        m_log->interstitialLoaded = false;
    }
    bool IsClose() override { return true; }
    PlatformLog* m_log;
};

struct FakeWebView : WebView {
    explicit FakeWebView(PlatformLog* log) : m_log(log) {}
    // Counts the load and drops the url. The page does not become finished by this call.
    void loadUrl(const char*) override { ++m_log->pageLoads; }
    void setVisibility(bool shown) override { m_log->pageVisible = shown; }
    void setRect(int x, int y, int w, int h) override
    {
        m_log->pageRect[0] = x;
        m_log->pageRect[1] = y;
        m_log->pageRect[2] = w;
        m_log->pageRect[3] = h;
    }
    bool isLoadFinish() override { return m_log->pageFinished; }
    bool isLoadSuccess() override { return m_log->pageSuccess; }
    void destroy() override { m_log->pageDestroyed = true; }
    PlatformLog* m_log;
};

// Keeps the calls as text in one list, so a test can compare their order and arguments together.
struct FakeIconModule : IconAdModule {
    explicit FakeIconModule(PlatformLog* log) : m_log(log) {}
    void registerSpotInline(const std::string&, const std::string&, const std::string& spot) override
    {
        m_log->iconCalls.push_back("register " + spot);
    }
    int show(const std::string&, int type, int align, int valign, int icons) override
    {
        // The four numbers are joined without separators: type 1, align 2, valign 3 and icons 4
        // are kept as "show 1234".
        m_log->iconCalls.push_back("show " + std::to_string(type) + std::to_string(align) + std::to_string(valign) +
                                   std::to_string(icons));
        // A fixed, non-zero id, distinct from the 0 that NewHarness puts in m_iconAdView. Hiding
        // this advert is then recorded as "visible 5 0".
        return 5;
    }
    void setVisibility(int id, bool shown) override
    {
        m_log->iconCalls.push_back("visible " + std::to_string(id) + (shown ? " 1" : " 0"));
    }
    void stopAll() override { m_log->iconCalls.push_back("stopAll"); }
    void startAll() override { m_log->iconCalls.push_back("startAll"); }
    PlatformLog* m_log;
};

struct FixedUUID : OFJNIBackend {
    std::string joyvaneUUID() override { return kUUID; }
};

// SetUp gives each test a new start, and a test may call NewHarness again to get another one, for
// instance per row of a table. The harness and the fakes are replaced then, while `server` and the
// `platform` object stay in place and are only emptied.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override { NewHarness(); }

    void TearDown() override
    {
        h.reset();
        DeleteNet();
        // The fakes point at `platform`, a member of this fixture, and googletest builds a new
        // fixture object for every test. A singleton that kept a fake would write into a destroyed
        // object.
        CommonDispatcher::getInstance()->SetInterface(nullptr);
        InterstitialDispatcher::getInstance()->SetInterface(nullptr);
        CommonGlobal::getInstance()->destroyWebView();
        // The factory captures `this`, so it must not outlive the fixture either.
        WebView::SetFactory({});
        IconAdvert::SetModule(nullptr);
        OFJNIFunctions::SetBackend(nullptr);
        Settings::getInstance()->Reset();
    }

    // Like a new process: a fresh data directory (unless `keepData`), fresh singletons.
    void NewHarness(harness::Options options = harness::Options())
    {
        // Destroys the old harness before the next one is built. With the following line alone,
        // the new harness would be constructed while the old one still existed.
        h.reset();
        h.reset(new harness::Harness(options));
        Settings::getInstance()->Reset();
        // Set after the reset, which would discard it. For the same reason a test that wants other
        // settings has to change them after NewHarness.
        Settings::getInstance()->rankingServer = server.BaseUrl();
        Settings::getInstance()->appListHost = "http://apps.example";
        Settings::getInstance()->advertHost = "http://ads.example";
        // Installed once and then kept: TearDown does not remove it, so later tests find it here.
        if (!FileDispatcher::getInstance()->GetInterface())
            FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
        DeleteNet();
        TesmoNetDispatcher::getInstance()->SetInterface(new TesmoNetInterfacePortable());
        OFJNIFunctions::SetBackend(new FixedUUID);
        // Assigned in place: the log is emptied but its address stays the same, so pointers
        // already handed to fakes remain valid.
        platform = PlatformLog();
        CommonDispatcher::getInstance()->SetInterface(new FakeCommon(&platform));
        InterstitialDispatcher::getInstance()->SetInterface(new FakeInterstitial(&platform));
        WebView::SetFactory([this] { return static_cast<WebView*>(new FakeWebView(&platform)); });
        IconAdvert::SetModule(new FakeIconModule(&platform));
        CommonGlobal* global = CommonGlobal::getInstance();
        global->destroyWebView();
        // This and the static members below outlive a harness, so a new start has to put them back
        // by hand.
        global->m_info_to_title = true;
        global->m_advert_count = 1;
        TitleScene::m_titleVisits = 0;
        TitleScene::m_advertPageShown = 0;
        TitleScene::m_iconAdRegistered = false;
        TitleScene::m_iconAdView = 0;
        ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
        // Comes after the harness and the file interface are in place, since the stores load their
        // saved data through them.
        ReloadStores();
        // Also forgets the requests of the previous start, so RequestCount counts from here.
        // Answers have to be scripted after NewHarness.
        server.Clear();
    }

    // The account stores and the downloaded tables as a new start finds them.
    static void ReloadStores()
    {
        // Emptied before loading, so that a load which finds nothing cannot leave the previous
        // password standing. The player name is treated the same way.
        DB_Login::getInstance()->SetPassword("");
        DB_Login::getInstance()->LoadPassword();
        DB_Login::getInstance()->LoadUUID();
        DB_Player::getInstance()->SetPlayerName("");
        DB_Player::getInstance()->LoadPlayerName();
        DB_MyRanking::getInstance()->FreeRanking(0);
        DB_MyRanking::getInstance()->SetNeedLoadRanking(false, 0);
        DB_Ranking::getInstance()->FreeRanking(0);
    }

    // Detaches the interface before deleting it, so the dispatcher does not hold a dangling
    // pointer. With none installed it deletes null, which does nothing.
    static void DeleteNet()
    {
        TesmoNetInterface* old = TesmoNetDispatcher::getInstance()->GetInterface();
        TesmoNetDispatcher::getInstance()->SetInterface(nullptr);
        delete old;
    }

    // Load-change-save of the mode-0 score book, then the stores read it again.
    static void EditBook(const std::function<void(BasePlayLayer::_tBasePlayLayerScore&)>& change)
    {
        // The callback gets the book as loaded, so fields it leaves alone are saved back with
        // their old values.
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        change(book);
        BasePlayLayer::SaveScoreData(0, book);
        ReloadStores();
    }
    // Reads the book from storage and returns a copy; changing that copy saves nothing.
    static BasePlayLayer::_tBasePlayLayerScore Book()
    {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        return book;
    }
    // Loads, changes and saves like EditBook, but does not reload the stores afterwards.
    static void EditRankingSave(const std::function<void(RankingData::_tRankingSave&)>& change)
    {
        RankingData::_tRankingSave save;
        RankingData::getInstance()->LoadData(0, save);
        change(save);
        RankingData::getInstance()->SaveData(0, save);
    }
    static RankingData::_tRankingSave RankingSave()
    {
        RankingData::_tRankingSave save;
        RankingData::getInstance()->LoadData(0, save);
        return save;
    }
    // A stored account (user id, password, name) and a best score.
    static void StoreAccount(const std::string& password, const std::string& name, int best = 0)
    {
        // Replaces the best score too: without `best` it becomes 0. An empty password stands for
        // having no account, although the id is still written.
        EditBook([&](BasePlayLayer::_tBasePlayLayerScore& b) {
            b.uuid = kUUID;
            b.password = password;
            b.playerName = name;
            b.game[0].score = best;
        });
    }

    // The neighbourhood answer with the player's own row at `rank`.
    void AnswerMyRank(long rank)
    {
        server.Answer(kMyTop, 200,
                      "<r><item><rank>" + std::to_string(rank) +
                          "</rank><name>Me</name><score>5</score><me>0</me></item></r>");
    }
    int RequestCount(const std::string& path)
    {
        int n = 0;
        // The comparison adds 1 for an exact match of the path and 0 otherwise.
        for (const auto& r : server.Requests()) n += r.path == path;
        return n;
    }
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const auto& m : h->messages())
            if (m.title == "command") out.push_back(m.message);
        return out;
    }
    // Steps until a scene of that class runs (after its transition); false after `maxFrames`.
    bool StepToScene(const std::string& name, int maxFrames = 600)
    {
        // While one scene fades into the next, the running scene is the transition itself, so it
        // is ruled out before the name is compared.
        return h->stepUntil(
            [&] {
                engine::Scene* s = engine::Director::getInstance()->getRunningScene();
                return s && !s->isTransition() && h->sceneName() == name;
            },
            maxFrames);
    }

    // Members are destroyed in reverse order, so the server and the log outlive the harness even
    // if TearDown has not released it.
    nettest::TestServer server;
    PlatformLog platform;
    std::unique_ptr<harness::Harness> h;
};

} // namespace apptest
