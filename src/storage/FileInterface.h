// FileInterface: the abstract file store that FileDispatcher forwards loads and saves to.
#pragma once

class FileInterface {
public:
    virtual ~FileInterface() {}
    // A new[] buffer of the file's plain bytes (only the first `size` are data; the caller
    // releases it with delete[]), or null with `size` left unchanged.
    [[nodiscard]] virtual char* Load(char* path, unsigned int& size) = 0;
    // True when the file was written.
    virtual bool Save(void* data, unsigned int size, char* path) = 0;
};
