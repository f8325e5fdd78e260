/*
 * Follows picture textures from pixels to samples and from memory to stored records and back.
 * Pictures live in the global picture list, which holds one use of each, while textures add their
 * own use and borrow the entry's navigator for sampling. The fixture therefore creates the list
 * before the texture and lets the texture go before it empties the list. Later tests play movies
 * from files written on the spot, and save and load textures through a fake store, where a picture
 * is found again by its id or fetched by a scripted loader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "platform/tests/AviBuilder.h"
#include "platform/tests/JpegFrames.h"

namespace {

// Packs the four channels with alpha in the top byte: Argb(255, 40, 0, 0) is 0xFF280000. Each
// argument must stay within 0 to 255, because the parts are joined with OR and a larger one would
// spill into its neighbour.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Gives each test an empty global picture list and one new picture texture, with helpers to list a
// picture and to take a sample.
class PictureTexture : public ImageFixture {
protected:
    void SetUp() override
    {
        ImageFixture::SetUp();
        ASSERT_EQ(CreatePictureList(), kNoErr);
        texture_.reset(NewPictTexture());
        ASSERT_TRUE(texture_);
    }
    void TearDown() override
    {
        // The texture goes first so that the list holds the last use of its picture, and each
        // Remove below can really free it.
        texture_.reset();
        // Entry 0 is removed again and again, since the list shrinks with each call. A failed
        // Remove leaves the function through the ASSERT, so the loop cannot spin.
        while (gPictureList && gPictureList->Used() > 0)
            ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
        DestroyPictureList();
        ImageFixture::TearDown();
    }

    // A listed picture of the pixels, row 0 first; the list holds its only use.
    C3dCImage* ListedPicture(uint32_t width, const std::vector<uint32_t>& pixels, const char* name = "p.png")
    {
        // The height is the pixel count divided by the width, so the count must be a whole
        // multiple of a width that is not zero. Four pixels at width 2 make two rows, and index 3
        // goes to x 1, y 1. EXPECT is used because ASSERT cannot return from a function with a
        // result; callers have to check for null.
        C3dCImage* picture = nullptr;
        EXPECT_EQ(NewPictureInList(scratch_.get(), width, uint32_t(pixels.size()) / width, picture), kNoErr);
        if (!picture)
            return nullptr;
        EXPECT_EQ(RegisterPictureName(picture, name), kNoErr);
        CImNavigator nav(picture->Image(), nullptr, true, true);
        for (size_t i = 0; i < pixels.size(); ++i)
            *nav.AtAbs(int32_t(i % width), int32_t(i / width)) = CImVector(pixels[i]);
        return picture;
    }

    STextureSample Sample(double u, double v, bool thread = false, uint8_t repeat = 1)
    {
        // The colour starts as mid grey so that a test can tell a sample that was left alone from
        // one that was set to black. The flag picks which of the two sampling calls runs, so the
        // same expectations can be put to both.
        STextureSample s;
        s.coordinates[0] = u;
        s.coordinates[1] = v;
        s.repeat = repeat;
        s.colour = C3dColor(0.5f, 0.5f, 0.5f);
        if (thread)
            texture_->SampleMT(s, C3dVector(), 2);
        else
            texture_->SampleST(s, C3dVector());
        return s;
    }

    std::unique_ptr<CPictTexture> texture_;
};

} // namespace

TEST_F(PictureTexture, SamplesInterpolateAndRepeatAcrossTheSeam)
{
    // One row of four opaque pixels, red 0, 40, 80, 120.
    C3dCImage* picture =
        ListedPicture(4, {Argb(255, 0, 0, 0), Argb(255, 40, 0, 0), Argb(255, 80, 0, 0), Argb(255, 120, 0, 0)});
    ASSERT_TRUE(picture);
    texture_->SetPicture(picture);
    struct Case {
        double u;
        int32_t flags;
        uint32_t red;
    };
    // The pixel position is u times the width of 4. For u 0.125 that is 0.5, which blends red 0
    // and 40 into 20; for 0.875 it is 3.5, which blends 120 with the wrapped 0 into 60. Negative
    // positions must round down, not towards zero: -0.125 gives -0.5, between pixels 3 and 0. The
    // nearest mode drops the fraction instead of rounding, so 0.5 stays on pixel 0 and 2.4 on
    // pixel 2.
    const Case cases[] = {
        {1.0, 0, 0},      // x0 = 4 wraps to 0: the repeat joins without a seam
        {0.125, 0, 20},   // half way between pixels 0 and 1
        {0.875, 0, 60},   // half way between pixel 3 and pixel 0 again
        {-0.25, 0, 120},  // one pixel left of 0 is pixel 3
        {-0.125, 0, 60},
        {0.125, CPictTexture::kNearestPixel, 0},
        {0.6, CPictTexture::kNearestPixel, 80},
    };
    for (const Case& c : cases) {
        texture_->mapping.flags = c.flags;
        // Both sampling calls must give the same result for every case.
        for (bool thread : {false, true}) {
            const STextureSample s = Sample(c.u, 0.5, thread);
            ASSERT_EQ(s.valid, 1) << c.u;
            EXPECT_NEAR(s.colour.r, c.red / 255.0f, 1e-6) << "u " << c.u << " flags " << c.flags;
            EXPECT_FLOAT_EQ(s.colour.g, 0.0f);
            EXPECT_NEAR(s.value, 1.0, 1e-6);
        }
    }
    // The last case left the nearest mode switched on, so the flags are reset before the edge is
    // tested.
    texture_->mapping.flags = 0;
    // With repeat off, a coordinate just past 1 is invalid and its colour is set to black, while
    // 1.0 itself still counts as inside. A texture without a picture behaves differently: it
    // leaves the colour as it was.
    const STextureSample outside = Sample(1.0001, 0.5, false, 0);
    EXPECT_EQ(outside.valid, 0);
    EXPECT_EQ(outside.colour.r, 0.0f);
    EXPECT_EQ(Sample(1.0, 0.5, false, 0).valid, 1);
}

TEST_F(PictureTexture, RowsRunFromTheTopAndAlphaGivesTheGradient)
{
    // Two rows of two pixels: the top row transparent on the right.
    C3dCImage* picture = ListedPicture(
        2, {Argb(255, 10, 0, 0), Argb(0, 10, 0, 0), Argb(255, 200, 0, 0), Argb(255, 200, 0, 0)});
    ASSERT_TRUE(picture);
    texture_->SetPicture(picture);
    texture_->mapping.flags = CPictTexture::kNearestPixel;
    EXPECT_NEAR(Sample(0.1, 0.9).colour.r, 10 / 255.0f, 1e-6) << "v near 1 is the top row";
    EXPECT_NEAR(Sample(0.1, 0.1).colour.r, 200 / 255.0f, 1e-6);

    // Built by hand because the helper neither asks for a gradient nor sets tangents. Only the
    // components that are read later get a value: u along x with length 2 and v along z with
    // length 3.
    STextureSample s;
    s.coordinates[0] = 0.1;
    s.coordinates[1] = 0.9;
    s.wantGradient = 1;
    s.tangentU[0] = 2.0;
    s.tangentV[2] = 3.0;
    // In mode 2 the alpha differences scale the tangents, so du 1 times tangent length 2 gives
    // 2.0. In mode 1 below, du and dv are stored directly as the first two components. As the same
    // sample is used again and the result drops to 1.0, the gradient must be overwritten and not
    // added up.
    texture_->mapping.mode = 2;
    texture_->SampleST(s, C3dVector());
    // du = (255 - 0) / 255 along the tangent u; dv = (255 - 255) / 255.
    EXPECT_DOUBLE_EQ(s.gradient[0], 2.0);
    EXPECT_DOUBLE_EQ(s.gradient[2], 0.0);
    texture_->mapping.mode = 1;
    texture_->SampleST(s, C3dVector());
    EXPECT_DOUBLE_EQ(s.gradient[0], 1.0);
    EXPECT_DOUBLE_EQ(s.gradient[1], 0.0);
    s.coordinates[1] = 0.1;  // the opaque bottom row (its lower neighbour wraps to the top)
    // Here u 0.6 falls on the right pixel, whose right neighbour wraps round to the left one. Both
    // are opaque, so du is 0; only that component is checked, as the wrap to the transparent top
    // pixel affects dv.
    s.coordinates[0] = 0.6;
    texture_->SampleST(s, C3dVector());
    EXPECT_DOUBLE_EQ(s.gradient[0], 0.0);
}

TEST_F(PictureTexture, MissingPictureOrEntryLeavesTheSampleInvalid)
{
    // No picture has been set yet, so the sample has to be refused without touching the grey it
    // started with.
    STextureSample none = Sample(0.5, 0.5);
    EXPECT_EQ(none.valid, 0);
    EXPECT_EQ(none.colour.r, 0.5f) << "the colour stays untouched";

    C3dCImage* picture = ListedPicture(1, {Argb(255, 1, 2, 3)});
    ASSERT_TRUE(picture);
    texture_->SetPicture(picture);
    ASSERT_EQ(Sample(0.5, 0.5).valid, 1);  // the texture now borrows the entry's navigator
    EXPECT_EQ(picture->users, 2);

    // Removing the entry deletes its navigator; the texture's own use keeps the picture.
    ASSERT_EQ(gPictureList->Remove(picture), kNoErr);
    EXPECT_EQ(picture->users, 1);
    EXPECT_EQ(gPictureList->Remove(picture), kErrNotFound);
    // The navigator borrowed by the earlier sample no longer exists at this point. The texture has
    // to notice that the entry is gone before it reads through the old pointer, and it must do so
    // in both sampling calls.
    EXPECT_EQ(Sample(0.5, 0.5).valid, 0);
    EXPECT_EQ(Sample(0.5, 0.5, true).valid, 0);

    // Listed again, it samples through a new navigator.
    ASSERT_EQ(gPictureList->Add(picture, "again.png"), kNoErr);
    EXPECT_EQ(Sample(0.5, 0.5).valid, 1);
    EXPECT_STREQ(PictureName(picture), "again.png");
}

TEST_F(PictureTexture, ListNamesUsesAndCreation)
{
    C3dCImage* picture = ListedPicture(1, {0u}, "rock.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->users, 1);
    EXPECT_STREQ(PictureName(picture), "rock.png");
    // A null name is accepted and stored as an empty one. PictureName also answers with an empty
    // string for a picture that is not listed, so its result cannot tell the two apart;
    // RegisterPictureName can, through its error.
    ASSERT_EQ(RegisterPictureName(picture, nullptr), kNoErr);
    EXPECT_STREQ(PictureName(picture), "");
    C3dCImage stranger(nullptr);
    EXPECT_EQ(RegisterPictureName(&stranger, "x"), kErrNotFound);
    EXPECT_STREQ(PictureName(&stranger), "");
    EXPECT_EQ(FindPictureNavigator(&stranger), nullptr);
    EXPECT_EQ(FindPictureNavigator(nullptr), nullptr);
    CImNavigator* nav = FindPictureNavigator(picture);
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(FindPictureNavigator(picture), nav) << "made once, kept in the entry";

    // The list is empty after Remove of its only picture; removing from an empty list is 6.
    ASSERT_EQ(gPictureList->Remove(picture), kNoErr);
    EXPECT_EQ(gPictureList->Remove(picture), kErrNotFound);

    ASSERT_EQ(CreateSkyPictureList(), kNoErr);
    ASSERT_NE(gSkyPictureList, nullptr);
    // The sky list is a second global, which the fixture does not clean up. The test deletes it
    // and clears the pointer so that nothing later finds a list that is gone.
    delete gSkyPictureList;
    gSkyPictureList = nullptr;
    // Without a global list there is nowhere to put a new picture, and the call has to report that
    // instead of creating a list itself. The list is made again at the end to leave the state that
    // SetUp built.
    DestroyPictureList();
    C3dCImage* none = nullptr;
    EXPECT_EQ(NewPictureInList(scratch_.get(), 1, 1, none), kErrNotFound);
    ASSERT_EQ(CreatePictureList(), kNoErr);
}

TEST_F(PictureTexture, RecordBlockRoundTripsAndRefusesAShortBlock)
{
    texture_->pictureId = 4242;
    texture_->mapping.flags = CPictTexture::kNearestPixel;
    // Filled with 0xEE so that a reserved byte the writer skips would show up in the zero check
    // below.
    std::vector<uint8_t> bytes(texture_->PersistentSize(), 0xEE);
    uint32_t offset = 0;
    ASSERT_EQ(texture_->WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr);
    ASSERT_EQ(offset, 636u);
    // The first 500 bytes belong to the base texture and the remaining 136 to the picture texture.
    // In that block the picture id is at byte 504 and the movie word at 508, and the 124 bytes
    // after these three words must be zero.
    const uint8_t* block = bytes.data() + 500;
    int32_t words[3];
    std::memcpy(words, block, sizeof words);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 4242);
    EXPECT_EQ(words[2], 0);
    for (uint32_t i = 12; i < 136; ++i)
        ASSERT_EQ(block[i], 0) << "reserved byte " << i;

    std::unique_ptr<CPictTexture> read(NewPictTexture());
    offset = 0;
    ASSERT_EQ(read->ReadRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr);
    EXPECT_EQ(offset, 636u);
    EXPECT_EQ(read->pictureId, 4242);
    EXPECT_EQ(read->mapping.flags, CPictTexture::kNearestPixel);

    // Written on a machine of the other byte order: every field of the record reversed.
    std::vector<uint8_t> swapped = bytes;
    SwapTextureBaseRecord(swapped);
    // The helper turns round the base part; these are the three words of the picture part. The
    // reader must recognise the foreign order by itself, as the call is the same as before.
    for (uint32_t at : {500u, 504u, 508u})
        std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    std::unique_ptr<CPictTexture> other(NewPictTexture());
    offset = 0;
    ASSERT_EQ(other->ReadRecord(swapped.data(), uint32_t(swapped.size()), offset), kNoErr);
    EXPECT_EQ(other->pictureId, 4242);
    EXPECT_EQ(other->mapping.flags, CPictTexture::kNearestPixel);

    // A name in the list is enough to set the movie word; no such file is opened when the record
    // is written.
    texture_->movieFiles.assign(1, "clip.avi");
    std::vector<uint8_t> movie(texture_->PersistentSize());
    offset = 0;
    ASSERT_EQ(texture_->WriteRecord(movie.data(), uint32_t(movie.size()), offset), kNoErr);
    EXPECT_EQ(movie[508], 1) << "the movie word";
    offset = 0;
    ASSERT_EQ(read->ReadRecord(movie.data(), uint32_t(movie.size()), offset), kNoErr);
    EXPECT_EQ(read->movieWord, 1);
    // The record was read directly and not through Load, so the test itself lets go of what the
    // read kept for linking.
    read->DropLoadLink();

    std::unique_ptr<CPictTexture> cut(NewPictTexture());
    offset = 0;
    // 600 bytes hold the whole base part but only 100 of the 136 bytes after it, so the cut is met
    // in the picture block. The write below is tried with 635 bytes, one too few.
    EXPECT_EQ(cut->ReadRecord(bytes.data(), 600, offset), kErrDamagedData);
    std::vector<uint8_t> small(635);
    offset = 0;
    EXPECT_EQ(texture_->WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
}

// A file that is no movie, and a movie of a codec without a decoder: the open fails with the
// stream's error and the texture keeps its still picture.
TEST_F(PictureTexture, AMovieThatCannotBeDecodedLeavesTheStillPicture)
{
    SAviSpec xvid;
    xvid.compression = 0x44495658u; // 'XVID'
    xvid.frames.assign(2, std::string(16, '\7'));
    const struct {
        const char* what;
        std::string bytes;
        int32_t error;
    } cases[] = {
        {"not a movie", "not a movie", kErrInvalidFormat},
        {"a codec without a decoder", BuildAvi(xvid), kErrNotImplemented},
    };
    C3dCImage* picture = ListedPicture(1, {Argb(255, 9, 9, 9)});
    ASSERT_TRUE(picture);
    texture_->SetPicture(picture);
    for (const auto& c : cases) {
        // Each round overwrites the same file, and the texture and its picture carry on from one
        // round to the next, so a failed open must leave nothing behind that would disturb the
        // next one.
        WriteFile("clip.avi", c.bytes);
        EXPECT_EQ(texture_->OpenMovie(Path("clip.avi"), scratch_.get()), c.error) << c.what;
        EXPECT_EQ(texture_->Picture(), picture) << c.what;
        EXPECT_FALSE(texture_->PlaysMovie()) << c.what;
        EXPECT_EQ(gPictureList->Used(), 1u) << "no picture was added for the movie";
        // Evaluating at a time must succeed and change nothing when no movie is open; the sample
        // that follows proves the still picture can still be read.
        const double t = 3.0;
        EXPECT_EQ(texture_->EvaluateAtTime(&t, nullptr, -1), kNoErr);
        EXPECT_NEAR(Sample(0.5, 0.5).colour.r, 9 / 255.0f, 1e-6) << c.what;
    }
}

// A Motion-JPEG movie plays: the texture shows the frame of the animation time less the movie
// start (the first frame before the start, the last one past the end).
TEST_F(PictureTexture, AMotionJpegMovieShowsTheFrameOfTheTime)
{
    SAviSpec s;
    s.width = 8;
    s.height = 8;
    s.compression = 0x47504A4Du; // 'MJPG'
    s.rate = 2;                  // two frames a second
    const uint32_t colours[] = {0xE01010u, 0x10E010u, 0x1010E0u};
    for (uint32_t c : colours)
        s.frames.push_back(SolidJpeg(8, 8, c));
    WriteFile("clip.avi", BuildAvi(s));
    ASSERT_EQ(texture_->OpenMovie(Path("clip.avi"), scratch_.get()), kNoErr);
    EXPECT_TRUE(texture_->PlaysMovie());
    // A frame lasts half a second, so time 1.6 is 0.6 into the movie and shows frame 1, and 2.2 is
    // 1.2 in and shows frame 2. The last case goes back from the end to frame 0, so playing may
    // not rely on time moving forward.
    texture_->movieStart = 1.0;
    const struct {
        double time;
        int frame;
    } cases[] = {{0.0, 0}, {1.0, 0}, {1.6, 1}, {2.2, 2}, {50.0, 2}, {1.2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(texture_->EvaluateAtTime(&c.time, nullptr, -1), kNoErr);
        const C3dColor got = Sample(0.5, 0.5).colour;
        const uint32_t want = colours[c.frame];
        // JPEG is lossy, so about 7 levels of 255 are allowed. The channels that differ between
        // frames are 208 levels apart, which means a wrong frame still fails.
        EXPECT_NEAR(got.r, float(want >> 16) / 255.0f, 0.03f) << c.time;
        EXPECT_NEAR(got.g, float((want >> 8) & 0xFF) / 255.0f, 0.03f) << c.time;
        EXPECT_NEAR(got.b, float(want & 0xFF) / 255.0f, 0.03f) << c.time;
    }
}

TEST_F(PictureTexture, ResourcesNameThePictureAndListTheMovieFiles)
{
    C3dCImage* picture = ListedPicture(1, {0u});
    ASSERT_TRUE(picture);
    picture->id = 812;
    // The picture starts without a name, so that saving has to give it the texture's. Saving also
    // copies the picture's id into the texture, which is why pictureId is not set here.
    picture->name[0] = 0;
    texture_->SetName("Bricks");
    texture_->SetPicture(picture);
    texture_->SetResourceId(4);
    CFakeStore store;
    ASSERT_EQ(texture_->AddResEntries(store), kNoErr);
    EXPECT_STREQ(picture->name, "Bricks");
    EXPECT_EQ(texture_->pictureId, 812);
    EXPECT_EQ(store.entries.size(), 1u) << "no movie: no \"Video files\" entry";
    const std::vector<uint8_t>& still = store.entries.at({"CPictTexture", 4});
    ASSERT_EQ(still.size(), 636u);
    int32_t words[3];
    std::memcpy(words, still.data() + 500, sizeof words);
    EXPECT_EQ(words[1], 812);
    EXPECT_EQ(words[2], 0);

    texture_->movieFiles = {"a.avi", "b.avi"};
    CFakeStore movie;
    ASSERT_EQ(texture_->AddResEntries(movie), kNoErr);
    ASSERT_EQ(movie.entries.size(), 2u);
    const auto list = std::find_if(movie.entries.begin(), movie.entries.end(),
                                   [](const auto& e) { return e.first.first == "Video files"; });
    ASSERT_NE(list, movie.entries.end());
    const std::vector<uint8_t>& bytes = list->second;
    // The names follow an 80 byte header, each with its ending zero: 80 + 6 for a.avi + 6 for
    // b.avi = 92. The count is at byte 8, the total size at byte 12, and the second name starts at
    // 86.
    ASSERT_EQ(bytes.size(), 92u);
    std::memcpy(words, bytes.data() + 8, 8);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 92);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 86), "b.avi");
    std::memcpy(words, movie.entries.at({"CPictTexture", 4}).data() + 500, sizeof words);
    EXPECT_EQ(words[2], list->first.second) << "the record names the list by its id";

    // Loaded back: the listed picture of that id, and the movie list kept though no decoder
    // opens it here.
    WriteFile("a.avi", "not a movie");
    texture_->movieFiles = {Path("a.avi")};
    CFakeStore reload;
    ASSERT_EQ(texture_->AddResEntries(reload), kNoErr);
    texture_->movieFiles.clear();
    std::unique_ptr<CPictTexture> loaded(NewPictTexture());
    ASSERT_EQ(loaded->Load(reload, 4), kNoErr);
    EXPECT_EQ(loaded->Picture(), picture);
    // One use each for the list, the fixture's texture and the loaded one.
    EXPECT_EQ(picture->users, 3);
    EXPECT_EQ(loaded->movieFiles, (std::vector<std::string>{Path("a.avi")}));
    EXPECT_EQ(gPictureList->Used(), 1u);
    loaded.reset();
    // Only the file list is taken out; the texture's record still names it by id, so Load meets a
    // reference that leads nowhere.
    reload.entries.erase(std::find_if(reload.entries.begin(), reload.entries.end(),
                                      [](const auto& e) { return e.first.first == "Video files"; }));
    std::unique_ptr<CPictTexture> orphan(NewPictTexture());
    EXPECT_EQ(orphan->Load(reload, 4), kNoErr) << "a list that is not there leaves a still picture";
    EXPECT_EQ(orphan->Picture(), picture);
    EXPECT_FALSE(orphan->PlaysMovie());

    std::vector<std::string> names;
    ASSERT_EQ(ReadVideoFileList(bytes.data(), uint32_t(bytes.size()), names), kNoErr);
    EXPECT_EQ(names, (std::vector<std::string>{"a.avi", "b.avi"}));
    std::vector<uint8_t> foreign = bytes;
    // Only the four header words depend on the byte order; the names are plain bytes and stay as
    // they are.
    for (size_t at : {0, 4, 8, 12})
        std::reverse(foreign.begin() + at, foreign.begin() + at + 4);
    names.clear();
    ASSERT_EQ(ReadVideoFileList(foreign.data(), uint32_t(foreign.size()), names), kNoErr);
    EXPECT_EQ(names.size(), 2u);

    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        size_t cut;
    };
    // Each case overwrites one header word and may shorten the block. Two names have two ending
    // zeros, so a count of 3 cannot be met. In the last case 92 - 32 = 60 bytes agree with the
    // size field of 60, so it is the 80 byte header itself that has to be found too short.
    const Case cases[] = {
        {"version", 0, 2, 0},
        {"size field", 12, 93, 0},
        {"more names than zero bytes", 8, 3, 0},
        {"negative count", 8, -1, 0},
        {"cut inside the header", 12, 60, 32},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        bad.resize(bad.size() - c.cut);
        // The list starts with one name to show that a refused block leaves the caller's names
        // alone.
        names = {"kept"};
        EXPECT_EQ(ReadVideoFileList(bad.data(), uint32_t(bad.size()), names), kErrInvalidFormat) << c.what;
        EXPECT_EQ(names, (std::vector<std::string>{"kept"})) << c.what;
    }
}

namespace {

// What the scripted picture loader was asked, and what it does: 0 adds a picture of the id,
// 1 answers 0 without adding one, 2 fails.
std::vector<int32_t> gPictureTextureLoads;
int32_t gPictureTextureLoadMode = 0;
// The loader is called through a plain function pointer and gets no spool among its arguments, so
// the test hands it over here and must set it before a load that adds a picture.
CSpoolSys* gPictureTextureSpool = nullptr;

// Notes the id before anything can refuse it, so that failed requests are counted too. It turns
// down any table but the global list, because NewPictureInList is not told which list to use.
int32_t PictureTextureLoader(C3dEntityStore&, int32_t id, CPictTexture::CImageList* table)
{
    gPictureTextureLoads.push_back(id);
    if (gPictureTextureLoadMode == 2 || table != gPictureList)
        return kErrNotFound;
    if (gPictureTextureLoadMode == 1)
        return kNoErr;
    C3dCImage* picture = nullptr;
    if (const int32_t err = NewPictureInList(gPictureTextureSpool, 2, 2, picture))
        return err;
    // The texture looks the picture up by id once the loader returns, so without this line the new
    // picture would not be found.
    picture->id = id;
    return kNoErr;
}

} // namespace

TEST_F(PictureTexture, APictureMissingFromTheListIsLoadedByItsIdAndLookedUpAgain)
{
    C3dCImage* listed = ListedPicture(1, {0u});
    ASSERT_TRUE(listed);
    listed->id = 5;
    // The texture has no picture, so this id is saved as it stands. It matches nothing in the
    // list, whose only picture has id 5.
    texture_->pictureId = 900;
    texture_->SetResourceId(4);
    CFakeStore store;
    ASSERT_EQ(texture_->AddResEntries(store), kNoErr);
    gPictureTextureSpool = scratch_.get();
    struct Case {
        const char* what;
        bool loader;
        int32_t mode;
        bool pictured;
    } cases[] = {
        {"no loader", false, 0, false},
        {"the loader fails", true, 2, false},
        {"the loader adds nothing", true, 1, false},
        {"the loader adds the picture", true, 0, true},
    };
    for (const Case& c : cases) {
        gPictureTextureLoads.clear();
        gPictureTextureLoadMode = c.mode;
        gLoadPictureResource = c.loader ? &PictureTextureLoader : nullptr;
        std::unique_ptr<CPictTexture> loaded(NewPictTexture());
        EXPECT_EQ(loaded->Load(store, 4), kNoErr) << c.what;
        EXPECT_EQ(gPictureTextureLoads, c.loader ? std::vector<int32_t>{900} : std::vector<int32_t>{}) << c.what;
        C3dCImage* found = nullptr;
        EXPECT_EQ(FindImageById(gPictureList, 900, found), c.pictured) << c.what;
        EXPECT_EQ(loaded->Picture(), c.pictured ? found : nullptr) << c.what;
        if (c.pictured) {
            EXPECT_EQ(found->users, 2) << "the list and the texture";
        }
    }
    // A picture already listed is not loaded again.
    gPictureTextureLoads.clear();
    std::unique_ptr<CPictTexture> again(NewPictTexture());
    EXPECT_EQ(again->Load(store, 4), kNoErr);
    EXPECT_TRUE(gPictureTextureLoads.empty());
    EXPECT_NE(again->Picture(), nullptr);
    // The hook is global and would otherwise stay set for tests that run later.
    gLoadPictureResource = nullptr;
}
