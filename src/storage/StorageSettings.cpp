// StorageSettings: the default cipher key.
#include "storage/StorageSettings.h"

const std::string& StorageSettings::DefaultCipherKey()
{
    // NOTE: the zero byte is part of the key; sizeof includes it.
    static const char text[] = "qmwoezpa7k2vbt3lhu6gre1nsxdj9cyf0wqpla4mzk8btvhe5ruonsgx2jdc7yqkw";
    static const std::string key(text, sizeof text);
    return key;
}
