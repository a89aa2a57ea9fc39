// FileDispatcher: forwards to the installed FileInterface, which it owns.
#include "storage/FileDispatcher.h"

// Load and Save go straight to the one installed store, and while none is installed they return
// the failure value themselves, so callers handle both cases alike.
FileDispatcher* FileDispatcher::getInstance()
{
    static FileDispatcher instance;
    return &instance;
}

FileDispatcher::~FileDispatcher()
{
    delete m_interface;
    m_interface = nullptr;
}

char* FileDispatcher::Load(char* path, unsigned int& size)
{
    if (!m_interface) return nullptr;
    return m_interface->Load(path, size);
}

bool FileDispatcher::Save(void* data, unsigned int size, char* path)
{
    if (!m_interface) return false;
    return m_interface->Save(data, size, path);
}
