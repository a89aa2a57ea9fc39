// TesmoNetInterfacePortable: request bodies and the answer handling. The transfer (Post) is
// native/TesmoNetPost.cpp's (libcurl) or web/TesmoNetPost.cpp's (the browser's), chosen by the build.
#include "ranking/TesmoNetInterfacePortable.h"

#include <cstdio>

#include "engine/system/Log.h"
#include "platform/Settings.h"
#include "ranking/PlayerName.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetAnswer.h"

// Turns each ranking operation into a form-encoded body, posts it and interprets the answer. The
// path is the same throughout: escape the values, let MakeUrl build the address, call Post, then
// read the XML with TesmoNetAnswer. Score submissions skip the last step and count as accepted
// once Post succeeds. The operations share m_httpStatus, which Login reads after a failure to tell
// a refused account from other causes.
const char* const TesmoNetInterfacePortable::kGameKey = "Pellora";
// Before C++17 this separate definition is required as soon as the constant is bound to a
// reference or has its address taken.
constexpr size_t TesmoNetInterfacePortable::kMaxAnswerBytes;

namespace {

const char* const kLoginPath = "/joyvane/login.php";
const char* const kRegisterPath = "/joyvane/register.php";
const char* const kTopPath = "/joyvane/kvs_top100_2_0.php";
const char* const kMyTopPath = "/joyvane/kvs_my_top100_2_0.php";
const char* const kScorePath = "/joyvane/kvs_score_2_0.php";

std::string Number(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// Starts with "&", so it can only follow another field. A false value is sent as no field at all,
// not as "reverse=0".
const char* ReverseSuffix(bool reverse) { return reverse ? "&reverse=1" : ""; }

} // namespace

TesmoNetInterfacePortable::TesmoNetInterfacePortable() {}

TesmoNetInterfacePortable::TesmoNetInterfacePortable(const std::string& baseUrl)
    : m_fixedBase(true), m_baseUrl(baseUrl)
{
}

// Works on bytes, not characters: a space becomes "%20", and a two-byte UTF-8 letter C3 A9 becomes
// "%C3%A9".
std::string TesmoNetInterfacePortable::Encode(const std::string& value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and c >>
    // 4 would index outside `digits`.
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
    // The paths begin with "/", so a base ending in "host/" would otherwise give "host//joyvane".
    // One trailing slash is removed; back() needs the empty check above.
    if (base.back() == '/') base.pop_back();
    url = base + path;
    return true;
}

bool TesmoNetInterfacePortable::Login(const std::string& uuid, const std::string& password, std::string& name,
                                      int& code)
{
    std::string body = "uuid=" + Encode(uuid) + "&password=" + Encode(password);
    std::string url, answer;
    // MakeUrl has to come first, as it fills `url`. Without a server it also resets the status to
    // 0, so a 401 left from an earlier request cannot turn this failure into code 2.
    if (!MakeUrl(kLoginPath, url) || !Post(url, body, answer, m_timeouts.otherMs)) {
        code = m_httpStatus == 401 ? 2 : 1;
        return false;
    }
    std::string result = TesmoNetAnswer::ReadDataChild(answer, "name");
    // `name` is still untouched here and is assigned only after both checks, so a failed login
    // leaves the caller's string alone.
    if (result.empty() || PlayerNameChars(result) > kMaxPlayerNameChars) {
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
    // An answer that arrived but holds no password counts as a failure, and the caller's
    // `password` is not overwritten.
    if (result.empty()) return false;
    password = result;
    return true;
}

bool TesmoNetInterfacePortable::PostRanking(const char* path, const std::string& body, std::string& answer)
{
    std::string url;
    // Both ranking downloads come through here to get the shorter time limit.
    return MakeUrl(path, url) && Post(url, body, answer, m_timeouts.rankingMs);
}

bool TesmoNetInterfacePortable::Ranking(const std::string& uuid, const std::string& password, long kind,
                                        bool reverse)
{
    std::string body = std::string("kvs=") + kGameKey;
    // The account goes in whole or not at all; with either part missing the list is requested
    // anonymously.
    if (!uuid.empty() && !password.empty()) body += "&uuid=" + Encode(uuid) + "&password=" + Encode(password);
    body += "&mode=" + Number(kind) + ReverseSuffix(reverse);
    std::string answer;
    if (!PostRanking(kTopPath, body, answer)) return false;
    // False does not always mean an unchanged table: if the fifth row has a negative score, the
    // kind has been cleared and rows one to four remain.
    return TesmoNetAnswer::ReadRankingRows(answer, *DB_Ranking::getInstance(), kind);
}

bool TesmoNetInterfacePortable::MyRanking(const std::string& uuid, const std::string& password, long kind,
                                          bool reverse)
{
    // Unlike in Ranking, the account fields are unconditional; TesmoNetHelper::MyRanking makes
    // sure both are stored before it calls.
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&mode=" + Number(kind) + ReverseSuffix(reverse);
    std::string answer;
    if (!PostRanking(kMyTopPath, body, answer)) return false;
    return TesmoNetAnswer::ReadRankingRows(answer, *DB_MyRanking::getInstance(), kind);
}

bool TesmoNetInterfacePortable::SubmitScore(const std::string& uuid, const std::string& password,
                                            const std::string& point, long score, long mode, bool reverse,
                                            const std::string& roundLog)
{
    // Returns before MakeUrl and Post, so GetHttpStatus still reports the request before this one.
    if (point.empty()) return false;
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&score=" + Number(score) + "&mode=" + Number(mode) + "&point=" + Encode(point) +
                       ReverseSuffix(reverse);
    // Encode leaves the "-" and "_" of URL-safe base64 as they are; a padding "=" would become
    // "%3D".
    if (!roundLog.empty()) body += "&log=" + Encode(roundLog);
    std::string url, answer;
    // The answer's text is not looked at: status 200 within the time limit is the whole test for
    // success.
    return MakeUrl(kScorePath, url) && Post(url, body, answer, m_timeouts.otherMs);
}

// Sends the same fields to the same path, but without "point" and "log", so no empty-signature
// check applies.
bool TesmoNetInterfacePortable::SubmitScore(const std::string& uuid, const std::string& password, long score,
                                            long mode, bool reverse)
{
    std::string body = std::string("kvs=") + kGameKey + "&uuid=" + Encode(uuid) + "&password=" + Encode(password) +
                       "&score=" + Number(score) + "&mode=" + Number(mode) + ReverseSuffix(reverse);
    std::string url, answer;
    return MakeUrl(kScorePath, url) && Post(url, body, answer, m_timeouts.otherMs);
}
