// FileDispatcher: the process-wide entry to the installed file store.
#pragma once

#include "storage/FileInterface.h"

class FileDispatcher {
public:
    static FileDispatcher* getInstance();
    virtual ~FileDispatcher();

    // Takes ownership of the implementation; a previously installed one is NOT deleted
    // (the game installs exactly one, at launch).
    void SetInterface(FileInterface* impl) { m_interface = impl; }
    FileInterface* GetInterface() const { return m_interface; }

    // Null (size untouched) / false while nothing is installed.
    [[nodiscard]] virtual char* Load(char* path, unsigned int& size);
    virtual bool Save(void* data, unsigned int size, char* path);

private:
    FileDispatcher() = default;
    FileInterface* m_interface = nullptr;
};
