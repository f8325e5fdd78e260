#pragma once
// SLightSettings: the editable values of one light in the light editor's units, and their
// exchange with lights: loading a record from a light, storing it into a light, copying a record
// and storing the gel material. The editor never edits a light directly; it edits a record and
// stores it into every light under edit.
//
// Units: intensities x 5; shadow values, soft shadow, sky interaction, cluster bias, randomness
// and fill distribution x 100; falloff (the light's range) x 10; distance gradient range
// x 1024 / 100 and offset x 100; edge softness x 20 (0 for sphere lights). Colours are packed
// 0x00RRGGBB.

#include <cstdint>
#include <vector>

#include "quarn/material/Gradient.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dLight;
class C3dMaterial;
class C3dObject;

struct SLightSettings {
    uint32_t visibleMode = 0;  // 0, 'surl', 'voll' or 'flar'
    uint8_t shadowsOff = 0;
    uint8_t previewInScene = 0;
    uint8_t infinite = 0;
    uint32_t falloffMode = 0;  // 'nofa', 'linf', 'sqrf', 'rngf'
    uint8_t isDistant = 0;
    uint32_t distantShape = 0;  // 'radl' or 'spot'
    float skyInteraction = 0.0f;
    C3dVector direction;
    uint32_t skyInteractionColour = 0;
    uint8_t isParallel = 0;
    uint8_t infiniteWidth = 0;
    uint8_t useDirectionControl = 0;
    uint8_t isCluster = 0;
    uint8_t clusterDistant = 0;
    uint8_t selfShadow = 0;
    uint8_t inward = 0;
    uint8_t outward = 0;
    double fillDistribution = 0.0;
    int32_t clusterQuality = 0;
    double clusterBias = 0.0;
    double clusterRandomness = 0.0;
    uint32_t clusterShape = 0;  // 'dome' or '3dfl'
    int32_t intensity = 0;
    int32_t specularIntensity = 0;
    int32_t softness = 0;
    int32_t shadowAmbience = 0;
    int32_t shadowIntensity = 0;
    int32_t softShadow = 0;
    float falloff = 0.0f;
    uint8_t influenceAll = 0;
    float range = 0.0f;
    float offset = 0.0f;
    uint8_t volumeFlags[5] = {};
    float volumeValues[4] = {};
    uint8_t surfaceFlags[5] = {};
    float surfaceValue = 0.0f;
    uint32_t lightColour = 0;
    uint32_t ambientColour = 0;
    uint8_t gelMode = 0;  // 0 uniform, 1 gradient
    C3dGradient gelGradient;
    uint8_t useGel = 0;
    uint8_t taOptimization = 0;
    float taOptimizationFactor = 0.0f;

    // Zeroed but for a default gradient and two new empty materials, each held by one reference
    // (either may be missing when memory ran out).
    SLightSettings();
    ~SLightSettings();
    SLightSettings(const SLightSettings&) = delete;
    SLightSettings& operator=(const SLightSettings&) = delete;

    C3dMaterial* GelMaterial() const { return gelMaterial_; }
    C3dMaterial* FlareMaterial() const { return flareMaterial_; }

private:
    C3dMaterial* gelMaterial_ = nullptr;    // one reference
    C3dMaterial* flareMaterial_ = nullptr;  // one reference
};

// The material flag bits behind the five visible-appearance option bytes, in byte order.
extern const uint32_t kVisibleOptionBits[5];

// Colours packed as 0x00RRGGBB, each channel clamped to 0..1 and truncated from x 255.
uint32_t ColorToRGB24(const C3dColor& colour);
C3dColor RGB24ToColor(uint32_t packed);

// Every field of source into target; the gradient's tables and settings; the gel and flare
// materials by content when both records hold one (a record without one leaves the target's).
// The material copy's error, else 0.
int32_t CopyLightSettings(const SLightSettings& source, SLightSettings& target);

// The visible-appearance defaults: volume values 0.847, 0, 1, 0.492, volume options 0 0 1 0 1,
// surface options 0 0 0 1 0, surface value 0.5.
void SetVisibleDefaults(SLightSettings& settings);
// The record's visible-volume ('voll') or visible-surface ('surl') options into the material's
// flag bits and values; nothing for another mode.
void ApplyVisibleOptionsToMaterial(C3dMaterial& material, const SLightSettings& settings);

// Fills the record from the light: 1 for a sphere light (softness does not apply), else 0; the
// error of a material copy instead.
int32_t LoadLightSettings(C3dLight& light, SLightSettings& settings);

// What storing a record needs beyond the light and the record.
struct SLightStoreOptions {
    // The objects of the exclusion list and whether each is ticked (null: the list stays).
    struct SExcluded {
        const char* name;  // "Background" stands for the background
        bool ticked;
    };
    const std::vector<SExcluded>* excluded = nullptr;
    // Keys are set at this time on every animated channel whose value changed (null: none).
    const double* keyTime = nullptr;
};
// Stores the record into the light, the mirror of LoadLightSettings; the class values only into
// a light of the class the record was loaded from. 9 when the gel gradient cannot be made.
int32_t StoreLightSettings(C3dLight& light, const SLightSettings& settings, const SLightStoreOptions& options = {});

// The material (unless it is the light's own already) copied into the light's own material;
// with none the light's material reset to defaults, a white constant diffuse colour and the
// record's visible options. The copy's error, else 0.
int32_t StoreLightGelMaterial(C3dLight& light, const C3dMaterial* material, const SLightSettings& settings);

// Every edited light but sun lights takes the gel material, then the record. The first error.
int32_t StoreSettingsToEditedLights(const std::vector<C3dObject*>& lights, const SLightSettings& settings,
                                    const SLightStoreOptions& options = {});
