/*
 * Exercises deep copying of sky records, of record tables and of the clipboard table, mainly to
 * show that two records never end up holding the same pixel grid. Most tests number the pixels of
 * their sources with Fill, copy them, then compare grid pointers as well as contents. The pixel
 * allocator and the clipboard are shared state: a test that replaces the allocator puts it back,
 * and the clipboard test builds each state it needs before checking it.
 */
#include "quarn/sky/SkyRecord.h"

#include <gtest/gtest.h>

namespace {

// A record of w x h pixels numbered from first.
void Fill(SSkyRecord& r, int32_t w, int32_t h, uint32_t first, double value)
{
    // Has to come before the pointer is overwritten below, or a grid the record already had would
    // be lost.
    r.FreePixels();
    r.width = w;
    r.height = h;
    r.pixels = new uint32_t[size_t(w) * size_t(h)];
    for (int32_t i = 0; i < w * h; ++i)
        r.pixels[i] = first + uint32_t(i);
    r.values[0] = value;
    r.code = 0x736B7931;
}

uint32_t* FailingAllocator(uint64_t) { return nullptr; }

} // namespace

TEST(SkyRecord, CopiesOwnTheirGrid)
{
    SSkyRecord a, b;
    Fill(a, 3, 2, 100, 1.5);
    Fill(b, 1, 1, 7, 0.0);
    // The target already has a 1 x 1 grid, so the assignment must replace a grid, not just fill an
    // empty record.
    b = a;
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_NE(b.pixels, a.pixels);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    // Last pixel of the 3 x 2 grid: 100 + 5.
    EXPECT_EQ(b.pixels[5], 105u);
    EXPECT_EQ(b.values[0], 1.5);
    EXPECT_EQ(b.code, a.code);

    uint32_t* grid = a.pixels;
    a = a;  // onto itself: nothing changes
    EXPECT_EQ(a.pixels, grid);
    EXPECT_EQ(a.pixels[0], 100u);

    SSkyRecord empty;
    b = empty;
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
}

TEST(SkyRecord, AGridThatCannotBeAllocatedLeavesTheTargetWithoutOneNeverSharingTheSources)
{
    SSkyRecord a, b;
    Fill(a, 4, 4, 1, 2.5);
    Fill(b, 2, 2, 50, 0.0);
    const SSkyRecord::CPixelAllocator saved = SSkyRecord::sAllocatePixels;
    SSkyRecord::sAllocatePixels = FailingAllocator;
    const bool copied = b.CopyFrom(a);
    // Put back before the checks, so that whatever they find, later tests allocate normally.
    SSkyRecord::sAllocatePixels = saved;
    EXPECT_FALSE(copied);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
    // Only the grid and its size are given up on failure; the plain values still arrive.
    EXPECT_EQ(b.values[0], 2.5);
    EXPECT_EQ(a.pixels[15], 16u);  // the source keeps its own
}

TEST(SkyRecord, TheClipboardTakesACopyOfATable)
{
    SSkyRecordTable& clip = SkyRecordClipboard();
    SSkyRecordTable table;
    ASSERT_TRUE(table.Allocate(2));
    table.count = 2;
    Fill(table.records[0], 2, 1, 10, 1.0);
    Fill(table.records[1], 1, 3, 20, 2.0);

    EXPECT_EQ(CopySkyRecordsToClipboard(&table), &clip);
    ASSERT_EQ(clip.count, 2);
    EXPECT_NE(clip.records[1].pixels, table.records[1].pixels);
    EXPECT_EQ(clip.records[1].pixels[2], 22u);
    EXPECT_EQ(clip.records[0].values[0], 1.0);

    // The clipboard copied onto itself stays as it is.
    EXPECT_EQ(CopySkyRecordsToClipboard(&clip), &clip);
    EXPECT_EQ(clip.count, 2);

    // A table of another count replaces the clipboard's records.
    SSkyRecordTable one;
    ASSERT_TRUE(one.Allocate(1));
    one.count = 1;
    Fill(one.records[0], 1, 1, 99, 3.0);
    CopySkyRecordsToClipboard(&one);
    ASSERT_EQ(clip.count, 1);
    EXPECT_EQ(clip.records[0].pixels[0], 99u);

    // Count 0, no records, or no table: the clipboard is emptied.
    SSkyRecordTable zero;
    for (const SSkyRecordTable* t : {static_cast<const SSkyRecordTable*>(&zero), static_cast<const SSkyRecordTable*>(nullptr)}) {
        // Refilled on each pass, so that the emptiness checked below can only come from the call
        // under test.
        CopySkyRecordsToClipboard(&one);
        ASSERT_EQ(clip.count, 1);
        CopySkyRecordsToClipboard(t);
        EXPECT_EQ(clip.count, 0);
        EXPECT_EQ(clip.records, nullptr);
    }
    SSkyRecordTable counted;
    counted.count = 3;  // a count without records
    CopySkyRecordsToClipboard(&one);
    CopySkyRecordsToClipboard(&counted);
    EXPECT_EQ(clip.count, 0);
}

TEST(SkyRecord, TableCopiesTakeTheCountTheFieldAndEveryRecord)
{
    SSkyRecordTable source, target;
    ASSERT_TRUE(source.Allocate(2));
    source.count = 2;
    source.field = 0xBEEF;
    Fill(source.records[1], 2, 2, 5, 4.0);
    // Starts larger than the source, so the copy has to shrink it from five records to two.
    ASSERT_TRUE(target.Allocate(5));
    target.count = 5;

    ASSERT_TRUE(CopySkyRecordTable(target, source));
    EXPECT_EQ(target.count, 2);
    EXPECT_EQ(target.field, 0xBEEF);
    EXPECT_EQ(target.records[1].pixels[3], 8u);
    EXPECT_NE(target.records[1].pixels, source.records[1].pixels);
    // Record 0 of the source was never filled, and its copy has no grid either.
    EXPECT_EQ(target.records[0].pixels, nullptr);
}
