// The sky's preparation for a render: the sun light of the scene, and the render values that
// the per-ray sky operations read while the render threads run.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/SkyColor.h"
#include "quarn/sky/StarField.h"
#include "quarn/sky/SkyFlags.h"
#include "quarn/sky/SkySunLink.h"

namespace {

// The haze distance never reaches 0: dense haze (HazeAmount of about 5.13 and more) would
// otherwise divide by 0 or by a negative distance along every ray.
constexpr double kPrepLeastHazeDistance = 1e-6;

// Soft or dark mode without the custom one: the elevation decides the colours.
bool PrepSkyShadesByElevation(uint32_t flags)
{
    return (flags & (kSkySoft | kSkyDark)) && !(flags & kSkyCustom);
}

C3dColor PrepScaled(const C3dColor& c, float k)
{
    return C3dColor(c.r * k, c.g * k, c.b * k);
}

} // namespace

void C3dSky::SetStarRotation_()
{
    C3dVector v = StarOrient;
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    StarRotation = C34Matrix();
    if (length > 0.0 && std::isfinite(length)) {
        v = C3dVector(v.x / length, v.y / length, v.z / length);
        const double theta = -std::acos(std::clamp(v.y, -1.0, 1.0));
        const double axisLength = std::sqrt(v.z * v.z + v.x * v.x);
        if (std::fabs(theta) >= 1e-10 && axisLength > 0.0) {
            const double nx = v.z / axisLength, ny = 0.0, nz = -v.x / axisLength;
            const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
            double(&m)[4][3] = StarRotation.m;
            m[0][0] = c + t * nx * nx;
            m[0][1] = t * nx * ny + s * nz;
            m[0][2] = t * nx * nz - s * ny;
            m[1][0] = t * nx * ny - s * nz;
            m[1][1] = c + t * ny * ny;
            m[1][2] = t * ny * nz + s * nx;
            m[2][0] = t * nx * nz + s * ny;
            m[2][1] = t * ny * nz - s * nx;
            m[2][2] = c + t * nz * nz;
        } else if (std::fabs(theta) >= 1e-10) {
            // Straight down: half a turn about x.
            StarRotation.m[1][1] = -1.0;
            StarRotation.m[2][2] = -1.0;
        }
    }
    StarRotationInverse = StarRotation.Inverse();
}

void C3dSky::PublishRenderValues_()
{
    SSkyRenderValues& r = Render;
    r.zenithColor = RenBaseC;
    r.horizonColor = RenHorizontC;
    r.sunDirection = SunDir;
    r.moonDirection = MoonDir;
    r.sunDiscColor = SunDiscC;
    r.sunGlowColor = SunHaloC;
    r.sunGlowExponent = SunGlowExp;
    r.sunLightIntensity = LightInt;
    r.moonColor = MoonHaloC;
    r.moonGlowExponent = MoonGlowExp;
    r.moonGlowStrength = RenMoonGlowS;
    r.keyLightDirection = LightDir;
    r.keyLightColor = LightC;
    r.horizonHaze = HorizonHaze;
    r.upperTextureAltitude = CloudPlane;
    r.lowerTextureAltitude = CloudPlaneLow;
    r.upperOffsetX = RenCloudX;
    r.upperOffsetZ = RenCloudZ;
    r.lowerOffsetX = RenCloudXLow;
    r.lowerOffsetZ = RenCloudZLow;
    r.upperScale = CloudScale;
    r.lowerScale = CloudScaleLow;
    r.cumulusColor = RenCumulusC;
    r.upperCloudColor = CloudLightC;
    r.lowerShadeColor = RenAmbientTintC;
    r.hazeWeights.SetRGB(HazeWeights[0], HazeWeights[1], HazeWeights[2]);
    // Points are rows in the star rotation; the sky colour turns directions by its rows.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.starRotation[i][j] = StarRotation.m[j][i];
}

// The zenith and horizon colours and the glow exponents: set colours, or shades that follow the
// sun's height y (black under the atmosphere model).
void C3dSky::ShadesBySunHeight_(double y, double h, bool byElevation, bool model)
{
    const C3dColor black(0.0f, 0.0f, 0.0f);
    if (!byElevation) {
        RenBaseC = BaseC;
        RenHorizontC = HorizontC;
        SunGlowExp = MoonGlowExp = 6.0;
    } else {
        if (model) {
            RenBaseC = black;
        } else if (y >= 0.0) {
            HLSToRGB(RenBaseC, float(((1.0 - y) * 55.0 + 145.0) / 255.0), float((y + 1.0) * 64.0 / 255.0),
                     240.0f / 255.0f);
        } else {
            const double l = (2.0 * y + 1.0) * 64.0;
            if (l <= 0.0)
                RenBaseC = black;
            else
                HLSToRGB(RenBaseC, float((y * 55.0 + 200.0) / 255.0), float(l / 255.0), 240.0f / 255.0f);
        }
        C3dColor glow = black;
        double exponent = 0.0;
        SunGlowColor(glow, y, h, exponent);
        if (model) {
            glow = black;
            exponent = 0.0;
        }
        SunGlowExp = MoonGlowExp = exponent;
        SunHaloC.SetRGB((glow.r + SunDiscC.r) * 0.5f, (glow.g + SunDiscC.g) * 0.5f, (glow.b + SunDiscC.b) * 0.5f);
        if (model)
            RenHorizontC = black;
        else if (y > 0.5)
            RenHorizontC.SetRGB(1.0f, 1.0f, float(((2.0 * y - 1.0) * 127.0 + 128.0) / 255.0));
        else if (y >= 0.0)
            RenHorizontC.SetRGB(1.0f, float(512.0 * y / 255.0), float(256.0 * y / 255.0));
        else
            RenHorizontC.SetRGB(float((y + 1.0) * 255.0 / 255.0), 0.0f, 0.0f);
    }
}

// The moon stands opposite the sun D: its direction, halo and disc colours and its glow, weakened
// by a bright sky and by its phase.
void C3dSky::MoonOppositeSun_(const C3dVector& D)
{
    MoonDir = C3dVector(-D.x, -D.y, -D.z);
    const double m = -D.y;
    MoonHaloC.SetRGB(float(0.5 * m), float(0.5 * m), float(0.625 * m));
    const float brightest = std::max({RenBaseC.r, RenBaseC.g, RenBaseC.b});
    RenMoonGlowS *= std::exp(-10.0 * double(brightest));
    MoonDiscC.SetRGB(std::min(MoonHaloC.r, 0.374f), std::min(MoonHaloC.g, 0.374f), std::min(MoonHaloC.b, 0.438f));

    RenMoonPhAng = MoonPhAng;
    RenMoonPhES = MoonPhES;
    RenMoonPhTA = MoonPhTA;
    RenMoonPhHard = MoonPhHard;
    if (SkyFlags & kSkyMoonPhase) {
        const double a = MoonPhAng > 180.0 ? 360.0 - MoonPhAng : MoonPhAng;
        RenMoonGlowS = std::max(RenMoonGlowS * std::exp(-4.0 * a / 180.0), RenMoonGlowS * MoonPhES);
    }
}

// The settings the render reads as they stand.
void C3dSky::CopyRenderScalars_()
{
    RenBaseIllScl = BaseIllScl;
    RenMaxIllScl = MaxIllScl;
    RenLinkColBl = LinkColBl;
    RenLinkValBl = LinkValBl;
    RenRingInt = RingInt;
    RenRingPriWid = RingPriWid;
    RenRingSecWid = RingSecWid;
    RenRBowDist = RBowDist;
    RenRBowVisi = RBowVisi;
    RenRBowPriWid = RBowPriWid;
    RenRBowSecWid = RBowSecWid;
    RenRBowGndFad = RBowGndFad;
    RenRBowGndPos = RBowGndPos;
    RenRBowCldFad = RBowCldFad;
    RenRBowCldPos = RBowCldPos;
    RenCumulusC = CumulusC;
    RenAmbientTintC = AmbientC;
}

// The cumulus and ambient colours tinted by the sun's height y, and the light on the clouds
// between the sun's and the moon's by the moon's height m.
void C3dSky::TintCloudsByHeight_(double y, double m)
{
    const C3dColor black(0.0f, 0.0f, 0.0f);
    // The hue goes through a signed 16-bit value and a signed remainder.
    C3dColor tint = black;
    const int16_t hueStep = int16_t(int32_t(std::trunc(y * 150.0 + 255.0)));
    HLSToRGB(tint, float(int32_t(hueStep % 255)) / 255.0f, 130.0f / 255.0f, 1.0f);
    const double e = std::exp(-10.0 * std::fabs(y));
    C3dColor::Lerp(RenCumulusC, tint, RenCumulusC, float(e));
    C3dColor::Lerp(RenAmbientTintC, tint, RenAmbientTintC, float(0.75 * e));
    RenCumulusC = PrepScaled(RenCumulusC, m >= 0.125 ? 0.625f : float(1.0 - 3.0 * m));

    if (m >= 0.25)
        CloudLightC = MoonDiscC;
    else if (m <= 0.0)
        CloudLightC = SunDiscC;
    else
        C3dColor::Lerp(SunDiscC, MoonDiscC, CloudLightC, float(4.0 * m));
}

// Each cloud texture starts the render with its gradients cleared, per thread slot when several
// threads render.
void C3dSky::PrepareCloudTextures_()
{
    const bool singleProcessor = GetProcessorCount() == 1;
    for (C3dTexture* texture : CloudTextures) {
        if (!texture)
            continue;
        if (singleProcessor) {
            std::fill(std::begin(texture->data.output.gradient), std::end(texture->data.output.gradient), 0.0);
        } else {
            for (int32_t t = 0; t < int32_t(kRenderThreadSlots); ++t)
                std::fill(std::begin(texture->OutputMT(t).gradient), std::end(texture->OutputMT(t).gradient), 0.0);
        }
        texture->PrepareEvaluation(true);
    }
}

// The cloud layers' heights, offsets (following the view when linked) and scales.
void C3dSky::PlaceCloudLayers_(double h, const C34Matrix* view)
{
    HorizonHaze = h / 2.0;
    RenSkyLevelLow = SkyLevelLow;
    RenSkyLevel = SkyLevel;
    CloudPlane = (SkyFlags2 & kSky2UpperFixed) ? 34.1796875 : SkyLevel;
    CloudPlaneLow = (SkyFlags2 & kSky2LowerFixed) ? 9.765625 : SkyLevelLow;
    if (!(SkyFlags2 & kSky2UpperLinked)) {
        RenCloudX = CloudX * 0.5;
        RenCloudZ = CloudZ * 0.5;
    } else if (view) {
        RenCloudX = CloudX * 0.5 - view->m[3][0];
        RenCloudZ = CloudZ * 0.5 - view->m[3][2];
    }
    if (!(SkyFlags2 & kSky2LowerLinked)) {
        RenCloudXLow = CloudXLow;
        RenCloudZLow = CloudZLow;
    } else if (view) {
        RenCloudXLow = CloudXLow - view->m[3][0];
        RenCloudZLow = CloudZLow - view->m[3][2];
    }
    CloudScale = Frequency / 390.625;
    CloudScaleLow = FrequencyLow / 390.625;
    RenCloudTurbulence = CloudTurbulence;
    RenCloudTurbulenceLow = CloudTurbulenceLow;
    RenCloudPhase = CloudPhase;
    RenCloudPhaseLow = CloudPhaseLow;
}

// The dome colour: black when off, the set colour, or the set colour mixed with the sky's.
void C3dSky::MixDomeColour_(bool byElevation)
{
    const C3dColor black(0.0f, 0.0f, 0.0f);
    if (!(SkyFlags & kSkyDome)) {
        RenDomeC = black;
    } else if (!byElevation) {
        RenDomeC = DomeC;
    } else {
        const auto mix = [&](float dome, float base, float halo, float cumulus, float body) {
            return 0.5f * (dome + 0.2f * (2.0f * base + halo + cumulus + body));
        };
        RenDomeC.SetRGB(mix(DomeC.r, RenBaseC.r, SunHaloC.r, RenCumulusC.r, BodyC.r),
                        mix(DomeC.g, RenBaseC.g, SunHaloC.g, RenCumulusC.g, BodyC.g),
                        mix(DomeC.b, RenBaseC.b, SunHaloC.b, RenCumulusC.b, BodyC.b));
    }
}

// The haze weights by the body's height and the aerial shift, and the haze and fog distances.
void C3dSky::WeighHaze_()
{
    const float a = (HazeC.r + HazeC.g + HazeC.b) * 0.333333f;
    const double v = 4.0 * BodyDir.y;
    double weights[3] = {1.0 + a * (std::max(2.0 - v, 0.5) - 1.0), 1.0, 1.0 + a * (std::max(v, 0.5) - 1.0)};
    if (SkyFlags & kSkyAerialPerspective) {
        const float shift[3] = {HazeShfClr.r, HazeShfClr.g, HazeShfClr.b};
        for (int i = 0; i < 3; ++i)
            weights[i] += 250.0 * double(shift[i]) * double(shift[i]);
    }
    const float f = float(1.0 - std::exp(-30.0 * HazeAmount / 5.0));
    for (int i = 0; i < 3; ++i)
        HazeWeights[i] = float(weights[i] * f);

    HazeStart = 4.8828125;
    if (SkyFlags2 & kSky2SecondHazeRule)
        HazeDistance = HazeAmount <= 1.0 ? 390.625 - 232.421875 * HazeAmount : 195.3125 - 37.109375 * HazeAmount;
    else
        HazeDistance = 390.625 - 76.171875 * HazeAmount;
    if (!(HazeDistance >= kPrepLeastHazeDistance))
        HazeDistance = kPrepLeastHazeDistance;
    FogStart = 0.390625;
    FogScale = 19.53125;
}

int32_t C3dSky::PrepareForRender(C3dBaseSpoolTable* table, const C34Matrix* view)
{
    if (!table)
        return kErrInvalidParameter;
    CHolder hold(table);
    if (!hold.IsHeld())
        return FulcrumError_(table->SmResult());
    EnsureNoiseState();
    const SSkySunLink& link = SkySunLink();
    // The distant lights belong to the scene, not to the sun: they are taken with or without one.
    try {
        if (link.collectDistantLights)
            link.collectDistantLights(*table, Render.distantLights);
        else
            Render.distantLights.clear();
    } catch (const std::bad_alloc&) {
        Render.distantLights.clear();
        return kErrOutOfMemory;
    }
    int32_t sunIndex = -1;
    C3dSunLight* sun = link.findSunLight ? link.findSunLight(*table, sunIndex) : nullptr;
    if (!sun)
        return kNoErr;

    const SSkySunStart values = link.sunValues(*sun);
    const C3dColor discA = values.discColor;
    const C3dColor haloB = values.haloColor;
    C3dVector D = values.sunVector;
    link.attachSky(*sun, this);
    if ((SkyFlags & kSkySunToView) && view) {
        const C34Matrix inverse = view->Inverse();
        const double(&n)[4][3] = inverse.m;
        D = C3dVector(n[0][0] * D.x + n[0][1] * D.y + n[0][2] * D.z, n[1][0] * D.x + n[1][1] * D.y + n[1][2] * D.z,
                      n[2][0] * D.x + n[2][1] * D.y + n[2][2] * D.z);
    }
    if (AerialPerspective) {
        AerialPerspective->Reset();
        AerialPerspective->SunLight = sun;
        AerialPerspective->SunLightIndex = sunIndex;
    }

    SunDir = D;
    SunDiscC = discA;
    SunHaloC = haloB;
    RenSunGlowS = SunGlowS;
    RenSunDiscI = SunDiscI;
    MoonDiscC = discA;
    RenMoonGlowS = MoonGlowS;
    RenMoonDiscI = MoonDiscI;

    const double h = ((SkyFlags & kSkyHaze) && !(SkyFlags & kSkyHazeOffDome)) ? std::clamp(HazeAmount * 0.2, 0.0, 1.0)
                                                                            : 0.0;
    const double yRaw = D.y;
    const double y = std::clamp(yRaw, -1.0, 1.0);
    const bool byElevation = PrepSkyShadesByElevation(SkyFlags);
    const bool model = (SkyFlags & kSkyAtmosphereModel) != 0;
    ShadesBySunHeight_(y, h, byElevation, model);

    MoonOppositeSun_(D);
    CopyRenderScalars_();

    TintCloudsByHeight_(y, -yRaw);

    if (model || yRaw >= 0.0) {
        BodyDir = SunDir;
        BodyC = SunDiscC;
        BodyHaloC = SunHaloC;
    } else {
        BodyDir = MoonDir;
        BodyC = MoonDiscC;
        BodyHaloC = MoonHaloC;
    }

    PrepareCloudTextures_();
    PlaceCloudLayers_(h, view);

    MixDomeColour_(byElevation);

    link.setDominantBody(*sun, BodyDir, BodyC);
    LightDir = BodyDir;
    LightC = BodyC;
    LightInt = values.intensity;
    RenAmbientC = AmbientC;
    RenAmbientInt = AmbientInt;
    RenShadowInt = (SkyFlags & kSkyShadows) ? ShadowInt : 1.0;
    RenFogC = FogC;
    RenHazeC = HazeC;

    WeighHaze_();

    SetStarRotation_();
    PublishRenderValues_();

    if ((SkyFlags2 & (kSky2Stars | kSky2Comets)) && !StarField)
        return StarSeed < 0 ? LoadStarCatalogue() : MakeRandomStarField();
    return kNoErr;
}
