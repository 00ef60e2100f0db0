/*
 * The constructor makes a uniquely named directory and keeps its path, which path() lends out and
 * the destructor cleans up.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it.
class CTempDir {
public:
    CTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable buffer; if it fails, m_path
        // stays empty.
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~CTempDir() {
        std::error_code ec;
        // Emptying a directory needs owner access to it, which a test may have removed.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
