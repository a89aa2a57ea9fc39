// The ranking service on HTTP: an event-driven front (libmicrohttpd) before a pool of workers.
#include "server/RankingServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <list>
#include <unordered_map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <microhttpd.h>

#include "server/ClientAddress.h"
#include "server/Metrics.h"
#include "server/Passwords.h"
#include "server/RoundCheck.h"
#include "server/WorkerPool.h"

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

// The log line's pieces, appended to one buffer: the line is written for every request, and
// formatting it through printf (and the time through strftime) showed in the profile.
void appendTimestamp(std::string& out) {
  thread_local std::time_t second = -1;
  thread_local char text[32];
  thread_local std::size_t length = 0;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    second = now;
  }
  out.append(text, length);
}

void appendUnsigned(std::string& out, unsigned long long value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

void appendMillis(std::string& out, double millis) { // as "%.2f"
  char digits[48];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, millis,
                                       std::chars_format::fixed, 2);
  if (ec == std::errc()) {
    out.append(digits, end);
  } else {
    out += "-";
  }
}

// At most `limit` bytes of `text`, each byte that `bad` names replaced by '?'.
template <typename Bad>
void appendCleaned(std::string& out, const std::string& text, std::size_t limit, Bad bad) {
  const std::size_t from = out.size();
  out.append(text, 0, limit);
  for (std::size_t i = from; i < out.size(); ++i) {
    if (bad(static_cast<unsigned char>(out[i]))) out[i] = '?';
  }
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return !out.empty();
}

// Binds a listening socket; false with `error` set (one line).
bool listenOn(const std::string& host, int port, int& fdOut, int& boundPort, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const std::string where = host + ":" + service;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    error = "cannot listen on " + where + ": unknown address";
    return false;
  }
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  int yes = 1;
  bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 &&
            // A burst of new connections waits in the kernel instead of being refused.
            listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  if (!ok) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  fdOut = fd;
  return true;
}

// Closes a listening socket that libmicrohttpd may have closed already (it closes one it was
// given when it stops): only when the number still names the same socket.
struct ListeningFile {
  explicit ListeningFile(int fd) : fd(fd), known(fd >= 0 && fstat(fd, &before) == 0) {}
  void closeIfStillOpen() const {
    struct stat now {};
    if (known && fstat(fd, &now) == 0 && now.st_ino == before.st_ino && now.st_dev == before.st_dev) {
      close(fd);
    }
  }
  int fd;
  struct stat before {};
  bool known;
};

// One request on one connection, from its headers to its end.
struct Request {
  std::string method;
  std::string path;
  std::string address;
  std::string limitKey; // the address as the limits count it
  std::string body;
  Clock::time_point start = Clock::now();
  bool tooLarge = false;
  bool queued = false;         // handed to a worker
  std::atomic<bool> answered{false};
  Answer answer;
  // Set by the store's thread for a request it answers later (RankingService::answerLater):
  // what the event thread does to finish it, after its resume.
  RankingService::Finish finish;
  std::atomic<bool> finishing{false};
  std::atomic<bool> later{false}; // counted in the server's `later`
  Clock::time_point handled;
  double handlerMillis = -1;
  int status = 0;
  std::string note;            // the service's word for the log line
  std::size_t bytesIn = 0;
  std::size_t bytesOut = 0;
};

const sockaddr* clientSockaddr(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info ? info->client_addr : nullptr;
}

// One TCP connection, from its start to its close. While a request is arriving it is on the
// list of unfinished connections, oldest first; once the request is whole it leaves the list
// until its answer is done.
struct Connection {
  int fd = -1;
  std::string key; // of its address's connection count
  Clock::time_point since;
  bool unfinished = false;
  bool cut = false; // closed by the server: its request took too long or room was needed
  std::list<Connection*>::iterator place;
};

} // namespace

struct RankingServer::Impl {
  Impl(RankingStore& store, ServerOptions opts)
      : options(std::move(opts)), store(store), service(store, options.service) {}

  ServerOptions options;
  RankingStore& store;
  RankingService service;
  RequestMetrics metrics;
  std::atomic<std::uint64_t> cutSlow{0}, cutForRoom{0}, cutPerAddress{0};
  int metricsFd = -1;
  int metricsBound = 0;
  std::string metricsHostName;
  MHD_Daemon* metricsDaemon = nullptr;
  // Every request, in turns by client address (see WorkerPool), so that a crowd of password
  // guessers never queues ahead of a player.
  WorkerPool workers;
  int listenFd = -1;
  int port = 0;
  std::string tlsCert, tlsKey;
  MHD_Daemon* daemon = nullptr;

  // Set at a stop: new connections are refused and answers close their connection.
  std::atomic<bool> stopping{false};
  // Requests from their first header to their end (answered, timed out or broken off).
  std::atomic<int> active{0};
  // Requests the store answers later (RankingService::answerLater), until the event thread
  // has finished them.
  std::atomic<int> later{0};

  std::mutex connectionsMutex;
  std::list<Connection*> unfinished; // by `since`, oldest first
  std::size_t open = 0;              // connections between their start and their close
  std::unordered_map<std::string, unsigned> perAddress; // open connections by limit key
  std::thread reaper;                // closes connections whose request takes too long

  std::mutex stateMutex;
  std::condition_variable stateChanged;
  bool stopRequested = false;
  bool running = false;  // accepting connections
  bool finished = false; // run() has returned or given up

  static void freeBody(void* body) { delete static_cast<std::string*>(body); }

  bool queue(MHD_Connection* c, Request& r, int status, std::string body, bool xml = true) {
    // The response keeps the body itself (no copy of a list's 6 KB), freed with the response.
    auto* kept = new std::string(std::move(body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        kept->size(), kept->data(), &Impl::freeBody, kept);
    if (!response) {
      delete kept;
      return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            xml ? "text/xml; charset=utf-8" : "text/plain; charset=utf-8");
    // The game in a browser is served from elsewhere: its pages may read the service's answers
    // (no cookies are used, so any origin may).
    if (isGamePath(r.path)) MHD_add_response_header(response, "Access-Control-Allow-Origin", "*");
    if ((status >= 400 && status != 401 && status != 403) || stopping) {
      // NOTE: after a refused or half-read request the connection is not worth keeping; nor
      // is any while the server stops.
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    r.status = status;
    r.bytesOut = kept->size();
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
  }

  // A score may carry a round log (at most 16 KB, 22 KB as base64): a log too long is still
  // read and refused with its reason (403), a body past this limit is 413. Other paths keep
  // the small limit.
  std::size_t bodyLimit(const Request& r) const {
    return r.path == kScorePath ? std::max(options.maxBodyBytes, options.maxScoreBodyBytes)
                                : options.maxBodyBytes;
  }

  // A browser's preflight before a cross-origin POST: allowed, for a day.
  bool preflight(MHD_Connection* c, Request& r) {
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response) return false;
    MHD_add_response_header(response, "Access-Control-Allow-Origin", "*");
    MHD_add_response_header(response, "Access-Control-Allow-Methods", "POST");
    MHD_add_response_header(response, "Access-Control-Allow-Headers", "Content-Type");
    MHD_add_response_header(response, "Access-Control-Max-Age", "86400");
    r.status = 204;
    const MHD_Result queued = MHD_queue_response(c, 204, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
  }

  MHD_Result access(MHD_Connection* c, const char* url, const char* method, const char* data,
                    size_t* size, void** state) {
    Request* r = static_cast<Request*>(*state);
    if (!r) {
      r = new Request();
      ++active;
      r->method = method ? method : "";
      r->path = url ? url : "";
      r->address = addressText(clientSockaddr(c));
      r->limitKey = limitKeyOf(clientSockaddr(c));
      *state = r;
      if (r->method != MHD_HTTP_METHOD_POST) arrived(c); // answered from its headers
      if (r->method == MHD_HTTP_METHOD_OPTIONS && isGamePath(r->path)) {
        return preflight(c, *r) ? MHD_YES : MHD_NO;
      }
      const bool get = r->method == MHD_HTTP_METHOD_GET;
      if (get && r->path == "/healthz") return queue(c, *r, 200, "ok\n", false) ? MHD_YES : MHD_NO;
      if (get && r->path == "/readyz") return MHD_YES; // the store is asked by a worker
      if (r->method != MHD_HTTP_METHOD_POST) {
        return queue(c, *r, 405, errorAnswer(405, "only POST").body) ? MHD_YES : MHD_NO;
      }
      const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND,
                                                       MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (length && std::strtoull(length, nullptr, 10) > bodyLimit(*r)) {
        r->tooLarge = true;
        return queue(c, *r, 413, errorAnswer(413, "body too large").body) ? MHD_YES : MHD_NO;
      }
      return MHD_YES;
    }
    if (*size > 0) {
      // A chunked body has no length up front: it is counted as it arrives, never kept
      // beyond the limit.
      r->bytesIn += *size;
      if (!r->tooLarge && r->body.size() + *size > bodyLimit(*r)) {
        // Past the limit the connection is closed at once: reading on to answer 413 at the
        // end would let a client stream for as long as it likes.
        r->tooLarge = true;
        r->status = 413;
        return MHD_NO;
      }
      if (!r->tooLarge) r->body.append(data, *size);
      *size = 0;
      return MHD_YES;
    }
    if (r->tooLarge) return MHD_YES; // answered already
    if (r->finishing.exchange(false)) {
      std::optional<Answer> answer = std::move(r->finish)();
      r->finish = nullptr;
      // WARNING: counted as the store's until here, so that a stop does not stop the daemon
      // while this suspends the request again.
      if (!answer) { // to a worker after all
        MHD_suspend_connection(c);
        toWorkers(c, r, true);
        laterDone(*r);
        return MHD_YES;
      }
      laterDone(*r);
      r->note = std::move(answer->note);
      r->handlerMillis = std::chrono::duration<double, std::milli>(Clock::now() - r->handled).count();
      return queue(c, *r, answer->status, std::move(answer->body), answer->xml) ? MHD_YES : MHD_NO;
    }
    if (r->answered) {
      return queue(c, *r, r->answer.status, std::move(r->answer.body), r->answer.xml) ? MHD_YES : MHD_NO;
    }
    if (r->queued) return MHD_YES;
    r->queued = true;
    arrived(c);
    r->bytesIn = r->body.size();
    // A request that needs no wait (see RankingService::answerWithoutWaiting) is answered here
    // on the event thread: suspending it for a worker would cost two thread hand-offs, more
    // than the answer itself. Once the workers stop, every request gets their "stopping".
    bool admitted = false;
    if (r->path != "/readyz" && workers.accepting()) {
      const auto start = Clock::now();
      Answer answer;
      if (service.answerWithoutWaiting(r->path, r->body, r->limitKey, answer)) {
        r->note = std::move(answer.note);
        r->handlerMillis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return queue(c, *r, answer.status, std::move(answer.body), answer.xml) ? MHD_YES : MHD_NO;
      }
      admitted = true; // its allowance is taken
    }
    MHD_suspend_connection(c);
    // A store that answers without a thread waiting for it (a neighbourhood of a player
    // verified here, see RankingService::answerLater) resumes the request itself.
    if (admitted) {
      ++later;
      r->later = true;
      r->handled = Clock::now();
      if (service.answerLater(r->path, r->body, [this, c, r](RankingService::Finish finish) {
            r->finish = std::move(finish);
            r->finishing = true;
            MHD_resume_connection(c);
          })) {
        return MHD_YES;
      }
      laterDone(*r);
    }
    toWorkers(c, r, admitted);
    return MHD_YES;
  }

  // A request the store answered later is done with (finished, or its connection gone first).
  void laterDone(Request& r) {
    if (r.later.exchange(false)) --later;
  }

  // A suspended request, answered by a worker (one that may wait) and resumed.
  void toWorkers(MHD_Connection* c, Request* r, bool admitted) {
    const WorkerPool::Posted posted = workers.post(r->limitKey, [this, c, r, admitted] {
      const auto start = Clock::now();
      r->answer = r->path == "/readyz" ? readiness()
                  : admitted           ? service.handleAdmitted(r->path, r->body, r->limitKey)
                                       : service.handle(r->path, r->body, r->limitKey);
      r->note = std::move(r->answer.note);
      r->handlerMillis =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      r->answered = true;
      MHD_resume_connection(c);
    });
    if (posted != WorkerPool::Posted::Queued) { // shutting down, or this address holds its share
      r->answer = errorAnswer(503, posted == WorkerPool::Posted::Stopping ? "stopping" : "busy");
      r->answered = true;
      MHD_resume_connection(c);
    }
  }

  void completed(MHD_Connection* c, void** state, MHD_RequestTerminationCode how) {
    Request* r = static_cast<Request*>(*state);
    if (!r) return;
    *state = nullptr;
    laterDone(*r);
    --active;
    bool wasCut = false;
    if (Connection* conn = connectionOf(c)) {
      std::lock_guard<std::mutex> lock(connectionsMutex);
      wasCut = conn->cut;
      // The next request on this connection has its own time from now.
      startWaiting(*conn);
    }
    // NOTE: bodies carry the uuid (the device's secret) and passwords, so only the address,
    // path, status, sizes and times are logged, never the form.
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - r->start).count();
    metrics.record(r->path, r->status, total / 1000);
    const char* end = wasCut && how != MHD_REQUEST_TERMINATED_COMPLETED_OK ? "cut"
                      : how == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "ok"
                      : how == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? "timeout"
                      : how == MHD_REQUEST_TERMINATED_CLIENT_ABORT ? "aborted"
                                                                    : "error";
    // TIME ADDRESS METHOD PATH STATUS in=N out=N ms=HANDLER|- total_ms=T end=HOW[ note="..."]
    // The method and the path come from the client: one line, no control characters.
    const auto word = [](unsigned char ch) { return ch <= ' ' || ch == '"' || ch == 0x7f; };
    std::string line;
    line.reserve(160 + std::min<std::size_t>(r->path.size(), 200) +
                 std::min<std::size_t>(r->note.size(), 200));
    appendTimestamp(line);
    line += ' ';
    line += r->address;
    line += ' ';
    appendCleaned(line, r->method, 16, word);
    line += ' ';
    appendCleaned(line, r->path, 200, word);
    line += ' ';
    appendUnsigned(line, static_cast<unsigned>(std::max(r->status, 0))); // an HTTP status or 0
    line += " in=";
    appendUnsigned(line, r->bytesIn);
    line += " out=";
    appendUnsigned(line, r->bytesOut);
    line += " ms=";
    if (r->handlerMillis >= 0) {
      appendMillis(line, r->handlerMillis);
    } else {
      line += '-';
    }
    line += " total_ms=";
    appendMillis(line, total);
    line += " end=";
    line += end;
    if (!r->note.empty()) {
      line += " note=\"";
      appendCleaned(line, r->note, 200,
                    [](unsigned char ch) { return ch < ' ' || ch == '"' || ch == 0x7f; });
      line += '"';
    }
    delete r;
    if (options.log) {
      options.log(line);
    } else {
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stderr); // unbuffered: one write, one line
    }
  }

  Answer readiness() {
    Account probe;
    if (stopping) return {503, "stopping\n", false, std::string()};
    if (store.findAccount("-readiness-probe-", probe) == StoreStatus::Failed) {
      return {503, "store failed\n", false, std::string()};
    }
    return {200, "ready\n", false, std::string()};
  }

  std::string renderMetrics() {
    const ServiceCounters& k = service.counters();
    std::string out = metrics.render();
    auto counter = [&](const char* name, const char* help, const std::string& labels, double v) {
      out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
      out += metricLine(name, labels, v);
    };
    auto gauge = [&](const char* name, const char* help, double v) {
      out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
      out += metricLine(name, "", v);
    };
    out += "# HELP pellora_limited_total Requests refused with 429, by the limit that refused them.\n"
           "# TYPE pellora_limited_total counter\n";
    out += metricLine("pellora_limited_total", "limit=\"address_requests\"", static_cast<double>(k.limitedRequests));
    out += metricLine("pellora_limited_total", "limit=\"address_hashes\"", static_cast<double>(k.limitedByAddress));
    out += metricLine("pellora_limited_total", "limit=\"user_hashes\"", static_cast<double>(k.limitedByUser));
    counter("pellora_shed_total", "Requests refused with 503 because the hash queue was full.", "",
            static_cast<double>(k.shed));
    counter("pellora_hash_second_lane_total",
            "Password checks queued behind first logins (their address failed a check or was shed recently).", "",
            static_cast<double>(k.secondLane));
    counter("pellora_store_errors_total", "Requests answered 500 because the store failed.", "",
            static_cast<double>(k.storeErrors));
    counter("pellora_replay_refusals_total", "Submissions refused because their round did not replay to the score.", "",
            static_cast<double>(k.replayRefusals));
    counter("pellora_replay_shed_total", "Submissions refused with 503 because the replay queue was full.", "",
            static_cast<double>(k.replayShed));
    counter("pellora_replays_total", "Round logs replayed.", "", static_cast<double>(replaysComputed()));
    gauge("pellora_replay_queue_depth", "Submissions waiting for a replay now.", replayGate().waiting());
    counter("pellora_shared_verifications_total", "Requests answered by another request's hash of the same credential.", "",
            static_cast<double>(k.sharedVerifications));
    counter("pellora_hashes_total", "Slow password hashes computed.", "", static_cast<double>(hashesComputed()));
    gauge("pellora_hash_running", "Slow hashes running now.", hashGate().running());
    gauge("pellora_hash_queue_depth", "Requests waiting for a hash slot now.", hashGate().waiting());
    gauge("pellora_request_queue_depth", "Requests waiting for a worker now.", static_cast<double>(workers.queued()));
    std::size_t openNow = 0;
    {
      std::lock_guard<std::mutex> lock(connectionsMutex);
      openNow = open;
    }
    gauge("pellora_connections_open", "Open connections on the game's port.", static_cast<double>(openNow));
    out += "# HELP pellora_connections_closed_total Connections the server closed, by reason.\n"
           "# TYPE pellora_connections_closed_total counter\n";
    out += metricLine("pellora_connections_closed_total", "reason=\"request_time\"", static_cast<double>(cutSlow));
    out += metricLine("pellora_connections_closed_total", "reason=\"room\"", static_cast<double>(cutForRoom));
    out += metricLine("pellora_connections_closed_total", "reason=\"per_address\"", static_cast<double>(cutPerAddress));
    return out;
  }

  static MHD_Result onMetrics(void* cls, MHD_Connection* c, const char* url, const char* method,
                              const char*, const char*, size_t*, void**) {
    Impl& s = *static_cast<Impl*>(cls);
    const bool found = method && std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 && url &&
                       std::strcmp(url, "/metrics") == 0;
    const std::string body = found ? s.renderMetrics() : "not found\n";
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            found ? "text/plain; version=0.0.4; charset=utf-8" : "text/plain; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(c, found ? 200 : 404, response);
    MHD_destroy_response(response);
    return queued;
  }

  // Under connectionsMutex. NOTE: the connection is only shut down here, never closed: its
  // file stays libmicrohttpd's, which closes it after its close notice (which takes this
  // mutex, so the number cannot belong to another file yet); the event thread sees the end
  // of the stream and closes the connection in its own time.
  void cut(Connection& conn) {
    conn.cut = true;
    if (conn.unfinished) unfinished.erase(conn.place);
    conn.unfinished = false;
    shutdown(conn.fd, SHUT_RDWR);
  }
  void startWaiting(Connection& conn) { // under connectionsMutex
    if (conn.cut) return;
    if (conn.unfinished) unfinished.erase(conn.place);
    conn.since = Clock::now();
    conn.unfinished = true;
    conn.place = unfinished.insert(unfinished.end(), &conn);
  }
  static Connection* connectionOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection*>(info->socket_context) : nullptr;
  }
  void connectionEvent(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* conn = new Connection();
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      conn->fd = info ? info->connect_fd : -1;
      conn->key = limitKeyOf(clientSockaddr(c));
      *context = conn;
      ++open;
      if (++perAddress[conn->key] > options.maxConnectionsPerAddress) {
        ++cutPerAddress;
        cut(*conn); // closed unanswered
        return;
      }
      // Near the limit the oldest unfinished connection makes room: a trickling client has
      // been holding its place the longest, a real request arrives in a moment.
      const std::size_t limit = std::max(1u, options.maxConnections);
      const std::size_t margin = std::max<std::size_t>(1, limit / 20);
      if (open + margin >= limit && !unfinished.empty()) {
        ++cutForRoom;
        cut(*unfinished.front());
      }
      startWaiting(*conn);
      return;
    }
    auto* conn = static_cast<Connection*>(*context);
    if (!conn) return;
    if (conn->unfinished) unfinished.erase(conn->place);
    --open;
    auto count = perAddress.find(conn->key);
    if (count != perAddress.end() && --count->second == 0) perAddress.erase(count);
    delete conn;
    *context = nullptr;
  }
  // The request is whole: it no longer counts against the request time.
  void arrived(MHD_Connection* c) {
    Connection* conn = connectionOf(c);
    if (!conn) return;
    std::lock_guard<std::mutex> lock(connectionsMutex);
    if (conn->unfinished) unfinished.erase(conn->place);
    conn->unfinished = false;
  }
  void reap() {
    const auto bound = std::chrono::seconds(std::max(1u, options.requestTimeoutSeconds));
    std::unique_lock<std::mutex> lock(stateMutex);
    while (!finishedReaping) {
      stateChanged.wait_for(lock, std::chrono::milliseconds(200));
      std::lock_guard<std::mutex> connections(connectionsMutex);
      const auto now = Clock::now();
      while (!unfinished.empty() && now - unfinished.front()->since > bound) {
        ++cutSlow;
        cut(*unfinished.front());
      }
    }
  }
  bool finishedReaping = false; // under stateMutex

  static void onConnection(void* cls, MHD_Connection* c, void** context,
                           MHD_ConnectionNotificationCode code) {
    static_cast<Impl*>(cls)->connectionEvent(c, context, code);
  }
  static MHD_Result onAccept(void* cls, const sockaddr*, socklen_t) {
    return static_cast<Impl*>(cls)->stopping ? MHD_NO : MHD_YES;
  }
  static MHD_Result onAccess(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char* data, size_t* size, void** state) {
    return static_cast<Impl*>(cls)->access(c, url, method, data, size, state);
  }
  static void onCompleted(void* cls, MHD_Connection* c, void** state,
                          MHD_RequestTerminationCode how) {
    static_cast<Impl*>(cls)->completed(c, state, how);
  }
};

RankingServer::RankingServer(RankingStore& store, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {
  setHashLimits(impl_->options.hashSlots, impl_->options.hashQueue, impl_->options.hashRushQueue);
  setReplayLimits(impl_->options.replaySlots, impl_->options.replayQueue);
}

RankingServer::~RankingServer() {
  stop();
  if (impl_->listenFd >= 0 && !impl_->daemon) close(impl_->listenFd);
  if (impl_->metricsFd >= 0 && !impl_->metricsDaemon) close(impl_->metricsFd);
}

bool RankingServer::bind(std::string& error) {
  Impl& s = *impl_;
  const bool tls = !s.options.tlsCertFile.empty() || !s.options.tlsKeyFile.empty();
  if (tls) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
      error = "this libmicrohttpd has no TLS";
      return false;
    }
    if (!readFile(s.options.tlsCertFile, s.tlsCert)) {
      error = "cannot read the TLS certificate " + s.options.tlsCertFile;
      return false;
    }
    if (!readFile(s.options.tlsKeyFile, s.tlsKey)) {
      error = "cannot read the TLS key " + s.options.tlsKeyFile;
      return false;
    }
  }
  if (!listenOn(s.options.host, s.options.port, s.listenFd, s.port, error)) return false;
  if (!s.options.metricsAddress.empty()) {
    const std::string& address = s.options.metricsAddress;
    const std::size_t colon = address.rfind(':');
    long port = -1;
    if (colon != std::string::npos) {
      char* end = nullptr;
      port = std::strtol(address.c_str() + colon + 1, &end, 10);
      if (end == address.c_str() + colon + 1 || *end != '\0' || port < 0 || port > 65535) port = -1;
    }
    std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (port < 0 || host.empty()) {
      error = "bad metrics address " + address + " (HOST:PORT)";
      return false;
    }
    s.metricsHostName = host;
    if (!listenOn(host, static_cast<int>(port), s.metricsFd, s.metricsBound, error)) {
      close(s.listenFd);
      s.listenFd = -1;
      return false;
    }
  }
  return true;
}


int RankingServer::port() const { return impl_->port; }

int RankingServer::metricsPort() const { return impl_->metricsBound; }

const std::string& RankingServer::metricsHost() const { return impl_->metricsHostName; }

const std::string& RankingServer::host() const { return impl_->options.host; }

bool RankingServer::run() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.stateMutex);
    if (s.stopRequested || s.listenFd < 0) {
      s.finished = true;
      s.stateChanged.notify_all();
      return s.stopRequested;
    }
  }
  // The workers: the store's share running at once, plus a thread for every request the
  // password queue may hold (its three lanes) and as many again waiting for another request's
  // hash of the same credential, so that requests needing no hash always find a thread.
  // NOTE: a waiting thread costs its stack's touched pages (tens of KB), not a hash's memory.
  const std::size_t hashers = static_cast<std::size_t>(std::max(s.options.hashSlots, 1) +
                                                       2 * std::max(s.options.hashQueue, 0) +
                                                       std::max(s.options.hashRushQueue, 0));
  // The same for the replay queue: submissions waiting for a replay never hold every worker.
  const std::size_t replayers = static_cast<std::size_t>(std::max(s.options.replaySlots, 1) +
                                                         std::max(s.options.replayQueue, 0));
  // One address's requests waiting beyond this are answered 503 at once: while the workers
  // are busy, the last of them would wait for this many turns of every other busy address.
  constexpr std::size_t kQueuedPerAddress = 256;
  const std::size_t running = std::max<std::size_t>(s.options.threads, 1);
  s.workers.start(running + 2 * hashers + replayers + 2, running, kQueuedPerAddress);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The event threads answer what needs no wait themselves (a neighbourhood from a local store
  // takes a core for its time), so there is one per core this process may run on, up to 16;
  // four at least where there are as many cores, for the connections' own work.
  unsigned usable = cores;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) usable = std::max(1, CPU_COUNT(&allowed));
  const unsigned eventThreads = std::max(std::min(4u, cores), std::min(16u, usable));
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  const bool tls = !s.tlsCert.empty();
  if (tls) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> items = {
      {MHD_OPTION_LISTEN_SOCKET, s.listenFd, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::onCompleted), &s},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::onConnection), &s},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max(1u, s.options.idleTimeoutSeconds)), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(s.options.maxConnections), nullptr},
      // Headers and a small body fit; a request with more headers than that is refused.
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(32 * 1024), nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(eventThreads), nullptr},
  };
  if (tls) {
    items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(s.tlsCert.c_str())});
    items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(s.tlsKey.c_str())});
  }
  items.push_back({MHD_OPTION_END, 0, nullptr});
  s.daemon = MHD_start_daemon(flags, 0, &Impl::onAccept, &s, &Impl::onAccess, &s,
                              MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
  if (!s.daemon) {
    s.workers.stop();
    std::lock_guard<std::mutex> lock(s.stateMutex);
    s.finished = true;
    s.stateChanged.notify_all();
    return false;
  }
  if (s.metricsFd >= 0) {
    s.metricsDaemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr, &Impl::onMetrics, &s,
        MHD_OPTION_LISTEN_SOCKET, s.metricsFd, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
        MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_END);
    if (!s.metricsDaemon) std::fprintf(stderr, "pellora-server: cannot serve the metrics\n");
  }
  s.reaper = std::thread([&s] { s.reap(); });
  {
    std::unique_lock<std::mutex> lock(s.stateMutex);
    s.running = true;
    s.stateChanged.notify_all();
    s.stateChanged.wait(lock, [&] { return s.stopRequested; });
    s.running = false;
  }
  // WARNING: not MHD_quiesce_daemon. With MHD_USE_EPOLL_INTERNAL_THREAD it takes the listening
  // socket out of each event thread's epoll set from this thread, while an event thread that
  // already sees the daemon as quiesced takes it out as well; neither side locks, the loser's
  // epoll_ctl fails with ENOENT and libmicrohttpd aborts the process ("Failed to remove listen
  // FD from epoll set"). The listening socket stays in place instead, and new connections are
  // refused by the accept policy from here on.
  s.stopping = true;
  const auto drainEnd = Clock::now() + std::chrono::seconds(s.options.drainSeconds);
  while (s.active > 0 && Clock::now() < drainEnd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The workers run what is queued and resume every suspended request (the store's asks
  // answered later as well); then the daemon closes what is left.
  s.workers.stop();
  while (s.later > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const ListeningFile listening(s.listenFd);
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.stateMutex);
    s.finishedReaping = true;
  }
  s.stateChanged.notify_all();
  s.reaper.join();
  listening.closeIfStillOpen();
  s.listenFd = -1;
  if (s.metricsDaemon) {
    const ListeningFile metricsFile(s.metricsFd);
    MHD_stop_daemon(s.metricsDaemon);
    s.metricsDaemon = nullptr;
    metricsFile.closeIfStillOpen();
    s.metricsFd = -1;
  }
  std::lock_guard<std::mutex> lock(s.stateMutex);
  s.finished = true;
  s.stateChanged.notify_all();
  return true;
}

void RankingServer::stop() {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.stateMutex);
  s.stopRequested = true;
  s.stateChanged.notify_all();
}

void RankingServer::waitUntilReady() {
  Impl& s = *impl_;
  std::unique_lock<std::mutex> lock(s.stateMutex);
  s.stateChanged.wait(lock, [&] { return s.running || s.finished || s.stopRequested; });
}

} // namespace server
