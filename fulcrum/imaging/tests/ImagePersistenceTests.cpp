/*
 * Checks how an image's pixels and geometry pass through its slots in a data file: one slot holds
 * the pixels, the other an 80-byte record. A typical test fills an image, purges it so that the
 * bytes go out, inspects or replaces the data slot, and holds the image again, which reads it
 * back. A scratch system stores the block as it lies in memory. A resource system stores it coded
 * behind a 64-byte header, or raw in big-endian order when the coded block would have exactly the
 * raw size. Damaged slots and excessive records must be refused with an error code.
 */
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/imaging/ArleCodec.h"
#include "fulcrum/imaging/ImPersistency.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class ImagePersistenceTest : public ImageFixture {
protected:
    static void Fill(CImage& image, const std::vector<uint32_t>& pixels)
    {
        // The pixels are copied as one block from the start, so the vector has to include any
        // padding words at the row ends. The hold ends on return and does not outlast the fill
        // when a test purges the image next.
        CHolder holder(&image, true);
        std::memcpy(static_cast<void*>(image.Get()), pixels.data(), pixels.size() * 4);
    }
    // The pixels, or an empty vector when they cannot be held.
    static std::vector<uint32_t> Pixels(CImage& image)
    {
        CHolder holder(&image);
        if (!holder.IsValid())
            return {};
        std::vector<uint32_t> pixels(image.Size() / 4);
        std::memcpy(pixels.data(), image.Get(), image.Size());
        return pixels;
    }
    static std::string DataSlot(CImage& image)
    {
        CQuarnDataFile* file = image.SpoolF();
        const uint32_t slot = image.SpoolFRef().DataR();
        std::string bytes(file->EntrySize(slot), '\0');
        EXPECT_EQ(file->ReadEntry(slot, bytes.data()), 0);
        return bytes;
    }
    static void SetDataSlot(CImage& image, const std::string& bytes)
    {
        CQuarnDataFile* file = image.SpoolF();
        const uint32_t slot = image.SpoolFRef().DataR();
        // The slot is resized even for an empty string, which leaves it with no bytes; only the
        // write is skipped. The length has to be exact, because a block is read according to its
        // size.
        ASSERT_EQ(file->AllocateEntry(slot, uint32_t(bytes.size())), 0);
        if (!bytes.empty()) {
            ASSERT_EQ(file->WriteEntry(slot, const_cast<char*>(bytes.data())), 0);
        }
    }
    // Writes the pixels out and drops them; the next hold reads them back.
    static void Purge(CImage& image)
    {
        image.SetChanged(true);
        ASSERT_TRUE(image.Purge()) << image.SmResult();
    }
};

std::vector<uint32_t> Mixed(uint32_t count)
{
    std::vector<uint32_t> pixels(count);
    // Of each 50 pixels 30 are equal and 20 vary, so the coder meets both runs and literals. The
    // state also advances over the equal ones.
    uint32_t state = 7;
    for (uint32_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = (i % 50 < 30) ? 0xFF204060u : state;
    }
    return pixels;
}

std::string Arle(const char* tag, const std::string& planes)
{
    // The header is zero apart from the tag in its first four bytes, so the tag passed in needs at
    // least four characters.
    std::string block(64, '\0');
    std::memcpy(block.data(), tag, 4);
    return block + planes;
}

TEST_F(ImagePersistenceTest, OnePixelIsStoredAsASeventyTwoByteBlock)
{
    auto image = MakeImage(resources_.get(), 1, 1);
    Fill(*image, {0x80100520u});
    Purge(*image);
    const std::string slot = DataSlot(*image);
    ASSERT_EQ(slot.size(), 72u) << "coded, although larger than the 4 raw bytes";
    // Each plane is a literal of one byte, 0x81 and the value, so the block takes 64 + 4 x 2 = 72
    // bytes. Green and blue are stored as differences from red modulo 256: 0x05 - 0x10 = 0xF5 and
    // 0x20 - 0x10 = 0x10.
    EXPECT_EQ(slot, Arle("arle", std::string("\x81\x80\x81\x10\x81\xF5\x81\x10", 8)));
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>{0x80100520u});
}

TEST_F(ImagePersistenceTest, ImagesRoundTripThroughTheirSlotsInEitherKindOfSystem)
{
    for (CSpoolSys* env : {static_cast<CSpoolSys*>(scratch_.get()), static_cast<CSpoolSys*>(resources_.get())}) {
        for (uint32_t width : {1u, 7u, 64u}) {
            auto image = MakeImage(env, width, 9);
            const std::vector<uint32_t> pixels = Mixed(width * 9);
            Fill(*image, pixels);
            image->SetChanged(true);
            ASSERT_TRUE(image->Write()) << image->SmResult();
            EXPECT_EQ(Pixels(*image), pixels) << "a write leaves the pixels as they were";
            Purge(*image);
            EXPECT_EQ(Pixels(*image), pixels) << int(env->Identify()) << " " << width;
            const std::string slot = DataSlot(*image);
            if (env == scratch_.get()) {
                EXPECT_EQ(slot.size(), image->Size()) << "the block as it lies";
                EXPECT_EQ(std::memcmp(slot.data(), pixels.data(), slot.size()), 0);
            } else {
                EXPECT_EQ(slot.substr(0, 4), "arle");
                // The coded size depends on the pixels, so only its upper bound is checked: the
                // header plus the coder's worst case.
                EXPECT_LE(slot.size(), 64 + CImage::ARLEMaxBytes(width * 9));
            }
        }
    }
}

TEST_F(ImagePersistenceTest, ACodedBlockOfExactlyTheRawSizeIsStoredRawBigEndian)
{
    // Every plane: 20 equal bytes (a run, 2 bytes) and 30 distinct ones (literals of 27 and
    // 3, 32 bytes): 34 bytes for 50, so 64 + 4 x 34 is the 200 bytes of 50 pixels.
    std::vector<uint32_t> pixels(50);
    for (uint32_t i = 0; i < 50; ++i) {
        const uint32_t v = i < 20 ? 0 : i + 1;   // alpha, red, and both differences
        pixels[i] = (v << 24) | (v << 16) | (uint32_t(uint8_t(2 * v)) << 8) | uint8_t(2 * v);
    }
    std::vector<uint8_t> coded(CImage::ARLEMaxBytes(50));
    // Confirms the premise before an image is involved: without this tie between coded and raw
    // size the rest would test the ordinary coded path.
    ASSERT_EQ(ArleCodec::Encode(pixels.data(), 50, coded.data()), 136u);

    auto image = MakeImage(resources_.get(), 10, 5);
    Fill(*image, pixels);
    Purge(*image);
    const std::string slot = DataSlot(*image);
    // A slot exactly as long as the pixels is taken for raw, so a coded block of that length could
    // not be told apart. It is therefore stored raw, high byte first.
    ASSERT_EQ(slot.size(), 200u);
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(GetBig32(reinterpret_cast<const uint8_t*>(slot.data()) + 4 * i), pixels[i]) << i;
    EXPECT_EQ(Pixels(*image), pixels) << "read back by its size alone";
}

TEST_F(ImagePersistenceTest, StoredBlocksAreReadByTheirSizeAndTag)
{
    const std::string planes("\x82\x01\x02\x02\x03\x82\x04\x05\x82\x06\x07", 11);
    // alpha 1, 2; red 3, 3; green 4 + 3, 5 + 3; blue 6 + 3, 7 + 3
    const std::vector<uint32_t> decoded{0x01030709u, 0x0203080Au};
    struct SCase {
        const char* what;
        std::string slot;
        int32_t error;   // 0: the pixels are decoded
    };
    // The damaged blocks fail at different points. Nine plane bytes end right after the count of
    // blue's literal, the run of 3 exceeds the 2 pixels of the alpha plane, and 0x85 promises five
    // bytes where none follow.
    const SCase cases[] = {
        {"arle", Arle("arle", planes), 0},
        {"rle2", Arle("rle2", planes), 0},
        {"another tag", Arle("RLE2", planes), 2},
        {"shorter than a header", std::string(63, '\0'), 2},
        {"a header alone", Arle("arle", ""), 2},
        {"planes cut short", Arle("arle", planes.substr(0, 9)), 2},
        {"a run past its plane", Arle("arle", std::string("\x03\x01", 2) + planes.substr(3)), 2},
        {"a literal past the block", Arle("arle", planes.substr(0, 8) + "\x85"), 2},
    };
    for (const SCase& c : cases) {
        auto image = MakeImage(resources_.get(), 2, 1);
        Fill(*image, {0xDEADBEEFu, 0xDEADBEEFu});
        Purge(*image);
        // The slot is replaced after the purge, because the purge writes the old pixels and would
        // overwrite the prepared bytes.
        SetDataSlot(*image, c.slot);
        CHolder holder(image.get());
        EXPECT_EQ(holder.IsValid(), c.error == 0) << c.what;
        EXPECT_EQ(image->SmResult(), c.error) << c.what;
        if (c.error == 0) {
            EXPECT_EQ(image->Get()[0].Get(), decoded[0]) << c.what;
            EXPECT_EQ(image->Get()[1].Get(), decoded[1]) << c.what;
        }
    }

    // An empty slot reads nothing and succeeds.
    auto image = MakeImage(resources_.get(), 2, 1);
    Fill(*image, {1, 2});
    Purge(*image);
    SetDataSlot(*image, "");
    CHolder holder(image.get());
    EXPECT_TRUE(holder.IsValid());
}

TEST_F(ImagePersistenceTest, PaddedRowsAreStoredRawOutsideResourceSystemsOnly)
{
    auto scratch = MakeImage(scratch_.get(), 2, 2, 12);
    // Each row is two pixels and one padding word, 12 bytes. The padding is stored and read back
    // with the pixels, which makes 24 bytes.
    Fill(*scratch, {1, 2, 0, 3, 4, 0});
    Purge(*scratch);
    EXPECT_EQ(DataSlot(*scratch).size(), 24u);
    EXPECT_EQ(Pixels(*scratch), (std::vector<uint32_t>{1, 2, 0, 3, 4, 0}));

    auto resource = MakeImage(resources_.get(), 2, 2, 12);
    Fill(*resource, {1, 2, 0, 3, 4, 0});
    // Write is called directly because the purge helper asserts success. The refusal must leave
    // the pixels in memory as they were.
    resource->SetChanged(true);
    EXPECT_FALSE(resource->Write());
    EXPECT_EQ(resource->SmResult(), 2);
    EXPECT_EQ(Pixels(*resource), (std::vector<uint32_t>{1, 2, 0, 3, 4, 0}));
}

TEST_F(ImagePersistenceTest, TheGeometryIsPreservedAndRestoredFromItsRecord)
{
    auto image = MakeImage(scratch_.get(), 6, 4);
    image->SetLogicalOrigin(C2iVector(-3, 9));
    image->SetActiveArea(CiRect(1, 1, 3, 3));
    uint32_t size = 0;
    ASSERT_TRUE(CImage::StorageP(image.get(), CSpoolMem::kSmPersistentSize, &size));
    EXPECT_EQ(size, 80u);
    CMemBlock record(80, CMemPool::Objects(), false);
    record.Zero();
    ASSERT_TRUE(CImage::StorageP(image.get(), CSpoolMem::kSmPreservePersistent, &record));
    SImPersistency stored{};
    ASSERT_EQ(SImPersistency::Get(reinterpret_cast<const uint8_t*>(record.Get()), 80, stored), 0);
    EXPECT_EQ(stored.width, 6u);
    EXPECT_EQ(stored.bytesPerRow, 24u);
    EXPECT_EQ(stored.originX, -3);
    EXPECT_EQ(stored.bottom, 3);

    auto other = MakeImage(scratch_.get(), 1, 1);
    // A restore measures the record against the data slot, so the slot needs its 6 x 4 x 4 = 96
    // bytes beforehand.
    SetDataSlot(*other, std::string(96, '\0'));
    ASSERT_TRUE(CImage::StorageP(other.get(), CSpoolMem::kSmRestorePersistent, &record)) << other->SmResult();
    EXPECT_EQ(other->UnitsPerRow(), 6u);
    EXPECT_EQ(other->TotalRows(), 4u);
    EXPECT_EQ(other->Size(), 96u);
    EXPECT_EQ(other->LogicalOrigin(), C2iVector(-3, 9));
    EXPECT_EQ(other->ActiveArea(), CiRect(0, 0, 4, 6)) << "the whole image, not the stored area";

    // A refused record leaves the geometry alone.
    struct SCase {
        const char* what;
        uint32_t at, value;
        int32_t error;
    };
    // Each case overwrites one big-endian word of a good record. In the short rows, 20 bytes
    // cannot hold 6 pixels of 4 bytes. In the wrapping size, 0x20000000 rows of 24 bytes make
    // 0x300000000, whose low 32 bits are 0, so a product cut to 32 bits would look small.
    const SCase cases[] = {
        {"tag", 0, 0x696d6746u, 2},
        {"unit", 8, 3, 16},
        {"width", 12, 0, 16},
        {"short rows", 16, 20, 16},
        {"wrapping size", 20, 0x20000000u, 16},
    };
    for (const SCase& c : cases) {
        CMemBlock bad(80, CMemPool::Objects(), false);
        bad.Copy(record);
        PutBig32(reinterpret_cast<uint8_t*>(bad.Get()) + c.at, c.value);
        auto target = MakeImage(scratch_.get(), 2, 2);
        EXPECT_FALSE(CImage::StorageP(target.get(), CSpoolMem::kSmRestorePersistent, &bad)) << c.what;
        EXPECT_EQ(target->SmResult(), c.error) << c.what;
        EXPECT_EQ(target->Size(), 16u) << c.what;
        EXPECT_EQ(target->UnitsPerRow(), 2u) << c.what;
    }
    // A request that StorageP does not serve has to come back as false rather than pass for done.
    EXPECT_FALSE(CImage::StorageP(image.get(), CSpoolMem::kSmReadEpilogue, image.get()));
}

// An image is rebuilt from its 80-byte record before its pixels are read: the record may not
// ask for more pixels than the data slot can give back, raw or coded.
TEST_F(ImagePersistenceTest, ARecordClaimingMorePixelsThanItsSlotHoldsIsRefusedBeforeAnyAllocation)
{
    auto write = [](CImage& image, uint32_t width, uint32_t rows) {
        CQuarnDataFile* file = image.SpoolF();
        const uint32_t slot = image.SpoolFRef().PersR();
        std::string bytes(80, '\0');
        // Bytes per row is left at 0, which stands for packed rows: the restored size is expected
        // to be width * rows * 4.
        const SImPersistency record{4, width, 0, rows, 0, 0, 0, 0, int32_t(rows), int32_t(width)};
        record.Put(reinterpret_cast<uint8_t*>(bytes.data()));
        ASSERT_EQ(file->AllocateEntry(slot, 80), 0);
        ASSERT_EQ(file->WriteEntry(slot, bytes.data()), 0);
    };
    // 200 constant pixels: every plane a run of 127 and one of 73, 16 coded bytes.
    const std::string runs("\x7F\x11\x49\x11", 4);
    const std::string coded = Arle("arle", runs + runs + runs + runs);
    struct SCase {
        const char* what;
        bool resources;
        std::string data;
        uint32_t width, rows;
        bool restores;
    };
    // A run takes two bytes and covers at most 127 pixels. The 16 coded bytes leave 4 for each
    // plane, so at best 2 x 127 = 254 pixels: 254 is accepted and 255 refused. The limit follows
    // from the length alone, which is why 254 passes although these runs spell out only 200.
    const SCase cases[] = {
        {"2.4 GB over an empty slot", false, "", 20000, 30000, false},
        {"2.4 GB over a coded slot", true, coded, 20000, 30000, false},
        {"raw pixels one byte short", false, std::string(399, '\0'), 10, 10, false},
        {"raw pixels", false, std::string(400, '\0'), 10, 10, true},
        {"coded runs at their largest", true, coded, 254, 1, true},
        {"one pixel past the largest runs", true, coded, 255, 1, false},
    };
    for (const SCase& c : cases) {
        // Starting at 2 x 2 lets the check below see that a refused width was not taken over.
        auto image = MakeImage(c.resources ? static_cast<CSpoolSys*>(resources_.get()) : scratch_.get(), 2, 2);
        SetDataSlot(*image, c.data);
        write(*image, c.width, c.rows);
        EXPECT_EQ(image->Restore(), c.restores) << c.what;
        if (!c.restores) {
            EXPECT_EQ(image->SmResult(), 16) << c.what;
            EXPECT_EQ(image->UnitsPerRow(), 2u) << c.what << ": the geometry stays";
        } else {
            EXPECT_EQ(image->Size(), uint64_t(c.width) * c.rows * 4) << c.what;
        }
    }
    // The largest coded runs read back.
    auto image = MakeImage(resources_.get(), 2, 2);
    // One run of 127 for each plane: alpha and red are 0x11, and the differences 0x22 and 0x33
    // added to red give green 0x33 and blue 0x44.
    SetDataSlot(*image, Arle("arle", std::string("\x7F\x11\x7F\x11\x7F\x22\x7F\x33", 8)));
    write(*image, 127, 1);
    ASSERT_TRUE(image->Restore()) << image->SmResult();
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(127, 0x11113344u));
}

} // namespace
