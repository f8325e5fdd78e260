// Walks over the entity tables and pointer tables: finding an object's index, counting the
// objects of a type, and emptying a table that owns its objects.

#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/TableWalks.h"

namespace {

class TableWalksTest : public PooledTest {};

// Counts the deletions of its objects.
int gTableWalksDeleted = 0;
struct STableWalksOwned {
    ~STableWalksOwned() { ++gTableWalksDeleted; }
};

} // namespace

// The index of an object in an entity table and a pointer table, the scan counts back at rest
// afterwards; an absent object is not found; the objects of one type are counted, an empty
// table counting 0.
TEST_F(TableWalksTest, ObjectsAreFoundByPointerAndCountedByType)
{
    C3dTriangleMesh a, b;
    C3dTriangleMeshInstance c, absent;
    C3dObjectSpoolTable objects;
    uint32_t count = 99;
    EXPECT_EQ(CountObjectsOfType(objects, a.TypeCode(), &count), kNoErr);
    EXPECT_EQ(count, 0u) << "an empty table";
    for (C3dBase* e : {static_cast<C3dBase*>(&a), static_cast<C3dBase*>(&c), static_cast<C3dBase*>(&b)})
        ASSERT_TRUE(objects.Grow(&e, 1));

    const struct {
        C3dObject* object;
        bool found;
        uint32_t index;
    } cases[] = {{&a, true, 0}, {&c, true, 1}, {&b, true, 2}, {&absent, false, 0}};
    C3dObjectTable pointers;
    for (C3dObject* o : {static_cast<C3dObject*>(&a), static_cast<C3dObject*>(&c), static_cast<C3dObject*>(&b)})
        ASSERT_TRUE(pointers.Grow(o, 1));
    for (const auto& k : cases) {
        uint32_t index = 77;
        EXPECT_EQ(FindObjectIndex(&k.object, objects, &index), k.found);
        if (k.found)
            EXPECT_EQ(index, k.index);
        EXPECT_FALSE(objects.Scanning()) << "the walk ends";
        EXPECT_EQ(pointers.IndexOf(k.object), k.found ? int32_t(k.index) : -1);
    }
    // A walk from a place on finds only what follows it.
    CIterator it;
    ASSERT_TRUE(BeginTableWalk(pointers, it));
    it.SetIndex(2);
    C3dObject* first = &a;
    EXPECT_FALSE(FindNextPointer(pointers, it, &first));
    pointers.EndScan(it);

    EXPECT_EQ(CountObjectsOfType(objects, a.TypeCode(), &count), kNoErr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(CountObjectsOfType(objects, c.TypeCode(), &count), kNoErr);
    EXPECT_EQ(count, a.TypeCode() == c.TypeCode() ? 3u : 1u);
    EXPECT_EQ(CountObjectsOfType(objects, FourCC("none"), &count), kNoErr);
    EXPECT_EQ(count, 0u);
    (void)objects.RemoveAll();
}

TEST_F(TableWalksTest, AnOwningTableDeletesItsObjectsAndEmpties)
{
    CDynTable<STableWalksOwned*> table(CDynParms(0, 4));
    gTableWalksDeleted = 0;
    for (int i = 0; i < 3; ++i) {
        STableWalksOwned* made = new STableWalksOwned;
        ASSERT_TRUE(table.Grow(made, 1));
    }
    STableWalksOwned* none = nullptr;
    ASSERT_TRUE(table.Grow(none, 1));
    EXPECT_EQ(DeleteAllEntries(table), 0);
    EXPECT_EQ(table.Used(), 0u);
    EXPECT_EQ(gTableWalksDeleted, 3) << "null entries are skipped";
}
