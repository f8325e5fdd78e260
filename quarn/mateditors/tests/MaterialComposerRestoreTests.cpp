// The material editor's live materials on the selection: each object's own material kept in
// walk order (groups at their place, cameras left out, a tree by its wood or its leaves, a tree
// instance for its master) and given back from the list's end when the editor closes.

#include "quarn/mateditors/MaterialComposer.h"

#include <gtest/gtest.h>

#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"

namespace {

// Lends a working material to a selection through CMaterialComposer, then checks which object gets
// which saved material back. ApplyToSelection appends each object's own material to one list in
// walk order. RestoreSavedMaterials consumes that list from its end while walking the objects
// backwards, so the two walks must mirror each other. The fixtures replace the selection with a
// plain vector and build materials and a small tree for the three tests. Each test holds its own
// reference on the working material until its last check is done.
class CRestoreTestCamera : public CTestObject {
public:
    CRestoreTestCamera() : CTestObject("camr") {}
    uint32_t FamilyCode() const override { return FourCC("camr"); }
};

class CRestoreTestComposer : public CMaterialComposer {
public:
    // Stands in for the document's selection. The pointers are not owned, and a restore with
    // nullptr walks this list again, so its objects and their order must still match those of the
    // apply.
    void SelectionObjects(std::vector<C3dObject*>& out) const override { out = selection; }
    std::vector<C3dObject*> selection;
};

class MaterialComposerRestoreTest : public PooledTest {
protected:
    // Each call gives a distinct material, so comparing pointers is enough to tell whose material
    // an object carries.
    static C3dMaterial* Fresh()
    {
        C3dMaterial* m = CreateMaterial();
        m->SetDefaults();
        return m;
    }
    // Returns void because ASSERT_EQ leaves the function without a value on failure; the tree is
    // therefore filled in place.
    static void Grow(C3dTree& tree)
    {
        C3dTreeParms p;
        SetNewTreeParms(p);
        p.minSegments = p.maxSegments = 2;
        p.leavesPerTwig = 1;
        ASSERT_EQ(tree.Generate(&p), 0);
    }
};

} // namespace

TEST_F(MaterialComposerRestoreTest, TheSelectionGetsItsMaterialsBackFromTheListsEnd)
{
    CTestObject sphere("sphr"), group("grou"), cube("cube");
    CRestoreTestCamera camera;
    C3dTree tree;
    Grow(tree);
    ASSERT_EQ(group.AddChild(&cube), 0);
    // As the last child, the camera is the first member a backward walk meets; it must be skipped
    // without using up an entry.
    ASSERT_EQ(group.AddChild(&camera), 0);
    C3dMaterial *sphereMaterial = Fresh(), *cubeMaterial = Fresh(), *cameraMaterial = Fresh(), *wood = Fresh(),
                *leaves = Fresh(), *working = Fresh();
    sphere.SetMaterial(sphereMaterial);
    cube.SetMaterial(cubeMaterial);
    camera.SetMaterial(cameraMaterial);
    tree.SetMaterial(wood);
    ASSERT_EQ(tree.SetMeshMaterial(leaves), 0);
    // The test's own hold keeps the working material alive while objects and composer let go of
    // it.
    working->Reference();

    CRestoreTestComposer composer;
    composer.SetWorkingMaterial(working);
    // 1 edits the leaves; the instance test below leaves this unset and gets the wood.
    composer.treePart = 1;
    EXPECT_FALSE(composer.RestoreSavedMaterials(nullptr)) << "nothing kept yet";
    composer.selection = {&sphere, &group, &tree};
    composer.ApplyToSelection();
    EXPECT_EQ(composer.SavedMaterials(), (std::vector<C3dAnimBase*>{sphereMaterial, cubeMaterial, leaves}));
    EXPECT_EQ(sphere.Material(), working);
    EXPECT_EQ(cube.Material(), working);
    EXPECT_EQ(camera.Material(), cameraMaterial) << "cameras keep theirs";
    EXPECT_EQ(tree.LeafMaterial(), working);
    EXPECT_EQ(tree.Material(), wood) << "the wood is not the part edited";

    // Backwards: the tree takes leaves, the group's cube takes cubeMaterial, the sphere takes
    // sphereMaterial.
    ASSERT_TRUE(composer.RestoreSavedMaterials(nullptr));
    EXPECT_EQ(tree.LeafMaterial(), leaves);
    EXPECT_EQ(cube.Material(), cubeMaterial);
    EXPECT_EQ(sphere.Material(), sphereMaterial);
    EXPECT_EQ(tree.Material(), wood);
    EXPECT_TRUE(composer.SavedMaterials().empty());
    EXPECT_FALSE(composer.RestoreSavedMaterials(nullptr));
    (void)group.RemoveChild(&cube, false);
    (void)group.RemoveChild(&camera, false);
    composer.SetWorkingMaterial(nullptr);
    if (working->Unreference())
        DisposeObject(working);
}

// A group's own form walks its children from the last: the list's end goes to the group's last
// member, and the rest stays listed.
TEST_F(MaterialComposerRestoreTest, AGroupsWalkTakesTheListsEndForItsMembers)
{
    CTestObject sphere("sphr"), group("grou"), cube("cube");
    CRestoreTestCamera camera;
    ASSERT_EQ(group.AddChild(&camera), 0);
    ASSERT_EQ(group.AddChild(&cube), 0);
    C3dMaterial *sphereMaterial = Fresh(), *cubeMaterial = Fresh(), *working = Fresh();
    sphere.SetMaterial(sphereMaterial);
    cube.SetMaterial(cubeMaterial);
    working->Reference();
    {
        CRestoreTestComposer composer;
        composer.SetWorkingMaterial(working);
        composer.selection = {&sphere, &group};
        composer.ApplyToSelection();
        ASSERT_EQ(composer.SavedMaterials(), (std::vector<C3dAnimBase*>{sphereMaterial, cubeMaterial}));
        // Only the group's members are walked, so one entry goes and sphereMaterial remains.
        ASSERT_TRUE(composer.RestoreSavedMaterials(&group));
        EXPECT_EQ(cube.Material(), cubeMaterial);
        EXPECT_EQ(composer.SavedMaterials(), (std::vector<C3dAnimBase*>{sphereMaterial}));
        EXPECT_EQ(sphere.Material(), working);
        // The walk starts at the group again: its cube takes the one remaining entry,
        // sphereMaterial, and nothing is left for the sphere.
        ASSERT_TRUE(composer.RestoreSavedMaterials(nullptr)) << "the selection's walk: the sphere, then the group";
        EXPECT_EQ(sphere.Material(), working) << "the list ran out at the group's cube";
        EXPECT_EQ(cube.Material(), sphereMaterial);
        EXPECT_TRUE(composer.SavedMaterials().empty());
        composer.SetWorkingMaterial(nullptr);
    }
    // The sphere never got its own material back, so it must drop the working one before the test
    // gives up its reference.
    sphere.SetMaterial(nullptr);
    (void)group.RemoveChild(&cube, false);
    (void)group.RemoveChild(&camera, false);
    if (working->Unreference())
        DisposeObject(working);
}

// A tree instance stands for its master tree, which takes the entry; the instance is not changed.
TEST_F(MaterialComposerRestoreTest, ATreeInstanceRestoresItsMasterTree)
{
    C3dTree tree;
    Grow(tree);
    C3dMaterial *wood = Fresh(), *working = Fresh();
    tree.SetMaterial(wood);
    working->Reference();
    C3dTreeInstance instance(1);
    instance.SetMaster(&tree);
    CRestoreTestComposer composer;
    composer.SetWorkingMaterial(working);
    // Only the instance is selected, so any change to the tree's material must come through its
    // master link.
    composer.selection = {&instance};
    composer.ApplyToSelection();
    EXPECT_EQ(tree.Material(), working);
    EXPECT_EQ(instance.Material(), nullptr);
    ASSERT_TRUE(composer.RestoreSavedMaterials(nullptr));
    EXPECT_EQ(tree.Material(), wood);
    EXPECT_EQ(instance.Material(), nullptr);
    composer.SetWorkingMaterial(nullptr);
    if (working->Unreference())
        DisposeObject(working);
}
