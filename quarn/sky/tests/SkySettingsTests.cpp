/*
 * Checks the sky settings on their way between the live sky, the controls, undo actions and stored
 * memories. Filling turns sky values into control units; writing and reading go through a packed
 * byte layout with fixed offsets; older layouts are converted by version, and memories of the
 * other byte order are swapped in place before they are read. The texture tests do the same for
 * the cloud texture descriptions inside a memory, which exist in a short old form and a wider one.
 * The current settings and the apply procedure are global, so the fixture restores the first and
 * clears the second after each of its tests.
 */
#include "quarn/sky/SkySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyAction.h"

namespace {

class SkySettingsTest : public PooledTest {
protected:
    C3dSky sky;
    SSkySunValues sun;
    // Taken while the fixture is constructed, before a test body can change the global settings.
    SSkySettings saved = CurrentSkySettings();
    ~SkySettingsTest() override
    {
        CurrentSkySettings() = saved;
        SetSkyActionApplyProc(nullptr);
    }
    // Starts from fresh settings on every call, so nothing carries over between cases. The change
    // report is dropped here; the sun colour test looks at it.
    SSkySettings Fill()
    {
        SSkySettings s;
        uint8_t changed = 9;
        s.FillFromSky(sky, sun, changed);
        return s;
    }
    // Copies bytes instead of casting the pointer, because a byte buffer promises no alignment for
    // T.
    template <class T>
    static void Put(uint8_t* p, uint32_t at, T v)
    {
        std::memcpy(p + at, &v, sizeof v);
    }
};

int gApplied = 0;
void CountApply(CSkyAction&) { ++gApplied; }

} // namespace

TEST_F(SkySettingsTest, FillingConvertsToTheControlsUnits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The clip distance becomes its natural logarithm, with infinity shown as 100: e gives 1 and 1
    // gives 0. The level times 1024 runs from 5000 to 165000 for heights 0 to 100, so 85000 gives
    // (85000 - 5000) / 1600 = 50. Haze is not linear: 0.01 gives 1, but 2.5 gives 50.
    const struct {
        double haze, clip, level;
        float hazeDensity, hazeClip, upperHeight;
    } cases[] = {
        {0.01, inf, 5000.0 / 1024, 1.0f, 100.0f, 0.0f},
        {0.0, std::exp(1.0), 165000.0 / 1024, 0.0f, 1.0f, 100.0f},
        {2.5, 1.0, 85000.0 / 1024, 50.0f, 0.0f, 50.0f},
    };
    for (const auto& c : cases) {
        sky.HazeAmount = c.haze;
        sky.HazeClpDst = c.clip;
        sky.SkyLevel = c.level;
        const SSkySettings s = Fill();
        EXPECT_FLOAT_EQ(s.hazeDensity, c.hazeDensity) << c.haze;
        EXPECT_FLOAT_EQ(s.hazeClip, c.hazeClip) << c.clip;
        EXPECT_FLOAT_EQ(s.upperCloudHeight, c.upperHeight) << c.level;
    }
    // Bit 0x8 is set in the first three cases, where 0x2 or 0x4 picks the mode and neither of them
    // means custom. With no bit set the mode is the off one.
    const struct {
        uint32_t flags;
        int32_t mode;
    } modes[] = {{0x2 | 0x8, int32_t(FourCC("soft"))},
                 {0x4 | 0x8, int32_t(FourCC("dark"))},
                 {0x8, int32_t(FourCC("cust"))},
                 {0x0, int32_t(FourCC("aoff"))}};
    for (const auto& m : modes) {
        sky.SkyFlags = m.flags;
        EXPECT_EQ(Fill().skyMode, m.mode) << m.flags;
    }
    sky.SkyFlags = 0x1000000 | 0x80000000u | 0x1;
    sky.SkyFlags2 = 0x2 | 0x4 | 0x2000 | 0x4000 | 0x1;
    sky.StarCount = 0;
    sky.CometCount = 3;
    sky.BaseC = C3dColor(0.2f, 0.5f, 1.0f);
    sky.VisiAirQuality = 499;
    sky.MoonPhHard = 0.5;
    const SSkySettings s = Fill();
    EXPECT_EQ(s.starsOn, 0);
    EXPECT_EQ(s.cometsOn, 1);
    EXPECT_EQ(s.aerialScattering, 1);
    EXPECT_EQ(s.perspectiveOn, 1);
    EXPECT_EQ(s.hazeOn, 1);
    EXPECT_EQ(s.flags2Bit0, 1);
    // Of the bits set in SkyFlags2 above, only 0x2000 and 0x4000 appear in the combination mode.
    EXPECT_EQ(s.combinationMode, 0x6000);
    // Channels are scaled by 255 and cut, not rounded: 0.2 gives 51 (0x33), 0.5 gives 127.5 and so
    // 0x7F, 1.0 gives 0xFF. Red is in the highest of the three bytes.
    EXPECT_EQ(uint32_t(s.baseColor), 0x00337FFFu);
    // A tenth of 499 with the fraction dropped.
    EXPECT_EQ(s.scatteringQuality, 49u);
    EXPECT_FLOAT_EQ(s.phaseHardness, 25.0f);
    EXPECT_EQ(s.filled[0] + s.filled[1], 2);
    EXPECT_FLOAT_EQ(s.illusionBase, 10.0f);  // base scale 1
    EXPECT_FLOAT_EQ(s.illusionMaximum, 30.0f);
    // The test never assigns an image, yet the sky has one once the settings have been filled.
    ASSERT_NE(sky.HdrImage, nullptr);
    EXPECT_FLOAT_EQ(s.hdriDirection[1], std::sin(1.5707963267948966));
}

TEST_F(SkySettingsTest, FillingReportsAChangedSunColourOnce)
{
    sun.colour = C3dColor(1.0f, 0.5f, 0.0f);
    sun.objectFlags = 0;
    sun.radius = 0.5;
    SSkySettings s;
    uint8_t changed = 0;
    s.FillFromSky(sky, sun, changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(uint32_t(s.sunColor), 0x00FF7F00u);
    EXPECT_EQ(s.sunLightFlagClear, 1);
    EXPECT_EQ(s.softShadows, 1);
    // The same settings object is filled again: it now holds the sun's colour, so there is no
    // difference left to report. A fresh object would report the change again.
    s.FillFromSky(sky, sun, changed);
    EXPECT_EQ(changed, 0);
}

TEST_F(SkySettingsTest, StoredMemoryKeepsEveryFieldButTheTextures)
{
    SSkySettings s;
    auto* raw = reinterpret_cast<uint8_t*>(&s);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a field
    // read from the wrong place is unlikely to match by chance.
    for (size_t i = 0; i < sizeof s; ++i)
        raw[i] = uint8_t(i * 7 + 3);
    // Real numbers replace the byte pattern in the fields that are checked by value below.
    s.labValue1 = 12.0f;
    s.labValue2 = 200.0f;
    s.starOrientation[0] = 0.25;
    s.hdriIntensity = 3.5f;
    s.sunAltitude = -7.0f;
    auto stored = std::make_unique<uint8_t[]>(kSkyMemoryBytes);
    // Cleared because the whole buffers are compared at the end: a byte the writer skips must be
    // equal in both.
    std::memset(stored.get(), 0, kSkyMemoryBytes);
    WriteSkyMemory(stored.get(), s);
    // Places of the packed layout.
    double orient;
    // The offsets are spelled out on purpose. If writer and reader both moved a field, a round
    // trip would still succeed while memories already stored became unreadable.
    std::memcpy(&orient, stored.get() + 320, 8);
    EXPECT_EQ(orient, 0.25);
    EXPECT_EQ(stored[344], s.filled[0]);
    float f;
    std::memcpy(&f, stored.get() + 3660, 4);
    EXPECT_EQ(f, 3.5f);
    std::memcpy(&f, stored.get() + 3752, 4);
    EXPECT_EQ(f, -7.0f);
    // The 12.0 given to labValue1 is stored as a whole number, not as the bytes of a float.
    EXPECT_EQ(stored[3728], 12);

    SSkySettings back;
    ReadMemoryV10(stored.get(), back);
    // These four are taken from the source, so the comparison below says nothing about whether
    // reading restores them.
    back.upperCloudTexture = s.upperCloudTexture;
    back.lowerCloudTexture = s.lowerCloudTexture;
    back.combinationMode = s.combinationMode;
    back.labFlags = s.labFlags;
    // Padding bytes are not fields: compare field by field through a second write.
    auto again = std::make_unique<uint8_t[]>(kSkyMemoryBytes);
    std::memset(again.get(), 0, kSkyMemoryBytes);
    WriteSkyMemory(again.get(), back);
    EXPECT_EQ(std::memcmp(stored.get(), again.get(), kSkyMemoryBytes), 0);
    EXPECT_EQ(back.labValue2, 200.0f);
    EXPECT_EQ(back.sunAltitude, -7.0f);
    EXPECT_EQ(back.starSeed, s.starSeed);
    EXPECT_EQ(std::memcmp(back.perspective, s.perspective, 3), 0);
    // Covers 40 bytes starting at this field, so changing the order of the fields there changes
    // what is checked.
    EXPECT_EQ(std::memcmp(&back.sunSecondColor, &s.sunSecondColor, 40), 0);
}

TEST_F(SkySettingsTest, OlderMemoriesConvert)
{
    uint8_t v1[kSkyMemoryV1Bytes] = {};
    Put<int32_t>(v1, 12, 5);       // haze density; fog thickness and density 0
    Put<int32_t>(v1, 16, 10);      // cloud height
    Put<uint32_t>(v1, 60, 0x112233);
    v1[166] = 1;
    v1[167] = 1;
    SSkySettings s;
    // Set before the conversion to show that it leaves these two fields alone; both are expected
    // unchanged below.
    s.hdriAngles[2] = 0.75f;
    s.combinationMode = 0x800;
    ConvertMemoryV1(v1, s);
    // Fog is off because its thickness and density are 0, while the haze density of 5 turns haze
    // on.
    EXPECT_EQ(s.fogOn, 0);
    EXPECT_EQ(s.hazeOn, 1);
    // The buffer holds no 2000, no 500 and no infinity: the converter supplies the star count,
    // scattering quality and haze clip itself.
    EXPECT_EQ(s.starCount, 2000);
    EXPECT_EQ(s.cometCount, 10);
    EXPECT_EQ(s.starsOn, 1);
    EXPECT_EQ(uint32_t(s.sunSecondColor), 0x112233u);
    EXPECT_EQ(s.scatteringQuality, 500u);
    EXPECT_TRUE(std::isinf(s.hazeClip));
    EXPECT_EQ(s.flags2Bit0, 1);
    // The common values.
    EXPECT_EQ(s.hdriIntensity, 5.0f);
    EXPECT_EQ(s.hdriQuality, 50.0f);
    EXPECT_EQ(s.hdriRadius, 10.0f);
    EXPECT_EQ(s.hdriAngles[1], 3.14159265f / 2.0f);
    EXPECT_EQ(s.hdriAngles[2], 0.75f);
    EXPECT_EQ(s.combinationMode, 0x800);
    EXPECT_EQ(s.starOrientation[1], 1.0);
    EXPECT_EQ(s.sunDiffuse, 100.0f);

    uint8_t v4[kSkyMemoryV4Bytes] = {};
    Put<int32_t>(v4, 16, 10);
    Put<int32_t>(v4, 172, 1234);
    Put<int32_t>(v4, 240, 70);
    Put<int32_t>(v4, 252, -1);
    v4[105] = 1;
    v4[256] = 1;
    SSkySettings s4;
    ConvertMemoryV4(v4, s4);
    EXPECT_EQ(s4.upperCloudHeight, 34.4140625f);
    // The one height put into the buffer, 10 at offset 16, goes to the lower layer.
    EXPECT_EQ(s4.lowerCloudHeight, 10.0f);
    EXPECT_EQ(s4.starCount, 1234);
    EXPECT_EQ(s4.scatteringQuality, 70u);
    EXPECT_EQ(s4.starSeed, -1);
    EXPECT_EQ(s4.upperLayerOnShell + s4.lowerLayerOnShell, 2);

    // This form has the size of the previous one, but offset 16 holds a float instead of an
    // integer. The size cannot tell them apart, so the converter must be chosen by version: the
    // bytes of 2.5f read as an integer would give 1075838976.
    uint8_t v7[kSkyMemoryV4Bytes] = {};
    Put<float>(v7, 16, 2.5f);
    Put<float>(v7, 0, 33.25f);
    SSkySettings s7;
    ConvertMemoryV7(v7, s7);
    EXPECT_EQ(s7.lowerCloudHeight, 2.5f);
    EXPECT_EQ(s7.shadow, 33.25f);
}

TEST_F(SkySettingsTest, SkyActionsSwapBackAndForth)
{
    SSkySettings before, after;
    before.shadow = 10.0f;
    after.shadow = 20.0f;
    CurrentSkySettings() = after;
    gApplied = 0;
    SetSkyActionApplyProc(&CountApply);
    // The action holds the settings that are not current. Undo and Redo both exchange them with
    // the current ones, so here 10 and 20 change places each time, and each exchange calls the
    // apply procedure once.
    CSkyAction action(nullptr, before, 1.5, 1);
    EXPECT_EQ(action.Undo(), 0);
    EXPECT_EQ(CurrentSkySettings().shadow, 10.0f);
    EXPECT_EQ(action.Settings.shadow, 20.0f);
    action.Redo();
    EXPECT_EQ(CurrentSkySettings().shadow, 20.0f);
    action.Undo();
    EXPECT_EQ(CurrentSkySettings().shadow, 10.0f);
    EXPECT_EQ(gApplied, 3);
}

TEST_F(SkySettingsTest, MemoryDotsGrowByFiveAndShareTheirImage)
{
    // A table made with 0 refuses to grow and stays empty.
    CViewDotTable none(0);
    EXPECT_FALSE(none.AppendFive());
    EXPECT_TRUE(none.Items.empty());
    CViewDotTable dots;
    ASSERT_TRUE(dots.AppendFive());
    ASSERT_TRUE(dots.AppendFive());
    EXPECT_EQ(dots.Items.size(), 10u);

    C3dHDRImage* source = CreateHDRImage();
    ASSERT_NE(source, nullptr);
    source->intensity = 2.25;
    CViewDotItem& dot = dots.Items[3];
    dot.HasValue = 1;
    ASSERT_EQ(dot.SetHDRImage(source), 0);
    const CViewDotItem copy = dot;
    EXPECT_EQ(copy.HdrImage.get(), dot.HdrImage.get());
    // Cleared so that the 2.25 can only come back from the dot's image, which shows that the dot
    // does not depend on the source it was set from. Copies of a dot, in contrast, share one
    // image.
    source->intensity = 0.0;
    copy.CopyHDRImageTo(source);
    EXPECT_EQ(source->intensity, 2.25);
    delete source;
    // The range reaches far beyond the ten items: those inside it are reset, and the table does
    // not grow.
    dots.ConstructRange(2, 100);
    EXPECT_EQ(dots.Items[3].HasValue, 0);
    EXPECT_EQ(dots.Items.size(), 10u);
}

TEST_F(SkySettingsTest, MemoriesOfTheOtherByteOrderAreSwappedValueByValue)
{
    uint8_t v4[kSkyMemoryV4Bytes] = {};
    const uint8_t ten[4] = {0, 0, 0, 10};
    std::memcpy(v4 + 16, ten, 4);  // cloud height 10, big-endian
    v4[32] = 7;                    // a byte stays
    const double one = 1.0;
    uint8_t d[8];
    std::memcpy(d, &one, 8);
    std::reverse(d, d + 8);
    std::memcpy(v4 + 44, d, 8);  // sun direction y
    // Swapping must come before converting, since the converter reads values in this machine's
    // order. Version 5 uses the same places as the form ConvertMemoryV4 reads.
    SwapSkyMemory(v4, sizeof v4, 5);
    SSkySettings s;
    ConvertMemoryV4(v4, s);
    EXPECT_EQ(s.lowerCloudHeight, 10.0f);
    EXPECT_EQ(s.sunAboveHorizon, 7);
    EXPECT_EQ(s.sunDirection[1], 1.0);

    SSkySettings t;
    t.hdriIntensity = 3.5f;
    t.starCount = 0x01020304;
    t.ringsOn = 9;
    auto stored = std::make_unique<uint8_t[]>(kSkyMemoryBytes);
    std::memset(stored.get(), 0, kSkyMemoryBytes);
    WriteSkyMemory(stored.get(), t);
    SwapSkyMemory(stored.get(), kSkyMemoryBytes, 10);
    // Stored as 04 03 02 01 and swapped to 01 02 03 04.
    EXPECT_EQ(stored[204], 0x01);  // the star count's bytes reversed
    EXPECT_EQ(stored[164], 9);
    // A second swap undoes the first, so the memory can be read again.
    SwapSkyMemory(stored.get(), kSkyMemoryBytes, 10);
    SSkySettings back;
    ReadMemoryV10(stored.get(), back);
    EXPECT_EQ(back.hdriIntensity, 3.5f);
    EXPECT_EQ(back.starCount, 0x01020304);

    // A short entry: only the values inside it are touched.
    auto shortEntry = std::make_unique<uint8_t[]>(50);
    // The entry is exactly 50 bytes on the heap, so a memory checker would notice a swap that runs
    // beyond it.
    std::memset(shortEntry.get(), 0, 50);
    shortEntry[3] = 5;
    SwapSkyMemory(shortEntry.get(), 50, 2);
    EXPECT_EQ(shortEntry[0], 5);
    SwapSkyMemory(nullptr, 0, 10);
}

namespace {

// A cloud texture description filled field by field with distinct values, in this machine's
// byte order (native) and in the other one (twin), from the forms' field widths: spans of
// values of a width, and spans that no swap touches.
struct SSkyTextureField {
    // The offset is in bytes from the start of the description, and the count is in values, not
    // bytes.
    uint32_t at, count, width;  // width 0: 8 run-time bytes, the same in both
};
// A component: two ints, an int and five floats, an int and six floats, two ints and two
// floats, two ints and three colours, then twice nine doubles, run-time bytes and two ints.
void AddSkyTextureComponent(std::vector<SSkyTextureField>& f, uint32_t at)
{
    // The spans add up to 96 + 72 + 8 + 8 + 72 + 8 + 8 = 272 bytes, the distance between
    // components used below.
    f.push_back({at, 24, 4});
    f.push_back({at + 96, 9, 8});
    f.push_back({at + 168, 1, 0});
    f.push_back({at + 176, 2, 4});
    f.push_back({at + 184, 9, 8});
    f.push_back({at + 256, 1, 0});
    f.push_back({at + 264, 2, 4});
}
// Both forms start with 932 equal bytes: 80 of integers, three components of 272, a colour and
// four doubles. They also end with the same 148 bytes, which makes 1080 bytes for the old form and
// 1656 for the wide one.
std::vector<SSkyTextureField> SkyTextureFields(uint32_t size)
{
    std::vector<SSkyTextureField> f = {{0, 20, 4}};
    for (uint32_t c = 0; c < 3; ++c)
        AddSkyTextureComponent(f, 80 + 272 * c);
    f.push_back({896, 1, 4});
    f.push_back({900, 4, 8});
    uint32_t at = 932;
    // The thread tables add 576 bytes: 16 colours of 4 bytes, then 16 gradients of three doubles
    // and 16 single doubles. The tail therefore moves from 932 to 1508.
    if (size == kSkyMemoryTextureBytes) {
        f.push_back({932, 16, 4});
        f.push_back({996, 48 + 16, 8});
        at = 1508;
    }
    f.push_back({at, 9, 8});
    f.push_back({at + 72, 1, 0});
    f.push_back({at + 80, 10, 4});
    f.push_back({at + 120, 1, 0});
    f.push_back({at + 128, 5, 4});
    return f;
}
void FillSkyTextureTwins(uint32_t size, std::vector<uint8_t>& native, std::vector<uint8_t>& twin)
{
    native.assign(size, 0);
    twin.assign(size, 0);
    // Wraps after 256 bytes, which does no harm: the bytes within one value still differ, so a
    // value that was not swapped cannot pass for a swapped one.
    uint8_t next = 1;
    uint32_t covered = 0;
    for (const SSkyTextureField& field : SkyTextureFields(size)) {
        const uint32_t width = field.width ? field.width : 8;
        for (uint32_t k = 0; k < field.count; ++k) {
            uint8_t* n = native.data() + field.at + k * width;
            for (uint32_t b = 0; b < width; ++b)
                n[b] = next++;
            std::memcpy(twin.data() + field.at + k * width, n, width);
            // Run-time bytes have width 0 and stay as copied, so a swap that touched them would
            // make the twins differ.
            if (field.width)
                std::reverse(twin.data() + field.at + k * width, twin.data() + field.at + (k + 1) * width);
            covered += width;
        }
    }
    ASSERT_EQ(covered, size);  // the field list covers the form
}

} // namespace

TEST(SkyMemoryTexture, TwinsOfTheOtherByteOrderSwapToTheSameBytes)
{
    for (uint32_t size : {kSkyMemoryTextureBytes, kSkyMemoryTextureV7Bytes}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> native, twin;
        FillSkyTextureTwins(size, native, twin);
        ASSERT_TRUE(SwapSkyMemoryTexture(twin.data(), size));
        EXPECT_EQ(twin, native);
    }

    // The widened twin of an old description swaps to the widened native one.
    std::vector<uint8_t> native, twin;
    FillSkyTextureTwins(kSkyMemoryTextureV7Bytes, native, twin);
    std::vector<uint8_t> wideNative(kSkyMemoryTextureBytes, 0), wideTwin(kSkyMemoryTextureBytes, 0);
    // Widening only moves bytes and never interprets them, so it can come before the swap. The
    // swap must then be given the wide size.
    ASSERT_TRUE(WidenSkyMemoryTexture(native.data(), kSkyMemoryTextureV7Bytes, wideNative.data()));
    ASSERT_TRUE(WidenSkyMemoryTexture(twin.data(), kSkyMemoryTextureV7Bytes, wideTwin.data()));
    ASSERT_TRUE(SwapSkyMemoryTexture(wideTwin.data(), kSkyMemoryTextureBytes));
    EXPECT_EQ(wideTwin, wideNative);
}

TEST(SkyMemoryTexture, WideningRepeatsTheResultIntoTheThreadTables)
{
    std::vector<uint8_t> in(kSkyMemoryTextureV7Bytes);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7 + 3);
    // Filled with a marker to tell the slots that widening leaves alone from those it writes.
    std::vector<uint8_t> out(kSkyMemoryTextureBytes, 0xEE);
    ASSERT_TRUE(WidenSkyMemoryTexture(in.data(), uint32_t(in.size()), out.data()));

    EXPECT_EQ(0, std::memcmp(out.data(), in.data(), 932));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Only the first 8 of the 16 thread slots receive the result. It takes 36 bytes of the old
        // form from offset 896: colour 4, gradient 24, value 8.
        const bool filled = i < 8;
        EXPECT_EQ(filled, 0 == std::memcmp(out.data() + 932 + 4 * i, in.data() + 896, 4));    // colour
        EXPECT_EQ(filled, 0 == std::memcmp(out.data() + 996 + 24 * i, in.data() + 900, 24));  // gradient
        EXPECT_EQ(filled, 0 == std::memcmp(out.data() + 1380 + 8 * i, in.data() + 924, 8));   // value
        if (!filled) {
            EXPECT_EQ(out[996 + 24 * i], 0xEE);
        }
    }
    EXPECT_EQ(0, std::memcmp(out.data() + 1508, in.data() + 932, 148));
}

TEST(SkyMemoryTexture, WrongSizesAreRefusedUntouched)
{
    std::vector<uint8_t> in(kSkyMemoryTextureBytes, 0x5A), out(kSkyMemoryTextureBytes, 0x11);
    const std::vector<uint8_t> before = in, outBefore = out;
    // A short old description is refused (an exact heap copy, so a read past it shows).
    auto shortOld = std::make_unique<uint8_t[]>(kSkyMemoryTextureV7Bytes - 1);
    std::memset(shortOld.get(), 0x5A, kSkyMemoryTextureV7Bytes - 1);
    EXPECT_FALSE(WidenSkyMemoryTexture(shortOld.get(), kSkyMemoryTextureV7Bytes - 1, out.data()));
    EXPECT_FALSE(WidenSkyMemoryTexture(nullptr, kSkyMemoryTextureV7Bytes, out.data()));
    EXPECT_EQ(out, outBefore);
    // One byte off either known size, a single component and nothing at all: only the two exact
    // sizes are accepted.
    for (uint32_t size : {0u, 272u, kSkyMemoryTextureV7Bytes - 1, kSkyMemoryTextureV7Bytes + 1,
                          kSkyMemoryTextureBytes - 1, kSkyMemoryTextureBytes + 4}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(SwapSkyMemoryTexture(in.data(), size));
    }
    EXPECT_EQ(in, before);
    EXPECT_FALSE(SwapSkyMemoryTexture(nullptr, kSkyMemoryTextureBytes));
}

TEST(SkyMemoryTexture, StoredMemoriesSwapTheirDescriptionAreas)
{
    for (uint32_t area : kSkyMemoryTextureAt) {
        SCOPED_TRACE(area);
        std::vector<uint8_t> native, twin;
        FillSkyTextureTwins(kSkyMemoryTextureBytes, native, twin);
        std::vector<uint8_t> entry(kSkyMemoryBytes, 0);
        // Only the texture area is filled, so swapping the zeros around it changes nothing.
        std::copy(twin.begin(), twin.end(), entry.begin() + area);
        SwapSkyMemory(entry.data(), kSkyMemoryBytes, 10);
        EXPECT_TRUE(std::equal(native.begin(), native.end(), entry.begin() + area));
        // An entry cut inside the area leaves it alone.
        std::vector<uint8_t> cut(entry.begin(), entry.begin() + area + 100);
        // The cut keeps 100 of the description's 1656 bytes. It must be left entirely unswapped
        // rather than half done, and the comparison starts at the area because values before it
        // may still be swapped.
        const std::vector<uint8_t> cutBefore = cut;
        SwapSkyMemory(cut.data(), uint32_t(cut.size()), 10);
        EXPECT_TRUE(std::equal(cut.begin() + area, cut.end(), cutBefore.begin() + area));
    }
}
