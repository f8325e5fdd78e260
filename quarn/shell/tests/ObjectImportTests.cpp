/*
 * Drives ImportObjectFile and ExportMeshGroup through hosts that log each request. For an import,
 * a test supplies a function that adds objects carrying mark bits to the document, as a plug-in
 * would; ImportObjectFile then turns the marks into selection, keys and flags, which the test
 * reads back from the document. For an export, the plug-in double lists the name and part flags of
 * each mesh it was sent.
 */
#include "quarn/shell/ObjectImport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/ObjectExport.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/tests/DocumentFixture.h"

namespace {

// Logs the steps in calls in the order they arrive, while the results a test wants to provoke are
// set beforehand through import and prepareCode. The document is borrowed, not owned.
class CObjectImportTestHost : public CObjectImportHost {
public:
    explicit CObjectImportTestHost(C3dDocument* document) : document_(document) {}
    C3dDocument* Document() override { return document_; }
    bool DrawingSuspended() override { return suspended; }
    void SetDrawingSuspended(bool on) override
    {
        suspended = on;
        calls.push_back(on ? "suspend" : "resume");
    }
    int32_t LoadPlugIns(const char* extension) override
    {
        calls.push_back(std::string("load ") + extension);
        return 0;
    }
    void UnloadPlugIns() override { calls.push_back("unload"); }
    int32_t RunImport(const CFileSp&) override
    {
        calls.push_back("import");
        // With no function set, the import succeeds without adding anything.
        return import ? import() : 0;
    }
    void FlushMessages() override {}
    void CleanUpAfterImport() override { calls.push_back("cleanup"); }
    void SwitchControlPaletteView(int32_t view) override { views.push_back(view); }
    void NotifyKeyAdded() override { ++keyNotes; }
    void ExtendDurationToCurrent() override {}
    void SetBusyPointer(bool) override {}
    int32_t PrepareObjects(const char* text) override
    {
        progressText = text;
        return prepareCode;
    }
    void RefreshAfterImport() override { ++refreshed; }
    void ClearImportByte() override {}
    const char* ListText(const char*, int32_t) override { return nullptr; }

    std::function<int32_t()> import;
    // Starts suspended, so that a run has to resume drawing first and suspend it again at the end,
    // which the log then shows.
    bool suspended = true;
    int32_t prepareCode = 0;
    std::vector<std::string> calls;
    std::vector<int32_t> views;
    int keyNotes = 0;
    int refreshed = 0;
    std::string progressText;

private:
    C3dDocument* document_;
};

// Pairs the document of the base fixture with a fresh host for each test, so logs and counters
// start empty.
class ObjectImportTest : public SceneDocumentTest {
protected:
    void SetUp() override
    {
        SceneDocumentTest::SetUp();
        // Made after the base set-up, because the host takes the document's pointer at
        // construction.
        host_ = std::make_unique<CObjectImportTestHost>(doc_.get());
    }
    void TearDown() override
    {
        // Dropped before the base tear-down, while the document it points to still exists.
        host_.reset();
        SceneDocumentTest::TearDown();
    }
    // Adds a sphere to the document's database with the given mark bits. Marks of 0 give an
    // ordinary object, as if it had been in the scene before the import.
    C3dSphere* Import(uint32_t marks)
    {
        auto* sphere = NewValidEntity<C3dSphere>();
        EXPECT_EQ(doc_->Database()->Add(sphere), kNoErr);
        C3dObject::SetStateFlags(marks, sphere, true);
        return sphere;
    }

    std::unique_ptr<CObjectImportTestHost> host_;
    // Left empty: the host's RunImport ignores the file it is given.
    CFileSp file_;
};

} // namespace

TEST_F(ObjectImportTest, ACancelledImportLeavesTheSceneAlone)
{
    C3dSphere* old = Import(0);
    C3dObject::SetObjectFlags(C3dObject::kSelected, old, true);
    host_->import = [] { return kStatusCancelled; };
    EXPECT_EQ(ImportObjectFile(file_, *host_), kStatusCancelled);
    EXPECT_TRUE(old->Flags() & C3dObject::kSelected);
    EXPECT_EQ(host_->refreshed, 0);
    // Clean-up and unloading still follow a cancelled import, and the drawing state found at the
    // start comes back last.
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"resume", "load .vlo", "import", "cleanup", "unload", "suspend"}));
}

TEST_F(ObjectImportTest, MarksBecomeSelectionAndKeys)
{
    doc_->SetAutoKey(true);
    C3dSphere* old = nullptr;
    C3dSphere* top = nullptr;
    C3dSphere* child = nullptr;
    // Captures by reference, since top and child get their values only when ImportObjectFile runs
    // the function.
    host_->import = [&] {
        top = Import(kImportMadeMark | kImportSelectMark | kImportKeysMark);
        child = Import(kImportMadeMark | kImportSelectMark);
        // The link's result becomes the import's result, so a failed link would show up as a
        // failed import.
        return top->AddChild(child);
    };
    old = Import(0);
    C3dObject::SetObjectFlags(C3dObject::kSelected, old, true);
    ASSERT_EQ(ImportObjectFile(file_, *host_), kNoErr);

    // Unlike a cancelled import, a successful one replaces the earlier selection.
    EXPECT_FALSE(old->Flags() & C3dObject::kSelected);
    EXPECT_TRUE(top->Flags() & C3dObject::kSelected);
    EXPECT_FALSE(child->Flags() & C3dObject::kSelected);  // only top-level objects are selected
    for (C3dObject* o : {static_cast<C3dObject*>(top), static_cast<C3dObject*>(child)}) {
        // The marks are used up by the import; kImportedObject is what stays on both objects.
        EXPECT_EQ(o->StateFlags() & (kImportMadeMark | kImportSelectMark | kImportKeysMark), 0u);
        EXPECT_TRUE(o->AttributeFlags() & kImportedObject);
    }
    EXPECT_NE(top->PositionKeyValue(0), nullptr);
    // Only top carried the keys mark, and the host hears of it once.
    EXPECT_EQ(host_->keyNotes, 1);
    EXPECT_EQ(host_->progressText, "Preparing Objects");
    // The selection list must agree with the flags: top alone, without its child.
    ASSERT_EQ(doc_->Selection().list->Used(), 1u);
    EXPECT_EQ(*doc_->Selection().list->Item_(0), top);
}

TEST_F(ObjectImportTest, AnImportedActiveViewSwitchesTheControlPalette)
{
    // Pairs a standard camera's number with the palette view expected for it: camera 7 gives view
    // 0, camera 1 view 2, camera 0 view 1.
    struct {
        uint32_t camera;
        int32_t view;
    } cases[] = {{7, 0}, {1, 2}, {0, 1}};
    for (const auto& c : cases) {
        // The document may lack this standard camera, so one is made only where the slot is empty.
        if (!doc_->StandardCamera(c.camera)) {
            C3dCamera* made = nullptr;
            ASSERT_EQ(CreateCamera(made, doc_->Database()), kNoErr);
            doc_->SetStandardCamera(c.camera, made);
        }
        C3dObject* camera = doc_->StandardCamera(c.camera);
        ASSERT_NE(camera, nullptr);
        // The host serves all three passes; without clearing, the second would see views 0 and 2
        // instead of 2 alone.
        host_->views.clear();
        // The flag is set inside the import, so it first appears while ImportObjectFile is
        // running.
        host_->import = [camera] {
            C3dObject::SetObjectFlags(kImportActiveView, camera, true);
            return 0;
        };
        ASSERT_EQ(ImportObjectFile(file_, *host_), kNoErr);
        EXPECT_EQ(host_->views, std::vector<int32_t>{c.view});
        // The flag must be gone afterwards, or this camera would still count as the imported view
        // in the next pass.
        EXPECT_FALSE(camera->Flags() & kImportActiveView);
    }
}

TEST_F(ObjectImportTest, ThePreparationCodeIsAnsweredWhenTheImportGaveNone)
{
    host_->prepareCode = kErrOutOfMemory;
    EXPECT_EQ(ImportObjectFile(file_, *host_), kErrOutOfMemory);
    // Both steps now have an error to give, and the import's own code wins over the preparation's.
    host_->import = [] { return kErrDamagedData; };
    EXPECT_EQ(ImportObjectFile(file_, *host_), kErrDamagedData);
}

namespace {

// Succeeds at every step and finds no fault with any object, so the list in sent depends only on
// what ExportMeshGroup chooses to pass.
class CMeshGroupTestPlugins : public CObjectExportPlugins {
public:
    int32_t Load(const char*) override
    {
        ++loads;
        return 0;
    }
    void UnloadAll() override {}
    int32_t FindFormats(int32_t) override { return 0; }
    int32_t BeginExport(const char*, PluginExportRecord&, bool) override { return 0; }
    int32_t ExportObject(PluginExportRecord& record) override
    {
        // Name and part flags joined by a space: a mesh "head" with flags 1 is kept as "head 1".
        sent.push_back(std::string(record.name) + " " + std::to_string(record.partFlags));
        return 0;
    }
    int32_t EndExport(PluginExportRecord&, bool) override { return 0; }
    int loads = 0;
    std::vector<std::string> sent;
};

} // namespace

TEST_F(ObjectImportTest, AMeshGroupExportsTheMeshesItKeeps)
{
    // Adds an object to the database, names it and sets its marks, then returns it for linking
    // into the tree.
    auto add = [this](C3dObject* o, const char* name, uint32_t marks) {
        EXPECT_EQ(doc_->Database()->Add(o), kNoErr);
        o->SetName(name);
        C3dObject::SetStateFlags(marks, o, true);
        // Only meshes get a triangle, so that they have geometry to export; for groups and spheres
        // the cast gives null.
        if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(o)) {
            EXPECT_EQ(mesh->AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
        }
        return o;
    };
    C3dObject* group = add(NewValidEntity<C3dGroup>(), "figure", kMeshGroupKeepsMeshes);
    C3dObject* holder = add(NewValidEntity<C3dGroup>(), "meshes", kMeshGroupHolder);
    // The ball hangs directly under the group, outside the holder, so it must not turn up among
    // the exported parts.
    ASSERT_EQ(group->AddChild(add(NewValidEntity<C3dSphere>(), "ball", 0)), kNoErr);
    ASSERT_EQ(group->AddChild(holder), kNoErr);
    for (const char* name : {"head", "body", "legs"})
        ASSERT_EQ(holder->AddChild(add(NewValidEntity<C3dTriangleMesh>(), name, 0)), kNoErr);

    CMeshGroupTestPlugins plugins;
    ASSERT_EQ(ExportMeshGroup(group, plugins), kNoErr);
    // Parts go out in the order they were added to the holder: the first with flags 1, the last
    // with 2, the one between with 0.
    EXPECT_EQ(plugins.sent, (std::vector<std::string>{"head 1", "body 0", "legs 2"}));

    // Without the group's mark, or with no holder, nothing is loaded.
    CMeshGroupTestPlugins none;
    // The holder has its own mark but not kMeshGroupKeepsMeshes, and the answer is still success.
    EXPECT_EQ(ExportMeshGroup(holder, none), kNoErr);
    // The group keeps its mark here; with the holder's mark cleared, no child is left that counts
    // as a holder.
    C3dObject::SetStateFlags(kMeshGroupHolder, holder, false);
    EXPECT_EQ(ExportMeshGroup(group, none), kNoErr);
    // One count covers both calls above.
    EXPECT_EQ(none.loads, 0);
}
