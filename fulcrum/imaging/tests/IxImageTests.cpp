#include "fulcrum/imaging/IxImage.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/imaging/IxImRecord.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNamed = SIxImRecord::kNamesImage;
constexpr uint32_t kByName = SIxImRecord::kByName;
constexpr uint32_t kShared = SIxImRecord::kShared;
constexpr uint32_t kLocal = SIxImRecord::kLocal;

struct SRec {
    int32_t identity;
    const char* name;
    uint32_t flags;
};

std::string ImageList(uint8_t platforms, const std::vector<SRec>& records)
{
    std::string bytes = std::string("ixim0100") + std::string(16, '\0');
    bytes[23] = char(platforms);
    for (const SRec& r : records) {
        SIxImRecord record;
        record.identity = r.identity;
        std::strncpy(record.name, r.name ? r.name : "", SIxImRecord::kNameSize);
        record.flags = r.flags;
        uint8_t raw[SIxImRecord::kSize];
        record.Write(raw);
        bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
    }
    return bytes;
}

class IxImageTest : public ListEnvTest {
protected:
    void SetUp() override
    {
        ListEnvTest::SetUp();
        StoreImage(100, nullptr, 0xFF000100);
        StoreImage(200, "sun", 0xFF000200);
        StoreImage(300, nullptr, 0xFF000300);
    }

    // A 1 x 1 image resource of one colour.
    void StoreImage(int32_t identity, const char* name, uint32_t pixel)
    {
        CImParms own;
        CImage image(CImCreation(Scratch(), 1, 1), own);
        {
            CHolder holder(&image, true);
            ASSERT_TRUE(holder.IsHeld());
            image.Get()[0] = CImVector(pixel);
        }
        CImResRef ref(identity, false);
        if (name)
            ref.SetName(name);
        const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &image, parms, true), kNoErr);
    }
    static uint32_t Pixel(CImage* image)
    {
        if (!image)
            return 0;
        CHolder holder(image, true);
        return holder.IsHeld() ? image->Get()[0].Get() : 0;
    }
    // Users of the shared object, 0 when it is not shared.
    uint32_t Users(CSubscriber* object)
    {
        CSharedTable* table = env_->SharedResTable();
        CHolder holder(table, true);
        for (uint32_t i = 0; holder.IsHeld() && i < table->Used(); ++i)
            if (table->GetEntry(i)->Subscriber() == object)
                return table->GetEntry(i)->Users();
        return 0;
    }
};

} // namespace

TEST_F(IxImageTest, RecordsSayHowEachImageIsLoaded)
{
    Store("ixim", 1, "icons", ImageList(0, {{100, nullptr, kNamed}, {0, nullptr, 0}, {0, "sun", kNamed | kByName | kShared},
                                            {300, nullptr, kNamed | kLocal}}));
    CIxImage list(*env_, "icons", 2);
    ASSERT_EQ(list.Result(), kNoErr);
    EXPECT_EQ(list.Entries(), 4u);
    EXPECT_EQ(list.Index(), 2);

    uint8_t shared = 9, local = 9;
    CImage* plain = list.Image(0, shared, local);
    EXPECT_EQ(Pixel(plain), 0xFF000100u);
    EXPECT_EQ(shared + local, 0);
    EXPECT_EQ(list.Image(1), nullptr) << "an empty place";
    CImage* sun = list.Image(shared, local);
    EXPECT_EQ(Pixel(sun), 0xFF000200u);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(Users(sun), 1u);
    CImage* copy = list.Image(3, shared, local);
    EXPECT_EQ(Pixel(copy), 0xFF000300u);
    EXPECT_EQ(local, 1);
    EXPECT_NE(copy->SystemPhy(), env_.get()) << "a private copy lives in the scratch environment";

    EXPECT_EQ(CIxImage(*env_, 1, CIxImage::kNone).Result(), kErrInUse) << "a plain image is subscribed once";
    Store("ixim", 2, nullptr, ImageList(0, {{200, nullptr, kNamed | kShared}}));
    {
        CIxImage second(*env_, 2, CIxImage::kNone);
        ASSERT_EQ(second.Result(), kNoErr);
        EXPECT_EQ(second.Image(0), sun) << "one shared image for every list, by name or identity";
        EXPECT_EQ(Users(sun), 2u);
    }
    EXPECT_EQ(Users(sun), 1u) << "a list gives its shared images back";
    EXPECT_EQ(list.Image(4), nullptr);
    EXPECT_EQ(list.Image(CIxImage::kNone), nullptr);
}

TEST_F(IxImageTest, OnlyThisPlatformsVariantIsLoaded)
{
    Store("ixim", 3, nullptr,
          ImageList(1, {{100, nullptr, kNamed}, {100, nullptr, kNamed}, {100, nullptr, kNamed},
                        {300, nullptr, kNamed}, {0, nullptr, 0}, {0, "sun", kNamed | kByName}}));
    CIxImage list(*env_, 3, 0);
    ASSERT_EQ(list.Result(), kNoErr);
    EXPECT_EQ(list.Entries(), 3u);
    EXPECT_EQ(Pixel(list.Image()), 0xFF000300u) << "image 0 is record 3";
    EXPECT_EQ(list.Image(1), nullptr);
    EXPECT_EQ(Pixel(list.Image(2)), 0xFF000200u);
    EXPECT_EQ(list.Image(3), nullptr) << "nothing past this platform's variant";
    EXPECT_EQ(list.SetIndex(3), kErrNotFound);
}

TEST_F(IxImageTest, MalformedListsAndMissingImagesAreReported)
{
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t index;
        int32_t result;
    };
    const std::string one = ImageList(0, {{100, nullptr, kNamed}});
    const Case cases[] = {
        {"no records", one.substr(0, 24), CIxImage::kNone, kNoErr},
        {"a record cut short", one.substr(0, 24 + 39), CIxImage::kNone, kErrInvalidFormat},
        {"under a header", one.substr(0, 20), CIxImage::kNone, kErrInvalidFormat},
        {"wrong signature", "ixco" + one.substr(4), CIxImage::kNone, kErrInvalidFormat},
        {"three records in two variants", ImageList(1, {{100, nullptr, 0}, {100, nullptr, 0}, {100, nullptr, 0}}),
         CIxImage::kNone, kErrNotEnoughEntries},
        {"index past the list", one, 1, kErrNotFound},
        {"a missing image", ImageList(0, {{100, nullptr, kNamed}, {999, nullptr, kNamed | kShared}}), CIxImage::kNone,
         kErrNotFound},
        {"a name filling its field", ImageList(0, {{0, "abcdefghijklmnopqrstuvwxyz012345", kNamed | kByName}}),
         CIxImage::kNone, kErrNotFound},
    };
    int32_t identity = 10;
    for (const Case& c : cases) {
        Store("ixim", identity, nullptr, c.bytes);
        CIxImage list(*env_, identity++, c.index);
        EXPECT_EQ(list.Result(), c.result) << c.what;
    }
    EXPECT_EQ(CIxImage(*env_, "nowhere", 0).Result(), kErrNotFound);

    Store("ixim", 30, nullptr, ImageList(0, {{100, nullptr, kNamed}, {200, nullptr, kNamed | kShared}, {999, nullptr, kNamed}}));
    CIxImage partial(*env_, 30, CIxImage::kNone);
    EXPECT_EQ(partial.Result(), kErrNotFound);
    EXPECT_EQ(Pixel(partial.Image(0)), 0xFF000100u) << "images loaded before the failure stay with the list";
    EXPECT_EQ(Users(partial.Image(1)), 1u);
}

TEST_F(IxImageTest, ColourListsOpenFromTheEnvironment)
{
    Store("ixco", 4, "palette", std::string("ixco0100") + std::string(16, '\0') + "\x11\x22\x33\x44");
    CIxColor byName(*env_, "palette", 0);
    ASSERT_EQ(byName.Result(), kNoErr);
    EXPECT_EQ(byName.Color().Get(), 0x11223344u);
    CIxColor byIdentity(*env_, 4, CIxColor::kNone);
    EXPECT_EQ(byIdentity.Subscriber(), byName.Subscriber());
    EXPECT_EQ(CIxColor(*env_, "missing", 0).Result(), kErrNotFound);
}
