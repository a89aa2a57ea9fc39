// Ranking test helpers: a scripted HTTP peer on 127.0.0.1 that records every request and a log
// recorder (the temporary folder is support/TempDir.h).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/system/Log.h"
#include "support/TempDir.h"

namespace nettest {

// The service's paths, as the game must call them.
constexpr const char* kLogin = "/joyvane/login.php";
constexpr const char* kRegister = "/joyvane/register.php";
constexpr const char* kTop = "/joyvane/kvs_top100_2_0.php";
constexpr const char* kMyTop = "/joyvane/kvs_my_top100_2_0.php";
constexpr const char* kScore = "/joyvane/kvs_score_2_0.php";

struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string contentType;
    std::multimap<std::string, std::string> form;  // the body as the server decodes it
};

// Answers every path from a script (404 for unscripted paths) and records what arrived.
class TestServer {
public:
    TestServer()
    {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            int delayMs = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_script.find(req.path);
                if (it != m_script.end()) delayMs = it->second.delayMs;
                if (it != m_script.end() && it->second.endless) {
                    m_requests.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                                          {req.params.begin(), req.params.end()}});
                    res.status = it->second.status;
                    const std::string head = it->second.body;
                    // Chunks without end, until the client hangs up.
                    res.set_chunked_content_provider("text/xml", [head](size_t offset, httplib::DataSink& sink) {
                        static const std::string pad(64 * 1024, 'x');
                        return offset == 0 ? sink.write(head.data(), head.size())
                                           : sink.write(pad.data(), pad.size());
                    });
                    return;
                }
            }
            if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({req.method, req.path, req.body, req.get_header_value("Content-Type"),
                                  {req.params.begin(), req.params.end()}});
            auto it = m_script.find(req.path);
            if (it == m_script.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.status;
            for (const auto& h : it->second.headers) res.set_header(h.first.c_str(), h.second);
            res.set_content(it->second.body, "text/xml; charset=utf-8");
        };
        m_server.Post(R"(/.*)", handler);
        m_server.Get(R"(/.*)", handler);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) throw std::runtime_error("test server: no port");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // NOTE: a stop() before the accept loop runs would be lost, and the join would hang.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Port() const { return m_port; }

    void Answer(const std::string& path, int status, const std::string& body,
                std::vector<std::pair<std::string, std::string>> headers = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script[path] = {status, body, std::move(headers), 0};
    }
    // The answer comes only after `delayMs` milliseconds.
    void AnswerLate(const std::string& path, int delayMs, int status, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script[path] = {status, body, {}, delayMs};
    }
    // An answer that starts with `head` and never ends (chunked), as a hostile server's.
    void AnswerEndless(const std::string& path, int status, const std::string& head)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script[path] = {status, head, {}, 0, true};
    }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }

private:
    struct Scripted {
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        int delayMs;
        bool endless = false;
    };
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, Scripted> m_script;
    std::vector<Request> m_requests;
};

// A base address on which nothing listens (connections are refused).
inline std::string RefusedBaseUrl()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

// Collects the engine's log lines while it lives.
class LogRecorder {
public:
    LogRecorder()
    {
        m_previous = engine::setLogSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~LogRecorder() { engine::setLogSink(m_previous); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Contains(const std::string& text) const
    {
        for (const auto& l : m_lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    engine::LogSink m_previous;
    std::vector<std::string> m_lines;
};

} // namespace nettest
