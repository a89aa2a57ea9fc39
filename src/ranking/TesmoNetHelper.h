// TesmoNetHelper: what scenes and tables call to reach the ranking service with the stored account.
#pragma once

#include <string>

#include "storage/RankingData.h"

class TesmoNetHelper {
public:
    static TesmoNetHelper* getInstance();
    virtual ~TesmoNetHelper() {}

    // Login codes.
    enum {
        kLoginOk = 0,          // logged in; `name` = the server's name, also stored
        kLoginFailed = 1,      // the request failed; `name` = the stored name, if any
        kLoginRejected = 2,    // the server answered 401; as for 1
        kLoginNoAccount = 3,   // no user id or password, no stored name: no request
        kLoginNoAccountNamed = 4,  // no user id or password, a stored name: no request
    };
    int Login(std::string& name);
    // False without a request for an empty name. The name is stored locally in every case.
    bool Register(const std::string& name);
    bool Ranking(long kind, bool reverse);
    // False without a request unless both user id and password are stored.
    bool MyRanking(long kind, bool reverse);
    // Submits with the score signature of the stored account; false without a request unless
    // both user id and password are stored.
    // `roundLog`: see TesmoNetInterface::SubmitScore.
    bool SubmitScore(long score, long mode, bool reverse, const std::string& roundLog = std::string());
    // As above with the caller's signature; for the score 0 the signature is made and written to `point`.
    bool SubmitScore(long score, long mode, std::string& point, bool reverse);

    // The best score of `kind` (score book of mode 0) and the pending flag of its ranking save.
    enum BestScoreSubmission {
        kWhilePending,  // submit only while the flag is set; clear it when the submission succeeds
        kNow,           // submit at once; set the flag when the submission fails
    };
    // True when the score was submitted. No request for a kind without a best score. With the
    // setting sendRoundLog, the kind's best round log goes with it when it claims that score.
    bool SubmitBestScore(RankingData::RankingKind kind, BestScoreSubmission when);

    // The score signature: uuid[3..4] (fewer when the user id is shorter), then the MD5 hex
    // digest of the decimal text of score + addend followed by the password, less its first
    // two digits.
    static std::string MakeSignature(long score, const std::string& uuid, const std::string& password, long addend);
    // Same with the settings' signature addend.
    static std::string MakeSignature(long score, const std::string& uuid, const std::string& password);

    // The URL-safe base64 of the kind's stored best round log when it claims `score` and the
    // settings ask for logs; else empty.
    static std::string RoundLogFor(RankingData::RankingKind kind, long score);

private:
    TesmoNetHelper() = default;
    bool ReadAccount(std::string& uuid, std::string& password);
};
