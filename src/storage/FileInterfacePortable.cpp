// FileInterfacePortable: load and save of enciphered save files.
#include "storage/FileInterfacePortable.h"

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "engine/system/FileUtils.h"
#include "storage/AtomicFile.h"
#include "storage/CBlowFish.h"

namespace {

// The engine resolves relative names against the asset root; the store means the working
// directory for both loading and saving.
std::string storePath(const char* path)
{
    if (path[0] == '/') return path;
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) return path;
    return std::string(cwd.data()) + "/" + path;
}

void keyCipher(CBlowFish& cipher, const std::string& key)
{
    cipher.Initialize(reinterpret_cast<unsigned char*>(const_cast<char*>(key.data())),
                      static_cast<int>(key.size()));
}

} // namespace

FileInterfacePortable::FileInterfacePortable(const StorageSettings& settings)
    : m_key(settings.cipherKey)
{
}

char* FileInterfacePortable::Load(char* path, unsigned int& size)
{
    if (!path || !path[0]) return nullptr;
    unsigned long length = 0;
    std::unique_ptr<unsigned char[]> file(
        engine::FileUtils::getInstance()->getFileData(storePath(path), "rb", &length));
    if (!file) return nullptr;
    if (length < 4) return nullptr;
    const unsigned long body = length - 4;
    const uint32_t plain = uint32_t(file[0]) | uint32_t(file[1]) << 8 | uint32_t(file[2]) << 16 |
                           uint32_t(file[3]) << 24;
    if (body % 8 != 0 || plain > body) return nullptr;

    auto cipher = std::make_unique<CBlowFish>();
    keyCipher(*cipher, m_key);
    char* out = new char[body];
    cipher->Decode(file.get() + 4, reinterpret_cast<unsigned char*>(out), body);
    size = plain;
    return out;
}

bool FileInterfacePortable::Save(void* data, unsigned int size, char* path)
{
    if (!data || !path || !path[0]) return false;
    auto cipher = std::make_unique<CBlowFish>();
    keyCipher(*cipher, m_key);
    const unsigned long body = cipher->GetOutputLength(size);
    std::vector<unsigned char> file(4 + body);
    file[0] = static_cast<unsigned char>(size);
    file[1] = static_cast<unsigned char>(size >> 8);
    file[2] = static_cast<unsigned char>(size >> 16);
    file[3] = static_cast<unsigned char>(size >> 24);
    cipher->Encode(static_cast<unsigned char*>(data), file.data() + 4, size);
    return ReplaceFileAtomically(storePath(path), file.data(), file.size(),
                                 m_fs ? *m_fs : FileSystemOps::posix());
}
