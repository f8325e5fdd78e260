#pragma once
// A fresh folder per test under the temporary folder, removed with everything in it.

#include "fulcrum/core/tests/GlobalPool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TestFolder : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "fultestXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder_, ignored);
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
};
