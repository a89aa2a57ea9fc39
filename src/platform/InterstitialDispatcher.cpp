// InterstitialDispatcher: forwarding to the installed InterstitialInterface.
#include "platform/InterstitialDispatcher.h"

// Passes calls to one owned service and answers in its place while none is installed, so callers
// need no test of their own.
InterstitialDispatcher* InterstitialDispatcher::getInstance()
{
    static InterstitialDispatcher instance;
    return &instance;
}

InterstitialDispatcher::~InterstitialDispatcher()
{
    delete m_interface;
    m_interface = nullptr;
}

void InterstitialDispatcher::SetInterface(InterstitialInterface* impl)
{
    // Without this test, installing the held service again would delete it and then keep the dead
    // pointer.
    if (impl == m_interface) return;
    delete m_interface;
    m_interface = impl;
}

void InterstitialDispatcher::Load()
{
    if (m_interface) m_interface->Load();
}

bool InterstitialDispatcher::IsLoading()
{
    return m_interface ? m_interface->IsLoading() : false;
}

bool InterstitialDispatcher::IsLoaded()
{
    return m_interface ? m_interface->IsLoaded() : false;
}

void InterstitialDispatcher::Display()
{
    if (m_interface) m_interface->Display();
}

bool InterstitialDispatcher::IsClose()
{
    // True is the answer that ends a wait; false here would hold a caller that polls for closing
    // forever.
    return m_interface ? m_interface->IsClose() : true;
}
