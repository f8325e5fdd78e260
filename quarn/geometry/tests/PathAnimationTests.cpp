/*
 * Checks how a path's vertex table is keyed over time, evaluated, stored and loaded. Keys and the
 * live path share reference-counted tables, so much here is about who holds a table and when it is
 * copied. Setting a key shares the live table, editing the path copies a shared one first, and
 * evaluating the timeline puts a blended or a shared table back into the path. The storage tests
 * write such a path to a fake store, inspect or alter the bytes of its timeline entry, and load it
 * into a new path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/PathVertexTimeline.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class PathAnimation : public PooledTest {
protected:
    // A path of n vertices at x = 0 .. n - 1, height y.
    static void Shape(C3dPath& path, size_t n, double y)
    {
        // A new table is needed on each call: the pushes below write straight into the live table,
        // and would otherwise change the one an earlier key shares.
        ASSERT_EQ(path.vertices.CreateVertexTable(), kNoErr);
        for (size_t i = 0; i < n; ++i) {
            CPathVertex v(C3dVector(double(i), y, 0.0));
            // The twist follows the height, so that blending can be checked on a float field as
            // well as on the position.
            v.location.twist = float(y);
            path.vertices->vertices.push_back(v);
        }
    }
    static void Key(C3dPath& path, double t)
    {
        uint8_t changed = 0;
        ASSERT_EQ(path.SetKeyAtTime(&t, &changed, int32_t(C3dPath::kVertexChannel)), kNoErr);
    }
    // Keys at 0 (5 vertices at y = 0) and 1 (3 vertices at y = 2).
    static void Animate(C3dPath& path)
    {
        Shape(path, 5, 0.0);
        Key(path, 0.0);
        // The second key is shorter on purpose, so that blending between tables of 5 and 3
        // vertices is covered.
        Shape(path, 3, 2.0);
        Key(path, 1.0);
        ASSERT_NE(path.VertexTimeline(), nullptr);
        ASSERT_EQ(path.VertexTimeline()->KeyCount(), 2u);
    }
};

TEST_F(PathAnimation, KeysShareTheLiveTableUntilThePathEditsIt)
{
    C3dPath path;
    EXPECT_EQ(path.ChannelCount(), 8u);
    Shape(path, 3, 1.0);
    Key(path, 0.0);
    const CPathVertexTable* keyed = path.VertexTimeline()->KeyAt(0)->value.Get();
    EXPECT_EQ(keyed, path.vertices.Get());
    // One count is the path's, the other the key's.
    EXPECT_EQ(path.vertices.RefCount(), 2u);

    // Editing a vertex through the handles' access copies the table first.
    C3dObject::SVertexRequest request;
    request.mode = C3dPath::kPathVertexMode;
    request.index = 1;
    C3dObject::SVertexAnswer answer;
    ASSERT_EQ(path.AcquireVertex(request, answer), kNoErr);
    // This writes to the path's own copy; the keyed table must still read 1.0 afterwards.
    answer.value->position.y = 7.0;
    ASSERT_EQ(path.ReleaseVertex(request, true), kNoErr);
    EXPECT_NE(path.vertices.Get(), keyed);
    EXPECT_EQ(keyed->vertices[1].location.position.y, 1.0);
    EXPECT_EQ(keyed->userWords[0], 1u);
    EXPECT_EQ(path.vertices.RefCount(), 1u);

    // Setting a vertex copies a shared table too.
    Key(path, 1.0);
    // The new key shares the live table again, so SetVertex has to copy before it adds: the key
    // keeps 3 vertices while the path goes to 4.
    const CPathVertexTable* second = path.vertices.Get();
    ASSERT_EQ(path.SetVertex(CPathVertex(C3dVector(9, 9, 9)), 0), kNoErr);
    EXPECT_EQ(second->Count(), 3u);
    EXPECT_EQ(path.VertexCount(), 4u);
}

TEST_F(PathAnimation, EvaluationBlendsOverTheShorterTableOrSharesAKeysTable)
{
    C3dPath path;
    Animate(path);
    w3dCPathVertexTimeline& tl = *path.VertexTimeline();
    int32_t evaluated = 0;

    const double half = 0.5;
    ASSERT_EQ(tl.Evaluate(&half, &evaluated), kNoErr);
    // Halfway, the result has the 3 vertices of the shorter table. The height is (0 + 2) / 2 = 1,
    // and x stays at i because both keys have the same x there.
    ASSERT_EQ(path.VertexCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const CPathVertex& v = path.vertices->vertices[i];
        EXPECT_EQ(v.location.position.x, double(i));
        EXPECT_EQ(v.location.position.y, 1.0);
        EXPECT_FLOAT_EQ(v.location.twist, 1.0f);
        EXPECT_EQ(v.flags, CPathVertex::kCurved);
    }
    // A blended table belongs to the path alone; no key may hold it, or the next evaluation would
    // change that key.
    EXPECT_EQ(path.vertices.RefCount(), 1u);

    // At a key time, and after the last key, the path shares that key's table.
    const struct {
        double t;
        int32_t key;
    } shared[] = {{0.0, 0}, {1.0, 1}, {3.0, 1}};
    // Time 3.0 lies past the last key and is held at key 1, without extrapolating. No copy is made
    // in these cases, hence the count of 2: the key and the path.
    for (const auto& c : shared) {
        ASSERT_EQ(tl.Evaluate(&c.t, &evaluated), kNoErr) << c.t;
        EXPECT_EQ(path.vertices.Get(), tl.KeyAt(c.key)->value.Get()) << c.t;
        EXPECT_EQ(path.vertices.RefCount(), 2u) << c.t;
    }

    // A key of one vertex cannot be blended: 1, the live table kept.
    C3dPath lone;
    Shape(lone, 1, 0.0);
    Key(lone, 0.0);
    Shape(lone, 4, 0.0);
    Key(lone, 1.0);
    // An empty live table makes a failed evaluation visible: the count stays 0 if nothing was
    // replaced.
    ASSERT_EQ(lone.vertices.CreateVertexTable(), kNoErr);
    ASSERT_EQ(lone.VertexTimeline()->Evaluate(&half, &evaluated), kErrGeneric);
    EXPECT_EQ(lone.VertexCount(), 0u);
}

// Copies of keys share their tables: a duplicate adds one count, and the value passes count
// on every key's table without ever deleting one.
TEST_F(PathAnimation, DuplicatedKeysAndTheValuePassesCountOnTheTables)
{
    C3dPath path;
    Animate(path);
    w3dCPathVertexTimeline& tl = *path.VertexTimeline();
    const CPathVertexTable* first = tl.KeyAt(0)->value.Get();
    // The checks below are relative to this count, so they do not depend on how many holders there
    // were at the start.
    const uint32_t before = tl.KeyAt(0)->value.RefCount();
    (void)tl.SelectKey(0, true);
    ASSERT_EQ(tl.DuplicateSelectedKeys(), kNoErr);
    // The copy is placed right after its original, which moves the key of time 1 to index 2.
    ASSERT_EQ(tl.KeyCount(), 3u);
    EXPECT_EQ(tl.KeyAt(1)->value.Get(), first);
    EXPECT_EQ(tl.KeyAt(0)->value.RefCount(), before + 1);
    EXPECT_TRUE(tl.KeysEqual(0, 1));
    EXPECT_FALSE(tl.KeysEqual(0, 2));
    ASSERT_EQ(tl.FirstValuePass(), kNoErr);
    // Keys 0 and 1 share the table and each adds a count in the first pass: 1 for the duplicate
    // plus 2 makes before + 3. The second pass takes those 2 back.
    EXPECT_EQ(tl.KeyAt(0)->value.RefCount(), before + 3);
    ASSERT_EQ(tl.SecondValuePass(), kNoErr);
    EXPECT_EQ(tl.KeyAt(0)->value.RefCount(), before + 1);
    ASSERT_EQ(tl.RemoveKey(1), kNoErr);
    EXPECT_EQ(tl.KeyAt(0)->value.RefCount(), before);
    EXPECT_EQ(first->vertices.size(), 5u);
}

TEST_F(PathAnimation, KeysAreStoredBesideTheRecordAndLoadedBack)
{
    CFakeStore store;
    C3dPath path;
    Animate(path);
    path.SetResourceId(5);
    ASSERT_EQ(path.AddResEntries(store), kNoErr);
    // The path chooses this id while it is being stored, so it can be read only after
    // AddResEntries.
    const uint32_t id = path.vertexTimelineResId;
    ASSERT_NE(id, 0u);
    const auto entry = store.entries.find({"Obj_eUnused", int32_t(id)});
    ASSERT_NE(entry, store.entries.end());
    const std::vector<uint8_t>& b = entry->second;
    // A header of 148 bytes is followed, for each key, by a key header of 56 bytes and 100 bytes
    // per vertex: 148 + 56 + 500 + 56 + 300 = 1060.
    ASSERT_EQ(b.size(), 148u + 56 + 500 + 56 + 300);
    // The key header in the machine's order, its vertices byte-reversed.
    int32_t m = 0, bytes = 0;
    std::memcpy(&m, b.data() + 148 + 44, 4);
    std::memcpy(&bytes, b.data() + 148 + 48, 4);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(bytes, 500);
    double x = 0.0;
    // This skips the first key's header and its vertex 0 to reach the x of vertex 1, at byte 304.
    std::memcpy(&x, b.data() + 148 + 56 + 100, 8);
    EXPECT_EQ(ByteFlip_(x), 1.0);

    // A second animated path gets an id of its own.
    C3dPath other;
    Animate(other);
    other.SetResourceId(6);
    ASSERT_EQ(other.AddResEntries(store), kNoErr);
    EXPECT_NE(other.vertexTimelineResId, id);

    C3dPath r;
    ASSERT_EQ(r.Load(store, 5), kNoErr);
    EXPECT_EQ(r.vertexTimelineResId, id);
    ASSERT_NE(r.VertexTimeline(), nullptr);
    ASSERT_EQ(r.VertexTimeline()->KeyCount(), 2u);
    EXPECT_EQ(r.VertexTimeline()->KeyAt(1)->time, 1.0);
    const CPathVertexTable* k1 = r.VertexTimeline()->KeyAt(1)->value.Get();
    ASSERT_EQ(k1->Count(), 3u);
    EXPECT_EQ(k1->vertices[2].location.position.x, 2.0);
    EXPECT_FLOAT_EQ(k1->vertices[2].location.twist, 2.0f);

    // Removing the path's entries must take its timeline entry along, found through the id the
    // path loaded.
    ASSERT_EQ(r.RemoveResEntries(store, 5), kNoErr);
    EXPECT_EQ(store.entries.count({"Obj_eUnused", int32_t(id)}), 0u);
}

TEST_F(PathAnimation, NoKeysNoEntryAndEmptyKeysReadBackEmpty)
{
    CFakeStore store;
    C3dPath still;
    Shape(still, 2, 0.0);
    // A stale id is planted here: with a timeline that has no keys, storing must reset it to 0 and
    // write no entry.
    still.vertexTimelineResId = 44;
    ASSERT_EQ(still.CreateChannelTimeline(C3dPath::kVertexChannel), kNoErr);
    still.SetResourceId(3);
    ASSERT_EQ(still.AddResEntries(store), kNoErr);
    EXPECT_EQ(still.vertexTimelineResId, 0u);
    for (const auto& e : store.entries)
        EXPECT_NE(e.first.first, "Obj_eUnused");
    C3dPath r;
    ASSERT_EQ(r.Load(store, 3), kNoErr);
    EXPECT_EQ(r.VertexTimeline(), nullptr);

    C3dPath empty;
    ASSERT_EQ(empty.vertices.CreateVertexTable(), kNoErr);
    Key(empty, 0.0);
    empty.SetResourceId(4);
    ASSERT_EQ(empty.AddResEntries(store), kNoErr);
    C3dPath e;
    ASSERT_EQ(e.Load(store, 4), kNoErr);
    ASSERT_EQ(e.VertexTimeline()->KeyCount(), 1u);
    // A key without vertices is not the same as no key: it comes back with a table of its own,
    // holding nothing.
    ASSERT_NE(e.VertexTimeline()->KeyAt(0)->value.Get(), nullptr);
    EXPECT_EQ(e.VertexTimeline()->KeyAt(0)->value->Count(), 0u);
}

TEST_F(PathAnimation, DamagedResourcesAreRefused)
{
    CFakeStore store;
    C3dPath path;
    Animate(path);
    path.SetResourceId(5);
    ASSERT_EQ(path.AddResEntries(store), kNoErr);
    const std::pair<std::string, int32_t> key{"Obj_eUnused", int32_t(path.vertexTimelineResId)};
    const std::vector<uint8_t> good = store.entries[key];

    const auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Each case overwrites four bytes at `at` with `value`, then cuts the block to `keep` bytes,
    // where 0 leaves the length alone. The short header writes format 1, which is accepted, so
    // that case fails by its length of 100 against 148.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
        size_t keep;
        int32_t code;
    } cases[] = {
        {"format 2", 0, 2, 0, kErrInvalidFormat},
        {"short header", 0, 1, 100, kErrDamagedData},
        {"key count past the block", 8, 1000, 0, kErrDamagedData},
        {"byte size not 100 m", 148 + 48, 400, 0, kErrDamagedData},
        {"vertex count past the block", 148 + 44, 50, 0, kErrDamagedData},
        {"negative count", 148 + 44, -1, 0, kErrDamagedData},
        {"ease block larger than the block", 16, 100000, 0, kErrDamagedData},
    };
    for (const auto& c : cases) {
        // Each case starts from the good bytes again, so no damage carries over to the next.
        std::vector<uint8_t> b = good;
        put(b, c.at, c.value);
        // The byte size is raised to 5000 to agree with 50 vertices, so the load is refused for
        // running past the block and not for a mismatch of the two. The std::string makes this
        // compare text; two char pointers would compare addresses.
        if (c.what == std::string("vertex count past the block"))
            put(b, 148 + 48, 5000);
        if (c.keep)
            b.resize(c.keep);
        store.entries[key] = b;
        C3dPath r;
        EXPECT_EQ(r.Load(store, 5), c.code) << c.what;
    }

    // A missing entry fails the load with the store's error.
    store.entries.erase(key);
    {
        C3dPath r;
        EXPECT_EQ(r.Load(store, 5), kErrNotFound);
    }
    store.entries[key] = good;

    // The other byte order reads the same keys.
    std::vector<uint8_t> b = good;
    // Only the header words and the key headers are turned round. The vertices are left as they
    // are, since their stored order does not depend on the machine's.
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(16), size_t(20)}) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        put(b, at, ByteFlip_(v));
    }
    size_t at = 148;
    for (int k = 0; k < 2; ++k) {
        double t;
        // The values are copied out with memcpy because a double at byte 148 is not aligned to 8.
        std::memcpy(&t, b.data() + at, 8);
        t = ByteFlip_(t);
        std::memcpy(b.data() + at, &t, 8);
        int32_t m = 0;
        for (size_t f : {size_t(8), size_t(44), size_t(48), size_t(52)}) {
            int32_t v;
            std::memcpy(&v, b.data() + at + f, 4);
            if (f == 44)
                m = v;
            put(b, at + f, ByteFlip_(v));
        }
        // With 5 vertices the second key starts at 148 + 56 + 500 = 704.
        at += 56 + 100 * size_t(m);
    }
    store.entries[key] = b;
    C3dPath r;
    ASSERT_EQ(r.Load(store, 5), kNoErr);
    ASSERT_EQ(r.VertexTimeline()->KeyCount(), 2u);
    EXPECT_EQ(r.VertexTimeline()->KeyAt(1)->time, 1.0);
    EXPECT_EQ(r.VertexTimeline()->KeyAt(0)->value->vertices[4].location.position.x, 4.0);
}

} // namespace
