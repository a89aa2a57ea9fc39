// The tour's helpers around the game: a ranking server of its own, the rivals on it, and the
// maker's advert page served on loopback so that the title shows its advert page.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace simtour {

// A pellora-server child process on 127.0.0.1 with a free port and its database in `dbPath`.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `program` and waits for its "listening on URL" line; false (with `error`) otherwise.
    bool start(const std::string& program, const std::string& dbPath, long addend, std::string& error);
    void stop();
    const std::string& url() const { return m_url; }

private:
    int m_pid = -1;
    std::string m_url;
};

struct Rival {
    std::string uuid;
    std::string name;
    long score;
};

// Registers each rival under its own identifier and submits its score; false (with `error`)
// on the first request that fails.
bool AddRivals(const std::string& serverUrl, const std::vector<Rival>& rivals, std::string& error);

// The maker's web host: small stand-in pages at "/app/production" (the advert page) and
// "/app/android" (the app list), served on a worker thread while the object lives. Empty url()
// when it could not listen.
class AdvertPageServer {
public:
    AdvertPageServer();
    ~AdvertPageServer();
    AdvertPageServer(const AdvertPageServer&) = delete;
    AdvertPageServer& operator=(const AdvertPageServer&) = delete;
    const std::string& url() const { return m_url; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_url;
};

} // namespace simtour
