// CommonDispatcher: forwarding to the installed CommonInterface.
#include "platform/CommonDispatcher.h"

CommonDispatcher* CommonDispatcher::getInstance()
{
    static CommonDispatcher instance;
    return &instance;
}

CommonDispatcher::~CommonDispatcher()
{
    delete m_interface;
    m_interface = nullptr;
}

void CommonDispatcher::SetInterface(CommonInterface* impl)
{
    if (impl == m_interface) return;
    delete m_interface;
    m_interface = impl;
}

void CommonDispatcher::UrlOpen(const char* url)
{
    if (m_interface) m_interface->UrlOpen(url);
}
