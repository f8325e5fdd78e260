/*
 * Tilts a hit's shading normal by the gradient of the bump textures. The gradients come from the
 * texture cache, which must already hold this hit's results for the same thread. ApplyBumpChannel
 * does the work for one cache slot; BlendBump runs it for the material's own channel and for the
 * key blend's, then mixes the two normals. Its early returns leave the shading normal as it was.
 */
#include <algorithm>
#include <cmath>

#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/3dObject.h"

namespace {

// A zero vector has no direction and comes back unchanged.
C3dVector BumpNormalized(C3dVector v)
{
    if (v.SquaredMag() > 0.0)
        v.Normalize();
    return v;
}

// Expects unit vectors. Rounding can lift their dot product just past 1, where acos gives NaN,
// hence the clamp.
double BumpAngle(const C3dVector& a, const C3dVector& b) { return std::acos(std::clamp(C3dVector::Dot(a, b), -1.0, 1.0)); }

}  // namespace

void C3dMaterial::ApplyBump(SHitPoint& hit, SSurfaceSample&, int32_t thread)
{
    ApplyBumpChannel(kMatBump, ValueChannel(kMatBump), hit, thread);
}

void C3dMaterial::ApplyBumpChannel(int32_t slot, const CValueComponent& record, SHitPoint& hit, int32_t thread) const
{
    const double h = record.constantA;
    if (std::fabs(h) < 1e-6 || !record.components[0])
        return;
    uint32_t flags = 0;
    const CTextureCache::SResult* a = ChannelComponentResult(cache_, slot, 0, thread, &flags);
    if (!a || !a->valid)
        return;
    C3dVector g = a->gradient;
    const int32_t mode = record.blendMode;
    if (mode & (kChannelBlendAltitude | kChannelBlendValue)) {
        C3dVector gb;
        if (record.components[1]) {
            const CTextureCache::SResult* b = ChannelComponentResult(cache_, slot, 1, thread, &flags);
            if (!b || !b->valid)
                return;
            gb = b->gradient;
        }
        double t = mode & kChannelBlendAltitude ? ChannelAltitudeFactor(thread < 0 ? altitude_ : altitudeMT_[thread]) : 0.0;
        if (mode & kChannelBlendValue) {
            t = 0.0;
            if (record.components[2]) {
                const CTextureCache::SResult* c = ChannelComponentResult(cache_, slot, 2, thread, &flags);
                if (!c || !c->valid)
                    return;
                t = std::clamp(c->value, 0.0, 1.0);
            }
        }
        // Gradients are mixed per axis: g.x 2, gb.x 4 and t 0.25 give 2.5.
        g = C3dVector(g.x + t * (gb.x - g.x), g.y + t * (gb.y - g.y), g.z + t * (gb.z - g.z));
    }
    double k = 20.0 * h;
    // The fade is exponential in distance: scale.x 1 at distance 50 gives e = 1, so k falls to
    // about 37%. A negative e counts as 0 and cannot amplify the bump.
    if (flags_ & kDistanceFadedBump) {
        const double e = record.components[0]->scale.x * hit.distance * 0.02;
        k *= std::exp(-(e > 0.0 ? e : 0.0));
    }
    if (std::fabs(k) < 1e-10)
        return;
    const bool older = flags_ & kOlderMapping;
    const bool variant = flags_ & kMappingVariant;
    // Older mapping bends the current shading normal directly; the other modes start in object
    // space and are brought to world space below.
    C3dVector n0 = older ? hit.shadingNormal : hit.objectNormal;
    C3dVector n;
    if (variant || older) {
        n = C3dVector(n0.x - k * g.x, n0.y - k * g.y, n0.z - k * g.z);
    } else {
        // Each component is pushed logarithmically, so steep gradients stay bounded.
        const auto push = [k](double base, double gi) {
            const double kg = k * gi;
            // With base 0, kg = 10 moves the component to about -2.4 instead of -10; the sign of
            // kg is kept.
            return base - std::copysign(std::log1p(std::fabs(kg)), kg);
        };
        n = C3dVector(push(n0.x, g.x), push(n0.y, g.y), push(n0.z, g.z));
    }
    if (!older) {
        n = BumpNormalized(n);
        n0 = BumpNormalized(n0);
        const double angle = BumpAngle(n, n0);
        C3dObject* object = hit.part ? hit.part : hit.object;
        const C34Matrix inverse = object ? object->GetInverseWorldMatrix() : C34Matrix();
        C3dVector world;
        // Normals go to world space by the transpose of the inverse matrix, which keeps them
        // perpendicular to the surface under uneven scaling.
        inverse.TransposeTransformVector(world, n);
        n = world;
        if (variant && std::fabs(angle) > 1e-6 && std::fabs(angle) < 3.14) {
            C3dVector base;
            inverse.TransposeTransformVector(base, n0);
            base = BumpNormalized(base);
            n = BumpNormalized(n);
            // Keeps the object-space deviation: turns n so that its angle to base is angle.
            C3dVector::RotateTowards(n, base, BumpAngle(n, base) - angle);
        } else if (std::fabs(angle) > 3.14) {
            n = n0;
        }
    }
    hit.shadingNormal = BumpNormalized(n);
}

void C3dMaterial::BlendBump(SHitPoint& hit, SSurfaceSample& sample, float w, int32_t thread)
{
    // Without a blend partner only the material's own bump counts, and mode 0 skips it.
    if (w == 0.0f || !keyBlend_) {
        if (ChannelMode(kMatBump) != 0)
            ApplyBump(hit, sample, thread);
        return;
    }
    const C3dVector start = hit.shadingNormal;
    ApplyBump(hit, sample, thread);
    const C3dVector own = hit.shadingNormal;
    // Both channels must start from the same normal, since older mapping reads it as input. If the
    // second one returns early, the mix then runs towards the unbumped normal.
    hit.shadingNormal = start;
    ApplyBumpChannel(CTextureCache::kBlendSlotBase + kMatBump, keyBlend_->values[kMatBump - 6], hit, thread);
    const C3dVector& next = hit.shadingNormal;
    hit.shadingNormal = C3dVector(own.x + (next.x - own.x) * w, own.y + (next.y - own.y) * w, own.z + (next.z - own.z) * w);
}
