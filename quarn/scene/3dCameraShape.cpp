// C3dCamera: the camera's shape. For ray tests it is a square pyramid with its apex behind the
// camera's origin (0, 0, -1) and its square face ahead (z = 1, |x|, |y| <= 1); in the wire-frame
// views it draws that pyramid's edges with an aim indicator and, when asked, the main camera's
// frustum; in the OpenGL preview its kernel camera draws the symbol.

#include "quarn/scene/3dCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fulcrum/imaging/Image.h"
#include "garnet/kernel/GarnetCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ViewLines.h"

namespace {

// Smallest direction component, in object space, that still counts as crossing a face; below it
// the division by that component would give a huge or meaningless distance.
constexpr double kCameraShapeParallel = 1e-6;
constexpr double kCameraShapeFlat = 1e-10;
constexpr double kCameraFrustumReach = 25.0;
constexpr uint32_t kCameraMarkColour = 0xAA0000;
constexpr uint32_t kCameraBelowGroundColour = 0xAA5555;
constexpr uint32_t kCameraFrustumFar = 0x444444;
constexpr int32_t kCameraDarken = 51;  // of 256: the glyph is drawn a little darker
// Tested against Flags() in DrawOverlay, where it colours the camera only while the document marks
// links.
constexpr uint32_t kCameraLinkTargetMark = 0x40000;  // main flag word

// The outward normals of the side faces in the order the hit test tries them (2 / sqrt 5 and
// 1 / sqrt 5 as the shape has always stored them).
constexpr double kCameraSideA = 0.89443157274056;
constexpr double kCameraSideB = 0.44720483191134;
// Each plane passes through the apex (0, 0, -1). For face 0 the point (0, -1, 1) gives 0.894 * 1 -
// 0.447 * 2 = 0, so that edge of the square lies in the plane. The hit test relies on this order:
// even indices bound y, odd ones bound x.
const C3dVector kCameraSideNormals[4] = {C3dVector(0, -kCameraSideA, -kCameraSideB),
                                         C3dVector(-kCameraSideA, 0, -kCameraSideB),
                                         C3dVector(0, kCameraSideA, -kCameraSideB),
                                         C3dVector(kCameraSideA, 0, -kCameraSideB)};

// Encloses the pyramid alone; the aim indicator, which reaches z = 2, lies outside it.
const SBoundingBox kCameraLocalBox{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};

// The nearest accepted face: its distance and normal.
struct SCameraFaceHit {
    // Means nothing until found is set.
    double t = 0.0;
    C3dVector normal;
    bool found = false;
};

// Tries the square face first, then the four sides, and keeps the smallest distance strictly
// between the limits. From (0, 0, 5) along (0, 0, -1) the square gives t = 4 and the side planes t
// = 6 at the apex, so the square wins. The normal points outward even when the ray starts inside
// and leaves through the face. The caller passes a fresh hit, since an earlier found would take
// part in the comparison.
bool CameraNearestFace(const C3dVector& o, const C3dVector& d, double nearLimit, double farLimit, SCameraFaceHit& hit)
{
    if (std::fabs(d.z) > kCameraShapeParallel) {
        const double t = (1.0 - o.z) / d.z;
        if (std::fabs(o.x + d.x * t) <= 1.0 && std::fabs(o.y + d.y * t) <= 1.0 && t > nearLimit && t < farLimit) {
            hit.t = t;
            hit.normal = C3dVector(0, 0, 1);
            hit.found = true;
        }
    }
    const C3dVector apex(0, 0, -1);
    for (int face = 0; face < 4; ++face) {
        const C3dVector& n = kCameraSideNormals[face];
        const double along = C3dVector::Dot(n, d);
        if (std::fabs(along) <= kCameraShapeParallel)
            continue;
        // Distance to the plane through the apex: n . (apex - o) / n . d. One point serves all
        // four sides because they meet there.
        const double t = C3dVector::Dot(n, apex - o) / along;
        // Written as a negated range so that a t that is not a number is refused too. On equal
        // distances the face found earlier stays.
        if (!(t > nearLimit && t < farLimit) || (hit.found && !(t < hit.t)))
            continue;
        const C3dVector p(o.x + d.x * t, o.y + d.y * t, o.z + d.z * t);
        if (p.z < -1.0 || p.z > 1.0)
            continue;
        // Faces 1 and 3 lie across y, faces 2 and 4 across x.
        const bool acrossY = face == 0 || face == 2;
        // On the plane, own is already fixed by z at plus or minus half, so its range test only
        // guards the ends; the real limit across the face is the one on other.
        const double own = acrossY ? p.y : p.x;
        const double other = acrossY ? p.x : p.y;
        // Half the pyramid's width at this depth: 0 at the apex (z = -1), 0.5 at z = 0 and 1 at
        // the square face.
        const double half = (p.z + 1.0) / 2.0;
        if (own < -1.0 || own > 1.0 || other < -half || other > half)
            continue;
        hit.t = t;
        hit.normal = n;
        hit.found = true;
    }
    return hit.found;
}

// The main camera's frustum corners for the view: the film centre and the four corner points,
// 25 units along each corner direction, in this camera's object space.
bool CameraFrustumPoints(C3dCamera& camera, int32_t width, int32_t height, C3dVector points[5])
{
    const C3dDocument* document = C3dDocument::sCurrentDocument;
    auto* main = document ? dynamic_cast<C3dCamera*>(document->StandardCamera(0)) : nullptr;
    // Without a current document, or when its first standard camera is not a C3dCamera, the camera
    // being drawn supplies its own view.
    if (!main)
        main = &camera;
    C3dCamera::SViewParameters v;
    main->GetViewParameters(v, width, height);
    const double w = double(v.filmWidth) / 2.0, h = double(v.filmHeight) / 2.0;
    const double f = v.focalDistance;
    const C34Matrix& world = camera.GetWorldMatrix();
    // The film centre lies one focal distance behind the eye, so lines drawn from it to the
    // corners spread forward.
    const C3dVector centre(v.eye.x - v.forward.x * f, v.eye.y - v.forward.y * f, v.eye.z - v.forward.z * f);
    camera.GetInverseWorldMatrix().TransformPoint(centre, points[0]);
    // Goes round the film in order, so neighbouring indices are neighbouring corners and
    // DrawWireframe can join them into a closed outline.
    static constexpr double kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        C3dVector d(v.forward.x * f + v.right.x * kSigns[i][0] * w + v.up.x * kSigns[i][1] * h,
                    v.forward.y * f + v.right.y * kSigns[i][0] * w + v.up.y * kSigns[i][1] * h,
                    v.forward.z * f + v.right.z * kSigns[i][0] * w + v.up.z * kSigns[i][1] * h);
        // The length is normalised before scaling, so each corner lies exactly 25 units out
        // whatever the focal distance or film size; wide and narrow views differ in angle only.
        d.Normalize();
        d.ScaleBy(kCameraFrustumReach);
        // Transformed as a direction, without translation, while points[0] above goes through the
        // full inverse as a position.
        world.TransposeTransformVector(points[i + 1], d);
    }
    return true;
}

} // namespace

// ---- Wire model ------------------------------------------------------------------------------

const int32_t C3dCamera::kWireEdges[kWireEdgeCount][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                            {0, 4}, {1, 4}, {2, 4}, {3, 4}};

// Vertices 0 to 3 go round the square face and 4 is the apex; kWireEdges refers to these by index,
// so the order must not change. Vertices 5 and 6, the origin and the end of the aim indicator at z
// = 2, belong to no edge and serve ExtendBounds.
void C3dCamera::WireVertices(C3dVector out[kWireVertexCount])
{
    const C3dVector& lo = kCameraLocalBox.min;
    const C3dVector& hi = kCameraLocalBox.max;
    out[0] = C3dVector(lo.x, hi.y, hi.z);
    out[1] = C3dVector(hi.x, hi.y, hi.z);
    out[2] = C3dVector(hi.x, lo.y, hi.z);
    out[3] = C3dVector(lo.x, lo.y, hi.z);
    out[4] = C3dVector(0, 0, lo.z);
    out[5] = C3dVector(0, 0, 0);
    out[6] = C3dVector(0, 0, 2.0 * hi.z);
}

const SBoundingBox& C3dCamera::LocalBounds() { return kCameraLocalBox; }

// Transforms each vertex and extends the box point by point, which stays tight under rotation,
// unlike transforming the corners of a box. The aim indicator's end counts, so the result can
// reach beyond LocalBounds.
void C3dCamera::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    C3dVector points[kWireVertexCount];
    WireVertices(points);
    for (const C3dVector& p : points) {
        C3dVector q;
        ExtendBoundsByPoint(m.TransformPoint(p, q), box);
    }
}

// ---- Ray and inside tests --------------------------------------------------------------------

bool C3dCamera::IntersectNearest(SRay& ray)
{
    // Fills the object-space origin and direction that the face test and the hit point below read.
    TakeRayIntoObjectSpace(*this, ray);
    SCameraFaceHit hit;
    // On a miss only the counter changes; the hit fields of the ray are left alone.
    if (!CameraNearestFace(ray.objectOrigin, ray.objectDirection, ray.nearLimit, ray.farLimit, hit)) {
        ray.CountMiss();
        return false;
    }
    // The shape has no texture mapping, so coordinates and tangents are set to zero rather than
    // left over from an earlier hit.
    if (ray.wantsTexture) {
        ray.hit.u = ray.hit.v = 0.0;
        ray.hit.tangentU = ray.hit.tangentV = C3dVector();
    }
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    ray.hitDistance = hit.t;
    ray.hitObject = this;
    ray.subObject[0] = ray.subObject[1] = 0;
    ray.hit.objectPoint = C3dVector(o.x + d.x * hit.t, o.y + d.y * hit.t, o.z + d.z * hit.t);
    ray.hit.normal = hit.normal;
    ray.hit.shadingNormal = hit.normal;
    GetWorldMatrix().TransformPoint(ray.hit.objectPoint, ray.hit.worldPoint);
    C3dVector world;
    // A normal goes through the transposed inverse so that it stays perpendicular to its face when
    // the object is scaled unevenly; the length this changes is put right by Normalize.
    GetInverseWorldMatrix().TransposeTransformVector(world, hit.normal);
    world.Normalize();
    ray.hit.objectNormal = world;
    ray.hit.worldNormal = world;
    ray.CountHit();
    return true;
}

bool C3dCamera::IntersectNearestMT(SRay& ray) { return IntersectNearest(ray); }

// Uses the same half-width rule as the hit test, with strict comparisons, so points on the surface
// count as outside. At z = 0 half is 0.5 and (0.4, 0, 0) is inside; at z = -0.5 half is 0.25 and
// (0.4, 0, -0.5) is not.
bool C3dCamera::IsInside(const C3dVector& point)
{
    C3dVector p;
    GetInverseWorldMatrix().TransformPoint(point, p);
    const double half = (p.z + 1.0) / 2.0;
    return p.z > -1.0 && p.z < 1.0 && std::fabs(p.x) < half && std::fabs(p.y) < half;
}

bool C3dCamera::IsInsideMT(const C3dVector& point, int32_t) { return IsInside(point); }

// ---- Wire-frame drawing ----------------------------------------------------------------------

void C3dCamera::DrawInterestMark_(C3dDraw& draw, int32_t x, int32_t y)
{
    // The mark is a blob six rows high: rows Y and Y + 5 run from X to X + 3, the rows between are
    // one pixel wider at each side. currentColour is left changed, so the caller saves and
    // restores it.
    const int32_t X = x - 1, Y = y - 2;
    auto stroke = [&draw](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        draw.DrawLine2D(double(x0), double(y0), double(x1), double(y1));
    };
    draw.currentColour = kCameraMarkColour;
    stroke(X, Y, X + 3, Y);
    stroke(X, Y + 5, X + 3, Y + 5);
    // An interest point below y = 0 gets only the outline, in the paler colour, and so looks
    // hollow.
    if (interestPoint.y < 0.0 && draw.showBelowGround) {
        draw.currentColour = kCameraBelowGroundColour;
        stroke(X - 1, Y + 1, X - 1, Y + 4);
        stroke(X + 4, Y + 1, X + 4, Y + 4);
        return;
    }
    for (int32_t row = Y + 4; row >= Y + 1; --row)
        stroke(X - 1, row, X + 4, row);
}

// Tests a pixel against a segment with a reach of 3. For (0, 0) to (10, 4) and p = (5, 4), the
// line is at y = 2 there, the distance is 2 and the point hits.
bool AimLineHit(const C2iVector& a, const C2iVector& b, const C2iVector& p)
{
    constexpr int32_t kReach = 3;
    const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Upright and level lines need their own test: the extent check further down would leave them
    // no width to hit, and dx or dy would be zero.
    if (a.x == b.x)
        return std::abs(p.x - a.x) <= kReach && p.y >= top && p.y <= bottom;
    if (a.y == b.y)
        return std::abs(p.y - a.y) <= kReach && p.x >= left && p.x <= right;
    if (p.x < left || p.x > right || p.y < top || p.y > bottom)
        return false;
    // The distance across the shorter extent, from the line's point along the longer one.
    const double dx = double(b.x - a.x), dy = double(b.y - a.y);
    // Dividing by the longer extent keeps the slope at most 1 in size, so the reach stays
    // meaningful for steep lines as well.
    if (std::fabs(dx) >= std::fabs(dy))
        return std::fabs(double(p.y) - (double(a.y) + double(p.x - a.x) * dy / dx)) < double(kReach);
    return std::fabs(double(p.x) - (double(a.x) + double(p.y - a.y) * dx / dy)) < double(kReach);
}

bool C3dCamera::AimLineHit(int32_t x, int32_t y)
{
    // A camera that is locked, follows a path or has a parent does not offer its aim line for
    // picking.
    if ((Flags() & (kLockBit | kOrientAlongPath)) || Parent())
        return false;
    if (std::fabs(GetWorldMatrix().Determinant()) < 1e-10)
        return false;
    // Compares with the screen points DrawWireframe stored, so the answer is as recent as the last
    // draw that kept handles. The leading :: is required, since the member of the same name hides
    // the free function.
    return ::AimLineHit(C2iVector(baseScreenPoint[0], baseScreenPoint[1]),
                        C2iVector(axisScreenPoint[0], axisScreenPoint[1]), C2iVector(x, y));
}

// Draws the aim line, then the frustum, then the pyramid. Returns true when the camera is hidden
// or its pyramid has been drawn, and false for kShownAsBox, when only aim line and frustum were
// drawn.
bool C3dCamera::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    if (!showInViews)
        return true;
    const uint32_t savedColour = draw.objectColour;
    const uint32_t savedSecond = draw.backgroundColour;
    draw.objectColour = MixColour(savedColour, 0x000000, kCameraDarken) & 0xFFFFFF;
    draw.backgroundColour = 0x000000;
    // With handles suppressed the stored screen points keep their earlier values, so such a pass
    // does not disturb picking.
    const bool storePoints = !draw.HandlesSuppressed();

    const C34Matrix& inverse = GetInverseWorldMatrix();
    const C34Matrix& world = GetWorldMatrix();
    // An interest point takes precedence over a track target, and the plain two-unit indicator is
    // used only when neither is there. DrawLine3D is given object-space points here, hence the
    // inverse transform of world positions.
    if (showInterestPoint) {
        C3dVector local;
        inverse.TransformPoint(interestPoint, local);
        draw.DrawLine3D(C3dVector(), local);
        // The line is drawn in either case, but the mark and its handle need a projected position,
        // which is taken only for a point in front of the viewer.
        if (draw.IsInFront(interestPoint)) {
            int32_t x = 0, y = 0;
            draw.ProjectPoint(interestPoint, x, y);
            if (storePoints) {
                // The same offset DrawInterestMark_ applies, so the handle coincides with the
                // mark's starting corner.
                axisScreenPoint[0] = x - 1;
                axisScreenPoint[1] = y - 2;
            }
            const uint32_t lineColour = draw.currentColour;
            DrawInterestMark_(draw, x, y);
            draw.currentColour = lineColour;
        }
    } else if (C3dObject* target = TrackTarget()) {
        C3dVector p, local;
        target->GetWorldPosition(p);
        inverse.TransformPoint(p, local);
        draw.DrawLine3D(C3dVector(), local);
    } else {
        const C34Matrix& o = GetTransform().originMatrix;
        const bool originAtRest = std::fabs(o.m[3][0]) <= kCameraShapeFlat && std::fabs(o.m[3][1]) <= kCameraShapeFlat &&
                                  std::fabs(o.m[3][2]) <= kCameraShapeFlat;
        if (originAtRest && !(Flags() & kOrientAlongPath)) {
            draw.DrawLine3D(C3dVector(0, 0, 0), C3dVector(0, 0, 2));
            if (storePoints) {
                C3dVector base, axis;
                // The pickable part runs from the centre of the square face to the indicator's
                // tip, leaving out the stretch inside the pyramid.
                world.TransformPoint(C3dVector(0, 0, 1), base);
                world.TransformPoint(C3dVector(0, 0, 2), axis);
                draw.ProjectPoint(base, baseScreenPoint[0], baseScreenPoint[1]);
                draw.ProjectPoint(axis, axisScreenPoint[0], axisScreenPoint[1]);
            }
        }
    }

    if (showFrustum) {
        C3dVector points[5];
        CameraFrustumPoints(*this, draw.width, draw.height, points);
        const uint32_t savedPattern = draw.linePattern;
        // Mixed from the saved colour, not from the one already darkened above.
        draw.objectColour = MixColour(savedColour, kCameraFrustumFar, kCameraDarken) & 0xFFFFFF;
        draw.backgroundColour = kCameraFrustumFar;
        draw.linePattern = 1;
        for (int i = 1; i <= 4; ++i)
            draw.DrawLine3D(points[0], points[i]);
        // i % 4 + 1 closes the outline: 1-2, 2-3, 3-4, 4-1.
        for (int i = 1; i <= 4; ++i)
            draw.DrawLine3D(points[i], points[i % 4 + 1]);
        draw.linePattern = savedPattern;
    }

    // Restored ahead of the box return so that both exits leave the caller's colours in place; the
    // pyramid's edges below are drawn in them.
    draw.objectColour = savedColour;
    draw.backgroundColour = savedSecond;
    if (Flags() & kShownAsBox)
        return false;
    C3dVector vertices[kWireVertexCount];
    WireVertices(vertices);
    for (const auto& edge : kWireEdges)
        draw.DrawLine3D(vertices[edge[0]], vertices[edge[1]]);
    return true;
}

// ---- OpenGL overlay --------------------------------------------------------------------------

void C3dCamera::DrawOverlay(const CGarnetRenderStyle&, int32_t)
{
    CGarnetCamera* kernel = EnsureGarnetCamera();
    if (!kernel)
        return;
    const C3dDocument* document = C3dDocument::sCurrentDocument;
    // Used when there is no current document or it has no render image; the size determines the
    // proportions of the frustum.
    int32_t width = 640, height = 480;
    if (document && document->RenderImage()) {
        width = int32_t(document->RenderImage()->UnitsPerRow());
        height = int32_t(document->RenderImage()->TotalRows());
    }
    C3dVector points[5];
    CameraFrustumPoints(*this, width, height, points);

    CRGBAColor colour = redC;
    // Selection comes first, then link marking, then the object's family colour.
    if (!(Flags() & kSelected)) {
        if (document && document->LinkMarking() && (Flags() & kCameraLinkTargetMark)) {
            colour = blueC;
        } else {
            const uint32_t family = FamilyEntry();
            // Splits the packed colour from its high byte down: 0x336699 gives 0x33, 0x66, 0x99,
            // with full opacity.
            colour.Set8Bit(uint8_t(family >> 16), uint8_t(family >> 8), uint8_t(family), 255);
        }
    }
    float placement[16];
    GetPreviewMatrix(placement);
    // The points and box corners below stay in object space; this matrix places them in the
    // preview.
    kernel->GetTransform() = CMatrix(placement);
    CPosition kernelPoints[5];
    for (int i = 0; i < 5; ++i)
        kernelPoints[i] = CPosition(float(points[i].x), float(points[i].y), float(points[i].z));
    const C3dVector& lo = kCameraLocalBox.min;
    const C3dVector& hi = kCameraLocalBox.max;
    kernel->GarnetRender(kernelPoints, CPosition(float(lo.x), float(lo.y), float(lo.z)),
                         CPosition(float(hi.x), float(hi.y), float(hi.z)), colour);
}
