/*
 * Checks that pictures packed into one store file come back byte for byte under their titles, and
 * that refused or damaged input answers false. Each test works in a folder of its own, which the
 * fixture empties before and removes after. Tests build the store through PackPicture, or
 * overwrite it with Write to cut or corrupt it, then compare raw bytes or what ExtractPicture put
 * in the target.
 */
#include "plugins/htmlsaver/PictureStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class PictureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps the folders of different tests apart. The same seed and test name
        // give the same folder again, so leftovers are removed before it is created.
        folder_ = fs::temp_directory_path() /
                  ("picturestore-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        store_ = (folder_ / "encdhtml.dat").string();
        target_ = (folder_ / "QuarnEggo.jpg").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Replaces a file of that name, which lets tests overwrite the store itself. The temporary
    // stream closes at the end of its statement, so the bytes are on disk before the path is
    // returned.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path folder_;
    std::string store_;
    std::string target_;
};

TEST_F(PictureStoreTest, PackedPicturesComeBackUnderTheirTitlesAndTheStoreHasItsLayout)
{
    const std::string first(9000, 'a'); // more than one copy block
    const std::string second = "\xff\xd8 second picture";
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("a.jpg", first).c_str(), "Home page"));
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("b.jpg", second).c_str(), "Other"));
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("c.jpg", "late").c_str(), "Home page"));

    const std::string bytes = Read(store_);
    // Two count bytes, 64 bytes for each of three entries (4 length, 60 name), then the contents:
    // 2 + 192 + 9000 + 17 + 4 = 9215.
    ASSERT_EQ(bytes.size(), 2 + 3 * 64 + first.size() + second.size() + 4);
    // The explicit size is needed because the text starts with a zero byte, where a plain literal
    // would end.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\0\3", 2));
    EXPECT_EQ(bytes.substr(2, 4), std::string("\0\0\x23\x28", 4)); // 9000 big-endian
    // The name is zero-filled after the title, never stale memory.
    EXPECT_EQ(bytes.substr(6, 60), std::string("Home page") + std::string(51, '\0'));

    ASSERT_TRUE(ExtractPicture(store_.c_str(), "Other", target_.c_str()));
    EXPECT_EQ(Read(target_), second);
    // Names are not unique: the first entry is taken, and an existing target is replaced.
    ASSERT_TRUE(ExtractPicture(store_.c_str(), "Home page", target_.c_str()));
    EXPECT_EQ(Read(target_), first);
    EXPECT_FALSE(ExtractPicture(store_.c_str(), "home page", target_.c_str()));
}

// The 60-byte name field keeps 58 characters and two zeros. Extraction is given all 80 characters,
// so the lookup has to cut the title in the same way.
TEST_F(PictureStoreTest, LongTitlesAreFiledAndFoundByTheirFirst58Characters)
{
    const std::string title(80, 't');
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("a.jpg", "abc").c_str(), title.c_str()));
    EXPECT_EQ(Read(store_).substr(6, 60), std::string(58, 't') + std::string(2, '\0'));
    ASSERT_TRUE(ExtractPicture(store_.c_str(), title.c_str(), target_.c_str()));
    EXPECT_EQ(Read(target_), "abc");
}

TEST_F(PictureStoreTest, MissingSourceOrFullStoreWritesNothing)
{
    EXPECT_FALSE(PackPicture(store_.c_str(), (folder_ / "none.jpg").c_str(), "t"));
    EXPECT_FALSE(fs::exists(store_));
    // The count is two bytes, so 65535 entries is the most it can express; one more picture must
    // be refused with the store left unchanged.
    const std::string full = std::string("\xff\xff", 2);
    Write("encdhtml.dat", full);
    EXPECT_FALSE(PackPicture(store_.c_str(), Write("a.jpg", "abc").c_str(), "t"));
    EXPECT_EQ(Read(store_), full);
}

// The wanted picture is the last one packed, so reaching it means getting past the first entry,
// and even a cut of one byte must be noticed.
TEST_F(PictureStoreTest, DamagedStoresCutAtEveryLengthAnswerFalse)
{
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("a.jpg", "skip me").c_str(), "first"));
    ASSERT_TRUE(PackPicture(store_.c_str(), Write("b.jpg", "wanted").c_str(), "second"));
    const std::string whole = Read(store_);
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        Write("encdhtml.dat", whole.substr(0, length));
        // A target left by an earlier round is removed so that each length starts without one.
        fs::remove(target_);
        EXPECT_FALSE(ExtractPicture(store_.c_str(), "second", target_.c_str()));
    }
    // Absurd lengths and counts.
    std::string bad = whole;
    // The top byte of the first length turns 7 into 0x7f000007, far more than the file holds, so
    // the second entry can't be reached.
    bad[2] = '\x7f';
    Write("encdhtml.dat", bad);
    EXPECT_FALSE(ExtractPicture(store_.c_str(), "second", target_.c_str()));
    bad = whole;
    // The count becomes 0xff02 while two entries exist. A title that is present is still found,
    // but searching for an absent one runs off the end and must answer false.
    bad[0] = '\xff';
    Write("encdhtml.dat", bad);
    EXPECT_TRUE(ExtractPicture(store_.c_str(), "second", target_.c_str()));
    EXPECT_FALSE(ExtractPicture(store_.c_str(), "third", target_.c_str()));
    EXPECT_FALSE(ExtractPicture((folder_ / "missing.dat").c_str(), "second", target_.c_str()));
}

} // namespace
