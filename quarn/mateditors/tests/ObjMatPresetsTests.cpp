/*
 * Stores preset pictures and descriptions through CObjMatPresets into a resource file, then reads
 * the entries back and compares them with what was set. The fixture's two readers go to the file
 * by type and id, so the checks don't depend on the window's own reading code. Each kind of preset
 * writes under its own pair of type names, such as "objprevcimage" with "objpresetdesc" and
 * "txtprevcimage" with "txtpresetdesc". A missing picture, a null environment or an unlisted kind
 * still has to answer kNoErr.
 */
#include "quarn/mateditors/ObjMatPresets.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/files/PresetLibrary.h"

namespace {

class ObjMatPresetsTest : public ResEnvTest {
protected:
    // The picture stored as type/id in env: its size and first pixel, or "none".
    std::string Picture(CResourceEnv& env, const char* type, int32_t id)
    {
        CImParms own;
        CImage image(CImCreation(Scratch(), 0, 0), own);
        CImResRef ref(id, false);
        ref.SetType(type);
        CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
        if (CResourceEnv::LoadResource(&env, image, parms, true) != kNoErr)
            return "none";
        // The pixels are read only while the holder has the image held. A failed hold gets its own
        // word, so it can't be mistaken for a missing entry.
        CHolder hold(&image);
        if (!hold.IsHeld())
            return "not held";
        return std::to_string(image.UnitsPerRow()) + "x" + std::to_string(image.TotalRows()) + " " +
               std::to_string(image.Get()[0].Get());
    }
    CPresetDescription Description(CResourceEnv& env, const char* type, int32_t id)
    {
        const std::string bytes = ReadBytes(env, CResRef(type, id));
        CPresetDescription d;
        EXPECT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()))) << bytes;
        return d;
    }
};

} // namespace

TEST_F(ObjMatPresetsTest, ANewPresetGetsItsPreviewAndDescription)
{
    auto env = Open("objects.obp");
    ASSERT_TRUE(env->IsValid());
    CImParms own;
    CImage preview(CImCreation(Scratch(), 3, 2), own);
    {
        CHolder hold(&preview, true);
        ASSERT_TRUE(hold.IsHeld());
        // Six values cover the 3 by 2 picture, and each pixel differs from the next; Picture
        // reports only the first, 0xFF102030.
        for (uint32_t i = 0; i < 6; ++i)
            preview.Get()[i] = CImVector(0xFF102030u + i);
    }
    CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
    window.SetPreviewImage(&preview);
    // Of the 80 letters 63 survive, in the stored record and in the window's own name text alike.
    window.SetAddPresetTexts(std::string(80, 'a').c_str(), "a rock");
    EXPECT_EQ(window.StorePreviewAndDescription(44, env.get()), kNoErr);

    EXPECT_EQ(Picture(*env, "objprevcimage", 44), "3x2 " + std::to_string(0xFF102030u));
    const CPresetDescription d = Description(*env, "objpresetdesc", 44);
    EXPECT_EQ(d.Name(), std::string(63, 'a'));
    EXPECT_EQ(d.Text(), "a rock");
    EXPECT_EQ(window.NameText(), d.Name());
    EXPECT_EQ(window.DescriptionText(), "a rock");
    // The window's picture is only copied.
    EXPECT_EQ(preview.UnitsPerRow(), 3u);
}

TEST_F(ObjMatPresetsTest, MissingPartsAreLeftOutAndStillAnswerZero)
{
    auto env = Open("textures.vlt");
    CObjMatPresets window(kTexturePresets, Scratch(), CAppl::Appl());
    window.SetAddPresetTexts("Bark", nullptr);
    EXPECT_EQ(window.StorePreviewAndDescription(5, env.get()), kNoErr); // no preview picture
    EXPECT_EQ(Picture(*env, "txtprevcimage", 5), "none");
    EXPECT_EQ(Description(*env, "txtpresetdesc", 5).Name(), "Bark");

    CObjMatPresets unknown(7, Scratch(), CAppl::Appl());
    EXPECT_EQ(unknown.StorePreviewAndDescription(5, env.get()), kNoErr);
    EXPECT_EQ(window.StorePreviewAndDescription(6, nullptr), kNoErr);
}
