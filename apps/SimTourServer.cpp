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
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simtour {

// A server started here does not outlive its object; when none is running, stop() returns at once.
ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::string& program, const std::string& dbPath, long addend, std::string& error)
{
    // The tour may be the first to use a new data folder: the database goes into it.
    const std::filesystem::path folder = std::filesystem::path(dbPath).parent_path();
    std::error_code ec;
    // A bare file name has an empty parent path, so no folder is made. An error from the check
    // itself is overwritten by create_directories, whose result is the one reported.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    int out[2];
    // The child writes to out[1] and the parent reads out[0].
    if (pipe(out) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // The server's stderr goes to an unlinked file (a pipe left unread would block it, or end
    // it once closed): a server that cannot start says why there.
    char errorsName[] = "/tmp/pellora-tour-server-XXXXXX";
    // mkstemp fills in the X's in place, so the name must be a writable array. Failure is
    // tolerated: the child then keeps the parent's stderr, and the error text falls back to the
    // server's stdout.
    const int errors = mkstemp(errorsName);
    if (errors >= 0) unlink(errorsName);
    // Formatted before the fork: in a process with threads, the child may not allocate memory
    // reliably before it execs.
    const std::string addendText = std::to_string(addend);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        if (errors >= 0) close(errors);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (errors >= 0) {
            dup2(errors, STDERR_FILENO);
            close(errors);
        }
        // Port 0 lets the system choose a free port, which is why the URL has to be read back from
        // the output.
        execl(program.c_str(), program.c_str(), "--host", "127.0.0.1", "--port", "0", "--db", dbPath.c_str(),
              "--addend", addendText.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent; 127 is recognised below.
        _exit(127);
    }
    // While the parent held its own copy of the write end, read would never report the end of
    // output after the child died.
    close(out[1]);
    m_pid = pid;
    std::string said;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // A quiet 100 ms and a failed poll both lead back to the deadline check.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            break;
        }
        said.append(buf, static_cast<size_t>(n));
        // The line may arrive in pieces, so the whole text so far is searched, and nothing is
        // taken until its newline is there.
        const size_t at = said.find("listening on ");
        const size_t end = at == std::string::npos ? at : said.find('\n', at);
        if (end != std::string::npos) {
            m_url = said.substr(at + 13, end - at - 13);
            break;
        }
    }
    if (m_url.empty()) {
        // What it said before it stopped (or before the wait ended), its last line first.
        const auto lastLine = [](std::string t) {
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            const size_t nl = t.find_last_of('\n');
            return nl == std::string::npos ? t : t.substr(nl + 1);
        };
        // The end of its output means it has stopped (or is stopping); a time-out does not.
        int status = 0;
        // After the end of output the wait may block; after a time-out WNOHANG returns 0 for a
        // server that still runs, and exited stays false.
        const bool exited = waitpid(m_pid, &status, ended ? 0 : WNOHANG) == m_pid;
        // Once reaped, the process id may be reused by the system, so stop() must not signal it.
        if (exited) m_pid = -1;
        std::string text;
        // The child's stderr shares this descriptor's file offset, which stands after the last
        // text written, hence the rewind.
        if (errors >= 0 && lseek(errors, 0, SEEK_SET) == 0) {
            char buf[512];
            ssize_t n;
            while ((n = read(errors, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        }
        if (text.empty()) text = said;
        error = "the ranking server " + program + " did not say where it listens";
        if (exited && WIFEXITED(status)) {
            if (WEXITSTATUS(status) == 127) error += " (it could not be started)";
            else error += " (it exited with status " + std::to_string(WEXITSTATUS(status)) + ")";
        } else if (exited && WIFSIGNALED(status)) {
            error += " (it was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
        }
        const std::string line = lastLine(text);
        if (!line.empty()) error += ": " + line;
        close(out[0]);
        if (errors >= 0) close(errors);
        // Ends a server that was still running at the time-out; does nothing if it was reaped
        // above.
        stop();
        return false;
    }
    close(out[0]);
    if (errors >= 0) close(errors);
    return true;
}

void ServerProcess::stop()
{
    // Besides skipping a second stop, this keeps kill from getting 0 or -1, which address a whole
    // process group or every process that may be signalled.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until the server has ended, and removes its zombie entry.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool AddRivals(const std::string& serverUrl, const std::vector<Rival>& rivals, std::string& error)
{
    TesmoNetInterfacePortable client(serverUrl);
    for (const Rival& r : rivals) {
        std::string password;
        // The password obtained here goes into both the signature and the submission. A failure
        // leaves the rivals handled earlier on the server.
        if (!client.Register(r.uuid, r.name, password)) {
            error = "cannot register the rival " + r.name + " at " + serverUrl;
            return false;
        }
        // The addend comes from this process's Settings, so it has to match the one the server was
        // started with.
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
    // Both routes are in place before the worker starts to serve.
    m_impl->server.Get("/app/production", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kAdvertPage, "text/html; charset=utf-8");
    });
    m_impl->server.Get("/app/android", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kAppListPage, "text/html; charset=utf-8");
    });
    // Binding on the calling thread makes the port known before the constructor returns, so url()
    // is never changed by the worker.
    const int port = m_impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    m_url = "http://127.0.0.1:" + std::to_string(port);
    m_impl->worker = std::thread([this] { m_impl->server.listen_after_bind(); });
}

AdvertPageServer::~AdvertPageServer()
{
    // stop() makes the worker's listen call return, so it must come before the join. The worker is
    // not joinable when binding failed, and destroying a thread still joinable would terminate the
    // process.
    m_impl->server.stop();
    if (m_impl->worker.joinable()) m_impl->worker.join();
}

} // namespace simtour
