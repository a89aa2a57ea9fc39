// Ranking scene tests: the harness with the file store, layout scale 1, the ranking client on a
// scripted peer, fresh tables and account, and helpers for answers and stored state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resource/SpriteFrameCache.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonGlobal.h"
#include "play/BasePlayLayer.h"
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

namespace scenetest {

// The helpers compare these with the recorded request path by plain equality, so each must match
// what the client requests character for character.
constexpr const char* kRegister = "/joyvane/register.php";
constexpr const char* kTop = "/joyvane/kvs_top100_2_0.php";
constexpr const char* kMyTop = "/joyvane/kvs_my_top100_2_0.php";
constexpr const char* kScore = "/joyvane/kvs_score_2_0.php";
constexpr const char* kUuid = "a1b2c3d4-0000-4000-8000-00000000abcd";

// A list answer of `n` rows ranked from `firstRank`, the row at `me` (if any) marked as the player's.
inline std::string ListAnswer(int n, long firstRank = 1, int me = -1)
{
    std::string doc = "<?xml version=\"1.0\"?><ranking>";
    // Scores fall by one per row from 8000: ListAnswer(3, 5, 1) gives ranks 5, 6, 7 with scores
    // 8000, 7999, 7998. With n = 0 the answer is a ranking without rows.
    for (int i = 0; i < n; ++i) {
        doc += "<item><rank>" + std::to_string(firstRank + i) + "</rank><name>P" + std::to_string(i) +
               "</name><score>" + std::to_string(8000 - i) + "</score>";
        // `me` is the zero-based row, not the rank, and the default -1 equals no row, so nothing
        // is marked.
        if (i == me) doc += "<me>" + std::to_string(me) + "</me>";
        doc += "</item>";
    }
    return doc + "</ranking>";
}

// Fills a table as a successful download would: `n` rows from `firstRank`, my index `me`.
template <class TableT>
void FillTable(TableT* table, int n, long firstRank = 1, int me = -1)
{
    // Ranks, names and scores follow the same pattern as ListAnswer, so a table filled here holds
    // what the answer with the same arguments describes.
    table->FreeRanking(0);
    for (int i = 0; i < n; ++i) table->SetRanking(i, firstRank + i, 8000 - i, "P" + std::to_string(i), 0);
    table->SetMyIndex(me, 0);
    table->MarkLoaded(0);
}

// Gives each scene test its own server and harness and resets the singletons, which outlive a test
// and would otherwise carry rows, flags and the account into the next one. Tests script answers on
// `server`, drive the scene, then look at the recorded requests and the stored records.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = std::make_unique<harness::Harness>();
        // The dispatcher outlives the test, so an interface set by an earlier test is kept and
        // used again.
        if (FileDispatcher::getInstance()->GetInterface() == nullptr)
            FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
        ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
        Install(new TesmoNetInterfacePortable(server.BaseUrl()));
        DB_Ranking::getInstance()->FreeRanking(0);
        DB_Ranking::getInstance()->SetNeedLoadRanking(false, 0);
        DB_MyRanking::getInstance()->FreeRanking(0);
        DB_MyRanking::getInstance()->SetNeedLoadRanking(false, 0);
        // A user id without a password is an incomplete account; a test that needs signed requests
        // has to call SetAccount itself.
        SetAccount(kUuid, "", "");
        CommonGlobal::getInstance()->m_info_to_title = false;
        // Opened from a screen that has loaded the shared sheet.
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/common/common1@2x.plist",
                                                                        "Image/common/common1@2x.png");
        // Comes last, so a test counts only the requests it causes itself.
        server.Clear();
    }
    void TearDown() override
    {
        // The harness goes first, while the network interface it may still use exists; only then
        // is the client for this test's server deleted.
        h.reset();
        Install(nullptr);
    }

    static void Install(TesmoNetInterface* impl)
    {
        // The old interface is deleted only after the dispatcher has stopped pointing at it, and
        // deleting null is harmless. Passing the interface that is already installed would leave
        // the dispatcher with a deleted object.
        TesmoNetInterface* old = TesmoNetDispatcher::getInstance()->GetInterface();
        TesmoNetDispatcher::getInstance()->SetInterface(impl);
        delete old;
    }
    static void SetAccount(const std::string& uuid, const std::string& password, const std::string& name)
    {
        // Sets the values in memory only; without a Save call the score book does not change.
        DB_Login::getInstance()->SetUUID(uuid);
        DB_Login::getInstance()->SetPassword(password);
        DB_Player::getInstance()->SetPlayerName(name);
    }
    static RankingData::_tRankingSave LoadSave()
    {
        RankingData::_tRankingSave save;
        RankingData::getInstance()->LoadData(0, save);
        return save;
    }
    static void StoreSave(int unsent, long lastRank, long lastLoadTime)
    {
        // Starts from a default record, not the stored one, so a field not set here is overwritten
        // with its default.
        RankingData::_tRankingSave save;
        save.unsent = unsent;
        save.lastRank = lastRank;
        save.lastLoadTime = lastLoadTime;
        RankingData::getInstance()->SaveData(0, save);
    }
    static BasePlayLayer::_tBasePlayLayerScore LoadBook()
    {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        return book;
    }
    // Requests that reached `path`.
    std::vector<nettest::Request> RequestsTo(const std::string& path)
    {
        // The result holds copies in the order of the server's record, so it stays valid after a
        // later Clear.
        std::vector<nettest::Request> out;
        for (const auto& r : server.Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    std::vector<std::string> RequestPaths()
    {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) out.push_back(r.path);
        return out;
    }

    // Declared before the harness, so it is built earlier and destroyed later.
    nettest::TestServer server;
    std::unique_ptr<harness::Harness> h;
};

} // namespace scenetest
