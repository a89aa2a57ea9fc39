// Atomic file replacement through write-beside, fsync, rename and directory sync.
#include "storage/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

FileSystemOps& FileSystemOps::posix()
{
    static FileSystemOps ops;
    return ops;
}

bool FileSystemOps::openForWrite(const std::string& path, int& fd)
{
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0;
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

bool ReplaceFileAtomically(const std::string& path, const unsigned char* data, size_t size,
                           FileSystemOps& fs)
{
    if (path.empty()) return false;
    const std::string temp = path + ".tmp";
    int fd = -1;
    if (!fs.openForWrite(temp, fd)) return false;
    if (!fs.writeAll(fd, data, size) || !fs.syncFile(fd)) {
        const int error = errno;
        fs.closeFile(fd);
        fs.removeFile(temp);
        errno = error;
        return false;
    }
    // NOTE: close can report a deferred write error (NFS, quota); such a file is not trusted.
    if (!fs.closeFile(fd) || !fs.renameFile(temp, path)) {
        const int error = errno;
        fs.removeFile(temp);
        errno = error;
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    fs.syncDirectory(dir);
    return true;
}
