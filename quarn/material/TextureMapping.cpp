/*
 * Turns a surface hit into texture coordinates and two tangents, with the projection chosen by the
 * texture's mapping mode. Both entry points clear the sample, gather the object's matrix and
 * bounds into a frame, and run the same mode switch, which writes into the sample and reports
 * whether the coordinates still need folding. The alternative entry point then replaces tangents
 * mode by mode, relying on the dominant axis and the direction that the switch hands back.
 */
#include "quarn/material/TextureMapping.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kMapPi = 3.14159265359;
constexpr double kMapTwoPi = 2.0 * 3.14159265358979323846;

// The angle of n over d in radians. A negative d adds half a turn, so n = 1, d = 1 gives pi/4 and
// n = 1, d = -1 gives atan(-1) + pi = 3pi/4.
double MapAngle(double n, double d)
{
    if (d > 0.0)
        return std::atan(n / d);
    if (d < 0.0)
        return std::atan(n / d) + kMapPi;
    return n > 0.0 ? 0.0 : 1.570796326795;
}

// The angle from the +y axis of a unit direction with height y: 0 at y = 1, pi/3 at y = 0.5, pi at
// y = -1. The max keeps the square root real when rounding leaves y slightly beyond 1.
double MapPolar(double y) { return MapAngle(std::sqrt(std::max(0.0, 1.0 - y * y)), y); }

// A flat axis yields 0 instead of a huge factor, so coordinates scaled by it collapse to a
// constant rather than blowing up.
double MapInverse(double size) { return std::fabs(size) < 1e-10 ? 0.0 : 1.0 / size; }

void MapSet(double* out, const C3dVector& v)
{
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

C3dVector MapNormalized(C3dVector v)
{
    // A zero vector is returned unchanged, so callers may pass a hit at the origin without
    // dividing by zero.
    if (v.SquaredMag() > 0.0)
        v.Normalize();
    return v;
}

// Columns keep the matrix's scale, while rows come back normalised; callers that need a unit
// column normalise it themselves.
C3dVector MapColumn(const C34Matrix& m, int j) { return C3dVector(m.m[0][j], m.m[1][j], m.m[2][j]); }
C3dVector MapRow(const C34Matrix& m, int i) { return MapNormalized(C3dVector(m.m[i][0], m.m[i][1], m.m[i][2])); }

// A vector through M transposed, normalised.
C3dVector MapThrough(const C34Matrix& m, const C3dVector& v)
{
    C3dVector out;
    m.TransposeTransformVector(out, v);
    return MapNormalized(out);
}

// 0 x, 1 y, 2 z: ties go to x over y and y over z.
int MapDominantAxis(const C3dVector& n)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return 0;
    return ay >= az ? 1 : 2;
}

// kFold makes the entry point run FoldTextureCoordinates afterwards; kReturn leaves the
// coordinates exactly as the mode wrote them.
enum class EMapEnd { kFold, kReturn };

struct SMapFrame {
    C34Matrix world;
    SBoundingBox bounds;
    // Borrowed from the hit and null when the hit names neither a part nor an object, so uses in
    // the mode switch test it first.
    C3dObject* object = nullptr;
    double inv[3] = {0, 0, 0};  // 1 / box size per axis, 0 for a flat axis
};

// Coordinates and the main form's tangents; returns how the mode ends. axis: the cube modes'
// dominant axis. d: the direction of the spherical modes.
EMapEnd MapCompute(STextureSample& s, const SHitPoint& hit, CBaseTexture& texture, bool variantClear,
                   const SMapFrame& f, bool picture, int& axis, C3dVector& d)
{
    const int32_t mode = texture.mapping.mode;
    const int32_t flags = texture.mapping.flags;
    const bool wanted = s.wantGradient == 1;
    C3dVector sc = texture.scale;
    if (picture)
        sc = PictureTextureScale(sc, flags, s);
    const C3dVector& o = texture.offset;
    const C3dVector zero;
    const SBoundingBox& b = f.bounds;
    const C3dVector size(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
    // Builds the texture matrix for a given scale and writes all three coordinates. Modes 9 to 11
    // withhold the offset here because they add it after dividing by the box size.
    const auto transform = [&](const C3dVector& k, bool withOffset, const C3dVector& in) {
        const C34Matrix t = CBaseTexture::TextureTransform(k, withOffset ? o : zero, texture.rotation);
        C3dVector out;
        t.TransformPoint(in, out);
        MapSet(s.coordinates, out);
    };
    const C3dVector half(sc.x / 2, sc.y / 2, sc.z / 2);
    double* c = s.coordinates;
    switch (mode) {
    // The scale is divided by the box size, so the texture follows the object's extent: with scale
    // 1 a box 4 wide maps x from -2 to 2 onto -0.5 to 0.5 before offset and rotation. Pictures
    // take their second coordinate from z.
    case 0:
        transform(C3dVector(sc.x * f.inv[0], sc.y * f.inv[1], sc.z * f.inv[2]), true, hit.objectPoint);
        if (picture)
            c[1] = c[2];
        return EMapEnd::kReturn;
    // World-space mapping at half the scale. Solid textures keep the three coordinates unfolded,
    // while pictures flip the second one and fold.
    case 1:
        transform(half, true, hit.worldPoint);
        if (!picture)
            return EMapEnd::kReturn;
        c[1] = -c[1];
        return EMapEnd::kFold;
    case 2:
    case 3: {
        const bool centred = flags & CBaseTexture::kCentred;
        // Centring moves the pivot to the middle of the picture: with scale 2 and no offset or
        // rotation, u = 0.75 becomes 0.25 * 2 + 0.5 = 1. The 0.5 must be added back after the
        // transform.
        const double cc = centred ? 0.5 : 0.0;
        C3dVector k = sc;
        if (mode == 3) {
            const C34Matrix& m = f.world;
            // Each scale is multiplied by half the signed sum of its world matrix row, so an
            // identity matrix gives half the texture's scale.
            k = C3dVector(sc.x * (m.m[0][0] + m.m[0][1] + m.m[0][2]) / 2, sc.y * (m.m[1][0] + m.m[1][1] + m.m[1][2]) / 2,
                          sc.z * (m.m[2][0] + m.m[2][1] + m.m[2][2]) / 2);
        }
        transform(k, true, C3dVector(hit.u - cc, hit.v - cc, 1.0));
        if (centred)
            c[0] += 0.5, c[1] += 0.5;
        c[2] = 1.0;
        MapSet(s.tangentU, hit.tangentU);
        MapSet(s.tangentV, hit.tangentV);
        return EMapEnd::kFold;
    }
    // Planar world mappings: mode 4 reads x and z, 14 reads x and y, 15 reads z and y. The
    // tangents are the matching world matrix columns and are written whether or not a gradient is
    // wanted.
    case 4:
    case 14:
    case 15:
        transform(half, true, hit.worldPoint);
        if (mode == 4)
            c[1] = c[2];
        else if (mode == 15)
            c[0] = c[2];
        c[2] = 1.0;
        MapSet(s.tangentU, MapColumn(f.world, mode == 15 ? 2 : 0));
        MapSet(s.tangentV, MapColumn(f.world, mode == 4 ? 2 : 1));
        return picture ? EMapEnd::kFold : EMapEnd::kReturn;
    case 5:
    case 7: {
        if (mode == 5) {
            d = MapNormalized(hit.objectPoint);
        } else {
            // Mode 7 follows the normal, but a face with one normal throughout would land on a
            // single coordinate. For these four object types the direction from the object's
            // origin to the hit is used instead.
            d = MapNormalized(hit.normal);
            const uint32_t type = f.object ? f.object->TypeCode() : 0;
            if (f.object && (type == FourCC("cube") || type == FourCC("pyra") || type == FourCC("circ") ||
                             type == FourCC("sqre"))) {
                C3dVector origin;
                f.object->WorldOrigin(origin);
                d = MapNormalized(C3dVector(hit.worldPoint.x - origin.x, hit.worldPoint.y - origin.y,
                                            hit.worldPoint.z - origin.z));
            }
        }
        // Longitude and latitude as fractions. Direction +z gives u = 0 and -z gives u = 0.5; the
        // second coordinate runs from 0 at the bottom pole to 1 at the top.
        transform(sc, true, C3dVector(MapAngle(-d.x, d.z) / kMapTwoPi, (kMapPi - MapPolar(d.y)) / kMapPi, 1.0));
        if (wanted) {
            if (mode == 5) {
                MapSet(s.tangentU, MapNormalized(C3dVector(d.z, 0, -d.x)));
                const C3dVector& n = hit.objectNormal;
                // On a surface facing straight up, a vertical tangent would be parallel to the
                // normal, so the second tangent points inward horizontally instead.
                const bool up = std::fabs(n.x) < 1e-10 && std::fabs(n.y - 1.0) < 1e-10 && std::fabs(n.z) < 1e-10;
                MapSet(s.tangentV, variantClear || up ? C3dVector(-d.x, 0, -d.z) : C3dVector(0, 1, 0));
            } else {
                MapSet(s.tangentU, C3dVector(-d.z, 0, d.x));
                MapSet(s.tangentV, C3dVector(-d.x, -1, -d.z));
            }
        }
        return EMapEnd::kFold;
    }
    // Cylindrical: the angle around y, and the height as a fraction of the box, 0 at its bottom
    // and 1 at its top. The direction is handed back without normalising.
    case 6: {
        const C3dVector& p = hit.objectPoint;
        d = p;
        transform(sc, true, C3dVector(MapAngle(-p.x, p.z) / kMapTwoPi, (p.y - b.min.y) * f.inv[1], 1.0));
        if (wanted) {
            MapSet(s.tangentU, MapNormalized(C3dVector(-p.z, 0, p.x)));
            MapSet(s.tangentV, C3dVector(0, 1, 0));
        }
        return EMapEnd::kFold;
    }
    case 8: {
        const C3dVector& p = hit.objectPoint;
        // The second coordinate reads the same noise with x and y swapped and z negated, so the
        // two do not simply repeat each other.
        transform(sc, true,
                  C3dVector(NoiseOctaves4(10 * p.x, 10 * p.y, 10 * p.z, 2), NoiseOctaves4(10 * p.y, 10 * p.x, -10 * p.z, 2),
                            1.0));
        if (wanted) {
            MapSet(s.tangentU, C3dVector(1, 0, 0));
            MapSet(s.tangentV, C3dVector(0, 0, 1));
        }
        return EMapEnd::kFold;
    }
    case 9:
    case 10:
    case 11: {
        const C3dVector& p = hit.objectPoint;
        const bool sphere = f.object && f.object->TypeCode() == FourCC("sphr");
        const C3dVector centre((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
        // Projection from one side only: a sphere is cut at its centre, other objects at the box
        // face. Hits beyond the cut get the bare offset as coordinates, keep the cleared tangents
        // and are not folded.
        const bool skipped = mode == 9    ? p.y < (sphere ? centre.y : b.min.y)
                             : mode == 10 ? p.z > (sphere ? centre.z : b.max.z)
                                          : p.x > (sphere ? centre.x : b.max.x);
        if (skipped) {
            c[0] = o.x, c[1] = o.y, c[2] = 1.0;
            return EMapEnd::kReturn;
        }
        // Input axes and the box axes the coordinates are measured along.
        const int ua = mode == 11 ? 2 : 0, va = mode == 9 ? 2 : 1;
        const double pu = ua == 0 ? p.x : p.z, pv = va == 1 ? p.y : p.z;
        transform(sc, false, C3dVector(pu, pv, 1.0));
        const double minU = ua == 0 ? b.min.x : b.min.z, minV = va == 1 ? b.min.y : b.min.z;
        const double offU = ua == 0 ? o.x : o.z, offV = va == 1 ? o.y : o.z;
        // The box fraction is offset and then clamped, so the picture's edge stretches outward
        // instead of tiling. With scale 1, a box from -2 to 2 and p = 1 give (1 + 2) * 0.25 =
        // 0.75; an offset of 0.5 would make 1.25, clamped to 1.
        c[0] = std::clamp((c[0] - minU) * f.inv[ua] + offU, 0.0, 1.0);
        c[1] = std::clamp((c[1] - minV) * f.inv[va] + offV, 0.0, 1.0);
        c[2] = 1.0;
        if (wanted) {
            MapSet(s.tangentU, C3dVector(ua == 0 ? 1 : 0, 0, ua == 2 ? 1 : 0));
            MapSet(s.tangentV, C3dVector(0, va == 1 ? 1 : 0, va == 2 ? 1 : 0));
        }
        return EMapEnd::kReturn;
    }
    case 12:
    case 16: {
        C3dVector q = mode == 12 ? hit.objectPoint : hit.worldPoint;
        C3dVector n = hit.normal;
        // Mode 12 works in object space, so the normal is brought there to match the object point;
        // mode 16 leaves both in world space.
        if (mode == 12)
            f.world.TransposeTransformVector(n, hit.normal);
        // Point and normal must turn together, or the face picked from the normal would not fit
        // the coordinates taken from the point.
        if (HasTextureRotation(texture.rotation)) {
            C34Matrix r;
            r.SetQuaternion(texture.rotation);
            r.TransformVector(q, q);
            r.TransformVector(n, n);
        }
        n = MapNormalized(n);
        q = C3dVector(q.x - o.x, q.y - o.y, q.z - o.z);
        const C3dVector k = mode == 12 ? C3dVector(sc.x * f.inv[0], sc.y * f.inv[1], sc.z * f.inv[2]) : sc;
        axis = MapDominantAxis(n);
        // The half centres the picture on the offset point: in mode 12 with scale 1 and a box 4
        // wide, q.x from -2 to 2 gives 0 to 1.
        const double kq[3] = {k.x * q.x + 0.5, k.y * q.y + 0.5, k.z * q.z + 0.5};
        // Each face drops its dominant axis: x faces use z and y, y faces use x and z, z faces use
        // x and y. The tangent axes below repeat this choice and must change with it.
        c[0] = axis == 0 ? kq[2] : kq[0];
        c[1] = axis == 2 ? kq[1] : (axis == 0 ? kq[1] : kq[2]);
        c[2] = 1.0;
        static const C3dVector kUnit[3] = {C3dVector(1, 0, 0), C3dVector(0, 1, 0), C3dVector(0, 0, 1)};
        const int uAxis = axis == 0 ? 2 : 0, vAxis = axis == 1 ? 2 : 1;
        MapSet(s.tangentU, mode == 12 ? kUnit[uAxis] : MapColumn(f.world, uAxis));
        MapSet(s.tangentV, mode == 12 ? kUnit[vAxis] : MapColumn(f.world, vAxis));
        return EMapEnd::kFold;
    }
    case 13: {
        d = MapNormalized(hit.objectPoint);
        const C3dVector h = MapNormalized(C3dVector(d.x, 0, d.z));
        // Longitude over a full turn, starting at +z: -x is pi/2, -z is pi and +x is 3pi/2. The
        // clamps keep rounding from pushing acos out of its domain.
        const double a = h.x > 0.0 ? std::acos(std::clamp(-h.z, -1.0, 1.0)) + kMapPi : std::acos(std::clamp(h.z, -1.0, 1.0));
        const double bb = kMapPi - std::acos(std::clamp(d.y, -1.0, 1.0));
        // The sine narrows each row towards the poles. At the equator u is simply a over a full
        // turn, so -x gives 0.25; at either pole every longitude meets at u = 0.5.
        transform(sc, true, C3dVector((kMapPi + std::sin(bb) * (a - kMapPi)) / kMapTwoPi, bb / kMapPi, 1.0));
        if (wanted) {
            MapSet(s.tangentU, MapNormalized(C3dVector(-d.z, 0, d.x)));
            constexpr double kDiagonal = 0.5773502691896;
            MapSet(s.tangentV, C3dVector(kDiagonal, kDiagonal, kDiagonal));
        }
        return EMapEnd::kFold;
    }
    // An unknown mode keeps the cleared zeros but still goes through folding.
    default:
        return EMapEnd::kFold;
    }
}

SMapFrame MapFrameOf(const SHitPoint& hit)
{
    SMapFrame f;
    // A part of a compound hit takes precedence, so matrix and bounds are those of the piece that
    // was struck.
    f.object = hit.part ? hit.part : hit.object;
    if (f.object) {
        f.world = f.object->GetWorldMatrix();
        f.bounds = f.object->LocalBounds();
    }
    const SBoundingBox& b = f.bounds;
    f.inv[0] = MapInverse(b.max.x - b.min.x);
    f.inv[1] = MapInverse(b.max.y - b.min.y);
    f.inv[2] = MapInverse(b.max.z - b.min.z);
    return f;
}

void MapClear(STextureSample& s, const CBaseTexture& texture)
{
    // Needed before every mapping: several modes write tangents only when a gradient is wanted, or
    // not at all, and would otherwise leave those of the previous hit.
    for (int k = 0; k < 3; ++k)
        s.coordinates[k] = s.tangentU[k] = s.tangentV[k] = 0.0;
    s.mirror = (texture.mapping.flags & CBaseTexture::kMirror) ? 1 : 0;
    s.tile = (texture.mapping.flags & CBaseTexture::kTile) ? 1 : 0;
    s.repeat = 1;
}

}  // namespace

void ComputeTextureMapping(STextureSample& sample, const SHitPoint& hit, CBaseTexture& texture, bool variantClear)
{
    MapClear(sample, texture);
    const SMapFrame frame = MapFrameOf(hit);
    int axis = 0;
    C3dVector d;
    const bool picture = texture.TypeCode() == FourCC("pctx");
    if (MapCompute(sample, hit, texture, variantClear, frame, picture, axis, d) == EMapEnd::kFold)
        FoldTextureCoordinates(sample, texture.mapping.flags);
}

void ComputeTextureMappingAlt(const SHitPoint& hit, STextureSample& sample, CBaseTexture& texture)
{
    MapClear(sample, texture);
    const SMapFrame frame = MapFrameOf(hit);
    int axis = 0;
    C3dVector d;
    const bool picture = texture.TypeCode() == FourCC("pctx");
    // Passing true here has no lasting effect: it only sways the second tangent of mode 5, which
    // is replaced below under the same condition.
    const EMapEnd end = MapCompute(sample, hit, texture, true, frame, picture, axis, d);
    const bool wanted = sample.wantGradient == 1;
    const C34Matrix& m = frame.world;
    const auto set = [&](const C3dVector& u, const C3dVector& v) {
        MapSet(sample.tangentU, u);
        MapSet(sample.tangentV, v);
    };
    const C3dVector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), none;
    // Modes 7 and 8 have no case and keep the tangents that MapCompute wrote.
    switch (texture.mapping.mode) {
    // Solid textures get zero tangents in the planar modes, even where MapCompute had set some.
    case 0: case 4: picture ? set(x, z) : set(none, none); break;
    case 1: case 14: picture ? set(x, y) : set(none, none); break;
    case 15: picture ? set(z, y) : set(none, none); break;
    case 2:
    case 3:
        if (wanted)
            set(MapThrough(m, hit.tangentU), MapThrough(m, hit.tangentV));
        break;
    // The first tangent is the horizontal perpendicular of d, which MapCompute filled for these
    // modes; the second is the object's own y axis in the world.
    case 5:
    case 13:
        if (wanted)
            set(MapThrough(m, C3dVector(-d.z, 0, d.x)), MapNormalized(MapColumn(m, 1)));
        break;
    case 6:
        if (wanted)
            set(MapThrough(m, C3dVector(-d.z, 0, d.x)), MapNormalized(MapColumn(m, 1)));
        break;
    case 9: if (wanted) set(MapRow(m, 0), MapRow(m, 2)); break;
    case 10: if (wanted) set(MapRow(m, 0), MapRow(m, 1)); break;
    case 11: if (wanted) set(MapRow(m, 2), MapRow(m, 1)); break;
    // The axis must be the one MapCompute chose, so that the tangents lie in the same face as the
    // coordinates.
    case 12: set(MapRow(m, axis == 0 ? 2 : 0), MapRow(m, axis == 1 ? 2 : 1)); break;
    case 16: axis == 0 ? set(z, y) : (axis == 1 ? set(x, z) : set(x, y)); break;
    default: break;
    }
    if (end == EMapEnd::kFold)
        FoldTextureCoordinates(sample, texture.mapping.flags);
}

double NoiseOctaves4(double x, double y, double z, int32_t selector)
{
    // The points are scaled by 2, 1, 0.5 and 0.25. The last three are also turned about z, by 60
    // and 120 degrees one way and 135 the other, so the lattices do not line up and show a grid.
    const double p1[3] = {2 * x, 2 * y, 2 * z};
    const double p2[3] = {0.5 * x + 0.866025 * y, 0.5 * y - 0.866025 * x, z};
    const double p3[3] = {-0.25 * x + 0.433 * y, -0.433 * x - 0.25 * y, 0.5 * z};
    const double p4[3] = {-0.17675 * x - 0.17675 * y, 0.17675 * x - 0.17675 * y, 0.25 * z};
    // The weights are 1, 2, 4 and 8 fifteenths, so the coarsest noise dominates. They sum to 1,
    // which keeps the result within the range of a single LatticeNoise.
    return LatticeNoise(p1, selector) * 0.06666666667 + LatticeNoise(p2, selector) * 0.13333333333 +
           LatticeNoise(p3, selector) * 0.26666666667 + LatticeNoise(p4, selector) * 0.53333333333;
}
