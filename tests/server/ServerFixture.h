// A ranking server on 127.0.0.1 (any free port) over a fresh database, for the server tests.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/RankingServer.h"
#include "server/SqliteRankingStore.h"

namespace servertest {

constexpr long kAddend = 4321;

// A directory under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellora-server-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    dbPath_ = dir_.path() + "/ranking.db";
    startServer();
  }
  void TearDown() override { stopServer(); }

  void startServer() {
    std::string error;
    store_ = server::SqliteRankingStore::open(dbPath_, error);
    ASSERT_TRUE(store_) << error;
    server::ServerOptions options;
    options.port = 0;
    options.service.addend = kAddend;
    options.service.hashCost = server::HashCost::Minimal;
    // Every test client comes from 127.0.0.1; the limits have tests of their own.
    options.service.perAddressRequests = {1e9, 1e9};
    options.service.perAddress = {1e6, 1e6};
    options.service.perUser = {1e6, 1e6};
    configure(options);
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      logLines_.push_back(line);
    };
    server_ = std::make_unique<server::RankingServer>(*store_, options);
    ASSERT_TRUE(server_->bind(error)) << error;
    thread_ = std::thread([this] { server_->run(); });
    server_->waitUntilReady();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }

  // Lets a test change the options before the server starts.
  virtual void configure(server::ServerOptions&) {}

  void stopServer() {
    client_.reset();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    store_.reset();
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

  std::vector<std::string> logLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return logLines_;
  }

  TempDir dir_;
  std::string dbPath_;
  std::unique_ptr<server::SqliteRankingStore> store_;
  std::unique_ptr<server::RankingServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  std::mutex logMutex_;
  std::vector<std::string> logLines_;
};

} // namespace servertest
