/*
 * Checks small mesh helpers: callback lists, pointer setting, the reordering of per-vertex arrays
 * after a renumbering, and the mark that a mesh holds no deleted records.
 */
#include "plugins/terrainsaver/mesh/Callbacks.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/TriangPrimitives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace yqk;

TEST(SmallHelpers, ACallbackListCallsEachEntryInOrderWithItsOwnData)
{
    std::string trace;
    const auto note = [](void* argument, void* userData, CallbackEntry* entry) -> void* {
        // The argument comes from Invoke and is shared by the whole list, while userData belongs
        // to the entry, so the letters show who was called and when.
        auto* text = static_cast<std::string*>(argument);
        *text += *static_cast<const char*>(userData);
        EXPECT_EQ(entry->userData, userData);
        return nullptr;
    };
    CallbackList list;
    static const char a = 'a', b = 'b';
    list.Add(note, const_cast<char*>(&a));
    list.Add(IdentityProc, nullptr);
    list.Add(note, const_cast<char*>(&b));
    list.Invoke(&trace);
    // A second call repeats the sequence, so invoking does not use up the entries.
    list.Invoke(&trace);
    EXPECT_EQ(trace, "abab");
    EXPECT_EQ(list.Count(), 3);
    int x = 0;
    EXPECT_EQ(IdentityProc(&x, &trace, nullptr), &x);
    int* field = nullptr;
    SetPointer(field, &x);
    EXPECT_EQ(field, &x);
}

TEST(SmallHelpers, PermutedPropsFollowTheirVerticesAndCompactMeshesAreMarked)
{
    DuTrans object;
    object.ResetTriang(true, false);
    DuTriang& t = *object.Triang();
    DynArray<DuVertex*> vertices;
    DynArray<int32_t> oldIndex;
    for (int i = 0; i < 3; ++i) {
        object.coords.Append({float(i), 0, 0});
        object.vertColors.Append(uint32_t(10 + i));
    }
    // The vertices were renumbered 0 -> 2, 1 -> 0, 2 -> 1.
    const int32_t renumbered[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        // The vertex carries its new index as id and oldIndex holds where its data was: old entry
        // 1, colour 11, must land in slot 0.
        vertices.Append(t.AddVertex(0, renumbered[i]));
        oldIndex.Append(i);
    }
    // A null vertex still takes up a slot, so the arrays end with four entries.
    vertices.Append(nullptr);
    oldIndex.Append(0);
    object.PermuteProps(vertices, oldIndex);
    ASSERT_EQ(object.coords.count, 4);
    EXPECT_EQ(object.coords[2].x, 0.0f);
    EXPECT_EQ(object.coords[0].x, 1.0f);
    EXPECT_EQ(object.coords[1].x, 2.0f);
    EXPECT_EQ(object.vertColors[0], 11u);

    EXPECT_FALSE(t.HoldsNoDeleted());
    MarkCompact(&object);
    EXPECT_TRUE(t.HoldsNoDeleted());
    // Neither a null object nor one without a triangulation may crash the call.
    MarkCompact(nullptr);
    DuTrans empty;
    MarkCompact(&empty);
}

}  // namespace
