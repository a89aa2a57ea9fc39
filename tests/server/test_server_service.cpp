// The service's slow-hash defences, without HTTP: unknown uuids cost no hash, a shed request
// keeps the player's allowance, concurrent verifications of one credential share one hash, and
// the hash queue's bound is exact. The test holds the hash slots itself (as running hashes), so
// that queues fill without depending on how long a hash takes.
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "ForwardingStore.h"
#include "ServerFixture.h"
#include "server/ClientAddress.h"
#include "server/RankingService.h"
#include "server/Signature.h"
#include "server/WorkerPool.h"

using namespace server;

namespace {

// Polls until `done` holds; false after a generous guard (a hung test, not a measurement).
template <class F>
bool eventually(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = SqliteRankingStore::open(dir_.path() + "ranking.db", error, 2);
    ASSERT_TRUE(store_) << error;
  }
  void TearDown() override {
    while (held_ > 0) release();
    setHashLimits(4, 16, 256);
  }
  // The rush lane has as many places as the others unless `rush` says otherwise.
  void start(ServiceOptions options, int slots, int waiting, int rush = -1) {
    options.addend = servertest::kAddend;
    options.hashCost = HashCost::Minimal;
    setHashLimits(slots, waiting, rush < 0 ? waiting : rush);
    service_ = std::make_unique<RankingService>(*store_, options);
  }
  std::string registerPlayer(const std::string& uuid, const std::string& address = "10.0.0.1") {
    Answer a = service_->registerPlayer("uuid=" + uuid + "&name=p", address);
    EXPECT_EQ(a.status, 200) << a.body;
    const std::size_t open = a.body.find("<power>"), close = a.body.find("</power>");
    return open == std::string::npos ? "" : a.body.substr(open + 7, close - open - 7);
  }
  int login(const std::string& uuid, const std::string& password,
            const std::string& address = "10.0.0.1") {
    return service_->login("uuid=" + uuid + "&password=" + password, address).status;
  }
  int submit(const std::string& uuid, const std::string& password, long score,
             const std::string& address = "10.0.0.1") {
    return service_
        ->submitScore("kvs=Pellora&mode=0&reverse=1&uuid=" + uuid + "&password=" + password +
                          "&score=" + std::to_string(score) + "&point=" +
                          scoreSignature(score, uuid, password, servertest::kAddend),
                      address)
        .status;
  }
  // Takes a hash slot as a running hash would.
  void hold() {
    ASSERT_TRUE(hashGate().acquire(false));
    ++held_;
  }
  void release() {
    hashGate().release();
    --held_;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<SqliteRankingStore> store_;
  std::unique_ptr<RankingService> service_;
  int held_ = 0;
};

// The uuid is the account's secret: a made-up one is refused at once, even with every hash
// slot taken and no place in the queue, and guessing uuids uses up no allowance.
// A password verified once is checked against the stored hash by the same read or write as a
// submission or a neighbourhood from then on (on a store across the network; a local one looks
// the account up first); a new registration gives the account another hash, and the old
// password is then refused (nothing written) while the new one is taken.
TEST_F(ServiceTest, AVerifiedPasswordStopsWorkingWhenThePlayerRegistersAgain) {
  start(ServiceOptions(), 4, 16);
  for (bool local : {true, false}) {
    servertest::ForwardingStore store(*store_, local);
    ServiceOptions options;
    options.addend = servertest::kAddend;
    options.hashCost = HashCost::Minimal;
    RankingService service(store, options);
    const std::string uuid = local ? "device-1" : "device-2";
    auto registered = [&] {
      const Answer a = service.registerPlayer("uuid=" + uuid + "&name=p", "10.0.0.1");
      const std::size_t open = a.body.find("<power>"), close = a.body.find("</power>");
      return a.body.substr(open + 7, close - open - 7);
    };
    auto submitted = [&](const std::string& password, long score) {
      return service.submitScore("kvs=Pellora&mode=0&reverse=1&uuid=" + uuid + "&password=" + password +
                                     "&score=" + std::to_string(score) + "&point=" +
                                     scoreSignature(score, uuid, password, servertest::kAddend),
                                 "10.0.0.1").status;
    };
    auto around = [&](const std::string& password) {
      return service.aroundList("kvs=Pellora&mode=0&reverse=1&uuid=" + uuid + "&password=" + password,
                                "10.0.0.1");
    };
    const std::string first = registered();
    EXPECT_EQ(submitted(first, 300), 200) << local; // verified by a hash, then remembered
    EXPECT_EQ(submitted(first, 400), 200) << local; // checked in the write
    EXPECT_EQ(around(first).status, 200) << local;
    const std::string second = registered();
    ASSERT_NE(first, second);
    EXPECT_EQ(submitted(first, 500), 401) << local;
    EXPECT_EQ(around(first).status, 401) << local;
    long rank = 0, best = 0;
    ASSERT_EQ(store_->rankOf(uuid, Board{0, true}, rank, best), StoreStatus::Ok);
    EXPECT_EQ(best, 400) << local;
    EXPECT_EQ(submitted(second, 600), 200) << local;
    EXPECT_EQ(submitted(second, 700), 200) << local;
    const Answer mine = around(second);
    EXPECT_EQ(mine.status, 200) << local;
    EXPECT_NE(mine.body.find("<score>700</score>"), std::string::npos) << mine.body;
    ASSERT_EQ(store_->rankOf(uuid, Board{0, true}, rank, best), StoreStatus::Ok);
    EXPECT_EQ(best, 700) << local;
  }
}

TEST_F(ServiceTest, UnknownUuidsAreRefusedAtOnceWithoutAHash) {
  ServiceOptions options;
  options.perAddress = {2, 1e-6};
  start(options, 1, 0);
  const std::uint64_t before = hashesComputed();
  hold();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(login("made-up-" + std::to_string(i), "guess"), 401);
    EXPECT_EQ(submit("made-up-" + std::to_string(i), "guess", 10), 401);
  }
  EXPECT_EQ(hashesComputed(), before);
  release();
  const std::string password = registerPlayer("device-1"); // the address's first token
  EXPECT_EQ(login("device-1", password), 200);              // and its second
}

// A request shed by the full hash queue (503) takes none of the player's or the address's
// allowance: after the queue drains the player logs in with the one token it had.
TEST_F(ServiceTest, AShedRequestKeepsThePlayersAllowance) {
  ServiceOptions options;
  options.perAddress = {2, 1e-6};
  options.perUser = {1, 1e-6};
  start(options, 1, 0);
  const std::string password = registerPlayer("device-1"); // address: 1 of 2
  hold();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("device-1", password), 503);
  EXPECT_EQ(service_->counters().shed.load(), 5u);
  release();
  EXPECT_EQ(login("device-1", password), 200);         // address 2 of 2, user 1 of 1
  EXPECT_EQ(login("device-1", "wrong-password"), 429);  // both used up now
  EXPECT_EQ(login("device-1", password), 200);          // verified: no hash, no token
}

// A player's first requests after a start arrive together: 16 submissions of one credential,
// with the production limits (10 tokens per user), cost one hash and none is refused.
TEST_F(ServiceTest, ConcurrentFirstSubmissionsOfOnePlayerShareOneHash) {
  start(ServiceOptions{}, 4, 16);
  const std::string password = registerPlayer("device-1");
  for (int i = 0; i < 4; ++i) hold(); // the verification has to wait: all requests meet
  const std::uint64_t before = hashesComputed();
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 16; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] { return submit("device-1", password, 100 + i); }));
  }
  ASSERT_TRUE(eventually([&] {
    return hashGate().waiting() == 1 && service_->counters().waitingForShared.load() == 15;
  })) << "waiting " << hashGate().waiting() << ", sharing " << service_->counters().waitingForShared.load();
  while (held_ > 0) release();
  for (auto& a : answers) EXPECT_EQ(a.get(), 200);
  EXPECT_EQ(hashesComputed() - before, 1u);
  EXPECT_EQ(service_->counters().sharedVerifications.load(), 15u);
  // A wrong password is a credential of its own: it shares nothing with the right one.
  EXPECT_EQ(login("device-1", "wrong-password"), 401);
  EXPECT_EQ(hashesComputed() - before, 2u);
}

// With S hashes running and every place of the first lane and the rush lane taken (Q + R), the
// next request is answered 503 at once; with one waiter fewer it waits and is served once
// slots free.
TEST_F(ServiceTest, TheHashQueueHoldsExactlyItsBound) {
  constexpr int kSlots = 2;
  constexpr int kQueue = 3;
  constexpr int kRush = 2;
  constexpr int kPlaces = kQueue + kRush;
  start(ServiceOptions{}, kSlots, kQueue, kRush);
  std::vector<std::string> passwords;
  for (int i = 0; i <= kPlaces; ++i) passwords.push_back(registerPlayer("device-" + std::to_string(i)));
  for (int i = 0; i < kSlots; ++i) hold();
  auto loginLater = [&](int i) {
    return std::async(std::launch::async, [&, i] { return login("device-" + std::to_string(i), passwords[i]); });
  };
  std::vector<std::future<int>> waiting;
  for (int i = 0; i < kPlaces - 1; ++i) {
    waiting.push_back(loginLater(i));
    ASSERT_TRUE(eventually([&] { return hashGate().waiting() == i + 1; })) << i;
  }
  // One place left: the next request takes it and waits.
  waiting.push_back(loginLater(kPlaces - 1));
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == kPlaces; }));
  for (auto& w : waiting) {
    EXPECT_EQ(w.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  }
  // Both lanes full: the next is shed at once.
  auto shed = loginLater(kPlaces);
  ASSERT_EQ(shed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(shed.get(), 503);
  EXPECT_EQ(hashGate().waiting(), kPlaces);
  while (held_ > 0) release();
  for (auto& w : waiting) EXPECT_EQ(w.get(), 200);
  EXPECT_EQ(login("device-" + std::to_string(kPlaces), passwords[kPlaces]), 200);
}

// A free slot goes to the oldest waiter of the first lane with any, and each lane has places
// of its own: a full later lane sheds its next caller, not an earlier lane's. A first caller
// that finds the first lane full waits in the rush lane, behind those there before it, and is
// shed only when that lane is full too.
TEST(HashGateLanes, AFreeSlotGoesToTheFirstLaneFirst) {
  HashGate gate;
  gate.setLimits(1, 2, 4);
  ASSERT_TRUE(gate.acquire(false)); // the running hash
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  auto wait = [&](const std::string& name, HashLane lane, int waitingAfter) {
    threads.emplace_back([&, name, lane] {
      if (!gate.acquire(true, lane)) return;
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(name);
      }
      gate.release();
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting() == waitingAfter; })) << name;
  };
  wait("after failures 1", HashLane::AfterFailures, 1);
  wait("after failures 2", HashLane::AfterFailures, 2);
  EXPECT_FALSE(gate.acquire(true, HashLane::AfterFailures)); // that lane is full
  wait("after shed 1", HashLane::AfterShed, 3);
  wait("after shed 2", HashLane::AfterShed, 4);
  wait("first 1", HashLane::First, 5);
  wait("first 2", HashLane::First, 6);
  wait("first 3, in the rush", HashLane::First, 7);
  wait("after shed 3", HashLane::AfterShed, 8);
  EXPECT_FALSE(gate.acquire(true, HashLane::First)); // both full
  EXPECT_FALSE(gate.acquire(true, HashLane::AfterShed));
  EXPECT_EQ(gate.waiting(), 8);
  gate.release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first 1", "first 2", "after shed 1", "after shed 2",
                                             "first 3, in the rush", "after shed 3", "after failures 1",
                                             "after failures 2"}));
  EXPECT_EQ(gate.running(), 0);
  EXPECT_EQ(gate.waiting(), 0);
}

// Threads start as jobs find none idle: jobs that step aside to wait (as for a hash) leave
// room for the next job, up to the pool's bound of threads, beyond which it waits its turn.
TEST(WorkerPoolThreads, JobsThatStepAsideLeaveRoomForMoreUpToTheBound) {
  WorkerPool pool;
  pool.start(5, 1, 100);
  std::mutex mutex;
  std::condition_variable changed;
  bool go = false;
  std::atomic<int> waiting{0};
  auto waiter = [&] {
    WorkerPool::StepAside aside;
    ++waiting;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return go; });
  };
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pool.post("w" + std::to_string(i), waiter), WorkerPool::Posted::Queued);
  ASSERT_TRUE(eventually([&] { return waiting == 4; }));
  std::promise<void> ran;
  pool.post("a", [&] { ran.set_value(); });
  ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Five threads now: a fifth waiter takes the last; the next job has none until they end.
  pool.post("w4", waiter);
  ASSERT_TRUE(eventually([&] { return waiting == 5; }));
  std::atomic<bool> late{false};
  pool.post("b", [&] { late = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(late);
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  changed.notify_all();
  pool.stop();
  EXPECT_TRUE(late);
}

// A mark lasts its hold from the time it was recorded; a shorter one does not cut a longer
// one short; the oldest recorded key goes when the memory is full.
TEST(FailureMemory, MarksLastTheirHoldAndTheOldestGoesFirst) {
  using namespace std::chrono;
  const FailureMemory::Clock::time_point t0{};
  FailureMemory memory(2);
  memory.record("shed", seconds(30), t0);
  memory.record("failed", minutes(10), t0);
  memory.record("failed", seconds(30), t0 + seconds(1));
  EXPECT_TRUE(memory.recent("shed", t0 + seconds(29)));
  EXPECT_FALSE(memory.recent("shed", t0 + seconds(30)));
  EXPECT_TRUE(memory.recent("failed", t0 + minutes(9)));
  EXPECT_FALSE(memory.recent("failed", t0 + minutes(10)));
  EXPECT_FALSE(memory.recent("never", t0));
  memory.record("third", seconds(30), t0);
  EXPECT_FALSE(memory.recent("shed", t0)); // the oldest, forgotten
  EXPECT_TRUE(memory.recent("failed", t0));
  EXPECT_TRUE(memory.recent("third", t0));
}

// A wrong password sends later checks from that address to the last lane: with it full they
// are shed at once, while first logins from elsewhere (the attacked account's own player too)
// wait in the first lane and are served, and with that full, in the rush lane. A check shed
// with both full sends its address to the rush lane: its next check waits there, ahead of the
// failed address's checks.
TEST_F(ServiceTest, ChecksFromAnAddressThatFailedQueueBehindFirstLogins) {
  start(ServiceOptions{}, 1, 1, 1);
  const std::string victim = registerPlayer("victim", "10.0.0.9");
  const std::string other = registerPlayer("other", "10.0.0.9");
  const std::string third = registerPlayer("third", "10.0.0.9");
  EXPECT_EQ(login("victim", "guess-1", "10.0.0.1"), 401); // 10.0.0.1 failed
  hold();
  auto later = [&](const std::string& uuid, const std::string& password, const std::string& address) {
    return std::async(std::launch::async, [=] { return login(uuid, password, address); });
  };
  auto guess = later("other", "guess-2", "10.0.0.1"); // the last lane's one place
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 1; }));
  EXPECT_EQ(login("other", other, "10.0.0.1"), 503); // even the right password: lane full
  EXPECT_EQ(service_->counters().secondLane.load(), 2u);
  auto first = later("victim", victim, "10.0.0.2"); // no failures from here: the first lane
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 2; }));
  auto rushed = later("other", other, "10.0.0.4"); // the first lane is full: the rush lane
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 3; }));
  EXPECT_EQ(service_->counters().secondLane.load(), 2u);
  // (Other credentials: the same one would wait for the check under way and share its answer.)
  EXPECT_EQ(login("victim", "guess-5", "10.0.0.5"), 503); // both full: shed, and marked
  EXPECT_EQ(service_->counters().shed.load(), 2u);
  release();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(rushed.get(), 200);
  EXPECT_EQ(guess.get(), 401);
  // Marked: the rush lane even with the first lane free (credentials not verified yet).
  hold();
  auto retry = later("third", third, "10.0.0.5");
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 1; }));
  EXPECT_EQ(service_->counters().secondLane.load(), 3u);
  auto fresh = later("victim", "guess-7", "10.0.0.6"); // the first lane
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 2; }));
  EXPECT_EQ(service_->counters().secondLane.load(), 3u);
  release();
  EXPECT_EQ(retry.get(), 200);
  EXPECT_EQ(fresh.get(), 401);
  EXPECT_EQ(login("other", other, "10.0.0.3"), 200);
}

// What needs no wait is answered at once (on the server's event thread): no hash (no credential,
// or one verified already), no write, and the store only where it is local; a refusal that
// needs none of these too. The rest is left for handleAdmitted(), which answers it without
// taking the request's allowance again.
TEST_F(ServiceTest, OnlyWhatNeedsNoWaitIsAnsweredAtOnce) {
  setHashLimits(4, 16, 256);
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local store" : "store across a network");
    servertest::ForwardingStore store(*store_, local);
    ServiceOptions options;
    options.addend = servertest::kAddend;
    options.hashCost = HashCost::Minimal;
    RankingService service(store, options);
    const std::string verified = "verified-" + std::to_string(local);
    const std::string fresh = "fresh-" + std::to_string(local);
    std::string passwords[2];
    for (int i = 0; i < 2; ++i) {
      const Answer a = service.handle(kRegisterPath, "uuid=" + (i ? fresh : verified) + "&name=p");
      ASSERT_EQ(a.status, 200) << a.body;
      passwords[i] = a.body.substr(a.body.find("<power>") + 7, kPasswordLength);
    }
    const std::string me = "uuid=" + verified + "&password=" + passwords[0];
    const std::string notYet = "uuid=" + fresh + "&password=" + passwords[1];
    ASSERT_EQ(service.handle(kLoginPath, me).status, 200); // verified from now on
    const std::string board = "kvs=Pellora&mode=0&reverse=1&";
    const std::string signedScore =
        board + me + "&score=5&point=" + scoreSignature(5, verified, passwords[0], servertest::kAddend);
    const struct {
      const char* what;
      std::string path, body;
      bool atOnceLocal, atOnceRemote;
      int status;
    } cases[] = {
        {"top list", kTopPath, board, true, false, 200},
        {"top list, verified player", kTopPath, board + me, true, false, 200},
        {"neighbourhood, verified player", kAroundPath, board + me, true, false, 200},
        {"login, verified player", kLoginPath, me, true, false, 200},
        {"login, unknown uuid", kLoginPath, "uuid=made-up&password=x", true, false, 401},
        {"top list, wrong password", kTopPath, board + "uuid=" + verified + "&password=wrong", false, false, 401},
        {"neighbourhood, not verified yet", kAroundPath, board + notYet, false, false, 200},
        {"submission", kScorePath, signedScore, false, false, 200},
        {"registration", kRegisterPath, "uuid=new-" + std::to_string(local) + "&name=q", false, false, 200},
        {"login without a uuid", kLoginPath, "password=x", true, true, 401},
        {"another game's board", kTopPath, "kvs=Other&mode=0", true, true, 400},
        {"score out of range", kScorePath, board + me + "&score=9000&point=0", true, true, 400},
        {"registration, bad name", kRegisterPath, "uuid=new-x&name=", true, true, 400},
        {"unknown path", "/joyvane/other.php", "", true, true, 404},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::uint64_t hashes = hashesComputed();
      Answer answer;
      const bool atOnce = service.answerWithoutWaiting(c.path, c.body, "10.0.0.1", answer);
      EXPECT_EQ(atOnce, local ? c.atOnceLocal : c.atOnceRemote);
      EXPECT_EQ(hashesComputed(), hashes); // never a hash at once
      if (!atOnce) answer = service.handleAdmitted(c.path, c.body, "10.0.0.1");
      EXPECT_EQ(answer.status, c.status) << answer.body;
    }
  }
}

// A request left for handleAdmitted() has taken one allowance, not two.
TEST_F(ServiceTest, ARequestLeftForLaterTakesItsAllowanceOnce) {
  ServiceOptions options;
  options.perAddressRequests = {3, 1e-6};
  start(options, 4, 16);
  const std::string registered = service_->handle(kRegisterPath, "uuid=device-1&name=p", "10.0.0.1").body;
  const std::string password = registered.substr(registered.find("<power>") + 7, kPasswordLength);
  // That was the address's first request.
  const std::string mine = "kvs=Pellora&mode=0&reverse=1&uuid=device-1&password=" + password;
  Answer answer;
  ASSERT_FALSE(service_->answerWithoutWaiting(kAroundPath, mine, "10.0.0.1", answer)); // second
  EXPECT_EQ(service_->handleAdmitted(kAroundPath, mine, "10.0.0.1").status, 200);
  ASSERT_TRUE(service_->answerWithoutWaiting(kAroundPath, mine, "10.0.0.1", answer)); // third
  EXPECT_EQ(answer.status, 200);
  ASSERT_TRUE(service_->answerWithoutWaiting(kAroundPath, mine, "10.0.0.1", answer));
  EXPECT_EQ(answer.status, 429);
  EXPECT_EQ(service_->counters().limitedRequests.load(), 1u);
}

// Once the limits are set the hashes run in helper processes: what they hash verifies here and
// the other way round, for passwords with any bytes, up to the longest a helper takes and past
// it (hashed here instead).
TEST(HashHelpers, HashesMadeAnywhereVerifyAnywhere) {
  setHashLimits(2, 16, 256);
  const std::uint64_t before = hashesComputed(), helped = hashesInHelpers();
  const std::string withNul("pass\0word", 9);
  for (const std::string& password : {std::string("x"), withNul, std::string(1024, 'a'), std::string(1025, 'b'),
                                      std::string("\xff\xfe r\xc3\xa9")}) {
    SCOPED_TRACE(password.size());
    std::string hash;
    ASSERT_TRUE(hashPassword(password, HashCost::Minimal, hash));
    EXPECT_TRUE(verifyPassword(hash, password));
    EXPECT_FALSE(verifyPassword(hash, password + "x"));
    EXPECT_FALSE(verifyPassword(hash, password.substr(0, password.size() - 1)));
    bool match = false;
    ASSERT_EQ(tryVerifyPassword(hash, password, match), HashOutcome::Done);
    EXPECT_TRUE(match);
  }
  // All of them ran in a helper but the five with a password longer than a helper takes.
  EXPECT_EQ(hashesInHelpers() - helped, hashesComputed() - before - 5);
  setHashLimits(4, 16, 256);
}

// An address shed in the rush lane again and again, faster than a player tries again, goes
// on to the last lane: there its next check waits for a place while the rush lane is still
// full.
TEST_F(ServiceTest, AnAddressThatAsksAgainAtOnceAfterEachShedGoesToTheLastLane) {
  start(ServiceOptions{}, 1, 1, 1);
  const std::string player = registerPlayer("player", "10.0.0.9");
  hold();
  auto later = [&](const std::string& password, const std::string& address) {
    return std::async(std::launch::async, [=] { return login("player", password, address); });
  };
  auto first = later("guess-0", "10.0.0.1"); // the first lane's place
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 1; }));
  auto rushed = later("guess-1", "10.0.0.2"); // the rush lane's
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 2; }));
  EXPECT_EQ(login("player", "guess-3", "10.0.0.3"), 503); // both full: 10.0.0.3 to the rush lane
  for (int i = 0; i < 20; ++i) EXPECT_EQ(login("player", "again-" + std::to_string(i), "10.0.0.3"), 503);
  // The 20 sheds at once were its allowance; the 21st sends it on, and then it waits there.
  EXPECT_EQ(login("player", "again-20", "10.0.0.3"), 503);
  auto last = later("again-21", "10.0.0.3");
  ASSERT_TRUE(eventually([] { return hashGate().waiting() == 3; }));
  release();
  EXPECT_EQ(first.get(), 401);
  EXPECT_EQ(rushed.get(), 401);
  EXPECT_EQ(last.get(), 401);
}

// Limits count an IPv4 address whole and an IPv6 address by its /64.
TEST(ClientAddress, LimitsCountIpv4AddressesAndIpv6Slash64s) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},
      {"::ffff:10.1.2.3", "10.1.2.3"},          // IPv4-mapped: the IPv4 address
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"fe80::1:2:3:4", "fe80::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(limitKeyOf(std::string(c.address)), c.key) << c.address;
}

} // namespace
