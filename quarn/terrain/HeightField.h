#pragma once
// C3dHeightField: a terrain in a scene, a square grid of unsigned 16-bit elevations of side n
// in spooled memory, with an elevation clip range, an optional 256-colour map that colours the
// terrain by height and an optional procedural texture that can regenerate the elevations.
//
// Element (i, j) (column i, row j, address i + j n) lies at local x = i - n/2, z = j - n/2
// (integer halving) and y = elevation - 32767.5 for a plain terrain ('hfld'), +-elevation for
// a symmetric lattice ('symh'). A new grid is scaled by the origin matrix to one unit in the
// scene; later changes of the side keep that size.
//
// The grid is reached only inside a hold: the holders below hold the block and set the raw
// pointers the ray tests read, one ray-grid record per render thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fulcrum/core/FcSemaphore.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/anim/KeySpoolMem.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dObject.h"
#include "quarn/terrain/RayGrid.h"

class C3dTexture;
class CImage;
struct SAttributeEntry;
class CImVector8;
template <class T>
class CSpoolGridT;
using CIm8Grid = CSpoolGridT<CImVector8>;

class C3dHeightField : public C3dObject {
public:
    C3dHeightField* AsHeightField() final { return this; }
    static constexpr uint32_t kChannelCount = 12;
    static constexpr uint32_t kFirstTerrainChannel = 7;
    static constexpr uint32_t kColorMapBytes = 1024;
    static constexpr int32_t kNewGridSide = 512;
    static constexpr double kDefaultClipMin = -0.00001;
    static constexpr double kDefaultClipMax = 1.00001;
    static constexpr double kPlainOffset = 32767.5;

    // Holds the grid and points the terrain's grid pointer and every ray-grid record in use at
    // it; at the end releases, and drops the pointers once no hold remains.
    class CMemHolder {
    public:
        CMemHolder(bool markModified, C3dHeightField* terrain);
        ~CMemHolder();
        CMemHolder(const CMemHolder&) = delete;
        CMemHolder& operator=(const CMemHolder&) = delete;
        bool IsHeld() const { return held_; }
        // The block's error as a failure code (1 when the block carries none).
        int32_t Error() const;

    private:
        C3dHeightField* terrain_;
        bool markModified_;
        bool held_ = false;
    };

    // A render thread's hold: sets only that thread's record.
    class CRenderMemHolderMT {
    public:
        CRenderMemHolderMT(int32_t thread, C3dHeightField* terrain);
        ~CRenderMemHolderMT();
        CRenderMemHolderMT(const CRenderMemHolderMT&) = delete;
        CRenderMemHolderMT& operator=(const CRenderMemHolderMT&) = delete;
        bool IsHeld() const { return held_; }

    private:
        C3dHeightField* terrain_;
        int32_t thread_;
        bool held_ = false;
    };

    // A render thread's hold of the colour map: sets that thread's colour pointer. The spool
    // block's hold and release run the process-wide hold/release handshake, so a colour hold
    // never overlaps a release in progress on another thread.
    class CBaseColorMemHolderMT {
    public:
        CBaseColorMemHolderMT(C3dHeightField* terrain, int32_t thread);
        ~CBaseColorMemHolderMT();
        CBaseColorMemHolderMT(const CBaseColorMemHolderMT&) = delete;
        CBaseColorMemHolderMT& operator=(const CBaseColorMemHolderMT&) = delete;
        bool IsHeld() const { return held_; }

    private:
        C3dHeightField* terrain_;
        int32_t thread_;
        bool held_ = false;
    };

    // The timeline resource ids of channels 7 ... 11 of a stored record until Load.
    class C3dHeightFieldLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dHeightField"; }
        int32_t channelIds[5] = {0, 0, 0, 0, 0};
    };

    // Pointers null, 'hfld', smooth shading, the 8-bit picture depth, and with at least two
    // processors (at most 8 are counted) one render copy of the hit state per processor.
    explicit C3dHeightField(uint32_t processors = GetProcessorCount());
    ~C3dHeightField() override;

    uint32_t TypeCode() const override { return symmetric ? FourCC("symh") : FourCC("hfld"); }
    const char* ResourceTypeName() const override { return "C3dHeightField"; }
    void SetDefaults() override;
    // 2n^2 + 1548, saturated at the largest 32-bit size.
    uint32_t PersistentSize() const override;
    // The terrain's copy (grid, placement, ranges, masks), its colour map and texture, then
    // the object's values; 9 when the colour map cannot be held.
    int32_t CopyValuesTo(C3dBase* other) const override;
    C3dObject* CreatorCallback() const override;
    uint32_t ChannelCount() const override { return kChannelCount; }
    // ---- Records (HeightFieldRecord.cpp) -------------------------------------------------------
    // The object's record, the terrain part, then the elevations 'rle_'-coded when that is
    // shorter than raw.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The object's record, the terrain part and the elevations (raw, 'rle_' or 'arle'); 2 for
    // damaged terrain data, 9 when memory fails.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    void DropLoadLink() override;
    C3dHeightFieldLink* TerrainLink() const { return terrainLink_; }
    // Ids for the timelines of channels 7 ... 11 that hold keys (0 for the others): from a
    // process-wide counter, raised while the store has an entry of the channel's type and id.
    int32_t ChooseChannelResourceIds(C3dEntityStore& store, int32_t ids[5]);
    // The keyed terrain channels' timelines, then the object's entries and record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The object, then the terrain channels named by the record's ids.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The terrain channels' entries, then the object's; 1 when one cannot be removed.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    // The resource type of terrain channel 7 ... 11.
    static const char* TerrainChannelType(uint32_t channel);
    // A terrain block of the older document format: big-endian side, clip codes and side^2
    // element codes. 2 when the block is too short or the side is not usable.
    int32_t ReadOldTerrainBlock(const uint8_t* block, uint32_t size);
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // Channels 7 (gradient shift), 10 and 11 (clip range) bound to their members; 28 for the
    // key-memory channels 8 and 9.
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // In animation mode: the object's channels, for all channels (-1) the terrain's as well,
    // and after a changed elevation grid the ray-grid records, bounds and scale.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Keys the terrain channels whose pending bits (0x80 ... 0x800) are set, clearing them,
    // then lets the companion key the rest; nothing outside animation mode unless forced.
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;
    uint32_t SubGroupCount() const override { return 2; }
    uint32_t SubCount(uint32_t group) const override;
    C3dAnimBase* SubEntity(uint32_t group, uint32_t index) const override;
    uint32_t PrimitiveCount() const override;
    const SBoundingBox& LocalBounds() override { return localBounds; }
    // ---- Ray tests ------------------------------------------------------------------------
    // Nearest hit within the ray's current segment; a hit beyond it is held for the same ray.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    // The lanes of one render thread together: falling rays walk the pyramid's boxes as one
    // packet; every lane ends as IntersectNearestMT would leave it.
    uint32_t IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes) override;
    // Every crossing of the solid into the object's crossing list, in ray order; pair asks
    // for a lone crossing to be closed just behind itself. False when the scratch list is not
    // usable. The plain forms do not pair.
    using C3dObject::IntersectAll;
    using C3dObject::IntersectAllMT;
    bool IntersectAll(SRay& ray) override { return IntersectAll(ray, 0); }
    bool IntersectAllMT(SRay& ray) override { return IntersectAllMT(ray, 0); }
    bool IntersectAll(SRay& ray, uint8_t pair);
    bool IntersectAllMT(SRay& ray, uint8_t pair);
    double* SavedHitDistance() override { return &heldHit.distance; }
    double* SavedHitDistanceMT(int32_t thread) override;
    // The closing faces after a traversal: nearest forms (cap mask) make the nearest face hit
    // the result; all-crossing forms (solid cap mask) append a crossing per face crossed.
    void TestCaps(SRay& ray, SGridTrace& state, bool& found, bool nearest, const SRayGrid& records);

    // Whether any cap bit is set.
    bool HasCaps() const { return (capMask & 0x3F) != 0; }

    // ---- Surface queries (HeightFieldSurface.cpp) ---------------------------------------------
    // Vertex (column i, row j) as an object-space point: (i - n/2, elevation - offset, j - n/2)
    // with the records' height offset (none on the symmetric lattice, whose y is the elevation).
    C3dVector VertexPoint(int32_t i, int32_t j, const SRayGrid& records) const;
    // u = (n/2 + x) / n, v = (n/2 + z) / n; tangents along x and z.
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    // The vertex at (trunc n u, trunc n v).
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    // The world normal from the neighbouring vertices of the point's cell.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    // Moves the point onto the vertex below the two coordinates across the axis ('x', 'y', else
    // 'z'), which count from the middle of the grid.
    void SnapToSurface(C3dVector& point, char axis);
    // In the solid only with a cap bit or attribute 0x40; clipped to the height range.
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    // The clip block of the terrain (full grid, clip range heights) under the matrix.
    SBoundingBox& BuildOutline(SBoundingBox& box, const C34Matrix& m) const;
    // The object's bounds under a matrix are its outline (the frame bounds a fit reads).
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // The tight box of the elevations inside the clip range, stored as the local bounds until
    // the accelerators are rebuilt, under the matrix. False when the grid cannot be held.
    bool ClippedBounds(SBoundingBox& box, const C34Matrix& m);
    // The tight box of the clipped grid under the world matrix (the local box when the
    // elevations cannot be held).
    const SBoundingBox& WorldBounds() override;

    // ---- Tessellation (HeightFieldTessellate.cpp) ---------------------------------------------
    // The grid sampled at r cells a side (a power of two of intervals) as a closed world-space
    // mesh: the surface and its base below, with the triangles where they meet left out.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    // The complement: only the triangles where the surface lies on its base, texture
    // coordinates centred on 0.
    bool TessellateBase(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                        std::vector<SMeshBuilder>& polygons, int32_t resolution);

    // ---- Wireframe (HeightFieldTessellate.cpp) ------------------------------------------------
    // Grid lines every n / r vertices (and the last one), clipped to the clip band in object
    // space; the symmetric lattice draws each line again mirrored below its clip floor. Nothing
    // (false) when main flag 8 is set or the grid cannot be held.
    bool WireframeSegments(int32_t r, const std::function<void(const C3dVector&, const C3dVector&)>& line);
    // The segments through the view's line drawing; mode is the resolution.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;

    // ---- Preview geometry (HeightFieldTessellate.cpp) ----------------------------------------
    // What the preview asks of the terrain's geometry: the tessellation counts of the three
    // detail levels (unselected, selected, while the camera moves), and whether to leave the
    // preview material as it is.
    struct SPreviewBuildParams {
        uint32_t detail[3] = {16, 16, 8};
        uint8_t keepMaterial = 0;
    };
    // The preview-kernel object and its three geometries (one per detail level), each rebuilt
    // when its resolution changed or the preview is stale; the preview material refreshed
    // unless the parameters keep it. 9 when memory runs out.
    int32_t BuildPreviewObject(const SPreviewBuildParams& params);
    // The same at the render style's three detail counts.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // Triangle strips of the grid sampled at r cells a side into the geometry, which remembers
    // r as its detail level; nothing when the geometry is current or the grid cannot be held.
    // Clipped grids carry a clip plane at their floor; the symmetric lattice adds its mirror
    // image below the floor.
    void BuildPreviewStrips(int32_t r, CGarnetGeometry& geometry);
    CGarnetGeometry* PreviewGeometry(int32_t detail) const { return previewGeometry_[detail].get(); }

    // ---- Grid --------------------------------------------------------------------------------
    int32_t GridSide() const { return gridMemory.GridSide(); }
    // A block of n x n elevations (contents unspecified) when n differs from the side; the
    // block is held once to prove it can be. 9 or the block's error.
    int32_t SetGridSide(int32_t n);
    // After a change of side: x and z scales follow so that the size in the scene stays; from
    // side 0 the scale that makes the terrain one unit large.
    void RescaleForGridSide(int32_t oldSide);
    void UpdateBounds();
    // A new terrain's grid: a copy of source's, or a grown random one of side 512.
    int32_t InitGrid(const C3dHeightField* source);
    // Rebuilds every ray-grid record after the elevations changed.
    int32_t RebuildRayStates();
    int32_t BuildRayAccelerators(uint8_t rebuild, double floor, double ceiling);
    // The elevation at centred indexes (0 in the middle), less the height offset; -offset
    // outside the grid. The block's error when it cannot be held.
    int32_t GetElevationAt(int32_t x, int32_t z, double& out);
    // The colour map at normalised height t (0 bottom, 1 top); 0 when it cannot be held.
    uint32_t GradientColorMT(int32_t thread, double t);
    // The same through a plain hold of the colour map (the single-thread path).
    uint32_t GradientColorST(double t);
    // Entry trunc(255 t) + shift (mod 256) of a 256-colour map, blended with its successor (itself
    // at 255) by trunc(255 f) / 255, f the fraction of 255 t.
    static uint32_t BlendColorMap(const uint32_t* colors, int32_t shift, double t);
    // Changes the side keeping the shape.
    int32_t ResampleToSide(int32_t n);
    // 256 colours into the colour map; 16 without colours, 9 when memory fails.
    int32_t SetColorMap(const uint32_t* colors);

    // ---- Pictures (TerrainPictures.cpp) ---------------------------------------------------------
    // Grid row 0 is a picture's last row. The terrain's high bytes into an 8-bit raster of
    // any size; false when the grid cannot be held or the raster navigated.
    static bool RenderToGreyGrid(C3dHeightField* terrain, CIm8Grid* raster);
    // The terrain sampled over the image as grey (elevation / 257) with alpha 0; 0, 9 when the
    // grid cannot be held, or the image's error.
    static int32_t RenderToGreyImage(CImage* image, C3dHeightField* terrain);
    // The picture resampled to side x side (side 0: from the picture, a power of two from 16 to
    // 4096) becomes the grid: 8 bits from the desaturated red, 16 bits from the 5-6-5 code.
    // The picture is resampled before the grid changes, so a failure leaves the terrain as it
    // was unless the new grid cannot be held. 0, 9, the picture's error or SetGridSide's.
    static int32_t SetElevationsFromPicture(int32_t side, C3dHeightField* terrain, CImage* picture, int32_t bits);
    // As above, the side from the picture and the elevation red x 256 + alpha.
    static int32_t SetElevationsFromPicture16(C3dHeightField* terrain, CImage* picture);
    // The elevation texture, evaluated over the grid, combined into every elevation by its
    // blend mode and strength. The caller holds the grid. 0; 6 without a texture, 9 without a
    // grid.
    int32_t RegenerateFromTexture();
    // The grid side a picture of that size gives: min(width, height) limited to 16 .. 4096,
    // rounded down to a power of two.
    static int32_t PictureGridSide(uint32_t width, uint32_t height);

    // Points grid and every ray-grid record in use at the held block, or drops them.
    void RefreshGridPointers();
    void DropGridPointers();
    int32_t ProcessorCount() const { return processorCount; }
    // The ray-grid record of a render thread (the single one below two processors).
    SRayGrid& RayGridFor(int32_t thread) { return processorCount < 2 ? rayGrid : threadRayGrids[thread]; }

    uint16_t* Grid() const { return grid.load(std::memory_order_relaxed); }

    // ---- Material maps (TerrainMaterialMaps.cpp) ------------------------------------------------
    static constexpr uint32_t kAttributeEntries = 22;  // kAttributeListEntries
    // A baked map that cannot be held for saving.
    static constexpr int32_t kErrMapNotHeld = 10002;
    // Clears the 22 entries and marks channels 0 ... 2 and 5 ... 11 wanted at the grid side when
    // the material's channel uses a texture; 16 for a null list.
    int32_t GetAttributeList(SAttributeEntry* entries) const;
    // Bakes the wanted entries (and the elevation request when it is wanted) into pictures
    // sampled over the ground plan; mode 1 is the mirrored lower side and mode 2 both sides
    // side by side (symmetric lattice only). 0, 16 without a list, 9 when a picture, hold or
    // the accelerators fail, 24 when the progress hook cancels; no pictures are left on failure.
    int32_t RenderAttributeMaps(SAttributeEntry* entries, int32_t mode, SAttributeEntry* elevation);
    // Bakes both sides and saves diffuse, ambient, opacity and bump map as JPEG files in a new
    // private folder under the temporary folder, adding (name, path) for each (an empty path when
    // the channel is not baked). 0, 10002 when a picture cannot be held, or the save error.
    int32_t SaveMaterialMaps(std::map<std::string, std::string>& files);
    // Called once before a bake with (rows, 1); answers 0.
    virtual int32_t PrepareMapBake(int32_t, int32_t) { return 0; }
    // Progress of long work (done of total): non-zero cancels. The plain terrain never cancels.
    virtual int32_t ProgressHook(int32_t, int32_t) { return 0; }

    // ---- Data ----------------------------------------------------------------------------------
    std::atomic<uint16_t*> grid{nullptr};
    int32_t symmetric = 0;
    int32_t gradientShift = 0;
    w3dCKeySpoolMemInfo gridMemory;
    w3dCKeySpoolMemInfo colorMapMemory;
    double clipMin = kDefaultClipMin;
    double clipMax = kDefaultClipMax;
    uint32_t capMask = 0;
    uint32_t solidCapMask = 63;
    uint8_t smoothShading = 1;
    uint32_t pictureDepthCode = FourCC("8bit");
    struct SHeldHit {
        double distance = 0.0;
        C3dVector faceNormal;
        C3dVector shadingNormal;
        C3dVector point;
    } heldHit;
    double* threadHitDistances = nullptr;
    C3dVector* threadHitVectors[3] = {nullptr, nullptr, nullptr};
    SBoundingBox localBounds{};
    double boundsAux[3] = {0, 0, 0};
    SRayGrid rayGrid;
    SRayGrid threadRayGrids[kRenderThreadSlots];
    std::atomic<uint32_t*> threadColorMaps[kRenderThreadSlots] = {};
    SRayGrid auxRayGrid;
    // Scratch crossing lists of the all-crossings tests: single thread, then per render thread.
    CCrossingList scratchCrossings;
    CCrossingList threadScratchCrossings[kRenderThreadSlots];
    SBoundingBox worldBoundsBox{};
    uint8_t worldBoundsValid = 0;
    int32_t processorCount = 1;
    // The render threads whose per-thread hit tables were all allocated: processorCount, or 0
    // (asked on every ray instead of the four tables).
    int32_t threadTableCount = 0;
    C3dTexture* texture = nullptr;
    int32_t channelResourceIds[5] = {0, 0, 0, 0, 0};
    // The texture's id in a stored document: given from a process-wide counter when it is first
    // written, read back from the record.
    int32_t textureResourceId = 0;

private:
    C3dHeightFieldLink* terrainLink_ = nullptr;
    std::unique_ptr<CGarnetGeometry> previewGeometry_[3];
    // Makes a render hold's count change and its setting or clearing of the shared grid pointer
    // one step, so that a last release never clears the pointer a new hold has just set.
    std::mutex renderHoldLock_;
    // Set while the object's load runs, which drops the links it knows of: the terrain's link
    // outlives it.
    bool keepTerrainLink_ = false;
    // The ray-grid records in use: the single one, or one per processor.
    template <class F>
    void ForEachRayGrid_(F&& f)
    {
        if (processorCount < 2)
            f(rayGrid);
        else
            for (int32_t i = 0; i < processorCount; ++i)
                f(threadRayGrids[i]);
    }
    void FreeDisplacement_();
    // Rebuilds every ray record from the grid as it stands (memory held); kErrOutOfMemory on failure.
    int32_t BuildRayStates_();
    // Points a record other than the first in use at the first's full pyramid.
    void SharePyramid_(SRayGrid& g);
    bool IntersectNearest_(SRay& ray, int32_t thread);
    // Its body, built plain and for the wide vector units (the same operations, the same bits;
    // the divisions and the box clip take fewer instructions): it calls the wide one where the
    // processor has those units.
    bool NearestBody_(SRay& ray, int32_t thread);
    bool IntersectNearestPlain_(SRay& ray, int32_t thread);
#if defined(__x86_64__)
    [[gnu::target("avx2,fma")]]
#endif
    bool IntersectNearestWide_(SRay& ray, int32_t thread);
    // The nearest-hit test in three steps around its walk: what becomes of the ray before it (a
    // held hit, a miss of the box, or a walk between tNear and tFar), and after it the caps, the
    // choice of the candidate and the hit handed on (ReportNearest_).
    enum class ENearestStart : uint8_t { kHeld, kMissed, kWalk };
    // What those steps read of the terrain, the same for every ray: taken once a packet (and once
    // a ray by the single test).
    struct SNearestShared {
        const C34Matrix* world = nullptr;
        const C34Matrix* inverse = nullptr;
        bool inverseScales = false;  // the inverse only scales and translates
        SBoundingBox cellBox;  // the local box narrowed to the cells
        bool baseReady = false;  // EnsureRayGridBase_ answered true (it then stays so)
    };
    SNearestShared NearestShared_();
    static void TakeRayIntoObjectSpace_(const SNearestShared& shared, SRay& ray);
    // The lanes of a packet of one render thread through those steps and TracePacket; built for
    // the wide vector units as TracePacket is (the caller checks for them).
#if defined(__x86_64__)
    [[gnu::target("avx2,fma")]]
#endif
    uint32_t NearestPacketLanes_(SRayPacket& packet, uint32_t lanes, int32_t thread, SRayGrid& records,
                                 double* heldDistance);
    ENearestStart StartNearest_(SRay& ray, int32_t thread, SRayGrid& records, SNearestShared& shared, double& tNear,
                                double& tFar);
    bool EndNearest_(SRay& ray, int32_t thread, ENearestStart start, SRayGrid& records, double* heldDistance,
                     SGridTrace& state, bool found, const SNearestShared& shared);
    bool ReportNearest_(SRay& ray, double t, const C3dVector& face, const C3dVector& shading, const C3dVector& point,
                        const SNearestShared& shared);
    bool IntersectAll_(SRay& ray, int32_t thread, uint8_t pair);
    // The record and held hit distance of a thread (-1: the single ones); false without a slot.
    bool RayRecords_(int32_t thread, SRayGrid*& records, double*& heldDistance);
    // The held hit's face normal (0), shading normal (1) or point (2), for a thread whose
    // records RayRecords_ found.
    C3dVector& HeldHitVector_(int32_t thread, int32_t k);
    // Sets the record's elevation reference when it is missing; false when it stays missing.
    bool EnsureRayGridBase_(SRayGrid& records, int32_t thread);
    // Its rare part: copies the elevation block's address into the record (under the grid lock
    // for a render thread).
    void SetRayGridBase_(SRayGrid& records, int32_t thread);
};

// The program's terrain, as the object database creates it. Its copies (CreatorCallback) are
// plain terrains.
class CQuarn3dHeightField : public C3dHeightField {
public:
    // Reports through the program's progress procedure; 24 when it reports a cancel.
    int32_t ProgressHook(int32_t done, int32_t total) override;
};

// A constructed terrain with its defaults, symmetric for 'symh'; null when it is not valid or
// memory fails.
C3dHeightField* CreateHeightField(bool symmetric);
// The raw 16-bit elevation of grid point (column, row), both clamped into the grid: 0, or the
// hold's error (out untouched). A terrain without a grid answers 16.
int32_t RawElevationAt(C3dHeightField& terrain, int32_t column, int32_t row, uint16_t& out);
CQuarn3dHeightField* CreateQuarnHeightField(bool symmetric);
// The object database's creators of the program's terrains, 'hfld' and 'symh'.
C3dBase* CreatePlainTerrainEntity();
C3dBase* CreateSymmetricTerrainEntity();

// Whole-terrain copy: grid block, placement, bounds, clip range, masks, shading and kind, the
// accelerators rebuilt over the whole range, and the texture. Not the colour map nor the
// gradient shift. A terrain onto itself: 0, nothing changed.
int32_t CopyTerrain(C3dHeightField* destination, const C3dHeightField* source, int32_t flag);
// Exchanges grids, colour maps, textures, origin matrices (the grid-to-object scale), bounds,
// clip ranges, masks and shading; not the kinds nor the gradient shifts.
int32_t SwapTerrains(C3dHeightField* a, C3dHeightField* b);
// The terrain takes a copy of texture, or drops its own for null; 9 when memory fails.
int32_t CopyTerrainTexture(C3dHeightField* terrain, const C3dTexture* texture);
// A scratch terrain of no scene with a grid of the side; 13 when not valid, 9 out of memory.
int32_t NewTerrainOfSide(C3dHeightField*& out, int32_t side);

// The process-wide one-slot lock held while a render thread first sets its record's elevation
// reference.
CFcSemaphore& TerrainGridLock();

// The ray's object-space line against an axis-aligned box: entry and exit distance; false on a
// miss. A component within 1e-7 of zero counts as parallel to its slab.
bool RayBoxRange(const SBoundingBox& box, double& tNear, double& tFar, const SRay& ray);

// Grows the 8 x 8 seed in the first 64 elements of the terrain's grid into a random terrain of
// side 512 (side becomes 512); the grid must be of that side. 9 or the hold error.
int32_t GrowSeedTerrain(C3dHeightField* terrain, int32_t& side);
