/*
 * Mixes the materials of several metaballs into one, by constants or by evaluated samples. Both
 * ways walk the blob and weight arrays last given to SetBlend, so that call has to come first and
 * its arrays must still be alive. BlendElements writes the sums into this material's own channels
 * and derives the Fresnel terms from them. Evaluate_, shared by the single-threaded and threaded
 * entry points, sums into a local sample instead and reads those Fresnel terms, so it relies on
 * BlendElements having run for the same blend.
 */
#include "quarn/tree/BlobMaterial.h"

#include "quarn/material/MaterialHit.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/tree/3dBlob.h"

namespace {

void AddWeightedColor(C3dColor& to, const C3dColor& c, float w)
{
    to.r += w * c.r;
    to.g += w * c.g;
    to.b += w * c.b;
}

// to += w * s for every colour (single precision) and value (double) of a sample.
void AddWeightedSample(SSurfaceSample& to, const SSurfaceSample& s, double weight)
{
    const float w = float(weight);
    AddWeightedColor(to.diffuseColor, s.diffuseColor, w);
    AddWeightedColor(to.ambientColor, s.ambientColor, w);
    AddWeightedColor(to.specularColor, s.specularColor, w);
    AddWeightedColor(to.specularExponentColor, s.specularExponentColor, w);
    AddWeightedColor(to.transmissionColor, s.transmissionColor, w);
    AddWeightedColor(to.volumeColor, s.volumeColor, w);
    AddWeightedColor(to.anisotropyColor, s.anisotropyColor, w);
    // The two lists are matched by position, so a value added to one must be added at the same
    // place in the other. With weights 0.25 and 0.75, diffuse values 0.8 and 0.4 add up to 0.2 +
    // 0.3 = 0.5.
    double* const out[] = {&to.diffuse, &to.ambient, &to.specular, &to.transparency, &to.reflection, &to.bump,
                           &to.displacement, &to.refractionIndex, &to.density, &to.edge, &to.sharpness,
                           &to.quality, &to.metallic, &to.metallicExponent, &to.anisotropy};
    const double in[] = {s.diffuse, s.ambient, s.specular, s.transparency, s.reflection, s.bump, s.displacement,
                         s.refractionIndex, s.density, s.edge, s.sharpness, s.quality, s.metallic,
                         s.metallicExponent, s.anisotropy};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i)
        *out[i] += weight * in[i];
}

} // namespace

void C3dBlobMaterial::BlendElements()
{
    // Everything summed below starts from zero, or the previous hit's blend would be carried into
    // this one. Channels 0 to 5 hold colours, 6 to 14 single values.
    for (int32_t c = 0; c < 6; ++c)
        ColorChannel(c).constantA = C3dColor();
    for (int32_t c = 6; c < 15; ++c)
        ValueChannel(c).constantA = 0.0f;
    volumeColor = C3dColor();
    refract = anisotropic = htEdge = htSharp = htQuality = 0.0f;
    fresnel[0] = 0.0;
    for (uint32_t i = 0; i < blendCount_; ++i) {
        const auto* m = blendBlobs_[i] ? dynamic_cast<const C3dMaterial*>(blendBlobs_[i]->Material()) : nullptr;
        // A blob without a material adds nothing, and the other weights are used as they stand.
        if (!m)
            continue;
        const double w = blendWeights_[i];
        const float wf = float(w);
        for (int32_t c = 0; c < 6; ++c)
            AddWeightedColor(ColorChannel(c).constantA, m->ColorChannel(c).constantA, wf);
        for (int32_t c = 6; c < 15; ++c)
            ValueChannel(c).constantA = float(ValueChannel(c).constantA + w * m->ValueChannel(c).constantA);
        AddWeightedColor(volumeColor, m->volumeColor, wf);
        refract = float(refract + w * m->refract);
        anisotropic = float(anisotropic + w * m->anisotropic);
        htEdge = float(htEdge + w * m->htEdge);
        htSharp = float(htSharp + w * m->htSharp);
        htQuality = float(htQuality + w * m->htQuality);
        fresnel[0] += w * m->fresnel[0];
    }
    // Has to follow the loop, because it works from the finished sums.
    PrepareFresnelTerms();
}

void C3dBlobMaterial::EvaluateHitST(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds)
{
    Evaluate_(hit, sample, sceneBounds, false);
}

void C3dBlobMaterial::EvaluateHitMT(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds)
{
    Evaluate_(hit, sample, sceneBounds, true);
}

void C3dBlobMaterial::Evaluate_(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds, bool threaded)
{
    // Read before the blend, since the whole sample is replaced at the end and these two fields
    // must survive that.
    const uint32_t flags = sample.flags, word = sample.materialWord;
    SSurfaceSample out;
    out.ClearColors();
    out.flags = flags;
    out.materialWord = word;
    C3dVector n(0, 0, 0);
    // Kept because each pass overwrites the hit: every blob has to start from the same normals,
    // not from those the blob before it has bent.
    const C3dVector shading = hit.shadingNormal, objectNormal = hit.objectNormal, geometric = hit.normal;
    C3dObject* const object = hit.object;
    for (uint32_t i = 0; i < blendCount_; ++i) {
        C3dBlob* blob = blendBlobs_[i];
        auto* m = blob ? dynamic_cast<C3dMaterial*>(blob->Material()) : nullptr;
        if (!m)
            continue;
        const double w = blendWeights_[i];
        SSurfaceSample s;
        s.ClearColors();
        // The material's constants fill the sample first, so an untextured material needs no
        // evaluation and only textured ones go on to their own hit evaluation.
        s.InitFromMaterial(*m);
        // Each blob's textures are evaluated in its own space.
        hit.object = blob;
        blob->InverseFrameMatrix().TransformPoint(hit.worldPoint, hit.objectPoint);
        hit.shadingNormal = shading;
        hit.objectNormal = objectNormal;
        if (m->IsTextured()) {
            if (threaded)
                m->EvaluateHitMT(hit, s, sceneBounds);
            else
                m->EvaluateHitST(hit, s, sceneBounds);
        }
        AddWeightedSample(out, s, w);
        // A bump texture bends hit.shadingNormal during the evaluation, so that normal is blended
        // in; a blob without one contributes the geometric normal.
        const bool bumped = m->ChannelMode(kMatBump) != 0 && m->ChannelTextures(kMatBump)[0];
        const C3dVector& contribution = bumped ? hit.shadingNormal : geometric;
        n = C3dVector(n.x + w * contribution.x, n.y + w * contribution.y, n.z + w * contribution.z);
    }
    hit.object = object;
    // A weighted sum of differing unit normals is shorter than one, hence the rescaling.
    n.Normalize();
    hit.shadingNormal = n;
    // The blend's own reflection terms, not the weighted sums.
    out.fresnelStrength1 = fresnel[1];
    out.fresnelExponent1 = fresnel[2];
    out.fresnelStrength2 = fresnel[3];
    out.fresnelExponent2 = fresnel[4];
    sample = out;
}
