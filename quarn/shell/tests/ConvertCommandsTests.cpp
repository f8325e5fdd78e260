/*
 * Runs the grouping, duplicating, boolean and conversion commands against a test host that has a
 * real object database but only records what the commands report to it. A test adds objects,
 * groups them, sets the host's selection and runs a command, then reads the host's lists, the
 * group's state or the made objects. Posted undo actions stay in the host, so tests can step them
 * back and forth. The later tests flatten a made object into world triangles and judge it by its
 * edges and enclosed volume, so they do not depend on how the surface was cut up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/edit/ConvertAction.h"
#include "quarn/edit/ConvertToMeshAction.h"
#include "quarn/edit/GroupAction.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/light/Lights.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/tests/NullCommandHost.h"
#include "quarn/terrain/HeightField.h"

namespace {

// A window stand-in: a database, a selection list and an undo list that keeps what is posted.
class CConvertTestHost : public CNullCommandHost {
public:
    C3dBaseSys db;
    std::vector<C3dObject*> selection;
    std::vector<std::unique_ptr<CUndoAction>> posted;
    std::vector<int32_t> nameTemplates;
    // These counters only go up and nothing resets them between commands, so a test that runs
    // several commands on one host reads running totals.
    int typeNamings = 0;
    int created = 0;
    int modified = 0;

    ~CConvertTestHost() override
    {
        // The tests declare their palette state after the host, so it is already destroyed when
        // this body runs; clearing the pointer keeps ConvertDatabase() from reading it. The
        // actions go next, because members are destroyed only after the body, and RemoveAll would
        // otherwise run while actions that refer to the database's objects still existed.
        palette = nullptr;
        posted.clear();
        (void)db.RemoveAll(true, false);
    }
    C3dBaseSys* Database() override { return &db; }
    int32_t NameNewObject(int32_t index, C3dObject*) override
    {
        nameTemplates.push_back(index);
        return 0;
    }
    int32_t ObjectCreated(C3dObject*) override
    {
        ++created;
        return 0;
    }
    int32_t MarkModified(int32_t) override
    {
        ++modified;
        return 0;
    }
    C3dBaseSys* ConvertDatabase() override { return palette ? palette->convertDatabase : nullptr; }
    // Touches neither object and just returns convertCode: 0 lets a conversion go on, while any
    // other value plays a converter that fails with that code.
    int32_t ConvertObjectInto(C3dObject*, C3dObject*) override { return convertCode; }
    // Only notes the pair. The old object is not taken out of the database, so after a conversion
    // a test can still inspect both objects.
    int32_t ReplaceConvertedObject(C3dObject* oldObject, C3dObject* newObject) override
    {
        replaced.emplace_back(oldObject, newObject);
        return 0;
    }
    int32_t SelectNewObject(C3dObject* object) override
    {
        newlySelected.push_back(object);
        return 0;
    }
    SConvertPaletteState* palette = nullptr;
    int32_t convertCode = 0;
    std::vector<std::pair<C3dObject*, C3dObject*>> replaced;
    std::vector<C3dObject*> newlySelected;
    int32_t SelectedObjects(std::vector<C3dObject*>& out) override
    {
        out = selection;
        return 0;
    }
    // Takes ownership of the action, which must therefore come from new. Actions are kept in
    // posting order, and posted[0] is the first command that can be undone.
    int32_t PostAction(CUndoAction* action) override
    {
        posted.emplace_back(action);
        return 0;
    }
    int32_t NameObjectByType(C3dObject*) override
    {
        ++typeNamings;
        return 0;
    }
    // Tests that call ComputeBooleanResult directly pass the same 12, so both routes use the same
    // setting.
    int32_t TessellationSetting() override { return 12; }

    template <class T>
    T* Add(const C3dVector& at, uint32_t attributes = 0)
    {
        // The object joins the database before it is placed. Its position is written straight into
        // row 3 of the main matrix, so validBits is cleared and MainMatrixToParts is run to bring
        // the rest of the transform in line. With attributes left at 0 the object has no boolean
        // role.
        T* object = NewValidEntity<T>();
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(AddToBaseSystem(&db, object), 0);
        C3dObjectTransform& t = object->GetTransform();
        t.mainMatrix.m[3][0] = at.x;
        t.mainMatrix.m[3][1] = at.y;
        t.mainMatrix.m[3][2] = at.z;
        t.validBits = 0;
        t.MainMatrixToParts();
        C3dObject::SetAttributeFlag(attributes, object, true);
        object->SetMaterial(CreateMaterial());
        return object;
    }
    C3dGroup* Group(const std::vector<C3dObject*>& members)
    {
        // The last argument is false, so this grouping posts no undo action and a conversion that
        // follows is found at posted[0]. With a single member no group is made and null comes
        // back, which is why tests of one shape add a second object.
        C3dGroup* group = nullptr;
        EXPECT_EQ(GroupObjects(*this, &group, members, nullptr, true, false), 0);
        return group;
    }
};

class ConvertCommandsTest : public PooledTest {};

// The translation is in row 3 of the world matrix, so for a member of a group this includes the
// placement of its parent.
C3dVector WorldPosition(C3dObject* o)
{
    const C34Matrix& w = o->GetWorldMatrix();
    return C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]);
}

// Tests the state bit that a boolean result sets on the members it stands in for. It is separate
// from the kHidden attribute, which grouping clears.
bool Hidden(const C3dObject* o) { return (o->StateFlags() & C3dGroup::kHiddenByConversion) != 0; }

TEST_F(ConvertCommandsTest, GroupingPlacesTheGroupAtTheCentreAndKeepsTheMembers)
{
    CConvertTestHost host;
    C3dSphere* a = host.Add<C3dSphere>({-3, 0, 0});
    C3dCube* b = host.Add<C3dCube>({5, 2, 0});
    C3dObject::SetAttributeFlag(C3dObject::kHidden, b, true);
    C3dGroup* group = nullptr;
    // One object: nothing happens.
    EXPECT_EQ(GroupObjects(host, &group, {a}, nullptr, true, true), 0);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(host.db.Count(), 2u);

    // Bounds and positions are taken before grouping, because grouping gives the members a parent.
    // The group belongs at the middle of the joint bounds: with tight bounds, a sphere of radius 1
    // at x -3 and a cube of side 1 at x 5 span -4 to 5.5, so the centre is at 0.75.
    const SBoundingBox ab = a->WorldBounds(), bb = b->WorldBounds();
    const C3dVector before[2] = {WorldPosition(a), WorldPosition(b)};
    ASSERT_EQ(GroupObjects(host, &group, {a, b}, nullptr, true, true), 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_FALSE(b->AttributeFlags() & C3dObject::kHidden);
    EXPECT_TRUE(group->MembersComplete());
    EXPECT_FALSE(group->IsLoading());
    EXPECT_EQ(group->GroupNumber(), 1);
    const C3dVector centre = WorldPosition(group);
    EXPECT_NEAR(centre.x, (std::min(ab.min.x, bb.min.x) + std::max(ab.max.x, bb.max.x)) / 2, 1e-9);
    EXPECT_NEAR(centre.y, (std::min(ab.min.y, bb.min.y) + std::max(ab.max.y, bb.max.y)) / 2, 1e-9);
    for (int i = 0; i < 2; ++i) {
        const C3dVector now = WorldPosition(i ? static_cast<C3dObject*>(b) : a);
        EXPECT_NEAR(now.x, before[i].x, 1e-9);
        EXPECT_NEAR(now.y, before[i].y, 1e-9);
    }
    EXPECT_EQ(host.typeNamings, 1);
    EXPECT_EQ(host.created, 1);
    ASSERT_EQ(host.posted.size(), 1u);

    // Undo takes the members out and the group away; redo puts it all back.
    auto* action = dynamic_cast<CGroupAction*>(host.posted[0].get());
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->Undo(), 0);
    EXPECT_EQ(a->Parent(), nullptr);
    // After Undo the group is out of the database but not destroyed, so the pointer can still be
    // read and Redo can put the same object back.
    EXPECT_NE(group->Owner(), &host.db);
    EXPECT_TRUE(a->Flags() & C3dObject::kSelected);
    ASSERT_EQ(action->Redo(), 0);
    EXPECT_EQ(group->Owner(), &host.db);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_TRUE(group->Flags() & C3dObject::kSelected);

    // A second group is numbered after the first.
    C3dGroup* second = host.Group({host.Add<C3dSphere>({0, 9, 0}), host.Add<C3dSphere>({0, 12, 0})});
    EXPECT_EQ(second->GroupNumber(), 2);

    // The bridge's grouping goes into the importer's database, numbered after the document's.
    CConvertTestHost importer;
    C3dGroup* imported = nullptr;
    // The new number follows the groups of the document's database, which holds 1 and 2, although
    // the group itself goes into the importer's database, where there is none yet. This route
    // takes databases instead of a host, so no undo action is posted.
    ASSERT_EQ(GroupImportedObjects(&imported, &importer.db, &host.db,
                                   {importer.Add<C3dSphere>({0, 0, 0}), importer.Add<C3dCube>({1, 0, 0})},
                                   "figure"),
              0);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->Owner(), &importer.db);
    EXPECT_EQ(imported->GroupNumber(), 3);
    EXPECT_TRUE(importer.posted.empty());
}

TEST_F(ConvertCommandsTest, DuplicatingAGroupLeavesCameraMembersOut)
{
    CConvertTestHost host;
    C3dGroup* pair = host.Group({host.Add<C3dCamera>({0, 0, 0}), host.Add<C3dSphere>({2, 0, 0})});
    // With the camera left out only one member remains, and the copy is then that sphere itself,
    // without a parent, instead of a group of one.
    C3dObject* copy = pair->Duplicate(&host.db, true, false, false, false, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TypeCode(), FourCC("sphr"));
    EXPECT_EQ(copy->Parent(), nullptr);

    C3dGroup* plain = host.Group({host.Add<C3dSphere>({0, 0, 0}), host.Add<C3dCube>({2, 0, 0})});
    C3dObject* groupCopy = plain->Duplicate(&host.db, true, false, false, false, true);
    ASSERT_NE(groupCopy, nullptr);
    EXPECT_EQ(groupCopy->TypeCode(), FourCC("grou"));
    EXPECT_EQ(groupCopy->CountChildren(false), 2u);

    // The group's normal is its local y axis in the world, wherever it is asked.
    C3dObjectTransform& t = plain->GetTransform();
    // Row 1 is the local y axis, here turned to (-1, 0, 0). The translation by 4 and the point
    // asked about must not affect the normal, so both points give the same answer.
    t.mainMatrix.SetRows(C3dVector(0, 1, 0), C3dVector(-1, 0, 0), C3dVector(0, 0, 1), C3dVector(4, 0, 0));
    t.validBits = 0;
    for (const C3dVector& at : {C3dVector(0, 0, 0), C3dVector(9, -3, 2)}) {
        C3dVector n;
        plain->NormalAt(n, at, 0);
        EXPECT_NEAR(n.x, -1.0, 1e-12);
        EXPECT_NEAR(n.y, 0.0, 1e-12);
    }

    // This group was not added to a database, so no host cleans it up and the test has to dispose
    // of it. Having no members, it duplicates to null.
    C3dGroup* empty = NewValidEntity<C3dGroup>();
    EXPECT_EQ(empty->Duplicate(&host.db, true, false, false, false, true), nullptr);
    DisposeObject(empty);
}

TEST_F(ConvertCommandsTest, BooleanResultByMemberRoles)
{
    constexpr uint32_t kPos = C3dObject::kPositiveRole, kNeg = C3dObject::kNegativeRole;
    // Without a positive member there is nothing to build from, so the result has no polygons. A
    // negative member is hidden even then, so an empty result does not mean that all members stay
    // visible.
    struct Case {
        const char* what;
        uint32_t sphereRole, cubeRole;
        bool empty, hidden;
    } cases[] = {
        {"neutral members", 0, 0, true, false},
        {"a negative member alone", 0, kNeg, true, true},
        {"sphere minus cube", kPos, kNeg, false, true},
        {"sphere and cube", kPos, kPos, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConvertTestHost host;
        C3dSphere* sphere = host.Add<C3dSphere>({0, 0, 0}, c.sphereRole);
        // The cube spans x 0.3 to 1.3 and so crosses the sphere's surface at x 1. The overlap
        // matters: a cube clear of the sphere would add no polygons to a difference, and the check
        // for both owners would fail.
        C3dCube* cube = host.Add<C3dCube>({0.8, 0, 0}, c.cubeRole);
        C3dGroup* group = host.Group({sphere, cube});
        // The return value is false in each of these cases although a result is there afterwards;
        // HasResult tells whether one exists.
        EXPECT_FALSE(group->ComputeBooleanResult(12));
        EXPECT_TRUE(group->HasResult());
        EXPECT_EQ(group->BooleanResult().polygons.empty(), c.empty);
        EXPECT_EQ(Hidden(cube), c.hidden);
        if (!c.empty) {
            bool fromSphere = false, fromCube = false;
            // Each polygon names the member whose surface it came from. In a difference the wall
            // of the cut therefore belongs to the cube, even though the solid that remains is the
            // sphere's.
            for (const SMeshBuilder& p : group->BooleanResult().polygons) {
                fromSphere |= p.owner == sphere;
                fromCube |= p.owner == cube;
                EXPECT_EQ(p.open, 0);
            }
            EXPECT_TRUE(fromSphere && fromCube);
        }
    }
}

TEST_F(ConvertCommandsTest, AnOpenPositiveSurfaceStaysOpen)
{
    CConvertTestHost host;
    C3dTriangleMesh* sheet = host.Add<C3dTriangleMesh>({0, 0, 0}, C3dObject::kPositiveRole);
    // The two triangles make a unit square with no thickness. The bounds are computed once both
    // are in place and before grouping, because the group is placed by its members' bounds.
    ASSERT_EQ(sheet->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0);
    ASSERT_EQ(sheet->AddTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0}), 0);
    sheet->ComputeBounds();
    C3dGroup* group = host.Group({sheet, host.Add<C3dSphere>({5, 0, 0})});
    (void)group->ComputeBooleanResult(12);
    // The sphere has no role and adds nothing, so the result is exactly the sheet's two triangles.
    // They are marked open, unlike the polygons of closed members.
    ASSERT_EQ(group->BooleanResult().polygons.size(), 2u);
    for (const SMeshBuilder& p : group->BooleanResult().polygons)
        EXPECT_EQ(p.open, 1);
    EXPECT_TRUE(Hidden(sheet));
}

TEST_F(ConvertCommandsTest, ConvertingAGroupMakesMeshesUnderItAndUndoes)
{
    CConvertTestHost host;
    C3dSphere* sphere = host.Add<C3dSphere>({0, 0, 0}, C3dObject::kPositiveRole);
    C3dCube* cube = host.Add<C3dCube>({0.8, 0, 0}, C3dObject::kNegativeRole);
    C3dGroup* group = host.Group({sphere, cube});
    C3dSphere* loose = host.Add<C3dSphere>({9, 0, 0}, C3dObject::kPositiveRole);
    // The loose sphere has a positive role but belongs to no group, so this command must pass it
    // over without failing. The whole selection gives one undo step.
    host.selection = {group, loose};
    EXPECT_EQ(ConvertSelectedGroups(host), 0);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(loose->Parent(), nullptr);

    // Two owners: a group of two meshes under the converted group.
    C3dObject* made = group->ConvertedObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeCode(), FourCC("grou"));
    EXPECT_EQ(made->Parent(), group);
    EXPECT_EQ(made->StateFlags() & (C3dGroup::kMadeByConversion | C3dGroup::kMadeMeshGroup),
              C3dGroup::kMadeByConversion | C3dGroup::kMadeMeshGroup);
    ASSERT_EQ(made->CountChildren(false), 2u);
    // The meshes follow the order of the members, sphere first, and sourceObject leads from each
    // mesh back to the member it was made from.
    for (uint32_t i = 0; i < 2; ++i) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(made->GetChild(i));
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->AttributeFlags() & C3dGroup::kConversionResult);
        EXPECT_TRUE(mesh->StateFlags() & C3dGroup::kMadeByConversion);
        EXPECT_TRUE(mesh->Flags() & 0x2u);
        EXPECT_GT(mesh->FaceCount(), 0u);
        EXPECT_EQ(mesh->sourceObject, i == 0 ? static_cast<C3dObject*>(sphere) : cube);
    }
    // One naming call for each of the two meshes; the group that holds them is not named through
    // this call.
    EXPECT_EQ(host.nameTemplates, (std::vector<int32_t>{10, 10}));
    EXPECT_TRUE(group->IsConverted());
    EXPECT_TRUE(group->StateFlags() & C3dGroup::kShownConverted);
    EXPECT_TRUE(Hidden(sphere) && Hidden(cube));

    // The children are noted while they still hang under the made group, because Undo has to take
    // each of them out of the database as well, not just their parent.
    C3dObject* meshes[2] = {made->GetChild(0), made->GetChild(1)};
    CUndoAction* action = host.posted[0].get();
    ASSERT_EQ(action->Undo(), 0);
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_NE(made->Owner(), &host.db);
    EXPECT_NE(meshes[0]->Owner(), &host.db);
    EXPECT_NE(meshes[1]->Owner(), &host.db);
    EXPECT_FALSE(Hidden(sphere) || Hidden(cube));
    EXPECT_FALSE(group->StateFlags() & C3dGroup::kShownConverted);
    ASSERT_EQ(action->Redo(), 0);
    EXPECT_EQ(made->Parent(), group);
    EXPECT_EQ(made->Owner(), &host.db);
    EXPECT_EQ(meshes[1]->Owner(), &host.db);
    EXPECT_EQ(meshes[1]->Parent(), made);
    EXPECT_TRUE(Hidden(sphere) && Hidden(cube));

    // A later conversion leaves the made objects out.
    (void)group->ComputeBooleanResult(12);
    EXPECT_EQ(group->ConvertedMembers(), (std::vector<C3dObject*>{sphere, cube}));
}

TEST_F(ConvertCommandsTest, OneOwnerMakesASingleMesh)
{
    CConvertTestHost host;
    C3dSphere* sphere = host.Add<C3dSphere>({0, 0, 0}, C3dObject::kPositiveRole);
    // The second sphere has no role and so owns no polygons. With the first sphere as the only
    // owner, the mesh goes straight under the group with no mesh group in between.
    C3dGroup* group = host.Group({sphere, host.Add<C3dSphere>({0, 0, 0})});
    host.selection = {group};
    EXPECT_EQ(ConvertSelectedGroups(host), 0);
    C3dObject* made = group->ConvertedObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeCode(), FourCC("tmsh"));
    EXPECT_EQ(made->Parent(), group);
    ASSERT_EQ(host.posted[0]->Undo(), 0);
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_FALSE(Hidden(sphere));
}

TEST_F(ConvertCommandsTest, PaletteConversionOverTheSelection)
{
    struct Case {
        const char* what;
        const char* command;
        size_t converted;    // objects passed on to replacement
        size_t selectedNew;  // new objects selected afterwards
        bool posted;
    } cases[] = {
        // The loose cube is converted, and the sub-group's cube (not selected); the sphere stays.
        {"convert to sphere", "convert to sphere", 2, 1, true},
        // The loose cube and the sub-group's cube stay; the sphere member becomes a cube.
        {"convert to cube", "convert to cube", 1, 0, true},
        {"an unknown command", "convert to nothing", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConvertTestHost host;
        SConvertPaletteState palette;
        host.palette = &palette;
        C3dCube* loose = host.Add<C3dCube>({0, 0, 0});
        C3dObject* camera = host.Add<C3dCamera>({0, 5, 0});
        C3dObject* path = host.Add<C3dPath>({0, 6, 0});
        // Nesting this group inside the outer one makes the command go down two levels. Its camera
        // must be skipped there just as the selected one is, which the check on the family code
        // covers.
        C3dGroup* inner = host.Group({host.Add<C3dCube>({3, 0, 0}), host.Add<C3dCamera>({4, 0, 0})});
        C3dGroup* outer = host.Group({host.Add<C3dSphere>({6, 0, 0}), inner});
        host.selection = {outer, camera, path, loose};
        EXPECT_EQ(ConvertSelection(host, palette, c.command), 0);
        EXPECT_EQ(host.replaced.size(), c.converted);
        for (const auto& [oldObject, newObject] : host.replaced) {
            EXPECT_NE(oldObject, camera);
            EXPECT_NE(oldObject, path);
            EXPECT_NE(oldObject->FamilyCode(), FourCC("camr"));
            // Converted objects must end up in the document's database. The palette's own database
            // only holds them along the way and has to be empty at the end, and it must exist even
            // when the command is unknown, since its count is read in each case.
            EXPECT_EQ(newObject->Owner(), &host.db);
        }
        EXPECT_EQ(host.newlySelected.size(), c.selectedNew);
        EXPECT_EQ(host.posted.size(), c.posted ? 1u : 0u);
        EXPECT_EQ(palette.convertDatabase->Count(), 0u);
    }
}

// The five light conversions: a sphere becomes the light the command names, with the light's
// defaults and cleared shape values; a light keeps its settings through a conversion; a light
// already of the target type is left alone.
TEST_F(ConvertCommandsTest, LightConversionsMakeTheNamedLightAndCarryLightSettingsOver)
{
    // frameFlags tells whether the light must carry the two flag bits 0x14000000 with the bits
    // 0x0A000000 clear. The radial light is the one kind without them.
    struct Case {
        const char* command;
        uint32_t type;
        bool frameFlags;
    } cases[] = {
        {"convert to parallel light", FourCC("cube"), true},
        {"convert to round parallel light", FourCC("cyln"), true},
        {"convert to radial light", FourCC("sphr"), false},
        {"convert to spot light", FourCC("cone"), true},
        {"convert to square spot light", FourCC("pyrm"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CConvertTestHost host;
        SConvertPaletteState palette;
        host.palette = &palette;
        host.selection = {host.Add<C3dSphere>({0, 0, 0})};
        ASSERT_EQ(ConvertSelection(host, palette, c.command), 0);
        ASSERT_EQ(host.replaced.size(), 1u);
        C3dObject* made = host.replaced[0].second;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->FamilyCode(), FourCC("lght"));
        EXPECT_EQ(made->TypeCode(), c.type);
        // Comparing with the whole mask asks for both bits; a plain test for nonzero would already
        // pass with one of them set.
        EXPECT_EQ((made->Flags() & 0x14000000u) == 0x14000000u, c.frameFlags);
        if (c.frameFlags)
            EXPECT_EQ(made->Flags() & 0x0A000000u, 0u);
        if (auto* square = dynamic_cast<C3dSquareBeamLight*>(made))
            EXPECT_EQ(square->falloffX + square->falloffY, 0.0f);
        if (auto* round = dynamic_cast<C3dRoundBeamLight*>(made))
            EXPECT_EQ(round->falloff, 0.0);

        // The new light converted again: its settings go over; to its own type nothing happens.
        auto* light = static_cast<C3dLight*>(made);
        light->intensity = 2.5;
        light->excludedNames.insert("Ball 1");
        CConvertTestHost again;
        SConvertPaletteState second;
        again.palette = &second;
        again.selection = {light};
        ASSERT_EQ(ConvertSelection(again, second, c.command), 0);
        EXPECT_TRUE(again.replaced.empty()) << "a light of the target type stays";
        // Chooses a command whose type differs from the light's own: a parallel light, type
        // "cube", is sent to radial and the other four to parallel. Otherwise the light would be
        // left alone and nothing would be replaced.
        const char* other = c.type == FourCC("cube") ? "convert to radial light" : "convert to parallel light";
        ASSERT_EQ(ConvertSelection(again, second, other), 0);
        ASSERT_EQ(again.replaced.size(), 1u);
        // The host's ConvertObjectInto copies nothing, so these settings can only have been
        // carried over by the conversion command itself.
        const auto* carried = dynamic_cast<const C3dLight*>(again.replaced[0].second);
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->intensity, 2.5);
        EXPECT_EQ(carried->excludedNames.count("Ball 1"), 1u);
    }
}

TEST_F(ConvertCommandsTest, PaletteConversionWithNothingToConvertStillFinishes)
{
    CConvertTestHost host;
    SConvertPaletteState palette;
    host.palette = &palette;
    C3dObject* hidden = host.Add<C3dSphere>({0, 0, 0});
    // An object hidden by an earlier conversion is passed over like the camera, which leaves
    // nothing to convert. The command still posts its action and marks the document modified,
    // whereas an unknown command posts nothing.
    C3dObject::SetStateFlags(C3dGroup::kHiddenByConversion, hidden, true);
    host.selection = {host.Add<C3dCamera>({0, 0, 0}), hidden};
    EXPECT_EQ(ConvertSelection(host, palette, "convert to cube"), 0);
    EXPECT_TRUE(host.replaced.empty());
    EXPECT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.modified, 1);
    // A converter's error ends the command with its code, nothing posted.
    host.posted.clear();
    host.convertCode = kErrDamagedData;
    host.selection = {host.Add<C3dSphere>({0, 0, 0})};
    EXPECT_EQ(ConvertSelection(host, palette, "convert to cube"), kErrDamagedData);
    EXPECT_TRUE(host.posted.empty());
    // A sphere becomes a terrain; a terrain becomes a symmetric lattice with its grid.
    host.posted.clear();
    host.convertCode = 0;
    host.replaced.clear();
    host.selection = {host.Add<C3dSphere>({0, 0, 0})};
    EXPECT_EQ(ConvertSelection(host, palette, "convert to terrain"), 0);
    ASSERT_EQ(host.replaced.size(), 1u);
    C3dObject* terrain = host.replaced[0].second;
    EXPECT_EQ(terrain->TypeCode(), FourCC("hfld"));
    EXPECT_EQ(terrain->Owner(), &host.db);
    // The host only noted the replacement, so the selection is set to the new terrain by hand.
    // Converting it to terrain again adds no entry; the next command then adds the second, because
    // replaced is not cleared in between.
    host.selection = {terrain};
    EXPECT_EQ(ConvertSelection(host, palette, "convert to terrain"), 0);
    EXPECT_EQ(host.replaced.size(), 1u);
    EXPECT_EQ(ConvertSelection(host, palette, "convert to sym lattice"), 0);
    ASSERT_EQ(host.replaced.size(), 2u);
    auto* lattice = dynamic_cast<C3dHeightField*>(host.replaced[1].second);
    ASSERT_NE(lattice, nullptr);
    EXPECT_EQ(lattice->TypeCode(), FourCC("symh"));
    EXPECT_EQ(lattice->GridSide(), static_cast<C3dHeightField*>(terrain)->GridSide());

    // The converter is chosen by both the name and the flag: repeating the same pair gives the
    // same one, and changing only the flag gives another.
    EXPECT_EQ(FindObjectConverter("convert to plane", true), FindObjectConverter("convert to plane", true));
    EXPECT_NE(FindObjectConverter("convert to plane", true), FindObjectConverter("convert to plane", false));
}

// The surface a conversion made, in world space: how many edges one face alone uses, how many
// are used twice the same way round (faces turned against their neighbours), and the enclosed
// volume with the faces' own normals (C3dTriangleMesh::FaceNormalOf) taken as outward.
struct SConvertSurfaceCheck {
    size_t faces = 0, openEdges = 0, misturnedEdges = 0;
    // The sum does not depend on where the origin lies only if the surface is closed and evenly
    // turned, so the volume means something only when both edge counts are 0.
    double volume = 0.0;
};

// Walks down through made groups to their meshes. The result goes out through a parameter because
// ASSERT_NE needs a function that returns void; on a child that is not a mesh it ends this call
// only, and the siblings are still gathered.
void ConvertGatherTriangles(C3dObject* made, std::vector<std::array<C3dVector, 3>>& out)
{
    if (made->TypeCode() == FourCC("grou")) {
        for (uint32_t i = 0; i < made->CountChildren(false); ++i)
            ConvertGatherTriangles(made->GetChild(i), out);
        return;
    }
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(made);
    ASSERT_NE(mesh, nullptr);
    // Corners are moved into world space so that meshes with different transforms can be matched
    // against each other along their shared edges.
    const C34Matrix& world = mesh->GetWorldMatrix();
    for (const SMeshFace& f : mesh->faces) {
        std::array<C3dVector, 3> t;
        for (int k = 0; k < 3; ++k)
            world.TransformPoint(mesh->vertices[size_t(f.vertex[k])], t[size_t(k)]);
        out.push_back(t);
    }
}

SConvertSurfaceCheck ConvertCheckSurface(C3dObject* made)
{
    std::vector<std::array<C3dVector, 3>> triangles;
    ConvertGatherTriangles(made, triangles);
    // Corners a micrometre apart are one corner.
    using Key = std::array<long long, 3>;
    // Meshes made from different members may hold the same corner with slightly different last
    // digits. Rounding joins them: 1.0000004 and 1.0 both become 1000000, and without it their
    // common edges would look open.
    const auto key = [](const C3dVector& p) {
        return Key{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    };
    // Counts each edge by direction. On a closed surface with all faces turned alike, two
    // neighbours run along their common edge in opposite directions, so each direction appears
    // once.
    std::map<std::pair<Key, Key>, int> directed;
    SConvertSurfaceCheck check;
    check.faces = triangles.size();
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k)
            ++directed[{key(t[size_t(k)]), key(t[size_t((k + 1) % 3)])}];
        // The sign depends on the order of the corners: (1,0,0), (0,1,0), (0,0,1) gives -1/6, and
        // the same face with the last two swapped gives +1/6. A surface turned inside out
        // therefore shows as a negative volume.
        const C3dVector& a = t[0];
        const C3dVector& b = t[1];
        const C3dVector& c = t[2];
        // a . (c x b) / 6: positive for a face whose FaceNormalOf points away from the origin side.
        check.volume += (a.x * (c.y * b.z - c.z * b.y) + a.y * (c.z * b.x - c.x * b.z) + a.z * (c.x * b.y - c.y * b.x)) / 6.0;
    }
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        const int reverse = back == directed.end() ? 0 : back->second;
        // An edge used twice the same way and not at all in reverse adds 1 here and nothing to
        // openEdges, so one wrongly turned face is not also taken for a hole.
        if (count > 1)
            check.misturnedEdges += size_t(count - 1);
        if (reverse == 0 && count == 1)
            ++check.openEdges;
    }
    return check;
}

// A cube of side 2 centred at the point.
C3dCube* ConvertAddBigCube(CConvertTestHost& host, const C3dVector& at, uint32_t role)
{
    C3dCube* cube = host.Add<C3dCube>(at, role);
    C3dObjectTransform& t = cube->GetTransform();
    // Writing 2 on the diagonal scales the cube of side 1 that Add made and leaves its position in
    // row 3 alone. The matrix has changed again, so the transform must be brought in line once
    // more.
    t.mainMatrix.m[0][0] = t.mainMatrix.m[1][1] = t.mainMatrix.m[2][2] = 2.0;
    t.validBits = 0;
    t.MainMatrixToParts();
    return cube;
}

// Converting a group through the command: the group's made object.
C3dObject* ConvertGroupByCommand(CConvertTestHost& host, C3dGroup* group)
{
    // Replaces whatever was selected. The made object can be null when the conversion yields
    // nothing, so callers check it before they measure the surface.
    host.selection = {group};
    EXPECT_EQ(ConvertSelectedGroups(host), 0);
    return group->ConvertedObject();
}

TEST_F(ConvertCommandsTest, BooleanOfTwoCubesConvertsToAClosedOutwardSurface)
{
    constexpr uint32_t kPos = C3dObject::kPositiveRole, kNeg = C3dObject::kNegativeRole;
    constexpr uint32_t kInt = C3dObject::kIntersectingRole;
    // [0,2]^3 with [1,3]^3.
    struct Case {
        const char* what;
        uint32_t secondRole;
        double volume;
    } const cases[] = {{"union", kPos, 15.0}, {"difference", kNeg, 7.0}, {"intersection", kInt, 1.0}};
    // Each cube holds 8 and they overlap in [1,2]^3, which holds 1. The union is 8 + 8 - 1 = 15,
    // the difference 8 - 1 = 7 and the intersection 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConvertTestHost host;
        C3dCube* a = ConvertAddBigCube(host, {1, 1, 1}, kPos);
        C3dCube* b = ConvertAddBigCube(host, {2, 2, 2}, c.secondRole);
        C3dObject* made = ConvertGroupByCommand(host, host.Group({a, b}));
        ASSERT_NE(made, nullptr);
        const SConvertSurfaceCheck check = ConvertCheckSurface(made);
        // An empty surface has no open edges either, so a minimum is asked for. Twelve is two
        // triangles for each of the six sides of a box, the shape of the intersection.
        EXPECT_GE(check.faces, 12u);
        EXPECT_EQ(check.openEdges, 0u) << "edges used by one face only";
        EXPECT_EQ(check.misturnedEdges, 0u) << "neighbouring faces turned against each other";
        EXPECT_NEAR(check.volume, c.volume, 1e-6);
    }
}

// Every closed primitive, converted alone, is a closed surface turned outward that holds the
// solid's volume (the round ones to within their tessellation).
TEST_F(ConvertCommandsTest, ConvertedPrimitivesAreClosedAndTurnedOutward)
{
    constexpr uint32_t kPos = C3dObject::kPositiveRole;
    // The lambdas capture nothing, so they convert to plain function pointers; they can still use
    // kPos because it is a compile-time constant passed by value.
    struct Case {
        const char* what;
        C3dObject* (*add)(CConvertTestHost& host);
        double volume, tolerance;
    } const cases[] = {
        {"cube", [](CConvertTestHost& h) -> C3dObject* { return h.Add<C3dCube>({0, 0, 0}, kPos); }, 1.0, 1e-9},
        {"pyramid", [](CConvertTestHost& h) -> C3dObject* { return h.Add<C3dPyramid>({0, 0, 0}, kPos); }, 1.0 / 3.0,
         1e-9},
        {"sphere", [](CConvertTestHost& h) -> C3dObject* { return h.Add<C3dSphere>({0, 0, 0}, kPos); },
         4.0 / 3.0 * M_PI, 0.1},
        {"cylinder", [](CConvertTestHost& h) -> C3dObject* { return h.Add<C3dCylinder>({0, 0, 0}, kPos); },
         2.0 * M_PI, 0.1},
        {"cone", [](CConvertTestHost& h) -> C3dObject* { return h.Add<C3dCone>({0, 0, 0}, kPos); }, 2.0 * M_PI / 3.0,
         0.1},
        {"torus",
         [](CConvertTestHost& h) -> C3dObject* {
             // The volume of a torus is 2 * pi^2 * R * r^2, so the radii 3 and 1 set here give the
             // 2 * pi^2 * 3 expected below. Changing either radius means changing that figure.
             C3dTorus* t = h.Add<C3dTorus>({0, 0, 0}, kPos);
             t->SetMajorRadius(3.0);
             t->SetMinorRadius(1.0);
             return t;
         },
         2.0 * M_PI * M_PI * 3.0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConvertTestHost host;
        C3dObject* shape = c.add(host);
        // The extra sphere is there because one object does not make a group. It has no role and
        // sits at x 9, clear of the torus, which reaches only to x 4.
        C3dGroup* group = host.Group({shape, host.Add<C3dSphere>({9, 0, 0})});
        C3dObject* made = ConvertGroupByCommand(host, group);
        ASSERT_NE(made, nullptr);
        const SConvertSurfaceCheck check = ConvertCheckSurface(made);
        EXPECT_EQ(check.openEdges, 0u);
        EXPECT_EQ(check.misturnedEdges, 0u);
        // The tolerance is relative: 0.1 lets a cylinder, ideally about 6.28, measure from about
        // 5.65 to 6.91.
        EXPECT_NEAR(check.volume / c.volume, 1.0, c.tolerance) << check.volume;
    }
}

// A sphere and a cube that cuts it off-centre: difference, union and intersection each convert
// to a closed, outward surface, and their volumes agree with each other (A - B and A & B make
// A; A + B less A & B is A | B).
TEST_F(ConvertCommandsTest, SphereAndCubeConvertToClosedSurfacesWhoseVolumesAgree)
{
    // The order fixes the meaning of volumes below: index 0 is the difference, 1 the union and 2
    // the intersection.
    constexpr uint32_t kRoles[3] = {C3dObject::kNegativeRole, C3dObject::kPositiveRole, C3dObject::kIntersectingRole};
    double volumes[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CConvertTestHost host;
        C3dSphere* sphere = host.Add<C3dSphere>({0, 0, 0}, C3dObject::kPositiveRole);
        C3dCube* cube = host.Add<C3dCube>({0.8, 0.1, 0.05}, kRoles[k]);
        C3dObject* made = ConvertGroupByCommand(host, host.Group({sphere, cube}));
        ASSERT_NE(made, nullptr);
        const SConvertSurfaceCheck check = ConvertCheckSurface(made);
        EXPECT_EQ(check.openEdges, 0u);
        EXPECT_EQ(check.misturnedEdges, 0u);
        volumes[k] = check.volume;
    }
    CConvertTestHost host;
    // The sphere is measured through the same conversion instead of taken as 4/3 pi, because its
    // flat facets do not enclose exactly that volume and the sums below are held to 1e-9.
    C3dObject* alone = ConvertGroupByCommand(
        host, host.Group({host.Add<C3dSphere>({0, 0, 0}, C3dObject::kPositiveRole), host.Add<C3dSphere>({9, 0, 0})}));
    ASSERT_NE(alone, nullptr);
    const double sphere = ConvertCheckSurface(alone).volume;
    EXPECT_NEAR(volumes[0] + volumes[2], sphere, 1e-9);
    // The 1.0 is the volume of the cube, whose side is 1.
    EXPECT_NEAR(volumes[1], sphere + 1.0 - volumes[2], 1e-9);
    // If the intersection came out as zero, both sums could hold without any real cut, so a
    // substantial overlap is required.
    EXPECT_GT(volumes[2], 0.1);
}

}  // namespace
