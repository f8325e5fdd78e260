// A picture file opened into the document's render image, as the dropped-file path does it:
// the render image takes the picture at its size, a 16-bit picture comes in grey, and a file
// that is no picture leaves the render image as it was.

#include "quarn/shell/RenderImagePicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/PictFile.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/ImagingComponents.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

// Three 8-bit RGB pixels: (10,20,30), (40,50,60), (70,80,90).
constexpr uint8_t kRenderPictureRgbPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x94, 0x82, 0x83, 0xE3, 0x00,
    0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xE0, 0x12, 0x91, 0xD3, 0x30, 0xB2, 0x71,
    0x0B, 0x88, 0x02, 0x00, 0x06, 0x7C, 0x01, 0xC3, 0xDF, 0x7C, 0xA3, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// Two 16-bit grey pixels: 0xC812 and 0x0F00.
constexpr uint8_t kRenderPictureDeepPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x81, 0xD9, 0xFC, 0x15, 0x00,
    0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x21, 0xC4, 0xCF, 0x00, 0x00, 0x03,
    0x79, 0x00, 0xEA, 0x21, 0xBE, 0xDB, 0x63, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
    0x60, 0x82};

class RenderImagePictureTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(window_->InitDocument({32, 24}, {32, 24}, false), kNoErr);
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    std::string Write(const char* name, const void* bytes, size_t size)
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
        return path;
    }
    // The render image's size and its pixels, row by row, as 0xAARRGGBB.
    std::pair<C2iVector, std::vector<uint32_t>> Render() const
    {
        CImage* image = window_->Document().RenderImage();
        std::pair<C2iVector, std::vector<uint32_t>> out;
        if (!image)
            return out;
        CImNavigator nav(image, nullptr, false, false);
        out.first = C2iVector(nav.TotalX(), nav.TotalY());
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.second.push_back(nav.AtAbs(x, y)->Get());
        return out;
    }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    bool stubMonitor_ = false;
};

} // namespace

TEST_F(RenderImagePictureTest, ADroppedPictureBecomesTheRenderImageAndAnythingElseLeavesIt)
{
    const std::string rgb = Write("three.png", kRenderPictureRgbPng, sizeof kRenderPictureRgbPng);
    ASSERT_EQ(OpenPictureIntoRenderImage(CFileSp(rgb.c_str()), *window_, false), kNoErr);
    const auto [size, pixels] = Render();
    EXPECT_EQ(size, C2iVector(3, 1));
    ASSERT_EQ(pixels.size(), 3u);
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x0A141Eu);
    EXPECT_EQ(pixels[2] & 0xFFFFFFu, 0x46505Au);

    // A file that is no picture, or none at all, changes nothing; an empty name is no error.
    const auto before = Render();
    const std::string text = Write("notes.png", "plain words", 11);
    EXPECT_NE(OpenPictureIntoRenderImage(CFileSp(text.c_str()), *window_, false), kNoErr);
    EXPECT_NE(OpenPictureIntoRenderImage(CFileSp(Path("missing.png").c_str()), *window_, false), kNoErr);
    EXPECT_NE(OpenPictureIntoRenderImage(CFileSp(Path("").c_str()), *window_, false), kNoErr) << "a folder";
    EXPECT_EQ(OpenPictureIntoRenderImage(CFileSp(), *window_, false), kNoErr);
    EXPECT_EQ(Render(), before);
}

// A picture read at 16 bits a channel comes in as grey (R & 0xF8) | (G >> 5), alpha cleared.
TEST_F(RenderImagePictureTest, ASixteenBitPictureShowsAsGrey)
{
    const std::string deep = Write("deep.png", kRenderPictureDeepPng, sizeof kRenderPictureDeepPng);
    ASSERT_EQ(OpenPictureIntoRenderImage(CFileSp(deep.c_str()), *window_, false), kNoErr);
    const auto [size, pixels] = Render();
    EXPECT_EQ(size, C2iVector(2, 1));
    // Grey 0xC8 gives 0xC8 | 0xC8 >> 5 = 0xCE; grey 0x0F gives 0x08 | 0.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00CECECEu, 0x00080808u}));
}

// The picture files the program writes open again where no media layer runs: through the
// program's own decoder, which the started program installs with its file services.
TEST_F(RenderImagePictureTest, APictFileTheProgramWroteOpensAsTheRenderImage)
{
    const int32_t w = 64, h = 48;  // two strips of the reader's 32 rows
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < w * h; ++i)
        pixels.push_back(0xFF000000u | uint32_t(i * 0x0B1735u));
    {
        InitializeFormatRegistry();
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(queue.AllocateImage(w, h, 0), kNoErr);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = nullptr;
            int32_t rowBytes = 0;
            ASSERT_EQ(queue.RowAddress(y, 0, 0, 0, row, rowBytes), kNoErr);
            std::memcpy(row, pixels.data() + size_t(y * w), size_t(w) * 4);
        }
        (void)queue.EndRowAccess();
        sSaveImageParams params;
        (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 0);
        params.target = &queue;
        params.bitDepth = 24;
        const CFileSp out(Path("written.pct").c_str());
        ASSERT_EQ(TransferRowsToWriter(&params, CreateWriterForType(out, kPictFileType, 0), nullptr), kNoErr);
    }
    const CFileSp written(Path("written.pct").c_str());
    platform::SetPictureFileReader(nullptr);
    EXPECT_NE(OpenPictureIntoRenderImage(written, *window_, false), kNoErr) << "no reader without the services";

    InstallSceneFileServices();
    ASSERT_EQ(OpenPictureIntoRenderImage(written, *window_, false), kNoErr);
    const auto [size, read] = Render();
    EXPECT_EQ(size, C2iVector(w, h));
    EXPECT_EQ(read, pixels);

    // A cut file, and a tiny one that claims a 16000 x 16000 picture, are refused; the render
    // image stays.
    const auto before = Render();
    std::ifstream in(Path("written.pct"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = Write("cut.pct", bytes.data(), bytes.size() - 20);
    EXPECT_NE(OpenPictureIntoRenderImage(CFileSp(cut.c_str()), *window_, false), kNoErr);
    // The pixel map's bounds (bottom, right) follow the row bytes word of DirectBitsRect.
    std::string huge = bytes;
    const size_t bounds = 512 + 52 + 2 + 4 + 2 + 4;
    for (size_t k : {bounds, bounds + 2}) {
        huge[k] = char(16000 >> 8);
        huge[k + 1] = char(16000 & 0xFF);
    }
    const std::string claimed = Write("huge.pct", huge.data(), huge.size());
    EXPECT_NE(OpenPictureIntoRenderImage(CFileSp(claimed.c_str()), *window_, false), kNoErr);
    EXPECT_EQ(Render(), before);
    platform::SetPictureFileReader(nullptr);
}
