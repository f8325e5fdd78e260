// The block compressor over the program's own compression library: framing, round trips and
// the blocks it refuses.

#include "quarn/images/PNGCompression.h"

#include "fulcrum/core/ByteFlip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The compressor counts its references, so a unique_ptr must give up its hold through Release()
// and never through delete. A unique_ptr doesn't call its deleter on null, so a failed creation
// needs no check here.
struct PNGCompressionReleaser {
    void operator()(ICompression* compressor) const { compressor->Release(); }
};
using PNGCompressionPtr = std::unique_ptr<ICompression, PNGCompressionReleaser>;

PNGCompressionPtr PNGCompressionMake()
{
    return PNGCompressionPtr(CreatePNGCompression());
}

// Returns a copy of the block, or an empty vector when no block was handed out. The checks are
// EXPECT because ASSERT returns without a value and can't be used in a function with a result.
std::vector<uint8_t> PNGCompressionCompress(ICompression& compressor, const std::vector<uint8_t>& data)
{
    int32_t length = int32_t(data.size());
    void* block = nullptr;
    int32_t blockLength = 0;
    EXPECT_EQ(compressor.CompressBlock(data.data(), &length, &block, &blockLength), 0);
    EXPECT_EQ(length, int32_t(data.size())) << "the input length is read, not changed";
    // The block belongs to the caller and is freed with delete[], which the array form of
    // unique_ptr does.
    std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(block));
    return owned ? std::vector<uint8_t>(owned.get(), owned.get() + blockLength) : std::vector<uint8_t>();
}

// Both kinds of data are the same on each run: the seed is fixed, and the repeating kind holds
// each of 13 values for 7 bytes, so it starts again every 91 bytes.
std::vector<uint8_t> PNGCompressionSample(size_t n, bool random)
{
    std::vector<uint8_t> data(n);
    std::mt19937 generator(7);
    for (size_t i = 0; i < n; ++i)
        data[i] = random ? uint8_t(generator()) : uint8_t((i / 7) % 13);
    return data;
}

} // namespace

TEST(PNGCompression, BlocksCarryBigEndianHeadersAndExpandToTheirInput)
{
    PNGCompressionPtr compressor = PNGCompressionMake();
    ASSERT_TRUE(compressor) << "libplxcpr.so is built beside the tests";
    for (const bool random : {false, true}) {
        for (const size_t n : {size_t(1), size_t(100), size_t(16000), size_t(200000)}) {
            SCOPED_TRACE(::testing::Message() << n << (random ? " random" : " repeating") << " bytes");
            const std::vector<uint8_t> data = PNGCompressionSample(n, random);
            const std::vector<uint8_t> block = PNGCompressionCompress(*compressor, data);
            ASSERT_GE(block.size(), 12u);
            // The 12 header bytes are three big-endian words: the total length with the header
            // counted in, the format 1, and the uncompressed length.
            EXPECT_EQ(GetBig32(block.data()), block.size());
            EXPECT_EQ(GetBig32(block.data() + 4), 1u);
            EXPECT_EQ(GetBig32(block.data() + 8), n);
            // For one byte the limit is 25.001, so the block may take 25 bytes; for 200000 it is
            // 200224.
            EXPECT_LE(double(block.size()), double(n) * 1.001 + 24) << "within the working buffer plus header";
            // Random bytes hardly shrink, and for one byte the header alone outweighs the data, so
            // only longer repeating input must fall below half.
            if (!random && n >= 100) {
                EXPECT_LT(block.size(), n / 2);
            }
            void* out = nullptr;
            int32_t outLength = 0;
            ASSERT_EQ(compressor->DecompressBlock(block.data(), &out, &outLength), 0);
            std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(out));
            ASSERT_EQ(outLength, int32_t(n));
            EXPECT_EQ(std::memcmp(owned.get(), data.data(), n), 0);
        }
    }
}

TEST(PNGCompression, RefusesEmptyInputAndDamagedBlocksWithOne)
{
    PNGCompressionPtr compressor = PNGCompressionMake();
    ASSERT_TRUE(compressor);
    int32_t zero = 0;
    // A non-null marker that is never dereferenced: a call that stored null or a block would
    // change it.
    void* block = reinterpret_cast<void*>(1);
    int32_t blockLength = 5;
    const uint8_t byte = 0;
    EXPECT_EQ(compressor->CompressBlock(&byte, &zero, &block, &blockLength), 1);
    EXPECT_EQ(block, reinterpret_cast<void*>(1)) << "nothing is handed out for empty input";

    const std::vector<uint8_t> good = PNGCompressionCompress(*compressor, PNGCompressionSample(5000, false));
    struct SDamage {
        const char* what;
        size_t offset;
        uint32_t word;
    };
    // Each row changes one header word and leaves the stream bytes alone. DecompressBlock gets no
    // length argument, so a total reduced by 4 is enough to cut the stream. 11 is one below the
    // header size, and 5001 and 4999 enclose the true 5000.
    const SDamage damages[] = {
        {"format 2", 4, 2},
        {"format 0", 4, 0},
        {"total below the header", 0, 11},
        {"uncompressed length larger than the stream", 8, 5001},
        {"uncompressed length smaller than the stream", 8, 4999},
        {"uncompressed length 2^31", 8, 0x80000000u},
        {"stream cut short", 0, uint32_t(good.size() - 4)},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bad = good;
        PutBig32(bad.data() + damage.offset, damage.word);
        void* out = nullptr;
        int32_t outLength = -1;
        EXPECT_EQ(compressor->DecompressBlock(bad.data(), &out, &outLength), 1);
        EXPECT_EQ(out, nullptr);
    }
    std::vector<uint8_t> garbage = good;
    // The header and the first two stream bytes stay intact, so the refusal has to come from the
    // data after them.
    for (size_t i = 14; i < garbage.size(); ++i)
        garbage[i] ^= 0x5A;
    void* out = nullptr;
    int32_t outLength = 0;
    EXPECT_EQ(compressor->DecompressBlock(garbage.data(), &out, &outLength), 1);
    EXPECT_EQ(compressor->DecompressBlock(nullptr, &out, &outLength), 1);
}

TEST(PNGCompression, AMissingLibraryGivesNoCompressorAndTheCountDecidesTheEnd)
{
    EXPECT_EQ(CreatePNGCompression("/nonexistent/libplxcpr.so"), nullptr);

    // A directly constructed object starts at count 0, so the first Retain answers 1. After the
    // second Release the pointer dangles and must not be used.
    auto* compressor = new CPNGCompression();
    EXPECT_FALSE(compressor->IsBound());
    EXPECT_EQ(compressor->Retain(), 1);
    EXPECT_EQ(compressor->Retain(), 2);
    EXPECT_TRUE(compressor->BindLibrary());
    EXPECT_TRUE(compressor->IsBound());
    EXPECT_EQ(compressor->Release(), 1);
    EXPECT_EQ(compressor->Release(), 0) << "the last release deletes the object (the sanitizer sees a leak otherwise)";
}
