// Replacing a file so that a crash or a failed write never leaves it half written.
#pragma once

#include <cstddef>
#include <string>

// The file-system calls of one atomic replacement, each a seam that tests can make fail.
// Every step returns false on failure (errno set by the real calls).
class FileSystemOps {
public:
    virtual ~FileSystemOps() = default;
    static FileSystemOps& posix();

    virtual bool openForWrite(const std::string& path, int& fd);  // create or truncate
    virtual bool writeAll(int fd, const unsigned char* data, size_t size);
    virtual bool syncFile(int fd);
    virtual bool closeFile(int fd);
    virtual bool renameFile(const std::string& from, const std::string& to);
    virtual bool syncDirectory(const std::string& dir);
    virtual void removeFile(const std::string& path);
};

// Writes `data` beside `path` (path + ".tmp"), flushes it to disk, renames it over `path` and
// syncs the directory. Until the rename the old file is untouched; any failure before it
// removes the temporary file and returns false, leaving the old file byte for byte.
// NOTE: a failed directory sync does not fail the save: the rename has happened and the file is
// whole (old or new) whatever the disk keeps; some file systems refuse to sync directories.
bool ReplaceFileAtomically(const std::string& path, const unsigned char* data, size_t size,
                           FileSystemOps& fs = FileSystemOps::posix());
