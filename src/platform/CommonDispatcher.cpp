// CommonDispatcher: forwarding to the installed CommonInterface.
#include "platform/CommonDispatcher.h"

#include "engine/system/Log.h"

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
    // An empty address is a page whose host is not set: there is nothing to open.
    if (!url || !*url) {
        engine::log("UrlOpen: no page to open (its host is not set)");
        if (m_interface) m_interface->NoPageToOpen();
        return;
    }
    if (m_interface) m_interface->UrlOpen(url);
}
