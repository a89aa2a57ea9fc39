// The tests' temporary folder: made fresh under the system's temporary folder, removed with
// everything in it when the object goes. PELLORA_KEEP_TEST_FILES=1 keeps it (to look at the
// pictures and files a test wrote).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellora-test-XXXXXX").string();
        // NOTE: a test cannot go on without its folder, and a constructor cannot ASSERT.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder " + pattern);
        m_path = pattern + "/";
    }
    ~TempDir()
    {
        if (std::getenv("PELLORA_KEEP_TEST_FILES")) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends in '/', as the game's data and asset folders do.
    const std::string& path() const { return m_path; }
    // A name inside the folder (it may hold further folders: "data/nested").
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

} // namespace testsupport
