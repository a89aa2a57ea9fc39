// The ranking service on HTTP: cpp-httplib's server in front of a RankingService.
#include "server/RankingServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include <httplib.h>

namespace server {

struct RankingServer::Impl {
  Impl(RankingStore& store, ServerOptions opts)
      : options(std::move(opts)), service(store, options.service) {}

  ServerOptions options;
  RankingService service;
  httplib::Server http;
  int port = 0;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};  // run() has been entered
  std::atomic<bool> finished{false}; // run() has returned
};

namespace {

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// NOTE: bodies carry the uuid (the device's secret) and passwords, so only the path, status,
// sizes and time are logged, never the form.
thread_local double t_handlerMillis = -1;

} // namespace

RankingServer::RankingServer(RankingStore& store, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {
  Impl& s = *impl_;
  const std::size_t threads = std::max<std::size_t>(s.options.threads, 1);
  s.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.http.set_payload_max_length(s.options.maxBodyBytes);
  // NOTE: without it Nagle's algorithm holds the body of an answer back until the client's
  // delayed ACK of the headers, some 40 ms per request.
  s.http.set_tcp_nodelay(true);
  s.http.set_read_timeout(10, 0);
  s.http.set_write_timeout(10, 0);

  for (const char* path : {kLoginPath, kRegisterPath, kTopPath, kAroundPath, kScorePath}) {
    std::string route = path;
    s.http.Post(route, [this, route](const httplib::Request& req, httplib::Response& res) {
      auto start = std::chrono::steady_clock::now();
      Answer answer = impl_->service.handle(route, req.body);
      res.status = answer.status;
      res.set_content(answer.body, "text/xml; charset=utf-8");
      t_handlerMillis = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start).count();
    });
  }
  s.http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response><error>http " +
                          std::to_string(res.status) + "</error></response>\n",
                      "text/xml; charset=utf-8");
    }
  });
  s.http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    char line[512];
    char millis[32] = "-";
    if (t_handlerMillis >= 0) std::snprintf(millis, sizeof millis, "%.2f", t_handlerMillis);
    std::snprintf(line, sizeof line, "%s %s %s %s %d in=%zu out=%zu ms=%s",
                  timestamp().c_str(), req.remote_addr.c_str(), req.method.c_str(),
                  req.path.c_str(), res.status, req.body.size(), res.body.size(),
                  millis);
    t_handlerMillis = -1;
    if (impl_->options.log) {
      impl_->options.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
  });
}

RankingServer::~RankingServer() { stop(); }

bool RankingServer::bind(std::string& error) {
  Impl& s = *impl_;
  if (s.options.port == 0) {
    s.port = s.http.bind_to_any_port(s.options.host);
    if (s.port <= 0) {
      error = "cannot listen on " + s.options.host;
      return false;
    }
  } else {
    if (!s.http.bind_to_port(s.options.host, s.options.port)) {
      error = "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port);
      return false;
    }
    s.port = s.options.port;
  }
  return true;
}

int RankingServer::port() const { return impl_->port; }

const std::string& RankingServer::host() const { return impl_->options.host; }

bool RankingServer::run() {
  Impl& s = *impl_;
  s.running = true;
  bool ok = s.stopRequested || s.http.listen_after_bind();
  s.finished = true;
  return ok;
}

void RankingServer::stop() {
  Impl& s = *impl_;
  s.stopRequested = true;
  // NOTE: httplib's stop() does nothing until the accept loop runs, so a stop that races with
  // the start of run() waits for the loop (or for run() to give up) first.
  if (s.running) {
    while (!s.http.is_running() && !s.finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  s.http.stop();
}

void RankingServer::waitUntilReady() {
  Impl& s = *impl_;
  while (!s.http.is_running() && !s.finished && !s.stopRequested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

} // namespace server
