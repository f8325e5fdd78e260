#pragma once
// A fresh folder per test under the temporary folder, removed with everything in it. A test
// may point TMPDIR into its folder: the fixture puts the caller's TMPDIR back when it ends, so
// later tests of the same process do not look for temporary files in a removed folder.

#include "fulcrum/core/tests/GlobalPool.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// FNV-1a of a file's bytes: tests that pin a file's layout compare its size and this.
inline uint64_t Fnv1a(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

class TestFolder : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        hadTmpDir_ = tmp != nullptr;
        savedTmpDir_ = tmp ? tmp : "";
        std::string pattern = (std::filesystem::temp_directory_path() / "fultestXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder_, ignored);
        if (hadTmpDir_)
            setenv("TMPDIR", savedTmpDir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        GlobalPoolTest::TearDown();
    }

    std::string Path(const std::string& name) const { return folder_ + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;

private:
    bool hadTmpDir_ = false;
    std::string savedTmpDir_;
};
