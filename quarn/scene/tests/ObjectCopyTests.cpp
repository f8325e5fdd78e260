/*
 * Duplicates and instances objects in a database and compares the results with their source; a
 * last test decides which objects count as boolean solids. The small classes supply what a plain
 * object lacks: a camera family, a second material on a light, and a mesh whose new objects are
 * instances. Add names an object, gives it a material and hands it to the database. The fixture
 * sets the global material creator for the length of a test, because a copy that does not share
 * needs it to get a material of its own.
 */
#include "quarn/scene/3dObject.h"

#include <gtest/gtest.h>

#include <string>

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

C3dAnimBase* NewMaterial()
{
    return new CTestMaterial;
}

class CTestCamera : public CTestObject {
public:
    uint32_t FamilyCode() const override { return FourCC("camr"); }
};

// A light keeps a light material besides its material.
class CTestLight : public CTestObject {
public:
    CTestLight() : CTestObject("sphr") {}
    ~CTestLight() override { SetLightMaterial(nullptr); }
    uint32_t FamilyCode() const override { return FourCC("lght"); }
    // Without this override a copy would be a plain CTestObject, with no lightMaterial_ to fill.
    C3dObject* CreatorCallback() const override { return new CTestLight; }
    C3dAnimBase* LightMaterial() const override { return lightMaterial_; }
    void SetLightMaterial(C3dAnimBase* m) override
    {
        // The new material is referenced before the old one is let go. Setting the same material
        // again takes its count from 1 to 2 and back to 1; in the other order it would reach 0 and
        // be deleted while still in use.
        if (m)
            m->Reference();
        if (lightMaterial_ && lightMaterial_->Unreference())
            delete lightMaterial_;
        lightMaterial_ = m;
    }

private:
    C3dAnimBase* lightMaterial_ = nullptr;
};

// A class whose objects can be instanced, and its instances.
class CTestMesh : public CTestObject {
public:
    CTestMesh() : CTestObject("tmsh") {}
    // Makes an instance, not a second mesh, and is defined below CTestMeshInstance because new
    // needs the complete class.
    C3dObject* NewSameClass() const override;
};
class CTestMeshInstance : public CTestObject {
public:
    CTestMeshInstance() : CTestObject("tmin") {}
    C3dObject* InstanceMaster() const override { return master; }
    void SetMaster(C3dObject* m) override { master = m; }
    C3dObject* master = nullptr;
};
C3dObject* CTestMesh::NewSameClass() const
{
    return new CTestMeshInstance;
}

CTestObject* Add(C3dBaseSys& db, CTestObject* o, const char* name)
{
    o->SetName(name);
    o->SetMaterial(new CTestMaterial);
    // A fatal assertion returns without a value, so a function with a result can only use EXPECT.
    EXPECT_EQ(db.Add(o), kNoErr);
    return o;
}

class ObjectCopyTest : public PooledTest {
protected:
    void SetUp() override { C3dObject::sMaterialCreator = &NewMaterial; }
    void TearDown() override { C3dObject::sMaterialCreator = nullptr; }
};

} // namespace

TEST_F(ObjectCopyTest, DuplicatingAGroupCopiesItsSubtreeButCameras)
{
    C3dBaseSys db;
    CTestObject* group = Add(db, new CTestObject("grou"), "Group");
    CTestObject* a = Add(db, new CTestObject, "A");
    CTestObject* b = Add(db, new CTestObject, "B");
    CTestObject* c = Add(db, new CTestObject, "C");
    CTestObject* camera = Add(db, new CTestCamera, "Cam");
    CTestObject* target = Add(db, new CTestObject, "Target");
    for (CTestObject* child : {a, b, camera})
        ASSERT_EQ(group->AddChild(child), kNoErr);
    ASSERT_EQ(b->AddChild(c), kNoErr);
    C3dObject::SetObjectFlags(C3dObject::kSelected, a, true);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, b, true);
    C3dObject::SetStateFlags(C3dObject::kCopiedStateBit, group, true);
    ASSERT_EQ(a->SetTrackTarget(target), kNoErr);
    uint8_t changed = 0;
    const double t = 1.0;
    ASSERT_EQ(a->SetKeyAtTime(&t, &changed, 2), kNoErr);
    // Six objects are in the database here, so the copy brings it to ten: the camera is left out,
    // and the target lies outside the group.
    const uint32_t before = db.Count();

    C3dObject* copy = group->Duplicate(&db, true, true, true, true, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(db.Count(), before + 4);  // the group, A, B and C
    EXPECT_EQ(Tree(*group), "Group(A B(C) Cam)");
    // Children come over from the last to the first.
    EXPECT_EQ(Tree(*copy), "Group 1(B 1(C 1) A 1)");
    EXPECT_EQ(copy->StateFlags() & C3dObject::kCopiedStateBit, 0u);
    // The reversed order puts A's copy at index 1 and B's at 0. Hidden comes over with B, while
    // the selection of A and the copied state bit of the group do not.
    const C3dObject* a1 = copy->GetChild(1);
    const C3dObject* b1 = copy->GetChild(0);
    EXPECT_EQ(a1->Flags() & C3dObject::kSelected, 0u);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(b1, C3dObject::kHidden));
    // The copy tracks the same target as A, since the target itself was not duplicated.
    EXPECT_EQ(a1->TrackTarget(), target);
    ASSERT_NE(a1->Timelines().Timeline(2), nullptr);
    EXPECT_EQ(a1->Timelines().Timeline(2)->KeyCount(), 1u);
    // Shared materials: the copies hold the originals'.
    EXPECT_EQ(a1->Material(), a->Material());
    EXPECT_EQ(a->Material()->ReferenceCount(), 2);
}

TEST_F(ObjectCopyTest, ACopyGetsItsOwnMaterialUnlessShared)
{
    C3dBaseSys db;
    CTestObject* o = Add(db, new CTestObject, "Ball");
    o->Material()->SetName("Red");
    C3dObject* own = o->Duplicate(&db, false, false, false, false, false);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->Material(), o->Material());
    EXPECT_STREQ(own->Material()->Name(), "Red");  // the values are copied
    EXPECT_STREQ(own->Name(), "Ball");

    // A failed step leaves nothing behind.
    C3dObject::sMaterialCreator = nullptr;
    const uint32_t before = db.Count();
    EXPECT_EQ(o->Duplicate(&db, false, false, false, true, false), nullptr);
    EXPECT_EQ(db.Count(), before);
    // This copy asks to share its material; here the database cannot grow, and the refused
    // insertion must again answer null.
    C3dBaseSys fixed(0, 0);
    EXPECT_EQ(o->Duplicate(&fixed, false, false, false, true, true), nullptr);
}

TEST_F(ObjectCopyTest, ALightsCopyTakesItsLightMaterialAsItTakesItsMaterial)
{
    C3dBaseSys db;
    auto* light = static_cast<CTestLight*>(Add(db, new CTestLight, "Lamp"));
    light->SetLightMaterial(new CTestMaterial);
    C3dObject* shared = light->Duplicate(&db, false, false, false, true, true);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Material(), light->Material());
    EXPECT_EQ(shared->LightMaterial(), light->LightMaterial());
    C3dObject* own = light->Duplicate(&db, false, false, false, true, false);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->Material(), light->Material());
    ASSERT_NE(own->LightMaterial(), nullptr);
    EXPECT_NE(own->LightMaterial(), light->LightMaterial());
    // Each slot gets a copy of its own; one new material used for both would pass the checks above
    // but not this one.
    EXPECT_NE(own->LightMaterial(), own->Material());
}

TEST_F(ObjectCopyTest, InstancesChainBehindTheirMaster)
{
    C3dBaseSys db;
    auto* mesh = static_cast<CTestMesh*>(Add(db, new CTestMesh, "Mesh"));
    mesh->GetTransform().mainMatrix.m[3][0] = 5.0;
    C3dObject* first = mesh->CreateInstance(&db, true);
    ASSERT_NE(first, nullptr);
    // Made from an instance, yet its master is the mesh: the chain runs mesh, first, second, and
    // no instance becomes the master of another.
    C3dObject* second = first->CreateInstance(&db, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mesh->NextInstance(), first);
    EXPECT_EQ(first->NextInstance(), second);
    EXPECT_EQ(second->InstanceMaster(), mesh);
    EXPECT_NE(mesh->StateFlags() & C3dObject::kHasInstances, 0u);
    EXPECT_EQ(first->StateFlags() & C3dObject::kHasInstances, 0u);
    EXPECT_NE(second->StateFlags() & C3dObject::kIsInstance, 0u);
    EXPECT_EQ(first->Material(), mesh->Material());
    EXPECT_NE(second->Material(), mesh->Material());
    EXPECT_EQ(second->GetTransform().mainMatrix.m[3][0], 5.0);
    EXPECT_EQ(db.Count(), 3u);

    // A primitive makes no instances.
    CTestObject* ball = Add(db, new CTestObject, "Ball");
    EXPECT_EQ(ball->CreateInstance(&db, true), nullptr);
    EXPECT_EQ(ball->StateFlags() & C3dObject::kHasInstances, 0u);
    // A failed insertion unlinks the instance again.
    C3dBaseSys fixed(0, 0);
    EXPECT_EQ(mesh->CreateInstance(&fixed, true), nullptr);
    // second was the end of the chain; a link left over from the refused instance would show here.
    EXPECT_EQ(second->NextInstance(), nullptr);
}

TEST_F(ObjectCopyTest, BooleanSolidsNeedARoleAndASolid)
{
    class CSolid : public CTestObject {
    public:
        bool IsClosed() const override { return true; }
    };
    CSolid solid;
    CTestObject open;
    CTestObject group("grou");
    ASSERT_EQ(group.AddChild(&solid), kNoErr);
    const struct {
        const char* name;
        C3dObject* object;
        uint32_t attributes;
        bool expected;
    } cases[] = {
        {"no role", &solid, 0, false},
        {"positive solid", &solid, C3dObject::kPositiveRole, true},
        {"hidden", &solid, C3dObject::kPositiveRole | C3dObject::kHidden, false},
        {"open object", &open, C3dObject::kNegativeRole, false},
        {"group of a positive solid", &group, C3dObject::kIntersectingRole, true},
    };
    for (const auto& c : cases) {
        C3dObject::SetAttributeFlag(~0u, c.object, false);
        C3dObject::SetAttributeFlag(c.attributes, c.object, true);
        if (c.object == &group) {
            // Clearing all bits first matters here, because the hidden case left the solid with
            // both its role and kHidden. The group is solid only through its child, so the child
            // must be visible and carry a role again.
            C3dObject::SetAttributeFlag(~0u, &solid, false);
            C3dObject::SetAttributeFlag(C3dObject::kPositiveRole, &solid, true);
        }
        EXPECT_EQ(C3dObject::IsBooleanSolid(c.object), c.expected) << c.name;
    }
    C3dObject::SetAttributeFlag(C3dObject::kPositiveRole, &solid, false);
    // The group still has its own role, but no child with a role is left, so it is no solid.
    EXPECT_FALSE(C3dObject::IsBooleanSolid(&group));
    (void)group.RemoveChild(&solid, true);
}
