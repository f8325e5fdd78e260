#pragma once
// What the import plug-ins' tests share: a temporary folder of hand-written files, and a fixture
// that loads a built plug-in library as the host loads it (its entry and record sizes checked).

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarn/files/PluginAbi.h"

class PlugInTestFolder {
public:
    PlugInTestFolder()
    {
        char pattern[] = "/tmp/quarn-plugin-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~PlugInTestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PlugInTestFolder(const PlugInTestFolder&) = delete;
    PlugInTestFolder& operator=(const PlugInTestFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Writes the file (folders below made as needed) and answers its path.
    std::string Write(const std::string& name, const std::string& contents) const
    {
        const std::string file = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

private:
    std::string path_;
};

// Derive and call Load from SetUp with the plug-in file's path.
class PlugInLibraryTest : public ::testing::Test {
protected:
    void Load(const char* path)
    {
        library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        entry_ = reinterpret_cast<PluginEntryProc>(dlsym(library_, "VLIMPORTOBJECTPLUGINENTRY"));
        ASSERT_NE(entry_, nullptr);
        auto sizes = reinterpret_cast<PluginRecordSizesProc>(dlsym(library_, QUARN_PLUGIN_RECORD_SIZES_NAME));
        ASSERT_NE(sizes, nullptr);
        EXPECT_EQ(std::memcmp(sizes(), &kPluginRecordSizes, sizeof(kPluginRecordSizes)), 0);
    }
    void TearDown() override
    {
        if (library_)
            dlclose(library_);
    }
    int32_t Call(uint32_t selector, void* record, PluginHostTable* host = nullptr) { return entry_(selector, host, record); }

    void* library_ = nullptr;
    PluginEntryProc entry_ = nullptr;
};
