#pragma once

// What tests repeat: a temporary folder of their own, an environment variable set for one scope,
// and reading files and fixtures whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace quill::test {

// A new empty folder in the system's temporary folder ("quill-NAME-XXXXXX"), removed with all it
// holds when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& name = "test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("quill-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        else
            ADD_FAILURE() << "cannot make a temporary folder " << pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // What the folder holds: the paths of its files and folders inside it, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
            out.push_back(std::filesystem::relative(entry.path(), path_).string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

// Sets an environment variable (or, with no value, removes it) for one scope and puts the old
// value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt)
    {
    }
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

#ifdef QUILL_TEST_FIXTURES
// The bytes of a file of tests/fixtures by its path there ("rtf/pandoc.rtf"); a missing one
// fails the test.
inline std::string fixture(const std::string& relative)
{
    const std::filesystem::path path = std::filesystem::path(QUILL_TEST_FIXTURES) / relative;
    if (!std::filesystem::is_regular_file(path))
        ADD_FAILURE() << "no fixture " << relative;
    return readBytes(path);
}
#endif

} // namespace quill::test
