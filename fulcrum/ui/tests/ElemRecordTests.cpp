/*
 * Checks the stored forms of a single element and of an element set, then the registry that offers
 * element creation to registered procedures. The record tests write a sample, read it back and
 * convert it in place with Storage, where 5 means to machine order and, for single elements, 6
 * means back again. Malformed input must be refused with the caller's bytes untouched. The
 * registry tests follow the order of calls through gCalls, which their two stub procedures share
 * and which has to be cleared before use.
 */
#include "fulcrum/ui/ElemRecord.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/tests/ResRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Assembles the value from single bytes, highest first, so the result is the same on a machine of
// either byte order and needs no alignment.
uint32_t At32(const uint8_t* bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

void Put32(uint8_t* bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 24), bytes[at + 1] = uint8_t(v >> 16), bytes[at + 2] = uint8_t(v >> 8),
    bytes[at + 3] = uint8_t(v);
}

// Gives the fields mostly different values, with negative numbers, fractions and high bits among
// them, so that a swapped field, a lost sign or a wrong width shows after a round trip.
SElemRecord Sample()
{
    SElemRecord r;
    std::strcpy(r.name, "okButton");
    std::strcpy(r.cls, "button");
    std::strcpy(r.group, "dialog");
    r.userData[0] = -1, r.userData[3] = 0x01020304;
    r.setId = 300;
    std::strcpy(r.setName, "members");
    std::strcpy(r.file, "kids.res");
    r.linkListId = 12, r.linkIndex = 3, r.procListId = -5, r.positionerId = 77;
    std::strcpy(r.linkListName, "links");
    std::strcpy(r.procListName, "procs");
    std::strcpy(r.positionerName, "centred");
    r.location[0] = 10, r.location[1] = -20, r.location[2] = 30, r.location[3] = 40;
    r.options = 0x4001;
    r.positioning[0] = 0.25f, r.positioning[1] = -1.5f;
    r.scaling[0] = 2.0f, r.scaling[1] = 0.5f;
    r.origin[0] = 3, r.origin[1] = -4;
    r.originMap[0] = 0.5f, r.originMap[1] = 1.0f;
    r.phDeltaUpper[0] = -2, r.phDeltaUpper[1] = -3, r.phDeltaLower[0] = 4, r.phDeltaLower[1] = 5;
    r.relativePriority = 20;
    r.states[0] = 'a', r.states[3] = char(0xFF);
    r.wanted = 0x80010001u;
    r.linkFlags = 0x7;
    r.flags = 0x20000001u;
    return r;
}

} // namespace

TEST(ElemRecord, RoundTripsAndSwapsOnlyItsNumbers)
{
    uint8_t bytes[SElemRecord::kSize];
    SElemRecord::Write(Sample(), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "elem0100");
    // Offset 384 holds location[0] and 468 holds flags. Checking raw offsets pins the stored
    // layout, which a round trip alone would not, since Write and Read could agree on a wrong one.
    EXPECT_EQ(At32(bytes, 384), 10u);
    EXPECT_EQ(At32(bytes, 468), 0x20000001u);
    SElemRecord read;
    ASSERT_EQ(SElemRecord::Read(bytes, sizeof bytes, read), kNoErr);
    EXPECT_STREQ(read.name, "okButton");
    EXPECT_STREQ(read.file, "kids.res");
    EXPECT_FALSE(read.fileTooLong);
    EXPECT_EQ(read.userData[0], -1);
    EXPECT_EQ(read.location[1], -20);
    EXPECT_EQ(read.positioning[1], -1.5f);
    EXPECT_EQ(read.phDeltaUpper[1], -3);
    EXPECT_EQ(read.states[3], char(0xFF));
    EXPECT_EQ(read.wanted, 0x80010001u);
    EXPECT_EQ(read.procListId, -5);

    // The storage procedure turns every number into the machine's order and
    // leaves the texts and state bytes alone; the same swap brings the record
    // back.
    uint8_t swapped[SElemRecord::kSize];
    // Storage converts in place, so it works on a copy and bytes stays as the reference for both
    // directions.
    std::memcpy(swapped, bytes, sizeof bytes);
    int32_t error = 0;
    ASSERT_TRUE(SElemRecord::Storage(5, swapped, sizeof swapped, error));
    int32_t word = 0;
    for (size_t at : {120u, 136u, 236u, 272u, 276u, 312u, 348u, 384u, 400u, 404u, 452u, 460u, 464u, 468u}) {
        // Copying into an int32_t reads the four bytes in the machine's own order, which must now
        // equal the value At32 finds in the unconverted record.
        std::memcpy(&word, swapped + at, 4);
        EXPECT_EQ(uint32_t(word), At32(bytes, at)) << at;
    }
    // The three texts take 32 bytes each from offset 24, so they end at 120, where the first
    // number checked above begins.
    EXPECT_EQ(std::memcmp(swapped + 24, bytes + 24, 96), 0) << "name, class and group";
    EXPECT_EQ(std::memcmp(swapped + 456, bytes + 456, 4), 0) << "states";
    EXPECT_EQ(std::memcmp(swapped + 172, bytes + 172, 64), 0) << "file";
    ASSERT_TRUE(SElemRecord::Storage(6, swapped, sizeof swapped, error));
    EXPECT_EQ(std::memcmp(swapped, bytes, sizeof bytes), 0);
}

TEST(ElemRecord, MalformedRecordsAreRefusedBeforeAnythingIsSwapped)
{
    // The spare byte gives the "one byte long" case real memory behind the size it reports.
    uint8_t good[SElemRecord::kSize + 1];
    // Write takes a reference to an array of exactly kSize bytes, hence the cast from the larger
    // buffer.
    SElemRecord::Write(Sample(), reinterpret_cast<uint8_t(&)[SElemRecord::kSize]>(good));
    struct Case {
        const char* what;
        uint32_t size;
        size_t patchAt;
        uint32_t patch;
    };
    const Case cases[] = {
        {"one byte short", SElemRecord::kSize - 1, 0, 0},
        {"one byte long", SElemRecord::kSize + 1, 0, 0},
        {"signature", SElemRecord::kSize, 0, FourCC("elen")},
        {"version", SElemRecord::kSize, 4, FourCC("0101")},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t bytes[SElemRecord::kSize + 1];
        std::memcpy(bytes, good, sizeof bytes);
        // Both values zero means that the record is left intact and just the size is wrong. The
        // signature case patches offset 0, so testing patchAt alone would skip it.
        if (c.patchAt || c.patch)
            Put32(bytes, c.patchAt, c.patch);
        uint8_t before[sizeof bytes];
        std::memcpy(before, bytes, sizeof bytes);
        SElemRecord read;
        EXPECT_EQ(SElemRecord::Read(bytes, c.size, read), kErrInvalidFormat) << c.what;
        int32_t error = 0;
        EXPECT_FALSE(SElemRecord::Storage(5, bytes, c.size, error)) << c.what;
        EXPECT_EQ(error, kErrInvalidFormat) << c.what;
        // Comparing with the snapshot proves that the checks come before the first swap; a record
        // refused halfway would be left in mixed byte order.
        EXPECT_EQ(std::memcmp(bytes, before, sizeof bytes), 0) << c.what;
    }
    SElemRecord read;
    // A null pointer is refused even though the size is right.
    EXPECT_EQ(SElemRecord::Read(nullptr, SElemRecord::kSize, read), kErrInvalidFormat);
}

TEST(ElemRecord, UnterminatedTextFieldsStayInsideTheirFields)
{
    uint8_t bytes[SElemRecord::kSize];
    SElemRecord::Write(Sample(), bytes);
    std::memset(bytes + 24, 'n',
                32);                   // name without terminator, running into the class
    std::memset(bytes + 172, 'f', 64); // children's file of 64 characters
    SElemRecord read;
    ASSERT_EQ(SElemRecord::Read(bytes, sizeof bytes, read), kNoErr);
    // The field has room for 32 characters, but the last place goes to the terminator, so 31 are
    // kept and the class behind it is still read correctly.
    EXPECT_EQ(std::string(read.name), std::string(31, 'n'));
    EXPECT_STREQ(read.cls, "button");
    // A file text that fills all 64 bytes is cut to 63 characters and reported through the flag,
    // while Read itself still succeeds.
    EXPECT_TRUE(read.fileTooLong);
    EXPECT_EQ(std::string(read.file), std::string(63, 'f'));
}

// ---- Element sets
// ------------------------------------------------------------------------

TEST(ElemSetRecord, RoundTripsItsMembers)
{
    SElemSetRecord set;
    // The arguments are type, identity, name, priority, user data and flags, as the checks on the
    // members read back show.
    set.members = {SetMember("elem", 5, "a", 20, -7, 0), SetMember("txel", -1, "b", 1, 2, 1)};
    std::vector<uint8_t> bytes = SElemSetRecord::Write(set);
    // A set is a head of 76 bytes followed by 80 bytes for each member, so two members make 236.
    ASSERT_EQ(bytes.size(), 76u + 160u);
    SElemSetRecord read;
    ASSERT_EQ(SElemSetRecord::Read(bytes.data(), uint32_t(bytes.size()), read), kNoErr);
    ASSERT_EQ(read.members.size(), 2u);
    EXPECT_STREQ(read.members[1].type, "txel");
    EXPECT_EQ(read.members[1].identity, -1);
    EXPECT_STREQ(read.members[0].name, "a");
    EXPECT_EQ(read.members[0].priority, 20);
    EXPECT_EQ(read.members[0].userData, -7);
    EXPECT_EQ(read.members[1].flags, 1u);

    // A type of 16 characters without terminator keeps them all; only 15 are
    // compared.
    std::memset(bytes.data() + 76, 'x', 16);
    ASSERT_EQ(SElemSetRecord::Read(bytes.data(), uint32_t(bytes.size()), read), kNoErr);
    EXPECT_EQ(std::string(read.members[0].type), std::string(16, 'x'));
    EXPECT_TRUE(ElRegTypeMatches(read.members[0].type, std::string(15, 'x').c_str()));

    // Starting from a value other than kNoErr shows that Storage writes the error on success too.
    int32_t error = 9;
    ASSERT_TRUE(SElemSetRecord::Storage(5, bytes.data(), uint32_t(bytes.size()), error));
    EXPECT_EQ(error, kNoErr);
    int32_t word = 0;
    // The member count is the last number of the head, at offset 72.
    std::memcpy(&word, bytes.data() + 72, 4);
    EXPECT_EQ(word, 2);
    // Skips the head, the first member and the 16-byte type of the second, which leads to offset
    // 172 and the second member's identity.
    std::memcpy(&word, bytes.data() + 76 + 80 + 16, 4);
    EXPECT_EQ(word, -1);
    // Unlike a single element's record, a set has no conversion back to the stored order, so
    // operation 6 is refused.
    EXPECT_FALSE(SElemSetRecord::Storage(6, bytes.data(), uint32_t(bytes.size()), error)) << "never written";
}

TEST(ElemSetRecord, LengthMustMatchTheCountExactly)
{
    SElemSetRecord set;
    set.members = {SetMember("elem", 5, "a", 0, 0, 0)};
    const std::vector<uint8_t> good = SElemSetRecord::Write(set);
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t count;
        uint32_t version;
    };
    // A single member needs exactly 76 + 80 = 156 bytes; each case departs from that in one
    // respect, apart from the last, whose count is 0 as well. In the wrapping case 80 x 2^28 is a
    // multiple of 2^32 and vanishes, so a 32-bit product would accept a huge count.
    const Case cases[] = {
        {"one byte more", 157, 1, FourCC("0100")},
        {"one byte less", 155, 1, FourCC("0100")},
        {"count too high", 156, 2, FourCC("0100")},
        // 76 + 80 x (2^28 + 1) is 156 in 32-bit arithmetic.
        {"count that wraps", 156, (1u << 28) + 1, FourCC("0100")},
        {"count all ones", 156, 0xFFFFFFFFu, FourCC("0100")},
        {"other version", 156, 1, FourCC("0200")},
        {"shorter than the head", 75, 0, FourCC("0100")},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Grows the buffer to the 157 bytes that one case reports. It is never shortened: the
        // smaller sizes are merely claimed to Read and Storage.
        bytes.resize(std::max<size_t>(bytes.size(), c.size));
        Put32(bytes.data(), 4, c.version);
        Put32(bytes.data(), 72, c.count);
        const std::vector<uint8_t> before = bytes;
        SElemSetRecord read;
        EXPECT_EQ(SElemSetRecord::Read(bytes.data(), c.size, read), kErrInvalidFormat) << c.what;
        // A refused set must not leave members behind in the caller's record.
        EXPECT_TRUE(read.members.empty()) << c.what;
        int32_t error = 0;
        EXPECT_FALSE(SElemSetRecord::Storage(5, bytes.data(), c.size, error)) << c.what;
        EXPECT_EQ(error, kErrInvalidFormat) << c.what;
        EXPECT_EQ(bytes, before) << c.what;
    }
    set.members.clear();
    const std::vector<uint8_t> empty = SElemSetRecord::Write(set);
    SElemSetRecord read;
    // A head alone with a count of 0 is a valid set, not a malformed one.
    EXPECT_EQ(SElemSetRecord::Read(empty.data(), uint32_t(empty.size()), read), kNoErr) << "no members";
}

// ---- The registry table
// -------------------------------------------------------------------

namespace {

std::vector<intptr_t> gCalls;

// Answers 0 so that the offer moves on to the next entry, and counts its calls in the data it is
// handed, which shows whether that data belongs to the entry.
int32_t Declines(intptr_t identity, const CCFEntryParms*, CCFEntryData* data)
{
    gCalls.push_back(identity);
    data->SetData0(data->Data0() + 1);
    return 0;
}

int32_t Accepts(intptr_t identity, const CCFEntryParms*, CCFEntryData*)
{
    gCalls.push_back(identity);
    return 1;
}

} // namespace

TEST(ElRegistry, HoldsSixtyFourKindsInRegistrationOrder)
{
    CElRegistry registry;
    gCalls.clear();
    EXPECT_EQ(registry.Execute(nullptr), 0) << "empty";
    EXPECT_TRUE(gCalls.empty());

    // Fills all 64 places, with one accepting procedure at identity 3 and declining ones before
    // and after it.
    for (intptr_t id = 1; id <= 64; ++id)
        ASSERT_TRUE(registry.SubscribeToERCF(id, id == 3 ? &Accepts : &Declines)) << id;
    EXPECT_FALSE(registry.SubscribeToERCF(65, &Declines)) << "the 65th";
    EXPECT_FALSE(registry.IsERCFSubscriber(65));
    EXPECT_EQ(registry.Execute(nullptr), 1);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1, 2, 3})) << "the first acceptance ends the offer";
    EXPECT_EQ(registry.Entry(0).Data().Data0(), 1) << "a procedure keeps state in its entry";
    // No scan may still be counted as running once Execute has returned, even when an acceptance
    // ended it early.
    EXPECT_EQ(registry.ScanCount(), 0u);

    // A second registration of one identity is a second entry; withdrawing
    // removes the first.
    ASSERT_TRUE(registry.RemoveFromERCF(64));
    ASSERT_TRUE(registry.SubscribeToERCF(2, &Declines));
    ASSERT_TRUE(registry.RemoveFromERCF(2));
    EXPECT_TRUE(registry.IsERCFSubscriber(2));
    EXPECT_EQ(registry.Used(), 63u);
    EXPECT_EQ(registry.Entry(1).Identity(), 3) << "later entries moved down";
    // The entries are now 1, 3 to 63 and the later 2. That makes 63, with the remaining 2 last at
    // index 62.
    EXPECT_EQ(registry.Entry(62).Identity(), 2);
    ASSERT_TRUE(registry.RemoveFromERCF(2));
    EXPECT_FALSE(registry.IsERCFSubscriber(2));
    // Both entries for identity 2 are gone, so a further removal reports failure.
    EXPECT_FALSE(registry.RemoveFromERCF(2));
}

TEST(ElRegistry, RegistrarsWithdrawWhatTheyRegistered)
{
    const intptr_t id = 0x5EED;
    {
        CElRegistrar first(id, &Declines);
        EXPECT_TRUE(CElRegistry::ercf.IsERCFSubscriber(id));
        // Copying hands the registration over: the source drops to identity 0, so when both leave
        // the scope the entry is withdrawn a single time.
        CElRegistrar taken(first);
        EXPECT_EQ(first.Identity(), 0);
        EXPECT_EQ(taken.Identity(), id);
    }
    EXPECT_FALSE(CElRegistry::ercf.IsERCFSubscriber(id)) << "withdrawn once, by the registrar that held it";
    EXPECT_TRUE(CElRegistry::ercf.IsERCFSubscriber(reinterpret_cast<intptr_t>(kCElementResType)))
        << "plain elements register while the library loads";
}

TEST(ElRegistry, TypeTextsMatchWholeUpToFifteenCharacters)
{
    struct Case {
        const char* requested;
        bool matches;
    };
    // Neither a longer text, a prefix, another letter case nor an empty text matches, so the
    // comparison covers the whole type and is case sensitive.
    for (const Case& c :
         {Case{"elem", true}, Case{"elemX", false}, Case{"ele", false}, Case{"Elem", false}, Case{"", false}}) {
        EXPECT_EQ(ElRegTypeMatches(c.requested, "elem"), c.matches) << c.requested;
    }
    EXPECT_FALSE(ElRegTypeMatches(nullptr, "elem"));
}
