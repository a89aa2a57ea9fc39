// TesmoNetDispatcher: holds the installed ranking-service implementation and forwards to it.
#pragma once

#include <string>

#include "ranking/TesmoNetInterface.h"

class TesmoNetDispatcher {
public:
    static TesmoNetDispatcher* getInstance();
    // Deletes the installed interface.
    virtual ~TesmoNetDispatcher();

    // Takes ownership of `impl`. WARNING: an interface installed before is NOT deleted; the
    // game installs exactly one at launch, and a caller that replaces one deletes the old itself.
    void SetInterface(TesmoNetInterface* impl) { m_interface = impl; }
    TesmoNetInterface* GetInterface() const { return m_interface; }

    // Each returns false and writes nothing while no interface is installed.
    bool Login(const std::string& uuid, const std::string& password, std::string& name, int& code);
    bool Register(std::string uuid, std::string name, std::string& password);
    bool Ranking(const std::string& uuid, const std::string& password, long kind, bool reverse);
    bool MyRanking(const std::string& uuid, const std::string& password, long kind, bool reverse);
    bool SubmitScore(const std::string& uuid, const std::string& password, const std::string& point, long score,
                     long mode, bool reverse, const std::string& roundLog = std::string());
    bool SubmitScore(const std::string& uuid, const std::string& password, long score, long mode, bool reverse);

private:
    TesmoNetDispatcher() = default;
    TesmoNetInterface* m_interface = nullptr;
};
