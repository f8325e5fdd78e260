#include "quarn/material/PictureListSwap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/3dCImage.h"

namespace {

// A picture that records its deletion; the list entry holding it has its one use.
struct CSwapPicture : C3dCImage {
    explicit CSwapPicture(bool* deleted) : C3dCImage(nullptr), deleted(deleted) {}
    ~CSwapPicture() override { *deleted = true; }
    bool* deleted;
};

class PictureListSwapTest : public GlobalPoolTest {
protected:
    void TearDown() override
    {
        if (gPictureList)
            ClearPictureList(*gPictureList);
        DestroyPictureList();
        GlobalPoolTest::TearDown();
    }
    static void AddPicture(const char* name, bool* deleted)
    {
        SImageListEntry entry{};
        std::strncpy(entry.name, name, SImageListEntry::kNameSize - 1);
        entry.picture = new CSwapPicture(deleted);
        ASSERT_TRUE(gPictureList->Grow(&entry, 1));
    }
};

} // namespace

// The document's pictures while a file is read: a failed read gives them back untouched, an
// opened file replaces them (they are let go), a merged one adds the file's behind them.
TEST_F(PictureListSwapTest, AFailedReadRestoresAnOpenReplacesAMergeJoins)
{
    enum { kFail, kOpen, kMerge };
    for (int outcome : {kFail, kOpen, kMerge}) {
        ASSERT_EQ(CreatePictureList(), kNoErr);
        bool documentGone = false, fileGone = false;
        AddPicture("document.jpg", &documentGone);
        CPictTexture::CImageList* const documentList = gPictureList;

        CPictTexture::CImageList* kept = nullptr;
        ASSERT_EQ(SetPictureListAside(kept), kNoErr);
        EXPECT_EQ(kept, documentList);
        ASSERT_NE(gPictureList, nullptr);
        EXPECT_EQ(gPictureList->Used(), 0u) << "the file's pictures gather apart";
        AddPicture("file.jpg", &fileGone);

        if (outcome == kFail) {
            RestorePictureList(kept);
            EXPECT_EQ(gPictureList, documentList);
            EXPECT_TRUE(fileGone);
            EXPECT_FALSE(documentGone);
            ASSERT_EQ(gPictureList->Used(), 1u);
            EXPECT_STREQ(gPictureList->GetEntry(0)->name, "document.jpg");
        } else {
            ASSERT_EQ(SettlePictureList(kept, outcome == kMerge), kNoErr);
            EXPECT_FALSE(fileGone);
            EXPECT_EQ(documentGone, outcome == kOpen);
            ASSERT_EQ(gPictureList->Used(), outcome == kMerge ? 2u : 1u);
            EXPECT_STREQ(gPictureList->GetEntry(0)->name, "file.jpg");
            if (outcome == kMerge) {
                EXPECT_STREQ(gPictureList->GetEntry(1)->name, "document.jpg");
            }
        }
        ClearPictureList(*gPictureList);
        EXPECT_TRUE(documentGone && fileGone) << outcome;
        DestroyPictureList();
    }

    // Without a list before, a read still gets one; nothing is kept.
    CPictTexture::CImageList* kept = reinterpret_cast<CPictTexture::CImageList*>(1);
    ASSERT_EQ(SetPictureListAside(kept), kNoErr);
    EXPECT_EQ(kept, nullptr);
    EXPECT_NE(gPictureList, nullptr);
    EXPECT_EQ(SettlePictureList(kept, true), kNoErr);
}
