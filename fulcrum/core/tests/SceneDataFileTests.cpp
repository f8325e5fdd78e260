/*
 * Writes scene files through CQuarnDataFile6, reads them back and checks both the bytes on disk
 * and the values returned. A resource takes two neighbouring entries, its data and then its
 * persistency. Writing goes through Create, Init, AddResEntryVl6, AllocateEntry, WriteEntry and
 * Close; reading goes through Open, Init, EntrySize and ReadEntry. The damage tests patch a good
 * file and check the error that comes back, and the thread tests demand the same results as work
 * without threads. The inflate-ahead settings are static, so tests that change them put the saved
 * values back.
 */
#include "fulcrum/core/QuarnDataFile6.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResEntryVl6.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResTypeTableVl6.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The offset is in bytes and is not checked, so four bytes from it must lie inside the string. The
// bytes 00 00 00 2A give 42.
uint32_t SceneDataFileGet32(const std::string& bytes, size_t at)
{
    return GetBig32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// Overwrites four bytes in place, so the file keeps its length and the damage is limited to that
// one word.
void SceneDataFilePut32(std::string& bytes, size_t at, uint32_t value)
{
    PutBig32(reinterpret_cast<uint8_t*>(bytes.data() + at), value);
}

// Bytes that compress, but not to nothing.
std::string SceneDataFilePattern(uint32_t size, uint32_t seed)
{
    // The same size and seed give the same bytes, so a test can build the expected data again
    // instead of keeping it. i / 7 holds its value for seven bytes and, cut to a char, repeats
    // after 1792, which gives the compressor something to find. The top four bits of state disturb
    // the low half of each byte, so the stream keeps some length. The multiplication is meant to
    // wrap, which unsigned arithmetic defines. Size 0 gives an empty string.
    std::string text(size, 0);
    uint32_t state = seed;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        text[i] = char((i / 7) ^ (state >> 28));
    }
    return text;
}

// Header word offsets.
constexpr size_t kTableSize = 14, kTableOffset = 18, kPersSize = 22, kPersOffset = 26;
// The header is 14 bytes of text followed by seven words at 14 to 38, so it ends at byte 42. That
// is where the first stream starts, or the table when nothing is stored.
constexpr size_t kSky = 30, kSun = 34, kHdri = 38;
// Record field offsets.
constexpr size_t kDataEntry = 4, kPersEntry = 8;
// In a used record these hold the entry's inflated size, the file offset of its stream and the
// stream's length in the file. Size and length differ because entries are stored compressed.
// Records are 68 bytes apart, so a field of record i is at table + 68 * i + the field offset.
constexpr size_t kUser0 = 44, kUser1 = 48, kUser2 = 52;

// Each test works with files in the test folder. The helpers keep one convention: the entry index
// given back for a resource is its data entry, and the index after it is its persistency entry.
class SceneDataFileTest : public TestFolder {
protected:
    CFileSp Spec(const char* name = "s.vl6") const { return CFileSp(Path(name).c_str()); }

    // Identities must differ within one list, because AddResEntryVl6 refuses an identity that is
    // already in the file, whatever the type.
    struct SResource {
        int32_t identity;
        const char* name;
        std::string data;
        std::string persistency;
    };

    // Writes resources the way the resource environment does.
    void WriteScene(const std::vector<SResource>& resources, const char* name = "s.vl6", uint32_t threads = 0)
    {
        CQuarnDataFile6 file(Spec(name));
        file.SetWriterThreads(threads);
        ASSERT_EQ(file.Create(nullptr, nullptr), 0);
        ASSERT_EQ(file.Init(CFile::kPermReadWrite, nullptr), 0);
        for (const SResource& r : resources) {
            CResRef ref("Test", r.identity);
            ref.SetName(r.name);
            // Starts at -1 so that the 0 checked below proves the call set it, rather than left it
            // alone.
            int32_t error = -1;
            ASSERT_EQ(file.AddResEntryVl6(ref, error), 1);
            ASSERT_EQ(error, 0);
            // AddResEntryVl6 has put the new data entry's index into ref, so the index is read
            // only after that call succeeded.
            Store(file, uint32_t(ref.GetEntryIndex()), r.data);
            Store(file, uint32_t(ref.GetEntryIndex()) + 1, r.persistency);
        }
        // The values are set whatever the resources are, even for an empty scene, so the header
        // tests can expect 4 for the sky and 0xFFFFFFFF for the HDRI word. The sun index is left
        // alone and is expected to be 0.
        file.SetSkyEntryIndex(4);
        file.SetHDRIEntryIndex(-1);
        // Close is called here rather than left to the end of the scope so that its result can be
        // checked: entries can still be waiting in the writer's buffer.
        ASSERT_EQ(file.Close(), 0);
    }

    // Creates the file and makes it ready for writing on that many threads.
    static bool CreateForWriting(CQuarnDataFile6& file, uint32_t threads)
    {
        file.SetWriterThreads(threads);
        // Init runs only if Create succeeded. The bool lets a caller stop with ASSERT_TRUE, where
        // a fatal check in here would end just this helper.
        return file.Create(nullptr, nullptr) == 0 && file.Init(CFile::kPermReadWrite, nullptr) == 0;
    }

    // Adds a resource's record; its data entry.
    static uint32_t AddRecord(CQuarnDataFile6& file, int32_t identity)
    {
        CResRef ref("Test", identity);
        int32_t error = -1;
        // A non-fatal check, because googletest's ASSERT macros can only be used in functions
        // returning void. A failure is recorded and the caller goes on with whatever index ref
        // holds.
        EXPECT_EQ(file.AddResEntryVl6(ref, error), 1) << identity;
        return uint32_t(ref.GetEntryIndex());
    }

    // The data is taken by value because WriteEntry wants a pointer to non-const bytes. WriteEntry
    // is given no length, so AllocateEntry has to set the entry's size first. An empty string goes
    // through both calls as well.
    static void Store(CQuarnDataFile6& file, uint32_t entry, std::string data)
    {
        ASSERT_EQ(file.AllocateEntry(entry, uint32_t(data.size())), 0);
        ASSERT_EQ(file.WriteEntry(entry, data.data()), 0);
    }

    static std::string Load(CQuarnDataFile6& file, uint32_t entry)
    {
        // The buffer is sized from the record, so ReadEntry has exactly the room the entry claims
        // to need. For an entry beyond the table EntrySize gives 0 and the result is an empty
        // string.
        std::string data(file.EntrySize(entry), '\0');
        EXPECT_EQ(file.ReadEntry(entry, data.data()), 0) << "entry " << entry;
        return data;
    }

    // Opens and initialises for reading; the Init result.
    static int32_t OpenScene(CQuarnDataFile6& file)
    {
        // An Open error is returned at once and Init is not tried. Init is the step that checks
        // the layout and the records, so entries can be read only after it gave 0.
        if (int32_t error = file.Open(CFile::kPermRead, nullptr))
            return error;
        return file.Init(CFile::kPermRead, nullptr);
    }

    std::vector<SResource> Sample() const
    {
        // The three cover a compressible entry, an empty one and one of two bytes, and also a
        // negative identity. Their data entries are 0, 2 and 4, and the persistency entries are 1,
        // 3 and 5. Several tests rely on this order, for instance that entry 0 is "sky" with 1000
        // bytes.
        return {{100, "sky", SceneDataFilePattern(1000, 1), SceneDataFilePattern(32, 2)},
                {-7, "empty", "", "x"},
                {3, "tiny", "ab", SceneDataFilePattern(55, 3)}};
    }
};

TEST_F(SceneDataFileTest, AFileWithoutResourcesIsTheTextHeaderEmptyTableAndDescription)
{
    WriteScene({});
    const std::string bytes = ReadFile("s.vl6");
    // The size is 42 bytes of header, 32 records of 68 bytes, which is 2176, and 32 bytes of
    // description, 2250 in all. It is asserted before the words are read, so that the offsets
    // below lie inside the string.
    ASSERT_EQ(bytes.size(), 2250u);
    EXPECT_EQ(bytes.substr(0, 14), "Quarn_6.0_File");
    // Room for 32 records is written although none is used, so the table size tells the records
    // allocated, not the resources present.
    EXPECT_EQ(SceneDataFileGet32(bytes, kTableSize), 32u * 68);
    EXPECT_EQ(SceneDataFileGet32(bytes, kTableOffset), 42u);
    EXPECT_EQ(SceneDataFileGet32(bytes, kPersSize), 32u);
    EXPECT_EQ(SceneDataFileGet32(bytes, kPersOffset), 42u + 32 * 68);
    EXPECT_EQ(SceneDataFileGet32(bytes, kSky), 4u);
    EXPECT_EQ(SceneDataFileGet32(bytes, kSun), 0u);
    EXPECT_EQ(SceneDataFileGet32(bytes, kHdri), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(42, 32 * 68), std::string(32 * 68, '\0'));
    // The description starts at 42 + 2176 = 2218. Its first word is the record size and its
    // fourth, at 2230, is the number of records in use, here 0. The damage test patches both of
    // these words.
    EXPECT_EQ(SceneDataFileGet32(bytes, 2218), 68u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 2222), 32u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 2226), 32u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 2230), 0u);
    EXPECT_EQ(bytes.substr(2234), std::string(16, '\0'));
}

TEST_F(SceneDataFileTest, ResourcesRoundTripWithTheirRecordsAndIndices)
{
    const auto resources = Sample();
    WriteScene(resources);
    const std::string bytes = ReadFile("s.vl6");
    // Three resources: six records, each entry's stream right after the previous one.
    const uint32_t table = SceneDataFileGet32(bytes, kTableOffset);
    // Streams start right behind the header. The loop then checks that each offset is the previous
    // offset plus the previous length, so there are no gaps. Record 2 is empty and has length 0,
    // so record 3 has the same offset as record 2.
    EXPECT_EQ(SceneDataFileGet32(bytes, table + kUser1), 42u);
    for (uint32_t i = 1; i < 6; ++i)
        EXPECT_EQ(SceneDataFileGet32(bytes, table + 68 * i + kUser1),
                  SceneDataFileGet32(bytes, table + 68 * (i - 1) + kUser1) + SceneDataFileGet32(bytes, table + 68 * (i - 1) + kUser2));
    EXPECT_EQ(SceneDataFileGet32(bytes, table + 68 * 2 + kUser2), 0u) << "an empty entry stores no stream";

    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(OpenScene(file), 0);
    EXPECT_EQ(file.GetVersionNum(), 6);
    EXPECT_EQ(file.GetCurEntryIndex(), 6u);
    EXPECT_EQ(file.GetSkyEntryIndex(), 4u);
    EXPECT_EQ(file.GetSunEntryIndex(), 0u);
    EXPECT_EQ(file.GetHDRIEntryIndex(), 0xFFFFFFFFu);
    // Resources are looked up by identity, and the records must come in the order they were added:
    // resource k has entries 2 * k and 2 * k + 1. For k = 2, "tiny", these are 4 and 5.
    for (uint32_t k = 0; k < resources.size(); ++k) {
        CResEntryVl6 record;
        int32_t error = -1;
        ASSERT_EQ(file.GetResEntryVl6(CResRef("Test", resources[k].identity), record, error), 1);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(record.DataEntry(), 2 * k);
        EXPECT_EQ(record.PersEntry(), 2 * k + 1);
        EXPECT_STREQ(record.Name(), resources[k].name);
        EXPECT_EQ(Load(file, record.DataEntry()), resources[k].data);
        EXPECT_EQ(Load(file, record.PersEntry()), resources[k].persistency);
    }
    CResTypeTableVl6* table6 = nullptr;
    // The type name does not select a table: "anything" works here, and another test passes a null
    // pointer.
    EXPECT_EQ(file.GetResTypeTableVl6("anything", table6), 1);
    ASSERT_NE(table6, nullptr);
    // A persistency record carries a fixed name and identity -1 instead of those of its resource,
    // so it has to be found through the data record's PersEntry.
    EXPECT_STREQ(table6->GetEntry(1)->Name(), "Persistency");
    EXPECT_EQ(table6->GetEntry(1)->Identity(), -1);
}

TEST_F(SceneDataFileTest, IdentitiesAreUniqueAndLookedUp)
{
    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(file.Create(nullptr, nullptr), 0);
    ASSERT_EQ(file.Init(CFile::kPermWrite, nullptr), 0);
    CResRef first("Test", 9);
    int32_t error = -1;
    ASSERT_EQ(file.AddResEntryVl6(first, error), 1);
    EXPECT_EQ(first.GetEntryIndex(), 0);
    EXPECT_EQ(file.GetCurEntryIndex(), 2u);

    // The type differs but the identity is the same, and that is enough to be refused with 7. The
    // entry count stays at 2, so a refused call leaves no half-added pair behind.
    CResRef again("Other", 9);
    EXPECT_EQ(file.AddResEntryVl6(again, error), 0);
    EXPECT_EQ(error, 7);
    EXPECT_EQ(file.GetCurEntryIndex(), 2u) << "nothing added";

    CResEntryVl6 record;
    EXPECT_EQ(file.GetResEntryVl6(CResRef("Test", 10), record, error), 0);
    EXPECT_EQ(error, 6);
    // Beyond the table nothing is read or written.
    EXPECT_EQ(file.EntrySize(2), 0u);
    EXPECT_EQ(file.AllocateEntry(2, 1), 6);
    char byte = 0;
    EXPECT_EQ(file.WriteEntry(2, &byte), 6);
}

TEST_F(SceneDataFileTest, PartsAreReadBackByTheOffsetTheyWereWrittenAt)
{
    const std::string low = SceneDataFilePattern(65536, 5), high = SceneDataFilePattern(3000, 6);
    {
        CQuarnDataFile6 file(Spec());
        ASSERT_EQ(file.Create(nullptr, nullptr), 0);
        ASSERT_EQ(file.Init(CFile::kPermReadWrite, nullptr), 0);
        int32_t error = 0;
        // Three resources take records 0 to 5, so the parts written below get records 6 and 7.
        // Both parts belong to entry 5, the persistency entry of the last resource.
        for (int32_t id = 1; id <= 3; ++id) {
            CResRef ref("Test", id);
            ASSERT_EQ(file.AddResEntryVl6(ref, error), 1);
        }
        ASSERT_EQ(file.AllocateEntry(0, 4), 0);
        ASSERT_EQ(file.WriteEntry(0, const_cast<char*>("abcd")), 0);
        // A part needs no AllocateEntry: its length is passed in and it gets a record of its own.
        // Each call adds one record, which is why the count ends at 8.
        ASSERT_EQ(file.WriteEntryPartial(5, const_cast<char*>(low.data()), 0, uint32_t(low.size())), 0);
        ASSERT_EQ(file.WriteEntryPartial(5, const_cast<char*>(high.data()), 65536, uint32_t(high.size())), 0);
        EXPECT_EQ(file.GetCurEntryIndex(), 8u);
        ASSERT_EQ(file.Close(), 0);
    }
    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(OpenScene(file), 0);
    CResTypeTableVl6* table = nullptr;
    ASSERT_EQ(file.GetResTypeTableVl6(nullptr, table), 1);
    for (uint32_t i : {6u, 7u}) {
        EXPECT_STREQ(table->GetEntry(i)->Name(), "Partial");
        // A part's record keeps the index of its owner as main index, and its persistency entry is
        // 0xFFFFFFFF since it has none.
        EXPECT_EQ(table->GetEntry(i)->GetMainIndex(), 5);
        EXPECT_EQ(table->GetEntry(i)->PersEntry(), 0xFFFFFFFFu);
    }

    std::string part(70000, '\0');
    // The last argument is the room in the buffer, not the length expected. The part has 3000
    // bytes and 70000 are offered, so only the first 3000 are compared.
    ASSERT_EQ(file.ReadEntryPartial(5, part.data(), 65536, uint32_t(part.size())), 0);
    EXPECT_EQ(part.substr(0, high.size()), high);
    ASSERT_EQ(file.ReadEntryPartial(5, part.data(), 0, uint32_t(part.size())), 0);
    EXPECT_EQ(part.substr(0, low.size()), low);
    // The offset must equal the one the part was written with. Offset 100 falls inside the first
    // part's 65536 bytes but still finds nothing, since parts are not searched by range.
    EXPECT_EQ(file.ReadEntryPartial(5, part.data(), 100, 70000), 6) << "no part at that offset";
    EXPECT_EQ(file.ReadEntryPartial(5, part.data(), 0, 100), 21) << "the part is larger than the room given";
    // A resource's own records have main index and offset 0; they are not parts of entry 0.
    EXPECT_EQ(file.ReadEntryPartial(0, part.data(), 0, 70000), 6);
    CMemBlock small(10, CMemPool::Objects(), false);
    // The count of 3000 would be enough for the part, but the block holds only 10 bytes, and the
    // block's own size decides.
    EXPECT_EQ(file.ReadEntryPartial(5, small, 65536, 3000), 21);
}

TEST_F(SceneDataFileTest, AnEntryLargerThanTheBufferAllowsReplacesTheBuffer)
{
    struct SCase {
        uint32_t size;
        uint32_t capacity;
    };
    // The buffer must hold 1.01 times the entry, cut to a whole number. For 3,960,396 bytes that
    // is 3,999,999, which fits in 4,000,000. For 5,000,000 bytes it is 5,050,000, so the buffer is
    // replaced by one of that size.
    for (const SCase& c : {SCase{3960396, 4000000}, SCase{3960397, 4000000}, SCase{5000000, 5050000}}) {
        const std::string data = SceneDataFilePattern(c.size, c.size);
        {
            CQuarnDataFile6 file(Spec());
            ASSERT_EQ(file.Create(nullptr, nullptr), 0);
            ASSERT_EQ(file.Init(CFile::kPermReadWrite, nullptr), 0);
            CResRef ref("Test", 1);
            int32_t error = 0;
            ASSERT_EQ(file.AddResEntryVl6(ref, error), 1);
            Store(file, 0, data);
            // 1.01 x 3,960,397 is 4,000,000.97: truncated, the buffer keeps its size.
            EXPECT_EQ(file.BufferCapacity(), c.capacity) << c.size;
            ASSERT_EQ(file.Close(), 0);
        }
        CQuarnDataFile6 file(Spec());
        ASSERT_EQ(OpenScene(file), 0);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(Load(file, 0) == data) << c.size;
    }
}

TEST_F(SceneDataFileTest, WritingOverALongerFileLeavesNoStaleTail)
{
    // The old file is far longer than the 2250 bytes of an empty scene, so bytes left from it
    // would show in the final size.
    WriteFile("s.vl6", std::string(100000, 'z'));
    WriteScene({});
    EXPECT_EQ(ReadFile("s.vl6").size(), 2250u);
}

TEST_F(SceneDataFileTest, RecognisesItsTextInAnyCase)
{
    struct SCase {
        const char* name;
        std::string bytes;
        int32_t expected;
    };
    const SCase cases[] = {
        {"exact", "Quarn_6.0_File and more", 1},
        {"case", "qUARN_6.0_fILE", 1},
        {"short", "Quarn_6.0_Fil", 0},
        {"other", "Quarn_5.0_File", 0},
        {"empty", "", 0},
    };
    // The whole text of 14 characters is needed, so 13 of them or an empty file give 0, and bytes
    // after the text do not matter. A file that cannot be found gives -1, which callers must tell
    // apart from 0.
    for (const SCase& c : cases) {
        WriteFile(c.name, c.bytes);
        EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(Path(c.name).c_str())), c.expected) << c.name;
    }
    EXPECT_EQ(CQuarnDataFile6::IsQuarnDataFile6(CFileSp(Path("missing").c_str())), -1);
}

TEST_F(SceneDataFileTest, WriteFailuresAreReported)
{
    WriteScene({});
    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
    // The file is open for reading only, so Init fails when it asks for writing. The size check
    // after it shows that the existing file was not shortened by the attempt.
    EXPECT_NE(file.Init(CFile::kPermReadWrite, nullptr), 0) << "the start cannot be written";
    EXPECT_EQ(ReadFile("s.vl6").size(), 2250u);
}

// A damaged file is refused at Init or at the read of the entry it spoils; nothing is read
// from outside the file or written outside the caller's buffer.
TEST_F(SceneDataFileTest, DamagedFilesGiveErrorsNotCrashes)
{
    WriteScene(Sample(), "good.vl6");
    const std::string good = ReadFile("good.vl6");
    const uint32_t table = SceneDataFileGet32(good, kTableOffset);
    const uint32_t pers = SceneDataFileGet32(good, kPersOffset);
    // Entry 0 has the first record of the table, so its record offset is the table offset itself,
    // and the record of entry 1 is 68 bytes further on.
    const uint32_t record0 = table;   // the "sky" data entry, 1000 bytes

    struct SCase {
        const char* what;
        std::function<void(std::string&)> damage;
        int32_t init;    // the Init result
        int32_t read;    // the result of reading entry 0 after a good Init
    };
    // Init finds what the layout and records show: table and description must lie inside the file
    // and agree with each other, and a record must name the right entries. A wrong record size or
    // count in the description gives 16, a cut header -39, the other refusals 8. Errors that need
    // the stream itself come at the read: a size of 1001 or 999 for 1000 bytes passes Init, while
    // 0x9C000000 is refused there. Bytes 44 to 59 lie in entry 0's stream, which starts at 42.
    const SCase cases[] = {
        {"cut inside the header", [](std::string& b) { b.resize(30); }, -39, 0},
        {"cut inside the table", [&](std::string& b) { b.resize(table + 100); }, 8, 0},
        {"cut inside the description", [&](std::string& b) { b.resize(pers + 10); }, 8, 0},
        {"table beyond the file", [](std::string& b) { SceneDataFilePut32(b, kTableOffset, 0xFFFFFF00u); }, 8, 0},
        {"table before the entries", [](std::string& b) { SceneDataFilePut32(b, kTableOffset, 10); }, 8, 0},
        {"table size not the records counted", [](std::string& b) { SceneDataFilePut32(b, kTableSize, SceneDataFileGet32(b, kTableSize) - 68); }, 8, 0},
        {"wrapping table size", [](std::string& b) { SceneDataFilePut32(b, kTableSize, 0xFFFFFFF0u); }, 8, 0},
        {"description of another size", [](std::string& b) { SceneDataFilePut32(b, kPersSize, 16); }, 8, 0},
        {"description moved", [](std::string& b) { SceneDataFilePut32(b, kPersOffset, 42); }, 8, 0},
        {"records of another size", [&](std::string& b) { SceneDataFilePut32(b, pers, 60); }, 16, 0},
        {"more used than allocated", [&](std::string& b) { SceneDataFilePut32(b, pers + 12, 33); }, 16, 0},
        {"stream beyond the entries", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser1, table - 10); }, 0, 8},
        {"stream offset wrapping", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser1, 0xFFFFFFF0u); }, 0, 8},
        {"stream length huge", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser2, 0x7FFFFFFFu); }, 0, 8},
        {"stream length zero", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser2, 0); }, 8, 0},
        {"size beyond what the stream inflates to", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser0, 0x9C000000u); }, 8, 0},
        {"data entry of another record", [&](std::string& b) { SceneDataFilePut32(b, record0 + kDataEntry, 2); }, 8, 0},
        {"persistency record naming the data entry", [&](std::string& b) { SceneDataFilePut32(b, record0 + 68 + kDataEntry, 0); }, 8, 0},
        {"persistent entry of another resource", [&](std::string& b) { SceneDataFilePut32(b, record0 + kPersEntry, 3); }, 8, 0},
        {"stream bytes spoiled", [](std::string& b) { for (int k = 44; k < 60; ++k) b[k] = char(0x5A); }, 0, 8},
        {"size larger than the stream gives", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser0, 1001); }, 0, 8},
        {"size smaller than the stream gives", [&](std::string& b) { SceneDataFilePut32(b, record0 + kUser0, 999); }, 0, 8},
    };
    for (const SCase& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        WriteFile("bad.vl6", bytes);
        CQuarnDataFile6 file(Spec("bad.vl6"));
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_EQ(file.Init(CFile::kPermRead, nullptr), c.init) << c.what;
        if (c.init != 0) {
            // After a refused Init the object must act as if it had no entries, so a caller that
            // ignores the error gets size 0. There is nothing to read, so the read is skipped.
            EXPECT_EQ(file.EntrySize(0), 0u) << c.what;
            continue;
        }
        // The buffer is as large as the damaged record claims. With the size patched to 999 the
        // stream still gives 1000 bytes, and the read must stop with 8 instead of writing the last
        // one.
        std::vector<char> data(file.EntrySize(0));
        EXPECT_EQ(file.ReadEntry(0, data.data()), c.read) << c.what;
    }
}

TEST_F(SceneDataFileTest, SubscribersAreBoundToTheirResourceEntries)
{
    const auto resources = Sample();
    WriteScene(resources);
    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(OpenScene(file), 0);

    // Declared after file, so it is destroyed before it: once subscribed, the block refers to the
    // file through SpoolF.
    CSubscriber block(CSuCreation(nullptr, 0));
    CSuParms parms(true, CResRef("Test", 3));
    int32_t error = -1;
    ASSERT_EQ(file.SubscribeVl6(&block, parms, error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(block.SpoolF(), &file);
    // The third sample resource has data entry 4 and persistency entry 5, and the block remembers
    // both.
    EXPECT_EQ(block.SpoolFRef(), CSmRef(4, 5));
    EXPECT_EQ(block.Size(), 2u) << "restored to the size of its data entry";
    EXPECT_EQ(block.ResourceRef().Identity(), 3);
    // The reference passed in had no name. The name comes from the record in the file.
    EXPECT_STREQ(block.ResourceRef().Name(), "tiny");
    {
        // The data is looked at only while the holder is alive and valid, which is why it has a
        // scope of its own.
        CHolder holder(&block);
        ASSERT_TRUE(holder.IsValid());
        EXPECT_EQ(std::string(block.Get(), 2), "ab");
    }

    // By entry index the identity is not consulted; indices and identities beyond the
    // table are refused.
    CSubscriber other(CSuCreation(nullptr, 0));
    CResRef byIndex("Test", 12345);
    // Entry 0 belongs to the resource with identity 100. After subscribing, the block shows 100
    // and not the 12345 passed in, so the reference is filled in from the record.
    byIndex.SetEntryIndex(0);
    CSuParms indexed(false, byIndex);
    EXPECT_EQ(file.SubscribeVl6(&other, indexed, error), 1);
    EXPECT_EQ(other.ResourceRef().Identity(), 100);
    // Three resources use entries 0 to 5, so 6 is the first index outside the table.
    byIndex.SetEntryIndex(6);
    CSuParms beyond(false, byIndex);
    EXPECT_EQ(file.SubscribeVl6(&other, beyond, error), 0);
    EXPECT_EQ(error, 6);
    CSuParms unknown(false, CResRef("Test", 4));
    EXPECT_EQ(file.SubscribeVl6(&other, unknown, error), 0);
    EXPECT_EQ(error, 6);
}

TEST_F(SceneDataFileTest, RecordsStoreEveryWordBigEndianAndTheirNameCut)
{
    CResEntryVl6 record(-1, "a name longer than thirty-one characters", 7, 0xFFFFFFFFu);
    record.SetUser0(0x01020304);
    record.SetMainIndex(5);
    record.SetOffset(65536);
    // The name field has 32 bytes, from 12 to 43, and one is kept for the terminator.
    EXPECT_EQ(std::strlen(record.Name()), 31u);
    std::string bytes(68, '\0');
    record.Put(reinterpret_cast<uint8_t*>(bytes.data()));
    EXPECT_EQ(SceneDataFileGet32(bytes, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SceneDataFileGet32(bytes, 4), 7u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 44), 0x01020304u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 60), 5u);
    EXPECT_EQ(SceneDataFileGet32(bytes, 64), 65536u);
    // A stored name without its terminator is cut at 31 characters.
    std::memset(bytes.data() + 12, 'n', 32);
    const CResEntryVl6 back = CResEntryVl6::Get(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(std::string(back.Name()), std::string(31, 'n'));
    EXPECT_EQ(back.GetOffset(), 65536);

    CResEntryVl6 flipped = record;
    // Reverses the bytes within the number words, so 0x01020304 becomes 0x04030201. The name is
    // text and must not change.
    flipped.Flip_();
    EXPECT_EQ(flipped.User0(), 0x04030201);
    EXPECT_STREQ(flipped.Name(), record.Name());
}

} // namespace

// Entries that together overflow the writer's buffer are written out between entries and read
// back exactly.
TEST_F(SceneDataFileTest, AScenePastTheWriteBufferReadsBackExactly)
{
    std::mt19937 random(5);
    std::vector<SResource> resources;
    for (int32_t i = 0; i < 5; ++i) {
        // The sizes differ by 1000 so that mixed-up entries cannot pass. Random bytes do not
        // compress, so five entries of about 1.5 million bytes give a file of over 7 million. The
        // generator has a fixed seed, which makes each run work on the same bytes.
        std::string data(1500000 + size_t(i) * 1000, 0);
        for (char& c : data)
            c = char(random());
        resources.push_back({i + 1, "big", data, SceneDataFilePattern(40, uint32_t(i))});
    }
    WriteScene(resources);
    // Without this check the test could pass while everything still fits in the buffer and the
    // path it is meant for is not taken.
    ASSERT_GT(ReadFile("s.vl6").size(), size_t(CQuarnDataFile6::kInitialBuffer));
    CQuarnDataFile6 file(Spec());
    ASSERT_EQ(OpenScene(file), 0);
    for (uint32_t i = 0; i < resources.size(); ++i) {
        EXPECT_TRUE(Load(file, 2 * i) == resources[i].data) << i;
        EXPECT_EQ(Load(file, 2 * i + 1), resources[i].persistency) << i;
    }
}

// Many small entries are compressed on the writer's threads in runs; the file is byte for
// byte that of one thread, whatever lies between them (empty and large entries, parts, entries
// only sized), and a record asked for while its entry waits for a thread is the one the single
// thread gives.
TEST_F(SceneDataFileTest, ThreadsCompressingRunsOfSmallEntriesLeaveTheFileAsOneThreadDoes)
{
    std::mt19937 random(17);
    std::vector<SResource> resources;
    for (int32_t i = 0; i < 400; ++i) {
        // Empty entries come at multiples of 11. The large ones are at i = 60, 161 and 262; 363
        // would be another, but it is a multiple of 11 and so is empty. All the data is made
        // before the first file is written, so both files get the same input.
        const uint32_t size = i % 11 == 0 ? 0 : i % 101 == 60 ? 300000 + random() % 200000 : 100 + random() % 9000;
        std::string data = SceneDataFilePattern(size, uint32_t(i));
        if (i % 4 == 0)
            for (char& c : data)
                c = char(random());
        resources.push_back({i + 1, "small", data, SceneDataFilePattern(20 + random() % 100, uint32_t(i) + 500)});
    }
    std::vector<std::vector<uint8_t>> asked;   // the records asked for along the way
    auto write = [&](const char* name, uint32_t threads) {
        // Both runs fill the same vector, so the records of the first are copied out before the
        // second run starts.
        asked.clear();
        CQuarnDataFile6 file(Spec(name));
        ASSERT_TRUE(CreateForWriting(file, threads));
        for (const SResource& r : resources) {
            const uint32_t entry = AddRecord(file, r.identity);
            // Eleven identities, 5 to 375 in steps of 37, get a size of 0 and no write at all.
            // Their persistency entry is not touched either.
            if (r.identity % 37 == 5) {
                ASSERT_EQ(file.AllocateEntry(entry, 0), 0) << "sized, never written";
                continue;
            }
            Store(file, entry, r.data);
            if (r.identity % 13 == 0) {
                std::string part = SceneDataFilePattern(700, uint32_t(r.identity));
                // The part is written between the data and the persistency of the same resource,
                // so its record comes after both of theirs and moves all later resources up by
                // one. Identity 13 has entries 24 and 25, its part takes 26, and identity 14
                // starts at 27.
                ASSERT_EQ(file.WriteEntryPartial(entry, part.data(), 64, uint32_t(part.size())), 0);
            }
            Store(file, entry + 1, r.persistency);
            if (r.identity % 29 == 0) {
                CResEntryVl6 record;
                int32_t error = -1;
                // The resource asked for was added three steps earlier, so with several threads
                // its entries may not be compressed yet. Its record must still come out complete,
                // and the stored form is kept to compare all the fields at once.
                ASSERT_EQ(file.GetResEntryVl6(CResRef("Test", r.identity - 3), record, error), 1);
                asked.emplace_back(CResEntryVl6::kSize);
                record.Put(asked.back().data());
            }
        }
        // A fatal check in a lambda ends only the lambda, so the test goes on to compare the files
        // even after a failed write.
        ASSERT_EQ(file.Close(), 0);
    };
    write("one.vl6", 1);
    const auto askedOfOne = asked;
    write("four.vl6", 4);
    const std::string one = ReadFile("one.vl6");
    EXPECT_TRUE(ReadFile("four.vl6") == one);
    EXPECT_TRUE(asked == askedOfOne);

    CQuarnDataFile6 file(Spec("four.vl6"));
    ASSERT_EQ(OpenScene(file), 0);
    for (size_t i = 0; i < resources.size(); ++i) {
        const SResource& r = resources[i];
        if (r.identity % 37 == 5)
            continue;
        CResEntryVl6 record;
        int32_t error = -1;
        // The parts have shifted the indices, so the data entry comes from the record and not from
        // 2 * i.
        ASSERT_EQ(file.GetResEntryVl6(CResRef("Test", r.identity), record, error), 1);
        EXPECT_TRUE(Load(file, record.DataEntry()) == r.data) << r.identity;
        EXPECT_EQ(Load(file, record.DataEntry() + 1), r.persistency) << r.identity;
    }
}

// Large entries are compressed on several threads; the file is byte for byte that of one
// thread, whatever lies between them (small and empty entries, parts, an entry only sized).
TEST_F(SceneDataFileTest, ThreadsCompressingTheEntriesLeaveTheFileAsOneThreadDoes)
{
    std::mt19937 random(9);
    std::vector<SResource> resources;
    for (int32_t i = 0; i < 14; ++i) {
        // Sizes go round in threes: empty, 300 to 2299 bytes, and 300,000 to 1,199,999 bytes. Each
        // large entry therefore has small and empty ones on both sides.
        const uint32_t size = i % 3 == 0 ? 0 : i % 3 == 1 ? 300 + random() % 2000 : 300000 + random() % 900000;
        resources.push_back({i + 1, "mixed", SceneDataFilePattern(size, uint32_t(i)), SceneDataFilePattern(32, uint32_t(i))});
    }
    // Identity 8 has small data but a part of 400,000 bytes, so a large part is covered as well as
    // large entries. The part is made again from the identity when it is checked.
    auto partOf = [](const SResource& r) { return SceneDataFilePattern(r.identity == 8 ? 400000 : 50, uint32_t(r.identity)); };
    std::vector<uint32_t> entries;
    auto write = [&](const char* name, uint32_t threads) {
        entries.clear();
        CQuarnDataFile6 file(Spec(name));
        ASSERT_TRUE(CreateForWriting(file, threads));
        for (const SResource& r : resources) {
            const uint32_t entry = AddRecord(file, r.identity);
            // The indices are kept because parts use up records too: the first resource takes 0
            // and 1, its part 2, and the second resource starts at 3.
            entries.push_back(entry);
            if (r.identity == 5) {
                ASSERT_EQ(file.AllocateEntry(entry, 0), 0) << "sized, never written";
                continue;
            }
            Store(file, entry, r.data);
            std::string part = partOf(r);
            // The offset only names the part and need not lie inside the entry: 4096 is also used
            // for entries whose data is empty.
            ASSERT_EQ(file.WriteEntryPartial(entry, part.data(), 4096, uint32_t(part.size())), 0);
            Store(file, entry + 1, r.persistency);
        }
        ASSERT_EQ(file.Close(), 0);
    };
    write("one.vl6", 1);
    write("four.vl6", 4);
    const std::string one = ReadFile("one.vl6");
    // Makes sure the large entries are still large after compression, so that the comparison
    // covers more than small streams.
    EXPECT_GT(one.size(), 2000000u);
    EXPECT_TRUE(ReadFile("four.vl6") == one);

    CQuarnDataFile6 file(Spec("four.vl6"));
    ASSERT_EQ(OpenScene(file), 0);
    for (size_t i = 0; i < resources.size(); ++i) {
        const SResource& r = resources[i];
        if (r.identity == 5)
            continue;
        EXPECT_TRUE(Load(file, entries[i]) == r.data) << r.identity;
        EXPECT_EQ(Load(file, entries[i] + 1), r.persistency) << r.identity;
        std::string part(partOf(r).size(), 0);
        ASSERT_EQ(file.ReadEntryPartial(entries[i], part.data(), 4096, uint32_t(part.size())), 0);
        EXPECT_TRUE(part == partOf(r)) << r.identity;
    }
}

// Large entries are inflated ahead on threads when the file is opened for reading. Whatever
// order the caller reads them in (ahead of the threads, behind them, twice, or not at all
// before the file closes), each reads back exactly, and a damaged stream gives the same code
// with and without the threads.
TEST_F(SceneDataFileTest, EntriesInflatedAheadReadAsWithoutThreads)
{
    const uint32_t savedAhead = CQuarnDataFile6::InflateAhead();
    std::mt19937 random(13);
    std::vector<SResource> resources;
    for (int32_t i = 0; i < 9; ++i) {
        // Random bytes do not compress: their streams are longer than a read piece.
        std::string data(i % 3 == 0 ? 1200000 + random() % 400000 : i % 3 == 1 ? 20000 : 300, 0);
        for (char& c : data)
            c = char(i % 2 ? random() : random() % 4);
        // Random bytes fill the entries with odd i. Those with even i use only four values and
        // compress well, so large entries with long and with shorter streams both occur. Entry 6,
        // i = 3, is large and random.
        resources.push_back({i + 1, "ahead", data, SceneDataFilePattern(40, uint32_t(i))});
    }
    WriteScene(resources);
    const std::string good = ReadFile("s.vl6");

    struct SOrder {
        const char* what;
        std::vector<uint32_t> entries;   // data entries, 2 x resource
    };
    // Reading backwards gets to the last entries before threads working from the front, and the
    // list of repeats has both an immediate second read and a later one. The last order closes the
    // file with nearly all of its entries unread.
    const SOrder orders[] = {
        {"file order", {0, 2, 4, 6, 8, 10, 12, 14, 16}},
        {"last first", {16, 14, 12, 10, 8, 6, 4, 2, 0}},
        {"each twice", {12, 12, 0, 6, 0, 6}},
        {"one, then closed", {6}},
    };
    for (uint32_t ahead : {0u, 1000u, CQuarnDataFile6::kInflateAheadLeast}) {
        // Set before the file is opened, because inflating ahead begins with the opening. The
        // value 0 is the run without threads that the others are measured against.
        CQuarnDataFile6::SetInflateAhead(ahead);
        for (const SOrder& order : orders) {
            CQuarnDataFile6 file(Spec());
            ASSERT_EQ(OpenScene(file), 0);
            for (uint32_t entry : order.entries)
                EXPECT_TRUE(Load(file, entry) == resources[entry / 2].data) << order.what << " " << entry << " ahead " << ahead;
        }
    }

    // A spoiled stream in the middle of a large entry, and sizes that are not what the stream
    // gives.
    const uint32_t table = SceneDataFileGet32(good, kTableOffset);
    const uint32_t record = table + 6 * 68;   // resource 4's data entry, a large one
    const uint32_t offset = SceneDataFileGet32(good, record + kUser1);
    const uint32_t length = SceneDataFileGet32(good, record + kUser2);
    const uint32_t size = SceneDataFileGet32(good, record + kUser0);
    // The damages below reach into the stream at length / 2 and take 1000 bytes off its end, so it
    // has to be long. It also confirms that the entry did not compress.
    ASSERT_GT(length, 1000000u);
    struct SDamage {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const SDamage damages[] = {
        {"stream spoiled", [&](std::string& b) { for (uint32_t k = offset + length / 2; k < offset + length / 2 + 64; ++k) b[k] = char(0x5A); }},
        {"size one more", [&](std::string& b) { SceneDataFilePut32(b, record + kUser0, size + 1); }},
        {"size one less", [&](std::string& b) { SceneDataFilePut32(b, record + kUser0, size - 1); }},
        {"stream cut short", [&](std::string& b) { SceneDataFilePut32(b, record + kUser2, length - 1000); }},
    };
    for (const SDamage& d : damages) {
        std::string bytes = good;
        d.damage(bytes);
        WriteFile("bad.vl6", bytes);
        for (uint32_t ahead : {0u, 1000u}) {
            CQuarnDataFile6::SetInflateAhead(ahead);
            for (bool first : {true, false}) {
                CQuarnDataFile6 file(Spec("bad.vl6"));
                // None of these damages can be seen in the layout, so Init must accept the file
                // and the error has to come from the read.
                ASSERT_EQ(OpenScene(file), 0) << d.what;
                // Read first: before a thread takes it; else after the others, by a thread.
                if (!first) {
                    for (uint32_t entry : {0u, 2u, 4u, 8u})
                        EXPECT_TRUE(Load(file, entry) == resources[entry / 2].data) << d.what;
                }
                // With the size one less, the buffer is one byte shorter than what the stream
                // gives, so a read that wrote everything would go past its end.
                std::vector<char> data(file.EntrySize(6));
                EXPECT_EQ(file.ReadEntry(6, data.data()), 8) << d.what << " ahead " << ahead << " first " << first;
                // A large entry behind the damaged one must still read, so one failure does not
                // stop the inflating of the rest.
                EXPECT_TRUE(Load(file, 12) == resources[6].data) << d.what;
            }
        }
    }
    CQuarnDataFile6::SetInflateAhead(savedAhead);
}

// The small entries of many resources are inflated ahead in runs of neighbours. Whatever order
// they are read in, each reads back exactly; an entry of a run whose stream or sizes are
// damaged gives the code it gives without threads, and its neighbours still read.
TEST_F(SceneDataFileTest, SmallEntriesInflatedAheadInRunsReadAsWithoutThreads)
{
    // Both settings are saved, since this test changes the size limit and the switch for runs.
    const uint32_t savedAhead = CQuarnDataFile6::InflateAhead();
    const bool savedRuns = CQuarnDataFile6::InflateRunsAhead();
    std::mt19937 random(29);
    std::vector<SResource> resources;
    for (int32_t i = 0; i < 300; ++i) {
        // Compressible records and materials, some random bytes that do not compress, a few
        // empty ones, and now and then a large one between them.
        std::string data = i % 97 == 50 ? std::string(1100000, char(i)) : SceneDataFilePattern(uint32_t(200 + random() % 3000), uint32_t(i));
        if (i % 5 == 0)
            for (char& c : data)
                c = char(random());
        // Comes last so that it wins over the fills above: i = 130 is a multiple of 5 and still
        // ends up empty.
        if (i % 41 == 7)
            data.clear();
        resources.push_back({i + 1, "run", data, SceneDataFilePattern(uint32_t(20 + i % 60), uint32_t(i) + 1000)});
    }
    WriteScene(resources);
    const std::string good = ReadFile("s.vl6");
    const uint32_t entries = 2 * uint32_t(resources.size());
    auto expected = [&](uint32_t entry) {
        // Even entries are data and odd ones persistency, which holds here because no parts are
        // written. Entry 301 is the persistency of resources[150].
        return entry % 2 ? resources[entry / 2].persistency : resources[entry / 2].data;
    };
    std::vector<uint32_t> forwards(entries), backwards(entries), everyOther, twice;
    for (uint32_t e = 0; e < entries; ++e) {
        forwards[e] = e;
        backwards[e] = entries - 1 - e;
        // Reads the data entries alone, so the persistency entries between them may be inflated
        // ahead and not asked for.
        if (e % 2 == 0)
            everyOther.push_back(e);
        if (e % 3 == 0) {
            twice.push_back(e);
            twice.push_back(e);
        }
    }
    std::vector<uint32_t> shuffled = forwards;
    // The shuffle mixes data and persistency entries from all over the file, so reads keep jumping
    // between runs.
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    struct SOrder {
        const char* what;
        std::vector<uint32_t> entries;
    };
    const SOrder orders[] = {{"file order", forwards}, {"last first", backwards}, {"every other", everyOther},
                             {"each twice", twice},    {"shuffled", shuffled},   {"one, then closed", {301}}};
    struct SSetting {
        uint32_t least;
        bool runs;
    };
    // The first setting must stay the one with 0: the damage loop takes its reference code from
    // the first read it makes.
    const SSetting settings[] = {{0, true}, {CQuarnDataFile6::kInflateAheadLeast, false},
                                 {CQuarnDataFile6::kInflateAheadLeast, true}, {5000, true}};
    for (const SSetting& setting : settings) {
        CQuarnDataFile6::SetInflateAhead(setting.least, setting.runs);
        for (const SOrder& order : orders) {
            CQuarnDataFile6 file(Spec());
            ASSERT_EQ(OpenScene(file), 0);
            for (uint32_t entry : order.entries)
                EXPECT_TRUE(Load(file, entry) == expected(entry))
                    << order.what << " " << entry << " least " << setting.least << " runs " << setting.runs;
        }
    }

    // Resource 120's data entry lies in the middle of a run.
    const uint32_t table = SceneDataFileGet32(good, kTableOffset);
    // Entry 240 belongs to i = 120, a multiple of 5, so its data is random and its stream does not
    // shrink. That leaves room for the spoiled bytes at length / 2 and for the 10 bytes cut off
    // the end.
    const uint32_t damaged = 240;
    const uint32_t record = table + damaged * 68;
    const uint32_t offset = SceneDataFileGet32(good, record + kUser1);
    const uint32_t length = SceneDataFileGet32(good, record + kUser2);
    const uint32_t size = SceneDataFileGet32(good, record + kUser0);
    ASSERT_GT(length, 100u);
    struct SDamage {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Streams lie without gaps, so offset + length is where entry 241's stream starts. That one
    // holds 20 bytes of persistency, since 120 % 60 is 0, and cannot give the size recorded for
    // entry 240.
    const SDamage damages[] = {
        {"stream spoiled", [&](std::string& b) { for (uint32_t k = offset + length / 2; k < offset + length / 2 + 16; ++k) b[k] = char(0x5A); }},
        {"size one more", [&](std::string& b) { SceneDataFilePut32(b, record + kUser0, size + 1); }},
        {"size one less", [&](std::string& b) { SceneDataFilePut32(b, record + kUser0, size - 1); }},
        {"stream cut short", [&](std::string& b) { SceneDataFilePut32(b, record + kUser2, length - 10); }},
        {"stream of the neighbour", [&](std::string& b) { SceneDataFilePut32(b, record + kUser1, offset + length); }},
    };
    for (const SDamage& d : damages) {
        std::string bytes = good;
        d.damage(bytes);
        WriteFile("bad.vl6", bytes);
        // Holds the code of the first read, made without threads, and -1 until then. All later
        // reads are compared with it, so the test asks for the same code everywhere without fixing
        // which one it is. The check after the loops rules out that they all agreed on success.
        int32_t alone = -1;
        for (const SSetting& setting : settings) {
            CQuarnDataFile6::SetInflateAhead(setting.least, setting.runs);
            for (bool first : {true, false}) {
                CQuarnDataFile6 file(Spec("bad.vl6"));
                ASSERT_EQ(OpenScene(file), 0) << d.what;
                // First: before a thread comes to it; else after its neighbours were read.
                if (!first) {
                    // The 20 entries before the damaged one are read first, which gives the
                    // threads a chance to get to it. The loop after the read covers the 19 entries
                    // behind it, so neighbours on both sides are checked.
                    for (uint32_t entry = damaged - 20; entry < damaged; ++entry)
                        EXPECT_TRUE(Load(file, entry) == expected(entry)) << d.what;
                }
                std::vector<char> data(file.EntrySize(damaged) + 1);
                const int32_t code = file.ReadEntry(damaged, data.data());
                if (alone < 0)
                    alone = code;
                EXPECT_EQ(code, alone) << d.what << " least " << setting.least << " runs " << setting.runs;
                for (uint32_t entry = damaged + 1; entry < damaged + 20; ++entry)
                    EXPECT_TRUE(Load(file, entry) == expected(entry)) << d.what << " " << entry;
            }
        }
        EXPECT_NE(alone, 0) << d.what;
    }
    CQuarnDataFile6::SetInflateAhead(savedAhead, savedRuns);
}
