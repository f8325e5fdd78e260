/*
 * Exercises CVideoStream on small AVI files built in memory and written to the test folder. SetUp
 * writes a three-frame clip and makes a 1 x 1 image; tests open the clip, let ResizeImage fit the
 * image to it, and copy frames in with GetFrame. As every byte of a frame holds the frame's
 * number, one pixel tells which frame arrived. Further tests cover failed opens, files that have
 * moved, and copies of an open stream.
 */
#include "fulcrum/imaging/VideoStream.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "platform/FileDialogs.h"
#include "platform/tests/AviBuilder.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Three 2 x 2 frames of 24 bits at 10 frames a second, frame n's bytes all n.
std::string ThreeFrames(uint32_t compression = 0)
{
    SAviSpec s;
    s.compression = compression;
    // A row of two 24-bit pixels takes 6 bytes, padded to 8 because bitmap rows end on a 4-byte
    // boundary; two rows make the 16.
    for (char f = 1; f <= 3; ++f)
        s.frames.push_back(std::string(16, f));
    return BuildAvi(s);
}

class VideoStreamTest : public ImageFixture {
protected:
    void SetUp() override
    {
        ImageFixture::SetUp();
        WriteFile("clip.avi", ThreeFrames());
        image_ = MakeImage(scratch_.get(), 1, 1);
    }
    // The dialog provider is global, so it is cleared here to keep one test's answer from reaching
    // the next. The image goes before the fixture whose scratch_ it was made with.
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        image_.reset();
        ImageFixture::TearDown();
    }

    // The holder lives until the value has been read, as the return expression is evaluated before
    // locals are destroyed. Index 3 is valid only once the image has grown to 2 x 2.
    uint32_t Pixel(uint32_t i = 0)
    {
        CHolder hold(image_.get());
        return reinterpret_cast<const uint32_t*>(image_->Get())[i];
    }

    std::unique_ptr<CImage> image_;
};

TEST_F(VideoStreamTest, FramesAreCopiedAtTheirTimesWithAlphaFromGrey)
{
    CVideoStream video;
    EXPECT_FALSE(video.ResizeImage(image_.get()));
    ASSERT_EQ(video.OpenStream(Path("clip.avi")), 0);
    EXPECT_EQ(video.GetFilename(), Path("clip.avi"));
    EXPECT_EQ(video.Format().biWidth, 2);
    ASSERT_TRUE(video.ResizeImage(image_.get()));
    EXPECT_EQ(image_->UnitsPerRow(), 2u);
    EXPECT_EQ(image_->TotalRows(), 2u);

    // At 10 frames a second the index is the time times 10, rounded down and held to 0..2: 0.15
    // gives index 1, whose bytes are 2, while 0.3 gives 3 and is held at the last frame. The alpha
    // byte equals the three equal colour bytes.
    struct Case {
        double seconds;
        uint32_t pixel;
    } cases[] = {{0.0, 0x01010101u}, {0.15, 0x02020202u}, {0.2999, 0x03030303u},
                 {0.3, 0x03030303u}, {99.0, 0x03030303u}, {-1.0, 0x01010101u}};
    for (const Case& c : cases) {
        EXPECT_EQ(video.GetFrame(c.seconds, image_.get()), 0);
        EXPECT_EQ(Pixel(), c.pixel) << c.seconds;
        EXPECT_EQ(Pixel(3), c.pixel) << c.seconds;
    }
}

TEST_F(VideoStreamTest, AClosedStreamLeavesTheImageAlone)
{
    CVideoStream video;
    // This colour marks the image; finding it again after GetFrame shows that nothing was written.
    ASSERT_TRUE(image_->SetVs(CImVector(0x12345678u)));
    EXPECT_EQ(video.OpenStream(""), 0);
    EXPECT_FALSE(video.IsOpen());
    EXPECT_EQ(video.GetFrame(0.0, image_.get()), 0);
    EXPECT_EQ(Pixel(), 0x12345678u);

    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"frames of a codec without a decoder", ThreeFrames(0x44495658u), kErrNotImplemented},
        {"not a video file", "RIFF\4\0\0\0WAVE", kErrInvalidFormat},
        {"cut short", ThreeFrames().substr(0, 200), kErrInvalidFormat},
    };
    for (const Case& c : cases) {
        WriteFile("other.avi", c.bytes);
        // A good clip is opened first, so each failing open has to close a working stream and drop
        // its name, not merely stay closed.
        ASSERT_EQ(video.OpenStream(Path("clip.avi")), 0);
        EXPECT_EQ(video.OpenStream(Path("other.avi")), c.result) << c.what;
        EXPECT_FALSE(video.IsOpen()) << c.what;
        EXPECT_EQ(video.GetFilename(), "") << c.what;
        EXPECT_EQ(video.GetFrame(0.0, image_.get()), 0);
        EXPECT_EQ(Pixel(), 0x12345678u) << c.what;
    }
}

// Runs with the test folder as the current folder.
class CurrentFolder {
public:
    // The member is initialised before the body changes the folder, so the old path is the one
    // saved. The current folder belongs to the whole process; the destructor restores it even when
    // an ASSERT leaves the test early, and before TearDown runs.
    explicit CurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST_F(VideoStreamTest, AMovedFileIsFoundByItsNameOrLocatedByTheUser)
{
    CurrentFolder here(folder_);
    CVideoStream video;
    // Gone from its folders, but in the current folder: opened without asking.
    ASSERT_EQ(video.OpenStream("/no/such/folder/clip.avi"), 0);
    // Compared as paths, so a difference in separators alone does not matter.
    EXPECT_EQ(std::filesystem::path(video.GetFilename()), std::filesystem::path(Path("clip.avi")));
    ASSERT_EQ(video.OpenStream("C:\\Movies\\clip.avi"), 0) << "stored paths may use back slashes";
    EXPECT_TRUE(appl_->Errors().empty());

    // Nowhere at all: the user is asked, and cancels.
    EXPECT_EQ(video.OpenStream("/no/such/folder/lost.avi"), kStatusCancelled);
    EXPECT_FALSE(video.IsOpen());
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_EQ(appl_->Errors()[0], "Please locate lost.avi");

    // The user points at the file.
    static std::string chosen;
    // The string is static so that the lambda can use it without a capture. Assigning it
    // separately gives it the current folder's path on every run, not just the first.
    chosen = Path("clip.avi");
    platform::SetFileDialogProvider([](platform::FileDialogRequest& request) {
        std::strncpy(request.path, chosen.c_str(), request.pathSize - 1);
        return platform::FileDialogAnswer::Chosen;
    });
    ASSERT_EQ(video.OpenStream("/no/such/folder/lost.avi"), 0);
    EXPECT_EQ(video.GetFilename(), chosen);
}

TEST_F(VideoStreamTest, CopiesOpenTheirOwnHandles)
{
    auto video = std::make_unique<CVideoStream>();
    ASSERT_EQ(video->OpenStream(Path("clip.avi")), 0);
    CVideoStream copy(*video);
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.GetFilename(), video->GetFilename());
    CVideoStream assigned;
    // Assigned from the copy, so this handle is two steps away from the original that is released
    // next.
    assigned = copy;
    video.reset(); // releases only its own handles
    ASSERT_TRUE(copy.ResizeImage(image_.get()));
    copy.GetFrame(0.1, image_.get());
    EXPECT_EQ(Pixel(), 0x02020202u);
    assigned.GetFrame(0.25, image_.get());
    EXPECT_EQ(Pixel(), 0x03030303u);
    assigned = CVideoStream();
    EXPECT_FALSE(assigned.IsOpen());
}

} // namespace
