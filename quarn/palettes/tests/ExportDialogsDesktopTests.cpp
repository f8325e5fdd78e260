// The tree and metaball export dialogs on a real X server, driven as a person drives them:
// clicks on the tree dialog's check boxes switch them and show the overlays of a cleared box,
// "ok" waits while both are cleared, a click in the slider sets the resolution, "cancel" and
// "ok" end the run, and each set-up starts again at 80 with both boxes on when the opener
// prepares it; the metaball dialog starts at 45 within 1 to 100, and its "ok" exports the stored
// group's metaballs as one mesh.

#include "quarn/palettes/ExportDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/files/ObjectExport.h"
#include "quarn/files/PluginAbi.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/tree/3dBlob.h"
#include "platform/WinShim.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// Takes the exported meshes' names and faces.
class CExportDialogsTestPlugins : public CObjectExportPlugins {
public:
    // The overrides here all answer 0 and, apart from ExportObject, do nothing else. The metaball
    // test shows that an export gets as far as ExportObject on these answers.
    int32_t Load(const char*) override { return 0; }
    void UnloadAll() override {}
    int32_t FindFormats(int32_t) override { return 0; }
    int32_t BeginExport(const char*, PluginExportRecord&, bool) override { return 0; }
    // The name is noted before the object is looked at, so a record with a null object still
    // counts as sent but adds no faces. The cast is unchecked: an object that is not null must be
    // a triangle mesh. Both members add up over all calls.
    int32_t ExportObject(PluginExportRecord& record) override
    {
        sent.push_back(record.name);
        if (auto* mesh = static_cast<C3dTriangleMesh*>(record.object))
            faces += mesh->FaceCount();
        return 0;
    }
    int32_t EndExport(PluginExportRecord&, bool) override { return 0; }

    std::vector<std::string> sent;
    uint32_t faces = 0;
};

class ExportDialogsDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        // Runs even without a server, because TearDown calls its counterpart in any case. The
        // early return below then leaves the pointers null, and resetting those does nothing.
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        function_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        // The dialogs go first: they were made with raw pointers to function_ and to their
        // resource environments, so these must outlive them. The resets are written out, not left
        // to the destructor, so that everything is gone before the host is torn down.
        tree_.reset();
        metaballs_.reset();
        function_.reset();
        treeEnv_.reset();
        metaballsEnv_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    void MakeTree()
    {
        treeEnv_ = OpenData("exporttree");
        ASSERT_TRUE(treeEnv_->IsValid());
        CExportTree* made = nullptr;
        ASSERT_EQ(CExportTree::Create(made, function_.get(), treeEnv_.get()), kNoErr);
        // Create hands back a raw pointer. tree_ takes it over before the next check, so a failing
        // Setup still frees the dialog.
        tree_.reset(made);
        EXPECT_EQ(CExportTree::Current(), made);
        ASSERT_EQ(tree_->Setup(), kNoErr);
    }
    // Starts the modal state without handing control to a loop: the call returns, and the test
    // pumps the events itself between its clicks.
    void Open(CUIHostCanvas& dialog)
    {
        dialog.BeginModal(false);
        ASSERT_TRUE(dialog.Show(true));
        xtest::Pump(300);
    }
    // x and y count from the element's top left corner. The rectangle is first brought into window
    // coordinates, then the point into screen coordinates, which the pointer needs. An element at
    // left 30, top 200 with x 10, y 5 gives the window point (40, 205).
    POINT At(CUIHostCanvas& dialog, CElement* e, int32_t x, int32_t y)
    {
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(dialog.DestWindow(), POINT{r.left + x, r.top + y});
    }
    POINT Middle(CUIHostCanvas& dialog, CElement* e)
    {
        const CiRect r = e->LocalLocation();
        return At(dialog, e, r.Width() / 2, r.Height() / 2);
    }
    void Click(POINT p)
    {
        input_.Click(p.x, p.y);
        // Gives the dialog time to handle the press and release, so callers can check its state
        // right after the click.
        xtest::Pump(150);
    }
    // A name that is not found fails the test but does not stop it, and null is returned.
    CElement* Find(CUIHostCanvas& dialog, const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(dialog.HoElement()->FindByPathName(name, e), kNoErr) << name;
        return e;
    }
    // The opacities of the tree, leaves and trunk resolution overlays.
    void ExpectCovers(float tree, float leaves, float resolution)
    {
        const char* const names[] = {"tree disabler", "leaves disabler", "trunk resolution disabler"};
        const float wanted[] = {tree, leaves, resolution};
        for (int i = 0; i < 3; ++i) {
            auto* cover = dynamic_cast<CCoElement*>(Find(*tree_, names[i]));
            // Null stands for two cases: the name was not found, or the element is of another
            // type.
            ASSERT_NE(cover, nullptr) << names[i];
            EXPECT_EQ(cover->Opacity(), wanted[i]) << names[i];
        }
    }
    void ExpectCoversInvisible() { ExpectCovers(0.0f, 0.0f, 0.0f); }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> treeEnv_, metaballsEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CExportTree> tree_;
    std::unique_ptr<CExportMetaballs> metaballs_;
};

} // namespace

TEST_F(ExportDialogsDesktop, TheTreeDialogsBoxesAndSliderFollowClicksAndEachRunStartsAfresh)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    MakeTree();
    Open(*tree_);
    EXPECT_EQ(tree_->slider.Value(), 80.0f);
    EXPECT_EQ(tree_->slider.ControlID(), 5);
    EXPECT_TRUE(tree_->ExportTrunk());
    EXPECT_TRUE(tree_->ExportLeaves());
    ExpectCoversInvisible();

    CElement* trunk = Find(*tree_, "export trunk");
    CElement* leaves = Find(*tree_, "export leaves");
    Click(Middle(*tree_, trunk));
    EXPECT_FALSE(tree_->ExportTrunk()) << "a click clears the box";
    EXPECT_TRUE(tree_->ExportLeaves());
    // The tree and resolution overlays both come up with the trunk box cleared, while the leaves
    // overlay stays away until the leaves box is cleared too.
    ExpectCovers(1.0f, 0.0f, 1.0f);
    Click(Middle(*tree_, leaves));
    ExpectCovers(1.0f, 1.0f, 1.0f);
    // Nothing to export: "ok" leaves the dialog open.
    Click(Middle(*tree_, Find(*tree_, "ok")));
    EXPECT_TRUE(tree_->Visible());
    // Visible alone would not do: the modal run could have ended with the window still showing.
    EXPECT_NE(tree_->Modality(), 0);
    Click(Middle(*tree_, leaves));
    EXPECT_TRUE(tree_->ExportLeaves()) << "two clicks leave it as it was";
    ExpectCovers(1.0f, 0.0f, 1.0f);
    Click(Middle(*tree_, trunk));
    ExpectCoversInvisible();

    CElement* groove = nullptr;
    ASSERT_EQ(tree_->slider.Element()->FindByPathName("slider bar back", groove), kNoErr);
    const CiRect g = groove->LocalLocation();
    // A quarter of the way along 1 .. 100 is 1 + 99 / 4 = 25.75. The limits of 15 and 35 below
    // leave about ten either way, as the groove's ends need not match the slider's range exactly.
    Click(At(*tree_, groove, g.Width() / 4, g.Height() / 2));
    EXPECT_GT(tree_->slider.Value(), 15.0f);
    EXPECT_LT(tree_->slider.Value(), 35.0f) << "a quarter along 1 .. 100";
    // Pictures are taken only when the variable is set, and a failed write does not fail the test.
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT placed = platform::GetWindowRect(tree_->DestWindow());
        const CiRect size = tree_->HoElement()->Location();
        (void)uires::WritePng((std::string(dir) + "/export-tree.png").c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
    }

    CElement* cancel = Find(*tree_, "cancel");
    Click(Middle(*tree_, cancel));
    EXPECT_EQ(tree_->cancelled, 1);
    EXPECT_FALSE(tree_->Visible()) << "cancel hides the dialog";

    // Opened again: the starting values again.
    tree_->Prepare(nullptr);
    Open(*tree_);
    EXPECT_EQ(tree_->slider.Value(), 80.0f);
    EXPECT_TRUE(tree_->ExportTrunk());
    EXPECT_TRUE(tree_->ExportLeaves());
    ExpectCoversInvisible();
    EXPECT_DOUBLE_EQ(tree_->ResolutionFactor(), 0.8);
    CElement* ok = Find(*tree_, "ok");
    Click(Middle(*tree_, ok));
    // The first run left 1 here, so 0 also shows that the earlier cancel does not carry over.
    EXPECT_EQ(tree_->cancelled, 0);
}

TEST_F(ExportDialogsDesktop, TheMetaballDialogStartsAt45AndOkEndsItsRun)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    metaballsEnv_ = OpenData("exportmetaballs");
    ASSERT_TRUE(metaballsEnv_->IsValid());
    CExportMetaballs* made = nullptr;
    ASSERT_EQ(CreateExportMetaballsDialog(made, function_.get(), metaballsEnv_.get()), kNoErr);
    metaballs_.reset(made);
    ASSERT_EQ(metaballs_->Setup(), kNoErr);
    C3dGroup group;
    group.SetName("Drops");
    // Declared after the group, the blobs are destroyed before it, so the test takes them out of
    // the group again at its end.
    C3dBlob a, b;
    ASSERT_EQ(group.AddChild(&a), kNoErr);
    ASSERT_EQ(group.AddChild(&b), kNoErr);
    CExportDialogsTestPlugins plugins;
    // A static pointer to a local object: it has to be set before "ok" exports and cleared before
    // this test returns.
    CExportMetaballs::sPlugins = &plugins;
    metaballs_->Prepare(&group);
    Open(*metaballs_);
    EXPECT_EQ(metaballs_->slider.Value(), 45.0f);
    EXPECT_EQ(metaballs_->slider.Minimum(), 1.0f);
    EXPECT_EQ(metaballs_->slider.Maximum(), 100.0f);
    EXPECT_DOUBLE_EQ(metaballs_->ResolutionFactor(), 0.45);
    CElement* groove = nullptr;
    ASSERT_EQ(metaballs_->slider.Element()->FindByPathName("slider bar back", groove), kNoErr);
    const CiRect g = groove->LocalLocation();
    Click(At(*metaballs_, groove, g.Width() * 3 / 4, g.Height() / 2));
    // Three quarters along is 1 + 99 * 3 / 4 = 75.25, again with about ten to spare.
    EXPECT_GT(metaballs_->slider.Value(), 65.0f);
    CElement* ok = Find(*metaballs_, "ok");
    Click(Middle(*metaballs_, ok));
    CExportMetaballs::sPlugins = nullptr;
    EXPECT_EQ(metaballs_->cancelled, 0);
    EXPECT_FALSE(metaballs_->Visible());
    EXPECT_EQ(plugins.sent, (std::vector<std::string>{"Drops"})) << "one mesh, named after the group";
    // Shows that the mesh has real content: a null object would have left the count at 0.
    EXPECT_GT(plugins.faces, 100u);
    (void)group.RemoveChild(&a, false);
    (void)group.RemoveChild(&b, false);
}
