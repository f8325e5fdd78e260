/*
 * Finds a stored point near a given one without comparing it with all of them. Space is cut into
 * cells about a thousandth wide; a point's cell coordinates are hashed into a key, and an
 * open-addressed table leads from keys to element indexes, while the coordinates stay in the
 * caller's array. A look-up accepts only elements of the query's own cell. A memo of earlier
 * queries is tried before the table, and an SLocatorQuery carries hash and key from one call for a
 * point to the next.
 */
#include "quarn/scene/PointLocator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// The comparison is strict: a tolerance of 0 matches nothing, not even equal values, and NaN never
// matches.
bool WithinLocatorTolerance(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

} // namespace

namespace {

// The bucket coordinate of c from its scaled value t and the period floor(t + 0.00001).
int32_t LocatorBucketIn(double t, double period)
{
    const double h = 16.0 * (t - period);
    // A value of t just below an integer gives a small negative fraction: bucket 0; so does a
    // coordinate that is not finite.
    if (!(h >= 0.0))
        return 0;
    return h >= 15.0 ? 15 : int32_t(h);
}

} // namespace

int32_t LocatorBucketCoordinate(double c)
{
    const double t = c * 999.0 * 0.0625;
    // The small addition moves a value just under a period's end into the next period: t =
    // 6.999995 gives period 7 and bucket 0, not period 6 and bucket 15.
    return LocatorBucketIn(t, std::floor(t + 0.00001));
}

namespace {

// A coordinate's cell: its period of 16 thousandths and its bucket in that period (written out
// here so that the look-ups take it in line).
inline int64_t CellCoordinate(double c)
{
    const double t = c * 999.0 * 0.0625;
    const double u = t + 0.00001;
    // The limit keeps the conversion to int64_t and the product with 16 in range; NaN and infinity
    // fail the test and take the way below.
    if (std::fabs(u) < 1e14) {
        // floor(u) and the bucket's truncation by conversions, without the library's calls: the
        // same values, for every import's look-ups.
        int64_t whole = int64_t(u);
        // The conversion cuts towards zero, which is one too high for a negative fraction: c =
        // -0.001 gives u = -0.0624275, whole 0 corrected to -1, bucket 15 and so cell -1.
        whole -= double(whole) > u;
        const int32_t i = int32_t(16.0 * (t - double(whole)));
        return whole * 16 + (i < 0 ? 0 : (i > 15 ? 15 : i));
    }
    const double period = std::floor(u);
    // Values too large for a whole cell share the cells of period 0; they are still compared.
    const int64_t whole = std::isfinite(period) && std::fabs(period) < 1e15 ? int64_t(period) : 0;
    return whole * 16 + LocatorBucketIn(t, period);
}

} // namespace

int64_t LocatorCellCoordinate(double c)
{
    return CellCoordinate(c);
}

// The shifts between the products make the order of the coordinates count. Different cells may
// still share a key, so a look-up compares coordinates too.
uint64_t CPointLocatorCells::Key(int64_t a, int64_t b, int64_t c)
{
    uint64_t h = uint64_t(a) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29)) + uint64_t(b) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31)) + uint64_t(c) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

// Linear probing from the tag's slot to the first free one, a negative index meaning free. The
// mask needs a power of two as table size, and the loop ends only because some slot is free.
void CPointLocatorCells::Place(std::vector<SSlot>& slots, const SSlot& entry)
{
    const size_t mask = slots.size() - 1;
    size_t s = entry.tag & mask;
    while (slots[s].index >= 0)
        s = (s + 1) & mask;
    slots[s] = entry;
}

bool CPointLocatorCells::Grow_(size_t size)
{
    // The new slots are made before anything changes. The old slots are walked from an empty one
    // on, so each run is met in its probe order and a key's elements keep their order.
    std::vector<SSlot> slots;
    try {
        slots.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = slots_.size();
    // Two elements of one key may sit in slots 63 and 0 of 64, in that order; a walk from slot 0
    // would swap them. Add leaves at least half the slots free, so a free one to start from
    // exists.
    size_t start = 0;
    while (start < n && slots_[start].index >= 0)
        ++start;
    for (size_t k = 0; k < n; ++k)
        if (const SSlot& e = slots_[(start + k) % n]; e.index >= 0)
            Place(slots, e);
    slots_.swap(slots);
    return true;
}

bool CPointLocatorCells::Add(uint64_t key, int32_t index)
{
    if (index < 0 || count_ >= size_t(INT32_MAX))
        return false;
    // At most half the slots are used: 64 slots take 32 elements, and the 33rd doubles the table
    // first. Equal keys are not looked for; each call takes a slot of its own.
    if (2 * (count_ + 1) > slots_.size() && !Grow_(std::max<size_t>(64, 2 * slots_.size())))
        return false;
    Place(slots_, SSlot{Tag(key), index});
    ++count_;
    return true;
}

// The number is the total to be held, not an addition: 100 elements need 200 slots, so an empty
// table gets 256. The table never shrinks here.
bool CPointLocatorCells::Reserve(size_t elements)
{
    if (elements == 0 || elements >= size_t(INT32_MAX))
        return elements == 0;
    size_t size = std::max<size_t>(64, slots_.size());
    while (2 * elements > size)
        size *= 2;
    return size == slots_.size() || Grow_(size);
}

// Only the pointer is kept, so the array must outlive its use here. A null pointer still sets
// valid, which is why the methods test data as well.
C3dPointLocator::C3dPointLocator(const double* first, uint32_t elementStride) : data(first), stride(elementStride)
{
    valid = 1;
}

int32_t C3dPointLocator::BucketOf(double x, double y, double z)
{
    // Three base 16 digits, 0 to 4095: buckets 1, 2 and 3 give 291. The table does not use this
    // number, which repeats from period to period.
    return (LocatorBucketCoordinate(x) * 16 + LocatorBucketCoordinate(y)) * 16 + LocatorBucketCoordinate(z);
}

uint64_t C3dPointLocator::KeyOf_(const double* e)
{
    return CPointLocatorCells::Key(CellCoordinate(e[0]), CellCoordinate(e[1]), CellCoordinate(e[2]));
}

bool C3dPointLocator::Reserve(size_t elements) { return cells_.Reserve(elements); }

bool C3dPointLocator::Register(int32_t index)
{
    if (!valid || !data)
        return false;
    return cells_.Add(KeyOf_(Element_(index)), index);
}

int32_t C3dPointLocator::Add(int32_t index)
{
    if (!Register(index))
        return -1;
    const double* e = Element_(index);
    return BucketOf(e[0], e[1], e[2]);
}

// A near point in the next cell is not found, whatever the tolerance: x = 0.1 lies in cell 99 and
// 0.1002 in cell 100.
int32_t C3dPointLocator::Find(double x, double y, double z, double tolerance) const
{
    if (!valid || !data)
        return -1;
    return Find_(x, y, z, tolerance, CPointLocatorCells::Key(CellCoordinate(x), CellCoordinate(y), CellCoordinate(z)));
}

int32_t C3dPointLocator::Find_(double x, double y, double z, double tolerance, uint64_t key) const
{
    return cells_.First(key, [&](int32_t index) {
        const double* e = Element_(index);
        // The key is worked out again from the element's present coordinates, so one that has
        // moved to another cell since it was registered is not accepted under its old key.
        return WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
               WithinLocatorTolerance(e[2], z, tolerance) && KeyOf_(e) == key;
    });
}

namespace {

// The parts of a query worked out once.
template <int N>
void HashLocatorQuery(const double (&q)[N], SLocatorQuery& query)
{
    // The flag keeps the first point's hash, so a query object must serve one point only.
    if (!query.hashed) {
        query.hash = CPointLocatorMemo<N>::Hash(q);
        query.hashed = true;
    }
}

void KeyLocatorQuery(double x, double y, double z, SLocatorQuery& query)
{
    if (!query.keyed) {
        query.key = CPointLocatorCells::Key(CellCoordinate(x), CellCoordinate(y), CellCoordinate(z));
        query.keyed = true;
    }
}

void KeyLocatorQuery(double u, double v, SLocatorQuery& query)
{
    if (!query.keyed) {
        query.key = CPointLocatorCells::Key(CellCoordinate(u), CellCoordinate(v), 0);
        query.keyed = true;
    }
}

} // namespace

int32_t C3dPointLocator::FindRemembered(double x, double y, double z, double tolerance, size_t elements,
                                        SLocatorQuery& query)
{
    if (!valid || !data)
        return -1;
    const double q[3] = {x, y, z};
    HashLocatorQuery(q, query);
    // The index must be below the caller's present count, and the coordinates are tested again,
    // since the element may have changed or this tolerance may be smaller.
    if (const int32_t known = memo_.Recall(q, query.hash); known >= 0 && size_t(known) < elements) {
        const double* e = Element_(known);
        if (WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
            WithinLocatorTolerance(e[2], z, tolerance))
            return known;
    }
    KeyLocatorQuery(x, y, z, query);
    const int32_t found = Find_(x, y, z, tolerance, query.key);
    memo_.Remember(q, query.hash, found, elements);
    return found;
}

void C3dPointLocator::Prefetch(double x, double y, double z, SLocatorQuery& query) const
{
    const double q[3] = {x, y, z};
    HashLocatorQuery(q, query);
    // The table's slots are needed only when the memo has no answer, so the key is worked out only
    // then.
    if (valid && data && memo_.Recall(q, query.hash) < 0) {
        KeyLocatorQuery(x, y, z, query);
        cells_.Prefetch(query.key);
    }
}

bool C3dPointLocator::RegisterAdded(int32_t index, size_t elements, SLocatorQuery& query)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return false;
    const double* e = Element_(index);
    // A query already keyed is used as it stands, so it must come from this element's coordinates;
    // under another cell's key, Find_ would reject the element.
    KeyLocatorQuery(e[0], e[1], e[2], query);
    if (!cells_.Add(query.key, index))
        return false;
    // Remembered only after the table has taken it, so a failed growth leaves no new index in the
    // memo.
    RememberAdded(index, elements, query);
    return true;
}

void C3dPointLocator::RememberAdded(int32_t index, size_t elements, SLocatorQuery& query)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return;
    const double* e = Element_(index);
    const double q[3] = {e[0], e[1], e[2]};
    HashLocatorQuery(q, query);
    memo_.Remember(q, query.hash, index, elements);
}

C2dPointLocator::C2dPointLocator(const float* first) : data(first)
{
    valid = 1;
}

int32_t C2dPointLocator::BucketOf(double u, double v)
{
    return LocatorBucketCoordinate(u) * 16 + LocatorBucketCoordinate(v);
}

uint64_t C2dPointLocator::KeyOf_(const float* e)
{
    // The third coordinate is 0 here and in the 2D queries alike; otherwise their keys would not
    // meet.
    return CPointLocatorCells::Key(CellCoordinate(e[0]), CellCoordinate(e[1]), 0);
}

bool C2dPointLocator::Reserve(size_t elements) { return cells_.Reserve(elements); }

bool C2dPointLocator::Register(int32_t index)
{
    if (!valid || !data)
        return false;
    return cells_.Add(KeyOf_(data + 2 * size_t(index)), index);
}

int32_t C2dPointLocator::Add(int32_t index)
{
    if (!Register(index))
        return -1;
    const float* e = data + 2 * size_t(index);
    return BucketOf(e[0], e[1]);
}

int32_t C2dPointLocator::Find(double u, double v, double tolerance) const
{
    if (!valid || !data)
        return -1;
    return Find_(u, v, tolerance, CPointLocatorCells::Key(CellCoordinate(u), CellCoordinate(v), 0));
}

int32_t C2dPointLocator::Find_(double u, double v, double tolerance, uint64_t key) const
{
    return cells_.First(key, [&](int32_t index) {
        const float* e = data + 2 * size_t(index);
        return WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance) &&
               KeyOf_(e) == key;
    });
}

int32_t C2dPointLocator::FindRemembered(double u, double v, double tolerance, size_t elements, SLocatorQuery& query)
{
    if (!valid || !data)
        return -1;
    const double q[2] = {u, v};
    HashLocatorQuery(q, query);
    if (const int32_t known = memo_.Recall(q, query.hash); known >= 0 && size_t(known) < elements) {
        const float* e = data + 2 * size_t(known);
        if (WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance))
            return known;
    }
    KeyLocatorQuery(u, v, query);
    const int32_t found = Find_(u, v, tolerance, query.key);
    memo_.Remember(q, query.hash, found, elements);
    return found;
}

void C2dPointLocator::Prefetch(double u, double v, SLocatorQuery& query) const
{
    const double q[2] = {u, v};
    HashLocatorQuery(q, query);
    if (valid && data && memo_.Recall(q, query.hash) < 0) {
        KeyLocatorQuery(u, v, query);
        cells_.Prefetch(query.key);
    }
}

bool C2dPointLocator::RegisterAdded(int32_t index, size_t elements, SLocatorQuery& query)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return false;
    const float* e = data + 2 * size_t(index);
    // The floats are widened to double here. A query keyed beforehand must use these same values,
    // as a more precise double can fall into the neighbouring cell.
    KeyLocatorQuery(e[0], e[1], query);
    if (!cells_.Add(query.key, index))
        return false;
    RememberAdded(index, elements, query);
    return true;
}

// Fills the memo alone; look-ups that miss the memo find the element only if it is registered in
// the table too.
void C2dPointLocator::RememberAdded(int32_t index, size_t elements, SLocatorQuery& query)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return;
    const float* e = data + 2 * size_t(index);
    const double q[2] = {e[0], e[1]};
    HashLocatorQuery(q, query);
    memo_.Remember(q, query.hash, index, elements);
}
