// Settings: the values the system takes as configuration (servers, hosts, ad identifiers, keys).
#pragma once

#include <string>

// One process-wide object with defaults. Every front end reads the settings file of the asset
// pack (kFileName, a property list) at launch; the desktop programs then overwrite fields from
// their command lines, before anything reads them.
class Settings {
public:
    static Settings* getInstance();
    virtual ~Settings() {}

    // The settings file in the asset pack, and its keys (a dict at the top of a property list):
    //   rankingServer (string), signatureAddend (integer), advertHost, appListHost, storeHost (strings),
    //   sendRoundLog (boolean)
    static constexpr const char* kFileName = "settings.plist";

    // Reads the file's fields over the current values; a key that is absent leaves its field as it
    // is. False, with one log line naming the file and what is wrong, when the file is missing or
    // is no settings file; a key of the wrong type is logged and skipped. Nothing is half-read:
    // a file that cannot be parsed changes no field.
    // `file` is an asset name (under the asset root) or an absolute path.
    bool LoadFile(const std::string& file);

    // Scheme and host of the ranking web service ("http://127.0.0.1:8080"); the request paths
    // are appended to it. Empty: no server, every request fails at once without network access.
    std::string rankingServer;

    // Scheme and host of the maker's advert page ("/app/production"), of the maker's app list
    // ("/app/android") and of the app's store page ("/store/apps/details"). Empty: no page.
    std::string advertHost;
    std::string appListHost;
    std::string storeHost = kDefaultStoreHost;
    static constexpr const char* kDefaultStoreHost = "https://play.google.com";

    // Icon-advert identifiers (strings of decimal digits).
    std::string iconAdPublisherId = "0";
    std::string iconAdMediaId = "0";
    std::string iconAdSpotId = "0";

    // Added to the score before it is digested into the score signature; the ranking server
    // must use the same value.
    long signatureAddend = kDefaultSignatureAddend;
    static constexpr long kDefaultSignatureAddend = 4177;

    // The score submission carries the log of the round that made the score (field "log"), for a
    // server that replays it before it ranks the score. Off: the submission is the plain form.
    bool sendRoundLog = false;

    // The save files' cipher key; its default is the one every existing save file uses. Hand it
    // to the file store as StorageSettings::cipherKey.
    std::string cipherKey;
    // That default: the 65 characters of the text and its terminating zero byte, 66 key bytes.
    static const std::string& DefaultCipherKey();

    // `host` + `path`; empty when the host is empty (that page is not configured).
    static std::string PageUrl(const std::string& host, const std::string& path);

    // Puts every field back to its default (tests).
    void Reset();

private:
    Settings();
};
