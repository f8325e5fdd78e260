#include "quarn/scene/PointLocator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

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
    return LocatorBucketIn(t, std::floor(t + 0.00001));
}

namespace {

// A coordinate's cell: its period of 16 thousandths and its bucket in that period (written out
// here so that the look-ups take it in line).
inline int64_t CellCoordinate(double c)
{
    const double t = c * 999.0 * 0.0625;
    const double u = t + 0.00001;
    if (std::fabs(u) < 1e14) {
        // floor(u) and the bucket's truncation by conversions, without the library's calls: the
        // same values, for every import's look-ups.
        int64_t whole = int64_t(u);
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

uint64_t CPointLocatorCells::Key(int64_t a, int64_t b, int64_t c)
{
    uint64_t h = uint64_t(a) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29)) + uint64_t(b) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31)) + uint64_t(c) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

void CPointLocatorCells::Place(std::vector<SSlot>& slots, const SSlot& entry)
{
    const size_t mask = slots.size() - 1;
    size_t s = size_t(entry.key) & mask;
    while (slots[s].index >= 0)
        s = (s + 1) & mask;
    slots[s] = entry;
}

bool CPointLocatorCells::Add(uint64_t key, int32_t index)
{
    if (index < 0 || count_ >= size_t(INT32_MAX))
        return false;
    if (4 * (count_ + 1) > 3 * slots_.size()) {
        // Twice the slots, made before anything changes. The old slots are walked from an empty
        // one on, so each run is met in its probe order and a key's elements keep their order.
        std::vector<SSlot> slots;
        try {
            slots.resize(std::max<size_t>(64, 2 * slots_.size()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const size_t n = slots_.size();
        size_t start = 0;
        while (start < n && slots_[start].index >= 0)
            ++start;
        for (size_t k = 0; k < n; ++k)
            if (const SSlot& e = slots_[(start + k) % n]; e.index >= 0)
                Place(slots, e);
        slots_.swap(slots);
    }
    Place(slots_, SSlot{key, index});
    ++count_;
    return true;
}

C3dPointLocator::C3dPointLocator(const double* first, uint32_t elementStride) : data(first), stride(elementStride)
{
    valid = 1;
}

int32_t C3dPointLocator::BucketOf(double x, double y, double z)
{
    return (LocatorBucketCoordinate(x) * 16 + LocatorBucketCoordinate(y)) * 16 + LocatorBucketCoordinate(z);
}

bool C3dPointLocator::Register(int32_t index)
{
    if (!valid || !data)
        return false;
    const double* e = Element_(index);
    return cells_.Add(CPointLocatorCells::Key(CellCoordinate(e[0]), CellCoordinate(e[1]), CellCoordinate(e[2])), index);
}

int32_t C3dPointLocator::Add(int32_t index)
{
    if (!Register(index))
        return -1;
    const double* e = Element_(index);
    return BucketOf(e[0], e[1], e[2]);
}

int32_t C3dPointLocator::Find(double x, double y, double z, double tolerance) const
{
    if (!valid || !data)
        return -1;
    const uint64_t key =
        CPointLocatorCells::Key(CellCoordinate(x), CellCoordinate(y), CellCoordinate(z));
    return cells_.First(key, [&](int32_t index) {
        const double* e = Element_(index);
        return WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
               WithinLocatorTolerance(e[2], z, tolerance);
    });
}

int32_t C3dPointLocator::FindRemembered(double x, double y, double z, double tolerance, size_t elements)
{
    if (!valid || !data)
        return -1;
    const double q[3] = {x, y, z};
    if (const int32_t known = memo_.Recall(q); known >= 0 && size_t(known) < elements) {
        const double* e = Element_(known);
        if (WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
            WithinLocatorTolerance(e[2], z, tolerance))
            return known;
    }
    const int32_t found = Find(x, y, z, tolerance);
    memo_.Remember(q, found, elements);
    return found;
}

void C3dPointLocator::Prefetch(double x, double y, double z) const
{
    const double q[3] = {x, y, z};
    if (valid && data && memo_.Recall(q) < 0)
        cells_.Prefetch(CPointLocatorCells::Key(CellCoordinate(x), CellCoordinate(y), CellCoordinate(z)));
}

void C3dPointLocator::RememberAdded(int32_t index, size_t elements)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return;
    const double* e = Element_(index);
    const double q[3] = {e[0], e[1], e[2]};
    memo_.Remember(q, index, elements);
}

C2dPointLocator::C2dPointLocator(const float* first) : data(first)
{
    valid = 1;
}

int32_t C2dPointLocator::BucketOf(double u, double v)
{
    return LocatorBucketCoordinate(u) * 16 + LocatorBucketCoordinate(v);
}

bool C2dPointLocator::Register(int32_t index)
{
    if (!valid || !data)
        return false;
    const float* e = data + 2 * size_t(index);
    return cells_.Add(CPointLocatorCells::Key(CellCoordinate(e[0]), CellCoordinate(e[1]), 0), index);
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
    const uint64_t key = CPointLocatorCells::Key(CellCoordinate(u), CellCoordinate(v), 0);
    return cells_.First(key, [&](int32_t index) {
        const float* e = data + 2 * size_t(index);
        return WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance);
    });
}

int32_t C2dPointLocator::FindRemembered(double u, double v, double tolerance, size_t elements)
{
    if (!valid || !data)
        return -1;
    const double q[2] = {u, v};
    if (const int32_t known = memo_.Recall(q); known >= 0 && size_t(known) < elements) {
        const float* e = data + 2 * size_t(known);
        if (WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance))
            return known;
    }
    const int32_t found = Find(u, v, tolerance);
    memo_.Remember(q, found, elements);
    return found;
}

void C2dPointLocator::Prefetch(double u, double v) const
{
    const double q[2] = {u, v};
    if (valid && data && memo_.Recall(q) < 0)
        cells_.Prefetch(CPointLocatorCells::Key(CellCoordinate(u), CellCoordinate(v), 0));
}

void C2dPointLocator::RememberAdded(int32_t index, size_t elements)
{
    if (!valid || !data || index < 0 || size_t(index) >= elements)
        return;
    const float* e = data + 2 * size_t(index);
    const double q[2] = {e[0], e[1]};
    memo_.Remember(q, index, elements);
}
