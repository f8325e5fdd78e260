/*
 * Pins down how reference-counted strings are shared and replaced, along with several small
 * helpers. The string tests work through holder pointers: assigning one holder to another shares
 * the object and raises its count, new text moves one holder to a different object, and Release
 * gives up a share. The other tests cover scoped deletion, remembering valid objects, zero
 * filling, noise and file deletion.
 */
#include "quarn/terrain/SharedServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Random.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

class SharedStringTest : public PooledTest {};

TEST_F(SharedStringTest, ConstructionForms)
{
    // A requested length of 0 still gives size 1, while a default-constructed string has size 0.
    CSharedString sized(0);
    EXPECT_EQ(sized.Size(), 1);
    EXPECT_STREQ(sized.Text(), "");
    EXPECT_NE(sized.SecondBuffer(), nullptr);
    CSharedString empty;
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Count(), 1);
    CSharedString copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.Size(), 0);
    CSharedString* s = nullptr;
    AssignSharedText("abc", s);
    CSharedString copy(*s);
    EXPECT_STREQ(copy.Text(), "abc");
    // Copy construction duplicates the text and starts its own count, unlike AssignSharedString,
    // which shares the object.
    EXPECT_NE(copy.Text(), s->Text());
    EXPECT_EQ(copy.Count(), 1);
    s->Release();
}

TEST_F(SharedStringTest, HoldersShareAndReassignSafely)
{
    CSharedString* a = nullptr;
    CSharedString* b = nullptr;
    AssignSharedText("terrain", a);
    ASSERT_NE(a, nullptr);
    AssignSharedString(b, a);
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->Count(), 2);
    // Self-assignment and assigning the held string's own text change nothing.
    AssignSharedString(a, a);
    AssignSharedText(a->Text(), a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Count(), 2);
    // New text for one holder leaves the other's.
    AssignSharedText("sky", a);
    EXPECT_STREQ(a->Text(), "sky");
    EXPECT_STREQ(b->Text(), "terrain");
    // Moving a to new text gave up its share of "terrain", so the count falls from 2 to 1.
    EXPECT_EQ(b->Count(), 1);
    // A null text gives an empty string.
    AssignSharedText(nullptr, b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Size(), 0);
    EXPECT_STREQ(b->Text(), "");

    CSharedString* sources[2] = {a, b};
    CSharedString* targets[3] = {nullptr, nullptr, nullptr};
    // The result points just past the last target written, here two entries on.
    EXPECT_EQ(AssignSharedStrings(targets, sources, sources + 2), targets + 2);
    EXPECT_EQ(targets[1], b);
    EXPECT_EQ(a->Count(), 2);
    // One release per reference: a and targets[0] are the same object with count 2, as are b and
    // targets[1].
    for (CSharedString* s : {a, b, targets[0], targets[1]})
        s->Release();
}

TEST_F(SharedStringTest, FormattingIsBounded)
{
    CSharedString* s = nullptr;
    FormatSharedString(s, "%s-%d", "side", 512);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->Text(), "side-512");
    FormatSharedString(s, nullptr);
    EXPECT_STREQ(s->Text(), "side-512");
    const std::string longText(5000, 'x');
    FormatSharedString(s, "%s", longText.c_str());
    // The 5000 characters are cut to 1023, which with the terminator makes 1024 bytes.
    EXPECT_EQ(std::strlen(s->Text()), 1023u);
    s->Release();
}

struct SGuarded {
    static int deleted;
    virtual ~SGuarded() { ++deleted; }
    bool valid = true;
    bool IsValid() const { return valid; }
};
int SGuarded::deleted = 0;

TEST(SmallServicesTest, ScopedDeleteRememberAndRecords)
{
    SGuarded::deleted = 0;
    SGuarded* owned = new SGuarded();
    {
        CScopedDelete<SGuarded> guard(owned);
    }
    // The guard works on the caller's pointer itself, so leaving the scope also nulls it.
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(SGuarded::deleted, 1);
    owned = new SGuarded();
    {
        CScopedDelete<SGuarded> guard(owned);
        // Once disarmed, the guard leaves object and pointer alone, so the test deletes the object
        // itself below.
        guard.Disarm();
    }
    EXPECT_NE(owned, nullptr);

    SGuarded* remembered = nullptr;
    RememberValidObject<SGuarded>(nullptr, remembered);
    EXPECT_EQ(remembered, nullptr);
    owned->valid = false;
    RememberValidObject(owned, remembered);
    EXPECT_EQ(remembered, nullptr);
    owned->valid = true;
    RememberValidObject(owned, remembered);
    EXPECT_EQ(remembered, owned);
    delete owned;

    // Four bytes more than are cleared, so that a write past byte 43 would show.
    unsigned char record[48];
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(ZeroFill44Bytes(record), record);
    EXPECT_EQ(record[43], 0);
    EXPECT_EQ(record[44], 0xAB);

    // Only the first components agree, so equal results show that the other two are ignored.
    const float a[3] = {0.3f, 1.0f, 2.0f};
    const float b[3] = {0.3f, -7.0f, 9.0f};
    EXPECT_EQ(SignedNoise1D(a), SignedNoise1D(b));
    EXPECT_FLOAT_EQ(SignedNoise1D(a), float(2.0 * CRandom::noise_(double(0.3f)) - 1.0));
}

TEST(SmallServicesTest, DeleteFileSpec)
{
    char path[] = "/tmp/quarn_delete_spec_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FSSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", path);
    EXPECT_EQ(DeleteFileSpec(spec), 0);
    // The file is already gone, so the second call must report failure.
    EXPECT_EQ(DeleteFileSpec(spec), -36);
}

} // namespace
