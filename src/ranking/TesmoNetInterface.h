// TesmoNetInterface: the abstract ranking-service interface that the dispatcher forwards to.
#pragma once

#include <string>

class TesmoNetInterface {
public:
    virtual ~TesmoNetInterface() {}

    // Every operation returns true on success; see TesmoNetInterfacePortable for the wire rules.
    virtual bool Login(const std::string& uuid, const std::string& password, std::string& name, int& code) = 0;
    virtual bool Register(const std::string& uuid, const std::string& name, std::string& password) = 0;
    virtual bool Ranking(const std::string& uuid, const std::string& password, long kind, bool reverse) = 0;
    virtual bool MyRanking(const std::string& uuid, const std::string& password, long kind, bool reverse) = 0;
    // `roundLog` (URL-safe base64 of a round log) adds the field "log"; empty adds nothing.
    virtual bool SubmitScore(const std::string& uuid, const std::string& password, const std::string& point,
                             long score, long mode, bool reverse, const std::string& roundLog = std::string()) = 0;
    virtual bool SubmitScore(const std::string& uuid, const std::string& password, long score, long mode,
                             bool reverse) = 0;
};
