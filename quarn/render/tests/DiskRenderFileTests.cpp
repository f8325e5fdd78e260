/*
 * Checks how CDiskRenderFile protects an existing file while a render is written. Begin comes
 * first, then the output goes to the path from WriteSpec, and Finish either moves it over the
 * chosen file or discards it. Each test looks at the chosen file's text and at the number of files
 * left in the folder.
 */
#include "quarn/render/DiskRenderFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"

namespace {

class DiskRenderFileTest : public ::testing::Test {
protected:
    // Each test gets a folder of its own, which is what makes counting its entries meaningful.
    void SetUp() override
    {
        char pattern[] = "/tmp/diskrenderXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        chosen_ = folder_ + "/picture.img";
        Write(chosen_, "the user's picture");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    static void Write(const std::string& path, const char* text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t FilesInFolder() const
    {
        return size_t(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()));
    }

    std::string folder_;
    std::string chosen_;
};

}  // namespace

TEST_F(DiskRenderFileTest, OnlyACompletedRenderReplacesTheChosenFile)
{
    // Finish is expected to hand back the result it was given, so a cancel or an error reaches the
    // caller unchanged.
    struct Case {
        int32_t renderResult;
        bool written;
        bool replaced;
    };
    const Case cases[] = {
        {kNoErr, true, true},
        {26, true, false},             // cancelled by the user
        {kErrOutOfMemory, true, false},
        {26, false, false},            // cancelled before the exporter wrote anything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderResult);
        // Written again for each case, since the first one replaces the text.
        Write(chosen_, "the user's picture");
        CFileSp chosen(chosen_.c_str());
        CDiskRenderFile file(chosen);
        ASSERT_EQ(file.Begin(), kNoErr);
        const std::string written = file.WriteSpec().Path();
        // Being in the same folder keeps both paths on one file system, where a rename can replace
        // the file without copying.
        EXPECT_EQ(std::filesystem::path(written).parent_path(), std::filesystem::path(folder_));
        EXPECT_NE(written, chosen_);
        if (c.written)
            Write(written, "the render");
        EXPECT_EQ(file.Finish(c.renderResult), c.renderResult);
        EXPECT_EQ(Read(chosen_), c.replaced ? "the render" : "the user's picture");
        EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file is left";
    }
}

TEST_F(DiskRenderFileTest, AMissingOutputOrAnAbandonedRenderKeepsTheUsersFile)
{
    {
        CDiskRenderFile file{CFileSp(chosen_.c_str())};
        ASSERT_EQ(file.Begin(), kNoErr);
        // A successful render result becomes an error here, because there is no output to move.
        EXPECT_NE(file.Finish(kNoErr), kNoErr) << "nothing was written: the rename fails";
    }
    {
        // The inner block ends the object's life without Finish, so its destructor has to remove
        // the half-written output before the folder is counted.
        CDiskRenderFile file{CFileSp(chosen_.c_str())};
        ASSERT_EQ(file.Begin(), kNoErr);
        Write(file.WriteSpec().Path(), "half a render");
    }  // never finished
    EXPECT_EQ(Read(chosen_), "the user's picture");
    EXPECT_EQ(FilesInFolder(), 1u);
}
