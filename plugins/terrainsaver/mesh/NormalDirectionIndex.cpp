#include "plugins/terrainsaver/mesh/NormalDirectionIndex.h"

#include <cmath>

namespace yqk {

namespace {

constexpr float kNormalIndexPi = 3.1415927f;
constexpr float kNormalIndexTwoPi = 6.2831855f;
constexpr float kNormalIndexFar = 3.4028235e38f;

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
    angles_.reserve(normalCount);
}

void NormalDirectionIndex::Fill(const std::vector<std::array<float, 3>>& normals)
{
    for (const auto& n : normals) {
        const Angles2 a = Angles(n);
        buckets_[size_t(Bucket(a.polar, a.azimuth))].push_back(int32_t(angles_.size()));
        angles_.push_back(a);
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
    // Ranges that wrap around a pole or the seam are left to the full scan.
    if (p0 <= p1 && a0 <= a1)
        for (int32_t p = p0; p <= p1; ++p)
            for (int32_t a = a0; a <= a1; ++a)
                for (const int32_t i : buckets_[size_t(p * azimuthCount_ + a)])
                    consider(i);
    if (best.index >= 0)
        return best;
    for (int32_t i = 0; i < int32_t(angles_.size()); ++i)
        consider(i);
    return best;
}

}  // namespace yqk
