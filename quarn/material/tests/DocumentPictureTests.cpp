// Document pictures: identities, sharing by use count, reading stored pictures into the
// picture list, and pictures made from device-independent bitmaps.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Bitmap.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"

namespace {

// Gives each test an empty global picture list on top of the resource environment. The list is
// made after the base is set up and destroyed before the base is torn down.
class DocumentPictureTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        ASSERT_EQ(CreatePictureList(), kNoErr);
    }
    void TearDown() override
    {
        // Removing entry 0 until none is left gives back the list's use of each picture before the
        // list itself goes. The null test covers a SetUp that failed to create the list.
        while (gPictureList && gPictureList->Used() > 0)
            (void)gPictureList->Remove(gPictureList->GetEntry(0)->picture);
        DestroyPictureList();
        ResEnvTest::TearDown();
    }
    // Stores a 2 x 1 picture of the two pixels under type and id in a new file.
    void StorePicture(CResourceEnv* env, const char* type, int32_t id, uint32_t a, uint32_t b)
    {
        C3dCImage* picture = NewDocumentPicture(Scratch(), 2, 1);
        ASSERT_NE(picture, nullptr);
        {
            // The navigator has a block of its own, so it is destroyed before the image is handed
            // to AddResource.
            const CiRect all = picture->Image()->TotalArea();
            CImNavigator nav(picture->Image(), &all, true, true);
            reinterpret_cast<uint32_t*>(nav.B_())[0] = a;
            reinterpret_cast<uint32_t*>(nav.B_())[1] = b;
        }
        CImResRef ref(id, false);
        ref.SetType(type);
        CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env, picture->Image(), parms, true), kNoErr);
        // The resource has been added by now, so the use that came with the new picture is given
        // back and nothing of it stays in memory for the tests to find.
        CPictureHolder::DropUse(picture);
    }
};

} // namespace

TEST_F(DocumentPictureTest, PicturesHaveTheirOwnIdentitiesAndReadOnesKeepTheStoredOneUntilRelinked)
{
    C3dCImage* first = NewDocumentPicture(Scratch(), 1, 1);
    C3dCImage* second = NewDocumentPicture(Scratch(), 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->id, 0) << "0 names no picture in stored records";
    EXPECT_EQ(first->selected, 0);
    EXPECT_EQ(first->secondFlag, 0);

    const C3dImResRef ref(77);
    EXPECT_STREQ(ref.Type(), "C3dCImage");
    EXPECT_EQ(ref.Identity(), 77);
    EXPECT_TRUE(ref.CanBeGlobal());

    auto env = Open("scene.vl7");
    ASSERT_TRUE(env->IsValid());
    StorePicture(env.get(), "C3dCImage", 4321, 0xFF102030, 0x80405060);
    // This type is exactly 15 characters long, which is what the 17 characters of
    // C3dCImageLongType are cut to in the lookup further down.
    StorePicture(env.get(), "C3dCImageLongTy", 55, 1, 2);
    ASSERT_EQ(LoadPictureResource(C3dImResRef(4321), gPictureList, env.get(), Scratch()), kNoErr);
    C3dCImage* read = nullptr;
    ASSERT_TRUE(FindImageById(gPictureList, 4321, read));
    EXPECT_EQ(read->users, 1) << "the list's use";
    EXPECT_STREQ(PictureName(read), "");
    {
        const CiRect all = read->Image()->TotalArea();
        CImNavigator nav(read->Image(), &all);
        // Checking the second pixel shows that the stored contents were read, not just a picture
        // with the right identity.
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(nav.B_())[1], 0x80405060u);
    }
    // A type of 16 characters or more is looked up with its first 15.
    CResRef longType("C3dCImageLongType", 55);
    ASSERT_EQ(LoadPictureResource(longType, gPictureList, env.get(), Scratch()), kNoErr);
    // A missing picture: 9 and the list as it was.
    const uint32_t before = gPictureList->Used();
    EXPECT_EQ(LoadPictureResource(C3dImResRef(999), gPictureList, env.get(), Scratch()), kErrOutOfMemory);
    EXPECT_EQ(gPictureList->Used(), before);

    // Until this call the picture answers to its stored identity 4321, which is how records naming
    // it can be matched. Afterwards it has its own identity and a search for 4321 fails, so
    // lookups by stored identity must come first.
    RelinkPictureList(gPictureList);
    EXPECT_EQ(read->id, read->OwnIdentity());
    EXPECT_FALSE(FindImageById(gPictureList, 4321, read));
    // NewDocumentPicture puts nothing in the list, so the test must drop these two itself. The
    // pictures read above belong to the list and go in TearDown.
    CPictureHolder::DropUse(first);
    CPictureHolder::DropUse(second);
}

TEST_F(DocumentPictureTest, HoldersShareAPictureByItsUseCount)
{
    C3dCImage* picture = nullptr;
    ASSERT_EQ(NewPictureInList(Scratch(), 2, 2, picture), kNoErr);
    EXPECT_EQ(picture->users, 1) << "the list holds the only use";
    CPictTexture* texture = NewPictTexture();
    ASSERT_NE(texture, nullptr);
    // The texture takes a use of its own, 1 to 2, so removing the picture from the list only
    // brings it back to 1.
    texture->SetPicture(picture);
    EXPECT_EQ(picture->users, 2);
    ASSERT_EQ(gPictureList->Remove(picture), kNoErr);
    EXPECT_EQ(picture->users, 1) << "alive while the texture holds it";
    EXPECT_EQ(texture->Picture(), picture);
    // Gives back the last use, before the texture is deleted.
    texture->SetPicture(nullptr);
    delete texture;
}

TEST_F(DocumentPictureTest, PicturesFromBitmapsTakeTheBitmapsSize)
{
    // The header and the rows sit in one struct because the function gets only a header pointer
    // and must find the pixels right behind it. A row of two 24-bit pixels is 6 bytes, padded to 8
    // since bitmap rows fill whole 4-byte units. The zeroed remainder of the header means
    // uncompressed.
    struct {
        BITMAPINFOHEADER header;
        uint8_t rows[2][8];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 2;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    std::memcpy(dib.rows[0], "\x01\x02\x03\x04\x05\x06\0\0", 8);
    std::memcpy(dib.rows[1], "\x07\x08\x09\x0A\x0B\x0C\0\0", 8);
    // Starts at 0 x 0, so the width of 2 seen afterwards must have been written by the call from
    // the bitmap header.
    CImCreation creation(Scratch(), 0, 0);
    const C3dCImSuParms parms(false, C3dImResRef(0));
    C3dCImage* picture = NewPictureFromDIB(creation, parms, &dib.header);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Image()->UnitsPerRow(), 2u);
    EXPECT_EQ(picture->Image()->TotalRows(), 2u);
    EXPECT_EQ(creation.Width(), 2u);
    CPictureHolder::DropUse(picture);

    // An empty width and a missing header both give null, so there is no picture to drop.
    dib.header.biWidth = 0;
    EXPECT_EQ(NewPictureFromDIB(creation, parms, &dib.header), nullptr);
    EXPECT_EQ(NewPictureFromDIB(creation, parms, nullptr), nullptr);
}

TEST_F(DocumentPictureTest, ATextureReaderListsEachStoredPictureOnceAndGivesRepeatsTheirOwnCopy)
{
    auto env = Open("textures.vlp");
    ASSERT_TRUE(env->IsValid());
    StorePicture(env.get(), "C3dCImage", 300, 0xFF010203, 0xFF040506);
    // One reader serves the first three textures, because it is the same reader meeting 300 again
    // that leads to the private copy.
    CTexturePictureReader reader(env.get(), Scratch(), "Untitled picture");

    CPictTexture* first = NewPictTexture();
    CPictTexture* second = NewPictTexture();
    CPictTexture* missing = NewPictTexture();
    ASSERT_TRUE(first && second && missing);
    ASSERT_EQ(reader.ReadTexturePicture(first, 300, "Bricks"), kNoErr);
    ASSERT_EQ(reader.ReadTexturePicture(second, 300, ""), kNoErr);
    EXPECT_STREQ(first->Name(), "Bricks");
    EXPECT_STREQ(second->Name(), "Untitled picture") << "an unnamed texture takes the default name";

    auto* shared = static_cast<C3dCImage*>(first->Picture());
    auto* own = static_cast<C3dCImage*>(second->Picture());
    ASSERT_TRUE(shared && own);
    EXPECT_NE(shared, own) << "the second reading of the identity is a private copy";
    // The first reading is shared with the list, hence two uses. The second is held by its texture
    // alone, and the list stays at one entry after both.
    EXPECT_EQ(shared->users, 2) << "the texture and the list";
    EXPECT_EQ(own->users, 1) << "the texture alone";
    EXPECT_STREQ(own->name, "Untitled picture");
    ASSERT_EQ(gPictureList->Used(), 1u);
    EXPECT_EQ(gPictureList->GetEntry(0)->picture, shared);
    EXPECT_EQ(shared->id, shared->OwnIdentity()) << "adding relinks the list";
    {
        const CiRect all = own->Image()->TotalArea();
        CImNavigator nav(own->Image(), &all);
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(nav.B_())[1], 0xFF040506u);
    }

    // A picture the source does not hold: its code, an empty picture, the list as it was.
    EXPECT_NE(reader.ReadTexturePicture(missing, 301, "Gone"), kNoErr);
    // Even on failure the texture gets a picture, zero units wide, so callers must go by the
    // returned code and not by a null picture.
    ASSERT_NE(missing->Picture(), nullptr);
    EXPECT_EQ(static_cast<C3dCImage*>(missing->Picture())->Image()->UnitsPerRow(), 0u);
    EXPECT_EQ(gPictureList->Used(), 1u);

    // Without a list the texture keeps the picture it was given.
    CPictTexture* unlisted = NewPictTexture();
    ASSERT_NE(unlisted, nullptr);
    // A fresh reader has not met 300 yet, so this reading would normally go to the list.
    CTexturePictureReader other(env.get(), Scratch(), "");
    CPictTexture::CImageList* list = gPictureList;
    // The global is only set aside. The check before it is restored is an EXPECT, which carries on
    // after a failure, so TearDown finds the list again either way.
    gPictureList = nullptr;
    EXPECT_EQ(other.ReadTexturePicture(unlisted, 300, "Alone"), kErrOutOfMemory);
    gPictureList = list;
    ASSERT_NE(unlisted->Picture(), nullptr);
    EXPECT_EQ(unlisted->Picture()->users, 1);

    // Each texture gives up its picture before it is deleted. The shared picture still has the
    // list's use, which TearDown returns.
    for (CPictTexture* t : {first, second, missing, unlisted}) {
        t->SetPicture(nullptr);
        delete t;
    }
}
