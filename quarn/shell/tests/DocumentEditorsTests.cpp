// The editors the document window's edit command opens: made from their compiled resource
// files, found by the command, and opened on the selection that fits them.

#include "quarn/shell/DocumentEditors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/editui/EditPoly.h"
#include "quarn/editui/EditTori.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "ui/tests/HeadlessWindowing.h"

namespace {

C3dAnimBase* DocumentEditorsTestMaterial()
{
    return new CTestMaterial;
}

class DocumentEditorsTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &DocumentEditorsTestMaterial;
        ASSERT_EQ(InitStaticGeometry(), kNoErr);
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), kNoErr);
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        editors_.reset();
        function_.reset();
        FreeStaticGeometry();
        C3dObject::sMaterialCreator = nullptr;
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    int32_t MakeEditors(const std::string& folder)
    {
        editors_ = std::make_unique<SDocumentEditors>();
        SBrushPresetPlaces places;
        places.installRoot = Path("install");
        return CreateDocumentEditors(*editors_, function_.get(), folder, Spool(), places);
    }
    void Select(C3dObject* object)
    {
        C3dObjectTable& selection = window_->Document().SelectionTable();
        ASSERT_TRUE(selection.RemoveAll());
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        ASSERT_TRUE(selection.Grow(object, 1));
    }

    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<SDocumentEditors> editors_;
    CDocWindow* window_ = nullptr;
    bool stubMonitor_ = true;
};

} // namespace

TEST_F(DocumentEditorsTest, EveryEditorIsMadeFromItsFileAndAMissingFileIsReported)
{
    ASSERT_EQ(MakeEditors(Path("nowhere")), kErrNotFound);
    EXPECT_EQ(editors_->terrainEditor, nullptr);
    EXPECT_EQ(editors_->meshEditor, nullptr);

    ASSERT_EQ(MakeEditors(QUARN_DATA_DIR), kNoErr);
    ASSERT_NE(editors_->terrainEditor, nullptr);
    EXPECT_EQ(CTerrainEditor::Current(), editors_->terrainEditor.get());
    EXPECT_EQ(CBrushPatterns::Current(), editors_->brushPresets.get());
    EXPECT_EQ(CEditPoly::Current(), editors_->meshEditor.get());
    EXPECT_EQ(CEditTori::Current(), editors_->torusEditor.get());
    for (CUIHostCanvas* editor : std::vector<CUIHostCanvas*>{
             editors_->terrainEditor.get(), editors_->brushPresets.get(), editors_->meshEditor.get(),
             editors_->torusEditor.get()}) {
        EXPECT_TRUE(editor->IsValid());
        EXPECT_FALSE(editor->IsSetup()) << "set up on first use";
    }
}

TEST_F(DocumentEditorsTest, TheEditCommandOpensTheMeshAndTorusEditorsOnTheirSelection)
{
    ASSERT_EQ(MakeEditors(QUARN_DATA_DIR), kNoErr);
    ASSERT_EQ(CreateDocWindow(window_, function_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();

    auto* mesh = new C3dTriangleMesh;
    ASSERT_EQ(mesh->AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
    auto* group = new C3dGroup;
    auto* member = new C3dTriangleMesh;
    auto* hidden = new CTestObject("cube");
    auto* torus = new C3dTorus;
    auto* sphere = new CTestObject("sphr");
    auto* tree = new CTestObject("tree");
    // The database owns every object; a group only links its members.
    for (C3dObject* object : std::vector<C3dObject*>{mesh, group, member, hidden, torus, sphere, tree})
        ASSERT_EQ(doc.Database()->Add(object), kNoErr);
    ASSERT_EQ(group->AddChild(member), kNoErr);
    ASSERT_EQ(group->AddChild(hidden), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, hidden, true);

    struct {
        C3dObject* first;
        int32_t result;
        CUIHostCanvas* opened;
        uint32_t meshes;
    } const cases[] = {
        {mesh, kStatusHandled, editors_->meshEditor.get(), 1},
        {group, kStatusHandled, editors_->meshEditor.get(), 1}, // the hidden cube does not count
        {torus, kStatusHandled, editors_->torusEditor.get(), 0},
        {sphere, kNoErr, nullptr, 0},
        {tree, kNoErr, nullptr, 0}, // no tree editor in this program yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first->TypeCode());
        for (CUIHostCanvas* editor : std::vector<CUIHostCanvas*>{editors_->meshEditor.get(), editors_->torusEditor.get()})
            (void)editor->Hide();
        Select(c.first);
        EXPECT_EQ(window_->EditSelection(), c.result);
        EXPECT_EQ(editors_->meshEditor->Visible(), c.opened == editors_->meshEditor.get());
        EXPECT_EQ(editors_->torusEditor->Visible(), c.opened == editors_->torusEditor.get());
        if (c.opened == editors_->meshEditor.get()) {
            EXPECT_EQ(editors_->meshEditor->meshes.Used(), c.meshes);
        }
        if (c.opened) {
            EXPECT_EQ(c.opened->Modality(), function_->Modality()) << "opened modally";
            c.opened->EndModal();
        }
    }

    // The terrain editor is found before its first set-up, which the command runs.
    C3dHeightField* terrain = nullptr;
    ASSERT_EQ(NewTerrainOfSide(terrain, 32), kNoErr);
    ASSERT_EQ(doc.Database()->Add(terrain), kNoErr);
    Select(terrain);
    CTerrainEditor* terrainEditor = editors_->terrainEditor.get();
    EXPECT_EQ(window_->EditSelection(), kStatusHandled);
    EXPECT_TRUE(terrainEditor->IsSetup());
    EXPECT_TRUE(terrainEditor->Visible());
    CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", "", "terrain editor", CUIMessage::kMsgLocal);
    EXPECT_EQ(terrainEditor->DispatchUIMessage(&cancel), kStatusHandled);
    EXPECT_FALSE(terrainEditor->Visible());

    // A group with a sphere among its meshes is no mesh.
    auto* mixed = new C3dGroup;
    for (C3dObject* object : std::vector<C3dObject*>{mixed, new C3dTriangleMesh, new CTestObject("sphr")}) {
        ASSERT_EQ(doc.Database()->Add(object), kNoErr);
        if (object != mixed) {
            ASSERT_EQ(mixed->AddChild(object), kNoErr);
        }
    }
    (void)editors_->meshEditor->Hide();
    Select(mixed);
    EXPECT_EQ(window_->EditSelection(), kNoErr);
    EXPECT_FALSE(editors_->meshEditor->Visible());
}
