// The object painter's copies: the weighted choice of an entry, copies and instances of the
// entries' sources (a copied tree grows its own tree), the "Copy of " name, and the random scale
// and turn of a painted copy.

#include "quarn/tree/PaintedCopies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dTree.h"

namespace {

C3dAnimBase* PaintedCopiesMaterial()
{
    return CreateMaterial();
}

class PaintedCopiesTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        saved_ = C3dObject::sMaterialCreator;
        C3dObject::sMaterialCreator = &PaintedCopiesMaterial;
    }
    void TearDown() override
    {
        C3dObject::sMaterialCreator = saved_;
        PooledTest::TearDown();
    }
    // A sphere with a material of its own in the database.
    static C3dSphere* Sphere(C3dBaseSys& db)
    {
        auto* sphere = NewValidEntity<C3dSphere>();
        EXPECT_NE(sphere, nullptr);
        if (!sphere)
            return nullptr;
        sphere->SetMaterial(CreateMaterial());
        EXPECT_EQ(db.Add(sphere), kNoErr);
        return sphere;
    }

private:
    C3dAnimBase* (*saved_)() = nullptr;
};

} // namespace

TEST_F(PaintedCopiesTest, TheDrawChoosesTheFirstEntryWhoseRunningWeightReachesIt)
{
    struct Case {
        std::vector<float> weights;
        float u;
        int32_t chosen;
    };
    const Case cases[] = {
        {{0.2f, 0.8f}, 0.2f, 0},  {{0.2f, 0.8f}, 0.25f, 1}, {{0.2f, 0.8f}, 0.0f, 0},
        {{0.3f, 0.3f}, 0.7f, -1}, // the weights end below the draw: no copy
        {{}, 0.1f, -1},
    };
    for (const Case& c : cases) {
        std::vector<SPainterEntry> entries(c.weights.size());
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].weight = c.weights[i];
        EXPECT_EQ(ChoosePainterEntry(entries, c.u), c.chosen) << c.u;
    }
}

TEST_F(PaintedCopiesTest, CopiesAreNamedAfterTheSourceWithinTheNamesField)
{
    C3dBaseSys db;
    C3dSphere* sphere = Sphere(db);
    ASSERT_NE(sphere, nullptr);
    const std::string longName(C3dBase::kNameSize - 1, 'n');
    for (const std::string& name : {std::string("Rock"), longName}) {
        sphere->SetName(name.c_str());
        SPainterEntry entry;
        entry.source = sphere;
        C3dObject* copy = CopyPainterEntryObject(false, entry, &db);
        ASSERT_NE(copy, nullptr);
        const std::string expected = ("Copy of " + name).substr(0, C3dBase::kNameSize - 1);
        EXPECT_EQ(std::string(copy->Name()), expected);
        EXPECT_EQ(std::string(sphere->Name()), name) << "the source keeps its name";
        EXPECT_EQ(copy->TypeCode(), FourCC("sphr"));
        EXPECT_EQ(copy->Owner(), &db);
        // A sphere is duplicated even when instances are asked for.
        C3dObject* again = CopyPainterEntryObject(true, entry, &db);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->TypeCode(), FourCC("sphr"));
    }
}

TEST_F(PaintedCopiesTest, ACopiedTreeGrowsItsOwnTreeAndAnInstanceSharesTheSources)
{
    C3dBaseSys db;
    auto* tree = NewValidEntity<C3dTree>();
    ASSERT_NE(tree, nullptr);
    tree->SetMaterial(CreateMaterial());
    ASSERT_EQ(db.Add(tree), kNoErr);
    C3dTreeParms p;
    SetNewTreeParms(p);
    p.MinSegments = p.MaxSegments = 3;
    p.seed = 4711;
    ASSERT_EQ(tree->Generate(&p), kNoErr);
    auto* leaves = new C3dMaterial;
    leaves->SetDefaults();
    ASSERT_EQ(tree->SetMeshMaterial(leaves), kNoErr);
    tree->SetName("Oak");
    SPainterEntry entry;
    entry.source = tree;

    auto* copy = dynamic_cast<C3dTree*>(CopyPainterEntryObject(false, entry, &db));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->TreeData(), nullptr);
    EXPECT_NE(copy->TreeData(), tree->TreeData()) << "a tree of its own";
    EXPECT_TRUE(C3dTreeParms::IsEqual(*copy->Parms(), *tree->Parms()));
    EXPECT_EQ(copy->TreeData()->segmentCount, tree->TreeData()->segmentCount) << "the same seed, the same tree";
    EXPECT_TRUE(copy->TreeData()->HasGrid());
    EXPECT_EQ(copy->LeafMaterial(), tree->LeafMaterial());
    EXPECT_STREQ(copy->Name(), "Copy of Oak");

    C3dObject* instance = CopyPainterEntryObject(true, entry, &db);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->TypeCode(), FourCC("trin"));
    EXPECT_EQ(instance->InstanceMaster(), tree);
    // A copy (not an instance) of that instance duplicates its master.
    SPainterEntry ofInstance;
    ofInstance.source = instance;
    C3dObject* master = CopyPainterEntryObject(false, ofInstance, &db);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->TypeCode(), FourCC("tree"));
}

TEST_F(PaintedCopiesTest, APaintedCopyTakesItsScaleAndTurnFromTheEntrysRanges)
{
    C3dBaseSys db;
    C3dSphere* sphere = Sphere(db);
    ASSERT_NE(sphere, nullptr);
    std::vector<SPainterEntry> entries(1);
    entries[0].source = sphere;
    entries[0].weight = 1.0f;
    entries[0].scale1 = entries[0].scale2 = 2.0f;  // equal values: that scale, whatever the draw
    entries[0].angle1 = entries[0].angle2 = 1.5707963267948966f;
    std::vector<C3dObject*> made;
    C3dObject* copy = MakePaintedCopy(entries, false, &db, made);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], copy);
    const C34Matrix& m = copy->GetTransform().mainMatrix;
    // Rows of length 2, the x axis turned a quarter about y.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]), 2.0, 1e-9) << r;
    EXPECT_NEAR(std::abs(m.m[0][2]), 2.0, 1e-9);
    EXPECT_NEAR(m.m[1][1], 2.0, 1e-9);

    // The draw decides: weights that sum below it make no copy.
    entries[0].weight = 0.5f;
    CRndSeed next = CRandom::gs;
    const float u = CRandom::real_(next);
    C3dObject* drawn = MakePaintedCopy(entries, false, &db, made);
    EXPECT_EQ(drawn != nullptr, u <= 0.5f);
    EXPECT_EQ(made.size(), drawn ? 2u : 1u);
}

// Sources come from a group and the groups inside it, each with its world origin and its place
// in the table; a child of another object table is left out.
TEST_F(PaintedCopiesTest, SourcesAreCollectedThroughNestedGroupsOfTheGroupsTable)
{
    C3dBaseSys db, other;
    auto* group = new CTestObject("grou");
    auto* inner = new CTestObject("grou");
    ASSERT_EQ(db.Add(group), kNoErr);
    ASSERT_EQ(db.Add(inner), kNoErr);
    C3dSphere* a = Sphere(db);
    C3dSphere* b = Sphere(db);
    C3dSphere* stranger = Sphere(other);
    ASSERT_TRUE(a && b && stranger);
    (void)b->OffsetPosition(C3dVector(3, 0, 0), false, false);
    ASSERT_EQ(group->AddChild(a), kNoErr);
    ASSERT_EQ(group->AddChild(inner), kNoErr);
    ASSERT_EQ(inner->AddChild(b), kNoErr);
    ASSERT_EQ(group->AddChild(stranger), kNoErr);
    SPainterSources record;
    std::vector<SPainterEntry> list;
    ASSERT_TRUE(CollectPainterSources(record, group, list));
    ASSERT_EQ(record.table.size(), 2u);
    EXPECT_EQ(record.table[0].object, a);
    EXPECT_EQ(record.table[1].object, b);
    EXPECT_EQ(record.table[1].index, 1);
    C3dVector origin;
    (void)b->WorldOrigin(origin);
    EXPECT_DOUBLE_EQ(record.table[1].origin.x, origin.x);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].source, b);
    EXPECT_EQ(record.sourceCount, 2);
    EXPECT_EQ(record.entryCount, 2);
    // The stranger goes with its own database.
    (void)group->RemoveChild(stranger, true);
}
