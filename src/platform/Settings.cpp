// Settings: defaults of the process-wide configuration.
#include "platform/Settings.h"

#include "storage/StorageSettings.h"

Settings* Settings::getInstance()
{
    static Settings instance;
    return &instance;
}

Settings::Settings()
{
    Reset();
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
    cipherKey = StorageSettings::DefaultCipherKey();
}
