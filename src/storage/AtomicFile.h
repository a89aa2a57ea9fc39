// Replacing a file so that a crash, a failed write or a planted link never leaves it half
// written or written somewhere else.
#pragma once

#include <cstddef>
#include <string>

// The file-system calls of one atomic replacement, each a seam that tests can watch or make
// fail. Every step returns false on failure (errno set by the real calls).
class FileSystemOps {
public:
    virtual ~FileSystemOps() = default;
    static FileSystemOps& posix();

    // Creates a new file with permission bits `mode`, whatever the umask; fails when the name
    // exists in any form, a link included (O_CREAT | O_EXCL | O_NOFOLLOW).
    virtual bool createFile(const std::string& path, unsigned mode, int& fd);
    virtual bool writeAll(int fd, const unsigned char* data, size_t size);
    virtual bool syncFile(int fd);
    virtual bool closeFile(int fd);
    // A second name for an existing file (a hard link); fails when `to` exists.
    virtual bool linkFile(const std::string& from, const std::string& to);
    virtual bool renameFile(const std::string& from, const std::string& to);
    virtual bool syncDirectory(const std::string& dir);
    virtual void removeFile(const std::string& path);
};

// The file that replacing `path` replaces: `path` itself, or the file a symbolic link at
// `path` leads to; empty for a link that leads nowhere.
std::string ReplacedFile(const std::string& path);

// Where the file as it was before its last replacement is kept: beside the replaced file,
// under its name + ".previous".
std::string PreviousGenerationPath(const std::string& path);

// Writes `data` into a new file beside `path` (path + ".tmp", created exclusively with the
// old file's permission bits, 0600 for a new file), flushes it to disk, keeps the old file as
// its previous generation (a second name, see PreviousGenerationPath), renames the new file
// over `path` and syncs the directory. Until the rename the old file is untouched; any failure
// before it removes the temporary file and returns false, leaving the old file byte for byte.
// A leftover temporary file or a link planted under its name is removed, never written
// through. When `path` is a symbolic link, the file it leads to is replaced (beside it, in its
// own directory) and the link stays as it was; a link that leads nowhere is refused (false,
// one log line).
// NOTE: a failed directory sync does not fail the save: the rename has happened and the file is
// whole (old or new) whatever the disk keeps; some file systems refuse to sync directories.
// The previous generation is kept when the file system allows a second name; without it the
// save goes on.
bool ReplaceFileAtomically(const std::string& path, const unsigned char* data, size_t size,
                           FileSystemOps& fs = FileSystemOps::posix());
