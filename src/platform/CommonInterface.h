// CommonInterface: the platform service that opens URLs outside the game.
#pragma once

class CommonInterface {
public:
    virtual ~CommonInterface() {}
    virtual void UrlOpen(const char* url) = 0;
};
