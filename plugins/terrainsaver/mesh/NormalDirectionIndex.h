// Finds the stored normal nearest to a direction. The normals are sorted into buckets by polar
// angle and azimuth and a query searches the nine buckets around its own (the first of equals in
// the buckets' order; each bucket is kept sorted by azimuth as well, so that the search passes
// over the normals farther in azimuth alone than the nearest found); near the poles and the
// azimuth seam, or when those buckets are empty, it finds the nearest of every normal (the first
// of equals), searching out from its own bucket and passing over the buckets whose contents'
// bounds lie farther than the nearest found.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace yqk {

class NormalDirectionIndex {
public:
    struct Angles2 {
        float polar = 0;
        float azimuth = 0;
    };
    struct Match {
        int32_t index = -1;  // -1 when no normal is stored
        float distance2 = 0;
    };

    explicit NormalDirectionIndex(uint32_t normalCount);

    void Fill(const std::vector<std::array<float, 3>>& normals);

    // Polar angle acos(z) (0 when z lies outside -1..1) and azimuth atan2(x, y); the vector is
    // taken as it stands, not normalised.
    static Angles2 Angles(const std::array<float, 3>& v);
    // Bucket number polar bucket x azimuthCount + azimuth bucket.
    int32_t Bucket(float polar, float azimuth) const;
    Match Nearest(const std::array<float, 3>& v) const;

    int32_t PolarCount() const { return polarCount_; }
    int32_t AzimuthCount() const { return azimuthCount_; }

private:
    // The range of the angles in a bucket (NaN angles left out); none while it holds no angle.
    struct Range_ {
        float polarLow = 0, polarHigh = 0, azimuthLow = 0, azimuthHigh = 0;
        bool any = false;
    };

    void BucketOf_(float polar, float azimuth, int32_t& pb, int32_t& ab) const;
    // The nearest of every normal: what a scan of them all in order finds.
    Match NearestOfAll_(const Angles2& q, int32_t pb, int32_t ab) const;

    int32_t polarCount_ = 3;
    int32_t azimuthCount_ = 5;
    std::vector<std::vector<int32_t>> buckets_;
    std::vector<Angles2> angles_;
    // A bucket's normal in the bucket's azimuth order (NaN angles left out: never the nearest).
    struct Sorted_ {
        float azimuth;
        float polar;
        int32_t index;
    };
    void SortBuckets_();

    std::vector<std::vector<Sorted_>> sorted_;  // per bucket
    std::vector<Range_> ranges_;     // per bucket
    std::vector<Range_> rowRanges_;  // per polar row of buckets
    // Whether an angle's fraction 1 falls into its axis' last bucket, so that the buckets follow
    // the angles' order (NearestOfAll_ relies on it); otherwise every normal is scanned.
    bool ordered_ = true;
};

}  // namespace yqk
