/*
 * Exercises the helpers that the mesh code rests on: errors and their log lines, allocation,
 * growing arrays, texts, sorted sets, reference counts, owning holders and the level scope. Most
 * tests drive one helper through its edge cases and check the visible state after each step, so
 * the steps within a test depend on their order. Deletions are observed through a counter that
 * CountedObject raises. Several checks on freeing memory show their failures only when run under
 * ASan.
 */
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/Memory.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace yqk;

// Takes a plain function pointer, so only lambdas without captures fit. The action must not let an
// exception out, since the capture would then stay open for the tests that follow.
std::string LoggedBy(void (*action)())
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

TEST(MeshFoundation, AnErrorLogsOneLineWhenMadeAndNothingWithoutWhat)
{
    // A missing place is logged as "unknown", while a missing message suppresses the line
    // altogether.
    EXPECT_EQ(LoggedBy([] { ErrorX error(nullptr, "File is corrupt"); }), "unknown: File is corrupt\n");
    EXPECT_EQ(LoggedBy([] { BitStreamX error("BitStream", "unexpected eof"); }), "BitStream: unexpected eof\n");
    EXPECT_EQ(LoggedBy([] { ErrorX error("Somewhere", nullptr); }), "");
    // Copies and throws do not log again.
    EXPECT_EQ(LoggedBy([] {
                  try {
                      RaiseCorrupt();
                  } catch (const ErrorX& error) {
                      // Copying inside the handler would add a second line to the expected log if
                      // copies logged too.
                      ErrorX copy = error;
                      EXPECT_STREQ(copy.Where(), "UMF Reader");
                      EXPECT_STREQ(copy.What(), "File is corrupt");
                  }
              }),
              "UMF Reader: File is corrupt\n");
}

TEST(MeshFoundation, CopiedErrorsOwnTheirOwnTexts)
{
    testing::internal::CaptureStderr();
    char where[] = "Place";
    char what[] = "went wrong";
    // With true the error makes its own copies of both texts. That is why changing the array below
    // does not alter "Place".
    ErrorX* original = new ErrorX(where, what, true);
    ErrorX copy = *original;
    where[0] = 'X';
    delete original;  // frees its own copies; the copy's must survive (ASan checks the frees)
    EXPECT_TRUE(copy.OwnsTexts());
    EXPECT_STREQ(copy.Where(), "Place");
    EXPECT_STREQ(copy.What(), "went wrong");
    ErrorX assigned("a", "b");
    assigned = copy;
    EXPECT_STREQ(assigned.What(), "went wrong");
    testing::internal::GetCapturedStderr();
}

TEST(MeshFoundation, LinesFromManyThreadsNeverInterleave)
{
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Four threads with 50 lines each give the 200 lines counted at the end.
            for (int i = 0; i < 50; ++i)
                STR() << "thread " << t << " line " << i << endl;
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string out = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (size_t start = 0; start < out.size();) {
        const size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        // The search starts at 1 to pass over the word that opens the line; a second "thread"
        // means two lines have run together.
        EXPECT_EQ(line.find("thread", 1), std::string::npos) << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 200);
}

TEST(MeshFoundation, AllocationFailuresThrowWithTheSizeAskedFor)
{
    testing::internal::CaptureStderr();
    // A request for 0 bytes is no failure, and its result can be passed to free.
    EXPECT_NO_THROW(free(AllocBytes(0)));
    try {
        AllocWords(-1);
        FAIL() << "a negative count must throw";
    } catch (const MemErrorX& error) {
        EXPECT_STREQ(error.What(), "malloc failed");
        // The error keeps the size in bytes and with its sign: -1 word of 4 bytes is -4.
        EXPECT_EQ(error.Size(), -4);
    }
    try {
        // The count itself fits 32 bits, but its size in bytes does not, so the size must be
        // worked out in a wider type before the check.
        ReallocPairs(nullptr, 0, INT32_MAX);
        FAIL() << "a size beyond 32 bits must throw";
    } catch (const MemErrorX& error) {
        EXPECT_STREQ(error.What(), "realloc failed");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown: malloc failed"), std::string::npos);
}

TEST(MeshFoundation, ArraysGrowToTwiceTheCapacityOrTheCountNeeded)
{
    DynArray<int32_t> array;
    array.Grow(10);
    // Twice the capacity of an empty array is 0, so the count needed, 10, decides.
    EXPECT_EQ(array.capacity, 10);
    DynArray<int32_t> three;
    three.SetCapacity(3);
    for (int i = 0; i < 4; ++i)
        three.Append(i);
    // The fourth entry finds 3 places full; twice 3 is 6, more than the 4 needed.
    EXPECT_EQ(three.capacity, 6);
    EXPECT_EQ(three.count, 4);
    EXPECT_EQ(three[3], 3);
    three.SetCapacity(6);  // the same capacity: nothing happens
    EXPECT_EQ(three.count, 4);
    DynArray<Float3> points;  // 12-byte points
    points.Append({1, 2, 3});
    points.SetCapacity(5);
    EXPECT_EQ(points.capacity, 5);
    EXPECT_EQ(points[0].z, 3.0f);
    // A capacity of 0 also drops the entries, so the count falls to 0 with it.
    points.SetCapacity(0);
    EXPECT_EQ(points.count, 0);

    // A view is never freed and never grown in place.
    int32_t caller[2] = {7, 8};
    DynArray<int32_t> view;
    view.AdoptView(caller, 2);
    EXPECT_TRUE(view.IsView());
    // Appending first moves the view's entries into storage of the array's own, so the caller's
    // two numbers stay as they were.
    view.Append(9);
    EXPECT_NE(view.items, caller);
    EXPECT_EQ(view.count, 3);
    EXPECT_EQ(view[0], 7);
    EXPECT_EQ(caller[1], 8);
    DynArray<int32_t> released;
    released.AdoptView(caller, 2);
    released.Release();  // ASan would report freeing the stack
    EXPECT_EQ(caller[0], 7);
}

TEST(MeshFoundation, CharArrayCopiesOrKeepsTheCallersText)
{
    static const char kName[] = "chunk";
    CharArray text;
    text.Assign(kName, false);
    EXPECT_EQ(text.data, kName);
    EXPECT_EQ(text.length, 6);  // with the terminating zero
    // A capacity of 0 goes with a text that is only pointed to, so the caller's text must outlive
    // its use here.
    EXPECT_EQ(text.capacity, 0);
    text.Assign("a longer text", true);
    EXPECT_NE(text.data, kName);
    EXPECT_STREQ(text.Text(), "a longer text");
    // 13 characters and the terminating zero.
    EXPECT_EQ(text.capacity, 14);
    text.Assign("short", true);
    EXPECT_STREQ(text.Text(), "short");
    // "short" needs 6 bytes and reuses the 14 already there; the storage does not shrink.
    EXPECT_EQ(text.capacity, 14);
    text.Assign(kName, false);  // frees the private storage (ASan checks the leak)
    EXPECT_EQ(text.data, kName);
}

// The set orders records by key. The tag is the record's place in the test's array and tells
// records with equal keys apart.
struct KeyedRecord {
    int32_t key;
    int32_t tag;
};

TEST(MeshFoundation, SortedSetPutsAnEqualKeyBeforeAndNeverTheSamePointerTwice)
{
    KeyedRecord r[] = {{5, 0}, {1, 1}, {9, 2}, {5, 3}, {3, 4}};
    SortedPtrSet<KeyedRecord> set;
    for (KeyedRecord& record : r)
        set.Insert(&record);
    set.Insert(&r[0]);
    set.Insert(&r[3]);  // in a run of equal keys, not at the search position
    set.Insert(&r[2]);
    ASSERT_EQ(set.Count(), 5);
    // Keys in order are 1, 3, 5, 5, 9. The second 5 inserted, tag 3, stands before the first, tag
    // 0.
    const int expectedTags[] = {1, 4, 3, 0, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(set[i]->tag, expectedTags[i]) << "position " << i;
    set.Remove(&r[3]);
    set.Remove(&r[1]);
    KeyedRecord stranger{9, 9};
    // The stranger shares key 9 with a stored record, yet that record stays: removal goes by
    // pointer, not by key.
    set.Remove(&stranger);
    ASSERT_EQ(set.Count(), 3);
    EXPECT_EQ(set[0]->tag, 4);
    EXPECT_EQ(set[1]->tag, 0);
    EXPECT_EQ(set[2]->tag, 2);
}

// Raises the caller's counter when destroyed, so the counter must outlive the object.
struct CountedObject : refobj {
    explicit CountedObject(int* deletions) : deletions(deletions) {}
    ~CountedObject() override { ++*deletions; }
    int* deletions;
};

TEST(MeshFoundation, ReferenceCountsDeleteOnTheLastDrop)
{
    int deletions = 0;
    CountedObject* object = new CountedObject(&deletions);
    {
        refptr<CountedObject> a(object);
        refptr<CountedObject> b = a;
        EXPECT_EQ(object->RefCount(), 2);
        b = a;  // the same object: unchanged
        EXPECT_EQ(object->RefCount(), 2);
        b.Assign(nullptr);
        EXPECT_EQ(object->RefCount(), 1);
    }
    EXPECT_EQ(deletions, 1);

    // An object kept alive only by the one being replaced survives the hand-over.
    int innerDeletions = 0;
    refptr<CountedObject> holder(new CountedObject(&innerDeletions));
    // The temporary raises the count to 2 before the assignment, and the count is back at 1 once
    // it is gone.
    holder = refptr<CountedObject>(holder.get());
    EXPECT_EQ(innerDeletions, 0);
    EXPECT_EQ(holder->RefCount(), 1);
}

TEST(MeshFoundation, HolderDeletesOnlyWhatItOwns)
{
    int deletions = 0;
    // Lives on the stack, so deleting it through the holder would be an error. It is declared
    // after the counter that its destructor raises.
    CountedObject borrowed(&deletions);
    {
        Holder<CountedObject> holder;
        holder.Reset(new CountedObject(&deletions), true);
        holder.Reset(holder.get(), true);  // the same pointer is kept, not deleted
        EXPECT_EQ(deletions, 0);
        holder.Reset(&borrowed, false);
        EXPECT_EQ(deletions, 1);
    }
    // Still 1 after the holder is gone: the borrowed object was let go without being deleted.
    EXPECT_EQ(deletions, 1);
}

// A history that only moves between levels.
class LevelOnlyHistory : public VirtDynaRes {
public:
    // Starts away from the finest level, so that both the move to 7 and the return to 2 can be
    // seen.
    int level = 2;
    int maxLevel = 7;
    // The range functions leave their arguments unset and the other face and vertex functions
    // return 0, so this history suits only code that works with levels.
    void GetFaceRange(int&, int&, int&) override {}
    int SetFaceCount(int) override { return 0; }
    int GetMinFaces() override { return 0; }
    int GetFaceCount() override { return 0; }
    int GetMaxFaces() override { return 0; }
    void GetVertexRange(int&, int&, int&) override {}
    int SetVertexCount(int) override { return 0; }
    int GetMinVertices() override { return 0; }
    int GetVertexCount() override { return 0; }
    int GetMaxVertices() override { return 0; }
    void GetLevelRange(int&, int&, int&) override {}
    int SetLevel(int n) override { return level = n; }
    int GetMinLevel() override { return 0; }
    int GetLevel() override { return level; }
    int GetMaxLevel() override { return maxLevel; }
};

TEST(MeshFoundation, FinestLevelScopeWorksOnTheFinestLevelAndReturns)
{
    LevelOnlyHistory history;
    {
        FinestLevelScope scope(&history);
        // The scope's constructor remembers level 2 and moves to 7; its destructor moves back at
        // the end of the block.
        EXPECT_EQ(history.level, 7);
        EXPECT_EQ(scope.RememberedLevel(), 2);
    }
    EXPECT_EQ(history.level, 2);
    // Without a history there is nothing to move, and the remembered level is -1.
    FinestLevelScope none(nullptr);
    EXPECT_EQ(none.RememberedLevel(), -1);
}

}  // namespace
