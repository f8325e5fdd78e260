#pragma once
// C3dLight: the common base of the scene's lights. A light is a scene object of the family
// 'lght'; it adds what every light has (colour, diffuse and specular intensity, shadow and
// falloff values, a distance gradient, an auxiliary and a flare material, the set of objects it
// leaves out) and answers the ray tracer's question of how much it lights a surface point. The
// concrete classes (Lights.h) add their shape values, their illumination and their volumes.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/PerThreadArray.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/math/3dColor.h"
#include "quarn/scene/3dObject.h"

class CImage;
class C3dMaterial;
class C3dClusterLight;
class C3dDistantLight;
struct SHitPoint;
struct SSurfaceSample;

// A request for the picture of one of a light's material maps.
struct SLightAttributeRequest {
    CImage* image = nullptr;  // the picture made, handed to the caller
    uint8_t wanted = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class C3dLight : public C3dObject {
public:
    // Light volumes are drawn and converted as triangle meshes.
    bool IsMeshBased() const override { return true; }
    C3dLight* AsLight() final { return this; }
    // The light as a cluster or a distant light, else null (the casts' answers, for per-ray tests).
    virtual C3dClusterLight* AsClusterLight() { return nullptr; }
    virtual C3dDistantLight* AsDistantLight() { return nullptr; }
    // Attribute flag word (beside C3dObject's bits).
    enum : uint32_t {
        kLightOn = C3dObject::kLightOn,  // here too, so that it combines with the bits below
        kVisible = 0x200,            // rays may hit the light's volume
        kNoFalloff = 0x400,
        kNoShadows = 0x800,
        kUseGel = 0x1000,            // the light is filtered by its own object material
        kInfinite = 0x2000,          // no range limit; open volume
        kUsesDistanceGradient = 0x200000,
        kRangedFalloff = 0x20000000,
        kSquaredFalloff = 0x80000000,
    };
    // State flag word.
    enum : uint32_t {
        kSoftShadowValid = 0x2000,
        kTaOptimization = 0x200000,
        kShownAsFlare = 0x400000,
        kDistantLight = 0x800000,    // infinitely far along its direction
    };
    static constexpr uint32_t kFirstLightChannel = 7;
    // The spot direction, exponent and cutoff of the light's preview light (base: nothing).
    virtual void PreviewDirection(CGarnetLight& kernel);
    static constexpr uint32_t kLightChannelCount = 16;
    // The light's part of its record, after the object's.
    static constexpr uint32_t kLightRecordSize = 204;
    static constexpr uint32_t kLightRecordSizeV1 = 192;

    // What a stored light record links, kept from reading until Load: the auxiliary material,
    // the flare material and the distance gradient (type code 0: none stored), the key-record
    // ids of channels 7-15 (0: none) and the id of the excluded-names entry (0: none).
    class C3dLightLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dLight"; }
        uint32_t auxCode = 0;
        int32_t auxId = 0;
        uint32_t flareCode = 0;
        int32_t flareId = 0;
        uint32_t gradientCode = 0;
        int32_t gradientId = 0;
        int32_t channelIds[9] = {};
        int32_t nameSetId = 0;
    };
    // The key-record ids of a class's own channels, from channel 16 on.
    class C3dLightClassLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dLightClass"; }
        int32_t channelIds[4] = {};
    };
    // How a channel's keys are stored.
    enum class EChannelKind : uint8_t { kColor, kDouble, kFloat, kVector };
    struct SChannelEntry {
        uint32_t channel;
        const char* typeName;  // the key record's resource type (cut to 15 characters when stored)
        EChannelKind kind;
    };

    C3dLight();
    ~C3dLight() override;

    uint32_t FamilyCode() const override { return FourCC("lght"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("lght") || C3dObject::IsFamily(code); }
    uint32_t PersistentSize() const override
    {
        return C3dObject::PersistentSize() + kLightRecordSize + ClassRecordSize();
    }
    // What the class adds to the record after the light's part.
    virtual uint32_t ClassRecordSize() const { return 0; }
    uint32_t ChannelCount() const override { return kLightChannelCount; }

    // ---- Records and resource entries ---------------------------------------------------------
    // The object's record, the light's part (version 4) and the class's part. 21 when the
    // block is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The object's record, then the light's part (versions 1-4: 3 for another, 8 for a part
    // cut short) and the class's part; makes the link records (9 out of memory).
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The record, then what its links name: the materials (a flare material always), the
    // distance gradient, the key records of channels 7-15 and the class's, the excluded names.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The materials and gradient no database holds, the class's and the light's key records,
    // the excluded names, then the object's entries and the record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The key records of the class's and the light's channels, the excluded names, then the
    // object's entries; 1 when the store refuses an entry.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    void DropLoadLink() override;
    // Free key-record ids for channels 7-15 (0 for a channel without keys) into channelIds,
    // then for the class's channels; the store's error.
    int32_t AssignChannelResourceIds(C3dEntityStore& store);
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    C3dLightLink* LightLink() const { return lightLink_; }
    C3dLightClassLink* ClassLink() const { return classLink_; }
    // The id of the excluded-names entry the last save gave the light; 0 before one.
    int32_t NameSetId() const { return nameSetId_; }
    // The light's channels 7-15 and the class's own (with their key-record id slots).
    static const SChannelEntry kLightChannels[9];
    virtual uint32_t ClassChannels(const SChannelEntry*& entries) const
    {
        entries = nullptr;
        return 0;
    }
    virtual int32_t* ClassChannelIds() { return nullptr; }
    // The list of channel names the class's own channels come from (entry = channel - 16).
    virtual uint32_t ClassChannelNameList() const { return 0; }
    // Channels 7-15 of the light; the classes add theirs.
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // The class channels with their bits set are keyed first, then channels 7, 8 and 15 whether
    // changed or not (the bits of 7-15 are cleared), then the object's channels.
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;

    // The light's own defaults: intensities 5, range 1, gradient range 5, grey shadow ambience,
    // no distance gradient; the object material becomes a half-transparent white light material.
    // The class values are the class's SetDefaults(); this leaves them, the materials, the
    // excluded names and the channel ids alone.
    static void SetDefaults(C3dLight* light);
    void SetDefaults() override {}
    // The light settings of one light (colours, intensities, shadows, range, gradient range
    // and offset, excluded names) copied into another, of any class; 1 without both lights.
    static int32_t CopySettings(C3dLight* to, const C3dLight* from);

    // Illumination of a world point: the colour and the two intensities (both 0: the point is not
    // reached, the colour is then undefined). The shading context is passed on to material
    // evaluation. The base lights nothing.
    virtual void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color,
                              double& diffuse, double& specular);
    virtual void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color,
                              double& diffuse, double& specular, int32_t thread);

    // The tail every illumination ends with: the distance gradient (light position null: the
    // light's world position), then, while the light still reaches the point, the colouring by the
    // object material at the emitting element's point (null: the material's constant colour).
    void ApplyDistanceGradient(C3dColor& color, double& diffuse, double& specular, const C3dVector& point,
                               const C3dVector* lightPosition);
    struct SElementPoint {
        C3dVector local;  // the point of the emitting element, in the light's space
        double u = 0.0;
        double v = 0.0;
        C3dVector normal{0.0, -1.0, 0.0};  // the element's normal, in the light's space
    };
    void ApplyGelColour(const SBoundingBox& context, C3dColor& color, const SElementPoint* element, int32_t thread);
    // The element (x, 0, z) of a flat emitter spanning -1..1, mapped to 0..1.
    static SElementPoint PlanarElement(double x, double z)
    {
        SElementPoint e;
        e.local = C3dVector(x, 0.0, z);
        e.u = (x + 1.0) / 2.0;
        e.v = (z + 1.0) / 2.0;
        return e;
    }

    // One sample of a light the light loop visits sample by sample (the HDRI light): its colour
    // and two shading values. Every other light answers false and writes nothing.
    virtual bool SampleST(int32_t, C3dColor&, double&, double&) { return false; }
    virtual bool SampleMT(int32_t, C3dColor&, double&, double&, int32_t) { return false; }

    // Copies the light's values into a light of the same class: the class's, the light's (the
    // distance gradient is replaced by a copy of this one's, or removed; the flare material is
    // copied when both have one), then the object's. 9 when the gradient cannot be made.
    int32_t CopyValuesTo(C3dBase* other) const override;

    // Whether the light leaves the object (by name; "Background" stands for the background) out.
    bool ExcludesName(const char* name) const;
    bool ExcludesObject(const C3dObject* object) const { return ExcludesName(object ? object->Name() : "Background"); }
    // Whether the light lights the object (null: the background): with an empty list, exactly
    // when the list mode is non-zero; else when the name is listed and the mode is 0, or is not
    // listed and the mode is non-zero.
    bool AffectsObject(const C3dObject* object) const { return !ExcludesObject(object); }
    // Adds the object's name (null: "Background") to the list when linked, else removes it.
    void SetObjectLinked(const C3dObject* object, bool linked);
    // The distance falloff at x (callers pass distance + 1) by the light's falloff bits.
    double Falloff(double x) const;

    // Counted references; the old one is released (deleted after its last reference).
    C3dMaterial* GetAuxMaterial() const { return auxMaterial_; }
    void SetAuxMaterial(C3dMaterial* material);
    C3dMaterial* GetFlareMaterial() const { return flareMaterial_; }
    void SetFlareMaterial(C3dMaterial* material);
    C3dAnimBase* LightMaterial() const override;
    void SetLightMaterial(C3dAnimBase* material) override;
    // The gel (the flare material) at the point (a, b) of its plane (-1..1 each) into the
    // sample; the light must have one.
    void EvaluateGel(float a, float b, SSurfaceSample& sample, int32_t thread);

    // The distance gradient, owned; null for none.
    C3dGradient* DistanceGradient() const { return distanceGradient_.get(); }
    void SetDistanceGradient(std::unique_ptr<C3dGradient> gradient) { distanceGradient_ = std::move(gradient); }

    C3dColor color;
    double intensity = 0.0;
    double specularIntensity = 0.0;
    double softShadow = 0.0;
    double shadowAmbience = 0.0;
    double shadowFade = 0.0;
    double range = 0.0;
    double taOptimization = 0.0;
    double gradientRange = 0.0;
    double gradientOffset = 0.0;
    C3dColor shadowAmbientColor;
    std::set<std::string> excludedNames;
    uint8_t excludeListed = 1;  // 1: the named objects are not lit; 0: only they are lit
    int32_t channelIds[9] = {};

    // ---- Material maps ----------------------------------------------------------------------
    // Only a light filtered by its own material (use gel) offers a map: the diffuse colour map
    // (entry 0) at 512 x 512. 16 for a null list.
    int32_t ClearMapList(SMapList* list) override;
    // The picture of the light's material as it lies over the light's surface, width x height,
    // into the request: 0 when made or not wanted, 1 when it cannot be made (the request then
    // holds no picture).
    int32_t GetAttribute(SLightAttributeRequest* request, int32_t, int32_t);

    // ---- Visible volume: the answers of a light without one (the sun, the HDRI light) -------
    bool PointToUV(const C3dVector&, double&, double&, C3dVector&, C3dVector&, int32_t) override { return false; }
    bool UVToPoint(double, double, C3dVector&, int32_t) override { return false; }
    void NormalAt(C3dVector& normal, const C3dVector&, int32_t) override { normal = C3dVector(); }
    bool IntersectNearest(SRay&) override { return false; }
    bool IntersectNearestMT(SRay&) override { return false; }
    bool IntersectAll(SRay&) override { return true; }
    bool IntersectAllMT(SRay&) override { return true; }
    double InsideValue(const C3dVector&) override { return 1.0; }
    double InsideValueMT(const C3dVector&, int32_t) override { return 1.0; }
    double LightVolumeValue(SRay&) override { return 1.0; }
    bool IsInside(const C3dVector&) override { return false; }
    bool IsInsideMT(const C3dVector&, int32_t) override { return false; }
    bool CanTakePartInBoolean() const override { return false; }
    bool IsClosed() const override { return false; }
    bool HasVolume() const override { return false; }
    uint32_t PrimitiveCount() const override { return 0; }
    const SBoundingBox& LocalBounds() override;
    // Crossings of a visible light are surfaces, except for shadow rays.
    uint8_t CrossingSurfaceByte(const SRay& ray) const
    {
        return TestAttributeFlag(this, kVisible) && !ray.shadow ? 1 : 0;
    }

protected:
    // The preview light of the spot-like lights (pyramid, cube, cylinder, cone, sphere): on,
    // colour times intensity, a spot at the light's position aimed by PreviewDirection, the
    // attenuation from the falloff bits.
    void SetupPreviewSpot(CGarnetLight& kernel);
    // The class's part of the record (ClassRecordSize bytes, zeroed by the caller; the version
    // word and the key-record ids included).
    virtual void WriteClassPart(uint8_t*) const {}
    // Reads the class's part from a copy of the bytes that remain (swapped to this machine's
    // order when foreign): the bytes used, or a negative error (-8 cut short, -3 unknown version).
    virtual int32_t ReadClassPart(uint8_t*, uint32_t, bool) { return 0; }
    // The class's own values into a target of the same class (called first by CopyValuesTo).
    virtual void CopyClassValuesTo(C3dLight&) const {}
    // A timeline of the member's value type at the channel, and the binding of an existing one.
    template <class V>
    static int32_t AddChannel(w3dCTimelineList& list, uint32_t channel, V* member)
    {
        return list.AddBoundTimeline<w3dCTimelineT<w3dCKeyframeT<V>, V>>(int32_t(channel), member);
    }
    template <class V>
    static void BindChannel(w3dCTimelineList& list, uint32_t channel, V* member)
    {
        if (list.Count() > channel)
            if (auto* t = dynamic_cast<w3dCTimelineT<w3dCKeyframeT<V>, V>*>(list.Timeline(int32_t(channel))))
                t->BindValue(member);
    }
    // The channels the class keys before the light's own, in ascending order; none by default.
    virtual uint32_t ClassChannelMask() const { return 0; }
    // Whether keys are recorded now (animation mode, or forced).
    static bool RecordsKeys(uint32_t force);
    // The parallel, distant and cluster lights evaluate and start recording keys by the clock's
    // evaluation flag instead of the animation mode.
    virtual bool FollowsEvaluationFlag() const { return false; }
    // The point's local coordinates in the light's space.
    C3dVector ToLightSpace(const C3dVector& world);
    // The same, false when the light's frame cannot be inverted (a light scaled to nothing): its
    // inverse then carries infinities and every local point comes out non-finite.
    bool ToLightSpace(const C3dVector& world, C3dVector& local);

private:
    int32_t ReadLightPart_(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign);
    int32_t LoadLinked_(C3dEntityStore& store);

    std::unique_ptr<C3dGradient> distanceGradient_;
    C3dLightLink* lightLink_ = nullptr;
    C3dLightClassLink* classLink_ = nullptr;
    int32_t nameSetId_ = 0;
    bool keepLightLinks_ = false;  // while the object's load drops its own link
    C3dMaterial* auxMaterial_ = nullptr;
    C3dMaterial* flareMaterial_ = nullptr;
};

// Clears the point, the normals and the tangents of a material hit record; the distance, u, v,
// the objects and the thread index are the caller's.
void ClearLightSample(SHitPoint& sample);

// Whether the document's animation clock has its evaluation flag set. Installed by the animation
// clock; empty: the flag counts as set.
extern bool (*gLightEvaluationEnabled)();
