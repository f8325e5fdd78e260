#pragma once

#include <memory>
// The ten light classes. Each fixes its codes, its channels and record part, its class
// defaults, its illumination and the volume rays may meet when the light is visible:
//   parallel: a square or round beam of parallel light from the plane y = 0 towards -y;
//   distant: light from infinitely far along its direction, shown as the unit sphere;
//   pyramid: a spot with a square cross-section, apex (0, 0.5, 0), base side 1 at y = -0.5;
//   cube: a square column from its top face y = 0.5 downwards;
//   cylinder and cone: round columns and spots;
//   sphere: a point light shown as a glowing unit sphere;
//   cluster: many sample lights over a dome or a volume, shown as the unit sphere;
//   sun and HDRI: lights of the sky, never hit by rays.

#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/geometry/PrimitiveShapes.h"
#include "quarn/light/3dLight.h"

class C3dBaseSys;
class C3dSky;
class C3dHDRImage;
class CGarnetLight;

// The point of the unit sphere along the local point p, with the sphere's mapping (v from the
// bottom pole, u 0 at the poles) and the point as its normal: the element of a light that
// shines from all around.
C3dLight::SElementPoint SphereElementPoint(const C3dVector& p);

// The sky of the current document, for the lights that follow its atmosphere model. Installed
// by the document; empty: no sky.
extern C3dSky* (*gLightDocumentSky)();
// Extracts the light samples of an HDRI image from its pixels. Installed by the image lighting;
// empty: the samples stay as they are.
extern void (*gPrepareHdriLighting)(C3dHDRImage* image);
// The document's HDRI light: a new HDRI light showing the image, added to the database when one
// is given. 0, or the error with out null.
int32_t CreateHdriLight(C3dBaseSys* database, void* hdrImage, C3dObject*& out);

// The lights shown as the unit sphere of their space share its ray tests; the kept distance of
// a hit beyond the current segment is held once for the single-thread path and once per thread.
class C3dSphericalVolumeLight : public C3dLight {
public:
    bool IsValid() const override { return C3dLight::IsValid() && keptMT_.IsValid(); }
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    bool IntersectAll(SRay& ray) override { return SphereCrossings_(ray, -1); }
    bool IntersectAllMT(SRay& ray) override { return SphereCrossings_(ray, ray.threadIndex); }
    bool IsInside(const C3dVector& p) override { return ToLightSpace(p).Length() < 1.0; }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }
    double* SavedHitDistance() override { return &kept_; }
    double* SavedHitDistanceMT(int32_t thread) override { return keptMT_.At(thread); }

protected:
    // least: per-thread entries made on any machine.
    explicit C3dSphericalVolumeLight(uint32_t least = 0) : keptMT_(GetProcessorCount(), least) {}
    // Whether hits carry the sphere mapping (else zero texture values).
    virtual bool MapsHits() const { return false; }
    // Where the single-thread test keeps its distance.
    virtual double* KeptDistanceST(const SRay&) { return &kept_; }

private:
    bool SphereCrossings_(SRay& ray, int32_t thread);

    double kept_ = 0.0;
    CPerThreadArray<double> keptMT_;
};

// The lights shown as flat-faced or revolved solids (pyramid, cube, cylinder, cone): their ray
// tests list the crossings of the object-space ray with their faces in a fixed order; a hit found
// beyond the current segment is kept whole (face, point, texture values). The solids shine down
// their -y axis; with the infinite bit they are open, reaching down to y = -1000000, except for
// pick rays, which always see them closed.
class C3dFacedVolumeLight : public C3dLight {
public:
    bool IsValid() const override { return C3dLight::IsValid() && memo_.IsValid(); }
    bool IntersectNearest(SRay& ray) override { return NearestFace_(ray, -1); }
    bool IntersectNearestMT(SRay& ray) override { return NearestFace_(ray, ray.threadIndex); }
    bool IntersectAll(SRay& ray) override { return AllFaces_(ray, -1); }
    bool IntersectAllMT(SRay& ray) override { return AllFaces_(ray, ray.threadIndex); }
    bool IsInside(const C3dVector& p) override { return LocalIsInside(ToLightSpace(p)); }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }
    double* SavedHitDistance() override { return &memo_.For(-1)->distance; }
    double* SavedHitDistanceMT(int32_t thread) override;

    static constexpr double kOpenBottom = -1000000.0;

protected:
    static constexpr uint32_t kMaxFaceCrossings = 6;
    enum class ECrossingOrder : uint8_t {
        kAsFound,    // each crossing appended as found
        kAscending,  // one or two crossings, nearer first
        kPairsOnly,  // two crossings, nearer first; a single one adds nothing
    };
    // Whether the solid is open below for this ray.
    bool OpensFor(const SRay& ray) const { return TestAttributeFlag(this, kInfinite) && !ray.pick; }
    // The crossings of the object-space ray's line with the faces, in the shape's order. The
    // nearest-hit search skips the closed bottom of an open solid; the all-crossings search
    // (allCrossings) meets an open solid's bottom at y = -1000000.
    virtual uint32_t ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                                       SShapeHit out[kMaxFaceCrossings]) const = 0;
    // The object-space normal of a crossing.
    virtual C3dVector FaceNormal(const SShapeHit& hit) const = 0;
    virtual ECrossingOrder CrossingOrder() const = 0;
    // The inside test of the object-space point (strict).
    virtual bool LocalIsInside(const C3dVector& q) const = 0;
    // The lower limit of the closed solid (the open one's is -1000000).
    bool IsOpen() const { return TestAttributeFlag(this, kInfinite); }

private:
    bool NearestFace_(SRay& ray, int32_t thread);
    bool AllFaces_(SRay& ray, int32_t thread);

    CShapeHitMemo memo_;
};

class C3dParallelLight : public C3dLight {
public:
    C3dParallelLight() = default;

    uint32_t TypeCode() const override { return FourCC("prll"); }
    uint32_t SubTypeCode() const override;
    const char* ResourceTypeName() const override { return "C3dParallelLight"; }
    // The preview's beam: a cylinder for a round beam, else a box, in a geometry of its own that
    // follows a change of the shape; the material refreshed unless the camera is being dragged.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The circular-beam table for a round beam, else the square-beam one.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    std::unique_ptr<CGarnetGeometry> previewGeometry;
    uint32_t previewShape = 0;  // the shape the geometry was built for
    uint32_t ChannelCount() const override { return 18; }
    uint32_t ClassRecordSize() const override { return 208; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 17; }
    using C3dParallelLightLink = C3dLightClassLink;
    void SetDefaults() override;
    C3dObject* CreatorCallback() const override;
    bool IsVisible() const override { return true; }
    void SetupPreviewLight(CGarnetLight& kernel) override;
    void PreviewDirection(CGarnetLight& kernel) override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // Only while the clock's evaluation flag is set and the light has timelines.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;
    // Rendering rays see the panel -1..1 on x and z in the plane y = 0, whatever the beam's
    // shape; pick rays see the unit sphere (untextured), kept per thread in both forms.
    bool IsValid() const override { return C3dLight::IsValid() && panelMemo_.IsValid() && pickKept_.IsValid(); }
    bool IntersectNearest(SRay& ray) override { return NearestPanel_(ray, -1); }
    bool IntersectNearestMT(SRay& ray) override { return NearestPanel_(ray, ray.threadIndex); }
    // The panel crossing (a surface for every ray) and, for a member of a boolean group, its
    // closing crossing 1e-7 further on (not a surface).
    bool IntersectAll(SRay& ray) override { return PanelCrossings_(ray, -1); }
    bool IntersectAllMT(SRay& ray) override { return PanelCrossings_(ray, ray.threadIndex); }
    double* SavedHitDistance() override { return &panelMemo_.For(-1)->distance; }
    double* SavedHitDistanceMT(int32_t thread) override;
    static constexpr double kPanelParallelLimit = 0.00001;
    static constexpr double kPanelClosingStep = 1e-7;

    // The unit direction the beam shines along: the stored direction with useDirection, else
    // the Y axis of the world matrix.
    void BeamDirection(C3dVector& out);

    C3dVector direction;  // world-space, towards the light; the beam's direction with useDirection
    float edgeSoftness = 0.0f;
    uint8_t infiniteWidth = 0;
    uint8_t useDirection = 0;
    uint32_t shape = 0;  // 'sqre' square, 'roun' circular
    int32_t classChannelIds[2] = {};

protected:
    uint32_t ClassChannelMask() const override { return 1u << 17; }
    bool FollowsEvaluationFlag() const override { return true; }
    void CopyClassValuesTo(C3dLight& target) const override;

private:
    void Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                     double& specular, int32_t thread);
    bool NearestPanel_(SRay& ray, int32_t thread);
    bool PanelCrossings_(SRay& ray, int32_t thread);

    CShapeHitMemo panelMemo_;
    CPerThreadArray<double> pickKept_{GetProcessorCount(), 1};
};

class C3dDistantLight : public C3dSphericalVolumeLight {
public:
    C3dDistantLight();

    uint32_t TypeCode() const override { return FourCC("dist"); }
    const char* ResourceTypeName() const override { return "C3dDistantLight"; }
    C3dDistantLight* AsDistantLight() final { return this; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The class's wireframe table in the views.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    uint32_t ChannelCount() const override { return 20; }
    uint32_t ClassRecordSize() const override { return 228; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 16; }
    using C3dDistantLightLink = C3dLightClassLink;
    void SetDefaults() override;
    C3dObject* CreatorCallback() const override;
    bool IsVisible() const override { return true; }
    void SetupPreviewLight(CGarnetLight& kernel) override;
    void PreviewDirection(CGarnetLight& kernel) override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // A direction changed by the evaluation is normalised again.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;
    // The radius of a spot's beam around its axis: the light's world size, the longest of its
    // world axes (1 for a degenerate transform, never 0).
    double BeamRadius();

    C3dVector direction;  // unit vector towards the light
    double skyInteraction = 0.0;
    C3dColor skyInteractionColor;
    float spotSoftness = 0.0f;  // negative: a radial light; else a spot of that softness
    int32_t classChannelIds[4] = {};

protected:
    uint32_t ClassChannelMask() const override { return 0xFu << 16; }
    bool FollowsEvaluationFlag() const override { return true; }
    void CopyClassValuesTo(C3dLight& target) const override;

private:
    void Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                     double& specular, int32_t thread);
};

// The pyramid and the cube light share their falloffs and their beam's edge profile.
class C3dSquareBeamLight : public C3dFacedVolumeLight {
public:
    void SetupPreviewLight(CGarnetLight& kernel) override { SetupPreviewSpot(kernel); }
    void PreviewDirection(CGarnetLight& kernel) override;
    uint32_t ChannelCount() const override { return 18; }
    uint32_t ClassRecordSize() const override { return 20; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;
    double LightVolumeValue(SRay&) override { return 0.7; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsClosed() const override { return true; }
    bool HasVolume() const override { return true; }
    bool IsUnbounded() const override { return TestAttributeFlag(this, kInfinite); }
    uint32_t PrimitiveCount() const override { return 6; }
    const SBoundingBox& LocalBounds() override;

    float falloffX = 0.0f;  // exponent of the edge profile across local x
    float falloffY = 0.0f;  // the same across local z
    int32_t classChannelIds[2] = {};

protected:
    uint32_t ClassChannelMask() const override { return 3u << 16; }
    void CopyClassValuesTo(C3dLight& target) const override;
    // Whether the local point lies in the beam, and its profile coordinates (0 on the axis, 1 at
    // the edge).
    virtual bool InBeam(const C3dVector& p, double& ax, double& az) const = 0;
    // The point of the emitting element on the line towards the local point p.
    virtual SElementPoint ElementPoint(const C3dVector& p) const = 0;

private:
    void Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                     double& specular, int32_t thread);
};

class C3dPyramidLight : public C3dSquareBeamLight {
public:
    uint32_t TypeCode() const override { return FourCC("pyrm"); }
    const char* ResourceTypeName() const override { return "C3dPyrLightType"; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 10; }
    using C3dPyrLightLink = C3dLightClassLink;
    C3dObject* CreatorCallback() const override;
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t segments) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;

protected:
    uint32_t ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                               SShapeHit out[kMaxFaceCrossings]) const override;
    C3dVector FaceNormal(const SShapeHit& hit) const override;
    ECrossingOrder CrossingOrder() const override;
    bool LocalIsInside(const C3dVector& q) const override;
    bool InBeam(const C3dVector& p, double& ax, double& az) const override;
    SElementPoint ElementPoint(const C3dVector& p) const override;
};

class C3dCubeLight : public C3dSquareBeamLight {
public:
    uint32_t TypeCode() const override { return FourCC("cube"); }
    const char* ResourceTypeName() const override { return "C3dCubeLight"; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 9; }
    using C3dCubeLightLink = C3dLightClassLink;
    uint32_t UVPatchCount() const override { return 6; }
    C3dObject* CreatorCallback() const override;
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t segments) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;

protected:
    uint32_t ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                               SShapeHit out[kMaxFaceCrossings]) const override;
    C3dVector FaceNormal(const SShapeHit& hit) const override;
    ECrossingOrder CrossingOrder() const override;
    bool LocalIsInside(const C3dVector& q) const override;
    bool InBeam(const C3dVector& p, double& ax, double& az) const override;
    SElementPoint ElementPoint(const C3dVector& p) const override;
};

// The cylinder and the cone light share their falloff channel and their volume's answers.
class C3dRoundBeamLight : public C3dFacedVolumeLight {
public:
    void SetupPreviewLight(CGarnetLight& kernel) override { SetupPreviewSpot(kernel); }
    uint32_t ChannelCount() const override { return 17; }
    uint32_t ClassRecordSize() const override { return 16; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    double LightVolumeValue(SRay&) override { return 0.7; }
    bool CanTakePartInBoolean() const override { return true; }
    bool IsClosed() const override { return true; }
    bool HasVolume() const override { return true; }
    bool IsUnbounded() const override { return TestAttributeFlag(this, kInfinite); }
    uint32_t PrimitiveCount() const override { return 32; }
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;

    double falloff = 0.0;  // exponent of the edge term
    int32_t classChannelIds[1] = {};

protected:
    uint32_t ClassChannelMask() const override { return 1u << 16; }
    void CopyClassValuesTo(C3dLight& target) const override;
    // Whether the local point p (at most y = 1) lies in the beam, and its edge term e (1 on the
    // axis, 0 at the border).
    virtual bool EdgeTerm(const C3dVector& p, double& e) const = 0;
    // The point of the emitting base on the line towards p.
    virtual SElementPoint ElementPoint(const C3dVector& p) const = 0;

private:
    void Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                     double& specular, int32_t thread);
};

class C3dCylinderLight : public C3dRoundBeamLight {
public:
    uint32_t TypeCode() const override { return FourCC("cyln"); }
    const char* ResourceTypeName() const override { return "C3dCylLight"; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 11; }
    using C3dCylLightLink = C3dLightClassLink;
    C3dObject* CreatorCallback() const override;
    void PreviewDirection(CGarnetLight& kernel) override;
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t segments) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;

protected:
    uint32_t ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                               SShapeHit out[kMaxFaceCrossings]) const override;
    C3dVector FaceNormal(const SShapeHit& hit) const override;
    ECrossingOrder CrossingOrder() const override;
    bool LocalIsInside(const C3dVector& q) const override;
    bool EdgeTerm(const C3dVector& p, double& e) const override;
    SElementPoint ElementPoint(const C3dVector& p) const override;
};

class C3dConeLight : public C3dRoundBeamLight {
public:
    uint32_t TypeCode() const override { return FourCC("cone"); }
    const char* ResourceTypeName() const override { return "C3dConeLight"; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 12; }
    using C3dConeLightLink = C3dLightClassLink;
    uint32_t UVPatchCount() const override { return 2; }
    C3dObject* CreatorCallback() const override;
    void PreviewDirection(CGarnetLight& kernel) override;
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t segments) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;
    // Cosine of the half angle (radius 1 at 2 below the apex) and 1 minus it.
    static constexpr double kCosHalfAngle = 0.8944271909999;
    static constexpr double kEdgeSpan = 0.10557280900010002;

protected:
    uint32_t ListFaceCrossings(const SRay& ray, bool open, bool allCrossings,
                               SShapeHit out[kMaxFaceCrossings]) const override;
    C3dVector FaceNormal(const SShapeHit& hit) const override;
    ECrossingOrder CrossingOrder() const override;
    bool LocalIsInside(const C3dVector& q) const override;
    bool EdgeTerm(const C3dVector& p, double& e) const override;
    SElementPoint ElementPoint(const C3dVector& p) const override;
};

class C3dSphereLight : public C3dSphericalVolumeLight {
public:
    uint32_t TypeCode() const override { return FourCC("sphr"); }
    const char* ResourceTypeName() const override { return "C3dSphereLight"; }
    // The preview's shape: a wireframe geometry shared by the class.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    C3dObject* CreatorCallback() const override;
    void SetupPreviewLight(CGarnetLight& kernel) override { SetupPreviewSpot(kernel); }
    void PreviewDirection(CGarnetLight& kernel) override;
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t segments) override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;
    // The sphere mapping: side 0 the half with z >= 0, side 1 the other, mirrored.
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;
    uint32_t UVPatchCount() const override { return 2; }
    // 1 at the centre, 0 on the surface, negative outside.
    double InsideValue(const C3dVector& p) override { return 1.0 - ToLightSpace(p).Length(); }
    double InsideValueMT(const C3dVector& p, int32_t) override { return InsideValue(p); }
    // The glow: 1 for a ray through the centre, e^-6 at the rim, 1 for a ray that misses.
    double LightVolumeValue(SRay& ray) override;
    bool CanTakePartInBoolean() const override { return true; }
    bool IsClosed() const override { return true; }
    bool HasVolume() const override { return true; }
    bool IsUnbounded() const override { return TestAttributeFlag(this, kInfinite); }
    uint32_t PrimitiveCount() const override { return 256; }

protected:
    bool MapsHits() const override { return true; }
};

class C3dClusterLight : public C3dSphericalVolumeLight {
public:
    // Its single-thread test also keeps its distance at the ray's thread index: one entry always.
    C3dClusterLight() : C3dSphericalVolumeLight(1), sampleIndexMT_(GetProcessorCount(), 1) {}

    bool IsValid() const override { return C3dSphericalVolumeLight::IsValid() && sampleIndexMT_.IsValid(); }
    C3dClusterLight* AsClusterLight() final { return this; }
    // The render thread's current sample index, which the light loop sets before each visit; a
    // thread without an entry keeps none (and reads 0).
    void SetSampleIndexMT(int32_t thread, int32_t index)
    {
        if (int32_t* slot = sampleIndexMT_.At(thread))
            *slot = index;
    }
    int32_t SampleIndexMT(int32_t thread)
    {
        const int32_t* slot = sampleIndexMT_.At(thread);
        return slot ? *slot : 0;
    }

    uint32_t TypeCode() const override { return FourCC("clst"); }
    uint32_t SubTypeCode() const override;
    const char* ResourceTypeName() const override { return "C3dClusterLight"; }
    // The preview's cluster: a sphere for the 'sphr' shape, else a box, as a wireframe of its
    // own that follows a change of the shape.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The sphere table for the 'sphr' shape, else the cube table.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    std::unique_ptr<CGarnetGeometry> previewGeometry;
    uint32_t previewShape = 0;
    uint32_t ChannelCount() const override { return 18; }
    uint32_t ClassRecordSize() const override { return 236; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 18; }
    using C3dClusterLightLink = C3dLightClassLink;
    void SetDefaults() override;
    C3dObject* CreatorCallback() const override;
    bool IsVisible() const override { return true; }
    void SetupPreviewLight(CGarnetLight& kernel) override;
    void PreviewDirection(CGarnetLight& kernel) override;
    // Only while the clock's evaluation flag is set and the light has timelines.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Sets the shape and normalises the sample count for the layout and the new shape.
    void SetShape(uint32_t code);
    // One sample's share: the sample the light loop set (single-thread field or the thread's
    // entry), the visibility of a dome sample, the gradient from the sample's position.
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;
    // Local position of sample i on the dome, and in the filled volume; the same index always
    // gives the same point.
    void DomeSamplePoint(C3dVector& point, int32_t index) const;
    void FillSamplePoint(C3dVector& point, int32_t index) const;
    static float CubeToSphereFactor(const C3dVector& v);
    // The current sample (single-thread index, or the thread's): from the dome layout or the
    // fill layout; a world point, or with the distant-light state bit the direction unchanged.
    void SamplePositionST(C3dVector& out);
    void SamplePositionMT(int32_t thread, C3dVector& out);
    // The background a visible cluster gives a ray that hit nothing: its gel colour along the
    // ray, then the sky with a black zenith.
    void ShadeBackgroundST(SRay& ray);
    void ShadeBackgroundMT(SRay& ray);
    // The sample count for the layout and shape (FitLightSampleCount).
    static int32_t NormalizeQuality(const C3dClusterLight& light, int32_t count);

    C3dVector clusterDirection;
    int32_t quality = 0;
    double bias = 0.0;
    double randomness = 0.0;
    double fillDistribution = 0.0;
    uint8_t inward = 0;
    uint8_t outward = 0;
    uint8_t selfShadow = 0;
    uint32_t layout = 0;        // 'dome' or '3dfl'
    uint32_t clusterShape = 0;  // 'sphr', any other code a cube
    int32_t sampleIndex = 0;    // the single-thread path's current sample
    int32_t classChannelIds[2] = {};

protected:
    double* KeptDistanceST(const SRay& ray) override;
    bool FollowsEvaluationFlag() const override { return true; }
    void CopyClassValuesTo(C3dLight& target) const override;

private:
    void Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                     double& specular, int32_t thread);
    void ShadeBackground_(SRay& ray, bool threadIndexed);
    double SampleHeight_(double s) const;
    void Jitter_(C3dVector& point, int32_t index) const;

    CPerThreadArray<int32_t> sampleIndexMT_;
};

class C3dSunLight : public C3dLight {
public:
    uint32_t TypeCode() const override { return FourCC("sunl"); }
    const char* ResourceTypeName() const override { return "C3dSunLight"; }
    // The sun symbol where the sun (yellow) and the point opposite it (blue) lie in front of a
    // perspective view, when the document shows the symbol.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    uint32_t ChannelCount() const override { return 19; }
    uint32_t ClassRecordSize() const override { return 152; }
    int32_t* ClassChannelIds() override { return classChannelIds; }
protected:
    void WriteClassPart(uint8_t* part) const override;
    int32_t ReadClassPart(uint8_t* part, uint32_t size, bool foreign) override;
public:
    uint32_t ClassChannels(const SChannelEntry*& entries) const override;
    uint32_t ClassChannelNameList() const override { return 4; }
    using C3dSunLightLink = C3dLightClassLink;
    // The sun's entry index of a version-6 file follows its record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    void SetDefaults() override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // A sun vector changed by the evaluation is normalised again.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    C3dObject* CreatorCallback() const override;
    bool IsVisible() const override { return false; }
    void SetupPreviewLight(CGarnetLight& kernel) override;
    bool IsRayInside(SRay&) override { return false; }
    bool IsRayInsideMT(SRay&) override { return false; }
    // The intensities, and the colour the atmosphere carries to the point when the sun's sky
    // has its atmosphere model on (else the stored sun colour).
    void IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular) override;
    void IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& color, double& diffuse,
                      double& specular, int32_t thread) override;

    C3dColor discColor;
    C3dColor haloColor;
    C3dVector sunVector;
    float sunValueA = 0.0f;  // kept for the sky settings only
    float sunValueB = 0.0f;
    C3dVector sunDirection;  // unit; the sky's dominant body once the sky has prepared a render
    C3dColor previewColor;   // the sun colour used without the atmosphere model
    C3dSky* sky = nullptr;   // the sky that last prepared itself with this light; not owned
    int32_t classChannelIds[3] = {};

protected:
    uint32_t ClassChannelMask() const override { return 7u << 16; }
};

// Copies one sun light into another (a preview scene taking the document's sun, a spare holding
// a preview's sun, the edited sun going back): the sun's own values, the light's and object's
// values, then the key-light direction and colour the sky's last preparation gave it. The
// destination keeps its link record and its sky. Answers the light copy's error, else 0.
int32_t CopySunLight(const C3dSunLight& source, C3dSunLight& destination);

class C3dHDRILight : public C3dLight {
public:
    // The one light that takes the light defaults at construction.
    C3dHDRILight() { C3dLight::SetDefaults(this); }

    uint32_t TypeCode() const override { return FourCC("hdri"); }
    const char* ResourceTypeName() const override { return "C3dHDRILight"; }
    uint32_t ClassRecordSize() const override { return 28; }
    // The HDRI light is never stored: these do nothing and answer 0.
    int32_t ReadRecord(const uint8_t*, uint32_t, uint32_t&) override { return 0; }
    int32_t WriteRecord(uint8_t*, uint32_t, uint32_t&) const override { return 0; }
    int32_t Load(C3dEntityStore&, int32_t) override { return 0; }
    int32_t AddResEntries(C3dEntityStore&) override { return 0; }
    C3dObject* CreatorCallback() const override;
    bool IsVisible() const override { return false; }
    bool IsRayInside(SRay&) override { return false; }
    bool IsRayInsideMT(SRay&) override { return false; }
    // The light lights through its samples only: these leave their outputs untouched.
    void IlluminateST(const SBoundingBox&, const C3dVector&, C3dColor&, double&, double&) override {}
    void IlluminateMT(const SBoundingBox&, const C3dVector&, C3dColor&, double&, double&, int32_t) override {}
    // Sample i of the image: its colour, diffuse weight (times the image's intensity) and
    // specular weight; its direction becomes the current one (the thread's entry for MT, threads
    // 0-7). false, nothing written, without an image or for an index it does not have.
    bool SampleST(int32_t index, C3dColor& color, double& diffuse, double& specular) override;
    bool SampleMT(int32_t index, C3dColor& color, double& diffuse, double& specular, int32_t thread) override;
    // All samples as one preview light, weighted by their mean colour values.
    void SetupPreviewLight(CGarnetLight& light) override;
    // Points to the image and takes its influence-all flag and object names.
    void SetHDRImage(C3dHDRImage* hdrImage);

    static constexpr int32_t kDirectionSlots = 8;
    C3dHDRImage* image = nullptr;  // not owned
    // The direction of the sample last handed out, which its shadow ray follows: single-thread,
    // and one per render thread (each thread writes only its own, the entries apart).
    C3dVector currentDirection;
    CSpacedThreadArray<C3dVector, kDirectionSlots> currentDirectionMT;
    // Whether that sample is valid, as the light loop marks it after asking.
    uint8_t sampleValid = 0;
    CSpacedThreadArray<uint8_t, kDirectionSlots> sampleValidMT{};

private:
    bool Sample_(int32_t index, C3dColor& color, double& diffuse, double& specular, C3dVector& direction);
};

// A new sun light with the light defaults and its own, added to the database when one is given:
// 9 without memory, 13 when not valid, or the add's error; out stays null on failure.
int32_t CreateSunLight(C3dSunLight*& out, C3dBaseSys* database);
// Makes the document's default sun (colours white, direction the unit vector of (40, 30, -20))
// and its HDRI dome light through these light classes.
void InstallDocumentLightMakers();

// The number of samples a cluster light really uses when asked for requested: at least 16,
// filling whole grids of its layout and shape ('3dfl' cube or sphere k^3, 'dome' cube 6 k^2
// with whole samples per face, 'dome' sphere k^2).
int32_t FitLightSampleCount(const C3dClusterLight& light, int32_t requested);
// Stores the fitted count as the light's sample count and returns it.
int32_t SetLightSampleCount(int32_t requested, C3dClusterLight& light);
