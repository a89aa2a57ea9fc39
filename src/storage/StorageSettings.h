// StorageSettings: the file store's configurable values (the save files' cipher key).
#pragma once

#include <string>

struct StorageSettings {
    // The key every existing save file is enciphered with: the 65 characters of the text and
    // its terminating zero byte, 66 key bytes in all.
    static const std::string& DefaultCipherKey();

    std::string cipherKey = DefaultCipherKey();
};
