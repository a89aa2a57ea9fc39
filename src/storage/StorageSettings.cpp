// StorageSettings: the default cipher key, the one the settings start from.
#include "storage/StorageSettings.h"

#include "platform/Settings.h"

const std::string& StorageSettings::DefaultCipherKey()
{
    return Settings::DefaultCipherKey();
}
