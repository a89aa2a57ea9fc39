// Settings: defaults of the process-wide configuration, and the settings file that overrides them.
#include "platform/Settings.h"

#include "engine/resource/Plist.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

// Holds one process-wide set of configuration values. The constructor fills it through Reset, and
// LoadFile then lays a settings file over whatever is current, so a second load keeps the fields
// that the new file leaves out. An unreadable file is turned away before the first field is
// written; after that each key is judged by itself.
Settings* Settings::getInstance()
{
    static Settings instance;
    return &instance;
}

const std::string& Settings::DefaultCipherKey()
{
    // NOTE: the zero byte is part of the key; sizeof includes it.
    static const char text[] = "qmwoezpa7k2vbt3lhu6gre1nsxdj9cyf0wqpla4mzk8btvhe5ruonsgx2jdc7yqkw";
    // The length is passed because construction from the bare pointer would stop at the zero byte
    // and lose it.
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

// The constructor relies on this too, so a new field needs its default here; cipherKey gets its
// first value nowhere else.
void Settings::Reset()
{
    rankingServer.clear();
    advertHost.clear();
    appListHost.clear();
    storeHost = kDefaultStoreHost;
    iconAdPublisherId = "0";
    iconAdMediaId = "0";
    iconAdSpotId = "0";
    signatureAddend = kDefaultSignatureAddend;
    sendRoundLog = false;
    cipherKey = DefaultCipherKey();
}

bool Settings::LoadFile(const std::string& file)
{
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(file);
    engine::PlistValue root;
    std::string error;
    if (!engine::readPlistFile(path, root, &error)) {
        engine::log("settings : %s : %s; the defaults stay", path.c_str(), error.c_str());
        return false;
    }
    if (!root.isDict()) {
        engine::log("settings : %s : not a dict of settings; the defaults stay", path.c_str());
        return false;
    }
    struct Text {
        const char* key;
        std::string* field;
    };
    // Each row ties a key to a member of this object, so a further string setting needs only a
    // row.
    const Text texts[] = {
        {"rankingServer", &rankingServer},
        {"advertHost", &advertHost},
        {"appListHost", &appListHost},
        {"storeHost", &storeHost},
    };
    for (const Text& t : texts) {
        const engine::PlistValue* v = root.get(t.key);
        if (!v) continue;
        if (v->type() != engine::PlistValue::Type::String) {
            engine::log("settings : %s : %s is not a string; skipped", path.c_str(), t.key);
            continue;
        }
        *t.field = v->text();
    }
    if (const engine::PlistValue* v = root.get("signatureAddend")) {
        // NOTE: only an <integer>: the lenient reader would take "12.5" or 12.9 as 12, and a
        // signature made with a wrong addend fails on the server without a word.
        if (v->type() != engine::PlistValue::Type::Integer)
            engine::log("settings : %s : signatureAddend is not an integer; skipped", path.c_str());
        else
            signatureAddend = static_cast<long>(v->asInteger());
    }
    if (const engine::PlistValue* v = root.get("sendRoundLog")) {
        if (v->type() != engine::PlistValue::Type::Bool)
            engine::log("settings : %s : sendRoundLog is not a boolean; skipped", path.c_str());
        else
            sendRoundLog = v->asBool();
    }
    // Also true when single keys were skipped; false is kept for a file that gave nothing.
    return true;
}
