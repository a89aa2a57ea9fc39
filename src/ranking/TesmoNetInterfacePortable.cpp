// TesmoNetInterfacePortable: request bodies, the libcurl transfer and the answer handling.
#include "ranking/TesmoNetInterfacePortable.h"

#include <cstdio>

#include <curl/curl.h>

#include "engine/system/Log.h"
#include "platform/Settings.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetAnswer.h"

const char* const TesmoNetInterfacePortable::kGameKey = "Pellora";
constexpr size_t TesmoNetInterfacePortable::kMaxAnswerBytes;
constexpr size_t TesmoNetInterfacePortable::kMaxNameChars;

namespace {

const char* const kLoginPath = "/joyvane/login.php";
const char* const kRegisterPath = "/joyvane/register.php";
const char* const kTopPath = "/joyvane/kvs_top100_2_0.php";
const char* const kMyTopPath = "/joyvane/kvs_my_top100_2_0.php";
const char* const kScorePath = "/joyvane/kvs_score_2_0.php";

// libcurl writes the text of the last failed transfer here; one buffer for all requests.
char g_curlError[CURL_ERROR_SIZE];

// Where one transfer's answer goes, and how much of it has arrived.
struct AnswerSink {
    std::string* response;
    size_t received = 0;
    bool tooLong = false;
};

// WARNING: this runs inside libcurl, which is C: no exception may leave it. Returning less
// than it was given makes libcurl stop the transfer with a write error.
size_t WriteAnswer(void* data, size_t size, size_t count, void* userData)
{
    if (!userData) return 0;
    AnswerSink& sink = *static_cast<AnswerSink*>(userData);
    if (!sink.response) return 0;
    const size_t bytes = size * count;
    if (bytes > TesmoNetInterfacePortable::kMaxAnswerBytes - sink.received) {
        sink.tooLong = true;
        return 0;
    }
    try {
        sink.response->append(static_cast<const char*>(data), bytes);
    } catch (...) {
        return 0;
    }
    sink.received += bytes;
    return bytes;
}

std::string Number(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// Characters of a UTF-8 text (libxml2 hands out valid UTF-8 only).
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++count;
    return count;
}

const char* ReverseSuffix(bool reverse) { return reverse ? "&reverse=1" : ""; }

void InitCurlOnce()
{
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
    (void)done;
}

} // namespace

TesmoNetInterfacePortable::TesmoNetInterfacePortable() {}

TesmoNetInterfacePortable::TesmoNetInterfacePortable(const std::string& baseUrl)
    : m_fixedBase(true), m_baseUrl(baseUrl)
{
}

std::string TesmoNetInterfacePortable::Encode(const std::string& value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0f]);
        }
    }
    return out;
}

bool TesmoNetInterfacePortable::MakeUrl(const char* path, std::string& url)
{
    std::string base = m_fixedBase ? m_baseUrl : Settings::getInstance()->rankingServer;
    if (base.empty()) {
        // NOTE: no server configured is reported like a transfer that got no answer.
        m_httpStatus = 0;
        engine::log("%s http_status_code = %ld", "no ranking server", m_httpStatus);
        return false;
    }
    if (base.back() == '/') base.pop_back();
    url = base + path;
    return true;
}

bool TesmoNetInterfacePortable::Post(const std::string& url, const std::string& body, std::string& response,
                                     long timeoutMs)
{
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return false;

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, g_curlError);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    AnswerSink sink{&response};
    const size_t before = response.size();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Only plain web transfers, and a redirect is an answer like any other (not 200: failure).
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // NOTE: the library runs inside a Java VM with threads of its own; libcurl must not install
    // signal handlers around a transfer (SIGPIPE, SIGALRM), which would change the VM's under it.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    CURLcode result = curl_easy_perform(curl);
    m_httpStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);
    curl_easy_cleanup(curl);

    if (sink.tooLong) {
        // An answer this long is no answer of the service: what arrived of it is dropped and the
        // request counts as one that got no answer (status 0), whatever its status line said.
        response.resize(before);
        m_httpStatus = 0;
        engine::log("%s http_status_code = %ld", "answer longer than 1 MiB", m_httpStatus);
        return false;
    }
    if (result != CURLE_OK || m_httpStatus != 200) {
        // WARNING: never log the answer: it can carry the player's password.
        engine::log("%s http_status_code = %ld", g_curlError, m_httpStatus);
        return false;
    }
    return true;
}

bool TesmoNetInterfacePortable::Login(const std::string& uuid, const std::string& password, std::string& name,
                                      int& code)
{
    std::string body = "uuid=" + Encode(uuid) + "&password=" + Encode(password);
    std::string url, answer;
    if (!MakeUrl(kLoginPath, url) || !Post(url, body, answer, m_timeouts.otherMs)) {
        code = m_httpStatus == 401 ? 2 : 1;
        return false;
    }
    std::string result = TesmoNetAnswer::ReadDataChild(answer, "name");
    if (result.empty() || CharacterCount(result) > kMaxNameChars) {
        code = m_httpStatus == 401 ? 2 : 1;
        return false;
    }
    name = result;
    code = 0;
    return true;
}

bool TesmoNetInterfacePortable::Register(const std::string& uuid, const std::string& name, std::string& password)
{
    std::string body = "uuid=" + Encode(uuid) + "&name=" + Encode(name);
    std::string url, answer;
    if (!MakeUrl(kRegisterPath, url) || !Post(url, body, answer, m_timeouts.otherMs)) return false;
    std::string result = TesmoNetAnswer::ReadDataChild(answer, "power");
    if (result.empty()) return false;
    password = result;
    return true;
}

bool TesmoNetInterfacePortable::PostRanking(const char* path, const std::string& body, std::string& answer)
{
    std::string url;
    return MakeUrl(path, url) && Post(url, body, answer, m_timeouts.rankingMs);
}

bool TesmoNetInterfacePortable::Ranking(const std::string& uuid, const std::string& password, long kind,
                                        bool reverse)
{
    std::string body = std::string("kvs=") + kGameKey;
    if (!uuid.empty() && !password.empty()) body += "&uuid=" + Encode(uuid) + "&password=" + Encode(password);
    body += "&mode=" + Number(kind) + ReverseSuffix(reverse);
    std::string answer;
    if (!PostRanking(kTopPath, body, answer)) return false;
    return TesmoNetAnswer::ReadRankingRows(answer, *DB_Ranking::getInstance(), kind);
}

bool TesmoNetInterfacePortable::MyRanking(const std::string& uuid, const std::string& password, long kind,
                                          bool reverse)
{
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&mode=" + Number(kind) + ReverseSuffix(reverse);
    std::string answer;
    if (!PostRanking(kMyTopPath, body, answer)) return false;
    return TesmoNetAnswer::ReadRankingRows(answer, *DB_MyRanking::getInstance(), kind);
}

bool TesmoNetInterfacePortable::SubmitScore(const std::string& uuid, const std::string& password,
                                            const std::string& point, long score, long mode, bool reverse)
{
    if (point.empty()) return false;
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&score=" + Number(score) + "&mode=" + Number(mode) + "&point=" + Encode(point) +
                       ReverseSuffix(reverse);
    std::string url, answer;
    return MakeUrl(kScorePath, url) && Post(url, body, answer, m_timeouts.otherMs);
}

bool TesmoNetInterfacePortable::SubmitScore(const std::string& uuid, const std::string& password, long score,
                                            long mode, bool reverse)
{
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&score=" + Number(score) + "&mode=" + Number(mode) + ReverseSuffix(reverse);
    std::string url, answer;
    return MakeUrl(kScorePath, url) && Post(url, body, answer, m_timeouts.otherMs);
}
