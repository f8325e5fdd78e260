#include "quarn/renderui/PrintImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "platform/FileDialogs.h"

namespace {

std::string gPrintImageTestsOutput;
int32_t gPrintImageTestsDialogs = 0;

platform::FileDialogAnswer PrintImageTestsChoose(platform::FileDialogRequest& request)
{
    ++gPrintImageTestsDialogs;
    if (gPrintImageTestsOutput.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", gPrintImageTestsOutput.c_str());
    return platform::FileDialogAnswer::Chosen;
}

class PrintImageTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        gPrintImageTestsOutput = Path("page.ppm");
        gPrintImageTestsDialogs = 0;
        platform::SetFileDialogProvider(&PrintImageTestsChoose);
        PrintSettings() = SPrintSettings();
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        ResEnvTest::TearDown();
    }
    // Rows coloured by their index: red = row, green = 0x80, blue = column.
    std::unique_ptr<CImage> Picture(uint32_t width, uint32_t height)
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), width, height), parms);
        if (!image->DoesSubscribe())
            EXPECT_TRUE(image->Subscribe(parms));
        CHolder holder(image.get(), true);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                image->Get()[y * width + x] = CImVector(0xFF000000u | (y & 0xFF) << 16 | 0x8000u | (x & 0xFF));
        return image;
    }
};

} // namespace

// At 72 dots per inch on the 600-dot page a pixel covers 8.33 printer pixels; the picture is
// centred, and one too big for the page is shrunk with its aspect kept.
TEST_F(PrintImageTest, PicturesAreScaledByTheResolutionFittedAndCentred)
{
    const struct {
        int32_t width, height, resolution;
        int32_t outWidth, outHeight;
    } rows[] = {
        {200, 100, 72, 1666, 833},
        {200, 100, 600, 200, 100},
        {1000, 100, 72, 4800, 480},   // 8333 wide: fitted to the page's 4800
        {100, 1000, 72, 629, 6300},   // 8333 high: fitted to the page's 6300
    };
    for (const auto& row : rows) {
        CPrinter printer("Valley");
        PrintSettings().resolution = row.resolution;
        ASSERT_EQ(printer.SetupDialog(), 0);
        ASSERT_EQ(printer.StartDocument(row.width, row.height), 0);
        ASSERT_EQ(printer.StartPage(), 0);
        EXPECT_EQ(printer.OutputWidth(), row.outWidth) << row.width << "x" << row.height;
        EXPECT_NEAR(printer.OutputHeight(), row.outHeight, 1) << row.width << "x" << row.height;
        EXPECT_EQ(printer.PositionX(), (printer.PrintableWidth() - printer.OutputWidth()) / 2);
        EXPECT_EQ(printer.PositionY(), (printer.PrintableHeight() - printer.OutputHeight()) / 2);
        EXPECT_NEAR(printer.ScaleX() / printer.ScaleY(), 1.0, 1e-6) << "aspect kept";
    }
}

// A picture of 129 rows goes out as a band of 128 and one of a single row: the last row
// reaches the page too, and the page file is written where the dialog said.
TEST_F(PrintImageTest, EveryRowReachesThePageFile)
{
    auto picture = Picture(20, 129);
    CPrintImage job;
    ASSERT_EQ(job.Print(picture.get(), "Valley"), 0);
    const CPrinter* printer = job.Printer();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->RowsPrinted(), 129);
    const platform::PrintPage* page = printer->Page();
    // 72 dots per inch: 166 x 1075 printer pixels; the bands are 1066 and 8 rows high.
    ASSERT_EQ(printer->OutputWidth(), 166);
    ASSERT_EQ(printer->OutputHeight(), 1075);
    const int32_t left = (page->Width() - 166) / 2, top = (page->Height() - 1075) / 2;
    EXPECT_EQ(printer->PositionY(), top + 1074);
    EXPECT_EQ(page->Pixel(left, top), 0x008000u);
    EXPECT_EQ(page->Pixel(left + 165, top), 0x008013u);
    EXPECT_EQ(page->Pixel(left, top + 1065), 0x7F8000u);
    EXPECT_EQ(page->Pixel(left, top + 1066), 0x808000u) << "the last row";
    EXPECT_EQ(page->Pixel(left, top + 1073), 0x808000u) << "the last row";
    EXPECT_EQ(page->Pixel(left, top + 1074), 0xFFFFFFu) << "paper below";
    EXPECT_EQ(page->Pixel(left - 1, top), 0xFFFFFFu) << "paper beside";

    std::ifstream file(Path("page.ppm"), std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, max = 0;
    file >> magic >> w >> h >> max;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, page->Width());
    EXPECT_EQ(h, page->Height());
    EXPECT_EQ(max, 255);
}

TEST_F(PrintImageTest, ACancelledDialogPrintsNothingAndBandsNeedAPage)
{
    gPrintImageTestsOutput.clear();
    auto picture = Picture(4, 4);
    CPrintImage job;
    EXPECT_EQ(job.Print(picture.get(), "Valley"), kStatusCancelled);
    EXPECT_EQ(job.Printer(), nullptr) << "a later command makes a new printer";
    EXPECT_EQ(gPrintImageTestsDialogs, 1);
    std::ifstream none(Path("page.ppm"));
    EXPECT_FALSE(none.good());

    CPrinter printer;
    const uint8_t row[16] = {};
    EXPECT_EQ(printer.PrintBand(row, 16, 1), kErrUnexpectedStatus);

    // A page file that cannot be written is an error, not a success.
    gPrintImageTestsOutput = Path("no such folder/page.ppm");
    CPrintImage unwritable;
    EXPECT_EQ(unwritable.Print(picture.get(), "Valley"), kErrOutOfMemory);
}

// Making a printer resets resolution and copies; OK refuses fewer than 1 copy and fewer than 72
// dots per inch with their messages and keeps the dialog open.
TEST_F(PrintImageTest, TheOptionsRefuseTooFewCopiesOrDotsAndAPrinterResetsThem)
{
    const struct {
        SPrintOptionsEntry entry;
        bool stored;
        const char* message;
        const char* title;
        int32_t copies, resolution;
    } rows[] = {
        {{true, 0, true, 72}, false, "Number of copies cannot be less than 1!", "Number of copies error", 1, 72},
        {{true, 2, false, 50}, false, "DPI cannot be less than 72!", "DPI error", 1, 72},
        {{false, 3, false, 300}, true, "", "", 3, 300},
        {{true, 2, true, 300}, true, "", "", 2, 72},
    };
    for (const auto& row : rows) {
        PrintSettings() = SPrintSettings();
        std::string message, title;
        EXPECT_EQ(ApplyPrintOptions(row.entry, nullptr, message, title), row.stored);
        EXPECT_EQ(message, row.message);
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(PrintSettings().copies, row.copies);
        EXPECT_EQ(PrintSettings().resolution, row.resolution);
        EXPECT_EQ(PrintSettings().centre, row.entry.centre ? 1 : 0) << "the centre flag is taken at once";
    }
    PrintSettings().copies = 4;
    PrintSettings().resolution = 300;
    CPrinter printer;
    EXPECT_EQ(PrintSettings().copies, 1);
    EXPECT_EQ(PrintSettings().resolution, 72);
    EXPECT_FALSE(CurrentPrintOptions().centre == false);
}
