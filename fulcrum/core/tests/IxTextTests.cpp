/*
 * Checks how CIxText opens a list block, finds and selects texts, changes them and has them
 * written back. Blocks come from the fixture's Stored, which makes a subscriber for given bytes,
 * or from memory. After a 24-byte header, with the encoding in byte 22 and the platforms in byte
 * 23, each entry is a 2-byte length, its text area and one or two zero bytes that make it even.
 * CIxText::StorageP turns lengths and 16-bit texts from big-endian to host order after reading and
 * back before writing.
 */
#include "fulcrum/core/IxText.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/StoredBlockFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class IxTextTest : public StoredBlockFixture {
protected:
    // Hides the base's Stored to pass StorageP along; without it the lengths would stay in stored
    // byte order.
    CSubscriber* Stored(const std::string& bytes) { return StoredBlockFixture::Stored(bytes, &CIxText::StorageP); }
    std::unique_ptr<CIxText> Open(const SListBytes& list, uint32_t index = CIxText::kNone)
    {
        // Opening does not fail by itself: a test has to look at Result() before it uses the list.
        return std::make_unique<CIxText>(Stored(list.bytes), index);
    }
};

} // namespace

TEST_F(IxTextTest, OpeningChecksSizesAndVariantCounts)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
        uint32_t entries;
    };
    const std::string header = SListBytes().bytes;
    // The platforms byte is one less than the number of variants, and Entries counts those of one
    // variant: 4 entries with the byte at 1 give 4 / 2 = 2. Three entries cannot be shared out
    // between two variants, hence kErrNotEnoughEntries. In the last case a length of 9 is followed
    // by only two bytes, so that entry is left out and the list still opens.
    const Case cases[] = {
        {"header only", header, kNoErr, 0},
        {"one byte after the header", header + "x", kErrInvalidFormat, 0},
        {"two bytes after the header", header + "xy", kErrInvalidFormat, 0},
        {"under a header", header.substr(0, 20), kErrInvalidFormat, 0},
        {"wrong signature", "ixco" + header.substr(4), kErrInvalidFormat, 0},
        {"wrong version", "ixtx0200" + header.substr(8), kErrInvalidFormat, 0},
        {"two variants of two", SListBytes(0, 1).Entry("A").Entry("B").Entry("C").Entry("D").bytes, kNoErr, 2},
        {"two variants of three entries", SListBytes(0, 1).Entry("A").Entry("B").Entry("C").bytes,
         kErrNotEnoughEntries, 1},
        {"three variants of one", SListBytes(0, 2).Entry("A").Entry("B").Entry("C").bytes, kNoErr, 1},
        {"a last entry past the end is not counted", SListBytes().Entry("ab").bytes + std::string("\0\x09xy", 4), kNoErr, 1},
    };
    for (const Case& c : cases) {
        CIxText list(Stored(c.bytes), CIxText::kNone);
        EXPECT_EQ(list.Result(), c.result) << c.what;
        // The entry count is compared only for lists that opened.
        if (c.result == kNoErr) {
            EXPECT_EQ(list.Entries(), c.entries) << c.what;
        }
    }
}

TEST_F(IxTextTest, TextsAreFoundByNumberInThisPlatformsVariant)
{
    // Entries are found by walking the lengths: "abc" takes 6 bytes and "defg" 8, so the third
    // starts at 24 + 6 + 8 = 38. Its area is 5 bytes, but the text ends at the first zero.
    auto single = Open(SListBytes().Entry("abc").Entry("defg").Entry(std::string("hi\0\0\0", 5)), 1);
    ASSERT_EQ(single->Result(), kNoErr);
    EXPECT_EQ(single->Entries(), 3u);
    EXPECT_STREQ(single->Text(), "defg");
    EXPECT_STREQ(single->Text(0), "abc") << "an odd area takes 2 + 3 + 1 bytes";
    EXPECT_STREQ(single->Text(2), "hi") << "an even area takes 2 + 4 + 2 bytes; a text may be shorter";
    EXPECT_STREQ(single->Text(3), CIxText::kInvalidText);

    auto variants = Open(SListBytes(0, 1).Entry("A").Entry("B").Entry("C").Entry("D"));
    ASSERT_EQ(variants->Result(), kNoErr);
    EXPECT_EQ(variants->Platforms(), 1);
    // This platform uses the second variant, so number 0 is the third stored entry and number 1
    // the fourth.
    EXPECT_STREQ(variants->Text(0), "C");
    EXPECT_STREQ(variants->Text(1), "D");
    EXPECT_STREQ(variants->Text(2), CIxText::kInvalidText) << "no number reaches past its own variant";
    EXPECT_STREQ(variants->Text(), CIxText::kInvalidText) << "nothing selected";
}

TEST_F(IxTextTest, SelectingAMissingTextKeepsTheCurrentOne)
{
    auto list = Open(SListBytes().Entry("a").Entry("b").Entry("c"), 1);
    ASSERT_EQ(list->Result(), kNoErr);
    EXPECT_EQ(list->SetIndex(5), kErrNotFound);
    EXPECT_EQ(list->Index(), 1u);
    EXPECT_STREQ(list->Text(), "b");
    EXPECT_STREQ(list->Text(5), CIxText::kInvalidText);
    // kNone is accepted as a selection and means that no text is selected.
    EXPECT_EQ(list->SetIndex(CIxText::kNone), kNoErr);
    EXPECT_EQ(list->Index(), CIxText::kNone);

    // The same empty list opens without a selection but not with entry 0 selected.
    auto empty = Open(SListBytes(), 0);
    EXPECT_EQ(empty->Result(), kErrNotFound) << "the result of selecting is the result of opening";
    auto header = Open(SListBytes());
    ASSERT_EQ(header->Result(), kNoErr);
    EXPECT_EQ(header->Entries(), 0u);
    EXPECT_EQ(header->SetIndex(0), kErrNotFound);
}

// Texts are handed out as pointers into the block: one that does not end inside its entry
// would be read past the entry, and at the end of the block past the block.
TEST_F(IxTextTest, UnterminatedTextsAreDamagedNotReadOn)
{
    std::string noTerminator = SListBytes().Entry("ok").Entry("abc").bytes;
    // An area of odd length has a single zero byte behind it, which here is also the last byte of
    // the block.
    noTerminator.back() = 'X'; // the 0 byte after "abc"
    auto damaged = std::make_unique<CIxText>(Stored(noTerminator), CIxText::kNone);
    // The damage does not stop the list from opening. Each text is checked when it is asked for,
    // so "ok" stays usable.
    ASSERT_EQ(damaged->Result(), kNoErr);
    EXPECT_EQ(damaged->Entries(), 2u);
    EXPECT_STREQ(damaged->Text(0), "ok");
    EXPECT_STREQ(damaged->Text(1), CIxText::kInvalidText);
    // Tells a damaged text from a missing one, which would be kErrNotFound.
    EXPECT_EQ(damaged->SetIndex(1), kErrInvalidFormat);

    std::string wide = SListBytes(CIntlSupport::kUTF16).Wide(u"ab").bytes;
    // One changed byte is enough: the unit is then no longer 0, and the text has no end inside its
    // entry.
    wide[wide.size() - 1] = 'Z'; // the 0 unit after the area
    auto wideList = std::make_unique<CIxText>(Stored(wide), CIxText::kNone);
    ASSERT_EQ(wideList->Result(), kNoErr);
    EXPECT_STREQ(wideList->Text(0), CIxText::kInvalidText);
}

TEST_F(IxTextTest, SixteenBitListsAreHostOrderInMemoryAndBigEndianWhenWritten)
{
    // The middle text is empty: its area is 0 bytes long and only the length and the zero unit are
    // stored.
    const SListBytes stored = SListBytes(CIntlSupport::kUTF16).Wide(u"H\u00e9llo").Wide(u"").Wide(u"\u4e2d");
    auto list = Open(stored);
    ASSERT_EQ(list->Result(), kNoErr);
    EXPECT_TRUE(list->IsWide());
    EXPECT_EQ(list->Entries(), 3u);
    EXPECT_EQ(WideText(list->Text(0)), u"H\u00e9llo");
    EXPECT_EQ(WideText(list->Text(1)), u"");
    EXPECT_EQ(WideText(list->Text(2)), u"\u4e2d");

    CSubscriber* block = list->Subscriber();
    ASSERT_TRUE(block->Hold());
    // Releasing this way makes the block write itself. The swap for writing happens in the block's
    // own memory, so it must be undone afterwards, which the last check proves.
    EXPECT_TRUE(block->Release(true, true));
    EXPECT_EQ(LastStored(), stored.bytes) << "written back entry by entry, big-endian";
    EXPECT_EQ(WideText(list->Text(0)), u"H\u00e9llo") << "and host order again after writing";
}

TEST_F(IxTextTest, SwappingStaysInsideEntriesWithoutTerminators)
{
    // The first entry's text has no 0 unit: swapping must stop at its entry, leaving the next
    // entry's length to be swapped once, as a length.
    std::string bytes = SListBytes(CIntlSupport::kUTF16).Wide(u"ab").Wide(u"cd").bytes;
    // Offset 24 + 2 + 4 is the zero unit behind the first area: header, length and the 4 bytes of
    // "ab".
    bytes[24 + 2 + 4] = 'x';
    bytes[24 + 2 + 5] = 'y';
    std::string original = bytes;
    CSpoolMem block(uint32_t(bytes.size()), nullptr);
    ASSERT_TRUE(block.Hold());
    std::memcpy(block.Get(), bytes.data(), bytes.size());
    // The bytes were copied in by hand, so the step that would follow reading is called directly.
    ASSERT_TRUE(CIxText::StorageP(&block, CSpoolMem::kSmReadEpilogue, &block));
    uint16_t secondLength;
    // The first entry takes 2 + 4 + 2 = 8 bytes, so the second length is at 24 + 8. Swapped twice,
    // once as text and once as a length, it would read 1024 instead of 4 on a little-endian host.
    std::memcpy(&secondLength, block.Get() + 24 + 8, 2);
    EXPECT_EQ(secondLength, 4u);
    ASSERT_TRUE(CIxText::StorageP(&block, CSpoolMem::kSmWritePrologue, &block));
    EXPECT_EQ(std::string(block.Get(), block.Size()), original);

    // A length that runs past the block swaps only what lies inside it.
    std::string cut = bytes.substr(0, 24 + 2 + 3);
    CSpoolMem shortBlock(uint32_t(cut.size()), nullptr);
    ASSERT_TRUE(shortBlock.Hold());
    std::memcpy(shortBlock.Get(), cut.data(), cut.size());
    EXPECT_TRUE(CIxText::StorageP(&shortBlock, CSpoolMem::kSmReadEpilogue, &shortBlock));
    EXPECT_TRUE(block.Release(false, false));
    EXPECT_TRUE(shortBlock.Release(false, false));
}

TEST_F(IxTextTest, LongerTextsGrowTheirEntryAndMoveTheRest)
{
    auto list = Open(SListBytes().Entry("a").Entry("bb").Entry("ccc"), 2);
    ASSERT_EQ(list->Result(), kNoErr);
    CSubscriber* block = list->Subscriber();
    const uint32_t before = block->Size();

    // A shorter text keeps the old area, so nothing behind it has to move.
    EXPECT_EQ(list->SetText(1, "x"), kNoErr) << "fits in place";
    EXPECT_EQ(block->Size(), before);
    EXPECT_STREQ(list->Text(1), "x");

    EXPECT_EQ(list->SetText(0, "a much longer text"), kNoErr);
    // Area 1 (4 bytes) becomes 18 + 2 = 20 (24 bytes).
    EXPECT_EQ(block->Size(), before + 20);
    EXPECT_STREQ(list->Text(0), "a much longer text");
    EXPECT_STREQ(list->Text(1), "x");
    EXPECT_STREQ(list->Text(2), "ccc");
    // Entry 2 now lies 20 bytes further on. The list has to find its selected text again, and a
    // pointer that Text gave before the change no longer points to it.
    EXPECT_STREQ(list->Text(), "ccc") << "the current text moved with its entry";
    // Without a number SetText changes the selected text, here entry 2.
    EXPECT_EQ(list->SetText("z"), kNoErr);
    EXPECT_STREQ(list->Text(2), "z");
    // A number past the end is kErrNotFound, while kNone is no number at all and so
    // kErrInvalidParameter.
    EXPECT_EQ(list->SetText(7, "q"), kErrNotFound);
    EXPECT_EQ(list->SetText(CIxText::kNone, "q"), kErrInvalidParameter);

    // Written out and read back, the grown list is still a valid list.
    ASSERT_TRUE(block->Hold());
    EXPECT_TRUE(block->Release(true, true));
    auto again = std::make_unique<CIxText>(Stored(LastStored()), CIxText::kNone);
    ASSERT_EQ(again->Result(), kNoErr);
    EXPECT_EQ(again->Entries(), 3u);
    EXPECT_STREQ(again->Text(0), "a much longer text");
    EXPECT_STREQ(again->Text(2), "z");
}

TEST_F(IxTextTest, SixteenBitTextsGrowToTheirOwnSize)
{
    auto list = Open(SListBytes(CIntlSupport::kUTF16).Wide(u"ab").Wide(u"cd"));
    ASSERT_EQ(list->Result(), kNoErr);
    const uint32_t before = list->Subscriber()->Size();
    const std::u16string longer = u"abcdef";
    // The length has to be counted in units up to the zero unit: 6 units make 12 bytes. Counted as
    // a char string, the text would end at the zero half of its first letter.
    ASSERT_EQ(list->SetText(0, reinterpret_cast<const char*>(longer.c_str())), kNoErr);
    EXPECT_EQ(list->Subscriber()->Size(), before + 8) << "area 4 becomes 12";
    EXPECT_EQ(WideText(list->Text(0)), longer);
    EXPECT_EQ(WideText(list->Text(1)), u"cd");
}

TEST_F(IxTextTest, HoldersCountWhileTheyHold)
{
    auto list = Open(SListBytes().Entry("a"));
    {
        CIxTxHolder holder(list.get(), true);
        EXPECT_EQ(holder.Result(), kNoErr);
        EXPECT_EQ(list->HoldCount(), 1);
        // The copy takes a hold of its own, since both destructors will give one back. A holder
        // made with false takes none, so the count stays at 2.
        CIxTxHolder copy(holder);
        EXPECT_EQ(list->HoldCount(), 2);
        EXPECT_EQ(list->Subscriber()->HoldCount(), 2u);
        CIxTxHolder none(list.get(), false);
        EXPECT_EQ(none.Result(), kNoErr);
        EXPECT_EQ(list->Subscriber()->HoldCount(), 2u);
    }
    EXPECT_EQ(list->HoldCount(), 0);
    EXPECT_FALSE(list->Subscriber()->IsHeld());

    // A block that cannot be read answers its own result.
    auto bad = std::make_unique<CIxText>(Stored("ixtx0100" + std::string(20, '\0')), CIxText::kNone);
    // Drops the copy in memory, so that the next hold has to read the file and meets the failure
    // set below.
    ASSERT_TRUE(bad->Subscriber()->Purge());
    file_->failReads = kErrDamagedMedia;
    CIxTxHolder failed(bad.get(), true);
    EXPECT_EQ(failed.Result(), kErrDamagedMedia);
    // A hold that failed is not counted, so there is none for the holder to give back.
    EXPECT_EQ(bad->HoldCount(), 0);
}

TEST_F(IxTextTest, ListsMadeInMemoryHoldTheirTexts)
{
    // A null text becomes an empty entry instead of being skipped, so "three" keeps number 2.
    const char* texts[] = {"one", nullptr, "three"};
    CIxText list(texts, 3);
    ASSERT_EQ(list.Result(), kNoErr);
    EXPECT_TRUE(list.IsValid());
    EXPECT_EQ(list.Entries(), 3u);
    EXPECT_EQ(list.Index(), CIxText::kNone);
    EXPECT_STREQ(list.Text(1), "");
    EXPECT_STREQ(list.Text(2), "three");
    CIxText selected(texts, 3, 2);
    EXPECT_STREQ(selected.Text(), "three");
    // The three texts are 0 to 2, so 3 is the first number that does not exist.
    CIxText missing(texts, 3, 3);
    EXPECT_EQ(missing.Result(), kErrNotFound);
}
