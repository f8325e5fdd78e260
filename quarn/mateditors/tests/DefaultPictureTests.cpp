/*
 * Checks that LoadDefaultPicture fails while there is no picture list or no picture resource, and
 * that it then adds the stored picture to the global list with its alpha inverted.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/mateditors/DefaultPicture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"

namespace {

class DefaultPictureTest : public ResEnvTest {
protected:
    void TearDown() override
    {
        // Entries are removed before the list is destroyed; the null test covers a test that
        // stopped before CreatePictureList.
        while (gPictureList && gPictureList->Used() > 0)
            ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
        DestroyPictureList();
        ResEnvTest::TearDown();
    }
};

TEST_F(DefaultPictureTest, ResourceBecomesTheListsPictureWithAlphaInverted)
{
    auto env = Open("docwindow.dat");
    ASSERT_TRUE(env->IsValid());
    EXPECT_EQ(LoadDefaultPicture(*env, Scratch()), 6) << "no picture list";
    ASSERT_EQ(CreatePictureList(), kNoErr);
    EXPECT_NE(LoadDefaultPicture(*env, Scratch()), kNoErr) << "no resource 128";
    EXPECT_EQ(gPictureList->Used(), 0u);
    {
        CImParms own;
        CImage picture(CImCreation(Scratch(), 2, 1), own);
        {
            // The pixels are written while the holder has the picture, and its scope closes before
            // AddResource gets the picture.
            CHolder hold(&picture, true);
            ASSERT_TRUE(hold.IsHeld());
            picture.Get()[0] = CImVector(0x20102030u);
            picture.Get()[1] = CImVector(0xFF405060u);
        }
        CImResRef ref(kDefaultPictureResource, false);
        const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &picture, parms, true), kNoErr);
    }
    ASSERT_EQ(LoadDefaultPicture(*env, Scratch()), kNoErr);
    ASSERT_EQ(gPictureList->Used(), 1u);
    CImNavigator nav(gPictureList->GetEntry(0)->picture->Image(), nullptr, false, false);
    // Alpha becomes 255 minus the stored byte, so 0x20 gives 0xDF and 0xFF gives 0; the colour
    // bytes stay.
    EXPECT_EQ(nav.AtAbs(0, 0)->Get(), 0xDF102030u);
    EXPECT_EQ(nav.AtAbs(1, 0)->Get(), 0x00405060u);
}

} // namespace
