// NetvsConfig: the singleton and its reset.
#include "platform/NetvsConfig.h"

// Hands out one shared flag holder, built on first use with its flags already false through Init.
NetvsConfig* NetvsConfig::getInstance()
{
    static NetvsConfig instance;
    return &instance;
}

void NetvsConfig::Init()
{
    m_penalty = false;
    m_disconnectMyself = false;
    m_disconnectYourself = false;
    m_internetBattle = false;
    m_master = false;
}
