// The ranking service on HTTP: an event-driven front (libmicrohttpd) before a pool of workers.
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
  std::size_t maxBodyBytes = 4096;       // larger bodies, however framed, are refused with 413
  std::size_t maxScoreBodyBytes = 48 * 1024; // the same for a score, which may carry a round log
  std::size_t threads = 16;              // workers for the store (besides the password queue's)
  unsigned idleTimeoutSeconds = 5;       // a connection silent this long (mid-request too) goes
  // A request must arrive whole (headers and body) within this of its connection's start or
  // of the answer before it on the connection, however steadily it trickles in; else the
  // connection is closed.
  unsigned requestTimeoutSeconds = 10;
  unsigned drainSeconds = 10;            // at a stop, requests under way get this long to end
  // Near this many open connections (within a twentieth of it) the connection whose request
  // has been arriving the longest is closed for each new one, so that trickling clients cannot
  // take every place.
  unsigned maxConnections = 10000;
  // Per client address (IPv6: per /64); beyond it a new connection is closed unanswered. A
  // crowd behind one address holds at most a connection per player (see ServiceOptions).
  unsigned maxConnectionsPerAddress = 1024;
  int hashSlots = 4;                     // slow hashes at once (64 MiB each) ...
  int hashQueue = 16;                    // ... and waiting in the first and last lanes ...
  int hashRushQueue = 256;               // ... and in the middle one; beyond that the answer is 503
  int replaySlots = 1;                   // round-log replays at once (see server/RoundCheck.h) ...
  int replayQueue = 8;                   // ... and waiting; beyond that the answer is 503
  // "HOST:PORT" ("[::1]:PORT" for IPv6, PORT 0 for any free one): Prometheus metrics on
  // GET /metrics there, plain HTTP, apart from the game's port. Empty: none.
  std::string metricsAddress;
  std::string tlsCertFile;               // PEM; both set: HTTPS instead of HTTP
  std::string tlsKeyFile;
  ServiceOptions service;
  RequestLog log;                        // one line per request; empty: stderr
};

// Besides the game's POST paths: GET /healthz (200 while the process serves) and GET /readyz
// (200 when the store answers, 503 when it does not or the server is stopping), for load
// balancers and orchestrators.
//
// Connections are read and written by a few event threads, which never wait for a hash, a
// replay, a write or a store across the network: a complete request that needs none of these
// (a list or a login from a player verified here already, on a local store; a refusal) is
// answered on its event thread at once; any other is handed to a worker and its connection
// suspended until the answer is ready. So slow or idle clients cost a socket each, not a
// thread. Requests that need a slow hash wait in a queue of their own, which sheds load (503)
// when full.
class RankingServer {
 public:
  RankingServer(RankingStore& store, ServerOptions options);
  ~RankingServer();
  RankingServer(const RankingServer&) = delete;
  RankingServer& operator=(const RankingServer&) = delete;

  // Binds the listening socket (and reads the TLS files); false with `error` set (one line)
  // when the address or the files cannot be used.
  bool bind(std::string& error);
  // The bound port (the chosen one when the options asked for port 0).
  int port() const;
  const std::string& host() const;
  // The bound metrics port; 0 without metricsAddress.
  int metricsPort() const;
  const std::string& metricsHost() const;
  // Serves until stop(); false when serving failed. Call bind() first.
  bool run();
  // Makes run() return; callable from any thread (a signal's watcher), also before run() has
  // started. New connections are refused at once; requests under way are answered (with
  // "Connection: close") for up to drainSeconds, then the rest are closed.
  void stop();
  // Blocks until run() is accepting connections (or has failed / been stopped).
  void waitUntilReady();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

} // namespace server
