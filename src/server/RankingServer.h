// The ranking service on HTTP: cpp-httplib's server in front of a RankingService.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/RankingService.h"

namespace server {

using RequestLog = std::function<void(const std::string& line)>;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                       // 0: any free port, see RankingServer::port()
  std::size_t maxBodyBytes = 4096;       // larger bodies are refused with 413
  std::size_t threads = 16;              // request threads
  ServiceOptions service;
  RequestLog log;                        // one line per request; empty: stderr
};

class RankingServer {
 public:
  RankingServer(RankingStore& store, ServerOptions options);
  ~RankingServer();
  RankingServer(const RankingServer&) = delete;
  RankingServer& operator=(const RankingServer&) = delete;

  // Binds the listening socket; false with `error` set when the address cannot be used.
  bool bind(std::string& error);
  // The bound port (the chosen one when the options asked for port 0).
  int port() const;
  const std::string& host() const;
  // Serves until stop(); false when serving failed. Call bind() first.
  bool run();
  // Makes run() return; callable from any thread, also before run() has started.
  void stop();
  // Blocks until run() is accepting connections (or has failed / been stopped).
  void waitUntilReady();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace server
