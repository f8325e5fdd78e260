/*
 * Moves the editable values of a light between the light and a record. LoadLightSettings scales,
 * packs and copies them into the record, and the store functions undo the scaling when they write
 * them back. StoreSettingsToEditedLights drives the store side: for each light it settles the
 * material first, then the values, and stops at the first error. The record holds references to
 * two materials of its own, so materials are exchanged by copying content, not by sharing
 * pointers. Load and store must agree on each scale, flag and four-character code, so a change to
 * one needs the matching change in the other.
 */
#include "quarn/lightui/LightSettings.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/lightui/LightEditState.h"
#include "quarn/light/LightRoutines.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"

// Byte i of volumeFlags or surfaceFlags stands for entry i here, both when loading and when
// applying options to a material. Reordering the entries would change the meaning of both arrays
// and of the defaults in SetVisibleDefaults.
const uint32_t kVisibleOptionBits[5] = {0x100, 0x200, 0x400, 0x4, 0x2000};

namespace {

// The three bits are alternatives: a store clears the whole group and then sets at most one.
// Linear falloff is the state with none of them set.
constexpr uint32_t kSettingsFalloffBits = C3dLight::kRangedFalloff | C3dLight::kSquaredFalloff | C3dLight::kNoFalloff;

// Takes the reference that the record's destructor gives back. A failed creation comes through as
// null, so code that uses the record's materials has to test the pointer first.
C3dMaterial* SettingsNewMaterial()
{
    C3dMaterial* m = CreateMaterial();
    if (m)
        m->Reference();
    return m;
}

// The comparison matters for bits above the low byte: 0x100 narrowed straight to uint8_t would
// give 0, while this gives 1.
uint8_t SettingsByte(uint32_t word, uint32_t bits) { return (word & bits) != 0 ? 1 : 0; }

// Clamping comes first because converting an out-of-range float to uint8_t is undefined. The
// fraction is dropped, not rounded: 0.5 gives 127.5 and so 127.
uint8_t SettingsChannel(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

// Null when the light has no material or has one of another class; callers then skip the material
// step.
C3dMaterial* SettingsOwnMaterial(const C3dLight& light) { return dynamic_cast<C3dMaterial*>(light.Material()); }

// Tests the first three entries of kVisibleOptionBits. Any of them makes a visible light load as a
// volume; 0x4 and 0x2000 alone leave it a surface.
bool SettingsAnyVisibleBit(const C3dMaterial& m) { return (m.Flags() & (0x100 | 0x200 | 0x400)) != 0; }

}  // namespace

SLightSettings::SLightSettings() : gelMaterial_(SettingsNewMaterial()), flareMaterial_(SettingsNewMaterial()) {}

SLightSettings::~SLightSettings()
{
    ReleaseCountedRef(gelMaterial_);
    ReleaseCountedRef(flareMaterial_);
}

// Each channel is widened to 32 bits before its shift. For example (1.0, 0.5, 0.0) packs to
// 0xFF7F00.
uint32_t ColorToRGB24(const C3dColor& colour)
{
    return uint32_t(SettingsChannel(colour.r)) << 16 | uint32_t(SettingsChannel(colour.g)) << 8 |
           SettingsChannel(colour.b);
}

// The top byte is masked away. 0xFF7F00 gives 1.0, about 0.498 and 0.0, so a colour that has been
// packed once stays on steps of 1/255.
C3dColor RGB24ToColor(uint32_t packed)
{
    return C3dColor(float((packed >> 16) & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                    float(packed & 0xFF) / 255.0f);
}

// Assignment is deleted for the record because it owns material references, so the fields are
// copied one by one. A field added to the record is copied only when it also gets a line here. If
// a material copy fails, the plain fields have already changed in the target.
int32_t CopyLightSettings(const SLightSettings& source, SLightSettings& target)
{
    if (&source == &target)
        return kNoErr;
    target.visibleMode = source.visibleMode;
    target.shadowsOff = source.shadowsOff;
    target.previewInScene = source.previewInScene;
    target.infinite = source.infinite;
    target.falloffMode = source.falloffMode;
    target.isDistant = source.isDistant;
    target.distantShape = source.distantShape;
    target.skyInteraction = source.skyInteraction;
    target.direction = source.direction;
    target.skyInteractionColour = source.skyInteractionColour;
    target.isParallel = source.isParallel;
    target.infiniteWidth = source.infiniteWidth;
    target.useDirectionControl = source.useDirectionControl;
    target.isCluster = source.isCluster;
    target.clusterDistant = source.clusterDistant;
    target.selfShadow = source.selfShadow;
    target.inward = source.inward;
    target.outward = source.outward;
    target.fillDistribution = source.fillDistribution;
    target.clusterQuality = source.clusterQuality;
    target.clusterBias = source.clusterBias;
    target.clusterRandomness = source.clusterRandomness;
    target.clusterShape = source.clusterShape;
    target.intensity = source.intensity;
    target.specularIntensity = source.specularIntensity;
    target.softness = source.softness;
    target.shadowAmbience = source.shadowAmbience;
    target.shadowIntensity = source.shadowIntensity;
    target.softShadow = source.softShadow;
    target.falloff = source.falloff;
    target.influenceAll = source.influenceAll;
    target.range = source.range;
    target.offset = source.offset;
    std::memcpy(target.volumeFlags, source.volumeFlags, sizeof target.volumeFlags);
    std::memcpy(target.volumeValues, source.volumeValues, sizeof target.volumeValues);
    std::memcpy(target.surfaceFlags, source.surfaceFlags, sizeof target.surfaceFlags);
    target.surfaceValue = source.surfaceValue;
    target.lightColour = source.lightColour;
    target.ambientColour = source.ambientColour;
    target.gelMode = source.gelMode;
    SetGelGradient(target.gelGradient, source.gelGradient);
    target.useGel = source.useGel;
    target.taOptimization = source.taOptimization;
    target.taOptimizationFactor = source.taOptimizationFactor;
    // Only the content is copied, so each record keeps its own material and its own reference. An
    // error here returns before the flare material is touched.
    if (source.GelMaterial() && target.GelMaterial())
        if (int32_t err = target.GelMaterial()->CopyFrom(*source.GelMaterial()))
            return err;
    if (source.FlareMaterial() && target.FlareMaterial())
        if (int32_t err = target.FlareMaterial()->CopyFrom(*source.FlareMaterial()))
            return err;
    return kNoErr;
}

// The defaults agree with the test that tells the two modes apart on loading: the volume options
// select 0x400 and 0x2000, which reads back as a volume, while the surface options select only
// 0x4, which reads back as a surface.
void SetVisibleDefaults(SLightSettings& settings)
{
    const float volume[4] = {0.847f, 0.0f, 1.0f, 0.492f};
    const uint8_t volumeFlags[5] = {0, 0, 1, 0, 1};
    const uint8_t surfaceFlags[5] = {0, 0, 0, 1, 0};
    std::memcpy(settings.volumeValues, volume, sizeof volume);
    std::memcpy(settings.volumeFlags, volumeFlags, sizeof volumeFlags);
    std::memcpy(settings.surfaceFlags, surfaceFlags, sizeof surfaceFlags);
    settings.surfaceValue = 0.5f;
}

void ApplyVisibleOptionsToMaterial(C3dMaterial& material, const SLightSettings& settings)
{
    // Stays null for 'flar', which skips the flag loop below but still refreshes the material's
    // textures.
    const uint8_t* flags = nullptr;
    if (settings.visibleMode == FourCC("voll")) {
        flags = settings.volumeFlags;
        material.ValueChannel(kMatHTDensity).constantA = settings.volumeValues[0];
        material.htEdge = settings.volumeValues[1];
        material.htSharp = settings.volumeValues[2];
        material.htQuality = settings.volumeValues[3];
    } else if (settings.visibleMode == FourCC("surl")) {
        flags = settings.surfaceFlags;
        material.ValueChannel(kMatTrans).constantA = settings.surfaceValue;
    } else if (settings.visibleMode != FourCC("flar")) {
        return;  // not visible: the material stays as it is
    }
    // Clears as well as sets, so options left over from an earlier mode do not survive in these
    // five bits.
    for (int i = 0; flags && i < 5; ++i)
        material.SetFlag(kVisibleOptionBits[i], flags[i] != 0);
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();  // the cached texture results belong to the old settings
}

// Class fields that do not apply to this light, such as the cluster values for a distant light,
// keep what the record held before. The isDistant, isParallel and isCluster bytes are rewritten on
// each load and tell which group is current.
int32_t LoadLightSettings(C3dLight& light, SLightSettings& s)
{
    const uint32_t attributes = light.AttributeFlags();
    const uint32_t state = light.StateFlags();
    const uint32_t type = light.TypeCode();
    s.distantShape = FourCC("radl");
    // Intensities are held as whole fifths with the rest cut off: 1.5 becomes 7, which a store
    // turns into 1.4.
    s.intensity = int32_t(light.intensity * 5.0);
    s.specularIntensity = int32_t(light.specularIntensity * 5.0);
    s.lightColour = ColorToRGB24(light.color);
    s.shadowsOff = SettingsByte(attributes, C3dLight::kNoShadows);
    s.infinite = SettingsByte(attributes, C3dLight::kInfinite);
    s.useGel = SettingsByte(attributes, C3dLight::kUseGel);
    s.gelMode = SettingsByte(attributes, C3dLight::kUsesDistanceGradient);
    s.shadowAmbience = int32_t(light.shadowAmbience * 100.0);
    // The scale is inverted: a fade of 0.25 shows as an intensity of 75, and a store computes (100
    // - 75) / 100 to get 0.25 back.
    s.shadowIntensity = int32_t((1.0 - light.shadowFade) * 100.0);
    s.ambientColour = ColorToRGB24(light.shadowAmbientColor);
    s.softShadow = int32_t(light.softShadow * 100.0);
    s.offset = float(light.gradientOffset * 100.0);
    // A gradient range of 200 becomes 2048 here; the store divides by 1024 and multiplies by 100
    // to return to 200.
    s.range = float(double(float(light.gradientRange)) * 1024.0 / 100.0);
    s.isDistant = type == FourCC("dist") ? 1 : 0;
    s.isParallel = type == FourCC("prll") ? 1 : 0;
    s.isCluster = type == FourCC("clst") ? 1 : 0;
    if (auto* distant = dynamic_cast<C3dDistantLight*>(&light)) {
        // A negative softness marks the radial shape, so the 'radl' set above stands unless the
        // value is zero or more. StoreLightSettings writes -1 for that shape.
        if (distant->spotSoftness >= 0.0f)
            s.distantShape = FourCC("spot");
        s.skyInteraction = float(distant->skyInteraction * 100.0);
        s.direction = distant->direction;
        s.skyInteractionColour = ColorToRGB24(distant->skyInteractionColor);
    } else if (auto* parallel = dynamic_cast<C3dParallelLight*>(&light)) {
        s.infiniteWidth = parallel->infiniteWidth;
        // The record takes the direction that BeamDirection delivers, not the light's direction
        // field.
        C3dVector beam;
        parallel->BeamDirection(beam);
        s.direction = beam;
        s.useDirectionControl = parallel->useDirection;
    } else if (auto* cluster = dynamic_cast<C3dClusterLight*>(&light)) {
        s.clusterQuality = cluster->quality;
        s.clusterBias = cluster->bias * 100.0;
        s.clusterRandomness = cluster->randomness * 100.0;
        s.fillDistribution = cluster->fillDistribution * 100.0;
        s.inward = cluster->inward;
        s.outward = cluster->outward;
        s.selfShadow = cluster->selfShadow;
        s.clusterDistant = SettingsByte(state, C3dLight::kDistantLight);
        // Any layout other than 'dome' is read as '3dfl', and the store applies the same rule.
        s.clusterShape = cluster->layout == FourCC("dome") ? FourCC("dome") : FourCC("3dfl");
        s.direction = UpdateClusterDirection(*cluster);
    }
    // Without a gradient on the light, the record keeps the one it already has.
    if (const C3dGradient* gradient = light.DistanceGradient())
        SetGelGradient(s.gelGradient, *gradient);
    // The result is kept until the end because it is also the return value: 1 means that softness
    // does not apply and is not a failure. Only a material copy error replaces it.
    const int32_t result = GetSoftnessFromLight(light, s.softness);
    if (attributes & C3dLight::kRangedFalloff)
        s.falloffMode = FourCC("rngf");
    else if (attributes & C3dLight::kSquaredFalloff)
        s.falloffMode = FourCC("sqrf");
    else if (attributes & C3dLight::kNoFalloff)
        s.falloffMode = FourCC("nofa");
    else
        s.falloffMode = FourCC("linf");
    // Has to run before the visible mode is worked out: the code below overwrites only the options
    // of the mode in use, so the other mode is left with defaults.
    SetVisibleDefaults(s);
    if (C3dMaterial* own = SettingsOwnMaterial(light); own && s.GelMaterial())
        if (int32_t err = s.GelMaterial()->CopyFrom(*own))
            return err;
    if (light.GetFlareMaterial() && s.FlareMaterial())
        if (int32_t err = s.FlareMaterial()->CopyFrom(*light.GetFlareMaterial()))
            return err;
    s.visibleMode = 0;
    // The flare state is tested first, so it wins when the light also has the visible attribute.
    if (state & C3dLight::kShownAsFlare) {
        s.visibleMode = FourCC("flar");
    } else if (attributes & C3dLight::kVisible) {
        // Reads the record's copy, so the material copy above must come first. With flags 0x400
        // and 0x2000 the result is 'voll' with options 0 0 1 0 1; with only 0x4 it is 'surl' with
        // options 0 0 0 1 0.
        const C3dMaterial* gel = s.GelMaterial();
        uint8_t* options = s.surfaceFlags;
        if (gel && gel->IsValid() && SettingsAnyVisibleBit(*gel)) {
            s.visibleMode = FourCC("voll");
            options = s.volumeFlags;
            s.volumeValues[0] = gel->ValueChannel(kMatHTDensity).constantA;
            s.volumeValues[1] = gel->htEdge;
            s.volumeValues[2] = gel->htSharp;
            s.volumeValues[3] = gel->htQuality;
        } else {
            s.visibleMode = FourCC("surl");
            if (gel)
                s.surfaceValue = gel->ValueChannel(kMatTrans).constantA;
        }
        // The options pointer selects the array of the chosen mode. Without a gel material the
        // mode is 'surl' and its defaults remain.
        if (gel)
            for (int i = 0; i < 5; ++i)
                options[i] = SettingsByte(gel->Flags(), kVisibleOptionBits[i]);
    }
    s.falloff = float(light.range * 10.0);
    s.influenceAll = light.excludeListed;
    s.taOptimization = SettingsByte(state, C3dLight::kTaOptimization);
    s.taOptimizationFactor = float(light.taOptimization);
    return result;
}

namespace {

// The values of the light's animated channels 7-15, compared before and after a store.
struct SStoreChannelValues {
    C3dColor color, ambient;
    // The order here is tied to valueChannels in StoreChangedKeys: entry 0 is intensity on channel
    // 8, and entry 6 is specular intensity on channel 15.
    double values[7];

    explicit SStoreChannelValues(const C3dLight& l)
        : color(l.color), ambient(l.shadowAmbientColor),
          values{l.intensity, l.softShadow, l.shadowAmbience, l.range, l.gradientRange, l.gradientOffset,
                 l.specularIntensity}
    {
    }
};

// Takes the second snapshot itself, so it must be called after the last write to the light. The
// comparison is exact, and an unchanged channel gets no key. The first failing key stops the rest,
// while the light keeps its new values.
int32_t StoreChangedKeys(C3dLight& light, const SStoreChannelValues& before, const double* t)
{
    const SStoreChannelValues after(light);
    uint8_t keyed = 0;
    const auto differs = [](const C3dColor& a, const C3dColor& b) { return a.r != b.r || a.g != b.g || a.b != b.b; };
    // Channels 8-13 and 15 in the order of the value table.
    const int32_t valueChannels[7] = {8, 9, 10, 11, 12, 13, 15};
    if (differs(before.color, after.color))
        if (int32_t err = light.SetKeyAtTime(t, &keyed, 7))
            return err;
    for (int i = 0; i < 7; ++i)
        if (before.values[i] != after.values[i])
            if (int32_t err = light.SetKeyAtTime(t, &keyed, valueChannels[i]))
                return err;
    // The ambient colour is held apart from the value table, so channel 14 is handled here, after
    // channel 15.
    if (differs(before.ambient, after.ambient))
        return light.SetKeyAtTime(t, &keyed, 14);
    return kNoErr;
}

}  // namespace

int32_t StoreLightSettings(C3dLight& light, const SLightSettings& s, const SLightStoreOptions& options)
{
    // Must be taken before the first write below; otherwise the comparison at the end would find
    // nothing to key.
    const SStoreChannelValues before(light);
    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, &light, s.shadowsOff != 0);
    C3dObject::SetAttributeFlag(C3dLight::kInfinite, &light, s.infinite != 0);
    // Clearing the group first keeps an old mode from staying set beside the new one. 'linf', like
    // any code not tested below, ends with no bit set.
    C3dObject::SetAttributeFlag(kSettingsFalloffBits, &light, false);
    if (s.falloffMode == FourCC("sqrf"))
        C3dObject::SetAttributeFlag(C3dLight::kSquaredFalloff, &light, true);
    else if (s.falloffMode == FourCC("rngf"))
        C3dObject::SetAttributeFlag(C3dLight::kRangedFalloff, &light, true);
    else if (s.falloffMode == FourCC("nofa"))
        C3dObject::SetAttributeFlag(C3dLight::kNoFalloff, &light, true);
    const bool visible = s.visibleMode == FourCC("voll") || s.visibleMode == FourCC("surl");
    C3dObject::SetAttributeFlag(C3dLight::kVisible, &light, visible);
    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, &light, s.visibleMode == FourCC("flar"));
    C3dObject::SetAttributeFlag(C3dLight::kUsesDistanceGradient, &light, s.gelMode != 0);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, &light, s.useGel != 0);
    light.intensity = s.intensity / 5.0;
    light.specularIntensity = s.specularIntensity / 5.0;
    light.color = RGB24ToColor(s.lightColour);
    light.shadowAmbientColor = RGB24ToColor(s.ambientColour);
    light.excludeListed = s.influenceAll;
    // With mode 0 only the flag above is cleared; a gradient already on the light stays there
    // unchanged.
    if (s.gelMode) {
        if (!light.DistanceGradient()) {
            C3dGradient* made = NewGradient();
            // Returning here leaves the light partly stored: its flags, intensities and colours
            // are already new, and no key has been set.
            if (!made)
                return kErrOutOfMemory;
            light.SetDistanceGradient(std::unique_ptr<C3dGradient>(made));
        }
        SetGelGradient(*light.DistanceGradient(), s.gelGradient);
    }
    light.gradientOffset = s.offset / 100.0;
    light.gradientRange = s.range / 1024.0 * 100.0;
    light.range = s.falloff / 10.0;
    light.shadowAmbience = s.shadowAmbience / 100.0;
    light.shadowFade = (100 - s.shadowIntensity) / 100.0;
    light.softShadow = s.softShadow / 100.0;
    // Softness counts in twentieths: 10 gives 10 * 5 / 100.0 = 0.5. Dividing by a double keeps the
    // fraction.
    const float edge = float(s.softness * 5 / 100.0);
    // Both the light's class and the record's type byte must match. A record loaded from another
    // kind of light therefore cannot overwrite these class values with leftovers. The two beam
    // classes at the end of the chain have no type byte and take the edge by class alone.
    if (auto* distant = dynamic_cast<C3dDistantLight*>(&light); distant && s.isDistant) {
        distant->skyInteraction = s.skyInteraction / 100.0;
        distant->direction = s.direction;
        distant->skyInteractionColor = RGB24ToColor(s.skyInteractionColour);
        distant->spotSoftness = s.distantShape == FourCC("radl") ? -1.0f : edge;
    } else if (auto* parallel = dynamic_cast<C3dParallelLight*>(&light); parallel && s.isParallel) {
        parallel->edgeSoftness = edge;
        parallel->infiniteWidth = s.infiniteWidth;
        parallel->direction = s.direction;
        parallel->useDirection = s.useDirectionControl;
    } else if (auto* cluster = dynamic_cast<C3dClusterLight*>(&light); cluster && s.isCluster) {
        cluster->layout = s.clusterShape == FourCC("dome") ? FourCC("dome") : FourCC("3dfl");
        cluster->quality = C3dClusterLight::NormalizeQuality(*cluster, s.clusterQuality);
        cluster->bias = s.clusterBias / 100.0;
        cluster->randomness = s.clusterRandomness / 100.0;
        cluster->fillDistribution = s.fillDistribution / 100.0;
        cluster->clusterDirection = s.direction;
        cluster->inward = s.inward;
        cluster->outward = s.outward;
        cluster->selfShadow = s.selfShadow;
        C3dObject::SetStateFlags(C3dLight::kDistantLight, cluster, s.clusterDistant != 0);
    } else if (auto* round = dynamic_cast<C3dRoundBeamLight*>(&light)) {
        round->falloff = edge;
    } else if (auto* square = dynamic_cast<C3dSquareBeamLight*>(&light)) {
        square->falloffX = square->falloffY = edge;
    }
    // A null list leaves the names alone, while an empty list clears them. Entries without a name
    // are passed over.
    if (options.excluded) {
        // The ticked objects are the listed ones; the list mode tells whether they are lit.
        light.excludedNames.clear();
        for (const SLightStoreOptions::SExcluded& e : *options.excluded)
            if (e.ticked && e.name)
                light.excludedNames.insert(e.name);
    }
    C3dObject::SetStateFlags(C3dLight::kTaOptimization, &light, s.taOptimization != 0);
    light.taOptimization = s.taOptimizationFactor;
    // Comes last so that the second snapshot sees all the stored values.
    if (options.keyTime)
        return StoreChangedKeys(light, before, options.keyTime);
    return kNoErr;
}

// A light without a material of its own counts as success. When a material is given, its own flags
// decide the look, and the record's visible options are used only in the case without one.
int32_t StoreLightGelMaterial(C3dLight& light, const C3dMaterial* material, const SLightSettings& settings)
{
    C3dMaterial* own = SettingsOwnMaterial(light);
    if (!own)
        return kNoErr;
    if (material)
        return material == own ? kNoErr : own->CopyFrom(*material);
    // The reset comes first because it would undo the white colour and the options set after it.
    own->SetDefaults();
    own->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 1.0f, 1.0f);
    ApplyVisibleOptionsToMaterial(*own, settings);
    return kNoErr;
}

// There is no rollback: after an error the earlier lights keep their new values and the later ones
// are untouched. Null entries and objects that are not lights fail the cast and are skipped.
int32_t StoreSettingsToEditedLights(const std::vector<C3dObject*>& lights, const SLightSettings& settings,
                                    const SLightStoreOptions& options)
{
    for (C3dObject* object : lights) {
        auto* light = dynamic_cast<C3dLight*>(object);
        if (!light || light->TypeCode() == FourCC("sunl"))
            continue;
        if (int32_t err = StoreLightGelMaterial(*light, settings.GelMaterial(), settings))
            return err;
        if (int32_t err = StoreLightSettings(*light, settings, options))
            return err;
    }
    return kNoErr;
}
