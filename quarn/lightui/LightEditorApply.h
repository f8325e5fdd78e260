#pragma once
// The light editor's step that writes its settings into a light: flag bits, intensities,
// colours, range, shadow values, the gel, the size by light type, the visible-light materials,
// and in animation mode a key for every setting that changed since editing began.

#include <cstdint>

class C3dGradient;
class C3dLight;
class C3dMaterial;
class w3dCAnimManager;

// The editor's settings in the units of its controls.
struct SLightEditorValues {
    uint8_t shadowSwitch = 0;            // attribute bit 0x800
    uint8_t secondSwitch = 0;            // attribute bit 0x2000
    uint32_t falloffKind = 0;            // 'sqrf', 'rngf', 'nofa'; any other: inverse distance
    uint32_t visibleKind = 0;            // 'voll', 'surl', 'flar' or none
    uint8_t gelGradientSwitch = 0;       // attribute bit 0x200000 and the editor's gradient
    uint8_t gelPictureSwitch = 0;        // attribute bit 0x1000
    uint8_t secondGelSwitch = 0;         // state bit 0x200000
    int32_t diffuse = 0;                 // / 5
    int32_t specular = 0;                // / 5
    uint32_t colour = 0xFFFFFF;          // 0xRRGGBB
    uint32_t shadowColour = 0;           // 0xRRGGBB
    int32_t influence = 1;               // copied: 1 the listed objects are unlit, 0 only they are lit
    int32_t range = 0;                   // / 10
    int32_t shadowColourIntensity = 0;   // / 100
    int32_t shadowLightness = 0;         // (100 - v) / 100
    int32_t softRadius = 0;              // / 100
    int32_t gelValue1 = 0;               // x 100 / 1024
    int32_t gelValue2 = 0;               // / 100
    double gelOptimization = 0.0;        // copied
    int32_t size = 0;                    // s = v x 5 / 100
    // The distant-light block ('dist' lights, with its switch): a value / 100, the direction, a
    // colour (0xRRGGBB) and the kind ('radl' makes a radial light: spot softness -1, else s).
    uint8_t distantSwitch = 0;
    int32_t distantValue = 0;
    double distantDirection[3] = {0, 1, 0};
    uint32_t distantColour = 0;
    uint32_t distantKind = 0;
    // The parallel-light block ('prll' lights, with its switch): s, two bytes, the direction.
    uint8_t parallelSwitch = 0;
    uint8_t parallelInfiniteWidth = 0;
    uint8_t parallelUseDirection = 0;
    double parallelDirection[3] = {0, 1, 0};
    // The cluster-light block ('clst' lights, with its switch): the sample count (fitted to the
    // layout and shape), bias, randomness and fill distribution / 100, the direction, the
    // inward, outward and self-shadow bytes, and the layout ('dome', any other '3dfl').
    uint8_t clusterSwitch = 0;
    int32_t clusterQuality = 0;
    int32_t clusterBias = 0;
    int32_t clusterRandomness = 0;
    int32_t clusterFill = 0;
    double clusterDirection[3] = {0, 1, 0};
    uint8_t clusterInward = 0;
    uint8_t clusterOutward = 0;
    uint8_t clusterSelfShadow = 0;
    uint32_t clusterLayout = 0;
    // Set when a distant block was applied: whether its kind was 'radl' (the editor remembers it).
    uint8_t* distantWasRadial = nullptr;
    const C3dGradient* gradient = nullptr;  // the editor's gel gradient
    const C3dMaterial* surface = nullptr;   // the editor's surface, volume and flare materials
    const C3dMaterial* volume = nullptr;
    const C3dMaterial* flare = nullptr;
};

// Applies now to light; start is what the editor showed when editing began and clock the
// document's (null: not animating). 1 for a missing or invalid light, 9 when the gel gradient
// cannot be made, else 0.
int32_t ApplyLightEditorSettings(C3dLight* light, const SLightEditorValues& now, const SLightEditorValues& start,
                                 w3dCAnimManager* clock);
