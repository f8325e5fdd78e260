/*
 * Runs the texture assignment functions against a real material while subclasses of the composer,
 * the editor and the preset window answer for clicks, menus, modifier keys and clocks. A test
 * wires textures into material channels or composer slots, calls one function, then compares
 * channel contents, modes, keys and hook counters with what it expects. The fixture holds the
 * shared state: a material, a composer working on it, the global picture list and the textures the
 * test keeps a reference to. Set-up installs the texture operations before the material is made,
 * and tear-down lets go of slots, material, textures and pictures in that order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/ComposerTrays.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/TextureOps.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/tests/CompanionHostFixture.h"

namespace {

// The public fields work in two directions. A test sets clock, selectedType and random before a
// call to steer it, and reads restarts, marked, keyed and listed afterwards. Nothing resets the
// counters between calls, so expected values add up over a whole test.
class TextureAssignmentComposer : public CComposerTrays {
public:
    void RestartComposerPreview() override { ++restarts; }
    uint32_t SelectedObjectType() const override { return selectedType; }
    uint32_t Random32() override { return random; }
    w3dCAnimManager* Clock() const override { return clock; }
    void MarkDocumentChanged() override { ++marked; }
    // Assignment replaces the earlier list, so listed shows the latest call and not a collection
    // of all calls.
    void FillTimeControls(const std::vector<C3dAnimBase*>& e) override { listed = e; }
    w3dCAnimManager* clock = nullptr;
    int marked = 0;
    std::vector<C3dAnimBase*> listed;
    void KeyEditedTexture(CBaseTexture*) override { ++keyed; }
    int restarts = 0;
    int keyed = 0;
    uint32_t selectedType = 0;
    uint32_t random = 0;
};

struct TextureAssignmentMaterialDeleter {
    void operator()(C3dMaterial* m) const { delete m; }
};

// Counts timelines with a key at t, not keys: two channels keyed at the same time give 2. A null
// timeline is skipped before it is asked, so indices without one add nothing.
int TextureAssignmentKeyCountAt(C3dMaterial& m, double t)
{
    int n = 0;
    for (uint32_t c = 0; c < m.Timelines().Count(); ++c)
        if (w3dCTimelineBase* timeline = m.Timelines().Timeline(int32_t(c)); timeline && timeline->IsValueKeyedAt(&t))
            ++n;
    return n;
}

class TextureAssignment : public ImageFixture {
protected:
    void SetUp() override
    {
        ImageFixture::SetUp();
        // Remembered before the next line installs another set, because TearDown passes this
        // pointer back. Taken later, it would point at the installed set and the earlier one could
        // not be restored.
        savedOps_ = &MaterialTextureOps();
        InstallBaseTextureOps();
        // The list is global state that Picture() adds to, so it has to exist before a test
        // registers a picture.
        ASSERT_EQ(CreatePictureList(), kNoErr);
        material_.reset(CreateMaterial());
        ASSERT_TRUE(material_);
        // The composer gets a plain pointer and material_ stays the owner, which is why TearDown
        // empties the composer's slots before it resets the material.
        composer_.SetWorkingMaterial(material_.get());
    }
    void TearDown() override
    {
        // Slots and channels count as references to a texture. Releasing them first leaves the
        // test's own reference as the last one when the loop over held_ runs.
        for (int32_t s = 0; s < CComposerTrays::kSlots; ++s)
            composer_.SetSlotElementTexture(s, nullptr);
        material_.reset();
        // Unreference answers true when the caller has to delete the texture. A texture that
        // something else still refers to is left alone here.
        for (C3dTexture* t : held_)
            if (t->Unreference())
                delete t;
        // Entry 0 is taken again and again because the list shrinks with every removal. The ASSERT
        // also ends the loop when a removal fails, as Used() would then stay above zero.
        while (gPictureList && gPictureList->Used() > 0)
            ASSERT_EQ(gPictureList->Remove(gPictureList->GetEntry(0)->picture), kNoErr);
        DestroyPictureList();
        SetMaterialTextureOps(savedOps_);
        ImageFixture::TearDown();
    }

    // Takes a reference for the test, so the pointer stays usable after slots and channels drop
    // the texture. Reference counts checked in the tests therefore include this one: a texture
    // that is in no slot or channel has a count of 1.
    C3dTexture* Texture()
    {
        C3dTexture* t = NewTexture();
        EXPECT_NE(t, nullptr);
        t->Reference();
        held_.push_back(t);
        return t;
    }
    // Channel c in mode with textures in the components (null leaves one empty).
    void Channel(int32_t c, int32_t mode, CBaseTexture* a, CBaseTexture* b = nullptr, CBaseTexture* cc = nullptr)
    {
        material_->SetChannelTexture(c, 0, a);
        material_->SetChannelTexture(c, 1, b);
        material_->SetChannelTexture(c, 2, cc);
        material_->SetChannelMode(c, mode);
    }
    // Builds a 2 x 2 picture from the scratch image and names it. List positions follow the order
    // of the calls, and tests that pick by index depend on that. The caller must not delete the
    // result, since TearDown removes whatever is in the list.
    C3dCImage* Picture(const char* name)
    {
        C3dCImage* picture = nullptr;
        EXPECT_EQ(NewPictureInList(scratch_.get(), 2, 2, picture), kNoErr);
        if (picture) {
            EXPECT_EQ(RegisterPictureName(picture, name), kNoErr);
        }
        return picture;
    }

    const CMaterialTextureOps* savedOps_ = nullptr;
    std::unique_ptr<C3dMaterial, TextureAssignmentMaterialDeleter> material_;
    TextureAssignmentComposer composer_;
    std::vector<C3dTexture*> held_;
};

TEST_F(TextureAssignment, SlotComponentByMode)
{
    struct Case {
        int32_t mode, slot, component;
    };
    // Modes 2 and 4 use the slot number as the component, up to slot 1 and slot 2. The four
    // high-bit modes show one slot each through component 0: 0x10000000 shows slot 0, 0x20000000
    // slot 1, 0x40000000 slot 2 and 0x80000000 slot 3. Mode 0 shows none, and the last two rows,
    // modes 1 and 0x30000000, give component 0. The cast is needed because 0x80000000 does not fit
    // int32_t and braces refuse a narrowing conversion.
    const Case cases[] = {
        {0, 0, -1},          {2, 0, 0},           {2, 1, 1},          {2, 2, -1},
        {4, 2, 2},           {4, 3, -1},          {0x10000000, 0, 0}, {0x10000000, 2, -1},
        {0x20000000, 1, 0},  {0x40000000, 2, 0},  {int32_t(0x80000000u), 3, 0},
        {int32_t(0x80000000u), 0, -1},            {1, 3, 0},          {0x30000000, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotComponentForMode(c.mode, c.slot), c.component) << std::hex << c.mode << " slot " << c.slot;
}

// The five channels cover the ways a mode can relate to a slot, and the same old texture sits in
// several of them. A replacement that searched for the old pointer instead of asking the mode
// would change too much.
TEST_F(TextureAssignment, SlotTextureReachesOnlyChannelsThatShowTheSlot)
{
    C3dTexture* old = Texture();
    C3dTexture* other = Texture();
    C3dTexture* fresh = Texture();
    Channel(kMatDiffuseC, 4, old, other, old);
    Channel(kMatAmbientC, 0x40000000, old);
    Channel(kMatSpecularC, 2, old, old);
    Channel(kMatDiffuse, 0x10000000, old);
    Channel(kMatReflect, 0x20000000, nullptr, other);  // component A empty

    // Slot 2 is component 2 in mode 4 and component 0 in mode 0x40000000, so diffuse colour and
    // ambient colour change. Mode 2 ends at slot 1 and mode 0x10000000 shows slot 0, so the
    // specular and diffuse channels keep old.
    ASSERT_EQ(SetComposerSlotTexture(composer_, fresh, 2, false), 0);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuseC)[2], fresh);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuseC)[1], other);
    EXPECT_EQ(material_->ChannelTextures(kMatAmbientC)[0], fresh);
    EXPECT_EQ(material_->ChannelTextures(kMatSpecularC)[0], old);
    EXPECT_EQ(material_->ChannelTextures(kMatSpecularC)[1], old);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuse)[0], old);
    EXPECT_EQ(composer_.SlotTexture(2), fresh);
    EXPECT_EQ(fresh->ReferenceCount(), 1 + 2 + 1) << "the test, two channels and the slot";
    EXPECT_EQ(composer_.restarts, 1);

    // Slot 1 belongs to component 0 of the reflection channel, but that component is empty. An
    // assignment replaces textures that are there and does not fill an empty component, so the
    // channel stays empty and its mode is unchanged.
    ASSERT_EQ(SetComposerSlotTexture(composer_, fresh, 1, false), 0);
    EXPECT_EQ(material_->ChannelTextures(kMatReflect)[0], nullptr);
    EXPECT_EQ(material_->ChannelMode(kMatReflect), 0x20000000);
    EXPECT_EQ(material_->ChannelTextures(kMatSpecularC)[1], fresh) << "mode 2 takes slot B";
}

TEST_F(TextureAssignment, KeepMappingTakesTheOldSlotTexturesTransform)
{
    // No channel is set up here, so the slot is the one place the old mapping can come from. It
    // has to be read before the slot releases the texture.
    C3dTexture* old = Texture();
    old->mapping.mode = 7;
    old->mapping.flags = 0x20;
    old->scale = C3dVector(3, 3, 3);
    composer_.SetSlotElementTexture(0, old);
    C3dTexture* fresh = Texture();
    ASSERT_EQ(SetComposerSlotTexture(composer_, fresh, 0, true), 0);
    EXPECT_EQ(fresh->mapping.mode, 7);
    EXPECT_EQ(fresh->mapping.flags, 0x20);
    EXPECT_DOUBLE_EQ(fresh->scale.x, 3.0);
    // The remaining 1 is the reference taken by Texture().
    EXPECT_EQ(old->ReferenceCount(), 1) << "the slot let go of the old texture";

    // With the flag false the slot's current mapping, mode 7 by now, must not carry over. A newly
    // constructed C3dTexture supplies the expected mode, so the test does not fix its number.
    C3dTexture* plain = Texture();
    ASSERT_EQ(SetComposerSlotTexture(composer_, plain, 0, false), 0);
    EXPECT_EQ(plain->mapping.mode, C3dTexture().mapping.mode);
}

TEST_F(TextureAssignment, PictureSlotNeedsPicturesAndMapsByShape)
{
    // Index -1 asks for a random picture. With an empty list there is nothing to draw from: the
    // answer is 20, the slot stays as it was and the preview is not restarted.
    EXPECT_EQ(PictureSlotTexture(composer_, 0, -1), 20);
    EXPECT_EQ(composer_.SlotTexture(0), nullptr);
    EXPECT_EQ(composer_.restarts, 0);

    Picture("a.png");
    C3dCImage* last = Picture("b.png");
    struct Case {
        uint32_t type;
        int32_t mapping;
    };
    // The selected object's type decides the mapping mode: circle, cone and cylinder codes give 9,
    // the sphere code gives 13.
    const Case cases[] = {{FourCC("circ"), 9}, {FourCC("cone"), 9}, {FourCC("cylr"), 9}, {FourCC("sphr"), 13}};
    for (const Case& c : cases) {
        composer_.selectedType = c.type;
        // The largest random number has to land on index 1 of the two pictures. An index
        // calculation that reached 2 would run past the end.
        composer_.random = 0xFFFFFFFFu;  // the last entry
        ASSERT_EQ(PictureSlotTexture(composer_, 1, -1), 0);
        auto* t = static_cast<CPictTexture*>(composer_.SlotTexture(1));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Picture(), last);
        EXPECT_EQ(t->mapping.mode, c.mapping);
        // The slot is the sole owner, since the creating code keeps no reference. The pointer t is
        // borrowed and is not used after the next round replaces the texture.
        EXPECT_EQ(t->ReferenceCount(), 1);
    }
    // One keying for each of the four successful calls. The early call that answered 20 added
    // none.
    EXPECT_EQ(composer_.keyed, 4);
}

TEST_F(TextureAssignment, RemovingPictureEmptiesChannelsAndKeys)
{
    C3dCImage* picture = Picture("p.png");
    // Made without Texture(), so the test holds no reference. The channels, and later the key, are
    // what keep it alive, and the test does not touch it after the removal.
    CPictTexture* shows = NewPictTexture();
    ASSERT_NE(shows, nullptr);
    shows->SetPicture(picture);
    C3dTexture* keep = Texture();
    Channel(kMatDiffuseC, 0x10000000, shows);
    // One component holds a texture that has to survive and two show the picture, so the removal
    // must judge component by component.
    Channel(kMatTrans, 4, keep, shows, shows);
    {
        CTestCompanionHost host(true);
        uint8_t changed = 0;
        const double t = 1.0;
        // The key stores the channel's components as they are now, including the two that show the
        // picture. This gives the removal a second place to clean besides the live channel.
        ASSERT_EQ(material_->SetKeyAtTime(&t, &changed, kMatTrans), kNoErr);
    }
    ASSERT_TRUE(material_->IsTextured());
    ASSERT_EQ(RemovePictureFromMaterial(*material_, picture), 0);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuseC)[0], nullptr);
    EXPECT_EQ(material_->ChannelMode(kMatDiffuseC), 0);
    EXPECT_EQ(material_->ChannelTextures(kMatTrans)[0], keep);
    EXPECT_EQ(material_->ChannelTextures(kMatTrans)[1], nullptr);
    // The mode drops from 4 to 0 although component 0 still holds keep: losing some of its
    // textures is enough to turn the blend off.
    EXPECT_EQ(material_->ChannelMode(kMatTrans), 0);
    // Material timelines are looked up by channel number, and the one key made above is at index
    // 0. The key has to match the live channel, otherwise playing the animation would bring the
    // picture's texture back.
    const auto& key = dynamic_cast<CValueComponentTimeline*>(material_->Timelines().Timeline(kMatTrans))->KeyAt(0)->value;
    EXPECT_EQ(key.components[1], nullptr);
    EXPECT_EQ(key.components[2], nullptr);
    EXPECT_EQ(key.blendMode, 0);
    EXPECT_FALSE(material_->IsTextured()) << "both channels fell back to constants";
    // A null material is answered with 1, unlike the 0 of a finished removal.
    EXPECT_EQ(RemovePictureFromMaterialRef(nullptr, picture), 1);
}

TEST_F(TextureAssignment, NewEditorTextureFillsDiffuseAndBumpOnlyWithGradient)
{
    struct Case {
        int32_t count;
        int32_t gradientComponent;  // -1: none
        bool bump;
    };
    // A gradient counts only inside componentCount. With count 2, a gradient in component 1 fills
    // the bump channel, while one in component 2 is ignored. The row with count 1 and component 1
    // tests the same border.
    const Case cases[] = {{1, -1, false}, {1, 0, true}, {1, 1, false}, {2, 1, true}, {3, 2, true}, {2, 2, false}};
    for (const Case& c : cases) {
        std::unique_ptr<C3dMaterial, TextureAssignmentMaterialDeleter> material(CreateMaterial());
        C3dTexture working;
        working.SetDefaults();
        working.data.componentCount = c.count;
        // Set on all components, also those beyond the count, so that the gradient bit added below
        // is the one difference between the cases.
        for (auto& component : working.data.components)
            component.outputKinds = kTextureOutputValue;
        if (c.gradientComponent >= 0)
            working.data.components[c.gradientComponent].outputKinds |= kTextureOutputGradient;
        working.scale = C3dVector(4, 4, 4);
        // Receives a borrowed pointer. The texture belongs to this round's material, and the
        // pointer is not used after the round ends.
        C3dTexture* made = nullptr;
        ASSERT_EQ(ApplyNewTextureToMaterial(&made, working, *material), 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(material->ChannelTextures(kMatDiffuseC)[0], made);
        EXPECT_EQ(material->ChannelMode(kMatDiffuseC), 0x10000000);
        EXPECT_DOUBLE_EQ(made->scale.x, 4.0) << "a copy of the working texture";
        EXPECT_EQ(material->ChannelTextures(kMatBump)[0] == made, c.bump) << c.count << " " << c.gradientComponent;
        // Filling the bump channel also sets its constant to 0.3. Without a gradient the channel
        // keeps 0.
        EXPECT_FLOAT_EQ(material->ValueChannel(kMatBump).constantA, c.bump ? 0.3f : 0.0f);
        EXPECT_TRUE(material->IsTextured());
    }
}

// The codes, as the checks show: 0 sets a key at the current time, 1 removes it, 2 lists what can
// be keyed, 4 and 5 go to the next and previous key, and 8 asks for a key, answering 26 if there
// is one and 0 if not. All keys in this test are at 3.0.
TEST_F(TextureAssignment, TimeControlsKeyListAndStepThroughKeys)
{
    CTestCompanionHost host(true);
    w3dCAnimManager clock;
    clock.SetDuration(10.0);
    clock.SetKeyDuration(10.0);
    composer_.clock = &clock;
    C3dTexture* a = Texture();
    C3dTexture* c = Texture();
    Channel(kMatDiffuseC, 0x10000000, a);
    // Texture a is in two channels and component 1 is empty. The list made by code 2 still has
    // three entries: a appears once, and the empty component adds none.
    Channel(kMatBump, 4, a, nullptr, c);
    clock.SetAnimationTime(3.0);
    EXPECT_EQ(ComposerTimeControl(composer_, 8), 0) << "no key yet";
    EXPECT_EQ(ComposerTimeControl(composer_, 0), 0);
    EXPECT_EQ(ComposerTimeControl(composer_, 8), 26);
    EXPECT_GT(a->Timelines().Count(), 0u) << "the textures were keyed too";

    EXPECT_EQ(ComposerTimeControl(composer_, 2), 0);
    ASSERT_EQ(composer_.listed.size(), 3u);
    EXPECT_EQ(composer_.listed[0], material_.get());
    EXPECT_EQ(composer_.listed[1], a) << "slot A";
    EXPECT_EQ(composer_.listed[2], c) << "slot C through the mode-4 channel";

    clock.SetAnimationTime(1.0);
    EXPECT_EQ(ComposerTimeControl(composer_, 4), 0);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 3.0) << "the next key";
    clock.SetAnimationTime(7.0);
    EXPECT_EQ(ComposerTimeControl(composer_, 5), 0);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 3.0) << "the previous key";
    // The clock is at 3.0, on the last key, so the search must look strictly later. Finding none,
    // it goes to the end at 10.0.
    EXPECT_EQ(ComposerTimeControl(composer_, 4), 0);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 10.0) << "no later key: clamped to the duration";

    clock.SetAnimationTime(3.0);
    EXPECT_EQ(ComposerTimeControl(composer_, 1), 0);
    EXPECT_EQ(TextureAssignmentKeyCountAt(*material_, 3.0), 0);
    // Eight commands were sent. The lower bound leaves room for one that changes nothing and for
    // commands that mark more than once.
    EXPECT_GE(composer_.marked, 7);
}

// A deep texture editor that records what it hands to the undo and the time palette.
class TextureAssignmentEditor : public CDTE2 {
public:
    void RecordMaterialUndo(C3dObject* object) override { undone.push_back(object); }
    void NotifyKeysAdded() override { ++keysAdded; }
    C3dMaterial* CurrentMaterial() const override { return current; }
    std::vector<C3dObject*> undone;
    int keysAdded = 0;
    C3dMaterial* current = nullptr;
};

TEST_F(TextureAssignment, EditorTextureReachesAGroupsMembersButNotExcludedOnesAndIsKeyedWhileAnimating)
{
    CTestCompanionHost host(true);
    C3dBaseSys database;
    auto* group = NewValidEntity<C3dGroup>();
    ASSERT_EQ(database.Add(group), kNoErr);
    C3dSphere* members[3] = {};
    for (C3dSphere*& member : members) {
        member = NewValidEntity<C3dSphere>();
        ASSERT_EQ(database.Add(member), kNoErr);
        // Each member gets a material of its own, so the texture's arrival can be checked member
        // by member.
        member->SetMaterial(CreateMaterial());
        ASSERT_EQ(group->AddChild(member), kNoErr);
    }
    C3dObject::SetAttributeFlag(0x10, members[1], true);  // left out of the group's operations
    w3dCAnimManager clock;
    clock.SetDuration(10.0);
    clock.SetKeyDuration(10.0);
    // Animation mode is what makes an assignment set keys. It is switched off further down to show
    // the other case.
    clock.SetAnimationMode(true);
    clock.SetAnimationTime(4.0);
    TextureAssignmentEditor editor;
    editor.texture = Texture();
    editor.animation = &clock;

    ASSERT_EQ(ApplyEditorTextureToObject(editor, group), 0);
    // Undo is recorded for the members that change, in the group's order, and not for the group
    // itself or the excluded member.
    EXPECT_EQ(editor.undone, (std::vector<C3dObject*>{members[0], members[2]}));
    EXPECT_EQ(editor.keysAdded, 2);
    for (int i = 0; i < 3; ++i) {
        auto* material = dynamic_cast<C3dMaterial*>(members[i]->Material());
        ASSERT_NE(material, nullptr);
        CBaseTexture* diffuse = material->ChannelTextures(kMatDiffuseC)[0];
        EXPECT_EQ(diffuse != nullptr, i != 1) << i;
        EXPECT_EQ(TextureAssignmentKeyCountAt(*material, 4.0) > 0, i != 1) << i;
        // For the excluded member diffuse is null, the cast gives null too, and the timeline check
        // is skipped.
        if (auto* made = dynamic_cast<C3dTexture*>(diffuse)) {
            EXPECT_GT(made->Timelines().Count(), 0u) << "the new texture is keyed too";
        }
    }

    // Outside animation mode nothing is keyed; an object without material is passed over.
    clock.SetAnimationMode(false);
    auto* bare = NewValidEntity<C3dSphere>();
    ASSERT_EQ(database.Add(bare), kNoErr);
    bare->SetMaterial(nullptr);
    EXPECT_EQ(ApplyEditorTextureToObject(editor, bare), 0);
    // Still the two entries from the group call. An object without material answers 0 like a
    // success, so the unchanged undo list is what shows that it was passed over.
    EXPECT_EQ(editor.undone.size(), 2u);
    EXPECT_EQ(ApplyEditorTextureToObject(editor, nullptr), 0);
}

TEST_F(TextureAssignment, EditorTextureIntoTheCurrentMaterialStartsFromItsDefaults)
{
    TextureAssignmentEditor editor;
    editor.texture = Texture();
    EXPECT_EQ(ApplyEditorTextureToCurrentMaterial(editor), 6) << "no current material";
    editor.current = material_.get();
    // A marker value. It would survive if the texture were simply added to the material, and it
    // disappears when the defaults are loaded first.
    material_->ValueChannel(kMatBump).constantA = 0.9f;
    ASSERT_EQ(ApplyEditorTextureToCurrentMaterial(editor), 0);
    EXPECT_NE(material_->ChannelTextures(kMatDiffuseC)[0], nullptr);
    std::unique_ptr<C3dMaterial, TextureAssignmentMaterialDeleter> fresh(CreateMaterial());
    EXPECT_FLOAT_EQ(material_->ValueChannel(kMatBump).constantA, fresh->ValueChannel(kMatBump).constantA)
        << "the defaults were taken first";
}

TEST_F(TextureAssignment, RandomSlotTextureComesFromAPresetAndIsKeyed)
{
    // Stands in for the preset library: it fills the texture and answers with error, so one object
    // can play both a working and a failing preset.
    class RandomComposer : public TextureAssignmentComposer {
    public:
        int32_t FillFromRandomTexturePreset(C3dTexture& texture) override
        {
            texture.scale = C3dVector(7, 7, 7);
            return error;
        }
        bool AutomaticKeys() const override { return true; }
        int32_t error = 0;
    } composer;
    composer.SetWorkingMaterial(material_.get());
    C3dTexture* old = Texture();
    // The slot itself is left empty and the channel shows slot 0, so the new texture must reach
    // the channel through its mode.
    Channel(kMatDiffuseC, 0x10000000, old);
    ASSERT_EQ(NewRandomSlotTexture(composer, 0), 0);
    auto* made = dynamic_cast<C3dTexture*>(composer.SlotTexture(0));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, old);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuseC)[0], made);
    EXPECT_EQ(composer.keyed, 1);

    composer.error = 5;
    EXPECT_EQ(NewRandomSlotTexture(composer, 0), 5);
    EXPECT_EQ(composer.SlotTexture(0), made) << "a failed preset leaves the slot";
    // TearDown empties the slots of composer_ alone. This composer is local to the test, so its
    // slot is emptied here while the material still exists.
    composer.SetSlotElementTexture(0, nullptr);
}

// A composer whose slot clicks are scripted: modifier keys, the picture menu and the preset picker.
class SlotClickComposer : public TextureAssignmentComposer {
public:
    bool CommandHeld() const override { return command; }
    bool ShiftHeld() const override { return shift; }
    // The choice is written even when an error is returned, so the caller has to look at the error
    // first.
    int32_t PopUpPictureMenu(const C2iVector&, const std::vector<std::string>& names, int32_t& chosen) override
    {
        offered = names;
        chosen = menuChoice;
        return menuError;
    }
    void OpenTexturePresetLibrary(int32_t slot) override { libraryFor = slot; }
    // The texture is filled whether or not picked is set, so the flag alone tells the caller to
    // use it. Resource id 321 is the mark by which the test recognises the texture in the slot.
    int32_t PickTexturePreset(const C2iVector&, C3dTexture& texture, bool& picked) override
    {
        picked = pick;
        texture.scale = C3dVector(9, 9, 9);
        texture.SetResourceId(321);
        return 0;
    }
    bool AutomaticKeys() const override { return true; }
    bool command = false, shift = false, pick = false;
    int32_t menuChoice = -1, menuError = 0, libraryFor = -1;
    std::vector<std::string> offered;
};

// The answers differ by path: Command gives 0, Shift and the preset picker give 26, and a picture
// slot gives 0 or the menu's error. The picker answers 26 with or without a pick, so the slot has
// to be inspected to tell the two apart.
TEST_F(TextureAssignment, SlotClicksPickPicturesOrPresetsByModifier)
{
    SlotClickComposer composer;
    composer.SetWorkingMaterial(material_.get());
    C3dTexture* old = Texture();
    Channel(kMatDiffuseC, 0x10000000, old);
    // The same texture is in the slot and in the channel that shows it, so a pick has to replace
    // both.
    composer.SetSlotElementTexture(0, old);

    // Command: the click is only a preview restart.
    composer.command = true;
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 0);
    EXPECT_EQ(composer.restarts, 1);
    composer.command = false;
    // Shift: the library is opened for the slot.
    composer.shift = true;
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 26);
    EXPECT_EQ(composer.libraryFor, 0);
    composer.shift = false;
    // The picker closed without a pick leaves the slot; a pick replaces and keys it.
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 26);
    EXPECT_EQ(composer.SlotTexture(0), old);
    composer.pick = true;
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 26);
    auto* picked = dynamic_cast<C3dTexture*>(composer.SlotTexture(0));
    ASSERT_NE(picked, nullptr);
    EXPECT_NE(picked, old);
    EXPECT_EQ(picked->ResourceId(), 321);
    EXPECT_EQ(material_->ChannelTextures(kMatDiffuseC)[0], picked);
    EXPECT_EQ(composer.keyed, 1);

    // A picture slot offers the document's pictures; the chosen one becomes the slot's picture.
    Picture("rock");
    Picture("moss");
    // From here the slot holds a picture texture, and that type sends the next click to the
    // picture menu instead of the preset picker. Starting at picture 0 makes the later choice of 1
    // visible.
    ASSERT_EQ(PictureSlotTexture(composer, 0, 0), 0);
    composer.menuChoice = 1;
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 0);
    EXPECT_EQ(composer.offered, (std::vector<std::string>{"rock", "moss"}));
    auto* shown = dynamic_cast<CPictTexture*>(composer.SlotTexture(0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Picture(), gPictureList->GetEntry(1)->picture);
    composer.menuError = 9;
    EXPECT_EQ(ClickComposerSlot(C2iVector(1, 1), 0, composer), 9);
    composer.SetSlotElementTexture(0, nullptr);
}

TEST_F(TextureAssignment, PresetPickerTakesACopyOfTheAskingTexture)
{
    // Keeps the test free of a real window: the set-up answers with a chosen code, and stopping
    // the preview is counted.
    class PickerWindow : public CObjMatPresets {
    public:
        using CObjMatPresets::CObjMatPresets;
        void StopPreviewRender() override { ++stops; }
        int32_t SetupWindow() override { return setupError; }
        int stops = 0;
        int32_t setupError = 0;
    } window(0, nullptr);
    C3dTexture* asking = Texture();
    asking->scale = C3dVector(6, 6, 6);
    int returned = 0;
    ASSERT_EQ(OpenTexturePresetPicker(asking, window, "mat comp", &returned), 0);
    EXPECT_EQ(window.Kind(), 2);
    EXPECT_EQ(window.mode, CObjMatPresets::kPickingMode);
    EXPECT_EQ(window.pickTag, "mat comp");
    // The window remembers the asking texture by pointer but works on another object with the same
    // values, as the two Texture() checks below show.
    EXPECT_EQ(window.pickTexture, asking);
    EXPECT_EQ(window.pickReturn, &returned);
    EXPECT_EQ(window.stops, 1);
    ASSERT_NE(window.Texture(), nullptr);
    EXPECT_NE(window.Texture(), asking);
    EXPECT_DOUBLE_EQ(window.Texture()->scale.x, 6.0);
    // An error from the window set-up is passed on unchanged, here with no asking texture and no
    // place for the return value.
    window.setupError = 13;
    EXPECT_EQ(OpenTexturePresetPicker(nullptr, window, "dte", nullptr), 13);
}

TEST_F(TextureAssignment, EditorPresetPickByModifier)
{
    class PickingEditor : public CDTE2 {
    public:
        bool CommandHeld() const override { return command; }
        bool ShiftHeld() const override { return shift; }
        void OpenTexturePresetLibrary() override { ++opened; }
        int32_t PickTexturePreset(const C2iVector&, C3dTexture& into, bool& picked) override
        {
            // Set even when an error follows, so the last case shows that the error outweighs the
            // pick.
            picked = true;
            into.scale = C3dVector(2, 2, 2);
            return error;
        }
        bool command = false, shift = false;
        int opened = 0;
        int32_t error = 0;

    protected:
        void RefreshEditor() override { ++refreshed; }

    public:
        int refreshed = 0;
    } editor;
    C3dTexture* working = Texture();
    editor.texture = working;
    editor.command = true;
    EXPECT_EQ(PickTexturePresetForEditor(editor, C2iVector(0, 0)), 0);
    // Neither counter can go below zero, so a sum of 0 proves both are 0.
    EXPECT_EQ(editor.opened + editor.refreshed, 0) << "Command: nothing";
    editor.command = false;
    editor.shift = true;
    EXPECT_EQ(PickTexturePresetForEditor(editor, C2iVector(0, 0)), 0);
    EXPECT_EQ(editor.opened, 1);
    editor.shift = false;
    EXPECT_EQ(PickTexturePresetForEditor(editor, C2iVector(0, 0)), 0);
    // The picked values arrive in the very object the editor already had, whereas a pick in a
    // composer slot puts a new texture there.
    EXPECT_DOUBLE_EQ(working->scale.x, 2.0);
    EXPECT_EQ(editor.refreshed, 1);
    editor.error = 9;
    EXPECT_EQ(PickTexturePresetForEditor(editor, C2iVector(0, 0)), 9);
    // Still 1 from the successful pick: a failed one returns before the refresh.
    EXPECT_EQ(editor.refreshed, 1);
}

} // namespace
