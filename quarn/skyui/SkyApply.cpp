/*
 * Turns a snapshot of sky settings into the values held by the sky and its sun light, converting
 * slider units into sky units on the way. ApplySkySettings rewrites both flag words, rebuilds the
 * star field if a star setting differs, lengthens the clock, and then compares now with before
 * value by value. Plain numbers and colours go through CSkyKeyWriter; values that feed a vector or
 * two channels are compared in place and then keyed by hand. The member is written before its
 * channel is keyed. The sky's writer and the sun's writer report into one shared flag, which
 * becomes the return value.
 */
#include "quarn/skyui/SkyApply.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Math.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/StarField.h"
#include "quarn/sky/SkyFlags.h"

namespace {

// Radians in one degree; the rainbow widths below are worked out in degrees and need it for
// std::tan.
constexpr double kApplyDegrees = 3.14159265358979323846 / 180.0;

C3dColor ApplyColorOf(const CImVector& word)
{
    // Maps each byte from 0..255 to 0..1, so 255 gives 1.0 and 51 gives 0.2. The word's fourth
    // byte is dropped.
    return C3dColor(float(word.R_()) / 255.0f, float(word.G_()) / 255.0f, float(word.B_()) / 255.0f);
}

// A clip distance: 100 stands for no clipping.
double ApplyClipDistance(float v)
{
    // The slider is logarithmic: 0 gives a distance of 1, 10 gives about 22026. The test for 100
    // is exact, so 99.9 still gives a finite distance.
    return v == 100.0f ? std::numeric_limits<double>::infinity() : CMath::exp_(double(v));
}

// Writes values and sets keys for one entity, remembering whether a key was added.
class CSkyKeyWriter {
public:
    // Holds references only: the entity, the context and the flag must outlive the writer. Several
    // writers may share one flag.
    CSkyKeyWriter(C3dAnimBase& entity, const SSkyApplyContext& context, bool& keyAdded)
        : entity_(entity), context_(context), keyAdded_(keyAdded)
    {
    }
    void Key(int32_t channel, bool allowed = true)
    {
        // Three conditions gate a key: the caller allows it, the document is in animation mode,
        // and there is a clock to take the time from.
        if (!allowed || !context_.recordKeys || !context_.clock)
            return;
        const double t = context_.clock->AnimationTime();
        uint8_t added = 0;
        // The flag is raised here but not lowered, so a later channel that adds no key cannot hide
        // an earlier one that did.
        entity_.SetKeyAtTime(&t, &added, channel);
        if (added)
            keyAdded_ = true;
    }
    // member = value of the setting when the setting changed, keyed on the channel.
    template <typename T, typename F>
    void Scalar(float now, float before, T& member, int32_t channel, F convert, bool keyAllowed = true)
    {
        // An unchanged setting leaves the member as it is, so a value the setting merely repeats
        // is neither rewritten nor keyed.
        if (now == before)
            return;
        // The member is written even when keyAllowed is false; that argument holds back the key
        // alone. A fog slider moved while fog is off therefore still reaches the sky.
        member = T(convert(double(now)));
        Key(channel, keyAllowed);
    }
    void Color(const CImVector& now, const CImVector& before, C3dColor& member, int32_t channel)
    {
        // Compares the packed words, so a difference in any of the four bytes counts as a change.
        if (now.Get() == before.Get())
            return;
        member = ApplyColorOf(now);
        Key(channel);
    }

private:
    C3dAnimBase& entity_;
    const SSkyApplyContext& context_;
    bool& keyAdded_;
};

bool ApplyStarSettingsChanged(const SSkySettings& a, const SSkySettings& b)
{
    // The two on switches belong here as well as the counts, because switching both off has to
    // release the star field and switching one on has to build it.
    return a.starsOn != b.starsOn || a.starCount != b.starCount || a.starIntensity != b.starIntensity ||
           a.cometsOn != b.cometsOn || a.cometCount != b.cometCount || a.cometIntensity != b.cometIntensity ||
           a.starSeed != b.starSeed;
}

void ApplyMemoryDots(const CViewDotTable& dots)
{
    SSkySnapshot& store = CurrentSkySnapshot();
    SSkyMemoryImages& images = SkyMemoryImages();
    // Bounded by both the store and the palette's table, so a table with fewer items fills just
    // the first entries of the store.
    for (uint32_t i = 0; i < SSkySnapshot::kDots && i < dots.Items.size(); ++i) {
        const CViewDotItem& dot = dots.Items[i];
        store.settings[i] = dot.Settings;
        store.dotUsed[i] = dot.HasValue;
        store.dotValues[i] = dot.Value1;
        // A dot without an HDR image has already had its settings stored above; only the picture
        // copy is skipped, as it is when the image store cannot be created.
        if (!dot.HdrImage || !images.Create())
            continue;
        if (C3dHDRImage* image = images.At(int32_t(i))) {
            C3dHDRImage::CopyValues(image, dot.HdrImage.get());
            // Bit i marks that image i has been filled: dot index 3 sets the value 8.
            images.mask = int16_t(images.mask | (1 << i));
        }
    }
}

} // namespace

uint32_t SkyFlagsFromSettings(const SSkySettings& s, uint32_t oldFlags)
{
    // Three rainbow flags are set whatever the settings say. The haze-off-dome and
    // plain-background bits have no switch in the snapshot and are carried over, since they would
    // otherwise be lost with each application.
    uint32_t f = kSkyBowLitByLight | kSkyBowGroundLimit | kSkyBowTopLimit |
                 (oldFlags & (kSkyHazeOffDome | kSkyPlainBackground));
    auto bit = [&f](uint8_t on, uint32_t value) {
        if (on)
            f |= value;
    };
    bit(s.hazeOn, kSkyHaze);
    // The mode is a four-letter code. A code other than these three, such as "aoff", leaves all
    // three mode bits clear.
    if (s.skyMode == int32_t(FourCC("soft")))
        f |= kSkySoft;
    else if (s.skyMode == int32_t(FourCC("dark")))
        f |= kSkyDark;
    else if (s.skyMode == int32_t(FourCC("cust")))
        f |= kSkyCustom;
    bit(s.fogOn, kSkyFog);
    bit(s.upperLayerOn, kSkyUpperLayer);
    bit(s.lowerLayerOn, kSkyLowerLayer);
    bit(s.skyShadows, kSkyShadows);
    // The dome has no switch of its own: a dome colour word other than zero turns it on.
    bit(s.domeColor.Get() != 0, kSkyDome);
    bit(s.sunLinkedToView, kSkySunToView);
    bit(s.blendHaze, kSkyBlendHaze);
    bit(s.rainbows, kSkyRainbows);
    bit(s.sunAndMoonHidden, kSkyNoSunMoon);
    bit(s.ringsOn, kSkyRings);
    bit(s.moonPictureOn, kSkyMoonPicture);
    bit(s.moonPhaseOn, kSkyMoonPhase);
    bit(s.illusionOn, kSkyIllusion);
    bit(s.blendFog, kSkyBlendFog);
    bit(s.volumetricOn, kSkyVisibleAir);
    bit(s.aerialScattering, kSkyAtmosphereModel);
    bit(s.secondaryRingsOn, kSkySecondaryRings);
    bit(s.secondaryRainbow, kSkySecondaryBow);
    bit(s.perspectiveOn, kSkyAerialPerspective);
    return f;
}

uint32_t SkyFlags2FromSettings(const SSkySettings& s)
{
    // The combination mode supplies the starting bits, and the switches are added on top without
    // clearing any of them.
    uint32_t f = uint32_t(s.combinationMode);
    // The position in this list is the bit number, so the order is part of the flag layout:
    // starsOn at index 1 gives 2, lowerLayerOnShell at index 10 gives 1024. Inserting an entry
    // would shift the ones after it.
    const uint8_t switches[11] = {s.flags2Bit0,         s.starsOn,
                                  s.cometsOn,           s.upperLayerShadows,
                                  s.lowerLayerShadows,  s.upperLayerFixed,
                                  s.lowerLayerFixed,    s.upperLayerFollowsCamera,
                                  s.lowerLayerFollowsCamera, s.upperLayerOnShell,
                                  s.lowerLayerOnShell};
    for (uint32_t i = 0; i < 11; ++i)
        if (switches[i])
            f |= 1u << i;
    return f;
}

bool ApplySkySettings(C3dSky& sky, const SSkySettings& now, const SSkySettings& before, C3dSunLight& sun,
                      const SSkyApplyContext& context)
{
    bool keyAdded = false;
    const SSkySettings& s = now;
    const SSkySettings& p = before;

    // The old flag word is read as an argument before it is overwritten, which is how the
    // carried-over bits survive.
    sky.SkyFlags = SkyFlagsFromSettings(s, sky.SkyFlags);
    sky.SkyFlags2 = SkyFlags2FromSettings(s);

    // Rebuilding is tied to the star settings, so moving some other slider keeps the existing star
    // field.
    if (ApplyStarSettingsChanged(s, p)) {
        sky.StarSeed = s.starSeed;
        sky.StarCount = s.starCount;
        sky.CometCount = s.cometCount;
        // A slider value of 50 is normal strength: 50 gives 1.0 and 100 gives 2.0.
        sky.StarInt = s.starIntensity / 50.0;
        sky.CometInt = s.cometIntensity / 50.0;
        // Seeds, counts and strengths are stored before this choice. With stars and comets both
        // off the field is released; otherwise a negative seed selects the star catalogue and zero
        // or more a random field.
        if (!s.starsOn && !s.cometsOn)
            sky.ReleaseStarField();
        else if (sky.StarSeed < 0)
            sky.LoadStarCatalogue();
        else
            sky.MakeRandomStarField();
    }

    // The duration has to reach the current time before the first key is set there.
    if (context.recordKeys && context.clock)
        context.clock->ExtendDurationToCurrent();

    CSkyKeyWriter k(sky, context, keyAdded);
    // Slider 0 gives 4.8828125, 50 gives 83.0078125 and 100 gives 161.1328125; the factor
    // 0.0009765625 is 1/1024.
    const auto level = [](double v) { return v / 100.0 * 160000.0 * 0.0009765625 + 4.8828125; };
    const auto cover = [](double v) { return v / 100.0 * 2.5; };
    const auto amplitude = [](double v) { return v / 500.0 * 5.0; };
    // 200 on the slider gives the top value 2. The lower clamp keeps the frequency above zero:
    // slider 0 gives 0.0000001.
    const auto frequency = [](double v) { return std::clamp(v / 200.0 * 2.0, 0.0000001, 2.0); };
    const auto percent = [](double v) { return v / 100.0; };
    const auto same = [](double v) { return v; };
    const auto tenth = [](double v) { return v / 10.0; };
    const auto clip = [](double v) { return ApplyClipDistance(float(v)); };

    k.Scalar(s.upperCloudHeight, p.upperCloudHeight, sky.SkyLevel, kSkyChannelLevel, level);
    k.Scalar(s.lowerCloudHeight, p.lowerCloudHeight, sky.SkyLevelLow, 59, level);
    k.Scalar(s.upperCover, p.upperCover, sky.Cover, kSkyChannelCover, cover);
    k.Scalar(s.lowerCover, p.lowerCover, sky.CoverLow, 60, cover);
    k.Scalar(s.upperAmplitude, p.upperAmplitude, sky.Amplitude, kSkyChannelAmplitude, amplitude);
    k.Scalar(s.lowerAmplitude, p.lowerAmplitude, sky.AmplitudeLow, 61, amplitude);
    k.Scalar(s.upperFrequency, p.upperFrequency, sky.Frequency, kSkyChannelFrequency, frequency);
    k.Scalar(s.lowerFrequency, p.lowerFrequency, sky.FrequencyLow, 62, frequency);
    // The setting counts darkness while the member counts light let through: 30 becomes 0.7. With
    // sky shadows off the value is stored without a key.
    k.Scalar(s.shadow, p.shadow, sky.ShadowInt, kSkyChannelShadow, [](double v) { return 1.0 - v / 100.0; },
             s.skyShadows != 0);

    const bool fog = s.fogOn != 0;
    // Squared for finer control at the low end: 10 gives 0.05, 50 gives 1.25 and 100 gives 5.
    k.Scalar(s.fogThickness, p.fogThickness, sky.FogThick, kSkyChannelFogThick,
             [](double v) { return v * v / 100.0 / 20.0; }, fog);
    k.Scalar(s.fogDensity, p.fogDensity, sky.FogAmount, kSkyChannelFogAmount, percent, fog);
    k.Scalar(s.fogHeight, p.fogHeight, sky.FogOffset, 47, percent, fog);
    k.Scalar(s.fogClip, p.fogClip, sky.FogClpDst, 48, clip, fog);

    const bool haze = s.hazeOn != 0;
    k.Scalar(s.hazeThickness, p.hazeThickness, sky.HazeThick, 46, percent, haze);
    k.Scalar(s.hazeDensity, p.hazeDensity, sky.HazeAmount, kSkyChannelHazeAmount,
             [](double v) { return v / 100.0 * 5.0; }, haze);
    // Shifts a range of -100..100 onto 0..1, so the middle position 0 becomes 0.5.
    k.Scalar(s.hazeHeight, p.hazeHeight, sky.HazeOffset, 44, [](double v) { return (v + 100.0) / 200.0; }, haze);
    k.Scalar(s.hazeClip, p.hazeClip, sky.HazeClpDst, 45, clip, haze);

    if (s.perspective[0] != p.perspective[0] || s.perspective[1] != p.perspective[1] ||
        s.perspective[2] != p.perspective[2]) {
        // Each component is taken as a signed byte, which lets a colour shift be negative: -50
        // becomes -0.5. It is keyed only while aerial perspective is on.
        sky.HazeShfClr = C3dColor(float(int8_t(s.perspective[0])) / 100.0f, float(int8_t(s.perspective[1])) / 100.0f,
                                  float(int8_t(s.perspective[2])) / 100.0f);
        k.Key(43, s.perspectiveOn != 0);
    }

    // The illusion's two sliders: the maximum and the base scale, as the snapshot fills them.
    k.Scalar(s.illusionMaximum, p.illusionMaximum, sky.MaxIllScl, 25, tenth);
    k.Scalar(s.illusionBase, p.illusionBase, sky.BaseIllScl, 24, tenth);
    k.Scalar(s.ringIntensity, p.ringIntensity, sky.RingInt, 28, percent);
    if (s.ringWidth != p.ringWidth) {
        // One slider drives both rings, the secondary at half the primary width: 20 gives 2.0 and
        // 1.0. Both channels are keyed so that the two stay in proportion over time.
        sky.RingPriWid = s.ringWidth / 10.0;
        sky.RingSecWid = sky.RingPriWid / 2.0;
        k.Key(29);
        k.Key(30);
    }
    k.Scalar(s.earthShine, p.earthShine, sky.MoonPhES, 21, percent);
    // The square root raises low settings: 25 gives 0.5, while 100 gives 1.0.
    k.Scalar(s.phaseHardness, p.phaseHardness, sky.MoonPhHard, 23,
             [](double v) { return CMath::sqrt_(v) / 10.0; });
    k.Scalar(s.moonPhaseAngle, p.moonPhaseAngle, sky.MoonPhAng, 20, same);
    k.Scalar(s.moonTilt, p.moonTilt, sky.MoonPhTA, 22, same);
    if (s.rainbowRadius != p.rainbowRadius) {
        // The slider covers 2 to 20 degrees, and the second width lies 2 degrees inside the first.
        // At 0 the angles are 2 and 0 degrees, at 100 they are 20 and 18.
        const double a = (s.rainbowRadius * 18.0 / 100.0 + 2.0) * kApplyDegrees;
        sky.RBowPriWid = std::tan(a);
        sky.RBowSecWid = std::tan(a - 2.0 * kApplyDegrees);
        k.Key(33);
        k.Key(34);
    }
    k.Scalar(s.rainbowOpacity, p.rainbowOpacity, sky.RBowVisi, 32, percent);
    k.Scalar(s.airDensity, p.airDensity, sky.VisiAirDen, 39, percent);
    // Stored as ten times the setting, so 5 gives 50, and not keyed.
    if (s.scatteringQuality != p.scatteringQuality)
        sky.VisiAirQuality = int32_t(uint32_t(s.scatteringQuality) * 10u);
    if (s.colorBlend != p.colorBlend) {
        sky.LinkColBl = s.colorBlend / 100.0;
        k.Key(26);
    }
    if (s.luminanceBlend != p.luminanceBlend) {
        sky.LinkValBl = s.luminanceBlend / 100.0;
        k.Key(27);
    }
    k.Scalar(s.windDirection, p.windDirection, sky.WindDir, 40, same);
    k.Scalar(s.lowerWindDirection, p.lowerWindDirection, sky.WindDirCulumus, 56, same);
    k.Scalar(s.windSpeed, p.windSpeed, sky.WindSpeed, 41, percent);
    k.Scalar(s.lowerWindSpeed, p.lowerWindSpeed, sky.WindSpeedCulumus, 57, percent);
    k.Scalar(s.windTurbulence, p.windTurbulence, sky.WindTurb, 42, percent);
    k.Scalar(s.lowerWindTurbulence, p.lowerWindTurbulence, sky.WindTurbCulumus, 58, percent);
    k.Scalar(s.sunGlow, p.sunGlow, sky.SunGlowS, 52, percent);
    k.Scalar(s.moonGlow, p.moonGlow, sky.MoonGlowS, 53, percent);
    k.Scalar(s.sunDisc, p.sunDisc, sky.SunDiscI, 54, percent);
    k.Scalar(s.moonDisc, p.moonDisc, sky.MoonDiscI, 55, percent);

    k.Color(s.baseColor, p.baseColor, sky.BaseC, kSkyChannelBaseColor);
    k.Color(s.horizonColor, p.horizonColor, sky.HorizontC, kSkyChannelHorizonColor);
    k.Color(s.backgroundColor, p.backgroundColor, sky.DefaultC, kSkyChannelDefaultColor);
    k.Color(s.cumulusColor, p.cumulusColor, sky.CumulusC, kSkyChannelCumulusColor);
    k.Color(s.domeColor, p.domeColor, sky.DomeC, kSkyChannelDomeColor);
    k.Color(s.ambientColor, p.ambientColor, sky.AmbientC, kSkyChannelAmbientColor);
    k.Color(s.hazeColor, p.hazeColor, sky.HazeC, kSkyChannelHazeColor);
    k.Color(s.fogColor, p.fogColor, sky.FogC, kSkyChannelFogColor);

    if (s.starOrientation[0] != p.starOrientation[0] || s.starOrientation[1] != p.starOrientation[1] ||
        s.starOrientation[2] != p.starOrientation[2]) {
        sky.StarOrient = C3dVector(s.starOrientation[0], s.starOrientation[1], s.starOrientation[2]);
        // Normalised before the key is set, so the channel is keyed with the unit vector in place.
        sky.StarOrient.Normalize();
        k.Key(kSkyChannelStarOrient);
    }

    // Index 0 is the upper layer and 1 the lower. No comparison with the previous snapshot is
    // made: a filled entry is copied on each application, and the texture is then prepared again
    // for its new data.
    for (uint32_t i = 0; i < 2; ++i) {
        C3dTexture* texture = sky.CloudTextures[i];
        if (!s.filled[i] || !texture)
            continue;
        texture->data = i == 0 ? s.upperCloudTexture : s.lowerCloudTexture;
        texture->PrepareEvaluation(false);
    }

    // The sun light.
    CSkyKeyWriter sk(sun, context, keyAdded);
    // The setting is inverted: the bit is set while sunLightFlagClear is zero.
    C3dObject::SetAttributeFlag(0x100, &sun, s.sunLightFlagClear == 0);
    sk.Scalar(s.sunDiffuse, p.sunDiffuse, sun.intensity, kSunChannelIntensity, percent);
    sk.Scalar(s.sunSpecular, p.sunSpecular, sun.specularIntensity, kSunChannelSpecular, percent);
    if (s.sunDirection[0] != p.sunDirection[0] || s.sunDirection[1] != p.sunDirection[1] ||
        s.sunDirection[2] != p.sunDirection[2]) {
        sun.sunVector = C3dVector(s.sunDirection[0], s.sunDirection[1], s.sunDirection[2]);
        sun.sunVector.Normalize();
        sk.Key(kSunChannelVector);
    }
    // These two angles are copied without comparison and without a key; the direction vector above
    // is what gets keyed.
    sun.sunValueA = s.sunAzimuth;
    sun.sunValueB = s.sunAltitude;
    if (s.sunColor.Get() != p.sunColor.Get()) {
        // The disc takes the light's colour, and the single colour key follows both writes.
        sun.color = ApplyColorOf(s.sunColor);
        sun.discColor = sun.color;
        sk.Key(kSunChannelColor);
    }
    if (s.sunSecondColor.Get() != p.sunSecondColor.Get()) {
        sun.haloColor = ApplyColorOf(s.sunSecondColor);
        sk.Key(kSunChannelHalo);
    }
    // Zero when soft shadows are off, whatever the slider says; a softness of 50 gives 0.5 when
    // they are on. There is no comparison here, so in animation mode the channel is keyed on each
    // application.
    sun.softShadow = s.softShadows ? s.shadowSoftness / 100.0 : 0.0;
    sk.Key(kSunChannelSoftShadow);

    if (context.dots)
        ApplyMemoryDots(*context.dots);
    return keyAdded;
}
