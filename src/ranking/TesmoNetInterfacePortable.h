// TesmoNetInterfacePortable: the ranking service over HTTP form requests with XML answers.
#pragma once

#include <cstddef>
#include <string>

#include "ranking/TesmoNetInterface.h"

class TesmoNetInterfacePortable : public TesmoNetInterface {
public:
    // Requests go to the ranking server of the settings, read at each request.
    TesmoNetInterfacePortable();
    // Requests go to `baseUrl` (scheme and host) instead; empty means no server.
    explicit TesmoNetInterfacePortable(const std::string& baseUrl);
    ~TesmoNetInterfacePortable() override {}

    // code: 0 logged in, 2 the server answered 401, 1 any other failure (also a name longer
    // than kMaxPlayerNameChars, ranking/PlayerName.h).
    bool Login(const std::string& uuid, const std::string& password, std::string& name, int& code) override;
    bool Register(const std::string& uuid, const std::string& name, std::string& password) override;
    // Clear and refill DB_Ranking / DB_MyRanking from an answer read in full; an answer that
    // does not arrive whole or cannot be read leaves the table as it was. They do not mark the
    // table loaded.
    bool Ranking(const std::string& uuid, const std::string& password, long kind, bool reverse) override;
    bool MyRanking(const std::string& uuid, const std::string& password, long kind, bool reverse) override;
    // An empty point sends nothing and fails. A round log goes last, as the field "log".
    bool SubmitScore(const std::string& uuid, const std::string& password, const std::string& point, long score,
                     long mode, bool reverse, const std::string& roundLog = std::string()) override;
    bool SubmitScore(const std::string& uuid, const std::string& password, long score, long mode,
                     bool reverse) override;

    // POSTs `body` (a GET when it is empty) to `url`; true when the transfer succeeded with
    // status 200 within `timeoutMs`. The answer's bytes are appended to `response`; an answer
    // longer than kMaxAnswerBytes stops the transfer and fails it, and nothing of it is kept.
    bool Post(const std::string& url, const std::string& body, std::string& response, long timeoutMs);

    // How long a request may take as a whole: a ranking download 5 s, any other request 10 s.
    struct Timeouts {
        long rankingMs = 5000;
        long otherMs = 10000;
    };
    void SetTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    const Timeouts& GetTimeouts() const { return m_timeouts; }

    // The status of the most recent request (0 when no answer arrived).
    long GetHttpStatus() const { return m_httpStatus; }

    // application/x-www-form-urlencoded escaping: letters, digits and "-._~" stay, every
    // other byte becomes "%XX".
    static std::string Encode(const std::string& value);

    // The game key, sent as "kvs".
    static const char* const kGameKey;
    // The longest answer read: thousands of times the largest real one (a top list of 100 rows).
    // A longer answer stops the transfer and fails the request as one without an answer.
    static constexpr size_t kMaxAnswerBytes = 1024 * 1024;

private:
    // Full address of `path`; false (and a failure logged like a transfer failure) without a server.
    bool MakeUrl(const char* path, std::string& url);
    bool PostRanking(const char* path, const std::string& body, std::string& answer);

    bool m_fixedBase = false;
    std::string m_baseUrl;
    long m_httpStatus = 0;
    Timeouts m_timeouts;
};
