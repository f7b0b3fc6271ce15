// A temporary folder for one test, removed with everything in it when the object goes away.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace qx3test {

// Writes bytes to a file, making its folders first; true on success.
inline bool writeFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qx3test-XXXXXX";
        if (char* made = mkdtemp(pattern.data()))
            path_ = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing '/'; empty when it could not be made.
    const std::string& path() const { return path_; }
    // The folder + "/" + relative name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes to a file below the folder, making its folders; true on success.
    bool write(const std::string& name, const std::string& bytes) const { return writeFile(file(name), bytes); }

    // The whole content of a file below the folder ("" when missing).
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

} // namespace qx3test
