#pragma once
// The parameter objects of a render. C3dRenderParm holds what every renderer needs: the render
// settings, the output raster, the view, the object and light tables, the accumulated colour
// grid and the objects given a render index. C3dRaytraceParm adds the ray tracer's own settings
// and the machinery it owns for a render: the acceleration structure, the shadow cache, the
// start-inside stacks and the sample tables. C3dRasterParm is the output image, C3dEnvParm the
// environment parameters of a preview.

#include <cstddef>
#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SpoolGrid.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/scene/ShadowCacheTree.h"
#include "quarn/scene/ThreadSpacing.h"
#include "quarn/scene/ObjectStack.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/RenderOptionFlags.h"

class C3dBaseSpoolTable;
class C3dObject;
class C3dSky;
class CAbstractOptimizer;
class CSpoolSys;
struct SDeviceContext_;
struct SFloatColorBuffer;

// Environment parameters of a render or preview: the feature mask, the sky and three values.
struct C3dEnvParm : public CBaseObject {
    static constexpr uint32_t kDefaultFlags = 0x3AF;
    uint32_t flags = kDefaultFlags;
    C3dSky* sky = nullptr;
    float values[3] = {0.0f, 0.0f, 0.0f};
};

// The view frame of a render as the tracer reads it.
struct C3dViewgrid {
    static constexpr int32_t kPanoramaMask = 0x9C000;
    static constexpr int32_t kPanorama = 0x10000;      // under the mask: panorama projection
    static constexpr int32_t kRaysFromEye = 0x10000;   // primary rays get a near limit of 0

    C34Matrix frame;  // rows: right, up and forward axes, then the position
    double spacing = 0.0;
    C3dVector right;
    C3dVector up;
    C3dVector viewPlaneCentre;
    double eyeDistance = 0.0;
    float viewPlaneWidth = 0.0f;
    float viewPlaneHeight = 0.0f;
    float horizontalOffset = 0.0f;  // 0 for an unshifted view
    float verticalOffset = 0.0f;
    int32_t projectionFlags = 0;
    double panoramaScale = 0.0;

    bool IsPanorama() const { return (projectionFlags & kPanoramaMask) == kPanorama; }
};

// The render settings record the parameters point at: a word, the options word (ERenderOption)
// and the sky whose atmosphere hit shading applies.
struct SRenderSettings {
    uint32_t word = 0;
    uint32_t options = 0;
    C3dSky* sky = nullptr;
};

class CImVector;
// Pixels of a row of n pixels whose bit 31 is set (sampled).
int32_t CountSampledPixels(const CImVector* row, int32_t n);

// The output image of a render: a grid of 32-bit pixels (not owned) and an origin word.
class C3dRasterParm : public CBaseObject {
public:
    C3dRasterParm() = default;
    void Init(CSpoolGrid* image, int32_t origin)
    {
        valid = 1;
        this->image = image;
        this->origin = origin;
    }
    // Pixels of the rectangle (right and bottom edges excluded) whose bit 31 is clear; -1 when
    // there is no image or it cannot be held.
    int32_t CountUnfinishedPixels(const CiRect& rect) const;
    // 0 when every pixel of the rectangle has a zero top byte; otherwise 0x2 all have bit 31, 0x4
    // all bit 30, 0x8 all a render index (bits 24-29), 0x10 some a zero top byte, 0x20 any bit 31,
    // 0x40 any bit 30, 0x80 any a render index (bit 30 and the index counted only for pixels with
    // a non-zero top byte); 0x80000000 when the image cannot be held.
    uint32_t RectangleState(const CiRect& rect) const;
    // Clears the top byte (the render marks) of every pixel of the rectangle; nothing when the
    // image is missing or cannot be held (ProgressiveRender). Without write the image is only
    // marked changed, not written into its spool file at once (for a render that follows).
    void ClearMarks(const CiRect& rect, bool write = true);

    uint8_t valid = 1;
    CSpoolGrid* image = nullptr;
    int32_t origin = 0;
    // The float colour buffer of the image (not owned), or null; the window's drawing context
    // that the renders blit into, or null.
    SFloatColorBuffer* floatBuffer = nullptr;
    SDeviceContext_* deviceContext = nullptr;
};

class C3dRenderParm : public CBaseObject {
public:
    static constexpr uint32_t kIndexedSlots = 63;

    C3dRenderParm() = default;
    ~C3dRenderParm() override;
    C3dRenderParm(const C3dRenderParm&) = delete;
    C3dRenderParm& operator=(const C3dRenderParm&) = delete;

    // A new colour grid of the size with a navigator that keeps it resident; 0, or 9 (grid
    // pointers null) when either cannot be made. The spool system defaults to the application's.
    int32_t CreateColorGrid(uint32_t width, uint32_t height, CSpoolSys* system = nullptr);
    void FreeColorGrid();
    // Writes the grid's colours into an image of the same size as 0x00RRGGBB, each component
    // truncated; false when done, true (not done) when the sizes differ or nothing can be held.
    bool ColorGridToImage(CSpoolGrid* image) const;
    CSpoolGridT<C3dColor>* ColorGrid() const { return colorGrid_; }
    CSgNavigatorT<C3dColor>* ColorNavigator() const { return colorNavigator_; }

    void SetTables(C3dBaseSpoolTable* objects, C3dBaseSpoolTable* lights, C3dBaseSpoolTable* flaggedLights);
    C3dBaseSpoolTable* ObjectTable() const { return objectTable_; }
    C3dBaseSpoolTable* LightTable() const { return lightTable_; }
    C3dBaseSpoolTable* FlaggedLightTable() const { return flaggedLightTable_; }
    C3dViewgrid* Viewgrid() const { return viewGrid_; }
    const C3dObjectTable& IndexedObjects() const { return indexedObjects_; }
    C3dObjectTable& IndexedObjects() { return indexedObjects_; }

    SRenderSettings* settings = nullptr;
    C3dRasterParm* raster = nullptr;
    int32_t subPixelIndex = 0;  // quality mode 8: which of side x side sub-pixel positions
    int32_t subPixelSide = 1;
    // Render flag bit 15: sampled colours enter the colour grid divided by the pass count,
    // replacing its entries or, with accumulate, added to them.
    int32_t passCount = 1;
    uint8_t accumulate = 0;
    // Set while a threaded render's workers run and the render holds the light table for them
    // (CRenderWorkers): the rays' light loops then read the table without a hold of their own,
    // a count every thread took and gave back on every ray.
    uint8_t lightTableHeld = 0;

protected:
    C3dBaseSpoolTable* objectTable_ = nullptr;
    C3dBaseSpoolTable* lightTable_ = nullptr;
    C3dBaseSpoolTable* flaggedLightTable_ = nullptr;
    C3dViewgrid* viewGrid_ = nullptr;
    CSpoolGridT<C3dColor>* colorGrid_ = nullptr;
    CSgNavigatorT<C3dColor>* colorNavigator_ = nullptr;
    C3dObjectTable indexedObjects_{32};
};

// The object's render index (1 to 63): kept when it has one, else the next free one; 19 with
// index 0 when 63 objects are indexed, 16 for a null object.
int32_t AssignRenderIndex(C3dObject* object, C3dRenderParm& parameters, int32_t& index);

// The processor count, at most 8.
uint32_t GetProcessorCount();
// How many render threads a render starts unless told otherwise; never 0.
extern uint32_t gDefaultRenderThreadCount;

class C3dRaytraceParm : public C3dRenderParm {
public:
    static constexpr uint32_t kProgressWords = 8;
    static constexpr uint32_t kOptionWords = 5;
    static constexpr uint32_t kThreadStacks = 8;
    static constexpr uint32_t kSamplePositions = 256;
    static constexpr int32_t kStratifiedMode = 6;

    using CFilterFunction = double (*)(double distance, double radius);

    // The optimizer comes from the code: 'bspT' a tree, 'grid' a grid, anything else a flat
    // list. Valid when it and the shadow cache root exist and are valid.
    explicit C3dRaytraceParm(int32_t qualityMode = 0, int32_t maximumDepth = 0, uint32_t optimizerCode = 0);
    ~C3dRaytraceParm() override;

    bool IsValid() const { return valid != 0; }
    // Primary rays per pixel of the quality mode: 1 in modes 0, 1 and 8, n in mode 2, n x n in
    // modes 3, 5 and 6 (n the AA rays), 6 in mode 4, 4 in mode 7, 0 in any other (PixelSampler).
    static int32_t RaysPerPixel(const C3dRaytraceParm& parameters);
    // Makes destination's settings those of source: the quality, sampling, antialiasing and
    // filter words, the option words, the scene and view boxes, the camera and view matrices,
    // the focal distance and aperture; then rebuilds the sample table and permutations. The
    // tables, the optimizer, the stacks, the statistics and the progress state stay the
    // destination's own.
    static void CopyImageSettings(C3dRaytraceParm& destination, const C3dRaytraceParm& source);
    // In quality mode 6 with 1 <= n x n <= 256 (n the AA rays), the stratified cell centres:
    // n = 1 gives (0.5, 0.5); otherwise entry i is ((i mod n)/n + 1/(2n), (i div n)/n + 1/(2n)),
    // and the permutations become the identity. Nothing in other modes.
    static void BuildStratifiedTable(C3dRaytraceParm& parameters);
    // The first progressive word (the saved block size) becomes 16, the next seven 0.
    void ResetProgress();
    // The saved block size becomes -1 (complete), the next seven words 0.
    void MarkRenderComplete()
    {
        progress[kSavedBlockSize] = -1;
        for (uint32_t i = 1; i < kProgressWords; ++i)
            progress[i] = 0;
    }
    // The words of progress: where an interrupted render resumes.
    enum : uint32_t {
        kSavedBlockSize = 0,   // 16 fresh, 8..1 mid-way, 0 antialiasing left, -1 complete
        kSkipMask = 1,         // the single-thread path's previous block size - 1
        kColumnOffset = 2,     // progressive cursor, from the render rectangle's left
        kRowOffset = 3,        // and top
        kAAColumnOffset = 4,   // antialiasing cursor
        kAARowOffset = 5,
        kThreadsRunning = 6,   // 1 while render workers run
        kShownBottom = 7,      // rows already shown by the single-thread subdivision render
    };
    // AA samples, radius, tolerance, filter type and the words after them as built.
    void ResetConstructionValues();
    void SetEnvironment(C3dEnvParm* env, C3dViewgrid* grid);
    // Camera to world: the camera's geometry matrix followed by its frame; the view matrix is
    // its inverse.
    void SetCamera(C3dObject* camera);
    // Gives every object of the object table to the optimizer and builds it; false when the
    // table cannot be held or a step fails. True without an optimizer: nothing to build.
    bool RebuildOptimizer();
    // Fills the indexed-object table: the first object of each stored index 1..63, in index
    // order. 0, or 9 out of memory or when the object table cannot be held.
    int32_t RebuildIndexedObjects();

    C3dEnvParm* EnvParm() const { return envParm_; }
    // The structure in use: the own one, or one put in for a render.
    CAbstractOptimizer* Optimizer() const { return optimizer_; }
    void SetOptimizer(CAbstractOptimizer* optimizer) { optimizer_ = optimizer; }
    CAbstractOptimizer* OwnOptimizer() const { return ownOptimizer_; }
    void RestoreOwnOptimizer() { optimizer_ = ownOptimizer_; }
    uint32_t OptimizerCode() const { return optimizerCode_; }

    SRenderStatistics statistics;
    // The ray counts of the render threads, at least one cache line apart; the drivers fold them
    // into statistics (FoldThreadStatistics). Spaced by padding, not alignment: the block lives in
    // records (the document window's among them) whose allocator gives 16-byte alignment only.
    struct SThreadStatistics {
        SRenderStatistics counts;
        unsigned char separation[64];
    };
    SThreadStatistics threadStatistics[kThreadStacks];
    uint8_t valid = 0;
    int32_t qualityMode = 0;
    int32_t aaRays = 1;
    int32_t maximumDepth = 0;
    int32_t totalReflectionLimit = 2;
    int32_t extraAASamples = 7;  // samples of the antialiasing pass, at most 24
    float radius = 1.0f;
    float tolerance = 15.0f;     // colour difference of the antialiasing pass; 0 refines all
    int32_t filterType = 0;      // 0 box
    CFilterFunction filterFunction = nullptr;
    int32_t progress[kProgressWords] = {};
    uint32_t optionWords[kOptionWords] = {};
    int32_t closingWord = 1;
    uint8_t noClamp = 0;         // sample colours are filtered without clamping to [0, 1]
    uint8_t legacyTransmission = 0;  // the older transmission model of the render options ('trlm')
    uint8_t bslgSwitch = 0;          // the render options' 'bslg' switch
    // What the document settings give the render options beside the fields above: the quality
    // preset (0-4), the optimizer resolution (0-2), the thread mode (0 one thread, 1 half the
    // processors, 2 all), option words 7 to 9, the two option values and the option byte.
    int32_t qualityPreset = 0;
    int32_t optimizerResolution = 0;
    int32_t threadMode = 0;
    uint32_t optionWord7 = 0;
    uint32_t optionWord8 = 0;
    uint32_t optionWord9 = 0;
    double optionValue1 = 0.0;
    double optionValue2 = 0.0;
    uint8_t optionByte = 0;

    SBoundingBox worldBounds;   // the scene box: world bounds of the rendered objects
    SBoundingBox cameraBounds;  // the view box: the same in camera space
    C34Matrix cameraMatrix;     // camera to world
    C34Matrix cameraInverse;    // world to camera
    CShadowCacheTree shadowCacheRoot{0, 0};
    // Start-inside stacks: the objects enclosing the camera and the copy brought up to date for
    // the ray being traced, for the single-thread path and per render thread.
    C3dObjectStack cameraStack;
    C3dObjectStack workStack;
    // Each thread's stacks apart from the other threads' (ThreadSpacing.h): every ray writes
    // its thread's working stack.
    CSpacedThreadArray<C3dObjectStack, kThreadStacks> startStacks;
    CSpacedThreadArray<C3dObjectStack, kThreadStacks> workingStacks;
    // Stratified sample cell centres (x, y) and the stratum permutations.
    double samplePositions[kSamplePositions][2] = {};
    int32_t stratumPermutation[kSamplePositions] = {};
    int32_t threadStratumPermutations[kThreadStacks][kSamplePositions] = {};
    double focalDistance = 15.0;
    double aperture = 0.1;
    // Lighting: the render kind (4 with indirect light on leaves out the lights marked for it),
    // the side of a soft shadow's grid of shadow rays, and whether indirect light weights the
    // ambient pair of a surface instead of its diffuse pair.
    int32_t renderKind = 0;
    int32_t softShadowGrid = 3;
    uint8_t indirectUsesAmbient = 0;

private:
    C3dEnvParm* envParm_ = nullptr;
    uint32_t optimizerCode_ = 0;
    CAbstractOptimizer* ownOptimizer_ = nullptr;
    CAbstractOptimizer* optimizer_ = nullptr;
};

// Adds the ray counts and refined pixels of every render thread's statistics to the parameters'
// statistics and zeroes them (the drivers count the sampled pixels themselves).
void FoldThreadStatistics(C3dRaytraceParm& parameters);

