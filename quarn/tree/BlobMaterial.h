#pragma once
// C3dBlobMaterial: the material of a merged metaball surface, a blend of the merged blobs' own
// materials weighted by each blob's share of the field at the hit. The ray test gives it the
// blobs and weights of each hit and lets it blend the constants; when textures take part, the
// hit evaluation runs every blob's own material in that blob's space and sums the samples.

#include <cstdint>

#include "quarn/material/Material.h"

class C3dBlob;

class C3dBlobMaterial : public C3dMaterial {
public:
    C3dBlobMaterial() = default;

    // The blobs and weights of the current hit (not owned; valid until the next hit on the
    // same path).
    void SetBlend(C3dBlob* const* blobs, const double* weights, uint32_t count)
    {
        blendBlobs_ = blobs;
        blendWeights_ = weights;
        blendCount_ = count;
    }
    uint32_t BlendCount() const { return blendCount_; }
    // Constant channels and scalars become the weighted sums of the blobs' materials (colours
    // in single precision), then the Fresnel terms are derived from them. Zero with no blobs.
    void BlendElements();

    void EvaluateHitST(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds) override;
    void EvaluateHitMT(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds) override;

private:
    void Evaluate_(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds, bool threaded);

    C3dBlob* const* blendBlobs_ = nullptr;
    const double* blendWeights_ = nullptr;
    uint32_t blendCount_ = 0;
};
