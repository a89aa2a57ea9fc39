// File utilities of the engine.
#include "engine/system/FileUtils.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {
// A relative folder is taken against the current directory at the time it is set, so that a
// path composed from it is absolute and never resolved against the asset root a second time.
std::string absoluteWithSlash(const std::string& dir)
{
    if (dir.empty()) return dir;
    std::string out = dir;
    if (out[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) out = std::string(cwd) + '/' + out;
    }
    if (out.back() != '/') out += '/';
    return out;
}
} // namespace

FileUtils* FileUtils::getInstance()
{
    static FileUtils instance;
    return &instance;
}

FileUtils::FileUtils()
    : m_assetRoot(absoluteWithSlash("assets"))
    , m_writablePath(absoluteWithSlash("."))
{
}

void FileUtils::setAssetRoot(const std::string& dir) { m_assetRoot = absoluteWithSlash(dir); }
void FileUtils::setWritablePath(const std::string& dir) { m_writablePath = absoluteWithSlash(dir); }
void FileUtils::setLegacyWritablePath(const std::string& dir) { m_legacyWritablePath = absoluteWithSlash(dir); }

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty() || name[0] == '/') return name;
    return m_assetRoot + name;
}

bool FileUtils::isFileExist(const std::string& name) const
{
    struct stat st;
    return ::stat(fullPathForFilename(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtils::getFileData(const std::string& path, std::vector<unsigned char>& out) const
{
    out.clear();
    std::FILE* f = std::fopen(fullPathForFilename(path).c_str(), "rb");
    if (!f) return false;
    unsigned char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

unsigned char* FileUtils::getFileData(const std::string& path, const char* /*mode*/, unsigned long* size) const
{
    std::vector<unsigned char> bytes;
    if (!getFileData(path, bytes)) return nullptr;
    // One extra byte so that even an empty file gives a non-null buffer.
    unsigned char* buf = new unsigned char[bytes.size() + 1];
    if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
    buf[bytes.size()] = 0;
    if (size) *size = static_cast<unsigned long>(bytes.size());
    return buf;
}

std::string FileUtils::getStringFromFile(const std::string& path) const
{
    std::vector<unsigned char> bytes;
    if (!getFileData(path, bytes)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace engine
