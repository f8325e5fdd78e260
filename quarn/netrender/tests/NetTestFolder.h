#pragma once
// Network tests whose files go to the current folder: each case runs in a folder of its own.

#include "quarn/netrender/tests/NetTestSupport.h"

#include <filesystem>
#include <string>

class NetFolderTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        saved_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() / ("quarn-netfolder-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(folder_);
        NetTest::TearDown();
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path saved_, folder_;
};
