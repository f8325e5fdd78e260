#pragma once
// The illumination model turns a surface sample into light: the lit colour of a hit and the
// colour and weight of what goes on through or off the surface (a shadow ray passing it, the
// reflected ray, the refracted ray). C3dPhongExt is the system's one model; it has no data and
// one static instance that every material refers to.

#include "quarn/math/3dColor.h"
#include "quarn/scene/SurfaceSample.h"

struct SLightContext;
struct SRay;
struct SShadowHint;

class C3dIllumModel {
public:
    virtual ~C3dIllumModel() = default;

    // The lit colour of the ray's hit; the light loop of the lights code.
    virtual void ShadeST(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                         const SShadowHint* hints) = 0;
    virtual void ShadeMT(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                         const SShadowHint* hints) = 0;

    // Each term gives a colour and a weight for the ray at the sample; the base model answers
    // the neutral term, white and 1.
    virtual void TransmissionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                    double& weight) const;
    virtual void TransmissionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                    double& weight) const;
    virtual void ReflectionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                  double& weight) const;
    virtual void ReflectionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                  double& weight) const;
    virtual void RefractionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                  double& weight) const;
    virtual void RefractionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                                  double& weight) const;
    virtual void SpareTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color, double& weight) const;
    virtual void SpareTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color, double& weight) const;

protected:
    static void NeutralTerm(C3dColor& color, double& weight)
    {
        color.SetAll(1.0f);
        weight = 1.0;
    }
};

class C3dPhongExt : public C3dIllumModel {
public:
    // The light loop of the lights code (ShadingServices); without it a hit keeps its colour.
    // The light context is an SLightContext.
    void ShadeST(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                 const SShadowHint* hints) override;
    void ShadeMT(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                 const SShadowHint* hints) override;

    void TransmissionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                            double& weight) const override;
    void TransmissionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                            double& weight) const override;
    void ReflectionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                          double& weight) const override;
    void ReflectionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                          double& weight) const override;
    void RefractionTermST(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                          double& weight) const override;
    void RefractionTermMT(const SRay& ray, const SSurfaceSample& sample, C3dColor& color,
                          double& weight) const override;
};

// The static model every material refers to (code 'phex').
C3dPhongExt* PhongExtModel();

// The four Fresnel fields for a material whose transparency channel has the constant
// transparencyConstant and whose refraction index is refractionIndex: all 0 when that constant is
// exactly 0 or the index is not above 1; else both strengths 1 - exp(-10 (n - 1)) in single
// precision, exponents 0.8f and 4. They are written into the hit's own sample (not the shared
// material), so concurrent hits never write shared state and every hit uses its own material's
// values.
void PrepareFresnelTerms(SSurfaceSample& sample, float transparencyConstant, float refractionIndex);

// Colours of a material's preview bake, from a filled sample.
C3dColor PreviewSurfaceColor(const SSurfaceSample& sample);
C3dColor PreviewReflectionColor(const SSurfaceSample& sample);
C3dColor PreviewTransmissionColor(const SSurfaceSample& sample);
