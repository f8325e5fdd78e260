#pragma once

#include <memory>
// C3dTorus: the torus primitive. In object space a ring of radius R (the ring radius) about the
// y axis in the plane y = 0, swept by a circle of radius r (the tube radius); the surface is
// (sqrt(x^2 + z^2) - R)^2 + y^2 = r^2. Both radii are animatable (channels 7 and 8) and their
// timelines are stored as entries of their own. The ray tests solve a quartic after moving the
// ray's origin to the torus's bounding cylinder; only the distance of a held hit is kept.

#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/geometry/PerThreadArray.h"
#include "quarn/geometry/PrimitiveShapes.h"

class C3dTorus : public C3dPrimitive {
public:
    bool IsMeshBased() const override { return true; }
    static constexpr uint32_t kTubeChannel = 7;
    static constexpr uint32_t kRingChannel = 8;
    static constexpr uint32_t kTorusChannelCount = 9;
    // The torus part that follows the object record.
    static constexpr uint32_t kTorusPartSize = 28;

    // The timeline entry ids a stored torus names, until its Load reads them.
    class C3dTorusLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dTorusType"; }
        int32_t channelIds[2] = {0, 0};  // channel 7, channel 8; 0: no timeline
    };

    C3dTorus() = default;
    ~C3dTorus() override;

    bool IsValid() const override { return C3dObject::IsValid() && savedMT_.IsValid(); }
    uint32_t TypeCode() const override { return FourCC("toru"); }
    const char* ResourceTypeName() const override { return "C3dTorusType"; }
    void SetDefaults() override {}
    C3dObject* CreatorCallback() const override;
    int32_t CopyValuesTo(C3dBase* other) const override;

    // The object record, then: version 1 (not compared on reading), the tube and ring radii, the
    // entry ids of the channel 7 and 8 timelines. A reader swaps the part when the record's byte-
    // order word is not 1; a part cut short answers 8, as do radii that are not finite or not
    // above zero (every test divides by the tube radius); 9 when the link cannot be made.
    uint32_t PersistentSize() const override { return C3dObject::PersistentSize() + kTorusPartSize; }
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The radius timelines that have keys get fresh entry ids and are stored, then the base's
    // entries and the record (which carries those ids).
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The base's load, then the radius timelines the record names (none for id 0).
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    void DropLoadLink() override;

    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kTorusChannelCount; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // Keys for the changed radius channels (pending bits 0x80 and 0x100) in animation mode or
    // when forced; the other pending channels are the base's.
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;

    double TubeRadius() const { return tube_; }
    double RingRadius() const { return ring_; }
    void SetMajorRadius(double value);
    // Also raises the geometry-changed mark for the preview builder.
    void SetMinorRadius(double value);
    bool GeometryChanged() const { return geometryChanged_ != 0; }
    void ClearGeometryChanged() { geometryChanged_ = 0; }
    // The local box from the radii; marks the object dirty.
    void UpdateBounds();
    int32_t ChannelResourceIdOf(uint32_t channel) const
    {
        return channel == kTubeChannel ? channelIds_[0] : channel == kRingChannel ? channelIds_[1] : 0;
    }

    // A mesh of (n + 1) x (n + 1) points (tube angle by ring angle, the seams repeated with their
    // own texture coordinates) and 2 n^2 triangles; world space, or object space for the local
    // form. Nothing for n < 1. Both answer false.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                         std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    bool BuildStaticGeometry(float displacement) override;
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The direction from the nearest ring point, in world space.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return 1; }

    bool IsClosed() const override { return true; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsUnbounded() const override { return false; }
    bool HasVolume() const override { return true; }
    uint32_t PrimitiveCount() const override { return 256; }
    const SBoundingBox& LocalBounds() override { return localBox_; }
    // The box emptied, then the torus's exact box through m.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // The shared table, rebuilt when the resolution or either radius differs from those it was
    // last built for.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's torus of the object's radii, in three geometries of its own.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    double* SavedHitDistance() override { return &saved_; }
    double* SavedHitDistanceMT(int32_t thread) override { return savedMT_.At(thread); }

protected:
    bool NearestHit(SRay& ray, int32_t thread) override;
    bool AllCrossings(SRay& ray, int32_t thread) override;
    // 1 on the ring circle, 0 on the surface, negative outside.
    double LocalInsideValue(const C3dVector& q) override;
    // Within the tube's cosine profile: |y| < r and |sqrt(x^2 + z^2) - R| < r cos(|y| / r x 90°).
    bool LocalIsInside(const C3dVector& q) override;

private:
    // The object-space crossings' distances along the ray; false when the ray is rejected
    // before the quartic.
    uint32_t QuarticCrossings(const SRay& ray, double t[4]) const;
    C3dVector LocalNormal(const C3dVector& p) const;
    STextureValues HitTexture(const C3dVector& p) const;

    uint8_t geometryChanged_ = 1;
    std::unique_ptr<CGarnetGeometry> previewGeometries_[3];
    double tube_ = 0.0;
    double ring_ = 0.0;
    SBoundingBox localBox_{};
    double saved_ = 0.0;
    CPerThreadArray<double> savedMT_;
    C3dTorusLink* link_ = nullptr;
    int32_t channelIds_[2] = {0, 0};
};

// Sorts a crossing list by ascending distance (crossings of equal distance in no set order).
void SortCrossingList(CCrossingList& list);
