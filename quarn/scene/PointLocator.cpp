#include "quarn/scene/PointLocator.h"

#include <cmath>
#include <new>

namespace {

// Appends index to the bucket, growing its list by 10 entries when it is full.
bool AppendLocatorIndex(SPointLocatorBucket& bucket, int32_t index)
{
    try {
        if (bucket.count == bucket.capacity) {
            bucket.indices.reserve(size_t(bucket.capacity) + 10);
            bucket.capacity += 10;
        }
        bucket.indices.push_back(index);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++bucket.count;
    return true;
}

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

C3dPointLocator::C3dPointLocator(const double* first, uint32_t elementStride)
    : data(first), stride(elementStride), buckets_(new (std::nothrow) SPointLocatorBucket[kBuckets])
{
    valid = buckets_ ? 1 : 0;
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
    const int32_t b = BucketOf(e[0], e[1], e[2]);
    return AppendLocatorIndex(buckets_[b], index) ? b : -1;
}

int32_t C3dPointLocator::Find(double x, double y, double z, double tolerance) const
{
    if (!valid || !data)
        return -1;
    const SPointLocatorBucket& bucket = buckets_[BucketOf(x, y, z)];
    for (uint32_t i = 0; i < bucket.count; ++i) {
        const double* e = Element_(bucket.indices[i]);
        if (WithinLocatorTolerance(e[0], x, tolerance) && WithinLocatorTolerance(e[1], y, tolerance) &&
            WithinLocatorTolerance(e[2], z, tolerance))
            return bucket.indices[i];
    }
    return -1;
}

C2dPointLocator::C2dPointLocator(const float* first)
    : data(first), buckets_(new (std::nothrow) SPointLocatorBucket[kBuckets])
{
    valid = buckets_ ? 1 : 0;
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
    const int32_t b = BucketOf(e[0], e[1]);
    return AppendLocatorIndex(buckets_[b], index) ? b : -1;
}

int32_t C2dPointLocator::Find(double u, double v, double tolerance) const
{
    if (!valid || !data)
        return -1;
    const SPointLocatorBucket& bucket = buckets_[BucketOf(u, v)];
    for (uint32_t i = 0; i < bucket.count; ++i) {
        const float* e = data + 2 * size_t(bucket.indices[i]);
        if (WithinLocatorTolerance(e[0], u, tolerance) && WithinLocatorTolerance(e[1], v, tolerance))
            return bucket.indices[i];
    }
    return -1;
}
