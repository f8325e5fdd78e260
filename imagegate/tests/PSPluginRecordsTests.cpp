// The plug-in registry's records: property lists read into records, the exclusion list, one
// record per kind and name, and the cache file with its reasons for a rescan.

#include "imagegate/psplugins/PSPluginRecords.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// Builds a property list resource: 2 leading bytes, version 0, count, then the properties.
class PSRecPipl {
public:
    PSRecPipl& Add(const char* key, const std::string& data)
    {
        Put32(FourCharCode('8', 'B', 'I', 'M'));
        Put32(FourCharCode(key[0], key[1], key[2], key[3]));
        Put32(0);
        Put32(uint32_t(data.size()));
        props_ += data;
        while (props_.size() % 4)
            props_ += '\0';
        ++count_;
        return *this;
    }
    PSRecPipl& Code(const char* key, const char* code) { return Add(key, Le(FourCharCode(code[0], code[1], code[2], code[3]))); }
    PSRecPipl& Pascal(const char* key, const std::string& text) { return Add(key, std::string(1, char(text.size())) + text); }
    std::string Bytes() const { return std::string("\0\0", 2) + Le(0) + Le(count_) + props_; }
    static std::string Le(uint32_t v)
    {
        return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    }

private:
    void Put32(uint32_t v) { props_ += Le(v); }
    std::string props_;
    uint32_t count_ = 0;
};

PSRecPipl PSRecFilter(const char* name)
{
    PSRecPipl p;
    p.Code("kind", "8BFM").Pascal("name", name).Add("wx86", std::string("PluginMain\0", 11));
    return p;
}

bool PSRecRead(const std::string& bytes, sPSPluginRecord& record)
{
    return ReadPlugInProperties(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), record);
}

class PSPluginRecordsTest : public TestFolder {
protected:
    void TearDown() override
    {
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
        TestFolder::TearDown();
    }
    // Sets a file's last write, in seconds since 1970.
    void SetTime(const std::string& name, time_t when)
    {
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimes(Path(name).c_str(), times), 0);
    }
    sPSPluginRecord Record(const char* name, uint32_t kind, uint32_t stamp)
    {
        sPSPluginRecord r;
        CopyText(name, r.name, sizeof r.name);
        r.kind = kind;
        r.fileStamp = stamp;
        r.modes = kPlugInModeRGB;
        std::snprintf(r.entryName, sizeof r.entryName, "Main");
        return r;
    }
};

} // namespace

TEST(PSPluginRecords, PropertyListsGiveKindNameEntryAndModes)
{
    sPSPluginRecord r;
    ASSERT_TRUE(PSRecRead(PSRecFilter("Blur").Pascal("catg", "Soft").Bytes(), r));
    EXPECT_EQ(r.kind, uint32_t(kPlugInFilter));
    EXPECT_EQ(std::string(r.name), std::string("Soft\xA5") + "Blur");
    EXPECT_STREQ(r.entryName, "PluginMain");
    EXPECT_EQ(r.modes, kPlugInModeRGB) << "no 'mode': RGB only";
    EXPECT_EQ(r.mostChannels, 3);

    ASSERT_TRUE(PSRecRead(PSRecFilter(std::string(80, 'n').c_str()).Pascal("catg", "").Bytes(), r));
    EXPECT_EQ(std::strlen(r.name), 63u) << "an empty category adds no mark; names are cut to 63";

    const struct {
        const char* kind;
        uint8_t modeHigh;
        bool accepted;
    } modes[] = {
        {"8BEM", 0x10, true},  {"8BEM", 0x40, false}, // export plug-ins need RGB
        {"8BFM", 0x40, true},  {"8BFM", 0x08, false}, // others one of bitmap, grey, indexed, RGB
        {"8BAM", 0x80, true},
    };
    for (const auto& m : modes) {
        PSRecPipl p;
        p.Code("kind", m.kind).Pascal("name", "X").Add("wx86", "Main").Add("mode", std::string(1, char(m.modeHigh)) + std::string(3, '\0'));
        EXPECT_EQ(PSRecRead(p.Bytes(), r), m.accepted) << m.kind << " " << int(m.modeHigh);
    }

    // A missing kind, name or entry point drops the record.
    PSRecPipl noEntry;
    noEntry.Code("kind", "8BFM").Pascal("name", "X");
    EXPECT_FALSE(PSRecRead(noEntry.Bytes(), r));
    PSRecPipl noName;
    noName.Code("kind", "8BFM").Add("wx86", "Main");
    EXPECT_FALSE(PSRecRead(noName.Bytes(), r));
}

TEST(PSPluginRecords, FormatPlugInsDeclareWhatTheyReadAndWrite)
{
    PSRecPipl p;
    p.Code("kind", "8BIF").Pascal("name", "Raw").Add("wx86", "Main").Add("fmtf", PSRecPipl::Le(0x30));
    p.Add("RdTy", PSRecPipl::Le(FourCharCode('R', 'A', 'W', ' ')) + "xxxx" + PSRecPipl::Le(FourCharCode('R', 'A', 'W', '2')) + "yyyy");
    p.Add("RdEx", "RAW CR2 ");
    p.Add("mxch", std::string("\1\0\1\0\3\0\4\0", 8));
    sPSPluginRecord r;
    ASSERT_TRUE(PSRecRead(p.Bytes(), r));
    EXPECT_TRUE(r.canRead && r.readerActive && r.canWrite && r.writerActive);
    ASSERT_EQ(r.readTypeCount, 2);
    EXPECT_EQ(r.readTypes[1], FourCharCode('R', 'A', 'W', '2'));
    ASSERT_EQ(r.readExtensionCount, 2);
    EXPECT_EQ(r.readExtensions[1], FourCharCode('c', 'r', '2', ' ')) << "letters lowered";
    EXPECT_EQ(r.writeType, FourCharCode('R', 'A', 'W', ' ')) << "no 'WrTy': the first read type";
    EXPECT_EQ(r.writeExtension, FourCharCode('r', 'a', 'w', ' ')) << "no 'WrEx': the first read extension";
    EXPECT_EQ(r.mostChannels, 4) << "the RGB entry of 'mxch'";
}

TEST(PSPluginRecords, ADamagedPropertyListIsDroppedOrReadWithinItsBytes)
{
    std::string whole = PSRecFilter("Sharpen").Pascal("catg", "Edges").Add("mode", std::string("\x10\0\0\0", 4)).Bytes();
    sPSPluginRecord r;
    ASSERT_TRUE(PSRecRead(whole, r));
    // Every cut: the parser keeps to the bytes it has (the sanitizer checks) and a cut before the
    // entry point drops the record.
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        (void)ReadPlugInProperties(cut.data(), uint32_t(n), r);
    }
    // Absurd counts and lengths.
    std::string huge = whole;
    huge.replace(6, 4, PSRecPipl::Le(0xFFFFFFFF));
    EXPECT_TRUE(PSRecRead(huge, r)) << "the count stops at the resource's end";
    std::string longProperty = whole;
    longProperty.replace(2 + 8 + 12, 4, PSRecPipl::Le(0x7FFFFFF0));
    EXPECT_FALSE(PSRecRead(longProperty, r)) << "a kind running past the end ends the list";
    std::string version = whole;
    version[2] = 1;
    EXPECT_FALSE(PSRecRead(version, r));
    // A Pascal length beyond its property.
    PSRecPipl liar;
    liar.Code("kind", "8BFM").Add("name", std::string("\xFFGo", 3)).Add("wx86", "Main");
    ASSERT_TRUE(PSRecRead(liar.Bytes(), r));
    EXPECT_STREQ(r.name, "Go");
}

TEST(PSPluginRecords, TheDisplayNameFollowsTheCategoryMarkOutsideDoubleByteCharacters)
{
    struct Case {
        const char* locale;
        const char* name;
        const char* shown;
    } cases[] = {
        {"C", "Blur\xA5Soften", "Soften"},
        {"C", "Soften", "Soften"},
        {"C", "\xA5", ""},
        // In UTF-8 the pair C2 A5 is one character whose second byte is no mark.
        {"C.UTF-8", "Yen \xC2\xA5 fx\xA5Soften", "Soften"},
        {"C.UTF-8", "Yen \xC2\xA5 fx", "Yen \xC2\xA5 fx"},
    };
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::setlocale(LC_CTYPE, c.locale))
            continue;
        sPSPluginRecord record;
        std::strcpy(record.name, c.name);
        EXPECT_STREQ(PlugInDisplayName(record), c.shown);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(PSPluginRecordsTest, PlugInFileNamesAreKnownByTheirExtension)
{
    const struct {
        const char* name;
        bool withFilters, withoutFilters;
    } cases[] = {
        {"scan.8BA", true, true}, {"send.8be", true, true}, {"fmt.8bi", true, true}, {"p.8bP", true, true},
        {"blur.8bf", true, false}, {"blur.8BFX", true, false}, {"x.8bx", false, false}, {"x.8b", false, false},
        {"x.9bf", false, false},   {"noext", false, false},  {"a.8bf.txt", false, false},
    };
    for (const auto& c : cases) {
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
        EXPECT_EQ(IsPlugInFileName(c.name), c.withFilters) << c.name;
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(0);
        EXPECT_EQ(IsPlugInFileName(c.name), c.withoutFilters) << c.name;
    }
}

TEST_F(PSPluginRecordsTest, ExclusionLinesGiveNamesAndRanges)
{
    const std::string text = "Blur.8bf[2.5]\r\nSharp.8bf  [2.05] \rSix.8bf[6]\n\n\tOnly.8bf\t\r\nEmpty.8bf[]\n"
                             "Less.8bf[<=3]\nOdd.8bf]";
    CPlugInExclusions list;
    list.LoadText(text.data(), uint32_t(text.size()));
    const struct {
        const char* name;
        int32_t value;
        bool hasValue, less, equal;
    } expected[] = {
        {"Blur.8bf", 0x250, true, false, false},  {"Sharp.8bf", 0x205, true, false, false},
        {"Six.8bf", 0x600, true, false, false},   {"Only.8bf", 0, false, false, false},
        {"Empty.8bf", 0, false, false, false},    {"Less.8bf", 0x300, true, true, true},
        {"Odd.8bf]", 0, false, false, false},
    };
    ASSERT_EQ(list.Items().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& item = list.Items()[i];
        EXPECT_STREQ(item.name, expected[i].name);
        EXPECT_EQ(item.value, expected[i].value) << expected[i].name;
        EXPECT_EQ(item.hasValue, expected[i].hasValue) << expected[i].name;
        EXPECT_EQ(item.less, expected[i].less) << expected[i].name;
        EXPECT_EQ(item.equal, expected[i].equal) << expected[i].name;
    }
    EXPECT_FALSE(list.ExclusionListAllowsName("ONLY.8BF")) << "a name-only line, any case";
    EXPECT_FALSE(list.ExclusionListAllowsName("empty.8bf")) << "an empty bracket";
    EXPECT_TRUE(list.ExclusionListAllowsName("Blur.8bf")) << "a range is checked against the record";

    // Every cut of the text parses within its bytes.
    for (size_t n = 0; n <= text.size(); ++n)
        list.LoadText(text.data(), uint32_t(n));
    list.Load(Path("missing.txt").c_str());
    EXPECT_TRUE(list.Items().empty());
}

TEST_F(PSPluginRecordsTest, RangesRefuseByTheComparisonStamp)
{
    // Value 0x500 against stamps 0x4FF, 0x500 and 0x501.
    const struct {
        const char* bracket;
        bool refused[3];
    } cases[] = {
        {"[5]", {false, true, false}},   {"[=5]", {false, true, false}},  {"[<5]", {true, false, false}},
        {"[<=5]", {true, true, false}},  {"[>5]", {false, false, true}},  {"[>=5]", {false, true, true}},
        {"[!5]", {true, false, true}},   {"[!=5]", {true, false, true}},  {"[<>5]", {false, false, false}},
        {"[<!5]", {false, false, false}}, {"[>!5]", {false, false, false}},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("Blur.8bf") + c.bracket;
        CPlugInExclusions list;
        list.LoadText(text.data(), uint32_t(text.size()));
        const uint32_t stamps[3] = {0x4FF, 0x500, 0x501};
        for (int i = 0; i < 3; ++i) {
            sPSPluginRecord r = Record("Blur", kPlugInFilter, 0);
            std::snprintf(r.path, sizeof r.path, "/plugins/BLUR.8BF");
            r.compareStamp = stamps[i];
            EXPECT_EQ(!list.ExclusionListAllows(r), c.refused[i]) << c.bracket << " stamp " << stamps[i];
        }
    }
}

TEST_F(PSPluginRecordsTest, OneRecordPerKindAndNameTheNewerFilesWins)
{
    CPlugInTable table;
    CPlugInExclusions none;
    sPSPluginRecord old = Record("Blur", kPlugInFilter, 100);
    std::snprintf(old.path, sizeof old.path, "/old/blur.8bf");
    sPSPluginRecord newer = Record("BLUR", kPlugInFilter, 200);
    std::snprintf(newer.path, sizeof newer.path, "/new/blur.8bf");
    EXPECT_EQ(table.AddPlugInRecord(old, none), kNoErr);
    EXPECT_EQ(table.AddPlugInRecord(newer, none), kNoErr);
    EXPECT_EQ(table.AddPlugInRecord(old, none), kNoErr) << "an older duplicate is dropped quietly";
    EXPECT_EQ(table.AddPlugInRecord(Record("Blur", kPlugInExport, 50), none), kNoErr) << "another kind";
    ASSERT_EQ(table.Records().size(), 2u);
    EXPECT_STREQ(table.Records()[0].path, "/new/blur.8bf");
    EXPECT_EQ(table.Records()[0].compareStamp, 200u);
    EXPECT_EQ(table.Records()[0].enabled, 1);

    sPSPluginRecord grey = Record("Grey", kPlugInFilter, 1);
    grey.modes = 0x00100000;
    EXPECT_EQ(table.AddPlugInRecord(grey, none), 2) << "none of the basic modes";
    sPSPluginRecord writer = Record("Fmt", kPlugInFormat, 1);
    writer.modes = kPlugInModeGray;
    writer.canWrite = writer.writerActive = 1;
    EXPECT_EQ(table.AddPlugInRecord(writer, none), kNoErr);
    EXPECT_EQ(table.Records().back().canWrite, 0) << "a writer without RGB cannot write";
    sPSPluginRecord control = Record("Tab\tName", kPlugInAcquire, 1);
    EXPECT_EQ(table.AddPlugInRecord(control, none), kNoErr);
    EXPECT_STREQ(table.Records().back().name, "Tab Name");

    const std::string text = "skip.8ba";
    CPlugInExclusions list;
    list.LoadText(text.data(), uint32_t(text.size()));
    sPSPluginRecord skipped = Record("Skip", kPlugInAcquire, 1);
    std::snprintf(skipped.path, sizeof skipped.path, "/x/Skip.8BA");
    EXPECT_EQ(table.AddPlugInRecord(skipped, list), 1);
}

TEST_F(PSPluginRecordsTest, TheCacheKeepsTheRecordsAndIsRebuiltWhenStaleOrDamaged)
{
    CPlugInTable table;
    CPlugInExclusions none;
    const std::string folder = Path("plugins");
    EXPECT_EQ(table.WriteCache(folder.c_str()), kNoErr) << "an empty table writes nothing";
    EXPECT_EQ(table.ReadCache(folder.c_str()), 1) << "no cache: rescan";

    sPSPluginRecord a = Record("Soft\xA5" "Blur", kPlugInFilter, 0x5A21);
    a.runsStarted = 4;
    a.parameters = &a; // run-time state is never stored
    sPSPluginRecord b = Record("Raw", kPlugInFormat, 0x5A22);
    b.canRead = 1;
    b.readTypeCount = 1;
    b.readTypes[0] = FourCharCode('R', 'A', 'W', ' ');
    ASSERT_EQ(table.AddPlugInRecord(a, none), kNoErr);
    ASSERT_EQ(table.AddPlugInRecord(b, none), kNoErr);
    ASSERT_EQ(table.WriteCache(folder.c_str()), kNoErr) << "the folder is made";
    const std::string bytes = ReadFile("plugins/psplugindata.dat");
    ASSERT_EQ(bytes.size(), 8u + 2 * 1008);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\2\0\0\0\2\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8 + 332, 4), "MFB8") << "kind code, little-endian";

    CPlugInTable back;
    ASSERT_EQ(back.ReadCache(folder.c_str()), kNoErr);
    ASSERT_EQ(back.Records().size(), 2u);
    EXPECT_STREQ(back.Records()[0].name, a.name);
    EXPECT_EQ(back.Records()[0].runsStarted, 4);
    EXPECT_EQ(back.Records()[0].parameters, nullptr);
    EXPECT_EQ(back.Records()[1].readTypes[0], FourCharCode('R', 'A', 'W', ' '));
    EXPECT_EQ(back.Records()[1].compareStamp, 0x5A22u);

    // An exclusion list newer than the cache forces a rescan; an older one does not.
    WriteFile("plugins/pspluginexceptionswindows.txt", "x.8bf\n");
    SetTime("plugins/psplugindata.dat", 1000000);
    SetTime("plugins/pspluginexceptionswindows.txt", 2000000);
    EXPECT_EQ(back.ReadCache(folder.c_str()), 1);
    SetTime("plugins/pspluginexceptionswindows.txt", 500000);
    EXPECT_EQ(back.ReadCache(folder.c_str()), kNoErr);

    // Another version, a count beyond the file, every cut: a rescan, the table as it was.
    std::string other = bytes;
    other[0] = 3;
    WriteFile("plugins/psplugindata.dat", other);
    EXPECT_EQ(back.ReadCache(folder.c_str()), 1);
    std::string absurd = bytes;
    absurd.replace(4, 4, "\xFF\xFF\xFF\x7F");
    WriteFile("plugins/psplugindata.dat", absurd);
    EXPECT_EQ(back.ReadCache(folder.c_str()), 1);
    for (size_t n = 0; n < bytes.size(); n += 97) {
        WriteFile("plugins/psplugindata.dat", bytes.substr(0, n));
        EXPECT_EQ(back.ReadCache(folder.c_str()), 1) << n;
    }
    EXPECT_EQ(back.Records().size(), 2u);
    // Unterminated texts and counts beyond 8 stay inside their fields.
    std::string wild = bytes;
    for (size_t i = 8; i < 8 + 1008; ++i)
        wild[i] = 'z';
    WriteFile("plugins/psplugindata.dat", wild);
    ASSERT_EQ(back.ReadCache(folder.c_str()), kNoErr);
    EXPECT_EQ(std::strlen(back.Records()[0].name), 63u);
    EXPECT_EQ(back.Records()[0].readTypeCount, 8);
    EXPECT_EQ(std::strlen(back.Records()[0].entryName), 255u);
}
