// Finds the stored normal nearest to a direction. The normals are sorted into buckets by polar
// angle and azimuth and a query searches the nine buckets around its own; near the poles and the
// azimuth seam, or when those buckets are empty, it scans every normal.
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
    void BucketOf_(float polar, float azimuth, int32_t& pb, int32_t& ab) const;

    int32_t polarCount_ = 3;
    int32_t azimuthCount_ = 5;
    std::vector<std::vector<int32_t>> buckets_;
    std::vector<Angles2> angles_;
};

}  // namespace yqk
