// FileInterfacePortable: load and save of enciphered save files.
#include "storage/FileInterfacePortable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/AtomicFile.h"

namespace {

// The engine resolves relative names against the asset root; the store means the working
// directory for both loading and saving.
std::string storePath(const char* path)
{
    // An absolute path passes through unchanged, while "book" under working directory /data
    // becomes "/data/book". If getcwd fails, for instance because the directory exceeds the
    // buffer, the relative path is used as given.
    if (path[0] == '/') return path;
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) return path;
    return std::string(cwd.data()) + "/" + path;
}

// Adding 7 before the truncating division rounds up to whole cipher blocks: 0 stays 0, 1 and 8
// give 8, 9 gives 16.
unsigned long BlocksFor(unsigned long n) { return (n + 7) / 8 * 8; }

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool ReadAt(int fd, unsigned char* out, size_t size, off_t offset)
{
    // pread may deliver fewer bytes than asked, so the loop advances pointer and offset until the
    // request is filled. An interrupted call is retried; 0 means the file ended early and fails.
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice, and the second close could hit an unrelated
    // file opened meanwhile.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

constexpr unsigned int FileInterfacePortable::kMaxPlainBytes;

FileInterfacePortable::FileInterfacePortable(const StorageSettings& settings)
    : m_key(settings.cipherKey)
{
}

FileInterfacePortable::~FileInterfacePortable() = default;

CBlowFish& FileInterfacePortable::Cipher()
{
    // SetKey changes just m_key, so a new key takes effect here, at the next Load or Save.
    if (!m_cipher || m_cipherKey != m_key) {
        m_cipher = std::make_unique<CBlowFish>();
        m_cipher->Initialize(reinterpret_cast<unsigned char*>(const_cast<char*>(m_key.data())),
                             static_cast<int>(m_key.size()));
        m_cipherKey = m_key;
    }
    return *m_cipher;
}

char* FileInterfacePortable::Load(char* path, unsigned int& size)
{
    if (!path || !path[0]) return nullptr;
    FileDescriptor file(::open(storePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return nullptr;
    struct stat st;
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // NOTE: judged by its size before a byte is read: a huge file costs nothing.
    const unsigned long long length = static_cast<unsigned long long>(st.st_size);
    // The lower bound also keeps the unsigned length - 4 from wrapping. A file of exactly 4 bytes
    // is a valid empty record.
    if (length < 4 || length > 4 + BlocksFor(kMaxPlainBytes)) return nullptr;
    const unsigned long body = static_cast<unsigned long>(length - 4);
    if (body % 8 != 0) return nullptr;

    unsigned char header[4];
    if (!ReadAt(file.get(), header, sizeof header, 0)) return nullptr;
    const uint32_t plain = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                           uint32_t(header[3]) << 24;
    // As body is whole blocks, plain <= body also guarantees covered <= body. With plain 5 and
    // body 16, covered is 8 and the second block is never read.
    if (plain > body) return nullptr;
    const unsigned long covered = BlocksFor(plain);
    std::unique_ptr<unsigned char[]> cipherText(new unsigned char[covered ? covered : 1]);
    if (covered && !ReadAt(file.get(), cipherText.get(), covered, 4)) return nullptr;

    // For an empty record this is still a non-null pointer, which tells the caller the load
    // succeeded.
    char* out = new char[covered];
    Cipher().Decode(cipherText.get(), reinterpret_cast<unsigned char*>(out), covered);
    // Set only after the last failure return, and to the length without padding: for plain 13 the
    // buffer holds 16 bytes but size is 13.
    size = plain;
    return out;
}

bool FileInterfacePortable::Save(void* data, unsigned int size, char* path)
{
    if (!data || !path || !path[0]) return false;
    if (size > kMaxPlainBytes) {
        errno = EFBIG;
        return false;
    }
    CBlowFish& cipher = Cipher();
    // For size 13, body is 16 and the file 20 bytes, starting with 13, 0, 0, 0.
    const unsigned long body = cipher.GetOutputLength(size);
    std::vector<unsigned char> file(4 + body);
    file[0] = static_cast<unsigned char>(size);
    file[1] = static_cast<unsigned char>(size >> 8);
    file[2] = static_cast<unsigned char>(size >> 16);
    file[3] = static_cast<unsigned char>(size >> 24);
    // Takes the unrounded size, because Encode itself zero-pads the last block; the output has
    // room for that, and the caller's data is not overwritten.
    cipher.Encode(static_cast<unsigned char*>(data), file.data() + 4, size);
    return ReplaceFileAtomically(storePath(path), file.data(), file.size(),
                                 m_fs ? *m_fs : FileSystemOps::posix());
}
