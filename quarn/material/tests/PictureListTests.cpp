/*
 * Checks the list that holds the document's pictures and the textures that share those pictures.
 * The list tests fill entries with made-up pointer values, because they only compare what was
 * copied. The texture tests use real pictures that raise a flag when deleted, so a use count that
 * is off by one shows up as an early or a missing deletion. Every test runs on the global pool
 * fixture, and those that touch the global list create and destroy it themselves.
 */
#include "quarn/material/PictTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"

namespace {

class PictureListTest : public GlobalPoolTest {};

// Builds an entry from plain numbers. The navigator and picture are addresses in name only and
// must not be followed, unless the caller passes the address of a live picture as the id lookup
// test does. Zero-filling first and copying at most kNameSize - 1 characters keeps the name
// terminated even when it is too long.
SImageListEntry Entry(const char* name, uintptr_t navigator, uintptr_t picture)
{
    SImageListEntry e{};
    std::strncpy(e.name, name, SImageListEntry::kNameSize - 1);
    e.navigator = reinterpret_cast<CImNavigator*>(navigator);
    e.picture = reinterpret_cast<C3dCImage*>(picture);
    return e;
}

// Joins the names in list order, each followed by a semicolon, so one comparison covers both count
// and order; an empty list gives an empty string.
std::string Names(const CPictTexture::CImageList& list)
{
    std::string out;
    for (uint32_t i = 0; i < list.Used(); ++i)
        out += std::string(list.GetEntry(i)->name) + ";";
    return out;
}

} // namespace

TEST_F(PictureListTest, AppendAllCopiesEveryEntryInOrder)
{
    CPictTexture::CImageList list, merged;
    ASSERT_TRUE(list.Grow(Entry("rock.png", 0x10, 0x20), 1));
    for (int i = 0; i < 40; ++i) // more than one growth step
        ASSERT_TRUE(merged.Grow(Entry(("p" + std::to_string(i)).c_str(), 0x100 + i, 0x200 + i), 1));

    // One entry plus forty makes 41, so the last appended one, p39, lands at index 40.
    ASSERT_EQ(list.AppendAll(merged), kNoErr);
    ASSERT_EQ(list.Used(), 41u);
    EXPECT_EQ(merged.Used(), 40u) << "the other list keeps its entries";
    EXPECT_STREQ(list.GetEntry(0)->name, "rock.png");
    EXPECT_STREQ(list.GetEntry(40)->name, "p39");
    EXPECT_EQ(list.GetEntry(40)->navigator, reinterpret_cast<CImNavigator*>(0x100 + 39));
    EXPECT_EQ(list.GetEntry(40)->picture, reinterpret_cast<C3dCImage*>(0x200 + 39));

    CPictTexture::CImageList empty;
    ASSERT_EQ(list.AppendAll(empty), kNoErr);
    EXPECT_EQ(list.Used(), 41u);
    // Appending a list to itself must double it once, 40 to 80. The entries being added may not
    // count as further source entries, or the copy would never reach its end.
    ASSERT_EQ(merged.AppendAll(merged), kNoErr);
    EXPECT_EQ(merged.Used(), 80u);
    EXPECT_STREQ(merged.GetEntry(79)->name, "p39");
}

TEST_F(PictureListTest, AppendAllStopsWithOutOfMemoryWhenTheListCannotGrow)
{
    CPictTexture::CImageList fixed, other;
    // With an expansion of 0 the empty list has no room and cannot make any, so the very first
    // entry fails. The empty name string then shows that nothing was left half added.
    fixed.SetExpansion(0);
    ASSERT_TRUE(other.Grow(Entry("a", 1, 2), 1));
    EXPECT_EQ(fixed.AppendAll(other), kErrOutOfMemory);
    EXPECT_EQ(Names(fixed), "");
}

TEST_F(PictureListTest, DestroyingTheDocumentListClearsTheGlobal)
{
    gPictureList = new CPictTexture::CImageList;
    ASSERT_TRUE(gPictureList->Grow(Entry("sky.jpg", 0, 0), 1));
    DestroyPictureList();
    EXPECT_EQ(gPictureList, nullptr);
    DestroyPictureList(); // nothing to delete
    EXPECT_EQ(gPictureList, nullptr);
}

namespace {

// A picture that records its deletion.
struct CCountedPicture : CPictureHolder {
    // The flag belongs to the caller and has to outlive the picture, since the destructor writes
    // through the pointer.
    explicit CCountedPicture(bool* deleted) : deleted(deleted) {}
    ~CCountedPicture() override { *deleted = true; }
    bool* deleted;
};

TEST_F(PictureListTest, NewTexturesAndTheirAnswers)
{
    std::unique_ptr<CPictTexture> p(NewPictTexture());
    std::unique_ptr<C3dTexture> t(NewTexture());
    ASSERT_TRUE(p && t);
    EXPECT_EQ(p->mapping.mode, 2);
    EXPECT_EQ(p->scale.x, 0.0);
    EXPECT_EQ(t->mapping.mode, 1);
    EXPECT_EQ(p->PersistentSize(), 636u);
    EXPECT_EQ(t->PersistentSize(), 1588u);
    EXPECT_EQ(p->TypeCode(), FourCC("pctx"));
    char name[32];
    const char* const expected[] = {"Btx_eMapping", "Btx_eTrnScale", "Btx_eTrnOffset", "Btx_eTrnRot", "3dTxt_TxtData"};
    for (uint32_t c = 0; c < 5; ++c) {
        ASSERT_EQ(t->GetChannelName(c, name, sizeof name), 0);
        EXPECT_STREQ(name, expected[c]);
    }
    EXPECT_FALSE(p->IsEqual(t.get()));
}

TEST_F(PictureListTest, PicturesAreSharedByUseCount)
{
    // The flags stand outside the inner block because the textures' destructors, which run at its
    // end, still write to the second one.
    bool firstGone = false, secondGone = false;
    auto* first = new CCountedPicture(&firstGone);
    auto* second = new CCountedPicture(&secondGone);
    {
        std::unique_ptr<CPictTexture> a(NewPictTexture());
        a->SetPicture(first);
        CPictureHolder::DropUse(first);  // the texture holds the only use now
        a->SetPicture(first);
        EXPECT_EQ(first->users, 1) << "the same picture changes nothing";

        // The clone shares the picture instead of copying it, so the count goes from 1 to 2.
        // Giving b the second picture takes first back to 1, and only a's later switch brings it
        // to 0 and deletes it.
        std::unique_ptr<CPictTexture> b(static_cast<CPictTexture*>(a->Clone()));
        ASSERT_TRUE(b);
        EXPECT_EQ(first->users, 2);
        EXPECT_TRUE(a->IsEqual(b.get()));
        b->SetPicture(second);
        EXPECT_FALSE(a->IsEqual(b.get()));
        CPictureHolder::DropUse(second);
        EXPECT_FALSE(firstGone);
        a->SetPicture(second);
        EXPECT_TRUE(firstGone) << "replacing a picture no other texture uses deletes it";
        EXPECT_EQ(second->users, 2);
    }
    EXPECT_TRUE(secondGone) << "the last texture lets go when deleted";
}

}  // namespace

TEST_F(PictureListTest, FindImageByIdTakesTheFirstMatchInTableOrder)
{
    C3dCImage first(nullptr), second(nullptr), other(nullptr);
    first.id = 7;
    second.id = 7;
    other.id = 3;
    CPictTexture::CImageList list;
    // Starting from a known picture makes a failed lookup visible: out must still point there
    // afterwards, so callers may not read it without checking the answer.
    C3dCImage* out = &other;
    EXPECT_FALSE(FindImageById(&list, 7, out)) << "empty table";
    EXPECT_FALSE(FindImageById(nullptr, 7, out)) << "no table";
    EXPECT_EQ(out, &other);
    ASSERT_TRUE(list.Grow(Entry("a", 0, 0), 1));  // an entry without a picture is passed over
    ASSERT_TRUE(list.Grow(Entry("b", 0, reinterpret_cast<uintptr_t>(&other)), 1));
    ASSERT_TRUE(list.Grow(Entry("c", 0, reinterpret_cast<uintptr_t>(&first)), 1));
    ASSERT_TRUE(list.Grow(Entry("d", 0, reinterpret_cast<uintptr_t>(&second)), 1));
    EXPECT_FALSE(FindImageById(&list, 8, out));
    EXPECT_EQ(out, &other);
    EXPECT_TRUE(FindImageById(&list, 7, out));
    EXPECT_EQ(out, &first);
}
