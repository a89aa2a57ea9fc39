// TesmoNetHelper: account checks, the score signature and the store updates around each request.
#include "ranking/TesmoNetHelper.h"

#include <cstdio>

#include "engine/system/Log.h"
#include "platform/Settings.h"
#include "ranking/DB_Ranking.h"
#include "ranking/MD5.h"
#include "ranking/TesmoNetDispatcher.h"
#include "replay/RoundLog.h"
#include "storage/BestRoundLog.h"
#include "storage/DB_Login.h"
#include "storage/DB_Player.h"
#include "storage/ScoreBook.h"

namespace {

// The server's top list now holds the submitted score; the one downloaded before does not.
void MarkTopListStale(long kind)
{
    DB_Ranking::getInstance()->SetNeedLoadRanking(true, static_cast<RankingData::RankingKind>(kind));
}

} // namespace

TesmoNetHelper* TesmoNetHelper::getInstance()
{
    static TesmoNetHelper instance;
    return &instance;
}

// Judges the account by the strings read: both must be non-empty. Whatever was read stays in the
// arguments even when the result is false, which Ranking relies on.
bool TesmoNetHelper::ReadAccount(std::string& uuid, std::string& password)
{
    DB_Login* login = DB_Login::getInstance();
    login->GetUUID(uuid);
    login->GetPassword(password);
    return !uuid.empty() && !password.empty();
}

// Example: score 1200, addend 34, password "pw" and user id "abcdefg" hash the text "1234pw"; the
// 32 digest digits lose their first two, and "de" goes in front, giving 32 characters again. The
// size test keeps substr from throwing on a user id shorter than 3 characters.
std::string TesmoNetHelper::MakeSignature(long score, const std::string& uuid, const std::string& password,
                                          long addend)
{
    // A 64-bit long needs at most 20 characters with its sign, plus the terminator.
    char number[32];
    std::snprintf(number, sizeof number, "%ld", score + addend);
    std::string hex;
    MD5::md5(std::string(number) + password, hex);
    hex.erase(0, 2);
    // NOTE: a user id shorter than 4 characters contributes what it has from index 3 on.
    std::string prefix = uuid.size() > 3 ? uuid.substr(3, 2) : std::string();
    return prefix + hex;
}

std::string TesmoNetHelper::MakeSignature(long score, const std::string& uuid, const std::string& password)
{
    return MakeSignature(score, uuid, password, Settings::getInstance()->signatureAddend);
}

std::string TesmoNetHelper::RoundLogFor(RankingData::RankingKind kind, long score)
{
    // Each failed check gives an empty string, which the request treats as "no log", so a missing
    // or unusable log never holds back the score itself.
    if (!Settings::getInstance()->sendRoundLog) return std::string();
    std::vector<std::uint8_t> bytes;
    if (!bestroundlog::Load(kind, bytes)) return std::string();
    roundlog::RoundLog log;
    // NOTE: a log of another score (an older best, a damaged file) is left out, not sent to be refused.
    if (!roundlog::Decode(bytes, log).empty() || log.total != score) return std::string();
    // The stored bytes are sent as loaded; decoding them served only to check that they are
    // readable and that their total matches.
    return roundlog::EncodeBase64Url(bytes);
}

int TesmoNetHelper::Login(std::string& name)
{
    std::string uuid, password;
    // Without a complete account nothing is sent, and the stored name alone decides between codes
    // 4 and 3.
    if (!ReadAccount(uuid, password)) {
        return DB_Player::getInstance()->GetPlayerName(name) ? kLoginNoAccountNamed : kLoginNoAccount;
    }
    // NOTE: stays "failed" when no interface is installed (the dispatcher then leaves it unset).
    int code = kLoginFailed;
    if (TesmoNetDispatcher::getInstance()->Login(uuid, password, name, code)) {
        engine::log("WEB API : LOGIN : SUCCESS");
        DB_Player::getInstance()->SetPlayerName(name);
        DB_Player::getInstance()->SavePlayerName();
    } else {
        engine::log("WEB API : LOGIN : FAIL");
        // The result is not needed here: `code` already says why the login failed, and the stored
        // name only gives the caller something to show.
        DB_Player::getInstance()->GetPlayerName(name);
    }
    return code;
}

bool TesmoNetHelper::Register(const std::string& name)
{
    if (name.empty()) return false;
    std::string uuid, password;
    // Read directly and not through ReadAccount, which would report failure because a new player
    // has no password yet.
    DB_Login::getInstance()->GetUUID(uuid);
    DB_Player* player = DB_Player::getInstance();
    if (TesmoNetDispatcher::getInstance()->Register(uuid, name, password)) {
        engine::log("WEB API : REGISTER : SUCCESS");
        DB_Login* login = DB_Login::getInstance();
        // The password issued by the server and the user id it belongs to are saved together,
        // since later requests need both.
        login->SetPassword(password);
        login->SavePassword();
        login->SaveUUID();
        player->SetPlayerName(name);
        player->SavePlayerName();
        return true;
    }
    // Keeping the name after a failure lets a later Login without an account answer
    // kLoginNoAccountNamed.
    player->SetPlayerName(name);
    player->SavePlayerName();
    engine::log("WEB API : REGISTER : FAIL");
    return false;
}

bool TesmoNetHelper::Ranking(long kind, bool reverse)
{
    std::string uuid, password;
    // The result is ignored on purpose: the top list can also be asked for without an account, and
    // the portable interface then leaves out both account fields.
    ReadAccount(uuid, password);
    bool ok = TesmoNetDispatcher::getInstance()->Ranking(uuid, password, kind, reverse);
    engine::log(ok ? "WEB API : RANKING : SUCCESS" : "WEB API : RANKING : FAIL");
    return ok;
}

bool TesmoNetHelper::MyRanking(long kind, bool reverse)
{
    std::string uuid, password;
    if (!ReadAccount(uuid, password)) return false;
    bool ok = TesmoNetDispatcher::getInstance()->MyRanking(uuid, password, kind, reverse);
    engine::log(ok ? "WEB API : MY RANKING : SUCCESS" : "WEB API : MY RANKING : FAIL");
    return ok;
}

bool TesmoNetHelper::SubmitScore(long score, long mode, bool reverse, const std::string& roundLog)
{
    std::string uuid, password;
    if (!ReadAccount(uuid, password)) return false;
    // The signature covers the same score that is sent below, so the two must not be changed
    // separately.
    std::string point = MakeSignature(score, uuid, password);
    bool ok = TesmoNetDispatcher::getInstance()->SubmitScore(uuid, password, point, score, mode, reverse, roundLog);
    engine::log(ok ? "WEB API : SUBMIT SCORE : SUCCESS" : "WEB API : SUBMIT SCORE : FAIL");
    // Only an accepted score makes the downloaded list outdated; `mode` is used as the ranking
    // kind here.
    if (ok) MarkTopListStale(mode);
    return ok;
}

bool TesmoNetHelper::SubmitScore(long score, long mode, std::string& point, bool reverse)
{
    std::string uuid, password;
    if (!ReadAccount(uuid, password)) return false;
    // Any other score goes out with the `point` the caller passed in; the portable interface
    // refuses an empty one without a request.
    if (score == 0) point = MakeSignature(score, uuid, password);
    bool ok = TesmoNetDispatcher::getInstance()->SubmitScore(uuid, password, point, score, mode, reverse);
    engine::log(ok ? "WEB API : SUBMIT SCORE : SUCCESS" : "WEB API : SUBMIT SCORE : FAIL");
    if (ok) MarkTopListStale(mode);
    return ok;
}

// Links a submission to the pending flag `unsent`. Example: a kNow call that fails sets it to 1; a
// later kWhilePending call sends the score again and, on success, sets it to 0; the next
// kWhilePending call returns false without a request.
bool TesmoNetHelper::SubmitBestScore(RankingData::RankingKind kind, BestScoreSubmission when)
{
    RankingData* rankingData = RankingData::getInstance();
    RankingData::_tRankingSave save;
    if (when == kWhilePending) {
        rankingData->LoadData(kind, save);
        if (save.unsent == 0) return false;
    }
    scorebook::Score book;
    scorebook::Load(0, book);
    long score = 0;
    // Leaves the flag as it is, because nothing was submitted that could succeed or fail.
    if (!rankingData->GetScore(book, kind, score)) return false;
    const bool ok = SubmitScore(score, kind, RankingData::IsReverse(kind), RoundLogFor(kind, score));
    // `save` was filled above in this case, so writing it back changes the flag alone. A failed
    // retry writes nothing and stays pending.
    if (ok && when == kWhilePending) {
        save.unsent = 0;
        rankingData->SaveData(kind, save);
    } else if (!ok && when == kNow) {
        // Left pending: the boot or title scene sends it again later.
        rankingData->LoadData(kind, save);
        save.unsent = 1;
        rankingData->SaveData(kind, save);
    }
    return ok;
}
