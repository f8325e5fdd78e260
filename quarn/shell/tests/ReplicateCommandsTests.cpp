// The replicate and random replicate dialogs, built from their compiled resource files, on a
// document window whose objects the create palette's commands made: they open on their message
// with a selection, take typed values within their ranges and arrow keys by the modifiers held,
// and "ok" runs the command as one creation that the window's Edit menu takes back and makes
// again. Under a virtual X server each dialog is shown and photographed.

#include "quarn/editui/ReplicateDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/material/Material.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/KindBrowser.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/tree/3dTree.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros would rewrite names above.
#include <X11/Xlib.h>

namespace {

std::string ReplicateDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The translation sits in row 3 of the world matrix and rows 0 to 2 hold the object's axes, which
// is the layout the other matrix checks below read as well.
C3dVector ReplicatePosition(C3dObject* o)
{
    const C34Matrix& w = o->GetWorldMatrix();
    return C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]);
}

double ReplicateDistance(const C3dVector& a, const C3dVector& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The length of axis row r is the object's scale along that axis. A turn leaves it unchanged, so a
// copy made at 50 percent has half its source's length however it is rotated.
double ReplicateRowLength(C3dObject* o, int r)
{
    const C34Matrix& w = o->GetWorldMatrix();
    return std::sqrt(w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]);
}

// The program's scene materials, as a copy that does not share its source's material gets.
C3dAnimBase* ReplicateTestMaterial()
{
    auto* material = new C3dMaterial;
    material->SetDefaults();
    return material;
}

bool ReplicateBoxesOverlap(const SBoundingBox& a, const SBoundingBox& b)
{
    // The boxes must overlap on x, y and z together to count. The margin keeps touching faces from
    // counting: with a.max.x = 1 and b.min.x = 1 the test is 1 < 0.999999, which is false.
    const double e = 1e-6;
    return a.min.x < b.max.x - e && b.min.x < a.max.x - e && a.min.y < b.max.y - e && b.min.y < a.max.y - e &&
           a.min.z < b.max.z - e && b.min.z < a.max.z - e;
}

// Holds one document window and the two dialogs under test, joined by a shared CUICmFunction so
// that a message sent through commands_ can reach the dialogs. GoogleTest builds a new fixture for
// each test, so selection, steps and toggles start afresh, while the platform's key state and the
// static material creator do not and have to be put back in TearDown.
class ReplicateCommandTest : public ApplSpoolTest {
protected:
    // A fatal assertion in here skips the test body but TearDown still runs, so TearDown has to
    // cope with a window or dialogs that were never made. Resetting an empty unique_ptr and
    // deleting a null pointer both do nothing.
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        // A static pointer shared by the whole process. It is set before the window exists, so it
        // is in place for the first object any command makes, and TearDown sets it back to null.
        C3dObject::sMaterialCreator = &ReplicateTestMaterial;
        CFileSp system(ReplicateDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->InitDocument({320, 240}, {320, 240}, true), kNoErr);
        ASSERT_TRUE(window_->Show(true));
        platform::InjectActivation(true);
        // Each dialog is handed a raw pointer to commands_ and to an environment that envs_ owns,
        // so both have to outlive the dialogs.
        replicate_ = std::make_unique<CReplicate>(commands_.get(), OpenEnv("replicate"));
        random_ = std::make_unique<CRandomReplicate>(commands_.get(), OpenEnv("randomreplicate"));
        ASSERT_TRUE(replicate_->IsValid() && random_->IsValid());
        // A constant seed, set before the first scatter, keeps the random placements from being a
        // matter of the run. The collision tests still accept a range of counts instead of one
        // exact number.
        random_->seed = 7;
    }
    void TearDown() override
    {
        // A fatal assertion between the two Hold calls of a test returns with the modifiers still
        // down. Releasing them here keeps them from changing how the next test's arrow keys and ok
        // command behave.
        for (UINT key : {VK_CONTROL, VK_MENU, VK_SHIFT})
            platform::InjectKey(0, key, false);
        // The order is the reverse of SetUp: dialogs first, then the window, then the command
        // function, and the resource environments after them, since the dialogs were built on raw
        // pointers to the later ones.
        replicate_.reset();
        random_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        envs_.clear();
        CAppl::Appl()->ReleaseResEnv();
        // Cleared after the window is gone, so no object made by a later test in the process gets
        // its material through this fixture's function.
        C3dObject::sMaterialCreator = nullptr;
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Opens a compiled resource file and keeps it in envs_, answering a pointer the caller must
    // not delete. The pointer stays good when a second call makes the vector grow, because the
    // vector moves the unique_ptrs and not the environments, and it ends with envs_.clear() in
    // TearDown.
    CResourceEnv* OpenEnv(const char* name)
    {
        envs_.push_back(std::make_unique<CResourceEnv>(CFileSp(ReplicateDataPath(name).c_str()), CFile::kPermRead,
                                                       CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                                       nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                       CResourceEnv::kTablePriority, true));
        // An EXPECT and not an ASSERT, because a fatal assertion can only return from a void
        // function. SetUp makes the fatal check on the dialogs themselves.
        EXPECT_TRUE(envs_.back()->IsValid()) << name;
        return envs_.back().get();
    }

    // The document belongs to the window, so references taken through here end when TearDown
    // deletes window_.
    C3dDocument& Document() { return window_->Document(); }

    // An object made by the create palette's command, standing at the place given.
    C3dObject* Create(const char* element, const C3dVector& at)
    {
        // The entry is looked up by its element name, such as cube or sphere. Those differ from
        // the four-character type codes that Objects takes, where a sphere is sphr.
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
        EXPECT_NE(entry, nullptr) << element;
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        // The command answers only a result code, so the new object is read back as the last entry
        // of the selection. An empty selection gives null, which callers check where they need the
        // object. The selection is changed by this, so tests call Select after their last Create.
        C3dObjectTable& selection = Document().SelectionTable();
        C3dObject* made = selection.Used() ? *selection[selection.Used() - 1] : nullptr;
        if (made) {
            EXPECT_EQ(made->PlaceAtWorldPosition(at, false, false), kNoErr);
        }
        return made;
    }
    // A flat mesh of two triangles 2 units across, in the document.
    C3dObject* CreateMesh(const C3dVector& at)
    {
        auto* mesh = new C3dTriangleMesh;
        // The two triangles share the diagonal from (-1, 0, -1) to (1, 0, 1) and together cover
        // the square from -1 to 1 in x and z at height 0.
        EXPECT_EQ(mesh->AddTriangle(C3dVector(-1, 0, -1), C3dVector(1, 0, -1), C3dVector(1, 0, 1)), 0);
        EXPECT_EQ(mesh->AddTriangle(C3dVector(-1, 0, -1), C3dVector(1, 0, 1), C3dVector(-1, 0, 1)), 0);
        // Bounds, flat normals and the face table are worked out from the triangles, so these
        // calls come after the last AddTriangle. A triangle added later would need them again.
        mesh->ComputeBounds();
        EXPECT_EQ(mesh->RecomputeFlatNormals(false), 0);
        EXPECT_EQ(mesh->RebuildFaceTable(), 0);
        EXPECT_EQ(AddToBaseSystem(Document().Database(), mesh), kNoErr);
        auto* material = new C3dMaterial;
        material->SetDefaults();
        mesh->SetMaterial(material);
        // The mesh went straight into the database and not through a window command, so this
        // helper asks the document for the rebuild itself before the mesh is placed and used.
        EXPECT_EQ(Document().RebuildSpools(false), kNoErr);
        EXPECT_EQ(mesh->PlaceAtWorldPosition(at, false, false), kNoErr);
        return mesh;
    }
    // A tree at the origin, in the document.
    C3dTree* CreateTree()
    {
        // No material is set on the tree here. The test that scatters it as instances gives it one
        // first.
        auto* tree = new C3dTree;
        EXPECT_EQ(AddToBaseSystem(Document().Database(), tree), kNoErr);
        EXPECT_EQ(Document().RebuildSpools(false), kNoErr);
        EXPECT_EQ(tree->PlaceAtWorldPosition(C3dVector(0, 0, 0), false, false), kNoErr);
        return tree;
    }
    void Select(std::vector<C3dObject*> objects)
    {
        // Replaces the whole selection, so an empty list leaves nothing selected. The objects are
        // selected in list order, and the undo history is not consulted or checked here.
        SSelectionRecord& selection = Document().Selection();
        ClearSelection(selection);
        for (C3dObject* o : objects)
            (void)SelectObject(selection, o, false);
    }
    // The document's objects of the type.
    std::vector<C3dObject*> Objects(const char (&type)[5])
    {
        // The parameter is a reference to an array of five characters, so only literals of four
        // letters and their closing zero compile; a longer name such as sphere is refused by the
        // compiler.
        std::vector<C3dObject*> found;
        C3dObjectSpoolTable& table = Document().ObjectTable();
        CHolder holder(&table);
        // The cast answers null both for an empty entry and for an entry that is not a C3dObject,
        // so the type code is read from real objects only. The result keeps the table's order.
        for (uint32_t i = 0; i < table.Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && o->TypeCode() == FourCC(type))
                found.push_back(o);
        return found;
    }
    // A copy of the selection as it is now, in selection order. Tests take it right after ok, when
    // the command has left the new copies selected, and it stays the same when the selection
    // changes later.
    std::vector<C3dObject*> Selected()
    {
        std::vector<C3dObject*> out;
        C3dObjectTable& selection = Document().SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i)
            out.push_back(*selection[i]);
        return out;
    }

    int32_t Send(CUIHostCanvas& dialog, const char* name, const char* group)
    {
        // The message carries the control's name and the dialog's layout as its group, and goes
        // straight to this one dialog instead of through commands_. The answer is the dialog's
        // own, kStatusHandled when it took the message.
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "", group, CUIMessage::kMsgLocal);
        message.SetAllFlags(1);
        return dialog.DispatchUIMessage(&message);
    }
    // The dialog's opening message, as the menu command sends it to every window.
    void OpenByMessage(const char* layout)
    {
        // Sent through commands_ and marked global, unlike Send, so the dialog has to recognise
        // its layout name by itself. The answer is dropped; tests look at Visible to see whether
        // it opened.
        CUIMessage open(CUIMessage::kUIMsgNotify, layout, "", "doc window", CUIMessage::kMsgGlobal);
        (void)commands_->SendUIMessage(&open);
    }
    // A number typed into the field: it shows the number and its key goes on to the dialog.
    void Type(CReplicateDialogBase& dialog, const char* name, double value)
    {
        // The fatal check leaves this helper and not the calling test, so a missing field is
        // reported and the test carries on with its next line.
        CTextEdit* field = dialog.Field(name);
        ASSERT_NE(field, nullptr) << name;
        // Focus is taken away from whichever field had it before this one gets it, so the
        // character that follows belongs to a field that is known to hold the focus.
        ClearFieldFocus(dialog);
        (void)field->SetFocus(true);
        (void)SetFieldNumber(field, float(value));
        // The character only tells the dialog that the field was edited. It goes to the field's
        // callback and not into its text, so no digit is added: a quantity set to 4 stays 4 and
        // does not become 40.
        CPlatformData typed(field->Window(), WM_CHAR, '0', 0);
        (void)field->Callback()(field->UserData(), nullptr, typed);
    }
    void Toggle(CReplicateDialogBase& dialog, const char* name, const char* layout)
    {
        // Flips whatever state the toggle has now, then notifies the dialog as a click would. A
        // test that wants the option on therefore relies on it being off after Open.
        dialog.SetToggle(name, !dialog.ToggleOn(name));
        (void)Send(dialog, name, layout);
    }
    int32_t Ok(CUIHostCanvas& dialog, const char* layout) { return Send(dialog, "ok", layout); }
    int32_t Menu(uint32_t code)
    {
        // Starts at -1, so a command that reports itself handled but writes no result does not
        // look like success to the caller's comparison with kNoErr.
        int32_t result = -1;
        EXPECT_TRUE(window_->HandleMenuCommand(code, result));
        return result;
    }
    // Modifiers pressed (or released) on the display and dispatched.
    void Hold(std::vector<UINT> keys, bool down)
    {
        // The whole list is injected before the single Dispatch, so a combination such as Ctrl and
        // Alt is complete by the time the next step reads the keys.
        for (UINT key : keys)
            platform::InjectKey(0, key, down);
        CAppl::Appl()->Dispatch();
    }

    // An arrow key reaching the focused field as the display delivers it (a system key with
    // Alt alone).
    void Arrow(CReplicateDialogBase& dialog, const char* name, UINT key)
    {
        // Alt alone turns the arrow into a system key message, while Ctrl with Alt sends the
        // ordinary one. Both kinds are sent to the field's own window, first down and then up, so
        // a test has to hold its modifiers before calling this.
        const bool sys = platform::IsKeyDown(VK_MENU) && !platform::IsKeyDown(VK_CONTROL);
        (void)platform::SendMessage(dialog.Field(name)->Window(), sys ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 0);
        (void)platform::SendMessage(dialog.Field(name)->Window(), sys ? WM_SYSKEYUP : WM_KEYUP, key, 0);
    }

    // The answer of BeginHeadlessMonitor, kept so that EndHeadlessMonitor gets the same value back
    // when the test ends.
    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> commands_;
    // Owns the resource environments; the dialogs hold plain pointers into it.
    std::vector<std::unique_ptr<CResourceEnv>> envs_;
    // Filled in by CreateDocWindow and deleted by hand in TearDown, before the command function it
    // was created with.
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CReplicate> replicate_;
    std::unique_ptr<CRandomReplicate> random_;
};

// A copy of a dialog's source without the lines that hold any of the words, compiled into the
// folder; the compiled file's path.
std::string ReplicateVariant(const std::string& folder, const char* file, const std::vector<std::string>& drops)
{
    // Works on the text line by line: a line that contains any of the words is left out whole, and
    // the rest is copied unchanged apart from the template path. With a word found in no line the
    // copy has the full content of the source.
    std::ifstream in(std::string(QUARN_UI_SOURCE_DIR) + "/" + file + ".yaml");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        bool dropped = false;
        for (const std::string& word : drops)
            dropped = dropped || line.find(word) != std::string::npos;
        if (dropped)
            continue;
        // The copy is written to another folder, where the relative template path would lead
        // nowhere. The source folder is put in front of it, so the same templates are read from
        // the new place. Only the first occurrence in a line is replaced.
        const std::string templates = "../templates/controls.yaml";
        if (const size_t at = line.find(templates); at != std::string::npos)
            line.replace(at, templates.size(), std::string(QUARN_UI_SOURCE_DIR) + "/" + templates);
        out << line << "\n";
    }
    const std::string yaml = folder + "/" + file + "-variant.yaml", dat = folder + "/" + file + ".dat";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the compiler opens it on the next line.
    std::ofstream(yaml) << out.str();
    uires::Compile({yaml, dat, ReplicateDataPath("system"), ""});
    return dat;
}

} // namespace

// ---- Replicate ---------------------------------------------------------------------------------

TEST_F(ReplicateCommandTest, TheDialogOpensOnlyOnASelectionAndRemembersTheStepWithTheObjects)
{
    // Setup binds the layout without opening the dialog, so the fields still show the text 20.48.
    // Opening on an object replaces that with values from the object's pose, which is why 0 and
    // 100 are expected further down.
    ASSERT_EQ(replicate_->Setup(), kNoErr);
    for (const char* name : CReplicate::kFieldNames) {
        ASSERT_NE(replicate_->Field(name), nullptr) << name;
        EXPECT_STREQ(replicate_->Field(name)->GetText(), "20.48") << name;
    }
    EXPECT_TRUE(replicate_->Field("quanity")->IsFocused());
    for (const char* name : CReplicate::kToggleNames)
        EXPECT_NE(FindEditDialogElement(replicate_->HoElement(), name), nullptr) << name;

    Select({});
    OpenByMessage(CReplicate::kLayout);
    EXPECT_FALSE(replicate_->Visible()) << "nothing selected";

    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    OpenByMessage(CReplicate::kLayout);
    ASSERT_TRUE(replicate_->Visible());
    // A new object's pose: no offset, no turn, full size.
    EXPECT_STREQ(replicate_->Field("offset x")->GetText(), "0");
    EXPECT_STREQ(replicate_->Field("scale y")->GetText(), "100");
    EXPECT_STREQ(replicate_->Field("rotate z")->GetText(), "0");

    const struct {
        // The quantity of 0 makes ok store the step without making copies, so the cube stays the
        // one object concerned. Offsets of both signs, three different angles and three different
        // scales would show any two axes being swapped.
        const char* field;
        double value;
    } typed[] = {{"quanity", 0}, {"offset x", 5.12}, {"offset z", -20.48}, {"rotate x", 10},
                 {"rotate y", 20}, {"rotate z", 30}, {"scale x", 50}, {"scale y", 100}, {"scale z", 200}};
    for (const auto& t : typed)
        Type(*replicate_, t.field, t.value);
    ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);
    EXPECT_FALSE(replicate_->Visible());
    // Opened again on the same object: the step comes back from its pose.
    replicate_->step = SReplicateStep();
    // The dialog's own step has just been reset, so a match below cannot come from values it still
    // held. The cube is selected again because ok replaces the selection with the copies it made,
    // here none.
    Select({cube});
    OpenByMessage(CReplicate::kLayout);
    ASSERT_TRUE(replicate_->Visible());
    for (const auto& t : typed) {
        // The quantity is left out of the comparison: it is not part of the pose, which holds
        // offset, turn and scale.
        if (std::string(t.field) == "quanity")
            continue;
        // The tolerance is wide because a typed number passes through single precision and the
        // field's text before it is read back.
        EXPECT_NEAR(replicate_->Field(t.field)->GetNumber(), t.value, 1e-3) << t.field;
    }
    EXPECT_EQ(Send(*replicate_, "cancel", CReplicate::kLayout), kStatusHandled);
    EXPECT_FALSE(replicate_->Visible());
}

// The angles the dialog writes into the pose read back as they were typed, also for turns about
// more than one axis and for a turn about Y beyond a quarter.
TEST_F(ReplicateCommandTest, TheStepsAnglesReadBackFromThePoseAsTyped)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    // Several sets of angles describe one and the same turn. Taken about X, then Y, then Z, the
    // set (-40, 135, 60) gives the same rotation as (140, 45, -120), so reading back has to choose
    // the set that was typed and not merely an equal rotation.
    const double cases[][3] = {{10, 20, 30}, {-40, 135, 60}, {0, -100, 0}, {170, 5, -80}};
    for (const auto& angles : cases) {
        SReplicateStep typed;
        for (int k = 0; k < 3; ++k)
            typed.rotation[k] = angles[k];
        // The pose is stored and loaded through the document's selection, without a dialog or its
        // fields, which allows a tolerance of 1e-6. Each case overwrites the pose of the one
        // before on the same cube.
        StoreReplicatePose(window_->Document(), ReplicateStepComponents(typed));
        SReplicateStep read;
        ASSERT_EQ(LoadReplicateStep(window_->Document(), read), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(read.rotation[k], angles[k], 1e-6) << angles[0] << " " << angles[1] << " " << angles[2] << " axis " << k;
    }
}

// A dialog whose layout lacks a name it binds does not open: its set-up answers the error, nothing
// is shown and no modal level is left behind.
TEST_F(ReplicateCommandTest, ALayoutWithoutANameTheDialogBindsDoesNotOpen)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    Select({cube});
    // A folder of this process's own: test programs of other checkouts may run at once.
    const std::string folder = ::testing::TempDir() + "/replicate-variants-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // Each row names a dialog source and the words whose lines are dropped from it. The ok and
    // cancel row needs three words, since the buttons are brought in by one line and named in
    // others.
    const struct {
        const char* file;
        std::vector<std::string> drops;
    } variants[] = {
        {"replicate", {"a word in no line"}},  // the copy itself opens
        {"replicate", {"offset z"}},
        {"replicate", {"instance check"}},
        {"replicate", {"use: ok cancel", "|ok\"", "|cancel\""}},
        {"randomreplicate", {"boundary y"}},
        {"randomreplicate", {"land objects check"}},
    };
    for (const auto& v : variants) {
        // Declared before the dialog, which keeps a raw pointer to it, so the environment is still
        // there when the dialog is destroyed, also if a fatal assertion leaves the loop early.
        std::unique_ptr<CResourceEnv> env;
        // The variant is written and compiled inside this expression, so an exception from the
        // compiler fails the test with the dropped word beside it instead of ending it without a
        // name.
        ASSERT_NO_THROW(env = std::make_unique<CResourceEnv>(
                            CFileSp(ReplicateVariant(folder, v.file, v.drops).c_str()), CFile::kPermRead,
                            CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                            CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true))
            << v.drops[0];
        ASSERT_TRUE(env->IsValid());
        std::unique_ptr<CReplicateDialogBase> dialog;
        if (std::string(v.file) == "replicate")
            dialog = std::make_unique<CReplicate>(commands_.get(), env.get());
        else
            dialog = std::make_unique<CRandomReplicate>(commands_.get(), env.get());
        const bool whole = v.drops[0] == "a word in no line";
        // A set-up that fails has to leave three things agreeing: an error from Open, a dialog
        // that is not visible, and a modality of 0. The complete copy gives the opposite in each,
        // with a modality of 1 while it is open.
        EXPECT_EQ(dialog->Open() == kNoErr, whole) << v.drops[0];
        EXPECT_EQ(dialog->Visible(), whole) << v.drops[0];
        EXPECT_EQ(commands_->Modality(), whole ? 1u : 0u) << v.drops[0];
        // The complete copy is closed again so that the next row starts from modality 0. It can
        // use the replicate layout's name because the one complete row is a replicate dialog.
        if (whole)
            (void)Send(*dialog, "cancel", CReplicate::kLayout);
        EXPECT_EQ(commands_->Modality(), 0u);
        dialog.reset();
    }
    // With an error code the removal does not throw, so a folder that cannot be cleaned up does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(ReplicateCommandTest, ValuesOutsideTheirRangesAreReplacedShownAndBeeped)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    Select({cube});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    ASSERT_EQ(random_->Open(), kNoErr);
    // A text in the last column marks a value the dialog has to replace, show and beep for once.
    // Null marks one it takes without a beep, as with the quantity 12.5, which is kept as 12 while
    // the field goes on showing what was typed.
    const struct {
        CReplicateDialogBase* dialog;
        const char* field;
        double typed;
        double kept;
        const char* shown;  // null: the typed text stays
    } cases[] = {
        {replicate_.get(), "quanity", 1000, 999, "999"},
        {replicate_.get(), "quanity", -3, 0, "0"},
        {replicate_.get(), "quanity", 12.5, 12, nullptr},
        {replicate_.get(), "offset x", 123456, 99999, "99999"},
        {replicate_.get(), "offset y", -0.5, -0.5, nullptr},
        {replicate_.get(), "scale z", 0.0005, 0, "0"},
        {replicate_.get(), "scale x", 9999, 9999, nullptr},
        {replicate_.get(), "rotate y", -1000.5, -999, "-999"},
        {random_.get(), "quanity", 1500, 999, "999"},
        {random_.get(), "boundary x", 10000, 9999, "9999"},
        {random_.get(), "boundary z", -20000.75, -9999, "-9999"},
        {random_.get(), "boundary y", 40.5, 40.5, nullptr},
    };
    for (const auto& c : cases) {
        // The counter keeps rising over the rows, so each row compares it with its value just
        // before the typing.
        const int before = c.dialog->beeps;
        Type(*c.dialog, c.field, c.typed);
        double kept = 0;
        if (c.dialog == replicate_.get()) {
            const SReplicateStep& s = replicate_->step;
            const std::string f = c.field;
            // The last branch stands for rotate y, the one remaining replicate field in the table.
            // A row for another field, such as offset z, needs a branch of its own or it would be
            // compared with the rotation.
            kept = f == "quanity"    ? s.quantity
                   : f == "offset x" ? s.offset[0]
                   : f == "offset y" ? s.offset[1]
                   : f == "scale x"  ? s.scale[0]
                   : f == "scale z"  ? s.scale[2]
                                     : s.rotation[1];
        } else {
            const std::string f = c.field;
            // Index 2 is reached by boundary z alone, since the table has no other random
            // replicate field left at that point.
            kept = f == "quanity" ? random_->quantity : random_->boundary[f == "boundary x" ? 0 : f == "boundary y" ? 1 : 2];
        }
        EXPECT_NEAR(kept, c.kept, 1e-4) << c.field << " " << c.typed;
        EXPECT_EQ(c.dialog->beeps - before, c.shown ? 1 : 0) << c.field << " " << c.typed;
        if (c.shown) {
            EXPECT_STREQ(c.dialog->Field(c.field)->GetText(), c.shown) << c.field;
        }
    }
}

TEST_F(ReplicateCommandTest, ArrowKeysStepTheFocusedFieldByTheModifiersHeld)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    Select({cube});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    // The first number is the step expected in offset x, the second the one in rotate y. With
    // 10.24 dialog units to one world unit, the Ctrl steps of offset are fractions of a unit: 5.12
    // is a half, 10.24 a whole, 2.56 a quarter and 0.08 one part in 128.
    const struct {
        std::vector<UINT> held;
        double offset, other;
    } steps[] = {
        {{}, 1, 1},
        {{VK_CONTROL}, 5.12, 1},
        {{VK_CONTROL, VK_SHIFT}, 10.24, 10},
        {{VK_CONTROL, VK_MENU}, 0.08, 0.1},
        {{VK_CONTROL, VK_MENU, VK_SHIFT}, 2.56, 10},
        {{VK_SHIFT}, 10, 10},
        {{VK_MENU}, 0.1, 0.1},
    };
    for (const auto& s : steps) {
        for (const char* name : {"offset x", "rotate y"}) {
            // Typed before the modifiers go down, so that the value starts from 0 with plain input
            // and the modifiers act on the arrows alone.
            Type(*replicate_, name, 0);
            Hold(s.held, true);
            // Up, down and up again leave one step in total: with Ctrl, 0 + 5.12 - 5.12 + 5.12 =
            // 5.12. This checks that down undoes up exactly, which a single press would not show.
            Arrow(*replicate_, name, VK_UP);
            Arrow(*replicate_, name, VK_DOWN);
            Arrow(*replicate_, name, VK_UP);
            Hold(s.held, false);
            const double expected = std::string(name) == "offset x" ? s.offset : s.other;
            EXPECT_NEAR(replicate_->Field(name)->GetNumber(), expected, 1e-4) << name << " " << s.held.size();
            // The field's text and the dialog's step are separate values, and ok works from the
            // step, so an arrow that changed only the shown number would fail here.
            const double kept = std::string(name) == "offset x" ? replicate_->step.offset[0] : replicate_->step.rotation[1];
            EXPECT_NEAR(kept, expected, 1e-4) << name << " reaches the step";
        }
    }
    // The random replicate's boundary steps by 5 with Ctrl, 10 with Shift too; its quantity by 1.
    EXPECT_EQ(random_->Open(), kNoErr);
    // One press down from 20 gives 15, 10, 19 and 19 for the four rows. The last one shows that
    // the quantity ignores Ctrl and Shift together and still moves by 1.
    const struct {
        const char* field;
        std::vector<UINT> held;
        double step;
    } randomSteps[] = {{"boundary x", {VK_CONTROL}, 5}, {"boundary y", {VK_CONTROL, VK_SHIFT}, 10},
                       {"boundary z", {}, 1}, {"quanity", {VK_CONTROL, VK_SHIFT}, 1}};
    for (const auto& s : randomSteps) {
        Type(*random_, s.field, 20);
        Hold(s.held, true);
        Arrow(*random_, s.field, VK_DOWN);
        Hold(s.held, false);
        EXPECT_NEAR(random_->Field(s.field)->GetNumber(), 20 - s.step, 1e-4) << s.field;
    }
}

TEST_F(ReplicateCommandTest, TurnedStepsStandOnTheCornersOfASquareAndOneUndoTakesThemAll)
{
    C3dObject* cube = Create("cube", C3dVector(3, 1, -2));
    ASSERT_NE(cube, nullptr);
    // Counted after the source is made, so the source is part of the number and the difference
    // after ok is the copies alone.
    const size_t cubes = Objects("cube").size();
    Select({cube});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    // The offset of 10.24 dialog units is one world unit. Each step moves one unit and turns a
    // quarter, so the positions walk round a unit square: the second copy is the square root of 2
    // from the source and the fourth is back on it.
    Type(*replicate_, "quanity", 4);
    Type(*replicate_, "offset x", 10.24);
    Type(*replicate_, "rotate z", 90);
    for (const char* name : {"scale x", "scale y", "scale z"})
        Type(*replicate_, name, 100);
    ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);

    const std::vector<C3dObject*> copies = Selected();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(Objects("cube").size(), cubes + 4);
    const C3dVector source = ReplicatePosition(cube);
    // The source is put in front, so at[k] is the k-th copy and at[k - 1] the one before it, down
    // to the source itself for the first copy.
    std::vector<C3dVector> at{source};
    for (C3dObject* c : copies)
        at.push_back(ReplicatePosition(c));
    // The typed offset goes through the field's single-precision number.
    for (size_t k = 1; k < at.size(); ++k) {
        EXPECT_NEAR(ReplicateDistance(at[k], at[k - 1]), 1.0, 1e-6) << "one unit from the one before: " << k;
        EXPECT_NEAR(at[k].z, source.z, 1e-9) << "turned about Z only";
    }
    EXPECT_NEAR(ReplicateDistance(at[2], source), std::sqrt(2.0), 1e-6) << "the far corner";
    EXPECT_NEAR(ReplicateDistance(at[4], source), 0.0, 1e-6) << "the fourth stands on the source";
    // Each copy is a quarter turn on from the one before; four turns make a whole one.
    const C34Matrix& first = copies[0]->GetWorldMatrix();
    const C34Matrix& fourth = copies[3]->GetWorldMatrix();
    const C34Matrix& start = cube->GetWorldMatrix();
    // After a quarter turn about Z the first copy's X axis has no x part left, and its y part is
    // as long as the whole axis. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(first.m[0][0], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(first.m[0][1]), ReplicateRowLength(copies[0], 0), 1e-9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(fourth.m[r][c], start.m[r][c], 1e-9);

    // The count drops by four with one undo and rises by four with one redo, so the series has to
    // be a single action in the undo history and not one per copy.
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Objects("cube").size(), cubes) << "one undo takes the series back";
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(Objects("cube").size(), cubes + 4);
}

TEST_F(ReplicateCommandTest, ScaledStepsShrinkTheCopiesAndWithScaleTranslationTheirOffsets)
{
    // With scale translation on, the k-th distance is 0.5 to the power 2k - 1: the offset is
    // halved k times by the step, and k - 1 times more by the size of the copy before it. That
    // gives 0.5, 0.125 and 0.03125. With it off, the distance stays one unit.
    const struct {
        bool scaleTranslation;
        double offsets[3];
    } cases[] = {{true, {0.5, 0.125, 0.03125}}, {false, {1, 1, 1}}};
    for (const auto& c : cases) {
        // Each pass makes a new sphere, because the dialog reads its step from the selected
        // object's pose and the first pass has stored one in its sphere.
        C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));
        ASSERT_NE(sphere, nullptr);
        const double size = ReplicateRowLength(sphere, 0);
        Select({sphere});
        ASSERT_EQ(replicate_->Open(), kNoErr);
        Type(*replicate_, "quanity", 3);
        Type(*replicate_, "offset x", 10.24);
        for (const char* name : {"scale x", "scale y", "scale z"})
            Type(*replicate_, name, 50);
        if (c.scaleTranslation)
            Toggle(*replicate_, "scale translation check", CReplicate::kLayout);
        // The second pass toggles nothing and expects 0, although the first pass turned the option
        // on in the same dialog. Open therefore has to start with the option off.
        EXPECT_EQ(replicate_->scaleTranslation, c.scaleTranslation ? 1 : 0);
        ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);
        const std::vector<C3dObject*> copies = Selected();
        ASSERT_EQ(copies.size(), 3u);
        C3dVector previous = ReplicatePosition(sphere);
        double expectedSize = size;
        for (size_t k = 0; k < 3; ++k) {
            // The scale builds up from copy to copy: three steps at 50 percent give a half, a
            // quarter and an eighth of the sphere's own size, the same on all three axes.
            expectedSize *= 0.5;
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(ReplicateRowLength(copies[k], r), expectedSize, 1e-9) << k;
            const C3dVector here = ReplicatePosition(copies[k]);
            // Measured from the copy before and not from the source, so previous has to move on at
            // the end of each pass.
            EXPECT_NEAR(ReplicateDistance(here, previous), c.offsets[k], 1e-6) << c.scaleTranslation << " " << k;
            previous = here;
        }
    }
}

TEST_F(ReplicateCommandTest, NothingToCopyStillPostsOneCreationAndInstancesFollowTheFirstMaster)
{
    C3dObject* mesh = CreateMesh(C3dVector(0, 0.5, 0));
    // Made directly from the mesh and not by a command, so the document is rebuilt before the
    // instance is selected. Its master is the mesh, which the check on InstanceMaster at the end
    // depends on.
    C3dObject* instance = mesh->CreateInstance(Document().Database(), true);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(Document().RebuildSpools(false), kNoErr);
    C3dObject* cube = Create("cube", C3dVector(4, 1, 0));
    // The instance option decides only for a plain mesh. A cube with the option on gives no copies
    // at all, and a source that is itself an instance gives instances even with the option off.
    const struct {
        const char* what;
        C3dObject* source;
        int quantity;
        bool instanceCheck;
        size_t copies;
        bool instances;
    } cases[] = {
        {"quantity 0", cube, 0, false, 0, false},
        {"a primitive cannot be instanced", cube, 2, true, 0, false},
        {"an instance replicates its master", instance, 2, false, 2, true},
        {"a mesh with the instance check", mesh, 1, true, 1, true},
        {"a mesh duplicated", mesh, 1, false, 1, false},
    };
    for (const auto& c : cases) {
        Select({c.source});
        ASSERT_EQ(replicate_->Open(), kNoErr) << c.what;
        Type(*replicate_, "quanity", c.quantity);
        Type(*replicate_, "offset x", 10.24);
        if (c.instanceCheck)
            Toggle(*replicate_, "instance check", CReplicate::kLayout);
        // The action that was last before ok is remembered, because a run that makes no copies
        // still has to post a new one. Without the comparison an older creation, such as the
        // cube's, would pass the cast below.
        CUndoableAction* before = Document().UndoManager().LastAction();
        ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled) << c.what;
        auto* posted = dynamic_cast<CCreateAction*>(Document().UndoManager().LastAction());
        ASSERT_NE(posted, nullptr) << c.what;
        EXPECT_NE(static_cast<CUndoableAction*>(posted), before) << c.what;
        EXPECT_EQ(posted->Objects().Used(), c.copies) << c.what;
        const std::vector<C3dObject*> copies = Selected();
        ASSERT_EQ(copies.size(), c.copies) << c.what;
        for (C3dObject* copy : copies) {
            EXPECT_EQ((copy->StateFlags() & C3dObject::kIsInstance) != 0, c.instances) << c.what;
            if (c.instances) {
                // This holds for both rows that give instances: copies of the instance point at
                // the mesh and not at the instance they were made from, so no chain of masters
                // arises.
                EXPECT_EQ(copy->InstanceMaster(), mesh) << c.what;
            }
        }
    }
}

// A follower of a path is replicated along it: each offset x unit (in dialog units) is one
// segment of the path's parameter, and the copies stand on the path under the same path.
TEST_F(ReplicateCommandTest, APathFollowerIsReplicatedAlongItsPath)
{
    C3dPath* path = nullptr;
    ASSERT_EQ(NewEntityInDatabase(path, Document().Database()), kNoErr);
    // Four vertices, 4 units apart on the x axis, give a path of three segments, which leaves room
    // for two copies one and two segments on from a sphere near the beginning.
    for (double x : {0.0, 4.0, 8.0, 12.0})
        ASSERT_EQ(path->SetVertex(CPathVertex{C3dVector(x, 0, 0)}, -1), kNoErr);
    C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));
    ASSERT_NE(sphere, nullptr);
    // The follow flag is set before the sphere is linked to the path, and FollowsPath is checked
    // after both, so the rest of the test does not run on an ordinary child.
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, sphere, true);
    ASSERT_EQ(sphere->LinkToParent(path, true, true), kNoErr);
    ASSERT_TRUE(sphere->FollowsPath());
    // The copies are measured from the parameter the sphere has before the command, so the test
    // does not assume where on the path the link has put it.
    const float start = sphere->PathParameter();
    Select({sphere});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    Type(*replicate_, "quanity", 2);
    Type(*replicate_, "offset x", 1);
    for (const char* name : {"scale x", "scale y", "scale z"})
        Type(*replicate_, name, 100);
    ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);
    const std::vector<C3dObject*> copies = Selected();
    ASSERT_EQ(copies.size(), 2u);
    for (size_t k = 0; k < copies.size(); ++k) {
        EXPECT_EQ(copies[k]->Parent(), static_cast<C3dObject*>(path)) << k;
        EXPECT_NEAR(copies[k]->PathParameter(), start + float(k + 1), 1e-5) << k;
        C3dVector onPath;
        // The expected place is asked from the path at the copy's own parameter, so this checks
        // that the copy's position and its parameter belong together; the line above checks the
        // parameter itself.
        ASSERT_EQ(path->PositionAt(copies[k]->PathParameter(), onPath), kNoErr);
        EXPECT_NEAR(ReplicateDistance(ReplicatePosition(copies[k]), onPath), 0.0, 1e-6) << k;
    }
}

TEST_F(ReplicateCommandTest, CtrlAndAltHeldChainTheCopiesAsParentAndChild)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    Select({cube});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    Type(*replicate_, "quanity", 3);
    Type(*replicate_, "offset x", 10.24);
    for (const char* name : {"scale x", "scale y", "scale z"})
        Type(*replicate_, name, 100);
    // Pressed after the fields are filled and released straight after ok, so the typing is done
    // with plain keys and the command alone sees the two modifiers.
    Hold({VK_CONTROL, VK_MENU}, true);
    ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);
    Hold({VK_CONTROL, VK_MENU}, false);
    const std::vector<C3dObject*> copies = Selected();
    ASSERT_EQ(copies.size(), 3u);
    // Parent moves along the chain: the cube holds the first copy, the first holds the second and
    // the second holds the third.
    C3dObject* parent = cube;
    for (size_t k = 0; k < copies.size(); ++k) {
        EXPECT_EQ(copies[k]->Parent(), parent) << k;
        // The copies stand at x = 1, 2 and 3 in the world. Linking a copy to its new parent has to
        // keep its world position; adding the parent's on top would put the second copy at 3
        // instead of 2.
        EXPECT_NEAR(ReplicatePosition(copies[k]).x, double(k + 1), 1e-6) << "linked where it was made";
        parent = copies[k];
    }
}

TEST_F(ReplicateCommandTest, TheKindBrowserFollowsTheLastCopyAndAFamilyIsSelectedWhole)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    C3dObject* sphere = Create("sphere", C3dVector(3, 1, 0));
    ASSERT_TRUE(cube && sphere);
    Select({cube});
    ASSERT_EQ(replicate_->Open(), kNoErr);
    Type(*replicate_, "quanity", 2);
    Type(*replicate_, "offset x", 10.24);
    ASSERT_EQ(Ok(*replicate_, CReplicate::kLayout), kStatusHandled);
    const std::vector<C3dObject*> copies = Selected();
    ASSERT_EQ(copies.size(), 2u);
    CVCRSelector& browser = Document().Selection().typeSelector;
    // The browser is compared with the index that ObjectKindIndex gives a cube, so both numbers
    // have to change together if the order of kinds does.
    EXPECT_EQ(ObjectKindIndex(cube), 10);
    EXPECT_EQ(browser.kind, 10);
    EXPECT_EQ(browser.results.Used(), Objects("cube").size()) << "every cube is listed";
    // The cast turns a negative cursor into a very large number, so this one comparison rules out
    // both ends before the cursor is used as an index.
    ASSERT_LT(uint32_t(browser.cursor), browser.results.Used());
    EXPECT_EQ(*browser.results[uint32_t(browser.cursor)], copies.back()) << "the last copy is current";

    // A family taken whole: the selection is replaced by the family's objects, and the browser
    // points at the last of them in the document's order.
    sphere->SetFamily(3);
    copies[0]->SetFamily(3);
    // The cube is selected first and is not in family 3, so finding it unselected afterwards
    // proves that the old selection was replaced and not added to.
    Select({cube});
    int32_t count = 0;
    ASSERT_EQ(SelectObjectsOfFamily(Document().Selection().typeSelector, 3, count), kNoErr);
    EXPECT_EQ(count, 2);
    std::vector<C3dObject*> selected = Selected();
    ASSERT_EQ(selected.size(), 2u);
    // The order within the selection is left open. The browser's cursor is not: it has to be on
    // the copy, which was made after the sphere.
    EXPECT_TRUE((selected[0] == sphere && selected[1] == copies[0]) ||
                (selected[0] == copies[0] && selected[1] == sphere));
    EXPECT_FALSE(C3dObject::IsSelected(cube));
    EXPECT_EQ(browser.familyIndex, 3);
    ASSERT_LT(uint32_t(browser.cursor), browser.results.Used());
    EXPECT_EQ(*browser.results[uint32_t(browser.cursor)], copies[0]);
    // A family with no objects selects nothing and keeps the selection.
    ASSERT_EQ(SelectObjectsOfFamily(Document().Selection().typeSelector, 7, count), kNoErr);
    // The count is written as 0 even though the call succeeds, and the two objects of family 3 are
    // still selected, so an empty family is not treated as a request to clear.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Selected().size(), 2u);
}

// ---- Random replicate --------------------------------------------------------------------------

TEST_F(ReplicateCommandTest, ScatteredCopiesStayInsideTheBoundaryAndWithCollisionsOverlapNothing)
{
    // Without collision detection two sources times a quantity of 3 give exactly 6 copies. With
    // it, a copy that meets something is dropped, so a range from 1 to 3 is accepted.
    const struct {
        bool collisions;
        size_t fewest, most;
    } cases[] = {{false, 6, 6}, {true, 1, 3}};
    for (const auto& c : cases) {
        C3dObject* cube = Create("cube", C3dVector(-2, 1, 0));
        C3dObject* sphere = Create("sphere", C3dVector(2, 1, 0));
        // Counted anew in each pass, since the cube and sphere of the pass before are still in the
        // document after its undo.
        const size_t before = Objects("cube").size() + Objects("sphr").size();
        Select({cube, sphere});
        ASSERT_EQ(random_->Open(), kNoErr);
        // The option is off for a cube and a sphere; trees and terrains open with it on.
        EXPECT_FALSE(random_->ToggleOn("constrain rotation check"));
        Type(*random_, "quanity", 3);
        for (const char* name : {"boundary x", "boundary y", "boundary z"})
            Type(*random_, name, 102.4);  // 10 units
        if (c.collisions)
            Toggle(*random_, "collision detection check", CRandomReplicate::kLayout);
        ASSERT_EQ(Ok(*random_, CRandomReplicate::kLayout), kStatusHandled);
        const std::vector<C3dObject*> copies = Selected();
        EXPECT_GE(copies.size(), c.fewest) << c.collisions;
        EXPECT_LE(copies.size(), c.most) << c.collisions;
        EXPECT_EQ(Objects("cube").size() + Objects("sphr").size(), before + copies.size());
        // The box is centred on the sources' origins (0, 1, 0), 10 units wide.
        for (C3dObject* copy : copies) {
            const C3dVector p = ReplicatePosition(copy);
            EXPECT_LE(std::fabs(p.x), 5.0 + 1e-9);
            EXPECT_LE(std::fabs(p.y - 1.0), 5.0 + 1e-9);
            EXPECT_LE(std::fabs(p.z), 5.0 + 1e-9);
        }
        if (c.collisions) {
            // The sources join the list, so copies are checked against them as well as against
            // each other. Starting j after i takes each pair once and never compares an object
            // with itself.
            std::vector<C3dObject*> all = copies;
            all.push_back(cube);
            all.push_back(sphere);
            for (size_t i = 0; i < all.size(); ++i)
                for (size_t j = i + 1; j < all.size(); ++j)
                    EXPECT_FALSE(ReplicateBoxesOverlap(all[i]->WorldBounds(), all[j]->WorldBounds())) << i << " " << j;
        }
        EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
        EXPECT_EQ(Objects("cube").size() + Objects("sphr").size(), before) << "one undo takes the scatter back";
    }
}

// Landed copies with collision detection are placed on the ground grid where their footprints
// meet nothing, then dropped onto the ground: side by side, each resting on it.
TEST_F(ReplicateCommandTest, LandedCopiesWithCollisionsRestOnTheGroundSideBySide)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    ASSERT_EQ(random_->Open(), kNoErr);
    Type(*random_, "quanity", 4);
    for (const char* name : {"boundary x", "boundary y", "boundary z"})
        Type(*random_, name, 204.8);  // 20 units
    Toggle(*random_, "land objects check", CRandomReplicate::kLayout);
    Toggle(*random_, "collision detection check", CRandomReplicate::kLayout);
    ASSERT_EQ(Ok(*random_, CRandomReplicate::kLayout), kStatusHandled);
    const std::vector<C3dObject*> copies = Selected();
    ASSERT_GE(copies.size(), 1u);
    EXPECT_LE(copies.size(), 4u);
    // Looks at x and z only. The landed boxes stand on the same ground, so height cannot separate
    // them and their footprints have to. The margin lets neighbours touch: one box ending at x = 3
    // and the next beginning at x = 3 are apart.
    auto apart = [](const SBoundingBox& a, const SBoundingBox& b) {
        const double e = 1e-6;
        return a.max.x <= b.min.x + e || b.max.x <= a.min.x + e || a.max.z <= b.min.z + e || b.max.z <= a.min.z + e;
    };
    std::vector<C3dObject*> all = copies;
    all.push_back(cube);
    for (size_t i = 0; i < all.size(); ++i) {
        // The source is not moved by the command, so the ground check covers the copies alone,
        // while the footprint check includes the source.
        if (all[i] != cube) {
            EXPECT_NEAR(all[i]->WorldBounds().min.y, 0.0, 1e-6) << "copy " << i << " rests on the ground";
        }
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_TRUE(apart(all[i]->WorldBounds(), all[j]->WorldBounds())) << i << " " << j;
    }
}

TEST_F(ReplicateCommandTest, ACopyThatFitsNowhereIsTakenBackAsAFailure)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    const size_t before = Objects("cube").size();
    Select({cube});
    ASSERT_EQ(random_->Open(), kNoErr);
    // Five copies are asked for so that stopping after the third failure can be told from running
    // through the whole quantity, which would count 5.
    Type(*random_, "quanity", 5);
    // A boundary one unit wide puts a copy's origin at most half a unit from the cube's on each
    // axis, while two cubes 2 units wide need their centres 2 units apart on some axis to stand
    // clear.
    for (const char* name : {"boundary x", "boundary y", "boundary z"})
        Type(*random_, name, 10.24);  // one unit: the 2-unit cube fits nowhere
    Toggle(*random_, "collision detection check", CRandomReplicate::kLayout);
    // The dialog still reports the command as handled when nothing could be placed; the outcome is
    // read from lastResult. The selection ends up empty and does not go back to the source.
    ASSERT_EQ(Ok(*random_, CRandomReplicate::kLayout), kStatusHandled);
    EXPECT_EQ(random_->lastResult.placed, 0);
    EXPECT_EQ(random_->lastResult.failures, 3) << "the source stops after three failures";
    EXPECT_EQ(Objects("cube").size(), before) << "every failed copy is deleted";
    EXPECT_TRUE(Selected().empty());
}

// The terrain command fits the new terrain to 8 x 2 x 8 from its frame bounds (the terrain's
// outline, not an empty box, which left it a few millionths wide) and the size baking keeps its
// grid scale (copied over, the main matrix left it 512 units across).
TEST_F(ReplicateCommandTest, TheTerrainCommandMakesATerrainEightUnitsAcross)
{
    ASSERT_EQ(CreateTerrainCommand(window_->CommandHost(), [] { return 16384; }), kNoErr);
    ASSERT_FALSE(Objects("hfld").empty());
    // The last terrain in the table's order is taken, which is the one the command has just added.
    C3dObject* terrain = Objects("hfld").back();
    const SBoundingBox& frame = terrain->FrameBounds();
    EXPECT_LT(frame.min.x, frame.max.x) << "the frame bounds are not empty";
    const SBoundingBox& w = terrain->WorldBounds();
    EXPECT_NEAR(w.max.x - w.min.x, 8.0, 0.05);
    EXPECT_NEAR(w.max.z - w.min.z, 8.0, 0.05);
    EXPECT_GT(w.max.y - w.min.y, 0.0);
    // The height has an upper limit of 2 and only has to be above 0, while the width and depth
    // have to come out at 8 to within 0.05.
    EXPECT_LE(w.max.y - w.min.y, 2.0 + 1e-6);
}

TEST_F(ReplicateCommandTest, TreesTurnAboutTheVerticalAndVaryInHeightTerrainsNeverTurn)
{
    C3dTree* tree = CreateTree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(CreateTerrainCommand(window_->CommandHost(), [] { return 16384; }), kNoErr);
    ASSERT_FALSE(Objects("hfld").empty());
    C3dObject* terrain = Objects("hfld").back();

    // The tree is expected to vary in height and the terrain to keep its whole orientation and
    // level, so one loop covers both and the flag picks the checks.
    const struct {
        C3dObject* source;
        const char* type;
        bool tree;
    } cases[] = {{tree, "tree", true}, {terrain, "terrain", false}};
    for (const auto& c : cases) {
        Select({c.source});
        ASSERT_EQ(random_->Open(), kNoErr);
        // Opening on a tree or a terrain turns the option on by itself; the test does not toggle
        // it, and the upright axes checked below depend on it staying on.
        EXPECT_TRUE(random_->ToggleOn("constrain rotation check")) << "shown on for " << c.type;
        Type(*random_, "quanity", 6);
        ASSERT_EQ(Ok(*random_, CRandomReplicate::kLayout), kStatusHandled);
        const std::vector<C3dObject*> copies = Selected();
        ASSERT_EQ(copies.size(), 6u) << c.type;
        const C34Matrix& s = c.source->GetWorldMatrix();
        bool heightsDiffer = false;
        for (C3dObject* copy : copies) {
            const C34Matrix& m = copy->GetWorldMatrix();
            // The vertical stays vertical: the object's Y axis has no sideways part, its X and Z
            // axes no vertical one.
            EXPECT_NEAR(m.m[1][0], 0.0, 1e-9) << c.type;
            EXPECT_NEAR(m.m[1][2], 0.0, 1e-9) << c.type;
            EXPECT_NEAR(m.m[0][1], 0.0, 1e-9) << c.type;
            EXPECT_NEAR(m.m[2][1], 0.0, 1e-9) << c.type;
            // The Y axis has just been shown to be purely vertical, so its middle entry is its
            // full signed length, and dividing by the source's gives the copy's height relative to
            // it: 1.5 is half as tall again.
            const double height = m.m[1][1] / s.m[1][1];
            if (c.tree) {
                EXPECT_GE(height, 0.5 - 1e-9);
                EXPECT_LE(height, 1.5 + 1e-9);
                // One copy whose height is not the source's is enough. The flag is needed because
                // six copies of unchanged height would also lie between 0.5 and 1.5.
                heightsDiffer = heightsDiffer || std::fabs(height - 1.0) > 1e-6;
            } else {
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(m.m[r][k], s.m[r][k], 1e-9) << "a terrain keeps its placement's turn";
                // Only the vertical part of the position is compared, since a scattered terrain
                // may move in x and z but not up or down.
                EXPECT_NEAR(m.m[3][1], s.m[3][1], 1e-9) << "and its level";
            }
        }
        if (c.tree) {
            EXPECT_TRUE(heightsDiffer) << "trees vary in height";
        }
    }
}

// A tree scattered as instances with collision detection: the copies are instances of the tree
// (their footprints taken from its spread), standing apart on the ground.
TEST_F(ReplicateCommandTest, ATreeScatteredAsInstancesGivesInstancesOfTheTree)
{
    C3dTree* tree = CreateTree();
    ASSERT_NE(tree, nullptr);
    // With a spread of 0.5 the tree's half-side is 0.5 x 10.24 - 1 = 4.12 grid units, which is
    // about 0.402 world units. That is the least distance the last check below accepts.
    tree->spread = 0.5;
    tree->SetMaterial(ReplicateTestMaterial());  // as every object the window makes has one
    Select({tree});
    ASSERT_EQ(random_->Open(), kNoErr);
    Type(*random_, "quanity", 3);
    // Both options are off when the dialog opens, so one toggle each turns them on.
    Toggle(*random_, "collision detection check", CRandomReplicate::kLayout);
    Toggle(*random_, "instance check", CRandomReplicate::kLayout);
    ASSERT_EQ(Ok(*random_, CRandomReplicate::kLayout), kStatusHandled);
    const std::vector<C3dObject*> copies = Selected();
    ASSERT_GE(copies.size(), 1u);
    EXPECT_LE(copies.size(), 3u);
    for (C3dObject* copy : copies) {
        // An instance of a tree has the type code trin and not tree, so a search for trees by type
        // does not find these copies.
        EXPECT_EQ(copy->TypeCode(), FourCC("trin"));
        EXPECT_EQ(copy->InstanceMaster(), static_cast<C3dObject*>(tree));
        C3dVector origin;
        copy->WorldOrigin(origin);
        // The tree stands on a square of half-side (spread x 10.24 - 1) grid units.
        EXPECT_GT(std::max(std::fabs(origin.x), std::fabs(origin.z)), (tree->spread * 10.24 - 1.0) / 10.24 - 1e-6)
            << "outside the tree's own square";
    }
}

// ---- Screenshots ------------------------------------------------------------------------------

TEST_F(ReplicateCommandTest, ScreenshotOfBothDialogs)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only when the folder for the pictures is set, so a missing variable
    // and a missing display both end in the same skip.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    Select({cube});
    const struct {
        CReplicateDialogBase* dialog;
        const char* file;
    } shots[] = {{replicate_.get(), "/replicate.png"}, {random_.get(), "/random-replicate.png"}};
    ASSERT_EQ(replicate_->Open(), kNoErr);
    Type(*replicate_, "quanity", 4);
    Toggle(*replicate_, "instance check", CReplicate::kLayout);
    ASSERT_EQ(random_->Open(), kNoErr);
    for (const auto& s : shots) {
        ASSERT_TRUE(s.dialog->MoveTo(C2iVector(40, 30)));
        ASSERT_TRUE(s.dialog->Show(true));
        const CiRect size = s.dialog->HoElement()->Location();
        // The window is drawn over a number of rounds, at least half a second in all (20 x 25 ms).
        // Each round takes in pending input, repaints, and waits in XSync until the server has
        // processed this connection's requests.
        for (int k = 0; k < 20; ++k) {
            platform::PollInput();
            (void)s.dialog->Repaint(nullptr);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // The window is asked where it really is instead of using the 40, 30 it was moved to,
        // because the picture is cut out of the screen at that place. Each dialog is hidden after
        // its picture, since the next one is shown at the same spot.
        const RECT placed = platform::GetWindowRect(s.dialog->DestWindow());
        const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
        // The pixel count is checked before writing, so a grab that came back short fails here and
        // is not saved as a picture.
        ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + s.file).c_str(), shot));
        (void)s.dialog->Hide();
    }
    XCloseDisplay(display);
}
