#include "quarn/scene/PointLocator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

bool WithinLocatorTolerance(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

} // namespace

int32_t LocatorBucketCoordinate(double c)
{
    const double t = c * 999.0 * 0.0625;
    const double h = 16.0 * (t - std::floor(t + 0.00001));
    // A value of t just below an integer gives a small negative fraction: bucket 0.
    const int32_t i = int32_t(std::trunc(h));
    return i < 0 ? 0 : (i > 15 ? 15 : i);
}

int64_t LocatorCellCoordinate(double c)
{
    const double period = std::floor(c * 999.0 * 0.0625 + 0.00001);
    // Values too large for a whole cell share the cells of period 0; they are still compared.
    const int64_t whole = std::isfinite(period) && std::fabs(period) < 1e15 ? int64_t(period) : 0;
    return whole * 16 + LocatorBucketCoordinate(c);
}

uint64_t CPointLocatorCells::Key(int64_t a, int64_t b, int64_t c)
{
    uint64_t h = uint64_t(a) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29)) + uint64_t(b) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31)) + uint64_t(c) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

void CPointLocatorCells::Link(int32_t entry)
{
    const size_t slot = Slot(keys_[size_t(entry)]);
    next_[size_t(entry)] = -1;
    if (tails_[slot] < 0)
        heads_[slot] = entry;
    else
        next_[size_t(tails_[slot])] = entry;
    tails_[slot] = entry;
}

bool CPointLocatorCells::Add(uint64_t key, int32_t index)
{
    const size_t old = keys_.size();
    if (old >= size_t(INT32_MAX))
        return false;
    try {
        keys_.push_back(key);
        indices_.push_back(index);
        next_.push_back(-1);
        if (4 * keys_.size() > 3 * heads_.size()) {
            // Twice the slots, made before anything changes; the chains are laid again in the
            // order the entries came.
            const size_t slots = std::max<size_t>(64, 2 * heads_.size());
            std::vector<int32_t> heads(slots, -1), tails(slots, -1);
            heads_.swap(heads);
            tails_.swap(tails);
            for (size_t e = 0; e < keys_.size(); ++e)
                Link(int32_t(e));
            return true;
        }
    } catch (const std::bad_alloc&) {
        keys_.resize(old), indices_.resize(old), next_.resize(old);
        return false;
    }
    Link(int32_t(old));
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

int32_t C3dPointLocator::Add(int32_t index)
{
    if (!valid || !data)
        return -1;
    const double* e = Element_(index);
    const uint64_t key = CPointLocatorCells::Key(LocatorCellCoordinate(e[0]), LocatorCellCoordinate(e[1]),
                                                 LocatorCellCoordinate(e[2]));
    return cells_.Add(key, index) ? BucketOf(e[0], e[1], e[2]) : -1;
}

int32_t C3dPointLocator::Find(double x, double y, double z, double tolerance) const
{
    if (!valid || !data)
        return -1;
    const uint64_t key =
        CPointLocatorCells::Key(LocatorCellCoordinate(x), LocatorCellCoordinate(y), LocatorCellCoordinate(z));
    return cells_.First(key, [&](int32_t index) {
        const double* e = Element_(index);
        return WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
               WithinLocatorTolerance(e[2], z, tolerance);
    });
}

C2dPointLocator::C2dPointLocator(const float* first) : data(first)
{
    valid = 1;
}

int32_t C2dPointLocator::BucketOf(double u, double v)
{
    return LocatorBucketCoordinate(u) * 16 + LocatorBucketCoordinate(v);
}

int32_t C2dPointLocator::Add(int32_t index)
{
    if (!valid || !data)
        return -1;
    const float* e = data + 2 * size_t(index);
    const uint64_t key = CPointLocatorCells::Key(LocatorCellCoordinate(e[0]), LocatorCellCoordinate(e[1]), 0);
    return cells_.Add(key, index) ? BucketOf(e[0], e[1]) : -1;
}

int32_t C2dPointLocator::Find(double u, double v, double tolerance) const
{
    if (!valid || !data)
        return -1;
    const uint64_t key = CPointLocatorCells::Key(LocatorCellCoordinate(u), LocatorCellCoordinate(v), 0);
    return cells_.First(key, [&](int32_t index) {
        const float* e = data + 2 * size_t(index);
        return WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance);
    });
}
