#pragma once
// Moving a settings snapshot into the sky and its sun light. Only what differs from the
// previous snapshot is written, so that in animation mode only the values the user really
// changed receive keys at the current time. User-interface thread only.

#include <cstdint>

class C3dSky;
class C3dSunLight;
class CViewDotTable;
class w3dCAnimManager;
struct SSkySettings;

// Sky channels keyed by the application, in the sky's channel order.
enum ESkyChannel : int32_t {
    kSkyChannelLevel = 0,
    kSkyChannelCumulusColor = 1,
    kSkyChannelCover = 5,
    kSkyChannelAmplitude = 6,
    kSkyChannelFrequency = 7,
    kSkyChannelBaseColor = 8,
    kSkyChannelHorizonColor = 9,
    kSkyChannelDomeColor = 10,
    kSkyChannelDefaultColor = 11,
    kSkyChannelShadow = 12,
    kSkyChannelAmbientColor = 13,
    kSkyChannelHazeColor = 15,
    kSkyChannelHazeAmount = 16,
    kSkyChannelFogColor = 17,
    kSkyChannelFogThick = 18,
    kSkyChannelFogAmount = 19,
    kSkyChannelStarOrient = 51,
};

// The sun light's channels the sky settings key.
enum ESunChannel : int32_t {
    kSunChannelIntensity = 8,
    kSunChannelSoftShadow = 9,
    kSunChannelSpecular = 15,
    kSunChannelColor = 16,
    kSunChannelHalo = 17,
    kSunChannelVector = 18,
};

// Where a settings application takes its time from and what it also writes.
struct SSkyApplyContext {
    // The document's clock: its key time for keys and its duration, lengthened to the current
    // time before keys are set. Keys need a clock.
    w3dCAnimManager* clock = nullptr;
    // The document's animation mode: changed channels are keyed at the current time.
    bool recordKeys = false;
    // The palette's five memory dots, copied into the program-wide memory-dot store; none:
    // the store is left alone.
    const CViewDotTable* dots = nullptr;
};

// Applies now to the sky and the sun light, comparing with before. Both flag words, the sun
// light's on flag, extras and soft radius are written every time; every other value only when
// its setting differs. True when a key was added (the caller tells the document window).
bool ApplySkySettings(C3dSky& sky, const SSkySettings& now, const SSkySettings& before, C3dSunLight& sun,
                      const SSkyApplyContext& context);

// The sky flag words a snapshot's switches give; oldFlags supplies the bits the snapshot does
// not hold (0x400 and 0x800).
uint32_t SkyFlagsFromSettings(const SSkySettings& settings, uint32_t oldFlags);
uint32_t SkyFlags2FromSettings(const SSkySettings& settings);
