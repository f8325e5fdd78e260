// The tree lab built from the program's "treelab.dat", headless: the control table and how each
// control maps onto the tree's parameters, the memory dots, the leaf-formation radios, the
// colouring of trunk and leaves, what a regeneration does with unchanged parameters and with a
// cancelled growth, the flags OK gives back, and the preset lists with their errors. The
// create-tree command's Control and Option paths with tree object files.

#include "quarn/treeui/TreeLab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/files/BlockPreset.h"
#include "quarn/files/PresetStream.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/tests/NullCommandHost.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"
#include "quarn/tree/TreePresetFiles.h"
#include "ui/tests/UiDataFixture.h"

namespace {

// The lab with its user-facing hooks kept: what it tells, the presets folder, the file dialog.
class CTestTreeLab : public CTreeLab {
public:
    using CTreeLab::CTreeLab;
    // Codes pile up in order and stay until a test clears them, so comparing the whole vector also
    // proves that nothing else was told.
    void Tell(int32_t code) override { told.push_back(code); }
    bool ButtonIsDown() const override { return false; }
    // Plain concatenation with no separator added, so root has to end in a slash, as folder_ does:
    // "/tmp/treelabXXXXXX/" followed by "Presets/Leaves" gives a valid path.
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override
    {
        return out.Set((root + path).c_str());
    }
    // An empty chosen plays the user closing the dialog; a test that wants a file sets chosen
    // before it reports the custom-text choice.
    int32_t ChooseFile(const char*, std::string& path) override
    {
        path = chosen;
        return chosen.empty() ? kStatusCancelled : kNoErr;
    }
    std::vector<int32_t> told;
    std::string root;
    std::string chosen;
};

// Global because the growth asks through gTreeEscapeDown, a bare function pointer that can carry
// no fixture with it.
bool gTreeLabTestEscape = false;
bool TreeLabTestEscapeDown() { return gTreeLabTestEscape; }

// Builds a real lab over the "treelab" data, one grown tree and a private presets folder. Tests
// change working or a control, call the lab's callback or Regenerate themselves, and then look at
// the lab's fields, since no heartbeat is awaited here.
class TreeLabTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
        // mkdtemp writes the unique name into this buffer, so it has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/treelabXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
        env_ = OpenData("treelab");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        lab_ = std::make_unique<CTestTreeLab>(function_.get(), env_.get(), CAppl::Appl());
        lab_->root = folder_;
        ASSERT_EQ(lab_->Setup(), kNoErr);
        // The tree is grown before any lab opens on it: the tests use the address of its first
        // TreeData to tell an old tree from a regrown one.
        ASSERT_EQ(tree_.Generate(nullptr), kNoErr);
        tree_.SetMaterial(CreateMaterial());
        ASSERT_EQ(tree_.SetMeshMaterial(CreateMaterial()), kNoErr);
    }
    void TearDown() override
    {
        // A lab still open refers to tree_, so it is cancelled while the tree exists. The null
        // check covers the test that destroys the lab itself.
        if (lab_ && lab_->Visible())
            (void)lab_->Cancel();
        // The lab goes first because it was built on raw pointers to function_ and env_ and may
        // refer to the tree; the things it uses follow.
        lab_.reset();
        treeOwned_.reset();
        function_.reset();
        env_.reset();
        std::filesystem::remove_all(folder_);
        // The hook is global and would outlive the fixture, so a later test would grow its tree
        // with this test's Escape still being asked for.
        gTreeEscapeDown = nullptr;
        HostTest::TearDown();
    }
    // A failed ASSERT in here returns from Open only; the test body that called it runs on.
    void Open() { ASSERT_EQ(lab_->OpenForTree(nullptr, &tree_), kStatusHandled); }
    // The control reports a change as its own element procedure does.
    void Report(CUIControl& control, uint32_t code)
    {
        // The message lives on the stack for the length of one direct call, so the lab has
        // finished reacting when Report returns and the test can check its fields at once.
        CUIControl::_CtrlMessage message{&control, 0, 0, code};
        (void)CTreeLab::ControlCallback(&message);
    }
    // Writes a one-spline preset through the real stream code and gives the path back, so that a
    // call can be assigned straight to chosen. Version and flags go into the header, where the lab
    // looks when it decides what the preset list shows.
    std::string WritePreset(const std::string& path, const char* name, int32_t version, int32_t flags, bool damaged)
    {
        CBlocksPreset preset;
        (void)preset.SetName(name);
        preset.SetVersion(&version);
        preset.SetFlags(&flags);
        // The block is handed to the preset by AddBlock and is not deleted here.
        auto* spline = new CSplineBlock;
        // Four points, as many as a tree curve has. The heights differ from one another, so a
        // value read back, such as 0.95 for the last, tells which point it came from.
        for (const C3dVector& p : {C3dVector(0, 0.1, 0), C3dVector(0.5, 0.2, 0), C3dVector(0.5, 0.8, 0), C3dVector(0, 0.95, 0)})
            EXPECT_TRUE(spline->AddPoint(p.x, p.y, p.z));
        EXPECT_TRUE(preset.AddBlock(spline));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        {
            // The same path is written several times within a test; removing the old file lets
            // Create start from nothing, also after a damaged one.
            std::filesystem::remove(path);
            CFile file{CFileSp(path.c_str())};
            EXPECT_EQ(file.Create("Vld6", "tpre"), kNoErr);
            EXPECT_EQ(file.Open(CFile::kPermReadWrite), kNoErr);
            CPStream* stream = NewPStream();
            stream->SetFile(&file);
            // The stream is only lent for the write. It is detached before Release, so the preset
            // is not left with a pointer to a stream that has been given up.
            preset.SetStream(stream);
            EXPECT_TRUE(preset.Write());
            preset.SetStream(nullptr);
            stream->Release();
            (void)file.Close();
        }
        // Cut after the file has been closed, so no late write can make it whole again. What
        // remains is the first 100 bytes of a properly written preset.
        if (damaged)
            std::filesystem::resize_file(path, 100);
        return path;
    }

    // Ends in a slash; paths are made by appending to it directly.
    std::string folder_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CTestTreeLab> lab_;
    std::unique_ptr<C3dTree> treeOwned_ = std::make_unique<C3dTree>();
    // Must stay declared below treeOwned_: members are initialised in declaration order, and this
    // reference binds to the object that the pointer already holds. It is dead once TearDown
    // resets treeOwned_.
    C3dTree& tree_ = *treeOwned_;
};

} // namespace

// Values are compared exactly, not nearly. The lab calculates in float and widens the result, so
// 37 on the trunk slider must give double(37.0f / 1000.0f), which is not the double 0.037.
TEST_F(TreeLabTest, EachControlStoresItsParameterThroughSinglePrecision)
{
    Open();
    CTreeLab& lab = *lab_;
    EXPECT_EQ(lab.branchesPerSegment.Minimum(), 1.0f);
    EXPECT_EQ(lab.branchesPerSegment.Maximum(), 20.0f);
    EXPECT_EQ(lab.branchesPerSegment.MinValueLimit(), 4.0f) << "the lower knob stops at 4";
    EXPECT_EQ(lab.trunkThickness.Maximum(), 200.0f);
    EXPECT_EQ(lab.branchEndAngle.Maximum(), 180.0f);
    struct SCase {
        CSliderCtrl* slider;
        // In the slider's own units, each with its own scale: 55 for distribution is stored as
        // 5.5, 7 for leaf size as 0.07. A gravity of 140 must end at 1.0 exactly as 100 does,
        // which checks the upper bound.
        float value;
        // Points into lab.working, so the loop reads the value after the report and not a copy
        // taken when the table was built.
        const double* field;
        double expected;
    } const cases[] = {
        {&lab.trunkThickness, 37, &lab.working.branchstartwidth, double(37.0f / 1000.0f)},
        {&lab.branchThickness, 90, &lab.working.maxbranchingwidth, double(0.9f)},
        {&lab.distribution, 55, &lab.working.segmentDistribution, double(5.5f)},
        {&lab.gravity, 100, &lab.working.gravity, 1.0},
        {&lab.gravity, 140, &lab.working.gravity, 1.0},
        {&lab.leafSize, 7, &lab.working.leafSize, double(0.07f)},
        {&lab.randomness, 33, &lab.working.randomness, double(0.33f)},
        {&lab.branchStartAngle, 180, &lab.working.MinBranchAngle, 3.1415927410125732},
        {&lab.branchEndAngle, 90, &lab.working.maxbranchangle, double(90.0f / 180.0f * 3.1415927f)},
    };
    for (const SCase& c : cases) {
        // Cleared for each case, so the 1 expected below comes from this slider and not from the
        // one before.
        lab.pending = 0;
        c.slider->SetValue(c.value, false);
        Report(*c.slider, CSliderCtrl::kCtrlMsgValueChanged);
        EXPECT_EQ(*c.field, c.expected) << c.slider->ElementName() << " " << c.value;
        EXPECT_EQ(lab.pending, 1);
        EXPECT_EQ(lab.regenerateGeometry, 1);
    }
    // 180 degrees becomes 180 / 180 x 3.1415927f, which widens to 3.14159274..., while M_PI is
    // 3.14159265...; the difference shows that the float constant was used.
    EXPECT_NE(lab.working.MinBranchAngle, M_PI) << "not the double-precision pi";

    lab.branchesPerSegment.SetValue(12, false);
    // Placed at 3, below the limit of 4 checked above, and expected back as 3: the limit is not
    // applied to a value shown from code.
    lab.branchesPerSegment.ShowMinValue(3, false);
    // A single report for the lower knob, yet both ends are checked afterwards, so the handler has
    // to read the two values together.
    Report(lab.branchesPerSegment, CDoubleSliderCtrl::kCtrlMsgMinValueChanged);
    EXPECT_EQ(lab.working.MaxBranchesPerSegment, 12);
    EXPECT_EQ(lab.working.MinBranchesPerSegment, 3);
    lab.leafCount.SetValue(9, false);
    Report(lab.leafCount, CSliderCtrl::kCtrlMsgValueChanged);
    EXPECT_EQ(lab.working.leafCount, 9);
    // The radios count from formation 3, so index 1 stands for 3 + 1 = 4.
    Report(lab.formationRadio[1], CUIControl::kRadioToggled);
    EXPECT_EQ(lab.working.LeafFormation, 4) << "staggered";
}

// The opposite direction to the test above: parameters go in through UpdateControls and the
// controls are read.
TEST_F(TreeLabTest, ControlsShowTheParametersAndAFormationOutsideTheRadiosSelectsNone)
{
    Open();
    C3dTreeParms p = lab_->working;
    p.MinBranchAngle = 3.1415927410125732;
    p.branchendwidth = 0.005;
    // 3 and 7 are the ends of the radios' range, 2 and 8 lie just outside it. Since 8 follows 7,
    // the last radio has to be unchecked again and not merely left alone.
    for (int32_t formation : {2, 3, 7, 8}) {
        p.LeafFormation = formation;
        lab_->UpdateControls(p);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(lab_->formationRadio[size_t(i)].IsChecked(), i + 3 == formation) << formation << " " << i;
    }
    EXPECT_EQ(lab_->branchStartAngle.Value(), 180.0f);
    // The end width is shown on the thickness slider's lower knob, scaled by 1000: 0.005 becomes
    // 5. The comparison allows for float rounding.
    EXPECT_FLOAT_EQ(lab_->trunkThickness.MinValue(), 5.0f);
    EXPECT_TRUE(lab_->trunkRadio[2].IsChecked()) << "the trunk starts on its material";
}

TEST_F(TreeLabTest, AMemoryDotSwitchedOffForgetsWhatItHeld)
{
    Open();
    // Dots count from 0 but their memories from 1, so dot 2 is checked through memoryEmpty[3] and
    // memories[3].
    CUIMemoryDot& dot = lab_->memoryDots[2];
    dot.SetSelectedState();
    Report(dot, CUIControl::kMemoryDotChanged);
    EXPECT_EQ(lab_->memoryEmpty[3], 0);
    EXPECT_EQ(lab_->pending, 0) << "remembering grows nothing";
    dot.SetOffState();
    Report(dot, CUIControl::kMemoryDotChanged);
    EXPECT_EQ(lab_->memoryEmpty[3], 1);
    // Empty again: the next click remembers instead of recalling.
    lab_->working.gravity = 0.25;
    // Were the slot still taken for full, this click would recall it: gravity would go back to the
    // old value and a regeneration would be pending. Both checks below rule that out.
    dot.SetSelectedState();
    Report(dot, CUIControl::kMemoryDotChanged);
    EXPECT_EQ(lab_->memories[3].gravity, 0.25);
    EXPECT_EQ(lab_->pending, 0);
}

TEST_F(TreeLabTest, AColourGivesDiffuseAndAFifthAsAmbient)
{
    C3dMaterial* m = CreateMaterial();
    ASSERT_NE(m, nullptr);
    // The colour is packed as 0xRRGGBB, so this is pure red: diffuse 255 / 255, ambient 0.2 x 255
    // = 51.
    CTreeLab::ApplyColour(*m, 0xFF0000);
    const C3dColor& d = m->ColorChannel(kMatDiffuseC).constantA;
    const C3dColor& a = m->ColorChannel(kMatAmbientC).constantA;
    EXPECT_EQ(d.r, 1.0f);
    EXPECT_EQ(d.g, 0.0f);
    EXPECT_EQ(d.b, 0.0f);
    EXPECT_EQ(a.r, 51.0f / 255.0f);
    EXPECT_EQ(a.g, 0.0f);
    // Components 10, 128 and 4, chosen so that the fifth is not whole for green: 25.6 must be cut
    // to 25, where rounding would give 26. Red gives exactly 2.
    CTreeLab::ApplyColour(*m, 0x0A8004);
    EXPECT_EQ(m->ColorChannel(kMatAmbientC).constantA.g, 25.0f / 255.0f) << "trunc(0.2 x 128)";
    EXPECT_EQ(m->ColorChannel(kMatAmbientC).constantA.r, 2.0f / 255.0f);
    // This material was never given to a tree or a lab, so the test deletes it.
    delete m;
}

TEST_F(TreeLabTest, ThePictureGoesIntoTheMaterialOnlyWhenTheModeWasNotMaterial)
{
    Open();
    CPictTexture* picture = NewPictTexture();
    ASSERT_NE(picture, nullptr);
    // The reference is taken before the pointer goes straight into the lab's field, as no file
    // dialog runs here that would load a picture.
    picture->Reference();
    lab_->trunkPicture = picture;
    C3dMaterial* trunk = lab_->PartMaterial(CTreeLab::kTrunk);
    ASSERT_NE(trunk, nullptr);
    struct SCase {
        int32_t modeBefore;
        bool pictureTaken;
    } const cases[] = {{CTreeLab::kMaterial, false}, {CTreeLab::kUniformColour, true}};
    for (const SCase& c : cases) {
        lab_->trunkMode = c.modeBefore;
        // The diffuse channel is emptied before each case, so a picture found there afterwards was
        // put in by this very report.
        trunk->SetChannelTexture(kMatDiffuseC, 0, nullptr);
        Report(lab_->trunkRadio[1], CUIControl::kRadioToggled);
        EXPECT_EQ(lab_->trunkMode, CTreeLab::kImage);
        // Both cases end in image mode; they differ only in whether the texture arrived. Coming
        // from kMaterial the material's own channel is left as it is, coming from kUniformColour
        // it takes the picture.
        EXPECT_EQ(trunk->ChannelTextures(kMatDiffuseC)[0] == picture, c.pictureTaken) << c.modeBefore;
        EXPECT_EQ(lab_->pending, 1) << "a re-render";
        // pending says that work is due, regenerateGeometry whether that work includes growing. A
        // change of look sets the first alone, so the tree's shape is not grown again.
        EXPECT_EQ(lab_->regenerateGeometry, 0);
    }
    // The colour button makes the part uniform and colours it.
    lab_->trunkColour.SetColor(0x00FF00);
    // The swatch was set beforehand because the report carries no colour; the lab reads it from
    // the control.
    Report(lab_->trunkColour, CUIControl::kColourButton);
    EXPECT_EQ(lab_->trunkMode, CTreeLab::kUniformColour);
    EXPECT_TRUE(lab_->trunkRadio[0].IsChecked());
    EXPECT_EQ(trunk->ColorChannel(kMatDiffuseC).constantA.g, 1.0f);
    EXPECT_EQ(trunk->ChannelTextures(kMatDiffuseC)[0], nullptr) << "the picture went with the reset";
}

TEST_F(TreeLabTest, UnchangedParametersRegrowNothingAndACancelledGrowthFallsBack)
{
    Open();
    // The address serves as the witness throughout: growing gives the tree another TreeData, so an
    // equal pointer means that the old tree is still in place.
    C3dTreeData* own = tree_.TreeData();
    // A regeneration is asked for although working still equals what the tree was grown with.
    // Regenerate has to notice that, clear pending and leave the tree alone.
    lab_->MarkChanged(true, false);
    EXPECT_EQ(lab_->Regenerate(), kNoErr);
    EXPECT_EQ(lab_->pending, 0);
    EXPECT_EQ(tree_.TreeData(), own) << "same parameters, same tree";

    // Escape held while the tree grows: the old tree and the old values come back, nothing is
    // told, and the next two Escapes are not a Cancel.
    const double gravity = lab_->working.gravity;
    // Has to come before the change. A cancelled growth falls back to the values kept here, so
    // keeping them after the next line would bring back 0.9 instead of the old gravity.
    lab_->KeepParms();
    lab_->working.gravity = 0.9;
    lab_->MarkChanged(true, false);
    gTreeEscapeDown = &TreeLabTestEscapeDown;
    gTreeLabTestEscape = true;
    EXPECT_EQ(lab_->Regenerate(), kNoErr);
    // Lowered at once because the hook stays installed until TearDown, and the growth at the end
    // of this test has to run through.
    gTreeLabTestEscape = false;
    EXPECT_EQ(tree_.TreeData(), own);
    EXPECT_EQ(lab_->working.gravity, gravity);
    EXPECT_EQ(lab_->gravity.Value(), float(gravity * 100.0));
    // The same key press that stopped the growth can still reach the lab's Cancel key procedure;
    // this count is what that procedure uses up before it closes the lab.
    EXPECT_EQ(lab_->escapeSwallow, 2);
    EXPECT_EQ(lab_->pending, 0);
    EXPECT_TRUE(lab_->told.empty());

    // Grown for real: the tree takes the new data and the lab's values.
    lab_->KeepParms();
    lab_->working.gravity = 0.9;
    lab_->MarkChanged(true, false);
    EXPECT_EQ(lab_->Regenerate(), kNoErr);
    // With Escape up, the same steps and the same 0.9 now give new data, so the fallback above was
    // due to the Escape and not to the value.
    EXPECT_NE(tree_.TreeData(), own);
    EXPECT_EQ(tree_.Parms()->gravity, 0.9);
    EXPECT_EQ(lab_->changedSinceOpening, 1);
}

TEST_F(TreeLabTest, OkAndCancelGiveTheTreeItsTwoFlagsBack)
{
    for (bool ok : {true, false}) {
        // Both bits are set again for each round and before Open, since opening is what clears
        // them. OK and Cancel must each put them back, and the second round also shows that a
        // closed lab can be opened again.
        C3dObject::SetObjectFlags(0x8, &tree_, true);
        C3dObject::SetAttributeFlag(0x1, &tree_, true);
        Open();
        EXPECT_EQ(tree_.Flags() & 0x8u, 0u);
        EXPECT_EQ(tree_.AttributeFlags() & 0x1u, 0u);
        EXPECT_EQ(ok ? lab_->Ok() : lab_->Cancel(), kStatusHandled);
        EXPECT_NE(tree_.Flags() & 0x8u, 0u) << ok;
        EXPECT_NE(tree_.AttributeFlags() & 0x1u, 0u) << ok;
        EXPECT_FALSE(lab_->Visible());
    }
}

TEST_F(TreeLabTest, ALabThatGoesWhileOpenLetsGoOfWhatItHolds)
{
    Open();
    C3dTreeData* own = tree_.TreeData();
    lab_->KeepParms();
    lab_->working.gravity = 0.8;
    lab_->MarkChanged(true, false);
    ASSERT_EQ(lab_->Regenerate(), kNoErr);
    ASSERT_NE(tree_.TreeData(), own);
    // Destroyed with neither OK nor Cancel. At this point the lab keeps the tree's first data for
    // a Cancel and has given the tree a second one; its destructor has to let go without leaving
    // the tree empty.
    lab_.reset();
    EXPECT_NE(tree_.TreeData(), nullptr);
    // A count of 1 means that the lab's share has gone and the tree's remains. own is not looked
    // at again, as the data behind it may have been freed.
    EXPECT_EQ(tree_.TreeData()->users, 1) << "only the tree holds its data";
}

TEST_F(TreeLabTest, CancelKeepsTheParametersOfTheRestoredTree)
{
    Open();
    // A copy, not a reference: Regenerate writes new values into the tree's own parameters, and
    // the comparison at the end needs the old ones.
    const C3dTreeParms before = *tree_.Parms();
    lab_->KeepParms();
    lab_->working.randomness = 0.05;
    lab_->MarkChanged(true, false);
    ASSERT_EQ(lab_->Regenerate(), kNoErr);
    // Confirms that the tree really took 0.05, otherwise the check after Cancel would pass with
    // nothing to undo.
    ASSERT_EQ(tree_.Parms()->randomness, 0.05);
    EXPECT_EQ(lab_->Cancel(), kStatusHandled);
    EXPECT_TRUE(C3dTreeParms::IsEqual(*tree_.Parms(), before)) << "the parameters describe the tree it shows";
}

TEST_F(TreeLabTest, InstalledPresetsAreReadOrTheErrorIsToldAndTheListShowsItsChoiceAgain)
{
    Open();
    CUIComboBox& list = lab_->treePresets;
    const C3dTreeParms before = lab_->working;
    // No "Installed" folder: -120, also with the presets folder there.
    std::filesystem::create_directories(folder_ + "Presets/Treeshapes");
    // SetIdentity only moves the list to the item; the report after it makes the lab load. It is
    // repeated before each attempt because a failed one puts the list back.
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("0002"))));
    Report(list, CUIControl::kComboChosen);
    EXPECT_EQ(lab_->told, std::vector<int32_t>{-120});
    EXPECT_STREQ(list.GetText(), "Default") << "the text it had before";
    // The folder without the file: -43.
    std::filesystem::create_directories(folder_ + "Presets/Treeshapes/Installed");
    lab_->told.clear();
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("0002"))));
    Report(list, CUIControl::kComboChosen);
    // Exactly one code per attempt, told having been cleared just before; a missing folder and a
    // missing file can be told apart by it.
    EXPECT_EQ(lab_->told, std::vector<int32_t>{-43});
    // A damaged file: -36, the parameters unchanged.
    (void)WritePreset(folder_ + "Presets/Treeshapes/Installed/Apple.tps", "Apple", 500, 0, true);
    lab_->told.clear();
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("0002"))));
    Report(list, CUIControl::kComboChosen);
    EXPECT_EQ(lab_->told, std::vector<int32_t>{-36});
    // The file opens but breaks off while it is read, so this checks that nothing read up to then
    // has reached the working parameters.
    EXPECT_TRUE(C3dTreeParms::IsEqual(lab_->working, before));
    EXPECT_EQ(lab_->pending, 0);

    // A good file (an installed one keeps the list's item): its crown curve, the file name as the
    // preset's name, the item's identity and a regeneration.
    (void)WritePreset(folder_ + "Presets/Treeshapes/Installed/Apple.tps", "Apple", 500, 1, false);
    lab_->told.clear();
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("0002"))));
    Report(list, CUIControl::kComboChosen);
    EXPECT_TRUE(lab_->told.empty());
    EXPECT_STREQ(lab_->working.shapeName, "Apple.tps");
    EXPECT_EQ(lab_->working.shapeIdentity, int32_t(FourCC("0002")));
    EXPECT_EQ(lab_->working.shapeVersion, 500);
    EXPECT_EQ(list.Identity(), int32_t(FourCC("0002")));
    // 0.95 is the height of the fourth point that WritePreset stores, so the curve came from the
    // file and is not the default one.
    EXPECT_DOUBLE_EQ(lab_->working.ShapeCurve().p[3].y, 0.95);
    EXPECT_EQ(lab_->pending, 1);
    EXPECT_EQ(lab_->regenerateGeometry, 1);

    // Another choice fails: the installed one named in the parameters is chosen again.
    std::filesystem::remove(folder_ + "Presets/Treeshapes/Installed/Apple.tps");
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("0009"))));
    Report(list, CUIControl::kComboChosen);
    // The earlier failures brought back a text, as no installed preset was in use then. Now the
    // parameters name item 0002, and the list has to return to that item.
    EXPECT_EQ(list.Identity(), int32_t(FourCC("0002")));
}

TEST_F(TreeLabTest, AMissingUserLeafIsToldAndTheLeafListShowsItsTextAgain)
{
    Open();
    std::filesystem::create_directories(folder_ + "Presets/Leaves/Installed");
    CUIComboBox& list = lab_->leafPresets;
    list.SetText("My leaf");
    const C3dTreeParms before = lab_->working;
    ASSERT_TRUE(list.SetIdentity(int32_t(FourCC("003D"))));
    Report(list, CUIControl::kComboChosen);
    EXPECT_EQ(lab_->told, std::vector<int32_t>{-43});
    EXPECT_STREQ(list.GetText(), "My leaf");
    EXPECT_TRUE(C3dTreeParms::IsEqual(lab_->working, before));
    // A leaf preset read into a lab whose parameters carry no leaf shape changes nothing.
    lab_->working.SetLeafMeshSet(nullptr);
    CBlocksPreset preset;
    auto* spline = new CSplineBlock;
    // Four points make a complete curve, so if nothing changes the missing leaf shape is the
    // reason and not the block.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(spline->AddPoint(0, 0.25 * i, 0));
    ASSERT_TRUE(preset.AddBlock(spline));
    lab_->pending = 0;
    lab_->ApplyLeafPresetBlocks(preset);
    EXPECT_EQ(lab_->pending, 0);
    // The block is still in the preset, so the refused call did not take it out either.
    EXPECT_EQ(preset.BlockCount(), 1u);
}

TEST_F(TreeLabTest, AChosenPresetFileShowsItsNameUnlessItsHeaderKeepsTheList)
{
    Open();
    struct SCase {
        int32_t version;
        int32_t flags;
        const char* shown;
    } const cases[] = {{500, 0, "Bonsai"}, {400, 1, "Bonsai"}, {500, 1, "before"}};
    for (const SCase& c : cases) {
        lab_->treePresets.SetText("before");
        // The dialog's answer is prepared first; the custom-text report below then asks ChooseFile
        // and gets this path.
        lab_->chosen = WritePreset(folder_ + "own/Bonsai.tps", "Bonsai", c.version, c.flags, false);
        Report(lab_->treePresets, CUIControl::kComboCustomText);
        EXPECT_STREQ(lab_->treePresets.GetText(), c.shown) << c.version << " " << c.flags;
        // The cases before the last one left "Bonsai" in shapeName, so the empty name expected in
        // the last has to be cleared by the lab. The std::string makes this compare the text and
        // not the two pointers.
        EXPECT_STREQ(lab_->working.shapeName, c.shown == std::string("before") ? "" : "Bonsai");
    }
}

TEST_F(TreeLabTest, TheListsShowAnInstalledItemOrTheNameWithDefaultAsTheLabsText)
{
    Open();
    // Set to a word other than "Default", so the first case shows that the stored name is
    // translated to the lab's text and not just copied.
    lab_->defaultName = "Standard";
    struct SCase {
        const char* name;
        int32_t identity;
        int32_t version;
        int32_t shownIdentity;
        // A null text means that the item alone is checked. Item 000A is shown at version 500 but
        // not at 400, where the name stands in; identity 0999 gives the name even at 500, so the
        // version alone does not decide.
        const char* text;
    } const cases[] = {
        {"Default", 0, 0, 0, "Standard"},
        {"Birch.tps", int32_t(FourCC("000A")), 500, int32_t(FourCC("000A")), nullptr},
        {"Birch.tps", int32_t(FourCC("000A")), 400, 0, "Birch.tps"},
        {"Mine", int32_t(FourCC("0999")), 500, 0, "Mine"},
    };
    for (const SCase& c : cases) {
        C3dTreeParms p = lab_->working;
        // strncpy fills the rest of the array with zeros, so a short name leaves nothing of the
        // one copied from working; the last byte is not written.
        std::strncpy(p.shapeName, c.name, sizeof p.shapeName - 1);
        p.shapeIdentity = c.identity;
        p.shapeVersion = c.version;
        lab_->ShowShapeName(p);
        EXPECT_EQ(lab_->treePresets.Identity(), c.shownIdentity) << c.name << " " << c.version;
        if (c.text)
            EXPECT_STREQ(lab_->treePresets.GetText(), c.text) << c.name << " " << c.version;
    }
    C3dTreeParms bare;
    lab_->ShowLeafName(bare);
    EXPECT_EQ(lab_->leafPresets.Identity(), 0) << "no leaf shape: no item and no text";
    EXPECT_TRUE(lab_->leafPresets.GetText() == nullptr || *lab_->leafPresets.GetText() == 0);
}

TEST_F(TreeLabTest, ASplineOfThreePointsChangesNoCurveAndKeepsItsPoints)
{
    Open();
    CSplineBlock block;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(block.AddPoint(0.1 * i, 0.2 * i, 0));
    // Both curves are copied by value before the calls, because the lab and the tree are each
    // changed in place when a block is accepted.
    const STreeCurve labCurve = lab_->working.ShapeCurve();
    const STreeCurve treeCurve = tree_.Parms()->ShapeCurve();
    lab_->ApplySplineBlockToLab(block);
    // The same block goes through the lab's path and the tree's. A curve needs four points, so 1
    // reports that three were not applied, and the block must come out with its points still in
    // it.
    EXPECT_EQ(ApplySplineBlock(&tree_, &block), 1);
    EXPECT_EQ(block.PointCount(), 3u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lab_->working.ShapeCurve().p[k].y, labCurve.p[k].y);
        EXPECT_EQ(tree_.Parms()->ShapeCurve().p[k].y, treeCurve.p[k].y);
    }
    CBlocksPreset preset;
    // Never grown and without a leaf shape, so there is no mesh to describe: the call returns 1
    // and the preset stays empty.
    C3dTree bare;
    EXPECT_EQ(MakeLeafMeshBlock(&bare, &preset), 1) << "no leaf shape";
    EXPECT_EQ(preset.BlockCount(), 0u);
}

TEST_F(TreeLabTest, EscapeIsSwallowedAsOftenAsAFailedGrowthAsksBeforeItCancels)
{
    Open();
    CElement* cancel = nullptr;
    ASSERT_EQ(lab_->HoElement()->FindByPathName("cancel", cancel), kNoErr);
    // Set by hand to the count that a cancelled growth leaves behind, so the key procedure is
    // tested without growing a tree.
    lab_->escapeSwallow = 2;
    CPlatformData escape(lab_->DestWindow(), WM_KEYDOWN, 27, 0);
    escape.SetMessage0(27);
    CElement* hit = nullptr;
    // The count goes 2, 1, 0. Both presses are reported as handled, so the key goes no further,
    // and the lab stays open.
    for (int32_t left : {1, 0}) {
        EXPECT_EQ(CTreeLab::CancelKeyProc(cancel, hit, escape), kStatusHandled);
        EXPECT_EQ(lab_->escapeSwallow, left);
        EXPECT_TRUE(lab_->Visible()) << "swallowed";
    }
    CPlatformData other(lab_->DestWindow(), WM_KEYDOWN, 'a', 0);
    other.SetMessage0('a');
    // The count is already 0 here, so any key taken for Escape would close the lab; 'a' has to
    // come back as not handled.
    EXPECT_EQ(CTreeLab::CancelKeyProc(cancel, hit, other), 0);
    (void)CTreeLab::CancelKeyProc(cancel, hit, escape);
    EXPECT_FALSE(lab_->Visible()) << "the third Escape cancels";
}

TEST_F(TreeLabTest, AMaterialPresetFileComesBackAsWrittenAndADamagedOneChangesNothing)
{
    Open();
    std::unique_ptr<C3dMaterial> written(CreateMaterial());
    ASSERT_NE(written, nullptr);
    CTreeLab::ApplyColour(*written, 0x3366CC);
    const std::string path = folder_ + "bark.pmat";
    ASSERT_EQ(SaveMaterialPresetFile(CFileSp(path.c_str()), *written), 0);
    // No ".part" file may remain beside the preset once saving has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    ASSERT_EQ(lab_->LoadTrunkMaterial(CFileSp(path.c_str())), 0);
    const C3dColor& d = lab_->PartMaterial(CTreeLab::kTrunk)->ColorChannel(kMatDiffuseC).constantA;
    // The green of 0x3366CC is 0x66 = 102, and 102 / 255 = 0.4. It differs from the red and blue,
    // so swapped components would show.
    EXPECT_FLOAT_EQ(d.g, float(0x66) / 255.0f);
    EXPECT_EQ(lab_->pending, 1) << "a re-render";
    EXPECT_EQ(lab_->regenerateGeometry, 0);

    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    // The leaves get a colour of their own before the failing load, with red 0x10 = 16, so that
    // even a partial overwrite would be seen.
    CTreeLab::ApplyColour(*lab_->PartMaterial(CTreeLab::kLeaves), 0x102030);
    EXPECT_EQ(lab_->LoadLeafMaterial(CFileSp(path.c_str())), 1);
    EXPECT_FLOAT_EQ(lab_->PartMaterial(CTreeLab::kLeaves)->ColorChannel(kMatDiffuseC).constantA.r, 16.0f / 255.0f)
        << "the leaves keep their material";
    // A file that does not exist gives the same 1 as one that breaks off.
    EXPECT_EQ(LoadMaterialPresetFile(CFileSp((folder_ + "none.pmat").c_str()), *written), 1);
}

TEST_F(TreeLabTest, TheRolloverHighlightsAButtonOnceWhileThePointerIsOverIt)
{
    CElement* button = nullptr;
    ASSERT_EQ(lab_->HoElement()->FindByPathName("leaf image button", button), kNoErr);
    EXPECT_EQ(button->THeartbeat(), &RolloverButtonProc);
    const CiRect r = button->LocalLocation();
    // Points are relative to the button: its middle, and 3 units past its right edge.
    const C2iVector inside(r.Width() / 2, r.Height() / 2), outside(r.Width() + 3, 1);
    EXPECT_EQ(RolloverButtonProc(button, inside), kStatusHandled);
    // The second call finds the button already highlighted and must still answer kStatusHandled,
    // since the pointer is over it.
    EXPECT_EQ(RolloverButtonProc(button, inside), kStatusHandled);
    EXPECT_EQ(RolloverButtonProc(button, outside), kNoErr);
    EXPECT_EQ(RolloverButtonProc(nullptr, inside), kNoErr);
}

TEST_F(TreeLabTest, TheMaterialEditorsUpdateGivesTheTreeThePlacementItHadWhenItOpened)
{
    Open();
    // Scaled to 2 after the lab opened but before the editor does. The final check expects 2, so
    // the placement is taken when EditMaterial runs and not when the lab opens.
    tree_.GetTransform().mainComponents.Scale = C3dVector(2, 2, 2);
    EXPECT_EQ(lab_->EditMaterial(CTreeLab::kLeaves), kStatusHandled);
    EXPECT_EQ(lab_->leafMode, CTreeLab::kMaterial);
    tree_.GetTransform().mainComponents.Scale = C3dVector(5, 5, 5);
    // Stands in for the editor's own notice. Dispatching it has to undo the scale of 5 set while
    // the editor was open.
    CUIMessage update(CUIMessage::kUIMsgNotify, "update palettes", "CMaterialComposer", "", CUIMessage::kMsgGlobal);
    (void)lab_->DispatchUIMessage(&update);
    EXPECT_EQ(tree_.GetTransform().mainComponents.Scale.x, 2.0);
}

// ---- The create-tree command -------------------------------------------------------------------

namespace {

// Answers the create command from plain fields and records what it asked for, so a test sets up
// keys, selection and file, runs the command once and reads the records.
class CTreeCommandTestHost : public CNullCommandHost {
public:
    C3dBaseSys* Database() override { return nullptr; }
    // Runs the creator at once and keeps the object in made. The host does not delete it; the test
    // that made a tree does.
    int32_t CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t) override
    {
        out = callback();
        made = out;
        return out ? kNoErr : kErrOutOfMemory;
    }
    int32_t MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t entry) override
    {
        entries.push_back(entry);
        // A plain material whatever the entry, as the tests look at which entries were asked for
        // and in which order.
        out = CreateMaterial();
        return kNoErr;
    }
    bool ControlKeyDown() override { return control; }
    bool OptionKeyDown() override { return option; }
    int32_t SelectedObjects(std::vector<C3dObject*>& out) override
    {
        out = selection;
        return kNoErr;
    }
    // Records the request without scaling anything, so the length of fitted tells whether the
    // command asked for a fit at all.
    void FitObjectToBox(const C3dVector& size, C3dObject*) override { fitted.push_back(size); }
    int32_t NameNewObject(int32_t templateIndex, C3dObject*) override
    {
        nameTemplate = templateIndex;
        return 0;
    }
    int32_t ChooseTreeObjectFile(bool save, CFileSp& out) override
    {
        // Noted before the answer, so a cancelled dialog counts as well: true for saving, false
        // for opening.
        asked.push_back(save);
        return file.empty() ? kStatusCancelled : out.Set(file.c_str());
    }
    bool control = false, option = false;
    std::vector<C3dObject*> selection;
    std::vector<C3dVector> fitted;
    std::vector<int32_t> entries;
    std::vector<bool> asked;
    std::string file;
    C3dObject* made = nullptr;
    int32_t nameTemplate = -1;
};

class TreeCommandTest : public TestFolder {};

} // namespace

TEST_F(TreeCommandTest, ControlSavesTheOneSelectedTreeOrTheMasterOfAnInstance)
{
    C3dTree tree, other;
    ASSERT_EQ(tree.Generate(nullptr), kNoErr);
    C3dTreeInstance instance;
    instance.SetMaster(&tree);
    CTreeCommandTestHost host;
    host.control = true;
    host.file = Path("saved.vto");
    struct SCase {
        std::vector<C3dObject*> selection;
        bool saved;
    } const cases[] = {{{&tree, &other}, false}, {{}, false}, {{&instance}, true}};
    for (const SCase& c : cases) {
        std::filesystem::remove(host.file);
        host.selection = c.selection;
        host.asked.clear();
        EXPECT_EQ(CreateTreeCommand(host), kNoErr);
        EXPECT_EQ(host.made, nullptr) << "no new tree";
        EXPECT_EQ(std::filesystem::exists(host.file), c.saved) << c.selection.size();
        // With two trees or none selected the dialog must not even be shown; the command returns
        // kNoErr all the same.
        EXPECT_EQ(host.asked.size(), c.saved ? 1u : 0u);
    }
    C3dTree read;
    ASSERT_EQ(read.Generate(nullptr), kNoErr);
    // Starts at a value the file does not hold, so the 1 checked below was really read.
    char version = -1;
    ASSERT_EQ(ReadTreeObjectFile(&version, CFileSp(host.file.c_str()), &read), kNoErr);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(read.Parms()->MaxSegments, tree.Parms()->MaxSegments) << "the master's settings";
    EXPECT_EQ(read.Parms()->gravity, tree.Parms()->gravity);
    // The link is cut while both objects still exist, before the locals are destroyed.
    instance.SetMaster(nullptr);
}

TEST_F(TreeCommandTest, SavingOverAFileReplacesItWhole)
{
    C3dTree tree;
    ASSERT_EQ(tree.Generate(nullptr), kNoErr);
    const std::string path = Path("over.vto");
    {
        std::ofstream old(path, std::ios::binary);
        // Far longer than a saved tree. Writing over its beginning alone would leave the size at
        // 2000000 and the old bytes at the end.
        old << std::string(2000000, 'x');
    }
    ASSERT_EQ(WriteTreeObjectFile(CFileSp(path.c_str()), &tree), 0);
    EXPECT_LT(std::filesystem::file_size(path), 2000000u) << "no stale bytes of the old file";
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    C3dTree read;
    ASSERT_EQ(read.Generate(nullptr), kNoErr);
    char version = -1;
    EXPECT_EQ(ReadTreeObjectFile(&version, CFileSp(path.c_str()), &read), kNoErr);
}

TEST_F(TreeCommandTest, ANewTreeGetsItsMaterialsFamilyAndNameAndOptionReadsAFileKeepingItsSize)
{
    CTreeCommandTestHost host;
    ASSERT_EQ(CreateTreeCommand(host), kNoErr);
    ASSERT_NE(host.made, nullptr);
    auto* plain = static_cast<C3dTree*>(host.made);
    EXPECT_EQ(host.entries, (std::vector<int32_t>{53, 51})) << "wood, then leaves";
    EXPECT_EQ(plain->GetFamily(), 20);
    EXPECT_EQ(host.nameTemplate, 22);
    EXPECT_EQ(host.fitted.size(), 1u) << "fitted to twice its bounds";

    // A saved tree read with Option: its settings, and its stored size instead of a fit.
    plain->Parms()->gravity = 0.33;
    const std::string path = Path("tree.vto");
    ASSERT_EQ(WriteTreeObjectFile(CFileSp(path.c_str()), plain), 0);
    CTreeCommandTestHost reading;
    reading.option = true;
    reading.file = path;
    ASSERT_EQ(CreateTreeCommand(reading), kNoErr);
    ASSERT_NE(reading.made, nullptr);
    auto* read = static_cast<C3dTree*>(reading.made);
    EXPECT_EQ(read->Parms()->gravity, 0.33);
    // The plain creation above asked for one fit. Here none may follow, or the stored size would
    // be overwritten.
    EXPECT_TRUE(reading.fitted.empty()) << "the file carried the size";
    EXPECT_EQ(reading.asked, std::vector<bool>{false});

    // A damaged file: the default tree, fitted.
    std::filesystem::resize_file(path, 300);
    CTreeCommandTestHost damaged;
    damaged.option = true;
    damaged.file = path;
    ASSERT_EQ(CreateTreeCommand(damaged), kNoErr);
    ASSERT_NE(damaged.made, nullptr);
    EXPECT_EQ(damaged.fitted.size(), 1u);
    EXPECT_NE(static_cast<C3dTree*>(damaged.made)->TreeData(), nullptr);
    // The hosts only point at what they made, so the three trees are deleted here.
    delete host.made;
    delete reading.made;
    delete damaged.made;
}
