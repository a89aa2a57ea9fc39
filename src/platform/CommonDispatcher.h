// CommonDispatcher: the game's entry to the installed URL-opening service.
#pragma once

#include "platform/CommonInterface.h"

class CommonDispatcher {
public:
    static CommonDispatcher* getInstance();
    virtual ~CommonDispatcher();

    // Deletes the implementation held before, then takes ownership of `impl` (null: no service).
    void SetInterface(CommonInterface* impl);

    // Does nothing while no implementation is installed.
    virtual void UrlOpen(const char* url);

private:
    CommonDispatcher() = default;
    CommonInterface* m_interface = nullptr;
};
