#include "plugins/terrainsaver/mesh/NormalDirectionIndex.h"

#include <algorithm>
#include <cmath>

namespace yqk {

namespace {

constexpr float kNormalIndexPi = 3.1415927f;
constexpr float kNormalIndexTwoPi = 6.2831855f;
constexpr float kNormalIndexFar = 3.4028235e38f;

// The squared distance of two angle pairs from their differences; a range's lower bound is taken
// by the same expression, whose rounding keeps the order of the differences' magnitudes.
float NormalIndexDistance2_(float da, float dp) { return da * da + dp * dp; }

// The difference from v to the nearest value of [low, high] (0 within it).
float NormalIndexGap_(float v, float low, float high) { return v < low ? v - low : v > high ? v - high : 0.0f; }

// Widens the range by one angle pair; NaN angles are never the nearest and are left out.
void NormalIndexWiden_(bool& any, float& pLow, float& pHigh, float& aLow, float& aHigh, float polar, float azimuth)
{
    if (std::isnan(polar) || std::isnan(azimuth))
        return;
    if (!any) {
        pLow = pHigh = polar;
        aLow = aHigh = azimuth;
        any = true;
        return;
    }
    pLow = std::min(pLow, polar);
    pHigh = std::max(pHigh, polar);
    aLow = std::min(aLow, azimuth);
    aHigh = std::max(aHigh, azimuth);
}

// Fraction to bucket: negative to the first, 1 or more to the last.
int32_t NormalIndexCell_(float fraction, int32_t count)
{
    if (!(fraction >= 0))
        fraction = 0;
    else if (fraction >= 1)
        fraction = 0.999f;
    return int32_t(float(count) * fraction);
}

}  // namespace

NormalDirectionIndex::NormalDirectionIndex(uint32_t normalCount)
{
    const int32_t a = int32_t(std::sqrt(double(normalCount)) * 0.5);
    const int32_t p = int32_t(a * 0.5);
    if (a >= 5 && p >= 3) {
        azimuthCount_ = a;
        polarCount_ = p;
    }
    buckets_.resize(size_t(polarCount_) * size_t(azimuthCount_));
    ordered_ = NormalIndexCell_(1.0f, polarCount_) == polarCount_ - 1 && NormalIndexCell_(1.0f, azimuthCount_) == azimuthCount_ - 1;
    ranges_.resize(buckets_.size());
    rowRanges_.resize(size_t(polarCount_));
    angles_.reserve(normalCount);
}

void NormalDirectionIndex::Fill(const std::vector<std::array<float, 3>>& normals)
{
    for (const auto& n : normals) {
        const Angles2 a = Angles(n);
        const size_t bucket = size_t(Bucket(a.polar, a.azimuth));
        buckets_[bucket].push_back(int32_t(angles_.size()));
        angles_.push_back(a);
        Range_& r = ranges_[bucket];
        NormalIndexWiden_(r.any, r.polarLow, r.polarHigh, r.azimuthLow, r.azimuthHigh, a.polar, a.azimuth);
        Range_& row = rowRanges_[bucket / size_t(azimuthCount_)];
        NormalIndexWiden_(row.any, row.polarLow, row.polarHigh, row.azimuthLow, row.azimuthHigh, a.polar, a.azimuth);
    }
    SortBuckets_();
}

void NormalDirectionIndex::SortBuckets_()
{
    sorted_.assign(buckets_.size(), {});
    for (size_t b = 0; b < buckets_.size(); ++b) {
        std::vector<Sorted_>& list = sorted_[b];
        list.reserve(buckets_[b].size());
        for (const int32_t i : buckets_[b]) {
            const Angles2& a = angles_[size_t(i)];
            if (!std::isnan(a.azimuth) && !std::isnan(a.polar))
                list.push_back({a.azimuth, a.polar, i});
        }
        std::sort(list.begin(), list.end(), [](const Sorted_& x, const Sorted_& y) {
            return x.azimuth < y.azimuth || (x.azimuth == y.azimuth && x.index < y.index);
        });
    }
}

NormalDirectionIndex::Angles2 NormalDirectionIndex::Angles(const std::array<float, 3>& v)
{
    Angles2 a;
    a.polar = (v[2] > 1 || v[2] < -1 || std::isnan(v[2])) ? 0.0f : std::acos(v[2]);
    a.azimuth = std::atan2(v[0], v[1]);
    return a;
}

void NormalDirectionIndex::BucketOf_(float polar, float azimuth, int32_t& pb, int32_t& ab) const
{
    pb = NormalIndexCell_(polar / kNormalIndexPi, polarCount_);
    ab = NormalIndexCell_((azimuth + kNormalIndexPi) / kNormalIndexTwoPi, azimuthCount_);
}

int32_t NormalDirectionIndex::Bucket(float polar, float azimuth) const
{
    int32_t pb = 0, ab = 0;
    BucketOf_(polar, azimuth, pb, ab);
    return pb * azimuthCount_ + ab;
}

NormalDirectionIndex::Match NormalDirectionIndex::Nearest(const std::array<float, 3>& v) const
{
    const Angles2 q = Angles(v);
    int32_t pb = 0, ab = 0;
    BucketOf_(q.polar, q.azimuth, pb, ab);
    Match best{-1, kNormalIndexFar};
    const auto consider = [&](int32_t i) {
        const Angles2& s = angles_[size_t(i)];
        const float da = q.azimuth - s.azimuth, dp = q.polar - s.polar;
        const float d = da * da + dp * dp;
        if (d < best.distance2)
            best = {i, d};
    };

    const int32_t p0 = pb - 1 < 0 ? pb - 1 + polarCount_ : pb - 1, p1 = (pb + 1) % polarCount_;
    const int32_t a0 = ab - 1 < 0 ? ab - 1 + azimuthCount_ : ab - 1, a1 = (ab + 1) % azimuthCount_;
    // Ranges that wrap around a pole or the seam are left to the full scan. The nearest of the
    // nine buckets, equals going to the earlier bucket and then to the lower index, as a scan of
    // the buckets in order (each in index order) finds; out from the query's azimuth in each
    // bucket, until the azimuth alone lies farther than the nearest found.
    if (p0 <= p1 && a0 <= a1) {
        int32_t bestOrder = 0;
        int32_t order = 0;
        const auto take = [&](const Sorted_& s) {
            const float d = NormalIndexDistance2_(q.azimuth - s.azimuth, q.polar - s.polar);
            if (d < best.distance2 ||
                (d == best.distance2 && best.index >= 0 && (order < bestOrder || (order == bestOrder && s.index < best.index)))) {
                best = {s.index, d};
                bestOrder = order;
            }
        };
        const auto far = [&](const Sorted_& s) {
            return NormalIndexDistance2_(q.azimuth - s.azimuth, 0.0f) > best.distance2;
        };
        for (int32_t p = p0; p <= p1; ++p)
            for (int32_t a = a0; a <= a1; ++a, ++order) {
                const std::vector<Sorted_>& list = sorted_[size_t(p * azimuthCount_ + a)];
                const auto from = std::lower_bound(list.begin(), list.end(), q.azimuth,
                                                   [](const Sorted_& s, float v) { return s.azimuth < v; });
                for (auto it = from; it != list.end() && !far(*it); ++it)
                    take(*it);
                for (auto it = from; it != list.begin() && !far(*(it - 1)); --it)
                    take(*(it - 1));
            }
    }
    if (best.index >= 0)
        return best;
    if (ordered_)
        return NearestOfAll_(q, pb, ab);
    for (int32_t i = 0; i < int32_t(angles_.size()); ++i)
        consider(i);
    return best;
}

NormalDirectionIndex::Match NormalDirectionIndex::NearestOfAll_(const Angles2& q, int32_t pb, int32_t ab) const
{
    // The bucket of an angle pair never decreases as either angle grows (while the last bucket
    // of an axis is the one of its fraction 1), so the buckets beside the query's along a row
    // hold angles beyond the query's, ever farther out, and so do the rows beside its row: out
    // from the query's bucket, once a range lies farther on one axis alone than the nearest
    // found, so do all beyond it. Equal distances go to the lower index, as in a scan in order.
    Match best{-1, kNormalIndexFar};
    const auto consider = [&](int32_t i) {
        const Angles2& s = angles_[size_t(i)];
        const float d = NormalIndexDistance2_(q.azimuth - s.azimuth, q.polar - s.polar);
        if (d < best.distance2 || (d == best.distance2 && best.index >= 0 && i < best.index))
            best = {i, d};
    };
    // Whether everything from the range on, along the axis, lies farther than the nearest.
    const auto beyond = [&](float gap) { return NormalIndexDistance2_(gap, 0.0f) > best.distance2; };
    const auto searchRow = [&](int32_t p) {
        // Whether the walk goes on past bucket a.
        const auto visit = [&](int32_t a) {
            const Range_& r = ranges_[size_t(p * azimuthCount_ + a)];
            if (!r.any)
                return true;
            const float gapA = NormalIndexGap_(q.azimuth, r.azimuthLow, r.azimuthHigh);
            if (!(NormalIndexDistance2_(gapA, NormalIndexGap_(q.polar, r.polarLow, r.polarHigh)) > best.distance2))
                for (const int32_t i : buckets_[size_t(p * azimuthCount_ + a)])
                    consider(i);
            return a == ab || !beyond(gapA);
        };
        for (int32_t a = ab; a < azimuthCount_ && visit(a); ++a) {
        }
        for (int32_t a = ab - 1; a >= 0 && visit(a); --a) {
        }
    };
    const auto visitRow = [&](int32_t p) {
        const Range_& row = rowRanges_[size_t(p)];
        if (!row.any)
            return true;
        const float gapP = NormalIndexGap_(q.polar, row.polarLow, row.polarHigh);
        if (!beyond(gapP))
            searchRow(p);
        return p == pb || !beyond(gapP);
    };
    for (int32_t p = pb; p < polarCount_ && visitRow(p); ++p) {
    }
    for (int32_t p = pb - 1; p >= 0 && visitRow(p); --p) {
    }
    return best;
}

}  // namespace yqk
