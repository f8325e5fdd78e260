// Scanning through a source manager of the tests' own: a fake that answers the interface's
// calls the way a scanner's source does, delivering images in memory strips.

#include "imagegate/psplugins/Twain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/tests/ApplSpoolTest.h"

using namespace twain;

namespace {

// What the fake source offers and what it was asked.
struct STwainFake {
    // The image: width x height pixels of `samples` 8-bit samples (bits a sample as reported).
    int32_t width = 4;
    int32_t height = 3;
    int16_t samples = 3;
    int16_t bitsPerSample = 8;
    int16_t pixelType = kPixelRGB;
    uint16_t paletteColours = 0;
    int32_t flavor = -1; // -1: the capability cannot be read
    int32_t images = 1;  // images the source holds
    int32_t stripRows = 2;
    bool closeFirst = false; // the user closes the dialog before scanning
    bool oversizedStrip = false;
    std::vector<std::string> sources{"Flatbed", "Camera"};
    // Calls seen.
    int32_t resets = 0;
    int32_t enabled = 0;
    int32_t xferCount = 0;
    std::vector<std::string> capsSet;
    // Transfer state.
    int32_t delivered = 0; // images whose transfer ended
    int32_t nextRow = 0;
    size_t sourceIndex = 0;
    bool transferReady = false;

    uint8_t Sample(int32_t image, int32_t x, int32_t y, int32_t s) const
    {
        return uint8_t(16 * x + 4 * y + s + 40 * image);
    }
};

STwainFake gTwainFake;

void TwainFakeName(STwIdentity* identity, const std::string& name)
{
    std::snprintf(identity->productName, sizeof identity->productName, "%s", name.c_str());
}

uint16_t TwainFakeEntry(void*, void* destination, uint32_t group, uint16_t type, uint16_t message, void* data)
{
    STwainFake& f = gTwainFake;
    auto* identity = static_cast<STwIdentity*>(data);
    if (group == kDGControl && type == kDatParent)
        return kRcSuccess;
    if (group == kDGControl && type == kDatIdentity) {
        switch (message) {
        case kMsgGetDefault:
            TwainFakeName(identity, f.sources[0]);
            return kRcSuccess;
        case kMsgGetFirst:
            f.sourceIndex = 0;
            [[fallthrough]];
        case kMsgGetNext:
            if (f.sourceIndex >= f.sources.size())
                return kRcFailure;
            TwainFakeName(identity, f.sources[f.sourceIndex++]);
            return kRcSuccess;
        default:
            return kRcSuccess;
        }
    }
    if (!destination && type != kDatStatus)
        return kRcFailure;
    if (type == kDatStatus) {
        static_cast<STwStatus*>(data)->conditionCode = 0;
        return kRcSuccess;
    }
    if (type == kDatCapability) {
        auto* cap = static_cast<STwCapability*>(data);
        if (message == kMsgSet) {
            uint16_t itemType = 0;
            int32_t value = 0;
            EXPECT_TRUE(ReadOneValue(cap->container, itemType, value));
            f.capsSet.push_back(std::to_string(cap->cap) + "=" + std::to_string(value));
            if (cap->cap == kCapXferCount)
                f.xferCount = value;
            return kRcSuccess;
        }
        if (message == kMsgGetCurrent && cap->cap == kICapPixelFlavor && f.flavor >= 0) {
            cap->conType = kConOneValue;
            return WriteOneValue(cap->container, kTyUInt16, f.flavor) ? kRcSuccess : kRcFailure;
        }
        return kRcFailure;
    }
    if (type == kDatUserInterface) {
        if (message == kMsgEnableDS) {
            ++f.enabled;
            // The source's window says something: the application's loop hands it on.
            EXPECT_TRUE(platform::PostMessage(0, WM_USER + 7, 0, 0));
        }
        return kRcSuccess;
    }
    if (type == kDatEvent) {
        auto* event = static_cast<STwEvent*>(data);
        if (event->event->message != WM_USER + 7)
            return kRcNotDSEvent;
        event->message = f.closeFirst ? kMsgCloseDSReq : kMsgXferReady;
        f.transferReady = true;
        f.nextRow = 0;
        return kRcDSEvent;
    }
    if (type == kDatPendingXfers) {
        auto* pending = static_cast<STwPendingXfers*>(data);
        if (message == kMsgEndXfer) {
            ++f.delivered;
            f.nextRow = 0;
            pending->count = uint16_t(f.images > f.delivered ? f.images - f.delivered : 0);
        } else if (message == kMsgReset) {
            ++f.resets;
            pending->count = 0;
        }
        return kRcSuccess;
    }
    if (type == kDatImageInfo) {
        auto* info = static_cast<STwImageInfo*>(data);
        info->xResolution.whole = 300;
        info->yResolution.whole = 300;
        info->imageWidth = f.width;
        info->imageLength = f.height;
        info->samplesPerPixel = f.samples;
        info->bitsPerSample[0] = f.bitsPerSample;
        info->bitsPerPixel = int16_t(f.pixelType == kPixelBW ? 1 : 8 * f.samples);
        info->pixelType = f.pixelType;
        return kRcSuccess;
    }
    if (type == kDatSetupMemXfer) {
        auto* setup = static_cast<STwSetupMemXfer*>(data);
        setup->preferred = kDontCare32;
        setup->minBufSize = kDontCare32;
        return kRcSuccess;
    }
    if (type == kDatPalette8) {
        auto* palette = static_cast<STwPalette8*>(data);
        palette->numColors = f.paletteColours;
        palette->paletteType = 0;
        for (int i = 0; i < 256; ++i)
            palette->colors[i] = STwElement8{uint8_t(i), uint8_t(i), uint8_t(255 - i), 7};
        return kRcSuccess;
    }
    if (type == kDatImageMemXfer) {
        auto* strip = static_cast<STwImageMemXfer*>(data);
        const int32_t rows = std::min(f.stripRows, f.height - f.nextRow);
        const int32_t rowBytes = f.pixelType == kPixelBW ? (f.width + 7) / 8 : f.width * f.samples;
        if (uint64_t(rows) * uint64_t(rowBytes) > strip->memory.length)
            return kRcFailure;
        auto* out = static_cast<uint8_t*>(strip->memory.theMem);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < rowBytes; ++x)
                out[y * rowBytes + x] = f.pixelType == kPixelBW
                                            ? uint8_t(x == 0 ? 0xA0 : 0)
                                            : f.Sample(f.delivered, x / f.samples, f.nextRow + y, x % f.samples);
        strip->compression = kCompressionNone;
        strip->bytesPerRow = uint32_t(rowBytes);
        strip->columns = uint32_t(f.width);
        strip->rows = uint32_t(f.oversizedStrip ? strip->memory.length : rows);
        strip->xOffset = 0;
        strip->yOffset = uint32_t(f.nextRow);
        strip->bytesWritten = uint32_t(rows * rowBytes);
        f.nextRow += rows;
        return f.nextRow >= f.height ? kRcXferDone : kRcSuccess;
    }
    return kRcFailure;
}

class TwainTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        gTwainFake = STwainFake();
        platform::SetScannerManager(&TwainFakeEntry);
        firstOnly_ = CImageGate_Options::Get_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest();
        // As the library starts: the first image of a scan is kept, the rest ignored.
        CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(1);
        InitImageInfo(&info);
        holder.queue[1] = &destination;
        SetupLoadExchange(&info, &holder);
    }
    void TearDown() override
    {
        platform::SetScannerManager(nullptr);
        destination.Main().FreeImage();
        CImageGate_Options::Set_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest(firstOnly_);
        ApplSpoolTest::TearDown();
    }
    uint32_t PixelAt(int32_t x, int32_t y)
    {
        CImage* image = destination.Main().AsImage();
        if (!image)
            return 0xDEADBEEF;
        const CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEF;
    }

    CImageQ destination{nullptr, eImageIs_CImage, nullptr, nullptr};
    sImageInfo info;
    SPlugInImageHolder holder;
    uint8_t firstOnly_ = 0;
};

} // namespace

TEST_F(TwainTest, AScanTakesTheImageInStripsIntoTheDestination)
{
    struct SCase {
        int16_t bitsPerSample; // a source may report one 24-bit sample for its RGB pixel
        int32_t stripRows;
    };
    for (const SCase c : {SCase{8, 2}, SCase{24, 1}, SCase{8, 3}}) {
        SCOPED_TRACE(c.bitsPerSample * 10 + c.stripRows);
        destination.Main().FreeImage();
        gTwainFake = STwainFake();
        gTwainFake.bitsPerSample = c.bitsPerSample;
        gTwainFake.stripRows = c.stripRows;
        SetupLoadExchange(&info, &holder);
        ASSERT_EQ(AcquireOneTwainImage(&info, nullptr), kNoErr);
        EXPECT_EQ(gTwainFake.enabled, 1);
        EXPECT_EQ(std::string(info.sourceName), "Flatbed");
        ASSERT_NE(destination.Main().AsImage(), nullptr);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const STwainFake& f = gTwainFake;
                const uint32_t rgb = uint32_t(f.Sample(0, x, y, 0)) << 16 | uint32_t(f.Sample(0, x, y, 1)) << 8 |
                                     f.Sample(0, x, y, 2);
                EXPECT_EQ(PixelAt(x, y) & 0xFFFFFF, rgb) << x << "," << y;
            }
    }
    // The memory transfer, no tiles and one image asked for.
    EXPECT_EQ(gTwainFake.capsSet, (std::vector<std::string>{"259=2", "4379=0", "1=1"}));
    EXPECT_EQ(CTwain::Constructed(), 0) << "the instance ends with the call";
}

TEST_F(TwainTest, WithTheFirstImageOptionTheRestAreDiscarded)
{
    gTwainFake.images = 2;
    CTwain scan(&info, nullptr);
    ASSERT_TRUE(scan.IsValid());
    EXPECT_EQ(scan.TWAcquire(), kNoErr);
    EXPECT_EQ(scan.GetNumImagesReadIn(), 1);
    EXPECT_EQ(gTwainFake.resets, 1) << "the second pending transfer is reset";
    EXPECT_EQ(gTwainFake.xferCount, 1);
    EXPECT_EQ(info.lastImage, 0);
    EXPECT_FALSE(scan.TWIsDSMOpen());
    EXPECT_FALSE(scan.TWIsDSOpen());
}

TEST_F(TwainTest, RefusalsAndCancelsEndTheScanWithTheirCode)
{
    struct SCase {
        const char* what;
        void (*set)(STwainFake&);
        int32_t result;
        int32_t error;
    };
    const SCase cases[] = {
        {"a palette of 300 colours", [](STwainFake& f) { f.pixelType = kPixelPalette, f.samples = 1, f.paletteColours = 300; },
         kErrGeneric, 22},
        {"the dialog closed before a scan", [](STwainFake& f) { f.closeFirst = true; }, kStatusCancelled, 0},
        {"a strip larger than its buffer", [](STwainFake& f) { f.oversizedStrip = true; }, kErrGeneric,
         CTwain::kTwErrTransfer},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        gTwainFake = STwainFake();
        c.set(gTwainFake);
        destination.Main().FreeImage();
        SetupLoadExchange(&info, &holder);
        CTwain scan(&info, nullptr);
        EXPECT_EQ(scan.TWAcquire(), c.result);
        EXPECT_EQ(scan.Error(), c.error);
        EXPECT_FALSE(scan.TWIsDSMOpen()) << "everything closes again";
    }
}

TEST_F(TwainTest, APalettedAndABitmapImageTakeTheirColoursFromTheSource)
{
    gTwainFake.pixelType = kPixelPalette;
    gTwainFake.samples = 1;
    gTwainFake.paletteColours = 256;
    ASSERT_EQ(AcquireOneTwainImage(&info, nullptr), kNoErr);
    const uint8_t index = gTwainFake.Sample(0, 1, 2, 0);
    EXPECT_EQ(PixelAt(1, 2) & 0xFFFFFF, uint32_t(index) << 16 | uint32_t(255 - index) << 8 | 7u);

    // Bitmap pixels: with flavour 1 a 0 bit is white.
    for (const int32_t flavor : {1, 0}) {
        destination.Main().FreeImage();
        gTwainFake = STwainFake();
        gTwainFake.pixelType = kPixelBW;
        gTwainFake.samples = 1;
        gTwainFake.bitsPerSample = 1;
        gTwainFake.flavor = flavor;
        SetupLoadExchange(&info, &holder);
        ASSERT_EQ(AcquireOneTwainImage(&info, nullptr), kNoErr);
        // Row bytes 0xA0: pixels 0 and 2 set, 1 and 3 clear.
        EXPECT_EQ(PixelAt(1, 0) & 0xFFFFFF, flavor == 1 ? 0xFFFFFFu : 0u) << flavor;
        EXPECT_EQ(PixelAt(0, 0) & 0xFFFFFF, flavor == 1 ? 0u : 0xFFFFFFu) << flavor;
    }
}

TEST_F(TwainTest, OneInstanceAtATimeAndANamedOrMissingSource)
{
    CTwain first(nullptr, "Camera");
    CTwain second(nullptr, nullptr);
    EXPECT_TRUE(first.IsValid());
    EXPECT_FALSE(second.IsValid()) << "a second instance stays invalid";
    EXPECT_EQ(CTwain::Twain(), &first);
    ASSERT_TRUE(first.TWOpenDSM());
    ASSERT_TRUE(first.TWGetSourceID());
    EXPECT_STREQ(first.SourceIdentity().productName, "Camera") << "the named source, found by walking the list";
    EXPECT_TRUE(first.TWCloseDSM());
    char name[34] = {};
    EXPECT_EQ(first.TWGetDefaultSourceName(name), 0);
    EXPECT_STREQ(name, "Flatbed");
    EXPECT_STREQ(first.AppIdentity().productName, "Quarn");
}

TEST_F(TwainTest, WithoutAManagerNothingIsScanned)
{
    platform::SetScannerManager(nullptr);
    EXPECT_EQ(AcquireOneTwainImage(&info, nullptr), kStatusHandled);
    EXPECT_EQ(CImLink::SelectTwainSource(), kStatusHandled);
    char name[34] = {};
    EXPECT_EQ(TwainDefaultSourceName(name), kStatusHandled);
    CTwain scan(&info, nullptr);
    EXPECT_EQ(scan.TWAcquire(), kErrGeneric);
    EXPECT_EQ(scan.Error(), CTwain::kTwErrManagerMissing);
}

TEST_F(TwainTest, ThePlugInHostsScanLoadTakesTheImageFromTheDefaultSource)
{
    CImageQ target(nullptr, eImageIs_CImage, nullptr, nullptr);
    char name[64] = {};
    int32_t width = 0, height = 0, bits = 0;
    float hdpi = 0, vdpi = 0;
    uint32_t type = 0;
    ASSERT_EQ(CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, &target, width, height, hdpi, vdpi,
                                                                bits, type, nullptr, 2, 1, nullptr, nullptr),
              kNoErr);
    EXPECT_EQ(type, 0x5457414Eu) << "'TWAN'";
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(hdpi, 300.0f);
    ASSERT_NE(target.Main().AsImage(), nullptr);
    target.Main().FreeImage();
    // Without a manager the scan answers 26.
    platform::SetScannerManager(nullptr);
    EXPECT_EQ(CImageGate_PSHost::LoadPSPluginImageInto_AppImage(name, sizeof name, &target, width, height, hdpi, vdpi,
                                                                bits, type, nullptr, 2, 1, nullptr, nullptr),
              kStatusHandled);
    target.Main().FreeImage();
}
