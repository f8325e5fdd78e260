/*
 * Keeps an n by n grid of 16-bit elevations and a table of 256 colours in spool memory, and
 * carries them through creation, copying, key animation, resizing and the set-up for ray tracing.
 * Either block's data is reached through a holder: the grid holders publish its address to the
 * terrain and its ray records, and the last release withdraws it. When elevations change, the ray
 * records have to be rebuilt; the first one computes displacement and levels, and the others
 * borrow or copy them. When the side changes, bounds and scale have to follow. A terrain made
 * without a source is grown from random seeds.
 */
#include "quarn/terrain/HeightField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/SpoolKeyTimeline.h"

namespace {

// Resource types of the timelines of channels 7 ... 11, also their names without the
// application's lists.
const char* const kHeightFieldChannelTypes[5] = {"HF_eGradShift", "HF_eHFMem", "HF_eGradient", "HF_eClipMin",
                                                 "HF_eClipMax"};

int32_t HeightFieldBlockError(const w3dCKeySpoolMemInfo& memory)
{
    // Without a block there is no last error to ask for, so out of memory is reported.
    return FulcrumError_(memory.Block() ? memory.Block()->lastError() : kErrOutOfMemory);
}

// The render holders' release: marked modified, only while a hold is counted. Answers whether
// no hold remains.
bool HeightFieldReleaseRenderHold(CSpoolMem* block)
{
    if (block->HoldCount() > 0)
        block->Release(true, false);
    return block->HoldCount() == 0;
}

} // namespace

// ---- Holders --------------------------------------------------------------------------------

C3dHeightField::CMemHolder::CMemHolder(bool markModified, C3dHeightField* terrain)
    : terrain_(terrain), markModified_(markModified)
{
    CSpoolMem* block = terrain_->gridMemory.Block();
    // The address is published only after the hold succeeds; a failed holder leaves the terrain's
    // pointers alone.
    held_ = block && block->Hold();
    if (held_)
        terrain_->RefreshGridPointers();
}

C3dHeightField::CMemHolder::~CMemHolder()
{
    if (!held_)
        return;
    // The block is looked up again here, so gridMemory must keep the same block for as long as the
    // holder lives.
    CSpoolMem* block = terrain_->gridMemory.Block();
    block->Release(markModified_, false);
    // Holders nest: an inner release leaves the pointers for the outer holder, and only the last
    // one clears them.
    if (block->HoldCount() == 0)
        terrain_->DropGridPointers();
}

int32_t C3dHeightField::CMemHolder::Error() const
{
    return HeightFieldBlockError(terrain_->gridMemory);
}

C3dHeightField::CRenderMemHolderMT::CRenderMemHolderMT(int32_t thread, C3dHeightField* terrain)
    : terrain_(terrain), thread_(thread)
{
    CSpoolMem* block = terrain_->gridMemory.Block();
    // Makes taking the hold and publishing the address one step. Otherwise another thread's last
    // release could clear grid between the two.
    std::lock_guard<std::mutex> lock(terrain_->renderHoldLock_);
    held_ = block && block->Hold();
    if (!held_)
        return;
    auto* data = reinterpret_cast<uint16_t*>(block->Get());
    terrain_->grid.store(data, std::memory_order_relaxed);
    // A thread number outside the range still keeps its hold, but no ray record gets the address.
    if (thread_ >= 0 && thread_ < terrain_->processorCount)
        terrain_->RayGridFor(thread_).base = data;
}

C3dHeightField::CRenderMemHolderMT::~CRenderMemHolderMT()
{
    if (!held_)
        return;
    std::lock_guard<std::mutex> lock(terrain_->renderHoldLock_);
    // Decided under the same lock as the hold. While another thread's hold is counted, grid has to
    // stay set.
    if (HeightFieldReleaseRenderHold(terrain_->gridMemory.Block())) {
        terrain_->grid.store(nullptr, std::memory_order_relaxed);
        if (thread_ >= 0 && thread_ < terrain_->processorCount)
            terrain_->RayGridFor(thread_).base = nullptr;
    }
}

C3dHeightField::CBaseColorMemHolderMT::CBaseColorMemHolderMT(C3dHeightField* terrain, int32_t thread)
    : terrain_(terrain), thread_(thread)
{
    CSpoolMem* block = terrain_->colorMapMemory.Block();
    held_ = block && block->Hold();
    // The address goes into this thread's own slot. An index outside the slots holds the block
    // without publishing it.
    if (held_ && thread_ >= 0 && uint32_t(thread_) < kRenderThreadSlots)
        terrain_->threadColorMaps[thread_].store(reinterpret_cast<uint32_t*>(block->Get()));
}

C3dHeightField::CBaseColorMemHolderMT::~CBaseColorMemHolderMT()
{
    if (!held_)
        return;
    HeightFieldReleaseRenderHold(terrain_->colorMapMemory.Block());
    if (thread_ >= 0 && uint32_t(thread_) < kRenderThreadSlots)
        terrain_->threadColorMaps[thread_].store(nullptr);
}

// ---- Object ---------------------------------------------------------------------------------

C3dHeightField::C3dHeightField(uint32_t processors)
{
    // A count of 0 ends up as 1 and a large one is cut to the number of slots, so loops over the
    // processors run at least once and stay within the slots.
    processorCount = int32_t(processors > kRenderThreadSlots ? kRenderThreadSlots : processors);
    if (processorCount < 1)
        processorCount = 1;
    if (processorCount >= 2) {
        const size_t n = size_t(processorCount);
        threadHitDistances = new (std::nothrow) double[n]();
        for (C3dVector*& v : threadHitVectors)
            v = new (std::nothrow) C3dVector[n];
        // Set only when all four allocations worked, so a raised count means that every table can
        // be used.
        if (threadHitDistances && threadHitVectors[0] && threadHitVectors[1] && threadHitVectors[2])
            threadTableCount = processorCount;
    }
}

C3dHeightField::~C3dHeightField()
{
    // The preview object may outlive the terrain in other holders: it must not keep the
    // geometries this terrain deletes.
    if (CGarnetObject* preview = PreviewObject())
        preview->SetGeometry(nullptr, nullptr, nullptr);
    delete terrainLink_;
    terrainLink_ = nullptr;
    delete texture;
    texture = nullptr;
    delete[] threadHitDistances;
    for (C3dVector* v : threadHitVectors)
        delete[] v;
    FreeDisplacement_();
}

void C3dHeightField::SharePyramid_(SRayGrid& g)
{
    // The first record in use builds the full pyramid; the others read it.
    SRayGrid& owner = RayGridFor(0);
    g.pyramid = &g == &owner ? nullptr : &owner.ownPyramid;
}

void C3dHeightField::FreeDisplacement_()
{
    // The first record in use owns the displacement; the others refer to it.
    SRayGrid& owner = RayGridFor(0);
    // The array is deleted once, through its owner. The other records hold copies of the same
    // pointer, so these are only cleared; deleting them as well would free the array twice.
    delete[] owner.displacement;
    owner.displacement = nullptr;
    for (SRayGrid& g : threadRayGrids)
        g.displacement = nullptr;
    rayGrid.displacement = nullptr;
    auxRayGrid.displacement = nullptr;
}

void C3dHeightField::SetDefaults()
{
    clipMin = kDefaultClipMin;
    clipMax = kDefaultClipMax;
    symmetric = 0;
    capMask = 0;
    solidCapMask = 63;
    smoothShading = 1;
}

uint32_t C3dHeightField::PersistentSize() const
{
    const uint64_t n = uint64_t(std::max(GridSide(), 0));
    // Worked out in 64 bits and capped at the largest uint32_t. A side of 256 gives 131072 + 1548
    // = 132620 bytes.
    const uint64_t size = 2 * n * n + 1548;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

uint32_t C3dHeightField::PrimitiveCount() const
{
    const uint64_t n = uint64_t(std::max(GridSide(), 0));
    const uint64_t count = 2 * n * n;
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
}

int32_t C3dHeightField::CopyValuesTo(C3dBase* other) const
{
    // The type is checked before anything in the target changes.
    auto* target = dynamic_cast<C3dHeightField*>(other);
    if (!target)
        return kErrUnexpectedType;
    int32_t err = CopyTerrain(target, this, 1);
    if (err != kNoErr)
        return err;
    if (colorMapMemory.Block()) {
        // Keeps the source colours in place while SetColorMap copies from them.
        CHolder holder(colorMapMemory.Block());
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        err = target->SetColorMap(reinterpret_cast<const uint32_t*>(colorMapMemory.Block()->Get()));
        if (err != kNoErr)
            return err;
    }
    if (texture && (err = CopyTerrainTexture(target, texture)) != kNoErr)
        return err;
    return C3dObject::CopyValuesTo(other);
}

C3dObject* C3dHeightField::CreatorCallback() const
{
    // Only the symmetry carries over to the new terrain; the other values come with CopyValuesTo.
    return CreateHeightField(symmetric != 0);
}

int32_t C3dHeightField::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel < kFirstTerrainChannel || channel >= kChannelCount)
        return C3dObject::GetChannelName(channel, text, size);
    // Channel 9, for example, is entry 2, whose type is HF_eGradient.
    const uint32_t entry = channel - kFirstTerrainChannel;
    return CopyChannelDisplayName(2, entry, kHeightFieldChannelTypes[entry], text, size);
}

int32_t C3dHeightField::CreateChannelTimeline(uint32_t channel)
{
    if (channel < kFirstTerrainChannel)
        return C3dObject::CreateChannelTimeline(channel);
    // The list holds an entry for every channel, as whole copies between terrains need.
    if (int32_t err = SizeTimelineList_())
        return err;
    // An existing timeline is kept, so the call can be repeated without losing its keys.
    if (Timelines().HasTimeline(int32_t(channel)))
        return kNoErr;
    switch (channel) {
    case 7:
        return Timelines().AddLongTimeline(7, &gradientShift, SharedLerpEval<int32_t>());
    case 10:
        return Timelines().AddDoubleTimeline(10, &clipMin, SharedLerpEval<double>());
    case 11:
        return Timelines().AddDoubleTimeline(11, &clipMax, SharedLerpEval<double>());
    case 8:
        if (int32_t err = Timelines().AddBoundTimeline<w3dCSpoolKeyTimeline>(8, &gridMemory))
            return err;
        // Spool timelines work on whole blocks, so each needs the evaluator that fits its content:
        // elevations here, colours for channel 9.
        static_cast<w3dCSpoolKeyTimeline*>(Timelines().Timeline(8))->SetEvaluator(&w3dCHFLerpEval::Instance());
        return kNoErr;
    case 9:
        if (int32_t err = Timelines().AddBoundTimeline<w3dCSpoolKeyTimeline>(9, &colorMapMemory))
            return err;
        static_cast<w3dCSpoolKeyTimeline*>(Timelines().Timeline(9))->SetEvaluator(&w3dCIVLerpEval::Instance());
        return kNoErr;
    default:
        return kErrNotImplemented;
    }
}

void C3dHeightField::BindTimelines()
{
    // Points the timelines at this object's own members, so that evaluated values land in this
    // terrain. A channel whose cast yields null is skipped.
    C3dObject::BindTimelines();
    if (auto* t = dynamic_cast<w3dCLongTimeline*>(Timelines().Timeline(7)))
        t->BindValue(&gradientShift);
    if (auto* t = dynamic_cast<w3dCSpoolKeyTimeline*>(Timelines().Timeline(8)))
        t->BindValue(&gridMemory);
    if (auto* t = dynamic_cast<w3dCSpoolKeyTimeline*>(Timelines().Timeline(9)))
        t->BindValue(&colorMapMemory);
    if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(Timelines().Timeline(10)))
        t->BindValue(&clipMin);
    if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(Timelines().Timeline(11)))
        t->BindValue(&clipMax);
}

int32_t C3dHeightField::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (!C3dCompanionHost::sCurrent || !C3dCompanionHost::sCurrent->AnimationMode())
        return kNoErr;
    worldBoundsValid = 0;
    // Taken before the evaluation, which may bring in a grid of another side; the rescaling below
    // needs the old one.
    const int32_t m = GridSide();
    // A terrain with a texture gets its own copy of a lone key's grid, since the texture may
    // rewrite the grid in place.
    w3dCHFLerpEval& eval = w3dCHFLerpEval::Instance();
    // The evaluator is a shared instance, so its flag is saved here and put back before the error
    // check, on failure as well as on success.
    const uint8_t copyFlag = eval.copyFlag;
    eval.copyFlag = texture != nullptr;
    int32_t err = C3dObject::EvaluateAtTime(t, changed, channel);
    // Channel -1 asks for all channels: the base class handles its own, and this call adds the
    // terrain's.
    if (!err && channel == -1)
        err = EvaluateChannelRange(t, changed, kFirstTerrainChannel, kChannelCount - 1);
    eval.copyFlag = copyFlag;
    if (err)
        return err;
    // New elevations make the ray records out of date even at the same side. Bounds and scale
    // depend on the side, so they are redone only when it differs.
    if (Timelines().HasTimeline(8) && Timelines().ChannelChanged(8)) {
        if (const int32_t err = RebuildRayStates())
            return err;
        if (GridSide() != m) {
            UpdateBounds();
            RescaleForGridSide(m);
        }
    }
    return kNoErr;
}

int32_t C3dHeightField::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    if (PendingKeyFlags() == 0)
        return kNoErr;
    const bool animating = C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode();
    // Outside animation mode, keys are recorded only when the low byte of force is nonzero; the
    // higher bits are ignored.
    if (!animating && (force & 0xFF) == 0)
        return kNoErr;
    for (uint32_t channel = kFirstTerrainChannel; channel < kChannelCount; ++channel) {
        const uint32_t bit = 1u << channel;
        if (!(PendingKeyFlags() & bit))
            continue;
        if (const int32_t err = SetKeyAtTime(t, changed, int32_t(channel)))
            return err;
        // Cleared only after the key is set, so when one channel fails, it and the ones after it
        // stay pending.
        SetPendingKeyFlags(PendingKeyFlags() & ~bit);
    }
    return C3dObject::AutoRecordKeys(t, changed, redraw, force);
}

uint32_t C3dHeightField::SubCount(uint32_t group) const
{
    // Has to agree with SubEntity: group 1 has its single entry only while a texture exists, so
    // callers that respect the count do not get a null texture.
    return group == 0 ? 1 : (group == 1 && texture ? 1 : 0);
}

C3dAnimBase* C3dHeightField::SubEntity(uint32_t group, uint32_t index) const
{
    if (group == 0)
        return C3dObject::SubEntity(0, index);
    return group == 1 ? texture : nullptr;
}

// ---- Grid -----------------------------------------------------------------------------------

int32_t C3dHeightField::SetGridSide(int32_t n)
{
    // Tested before the range, so asking for the present side succeeds even when the terrain is
    // empty and that side is 0.
    if (n == GridSide())
        return kNoErr;
    // At the limit the block takes 32767 * 32767 * 2 = 2147352578 bytes, which still fits
    // uint32_t, and element indices fit int32_t.
    if (n <= 0 || n > 32767)
        return kErrInvalidParameter;
    const int32_t err = gridMemory.AllocateBlock(uint32_t(n) * uint32_t(n) * 2);
    if (err != kNoErr)
        return err;
    gridMemory.SetGridSide(n);
    // The short hold shows whether the new block can be held at all, and marks it modified on
    // release.
    CMemHolder holder(true, this);
    return holder.IsHeld() ? kNoErr : holder.Error();
}

void C3dHeightField::RescaleForGridSide(int32_t oldSide)
{
    const int32_t n = GridSide();
    if (oldSide == n || n <= 0)
        return;
    C3dObjectTransform& t = GetTransform();
    // The scale is changed as a separate part, so the parts are first brought in line with the
    // matrix, and the matrix is put together again afterwards.
    t.OriginMatrixToParts();
    C3dVector& scale = t.originComponents.Scale;
    if (oldSide == 0) {
        // First sizing: the terrain comes out one unit wide, deep and high. Side 256 gives 1/256
        // across; the height covers 131070 steps when symmetric, from -65535 to 65535, and 65535
        // steps otherwise.
        scale.x = 1.0 / n;
        scale.z = 1.0 / n;
        scale.y = symmetric ? 1.0 / 131070.0 : 1.0 / 65535.0;
    } else {
        // Keeps the size in the scene: going from 256 to 512 halves the scale while twice as many
        // columns share the width. The height scale does not depend on the side and stays.
        const double f = double(oldSide) / n;
        scale.x *= f;
        scale.z *= f;
    }
    t.OriginPartsToMatrix();
    SetObjectFlags(kFrameBoundsStale, this, true);
}

void C3dHeightField::UpdateBounds()
{
    // Local coordinates are centred, so side 256 reaches from -128.01 to 128.01. The extra
    // hundredth keeps the box from touching the outermost elements.
    const double half = double(GridSide() / 2) + 0.01;
    const double height = symmetric ? 65535.01 : 32767.51;
    localBounds.min = C3dVector(-half, -height, -half);
    localBounds.max = C3dVector(half, height, half);
    boundsAux[0] = boundsAux[1] = boundsAux[2] = 0.0;
    SetObjectFlags(kFrameBoundsStale, this, true);
}

void C3dHeightField::RefreshGridPointers()
{
    CSpoolMem* block = gridMemory.Block();
    // The block must already be held. The address is read once and given to the terrain and the
    // ray records alike, so they cannot disagree.
    auto* data = block ? reinterpret_cast<uint16_t*>(block->Get()) : nullptr;
    grid.store(data, std::memory_order_relaxed);
    ForEachRayGrid_([data](SRayGrid& g) { g.base = data; });
}

void C3dHeightField::DropGridPointers()
{
    grid.store(nullptr, std::memory_order_relaxed);
    ForEachRayGrid_([](SRayGrid& g) { g.base = nullptr; });
}

int32_t C3dHeightField::InitGrid(const C3dHeightField* source)
{
    int32_t err;
    if (source) {
        if ((err = gridMemory.CopyFrom(source->gridMemory)) != kNoErr)
            return err;
        // A symmetric terrain taking its grid from a plain one raises the lower clip to at least
        // 0.03, so 0.01 becomes 0.03. The other way round, a value below 0.03 falls back to the
        // default. Between terrains of the same kind it is copied unchanged.
        if (symmetric)
            clipMin = source->symmetric ? source->clipMin : std::max(source->clipMin, 0.03);
        else
            clipMin = source->symmetric && source->clipMin < 0.03 ? kDefaultClipMin : source->clipMin;
        clipMax = source->clipMax;
    } else {
        if ((err = SetGridSide(kNewGridSide)) != kNoErr)
            return err;
        CMemHolder holder(true, this);
        if (!holder.IsHeld())
            return holder.Error();
        uint16_t* g = Grid();
        // The first 64 elements serve as an 8 by 8 seed, which GrowSeedTerrain reads back from the
        // start of the grid. Adding 0.5 before truncating rounds to the nearest value from 0 to
        // 65535.
        for (int32_t k = 0; k < 64; ++k)
            g[k] = uint16_t(std::trunc(double(CrtRand()) / kCrtRandMax * 65535.0 + 0.5));
        int32_t side = 8;
        if ((err = GrowSeedTerrain(this, side)) != kNoErr)
            return err;
    }
    CMemHolder holder(true, this);
    if (!holder.IsHeld())
        return holder.Error();
    UpdateBounds();
    // An old side of 0 asks for a fresh scale instead of a correction of the present one.
    RescaleForGridSide(0);
    return BuildRayStates_();
}

int32_t C3dHeightField::RebuildRayStates()
{
    // BuildRayStates_ reads the elevations through the pointers that this hold refreshes, so it
    // must not run without one.
    CMemHolder holder(true, this);
    if (!holder.IsHeld())
        return holder.Error();
    return BuildRayStates_();
}

int32_t C3dHeightField::BuildRayStates_()
{
    const int32_t n = GridSide();
    int32_t result = kNoErr;
    // The first record computes the displacement and the levels; the others refer to its
    // displacement (it deletes the one it replaces) and copy its levels.
    SRayGrid& owner = RayGridFor(0);
    // The owner has to be visited first: its Build may replace the displacement, and the others
    // take the pointer after that. Once a step has failed, the remaining records build for
    // themselves instead of copying levels that may be incomplete. Every failure is reported as
    // out of memory.
    ForEachRayGrid_([&](SRayGrid& g) {
        g.symmetric = symmetric ? 1 : 0;
        SharePyramid_(g);
        int32_t err;
        if (&g == &owner) {
            err = g.Build(n, this, 0);
        } else {
            g.displacement = owner.displacement;
            err = result == kNoErr ? g.CopyLevels(owner) : g.Build(n, this, 1);
        }
        if (err != kNoErr)
            result = kErrOutOfMemory;
    });
    auxRayGrid.base = Grid();
    auxRayGrid.symmetric = symmetric ? 1 : 0;
    auxRayGrid.displacement = owner.displacement;
    SharePyramid_(auxRayGrid);
    if ((result == kNoErr ? auxRayGrid.CopyLevels(owner) : auxRayGrid.Build(n, this, 1)) != kNoErr)
        result = kErrOutOfMemory;
    return result;
}

// The caller must hold the grid, as the records take their base from Grid(). With rebuild equal to
// 1, the thread records are fully prepared; with another value they get just the base and the
// symmetry, the auxiliary record is built, and the answer is kNoErr.
int32_t C3dHeightField::BuildRayAccelerators(uint8_t rebuild, double floor, double ceiling)
{
    const int32_t n = GridSide();
    uint16_t* base = Grid();
    int32_t result = kNoErr;
    const int32_t records = processorCount < 2 ? 1 : processorCount;
    for (int32_t i = 0; i < records; ++i) {
        SRayGrid& g = RayGridFor(i);
        g.base = base;
        g.symmetric = symmetric ? 1 : 0;
        worldBoundsValid = 0;
        if (rebuild == 1) {
            if (i > 0)
                g.displacement = RayGridFor(0).displacement;
            SharePyramid_(g);
            // Every record reads the same elevations: the first builds the levels, the others
            // take a copy.
            const int32_t err = i > 0 && result == kNoErr ? g.CopyLevels(RayGridFor(0)) : g.Build(n, this, i);
            // The limits arrive as fractions of the full elevation range and are stored in grid
            // steps: 0.5 becomes 32767.5.
            g.clipFloor = floor * 65535.0;
            g.clipCeiling = ceiling * 65535.0;
            if (err != kNoErr)
                result = err;
        }
        auxRayGrid.displacement = RayGridFor(0).displacement;
    }
    auxRayGrid.base = base;
    auxRayGrid.symmetric = symmetric ? 1 : 0;
    SharePyramid_(auxRayGrid);
    if (rebuild == 1 && result == kNoErr)
        auxRayGrid.CopyLevels(RayGridFor(0));
    else
        auxRayGrid.Build(n, this, 1);
    return rebuild == 1 ? result : kNoErr;
}

int32_t C3dHeightField::GetElevationAt(int32_t x, int32_t z, double& out)
{
    const int32_t n = GridSide();
    const int32_t h = n / 2;
    // A symmetric terrain reports the stored value as it is; a plain one has kPlainOffset taken
    // off.
    const double offset = RayGridFor(0).symmetric || symmetric ? 0.0 : kPlainOffset;
    // x and z count from the centre. Comparing as unsigned covers both ends in one test: with n =
    // 256, x = -128 is column 0, x = -129 gives -1, which turns into a huge number, and x = 128
    // gives 256, which is past the end.
    if (uint32_t(x + h) < uint32_t(n) && uint32_t(z + h) < uint32_t(n)) {
        CMemHolder holder(false, this);
        if (!holder.IsHeld())
            return holder.Error();
        out = double(Grid()[(x + h) + (z + h) * n]) - offset;
        return kNoErr;
    }
    // Off the grid the answer is that of a stored elevation of 0, and it is not an error.
    out = -offset;
    return kNoErr;
}

uint32_t C3dHeightField::GradientColorMT(int32_t thread, double t)
{
    CBaseColorMemHolderMT holder(this, thread);
    // A missing colour map and one that cannot be held both give colour 0.
    if (!holder.IsHeld())
        return 0;
    return BlendColorMap(reinterpret_cast<const uint32_t*>(colorMapMemory.Block()->Get()), gradientShift, t);
}

uint32_t C3dHeightField::GradientColorST(double t)
{
    // Gives the same answer as a failed hold and keeps a null block away from the holder.
    if (!colorMapMemory.Block())
        return 0;
    CHolder holder(colorMapMemory.Block(), false);
    if (!holder.IsHeld())
        return 0;
    return BlendColorMap(reinterpret_cast<const uint32_t*>(colorMapMemory.Block()->Get()), gradientShift, t);
}

uint32_t C3dHeightField::BlendColorMap(const uint32_t* colors, int32_t shift, double t)
{
    const double v = t * 255.0;
    const int32_t k = int32_t(v);
    const double f = v - k;
    // The shift moves the table around in a circle. With t = 0.5 and shift 10, v is 127.5, so
    // entries 137 and 138 are blended with weight 127; a shift of -10 at t = 0 starts at entry
    // 246.
    const uint32_t a = uint32_t(k + shift) & 0xFF;
    // The last entry blends with itself instead of wrapping to entry 0, which would mix the two
    // ends of the gradient.
    const uint32_t b = a == 255 ? 255 : a + 1;
    CImVector c(colors[a]);
    c.Blend255RGB(uint32_t(f * 255.0), colors[b]);
    return *c.IV_();
}

int32_t RawElevationAt(C3dHeightField& terrain, int32_t column, int32_t row, uint16_t& out)
{
    const int32_t n = terrain.GridSide();
    // An empty grid has nothing to clamp to: n - 1 would be -1.
    if (n <= 0)
        return kErrInvalidParameter;
    C3dHeightField::CMemHolder holder(false, &terrain);
    if (!holder.IsHeld())
        return holder.Error();
    // Columns and rows count from the grid's corner, unlike in GetElevationAt, and a position
    // outside takes the nearest edge element: column 300 of 256 reads column 255.
    const int32_t i = column < 0 ? 0 : (column >= n ? n - 1 : column);
    const int32_t j = row < 0 ? 0 : (row >= n ? n - 1 : row);
    out = terrain.Grid()[i + j * n];
    return kNoErr;
}

int32_t C3dHeightField::SetColorMap(const uint32_t* colors)
{
    if (!colors)
        return kErrInvalidParameter;
    // A block that has another reference is not written to. Allocating gives this terrain its own,
    // and the other users keep their colours.
    if (colorMapMemory.Block() && colorMapMemory.Block()->Size() == kColorMapBytes &&
        colorMapMemory.RefCount() == 1) {
        // The own block of the right size is written in place.
    } else if (colorMapMemory.AllocateBlock(kColorMapBytes) != kNoErr) {
        return kErrOutOfMemory;
    }
    CHolder holder(colorMapMemory.Block(), true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    std::memcpy(colorMapMemory.Block()->Get(), colors, kColorMapBytes);
    return kNoErr;
}

int32_t C3dHeightField::ResampleToSide(int32_t n)
{
    const int32_t m = GridSide();
    if (n == m)
        return kNoErr;
    C3dHeightField* scratch = nullptr;
    int32_t err = NewTerrainOfSide(scratch, n);
    if (err != kNoErr)
        return err;
    {
        // Both holds end with this scope, before the assignment below replaces the block that the
        // first holder has to release.
        CMemHolder from(true, this);
        CMemHolder to(true, scratch);
        if (!from.IsHeld() || !to.IsHeld()) {
            err = from.IsHeld() ? to.Error() : from.Error();
            delete scratch;
            return err;
        }
        ResampleGrid(scratch->Grid(), Grid(), m, n);
    }
    gridMemory = scratch->gridMemory;
    delete scratch;
    // Bounds and scale follow the new side. Passing m, the side from before, keeps the terrain as
    // wide in the scene as it was.
    UpdateBounds();
    RescaleForGridSide(m);
    return kNoErr;
}

// ---- Factories and whole-terrain operations -------------------------------------------------

namespace {

// Constructs a terrain with its defaults: 9 out of memory, 13 when it is not valid.
template <class T>
int32_t NewHeightFieldObject(T*& out, bool symmetric)
{
    out = nullptr;
    T* terrain = new T();
    if (!terrain)
        return kErrOutOfMemory;
    if (!terrain->IsValid()) {
        delete terrain;
        return kErrFailedCreation;
    }
    // Has to come before the flag is set, because SetDefaults resets symmetric to 0.
    terrain->SetDefaults();
    terrain->symmetric = symmetric ? 1 : 0;
    out = terrain;
    return kNoErr;
}

} // namespace

C3dHeightField* CreateHeightField(bool symmetric)
{
    // The error code is not passed on: failure shows as a null result. The caller owns the
    // terrain.
    C3dHeightField* terrain = nullptr;
    NewHeightFieldObject(terrain, symmetric);
    return terrain;
}

CQuarn3dHeightField* CreateQuarnHeightField(bool symmetric)
{
    CQuarn3dHeightField* terrain = nullptr;
    NewHeightFieldObject(terrain, symmetric);
    return terrain;
}

C3dBase* CreatePlainTerrainEntity()
{
    return CreateQuarnHeightField(false);
}

C3dBase* CreateSymmetricTerrainEntity()
{
    return CreateQuarnHeightField(true);
}

int32_t NewTerrainOfSide(C3dHeightField*& out, int32_t side)
{
    out = nullptr;
    C3dHeightField* terrain = nullptr;
    int32_t err = NewHeightFieldObject(terrain, false);
    if (err != kNoErr)
        return err;
    // out stays null until the side is set, so a failing call leaves the caller nothing to delete.
    // The grid's elevations are not filled in here.
    if ((err = terrain->SetGridSide(side)) != kNoErr) {
        delete terrain;
        return err;
    }
    out = terrain;
    return kNoErr;
}

int32_t CopyTerrainTexture(C3dHeightField* terrain, const C3dTexture* texture)
{
    // A null source removes the terrain's own texture, so a copy ends up without one, just like
    // its source.
    if (!texture) {
        delete terrain->texture;
        terrain->texture = nullptr;
        return kNoErr;
    }
    if (texture == terrain->texture)
        return kNoErr;
    if (!terrain->texture) {
        terrain->texture = new C3dTexture();
        if (!terrain->texture)
            return kErrOutOfMemory;
    }
    // An existing texture object is filled in place, so pointers handed out by SubEntity stay
    // valid.
    const int32_t err = texture->CopyValuesTo(terrain->texture);
    if (err != kNoErr)
        return err;
    terrain->texture->dataWord = texture->dataWord;
    terrain->texture->data = texture->data;
    return kNoErr;
}

int32_t CopyTerrain(C3dHeightField* destination, const C3dHeightField* source, int32_t)
{
    if (destination == source)
        return kNoErr;
    // Done first because it can fail: at that point none of the destination's other values have
    // changed.
    int32_t err = destination->gridMemory.CopyFrom(source->gridMemory);
    if (err != kNoErr)
        return err;
    C3dObjectTransform& d = destination->GetTransform();
    const C3dObjectTransform& s = const_cast<C3dHeightField*>(source)->GetTransform();
    d.originMatrix = s.originMatrix;
    // Only the matrix is copied; the parts are derived from it, so the two cannot differ.
    d.OriginMatrixToParts();
    d.validBits = 0;
    destination->localBounds = source->localBounds;
    destination->worldBoundsBox = source->worldBoundsBox;
    destination->worldBoundsValid = source->worldBoundsValid;
    std::copy(std::begin(source->boundsAux), std::end(source->boundsAux), destination->boundsAux);
    destination->clipMin = source->clipMin;
    destination->clipMax = source->clipMax;
    destination->capMask = source->capMask;
    destination->solidCapMask = source->solidCapMask;
    destination->smoothShading = source->smoothShading;
    destination->symmetric = source->symmetric;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, destination, true);
    {
        C3dHeightField::CMemHolder holder(true, destination);
        if (!holder.IsHeld())
            return holder.Error();
        // Runs after symmetric is copied, since the records take it from the terrain, and under
        // the hold, since they take their base from Grid().
        err = destination->BuildRayAccelerators(1, C3dHeightField::kDefaultClipMin, C3dHeightField::kDefaultClipMax);
        if (err != kNoErr)
            return err;
    }
    return CopyTerrainTexture(destination, source->texture);
}

int32_t SwapTerrains(C3dHeightField* a, C3dHeightField* b)
{
    if (a == b)
        return kNoErr;
    // The two memory owners trade blocks, so no elevations are copied. Neither terrain may be
    // under a CMemHolder here, as its destructor would release the block that came from the other
    // terrain.
    a->gridMemory.Swap(b->gridMemory);
    a->colorMapMemory.Swap(b->colorMapMemory);
    std::swap(a->texture, b->texture);
    C3dObjectTransform& ta = a->GetTransform();
    C3dObjectTransform& tb = b->GetTransform();
    // The matrices are exchanged, and each terrain then derives its parts from the one it
    // received.
    std::swap(ta.originMatrix, tb.originMatrix);
    ta.OriginMatrixToParts();
    tb.OriginMatrixToParts();
    ta.validBits = 0;
    tb.validBits = 0;
    std::swap(a->localBounds, b->localBounds);
    std::swap(a->boundsAux, b->boundsAux);
    std::swap(a->clipMin, b->clipMin);
    std::swap(a->clipMax, b->clipMax);
    std::swap(a->capMask, b->capMask);
    std::swap(a->solidCapMask, b->solidCapMask);
    std::swap(a->smoothShading, b->smoothShading);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, a, true);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, b, true);
    return kNoErr;
}

// ---- Resampling and the default terrain ------------------------------------------------------

namespace {

void SeedTerrainWindow(std::vector<uint16_t>& g, int32_t n)
{
    const double h = n / 2;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            const double a = i - h;
            const double b = j - h;
            // A bell-shaped weight that is 1 at the centre. Halfway along an edge it is exp(-1.6),
            // about 0.20, and at a corner exp(-3.2), about 0.04, so the ground falls away toward
            // the rim.
            const double w = std::exp(-6.4 * (a * a + b * b) / (double(n) * n));
            g[i + j * n] = uint16_t(g[i + j * n] * w);
        }
    }
}

} // namespace

int32_t GrowSeedTerrain(C3dHeightField* terrain, int32_t& side)
{
    // The seeds come from a grid already at its final side. Doubling from 8 has to land exactly on
    // kNewGridSide, or the copy at the end would not match the grid.
    if (terrain->GridSide() != C3dHeightField::kNewGridSide)
        return kErrInvalidParameter;
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return holder.Error();
    // The seeds are copied out because the result is written over the same grid at the end.
    std::vector<uint16_t> current(terrain->Grid(), terrain->Grid() + 64);
    std::vector<uint16_t> next;
    int32_t n = 8;
    int32_t c = 32767;
    while (n < C3dHeightField::kNewGridSide) {
        const int32_t m = n * 2;
        next.assign(size_t(m) * m, 0);
        ResampleGrid(next.data(), current.data(), n, m);
        for (uint16_t& v : next) {
            // The noise grows with the elevation, so high ground gets rougher than low ground. In
            // the first pass, with c = 32767, an elevation of 32767 gives e = 16383 and ends
            // between 16384 and 49150; an elevation of 0 gives e = 8192.
            int64_t e = int64_t(c) * v / 65535 + c - c / 2;
            e = e > 3 ? e / 2 : 1;
            const double r = double(CrtRand()) / kCrtRandMax;
            const int64_t w = int64_t(v) - e + int64_t(std::trunc(r * 2.0 * double(e) + 0.5));
            v = uint16_t(std::clamp<int64_t>(w, 0, 65535));
        }
        // The rim is set to zero after the noise, so the next resampling starts from zero at the
        // edges and blends the ground down to them.
        for (int32_t k = 0; k < m; ++k) {
            next[k] = next[k + (m - 1) * m] = 0;
            next[k * m] = next[(m - 1) + k * m] = 0;
        }
        // Damps the coarse shape once on the way; the later passes add their finer detail to the
        // damped ground.
        if (m == 32)
            SeedTerrainWindow(next, m);
        current.swap(next);
        n = m;
        // Halving the noise with each doubling keeps fine detail weaker than the large forms:
        // 32767, then 16383, then 8191.
        c /= 2;
    }
    SeedTerrainWindow(current, n);
    const auto [lo, hi] = std::minmax_element(current.begin(), current.end());
    const int64_t low = *lo;
    const int64_t range = int64_t(*hi) - low;
    uint16_t* g = terrain->Grid();
    for (size_t k = 0; k < current.size(); ++k) {
        // Stretches the elevations over the full range. The lowest gives a negative value that is
        // clamped to 0; with a range of 60000 the highest becomes 59999 * 65535 / 60000 = 65533. A
        // flat grid has range 0 and is copied as it is, which avoids dividing by zero.
        const int64_t v = range > 0 ? (int64_t(current[k]) - low - 1) * 65535 / range : current[k];
        g[k] = uint16_t(std::clamp<int64_t>(v, 0, 65535));
    }
    // Purely a result: the value passed in is not read.
    side = n;
    return kNoErr;
}
