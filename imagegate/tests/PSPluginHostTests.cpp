// Running compatible image plug-ins: in-process entries registered with the test's module
// provider stand for the plug-in files of the scanned folder, and the library's operations run
// them on real images.

#include "imagegate/psplugins/PSPluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/formats/TargaFile.h"
#include "imagegate/psplugins/PSFormatPlugIns.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/tests/PSPluginFakes.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/PathPrefs.h"
#include "platform/WinShim.h"
#include "platform/tests/PopupMenuKeys.h"

namespace {

// What the test plug-ins do and saw.
struct SPSHostTState {
    // Indexed by selector, so a selector must stay below 17. The failing Targa reader counts its
    // starts in slot 0.
    int calls[17] = {};
    int16_t answer[17] = {};     // the result each selector answers
    // The fixture's source has 4 rows, so the default gives two tiles.
    int16_t tileRows = 2;
    // First and last output plane, both included: 0 to 2 means three planes.
    int16_t outLo = 0, outHi = 2;
    bool emptyOut = false;
    int16_t beyond = 0;          // rows the tiles reach past the image
    bool halfRate = false;       // ask for a half-size input at rate 2
    int16_t halfRatePlanes = 3;
    bool makeParameters = true;
    // First row of the next tile, kept here between the continue calls of one run.
    int16_t y = 0;
    // The handle found in the record after the parameters call, whether the filter made it or was
    // given it.
    GlobalHandle seenParameters = nullptr;
    std::vector<uint8_t> input;  // the first input block, rows of inRowBytes
    int32_t inRowBytes = 0;
    int images = 0;              // acquire: images to deliver
    int delivered = 0;
    std::vector<uint8_t> exported;
};
// The entries are plain functions that ignore their data argument, so they reach their settings
// through this global. SetUp replaces it for each test; loops over cases replace it again so that
// counts and captured blocks start empty.
SPSHostTState gPSHostT;
const std::string kPSHostTInvert = "Colour" + std::string(1, kPlugInCategoryMark) + "Invert";

bool PSHostTEmpty(const PSRect16& r)
{
    // Rectangles are top, left, bottom, right with the far edges excluded, so equal edges already
    // mean empty.
    return r.bottom <= r.top || r.right <= r.left;
}

// Asks the host for the next block by filling in the record's rectangles and plane ranges. It is
// called from start and again after each continue; leaving both rectangles empty tells the host
// that the filter is done.
void PSHostTSetTile(FilterRecord& f)
{
    const int16_t rows = f.imageSize.v, columns = f.imageSize.h;
    // Cleared first, so that each early return below leaves the request empty.
    f.inRect = f.outRect = PSRect16{};
    if (gPSHostT.halfRate) {
        // The half-size input is asked for once. For 6 x 4 pixels it is 2 rows by 3 columns, in
        // coordinates of the shrunk image; the next call finds y moved on and leaves the
        // rectangles empty.
        if (gPSHostT.y == 0) {
            f.inRect = PSRect16{0, 0, int16_t(rows / 2), int16_t(columns / 2)};
            f.inLoPlane = 0;
            f.inHiPlane = gPSHostT.halfRatePlanes - 1;
            // The rate is fixed point with 16 fraction bits, so this is 2.0.
            f.inputRate = 2 << 16;
        }
        return;
    }
    if (gPSHostT.y >= rows)
        return;
    // The overhang is added after clipping to the image, or clipping would remove it. With y 0,
    // two-row tiles, 4 rows and beyond 3, the bottom is min(2, 4) + 3 = 5, one row past the end.
    const PSRect16 tile{gPSHostT.y, 0, int16_t(std::min<int>(gPSHostT.y + gPSHostT.tileRows, rows) + gPSHostT.beyond),
                        columns};
    f.inRect = tile;
    f.inLoPlane = 0;
    f.inHiPlane = 2;
    // Without an output rectangle the host still supplies input, and the destination keeps its
    // copied pixels.
    if (!gPSHostT.emptyOut) {
        f.outRect = tile;
        f.outLoPlane = gPSHostT.outLo;
        f.outHiPlane = gPSHostT.outHi;
    }
}

// Inverts its input tile by tile into the output planes it asked for.
void PSHostTFilterEntry(int16_t selector, void* parameters, intptr_t*, int16_t* result)
{
    FilterRecord& f = *static_cast<FilterRecord*>(parameters);
    SPSHostTState& t = gPSHostT;
    ++t.calls[selector];
    switch (selector) {
    case kPSFilterParameters:
        // A handle passed in by the host is kept; only a missing one is made, through the host's
        // own handle procedures so that it appears in the host's handle table.
        if (!f.parameters && t.makeParameters)
            f.parameters = f.handleProcs->newProc(8);
        t.seenParameters = f.parameters;
        break;
    case kPSFilterStart:
        t.y = 0;
        PSHostTSetTile(f);
        break;
    case kPSFilterContinue: {
        // Only the first block is kept, copied because the buffer belongs to the host. Whole rows
        // of inRowBytes are taken, so a reader must step by that and not by the pixel width.
        if (t.input.empty()) {
            const int32_t rows = f.inRect.bottom - f.inRect.top;
            const uint8_t* in = static_cast<const uint8_t*>(f.inData);
            t.input.assign(in, in + rows * f.inRowBytes);
            t.inRowBytes = f.inRowBytes;
        }
        // Must be tested before outData is used, as a run without output has no block to write.
        if (!PSHostTEmpty(f.outRect)) {
            const uint8_t* in = static_cast<const uint8_t*>(f.inData);
            uint8_t* out = static_cast<uint8_t*>(f.outData);
            const int planes = f.outHiPlane - f.outLoPlane + 1;
            // The output block begins at outLoPlane, but the input begins at plane 0; adding
            // outLoPlane to the input offset lines them up. Were outLo 1, output byte 0 of a pixel
            // would come from its input byte 1.
            for (int y = 0; y < f.outRect.bottom - f.outRect.top; ++y)
                for (int x = 0; x < f.outRect.right - f.outRect.left; ++x)
                    for (int p = 0; p < planes; ++p)
                        out[y * f.outRowBytes + x * f.outColumnBytes + p] =
                            uint8_t(255 - in[y * f.inRowBytes + x * f.inColumnBytes + f.outLoPlane + p]);
        }
        // y goes 0, 2, 4 on the four-row source: the first two make tiles, the third yields empty
        // rectangles, so continue runs twice.
        t.y = int16_t(t.y + t.tileRows);
        PSHostTSetTile(f);
        break;
    }
    default:
        break;
    }
    *result = t.answer[selector];
}

// Delivers gPSHostT.images images of 3 x 2 RGB pixels, each in one piece.
void PSHostTAcquireEntry(int16_t selector, void* parameters, intptr_t*, int16_t* result)
{
    AcquireRecord& a = *static_cast<AcquireRecord*>(parameters);
    SPSHostTState& t = gPSHostT;
    ++t.calls[selector];
    // Static because the host reads through a.data after this function has returned. The 18 bytes
    // are two rows of three RGB pixels.
    static uint8_t pixels[2][9];
    switch (selector) {
    case kPSAcquireStart:
        a.imageMode = kPixelMapRGB;
        // The vertical size comes first: 2 rows, 3 columns.
        a.imageSize = PSPoint16{2, 3};
        a.depth = 8;
        a.planes = 3;
        a.theRect = PSRect16{0, 0, 2, 3};
        a.loPlane = 0;
        a.hiPlane = 2;
        // Three bytes to the next pixel, nine to the next row and one to the next plane describe
        // interleaved RGB without padding.
        a.colBytes = 3;
        a.rowBytes = 9;
        a.planeBytes = 1;
        // The base depends on the images delivered so far: the first one holds 10 to 27, the
        // second 20 to 37, so the two can be told apart.
        for (int i = 0; i < 18; ++i)
            pixels[i / 9][i % 9] = uint8_t(10 * (t.delivered + 1) + i);
        a.data = pixels;
        break;
    case kPSAcquireContinue:
        // A null data pointer says that this image has no further piece.
        a.data = nullptr;
        ++t.delivered;
        // Compared after the increment: with two images the first continue answers 1 to be started
        // again and the second answers 0.
        a.acquireAgain = t.delivered < t.images ? 1 : 0;
        // Asks the host for the finalize call that the acquire tests count.
        a.wantFinalize = 1;
        break;
    default:
        break;
    }
    *result = t.answer[selector];
}

// Reads the whole image's three colour planes in one piece.
void PSHostTExportEntry(int16_t selector, void* parameters, intptr_t*, int16_t* result)
{
    ExportRecord& e = *static_cast<ExportRecord*>(parameters);
    SPSHostTState& t = gPSHostT;
    ++t.calls[selector];
    if (selector == kPSExportStart) {
        // The whole image is requested in one block, with the last row and column taken from the
        // size the host filled in.
        e.theRect = PSRect16{0, 0, e.imageSize.v, e.imageSize.h};
        e.loPlane = 0;
        e.hiPlane = 2;
    } else if (selector == kPSExportContinue) {
        const uint8_t* data = static_cast<const uint8_t*>(e.data);
        // Copied during the call, since the block is the host's; e.rowBytes times the row count
        // covers any padding as well.
        t.exported.assign(data, data + e.rowBytes * e.imageSize.v);
        // An empty rectangle ends the export after one continue.
        e.theRect = PSRect16{};
    }
    *result = t.answer[selector];
}

// Reads files of 2 x 2 RGB pixels, 12 bytes, in one piece; writes the image's RGB rows.
void PSHostTFormatEntry(int16_t selector, void* parameters, intptr_t*, int16_t* result)
{
    FormatRecord& f = *static_cast<FormatRecord*>(parameters);
    SPSHostTState& t = gPSHostT;
    ++t.calls[selector];
    // Shared by reading and writing, and static because the host uses it between calls. Its 192
    // bytes cover the 72 that the 6 x 4 source needs when written.
    static uint8_t pixels[64 * 3];
    switch (selector) {
    case kPSFormatReadStart:
        // A short file fails here and returns at once, so that the answer assigned at the end does
        // not replace the error.
        if (::read(f.dataFork, pixels, 12) != 12) {
            *result = -36;
            return;
        }
        f.imageMode = kPixelMapRGB;
        f.imageSize = PSPoint16{2, 2};
        f.depth = 8;
        f.planes = 3;
        f.data = pixels;
        break;
    case kPSFormatReadContinue:
        // The first continue describes the block read at start; the second clears data to end the
        // read. The counter lives in the shared state, so a further read needs a reset before it
        // delivers pixels again.
        if (t.delivered++ == 0) {
            f.theRect = PSRect16{0, 0, 2, 2};
            f.loPlane = 0;
            f.hiPlane = 2;
            f.colBytes = 3;
            f.rowBytes = 6;
            f.planeBytes = 1;
        } else {
            f.data = nullptr;
        }
        break;
    case kPSFormatOptionsStart:
    case kPSFormatEstimateStart:
        // With no data offered, the options and estimate phases go straight from start to finish.
        f.data = nullptr;
        break;
    case kPSFormatWriteStart:
        // The plug-in supplies the buffer and describes the layout; the host fills it before the
        // continue call writes it out.
        f.theRect = PSRect16{0, 0, f.imageSize.v, f.imageSize.h};
        f.loPlane = 0;
        f.hiPlane = 2;
        f.colBytes = 3;
        // 18 bytes per row for the six-pixel source.
        f.rowBytes = f.imageSize.h * 3;
        f.planeBytes = 1;
        f.data = pixels;
        break;
    case kPSFormatWriteContinue:
        // A single write of rowBytes times rows, 72 bytes for the source, with no header. The
        // tests recognise the plug-in's files by that size.
        if (::write(f.dataFork, f.data, size_t(f.rowBytes) * f.imageSize.v) < 0)
            *result = -36;
        f.data = nullptr;
        // Leaves without the common assignment below, which would overwrite a write error with the
        // configured answer.
        return;
    default:
        break;
    }
    *result = t.answer[selector];
}

// A reader that fails on every file.
void PSHostTFailingFormatEntry(int16_t selector, void*, intptr_t*, int16_t* result)
{
    // Slot 0 keeps these starts apart from those of the working reader, which counts under the
    // selector's own number.
    if (selector == kPSFormatReadStart)
        ++gPSHostT.calls[0]; // its starts
    *result = selector == kPSFormatReadStart ? kPSUnsupportedMode : int16_t(0);
}

// Gives each test a scanned folder of plug-ins and a 6 x 4 source image. Files really exist on
// disk so that the scan finds them and their times can change, while their resources and entry
// points come from the fake module provider.
class PSPluginHostTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        gPSHostT = SPSHostTState();
        ::mkdir(Path("plug").c_str(), 0755);
        File("plug/invert.8bf", PSRegPipl("8BFM", "Invert", "Colour"), reinterpret_cast<void*>(PSHostTFilterEntry));
        // Listed like the others but registered without an entry, so loading works and looking up
        // the entry gives null.
        File("plug/noentry.8bf", PSRegPipl("8BFM", "Broken"), nullptr);
        File("plug/scan.8ba", PSRegPipl("8BAM", "Scanner"), reinterpret_cast<void*>(PSHostTAcquireEntry));
        File("plug/send.8be", PSRegPipl("8BEM", "Sender"), reinterpret_cast<void*>(PSHostTExportEntry));
        // Two readers of Targa files: the first in the table fails, the second reads.
        const auto format = [](const char* type, const char* extension) {
            // The two extensions differ in case, TGA and tga, yet both readers are expected to be
            // asked for x.tga, so the match must ignore case.
            return std::vector<std::pair<const char*, std::string>>{
                {"fmtf", PSRegLe(0x30)},
                {"RdTy", PSRegLe(FourCharCode(type[0], type[1], type[2], type[3])) + "xxxx"},
                {"RdEx", extension}};
        };
        File("plug/afail.8bi", PSRegPipl("8BIF", "Broken Targa", "", format("TGA1", "TGA ")),
             reinterpret_cast<void*>(PSHostTFailingFormatEntry));
        File("plug/bgood.8bi", PSRegPipl("8BIF", "Targa", "", format("TGA2", "tga ")),
             reinterpret_cast<void*>(PSHostTFormatEntry));
        // The registry is shared by the whole process, so what an earlier test left is dropped
        // first. The provider has to be set before the scan, which reads the property lists
        // through it.
        registry().Reset();
        registry().SetModuleProvider(&modules);
        registry().SetFolders(Path("plug").c_str(), "");
        ASSERT_EQ(registry().Rescan(), kNoErr);

        ASSERT_EQ(source.AllocateImage(6, 4, 0), kNoErr);
        CImNavigator nav(source.Main().AsImage(), nullptr, true, false);
        ASSERT_TRUE(nav.IsValid());
        // Red is 40 per column and green 50 per row, with blue fixed at 7: (2, 1) has red 80 and
        // green 50, that is 0xFF503207. The largest values, 200 and 150, still fit a byte.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                *nav.AtAbs(x, y) = CImVector(0xFF000007u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8);
    }
    void TearDown() override
    {
        // The registry is detached before the fixture, and with it the provider it points to, is
        // destroyed.
        registry().SetModuleProvider(nullptr);
        registry().Reset();
        source.Main().FreeImage();
        source.FreeWorkImage();
        ApplSpoolTest::TearDown();
    }
    static CPlugInRegistry& registry() { return LibraryPlugInRegistry(); }
    void File(const std::string& name, const std::string& pipl, void* entry)
    {
        // The content is only a placeholder; the file is there for the folder scan and for its
        // modification time.
        WriteFile(name, "MZ");
        modules.files[Path(name)] = {{"PIPL", {pipl}}};
        // The name must equal the one in the property list's wx86 entry, which is Main for each
        // fake plug-in.
        if (entry)
            modules.entries[{Path(name), "Main"}] = entry;
    }
    static uint32_t PixelAt(CImageQ& queue, int32_t x, int32_t y)
    {
        CImage* image = queue.Main().AsImage();
        // Freed images end up here, so asking for a pixel of a missing image gives a value that no
        // source pixel has.
        if (!image)
            return 0xDEADBEEF;
        const CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEF;
    }
    // Runs a filter by its full name on the fixture's source and returns the library's code. With
    // a parameters cell the caller receives the filter's handle and must free it.
    int32_t Filter(const char* filter, CImageQ& destination, void** parameters = nullptr)
    {
        char name[64];
        // The call takes a writable buffer with its size, so the constant name is copied.
        std::strcpy(name, filter);
        // Two different resolutions, so that a swap of horizontal and vertical would show. On
        // success both must come back unchanged.
        float h = 150, v = 75;
        int32_t bits = 0;
        const int32_t result =
            CImageGate_PSHost::PSHost_Filter_Name(name, sizeof name, &source, &destination, h, v, bits, parameters);
        if (result == kNoErr) {
            EXPECT_EQ(bits, 32);
            EXPECT_FLOAT_EQ(h, 150.0f);
            EXPECT_FLOAT_EQ(v, 75.0f);
        }
        return result;
    }
    // The record of the name, enabled or not.
    static sPSPluginRecord* Record(const char* name)
    {
        // The result points into the registry's own table, so a test can read counters and change
        // the enabled flag through it.
        for (sPSPluginRecord& record : registry().Table().Records())
            if (std::strcmp(record.name, name) == 0)
                return &record;
        return nullptr;
    }

    PSRegFakeModules modules;
    CImageQ source{nullptr, eImageIs_CImage, nullptr, nullptr};
};

} // namespace

TEST_F(PSPluginHostTest, AFilterRunsTileByTileIntoACopyAndLeavesTheSourceAlone)
{
    struct Case {
        const char* what;
        int16_t outLo, outHi;
        bool emptyOut;
        uint32_t at21; // the destination's pixel (2, 1); the source's is 0xFF503207
    } cases[] = {
        {"all three colour planes", 0, 2, false, 0xFFAFCDF8u},
        {"red only: green and blue stay", 0, 0, false, 0xFFAF3207u},
        {"no output block: a copy of the source", 0, 2, true, 0xFF503207u},
    };
    // One destination per case, each starting without an image, so the run has to make it as a
    // copy of the source.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPSHostT = SPSHostTState();
        gPSHostT.outLo = c.outLo;
        gPSHostT.outHi = c.outHi;
        gPSHostT.emptyOut = c.emptyOut;
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(Filter(kPSHostTInvert.c_str(), destination), kNoErr);
        // Each inverted byte is 255 minus the source: 0x50 gives 0xAF, 0x32 gives 0xCD and 0x07
        // gives 0xF8. Planes outside outLo to outHi keep the copied value.
        EXPECT_EQ(PixelAt(destination, 2, 1), c.at21);
        // Pixel (5, 3) lies in rows 2 and 3, the second tile; its red of 200 would become 55.
        EXPECT_EQ(PixelAt(destination, 5, 3) != PixelAt(source, 5, 3), !c.emptyOut) << "the last tile too";
        EXPECT_EQ(PixelAt(source, 2, 1), 0xFF503207u);
        EXPECT_EQ(gPSHostT.calls[kPSFilterParameters], 1);
        EXPECT_EQ(gPSHostT.calls[kPSFilterPrepare], 1);
        EXPECT_EQ(gPSHostT.calls[kPSFilterStart], 1);
        EXPECT_EQ(gPSHostT.calls[kPSFilterContinue], 2) << "two tiles of two rows";
        EXPECT_EQ(gPSHostT.calls[kPSFilterFinish], 1);
        EXPECT_EQ(modules.loads, modules.unloads) << "the module is unloaded after each run";
    }
    // The three cases use the same record, and the run without output counts as a success as well.
    EXPECT_EQ(Record(kPSHostTInvert.c_str())->runsSucceeded, 3);
}

TEST_F(PSPluginHostTest, TheFiltersParametersAreFreedOrHandedToTheCaller)
{
    // The table is shared by the process, so the test compares with the count at its start instead
    // of expecting zero.
    const size_t before = PlugInHandleTable().Count();
    CImageQ first(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(Filter(kPSHostTInvert.c_str(), first), kNoErr);
    // Shows that a handle was made at all; without this the unchanged count below would prove
    // nothing.
    EXPECT_NE(gPSHostT.seenParameters, nullptr);
    EXPECT_EQ(PlugInHandleTable().Count(), before) << "without a parameters cell the handle is freed";

    // Null going in means there are no earlier parameters; the address of the cell is what makes
    // the host hand the handle over.
    void* parameters = nullptr;
    CImageQ second(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(Filter(kPSHostTInvert.c_str(), second, &parameters), kNoErr);
    ASSERT_NE(parameters, nullptr);
    EXPECT_TRUE(PlugInHandleTable().Owns(static_cast<GlobalHandle>(parameters)));

    // Passed in again, the filter finds them and makes none.
    gPSHostT.seenParameters = nullptr;
    CImageQ third(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(Filter(kPSHostTInvert.c_str(), third, &parameters), kNoErr);
    // Cleared just before, so equality means that this run saw the handle passed in.
    EXPECT_EQ(gPSHostT.seenParameters, parameters);
    // The caller owns the handle after the runs; freeing it brings the table back to its starting
    // count.
    CImageGate_PSHost::FreeFilterParameters(parameters);
    EXPECT_EQ(PlugInHandleTable().Count(), before);
}

TEST_F(PSPluginHostTest, InputAtRateTwoIsReadFromATwiceLargerRectangleAndShrunk)
{
    // Row i is source row 2i, pixel j the mean of source pixels 2j and 2j + 1: red 80j + 20,
    // green 100i, blue 7, alpha 255; with one plane only the red.
    for (const int16_t planes : {int16_t(1), int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(testing::Message() << planes << " planes");
        gPSHostT = SPSHostTState();
        gPSHostT.halfRate = true;
        gPSHostT.halfRatePlanes = planes;
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(Filter(kPSHostTInvert.c_str(), destination), kNoErr);
        // Two rows, half of the source's four.
        ASSERT_EQ(gPSHostT.input.size(), size_t(gPSHostT.inRowBytes) * 2);
        // The row step may be longer than three pixels, which is why only a lower bound is
        // checked.
        ASSERT_GE(gPSHostT.inRowBytes, 3 * planes);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) {
                SCOPED_TRACE(testing::Message() << "row " << i << " pixel " << j);
                const uint8_t* p = &gPSHostT.input[size_t(i * gPSHostT.inRowBytes + j * planes)];
                // For j = 1 the source columns are 2 and 3 with red 80 and 120, mean 100 = 80 * 1
                // + 20. For i = 1 the source row is 2, with green 100.
                const int expected[4] = {80 * j + 20, 100 * i, 7, 255};
                for (int c = 0; c < planes; ++c)
                    EXPECT_EQ(p[c], expected[c]) << "plane " << c;
            }
        EXPECT_EQ(PixelAt(destination, 4, 3), PixelAt(source, 4, 3)) << "no output asked: the copy stays";
    }
}

TEST_F(PSPluginHostTest, PlugInResultsBecomeLibraryCodesAndAFailedRunLeavesNoImage)
{
    struct Case {
        int16_t startAnswer;
        int32_t result;
        bool disabled;
    } cases[] = {
        {kPSUserCanceled, kStatusCancelled, false},
        {5, 26, false},
        {kPSMemFull, kErrOutOfMemory, false},
        {kPSHostInsufficient, kPSHostInsufficient, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAnswer);
        gPSHostT = SPSHostTState();
        // The failure is raised at start, after the destination has been made but before a tile is
        // processed.
        gPSHostT.answer[kPSFilterStart] = c.startAnswer;
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        // A cancel and a full memory have library codes of their own, the positive result 5
        // becomes 26, and kPSHostInsufficient passes through unchanged.
        EXPECT_EQ(Filter(kPSHostTInvert.c_str(), destination), c.result);
        EXPECT_EQ(destination.Main().Image(), nullptr) << "the image made for the run is freed";
        EXPECT_EQ(gPSHostT.calls[kPSFilterFinish], 1) << "finish follows a failed start";
        sPSPluginRecord* record = Record(kPSHostTInvert.c_str());
        ASSERT_NE(record, nullptr);
        // Of these results only kPSHostInsufficient switches the plug-in off; after the others it
        // can be run again.
        EXPECT_EQ(record->enabled == 0, c.disabled);
        if (c.disabled) {
            EXPECT_EQ(Filter(kPSHostTInvert.c_str(), destination), kErrGeneric) << "a disabled plug-in does not run";
            record->enabled = 1;
        }
    }
    // The opposite direction, for codes handed to a plug-in: out of memory is translated, while
    // the cancel status is passed on as it is.
    EXPECT_EQ(ToPlugInError(kErrOutOfMemory), kPSMemFull);
    EXPECT_EQ(ToPlugInError(kStatusCancelled), kStatusCancelled);
}

TEST_F(PSPluginHostTest, APlugInWithoutEntryIsTurnedOffAndAChangedFileRescansTheList)
{
    CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(Filter("Broken", destination), kErrGeneric);
    ASSERT_NE(Record("Broken"), nullptr);
    EXPECT_EQ(Record("Broken")->enabled, 0) << "turned off for the rest of the run";
    // The failed entry lookup must still give the module back.
    EXPECT_EQ(modules.loads, modules.unloads);

    // The plug-in file changed after the list was made.
    struct utimbuf later{};
    // An hour ahead, so the time differs from the scanned one however coarsely the file system
    // stores it.
    later.actime = later.modtime = time(nullptr) + 3600;
    ASSERT_EQ(::utime(Path("plug/invert.8bf").c_str(), &later), 0);
    // The run that notices the change is refused, because its record describes the file as it was.
    // The list is rescanned once the run lets go of it, and the next run works.
    EXPECT_EQ(Filter(kPSHostTInvert.c_str(), destination), 26);
    EXPECT_EQ(gPSHostT.calls[kPSFilterParameters], 0) << "nothing of the plug-in ran";
    EXPECT_FALSE(registry().RescanRequested()) << "the rescan ran when the list was released";
    EXPECT_EQ(Filter(kPSHostTInvert.c_str(), destination), kNoErr) << "the new list knows the file as it is now";
}

TEST_F(PSPluginHostTest, WithTheFirstImageOptionOnlyTheFirstAcquiredImageIsReadAndFinalizeFollows)
{
    // The option is global, so it is set back right after the load, ahead of the value checks.
    CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(1);
    // With two images available the plug-in asks to be started again, which the option has to
    // prevent.
    gPSHostT.images = 2;
    CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
    char name[64] = "Scanner";
    int32_t width = 0, height = 0, bits = 0;
    float h = 0, v = 0;
    uint32_t fileType = 0;
    ASSERT_EQ(CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, &destination, width, height, h, v,
                                                                bits, fileType, nullptr, 0, 1, nullptr, nullptr),
              kNoErr);
    CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(0);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // An acquired image has no file, so the type reported is the kind of plug-in.
    EXPECT_EQ(fileType, uint32_t(kPlugInAcquire));
    // The plug-in sets no resolution, and the caller's zeros are replaced by 72.
    EXPECT_FLOAT_EQ(h, 72.0f);
    EXPECT_EQ(gPSHostT.calls[kPSAcquireStart], 1) << "the second image is not asked for";
    // Finalize is still due although the second image was declined, since the plug-in asked for
    // it.
    EXPECT_EQ(gPSHostT.calls[kPSAcquireFinalize], 1);
    // The plug-in's red, green, blue bytes 10, 11, 12 for pixel (0, 0); 25, 26, 27 for (2, 1).
    EXPECT_EQ(PixelAt(destination, 0, 0) & 0xFFFFFFu, 0x0A0B0Cu);
    EXPECT_EQ(PixelAt(destination, 2, 1) & 0xFFFFFFu, 0x191A1Bu);
}

TEST_F(PSPluginHostTest, AnExportPlugInReadsTheImagesColourPlanes)
{
    sSaveImageParams request;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(request, 0);
    request.target = &source;
    char name[64] = "Sender";
    // The third argument selects the way of saving: 0 runs an export plug-in here, 1 a format
    // plug-in in the file-writing test.
    ASSERT_EQ(CImageGate_PSHost::Save_AppImage_via_PSExportOrFormatSavePlugIn(name, sizeof name, 0, &request), kNoErr);
    ASSERT_EQ(gPSHostT.exported.size(), size_t(6 * 3 * 4));
    // Row 1 times 18 bytes plus pixel 2 times 3 bytes is offset 24, the pixel (2, 1) with red 80,
    // green 50 and blue 7.
    const uint8_t* p = &gPSHostT.exported[size_t(1 * 18 + 2 * 3)];
    EXPECT_EQ(p[0], 80);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(gPSHostT.calls[kPSExportFinish], 1);
}

TEST_F(PSPluginHostTest, ControlHeldShowsOnlyTheAboutBox)
{
    platform::InjectKey(0, VK_CONTROL, true);
    const bool held = IsControlKeyDown();
    CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
    const int32_t result = Filter(kPSHostTInvert.c_str(), destination);
    platform::InjectKey(0, VK_CONTROL, false);
    // Asserted only after the key has been released, because a failing assertion leaves the test
    // and would keep the key down for later ones.
    ASSERT_TRUE(held);
    // Showing the about box is reported as a cancel, so a caller does not expect an image.
    EXPECT_EQ(result, kStatusCancelled);
    EXPECT_EQ(gPSHostT.calls[kPSSelectorAbout], 1);
    EXPECT_EQ(gPSHostT.calls[kPSFilterParameters], 0) << "the filter itself does not run";
    EXPECT_EQ(modules.loads, modules.unloads);
}

TEST_F(PSPluginHostTest, AFileIsReadByTheFirstFormatPlugInThatDeclaresItsExtensionAndSucceeds)
{
    // The failing reader first in the table (the scan keeps the folder's listing order).
    auto& records = registry().Table().Records();
    // Moves the failing reader to the front and keeps the order of the rest, so the test does not
    // depend on how the folder is listed.
    std::stable_partition(records.begin(), records.end(),
                          [](const sPSPluginRecord& r) { return std::strcmp(r.name, "Broken Targa") == 0; });
    WriteFile("x.tga", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12));
    WriteFile("x.xyz", "whatever");
    struct Case {
        const char* file;
        int32_t result;
        uint32_t type;
        int failingRuns, goodStarts;
    } cases[] = {
        {"x.tga", kNoErr, FourCharCode('T', 'G', 'A', '2'), 1, 1},
        {"x.xyz", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Also resets the delivered counter, without which the working reader would hand out no
        // block.
        gPSHostT = SPSHostTState();
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        const CFileSp file(Path(c.file).c_str());
        int32_t width = 0, height = 0, bits = 0;
        float h = 0, v = 0;
        uint32_t type = 0;
        char name[64] = "";
        EXPECT_EQ(CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, &destination, width, height, h,
                                                                    v, bits, type, &file, 1, 1, nullptr, nullptr),
                  c.result);
        EXPECT_EQ(gPSHostT.calls[0], c.failingRuns);
        EXPECT_EQ(gPSHostT.calls[kPSFormatReadStart], c.goodStarts);
        if (c.result != kNoErr) {
            // When no plug-in declares the extension the result is 2, neither reader is started
            // and the destination stays empty.
            EXPECT_EQ(destination.Main().Image(), nullptr);
            continue;
        }
        // The type comes from the reader that succeeded, not from the first one tried.
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        // Pixel (1, 1) starts at byte 1 * 6 + 1 * 3 = 9 of the file, the bytes 10, 11 and 12.
        EXPECT_EQ(PixelAt(destination, 1, 1) & 0xFFFFFFu, 0x0A0B0Cu);
        EXPECT_EQ(gPSHostT.calls[kPSFormatReadFinish], 1);
    }
    EXPECT_EQ(modules.loads, modules.unloads);
}

TEST_F(PSPluginHostTest, AFormatPlugInWritesThroughItsPhasesIntoTheRequestsFile)
{
    sSaveImageParams request;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(request, 0);
    // The folder out does not exist yet; the save has to create it.
    CFileSp destination(Path("out/picture.tga").c_str());
    request.target = &source;
    request.destination = &destination;
    char name[64] = "Targa";
    ASSERT_EQ(CImageGate_PSHost::Save_AppImage_via_PSExportOrFormatSavePlugIn(name, sizeof name, 1, &request), kNoErr);
    EXPECT_EQ(gPSHostT.calls[kPSFormatOptionsContinue], 0) << "no data after options start: finish at once";
    EXPECT_EQ(gPSHostT.calls[kPSFormatOptionsFinish], 1);
    EXPECT_EQ(gPSHostT.calls[kPSFormatEstimateFinish], 1);
    EXPECT_EQ(gPSHostT.calls[kPSFormatWriteContinue], 1);
    EXPECT_EQ(gPSHostT.calls[kPSFormatWriteFinish], 1);
    const std::string written = ReadFile("out/picture.tga");
    ASSERT_EQ(written.size(), size_t(6 * 4 * 3)) << "the missing folder was made";
    // The cast matters because plain char may be signed. Offset 24 is row 1 of 18 bytes plus two
    // pixels of three.
    EXPECT_EQ(uint8_t(written[size_t(1 * 18 + 2 * 3)]), 80) << "red of (2, 1)";
    EXPECT_EQ(uint8_t(written[size_t(1 * 18 + 2 * 3 + 1)]), 50);
    EXPECT_EQ(uint8_t(written[size_t(1 * 18 + 2 * 3 + 2)]), 7);
}

namespace {
std::vector<std::string> gPSHostTHandedOver;
// Receives each saved file from the acquire loop. It records the path and returns 0 only when the
// caller's data pointer arrives, so a lost pointer shows up as a different answer.
int32_t PSHostTKeepFile(FSSpec* spec, void* data)
{
    gPSHostTHandedOver.push_back(spec->name);
    return data ? 0 : 1;
}
} // namespace

TEST_F(PSPluginHostTest, WithoutTheFirstImageOptionEveryAcquiredImageIsSavedAndHandedOn)
{
    CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(0);
    ::mkdir(Path("scans").c_str(), 0755);
    (void)CImLink::Initialize(); // reads the path preferences
    PathPreferenceBlock& prefs = PathPreferences();
    // Preferences are shared by the process: the path entry and the save request used for acquired
    // images are copied here and put back before the checks, so a failing check cannot leave them
    // changed.
    const CFileSp saved = prefs.entries[6].spec;
    const sSaveImageParams savedRequest = prefs.saves[1];
    (void)CImageGate_SaveImage::Construct_SaveImageParams(prefs.saves[1], 0);
    std::strcpy(prefs.saves[1].extension, ".bmp");
    // The folder and base name for the saved images. Both images start from this one name, so the
    // second has to be given another.
    prefs.entries[6].spec = CFileSp(Path("scans/scan.bmp").c_str());
    gPSHostT.images = 2;
    gPSHostTHandedOver.clear();
    int keep = 1;
    CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
    char name[64] = "Scanner";
    int32_t width = 0, height = 0, bits = 0;
    float h = 0, v = 0;
    uint32_t fileType = 0;
    const int32_t result = CImageGate_PSHost::LoadPSPluginImageInto_AppImage(
        name, sizeof name, &destination, width, height, h, v, bits, fileType, nullptr, 0, 1, PSHostTKeepFile, &keep);
    prefs.entries[6].spec = saved;
    prefs.saves[1] = savedRequest;
    // One start per image, as the plug-in asks again after the first; finalize follows once for
    // the whole run.
    EXPECT_EQ(gPSHostT.calls[kPSAcquireStart], 2);
    ASSERT_EQ(gPSHostTHandedOver.size(), 2u) << "both images went to files";
    EXPECT_NE(gPSHostTHandedOver[0], gPSHostTHandedOver[1]) << "each under a free name";
    for (const std::string& path : gPSHostTHandedOver) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path.rfind(Path("scans/"), 0), 0u);
        int64_t size = 0;
        EXPECT_EQ(FileSize(CFileSp(path.c_str()), size), kNoErr);
        EXPECT_GT(size, 0);
    }
    EXPECT_EQ(gPSHostT.calls[kPSAcquireFinalize], 1);
    EXPECT_EQ(result, kStatusCancelled) << "the images went to files: none stays in the destination";
    EXPECT_EQ(destination.Main().Image(), nullptr);
}

TEST_F(PSPluginHostTest, AFileLinkTheBuiltInReaderRefusesIsReadThroughAFormatPlugIn)
{
    // Twelve bytes are no Targa file the built-in reader takes; the plug-in reads them.
    WriteFile("y.tga", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12));
    CImLink* link = nullptr;
    ASSERT_EQ(CImLink::Acquire(link, CFileSp(Path("y.tga").c_str())), kNoErr);
    void* image = nullptr;
    // The caller passes no plug-in name: falling back to the format plug-ins is the work of the
    // load itself, and the link takes over the type of the reader that succeeded.
    EXPECT_EQ(CImLink2::LoadImage_IntoType_FromCImLink(link, eImageIs_CImage, image, nullptr), kNoErr);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(link->IsLinked());
    EXPECT_EQ(link->FileType(), FourCharCode('T', 'G', 'A', '2'));
    // Wraps the returned image so that PixelAt can read it; the image is freed explicitly below.
    CImageQ queue(image, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(PixelAt(queue, 0, 0) & 0xFFFFFFu, 0x010203u);
    int32_t width = 0, height = 0;
    // Kept for comparison with the second link, and read before the image is freed.
    queue.Main().GetSize(width, height);
    queue.Main().FreeImage();
    delete link;

    // Asked only for its information, a fresh link takes it from the plug-in too, and names
    // its type by the plug-in.
    CImLink* fresh = nullptr;
    // The state is not reset, so the reader would deliver no block to this link. The checks need
    // only the size, which it sets at start, and the type and name of the plug-in.
    ASSERT_EQ(CImLink::Acquire(fresh, CFileSp(Path("y.tga").c_str())), kNoErr);
    std::unique_ptr<CImLink> owner(fresh);
    int32_t w = 0, h = 0;
    // Asking for the size is what makes the fresh link look at the file; no image is loaded first.
    fresh->ImageSize(w, h);
    EXPECT_TRUE(fresh->IsLinked());
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(fresh->FileType(), FourCharCode('T', 'G', 'A', '2'));
    EXPECT_STREQ(fresh->ImageType(), "Targa");
}

TEST_F(PSPluginHostTest, TheFormatRegistryAsksTheFormatPlugInsAfterItsOwnEntries)
{
    InitializeFormatRegistry();
    const uint32_t plugInType = FourCharCode('T', 'G', 'A', '2');
    EXPECT_TRUE(CanReadType(plugInType)) << "no entry reads it; a plug-in does";
    // Proves that the plug-in lookup compares types and does not accept just any.
    EXPECT_FALSE(CanReadType(FourCharCode('N', 'O', 'N', 'E')));
    EXPECT_TRUE(CanReadType(kTargaFileType));
    // The plug-in's reader item off: no longer asked. The answer says an item matched.
    EXPECT_EQ(CImageGate_InternalRW::ActivateReaderMenuitem(plugInType, nullptr, nullptr, 0), kNoErr);
    EXPECT_FALSE(CanReadType(plugInType));
    // Turns the reader back on, which also undoes the switch for tests that run later in the
    // process.
    EXPECT_EQ(CImageGate_InternalRW::ActivateAllReaderMenuitems(1), kNoErr);
    EXPECT_TRUE(CanReadType(plugInType));
    // Here 1 is the answer for a type that neither an entry nor a plug-in has.
    EXPECT_EQ(CImageGate_InternalRW::ActivateReaderMenuitem(FourCharCode('N', 'O', 'N', 'E'), nullptr, nullptr, 0),
              1)
        << "nothing matched";
}

TEST_F(PSPluginHostTest, ASaveWithoutABuiltInWriterGoesToTheFormatPlugInOfItsExtension)
{
    ::mkdir(Path("out").c_str(), 0755);
    const CFileSp targa(Path("out/saved.tga").c_str());
    // The second round finds the file already there and must replace it under the same name.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a new file" : "over the file written before");
        EXPECT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&targa, eImageIs_CImage, source.Main().Image(), 24, 0, 0,
                                                           nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0),
                  kNoErr);
        // 72 bytes are the bare RGB rows that the fake writer produces, so the size tells who
        // wrote the file.
        EXPECT_EQ(ReadFile("out/saved.tga").size(), size_t(6 * 4 * 3)) << "written by the Targa plug-in";
        EXPECT_FALSE(std::ifstream(Path("out/saved001.tga")).good()) << "no variant left";
    }
    EXPECT_EQ(LibrarySaveRequest().fileType, FourCharCode('T', 'G', 'A', '2')) << "the plug-in's type";
    // No writer and no plug-in declares this extension: the save answers 2 and must not leave an
    // empty file behind.
    const CFileSp none(Path("out/saved.qqq").c_str());
    EXPECT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&none, eImageIs_CImage, source.Main().Image(), 24, 0, 0,
                                                       nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0),
              2);
    EXPECT_FALSE(std::ifstream(Path("out/saved.qqq")).good());
}

TEST_F(PSPluginHostTest, ThePlugInPopupOfASaveOffersTheBuiltInSaveAndTheExportPlugIns)
{
    // The file of strings is named before the library is started afresh, because the menu's items
    // depend on those texts.
    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
    (void)CImLink::Terminate();
    (void)CImLink::Initialize();
    platform::RegisterClass("PSPluginHostTest", &platform::DefWindowProc);
    // The menu needs an owner, so a window is created, shown and made active first.
    const HWND window = platform::CreateWindow(0, "PSPluginHostTest", "owner", 0, 100, 100, 300, 200, 0, 0, nullptr);
    ASSERT_TRUE(window);
    (void)platform::ShowWindow(window, true);
    (void)platform::SetActiveWindow(window);
    // Differs from the plain saves above in the 1 after the first null pointer, which asks for the
    // plug-in popup.
    const auto save = [this](const char* name) {
        const CFileSp file(Path(name).c_str());
        return CImLink2::SaveImage_FromType_IntoCFileSp(&file, eImageIs_CImage, source.Main().Image(), 24, 0, 0,
                                                        nullptr, 1, nullptr, nullptr, 0, 0, nullptr, 0);
    };
    {
        // The prepared choice has to exist before the save opens the menu; the enclosing block
        // ends it so that the next case can set its own.
        const CPopupMenuChoice builtIn(0);
        EXPECT_EQ(save("popup.bmp"), kNoErr);
        EXPECT_TRUE(CPopupMenuChoice::Shown());
        EXPECT_EQ(ReadFile("popup.bmp").substr(0, 2), "BM");
    }
    {
        // Without the built-in save's text the export plug-ins stand in the menu itself.
        const SLibraryStrings saved = LibraryStrings();
        LibraryStrings().saveBuiltIn[0] = 0;
        gPSHostT = SPSHostTState();
        // The same choice 0 now meets the export plug-in, because the built-in item is gone.
        const CPopupMenuChoice sender(0);
        EXPECT_EQ(save("exported.bmp"), kNoErr);
        LibraryStrings() = saved;
        EXPECT_EQ(gPSHostT.calls[kPSExportFinish], 1);
        EXPECT_EQ(gPSHostT.exported.size(), size_t(6 * 3 * 4));
    }
    {
        // -1 leaves the menu without a choice; the save then answers 26 and writes no file.
        const CPopupMenuChoice escape(-1);
        EXPECT_EQ(save("none.bmp"), 26);
        EXPECT_FALSE(std::ifstream(Path("none.bmp")).good());
    }
    (void)platform::DestroyWindow(window);
    (void)CImLink::Terminate();
}

TEST_F(PSPluginHostTest, ASpoolGridIsFilteredIntoAnImageAndLeftAlone)
{
    CImage* grid = source.Main().AsImage();
    ASSERT_NE(grid, nullptr);
    // A shifted origin and an active area of one pixel would show if the filter worked only on the
    // active part or counted from the logical origin.
    grid->SetLogicalOrigin(C2iVector(3, 2));
    ASSERT_TRUE(grid->SetActiveArea(CiRect(1, 1, 2, 2)));
    gPSHostT = SPSHostTState();
    gPSHostT.outLo = 0;
    gPSHostT.outHi = 2;
    CImage* filtered = nullptr;
    char name[64];
    std::strcpy(name, kPSHostTInvert.c_str());
    // This call answers 1 for success and 0 when there is nothing to filter, unlike the result
    // codes used elsewhere.
    ASSERT_EQ(FilterSpoolGridImage(grid, filtered, name), 1);
    ASSERT_NE(filtered, nullptr);
    CImageQ result(filtered, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(PixelAt(result, 2, 1), 0xFFAFCDF8u) << "the whole grid, from its first pixel";
    EXPECT_EQ(PixelAt(source, 2, 1), 0xFF503207u);
    EXPECT_EQ(source.Main().AsImage(), grid) << "the grid is handed back";
    // The grid's pixels are untouched, but its active area afterwards is the whole image and not
    // the single pixel set above.
    EXPECT_EQ(grid->ActiveArea(), grid->TotalArea());
    // The filtered image belongs to the caller; the grid is left to TearDown.
    result.Main().FreeImage();

    CImageQ empty(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(FilterSpoolGrid(&empty), 0) << "no image to filter";
}

TEST_F(PSPluginHostTest, RectanglesReachingPastTheImageAreRefused)
{
    struct Case {
        const char* what;
        bool emptyOut;
    } cases[] = {{"input and output", false}, {"input only", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPSHostT = SPSHostTState();
        // The first tile then ends at row 2 + 3 = 5 of an image with 4 rows.
        gPSHostT.beyond = 3;
        // The second case has no output rectangle, so the refusal must come from checking the
        // input rectangle alone.
        gPSHostT.emptyOut = c.emptyOut;
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        EXPECT_EQ(Filter(kPSHostTInvert.c_str(), destination), kPSBadParameters);
        EXPECT_EQ(gPSHostT.calls[kPSFilterContinue], 0) << "no block was handed out";
        // As with other failures, the copy made for the run is freed.
        EXPECT_EQ(destination.Main().Image(), nullptr);
    }
}
