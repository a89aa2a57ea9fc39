// TesmoNetDispatcher: forwarding to the installed ranking-service interface.
#include "ranking/TesmoNetDispatcher.h"

// Hands each ranking request to the one interface installed in a process-wide object, and answers
// false while there is none. SetInterface therefore has to run before a request can go out.
// Nothing is checked or interpreted on the way, so output arguments such as `code` keep the
// caller's values when no interface is there to set them.
TesmoNetDispatcher* TesmoNetDispatcher::getInstance()
{
    static TesmoNetDispatcher instance;
    return &instance;
}

TesmoNetDispatcher::~TesmoNetDispatcher()
{
    // For the shared instance this runs during static destruction at program exit, so the
    // installed object must come from `new` and must not be deleted elsewhere while it is
    // installed.
    delete m_interface;
    m_interface = nullptr;
}

bool TesmoNetDispatcher::Login(const std::string& uuid, const std::string& password, std::string& name, int& code)
{
    return m_interface ? m_interface->Login(uuid, password, name, code) : false;
}

bool TesmoNetDispatcher::Register(std::string uuid, std::string name, std::string& password)
{
    return m_interface ? m_interface->Register(uuid, name, password) : false;
}

bool TesmoNetDispatcher::Ranking(const std::string& uuid, const std::string& password, long kind, bool reverse)
{
    return m_interface ? m_interface->Ranking(uuid, password, kind, reverse) : false;
}

bool TesmoNetDispatcher::MyRanking(const std::string& uuid, const std::string& password, long kind, bool reverse)
{
    return m_interface ? m_interface->MyRanking(uuid, password, kind, reverse) : false;
}

bool TesmoNetDispatcher::SubmitScore(const std::string& uuid, const std::string& password, const std::string& point,
                                     long score, long mode, bool reverse, const std::string& roundLog)
{
    return m_interface ? m_interface->SubmitScore(uuid, password, point, score, mode, reverse, roundLog) : false;
}

bool TesmoNetDispatcher::SubmitScore(const std::string& uuid, const std::string& password, long score, long mode,
                                     bool reverse)
{
    return m_interface ? m_interface->SubmitScore(uuid, password, score, mode, reverse) : false;
}
