/*
 * Converts an object's placement between matrices and components, and fills the matrices derived
 * from it when they are first asked for. The origin and main matrices are the inputs; combined,
 * world and inverse world are built from them in that order, each marked by its bit in validBits.
 * Changing an input through these methods clears all the bits, so the next getter recomputes. The
 * getters write without a lock, which is why they assert that no render is running when a cache is
 * still missing.
 */
#include "quarn/scene/ObjectTransform.h"

#include <cassert>

#include "quarn/scene/3dObject.h"

std::atomic<bool> C3dObjectTransform::sRenderRunning{false};

void ResetTransformComponents(STransformComponents& c)
{
    c.Position.Clear();
    c.Rotation.Assign(w3dCQuatL());
    c.Scale.Set(1.0, 1.0, 1.0);
    c.ShearYX = 0.0;
    c.ShearZX = 0.0;
    c.ShearZY = 0.0;
}

STransformComponents& CopyTransformComponents(STransformComponents& destination, const STransformComponents& source)
{
    return CTransformation::SComp::Copy(destination, source);
}

C3dObjectTransform::C3dObjectTransform(C3dObject* ownerObject) : owner(ownerObject)
{
    // Init has to come before Reset, which does not touch frameComponents and leaves the flip
    // flags of the other two as they are.
    frameComponents.Init();
    originComponents.Init();
    mainComponents.Init();
    ResetHeader();
    Reset();
}

void C3dObjectTransform::ResetHeader()
{
    headerPosition.Clear();
    headerRotation.Set(0.0, 0.0, 1.0, 0.0);
    headerScale.Set(1.0, 1.0, 1.0);
}

void C3dObjectTransform::Reset()
{
    ResetHeader();
    mainMatrix.SetIdentity(false);
    originMatrix.SetIdentity(false);
    ResetTransformComponents(originComponents);
    ResetTransformComponents(mainComponents);
    // The cached matrices keep their old values; clearing the bits is enough to have them rebuilt
    // before a getter returns them.
    validBits = 0;
}

// Call this after writing mainMatrix directly, so that the components follow it; MainPartsToMatrix
// goes the other way after the components were edited. Neither direction runs by itself, so a
// caller that changes one form must bring the other up to date.
void C3dObjectTransform::MainMatrixToParts()
{
    validBits = 0;
    mainMatrix.Decompose(mainComponents);
}

void C3dObjectTransform::OriginMatrixToParts()
{
    validBits = 0;
    originMatrix.Decompose(originComponents);
}

C34Matrix& C3dObjectTransform::OriginPartsToMatrix()
{
    validBits = 0;
    BuildTransformMatrix(originMatrix, originComponents);
    validBits = 0;
    return originMatrix;
}

C34Matrix& C3dObjectTransform::MainPartsToMatrix()
{
    validBits = 0;
    BuildTransformMatrix(mainMatrix, mainComponents);
    validBits = 0;
    return mainMatrix;
}

// Each cache is written before its bit is set, so a reader that finds the bit finds the matrix.
const C34Matrix& C3dObjectTransform::GetCombinedMatrix()
{
    if (!(validBits & kCombinedValid)) {
        assert(!sRenderRunning && "object caches are filled before a render starts");
        combinedMatrix.SetProduct(originMatrix, mainMatrix);
        validBits |= kCombinedValid;
    }
    return combinedMatrix;
}

const C34Matrix& C3dObjectTransform::FillWorldMatrix()
{
    if (!(validBits & kWorldValid)) {
        assert(!sRenderRunning && "object caches are filled before a render starts");
        // With a parent the object's frame stands in for M, so the parent's placement is included.
        // For example, an origin that moves by (1, 0, 0) and a frame that moves by (0, 5, 0) give
        // a world translation of (1, 5, 0).
        if (owner && owner->Parent())
            worldMatrix.SetProduct(originMatrix, owner->FrameMatrix());
        else
            worldMatrix = GetCombinedMatrix();
        validBits |= kWorldValid;
    }
    return worldMatrix;
}

const C34Matrix& C3dObjectTransform::FillInverseWorldMatrix()
{
    if (!(validBits & kInverseWorldValid)) {
        assert(!sRenderRunning && "object caches are filled before a render starts");
        // GetWorldMatrix fills worldMatrix first if needed, so the identity comparison below reads
        // a current matrix.
        inverseWorldMatrix = GetWorldMatrix().Inverse();
        validBits |= kInverseWorldValid;
        // Compared by value: the inverse's cofactors carry -0 where the identity has +0.
        const C34Matrix identity;
        if (worldMatrix == identity && inverseWorldMatrix == identity)
            validBits |= kWorldIdentity;
        else
            validBits &= ~uint32_t(kWorldIdentity);  // a refill after a partial reset
        // A world matrix that scales by 2 and moves x by 3 has an inverse that scales by 0.5 and
        // moves x by -1.5: this bit is set, the identity bit is not.
        if (MatrixScalesAndTranslates(inverseWorldMatrix))
            validBits |= kInverseWorldScales;
        else
            validBits &= ~uint32_t(kInverseWorldScales);
    }
    return inverseWorldMatrix;
}

bool MatrixScalesAndTranslates(const C34Matrix& m)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Off the diagonal a NaN compares unequal to 0 and is refused, while -0 passes.
            const double v = m.m[r][c];
            // v - v is 0 only for a finite v.
            if (r == c ? !(v != 0.0 && v - v == 0.0) : v != 0.0)
                return false;
        }
        const double t = m.m[3][r];
        if (!(t - t == 0.0))
            return false;
    }
    return true;
}

const STransformComponents& C3dObjectTransform::GetFrameComponents()
{
    if (!(validBits & kFrameComponentsValid)) {
        assert(!sRenderRunning && "object caches are filled before a render starts");
        const C34Matrix& f = owner ? owner->FrameMatrix() : mainMatrix;
        f.Decompose(frameComponents);
        validBits |= kFrameComponentsValid;
    }
    return frameComponents;
}

void CopyTransformBlock(C3dObjectTransform& dst, const C3dObjectTransform& src)
{
    dst.headerPosition = src.headerPosition;
    dst.headerRotation = src.headerRotation;
    dst.headerScale = src.headerScale;
    dst.originMatrix = src.originMatrix;
    dst.mainMatrix = src.mainMatrix;
    dst.combinedMatrix = src.combinedMatrix;
    dst.worldMatrix = src.worldMatrix;
    dst.inverseWorldMatrix = src.inverseWorldMatrix;
    dst.frameMatrix = src.frameMatrix;
    dst.inverseFrameMatrix = src.inverseFrameMatrix;
    dst.frameComponents = src.frameComponents;
    dst.originComponents = src.originComponents;
    dst.mainComponents = src.mainComponents;
    // The copied caches must not count as valid: the world matrix depends on the parent of the
    // destination's own owner, which can differ from the source's.
    dst.validBits = 0;
}

void RotateMatrixByQuaternion(C34Matrix& matrix, const w3dCQuatL& q)
{
    C34Matrix r;
    r.SetQuaternion(q);
    // The matrix is both destination and left factor here, so SetProduct has to allow that
    // overlap.
    matrix.SetProduct(matrix, r);
}

C34Matrix& BuildTransformMatrix(C34Matrix& out, const STransformComponents& c, const C34Matrix* rotation)
{
    // A rotation matrix passed in must not be out itself, because this line overwrites out before
    // the rotation is read.
    out.SetIdentity(false);
    if (rotation)
        out.SetProduct(out, *rotation);
    else
        RotateMatrixByQuaternion(out, c.Rotation);
    // The shears combine the unsheared rows, so these are saved before out changes.
    double r0[3], r1[3], r2[3];
    for (int k = 0; k < 3; ++k) {
        r0[k] = out.m[0][k];
        r1[k] = out.m[1][k];
        r2[k] = out.m[2][k];
    }
    for (int k = 0; k < 3; ++k) {
        out.m[2][k] = r2[k] + c.ShearZY * r1[k] + c.ShearZX * r0[k];
        out.m[1][k] = r1[k] + c.ShearYX * r0[k];
    }
    // Scaling comes after shearing and multiplies whole rows, shear terms included. Without
    // rotation, ShearYX 0.5 makes row 1 (0.5, 1, 0), and Scale.y 3 then makes it (1.5, 3, 0).
    for (int k = 0; k < 3; ++k) {
        out.m[0][k] *= c.Scale.x;
        out.m[1][k] *= c.Scale.y;
        out.m[2][k] *= c.Scale.z;
    }
    // Written last and unscaled; this replaces any translation the given rotation matrix brought
    // along.
    out.m[3][0] = c.Position.position.x;
    out.m[3][1] = c.Position.position.y;
    out.m[3][2] = c.Position.position.z;
    return out;
}

void SanitizeComponents(STransformComponents& c, double minimum, double maximum)
{
    for (double* s : {&c.Scale.x, &c.Scale.y, &c.Scale.z}) {
        // A scale of 0 would make the built matrix singular. With minimum 0.001, -0.0002 becomes
        // -0.001 and 0 becomes +0.001.
        if (-minimum < *s && *s < minimum)
            *s = *s < 0.0 ? -minimum : minimum;
        if (*s < -maximum)
            *s = -maximum;
        else if (*s > maximum)
            *s = maximum;
    }
}
