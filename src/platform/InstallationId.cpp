// InstallationId: the id's shape, its making from random bytes, and its file.
#include "platform/InstallationId.h"

#include <cstdio>

#include <unistd.h>

#include "engine/system/Log.h"

namespace {

bool IsDashAt(size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// Writes through a temporary file and a rename, so that a crash never leaves half an id.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool IsValidInstallationId(const std::string& text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = IsDashAt(i) ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

std::string NewInstallationId(const RandomBytesSource& random)
{
    unsigned char bytes[16] = {};
    random(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (IsDashAt(text.size())) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::string LoadOrCreateInstallationId(const std::string& path, const RandomBytesSource& random)
{
    std::string stored;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // More than an id and its line end: read enough to see that it is not one.
        char text[64];
        const size_t n = std::fread(text, 1, sizeof text, f);
        stored.assign(text, n);
        std::fclose(f);
    }
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    if (IsValidInstallationId(stored)) return stored;
    const std::string made = NewInstallationId(random);
    if (!WriteWhole(path, made + "\n")) engine::log("cannot write the installation id to %s", path.c_str());
    return made;
}
