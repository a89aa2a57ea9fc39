// Atomic file replacement: exclusive write-beside, fsync, previous generation, rename, directory sync.
#include "storage/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/system/Log.h"

namespace {

// Permission bits of a new save file: it holds the account's password.
constexpr unsigned kNewFileMode = 0600;

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Creates `path` exclusively; a file or link left under that name (by a crash, or planted)
// is removed and the creation tried once more.
bool CreateFresh(FileSystemOps& fs, const std::string& path, unsigned mode, int& fd)
{
    if (fs.createFile(path, mode, fd)) return true;
    if (errno != EEXIST) return false;
    fs.removeFile(path);
    return fs.createFile(path, mode, fd);
}

// The old file gets the name of the previous generation. A failure only means there is none.
void KeepPreviousGeneration(FileSystemOps& fs, const std::string& target)
{
    const std::string previous = PreviousGenerationPath(target);
    const std::string staging = previous + ".tmp";
    bool linked = fs.linkFile(target, staging);
    if (!linked && errno == EEXIST) {
        fs.removeFile(staging);
        linked = fs.linkFile(target, staging);
    }
    if (linked && !fs.renameFile(staging, previous)) fs.removeFile(staging);
}

} // namespace

FileSystemOps& FileSystemOps::posix()
{
    static FileSystemOps ops;
    return ops;
}

bool FileSystemOps::createFile(const std::string& path, unsigned mode, int& fd)
{
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // The umask must not loosen or tighten what the old file had.
    if (::fchmod(fd, mode & 07777) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool FileSystemOps::writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileSystemOps::syncFile(int fd) { return ::fsync(fd) == 0; }

bool FileSystemOps::closeFile(int fd) { return ::close(fd) == 0; }

bool FileSystemOps::linkFile(const std::string& from, const std::string& to)
{
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool FileSystemOps::renameFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystemOps::syncDirectory(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void FileSystemOps::removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::string ReplacedFile(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::string();
    return resolved;
}

std::string PreviousGenerationPath(const std::string& path) { return path + ".previous"; }

bool ReplaceFileAtomically(const std::string& path, const unsigned char* data, size_t size,
                           FileSystemOps& fs)
{
    if (path.empty()) return false;
    const std::string target = ReplacedFile(path);
    if (target.empty()) {
        engine::log("%s is a link that leads nowhere: not written", path.c_str());
        errno = ENOENT;
        return false;
    }
    struct stat old;
    const bool hadFile = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const unsigned mode = hadFile ? (old.st_mode & 07777) : kNewFileMode;

    const std::string temp = target + ".tmp";
    int fd = -1;
    if (!CreateFresh(fs, temp, mode, fd)) return false;
    if (!fs.writeAll(fd, data, size) || !fs.syncFile(fd)) {
        const int error = errno;
        fs.closeFile(fd);
        fs.removeFile(temp);
        errno = error;
        return false;
    }
    // NOTE: close can report a deferred write error (NFS, quota); such a file is not trusted.
    if (!fs.closeFile(fd)) {
        const int error = errno;
        fs.removeFile(temp);
        errno = error;
        return false;
    }
    if (hadFile) KeepPreviousGeneration(fs, target);
    if (!fs.renameFile(temp, target)) {
        const int error = errno;
        fs.removeFile(temp);
        errno = error;
        return false;
    }
    fs.syncDirectory(DirectoryOf(target));
    return true;
}
