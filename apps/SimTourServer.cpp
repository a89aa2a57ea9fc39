// The tour's ranking server process, its rivals and the stand-in advert page.
#include "SimTourServer.h"

#include "platform/Settings.h"
#include "ranking/TesmoNetHelper.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "storage/RankingData.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simtour {

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::string& program, const std::string& dbPath, long addend, std::string& error)
{
    int out[2];
    if (pipe(out) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string addendText = std::to_string(addend);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "--host", "127.0.0.1", "--port", "0", "--db", dbPath.c_str(),
              "--addend", addendText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    m_pid = pid;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        const size_t at = text.find("listening on ");
        const size_t end = at == std::string::npos ? at : text.find('\n', at);
        if (end != std::string::npos) {
            m_url = text.substr(at + 13, end - at - 13);
            break;
        }
    }
    close(out[0]);
    if (m_url.empty()) {
        error = "the ranking server " + program + " did not say where it listens";
        stop();
        return false;
    }
    return true;
}

void ServerProcess::stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool AddRivals(const std::string& serverUrl, const std::vector<Rival>& rivals, std::string& error)
{
    TesmoNetInterfacePortable client(serverUrl);
    for (const Rival& r : rivals) {
        std::string password;
        if (!client.Register(r.uuid, r.name, password)) {
            error = "cannot register the rival " + r.name + " at " + serverUrl;
            return false;
        }
        const std::string point =
            TesmoNetHelper::MakeSignature(r.score, r.uuid, password, Settings::getInstance()->signatureAddend);
        // On the board the game's ranking kind 0 plays on (highest first).
        const bool reverse = RankingData::getInstance()->GetRankingInfo(0).reverse == 1;
        if (!client.SubmitScore(r.uuid, password, point, r.score, 0, reverse)) {
            error = "cannot submit the rival " + r.name + "'s score at " + serverUrl;
            return false;
        }
    }
    return true;
}

struct AdvertPageServer::Impl {
    httplib::Server server;
    std::thread worker;
};

namespace {
const char kAdvertPage[] =
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>アプリのおしらせ</title></head>"
    "<body><h1>アプリのおしらせ</h1><p>A stand-in for the maker's advert page.</p></body></html>";
const char kAppListPage[] =
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>アプリ一覧</title></head>"
    "<body><h1>アプリ一覧</h1><p>A stand-in for the maker's app list.</p></body></html>";
}

AdvertPageServer::AdvertPageServer() : m_impl(new Impl)
{
    m_impl->server.Get("/app/production", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kAdvertPage, "text/html; charset=utf-8");
    });
    m_impl->server.Get("/app/android", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kAppListPage, "text/html; charset=utf-8");
    });
    const int port = m_impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    m_url = "http://127.0.0.1:" + std::to_string(port);
    m_impl->worker = std::thread([this] { m_impl->server.listen_after_bind(); });
}

AdvertPageServer::~AdvertPageServer()
{
    m_impl->server.stop();
    if (m_impl->worker.joinable()) m_impl->worker.join();
}

} // namespace simtour
