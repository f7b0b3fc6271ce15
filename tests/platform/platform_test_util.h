// Helpers of the platform tests: a temporary folder removed afterwards and a scoped
// environment variable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

// Gives a test a scratch folder and a temporary setting of an environment variable, each undone by
// a destructor. The scope of the object therefore sets how long the effect lasts. Objects in one
// scope unwind in reverse order, so two settings of the same variable nest properly.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/qx3-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so afterwards pattern itself holds
        // the folder's path.
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir()
    {
        // With an error_code, a failed removal is not thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Makes a file (and its folders) under the temporary folder.
    std::string write(const std::string& relative, const std::string& text = "x") const
    {
        std::filesystem::path p = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    std::string path_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied, since a later setenv may invalidate the pointer that getenv gave.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};
