// FileInterfacePortable: the Blowfish-enciphered file store behind a 4-byte length header.
#pragma once

#include <memory>
#include <string>

#include "storage/CBlowFish.h"
#include "storage/FileInterface.h"
#include "storage/StorageSettings.h"

class FileSystemOps;

// File layout: plain length N (4 bytes, little-endian, in the clear), then the N plain bytes
// zero-padded to a multiple of 8 and enciphered block by block (Blowfish, ECB).
class FileInterfacePortable : public FileInterface {
public:
    // The most plain bytes a file may hold: far beyond any record (a score book is about a
    // kilobyte; its strings come from answers of at most 1 MiB each).
    static constexpr unsigned int kMaxPlainBytes = 4u * 1024 * 1024;

    explicit FileInterfacePortable(const StorageSettings& settings = StorageSettings());
    ~FileInterfacePortable() override;

    // A file shorter than 4 bytes, a body that is not whole blocks, a length larger than the
    // body, or a file larger than kMaxPlainBytes can make (judged before anything is read)
    // counts as missing: null, `size` unchanged. Only the blocks the length covers are read and
    // deciphered.
    [[nodiscard]] char* Load(char* path, unsigned int& size) override;
    // Replaces the file atomically (see ReplaceFileAtomically): a failed save keeps the old file.
    // More than kMaxPlainBytes is refused (false), as Load would refuse the file.
    bool Save(void* data, unsigned int size, char* path) override;

    void SetKey(const std::string& key) { m_key = key; }
    const std::string& GetKey() const { return m_key; }
    // Tests install file-system calls that fail at a chosen step; null restores the real ones.
    void SetFileSystem(FileSystemOps* fs) { m_fs = fs; }

private:
    // The cipher keyed with m_key; the key schedule is built once per key, not per call.
    CBlowFish& Cipher();

    std::string m_key;
    FileSystemOps* m_fs = nullptr;
    std::unique_ptr<CBlowFish> m_cipher;
    std::string m_cipherKey;  // the key m_cipher was keyed with

};
