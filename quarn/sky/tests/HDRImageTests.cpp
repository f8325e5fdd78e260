/*
 * Checks how an HDRI sky image is set up, copied and stored as a binary record. Most tests build a
 * known image with Sample, turn it into bytes with Record, change chosen bytes with Poke, Flip or
 * a cut, and read the result into another image. ExpectSameSettings then compares the two images
 * field by field. Byte offsets are counted from kHdr, so a change to the stored layout has to be
 * carried through FlipRecord and the offset checks together. The last tests cover the radius
 * slider, pixel sharing between copies, and the object names kept in a separate store entry.
 */
#include "quarn/sky/3dHDRImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

constexpr uint32_t kHdr = C3dBase::kHeaderSize;  // the HDRI part starts here

class HDRImageTest : public PooledTest {
protected:
    // Copies through memcpy because fields need not be aligned for their type: the doubles at 52,
    // 60 and 68 lie 8 bytes apart but follow a 4-byte step. There is no bounds check, so at +
    // sizeof(T) must stay within b.
    template <class T>
    static T Peek(const std::vector<uint8_t>& b, size_t at)
    {
        T v;
        std::memcpy(&v, b.data() + at, sizeof v);
        return v;
    }
    template <class T>
    static void Poke(std::vector<uint8_t>& b, size_t at, T v)
    {
        std::memcpy(b.data() + at, &v, sizeof v);
    }
    // Reverses the bytes of one field in place. T sets the width, so a wrong type would also
    // disturb the neighbouring field.
    template <class T>
    static void Flip(std::vector<uint8_t>& b, size_t at)
    {
        Poke(b, at, ByteFlip_(Peek<T>(b, at)));
    }

    // An image with every stored setting away from its default and w x h pixels.
    static std::unique_ptr<C3dHDRImage> Sample(int32_t w, int32_t h)
    {
        auto image = std::make_unique<C3dHDRImage>();
        image->SetName("sky light");
        image->flags = 0x1fe;
        image->quality = 0.25;
        image->intensity = 2.5;
        image->effect = 0.75;
        image->radius = 3.5;
        image->falloffMode = 2;
        image->orientation[0] = 0.1;
        image->orientation[1] = 0.2;
        image->orientation[2] = 0.3;
        // The float settings are sums of powers of two, so they are exact and can be compared with
        // plain equality.
        image->saturation = 0.5f;
        image->backgroundDof = 0.25f;
        image->shadowIntensity = 0.125f;
        image->castShadows = 0;
        image->objectNameId = 4242;
        image->excludeMode = 0;
        image->shadowSoftness = 0.375f;
        image->transparency = 0.625f;
        image->specularity = 1.5f;
        image->width = w;
        image->height = h;
        // The array length must equal width times height. Both factors are cast before
        // multiplying, so a negative size would become a huge count; pass small non-negative
        // sizes.
        image->pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(w) * size_t(h));
        // Each channel has its own base, so swapped channels or shifted pixels show up. Pixel 1 is
        // {1, 101, 201, 131}, which later tests look for. Blue wraps past 255 from pixel 56 on.
        for (size_t i = 0; i < image->pixels->size(); ++i)
            (*image->pixels)[i] = C3dHDRIColor{uint8_t(i), uint8_t(100 + i), uint8_t(200 + i), uint8_t(130 + i)};
        return image;
    }
    static std::vector<uint8_t> Record(const C3dHDRImage& image)
    {
        // The 0xee filler exposes bytes that WriteRecord skips: the reserved range must read as 0,
        // which it would not if it were left unwritten.
        std::vector<uint8_t> b(image.PersistentSize(), 0xee);
        uint32_t offset = 0;
        // The offset is advanced by the call and must end exactly at the size PersistentSize
        // promised. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(image.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        EXPECT_EQ(offset, b.size());
        return b;
    }
    static int32_t Read(C3dHDRImage& image, const std::vector<uint8_t>& b)
    {
        uint32_t offset = 0;
        return image.ReadRecord(b.data(), uint32_t(b.size()), offset);
    }
    // Uses exact equality, since storing and reading back must not alter a bit. It does not look
    // at objectNames, the light samples or lightingPrepared; tests that care about those check
    // them separately.
    static void ExpectSameSettings(const C3dHDRImage& a, const C3dHDRImage& b)
    {
        EXPECT_STREQ(a.Name(), b.Name());
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.quality, b.quality);
        EXPECT_EQ(a.intensity, b.intensity);
        EXPECT_EQ(a.effect, b.effect);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_EQ(a.falloffMode, b.falloffMode);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.orientation[i], b.orientation[i]);
        EXPECT_EQ(a.saturation, b.saturation);
        EXPECT_EQ(a.backgroundDof, b.backgroundDof);
        EXPECT_EQ(a.shadowIntensity, b.shadowIntensity);
        EXPECT_EQ(a.castShadows, b.castShadows);
        EXPECT_EQ(a.objectNameId, b.objectNameId);
        EXPECT_EQ(a.excludeMode, b.excludeMode);
        EXPECT_EQ(a.shadowSoftness, b.shadowSoftness);
        EXPECT_EQ(a.transparency, b.transparency);
        EXPECT_EQ(a.specularity, b.specularity);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        // The asserts protect the dereference and the indexing below. They leave this helper only,
        // so the calling test carries on after a failure here.
        ASSERT_EQ(a.HasPixels(), b.HasPixels());
        if (a.HasPixels()) {
            ASSERT_EQ(a.pixels->size(), b.pixels->size());
            for (size_t i = 0; i < a.pixels->size(); ++i) {
                const C3dHDRIColor &p = (*a.pixels)[i], &q = (*b.pixels)[i];
                EXPECT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b && p.e == q.e) << "pixel " << i;
            }
        }
    }
    // Swaps every numeric field of a version-3 record.
    static void FlipRecord(std::vector<uint8_t>& b)
    {
        Flip<int32_t>(b, 0);
        Flip<int32_t>(b, 4);
        // Integers, doubles and floats are listed by width, relative to kHdr. The falloff byte at
        // 48 has no byte order and is left alone, as are the name and the reserved zeros. A new
        // numeric field must be added to the matching list.
        for (size_t at : {0, 4, 32, 36, 92, 96})
            Flip<int32_t>(b, kHdr + at);
        for (size_t at : {8, 16, 24, 40, 52, 60, 68})
            Flip<double>(b, kHdr + at);
        for (size_t at : {76, 80, 84, 100, 104, 108})
            Flip<float>(b, kHdr + at);
        // From 144 on there are four floats per pixel, so a step of 4 bytes reaches each channel
        // up to the end.
        for (size_t at = kHdr + 144; at < b.size(); at += 4)
            Flip<float>(b, at);
    }
};

} // namespace

TEST_F(HDRImageTest, ConstructionAndResetGiveTheirOwnDefaults)
{
    C3dHDRImage image;
    // The constructor and SetDefaults disagree on purpose of this check: 0x1c4 is 0x44 plus the
    // bits 0x180, and intensity starts at 0 rather than 1.
    EXPECT_EQ(image.flags, 0x1c4u);
    EXPECT_EQ(image.intensity, 0.0);
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.FamilyCode(), FourCC("HDRI"));
    EXPECT_STREQ(image.ResourceTypeName(), "C3dHDRImage");

    // Starts from non-default values, so a setting that the reset skips can be told from one that
    // it restores.
    auto changed = Sample(2, 1);
    changed->objectNames.Insert("cube");
    changed->lightingPrepared = 1;
    changed->SetDefaults();
    EXPECT_EQ(changed->flags, 0x44u);
    EXPECT_EQ(changed->intensity, 1.0);
    EXPECT_EQ(changed->radius, 1.0);
    EXPECT_EQ(changed->orientation[1], 1.5707963267948966);
    EXPECT_EQ(changed->excludeMode, 1);
    EXPECT_TRUE(changed->objectNames.Empty());
    EXPECT_FALSE(changed->HasPixels());
    EXPECT_EQ(changed->width, 0);
    // These settings survive a reset.
    EXPECT_EQ(changed->saturation, 0.5f);
    // Sample set this to 0, and the reset does not bring it back. Likewise the name list is
    // emptied while objectNameId keeps its 4242.
    EXPECT_EQ(changed->castShadows, 0);
    EXPECT_EQ(changed->lightingPrepared, 1);
    EXPECT_EQ(changed->objectNameId, 4242);

    // The factory hands over ownership of a raw pointer, and its image carries the flags of
    // SetDefaults, not those of the bare constructor.
    std::unique_ptr<C3dHDRImage> made(CreateHDRImage());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags, 0x44u);
}

TEST_F(HDRImageTest, TheRecordHoldsItsFieldsAtFixedOffsetsAndReadsBack)
{
    auto image = Sample(3, 2);
    // The fixed part takes 408 bytes and each pixel 16, as four floats. A 3 x 2 image therefore
    // needs 408 + 96 = 504 bytes.
    EXPECT_EQ(image->PersistentSize(), 408u + 16u * 6u);
    std::vector<uint8_t> b = Record(*image);
    EXPECT_EQ(Peek<int32_t>(b, kHdr + 0), 3);
    EXPECT_EQ(Peek<uint32_t>(b, kHdr + 4), 0x1feu);
    EXPECT_EQ(Peek<double>(b, kHdr + 16), 2.5);
    EXPECT_EQ(Peek<int32_t>(b, kHdr + 32), 3);
    EXPECT_EQ(Peek<double>(b, kHdr + 40), 3.5);
    EXPECT_EQ(b[kHdr + 48], 2);
    EXPECT_EQ(Peek<double>(b, kHdr + 68), 0.3);
    EXPECT_EQ(Peek<float>(b, kHdr + 84), 0.125f);
    EXPECT_EQ(Peek<int32_t>(b, kHdr + 92), 4242);
    EXPECT_EQ(Peek<int32_t>(b, kHdr + 96), 0);
    EXPECT_EQ(Peek<float>(b, kHdr + 108), 1.5f);
    for (size_t at = kHdr + 112; at < kHdr + 144; ++at)
        EXPECT_EQ(b[at], 0) << "reserved byte " << at - kHdr;
    // Skipping 16 bytes passes the first pixel and 4 more pass the red of the second; its green is
    // 100 + 1.
    EXPECT_EQ(Peek<float>(b, kHdr + 144 + 16 + 4), 101.0f);  // second pixel's green

    C3dHDRImage back;
    // Calls ReadRecord directly instead of Read, because the final offset is needed to show that
    // the whole record was consumed.
    uint32_t offset = 0;
    ASSERT_EQ(back.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, b.size());
    ExpectSameSettings(*image, back);

    // The same record in the opposite byte order must load to identical settings, without the
    // caller announcing the swap.
    FlipRecord(b);
    C3dHDRImage swapped;
    ASSERT_EQ(Read(swapped, b), kNoErr);
    ExpectSameSettings(*image, swapped);
}

TEST_F(HDRImageTest, OlderVersionsFillTheSettingsTheyLack)
{
    auto image = Sample(2, 1);
    std::vector<uint8_t> v3 = Record(*image);
    // Version 1: a 40-byte header; version 2: 128 bytes. The pixels follow the header.
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const uint32_t header = version == 1 ? 40 : 128;
        // Builds an old record from the new one: keep the first 40 or 128 header bytes, drop the
        // rest up to 144, append the pixels and rewrite the version word. For version 1 the pixels
        // thus start at kHdr + 40.
        std::vector<uint8_t> b(v3.begin(), v3.begin() + kHdr + header);
        b.insert(b.end(), v3.begin() + kHdr + 144, v3.end());
        Poke<int32_t>(b, kHdr, version);
        C3dHDRImage back;
        // A marker: these versions must leave the link id of the target untouched, whereas the
        // other missing settings get fixed values.
        back.objectNameId = 9;
        ASSERT_EQ(Read(back, b), kNoErr);
        EXPECT_EQ(back.radius, version == 1 ? 10.0 : 3.5);
        EXPECT_EQ(back.orientation[0], version == 1 ? 0.0 : 0.1);
        EXPECT_EQ(back.orientation[1], version == 1 ? 1.5707963267948966 : 0.2);
        // Version 2 still has the sample's 0.3 at offset 68 within its 128 bytes, yet the third
        // angle must come out as 0. The same holds for specularity, stored as 1.5 at 108 but read
        // as 1.
        EXPECT_EQ(back.orientation[2], 0.0);
        EXPECT_EQ(back.saturation, 1.0f);
        EXPECT_EQ(back.specularity, 1.0f);
        EXPECT_EQ(back.castShadows, 1);
        EXPECT_EQ(back.excludeMode, 1);
        EXPECT_EQ(back.objectNameId, 9);
        EXPECT_EQ(back.intensity, 2.5);
        ASSERT_TRUE(back.HasPixels());
        EXPECT_EQ((*back.pixels)[1].g, 101);

        // A zero-sized image of these versions has no pixels at all.
        Poke<int32_t>(b, kHdr + 32, 0);
        // Reads into the image that was just filled, so the missing pixels also prove that the
        // earlier array was dropped. The height is still 1 here and the read succeeds.
        ASSERT_EQ(Read(back, b), kNoErr);
        EXPECT_FALSE(back.HasPixels());
        EXPECT_EQ(back.width, 0);
    }

    // Version 3 of a 0 x 0 image keeps an empty but present array, which no lookup may read.
    C3dHDRImage empty;
    std::vector<uint8_t> b = Record(empty);
    C3dHDRImage back;
    ASSERT_EQ(Read(back, b), kNoErr);
    EXPECT_TRUE(back.HasPixels());
    // HasPixels tells only that an array exists. Code that indexes pixels has to go by
    // UsablePixelCount, which is 0 here.
    EXPECT_EQ(back.UsablePixelCount(), 0u);
}

TEST_F(HDRImageTest, PixelNumbersAreTruncatedToTheirLowByte)
{
    auto image = Sample(1, 1);
    std::vector<uint8_t> b = Record(*image);
    // Values pass through an integer and are not clamped to 255: 300 is 256 + 44 and leaves 44,
    // while 12.9 loses its fraction and leaves 12.
    const float stored[4] = {300.0f, 12.9f, -1.5f, 1e20f};
    std::memcpy(b.data() + kHdr + 144, stored, sizeof stored);
    C3dHDRImage back;
    ASSERT_EQ(Read(back, b), kNoErr);
    const C3dHDRIColor& p = (*back.pixels)[0];
    EXPECT_EQ(p.r, 44);
    EXPECT_EQ(p.g, 12);
    EXPECT_EQ(p.b, 255);  // -1 keeps its low byte
    EXPECT_EQ(p.e, 0);    // no 32-bit integer holds it
}

TEST_F(HDRImageTest, ARecordThatDoesNotEndWithItsPixelsLosesItsNameLink)
{
    auto image = Sample(2, 1);
    std::vector<uint8_t> b = Record(*image);
    // Eight extra bytes make the record longer than its sizes call for. The pixels still load, but
    // the stored 4242 is replaced by 0.
    b.resize(b.size() + 8, 0);
    C3dHDRImage back;
    ASSERT_EQ(Read(back, b), kNoErr);
    EXPECT_EQ(back.objectNameId, 0);
    EXPECT_EQ(back.UsablePixelCount(), 2u);
}

TEST_F(HDRImageTest, DamagedRecordsAreRefusedWithoutReadingPastTheirEnd)
{
    auto image = Sample(3, 2);
    const std::vector<uint8_t> full = Record(*image);
    // Tries each length from 0 to one byte short of the full record, so the cut falls inside each
    // field once.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A copy of exactly cut bytes, so that the sanitizer sees every read past it.
        std::vector<uint8_t> b(full.begin(), full.begin() + cut);
        // The target begins with one usable pixel, which makes an untouched image distinguishable
        // from one replaced by an empty array.
        auto back = Sample(1, 1);
        uint32_t offset = 0;
        // An empty vector may return any pointer from data(), so null is passed explicitly to
        // cover a null buffer of length 0.
        const int32_t err = back->ReadRecord(b.empty() ? nullptr : b.data(), uint32_t(b.size()), offset);
        if (cut < kHdr) {
            EXPECT_NE(err, kNoErr);
            continue;
        }
        // A header cut short reads as zero sizes; pixels cut short are refused.
        if (err == kNoErr) {
            EXPECT_TRUE(back->HasPixels());
            EXPECT_EQ(back->UsablePixelCount(), 0u);
        } else {
            EXPECT_EQ(err, kErrInvalidFormat);
            EXPECT_EQ(back->UsablePixelCount(), 1u) << "the image is left as it was";
        }
    }

    struct SCase {
        const char* what;
        int32_t width, height;
    };
    // 0x10000 squared is 2^32 pixels, which wraps to 0 in 32 bits and would pass for an empty
    // image. The 4 x 2 case needs 128 bytes where 96 are present. The last three have a product of
    // 0 but only one zero side, which is refused, unlike 0 x 0.
    const SCase sizes[] = {{"a negative width", -1, 2},
                           {"a size whose byte count overflows", 0x10000, 0x10000},
                           {"more pixels than bytes", 4, 2},
                           {"no width under the largest height", 0, INT32_MAX},
                           {"the largest width over no height", INT32_MAX, 0},
                           {"no width under a small height", 0, 2}};
    for (const SCase& c : sizes) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = full;
        Poke<int32_t>(b, kHdr + 32, c.width);
        Poke<int32_t>(b, kHdr + 36, c.height);
        auto back = Sample(1, 1);
        EXPECT_EQ(Read(*back, b), kErrInvalidFormat);
        EXPECT_EQ(back->width, 1);
    }
}

TEST_F(HDRImageTest, AnUnknownVersionReadsPixelsOfTheCurrentSizeAndNoHeader)
{
    auto image = Sample(2, 1);
    std::vector<uint8_t> b = Record(*image);
    Poke<int32_t>(b, kHdr, 7);
    // The pixels then follow the version word.
    b.erase(b.begin() + kHdr + 4, b.begin() + kHdr + 144);
    // The record no longer holds a size, so the target must already be 2 x 1 for its 32 pixel
    // bytes to be taken correctly.
    auto back = Sample(2, 1);
    // Differs from the sample's 2.5, so it shows that no header field was assigned.
    back->intensity = 9.0;
    ASSERT_EQ(Read(*back, b), kNoErr);
    EXPECT_EQ(back->intensity, 9.0);
    EXPECT_EQ((*back->pixels)[1].b, 201);
}

TEST_F(HDRImageTest, RadiusSliderMapsBothWays)
{
    C3dHDRImage image;
    // The scale has two straight parts that meet at 50. Up to there the radius is slider / 50, so
    // 25 gives 0.5; above it is 1 + (slider - 50) * 0.18, so 75 gives 5.5. Results below 0.1 are
    // raised to 0.1.
    const struct {
        double slider, radius;
    } cases[] = {{4.9, 0.1}, {5, 0.1}, {25, 0.5}, {50, 1.0}, {75, 5.5}, {100, 10.0}};
    for (const auto& c : cases) {
        image.SetRadiusFromSlider(c.slider);
        EXPECT_DOUBLE_EQ(image.radius, c.radius) << c.slider;
    }
    // The radius is assigned directly here and can lie outside the slider's range; the returned
    // position is then held to 5 or 100.
    const struct {
        double radius, slider;
    } back[] = {{0.05, 5}, {0.1, 5}, {1.0, 50}, {10.0, 100}, {20.0, 100}};
    for (const auto& c : back) {
        image.radius = c.radius;
        EXPECT_DOUBLE_EQ(image.RadiusSliderValue(), c.slider) << c.radius;
    }
}

TEST_F(HDRImageTest, ACopySharesThePixelsButNotTheLightSamples)
{
    auto source = Sample(2, 1);
    source->objectNames.Insert("tree");
    source->lightSampleCount = 1;
    source->lightDirections.push_back(C3dVector(0, 1, 0));
    source->lightColors.push_back(C3dColor(1, 1, 1));
    C3dHDRImage copy;
    copy.lightingPrepared = 1;
    copy.objectNameId = 5;
    // Copying an image onto itself succeeds and changes nothing, so the prepared mark stays. A
    // null source returns 1.
    EXPECT_EQ(C3dHDRImage::CopyValues(&copy, &copy), kNoErr);
    EXPECT_EQ(copy.lightingPrepared, 1);
    EXPECT_EQ(C3dHDRImage::CopyValues(&copy, nullptr), 1);

    ASSERT_EQ(C3dHDRImage::CopyValues(&copy, source.get()), kNoErr);
    // The samples are not copied, so the copy must count as unprepared or its lighting would rest
    // on an empty list.
    EXPECT_EQ(copy.lightingPrepared, 0);
    EXPECT_EQ(copy.objectNameId, 5);
    EXPECT_EQ(copy.lightSampleCount, 0);
    EXPECT_TRUE(copy.lightDirections.empty());
    EXPECT_TRUE(copy.objectNames.Contains("tree"));
    // Both images point to one array, so writing a pixel through either would show in both.
    EXPECT_EQ(copy.pixels, source->pixels);
    // The copy kept its own id, 5, and ExpectSameSettings compares ids, so they are made equal
    // first.
    copy.objectNameId = source->objectNameId;
    ExpectSameSettings(*source, copy);

    // Drops the source's reference only; the shared pointer in the copy keeps the array alive.
    source->ReleasePixels();
    ASSERT_TRUE(copy.HasPixels());
    EXPECT_EQ((*copy.pixels)[1].r, 1);
}

TEST_F(HDRImageTest, TheObjectNamesAreStoredBesideTheRecordUnderAFreeId)
{
    CFakeStore store;
    auto image = Sample(2, 1);
    image->SetResourceId(31);
    image->objectNames.Insert("rock");
    // An id already in the file is not reused.
    store.entries[{"Exclude obj", 4242}] = {};
    // The sample's own id, 4242, is taken in the store, so the call has to pick another and update
    // the image.
    ASSERT_EQ(image->AddResEntries(store), kNoErr);
    EXPECT_NE(image->objectNameId, 4242);
    EXPECT_NE(image->objectNameId, 0);
    ASSERT_EQ(store.entries.count({"Exclude obj", image->objectNameId}), 1u);
    const std::vector<uint8_t>& record = store.entries[{"C3dHDRImage", 31}];
    ASSERT_EQ(record.size(), image->PersistentSize());
    int32_t stored = 0;
    std::memcpy(&stored, record.data() + kHdr + 92, 4);
    // The new id must be settled before the record is written. With the old one in the record, a
    // later Load would look up the wrong names.
    EXPECT_EQ(stored, image->objectNameId);

    C3dHDRImage back;
    // Load reads the record first, then follows the id in it to the separate names entry.
    ASSERT_EQ(back.Load(store, 31), kNoErr);
    EXPECT_TRUE(back.objectNames.Contains("rock"));
    EXPECT_EQ(back.objectNames.Count(), 1u);
    EXPECT_EQ(back.UsablePixelCount(), 2u);

    // A link to missing names is not reported.
    store.entries.erase({"Exclude obj", image->objectNameId});
    C3dHDRImage lost;
    // A missing names entry still returns kNoErr, so a caller learns of the loss only from the
    // empty list.
    EXPECT_EQ(lost.Load(store, 31), kNoErr);
    EXPECT_TRUE(lost.objectNames.Empty());
}
