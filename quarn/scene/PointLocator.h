#pragma once
// Point locators: hash tables over a table of positions (C3dPointLocator) or of
// texture-coordinate pairs (C2dPointLocator), so that a mesh filled one triangle at a time finds
// an element it already holds without scanning. The locator does not own the table: its data
// pointer names the first element and the owner refreshes it whenever the table moves.
//
// Along each axis the cell changes every 1/999 of a unit (the bucket coordinate, 0..15, is the
// cell's place in a period of 16/999). A lookup examines the query's own cell only, so two values
// within tolerance on opposite sides of a cell edge are not matched. The cells are hashed whole,
// in a table that grows with the count, so that a look-up meets only the elements of its cell
// (and the few of other cells that share its slot) however large the table is.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/BaseRecord.h"

// The bucket coordinate of one value, 0..15.
int32_t LocatorBucketCoordinate(double c);
// The whole cell of one value: the bucket coordinate plus 16 for every period.
int64_t LocatorCellCoordinate(double c);

// The elements registered under each cell key, in the order they were added: an open table of
// (tag, element) slots probed one after the other, twice as large when it is half full. A slot
// keeps the key's upper 32 bits as its tag, which also picks its first slot, so a key's elements
// lie along its probe run in the order they came; the look-up's test compares the element's whole
// key, and the first element it accepts is the first added. Eight bytes a slot, so that a probe
// run mostly lies in one cache line.
class CPointLocatorCells {
public:
    // false when memory runs out (or for a negative index).
    bool Add(uint64_t key, int32_t index);
    // Room for elements in all without growing on the way (a locator built over a whole table);
    // false when memory runs out.
    bool Reserve(size_t elements);
    // The first index under the key's tag (in the order added) the test accepts; -1 when none
    // does. The test must compare the element's own key with the key.
    template <class Test>
    int32_t First(uint64_t key, const Test& accepts) const
    {
        if (slots_.empty())
            return -1;
        const size_t mask = slots_.size() - 1;
        const uint32_t tag = Tag(key);
        for (size_t s = tag & mask;; s = (s + 1) & mask) {
            const SSlot& e = slots_[s];
            if (e.index < 0)
                return -1;
            if (e.tag == tag && accepts(e.index))
                return e.index;
        }
    }
    static uint64_t Key(int64_t a, int64_t b, int64_t c);
    // Starts loading the slot a look-up of the key reads first.
    void Prefetch(uint64_t key) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[Tag(key) & (slots_.size() - 1)]);
    }

private:
    struct SSlot {
        uint32_t tag = 0;
        int32_t index = -1; // -1: empty
    };
    static uint32_t Tag(uint64_t key) { return uint32_t(key >> 32); }
    static void Place(std::vector<SSlot>& slots, const SSlot& entry);
    bool Grow_(size_t size);

    std::vector<SSlot> slots_;
    size_t count_ = 0;
};

// The answers of recent look-ups, by the exact bits of their query: a mesh filled a triangle at a
// time asks for each of its points several times, within a few hundred triangles. A look-up's
// answer never changes while elements are only added (the first element of the cell that
// accepts the query stays the first), so a remembered answer is the one a look-up would give;
// it costs one small table that stays in the cache, where a look-up meets a random slot of a
// large one. Direct-mapped: a newer query takes an older one's entry. Its size follows the
// element count, so that the many small meshes of one import keep small tables.
template <int N>
class CPointLocatorMemo {
public:
    // The hash of a query's bits that picks its entry.
    static uint64_t Hash(const double (&q)[N])
    {
        uint64_t h = 0;
        for (int k = 0; k < N; ++k)
            h = (h ^ Bits_(q[k])) * 0x9E3779B97F4A7C15ull;
        return h;
    }
    // The index remembered for exactly this query (hash: its Hash); -1 when none is.
    int32_t Recall(const double (&q)[N], uint64_t hash) const
    {
        if (entries_.empty())
            return -1;
        const SEntry& e = entries_[Slot_(hash)];
        for (int k = 0; k < N; ++k)
            if (e.bits[k] != Bits_(q[k]))
                return -1;
        return e.index;
    }
    // Remembers the answer for the query; elements: the table's count, which sizes the memo.
    void Remember(const double (&q)[N], uint64_t hash, int32_t index, size_t elements)
    {
        if (index < 0 || !Fit_(elements))
            return;
        SEntry& e = entries_[Slot_(hash)];
        for (int k = 0; k < N; ++k)
            e.bits[k] = Bits_(q[k]);
        e.index = index;
    }

private:
    // At most 32,768 entries (1 MB of three-coordinate queries): a large mesh filled in rows asks
    // for a point again about a row of new points later (some thousand for a million triangles),
    // and a newer query takes an older one's entry at random; with a tenth of that many entries
    // about a sixth of those answers were lost again.
    static constexpr size_t kLeast = 64, kMost = 32768;
    struct SEntry {
        uint64_t bits[N] = {};
        int32_t index = -1;
    };
    static uint64_t Bits_(double v)
    {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    size_t Slot_(uint64_t hash) const { return size_t(hash >> 40) & (entries_.size() - 1); }
    // Entries for about half the elements, within kLeast..kMost, a power of two; a change of
    // size forgets what was remembered. false when the memo has no memory.
    bool Fit_(size_t elements)
    {
        // The size already fits (what the loop below would give, without it).
        const size_t size = entries_.size();
        if (size != 0 && (size == kMost || elements <= 2 * size) && (size == kLeast || elements > size))
            return true;
        size_t want = kLeast;
        while (want < kMost && 2 * want < elements)
            want *= 2;
        if (want == entries_.size())
            return true;
        try {
            entries_.assign(want, SEntry());
        } catch (const std::bad_alloc&) {
            entries_.clear();
            return false;
        }
        return true;
    }

    std::vector<SEntry> entries_;
};

// What one query's look-up works out once for its prefetch, its look-up and the registration of
// the element added for it: the memo's hash of the query's bits and, when needed, its cell key.
// Both follow from the query alone, so a query stays good while the tables grow.
struct SLocatorQuery {
    uint64_t hash = 0;
    uint64_t key = 0;
    bool hashed = false;
    bool keyed = false;
};

class C3dPointLocator : public CBaseObject {
public:
    static constexpr uint32_t kBuckets = 4096;

    // data: the first of the table's elements (null for an empty table); stride: how many
    // three-double vectors make one element.
    explicit C3dPointLocator(const double* data, uint32_t stride = 1);
    ~C3dPointLocator() override = default;

    static int32_t BucketOf(double x, double y, double z);
    // Registers element index; its bucket, or -1 when the bucket's list cannot grow.
    int32_t Add(int32_t index);
    // The same without working out the bucket (a mesh's registration of the elements it adds):
    // false when the list cannot grow.
    bool Register(int32_t index);
    // Room for that many registrations in all; false when memory runs out.
    bool Reserve(size_t elements);
    // The first index in the query's bucket whose element differs from (x, y, z) by less than
    // tolerance in each coordinate; -1 when there is none.
    int32_t Find(double x, double y, double z, double tolerance) const;

    // What Find answers, from the memo where it holds the query (the answers of the look-ups
    // that found an element, and the elements added for those that found none); elements: the
    // table's count. query: what was worked out for (x, y, z) before, completed here.
    int32_t FindRemembered(double x, double y, double z, double tolerance, size_t elements, SLocatorQuery& query);
    // Registers and remembers the element at index, added just after FindRemembered found
    // nothing for exactly its coordinates (a caller's "find or add"); false as Register.
    bool RegisterAdded(int32_t index, size_t elements, SLocatorQuery& query);
    // Remembers the element at index, registered just after FindRemembered found nothing for
    // exactly its coordinates, as the answer for them.
    void RememberAdded(int32_t index, size_t elements, SLocatorQuery& query);
    // Starts loading what FindRemembered of the query will read when the memo does not hold it:
    // the look-ups of a triangle's three corners then wait for memory together.
    void Prefetch(double x, double y, double z, SLocatorQuery& query) const;

    uint8_t valid = 0;
    const double* data = nullptr;
    uint32_t stride = 1;

private:
    const double* Element_(int32_t index) const { return data + 3 * size_t(stride) * size_t(index); }
    // The cell key of an element's coordinates.
    static uint64_t KeyOf_(const double* e);
    int32_t Find_(double x, double y, double z, double tolerance, uint64_t key) const;

    CPointLocatorCells cells_;
    CPointLocatorMemo<3> memo_;
};

class C2dPointLocator : public CBaseObject {
public:
    static constexpr uint32_t kBuckets = 256;

    // data: the first float pair of the table (null for an empty table).
    explicit C2dPointLocator(const float* data);
    ~C2dPointLocator() override = default;

    static int32_t BucketOf(double u, double v);
    int32_t Add(int32_t index);
    bool Register(int32_t index);
    bool Reserve(size_t elements);
    int32_t Find(double u, double v, double tolerance) const;
    // As C3dPointLocator's.
    int32_t FindRemembered(double u, double v, double tolerance, size_t elements, SLocatorQuery& query);
    bool RegisterAdded(int32_t index, size_t elements, SLocatorQuery& query);
    void RememberAdded(int32_t index, size_t elements, SLocatorQuery& query);
    void Prefetch(double u, double v, SLocatorQuery& query) const;

    uint8_t valid = 0;
    const float* data = nullptr;

private:
    static uint64_t KeyOf_(const float* e);
    int32_t Find_(double u, double v, double tolerance, uint64_t key) const;

    CPointLocatorCells cells_;
    CPointLocatorMemo<2> memo_;
};
