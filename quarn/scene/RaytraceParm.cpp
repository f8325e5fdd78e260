/*
 * Reads and clears the marks in the top byte of image pixels, converts a colour grid to an image,
 * numbers objects for a render and prepares the ray tracing settings. AssignRenderIndex writes an
 * index into the object itself, and RebuildIndexedObjects later builds the index table again from
 * those stored numbers. The optimizer is filled from the same object table, which must be set
 * beforehand and is held during each walk. The stratified sample table follows from quality mode
 * and ray count, so copying the settings builds it again.
 */
#include "quarn/scene/RaytraceParm.h"

#include <emmintrin.h>

#include <algorithm>
#include <limits>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolGrid.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/ImVector.h"
#include "platform/SystemInfo.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

uint32_t gDefaultRenderThreadCount = 1;

uint32_t GetProcessorCount()
{
    // Asked once: every per-thread table is sized by it, so it must not change while the
    // program runs, and asking the system reads its processor files each time (objects ask
    // once each when they are made).
    static const uint32_t count = std::min(platform::ProcessorCount(), 8u);
    // The cap of 8 equals kRenderThreadSlots, so a thread index below this count has a slot in the
    // per-thread tables.
    return count;
}

namespace {

// The pixels of the rectangle that lie in the image, or an empty rectangle.
CiRect ClippedToImage(const CiRect& rect, const CSpoolGrid& image)
{
    const CiRect all = image.TotalArea();
    CiRect r(rect.top > all.top ? rect.top : all.top, rect.left > all.left ? rect.left : all.left,
             rect.bottom < all.bottom ? rect.bottom : all.bottom, rect.right < all.right ? rect.right : all.right);
    // A rectangle outside the image leaves crossed edges here: rows 120 to 140 against an image of
    // 100 rows give top 120 and bottom 100. Pulling bottom back to top matters because the callers
    // recognise an empty area by equal edges.
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (r.right < r.left)
        r.right = r.left;
    return r;
}

// Calls visit(pixel) for every pixel of the rectangle; false when the image cannot be held.
template <class Visit>
bool VisitPixels(const CSpoolGrid& image, const CiRect& rect, Visit visit)
{
    const CiRect area = ClippedToImage(rect, image);
    // An empty area is a success without visits, so false is left to mean that the pixels could
    // not be reached.
    if (area.bottom == area.top || area.right == area.left)
        return true;
    CSgNavigatorT<CImVector> nav(const_cast<CSpoolGrid*>(&image), &area);
    if (!nav.IsValid())
        return false;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        const CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            visit(uint32_t(row[x]));
    }
    return true;
}

}  // namespace

// Four pixels at a time: a render counts a whole image before its workers sample, and the
// scalar loop took milliseconds of a frame.
int32_t CountSampledPixels(const CImVector* row, int32_t n)
{
    static_assert(sizeof(CImVector) == 4, "pixels are 32-bit words");
    const auto* words = reinterpret_cast<const uint32_t*>(row);
    int32_t x = 0, count = 0;
    // Ten pixels take one pass here with stop at 8, and the scalar loop below counts the last two.
    while (x + 4 <= n) {
        // At most 2^16 blocks of four per partial sum: each 32-bit lane stays far from overflow.
        const int32_t stop = x + 4 * std::min((n - x) / 4, 1 << 16);
        __m128i sums = _mm_setzero_si128();
        // The logical shift leaves just bit 31 of each pixel, so a lane grows by 1 for a sampled
        // pixel and by 0 otherwise.
        for (; x < stop; x += 4)
            sums = _mm_add_epi32(sums, _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + x)), 31));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        count += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    for (; x < n; ++x)
        count += int32_t(words[x] >> 31);
    return count;
}

// A pixel is unfinished while its bit 31 is clear, so a row of 10 with 7 sampled pixels adds 3.
// The result is -1 without an image or when its pixels cannot be held, which callers must tell
// apart from 0, the answer for an empty area.
int32_t C3dRasterParm::CountUnfinishedPixels(const CiRect& rect) const
{
    if (!image)
        return -1;
    const CiRect area = ClippedToImage(rect, *image);
    if (area.bottom == area.top || area.right == area.left)
        return 0;
    CSgNavigatorT<CImVector> nav(image, &area);
    if (!nav.IsValid())
        return -1;
    int32_t count = 0;
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        count += nav.TotalX() - CountSampledPixels(nav.AtAbs(0, y), nav.TotalX());
    return count;
}

// Sums up the top bytes of the rectangle as a bit mask. Bits 1 to 3 say that bit 31, bit 30 or a
// nonzero low six-bit index is present in all pixels, bits 5 to 7 that it is present in at least
// one, and bit 4 that some pixel has no mark. Top bytes 0x80 and 0xC1 together give 0xE2; one bare
// pixel more turns that into 0xF0. Bit 31 alone reports failure.
uint32_t C3dRasterParm::RectangleState(const CiRect& rect) const
{
    if (!image)
        return 0x80000000u;
    bool anyMarked = false, anyBare = false, any31 = false, any30 = false, anyIndex = false;
    bool all31 = true, all30 = true, allIndex = true;
    const bool held = VisitPixels(*image, rect, [&](uint32_t p) {
        const uint32_t top = p >> 24;
        if (top == 0) {
            anyBare = true;
            all31 = all30 = allIndex = false;
            return;
        }
        anyMarked = true;
        const bool b31 = (top & 0x80) != 0, b30 = (top & 0x40) != 0, index = (top & 0x3F) != 0;
        any31 |= b31;
        any30 |= b30;
        anyIndex |= index;
        all31 &= b31;
        all30 &= b30;
        allIndex &= index;
    });
    if (!held)
        return 0x80000000u;
    // The three all-flags start out true, so without this exit an empty rectangle would report
    // 0xE.
    if (!anyMarked)
        return 0;
    return (all31 ? 0x2u : 0) | (all30 ? 0x4u : 0) | (allIndex ? 0x8u : 0) | (anyBare ? 0x10u : 0) |
           (any31 ? 0x20u : 0) | (any30 ? 0x40u : 0) | (anyIndex ? 0x80u : 0);
}

C3dRenderParm::~C3dRenderParm()
{
    FreeColorGrid();
}

// Replaces an existing grid. Afterwards grid and navigator are either both valid or both null, and
// a null system selects the host's scratch spool.
int32_t C3dRenderParm::CreateColorGrid(uint32_t width, uint32_t height, CSpoolSys* system)
{
    FreeColorGrid();
    if (!system)
        system = HostScratchSpool();
    // The grid is stored in its member before the navigator is allocated, so if the second
    // allocation throws, FreeColorGrid still finds the grid and releases it.
    try {
        colorGrid_ = new CSpoolGridT<C3dColor>(CSgCreationT<C3dColor>(system, width, height));
        colorNavigator_ = new CSgNavigatorT<C3dColor>(colorGrid_, nullptr, true, true);
    } catch (const std::bad_alloc&) {
        FreeColorGrid();
        return kErrOutOfMemory;
    }
    if (!colorGrid_->IsValid() || !colorNavigator_->IsValid()) {
        FreeColorGrid();
        return kErrOutOfMemory;
    }
    return kNoErr;
}

void C3dRenderParm::FreeColorGrid()
{
    // The navigator was opened on the grid, so it goes first. Clearing both pointers lets
    // CreateColorGrid and the destructor call this at any time.
    delete colorNavigator_;
    colorNavigator_ = nullptr;
    delete colorGrid_;
    colorGrid_ = nullptr;
}

// True means that nothing was converted, because a grid is missing, the sizes differ or the pixels
// cannot be held; false is success.
bool C3dRenderParm::ColorGridToImage(CSpoolGrid* image) const
{
    if (!colorGrid_ || !image || image->UnitsPerRow() != colorGrid_->UnitsPerRow() ||
        image->TotalRows() != colorGrid_->TotalRows())
        return true;
    CSgNavigatorT<C3dColor> from(colorGrid_);
    CSgNavigatorT<CImVector> to(image, nullptr, true, true);
    if (!from.IsValid() || !to.IsValid())
        return true;
    for (int32_t y = 0; y < to.TotalY(); ++y) {
        const C3dColor* source = from.AtAbs(0, y);
        CImVector* target = to.AtAbs(0, y);
        for (int32_t x = 0; x < to.TotalX(); ++x) {
            const C3dColor& c = source[x];
            // Channels are truncated and just their low 8 bits kept, so they must already be
            // scaled to 0 to 255. Red 255, green 128 and blue 1 pack to 0x00FF8001; the zero top
            // byte also drops the mark the target pixel had.
            const uint32_t word = ((uint32_t(int32_t(c.r)) & 0xFFu) << 16) | ((uint32_t(int32_t(c.g)) << 8) & 0xFFFFu) |
                                  (uint32_t(int32_t(c.b)) & 0xFFu);
            target[x] = CImVector(word);
        }
    }
    return false;
}

void C3dRenderParm::SetTables(C3dBaseSpoolTable* objects, C3dBaseSpoolTable* lights,
                              C3dBaseSpoolTable* flaggedLights)
{
    objectTable_ = objects;
    lightTable_ = lights;
    flaggedLightTable_ = flaggedLights;
}

int32_t AssignRenderIndex(C3dObject* object, C3dRenderParm& parameters, int32_t& index)
{
    if (!object)
        return kErrInvalidParameter;
    // Zero stands for no index, so an object that already has one keeps it and is not added to the
    // table twice.
    if (object->StoredInt1() != 0) {
        index = object->StoredInt1();
        return kNoErr;
    }
    C3dObjectTable& table = parameters.IndexedObjects();
    if (table.Used() >= C3dRenderParm::kIndexedSlots) {
        index = 0;
        return kErrTooManyEntries;
    }
    if (!table.Grow(object, 1))
        return kErrOutOfMemory;
    // Read after the append, the count is the one-based position of the new entry: the fourth
    // object gets index 4, in slot 3.
    index = int32_t(table.Used());
    object->SetStoredInt1(index);
    return kNoErr;
}

C3dRaytraceParm::C3dRaytraceParm(int32_t quality, int32_t depth, uint32_t optimizerCode)
    : qualityMode(quality), maximumDepth(depth), optimizerCode_(optimizerCode)
{
    BuildStratifiedTable(*this);
    ResetProgress();
    ownOptimizer_ = CreateOptimizer(optimizerCode);
    // The working pointer starts at the owned optimizer, but the destructor deletes through
    // ownOptimizer_ alone.
    optimizer_ = ownOptimizer_;
    valid = ownOptimizer_ && ownOptimizer_->IsValid() && shadowCacheRoot.IsValid() ? 1 : 0;
}

C3dRaytraceParm::~C3dRaytraceParm()
{
    delete ownOptimizer_;
}

void C3dRaytraceParm::ResetProgress()
{
    progress[0] = 16;
    for (uint32_t i = 1; i < kProgressWords; ++i)
        progress[i] = 0;
}

void C3dRaytraceParm::ResetConstructionValues()
{
    extraAASamples = 7;
    radius = 1.0f;
    tolerance = 15.0f;
    filterType = 0;
    closingWord = 1;
    noClamp = 0;
}

void C3dRaytraceParm::SetEnvironment(C3dEnvParm* env, C3dViewgrid* grid)
{
    envParm_ = env;
    viewGrid_ = grid;
}

// Takes a snapshot of the camera, which must not be null. The inverse is computed last, from the
// finished product, so that the two matrices stay a pair.
void C3dRaytraceParm::SetCamera(C3dObject* camera)
{
    cameraMatrix = camera->GetTransform().originMatrix;
    cameraMatrix.PostMultiply(camera->FrameMatrix());
    cameraInverse = cameraMatrix.Inverse();
}

// Having no optimizer counts as success since there is nothing to build, while a missing object
// table is a failure.
bool C3dRaytraceParm::RebuildOptimizer()
{
    if (!optimizer_)
        return true;
    if (!objectTable_)
        return false;
    CHolder holder(objectTable_);
    if (!holder.IsHeld())
        return false;
    if (!optimizer_->Reset() || !optimizer_->Reserve(objectTable_->Used()))
        return false;
    for (uint32_t i = 0; i < objectTable_->Used(); ++i) {
        C3dBase* entry = *(*objectTable_)[i];
        C3dObject* object = entry ? entry->AsObject() : nullptr;
        if (!object)
            continue;
        if (!optimizer_->AddObject(object))
            return false;
        // The pending flag is cleared once the optimizer has accepted the object; one it refuses
        // keeps the flag.
        C3dObject::SetAttributeFlag(C3dObject::kOptimizerPending, object, false);
    }
    return optimizer_->Build();
}

int32_t C3dRaytraceParm::RebuildIndexedObjects()
{
    // Emptied before anything can fail, so an error return leaves an empty table and no stale
    // entries.
    indexedObjects_.RemoveAll();
    C3dObjectTable slots;
    // Starting with a null entry in every slot lets each object be placed directly at its index
    // less one, whatever order the object table has.
    if (!slots.IsValid() || !slots.Grow(static_cast<C3dObject*>(nullptr), kIndexedSlots))
        return kErrOutOfMemory;
    if (objectTable_) {
        CHolder holder(objectTable_);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < objectTable_->Used(); ++i) {
            C3dBase* entry = *(*objectTable_)[i];
            C3dObject* object = entry ? entry->AsObject() : nullptr;
            if (!object)
                continue;
            const int32_t index = object->StoredInt1();
            // Indices out of range, including 0 for none, are passed over. If two objects carry
            // the same index, the first in table order keeps the slot.
            if (index >= 1 && index <= int32_t(kIndexedSlots) && !*slots[uint32_t(index - 1)])
                *slots[uint32_t(index - 1)] = object;
        }
    }
    // Runs from the top down, so a removal shifts just entries that were already examined.
    for (uint32_t i = slots.Used(); i-- > 0;)
        if (!*slots[i])
            slots.Remove(i, 1);
    if (!indexedObjects_.Swap(slots)) {
        indexedObjects_.RemoveAll();
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// Copies settings and camera values but leaves the destination its own optimizer, object and light
// tables, environment, colour grid and progress.
void C3dRaytraceParm::CopyImageSettings(C3dRaytraceParm& d, const C3dRaytraceParm& s)
{
    d.qualityMode = s.qualityMode;
    d.aaRays = s.aaRays;
    d.maximumDepth = s.maximumDepth;
    d.totalReflectionLimit = s.totalReflectionLimit;
    d.extraAASamples = s.extraAASamples;
    d.radius = s.radius;
    d.tolerance = s.tolerance;
    d.filterType = s.filterType;
    d.filterFunction = s.filterFunction;
    for (uint32_t i = 0; i < C3dRaytraceParm::kOptionWords; ++i)
        d.optionWords[i] = s.optionWords[i];
    d.closingWord = s.closingWord;
    d.noClamp = s.noClamp;
    d.legacyTransmission = s.legacyTransmission;
    d.bslgSwitch = s.bslgSwitch;
    d.qualityPreset = s.qualityPreset;
    d.optimizerResolution = s.optimizerResolution;
    d.threadMode = s.threadMode;
    d.optionWord7 = s.optionWord7;
    d.optionWord8 = s.optionWord8;
    d.optionWord9 = s.optionWord9;
    d.optionValue1 = s.optionValue1;
    d.optionValue2 = s.optionValue2;
    d.optionByte = s.optionByte;
    d.worldBounds = s.worldBounds;
    d.cameraBounds = s.cameraBounds;
    d.cameraMatrix = s.cameraMatrix;
    d.cameraInverse = s.cameraInverse;
    d.focalDistance = s.focalDistance;
    d.aperture = s.aperture;
    d.renderKind = s.renderKind;
    d.softShadowGrid = s.softShadowGrid;
    d.indirectUsesAmbient = s.indirectUsesAmbient;
    // Must follow the copies of qualityMode and aaRays, from which the table is computed.
    BuildStratifiedTable(d);
}

void C3dRaytraceParm::BuildStratifiedTable(C3dRaytraceParm& p)
{
    const int32_t n = p.aaRays;
    // In any other mode, or for a count outside 1 to 16, the positions and permutations stay as
    // they were.
    if (p.qualityMode != C3dRaytraceParm::kStratifiedMode || n < 1 || n * n > 256)
        return;
    if (n == 1) {
        p.samplePositions[0][0] = p.samplePositions[0][1] = 0.5;
    } else {
        // Places each sample at the centre of its cell in an n by n grid over the unit square, row
        // by row. With n = 2, sample 1 lies at (0.75, 0.25) and sample 3 at (0.75, 0.75).
        for (int32_t i = 0; i < n * n; ++i) {
            p.samplePositions[i][0] = double(i % n) / n + 1.0 / (2.0 * n);
            p.samplePositions[i][1] = double(i / n) / n + 1.0 / (2.0 * n);
        }
    }
    // Both the shared and the per-thread permutations restart as the identity, over the whole
    // table and not just its first n * n entries.
    for (uint32_t i = 0; i < C3dRaytraceParm::kSamplePositions; ++i) {
        p.stratumPermutation[i] = int32_t(i);
        for (auto& thread : p.threadStratumPermutations)
            thread[i] = int32_t(i);
    }
}

int32_t C3dRaytraceParm::RaysPerPixel(const C3dRaytraceParm& p)
{
    // Widened to 64 bits so that the square can be compared with the 32-bit limit before
    // narrowing: 46340 still fits, 46341 gives 0. Zero also answers an unknown mode or a count
    // below 1.
    const int64_t n = p.aaRays;
    switch (p.qualityMode) {
    case 0:
    case 1:
    case 8:
        return 1;
    case 2:
        return n > 0 ? int32_t(n) : 0;
    case 3:
    case 5:
    case 6:
        return n > 0 && n * n <= std::numeric_limits<int32_t>::max() ? int32_t(n * n) : 0;
    case 4:
        return 6;
    case 7:
        return 4;
    default:
        return 0;
    }
}

void C3dRasterParm::ClearMarks(const CiRect& rect, bool write)
{
    if (!image)
        return;
    CiRect area = rect;
    area.Intersect(image->TotalArea());
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    CSgNavigatorT<CImVector> nav(image, &area, true, write);
    if (!nav.IsValid())
        return;
    // Masking keeps the colour and zeroes the mark, as 0xC1204060 becomes 0x00204060.
    // RectangleState then returns 0 for the area, and CountUnfinishedPixels counts all its pixels.
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            row[x].Set(uint32_t(row[x]) & 0x00FFFFFFu);
    }
}
