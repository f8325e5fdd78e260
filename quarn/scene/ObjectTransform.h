#pragma once
// C3dObjectTransform: the placement of a scene object. It holds the origin matrix O (geometry
// about the object's pivot) and the main matrix M (the object in its parent), their components
// (what the animation channels edit), and caches computed on first use:
//   combined C = O x M; frame F = M taken through the parent's frame under the link limits
//   (F = M without a parent); world W = O x F with a parent, C without; and their inverses.
// validBits says which caches hold; every write of O, M, the components, the parent or the
// link limits sets it to 0. Matrices map row vectors: p' = p x M, A x B applies A first.

#include <atomic>
#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"
#include "quarn/math/TransformComponents.h"

class C3dObject;

struct C3dObjectTransform {
    enum : uint32_t {
        kCombinedValid = 0x1,
        kWorldValid = 0x2,
        kInverseWorldValid = 0x4,
        kFrameValid = 0x8,
        kInverseFrameValid = 0x10,
        kFrameComponentsValid = 0x20,
        // Set with kInverseWorldValid when the world matrix and its inverse are the identity up
        // to the signs of their zeros.
        kWorldIdentity = 0x40,
        // Set with kInverseWorldValid when the inverse world matrix only scales and translates
        // (MatrixScalesAndTranslates).
        kInverseWorldScales = 0x80,
    };

    // Set while render threads read objects: caches must then already be filled, because the
    // lazy getters take no lock.
    static std::atomic<bool> sRenderRunning;

    // Header transform: reset and copied, read by nothing.
    C3dVector headerPosition;
    w3dCQuatL headerRotation;
    C3dVector headerScale;
    uint32_t validBits = 0;
    C3dObject* owner = nullptr;  // never copied
    C34Matrix originMatrix;
    C34Matrix mainMatrix;
    C34Matrix combinedMatrix;
    C34Matrix worldMatrix;
    C34Matrix inverseWorldMatrix;
    C34Matrix frameMatrix;
    C34Matrix inverseFrameMatrix;
    STransformComponents frameComponents;
    STransformComponents originComponents;  // Position: channel 6
    STransformComponents mainComponents;    // channels 2 (position) to 5 (shears)

    explicit C3dObjectTransform(C3dObject* ownerObject);
    C3dObjectTransform(const C3dObjectTransform&) = delete;
    C3dObjectTransform& operator=(const C3dObjectTransform&) = delete;

    void ResetHeader();
    // Header reset, O and M identity, components at identity values, every cache stale.
    void Reset();
    void MainMatrixToParts();
    void OriginMatrixToParts();
    C34Matrix& OriginPartsToMatrix();
    C34Matrix& MainPartsToMatrix();

    const C34Matrix& GetCombinedMatrix();
    // Every ray test reads these two: the filled cache is answered in line.
    const C34Matrix& GetWorldMatrix() { return (validBits & kWorldValid) ? worldMatrix : FillWorldMatrix(); }
    const C34Matrix& GetInverseWorldMatrix()
    {
        return (validBits & kInverseWorldValid) ? inverseWorldMatrix : FillInverseWorldMatrix();
    }
    const C34Matrix& FillWorldMatrix();
    const C34Matrix& FillInverseWorldMatrix();
    // Both of those for a ray test, with one read of validBits when both are filled (as they are
    // through a render); answers whether the inverse only scales and translates.
    bool GetWorldMatrices(const C34Matrix*& world, const C34Matrix*& inverse)
    {
        uint32_t bits = validBits;
        if ((bits & (kWorldValid | kInverseWorldValid)) != (kWorldValid | kInverseWorldValid)) {
            FillWorldMatrix();
            FillInverseWorldMatrix();
            bits = validBits;
        }
        world = &worldMatrix;
        inverse = &inverseWorldMatrix;
        return (bits & kInverseWorldScales) != 0;
    }
    // Whether the world matrix and its inverse, once filled, are the identity up to the signs of
    // their zeros: a point or vector whose components are all finite and nonzero then passes
    // through either unchanged, bit for bit.
    bool WorldIsIdentity() const
    {
        return (validBits & (kInverseWorldValid | kWorldIdentity)) == (kInverseWorldValid | kWorldIdentity);
    }
    const STransformComponents& GetFrameComponents();
};

// Whether the matrix only scales and translates: its entries off the diagonal are zeros of either
// sign, those on it finite and nonzero, and its translation finite.
bool MatrixScalesAndTranslates(const C34Matrix& m);

// Components at identity: position 0 (fourth value -1), no rotation, scale 1, no shear; the
// rotation's flip flag is left as it was.
void ResetTransformComponents(STransformComponents& c);
// The position (its last two float fields 0 in the destination), the rotation with its turn
// count but not the flip flag, the scale and the shears; answers the destination.
STransformComponents& CopyTransformComponents(STransformComponents& destination, const STransformComponents& source);
// Everything but the owner; the destination's caches become stale.
void CopyTransformBlock(C3dObjectTransform& dst, const C3dObjectTransform& src);
// matrix = matrix x (the rotation of q).
void RotateMatrixByQuaternion(C34Matrix& matrix, const w3dCQuatL& q);
// out = diag(scale) x H x R followed by the position (H the shears, R the rotation, or the
// given rotation matrix instead).
C34Matrix& BuildTransformMatrix(C34Matrix& out, const STransformComponents& c,
                                const C34Matrix* rotation = nullptr);
// Scale components inside (-minimum, minimum) move out to it (keeping their sign), then every
// scale component is clamped to [-maximum, maximum]. Shears are left alone.
void SanitizeComponents(STransformComponents& c, double minimum, double maximum);
