// What the host answers a plug-in's callbacks: properties, handles and buffers from its own
// table, the missing suites, colour services and the error texts shown to the user.

#include "imagegate/psplugins/PSHostCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/Progress.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/psplugins/PSPluginRecords.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/Bitmap.h"
#include "platform/ColorDialogs.h"
#include "platform/Gdi.h"
#include "platform/GdiDraw.h"

TEST(PSHostCallbacks, PropertiesAreKnownForTheHostsSignatureOnly)
{
    // The value variable starts at 99 for each row, so a row expecting 99 shows that a refused
    // request leaves the caller's value untouched. One refused row has the wrong signature, the
    // other an unknown key.
    const struct {
        uint32_t signature, key;
        int16_t result;
        int32_t value;
    } cases[] = {
        {kHostSignature, FourCharCode('n', 'u', 'c', 'h'), kPSNoErr, 3},
        {kHostSignature, FourCharCode('m', 'o', 'd', 'e'), kPSNoErr, -2},
        {FourCharCode('A', 'B', 'C', 'D'), FourCharCode('n', 'u', 'c', 'h'), kPSHostInsufficient, 99},
        {kHostSignature, FourCharCode('s', 'i', 'z', 'e'), kPSHostInsufficient, 99},
    };
    for (const auto& c : cases) {
        int32_t value = 99;
        void* complex = &value;
        // The last argument is the image mode, which comes back for the 'mode' key. A 16-bit -2
        // widened without its sign would read 65534.
        EXPECT_EQ(HostGetProperty(c.signature, c.key, 0, &value, &complex, -2), c.result);
        EXPECT_EQ(value, c.value) << "the image mode is sign-extended";
        // Setting answers the same code as reading for these pairs: accepted where the property is
        // known, refused where it is not.
        EXPECT_EQ(HostSetProperty(c.signature, c.key, 0, 5, nullptr), c.result);
    }
    EXPECT_EQ(HostAddResource(0, nullptr), kPSHostInsufficient);
    EXPECT_EQ(HostCountResources(0), 0);
    EXPECT_EQ(HostImageService(), kPSMemFull);
    // The pointer starts out pointing at itself, so finding it null afterwards proves that the
    // refusal cleared it.
    const void* suite = &suite;
    EXPECT_EQ(HostAcquireSuite("PS Color Space Suite", 1, &suite), kPSHostInsufficient);
    EXPECT_EQ(suite, nullptr);
    void* block = nullptr;
    EXPECT_EQ(HostAllocateBlock(16, &block), 0);
    // The block may move when it grows, so the new address goes back into the same variable and
    // the free below uses that one.
    EXPECT_EQ(HostReallocateBlock(block, 64, &block), 0);
    EXPECT_EQ(HostFreeBlock(block), 0);
}

// Handles are valid only in the table that issued them. The buffer suite and the handle suite each
// keep their own, and a handle passed to the wrong one is answered with null or an error, or
// ignored.
TEST(PSHostCallbacks, HandlesComeFromTheHostsOwnTable)
{
    CPlugInBufferSuite buffers;
    GlobalHandle buffer = nullptr;
    ASSERT_EQ(buffers.Allocate(8, &buffer), 0);
    EXPECT_EQ(buffers.Allocate(8, nullptr), -1);
    // A negative size and a null result pointer are both refused with -1 and add no entry to the
    // table.
    EXPECT_EQ(buffers.Allocate(-1, &buffer), -1);
    // This overwrites the first handle without freeing it. The table still holds that block, which
    // is why the count at the end is 2.
    ASSERT_EQ(buffers.Allocate(8, &buffer), 0);
    auto* bytes = static_cast<uint8_t*>(buffers.Lock(buffer));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[7], 0) << "zero-filled";

    CPlugInHandles handles;
    GlobalHandle h = handles.New(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(handles.GetSize(h), 4);
    std::memset(handles.Lock(h), 0xAB, 4);
    // Resizing keeps the handle but may move its memory, so the bytes are reached through a new
    // lock. Byte 3 is the last of the old four and byte 11 the last of the new twelve.
    ASSERT_EQ(handles.SetSize(h, 12), 0);
    EXPECT_EQ(handles.GetSize(h), 12);
    const auto* grown = static_cast<const uint8_t*>(handles.Lock(h));
    EXPECT_EQ(grown[3], 0xAB);
    EXPECT_EQ(grown[11], 0) << "the grown part is zero-filled";

    // Another table's handle, a stray value and null reach nothing.
    EXPECT_EQ(buffers.Lock(h), nullptr);
    // The address of a local variable is a handle no table has issued. Locking it gives null,
    // resizing it gives -1, and disposing of it must do nothing.
    int32_t stray = 0;
    auto* fake = reinterpret_cast<GlobalHandle>(&stray);
    EXPECT_EQ(handles.Lock(fake), nullptr);
    EXPECT_EQ(handles.SetSize(fake, 10), -1);
    EXPECT_EQ(handles.GetSize(nullptr), 0);
    handles.Dispose(fake);
    handles.Dispose(nullptr);
    // The buffer suite does not own this handle, so its free has no effect and the handle suite
    // still reports it as owned. Only the dispose below ends it.
    buffers.Free(h);
    EXPECT_TRUE(handles.Owns(h));
    handles.Dispose(h);
    EXPECT_FALSE(handles.Owns(h));
    EXPECT_EQ(buffers.Handles().Count(), 2u) << "left for the table to free when it goes";
}

TEST(PSHostCallbacks, ErrorsAreShownWithTheirTexts)
{
    // These are Pascal strings: the first byte is the length, with no terminating zero. The text
    // therefore has to be copied by count, 4 characters here and none for the empty one.
    const uint8_t ownText[] = {4, 'O', 'o', 'p', 's'};
    const uint8_t empty[] = {0};
    // The plug-in's own string is used with its own error code. The other rows pass no string and
    // get a text chosen by the code, and 77, which has no text, is shown as a number.
    const struct {
        int16_t code;
        const uint8_t* errorString;
        const char* text;
    } cases[] = {
        {kPSErrorString, ownText, "Problem invoking Photoshop plug-in: Oops"},
        {kPSErrorString, empty, "Problem invoking Photoshop plug-in: "},
        {kPSHostInsufficient, nullptr, "Problem invoking Photoshop plug-in: Requires services not provided by this host"},
        {-19, nullptr, "Problem invoking Photoshop plug-in: File read error"},
        {77, nullptr, "Problem invoking Photoshop plug-in: Error code 77"},
    };
    char text[300];
    for (const auto& c : cases) {
        ASSERT_TRUE(PlugInErrorMessage(c.code, c.errorString, text, sizeof text)) << c.code;
        EXPECT_STREQ(text, c.text);
    }
    // A false answer means there is nothing to show the user, as after a cancel.
    EXPECT_FALSE(PlugInErrorMessage(1, nullptr, text, sizeof text));
    EXPECT_FALSE(PlugInErrorMessage(kPSUserCanceled, nullptr, text, sizeof text));
}

namespace {

// A colour chooser that shows what it was given and answers its pick.
struct PSHostCallbacksChooser {
    // The provider is a plain function with no object behind it, so it talks to the test through
    // statics. The test sets the pick and the answer before a call and reads the rest afterwards.
    static inline uint32_t shown = 0, pick = 0;
    static inline bool ok = true, full = false;
    static inline uint32_t* custom = nullptr;
    static platform::ColorDialogAnswer Provide(platform::ColorDialogRequest& request)
    {
        shown = request.color;
        full = request.fullOpen;
        custom = request.customColors;
        // The mark is written only on OK. Finding it again after a later, cancelled call proves
        // that the array outlives a single call.
        if (custom)
            custom[3] = ok ? 0x00FF00u : custom[3];
        request.color = pick;
        return ok ? platform::ColorDialogAnswer::Chosen : platform::ColorDialogAnswer::Cancelled;
    }
};

} // namespace

TEST(PSHostCallbacks, SpaceColoursAndTheHostProcedure)
{
    // Both sides grow by 4 and at least four planes are counted: 14 * 24 * 4 = 1344 for three
    // planes, 14 * 24 * 5 = 1680 for five.
    EXPECT_EQ(HostSpace(10, 20, 3), 14 * 24 * 4);
    EXPECT_EQ(HostSpace(10, 20, 5), 14 * 24 * 5);
    // A side of -4 would grow to 0 and the product would be 0, but the answer is the error value
    // -1.
    EXPECT_EQ(HostSpace(-4, 20, 3), -1);
    EXPECT_EQ(HostSpace(100000, 100000, 4), -1) << "past what the answer holds";

    SPlugInColorServices convert;
    // Selector 1 converts in place, here from space 0 to space 2. The first three results are 255
    // minus the input, so 255, 0, 100 becomes 0, 255, 155, and the fourth is set to 255.
    convert.selector = 1;
    convert.sourceSpace = 0;
    convert.resultSpace = 2;
    convert.components[0] = 255;
    convert.components[1] = 0;
    convert.components[2] = 100;
    EXPECT_EQ(HostColorServices(&convert), kPSNoErr);
    EXPECT_EQ(convert.components[0], 0);
    EXPECT_EQ(convert.components[1], 255);
    EXPECT_EQ(convert.components[2], 155);
    EXPECT_EQ(convert.components[3], 255);
    // Through RGB between the spaces offered: RGB, HSB, CMYK, grey, HSL.
    struct {
        // Components are scaled to bytes. Hue 85 of 255 is 120 degrees, which is green. Lightness
        // 53.2 of 100 becomes 53.2 * 255 / 100 = 136, while a and b are shifted by 128, so 80.1
        // becomes 208 and 67.2 becomes 195.
        int16_t from, to;
        int16_t in[3];
        int16_t out[4];
    } const conversions[] = {
        {1, 0, {0, 255, 255}, {255, 0, 0, 0}},      // pure red from HSB
        {1, 0, {85, 255, 128}, {0, 128, 0, 0}},     // a third round the circle: green
        {0, 1, {0, 0, 255}, {170, 255, 255, 0}},    // blue is two thirds round
        {0, 5, {255, 255, 255}, {0, 0, 255, 0}},    // white: lightness full, no saturation
        {5, 0, {0, 255, 128}, {255, 1, 1, 0}},      // red at half lightness
        {2, 0, {255, 0, 155}, {0, 255, 100, 0}},    // and back from CMYK
        {0, 4, {255, 255, 255}, {255, 0, 0, 0}},
        {0, 3, {255, 255, 255}, {255, 128, 128, 0}},  // white: L 100, a and b neutral
        {0, 3, {255, 0, 0}, {136, 208, 195, 0}},      // red: L 53.2, a 80.1, b 67.2
        {3, 0, {136, 208, 195}, {255, 2, 0, 0}},      // and back, within the bytes' rounding
        {0, 6, {255, 255, 255}, {255, 255, 255, 0}},  // white is the white point
        {6, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {7, 0, {1, 2, 3}, {1, 2, 3, 0}},            // a space not offered: unchanged
    };
    for (const auto& k : conversions) {
        SPlugInColorServices record;
        record.selector = 1;
        record.sourceSpace = k.from;
        record.resultSpace = k.to;
        for (int i = 0; i < 3; ++i)
            record.components[i] = k.in[i];
        EXPECT_EQ(HostColorServices(&record), kPSNoErr);
        // Rounding may differ by one step, so a difference of 1 is accepted. The loop compares the
        // first three components only.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(record.components[i], k.out[i], 1) << k.from << " to " << k.to << " component " << i;
    }
    // Selector 3 asks for a special colour instead of converting. The 9 put in beforehand shows
    // that the answer really is written.
    SPlugInColorServices background;
    background.selector = 3;
    background.specialColor = 1;
    background.components[0] = 9;
    EXPECT_EQ(HostColorServices(&background), kPSNoErr);
    EXPECT_EQ(background.components[0], 0);
    // A record with its selector left at the default asks for the colour chooser. With no provider
    // set the call still succeeds.
    SPlugInColorServices choose;
    choose.components[2] = 42;
    EXPECT_EQ(HostColorServices(&choose), kPSNoErr);
    EXPECT_EQ(choose.components[2], 42) << "no chooser: the colour stays";
    // The system's chooser opens full, from the colour as red, green, blue; OK gives its
    // choice, cancel leaves the colour; its own colours stay from one choice to the next.
    platform::SetColorDialogProvider(&PSHostCallbacksChooser::Provide);
    choose.components[0] = 0x12;
    choose.components[1] = 0x34;
    choose.components[2] = 0x56;
    // The chooser's colours are packed with red in the lowest byte: 0x00C0B0A0 is red A0, green
    // B0, blue C0. In the same way components 12, 34, 56 reach the chooser as 0x00563412.
    PSHostCallbacksChooser::pick = 0x00C0B0A0;
    EXPECT_EQ(HostColorServices(&choose), kPSNoErr);
    EXPECT_EQ(PSHostCallbacksChooser::shown, 0x00563412u);
    EXPECT_TRUE(PSHostCallbacksChooser::full);
    EXPECT_EQ((std::vector<int16_t>{choose.components[0], choose.components[1], choose.components[2]}),
              (std::vector<int16_t>{0xA0, 0xB0, 0xC0}));
    // Kept to compare with the next call: the chooser has to be handed the same array both times,
    // not a fresh copy.
    const uint32_t* firstCustom = PSHostCallbacksChooser::custom;
    PSHostCallbacksChooser::ok = false;
    EXPECT_EQ(HostColorServices(&choose), kPSNoErr);
    EXPECT_EQ(choose.components[0], 0xA0) << "cancelled: the colour stays";
    ASSERT_NE(PSHostCallbacksChooser::custom, nullptr);
    EXPECT_EQ(PSHostCallbacksChooser::custom, firstCustom);
    EXPECT_EQ(PSHostCallbacksChooser::custom[3], 0x00FF00u) << "the custom colour set by the first choice is offered again";
    // The provider is shared by the whole process, so it is taken off again before other tests
    // run.
    platform::SetColorDialogProvider(nullptr);

    // The flag is global and a request only raises it. It is cleared before each call so that the
    // result belongs to that call alone.
    gPlugInUnsupportedRequest = false;
    int32_t other[4] = {int32_t(FourCharCode('a', 'b', 'c', 'd')), 7, 8, 9};
    HostProc(1, other);
    EXPECT_TRUE(gPlugInUnsupportedRequest);
    EXPECT_EQ(other[1], 7) << "the data is left alone";
    gPlugInUnsupportedRequest = false;
    SAppExtensionRecord record;
    record.code = FourCharCode('z', 'O', 'L', 'k');
    // The field starts non-null so that its clearing can be seen. The selector is 7, which the
    // extension does not know, yet the request itself counts as supported because of the record's
    // code.
    record.application = &record;
    HostProc(7, reinterpret_cast<int32_t*>(&record));
    EXPECT_FALSE(gPlugInUnsupportedRequest) << "the application extension answers";
    EXPECT_EQ(record.application, nullptr) << "an unknown selector clears the application";
}

TEST(PSHostCallbacks, TheOwnersProgressMovesInTenthsAndOthersGetNone)
{
    sPSPluginRecord owner, inner;
    // The byte A5 parts category from name, and the progress shows only the part after it. The
    // escape ends at Z because Z is no hex digit; a name starting with A to F would be swallowed
    // by it.
    CopyText("Blur\xA5Zoom", owner.name, sizeof owner.name);
    ASSERT_TRUE(TakePlugInProgress(&owner));
    EXPECT_FALSE(TakePlugInProgress(&inner)) << "a run inside the owner's gets the empty procedure";

    // Taking the progress opens nothing yet. The first report creates it, and later reports move
    // it only once the owner's allowed flag is set.
    HostProgress(0, 1000);
    ASSERT_NE(owner.progress, nullptr) << "opened at the first report";
    EXPECT_STREQ(owner.progress->Message(), "Zoom");
    HostProgress(500, 1000);
    EXPECT_EQ(owner.progress->CompletedSteps(), 0u) << "held back until allowed";

    owner.progressAllowed = 1;
    int moves = 0;
    uint32_t last = owner.progress->CompletedSteps();
    // The 1001 reports must move the bar 8 to 10 times. Moving on every report would count about a
    // thousand, and a bar that never moved would count none.
    for (int32_t done = 0; done <= 1000; ++done) {
        HostProgress(done, 1000);
        if (owner.progress->CompletedSteps() != last)
            ++moves;
        last = owner.progress->CompletedSteps();
    }
    EXPECT_GE(moves, 8);
    EXPECT_LE(moves, 10);
    EXPECT_GE(last, 900u);

    ReleasePlugInProgress(&inner);
    EXPECT_EQ(PlugInProgressOwner(), &owner) << "only the owner gives it up";
    ReleasePlugInProgress(&owner);
    EXPECT_EQ(owner.progress, nullptr);
    EXPECT_EQ(PlugInProgressOwner(), nullptr);
    // With no owner left, a report has nowhere to go and must simply return.
    HostProgress(1, 2);
    EXPECT_EQ(HostTestAbort(), 0) << "no application, no cancel key";
}

// Showing pixels: the rectangle's part inside the source is drawn at the place asked for, three
// bytes a pixel swapped into 0x00RRGGBB words, four bytes copied; other modes answer 1.
TEST(PSHostCallbacks, DisplayPixelsDrawsTheRectanglesPartOfTheSourceWhereAsked)
{
    BITMAPINFOHEADER header;
    header.biWidth = 8;
    // A negative height puts the top row first in memory, so pixel (x, y) is word y * 8 + x in the
    // checks below.
    header.biHeight = -6;
    header.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(header, &bits);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = platform::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // GDI does not delete a bitmap while it is selected into a device context, so the previous one
    // is kept and put back before the clean-up.
    HBITMAP old = platform::SelectObject(dc, bitmap);
    std::memset(bits, 0, 8 * 6 * 4);
    // A 4 x 3 source of three-byte pixels (r, g, b) = (10 x, 10 y, 7) standing at (1, 2).
    std::vector<uint8_t> rgb(4 * 3 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &rgb[size_t(y * 12 + x * 3)];
            p[0] = uint8_t(10 * x), p[1] = uint8_t(10 * y), p[2] = 7;
        }
    PSPixelMap map;
    // The order is top, left, bottom, right, with bottom and right exclusive: rows 2 to 4 and
    // columns 1 to 4, which matches the 4 x 3 source.
    map.bounds = {2, 1, 5, 5};
    map.imageMode = 3;
    map.rowBytes = 12;
    map.colBytes = 3;
    map.baseAddr = rgb.data();
    const PSRect32 part{3, 2, 9, 4};  // rows 3-4 of the source (bottom cut to its bounds), columns 2-3
    // The target is row 1, column 4. The part's corner, row 3 and column 2, is row 1 and column 1
    // of the source, so its pixel (10, 10, 7) lands there as 0x0A0A07. The mask in the checks
    // drops the unused top byte.
    EXPECT_EQ(HostDisplayPixels(&map, &part, 1, 4, dc), kPSNoErr);
    const auto* out = static_cast<const uint32_t*>(bits);
    EXPECT_EQ(out[1 * 8 + 4] & 0xFFFFFFu, 0x0A0A07u) << "source column 1, row 1";
    EXPECT_EQ(out[2 * 8 + 5] & 0xFFFFFFu, 0x141407u);
    EXPECT_EQ(out[3 * 8 + 4], 0u) << "nothing below the source's last row";
    EXPECT_EQ(out[1 * 8 + 6], 0u);
    // Only the mode changes from the call that worked, so the 1 answered is due to it. A missing
    // pixel map gets the same answer.
    map.imageMode = 1;
    EXPECT_EQ(HostDisplayPixels(&map, &part, 0, 0, dc), 1);
    EXPECT_EQ(HostDisplayPixels(nullptr, &part, 0, 0, dc), 1);
    (void)platform::SelectObject(dc, old);
    (void)platform::DeleteDC(dc);
    (void)platform::DeleteObject(bitmap);
}
