/*
 * Appends the triangle meshes of a cube, a sphere and a cylinder, and the subdivision of a
 * spherical triangle, to lists the caller owns. The three solids store shared points and texture
 * corners once and refer to them by index through MakeIndexedTriangle, while TessellateQuad puts
 * three points of its own into each polygon. Sphere and cylinder offset their indexes by the sizes
 * the lists had on entry, so they can follow other content; the cube's indexes count from zero and
 * fit only lists that start empty.
 */
#include "quarn/geometry/TessellationPolygons.h"

#include <cmath>

#include "quarn/math/VectorNormalize.h"

SMeshBuilder MakeIndexedTriangle(int32_t p0, int32_t p1, int32_t p2, int32_t t0, int32_t t1, int32_t t2)
{
    SMeshBuilder polygon;
    polygon.pointIndexes = {p0, p1, p2};
    polygon.valueIndexes = {t0, t1, t2};
    return polygon;
}

namespace {

// Per face of the cube cache mesh: the two triangles' points (their texture corners are always
// (0, 3, 2) and (0, 1, 3)) and the face's normal index.
struct SCubeCacheFace_ {
    int32_t first[3];
    int32_t second[3];
    int32_t normal;
};
// A corner's index is x + 2y + 4z with 0 or 1 for each axis, an order the loops in
// TessellateCubeForCache have to keep. The two triangles of a face share the points at texture
// corners 0 and 3, so the image continues across the diagonal.
constexpr SCubeCacheFace_ kCubeCacheFaces_[6] = {
    {{0, 3, 2}, {0, 1, 3}, 0},  // z = -0.5
    {{5, 6, 7}, {5, 4, 6}, 1},  // z = +0.5
    {{4, 2, 6}, {4, 0, 2}, 5},  // x = -0.5
    {{1, 7, 3}, {1, 5, 7}, 4},  // x = +0.5
    {{2, 7, 6}, {2, 3, 7}, 2},  // y = +0.5
    {{4, 1, 0}, {4, 5, 1}, 3},  // y = -0.5
};

constexpr double kTwoPiTessellation_ = 6.283185307179586;

} // namespace

// Triangles come in pairs per face: triangle 7 belongs to face 3, whose normal is 4, +x. Past 11
// the answer is -1.
int32_t CubeCacheNormalIndex(uint32_t triangle) { return triangle < 12 ? kCubeCacheFaces_[triangle / 2].normal : -1; }

bool TessellateCubeForCache(std::vector<C3dVector>& points, std::vector<SMeshBuilder>& polygons,
                            std::vector<C3dVector>& normals, std::vector<C3dVector>& texCoords)
{
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                points.emplace_back(x - 0.5, y - 0.5, z - 0.5);
    normals.insert(normals.end(), {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}});
    texCoords.insert(texCoords.end(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    for (const SCubeCacheFace_& f : kCubeCacheFaces_) {
        polygons.push_back(MakeIndexedTriangle(f.first[0], f.first[1], f.first[2], 0, 3, 2));
        polygons.push_back(MakeIndexedTriangle(f.second[0], f.second[1], f.second[2], 0, 1, 3));
    }
    return true;
}

bool TessellateSphereForCache(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                              std::vector<SMeshBuilder>& polygons)
{
    constexpr int32_t kMeridians = 63;
    constexpr int32_t kRings = 62;
    const double pi = kTwoPiTessellation_ / 2.0;
    const int32_t base = int32_t(points.size());
    for (int32_t j = 0; j < kMeridians; ++j) {
        const double alpha = kTwoPiTessellation_ * j / kMeridians;
        for (int32_t i = 0; i < kRings; ++i) {
            // Shifted by one step, so the rings run from pi / 63 to 62 pi / 63; the poles are
            // separate points.
            const double theta = (i + 1) * pi / kMeridians;
            const double x = std::sin(theta);
            points.emplace_back(x * std::cos(alpha), std::cos(theta), x * std::sin(alpha));
        }
    }
    const int32_t top = base + kMeridians * kRings;
    const int32_t bottom = top + 1;
    points.emplace_back(0.0, 1.0, 0.0);
    points.emplace_back(0.0, -1.0, 0.0);

    const int32_t texBase = int32_t(texCoords.size());
    // One more column than there are meridians: meridian 0 needs u = 0 on one side of the seam and
    // u = 1 on the other.
    for (int32_t r = 0; r <= kMeridians; ++r)
        for (int32_t c = 0; c <= kMeridians; ++c)
            texCoords.emplace_back(double(c) / kMeridians, double(r) / kMeridians, 0.0);

    auto point = [base](int32_t meridian, int32_t ring) { return base + kRings * meridian + ring; };
    auto tex = [texBase](int32_t c, int32_t r) { return texBase + 64 * r + c; };
    for (int32_t k = 0; k < kMeridians; ++k) {
        // Point indexes wrap at the last meridian but texture columns do not: for k = 62 the
        // neighbour is meridian 0 with column 63.
        const int32_t k1 = (k + 1) % kMeridians;
        polygons.push_back(MakeIndexedTriangle(top, point(k1, 0), point(k, 0), tex(k, 63), tex(k + 1, 62), tex(k, 62)));
        polygons.push_back(MakeIndexedTriangle(bottom, point(k, kRings - 1), point(k1, kRings - 1), tex(k, 0),
                                               tex(k, 1), tex(k + 1, 1)));
    }
    for (int32_t k = 0; k < kMeridians; ++k) {
        const int32_t k1 = (k + 1) % kMeridians;
        for (int32_t i = 0; i < kRings - 1; ++i) {
            // Ring i lies on texture row 62 - i, because rings count down from the top pole and
            // rows count up from the bottom.
            polygons.push_back(MakeIndexedTriangle(point(k, i), point(k1, i), point(k1, i + 1), tex(k, 62 - i),
                                                   tex(k + 1, 62 - i), tex(k + 1, 61 - i)));
            polygons.push_back(MakeIndexedTriangle(point(k, i), point(k1, i + 1), point(k, i + 1), tex(k, 62 - i),
                                                   tex(k + 1, 61 - i), tex(k, 61 - i)));
        }
    }
    return false;
}

bool TessellateCylinderForCache(std::vector<C3dVector>& texCoords, std::vector<C3dVector>& points,
                                std::vector<SMeshBuilder>& polygons)
{
    constexpr int32_t kSegments = 63;
    constexpr int32_t kRings = 64;
    const int32_t base = int32_t(points.size());
    const int32_t texBase = int32_t(texCoords.size());
    // Heights and angles are accumulated by addition, as the stored meshes were made.
    double y = -1.0;
    for (int32_t k = 0; k < kRings; ++k) {
        // Starting again at 0 gives each ring the same rounded angles, so the columns of points
        // stay vertical.
        double phi = 0.0;
        for (int32_t i = 0; i < kSegments; ++i) {
            points.emplace_back(std::cos(phi), y, std::sin(phi));
            texCoords.emplace_back(double(kSegments - i) / kSegments, double(kSegments - k) / kSegments, 0.0);
            phi += kTwoPiTessellation_ / kSegments;
        }
        // This is 2 / 63, so the last ring reaches y = 1 up to the rounding of the sums.
        y += 0.031746031746031744;
    }
    const int32_t bottom = base + kRings * kSegments;
    const int32_t top = bottom + 1;
    points.emplace_back(0.0, -1.0, 0.0);
    points.emplace_back(0.0, 1.0, 0.0);
    // The centres need entries of their own, since the triangles below derive texture indexes from
    // point indexes by one fixed shift.
    texCoords.emplace_back(0.0, 0.0, 0.0);
    texCoords.emplace_back(0.0, 0.0, 0.0);

    // Texture indexes follow the point indexes.
    auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        const int32_t shift = texBase - base;
        polygons.push_back(MakeIndexedTriangle(a, b, c, a + shift, b + shift, c + shift));
    };
    const int32_t topRing = base + (kRings - 1) * kSegments;
    for (int32_t e = 1; e <= kSegments; ++e) {
        const int32_t a = e - 1;
        const int32_t b = e % kSegments;
        triangle(bottom, base + a, base + b);
        // The reversed order turns this cap the opposite way to the bottom one.
        triangle(top, topRing + b, topRing + a);
    }
    for (int32_t k = 0; k < kRings - 1; ++k) {
        for (int32_t i = 0; i < kSegments; ++i) {
            const int32_t i1 = (i + 1) % kSegments;
            const int32_t here = base + kSegments * k;
            const int32_t next = here + kSegments;
            triangle(here + i, next + i1, here + i1);
            triangle(here + i, next + i, next + i1);
        }
    }
    return false;
}

void TessellateQuad(const C3dVector& a, const C3dVector& b, const C3dVector& c, std::vector<SMeshBuilder>& polygons,
                    int32_t n)
{
    if (n < 1)
        return;
    C3dVector ab, ac, du, dv;
    C3dVector::Subtract(b, a, ab);
    C3dVector::Subtract(c, a, ac);
    DivideVector(du, ab, n);
    DivideVector(dv, ac, n);
    auto corner = [&](int32_t r, int32_t i) {
        // Each corner is computed from its (r, i) alone, so neighbouring triangles get identical
        // points and leave no gaps.
        C3dVector p(a.x + r * dv.x + i * du.x, a.y + r * dv.y + i * du.y, a.z + r * dv.z + i * du.z);
        NormalizeVector(p);
        return p;
    };
    auto emit = [&](const C3dVector& p0, const C3dVector& p1, const C3dVector& p2) {
        SMeshBuilder polygon;
        polygon.points = {p0, p1, p2};
        polygon.pointCount = 3;
        polygons.push_back(std::move(polygon));
    };
    // For n = 3 the rows hold 3 + 2, 2 + 1 and 1 triangles, 9 in all.
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t i = 0; i <= n - r - 1; ++i)
            emit(corner(r, i), corner(r, i + 1), corner(r + 1, i));
        for (int32_t i = 1; i <= n - r - 1; ++i)
            emit(corner(r, i), corner(r + 1, i - 1), corner(r + 1, i));
    }
}

// A plain clear() would keep the capacity; here the old storage goes to the temporary and is freed
// with it.
void ClearMeshBuilders(std::vector<SMeshBuilder>& polygons) { std::vector<SMeshBuilder>().swap(polygons); }
