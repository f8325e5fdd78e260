// Ray tests of the light volumes with flat faces and round mantles (pyramid, cube, cylinder,
// cone) and of the parallel light's panel. Each volume lists the crossings of the object-space
// ray with its faces in a fixed order; the nearest hit and the crossing lists follow the common
// protocol of the shapes. The reported normals are fixed per face code: the cube gives the
// positive axis for both faces of a pair and the pyramid's base (0, 1, 0).

#include <cmath>

#include "quarn/geometry/UnitSphereRays.h"
#include "quarn/light/Lights.h"

namespace {

// Finds where rays meet the light volumes and answers the related questions of inside tests and
// texture mapping. Each ListFaceCrossings fills an array with face code, distance, point and
// texture; NearestFace_ lets the shared search pick from that list, while AllFaces_ passes up to
// two entries on as crossings. An open volume drops its bottom face for the nearest hit but puts
// it far down when all crossings are wanted. The ray must already be in object space when the
// faces are listed. The parallel light's panel follows the same path with a single face.
constexpr double kVolumeFaceParallel = 1e-6;
constexpr double kVolumeTwoPi = 2.0 * 3.14159265358979323846;
// The pyramid's side normals: close to, but not exactly, 1/sqrt(5) and 2/sqrt(5).
constexpr double kPyramidNormalY = 0.44720483191134;
constexpr double kPyramidNormalXZ = 0.89443157274056;
// Half width of the open pyramid at y = -1000000, and the open cone's radius there.
constexpr double kOpenPyramidHalfWidth = 500000.25;
// Both values follow from the slope of the sides: (0.5 + 1000000) / 2 for the pyramid and (1 +
// 1000000) / 2 for the cone.
constexpr double kOpenConeRadius = 500000.5;

// Accepts any t; a negative one gives a point behind the ray's origin.
C3dVector VolumeRayPoint(const SRay& ray, double t)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    return C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
}

double VolumeAcosU(double x)
{
    // Rounding can push x / radius slightly past 1, where acos would return NaN. The result covers
    // 0..0.5, so callers must mirror it for the other half of the turn.
    x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return std::acos(x) / kVolumeTwoPi;
}

STextureValues MakeVolumeTexture(double u, double v, const C3dVector& tangentU, const C3dVector& tangentV)
{
    STextureValues t;
    t.u = u;
    t.v = v;
    t.tangentU = tangentU;
    t.tangentV = tangentV;
    return t;
}

// Does not check the array's end: callers keep n below the capacity of out.
void AddVolumeHit(SShapeHit* out, uint32_t& n, double t, int32_t face, const C3dVector& p,
                  const STextureValues& texture)
{
    out[n].distance = t;
    out[n].part = face;
    out[n].point = p;
    out[n].texture = texture;
    ++n;
}

// ---- Pyramid ----

C3dVector PyramidFaceNormal(int32_t face)
{
    // Face 0 is the base; 1 and 3 are the sides toward -z and +z, 2 and 4 those toward -x and +x.
    // ListFaceCrossings relies on this numbering to choose the axis across a side.
    switch (face) {
    case 0: return C3dVector(0, 1, 0);
    case 1: return C3dVector(0, kPyramidNormalY, -kPyramidNormalXZ);
    case 2: return C3dVector(-kPyramidNormalXZ, kPyramidNormalY, 0);
    case 3: return C3dVector(0, kPyramidNormalY, kPyramidNormalXZ);
    case 4: return C3dVector(kPyramidNormalXZ, kPyramidNormalY, 0);
    default: return C3dVector();
    }
}

STextureValues PyramidBaseTexture(const C3dVector& p)
{
    return MakeVolumeTexture(p.x + 0.5, p.z + 0.5, C3dVector(1, 0, 0), C3dVector(0, 0, 1));
}

// A side's mapping: across the face by x (faces 1, 3) or z (faces 2, 4) over its width at the
// point's height, up the face by y. At the apex (no width) u = v = 0.
STextureValues PyramidSideTexture(const C3dVector& p, bool acrossX)
{
    // hw is the negated half width, hence the -2 below. At y = 0 it is -0.25, so across = 0.125
    // gives u = 0.125 / 0.5 + 0.5 = 0.75, with v = 0.5.
    const double hw = (p.y - 0.5) * 0.5;
    if (hw == 0.0)
        return MakeVolumeTexture(0.0, 0.0, C3dVector(), C3dVector(0, 1, 0));
    const double across = acrossX ? p.x : p.z;
    return MakeVolumeTexture(across / (-2.0 * hw) + 0.5, p.y + 0.5, acrossX ? C3dVector(1, 0, 0) : C3dVector(0, 0, 1),
                             C3dVector(0, 1, 0));
}

// ---- Cube ----

STextureValues CubeFaceTexture(int32_t face, const C3dVector& p)
{
    // The codes are axes (0 = x, 1 = y, 2 = z), so opposite faces share one mapping.
    switch (face) {
    case 0: return MakeVolumeTexture(p.z + 0.5, p.y + 0.5, C3dVector(0, 0, 1), C3dVector(0, 1, 0));
    case 1: return MakeVolumeTexture(p.x + 0.5, p.z + 0.5, C3dVector(1, 0, 0), C3dVector(0, 0, 1));
    default: return MakeVolumeTexture(p.x + 0.5, p.y + 0.5, C3dVector(1, 0, 0), C3dVector(0, 1, 0));
    }
}

// ---- Cylinder and cone ----

// The mantle's mapping without the turn for z < 0: u from acos(x / radius), v = (y + 1) / 2; at
// radius 0 (the cone's apex) u = 0, v = 1.
STextureValues MantleTexture(const C3dVector& p, double radius, bool secondHalf)
{
    STextureValues t;
    if (std::fabs(radius) < 1e-7) {
        t.u = 0.0;
        t.v = 1.0;
    } else {
        t.u = VolumeAcosU(p.x / radius);
        // acos cannot tell z from -z, so the caller names the half. For (0, 0, -1) at radius 1,
        // acos gives 0.25 and the turn makes it 0.75.
        if (secondHalf)
            t.u = 1.0 - t.u;
        t.v = (p.y + 1.0) / 2.0;
    }
    t.tangentU.Set(0, -p.z, p.x);
    t.tangentV.Set(0, 1, 0);
    return t;
}

void AddMantleHits(const SRay& ray, double a, double b, double c, double lowest, bool cone, SShapeHit* out,
                   uint32_t& n, uint32_t most)
{
    double t[2];
    C3dVector points[2];
    const uint32_t found = SideCrossings(ray, a, b, c, t, points, lowest);
    for (uint32_t i = 0; i < found && n < most; ++i) {
        // The cone narrows from radius 1 at y = -1 to 0 at y = 1; the cylinder keeps 1. Both
        // mantles use face code 2, which their FaceNormal methods expect.
        const double radius = cone ? (1.0 - points[i].y) / 2.0 : 1.0;
        AddVolumeHit(out, n, t[i], 2, points[i], RoundSideTexture(points[i], radius));
    }
}

} // namespace

// ---- Common frame of the faced volumes ----

double* C3dFacedVolumeLight::SavedHitDistanceMT(int32_t thread)
{
    // The pointer leads into the thread's remembered hit, so writing through it changes that hit.
    // A negative thread has no entry here and yields null.
    SShapeHit* hit = thread >= 0 ? memo_.For(thread) : nullptr;
    return hit ? &hit->distance : nullptr;
}

bool C3dFacedVolumeLight::NearestFace_(SRay& ray, int32_t thread)
{
    // Passing false for allCrossings leaves out the bottom of an open volume, so a ray leaving
    // that way reports no hit there.
    return NearestListedHit<kMaxFaceCrossings>(
        *this, ray, thread, memo_,
        [this](const SRay& r, SShapeHit* out) { return ListFaceCrossings(r, OpensFor(r), false, out); },
        [this](const SShapeHit& hit) { return FaceNormal(hit); });
}

bool C3dFacedVolumeLight::AllFaces_(SRay& ray, int32_t thread)
{
    // Must come first, since ListFaceCrossings reads the ray's object-space origin and direction.
    TakeRayIntoObjectSpace(*this, ray);
    SShapeHit hits[kMaxFaceCrossings];
    const uint32_t found = ListFaceCrossings(ray, OpensFor(ray), true, hits);
    const uint32_t n = found < 2 ? found : 2;
    const ECrossingOrder order = CrossingOrder();
    // A volume that accepts only pairs drops a lone crossing. The method still returns true; a
    // miss is no failure.
    if (n == 0 || (n == 1 && order == ECrossingOrder::kPairsOnly))
        return true;
    SCrossing crossings[2];
    for (uint32_t i = 0; i < n; ++i) {
        crossings[i] = MakeCrossing(*this, ray, hits[i].distance, hits[i].point, FaceNormal(hits[i]), hits[i].texture);
        crossings[i].valid = CrossingSurfaceByte(ray);
    }
    if (order != ECrossingOrder::kAsFound) {
        // Needed where faces are listed in a fixed order rather than by distance, such as caps
        // before the mantle.
        AddCrossingsAscending(*this, ray, thread, crossings, n);
        return true;
    }
    // Crossings in found order are appended at the end of the list. A missing list or a failed
    // insertion is recorded on the ray, not in the return value.
    CCrossingList* list = thread < 0 ? &Crossings() : CrossingsForThread(thread);
    if (!list || !InsertHitRecords(n, *list, list->Used(), crossings))
        ray.CountFailure();
    return true;
}

// ---- Pyramid ----

uint32_t C3dPyramidLight::ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                                            SShapeHit out[kMaxFaceCrossings]) const
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = open ? kOpenBottom : -0.5;
    const double limit = open ? kOpenPyramidHalfWidth : 0.5;
    const uint32_t most = allCrossings ? 2 : kMaxFaceCrossings;
    uint32_t n = 0;
    // The nearest-hit search skips an open base; the full list keeps it at the far bottom so that
    // a downward ray still gets a second crossing.
    if ((!open || allCrossings) && std::fabs(d.y) > kVolumeFaceParallel) {
        const double t = (low - o.y) / d.y;
        C3dVector p = VolumeRayPoint(ray, t);
        // Removes the rounding of the computed height; the base is recognised elsewhere by its
        // exact y.
        p.y = low;
        if (std::fabs(p.x) <= limit && std::fabs(p.z) <= limit)
            AddVolumeHit(out, n, t, 0, p, PyramidBaseTexture(p));
    }
    const C3dVector apex(0, 0.5, 0);
    for (int32_t face = 1; face <= 4 && n < most; ++face) {
        const C3dVector normal = PyramidFaceNormal(face);
        const double nd = C3dVector::Dot(normal, d);
        if (std::fabs(nd) <= kVolumeFaceParallel)
            continue;
        // All four side planes pass through the apex, so it serves as the known point of each
        // plane.
        const double t = C3dVector::Dot(normal, apex - o) / nd;
        const C3dVector p = VolumeRayPoint(ray, t);
        if (p.y < low || p.y > 0.5)
            continue;
        const double hw = (p.y - 0.5) * 0.5;
        const bool acrossX = face == 1 || face == 3;
        const double along = acrossX ? p.z : p.x;
        const double across = acrossX ? p.x : p.z;
        // Cuts the plane to the triangle: at y = 0, hw is -0.25 and across may run from -0.25 to
        // 0.25. Border points count as hits.
        if (along < -limit || along > limit || across < hw || across > -hw)
            continue;
        AddVolumeHit(out, n, t, face, p, PyramidSideTexture(p, acrossX));
    }
    return n;
}

C3dVector C3dPyramidLight::FaceNormal(const SShapeHit& hit) const { return PyramidFaceNormal(hit.part); }

// Crossings keep the order of the face codes and are not sorted by distance.
C3dFacedVolumeLight::ECrossingOrder C3dPyramidLight::CrossingOrder() const { return ECrossingOrder::kAsFound; }

bool C3dPyramidLight::LocalIsInside(const C3dVector& q) const
{
    // The comparisons are strict, so a point on the surface is outside. Open, the pyramid has no
    // lower bound and h keeps growing downward.
    if (!(q.y < 0.5) || (!IsOpen() && !(q.y > -0.5)))
        return false;
    const double h = (0.5 - q.y) * 0.5;
    return -h < q.x && q.x < h && -h < q.z && q.z < h;
}

bool C3dPyramidLight::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                                int32_t)
{
    // The side argument is ignored and the face is judged from the point. Above the apex hw is
    // positive, neither range can hold, and the default texture values are returned.
    const double hw = (p.y - 0.5) * 0.5;
    STextureValues t;
    if (hw == 0.0)
        t = PyramidSideTexture(p, true);
    else if (p.y == -0.5)
        t = PyramidBaseTexture(p);
    else if (hw <= p.x && p.x <= -hw)
        t = PyramidSideTexture(p, true);
    else if (hw <= p.z && p.z <= -hw)
        t = PyramidSideTexture(p, false);
    return UnpackTextureValues(t, u, v, tangentU, tangentV);
}

bool C3dPyramidLight::UVToPoint(double, double, C3dVector&, int32_t) { return true; }

// ---- Cube ----

uint32_t C3dCubeLight::ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                                         SShapeHit out[kMaxFaceCrossings]) const
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = open ? kOpenBottom : -0.5;
    const uint32_t most = allCrossings ? 2 : kMaxFaceCrossings;
    uint32_t n = 0;
    auto inside = [](double value, double lo, double hi) { return lo <= value && value <= hi; };
    for (int32_t axis = 0; axis < 3; ++axis) {
        const double dirAxis = axis == 0 ? d.x : (axis == 1 ? d.y : d.z);
        const double orgAxis = axis == 0 ? o.x : (axis == 1 ? o.y : o.z);
        // k = 0 is the positive plane of the axis and k = 1 the negative one. A ray from (0, 2, 0)
        // along (0, -1, 0) skips x and z as parallel and lists t = 1.5, then 2.5.
        for (int32_t k = 0; k < 2 && n < most; ++k) {
            double plane = k == 0 ? 0.5 : -0.5;
            if (axis == 1 && k == 1) {
                if (open && !allCrossings)
                    continue;
                plane = low;
            }
            if (std::fabs(dirAxis) <= kVolumeFaceParallel)
                continue;
            const double t = (plane - orgAxis) / dirAxis;
            C3dVector p = VolumeRayPoint(ray, t);
            bool holds = false;
            if (axis == 0) {
                // Sets the coordinate to the plane's exact value. PointToUV compares with 0.5 for
                // equality, so a rounded 0.4999999 would be read there as a z face.
                p.x = plane;
                holds = inside(p.y, low, 0.5) && inside(p.z, -0.5, 0.5);
            } else if (axis == 1) {
                p.y = plane;
                holds = inside(p.x, -0.5, 0.5) && inside(p.z, -0.5, 0.5);
            } else {
                p.z = plane;
                holds = inside(p.x, -0.5, 0.5) && inside(p.y, low, 0.5);
            }
            if (holds)
                AddVolumeHit(out, n, t, axis, p, CubeFaceTexture(axis, p));
        }
    }
    return n;
}

C3dVector C3dCubeLight::FaceNormal(const SShapeHit& hit) const
{
    switch (hit.part) {
    case 0: return C3dVector(1, 0, 0);
    case 1: return C3dVector(0, 1, 0);
    case 2: return C3dVector(0, 0, 1);
    default: return C3dVector();
    }
}

// A ray that yields a single crossing, as when it is parallel to some faces and meets one border,
// contributes nothing to the crossing list.
C3dFacedVolumeLight::ECrossingOrder C3dCubeLight::CrossingOrder() const { return ECrossingOrder::kPairsOnly; }

bool C3dCubeLight::LocalIsInside(const C3dVector& q) const
{
    return -0.5 < q.x && q.x < 0.5 && -0.5 < q.z && q.z < 0.5 && q.y < 0.5 && (IsOpen() || q.y > -0.5);
}

bool C3dCubeLight::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                             int32_t side)
{
    // The side codes differ from the hit's face codes: 4 and 5 are +x and -x, 2 and 3 are +y and
    // -y, and -1 lets the coordinates decide. On an edge shared by x and y, -1 chooses the x face;
    // whatever matches nothing is mapped as a z face.
    int32_t face = 2;
    if ((p.x == 0.5 && (side == -1 || side == 4)) || (p.x == -0.5 && (side == -1 || side == 5)))
        face = 0;
    else if ((p.y == 0.5 && (side == -1 || side == 2)) || (p.y == -0.5 && (side == -1 || side == 3)))
        face = 1;
    return UnpackTextureValues(CubeFaceTexture(face, p), u, v, tangentU, tangentV);
}

bool C3dCubeLight::UVToPoint(double u, double v, C3dVector& point, int32_t side)
{
    // Inverts CubeFaceTexture: side 2 with u = 0.75, v = 0.25 gives (0.25, 0.5, -0.25), which maps
    // back to the same pair. An unknown side gives the cube's centre and still returns true.
    switch (side) {
    case 0: point.Set(u - 0.5, v - 0.5, 0.5); break;
    case 1: point.Set(u - 0.5, v - 0.5, -0.5); break;
    case 2: point.Set(u - 0.5, 0.5, v - 0.5); break;
    case 3: point.Set(u - 0.5, -0.5, v - 0.5); break;
    case 4: point.Set(0.5, v - 0.5, u - 0.5); break;
    case 5: point.Set(-0.5, v - 0.5, u - 0.5); break;
    default: point.Set(0, 0, 0); break;
    }
    return true;
}

// ---- Cylinder ----

uint32_t C3dCylinderLight::ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                                             SShapeHit out[kMaxFaceCrossings]) const
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = open ? kOpenBottom : -1.0;
    const uint32_t most = allCrossings ? 2 : kMaxFaceCrossings;
    uint32_t n = 0;
    double t = 0.0;
    C3dVector p;
    // The top cap is listed even for an open cylinder; openness concerns the bottom alone.
    if (DiscCrossing(ray, 1.0, t, p))
        AddVolumeHit(out, n, t, 0, p, CapTexture());
    if ((!open || allCrossings) && DiscCrossing(ray, low, t, p))
        AddVolumeHit(out, n, t, 1, p, CapTexture());
    // The coefficients of x² + z² = 1 along the ray. From (3, 0, 0) along (-1, 0, 0) they are 1,
    // -6 and 8, so the mantle is met at t = 2 and 4. If both caps were hit in the full list, there
    // is no room left and the mantle adds nothing.
    AddMantleHits(ray, d.x * d.x + d.z * d.z, 2.0 * (o.x * d.x + o.z * d.z), o.x * o.x + o.z * o.z - 1.0, low, false,
                  out, n, most);
    return n;
}

C3dVector C3dCylinderLight::FaceNormal(const SShapeHit& hit) const
{
    switch (hit.part) {
    case 0: return C3dVector(0, 1, 0);
    case 1: return C3dVector(0, -1, 0);
    case 2: {
        C3dVector normal(hit.point.x, 0, hit.point.z);
        normal.Normalize();
        return normal;
    }
    default: return C3dVector();
    }
}

C3dFacedVolumeLight::ECrossingOrder C3dCylinderLight::CrossingOrder() const { return ECrossingOrder::kAscending; }

bool C3dCylinderLight::LocalIsInside(const C3dVector& q) const
{
    return q.y < 1.0 && (IsOpen() || q.y > -1.0) && std::sqrt(q.x * q.x + q.z * q.z) < 1.0;
}

bool C3dCylinderLight::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                                 int32_t side)
{
    // Without a given side, any point at exactly y = 1 or -1 counts as a cap, the rim included.
    if ((side == -1 && (p.y == 1.0 || p.y == -1.0)) || side == 0 || side == 1)
        return UnpackTextureValues(CapTexture(), u, v, tangentU, tangentV);
    const bool secondHalf = (side == -1 && p.z < 0.0) || side == 3;
    return UnpackTextureValues(MantleTexture(p, 1.0, secondHalf), u, v, tangentU, tangentV);
}

bool C3dCylinderLight::UVToPoint(double u, double v, C3dVector& point, int32_t side)
{
    // A cap is answered with its centre, whatever u and v are.
    if (side == 0 || side == 1) {
        point.Set(0, side == 0 ? 1.0 : -1.0, 0);
        return true;
    }
    // Side 3 is the half with z < 0, where u was mirrored: u = 0.75, v = 0.5 turns back to 0.25
    // and gives (0, 0, -1). The fmax below keeps rounding from putting a negative value under the
    // root.
    const double x = std::cos(kVolumeTwoPi * (side == 3 ? 1.0 - u : u));
    const double z = std::sqrt(std::fmax(0.0, 1.0 - x * x));
    point.Set(x, 2.0 * v - 1.0, side == 3 ? -z : z);
    return true;
}

// ---- Cone ----

uint32_t C3dConeLight::ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                                         SShapeHit out[kMaxFaceCrossings]) const
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = open ? kOpenBottom : -1.0;
    const uint32_t most = allCrossings ? 2 : kMaxFaceCrossings;
    uint32_t n = 0;
    double t = 0.0;
    C3dVector p;
    // The cone has no top cap, so its list holds the base (1) and the mantle (2). The open base
    // needs the radius the cone has reached at that depth.
    if ((!open || allCrossings) && DiscCrossing(ray, low, t, p, open ? kOpenConeRadius : 1.0))
        AddVolumeHit(out, n, t, 1, p, CapTexture());
    // The coefficients of x² + z² = ((1 - y) / 2)² along the ray. From (3, 0, 0) along (-1, 0, 0)
    // they are 1, -6 and 8.75, giving t = 2.5 and 3.5, where the radius is 0.5.
    const double a = d.x * d.x + d.z * d.z - d.y * d.y / 4.0;
    const double b = 2.0 * (o.x * d.x + o.z * d.z) - (o.y * d.y - d.y) / 2.0;
    const double c = o.x * o.x + o.z * o.z - (o.y * o.y - 2.0 * o.y + 1.0) / 4.0;
    AddMantleHits(ray, a, b, c, low, true, out, n, most);
    return n;
}

C3dVector C3dConeLight::FaceNormal(const SShapeHit& hit) const
{
    switch (hit.part) {
    case 0: return C3dVector(0, 1, 0);
    case 1: return C3dVector(0, -1, 0);
    case 2: {
        C3dVector radial(hit.point.x, 0, hit.point.z);
        if (radial.Length() > 0.0)
            radial.Normalize();
        // The radius shrinks by 1 over a height of 2, so the normal rises by half its radial part:
        // at (0.5, 0, 0) it is about (0.894, 0.447, 0). At the apex radial stays zero and the
        // normal points straight up.
        C3dVector normal(radial.x, 0.5, radial.z);
        normal.Normalize();
        return normal;
    }
    default: return C3dVector();
    }
}

C3dFacedVolumeLight::ECrossingOrder C3dConeLight::CrossingOrder() const { return ECrossingOrder::kAscending; }

bool C3dConeLight::LocalIsInside(const C3dVector& q) const
{
    return q.y < 1.0 && (IsOpen() || q.y > -1.0) && std::sqrt(q.x * q.x + q.z * q.z) < (1.0 - q.y) / 2.0;
}

bool C3dConeLight::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                             int32_t side)
{
    // With side -1 a point on the base's rim is not taken as the cap; it falls to the mantle with
    // v = 0.
    if ((side == -1 && p.y == -1.0 && p.x * p.x + p.z * p.z < 1.0) || side == 0)
        return UnpackTextureValues(CapTexture(), u, v, tangentU, tangentV);
    if (p.y < -1.0 || p.y > 1.0)
        return UnpackTextureValues(STextureValues(), u, v, tangentU, tangentV);
    const bool secondHalf = (side == -1 && p.z < 0.0) || side == 2;
    return UnpackTextureValues(MantleTexture(p, 1.0 - (p.y + 1.0) / 2.0, secondHalf), u, v, tangentU, tangentV);
}

bool C3dConeLight::UVToPoint(double u, double v, C3dVector& point, int32_t side)
{
    // Height and radius both follow from v: 0 is the base's rim, 1 the apex. v = 0.5 with u = 0
    // gives (0.5, 0, 0).
    const double r = 1.0 - v;
    const double x = r * std::cos(kVolumeTwoPi * (side == 2 ? 1.0 - u : u));
    const double z = std::sqrt(std::fmax(0.0, r * r - x * x));
    point.Set(x, 2.0 * v - 1.0, side == 2 ? -z : z);
    return true;
}

// ---- Parallel light panel ----

double* C3dParallelLight::SavedHitDistanceMT(int32_t thread)
{
    SShapeHit* hit = thread >= 0 ? panelMemo_.For(thread) : nullptr;
    return hit ? &hit->distance : nullptr;
}

namespace {
// The panel's crossing of the object-space ray: -1..1 on x and z in the plane y = 0.
bool PanelCrossing(const SRay& ray, SShapeHit& hit)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // Written as a negated comparison so that a NaN direction is rejected too.
    if (!(std::fabs(d.y) > C3dParallelLight::kPanelParallelLimit))
        return false;
    const double t = -o.y / d.y;
    const C3dVector p(o.x + t * d.x, 0.0, o.z + t * d.z);
    if (p.x < -1.0 || p.x > 1.0 || p.z < -1.0 || p.z > 1.0)
        return false;
    // The hit is filled in only on success; t may be negative, as no range is checked here.
    hit.distance = t;
    hit.part = 0;
    hit.point = p;
    hit.texture = MakeVolumeTexture(0.5 * p.x + 0.5, 0.5 * p.z + 0.5, C3dVector(1, 0, 0), C3dVector(0, 0, 1));
    return true;
}
} // namespace

bool C3dParallelLight::NearestPanel_(SRay& ray, int32_t thread)
{
    // Pick rays are tested against the unit sphere instead of the panel, with an empty texture and
    // a memory of their own, indexed by the ray's thread rather than the argument.
    if (ray.pick) {
        const STextureValues none;
        return UnitSphereNearestHit(*this, ray, ray.threadIndex, pickKept_.At(ray.threadIndex), &none);
    }
    return NearestListedHit<1>(
        *this, ray, thread, panelMemo_, [](const SRay& r, SShapeHit* out) { return PanelCrossing(r, *out) ? 1u : 0u; },
        [](const SShapeHit&) { return C3dVector(0, 1, 0); });
}

bool C3dParallelLight::PanelCrossings_(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    SShapeHit hit;
    if (!PanelCrossing(ray, hit))
        return true;
    const C3dVector up(0, 1, 0);
    SCrossing crossings[2];
    crossings[0] = MakeCrossing(*this, ray, hit.distance, hit.point, up, hit.texture);
    uint32_t n = 1;
    // A flat panel gives one crossing, but a member of a boolean group gets a second one
    // kPanelClosingStep further along the ray, so that the panel has an entry and an exit.
    if (AttributeFlags() & kBooleanGroupMember) {
        const double t = hit.distance + kPanelClosingStep;
        const C3dVector p = VolumeRayPoint(ray, t);
        crossings[1] = MakeCrossing(*this, ray, t, p, up,
                                    MakeVolumeTexture(0.5 * p.x + 0.5, 0.5 * p.z + 0.5, C3dVector(1, 0, 0),
                                                      C3dVector(0, 0, 1)));
        // Marks the added closing crossing as not being a real surface point.
        crossings[1].valid = 0;
        n = 2;
    }
    AddCrossingsAscending(*this, ray, thread, crossings, n);
    return true;
}
