// FileInterfacePortable: the Blowfish-enciphered file store behind a 4-byte length header.
#pragma once

#include <string>

#include "storage/FileInterface.h"
#include "storage/StorageSettings.h"

class FileSystemOps;

// File layout: plain length N (4 bytes, little-endian, in the clear), then the N plain bytes
// zero-padded to a multiple of 8 and enciphered block by block (Blowfish, ECB).
class FileInterfacePortable : public FileInterface {
public:
    explicit FileInterfacePortable(const StorageSettings& settings = StorageSettings());
    ~FileInterfacePortable() override = default;

    // A file shorter than 4 bytes, a body that is not whole blocks, or a length larger than
    // the body counts as missing: null, `size` unchanged.
    [[nodiscard]] char* Load(char* path, unsigned int& size) override;
    // Replaces the file atomically (see ReplaceFileAtomically): a failed save keeps the old file.
    bool Save(void* data, unsigned int size, char* path) override;

    void SetKey(const std::string& key) { m_key = key; }
    const std::string& GetKey() const { return m_key; }
    // Tests install file-system calls that fail at a chosen step; null restores the real ones.
    void SetFileSystem(FileSystemOps* fs) { m_fs = fs; }

private:
    std::string m_key;
    FileSystemOps* m_fs = nullptr;
};
