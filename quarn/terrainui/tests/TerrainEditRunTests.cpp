/*
 * Drives a scripted terrain editor through whole edit runs on a document and checks what reaches
 * the scene, the undo manager, the clock and the preview. A typical test loads a scene terrain
 * with LoadTerrain, opens a run with BeginEditRun, changes the working terrain and finishes
 * through Close, whose text argument decides between keeping and restoring. An edit changes the
 * editor's own copy, so the scene's cells follow at a write-back and not at the edit itself. The
 * scripted editor collects refreshes, drawn sides, prepared sizes and render steps in lists that
 * grow across calls, which is why tests empty them or compare sizes around the action they
 * measure. The last test swaps the global ray shaders so that a rendered picture can be checked by
 * counting colours.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrainui/TerrainAction.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"

namespace {

// An editor opened on a terrain of a document.
class TerrainEditRunTest : public ScriptedTerrainEditorTest {
protected:
    // Adds the object to the selection table without setting its selected bit; the rebuild test
    // needs just such an entry. A failing ASSERT leaves this helper only, so the calling test
    // would run on.
    void Select(C3dObject* object) { ASSERT_TRUE(document_->SelectionTable().Grow(object, 1)); }
    // An edit of the working terrain as an operation makes it: snapshot, then new cells.
    void Edit(uint16_t v)
    {
        // The snapshot has to come before the fill: it puts the old cells into the undo terrain,
        // and UndoLastEdit could not bring them back if they were overwritten first.
        ASSERT_EQ(editor_->SnapshotForUndo(), kNoErr);
        FillTerrain(*editor_->workingTerrain, [v](int32_t, int32_t) { return v; });
    }
    // Undo and redo of a terrain action swap two terrain objects, and the one that is in the scene
    // is recognised by the database being its direct owner.
    bool InDocument(C3dObject* object) { return object->Owner() == document_->Database(); }
    void LookAtPreviewedTerrain()
    {
        // Needs a loaded terrain, because the camera is aimed from the working terrain's data.
        C3dCamera* camera = editor_->previewObject.ViewCamera();
        ASSERT_NE(camera, nullptr);
        AimPreviewCameraAtTerrain(*camera, *editor_->workingTerrain);
    }
};

// The primary rays of a render find their nearest hit as usual and come back in one colour for
// a hit and another for a miss.
uint32_t gRunHitColour = 0x00FF00;
// Colours are packed as 0xRRGGBB. The hit colour is a variable so that a second render can be told
// from the first, while the colour of a miss stays the same in both.
constexpr uint32_t kRunMissColour = 0x0000FF;
// Runs the nearest-hit search that belongs to the calling shader, single or multi-threaded, and
// then overwrites the ray's colour from the result alone, so no material or light influences the
// picture.
void RunColourByHit(SRay& ray, bool mt)
{
    if (mt)
        FindNearestHitMT(ray);
    else
        FindNearestHitST(ray);
    const uint32_t c = ray.hitObject ? gRunHitColour : kRunMissColour;
    // Each byte is scaled to 0..1, so 0x00FF00 becomes (0, 1, 0). The colours used here have only
    // 0x00 and 0xFF as components, which map to exactly 0 and 1 and so can be looked up again as
    // exact pixel values.
    ray.color = C3dColor(float(c >> 16 & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f);
}
// Scope guard for the two global primary-ray shaders. It has to live as long as heartbeats still
// render, since its destructor puts the earlier shaders back.
class CRunHitShading {
public:
    // The initialisers read the globals before the body overwrites them; saving them afterwards
    // would keep the test's own shaders and restore nothing.
    CRunHitShading() : st_(gShadePrimaryRayST), mt_(gShadePrimaryRayMT)
    {
        gShadePrimaryRayST = [](SRay& ray) { RunColourByHit(ray, false); };
        gShadePrimaryRayMT = [](SRay& ray) { RunColourByHit(ray, true); };
    }
    ~CRunHitShading()
    {
        gShadePrimaryRayST = st_;
        gShadePrimaryRayMT = mt_;
    }

private:
    CPrimaryRayShader st_, mt_;
};

// How many pixels of the picture hold each colour; every pixel is opaque.
std::map<uint32_t, int32_t> PictureColours(CImage& image)
{
    // Lives until the function returns, so it covers every read of the pixels below.
    CHolder hold(&image);
    std::map<uint32_t, int32_t> out;
    // Counts stored units, one per pixel. If rows carried extra units at their end they would be
    // counted too, and the sum of 256 * 192 expected by the render test would not come out.
    const uint32_t n = image.UnitsPerRow() * image.TotalRows();
    for (uint32_t i = 0; i < n; ++i) {
        // The top byte is the opacity and the lower three are the colour, so 0xFF00FF00 is counted
        // under the key 0x00FF00.
        const uint32_t p = uint32_t(image.Get()[i]);
        EXPECT_EQ(p >> 24, 0xFFu);
        ++out[p & 0xFFFFFF];
    }
    return out;
}

} // namespace

TEST_F(TerrainEditRunTest, LoadMakesFourWorkTerrainsOfOnePrecision)
{
    EXPECT_EQ(editor_->LoadTerrain(nullptr), kErrGeneric);
    C3dHeightField* first = SceneTerrain(32, 700);
    // Differs on purpose from the editor's 16 bits. With equal codes the two loads below would
    // give the same result and could not show which side decides the precision.
    first->pictureDepthCode = FourCC("8bit");
    // The lower limit lies outside 0..1 and arrives in the editor as 0.0; the upper limit of 0.6
    // lies inside and is taken over unchanged.
    first->clipMin = -0.5;
    first->clipMax = 0.6;
    ASSERT_EQ(editor_->LoadTerrain(first), kNoErr);
    // The first terrain keeps the editor's precision.
    for (C3dHeightField* t : {editor_->workingTerrain, editor_->undoTerrain, editor_->scratchTerrain,
                              editor_->previewTerrain}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pictureDepthCode, FourCC("16bt"));
    }
    for (C3dHeightField* t : {editor_->workingTerrain, editor_->undoTerrain, editor_->scratchTerrain})
        EXPECT_EQ(TerrainCells(*t), FlatGrid(32, 700));
    // The preview terrain has a side of its own, 128, even though the loaded terrain has only 32
    // cells a side.
    EXPECT_EQ(editor_->previewTerrain->GridSide(), 128);
    EXPECT_DOUBLE_EQ(editor_->clipLow, 0.0);
    EXPECT_DOUBLE_EQ(editor_->clipHigh, 0.6);
    // Compares pointers: the working terrain shares the scene terrain's material instead of
    // holding a copy of it.
    EXPECT_EQ(editor_->workingTerrain->Material(), first->Material());

    // Later terrains give the editor their own precision.
    ASSERT_EQ(editor_->LoadTerrain(first), kNoErr);
    for (C3dHeightField* t : {editor_->workingTerrain, editor_->undoTerrain, editor_->scratchTerrain,
                              editor_->previewTerrain})
        EXPECT_EQ(t->pictureDepthCode, FourCC("8bit"));
    EXPECT_EQ(editor_->precisionBits, 8);
}

// The write-back goes to the loaded terrain, though it is not selected, and then along the
// selection table in its order. The table holds firstSelected, other, afterOther, and the walk
// ends at the object that is no terrain, so afterOther keeps its 300.
TEST_F(TerrainEditRunTest, WriteBackTakesTheClipRangeAndSelectedTerrainsUpToAnother)
{
    C3dHeightField* scene = SceneTerrain(16, 100);
    C3dHeightField* firstSelected = SceneTerrain(16, 200);
    C3dHeightField* afterOther = SceneTerrain(16, 300);
    auto* other = new CTestObject;
    ASSERT_EQ(document_->Database()->Add(other), kNoErr);
    // Marks the position, so that a write-back that copied the whole object instead of its cells
    // and clip range would be noticed.
    firstSelected->GetTransform().originMatrix.m[3][0] = 42.0;
    Select(firstSelected);
    Select(other);
    Select(afterOther);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    Edit(5000);

    // A limit at the very end of the range is moved outwards by 0.00001 when it goes to the scene:
    // 0.0 becomes -0.00001 and 1.0 becomes 1.00001. Limits such as 0.2 and 0.8 pass unchanged.
    struct Case {
        double low, high, sceneMin, sceneMax;
    } cases[] = {{0.0, 1.0, -0.00001, 1.00001}, {0.2, 0.8, 0.2, 0.8}};
    for (const Case& c : cases) {
        editor_->clipLow = c.low;
        editor_->clipHigh = c.high;
        // The clip range is held both by the editor and by the working terrain. Both get the same
        // values, so the test does not depend on which of them the write-back reads.
        editor_->workingTerrain->clipMin = c.low;
        editor_->workingTerrain->clipMax = c.high;
        ASSERT_EQ(editor_->ApplyToTerrain(editor_->workingTerrain), kNoErr);
        EXPECT_DOUBLE_EQ(scene->clipMin, c.sceneMin);
        EXPECT_DOUBLE_EQ(scene->clipMax, c.sceneMax);
        // The editor remembers the limits as they were written, after the widening, and not as the
        // user set them.
        EXPECT_DOUBLE_EQ(editor_->appliedClipLow, c.sceneMin);
        EXPECT_DOUBLE_EQ(editor_->appliedClipHigh, c.sceneMax);
    }
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 5000));
    EXPECT_EQ(TerrainCells(*firstSelected), FlatGrid(16, 5000));
    EXPECT_DOUBLE_EQ(firstSelected->GetTransform().originMatrix.m[3][0], 42.0); // keeps its place
    EXPECT_EQ(TerrainCells(*afterOther), FlatGrid(16, 300));
}

TEST_F(TerrainEditRunTest, OkPostsOneActionThatUndoesAndRedoes)
{
    C3dHeightField* scene = SceneTerrain(16, 1000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    ASSERT_EQ(editor_->BeginEditRun(), kNoErr);
    // The action exists from the start of the run, because it has to hold a copy of the cells from
    // before the first edit.
    ASSERT_NE(editor_->terrainAction, nullptr);
    Edit(9000);
    // A name that Close does not know is no error and ends nothing: the "ok" after it still finds
    // the run open and the edit waiting.
    EXPECT_EQ(editor_->Close("elsewhere"), kNoErr);
    EXPECT_EQ(editor_->Close("ok"), kStatusHandled);
    EXPECT_EQ(editor_->workingTerrain, nullptr);
    EXPECT_EQ(editor_->terrainAction, nullptr);
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 9000));

    // The editor has dropped its own pointer by now, so the action can only be reached through the
    // undo manager.
    auto* action = dynamic_cast<CTerrainAction*>(document_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    C3dHeightField* start = action->StartingCopy();
    EXPECT_EQ(TerrainCells(*start), FlatGrid(16, 1000));
    EXPECT_FALSE(InDocument(start));
    // Undo exchanges objects, not cells: the starting copy enters the database and the edited
    // terrain leaves it. Both pointers stay usable, but whoever holds one must expect that its
    // object may be outside the document.
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_TRUE(InDocument(start));
    EXPECT_FALSE(InDocument(scene));
    ASSERT_EQ(action->Redo(), kNoErr);
    EXPECT_TRUE(InDocument(scene));
    EXPECT_FALSE(InDocument(start));
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 9000));
}

TEST_F(TerrainEditRunTest, ClickAppliesAndCancelRestoresTheStart)
{
    C3dHeightField* scene = SceneTerrain(16, 1000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    // Without a starting copy (no material for it) the run does not start.
    C3dObject::sMaterialCreator = nullptr;
    EXPECT_EQ(editor_->BeginEditRun(), kErrFailedCreation);
    EXPECT_EQ(editor_->terrainAction, nullptr);
    // The creator is a static member shared with other tests, and BeginEditRun needs it for the
    // material of its copy. The failed call left no action behind, so the run can start without
    // loading again.
    C3dObject::sMaterialCreator = &NewTestMaterial;
    ASSERT_EQ(editor_->BeginEditRun(), kNoErr);
    Edit(4000);
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 1000)); // not yet in the scene
    // Writes the working terrain to the scene and leaves undoAvailable off, so from here the
    // single-step undo is no longer on offer and only cancelling the run leads back to the 1000 of
    // the start.
    ASSERT_EQ(editor_->ApplyPendingEdit(), kNoErr);        // the next click
    EXPECT_FALSE(editor_->undoAvailable);
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 4000));
    EXPECT_EQ(editor_->Close("cancel"), kStatusHandled);
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 1000));
    // A cancelled run leaves no entry in the undo manager. The scene terrain also stays the same
    // object in the database; its old cells are put back into it instead of the copy taking its
    // place.
    EXPECT_EQ(document_->UndoManager().LastAction(), nullptr);
    EXPECT_TRUE(InDocument(scene));
}

TEST_F(TerrainEditRunTest, ClosingRefreshesTheDocumentWindowAndRebuildsTheSelection)
{
    constexpr uint32_t kAll = CTerrainEditor::kRefreshObjectInfo | CTerrainEditor::kRefreshViews |
                              CTerrainEditor::kRefreshTimePalette;
    constexpr uint32_t kViewsAndTime = CTerrainEditor::kRefreshViews | CTerrainEditor::kRefreshTimePalette;
    // Flags joined in one value belong to one refresh call. OK gives two calls, of which the
    // second leaves out the object info, while cancel makes do with the one from its write-back.
    struct Case {
        const char* name;
        std::vector<uint32_t> refreshes; // the write-back's, then Close's own
        uint16_t sceneAfter;
    } cases[] = {{"ok", {kAll, kViewsAndTime}, 7000}, {"cancel", {kAll}, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C3dHeightField* scene = SceneTerrain(16, 1000);
        ClearSelection(document_->Selection());
        // Unlike the Select helper, this also sets the selected bit that the rebuild goes by, so
        // the terrain survives it.
        ASSERT_NE(SelectObject(document_->Selection(), scene, true), 0u);
        // A listed object whose selected bit is clear goes at the rebuild.
        auto* stale = new CTestObject;
        ASSERT_EQ(document_->Database()->Add(stale), kNoErr);
        Select(stale);
        ASSERT_EQ(document_->Modified(), kNoErr); // the document lists its new objects
        ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
        ASSERT_EQ(editor_->BeginEditRun(), kNoErr);
        Edit(7000);
        // Emptied right before Close, so that refreshes recorded while loading or starting the run
        // cannot mix with the expected ones.
        editor_->documentRefreshes.clear();
        EXPECT_EQ(editor_->Close(c.name), kStatusHandled);
        EXPECT_EQ(editor_->documentRefreshes, c.refreshes);
        EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, c.sceneAfter));
        C3dObjectTable& listed = document_->SelectionTable();
        // Two objects were listed before closing; one entry left, and that the terrain, shows that
        // the table was rebuilt and not merely cleared.
        ASSERT_EQ(listed.Used(), 1u);
        EXPECT_EQ(*listed[0], scene);
    }
}

TEST_F(TerrainEditRunTest, CancelPutsTheTimesOfTheRunBackAndRefreshesTheTimePalette)
{
    constexpr uint32_t kAll = CTerrainEditor::kRefreshObjectInfo | CTerrainEditor::kRefreshViews |
                              CTerrainEditor::kRefreshTimePalette;
    constexpr uint32_t kTime = CTerrainEditor::kRefreshTimePalette;
    constexpr uint32_t kInfo = CTerrainEditor::kRefreshObjectInfo;
    // The run starts from a duration of 10, a play range of 1 to 9 and a time of 2. A case moves
    // one of these at most, so its additional refreshes can be traced to that one change. The
    // first entry, kAll, comes from the write-back.
    struct Case {
        const char* what;
        double duration, playStart, playEnd, now;
        std::vector<uint32_t> refreshes;
    } cases[] = {
        {"nothing moved", 10.0, 1.0, 9.0, 2.0, {kAll}},
        {"longer animation", 12.0, 1.0, 9.0, 2.0, {kAll, kTime}},
        {"play range", 10.0, 0.5, 9.5, 2.0, {kAll, kTime}},
        {"current time", 10.0, 1.0, 9.0, 3.0, {kAll, kInfo, kTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w3dCAnimManager& clock = document_->Clock();
        // The clock belongs to the document and carries its values from case to case, so they are
        // set anew each time, the duration before the times that have to lie within it.
        clock.SetDuration(10.0);
        clock.SetPlayStartTime(1.0);
        clock.SetPlayEndTime(9.0);
        clock.SetAnimationTime(2.0);
        C3dHeightField* scene = SceneTerrain(16, 1000);
        ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
        ASSERT_EQ(editor_->BeginEditRun(), kNoErr);
        // Moved only after BeginEditRun, which notes the times that cancel returns to; set any
        // earlier, they would count as the starting values.
        clock.SetDuration(c.duration);
        clock.SetPlayStartTime(c.playStart);
        clock.SetPlayEndTime(c.playEnd);
        clock.SetAnimationTime(c.now);
        editor_->documentRefreshes.clear();
        EXPECT_EQ(editor_->Close("cancel"), kStatusHandled);
        EXPECT_DOUBLE_EQ(clock.Duration(), 10.0);
        EXPECT_DOUBLE_EQ(clock.PlayRangeStart(), 1.0);
        EXPECT_DOUBLE_EQ(clock.PlayRangeEnd(), 9.0);
        EXPECT_DOUBLE_EQ(clock.AnimationTime(), c.now); // the current time stays
        EXPECT_EQ(editor_->documentRefreshes, c.refreshes);
    }
    // OK keeps what the run did to the animation.
    C3dHeightField* scene = SceneTerrain(16, 1000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    ASSERT_EQ(editor_->BeginEditRun(), kNoErr);
    document_->Clock().SetDuration(15.0);
    EXPECT_EQ(editor_->Close("ok"), kStatusHandled);
    EXPECT_DOUBLE_EQ(document_->Clock().Duration(), 15.0);
}

TEST_F(TerrainEditRunTest, HeartbeatRedrawsAfterTenIdleTicksFromAReducedCopyWhileLive)
{
    // Larger than the reduced copy's side of 128, so the recorded side tells which of the two
    // terrains was drawn.
    C3dHeightField* scene = SceneTerrain(256, 1000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    // The idle time must exceed ten ticks: with 10 nothing is drawn, with 11 the redraw happens.
    struct Case {
        bool live;
        uint32_t idle;
        std::vector<int32_t> drawn;
    } cases[] = {{false, 10, {}}, {false, 11, {256}}, {true, 11, {128}}};
    for (const Case& c : cases) {
        editor_->drawnSides.clear();
        editor_->linkViews = c.live;
        // Starts the idle count at the current tick. The tick is then moved on by hand, so the
        // test does not have to wait.
        editor_->NoteEdit();
        editor_->tick += c.idle;
        ASSERT_EQ(editor_->Heartbeat(), kNoErr);
        EXPECT_EQ(editor_->drawnSides, c.drawn) << c.live << " " << c.idle;
        // A heartbeat that comes too early leaves the edit pending, so the redraw is delayed and
        // not lost; one that draws clears the mark.
        EXPECT_EQ(editor_->editPending, c.drawn.empty());
    }
    // The reduced copy follows the working terrain.
    EXPECT_EQ(TerrainCells(*editor_->previewTerrain), FlatGrid(128, 1000));
}

TEST_F(TerrainEditRunTest, UndoInAnimationGoesToTheEditTimeAndARedoComesBack)
{
    C3dHeightField* scene = SceneTerrain(16, 1000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    w3dCAnimManager& clock = document_->Clock();
    clock.SetDuration(10.0);
    // With animation mode on, an undo also moves the clock, to the time at which the snapshot was
    // taken.
    clock.SetAnimationMode(true);
    ASSERT_EQ(document_->SetTime(1.0, false), kNoErr);
    Edit(4000); // made at 1 s
    // The clock moves on without another edit, so the undo has a way to go: 3 s back to 1 s, and
    // the redo from 1 s to 3 s.
    ASSERT_EQ(document_->SetTime(3.0, false), kNoErr);
    ASSERT_EQ(editor_->UndoLastEdit(), kNoErr);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 1.0);
    EXPECT_EQ(TerrainCells(*editor_->workingTerrain), FlatGrid(16, 1000));
    EXPECT_EQ(TerrainCells(*scene), FlatGrid(16, 1000)) << "in animation the scene waits for the key";
    // The same call serves as undo and redo. Working cells go 4000, 1000, 4000 and the time goes
    // 3, 1, 3, so a third call would undo again.
    ASSERT_EQ(editor_->UndoLastEdit(), kNoErr); // the redo returns to where the undo started
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 3.0);
    EXPECT_EQ(TerrainCells(*editor_->workingTerrain), FlatGrid(16, 4000));
    clock.SetAnimationMode(false);
}

TEST_F(TerrainEditRunTest, LoadPreparesThePreviewSceneAndTimeStripAndTheHeartbeatStepsTheRender)
{
    C3dHeightField* scene = SceneTerrain(64, 1000);
    // Not chosen: nothing is prepared, the quick preview draws.
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    EXPECT_TRUE(editor_->preparedSizes.empty());
    EXPECT_EQ(editor_->previewObject.ObjectTable().Used(), 2u) << "the preview scene: its ground and the terrain";
    EXPECT_EQ(editor_->previewObject.Previewed(), editor_->workingTerrain);

    editor_->fullPreviewActive = true;
    editor_->previewSizeChoice3D = 2;
    // A failed preparation makes the load itself fail with a code of its own. The load that
    // follows shows that the editor can recover from this without being reset.
    editor_->prepareSucceeds = false;
    EXPECT_EQ(editor_->LoadTerrain(scene), CTerrainEditor::kErrFullPreview);
    editor_->prepareSucceeds = true;
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    // The failed attempt is recorded as well, which makes two entries here and three after the
    // redraw below.
    ASSERT_EQ(editor_->preparedSizes.size(), 2u);
    // Size choice 2 gives 384 x 256; the rendering test further down uses choice 0 for 256 x 192.
    EXPECT_EQ(editor_->preparedSizes.back(), C2iVector(384, 256));
    EXPECT_EQ(editor_->previewObject.RaytracePreview().renderPending, 1);
    // Still two after three loads: a new load replaces the terrain in the preview scene and does
    // not add another beside it.
    EXPECT_EQ(editor_->previewObject.ObjectTable().Used(), 2u);

    // Drawing restarts the render instead of the quick preview; linked views draw it at once.
    editor_->drawnSides.clear();
    editor_->linkViews = true;
    EXPECT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, false), kNoErr);
    EXPECT_EQ(editor_->preparedSizes.size(), 3u);
    EXPECT_EQ(editor_->scenesDrawn, 1);
    EXPECT_TRUE(editor_->drawnSides.empty());

    // Every heartbeat steps it by 5, with or without an edit pending; the pending edit stays.
    editor_->linkViews = false;
    // Scripts the row that a render step reports; the heartbeat is expected to pass it on to
    // fullPreviewRow.
    editor_->stepRow = 40;
    editor_->NoteEdit();
    // Eleven idle ticks would be enough for a quick redraw. With the full preview on, the render
    // step takes its place, so no side is recorded and the edit stays pending.
    editor_->tick += 11;
    ASSERT_EQ(editor_->Heartbeat(), kNoErr);
    ASSERT_EQ(editor_->Heartbeat(), kNoErr);
    EXPECT_EQ(editor_->steps, (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(editor_->fullPreviewRow, 40);
    EXPECT_TRUE(editor_->editPending);
    EXPECT_TRUE(editor_->drawnSides.empty());

    // The time strip shows channels 7 to 11 of the working terrain.
    ASSERT_EQ(editor_->timeControls.EntryCount(), 1u);
    EXPECT_EQ(editor_->timeControls.Entry(0).entity, editor_->workingTerrain);
    EXPECT_EQ(editor_->timeControls.Entry(0).first, 7);
    EXPECT_EQ(editor_->timeControls.Entry(0).second, 11);

    // Closing leaves the preview scene and the time strip empty.
    EXPECT_EQ(editor_->Close("cancel"), kStatusHandled);
    EXPECT_EQ(editor_->previewObject.ObjectTable().Used(), 1u) << "only the ground";
    EXPECT_EQ(editor_->previewObject.Previewed(), nullptr);
    EXPECT_EQ(editor_->timeControls.EntryCount(), 0u);
}

TEST_F(TerrainEditRunTest, SettingsComeBackOnlyFromVersionOne)
{
    editor_->brush.size = 0.25f;
    editor_->brush.levelFraction = 0.5;
    editor_->currentTab = 2;
    editor_->linkViews = true;
    editor_->plainBackground = true;
    editor_->precisionCode = FourCC("8bit");
    uint8_t block[CTerrainEditor::kSettingsSize];
    editor_->StoreSettings(block);

    CScriptedTerrainEditor other;
    EXPECT_FALSE(other.RestoreSettings(block, sizeof block - 1));
    // The first byte of the block holds the version. A refused block must leave the editor as it
    // was, which the untouched tab 0 shows.
    block[0] = 2;
    EXPECT_FALSE(other.RestoreSettings(block, sizeof block));
    EXPECT_EQ(other.currentTab, 0);
    block[0] = 1;
    ASSERT_TRUE(other.RestoreSettings(block, sizeof block));
    EXPECT_FLOAT_EQ(other.brush.size, 0.25f);
    // The test sets only the fraction, so the level is worked out from it: half of 65535 is
    // 32767.5, cut down to 32767.
    EXPECT_EQ(other.brush.level, 32767);
    EXPECT_EQ(other.currentTab, 2);
    EXPECT_TRUE(other.linkViews);
    EXPECT_FALSE(other.autoUpdate);
    EXPECT_TRUE(other.plainBackground);
    EXPECT_EQ(other.precisionBits, 8);
}

// The kept settings come from a preference file anyone can edit: stored floats that are huge,
// infinite or not numbers leave the brush within its controls' ranges and its level an
// elevation.
TEST_F(TerrainEditRunTest, HostileKeptBrushFloatsStayWithinTheControlsRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float hostile : {1e30f, -1e30f, nan, inf, -inf}) {
        SCOPED_TRACE(hostile);
        uint8_t block[CTerrainEditor::kSettingsSize];
        // Stored afresh for each value, so everything but the floats is valid; otherwise the size
        // or version check could refuse the block before the floats are read.
        editor_->StoreSettings(block);
        // Offsets of four floats within the block, four bytes apart. They repeat the layout used
        // by StoreSettings and have to be changed along with it.
        for (uint32_t at : {16u, 20u, 24u, 28u})
            std::memcpy(block + at, &hostile, 4);
        CScriptedTerrainEditor other;
        ASSERT_TRUE(other.RestoreSettings(block, sizeof block));
        const CTerrainBrush& b = other.brush;
        // Written as conditions that must hold, because a comparison with NaN is false: a NaN left
        // in the brush fails the check, where a test for being outside the range would let it
        // through.
        EXPECT_TRUE(b.size >= 0.01f && b.size <= 1.0f) << b.size;
        EXPECT_TRUE(b.hardness >= 0.0 && b.hardness <= 10.0) << b.hardness;
        EXPECT_TRUE(b.flow >= 0.0 && b.flow <= 1.0) << b.flow;
        EXPECT_TRUE(b.levelFraction >= 0.0 && b.levelFraction <= 1.0) << b.levelFraction;
        EXPECT_TRUE(b.level >= 0 && b.level <= 65535) << b.level;
        // Even an extreme size has to give a usable radius: at least one cell, and at most 256,
        // half of the side asked for.
        EXPECT_GE(other.brush.RadiusFor(512), 1);
        EXPECT_LE(other.brush.RadiusFor(512), 256);
    }
}

TEST_F(TerrainEditRunTest, TheRenderedPreviewTracesTheTerrainIntoThePreviewPictureAndARestartRedoesIt)
{
    // Declared first, so that it covers both renders and restores the shaders even if an assertion
    // ends the test early.
    CRunHitShading shading;
    gRunHitColour = 0x00FF00;
    // Makes the heartbeat's steps trace actual rows, where the earlier test only scripts the
    // reported row.
    editor_->realRender = true;
    ASSERT_EQ(editor_->Set3dPreviewSize(0, false), kNoErr); // 256 x 192
    // The same pointer is read after both renders, so the restart has to draw into this picture
    // and not into a new one.
    CImage* picture = editor_->Preview3DImage();
    ASSERT_NE(picture, nullptr);
    editor_->fullPreviewActive = true;
    C3dHeightField* scene = SceneTerrain(16, 30000);
    ASSERT_EQ(editor_->LoadTerrain(scene), kNoErr);
    ASSERT_NE(editor_->previewObject.Image(), nullptr);
    EXPECT_NE(editor_->previewObject.Image(), picture) << "the scene renders into its own picture";
    // The aim needs the terrain that the load has just put in place, and it has to be set before
    // DrawPreview starts the render.
    LookAtPreviewedTerrain();
    ASSERT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, false), kNoErr);
    EXPECT_EQ(editor_->previewObject.FramedWidth(), 256);
    EXPECT_EQ(editor_->previewObject.FramedHeight(), 192);

    // Heartbeats advance it by slices until every row is done.
    const auto renderAll = [&] {
        for (int i = 0; i < 400 && editor_->fullPreviewRow < 192; ++i)
            ASSERT_EQ(editor_->Heartbeat(), kNoErr);
        ASSERT_EQ(editor_->fullPreviewRow, 192);
    };
    renderAll();
    EXPECT_GE(editor_->steps.size(), 1u);
    EXPECT_EQ(editor_->steps.front(), 5);
    EXPECT_EQ(editor_->previewObject.RaytracePreview().renderPending, 0);
    std::map<uint32_t, int32_t> colours = PictureColours(*picture);
    // A twentieth of the 49152 pixels, that is more than 2457, is enough to show the terrain
    // without fixing the exact view.
    EXPECT_GT(colours[0x00FF00], 256 * 192 / 20) << "the terrain is in view";
    EXPECT_GT(colours[kRunMissColour], 0) << "and so is what lies beyond it";
    // Hits and misses add up to the whole picture, so no pixel was left out and none has a third
    // colour.
    EXPECT_EQ(colours[0x00FF00] + colours[kRunMissColour], 256 * 192);
    const size_t stepsToFinish = editor_->steps.size();
    ASSERT_EQ(editor_->Heartbeat(), kNoErr);
    EXPECT_EQ(editor_->fullPreviewRow, 192) << "a finished picture stays finished";

    // Drawing again restarts it from the top; the new picture replaces every pixel.
    gRunHitColour = 0xFF0000;
    ASSERT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, false), kNoErr);
    EXPECT_EQ(editor_->fullPreviewRow, 0);
    EXPECT_EQ(editor_->previewObject.RaytracePreview().renderPending, 1);
    renderAll();
    // The list runs on over both renders, so a larger size proves that rows were traced again and
    // the old picture was not simply kept.
    EXPECT_GT(editor_->steps.size(), stepsToFinish);
    colours = PictureColours(*picture);
    // Not one green pixel may remain: a restart that skipped rows would leave some from the first
    // render.
    EXPECT_EQ(colours.count(0x00FF00), 0u);
    EXPECT_GT(colours[0xFF0000], 256 * 192 / 20);
}
