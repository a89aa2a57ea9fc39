// InterstitialDispatcher: the game's entry to the installed interstitial-advert service.
#pragma once

#include "platform/InterstitialInterface.h"

class InterstitialDispatcher {
public:
    static InterstitialDispatcher* getInstance();
    virtual ~InterstitialDispatcher();

    // Deletes the implementation held before, then takes ownership of `impl` (null: no service).
    void SetInterface(InterstitialInterface* impl);

    // Without an implementation: nothing happens, IsLoading and IsLoaded are false and IsClose
    // is true, so a sequence waiting for the advert to close goes on at once.
    virtual void Load();
    virtual bool IsLoading();
    virtual bool IsLoaded();
    virtual void Display();
    virtual bool IsClose();

private:
    InterstitialDispatcher() = default;
    InterstitialInterface* m_interface = nullptr;
};
