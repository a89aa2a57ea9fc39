// Settings: defaults of the process-wide configuration.
#include "platform/Settings.h"

Settings* Settings::getInstance()
{
    static Settings instance;
    return &instance;
}

const std::string& Settings::DefaultCipherKey()
{
    // NOTE: the zero byte is part of the key; sizeof includes it.
    static const char text[] = "qmwoezpa7k2vbt3lhu6gre1nsxdj9cyf0wqpla4mzk8btvhe5ruonsgx2jdc7yqkw";
    static const std::string key(text, sizeof text);
    return key;
}

Settings::Settings()
{
    Reset();
}

std::string Settings::PageUrl(const std::string& host, const std::string& path)
{
    return host.empty() ? std::string() : host + path;
}

void Settings::Reset()
{
    rankingServer.clear();
    advertHost.clear();
    appListHost.clear();
    storeHost = "https://play.google.com";
    iconAdPublisherId = "0";
    iconAdMediaId = "0";
    iconAdSpotId = "0";
    signatureAddend = kDefaultSignatureAddend;
    cipherKey = DefaultCipherKey();
}
