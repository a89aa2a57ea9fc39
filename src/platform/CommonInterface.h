// CommonInterface: the platform service that opens URLs outside the game.
#pragma once

class CommonInterface {
public:
    virtual ~CommonInterface() {}
    virtual void UrlOpen(const char* url) = 0;
    // The game asked for a page whose host is not set, so nothing is opened; a platform may say so.
    virtual void NoPageToOpen() {}
};
