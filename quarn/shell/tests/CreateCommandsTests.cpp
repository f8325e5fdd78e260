/*
 * Runs the commands that create, convert and launch against a fake host, then checks what they
 * left in its databases and what they asked of it. A new object comes from the command's callback,
 * enters the host's database through CreateObject, and is then fitted, turned and placed by
 * further host calls. The fake keeps the last size, rotation and position it was given and logs
 * many of its calls in order, so tests can compare both values and sequence. Conversions build
 * their result in a second database that the test supplies. The creators, the palette lookup and
 * the path helpers are also tested directly, without going through a host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"

namespace {

// A window stand-in: objects go into its database; fitting scales the main matrix by size /
// extent, placing sets its translation; every call is recorded.
class CFakeCreateHost : public CCreateCommandHost {
public:
    C3dBaseSys db;
    // Kept apart from db so that a test can tell where a converted object went. It stays null
    // until a test supplies a database; the conversions that are skipped run without one.
    C3dBaseSys* convertDb = nullptr;
    std::vector<std::string> calls;
    C3dVector fitSize, rotation, placedAt;
    // -1 means that no name has been asked for yet.
    int32_t nameTemplate = -1;
    bool inView = false;
    bool control = false;
    // The result ConvertObjectInto hands back; a nonzero value makes a conversion fail after its
    // new object has been made.
    int32_t convertCode = 0;
    uint32_t installations = 0;
    int32_t chooseCode = 0;
    bool startWorks = true;
    int starts = 0;
    std::string error;
    // The result of the launch tried from inside StartPosewright. It stays -1 as long as nothing
    // has been started.
    int32_t nestedLaunch = -1;

    C3dBaseSys* Database() override { return &db; }
    // The call is logged before the callback runs, so a failed creation still shows up in calls.
    // The insertion's code is passed on unchanged, and a successful insertion makes db the
    // object's owner.
    int32_t CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t materialMode) override
    {
        calls.push_back("create " + std::to_string(materialMode));
        out = callback();
        if (!out)
            return kErrOutOfMemory;
        return AddToBaseSystem(&db, out);
    }
    int32_t NameNewObject(int32_t index, C3dObject*) override
    {
        nameTemplate = index;
        return 0;
    }
    // When this returns false the point is left untouched, and the command falls back on its own
    // default position. The torus test sees both outcomes: height 6 from here, height 1 from the
    // command.
    bool GetNewObjectPosition(C3dVector& point) override
    {
        if (inView)
            point = C3dVector(5, 6, 7);
        return inView;
    }
    int32_t ObjectCreated(C3dObject*) override
    {
        calls.push_back("created");
        return kStatusHandled;
    }
    int32_t MarkModified(int32_t reason) override
    {
        calls.push_back("modified " + std::to_string(reason));
        return 0;
    }
    bool ControlKeyDown() override { return control; }
    void SetBusyPointer(bool on) override { calls.push_back(on ? "busy" : "idle"); }
    C3dAnimBase* CurrentMaterial() override { return nullptr; }
    bool DefaultMaterialPreference() override { return true; }
    int32_t MakeRandomPresetMaterial(C3dAnimBase*& out, int32_t entry) override
    {
        calls.push_back("preset " + std::to_string(entry));
        out = CreateMaterial();
        return out ? 0 : kErrOutOfMemory;
    }
    bool AnimationMode() override { return false; }
    void ExtendDurationToCurrent() override {}
    // The sun is logged but no object is made, so a database count taken afterwards covers just
    // what the command itself inserted.
    int32_t CreateDefaultSun() override
    {
        calls.push_back("sun");
        return 0;
    }
    // The scale is the wanted size divided by the local extent, written over a fresh identity so
    // that an earlier fit does not add to it. A torus 8 wide fitted to 2 gets 2 / 8 = 0.25. The
    // object's vertices and local bounds stay as they are.
    void FitObjectToBox(const C3dVector& size, C3dObject* object) override
    {
        fitSize = size;
        const SBoundingBox& b = object->LocalBounds();
        // A side without extent keeps scale 1. Without this test, a flat object fitted to height 0
        // would compute 0 / 0 and put a NaN into the matrix.
        const auto scale = [](double s, double e) { return e > 1e-10 ? s / e : 1.0; };
        C34Matrix& m = object->GetTransform().mainMatrix;
        m.SetIdentity(true);
        m.ScaleColumns(scale(size.x, b.max.x - b.min.x), scale(size.y, b.max.y - b.min.y),
                       scale(size.z, b.max.z - b.min.z));
    }
    // The rotation is recorded but not applied to the object. Tests can therefore read the plain
    // scale from the matrix diagonal even for an object whose command asks for a quarter turn.
    void ReapplyPlacement(const C3dVector& r, C3dObject*) override { rotation = r; }
    // The translation is the fourth row of the matrix; the scale in the upper three rows is left
    // alone. The two expectations hold for all commands that place an object through this fake.
    int32_t PlaceAtWorldPosition(C3dObject* object, const C3dVector& p, bool keepOrigin, bool shiftKeys) override
    {
        EXPECT_FALSE(keepOrigin);
        EXPECT_FALSE(shiftKeys);
        placedAt = p;
        object->GetTransform().mainMatrix.m[3][0] = p.x;
        object->GetTransform().mainMatrix.m[3][1] = p.y;
        object->GetTransform().mainMatrix.m[3][2] = p.z;
        return 0;
    }
    C3dBaseSys* ConvertDatabase() override { return convertDb; }
    int32_t ConvertObjectInto(C3dObject*, C3dObject*) override
    {
        calls.push_back("convert");
        return convertCode;
    }
    void AdjustConvertedLightMaterial(C3dObject*, C3dObject*) override {}
    void CopyPlacementForConversion(C3dObject*, C3dObject*) override { calls.push_back("placement"); }
    int32_t ReplaceConvertedObject(C3dObject*, C3dObject*) override
    {
        calls.push_back("replace");
        return 0;
    }
    uint32_t PosewrightInstallations() override { return installations; }
    // The mode is filled in even when chooseCode reports a cancelled choice, so the launcher has
    // to go by the returned code and not by the mode.
    int32_t ChoosePosewright(int32_t& mode) override
    {
        mode = 2;
        return chooseCode;
    }
    bool StartPosewright(int32_t mode, bool restart) override
    {
        ++starts;
        calls.push_back("start " + std::to_string(mode) + (restart ? " again" : ""));
        // This re-enters the launcher while its first call is still running. The inner call must
        // return before it reaches StartPosewright again; otherwise the two would call each other
        // without end and starts would climb past 1.
        nestedLaunch = LaunchPosewright(*this, restart);
        return startWorks;
    }
    void ShowError(const char* text) override { error = text; }

    // Compares whole entries, so arguments count: "start 2" does not match a logged "start 2
    // again".
    bool Called(const std::string& what) const
    {
        for (const std::string& c : calls)
            if (c == what)
                return true;
        return false;
    }
};

class CreateCommands : public PooledTest {};

TEST_F(CreateCommands, CreatorsCheckTheirObjectAndLeaveNothingBehindOnFailure)
{
    C3dObject* made = nullptr;
    // Without a database the object gets no owner, so the caller has to delete it.
    ASSERT_EQ(CreateTriangleMesh(made, nullptr), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsValid());
    EXPECT_EQ(made->Owner(), nullptr);
    delete made;

    C3dBaseSys db;
    int (*const routines[])(C3dObject*&, C3dBaseSys*) = {&CreateCylinder, &CreateTorus, &CreatePlane, &CreateGroup,
                                                         &CreateTriangleMesh, &CreatePlaneWithMaterial};
    // A database that cannot grow refuses the object: the insertion's code, out null, and the
    // object gone (the leak check sees it).
    C3dBaseSys full(0, 0);
    for (auto routine : routines) {
        C3dObject* o = nullptr;
        ASSERT_EQ(routine(o, &db), 0);
        EXPECT_EQ(o->Owner(), &db);
        // Starts out as a non-null pointer that is not an object and is never dereferenced.
        // Finding null afterwards proves that the routine itself cleared the output on failure.
        C3dObject* refused = reinterpret_cast<C3dObject*>(&db);
        EXPECT_EQ(routine(refused, &full), kErrExpansion);
        EXPECT_EQ(refused, nullptr);
    }
    EXPECT_EQ(full.Count(), 0u);
    C3dObject* plane = nullptr;
    ASSERT_EQ(CreatePlaneWithMaterial(plane, &db), 0);
    EXPECT_NE(plane->Material(), nullptr);

    // The bare callbacks insert nothing: what they return has no owner yet and belongs to the
    // caller until it is added to a database.
    for (C3dObject* (*callback)() : {&NewGroup, &NewTorus, &NewTriangleMesh, &NewTriangleMeshInstance}) {
        C3dObject* o = callback();
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->IsValid());
        EXPECT_EQ(o->Owner(), nullptr);
        delete o;
    }
    std::unique_ptr<C3dObject> instance(NewTriangleMeshInstance());
    EXPECT_EQ(instance->TypeCode(), FourCC("tmin"));
}

TEST_F(CreateCommands, TheTorusIsFittedTurnedBakedAndPlaced)
{
    for (bool inView : {false, true}) {
        CFakeCreateHost host;
        host.inView = inView;
        EXPECT_EQ(CreateTorusCommand(host), kStatusHandled);
        ASSERT_EQ(host.db.Used(), 1u);
        C3dBase* entity = host.db.Entity(0);
        auto* torus = dynamic_cast<C3dTorus*>(entity);
        ASSERT_NE(torus, nullptr);
        EXPECT_EQ(torus->TubeRadius(), 1.0);
        // Ring and tube give the local extents: 2 * (3 + 1) = 8 across and 2 * 1 = 2 thick.
        // Fitting these to 2 and 0.5 yields the factor 0.25 on both axes.
        EXPECT_EQ(torus->RingRadius(), 3.0);
        EXPECT_EQ(host.fitSize.y, 0.5);
        EXPECT_EQ(host.fitSize.x, 2.0);
        // A quarter turn in radians, compared exactly. The literal is rounded to twelve decimals,
        // so a command that used a fuller value of pi / 2 would fail here.
        EXPECT_EQ(host.rotation.x, -1.570796326795);
        EXPECT_EQ(host.rotation.y, 0.0);
        EXPECT_EQ(host.nameTemplate, 8);
        EXPECT_TRUE(host.Called("create 1"));
        // The busy pointer has to enclose the whole command: the first logged call turns it on and
        // the last turns it off.
        EXPECT_EQ(host.calls.front(), "busy");
        EXPECT_EQ(host.calls.back(), "idle");
        // The size lives in the origin matrix: x from 8 to 2, y from 2 to 0.5.
        const C34Matrix& o = torus->GetTransform().originMatrix;
        EXPECT_DOUBLE_EQ(o.m[0][0], 0.25);
        EXPECT_DOUBLE_EQ(o.m[1][1], 0.25);
        // The default height is half the ring's width of 2, which stands the turned torus on the
        // ground. A position in view replaces it.
        EXPECT_EQ(host.placedAt.y, inView ? 6.0 : 1.0);
        // Works on a copy, so clearing the translation does not move the torus. What remains must
        // be the identity, since the fitted scale has moved to the origin matrix and must not be
        // applied twice.
        C34Matrix main = torus->GetTransform().mainMatrix;
        main.m[3][0] = main.m[3][1] = main.m[3][2] = 0.0;  // the placement sets only the position
        EXPECT_EQ(main, C34Matrix::Identity());
        EXPECT_TRUE(torus->Flags() & C3dObject::kFrameBoundsStale);
        EXPECT_EQ(torus->GetFamily(), 0);
    }
}

TEST_F(CreateCommands, AStoneIsDoubledAndRestsOnTheGround)
{
    for (bool control : {false, true}) {
        CFakeCreateHost host;
        host.control = control;
        EXPECT_EQ(CreateStoneCommand(host), kStatusHandled);
        ASSERT_EQ(host.db.Used(), 1u);
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(host.db.Entity(0));
        ASSERT_NE(mesh, nullptr);
        const SBoundingBox& b = mesh->LocalBounds();
        // The local bounds are read after the command and still give half the fitted size, so the
        // doubling went through the transform and not into the vertices.
        EXPECT_DOUBLE_EQ(host.fitSize.x, 2 * (b.max.x - b.min.x));
        EXPECT_DOUBLE_EQ(host.fitSize.y, 2 * (b.max.y - b.min.y));
        // Origin at -2 min.y: the doubled stone's lowest point lies at height 0.
        EXPECT_DOUBLE_EQ(host.placedAt.y, -2.0 * b.min.y);
        const double lowest = host.placedAt.y + 2.0 * b.min.y;
        EXPECT_NEAR(lowest, 0.0, 1e-12);
        EXPECT_EQ(mesh->GetFamily(), 20);
        EXPECT_EQ(host.nameTemplate, 4);
        EXPECT_TRUE(C3dObject::TestAttributeFlag(mesh, C3dObject::kStone));
        EXPECT_TRUE(mesh->IsClosed());
        EXPECT_NE(mesh->Material(), nullptr);
        // Holding Control skips the preset, yet the stone has a material either way.
        EXPECT_EQ(host.Called("preset 44"), !control);
        // The vertex storage must end up without spare capacity.
        EXPECT_EQ(mesh->vertices.capacity(), mesh->vertices.size());
    }
}

TEST_F(CreateCommands, TheDefaultGroundIsASixteenUnitPlaneWithTheSun)
{
    for (bool modified : {false, true}) {
        // The sun is asked for in both rounds; the flag decides just whether the document is
        // marked modified, with reason 1.
        CFakeCreateHost host;
        EXPECT_EQ(AddDefaultGround(host, modified), 0);
        ASSERT_EQ(host.db.Used(), 1u);
        C3dObject* plane = static_cast<C3dObject*>(host.db.Entity(0));
        EXPECT_EQ(plane->TypeCode(), FourCC("plne"));
        EXPECT_NE(plane->Material(), nullptr);
        EXPECT_EQ(host.fitSize.x, 16.0);
        EXPECT_EQ(host.fitSize.y, 0.0);
        EXPECT_EQ(host.nameTemplate, 2);
        EXPECT_TRUE(host.Called("sun"));
        EXPECT_EQ(host.Called("modified 1"), modified);
    }
}

TEST_F(CreateCommands, ConvertingToAStoneSkipsMeshesAndGroupsAndCleansUpAFailure)
{
    CFakeCreateHost host;
    C3dTriangleMesh mesh;
    C3dGroup group;
    for (C3dObject* old : {static_cast<C3dObject*>(&mesh), static_cast<C3dObject*>(&group)}) {
        C3dObject* made = nullptr;
        // A skipped object reports success with a null result, so a caller must look at the output
        // pointer as well as the code. Nothing is logged either, which means the check comes
        // before any preset or pointer change.
        EXPECT_EQ(ConvertToStone(host, old, made), 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(host.db.Used(), 0u);
    }
    C3dCube cube;
    C3dBaseSys convertDb;
    host.convertDb = &convertDb;
    // An arbitrary nonzero code: the converter has to return it unchanged, clear its output and
    // take the new object back out of the conversion database.
    host.convertCode = 7;
    C3dObject* made = nullptr;
    EXPECT_EQ(ConvertToStone(host, &cube, made), 7);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(convertDb.Used(), 0u);  // the half-made stone is gone

    // The same cube can be converted again because the failed attempt left it alone. The fake's
    // replacement step just logs, so the cube on the stack also survives the successful run.
    host.convertCode = 0;
    ASSERT_EQ(ConvertToStone(host, &cube, made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), &convertDb);
    EXPECT_EQ(made->GetFamily(), 20);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(made, C3dObject::kStone | C3dTriangleMesh::kSolid));
    EXPECT_TRUE(host.Called("placement"));
    EXPECT_TRUE(host.Called("replace"));
}

// The edit palette's "convert to tree": trees and groups stay; another object becomes a tree
// grown with preset wood and leaves, standing on its origin at twice its grown size, in the
// palette's database; a failed conversion leaves nothing behind.
TEST_F(CreateCommands, ConvertingToATreeGrowsOneAtTwiceItsSizeAndLeavesTreesAndGroupsAlone)
{
    CFakeCreateHost host;
    C3dTree tree;
    C3dGroup group;
    for (C3dObject* old : {static_cast<C3dObject*>(&tree), static_cast<C3dObject*>(&group)}) {
        C3dObject* made = nullptr;
        EXPECT_EQ(ConvertToTree(host, old, made), 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(host.calls.empty());
    }
    EXPECT_EQ(FindObjectConverter("convert to tree", false), &ConvertToTree);

    C3dCube cube;
    C3dBaseSys convertDb;
    host.convertDb = &convertDb;
    host.convertCode = 7;
    C3dObject* made = nullptr;
    EXPECT_EQ(ConvertToTree(host, &cube, made), 7);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(convertDb.Used(), 0u) << "the half-made tree is gone";

    host.convertCode = 0;
    // The failed attempt logged its own presets and conversion. They must go, because the order
    // checks below look for the first occurrence of each call.
    host.calls.clear();
    ASSERT_EQ(ConvertToTree(host, &cube, made), 0);
    auto* grown = dynamic_cast<C3dTree*>(made);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(made->Owner(), &convertDb);
    ASSERT_NE(grown->TreeData(), nullptr);
    EXPECT_GT(grown->TreeData()->leafCount, 0);
    EXPECT_NE(grown->Material(), nullptr);
    EXPECT_NE(grown->LeafMaterial(), nullptr);
    // Gives a call's position in the log. A call that was not logged gets the log's size and so
    // counts as later than all the others.
    const auto at = [&](const char* call) {
        return std::find(host.calls.begin(), host.calls.end(), call) - host.calls.begin();
    };
    EXPECT_LT(at("preset 53"), at("preset 51")) << "wood first, then leaves";
    EXPECT_LT(at("preset 51"), at("convert"));
    EXPECT_TRUE(host.Called("replace"));
    // A grown tree with min.y = -0.5, say, is placed at -2 * -0.5 = 1, so its doubled lowest
    // point, at -1, comes to height 0.
    const SBoundingBox b = grown->TreeData()->bounds;
    EXPECT_DOUBLE_EQ(host.placedAt.y, -2.0 * b.min.y);
    EXPECT_DOUBLE_EQ(host.fitSize.x, 2.0 * (b.max.x - b.min.x));
    EXPECT_DOUBLE_EQ(host.fitSize.y, 2.0 * (b.max.y - b.min.y));
    EXPECT_EQ(host.rotation.x, 0.0);
    // Its size is baked into the origin transform; the main transform is the identity again.
    EXPECT_EQ(grown->GetTransform().mainMatrix.m[3][1], 0.0);
    // The placement's translation has landed in the origin matrix too, so the tree is baked after
    // it is placed. Baking first would leave this height in the main matrix.
    EXPECT_DOUBLE_EQ(grown->GetTransform().originMatrix.m[3][1], -2.0 * b.min.y);
}

// The edit palette's "convert to metaball": groups and metaballs stay; another object becomes a
// positive blob fitted to 2 x 2 x 2 in the palette's database; a failed conversion leaves none.
TEST_F(CreateCommands, ConvertingToAMetaballMakesAPositiveBlobOfTwoUnitsAndLeavesBlobsAndGroupsAlone)
{
    // Fetches the converter by its palette name, so the test covers the lookup as well as the
    // conversion.
    const CObjectConverter convert = FindObjectConverter("convert to metaball", false);
    ASSERT_NE(convert, nullptr);
    CFakeCreateHost host;
    C3dBlob blob;
    C3dGroup group;
    for (C3dObject* old : {static_cast<C3dObject*>(&blob), static_cast<C3dObject*>(&group)}) {
        C3dObject* made = nullptr;
        EXPECT_EQ(convert(host, old, made), 0);
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(host.calls.empty());
    }
    C3dCube cube;
    C3dBaseSys convertDb;
    host.convertDb = &convertDb;
    host.convertCode = 7;
    C3dObject* made = nullptr;
    EXPECT_EQ(convert(host, &cube, made), 7);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(convertDb.Used(), 0u) << "the half-made blob is gone";
    host.convertCode = 0;
    ASSERT_EQ(convert(host, &cube, made), 0);
    auto* made_blob = dynamic_cast<C3dBlob*>(made);
    ASSERT_NE(made_blob, nullptr);
    EXPECT_EQ(made->Owner(), &convertDb);
    EXPECT_FALSE(made_blob->IsNegative());
    EXPECT_TRUE(C3dObject::TestAttributeFlag(made, C3dBlob::kPositiveFlag));
    EXPECT_EQ(host.fitSize, C3dVector(2, 2, 2));
    EXPECT_TRUE(host.Called("replace"));
}

TEST_F(CreateCommands, LaunchingTheFigureProgramIsHandledAndNotRepeatedWhileItRuns)
{
    CFakeCreateHost host;
    // Having no installation still counts as handled: the command does not fail, it just starts
    // nothing.
    EXPECT_EQ(LaunchPosewright(host, true), kStatusHandled);
    EXPECT_EQ(host.starts, 0);  // not installed: nothing started

    host.installations = 1;
    // A start that fails is reported through ShowError and not through the return code.
    host.startWorks = false;
    EXPECT_EQ(LaunchPosewright(host, false), kStatusHandled);
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(host.Called("start 1"));
    EXPECT_EQ(host.nestedLaunch, 0);  // a second command during the launch is ignored
    EXPECT_EQ(host.error, "Error launching Posewright!");

    // With one installation the mode was 1 and came from the launcher; here it is the 2 that
    // ChoosePosewright fills in. That this launch starts at all shows that the failed one before
    // it did not leave the launcher blocked.
    host.installations = 3;
    host.startWorks = true;
    EXPECT_EQ(LaunchPosewright(host, true), kStatusHandled);
    EXPECT_TRUE(host.Called("start 2 again"));
    host.chooseCode = kStatusCancelled;
    EXPECT_EQ(LaunchPosewright(host, true), kStatusCancelled);
    // Still 2: the cancelled choice returned before anything was started.
    EXPECT_EQ(host.starts, 2);
    // A cancelled choice ends the launch: the next one runs.
    host.chooseCode = 0;
    EXPECT_EQ(LaunchPosewright(host, true), kStatusHandled);
    EXPECT_EQ(host.starts, 3);
}

} // namespace

namespace {

TEST_F(CreateCommands, PaletteElementsAndKeysSelectTheirForms)
{
    // The keys are looked up as a combination: a cylinder gives one form with Control and another
    // with Control and Shift. A combination without a form of its own falls back on the element,
    // as "2d Vdisk" does with both keys. Terrain is not found here because it has its own command.
    struct SCase {
        const char* element;
        bool control, shift;
        const char* form;  // null: no plain command
    } const cases[] = {
        {"sphere", false, false, "sphere"},          {"sphere", true, false, "squashed sphere"},
        {"sphere", false, true, "ellipsoid"},        {"cube", true, false, "brickoid"},
        {"cube", false, true, "stretched cube"},     {"pyramid", true, false, "squashed pyramid"},
        {"cone", false, true, "stretched cone"},     {"cylinder", true, true, "tuboid"},
        {"cylinder", true, false, "squashed cylinder"}, {"2d Vdisk", true, false, "2d Hdisk"},
        {"2d Vdisk", true, true, "2d Vdisk"},        {"2d Hdisk", true, false, "2d Hdisk"},
        {"metaball", true, true, "metaball"},        {"terrain", false, false, nullptr},
        {"nonsense", false, false, nullptr},
    };
    for (const SCase& c : cases) {
        const SCreatePaletteEntry* e = FindCreatePaletteEntry(c.element, c.control, c.shift);
        if (!c.form) {
            EXPECT_EQ(e, nullptr) << c.element;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.element;
        EXPECT_STREQ(e->name, c.form) << c.element << " " << c.control << c.shift;
    }
}

TEST_F(CreateCommands, APaletteCommandFitsTurnsBakesAndPlacesItsObject)
{
    // Sizes apply before the turn, heights after it. The cone, 1 x 4 x 1, is tipped about x, so
    // its length lies level and it is 1 high, resting at 1 / 2 = 0.5. The cylinder, 0.5 thick, is
    // tipped about z and rests at 0.25. The metaball is not turned and sits at 2 / 2 = 1.
    struct SCase {
        const char* element;
        bool control, shift;
        uint32_t type;
        C3dVector size, rotation, position;
        int32_t nameTemplate;
    } const cases[] = {
        {"cone", true, false, FourCC("cone"), {1, 4, 1}, {-1.570796326795, 0, 0}, {0, 0.5, 0}, 7},
        {"cylinder", true, true, FourCC("cylr"), {0.5, 4, 0.5}, {0, 0, 1.570796326795}, {0, 0.25, 0}, 12},
        {"metaball", false, false, FourCC("blob"), {2, 2, 2}, {0, 0, 0}, {0, 1, 0}, 21},
    };
    for (const SCase& c : cases) {
        CFakeCreateHost host;
        const SCreatePaletteEntry* e = FindCreatePaletteEntry(c.element, c.control, c.shift);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(RunCreatePaletteCommand(host, *e), kStatusHandled);
        ASSERT_EQ(host.db.Count(), 1u);
        auto* object = static_cast<C3dObject*>(host.db.Entity(0));
        EXPECT_EQ(object->TypeCode(), c.type);
        EXPECT_EQ(host.fitSize.x, c.size.x);
        EXPECT_EQ(host.fitSize.y, c.size.y);
        EXPECT_EQ(host.rotation.x, c.rotation.x) << c.element;
        EXPECT_EQ(host.rotation.z, c.rotation.z) << c.element;
        EXPECT_EQ(host.placedAt.y, c.position.y);
        EXPECT_EQ(host.nameTemplate, c.nameTemplate);
        EXPECT_TRUE(host.Called("create 1"));
    }
}

} // namespace

namespace {

// The terrain command takes its random source as a plain function, which cannot carry a value of
// its own. The test therefore sets this variable before each run.
int createCommandsTestsRandom = 0;
int CreateCommandsTestsRandom() { return createCommandsTestsRandom; }

} // namespace

TEST_F(CreateCommands, ATerrainGetsAPresetByQuarterUnlessControlIsHeld)
{
    struct Case {
        int random;
        // The range 0 to 32767 is cut into quarters of 8192, and the cases sit at or near their
        // edges: 8190 / 8192 = 0 picks 47, 8192 / 8192 = 1 picks 50. The presets do not follow the
        // quarters in rising order.
        int32_t preset;
    } cases[] = {{0, 47}, {8190, 47}, {8192, 50}, {16383, 50}, {16384, 48}, {24575, 48}, {24576, 49}, {32767, 49}};
    for (const Case& c : cases) {
        CFakeCreateHost host;
        createCommandsTestsRandom = c.random;
        ASSERT_EQ(CreateTerrainCommand(host, CreateCommandsTestsRandom), kStatusHandled);
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "preset " + std::to_string(c.preset)),
                  host.calls.end())
            << c.random;
        ASSERT_EQ(host.db.Count(), 1u);
        C3dBase* entity = nullptr;
        ASSERT_EQ(host.db.EntityAt(0, entity), 0);
        auto* terrain = dynamic_cast<C3dObject*>(entity);
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->TypeCode(), FourCC("hfld"));
        EXPECT_NE(terrain->Material(), nullptr);
        EXPECT_EQ(host.fitSize, C3dVector(8, 2, 8));
        // Height 1 is half the fitted height of 2, so the terrain's box starts at the ground.
        EXPECT_EQ(host.placedAt, C3dVector(0, 1, 0));
        EXPECT_EQ(host.nameTemplate, 5);
    }

    CFakeCreateHost held;
    held.control = true;
    ASSERT_EQ(CreateTerrainCommand(held, CreateCommandsTestsRandom), kStatusHandled);
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix and rules out a preset of any number.
    for (const std::string& call : held.calls)
        EXPECT_EQ(call.rfind("preset", 0), std::string::npos) << "Control keeps the material it was created with";
}

// The default path: four vertices a unit apart, alternately below and above the x axis, centred
// on the path's origin (three on the axis with the button held), every flag word 1, doubled
// into the origin matrix, placed at (0, 2, 0) or in view, family 0, named from entry 15.
TEST_F(CreateCommands, TheDefaultPathIsAZigZagOrWithTheButtonALineCentredOnItsOrigin)
{
    struct {
        bool button;
        bool inView;
        // Four vertices at x = 0, 1, 2, 3 have their middle at 1.5, so centring moves them to -1.5
        // through 1.5. Three vertices have theirs at 1 and end up at -1, 0 and 1.
        std::vector<C3dVector> points;  // after centring
    } const cases[] = {
        {false, false, {{-1.5, -1, 0}, {-0.5, 1, 0}, {0.5, -1, 0}, {1.5, 1, 0}}},
        {true, true, {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
    };
    for (const auto& c : cases) {
        CFakeCreateHost host;
        host.inView = c.inView;
        ASSERT_EQ(CreateDefaultPathCommand(host, c.button), kStatusHandled);
        ASSERT_EQ(host.db.Count(), 1u);
        auto* path = dynamic_cast<C3dPath*>(host.db.Entity(0));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->TypeCode(), FourCC("path"));
        ASSERT_EQ(path->VertexCount(), c.points.size());
        for (uint32_t i = 0; i < path->VertexCount(); ++i) {
            CPathVertex v;
            ASSERT_EQ(path->GetVertex(i, v), 0);
            EXPECT_NEAR(v.location.position.x, c.points[i].x, 1e-12) << i;
            EXPECT_NEAR(v.location.position.y, c.points[i].y, 1e-12) << i;
            EXPECT_EQ(v.flags, 1u) << i;
        }
        EXPECT_NE(path->AttributeFlags() & 0x400000u, 0u);
        EXPECT_NE(path->Flags() & 0x80000000u, 0u);
        const C3dObjectTransform& t = path->GetTransform();
        EXPECT_NEAR(t.originMatrix.m[0][0], 2.0, 1e-12) << "the doubling lives in the origin matrix";
        // Doubled, the zigzag reaches from -2 to 2 in height, so placing it at 2 sets its low
        // vertices on the ground. The 6 is the fake's position in view.
        EXPECT_EQ(host.placedAt.y, c.inView ? 6.0 : 2.0);
        EXPECT_EQ(path->GetFamily(), 0);
        EXPECT_EQ(host.nameTemplate, 15);
        EXPECT_TRUE(host.Called("created"));
    }
}

// The vertex counts of other counts, and the flag operation on its own.
TEST_F(CreateCommands, DefaultPathVertexCountsAndTheFlagOperation)
{
    struct {
        uint32_t count;
        // The cases fit 2 * (count / 2 + 1) with whole-number division: 0 and 1 give one pair,
        // while 4 and 5 give 2 * 3 = 6. An odd count therefore adds nothing over the even one
        // below it.
        uint32_t vertices;
    } const cases[] = {{0, 2}, {1, 2}, {4, 6}, {5, 6}};
    for (const auto& c : cases) {
        CFakeCreateHost host;
        C3dObject* made = dynamic_cast<C3dObject*>(NewQuarnPath());
        ASSERT_NE(made, nullptr);
        // The path is not added to a database, so the test has to own it.
        std::unique_ptr<C3dObject> owned(made);
        auto* path = dynamic_cast<C3dPath*>(made);
        ASSERT_EQ(MakeDefaultPathVertices(path, c.count, false), 0);
        EXPECT_EQ(path->VertexCount(), c.vertices) << c.count;
    }
    CPathVertex v;
    // The last argument chooses between clearing and setting the masked bits, and the others stay:
    // 0x37 without bit 1 is 0x36, and 0x36 with 0x101 set is 0x137.
    v.flags = 0x37;
    SetPathVertexFlags(1, v, false);
    EXPECT_EQ(v.flags, 0x36u);
    SetPathVertexFlags(0x101, v, true);
    EXPECT_EQ(v.flags, 0x137u);
    // A null path is answered with an error code and not dereferenced.
    EXPECT_EQ(MakeDefaultPathVertices(nullptr, 2, false), kErrInvalidParameter);
}
