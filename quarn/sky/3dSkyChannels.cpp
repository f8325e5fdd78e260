// The sky's animated channels: their timelines and the evaluation that moves the clouds with
// the wind.

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/sky/3dSky.h"

namespace {

// Ties the sky's channel ids to its member variables and, during animation, sums the wind into
// cloud offsets. ChannelMember_ maps an id to a member, and CreateChannelTimeline and
// BindTimelines cast that untyped pointer by ChannelKind, so the two must agree for each id.
// EvaluateAtTime runs the base evaluation first, then samples the wind channels again from their
// first key, with the bound members WindDir, WindSpeed and their lower-layer twins as its working
// values.
constexpr double kSkyWindStep = 0.005;
constexpr double kSkyDegrees = 0.01745329251994;
constexpr int32_t kSkyWindDir = 40, kSkyWindSpeed = 41, kSkyWindDirLow = 56, kSkyWindSpeedLow = 57;

template <class TL, class V>
void RebindSkyTimeline(w3dCTimelineList& list, int32_t channel, V* member)
{
    // A missing timeline, or one of another class, fails the cast and is passed over.
    if (auto* t = dynamic_cast<TL*>(list.Timeline(channel)))
        t->BindValue(member);
}

} // namespace

void* C3dSky::ChannelMember_(uint32_t channel)
{
    // The position is the channel id, which stored records also use, so entries must not move;
    // nullptr holds the place of an id without a member. Id 40 gives WindDir, id 56 its
    // lower-layer twin.
    void* const members[kChannelCount] = {
        &SkyLevel,   &CumulusC,   &CirrusC,    nullptr,     nullptr,    &Cover,      &Amplitude,  &Frequency,
        &BaseC,      &HorizontC,  &DomeC,      &DefaultC,   &ShadowInt, &AmbientC,   &AmbientInt, &HazeC,
        &HazeAmount, &FogC,       &FogThick,   &FogAmount,  &MoonPhAng, &MoonPhES,   &MoonPhTA,   &MoonPhHard,
        &BaseIllScl, &MaxIllScl,  &LinkColBl,  &LinkValBl,  &RingInt,   &RingPriWid, &RingSecWid, nullptr,
        &RBowVisi,   &RBowPriWid, &RBowSecWid, nullptr,     nullptr,    nullptr,     nullptr,     &VisiAirDen,
        &WindDir,    &WindSpeed,  &WindTurb,   &HazeShfClr, &HazeOffset, &HazeClpDst, &HazeThick, &FogOffset,
        &FogClpDst,  nullptr,     nullptr,     &StarOrient, &SunGlowS,  &MoonGlowS,  &SunDiscI,   &MoonDiscI,
        &WindDirCulumus, &WindSpeedCulumus, &WindTurbCulumus, &SkyLevelLow, &CoverLow, &AmplitudeLow, &FrequencyLow,
    };
    return channel < kChannelCount ? members[channel] : nullptr;
}

int32_t C3dSky::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    void* member = ChannelMember_(channel);
    w3dCTimelineList& list = Timelines();
    const int32_t c = int32_t(channel);
    switch (ChannelKind(channel)) {
    case EChannelKind::kDouble: return list.AddDoubleTimeline(c, static_cast<double*>(member), SharedLerpEval<double>());
    case EChannelKind::kColor: return list.AddBoundTimeline<CFloatColorTimeline>(c, static_cast<C3dColor*>(member), SharedLerpEval<C3dColor>());
    case EChannelKind::kVector: return list.AddVectorLTimeline(c, static_cast<C3dVector*>(member), SharedLerpEval<C3dVector>());
    case EChannelKind::kNone: break;
    }
    return kNoErr;
}

void C3dSky::BindTimelines()
{
    w3dCTimelineList& list = Timelines();
    for (uint32_t channel = 0; channel < list.Count() && channel < kChannelCount; ++channel) {
        const int32_t c = int32_t(channel);
        void* member = ChannelMember_(channel);
        switch (ChannelKind(channel)) {
        case EChannelKind::kDouble: RebindSkyTimeline<w3dCDoubleTimeline>(list, c, static_cast<double*>(member)); break;
        case EChannelKind::kColor: RebindSkyTimeline<CFloatColorTimeline>(list, c, static_cast<C3dColor*>(member)); break;
        case EChannelKind::kVector: RebindSkyTimeline<w3dCVectorLTimeline>(list, c, static_cast<C3dVector*>(member)); break;
        case EChannelKind::kNone: break;
        }
    }
}

int32_t C3dSky::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    w3dCTimelineList& list = Timelines();
    if (!clock_ || !clock_->AnimationMode() || list.Count() == 0)
        return kNoErr;
    if (int32_t err = C3dAnimBase::EvaluateAtTime(t, changed, channel))
        return err;

    const int32_t wind[4] = {kSkyWindDir, kSkyWindSpeed, kSkyWindDirLow, kSkyWindSpeedLow};
    bool allKeyed = true;
    double start = w3dCTimelineList::kRealMax;
    for (int32_t c : wind) {
        allKeyed = allKeyed && list.HasTimeline(c);
        if (list.HasTimeline(c) && list.FirstKeyTime(c) < start)
            start = list.FirstKeyTime(c);
    }
    const double end = *t < clock_->KeyDuration() ? *t : clock_->KeyDuration();

    // The wind's path is summed from the first wind key up to the time; the sums replace the
    // offsets only when every step evaluated.
    double x = 0.0, z = 0.0, xLow = 0.0, zLow = 0.0, phase = 0.0;
    // Without keys on all four wind channels, or before the first key, the sums stay zero and the
    // offsets below become zero. A NaN end has to be kept out: now == end would never hold and the
    // loop would not finish.
    if (allKeyed && !(start > *t) && !std::isnan(end)) {
        // Samples along the path report into this throwaway flag and leave the caller's changed
        // alone.
        uint8_t ignored = 0;
        double now = start;
        for (int32_t c : {kSkyWindDir, kSkyWindSpeed})
            if (int32_t err = list.EvaluateChannel(&now, c, &ignored))
                return err;
        for (;;) {
            for (int32_t c : {kSkyWindDirLow, kSkyWindSpeedLow})
                if (int32_t err = list.EvaluateChannel(&now, c, &ignored))
                    return err;
            const float a = float(WindDir * kSkyDegrees), b = float(WindDirCulumus * kSkyDegrees);
            // Each sample adds the whole speed, not speed times step, so the offsets depend on
            // kSkyWindStep. From 0 to 0.012 the samples fall at 0, 0.005, 0.010 and 0.012, and
            // phase reaches 2.0.
            x += WindSpeed * std::cos(a);
            z += WindSpeed * std::sin(a);
            xLow += WindSpeedCulumus * std::cos(b);
            zLow += WindSpeedCulumus * std::sin(b);
            phase += 0.5;
            if (now == end)
                break;
            // The last step is cut to land exactly on end, which the equality test above needs.
            now = now + kSkyWindStep < end ? now + kSkyWindStep : end;
            for (int32_t c : {kSkyWindDir, kSkyWindSpeed})
                if (int32_t err = list.EvaluateChannel(&now, c, &ignored))
                    return err;
        }
    }
    CloudX = x;
    CloudZ = z;
    CloudXLow = xLow;
    CloudZLow = zLow;
    CloudPhase = phase;
    CloudPhaseLow = phase;
    // Turbulence is not summed: the loop leaves it alone, so its current value is taken.
    CloudTurbulence = WindTurb;
    CloudTurbulenceLow = WindTurbCulumus;
    for (C3dTexture* texture : CloudTextures)
        if (texture)
            texture->EvaluateAtTime(t, changed, -1);
    return kNoErr;
}
