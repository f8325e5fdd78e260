/*
 * Draws a scene's objects as one-pixel wireframe lines into a 32-bit image, optionally preceded by
 * a pass flattened onto the ground as shadows. SetTargetImage comes first and then SetupView,
 * which needs the pixel size; together they fill the members that the projection reads. DrawScene_
 * measures the depth ranges and hands the objects to DrawObject, which pushes the object's matrix
 * and leaves colours, detail and depth range in shared members. DrawLine3D then carries a line
 * through ground clip, view transform, depth colour and near cut to StepLine, which writes the
 * pixels. Indexed segments share transformed points and take a shorter way to the same pixels.
 */
#include "quarn/scene/3dDraw.h"

#include <algorithm>
#include <new>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/ViewLines.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/DrawLineMarks.h"
#include "quarn/scene/TrajectoryChords.h"
#include "quarn/scene/Traversal.h"

namespace {

// Truncation toward zero that saturates at the 32-bit range; not a number gives 0.
inline int32_t TruncToInt32(double value)
{
    // Only a NaN differs from itself, and it would fail both range tests below and reach the cast,
    // where the result is undefined.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Moves the end a of segment a-b along it to the plane y = plane.
void ClipToGround(C3dVector& a, const C3dVector& b, double plane)
{
    // The callers pass an end a on the dropped side and an end b on the kept side, so b.y - a.y is
    // never 0. With a.y = -3, b.y = 1 and plane = -1, t is 2 / 4 = 0.5 and the end moves halfway
    // along.
    const double t = (plane - a.y) / (b.y - a.y);
    a.x += (b.x - a.x) * t;
    a.z += (b.z - a.z) * t;
    a.y = plane;
}

// The colour n + (f - n) x d / 256 on each of red, green and blue; alpha 0.
uint32_t BlendDepth(uint32_t nearColour, uint32_t farColour, int32_t d)
{
    uint32_t out = 0;
#pragma GCC unroll 3
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t n = int32_t((nearColour >> shift) & 0xFF);
        const int32_t f = int32_t((farColour >> shift) & 0xFF);
        // The product is signed and the division truncates toward zero, so darkening and
        // lightening both work. From 85 to 202 with d = 128 the channel becomes 85 + 117 x 128 /
        // 256 = 143; d = 256 gives the far colour exactly. A d outside 0 to 256 could spill into
        // the neighbouring channel.
        out |= uint32_t(n + (f - n) * d / 256) << shift;
    }
    return out;
}

// The camera attribute bits the view copies: perspective, orthographic and two further
// projection bits.
constexpr uint32_t kDrawProjectionBits = 0x4000 | 0x8000 | 0x10000 | 0x80000;
constexpr uint32_t kDrawHorizonColour = 0x007F4F;
// Main flag bits: set aside (not pickable), the trajectory always shown, shown while selected.
constexpr uint32_t kDrawSetAside = 0x4;
constexpr uint32_t kDrawTrajectoryShown = 0x80;
constexpr uint32_t kDrawTrajectoryWhenSelected = 0x40;
constexpr uint32_t kDrawLinkColour = 0x007F00;
constexpr uint32_t kDrawSelectedColour = 0xFF0000;
constexpr uint32_t kDrawLinkTargetMark = 0x40000;  // main flag word
constexpr uint32_t kDrawShowOrigin = 0x1000;       // main flag word
constexpr uint32_t kDrawInstanceState = 0x1000000;  // state flag word: dotted lines
constexpr uint32_t kDrawExcludedState = 0x20000;    // state flag word: not drawn
constexpr uint32_t kDrawPollTicks = 20;
constexpr uint32_t kDrawRedrawBit = 0x100000;       // attribute flag word: to be drawn again

// 60 % and 80 % of the way toward the background, in 256ths.
constexpr int32_t kDrawMix60 = 154;
constexpr int32_t kDrawMix80 = 205;

bool DrawIsSun(const C3dObject* object)
{
    return object->TypeCode() == FourCC("sunl");
}

bool DrawIsCamera(const C3dObject* object)
{
    return object->FamilyCode() == FourCC("camr");
}

bool DrawIsSelected(const C3dObject* object)
{
    return (object->Flags() & C3dObject::kSelected) || object->IsSelectedInGroup();
}

// One axis with min above max is enough to make a box empty. A flat box, where min equals max, is
// not empty and is still drawn and measured.
bool DrawIsEmptyBox(const SBoundingBox& box)
{
    return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
}

}  // namespace

// Cuts the segment in place to the rectangle and returns false when nothing is left; the ends may
// already have been changed by then. The first pass cuts x, the second y, through references that
// swap the two roles. For (-10, 0) to (10, 10) in a square from 0 to 8, the x pass gives (0, 5) to
// (8, 9) and the y pass then moves the second end to (6, 8).
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double loX, double loY, double hiX, double hiY)
{
    // Moves end (a, b) of the segment to a = bound, interpolating b toward (a2, b2).
    auto cut = [](double& a, double& b, double a2, double b2, double bound) {
        // b has to be moved before a, because the fraction is taken from the old a. The divisor is
        // not 0: a lies outside the bound, and the test that rejects segments wholly beyond one
        // side has already shown that a2 does not.
        b += (b2 - b) * ((bound - a) / (a2 - a));
        a = bound;
    };
    for (int pass = 0; pass < 2; ++pass) {
        double& a1 = pass ? y1 : x1;
        double& b1 = pass ? x1 : y1;
        double& a2 = pass ? y2 : x2;
        double& b2 = pass ? x2 : y2;
        const double lo = pass ? loY : loX, hi = pass ? hiY : hiX;
        if ((a1 < lo && a2 < lo) || (a1 > hi && a2 > hi))
            return false;
        if (a1 < lo)
            cut(a1, b1, a2, b2, lo);
        else if (a2 < lo)
            cut(a2, b2, a1, b1, lo);
        if (a1 > hi)
            cut(a1, b1, a2, b2, hi);
        else if (a2 > hi)
            cut(a2, b2, a1, b1, hi);
    }
    // The y pass moves x as well, so x is tested once more after rounding. This also refuses a
    // rectangle whose low bound lies above its high one, as happens when an inset is taken from a
    // very small view.
    return x1 >= loX && x1 <= hiX && x2 >= loX && x2 <= hiX;
}

// Gives 16.16 fixed point: 1.5 becomes 98304. Values from 32768 up saturate instead of wrapping
// round to negative.
int32_t ToFixed16(double value)
{
    return TruncToInt32(value * 65536.0);
}

C3dDraw::C3dDraw(C3dDocument* doc) : document(doc)
{
    const C34Matrix identity;
    // The identity at the bottom means that a line drawn before an object's matrix is pushed is
    // taken as already being in world space.
    matrixStack.Push(&identity);
    SetDefaults();
}

C3dDraw::~C3dDraw()
{
    // These two images belong to this object. The document, the camera and the target navigator
    // are only referred to and are left alone here.
    delete workImage;
    delete backgroundPicture;
}

// Keeps a copy of the picture's pixels in an image owned here, made on the first call and resized
// later only when the size differs. An invalid or empty picture changes nothing, and
// noBackgroundPicture is cleared only once the copy has succeeded, so a failure on the way does
// not switch the background on.
void C3dDraw::SetBackgroundPicture(CImage* picture)
{
    if (!picture || !picture->IsValid())
        return;
    const CiRect area = picture->TotalArea();
    const uint32_t w = uint32_t(area.Width()), h = uint32_t(area.Height());
    if (w == 0 || h == 0)
        return;
    if (!backgroundPicture) {
        CSpoolSys* system = C3dBaseSysCreation::DefaultSystem();
        if (!system)
            return;
        try {
            CImParms parms;
            backgroundPicture = new CImage(CImCreation(system, w, h), parms);
        } catch (...) {
            // A failed creation leaves the pointer null, so that the next call tries again from
            // the start.
            backgroundPicture = nullptr;
            return;
        }
    }
    if (!backgroundPicture->IsValid())
        return;
    if ((backgroundPicture->UnitsPerRow() != w || backgroundPicture->TotalRows() != h) &&
        !backgroundPicture->Resize(w, h, 0, false, false))
        return;
    backgroundPicture->ResetActiveArea();
    if (backgroundPicture->CopyIVs(picture))
        noBackgroundPicture = 0;
}

void C3dDraw::SetDefaults()
{
    normalDetail = 16;
    selectedDetail = 32;
    interactiveDetail = 8;
    interactiveBudget = 200;
    highlightColour = 0xFFFFFF;
    objectColour = 0x555555;
    fadedColour = 0xB0B0B0;
    backgroundColour = 0xCACACA;
    linePattern = 0;
    floatLines = 1;
    groundClip = 1;
    groundShadows = 1;
    depthCue = 1;
    cameraProjection = 1;
    lineScale = 1.0f;
    depthCueStrength = 0.5f;
    flatten = 0;
}

// Not the same set as SetDefaults: ground shadows are turned off here and on there, and
// objectColour, linePattern and interactiveBudget keep their present values. A new setting has to
// be considered in both methods.
void C3dDraw::SetDisplayDefaults()
{
    depthCueStrength = 0.5f;
    backgroundColour = 0xCACACA;
    fadedColour = 0xB0B0B0;
    highlightColour = 0xFFFFFF;
    lineScale = 1.0f;
    interactiveDetail = 8;
    normalDetail = 16;
    selectedDetail = 32;
    detailLimit = 200;
    hideUndergroundShadows = 1;
    groundShadows = 0;
    floatLines = 1;
    groundClip = 1;
    depthCue = 1;
    cameraProjection = 1;
    pollMouse = 0;
    flatten = 0;
    showBelowGround = 0;
}

// Takes the navigator by pointer without owning it, so it must outlive the drawing. A null or
// invalid one leaves the previous target and size in place.
void C3dDraw::SetTargetImage(CImNavigator* navigator)
{
    if (!navigator || !navigator->IsValid())
        return;
    target_ = navigator;
    source_ = navigator;
    SetViewSize(navigator->TotalX(), navigator->TotalY());
    // The row length is counted in pixels of four bytes and can exceed the width when rows are
    // padded; pixel addresses are formed with it, not with the width.
    rowLength = int32_t(navigator->BytesPerRow() / 4);
}

void C3dDraw::SetViewSize(int32_t viewWidth, int32_t viewHeight)
{
    width = viewWidth;
    height = viewHeight;
    centreX = float(width) * 0.5f;
    centreY = float(height) * 0.5f;
}

// Projects a view-space point: scale by focal / z, then film units to pixels, then centre and
// offset. With focal 2, z 10, x 5, scaleX 0.5 and a width of 640, x becomes 5 x 0.2 x 320 + 320 =
// 640 before the offset. In perspective z must not be 0; ProjectLine cuts at the near depth
// beforehand for this reason.
void C3dDraw::ViewToPixel(const C3dVector& v, double& x, double& y) const
{
    double px = v.x, py = v.y;
    if (!IsOrthographic()) {
        // The factor is rounded to single precision on purpose of matching PlaceIndexedPoints_,
        // which rounds in the same place; changing only one of them would make the two ways of
        // drawing a line differ by a pixel here and there.
        const float f = float(double(focal) / v.z);
        px *= f;
        py *= f;
    }
    x = px * double(float(width) * scaleX) + centreX + offsetX;
    // Image rows count downward while view y points up, hence the subtraction.
    y = double(centreY) - py * double(float(height) * scaleY) + offsetY;
}

// The eye lies in the film plane, and the centre of projection sits one focal distance behind it
// along right x up. The corner returned is the upper left one, half a film width against right and
// half a height along up, which is where pixel (0, 0) begins.
void C3dDraw::ViewPlaneFrame(C3dVector& centreOfProjection, C3dVector& filmCorner) const
{
    const C3dVector& r = right;
    const C3dVector& u = up;
    const C3dVector n(r.y * u.z - r.z * u.y, r.z * u.x - r.x * u.z, r.x * u.y - r.y * u.x);
    const double f = focal;
    centreOfProjection = C3dVector(eye.x - f * n.x, eye.y - f * n.y, eye.z - f * n.z);
    const double hw = double(filmWidth) / 2.0, hh = double(filmHeight) / 2.0;
    filmCorner = C3dVector(eye.x - hw * r.x + hh * u.x, eye.y - hw * r.y + hh * u.y, eye.z - hw * r.z + hh * u.z);
}

void C3dDraw::PixelToRay(int32_t x, int32_t y, C3dVector& origin, C3dVector& direction) const
{
    C3dVector centre, corner;
    ViewPlaneFrame(centre, corner);
    // Film units per pixel, and the pixel's centre on the film, in single precision.
    const float sx = width ? filmWidth / float(width) : 0.0f;
    const float sy = height ? filmHeight / float(height) : 0.0f;
    // Half a pixel is added so that the ray passes through the pixel's middle. With a film width
    // of 36 over 720 pixels, sx is 0.05 and column 0 lies at 0.025 before the pan is taken off.
    const float u = float(x) * sx + sx / 2.0f - panX;
    const float v = float(y) * sy + sy / 2.0f - panY;
    const double du = u, dv = v;
    const C3dVector q(corner.x + du * right.x - dv * up.x, corner.y + du * right.y - dv * up.y,
                      corner.z + du * right.z - dv * up.z);
    // For parallel projection the origin is set one forward vector behind the film point, so the
    // rays of different pixels all run along forward. In perspective they share the centre of
    // projection instead, and the direction has varying length because it is not normalised.
    if ((projectionBits & kOrthographicBit) && cameraProjection)
        origin = q - forward;
    else
        origin = centre;
    direction = q - origin;
}

// There is no near-depth cut here: in perspective a point behind the eye still gets a position,
// mirrored through the centre, so its side has to be known separately. Results out of range
// saturate, and a NaN becomes 0.
void C3dDraw::ProjectPoint(const C3dVector& point, int32_t& x, int32_t& y) const
{
    C3dVector v;
    viewMatrix.TransformPoint(point, v);
    double px, py;
    ViewToPixel(v, px, py);
    x = TruncToInt32(px);
    y = TruncToInt32(py);
}

// True only if the eight corners all lie beyond the same side of the image. A box with some
// corners off to the left and the rest off to the right may well cross the picture and so gives
// false. Doubtful cases, the empty box among them, also answer false, which costs some drawing but
// loses no line.
bool C3dDraw::BoxOffImage(const SBoundingBox& box) const
{
    if (DrawIsEmptyBox(box))
        return false;
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < 8; ++i) {
        const C3dVector corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                               (i & 4) ? box.max.z : box.min.z);
        C3dVector v;
        viewMatrix.TransformPoint(corner, v);
        // A corner at or behind the eye projects nowhere useful: the box may cross the image.
        if (!IsOrthographic() && !(v.z > kNearDepth))
            return false;
        double x = 0.0, y = 0.0;
        ViewToPixel(v, x, y);
        // The one-pixel margin equals the one DrawLine2D clips to, so a box is not called off the
        // image while one of its lines could still touch the border.
        left = left && x < -1.0;
        right = right && x > double(width) + 1.0;
        above = above && y < -1.0;
        below = below && y > double(height) + 1.0;
    }
    return left || right || above || below;
}

// Measures the distance from the camera along its own z axis in world space, so it needs no
// SetupView. Without a camera nothing counts as in front.
bool C3dDraw::IsInFront(const C3dVector& point) const
{
    if (!camera)
        return false;
    const C34Matrix& m = camera->GetWorldMatrix();
    const C3dVector axis{m.m[2][0], m.m[2][1], m.m[2][2]};
    const C3dVector position{m.m[3][0], m.m[3][1], m.m[3][2]};
    return C3dVector::Dot(point - position, axis) > kFrontMargin;
}

void C3dDraw::DrawLine3D(const C3dVector& pa, const C3dVector& pb, bool worldSpace)
{
    C3dVector a = pa, b = pb;
    if (!worldSpace && matrixStack.Count()) {
        const C34Matrix& top = matrixStack.Top();
        top.TransformPoint(a, a);
        top.TransformPoint(b, b);
    }
    DrawWorldSegment_(a, b);
}

// Takes the ends by value because each step rewrites them. The order matters: ground clipping
// needs the true heights, which flattening destroys, and the depth colour is taken from the view
// depths before ProjectLine shortens the segment.
void C3dDraw::DrawWorldSegment_(C3dVector a, C3dVector b)
{
    if (groundClip && camera) {
        // Keep the part on the camera's side of the ground, with a small margin beyond it.
        const bool above = camera->GetWorldMatrix().m[3][1] >= 0.0;
        const double plane = above ? -kGroundMargin : kGroundMargin;
        const bool keepA = above ? a.y >= plane : a.y <= plane;
        const bool keepB = above ? b.y >= plane : b.y <= plane;
        if (!keepA && !keepB)
            return;
        if (!keepA)
            ClipToGround(a, b, plane);
        else if (!keepB)
            ClipToGround(b, a, plane);
    }
    // Flattening follows the clip, so a part cut away at the ground casts no shadow line either.
    if (flatten)
        a.y = b.y = 0.0;
    viewMatrix.TransformPoint(a, a);
    viewMatrix.TransformPoint(b, b);
    DepthCueColour_(a.z, b.z);
    ProjectLine(a, b);
}

// Turns the segment's middle depth into a step between the object's colour and the background.
// With near depth 10, far depth 110 and strength 0.5, the scale is 0.005; a middle depth of 60
// gives 50 x 0.005 x 1.65 = 0.4125 of kDepthSteps, and the far end reaches 0.825. With depth
// cueing off, currentColour stays as DrawObject set it.
void C3dDraw::DepthCueColour_(double za, double zb)
{
    if (!depthCue)
        return;
    double d = ((za + zb) * 0.5 - currentRange.nearDepth) * currentRange.scale * 1.65 * kDepthSteps;
    // Written as a negated test so that a NaN also lands on step 0 instead of reaching the integer
    // cast.
    if (!(d >= 0.0))
        d = 0.0;
    else if (d > kDepthSteps)
        d = kDepthSteps;
    // An object's segments fall on a few steps again and again: each step's blend is kept for
    // the pair of colours.
    const uint32_t near = flatten ? fadedColour : objectColour;
    const int32_t step = int32_t(d);
    // A change of either colour makes the kept blends stale. Only the made bits are cleared; the
    // colours themselves are overwritten when next needed.
    if (!depthBlend_.paired || near != depthBlend_.nearColour || backgroundColour != depthBlend_.farColour) {
        depthBlend_.paired = true;
        depthBlend_.nearColour = near;
        depthBlend_.farColour = backgroundColour;
        std::fill(std::begin(depthBlend_.made), std::end(depthBlend_.made), 0u);
    }
    // One bit per step tells whether its colour is filled in: step 37 is bit 5 of word 1. The step
    // can equal kDepthSteps, so both arrays must cover that index too.
    uint32_t& made = depthBlend_.made[step >> 5];
    const uint32_t bit = 1u << (step & 31);
    if (!(made & bit)) {
        depthBlend_.colour[step] = BlendDepth(near, backgroundColour, step);
        made |= bit;
    }
    currentColour = depthBlend_.colour[step];
}

// The buffer only grows and is reused between calls, so a pointer from an earlier call may be
// stale after a larger request. For n above 0, a null answer means that memory ran out.
C3dDraw::SIndexedPoint* C3dDraw::IndexedPoints_(uint32_t n)
{
    try {
        if (indexedPoints_.size() < n)
            indexedPoints_.resize(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return indexedPoints_.data();
}

// A point counts as placed when its stamp equals the current one, so raising the number
// invalidates the whole buffer without touching it. After a wrap the count restarts at 1, keeping
// 0 free to mean not placed.
uint32_t C3dDraw::NextIndexedStamp_()
{
    if (++indexedStamp_ == 0) {
        // After 2^32 calls the stamps begin again: none kept may match.
        for (SIndexedPoint& point : indexedPoints_)
            point.stamp = 0;
        indexedStamp_ = 1;
    }
    return indexedStamp_;
}

// BeginIndexedSegments_ must have run first. The world field holds object coordinates on entry and
// is overwritten with world ones, so placing a point twice without refilling it would apply the
// matrix twice.
void C3dDraw::PlaceIndexedPoints_(SIndexedPoint* points, uint32_t n, uint32_t stamp) const
{
    // The same steps, in the same order and precision, as DrawLine3D takes for each end of a
    // segment, with what every point shares taken out (BeginIndexedSegments_) and held here,
    // where no point's store can change it.
    const C34Matrix* top = indexed_.top;
    const bool flat = indexed_.flat, perspective = indexed_.perspective;
    const C34Matrix& view = viewMatrix;
    const double focalDistance = indexed_.focal, sx = indexed_.sx, sy = indexed_.sy;
    const double cx = indexed_.cx, ox = indexed_.ox, cy = indexed_.cy, oy = indexed_.oy;
    const double maxX = indexed_.maxX, maxY = indexed_.maxY;
    for (uint32_t i = 0; i < n; ++i) {
        SIndexedPoint& point = points[i];
        point.stamp = stamp;
        if (top)
            top->TransformPoint(point.world, point.world);
        // Flattening is done on the view copy only; world keeps its height because
        // DrawIndexedSegment_ tests it against the ground plane.
        point.view = point.world;
        if (flat)
            point.view.y = 0.0;
        view.TransformPoint(point.view, point.view);
        // False for orthographic views as well as for points nearer than the near depth. Such
        // segments go through ProjectLine, which handles both cases, and x and y of the point are
        // not set.
        point.projected = perspective && point.view.z >= kNearDepth;
        point.inside = false;
        if (point.projected) {
            const float f = float(focalDistance / point.view.z);
            const double px = point.view.x * f, py = point.view.y * f;
            point.x = px * sx + cx + ox;
            point.y = cy - py * sy + oy;
            point.inside = point.x >= -1.0 && point.x <= maxX && point.y >= -1.0 && point.y <= maxY;
        }
    }
}

// Takes a snapshot of what the points and segments of one object share. Call it after the object's
// matrix has been pushed and before placing points: later changes to the stack, flatten, the view
// or the target are not picked up, and top points into the stack, so that entry must stay until
// the points are placed.
void C3dDraw::BeginIndexedSegments_()
{
    indexed_.top = matrixStack.Count() ? &matrixStack.Top() : nullptr;
    indexed_.flat = flatten != 0;
    indexed_.perspective = !IsOrthographic();
    indexed_.focal = double(focal);
    indexed_.sx = double(float(width) * scaleX);
    indexed_.sy = double(float(height) * scaleY);
    indexed_.cx = centreX;
    indexed_.ox = offsetX;
    indexed_.cy = centreY;
    indexed_.oy = offsetY;
    indexed_.maxX = double(width) + 1.0;
    indexed_.maxY = double(height) + 1.0;
    indexed_.groundClip = groundClip && camera;
    if (indexed_.groundClip) {
        indexed_.above = camera->GetWorldMatrix().m[3][1] >= 0.0;
        indexed_.plane = indexed_.above ? -kGroundMargin : kGroundMargin;
    }
    // A null pointer here is a valid state: segments then go by way of DrawLine2D, which does its
    // own checks on the target.
    indexed_.pixels = nullptr;
    if (target_ && width > 0 && height > 0 && target_->IsValid()) {
        indexed_.pixels = reinterpret_cast<CImVector*>(target_->B_());
        indexed_.w = std::min({width, rowLength, target_->TotalX()});
        indexed_.h = std::min(height, target_->TotalY());
    }
}

// Draws between two placed points by the shortest way that still gives the pixels of DrawLine3D.
// Segments crossing the ground restart from world space, those not yet projected go to
// ProjectLine, those fully inside are stepped right here, and the rest are clipped by DrawLine2D.
// A change to the stepping in StepLine has to be made here too.
void C3dDraw::DrawIndexedSegment_(const SIndexedPoint& a, const SIndexedPoint& b)
{
    if (indexed_.groundClip) {
        const double plane = indexed_.plane;
        const bool keepA = indexed_.above ? a.world.y >= plane : a.world.y <= plane;
        const bool keepB = indexed_.above ? b.world.y >= plane : b.world.y <= plane;
        if (!keepA && !keepB)
            return;
        // A segment that crosses the ground is cut in the world first.
        if (!keepA || !keepB) {
            DrawWorldSegment_(a.world, b.world);
            return;
        }
    }
    DepthCueColour_(a.view.z, b.view.z);
    if (!a.projected || !b.projected) {
        ProjectLine(a.view, b.view);
        return;
    }
    // Both ends on the target (with its pixel of margin): nothing to check or cut, as
    // DrawLine2D would find; stepped as StepLine steps.
    if (a.inside && b.inside && indexed_.pixels) {
        double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
        const double dx = x2 - x1, dy = y2 - y1;
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        if (xMajor ? dx == 0.0 : dy == 0.0)
            return;
        if (xMajor ? x2 < x1 : y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int32_t major = TruncToInt32((xMajor ? x1 : y1) * 65536.0);
        const int32_t minor = TruncToInt32((xMajor ? y1 : x1) * 65536.0);
        const int32_t majorEnd = TruncToInt32((xMajor ? x2 : y2) * 65536.0);
        const int32_t slope = TruncToInt32((xMajor ? dy / dx : dx / dy) * 65536.0);
        const int32_t majorSize = xMajor ? indexed_.w : indexed_.h, minorSize = xMajor ? indexed_.h : indexed_.w;
        // The shift rounds down, so an end in the margin at -1 gives -1 and is raised to 0; the
        // last pixel is limited in the same way.
        const int32_t first = std::max(major >> 16, 0), last = std::min(majorEnd >> 16, majorSize - 1);
        const CImVector colour(currentColour | 0xFF000000u);
        CImVector* const pixels = indexed_.pixels;
        // Moves the minor value back from the real start to the whole pixel before it. Starting at
        // 2.5 with minor 1.0 and slope 0.5, first is 2 and the value becomes 1.0 - 0.25 = 0.75,
        // which is row 0; the next step gives 1.25, row 1.
        int64_t fixedMinor = int64_t(minor) + ((int64_t(slope) * (int64_t(first) * 65536 - major)) >> 16);
        // The major step and the minor one in pixels of the row.
        const int64_t majorStride = xMajor ? 1 : rowLength, minorStride = xMajor ? rowLength : 1;
        for (int32_t i = first; i <= last; ++i, fixedMinor += slope) {
            const int64_t j = fixedMinor >> 16;
            // As an unsigned number a negative j becomes huge, so one comparison covers both ends
            // of the range.
            if (uint64_t(j) < uint64_t(minorSize))
                pixels[j * minorStride + int64_t(i) * majorStride] = colour;
        }
        return;
    }
    DrawLine2D(a.x, a.y, b.x, b.y);
}

void C3dDraw::ProjectLine(const C3dVector& va, const C3dVector& vb)
{
    C3dVector a = va, b = vb;
    if (!IsOrthographic()) {
        // Nothing behind the eye is projected: cut the segment at the near depth.
        const bool keepA = a.z >= kNearDepth, keepB = b.z >= kNearDepth;
        if (!keepA && !keepB)
            return;
        if (!keepA || !keepB) {
            C3dVector& out = keepA ? b : a;
            const C3dVector& in = keepA ? a : b;
            // Exactly one end is nearer than the near depth at this point, so the two depths
            // differ and the divisor is not 0.
            const double t = (kNearDepth - out.z) / (in.z - out.z);
            out.x += (in.x - out.x) * t;
            out.y += (in.y - out.y) * t;
            out.z = kNearDepth;
        }
    }
    double x1, y1, x2, y2;
    ViewToPixel(a, x1, y1);
    ViewToPixel(b, x2, y2);
    DrawLine2D(x1, y1, x2, y2);
}

void C3dDraw::DrawLine2D(double x1, double y1, double x2, double y2)
{
    // Infinite or NaN ends cannot be interpolated by ClipSegment, so such a line is dropped whole.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    if (!target_ || width <= 0 || height <= 0)
        return;
    // The direction is taken before clipping, so a line keeps its slope however little of it
    // remains on the image. A line without length in its major direction is a single point and
    // draws nothing.
    const double dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    if (xMajor ? dx == 0.0 : dy == 0.0)
        return;
    // Cut to the target (with a pixel of margin) so that the fixed-point values stay small.
    if (!ClipSegment(x1, y1, x2, y2, -1.0, -1.0, double(width) + 1.0, double(height) + 1.0))
        return;
    StepSegment_(x1, y1, x2, y2, dx, dy, xMajor);
}

// Steps along the axis with the larger extent, which keeps the slope between -1 and 1 and leaves
// no gaps between pixels. Swapping the ends to run upward leaves the slope alone, since dx and dy
// would both change sign. For a steep line x and y trade places in the call.
void C3dDraw::StepSegment_(double x1, double y1, double x2, double y2, double dx, double dy, bool xMajor)
{
    if (xMajor) {
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        StepLine(TruncToInt32(x1 * 65536.0), TruncToInt32(y1 * 65536.0), TruncToInt32(x2 * 65536.0),
                 TruncToInt32(dy / dx * 65536.0), true);
    } else {
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        StepLine(TruncToInt32(y1 * 65536.0), TruncToInt32(x1 * 65536.0), TruncToInt32(y2 * 65536.0),
                 TruncToInt32(dx / dy * 65536.0), false);
    }
}

void C3dDraw::StepLine(int32_t major, int32_t minor, int32_t majorEnd, int32_t slope, bool xMajor)
{
    if (!target_->IsValid())
        return;
    // The view, the row and the navigator can each have a different width, and the smallest one
    // bounds the writes.
    const int32_t w = std::min({width, rowLength, target_->TotalX()});
    const int32_t h = std::min(height, target_->TotalY());
    const int32_t majorSize = xMajor ? w : h, minorSize = xMajor ? h : w;
    auto* pixels = reinterpret_cast<CImVector*>(target_->B_());
    const CImVector colour(currentColour | 0xFF000000u);
    const int32_t first = std::max(major >> 16, 0), last = std::min(majorEnd >> 16, majorSize - 1);
    // The minor coordinate where the line crosses each whole major coordinate, so that ends
    // on whole pixels are met exactly.
    int64_t fixedMinor = int64_t(minor) + ((int64_t(slope) * (int64_t(first) * 65536 - major)) >> 16);
    for (int32_t i = first; i <= last; ++i, fixedMinor += slope) {
        const int64_t j = fixedMinor >> 16;
        // The major range was limited beforehand, but the minor value can still leave the image
        // within the clip margin or by rounding, so it is tested at each pixel.
        if (j < 0 || j >= minorSize)
            continue;
        pixels[xMajor ? j * rowLength + i : int64_t(i) * rowLength + j] = colour;
    }
}

// The corners are in the space of the matrix on top of the stack, so an object's local box is
// turned along with the object. Corner 5, binary 101, has the largest x, the smallest y and the
// largest z.
void C3dDraw::DrawBox(const SBoundingBox& box)
{
    C3dVector c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = C3dVector{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                         (i & 4) ? box.max.z : box.min.z};
    // Corner i has x from bit 0, y from bit 1, z from bit 2. The face z = min around, the face
    // z = max around, then the four edges between them; a dotted line pattern runs on along
    // each face in this order.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                          {7, 6}, {6, 4}, {2, 6}, {0, 4}, {7, 3}, {5, 1}};
    for (const auto& e : kEdges)
        DrawLine3D(c[e[0]], c[e[1]]);
}

// The rectangle's right and bottom edges are included, so left 2 and right 5 fill four pixels.
// What lies outside the image is cut off, and a rectangle entirely outside writes nothing.
void C3dDraw::FillRect(const CiRect& rect, uint32_t colour)
{
    if (!target_ || !target_->IsValid())
        return;
    const int32_t w = std::min({width, rowLength, target_->TotalX()});
    const int32_t h = std::min(height, target_->TotalY());
    const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, w - 1);
    const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, h - 1);
    if (left > right || top > bottom)
        return;
    auto* pixels = reinterpret_cast<CImVector*>(target_->B_());
    const CImVector c(colour | 0xFF000000u);
    // The first row a pixel at a time, the others copies of it.
    static_assert(std::is_trivially_copyable_v<CImVector>);
    CImVector* first = pixels + int64_t(top) * rowLength + left;
    const auto count = size_t(right - left + 1);
    std::fill_n(first, count, c);
    for (int32_t y = top + 1; y <= bottom; ++y)
        std::memcpy(static_cast<void*>(pixels + int64_t(y) * rowLength + left), first, count * sizeof(CImVector));
}

// Computes only the z that viewMatrix.TransformPoint would give, without the projection.
double C3dDraw::ViewDepth(const C3dVector& p) const
{
    const C34Matrix& m = viewMatrix;
    return p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
}

// Copies the camera into the members used for projecting. The drawing methods here do not call it,
// so it has to run again whenever the camera, the view size or cameraProjection has changed. If
// the camera is missing or of another type, it returns an error and the previous view stays.
int32_t C3dDraw::SetupView()
{
    auto* cam = dynamic_cast<C3dCamera*>(camera);
    if (!cam)
        return kErrInvalidParameter;
    // Unless the view keeps the camera's projection, the lens is computed at film scale 1; the
    // camera's own is held aside meanwhile.
    if (!cameraProjection) {
        cam->savedFilmScale = cam->filmScale;
        cam->filmScale = 1.0;
    }
    C3dCamera::SViewParameters v;
    cam->GetViewParameters(v, width, height);
    if (!cameraProjection)
        cam->filmScale = cam->savedFilmScale;

    focal = float(v.focalDistance);
    viewToWorld = cam->GetWorldMatrix();
    // The inverse leads from world to view space. If the camera's matrix cannot be inverted, a
    // default matrix takes its place.
    if (!viewToWorld.GetInverse(viewMatrix))
        viewMatrix = C34Matrix();
    right = v.right;
    up = v.up;
    forward = v.forward;
    eye = v.eye;
    filmWidth = v.filmWidth;
    filmHeight = v.filmHeight;
    panX = v.panX;
    panY = v.panY;
    projectionBits = cam->AttributeFlags() & kDrawProjectionBits;
    orthographic = (projectionBits & kOrthographicBit) ? 1 : 0;
    aspect = float((height ? double(width) / double(height) : 1.0) * cam->aspectFactor);
    // Multiplied by the pixel width this gives pixels per film unit, the factor used in
    // ViewToPixel. A film size of 0 falls back to 1 to avoid dividing by it.
    scaleX = filmWidth != 0.0f ? 1.0f / filmWidth : 1.0f;
    scaleY = filmHeight != 0.0f ? 1.0f / filmHeight : 1.0f;
    offsetX = float(double(width) * cam->panX);
    offsetY = float(double(height) * cam->panY);
    return kNoErr;
}

C3dObjectSpoolTable* C3dDraw::DrawnList() const
{
    if (objectList)
        return objectList;
    return document ? &document->ObjectTable() : nullptr;
}

void C3dDraw::DrawHorizonLine()
{
    if (!camera)
        return;
    const C34Matrix& m = camera->GetWorldMatrix();
    const double xy = m.m[0][1], yy = m.m[1][1], zy = m.m[2][1];
    // The up axis has no vertical part when the camera looks straight up or down or is rolled by a
    // quarter turn, so no height can be solved for.
    if (std::fabs(yy) < 1e-10)
        return;
    // The focal distance in pixels: half the width over zoom x and the tangent of half the
    // effective angle, as the projection itself uses.
    const double f = double(focal) * double(float(width) * scaleX);
    const double hw = double(width / 2), hh = double(height / 2);
    double x0 = 0.0, x1 = double(width);
    double y0 = double(int32_t((f * zy - hw * xy) / yy + hh + offsetY));
    double y1 = double(int32_t((f * zy + hw * xy) / yy + hh + offsetY));
    currentColour = kDrawHorizonColour;
    if (ClipSegment(x0, y0, x1, y1, 1.0, 1.0, double(width - 2), double(height - 2)))
        DrawLine2D(x0, y0, x1, y1);
}

int32_t C3dDraw::DrawObjectList(C3dObjectSpoolTable& list)
{
    for (uint32_t i = 0; i < list.Used(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(*list[i]))
            if (const int32_t answer = DrawObject(object))
                return answer;
    return kNoErr;
}

void C3dDraw::FillBackground()
{
    // FillRect includes the far edges, hence the subtraction of 1; the vertical extent comes
    // before the horizontal one.
    FillRect(CiRect(0, 0, height - 1, width - 1), backgroundColour);
}

// Copies the kept background into the picture, over the narrower of the two widths. If the picture
// is taller, the rows repeat: with 100 kept rows, row 100 is taken from row 0 and row 200 from row
// 100, which has been written by then.
void C3dDraw::CopyBackground(CImage* picture)
{
    CImage* saved = backgroundPicture;
    if (!picture || !saved || picture == saved || !picture->IsValid() || !saved->IsValid())
        return;
    const CiRect toArea = picture->TotalArea(), fromArea = saved->TotalArea();
    CImNavigator to(picture, &toArea, true, false);
    CImNavigator from(saved, &fromArea, false, false);
    if (!to.IsValid() || !from.IsValid())
        return;
    const int32_t rows = int32_t(picture->TotalRows());
    const int32_t copied = std::min(rows, int32_t(saved->TotalRows()));
    const size_t bytes = std::min(picture->UnitsPerRow(), saved->UnitsPerRow()) * sizeof(CImVector);
    if (copied <= 0 || bytes == 0)
        return;
    for (int32_t y = 0; y < copied; ++y)
        std::memcpy(to.AtAbs(0, y), from.AtAbs(0, y), bytes);
    for (int32_t y = copied; y < rows; ++y)
        std::memcpy(to.AtAbs(0, y), to.AtAbs(0, y - copied), bytes);
}

// Collects the bounds from which DrawScene_ derives the two depth ranges, for the whole list and
// for the selected objects. Suns are left out so that they do not stretch the range.
int32_t C3dDraw::MeasureViewBounds(C3dObjectSpoolTable& list, SBoundingBox& all, SBoundingBox& selected)
{
    all = C3dObject::ResetBox();
    selected = C3dObject::ResetBox();
    for (uint32_t i = 0; i < list.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*list[i]);
        if (!object || DrawIsSun(object))
            continue;
        SBoundingBox box = object->WorldBounds();
        const bool pickable = !(object->Flags() & kDrawSetAside);
        const uint32_t state = object->Flags();
        // A trajectory on display can reach far beyond its object, so its key positions, given in
        // the parent's space, widen the box. Without them the far parts would fall outside the
        // depth range.
        if (pickable && ((state & kDrawTrajectoryShown) || ((state & kDrawTrajectoryWhenSelected) && (state & C3dObject::kSelected))))
            if (w3dLocationTimeline* t = DrawnPositionTimeline(*object))
                for (uint32_t k = 0; k < t->KeyCount(); ++k) {
                    C3dVector p;
                    object->ParentToWorld(p, t->KeyAt(int32_t(k))->value.position);
                    ExtendBoundsByBox(SBoundingBox{p, p}, box);
                }
        ExtendBoundsByBox(box, all);
        if (pickable && DrawIsSelected(object))
            ExtendBoundsByBox(box, selected);
    }
    return kNoErr;
}

namespace {

// The depth range of a box's eight corners in the view.
SDepthRange DrawDepthRangeOf(const C3dDraw& draw, const SBoundingBox& box, float strength)
{
    // Depth is linear over the box, so its extremes are found at the corners. An empty box keeps
    // the range's default values.
    SDepthRange r;
    if (DrawIsEmptyBox(box))
        return r;
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < 8; ++i) {
        const C3dVector c((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                          (i & 4) ? box.max.z : box.min.z);
        const double d = draw.ViewDepth(c);
        lo = i ? std::min(lo, d) : d;
        hi = i ? std::max(hi, d) : d;
    }
    r.nearDepth = float(lo);
    r.farDepth = float(hi);
    // A scene without depth extent still gets a range of 1.
    r.scale = strength / float(std::max(hi - lo, 1.0));
    return r;
}

}  // namespace

void C3dDraw::DrawScene(bool interactiveDrawing)
{
    (void)DrawScene_(interactiveDrawing, 0, UINT32_MAX, nullptr, nullptr, false);
}

void C3dDraw::DrawScene(bool interactiveDrawing, std::vector<uint8_t>& linePixels, uint32_t end)
{
    (void)DrawScene_(interactiveDrawing, 0, end, nullptr, &linePixels, true);
}

// Draws only the objects from first to end on top of a picture kept from an earlier drawing. A
// false answer comes before anything is drawn and means that the kept picture does not fit; a full
// drawing is then needed.
bool C3dDraw::DrawAddedObjects(bool interactiveDrawing, uint32_t first, const SKeptScene& kept,
                               std::vector<uint8_t>& linePixels, uint32_t end, bool markLines)
{
    return DrawScene_(interactiveDrawing, first, end, &kept, &linePixels, markLines);
}

namespace {
bool DrawSameRange(const SDepthRange& a, const SDepthRange& b)
{
    // Compared exactly, because even a small change could move a segment to another blend step and
    // make old and new objects disagree.
    return a.nearDepth == b.nearDepth && a.farDepth == b.farDepth && a.scale == b.scale;
}

uint32_t* DrawRowWords(CImVector* row)
{
    static_assert(sizeof(CImVector) == sizeof(uint32_t), "a pixel is one 32-bit word");
    return reinterpret_cast<uint32_t*>(row);
}

// The view's rows as one run of pixels, when they follow one another in memory (nullptr if not).
uint32_t* DrawViewWords(CImNavigator& view)
{
    const int32_t h = view.TotalY();
    if (h <= 0)
        return nullptr;
    CImVector* first = view.AtAbs(0, 0);
    return view.AtAbs(0, h - 1) == first + size_t(h - 1) * size_t(view.TotalX()) ? DrawRowWords(first) : nullptr;
}

} // namespace

// A false answer makes DrawScene_ empty linePixels. With ground shadows on, a later
// DrawAddedObjects then finds a size that does not match the image and refuses.
bool C3dDraw::MarkBeforeLines_()
{
    // Every pixel is opaque here (the background, the horizon and the shadows are written so);
    // the lines that follow write theirs opaque again. A row is cleared when all of it is opaque; a
    // pixel that is not gives the rows cleared so far their bit back (they were opaque).
    if (!target_ || !target_->IsValid())
        return false;
    const size_t w = size_t(target_->TotalX());
    if (uint32_t* all = DrawViewWords(*target_))
        return DrawRowClearIfOpaque(all, w * size_t(target_->TotalY()));
    for (int32_t y = 0; y < target_->TotalY(); ++y) {
        if (!DrawRowClearIfOpaque(DrawRowWords(target_->AtAbs(0, y)), w)) {
            for (int32_t back = 0; back < y; ++back)
                DrawRowLineBit(DrawRowWords(target_->AtAbs(0, back)), w, true);
            return false;
        }
    }
    return true;
}

// The buffer has one entry per pixel with rows of TotalX, without padding. With keep, new marks
// join those of earlier objects, so the buffer must already have its full size, which DrawScene_
// has checked by then.
void C3dDraw::MarkAfterLines_(std::vector<uint8_t>& linePixels, bool keep)
{
    const size_t w = size_t(target_->TotalX());
    if (!keep)
        linePixels.resize(w * size_t(target_->TotalY()));
    if (uint32_t* all = DrawViewWords(*target_)) {
        DrawRowTakeLines(all, linePixels.data(), linePixels.size(), !keep);
        return;
    }
    for (int32_t y = 0; y < target_->TotalY(); ++y)
        DrawRowTakeLines(DrawRowWords(target_->AtAbs(0, y)), &linePixels[size_t(y) * w], w, !keep);
}

// Runs both the full drawing and the added one; kept is non-null only for the latter. Everything
// that can refuse is decided first, then come the shadow pass, the line pass, the link line and
// the selection bounds. With no list or an empty one, a full drawing counts as done and an added
// one as refused.
bool C3dDraw::DrawScene_(bool interactiveDrawing, uint32_t first, uint32_t end, const SKeptScene* kept,
                         std::vector<uint8_t>* linePixels, bool markLines)
{
    C3dObjectSpoolTable* list = DrawnList();
    if (!list)
        return !kept;
    CHolder holder(list);
    if (!holder.IsHeld() || list->Used() == 0)
        return !kept;
    const size_t pixelCount = target_ && target_->IsValid() ? size_t(target_->TotalX()) * size_t(target_->TotalY()) : 0;
    // Link marking recolours objects drawn earlier, so a kept picture cannot be extended then. The
    // marks are needed only with ground shadows, where earlier lines must be restored.
    if (kept && (linkMarking || first >= list->Used() || !kept->pixels || !linePixels || !pixelCount ||
                 (groundShadows && linePixels->size() != pixelCount)))
        return false;
    const uint32_t drawnEnd = std::min(end, list->Used());

    SBoundingBox all, selected;
    MeasureViewBounds(*list, all, selected);
    const SDepthRange range = depthCue ? DrawDepthRangeOf(*this, all, depthCueStrength) : sceneRange;
    const SDepthRange selectedRange = depthCue ? DrawDepthRangeOf(*this, selected, depthCueStrength) : selectionRange;
    // The objects drawn before keep their colours only under the same depth ranges.
    if (kept && depthCue &&
        (!DrawSameRange(range, kept->range) || (kept->selected && !DrawSameRange(selectedRange, kept->selectionRange))))
        return false;

    buttonSeen = 0;
    const uint32_t started = Milliseconds_();
    // The latch on simple boxes lasts for one run of interactive drawings. Entering a new run
    // clears it, along with the time of the last drawing, so the first frame starts at normal
    // interactive detail.
    if (!lastInteractive && interactiveDrawing) {
        boxesLatched = 0;
        lastDrawTime = 0;
    }
    lastInteractive = interactiveDrawing ? 1 : 0;
    pollTicks = CTimer::Ticks();
    interactive = interactiveDrawing ? 1 : 0;

    // For added objects the horizon is already in the picture, and drawing it again would cover
    // earlier lines.
    if (groundClip && !IsOrthographic() && !kept)
        DrawHorizonLine();

    if (depthCue) {
        sceneRange = range;
        selectionRange = selectedRange;
        currentRange = sceneRange;
    } else {
        currentColour = fadedColour;
    }

    selectionBox = C3dObject::ResetBox();
    // The count continues from the kept picture, because the choice between frame and world
    // alignment below depends on the number in the whole scene.
    drawnSelectedCount = kept ? kept->selectedDrawn : 0;
    const uint32_t savedObjectColour = objectColour;
    const uint32_t savedFadedColour = fadedColour;

    // With ground shadows, the pixels the objects' own lines write are marked: the shadows of
    // objects added later lie under them.
    bool marking = false;
    // The flattened pass runs over the objects before the full one, so one object's shadow does
    // not cover another's lines.
    for (int pass = groundShadows ? 0 : 1; pass < 2; ++pass) {
        flatten = pass == 0 ? 1 : 0;
        if (pass == 1 && linePixels && groundShadows) {
            if (kept) {
                // The added objects' shadows went over the earlier objects' lines: those come back.
                const size_t w = size_t(target_->TotalX());
                for (int32_t y = 0; y < target_->TotalY(); ++y)
                    DrawRowPutBack(DrawRowWords(target_->AtAbs(0, y)), &(*linePixels)[size_t(y) * w],
                                   reinterpret_cast<const uint32_t*>(kept->pixels + size_t(y) * w), w);
            }
            marking = markLines && MarkBeforeLines_();
        }
        for (uint32_t i = first; i < drawnEnd; ++i) {
            auto* object = dynamic_cast<C3dObject*>(*(*list)[i]);
            if (object && DrawObject(object) != kNoErr)
                break;
        }
    }
    flatten = 0;
    if (linePixels && markLines) {
        if (marking)
            MarkAfterLines_(*linePixels, kept != nullptr);
        else
            linePixels->clear();
    }

    if (linkMarking) {
        // Drawn last, on top of the objects, and directly in pixels without depth colouring.
        currentColour = linkTargetFound ? kDrawLinkColour : savedObjectColour;
        DrawLine2D(double(linkStartX), double(linkStartY), double(linkEndX), double(linkEndY));
    }

    // The next interactive drawing compares this time with interactiveBudget to decide whether to
    // fall back to boxes.
    lastDrawTime = Milliseconds_() - started;
    // DrawObject sets interactive when it sees a button press during a still drawing. The bounds
    // are then skipped as well, and selectionBox stays at the reset value from above.
    if (!interactive) {
        selectionValid = 0;
        if (drawnSelectedCount) {
            // Frame-aligned bounds only make sense for a single object.
            CMatrixStack stack;
            CSelectedBoundsTraversal traversal(stack);
            traversal.mode = selectionMode == CSelectedBoundsTraversal::kFrameAligned && drawnSelectedCount != 1
                                 ? int32_t(CSelectedBoundsTraversal::kWorldAligned)
                                 : selectionMode;
            traversal.reference = camera;
            if (traversal.WalkTable(*list) == kNoErr && traversal.hasBounds) {
                selectionBox = traversal.box;
                selectionMatrix = traversal.toWorld;
                selectionCount = uint32_t(traversal.count);
                selectionValid = 1;
            }
        }
    }
    if (document)
        document->SelectionBounds() = selectionBox;
    pollMouse = 0;
    // DrawObject overwrites both colours for each object it draws, so the view's own values are
    // put back.
    objectColour = savedObjectColour;
    fadedColour = savedFadedColour;
    return true;
}

uint32_t C3dDraw::Milliseconds_() const
{
    // A clock set by the owner takes the place of the system timer for the drawing times.
    return clock ? clock() : CTimer::MilliSeconds();
}

// Runs once per pass for each object. It sets objectColour, fadedColour, currentRange and
// linePattern for the lines that follow; the range and the pattern are restored before returning,
// the colours only by DrawScene_.
int32_t C3dDraw::DrawObject(C3dObject* object)
{
    const bool sun = DrawIsSun(object);
    if (!sun && !object->IsVisible())
        return kNoErr;
    const bool isCamera = DrawIsCamera(object);
    const uint32_t flags = object->Flags();

    if (object->IsTrajectoryShown()) {
        C3dObject* parent = object->Parent();
        // Trajectory positions are in the parent's space, so the parent's matrix is used here and
        // not the object's own.
        if (PushMatrix(parent ? parent->GetWorldMatrix() : C34Matrix())) {
            object->DrawTrajectory2D(*this, true);
            PopMatrix();
        }
    }

    const bool selected = DrawIsSelected(object);
    int32_t detail = normalDetail;
    if (!selected) {
        if (linkMarking && (flags & kDrawLinkTargetMark)) {
            objectColour = kDrawLinkColour;
        } else {
            objectColour = object->FamilyEntry() & 0xFFFFFF;
            if (object->IsLocked(false))
                objectColour = MixColour(objectColour, backgroundColour, kDrawMix60);
            fadedColour = MixColour(objectColour, backgroundColour, kDrawMix80);
        }
    } else {
        objectColour = kDrawSelectedColour;
        // A group that is only selected as part of a selected group is drawn paler.
        if (!(flags & C3dObject::kSelected) && object->TypeCode() == FourCC("grou"))
            objectColour = MixColour(objectColour, backgroundColour, kDrawMix60);
        fadedColour = MixColour(objectColour, backgroundColour, kDrawMix80);
        detail = isCamera ? normalDetail : selectedDetail;
        // Counted only in the full pass; with shadows on, each selected object would otherwise
        // count twice.
        if (!flatten)
            ++drawnSelectedCount;
        // Selected objects are shaded over their own, usually narrower, range; each way out below
        // returns to the scene's range.
        if (depthCue)
            currentRange = selectionRange;
    }
    if (!depthCue)
        currentColour = flatten ? fadedColour : objectColour;

    if ((flags & kDrawShowOrigin) && PushMatrix(object->GetWorldMatrix())) {
        object->DrawOrigin(*this);
        PopMatrix();
    }

    // An object whose lines all fall beside the image draws nothing there: it is passed by.
    // Cameras, lights and origins draw beyond their boxes, and a selected object's box is kept.
    if (!sun && !isCamera && !selected && !(flags & kDrawShowOrigin) && object->FamilyCode() != FourCC("lght")) {
        SBoundingBox box = object->WorldBounds();
        // The shadow lies at y = 0 and may be visible when the object is not, so the flattened box
        // is the one to test.
        if (flatten)
            box.min.y = box.max.y = 0.0;
        if (BoxOffImage(box)) {
            C3dObject::SetAttributeFlag(kDrawRedrawBit, object, false);
            currentRange = sceneRange;
            return kNoErr;
        }
    }

    // Lines are drawn through the object's world matrix; without room for it, nothing is.
    if (!PushMatrix(object->GetWorldMatrix())) {
        currentRange = sceneRange;
        return kNoErr;
    }
    if (interactive) {
        detail = buttonSeen ? 2 : interactiveDetail;
        // Suppose the last frame took 350 ms against a budget of 200: this one draws boxes and
        // sets the latch. The next frame is then quick, but the latch holds it at latchedDetail,
        // so the display does not flicker between full lines and boxes.
        if (boxesLatched)
            detail = latchedDetail;
        if (int64_t(lastDrawTime) > int64_t(interactiveBudget)) {
            detail = 0;
            boxesLatched = 1;
        }
    } else if (pollMouse && CTimer::Ticks() - pollTicks >= kDrawPollTicks) {
        // The event queue is looked at only after kDrawPollTicks ticks have passed, not for each
        // object. Once a press is seen, the remaining objects take the interactive branch above
        // with detail 2, unless the latch or the budget lowers it.
        pollTicks = CTimer::Ticks();
        if (HostEventsWaiting(EHostEvents::kButtonPresses)) {
            // The rest of this drawing is quick.
            buttonSeen = 1;
            interactive = 1;
        }
    }

    // Cameras and suns are never reduced to a box; they go to DrawWireframe even with detail 0.
    if (detail == 0 && !isCamera && !sun) {
        const SBoundingBox& box = object->LocalBounds();
        if (!DrawIsEmptyBox(box))
            DrawBox(box);
    } else {
        const uint32_t state = object->StateFlags();
        // The first match wins: the instance state hides a negative role, and a negative role
        // hides an intersecting one. The pattern is cleared again after the object so that it does
        // not carry over to the next.
        if (state & kDrawInstanceState)
            linePattern = 1;
        else if (object->AttributeFlags() & C3dObject::kNegativeRole)
            linePattern = 2;
        else if (object->AttributeFlags() & C3dObject::kIntersectingRole)
            linePattern = 4;
        else
            linePattern = 0;
        // An excluded object draws neither lines nor box. For the others, a false answer from
        // DrawWireframe makes the local box stand in for the shape.
        if (!(state & kDrawExcludedState) && !object->DrawWireframe(*this, detail, interactive != 0, selected)) {
            const SBoundingBox& box = object->LocalBounds();
            if (!DrawIsEmptyBox(box))
                DrawBox(box);
        }
        linePattern = 0;
    }
    PopMatrix();
    C3dObject::SetAttributeFlag(kDrawRedrawBit, object, false);
    currentRange = sceneRange;
    return kNoErr;
}
