// OFJNIFunctions: the game's calls to the app's platform side, forwarded to an installed backend.
#pragma once

#include <string>

// What the platform side answers. The base class is the null backend: every call does nothing
// and returns false or the empty string (as a bridge call that cannot reach the platform).
// The Android library installs one that calls the activity's static Java methods; the desktop
// programs install the desktop one.
class OFJNIBackend {
public:
    virtual ~OFJNIBackend() {}
    virtual void openURL(const char* /*url*/) {}
    virtual void loadInterstitial() {}
    virtual void displayInterstitial() {}
    virtual bool isLoadingInterstitial() { return false; }
    virtual bool isLoadedInterstitial() { return false; }
    virtual bool isCloseInterstitial() { return false; }
    // A stable identifier of this installation for the ranking service; empty when none.
    virtual std::string joyvaneUUID() { return std::string(); }
};

class OFJNIFunctions {
public:
    // Takes ownership; the backend installed before is deleted. Null restores the null backend.
    static void SetBackend(OFJNIBackend* backend);
    static OFJNIBackend* GetBackend();

    static void openURL(char* url);
    static void loadInterstitial();
    static void displayInterstitial();
    static bool isLoadingInterstitial();
    static bool isLoadedInterstitial();
    static bool isCloseInterstitial();
    static std::string joyvaneUUID();
};
