// InterstitialInterface: the platform service that fetches and shows full-screen adverts.
#pragma once

class InterstitialInterface {
public:
    virtual ~InterstitialInterface() {}
    virtual void Load() = 0;        // start fetching an advert in the background
    virtual bool IsLoading() = 0;   // a fetch is in progress
    virtual bool IsLoaded() = 0;    // an advert is ready to be shown
    virtual void Display() = 0;     // show the ready advert over the game
    virtual bool IsClose() = 0;     // the advert shown last has been closed
};
