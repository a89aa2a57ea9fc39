// The game's own ranking client (TesmoNetInterfacePortable) against the reference server.
#include "ServerFixture.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetHelper.h"
#include "ranking/TesmoNetInterfacePortable.h"

using servertest::kAddend;

namespace {

// Drives the game's client over real HTTP against a server with a fresh database for each test.
// Calls on net_ report success or failure, while the lists and the player's own rank are read
// afterwards from the shared DB_Ranking and DB_MyRanking objects. join() sets up a player with a
// score and returns the password that later calls for that player need.
class GameClientTest : public servertest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The server picks its port when it binds, so baseUrl() is usable only after the base SetUp.
    net_ = std::make_unique<TesmoNetInterfacePortable>(baseUrl());
  }

  // Registers and submits through the game's client, with the game's own signature.
  std::string join(const std::string& uuid, const std::string& name, long score) {
    // EXPECT is used because GoogleTest's ASSERT macros cannot return from a function that yields
    // a value.
    std::string password;
    EXPECT_TRUE(net_->Register(uuid, name, password)) << name;
    EXPECT_TRUE(net_->SubmitScore(uuid, password,
                                  TesmoNetHelper::MakeSignature(score, uuid, password, kAddend),
                                  score, 0, true));
    return password;
  }

  std::unique_ptr<TesmoNetInterfacePortable> net_;
};

TEST_F(GameClientTest, RegistersLogsInAndSubmitsWithTheGamesSignature) {
  std::string password;
  ASSERT_TRUE(net_->Register("device-0001", "tester", password));
  EXPECT_GE(password.size(), 16u);

  std::string name;
  int code = -1;
  ASSERT_TRUE(net_->Login("device-0001", password, name, code));
  EXPECT_EQ(name, "tester");
  EXPECT_EQ(code, 0);

  // A preset value shows that a failed login leaves the caller's name alone.
  name = "kept";
  EXPECT_FALSE(net_->Login("device-0001", password + "x", name, code));
  EXPECT_EQ(code, 2); // 401: a rejected identity, not a network failure
  EXPECT_EQ(name, "kept");
  // An unknown player gets the same code as a wrong password.
  EXPECT_FALSE(net_->Login("device-9999", password, name, code));
  EXPECT_EQ(code, 2);

  const std::string point = TesmoNetHelper::MakeSignature(6400, "device-0001", password, kAddend);
  EXPECT_TRUE(net_->SubmitScore("device-0001", password, point, 6400, 0, true));
  // The signature covers the score: one made for 6400 does not pass with 6401.
  EXPECT_FALSE(net_->SubmitScore("device-0001", password, point, 6401, 0, true));
  EXPECT_EQ(net_->GetHttpStatus(), 403);
  EXPECT_FALSE(net_->SubmitScore("device-0001", password,
                                 TesmoNetHelper::MakeSignature(6400, "device-0001", password, kAddend + 1),
                                 6400, 0, true));
  EXPECT_FALSE(net_->SubmitScore("device-0001", password, 6400, 0, true)); // no signature

  ASSERT_TRUE(net_->MyRanking("device-0001", password, 0, true));
  DB_MyRanking* mine = DB_MyRanking::getInstance();
  mine->MarkLoaded(0);
  long rank = 0, score = 0;
  ASSERT_TRUE(mine->GetMyRank(rank, 0));
  ASSERT_TRUE(mine->GetMyScore(score, 0));
  EXPECT_EQ(rank, 1);
  // Still 6400, so the refused 6401 was not stored.
  EXPECT_EQ(score, 6400);
}

TEST_F(GameClientTest, HostileNamesComeBackIntactThroughTheGamesXmlReader) {
  const std::string names[] = {"a&b=c", "<x>", "\"'", "]]>", "';--", " a b", "%41+",
                               "\xE8\x9A\x8A\xE3\x81\xA0\xE3\x82\x88"};
  // Scores rise from 100 to 107, which gives each player a distinct id and a place in the list
  // opposite to the order of names.
  long score = 100;
  for (const std::string& n : names) {
    join("dev-" + std::to_string(score), n, score);
    ++score;
  }
  std::string password;
  // Nine ASCII characters are refused although the last name above, three characters in nine
  // bytes, was accepted: the limit does not count bytes. The next name is a UTF-8 sequence cut
  // short, the one after it only blanks.
  EXPECT_FALSE(net_->Register("dev-x", "123456789", password));
  EXPECT_FALSE(net_->Register("dev-x", "\xE8\x9A", password));
  EXPECT_FALSE(net_->Register("dev-x", "  ", password));

  ASSERT_TRUE(net_->Ranking("", "", 0, true));
  DB_Ranking* top = DB_Ranking::getInstance();
  // An exact count also shows that the three refused registrations added no row.
  ASSERT_EQ(top->GetRankingNr(0), static_cast<int>(std::size(names)));
  for (int i = 0; i < top->GetRankingNr(0); ++i) {
    DB_Ranking::_tDB_Ranking row;
    ASSERT_TRUE(top->GetRanking(i, row, 0));
    EXPECT_TRUE(row.valid);
    // The best score comes first: row 0 is names[7] with 107, row 7 is names[0] with 100.
    EXPECT_EQ(row.name, names[std::size(names) - 1 - i]);
    EXPECT_EQ(row.rank, i + 1);
  }
}

TEST_F(GameClientTest, ListsOfManyPlayersGiveTheNeighbourhoodWithTheRightRanks) {
  // 150 players; scores fall by 10 every second player, so pairs share a rank.
  std::vector<std::string> passwords;
  // Integer division makes the pairs: players 2 and 3 both get 7990, players 148 and 149 both
  // 7260.
  for (int i = 0; i < 150; ++i) passwords.push_back(join("dev-" + std::to_string(i), "p" + std::to_string(i), 8000 - (i / 2) * 10));

  ASSERT_TRUE(net_->Ranking("dev-3", passwords[3], 0, true));
  DB_Ranking* top = DB_Ranking::getInstance();
  top->MarkLoaded(0);
  EXPECT_EQ(top->GetRankingNr(0), 100);
  int index = -1;
  ASSERT_TRUE(top->GetMyIndex(index, 0));
  // The index counts rows from 0, not ranks: dev-3 ties with dev-2 but is listed after it.
  EXPECT_EQ(index, 3);

  ASSERT_TRUE(net_->MyRanking("dev-130", passwords[130], 0, true));
  DB_MyRanking* mine = DB_MyRanking::getInstance();
  mine->MarkLoaded(0);
  EXPECT_EQ(mine->GetRankingNr(0), 100);
  ASSERT_TRUE(mine->GetMyIndex(index, 0));
  // Only 19 players follow player 130, so 100 rows must reach back to player 50, and 130 - 50 =
  // 80.
  EXPECT_EQ(index, 80); // the window holds the last 100 players: 50 to 149
  long rank = 0;
  ASSERT_TRUE(mine->GetMyRank(rank, 0));
  EXPECT_EQ(rank, 131); // players 130 and 131 share 8000 - 650; 130 are better
  DB_MyRanking::_tDB_Ranking first;
  ASSERT_TRUE(mine->GetRanking(0, first, 0));
  EXPECT_EQ(first.name, "p50");
  // Ranks count the whole board, not the window: players 0 to 49 are better, so the first row has
  // rank 51.
  EXPECT_EQ(first.rank, 51);
}

} // namespace
