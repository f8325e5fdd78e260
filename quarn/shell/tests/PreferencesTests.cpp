// The preferences record: its defaults, its round trip through the persistence file, and a
// stored file that is damaged or holds a record of another size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "quarn/shell/Preferences.h"

namespace {

// Points XDG_DATA_HOME at the test's own folder, so that the persistence file the application
// resolves lands there and not in the user's real data folder. The preferences record is shared by
// the whole process, which is why the teardown puts its defaults back: a value set in one test
// would otherwise show up in the next.
class PreferencesTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied before setenv, which may invalidate the pointer getenv returned.
        // had_ is kept apart from the text because a variable that is set but empty must be
        // restored as empty, not removed.
        saved_ = old ? old : "";
        had_ = old != nullptr;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        SetDefaultPreferences();
        TestFolder::TearDown();
    }
    // An application with its spool environments, as the program has them.
    std::unique_ptr<CHeadlessAppl> MakeAppl()
    {
        // The caller has to keep the returned application alive while it reads or writes
        // preferences, since the persistence file is found through it. A failed EXPECT is
        // reported, but the application is still returned.
        auto appl = std::make_unique<CHeadlessAppl>("Quarn");
        CFileSp scratch(Path("spool.tmp").c_str());
        EXPECT_TRUE(appl->CreateEnvironments(nullptr, nullptr, &scratch));
        return appl;
    }
    static std::string PersPath(CHeadlessAppl& appl)
    {
        CFileSp spec;
        EXPECT_EQ(appl.ResolvePersEnv_(spec), 0);
        return spec.Path();
    }
    // Stores a record of any size under the atom the preferences use, going round
    // WritePreferences, which has no size to choose. The ASSERTs leave this helper only, so the
    // calling test goes on after a failure. With size 0 the block's pointer is neither checked nor
    // filled.
    static void StoreAtom(CHeadlessAppl& appl, uint32_t size, uint8_t fill)
    {
        CMemBlock block(size, CMemPool::Data(), false);
        ASSERT_TRUE(size == 0 || block.Get());
        if (size)
            std::memset(block.Get(), fill, size);
        ASSERT_EQ(appl.PersAdd(nullptr, kPreferencesAtom, kPreferencesAtom, block), 0);
    }
    // Resets the live record as a side effect. A test that still needs the current contents must
    // copy them before calling this.
    static std::vector<uint8_t> Defaults()
    {
        SetDefaultPreferences();
        return std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
    }

    std::string saved_;
    bool had_ = false;
};

TEST_F(PreferencesTest, DefaultsSetTheListedEntriesAndZeroEverythingElse)
{
    // The fill proves that the defaults write their zeros as well: a byte SetDefaultPreferences
    // skipped would still be 0xEE, and not pass as zero.
    std::memset(PreferencesRecord(), 0xEE, kPreferencesSize);
    SetDefaultPreferences();
    struct SWord {
        uint32_t offset;
        int32_t value;
    };
    // 13290186 is 0xCACACA, a grey with three equal bytes and a zero top byte; the byte checks
    // further down rely on this.
    const SWord words[] = {{0x000, 1},  {0x008, 1},         {0x030, 100}, {0x034, 13290186}, {0x038, 50},
                           {0x03C, 4},  {0x040, 4},         {0x044, 5},   {0x4F4, 1},        {0x4FC, 2},
                           {0x500, 2},  {0x518, 6}};
    const uint32_t bytes[] = {0x012, 0x02D, 0x02F, 0x087, 0x51C, 0x51E};
    const std::pair<uint32_t, float> floats[] = {{0x504, 0.5f}, {0x508, 2.5f}, {0x50C, 0.6f}, {0x510, 0.5f}};
    // One mark for each byte of the record. A word at 0x4F4 marks 0x4F4 to 0x4F7, a flag byte
    // marks itself, and what stays unmarked has to be zero.
    std::vector<bool> listed(kPreferencesSize, false);
    for (const SWord& w : words) {
        EXPECT_EQ(PrefWord(w.offset), w.value) << std::hex << w.offset;
        for (uint32_t i = 0; i < 4; ++i)
            listed[w.offset + i] = true;
    }
    for (uint32_t b : bytes) {
        EXPECT_EQ(PrefByte(b), 1) << std::hex << b;
        listed[b] = true;
    }
    for (const auto& [offset, value] : floats) {
        EXPECT_EQ(PrefFloat(offset), value) << std::hex << offset;
        for (uint32_t i = 0; i < 4; ++i)
            listed[offset + i] = true;
    }
    // Little-endian words: the grey's low byte first.
    EXPECT_EQ(PreferencesRecord()[0x034], 0xCA);
    EXPECT_EQ(PreferencesRecord()[0x037], 0x00);
    for (uint32_t i = 0; i < kPreferencesSize; ++i)
        if (!listed[i]) {
            ASSERT_EQ(PreferencesRecord()[i], 0) << "byte " << std::hex << i;
        }
    // Outside the record nothing is read or written.
    SetPrefWord(kPreferencesSize - 2, 7);
    // The word at size - 2 begins inside the record, but its last two bytes lie beyond the end. A
    // bounds check on the offset alone would let it through; all four bytes have to fit.
    EXPECT_EQ(PrefWord(kPreferencesSize - 2), 0);
}

TEST_F(PreferencesTest, TheRecordGoesThroughThePersistenceFileByteForByte)
{
    // The application resolves the persistence file.
    auto owned = MakeAppl();
    uint8_t read = 0;
    EXPECT_EQ(ReadPreferences(true, &read), 0);
    EXPECT_EQ(read, 0) << "no file yet: the defaults";
    SetPrefWord(kPrefRestoreState, 0);
    SetPrefByte(kPrefCopySky, 1);
    // A word deep in the record, at offset 264 of the recent file entry with index 3. As -5 is
    // stored as FB FF FF FF, it also shows that high bytes survive the trip.
    SetPrefWord(kPrefRecentFiles + kPrefRecentFileSize * 3 + 264, -5);
    const std::vector<uint8_t> written(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
    EXPECT_EQ(WritePreferences(), 1);
    // Back to the defaults, so that the match at the end can come only from the file.
    SetDefaultPreferences();
    EXPECT_EQ(ReadPreferences(false, &read), 0);
    EXPECT_EQ(read, 0) << "without reset nothing is read";
    EXPECT_EQ(ReadPreferences(true, &read), 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize), written);
}

TEST_F(PreferencesTest, ARecordOfAnotherSizeLeavesTheDefaults)
{
    auto owned = MakeAppl();
    CHeadlessAppl& appl = *owned;
    const std::vector<uint8_t> defaults = Defaults();
    for (uint32_t size : {0u, 1u, 4u, kPreferencesSize - 1, kPreferencesSize + 1, kPreferencesSize * 2}) {
        StoreAtom(appl, size, 0x55);
        // The stored fill is 0x55 and the live one 0x77, so a partly copied record and an
        // untouched one both differ from the defaults expected below.
        std::memset(PreferencesRecord(), 0x77, kPreferencesSize);
        uint8_t read = 0;
        EXPECT_EQ(ReadPreferences(true, &read), 0) << size;
        EXPECT_EQ(read, 0) << size;
        EXPECT_EQ(std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize), defaults)
            << size;
    }
    // Hostile values of the right size are the user's settings, taken as they stand.
    StoreAtom(appl, kPreferencesSize, 0xFF);
    uint8_t read = 0;
    EXPECT_EQ(ReadPreferences(true, &read), 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(PrefWord(kPrefRestoreState), -1);
}

TEST_F(PreferencesTest, ADamagedPersistenceFileGivesTheDefaultsOrTheRecordNeverACrash)
{
    auto owned = MakeAppl();
    CHeadlessAppl& appl = *owned;
    SetDefaultPreferences();
    SetPrefWord(kPrefObjectsInView, 1);
    ASSERT_EQ(WritePreferences(), 1);
    // Has to be copied before the next line, because Defaults() overwrites the live record.
    const std::vector<uint8_t> stored(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
    const std::vector<uint8_t> defaults = Defaults();
    const std::string path = PersPath(appl);
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The file holds more than the record itself, so the damage below also strikes the bytes
    // stored around it.
    ASSERT_GT(whole.size(), kPreferencesSize);
    auto check = [&](const std::string& bytes, const std::string& what) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before ReadPreferences opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        uint8_t read = 0;
        std::memset(PreferencesRecord(), 0x77, kPreferencesSize);
        ASSERT_EQ(ReadPreferences(true, &read), 0) << what;
        const std::vector<uint8_t> got(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
        // A damaged record of the right size is taken as it stands; anything else leaves the
        // defaults, never a mixture.
        if (!read) {
            ASSERT_EQ(got, defaults) << what;
        }
    };
    // Cut at every length.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        check(whole.substr(0, cut), "cut at " + std::to_string(cut));
    // Single hostile bytes in every position of the file's head and tail, and random damage.
    for (size_t at = 0; at < whole.size(); at += at < 512 || at + 512 > whole.size() ? 1 : 61)
        for (char value : {'\0', '\xFF', '\x7F'}) {
            // A fresh copy each time keeps the damage to one byte. Positions advance by 1 in the
            // first and last 512 bytes and by 61 between them (512, 573, 634), which keeps the
            // number of reads down.
            std::string bytes = whole;
            bytes[at] = value;
            check(bytes, "byte " + std::to_string(at));
        }
    // The fixed seed gives the same damage on each run, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = whole;
        for (int n = 0; n < 8; ++n)
            bytes[random() % bytes.size()] = char(random());
        check(bytes, "round " + std::to_string(round));
    }
    // The undamaged file still reads back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    uint8_t read = 0;
    ASSERT_EQ(ReadPreferences(true, &read), 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(std::vector<uint8_t>(PreferencesRecord(), PreferencesRecord() + kPreferencesSize), stored);
}

TEST_F(PreferencesTest, AStoreThatCannotBeMadeAnswersZero)
{
    auto owned = MakeAppl();
    CHeadlessAppl& appl = *owned;
    // Resolved first, because the folder made next must carry exactly the file's name.
    const std::string path = PersPath(appl);
    // A folder where the file should be: it cannot be opened as a resource file.
    std::filesystem::create_directories(path);
    EXPECT_EQ(WritePreferences(), 0);
    uint8_t read = 0;
    EXPECT_EQ(ReadPreferences(true, &read), 0);
    EXPECT_EQ(read, 0);
}

// A new user's home holds no data folder yet: every missing folder of the path is made, and the
// record is stored there and read back.
TEST_F(PreferencesTest, ANewUsersMissingDataFolderIsMadeWithEveryFolderAbove)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const std::string newHome = Path("new user");
    std::filesystem::create_directories(newHome);
    // With this variable gone the data folder is found under HOME, in .local/share. The teardown
    // restores it, but knows nothing of HOME, which this test puts back itself.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", newHome.c_str(), 1);
    {
        auto owned = MakeAppl();
        SetPrefByte(kPrefCopySky, 1);
        EXPECT_EQ(WritePreferences(), 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(newHome + "/.local/share/Tavin3d/Quarn/Quarn.dat"));
        SetDefaultPreferences();
        uint8_t read = 0;
        EXPECT_EQ(ReadPreferences(true, &read), 0);
        EXPECT_EQ(read, 1);
        EXPECT_EQ(PrefByte(kPrefCopySky), 1);
    }
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
