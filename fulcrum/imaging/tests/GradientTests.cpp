/*
 * Exercises CSpGradient on known entries: packing and unpacking, storage in slots, conversion to
 * colour tables and preview images, tinting, and the editing operations. Most tests write entries
 * through a holder, run one operation and compare a fresh copy of the entries with values worked
 * out by hand. Channels are 16 bits wide and given in the order alpha, red, green, blue. The
 * expected numbers depend on how 8-bit values are widened, by 257 when a packed gradient is
 * expanded but by 256 in the colour setters, and on integer rounding, so a change in either shows
 * up here.
 */
#include "fulcrum/imaging/Gradient.h"

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes the protected packing routines callable, so that the tests can look at the packed bytes
// without going through a slot.
class CTestGradient : public CSpGradient {
public:
    using CSpGradient::CSpGradient;
    using CSpGradient::Compress;
    using CSpGradient::Expand;
};

class GradientTest : public ImageFixture {
protected:
    std::unique_ptr<CTestGradient> Make(CSpoolSys* env)
    {
        CGradParms parms;
        auto g = std::make_unique<CTestGradient>(CGradCreation(env), parms);
        // The constructor may already have subscribed the gradient; a second Subscribe is made
        // only when it has not.
        if (!g->DoesSubscribe()) {
            EXPECT_TRUE(g->Subscribe(parms));
        }
        EXPECT_TRUE(g->IsValid());
        return g;
    }
    // Returns a copy, because the entries may be reached through Get() only while the holder
    // lives. A failed hold gives an empty vector, so check the size before indexing where a hold
    // may fail.
    static std::vector<CImVector64> Entries(CSpGradient& g)
    {
        CHolder holder(&g);
        if (!holder.IsValid())
            return {};
        return std::vector<CImVector64>(g.Get(), g.Get() + CSpGradient::kEntries);
    }
    // The holder takes true here since the entries are written. The ASSERT leaves only this
    // helper, not the calling test, and e must have no more than kEntries elements.
    static void SetEntries(CSpGradient& g, const std::vector<CImVector64>& e)
    {
        CHolder holder(&g, true);
        ASSERT_TRUE(holder.IsValid());
        std::memcpy(static_cast<void*>(g.Get()), e.data(), e.size() * sizeof(CImVector64));
    }
    static std::vector<CImVector64> Uniform(const CImVector64& v)
    {
        return std::vector<CImVector64>(CSpGradient::kEntries, v);
    }
    // Takes the length from the block, as packed data contains zero bytes that would end a C
    // string early.
    static std::string Bytes(const CMemBlock& block) { return std::string(block.Get(), block.Size()); }
    // Steps by UnitsPerRow rather than the width, because a row in memory may be longer than the
    // visible one.
    static uint32_t Pixel(CImage& image, int32_t x, int32_t y)
    {
        CHolder holder(&image);
        return image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)].Get();
    }
};

TEST_F(GradientTest, TheGreyRampCompressesToFourSegmentsAndReadsBack)
{
    auto g = Make(scratch_.get());
    ASSERT_TRUE(g->Linearize());
    std::unique_ptr<CMemBlock> block(g->Compress());
    ASSERT_TRUE(block);
    // Three bytes of start colour, two segments of a length and an end colour, one byte of start
    // alpha, and two segments of a length and an end alpha: 3 + 4 + 4 + 1 + 2 + 2 = 16. A length
    // of 0 stands for 256 entries, so two segments reach entry 512. The explicit 16 keeps the
    // zeros in the string.
    EXPECT_EQ(Bytes(*block), std::string("\0\0\0" "\0\x7f\x7f\x7f" "\0\xfe\xfe\xfe" "\0" "\0\0" "\0\0", 16));

    auto h = Make(scratch_.get());
    // Starts from another colour, so the checks below can pass only if Expand replaced the
    // entries.
    ASSERT_TRUE(h->Colorize(CImVector(0xFF102030u)));
    ASSERT_TRUE(h->Expand(block.get()));
    const std::vector<CImVector64> e = Entries(*h);
    EXPECT_EQ(e[256], CImVector64(65535, 127 * 257, 127 * 257, 127 * 257));
    EXPECT_EQ(e[512], CImVector64(65535, 254 * 257, 254 * 257, 254 * 257));
    // Halfway along the first segment: 32639 / 2, rounded down to 16319. An alpha byte of 0 reads
    // back as 65535, fully opaque.
    EXPECT_EQ(e[128].R_(), 127u * 257 / 2);
    for (const CImVector64& v : e)
        ASSERT_EQ(v.A_(), 65535u);
    EXPECT_TRUE(h->IsGrayscale());
}

TEST_F(GradientTest, CompressedGradientsStayWithinTwoStepsOfEveryEntry)
{
    // A colour ramp with a fading alpha and a sharp step in green.
    std::vector<CImVector64> e(CSpGradient::kEntries);
    // Green jumps at entry 300, and blue falls from 16256 at entry 255 to 0 at entry 256, so no
    // single line can follow either channel.
    for (uint32_t i = 0; i < e.size(); ++i)
        e[i].Set(65535 - 100 * i, i * 128, i < 300 ? 1000 : 60000, (i * i) % 65536 / 4);
    auto g = Make(scratch_.get());
    SetEntries(*g, e);
    std::unique_ptr<CMemBlock> block(g->Compress());
    ASSERT_TRUE(block);
    EXPECT_LE(block->Size(), CSpGradient::kMaxCompressed);
    auto h = Make(scratch_.get());
    ASSERT_TRUE(h->Expand(block.get()));
    const std::vector<CImVector64> back = Entries(*h);
    for (uint32_t i = 0; i < e.size(); ++i) {
        // 512 from the fitted line, plus the 8-bit rounding of the segment ends.
        for (int c = 0; c < 4; ++c) {
            // The casts to signed matter: an unsigned a - b would wrap whenever the unpacked value
            // is the larger one.
            const int32_t a = int32_t(c == 0 ? e[i].R_() : c == 1 ? e[i].G_() : c == 2 ? e[i].B_() : e[i].A_());
            const int32_t b = int32_t(c == 0 ? back[i].R_() : c == 1 ? back[i].G_() : c == 2 ? back[i].B_() : back[i].A_());
            ASSERT_LE(std::abs(a - b), 512 + 2 * 257) << "entry " << i << " channel " << c;
        }
    }
}

TEST_F(GradientTest, DamagedCompressedBlocksAreRefusedAndLeaveTheEntries)
{
    const std::string ramp("\0\0\0" "\0\x7f\x7f\x7f" "\0\xfe\xfe\xfe" "\0" "\0\0" "\0\0", 16);
    struct SCase {
        const char* what;
        std::string bytes;
    };
    // The cuts follow the 16-byte layout: colours end at byte 11 and the start alpha at 12. So 7
    // and 14 stop cleanly after one segment, at 256 of 512 entries, while 2, 9 and 15 stop inside
    // an item.
    const SCase cases[] = {
        {"colour start cut", ramp.substr(0, 2)},
        {"colour segment cut", ramp.substr(0, 9)},
        {"colour stream short of 512", ramp.substr(0, 7)},
        {"alpha start missing", ramp.substr(0, 11)},
        {"alpha stream short of 512", ramp.substr(0, 14)},
        {"alpha segment cut", ramp.substr(0, 15)},
    };
    auto g = Make(scratch_.get());
    ASSERT_TRUE(g->Colorize(CImVector(0xFF336699u)));
    // One gradient serves all cases, so Expand must check the whole block before it writes;
    // entries changed by a refused block would differ from this copy.
    const std::vector<CImVector64> before = Entries(*g);
    for (const SCase& c : cases) {
        CMemBlock block(uint32_t(c.bytes.size()), CMemPool::Objects(), false);
        std::memcpy(block.Get(), c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(g->Expand(&block)) << c.what;
        EXPECT_EQ(Entries(*g), before) << c.what;
    }
    // An empty block gives the grey ramp.
    CMemBlock empty(0, CMemPool::Objects(), false);
    // Unlike a cut block, one of no bytes succeeds. Entry 100 is exactly 127 * 100, whereas
    // unpacking the 16-byte ramp would give about 12749.
    EXPECT_TRUE(g->Expand(&empty));
    EXPECT_EQ(Entries(*g)[100], CImVector64(65535, 12700, 12700, 12700));
}

TEST_F(GradientTest, GradientsRoundTripThroughTheirSlotsInEitherKindOfSystem)
{
    for (CSpoolSys* env : {static_cast<CSpoolSys*>(scratch_.get()), static_cast<CSpoolSys*>(resources_.get())}) {
        auto g = Make(env);
        ASSERT_TRUE(g->Linearize());
        // Marks the entries as changed so that Purge writes them to the slot; Entries then has to
        // read them back from there.
        g->SetChanged(true);
        ASSERT_TRUE(g->Purge()) << g->SmResult();
        const std::vector<CImVector64> back = Entries(*g);
        ASSERT_EQ(back.size(), CSpGradient::kEntries);
        // The scratch slot holds the entries as they are, so 127 * 256 returns exactly. The
        // resource slot holds the packed form, where the value was cut to the byte 127 and widened
        // to 127 * 257.
        EXPECT_EQ(back[256].R_(), env == scratch_.get() ? 127u * 256 : 127u * 257);
        const uint32_t slot = g->SpoolF()->EntrySize(g->SpoolFRef().DataR());
        EXPECT_EQ(slot, env == scratch_.get() ? CGradCreation::kBytes : 16u);
    }
}

TEST_F(GradientTest, ADamagedResourceSlotFailsTheHoldWithDamagedData)
{
    auto g = Make(resources_.get());
    ASSERT_TRUE(g->Linearize());
    g->SetChanged(true);
    ASSERT_TRUE(g->Purge());
    CQuarnDataFile* file = g->SpoolF();
    const uint32_t slot = g->SpoolFRef().DataR();
    // Five bytes hold the start colour and only two of the four bytes of a segment. The Purge
    // above matters: the next hold has to load this slot instead of finding the entries in memory.
    ASSERT_EQ(file->AllocateEntry(slot, 5), 0);
    char cut[5] = {0, 0, 0, 0, 0x7f};
    ASSERT_EQ(file->WriteEntry(slot, cut), 0);
    CHolder holder(g.get());
    EXPECT_FALSE(holder.IsValid());
    EXPECT_EQ(g->SmResult(), 8);
}

TEST_F(GradientTest, TransparencyAndGreyQueries)
{
    auto g = Make(scratch_.get());
    // The two queries use different limits: 0xFF00 does not count as transparent, since its high
    // byte is 255, but is not opaque enough for a grey gradient.
    SetEntries(*g, Uniform(CImVector64(0xFF00, 5, 5, 5)));
    EXPECT_FALSE(g->HasTransparency());
    EXPECT_FALSE(g->IsGrayscale()) << "not opaque";
    std::vector<CImVector64> e = Uniform(CImVector64(65535, 5, 5, 5));
    EXPECT_TRUE((SetEntries(*g, e), g->IsGrayscale()));
    // One entry among all is enough. Its alpha has a high byte of 0xFE, and its blue differs from
    // red and green.
    e[300].Set(0xFEFF, 5, 5, 6);
    SetEntries(*g, e);
    EXPECT_TRUE(g->HasTransparency());
    EXPECT_FALSE(g->IsGrayscale());
}

TEST_F(GradientTest, ColourTables)
{
    auto g = Make(scratch_.get());
    // Sized for the largest table; the smaller conversions fill only its start.
    std::vector<CImVector> table(65536);

    ASSERT_TRUE(g->Colorize(CImVector(0xFF804020u)));
    ASSERT_TRUE(g->CvtTo256x32(table.data()));
    const std::vector<CImVector64> e = Entries(*g);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], CImVector(e[2 * i])) << i;

    // The brightest value checks that rounding up stops at 255 and does not wrap to 0.
    SetEntries(*g, Uniform(CImVector64(65535, 65535, 65535, 65535)));
    ASSERT_TRUE(g->CvtTo4096x32(table.data()));
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(table[i].Get(), 0xFFFFFFFFu) << i;

    SetEntries(*g, Uniform(CImVector64(65535, 0x8000, 0, 0)));
    ASSERT_TRUE(g->CvtTo4096x32(table.data()));
    // 0x8000 / 257 is 127.5, so neighbouring table entries round down and up in turn and average
    // to the true value.
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(table[i].R_(), i % 2 ? 128u : 127u) << i;

    ASSERT_TRUE(g->Colorize(CImVector(0xFF80C010u)));
    for (uint32_t bits : {16u, 12u}) {
        ASSERT_TRUE(g->CvtTo65536x32(table.data(), bits));
        // With 16 bits each colour keeps its top five bits, with 12 its top four, so the lower
        // three or four must be clear.
        const uint32_t low = bits == 16 ? 0x070707u : 0x0F0F0Fu;
        for (uint32_t i = 0; i < 65536; ++i)
            ASSERT_EQ(table[i].Get() & low, 0u) << bits << " " << i;
        EXPECT_EQ(table[65535].A_(), 255u);
        EXPECT_EQ(table[0].Get(), 0u) << "entry 0 is transparent black";
    }
}

TEST_F(GradientTest, PreviewImages)
{
    auto g = Make(scratch_.get());
    std::vector<CImVector64> e(CSpGradient::kEntries);
    // Alpha and red run from 0 to 255 and start again at entry 256, which gives a column of alpha
    // 0 whose green is 128. Multiplying by 257 makes 255 exactly 65535.
    for (uint32_t i = 0; i < e.size(); ++i)
        e[i].Set((i % 256) * 257, (i % 256) * 257, (i / 2) * 257, 0);
    SetEntries(*g, e);

    auto wide = MakeImage(scratch_.get(), 512, 3);
    ASSERT_TRUE(g->ComputeImage(wide.get()));
    for (int32_t i : {0, 1, 255, 256, 511}) {
        EXPECT_EQ(Pixel(*wide, i, 0), CImVector(e[uint32_t(i)]).Get()) << i;
        EXPECT_EQ(Pixel(*wide, i, 2), Pixel(*wide, i, 0)) << i;
    }
    auto narrow = MakeImage(scratch_.get(), 1, 2);
    // A width of one pixel must still work and shows entry 0.
    ASSERT_TRUE(g->ComputeImage(narrow.get()));
    EXPECT_EQ(Pixel(*narrow, 0, 1), CImVector(e[0]).Get());

    ASSERT_TRUE(g->ComputeImageAlpha(wide.get()));
    // The alpha preview is inverted: alpha 0 shows white and alpha 255 black.
    EXPECT_EQ(Pixel(*wide, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(*wide, 255, 1), 0x000000u);

    auto tall = MakeImage(scratch_.get(), 2, 4);
    ASSERT_TRUE(g->ComputeImageV(tall.get()));
    // Row 3 of 4 reads entry 3 * 512 / 4 = 384; the rows divide by the height, so the last one
    // stays short of entry 512.
    EXPECT_EQ(Pixel(*tall, 1, 3), CImVector(e[384]).Get());

    // Squares of 2: alpha 0 shows the board, alpha 255 the colour, others a mix.
    auto board = MakeImage(scratch_.get(), 512, 4);
    EXPECT_FALSE(g->ComputeImageWithAlpha(board.get(), 0));
    ASSERT_TRUE(g->ComputeImageWithAlpha(board.get(), 2));
    EXPECT_EQ(Pixel(*board, 0, 0), 0u);
    // Entry 256 has green 128 under its alpha of 0, so any trace of the colour would show.
    EXPECT_EQ(Pixel(*board, 256, 1), 0u) << "alpha 0 over black";
    EXPECT_EQ(Pixel(*board, 256, 2), 0xFFFFFFu) << "the next band starts white";
    EXPECT_EQ(Pixel(*board, 255, 0), CImVector(e[255]).Get() & 0xFFFFFFu) << "alpha 255 gives the colour";
    // Column 128: colour (128, 64, 0) at alpha 128 over white (band 1, square 64 even -> white).
    EXPECT_EQ(Pixel(*board, 128, 2), uint32_t(255 + (128 - 255) * 128 / 256) << 16 |
                                         uint32_t(255 + (64 - 255) * 128 / 256) << 8 |
                                         uint32_t(255 + (0 - 255) * 128 / 256));
}

TEST_F(GradientTest, FlipSwapsEveryWordAndBack)
{
    auto g = Make(scratch_.get());
    ASSERT_TRUE(g->Linearize());
    const std::vector<CImVector64> before = Entries(*g);
    EXPECT_EQ(g->Flip(), 0);
    // The swap covers a 32-bit word, so alpha and red change places as well as having their bytes
    // reversed. A second Flip is needed before the entries make sense again.
    EXPECT_EQ(Entries(*g)[1].AR_(), __builtin_bswap32(before[1].AR_()));
    EXPECT_EQ(g->Flip(), 0);
    EXPECT_EQ(Entries(*g), before);
}

TEST_F(GradientTest, TintTakesTheColourOfTheGreenChannelAndKeepsAlpha)
{
    auto image = MakeImage(scratch_.get(), 3, 1);
    {
        CHolder holder(image.get(), true);
        image->Get()[0] = CImVector(0x80000000u);   // green 0
        image->Get()[1] = CImVector(0x12008000u);   // green 128
        image->Get()[2] = CImVector(0xFF00FF00u);   // green 255
    }
    // The gradient that TintIVs makes for itself needs the application's own scratch environment;
    // the fixture's scratch_ does not stand in for it.
    EXPECT_FALSE(image->TintIVs(CImVector(0xFFC86432u))) << "no scratch environment for the gradient";
    CFileSp spec(Path("appl-scratch.tmp").c_str());
    ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &spec));
    ASSERT_TRUE(image->TintIVs(CImVector(0xFFC86432u)));   // 200, 100, 50
    // Entry 2G of black -> colour -> white.
    EXPECT_EQ(Pixel(*image, 0, 0), 0x80000000u);
    // Green 128 reads entry 256, just at the tint colour; rounding gives 199, 99 and 49 rather
    // than 200, 100 and 50.
    EXPECT_EQ(Pixel(*image, 1, 0), 0x12000000u | (255 * 200) >> 8 << 16 | (255 * 100) >> 8 << 8 | (255 * 50) >> 8);
    // Green 255 reads entry 510, two short of the white end: 51200 + 13915 = 65115, whose high
    // byte is 254.
    const uint32_t top = 256 * 200 + 253 * 55;
    EXPECT_EQ(Pixel(*image, 2, 0) >> 16 & 0xFF, top >> 8);
    EXPECT_EQ(Pixel(*image, 2, 0) >> 24, 0xFFu);

    // The gradient form with a grey ramp maps green g to grey (127 * 2g) >> 8.
    auto g = Make(scratch_.get());
    ASSERT_TRUE(g->Linearize());
    ASSERT_TRUE(image->TintIVs(*g));
    EXPECT_EQ(Pixel(*image, 0, 0), 0x80000000u) << "green 0 after the first tint";
    image->SetActiveArea(CiRect(0, 0, 0, 0));
    EXPECT_TRUE(image->TintIVs(*g)) << "an empty area has nothing to tint";
    g.reset();
    appl_->DestroyEnvironments();
}

} // namespace

namespace {

// An opaque grey ramp with a distinct value in each channel of every entry.
std::vector<CImVector64> Ramp()
{
    // The three slopes differ, so a result tells both which entry was read and whether channels
    // were mixed up. The largest value, 127 * 512 = 65024, still fits 16 bits.
    std::vector<CImVector64> e(CSpGradient::kEntries);
    for (uint32_t i = 0; i < CSpGradient::kEntries; ++i)
        e[i].Set(65535, 127 * i, 100 * i, 50 * i);
    return e;
}

} // namespace

TEST_F(GradientTest, KnobOperationsChangeTheEditableRange)
{
    auto g = Make(scratch_.get());
    const CImVector64 red(65535, 65535, 0, 0), grey(65535, 30000, 30000, 30000);
    struct SCase {
        const char* what;
        CSpGradient::EWidgetOp op;
        float x;
        CImVector64 in, out;
    };
    // The meaning of x depends on the operation: a part of a full turn for hue, a signed amount
    // for brightness, and a factor for saturation and contrast, where 0 removes it. Without
    // saturation, red 30000 becomes about a third in each channel, 9999 after rounding.
    const SCase cases[] = {
        {"hue a third round", CSpGradient::kHueRotate, 1.0f / 3, red, CImVector64(65535, 0, 0, 65535)},
        {"hue a full round", CSpGradient::kHueRotate, 1, red, red},
        {"brighten", CSpGradient::kBrighten, 1, grey, CImVector64(65535, 65535, 65535, 65535)},
        {"darken", CSpGradient::kBrighten, -1, grey, CImVector64(65535, 0, 0, 0)},
        {"no saturation", CSpGradient::kSaturate, 0, CImVector64(65535, 30000, 0, 0), CImVector64(65535, 9999, 9999, 9999)},
        {"no contrast", CSpGradient::kContrast, 0, red, red},
    };
    for (const SCase& c : cases) {
        std::vector<CImVector64> e = Uniform(c.in);
        SetEntries(*g, e);
        // Both ends belong to the range, which is why entries 10 and 20 change while 9 and 21
        // stay.
        g->SetRange(10, 20);
        ASSERT_TRUE(g->WidgetOp(c.op, c.x)) << c.what;
        const std::vector<CImVector64> after = Entries(*g);
        EXPECT_EQ(after[10], c.out) << c.what;
        EXPECT_EQ(after[20], c.out) << c.what;
        EXPECT_EQ(after[9], c.in) << c.what << ": outside the range";
        EXPECT_EQ(after[21], c.in) << c.what << ": outside the range";
    }

    // Contrast 0 gives every entry the range's mean; an empty range changes nothing.
    SetEntries(*g, Ramp());
    g->SetRange(100, 102);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kContrast, 0));
    EXPECT_EQ(Entries(*g)[100], CImVector64(65535, 127 * 101, 100 * 101, 50 * 101));
    EXPECT_EQ(Entries(*g)[102], Entries(*g)[100]);
    // Equal ends mean an empty range, not a single entry. The range also stays in force when the
    // entries are replaced afterwards.
    g->SetRange(7, 7);
    SetEntries(*g, Ramp());
    EXPECT_TRUE(g->WidgetOp(CSpGradient::kBrighten, 1));
    EXPECT_EQ(Entries(*g), Ramp());
}

TEST_F(GradientTest, RotationRepetitionSqueezeAndBlurMoveEntriesAlongTheRange)
{
    auto g = Make(scratch_.get());
    const std::vector<CImVector64> ramp = Ramp();

    // A range of 1..511 reaches both ends.
    SetEntries(*g, ramp);
    g->SetRange(1, 511);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kRotate, 0.5f));
    // Each entry reads the one 256 further on, modulo 513: entry 257 wraps round to entry 0.
    EXPECT_EQ(Entries(*g)[0], ramp[256]);
    EXPECT_EQ(Entries(*g)[257], ramp[0]);

    // Two repetitions: the middle entry starts the ramp again (1/32 entry further on).
    SetEntries(*g, ramp);
    g->SetRange(0, 512);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kRepeat, 0.2f));
    // 1/32 of an entry on a slope of 127 is 3.97, cut to 3. Entry 128 reads twice as far along, at
    // 256, with the same small addition.
    EXPECT_EQ(Entries(*g)[256].R_(), 3u);
    EXPECT_EQ(Entries(*g)[128].R_(), 127u * 256 + 3);
    EXPECT_EQ(Entries(*g)[512], ramp[512]);
    SetEntries(*g, ramp);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kRepeat, -0.5f));
    EXPECT_EQ(Entries(*g), ramp) << "fewer than one repetition does nothing";
    EXPECT_TRUE(g->WidgetOp(CSpGradient::kRepeat, 1e30f)) << "any number of repetitions";

    // A full squeeze of the start reads entry i at about 2i - i^2/n.
    SetEntries(*g, ramp);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kSqueeze, -1));
    // For i = 128 and n = 512 this is 256 - 32 = 224; the tolerance is one entry's step.
    EXPECT_NEAR(double(Entries(*g)[128].R_()), 127.0 * 224, 127.0);
    EXPECT_EQ(Entries(*g)[0], ramp[0]);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kSqueeze, 0));
    // Squeezing the end of a range near the last entry reads no further than it.
    SetEntries(*g, ramp);
    g->SetRange(100, 508);
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kSqueeze, 1));
    ASSERT_TRUE(g->WidgetOp(CSpGradient::kSqueeze, -1));

    // Blurs keep a constant and spread a spike evenly, also around the ends.
    for (CSpGradient::EWidgetOp op : {CSpGradient::kBlur, CSpGradient::kBlurWrap}) {
        std::vector<CImVector64> spike = Uniform(CImVector64(65535, 1000, 1000, 1000));
        // Only red has the spike. Green stays constant and must come out unchanged, which shows
        // that the blur weights add up to one.
        spike[256].Set(65535, 33768, 1000, 1000);
        SetEntries(*g, spike);
        g->SetRange(0, 512);
        ASSERT_TRUE(g->WidgetOp(op, 0.05f));
        const std::vector<CImVector64> after = Entries(*g);
        EXPECT_LT(after[256].R_(), 33768u);
        EXPECT_GT(after[255].R_(), 1000u);
        EXPECT_EQ(after[255].R_(), after[257].R_());
        EXPECT_EQ(after[100].G_(), 1000u);
        EXPECT_EQ(after[256].A_(), 65535u) << "alpha is left alone";
    }
}

TEST_F(GradientTest, ColoursAndChannelsAreSetWithRampsOnBothSides)
{
    auto g = Make(scratch_.get());
    SetEntries(*g, Uniform(CImVector64(0, 0, 0, 0)));
    g->SetRange(0, 512);
    ASSERT_TRUE(g->ApplyColor(CImVector(0xFF804020u), 3, false));
    std::vector<CImVector64> e = Entries(*g);
    // Colour bytes are widened by 256, so 0x80 becomes 0x8000. With false as the last argument
    // alpha is set too; with true, as below, it is left.
    EXPECT_EQ(e[0], CImVector64(0xFF00, 0x8000, 0x4000, 0x2000)) << "near the start it sets entry 0";
    EXPECT_EQ(e[512], CImVector64(0, 0, 0, 0));
    // The fall per entry is a whole number, 0x8000 / 512 = 64, so halfway down red is 32768 -
    // 16384 = 16384.
    EXPECT_EQ(e[256].R_(), 0x8000u - 256 * (0x8000u / 512));

    SetEntries(*g, Uniform(CImVector64(0, 0, 0, 0)));
    ASSERT_TRUE(g->ApplyColor(CImVector(0x00FF0000u), 256, true));
    e = Entries(*g);
    EXPECT_EQ(e[256].R_(), 0xFF00u);
    // A colour set in the middle gets a ramp on each side: 0xFF00 / 256 = 255 per entry, so 32640
    // at entry 128.
    EXPECT_EQ(e[128].R_(), 128u * (0xFF00u / 256));
    EXPECT_EQ(e[256].A_(), 0u) << "alpha left";
    ASSERT_TRUE(g->ApplyAlpha(0x80, 256));
    EXPECT_EQ(Entries(*g)[256].A_(), 0x8000u);
    EXPECT_EQ(Entries(*g)[256].R_(), 0xFF00u);

    ASSERT_TRUE(g->LinearizeAlpha());
    EXPECT_EQ(Entries(*g)[512].A_(), 127u * 512);
    ASSERT_TRUE(g->Clip());
    // Clip fades alpha in over the first 32 entries: entry 16 keeps 16/32 of 2032, which is 1016,
    // and entry 32 is the first to keep its full value.
    EXPECT_EQ(Entries(*g)[16].A_(), (16u * 127 * 16) >> 5);
    EXPECT_EQ(Entries(*g)[32].A_(), 127u * 32);

    // Channels of another gradient: copied where the ranges meet, or stretched over the range.
    auto source = Make(scratch_.get());
    SetEntries(*source, Ramp());
    SetEntries(*g, Uniform(CImVector64(0, 0, 0, 0)));
    source->SetRange(0, 300);
    g->SetRange(200, 512);
    // The ranges 0..300 and 200..512 meet in 200..300, so 199 and 301 stay empty. The mask 4
    // selects green alone.
    ASSERT_TRUE(g->CopyChannels(source.get(), 4));
    e = Entries(*g);
    EXPECT_EQ(e[250], CImVector64(0, 0, 100 * 250, 0));
    EXPECT_EQ(e[301], CImVector64(0, 0, 0, 0));
    EXPECT_EQ(e[199], CImVector64(0, 0, 0, 0));

    source->SetRange(0, 512);
    g->SetRange(0, 512);
    SetEntries(*g, Uniform(CImVector64(0, 0, 0, 0)));
    // The mask 1 | 2 takes alpha and red together and leaves green at 0. Stretching interpolates,
    // hence the tolerance of 2.
    ASSERT_TRUE(g->CopyScaled(source.get(), false, 1 | 2));
    e = Entries(*g);
    EXPECT_NEAR(double(e[300].R_()), 127.0 * 300, 2.0);
    EXPECT_EQ(e[300].A_(), 65535u);
    EXPECT_EQ(e[300].G_(), 0u);
    ASSERT_TRUE(g->CopyScaled(source.get(), true, 8));
    e = Entries(*g);
    EXPECT_EQ(e[0].B_(), 0u) << "faded in from nothing";
    // Entry 256 lies far from the faded ends and keeps the source's blue, about 12800.
    EXPECT_NEAR(double(e[256].B_()), 50.0 * 256, 2.0);
}
