/*
 * Scales an object from its starting matrix and then shifts it so that a chosen pivot stays where
 * it was. Setup must run first over the same objects in the same order: it stores one record of
 * pivots and limits for each table entry, which ApplyToObject finds through currentIndex. Each
 * application reads the modifier keys afresh, picks pivot and factors, limits them, builds and
 * cleans the matrix, and in animation mode marks the channels to be keyed.
 */
#include "quarn/edit/Scale.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTable.h"

namespace {

constexpr uint32_t kScaleOrientChannel = 1u << 3;
constexpr uint32_t kScaleScaleChannel = 1u << 4;
constexpr uint32_t kScaleShearChannel = 1u << 5;
constexpr uint32_t kScalePositionChannel = 1u << 2;
// Must stay the index of the bit in kScalePositionChannel, since the flag and the key are set
// together.
constexpr int32_t kScalePositionChannelIndex = 2;
// Main flag bits that make a scale pivot about the origin: a path follower, and 0x20000.
constexpr uint32_t kScaleFollowsPath = 0x800;
constexpr uint32_t kScaleAlwaysOrigin = 0x20000;

// The stays-1 bits of each handle type.
constexpr uint32_t kScaleTypeBits[CScale::kHandleTypes] = {
    0x300, 0x300, 0x280, 0x280, 0x180, 0x180, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x2, 0x12};

// Which corner each handle type fixes and drags: per axis -1 the box's minimum, 0 its centre,
// +1 its maximum.
struct SScaleCorner {
    int8_t fixed[3];
    int8_t handle[3];
};
// Handle 0 drags the minimum X face and fixes the centre of the maximum X face; handle 6 drags the
// minimum corner and fixes the maximum one. Handle 14 has the centre for both, but its type bits
// make the pivot the object's origin.
constexpr SScaleCorner kScaleCorners[CScale::kHandleTypes] = {
    {{1, 0, 0}, {-1, 0, 0}},    {{-1, 0, 0}, {1, 0, 0}},    {{0, 1, 0}, {0, -1, 0}},
    {{0, -1, 0}, {0, 1, 0}},    {{0, 0, 1}, {0, 0, -1}},    {{0, 0, -1}, {0, 0, 1}},
    {{1, 1, 1}, {-1, -1, -1}},  {{-1, 1, 1}, {1, -1, -1}},  {{1, 1, -1}, {-1, -1, 1}},
    {{-1, 1, -1}, {1, -1, 1}},  {{1, -1, 1}, {-1, 1, -1}},  {{-1, -1, 1}, {1, 1, -1}},
    {{1, -1, -1}, {-1, 1, 1}},  {{-1, -1, -1}, {1, 1, 1}},  {{0, 0, 0}, {0, 0, 0}}};

C3dVector ScaleBoxPoint(const SBoundingBox& b, const int8_t which[3])
{
    const C3dVector c = GetBoxCenter(b);
    auto pick = [](int8_t w, double lo, double mid, double hi) { return w < 0 ? lo : w > 0 ? hi : mid; };
    return C3dVector(pick(which[0], b.min.x, c.x, b.max.x), pick(which[1], b.min.y, c.y, b.max.y),
                     pick(which[2], b.min.z, c.z, b.max.z));
}

// Turns the size limits into factor limits for an object's present size. The range of each axis
// includes 1, so an object already outside the limits is not forced back: at size 20000 the
// largest factor is 1, not 0.5. An axis of size 0 divides to infinity, which gives a range from 1
// upwards. The uniform limits use the smallest size for the minimum and the largest for the
// maximum: sizes 2, 4 and 8 give 0.000005 and 1250.
void ScaleLimits(const SBoundingBox& world, CScale::SScaleInfo& r)
{
    const double size[3] = {world.max.x - world.min.x, world.max.y - world.min.y, world.max.z - world.min.z};
    for (int i = 0; i < 3; ++i) {
        r.minFactor[i] = std::min(CScale::kMinSize / size[i], 1.0);
        r.maxFactor[i] = std::max(CScale::kMaxSize / size[i], 1.0);
    }
    const double smallest = std::min({size[0], size[1], size[2]});
    const double largest = std::max({size[0], size[1], size[2]});
    r.minUniform = smallest * smallest < 1e-10 ? CScale::kMinSize : std::min(CScale::kMinSize / smallest, 1.0);
    r.maxUniform = largest < 1e-10 ? CScale::kMaxSize : std::max(1.0, CScale::kMaxSize / largest);
}

bool ScaleIsFlatShape(const C3dObject* object)
{
    const uint32_t type = object->TypeCode();
    return type == FourCC("circ") || type == FourCC("sqre");
}

} // namespace

int32_t CScale::Setup(const C3dObjectTable& objects, int32_t handleType, int32_t scaleSpace, const C34Matrix* cameraMatrix)
{
    if (handleType < 0 || handleType >= kHandleTypes)
        return kErrInvalidParameter;
    space = scaleSpace;
    // This replaces the whole mode, so ready and the caller's keep bits are lost; a caller must
    // set its keep bits after Setup.
    mode = kScaleTypeBits[handleType];
    previousAboutOrigin = true;
    if (space == kCameraSpace && !cameraMatrix)
        space = kWorldSpace;
    if (space == kCameraSpace) {
        // Only the directions of the camera space matter here, as the pivot correction in
        // ApplyToObject settles the position.
        spaceMatrix = *cameraMatrix;
        spaceMatrix.m[3][0] = spaceMatrix.m[3][1] = spaceMatrix.m[3][2] = 0.0;
    }
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        C3dObject* object = *objects[i];
        // A null object still adds a record, which keeps the record indices in step with the
        // table.
        SScaleInfo record;
        if (object) {
            ScaleLimits(object->WorldBounds(), record);
            SBoundingBox box;
            C34Matrix back;
            bool takeBack = true;
            if (space == kObjectSpace) {
                box = object->FrameBounds();
                takeBack = false;
            } else if (space == kCameraSpace) {
                // The box is taken along the camera's axes, so its points go back to frame
                // coordinates through the inverse of the same product.
                C34Matrix m;
                MatrixProduct(object->FrameMatrix(), spaceMatrix, m);
                TransformBounds(object->FrameBounds(), box, m);
                back = m.Inverse();
            } else {
                box = object->WorldBounds();
                back = object->InverseFrameMatrix();
            }
            record.fixedPoint = ScaleBoxPoint(box, kScaleCorners[handleType].fixed);
            record.handlePoint = ScaleBoxPoint(box, kScaleCorners[handleType].handle);
            if (takeBack) {
                C3dVector p;
                record.fixedPoint = back.TransformPoint(record.fixedPoint, p);
                record.handlePoint = back.TransformPoint(record.handlePoint, p);
            }
        }
        if (!records.Grow(record, 1)) {
            mode &= ~kReady;
            return kErrOutOfMemory;
        }
    }
    if (records.Used())
        mode |= kReady;
    else
        mode &= ~kReady;
    return kNoErr;
}

int32_t CScale::ApplyToObject(C3dObject* object, SOrigObjInfo* entry)
{
    if (!(mode & kReady) || currentIndex < 0 || uint32_t(currentIndex) >= records.Used())
        return kErrOutOfMemory;
    if (object->FamilyCode() == FourCC("camr"))
        return kNoErr;
    const SScaleInfo& record = *records[uint32_t(currentIndex)];

    const SEditKeys keys = keySource ? keySource() : SEditKeys();
    // The key bits are rebuilt each time, so pressing or releasing a key during a drag takes
    // effect at the next application. Option and command together scale uniformly, command alone
    // pivots at the handle, option alone pivots at the origin; space added to option and command
    // gives uniform scaling about the handle.
    mode &= ~(kUniformKeys | kPivotAtHandle | kOriginKeys);
    if (keys.option && keys.command)
        mode |= kUniformKeys;
    if ((keys.command && !keys.option) || (keys.space && keys.option && keys.command))
        mode |= kPivotAtHandle;
    if (keys.option && !keys.command)
        mode |= kOriginKeys;

    const bool uniform = (mode & (kUniformHandle | kUniformKeys)) != 0;
    const bool aboutOrigin = (mode & (kOriginHandle | kOriginKeys)) ||
                             (object->Flags() & (kScaleFollowsPath | kScaleAlwaysOrigin));
    double f[3] = {factors.x, factors.y, factors.z};
    bool keep[3] = {false, false, false};
    if (!uniform) {
        keep[0] = (mode & (kKeepX | kCallerKeepX)) != 0;
        keep[1] = (mode & (kKeepY | kCallerKeepY)) != 0;
        keep[2] = (mode & (kKeepZ | kCallerKeepZ)) != 0;
        for (int i = 0; i < 3; ++i)
            if (keep[i])
                f[i] = 1.0;
    }
    // The origin wins over the handle. All three candidates are used as points in the object's
    // frame coordinates.
    pivot = aboutOrigin ? entry->origin : (mode & kPivotAtHandle) ? record.handlePoint : record.fixedPoint;

    if (!ScaleIsFlatShape(object)) {
        if (uniform) {
            // One factor out of range replaces all three with the limit.
            if (record.minUniform > std::min({f[0], f[1], f[2]}))
                f[0] = f[1] = f[2] = record.minUniform;
            if (record.maxUniform < std::max({f[0], f[1], f[2]}))
                f[0] = f[1] = f[2] = record.maxUniform;
        } else {
            // Kept axes stay at exactly 1. An object 4 units wide gets an X factor between
            // 0.0000025 and 2500.
            for (int i = 0; i < 3; ++i)
                if (!keep[i])
                    f[i] = std::clamp(f[i], record.minFactor[i], record.maxFactor[i]);
        }
    }

    C34Matrix start;
    object->FrameMatrixFor(&entry->startMatrix, start);
    C3dVector p;
    start.TransformPoint(pivot, p);
    C34Matrix d;
    for (int i = 0; i < 3; ++i)
        d.m[i][i] = f[i];
    // Goes into camera axes, scales there and comes back, so that the factors act along the
    // camera's directions.
    if (space == kCameraSpace) {
        C34Matrix cd, cdc;
        MatrixProduct(spaceMatrix, d, cd);
        MatrixProduct(cd, spaceMatrix.Inverse(), cdc);
        d = cdc;
    }
    C34Matrix n;
    // The left factor acts first: scaling before the starting matrix follows the object's axes,
    // scaling after it follows the world's or camera's. The latter can change orientation and
    // shear, which is why those channels are marked below.
    if (space == kObjectSpace)
        MatrixProduct(d, start, n);
    else
        MatrixProduct(start, d, n);
    // Puts the pivot back where it was. With an identity start in world space, a pivot at X 4 and
    // a factor of 1.5 lands at 6, so the matrix is shifted by -2.
    C3dVector moved;
    n.TransformPoint(pivot, moved);
    for (int c = 0; c < 3; ++c)
        n.m[3][c] += (c == 0 ? p.x - moved.x : c == 1 ? p.y - moved.y : p.z - moved.z);

    // Rebuilt from limited parts, so the matrix the object receives agrees with the scale limits.
    STransformComponents parts;
    n.Decompose(parts);
    SanitizeComponents(parts, kMinScalePart, kMaxSize);
    C34Matrix built;
    BuildTransformMatrix(built, parts);
    object->SetFrameMatrix(built);
    C3dObjectTransform& tb = object->GetTransform();
    tb.MainMatrixToParts();
    tb.headerScale = C3dVector(f[0], f[1], f[2]);
    object->MarkDirty();

    int32_t result = kNoErr;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (document && document->AnimationMode()) {
        uint32_t channels = kScaleScaleChannel;
        if (space != kObjectSpace)
            channels |= kScaleOrientChannel | kScaleShearChannel;
        // Scaling about another point moves the position, and the first application back about the
        // origin moves it again, so a key is needed in both cases. An error from the key is
        // returned only after the flags are recorded.
        if (!(aboutOrigin && previousAboutOrigin)) {
            channels |= kScalePositionChannel;
            const double t = document->CurrentKeyTime();
            uint8_t changed = 0;
            result = object->SetKeyAtTime(&t, &changed, kScalePositionChannelIndex);
        }
        object->SetPendingKeyFlags(object->PendingKeyFlags() | channels);
    }
    previousAboutOrigin = aboutOrigin;
    return result;
}
