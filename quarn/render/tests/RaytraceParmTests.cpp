#include "quarn/scene/RaytraceParm.h"

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class RaytraceParmTest : public PooledTest {};

class CListOptimizer : public CAbstractOptimizer {
public:
    std::vector<C3dObject*> added;
    int built = 0;
    bool refuseAdd = false;
    bool Reset() override
    {
        added.clear();
        return true;
    }
    bool Reserve(uint32_t) override { return true; }
    bool AddObject(C3dObject* o) override
    {
        if (refuseAdd)
            return false;
        added.push_back(o);
        return true;
    }
    bool Build() override { return ++built > 0; }
    bool NearestHitST(SRay&) override { return false; }
    bool NearestHitMT(SRay&) override { return false; }
};

void Fill(C3dBaseSpoolTable& table, std::initializer_list<C3dObject*> objects)
{
    CHolder hold(&table, true, true);
    for (C3dObject* o : objects)
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
}

} // namespace

TEST_F(RaytraceParmTest, IndexedObjectsKeepTheFirstOfEachIndexInIndexOrder)
{
    CTestObject a, b, c, d;
    const int32_t indexes[] = {5, 2, 2, 0};
    CTestObject* objects[] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        objects[i]->SetStoredInt1(indexes[i]);
    C3dBaseSpoolTable table;
    Fill(table, {&a, &b, &c, &d});
    C3dRaytraceParm parms;
    parms.SetTables(&table, nullptr, nullptr);
    ASSERT_EQ(parms.RebuildIndexedObjects(), kNoErr);
    ASSERT_EQ(parms.IndexedObjects().Used(), 2u);
    EXPECT_EQ(*parms.IndexedObjects()[0], &b);
    EXPECT_EQ(*parms.IndexedObjects()[1], &a);
}

TEST_F(RaytraceParmTest, TheOptimizerIsGivenTheObjectTableInOrder)
{
    CTestObject a, b;
    for (C3dObject* o : {&a, &b})
        C3dObject::SetAttributeFlag(C3dObject::kOptimizerPending, o, true);
    C3dBaseSpoolTable table;
    Fill(table, {&a, &b});
    C3dRaytraceParm parms;
    parms.SetTables(&table, nullptr, nullptr);
    EXPECT_TRUE(parms.RebuildOptimizer());  // none installed: nothing to build
    CListOptimizer optimizer;
    parms.SetOptimizer(&optimizer);
    ASSERT_TRUE(parms.RebuildOptimizer());
    EXPECT_EQ(optimizer.added, (std::vector<C3dObject*>{&a, &b}));
    EXPECT_EQ(optimizer.built, 1);
    EXPECT_FALSE(a.AttributeFlags() & C3dObject::kOptimizerPending);
    optimizer.refuseAdd = true;
    EXPECT_FALSE(parms.RebuildOptimizer());
    EXPECT_EQ(optimizer.built, 1);

    parms.ResetProgress();
    EXPECT_EQ(parms.progress[0], 16);
    EXPECT_EQ(parms.radius, 1.0);
    EXPECT_EQ(parms.tolerance, 15.0);
}
