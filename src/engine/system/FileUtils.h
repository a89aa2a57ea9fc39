// File utilities: the asset root, the current and legacy writable directories, whole-file reads.
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    virtual ~FileUtils() = default;

    // Folder that relative asset names ("Image/game/game1@2x.plist") are looked up in.
    void setAssetRoot(const std::string& dir);
    const std::string& getAssetRoot() const { return m_assetRoot; }

    // Writable directories end with '/', so that callers can append a file name.
    // The legacy directory is an older location that is read but never written; empty when there is none.
    void setWritablePath(const std::string& dir);
    const std::string& getWritablePath() const { return m_writablePath; }
    void setLegacyWritablePath(const std::string& dir);
    const std::string& getLegacyWritablePath() const { return m_legacyWritablePath; }

    // An absolute path stays as it is; a relative one is resolved against the asset root.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;

    // Reads a whole file in binary mode ("rb"). False when it is missing or unreadable; `out` is then empty.
    bool getFileData(const std::string& path, std::vector<unsigned char>& out) const;
    // Same, but returns a buffer allocated with new[] that the caller releases with delete[];
    // null when the file is missing or unreadable, `size` is then left unchanged.
    unsigned char* getFileData(const std::string& path, const char* mode, unsigned long* size) const;
    std::string getStringFromFile(const std::string& path) const;

    // Whether a missing file pops up a message box (the game turns this off at launch).
    void setPopupNotify(bool notify) { m_popupNotify = notify; }
    bool isPopupNotify() const { return m_popupNotify; }

private:
    FileUtils();
    std::string m_assetRoot;
    std::string m_writablePath;
    std::string m_legacyWritablePath;
    bool m_popupNotify = true;
};

} // namespace engine
