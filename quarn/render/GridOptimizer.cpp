#include "quarn/render/GridOptimizer.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "platform/LargeBlocks.h"
#include "quarn/math/FloatMath.h"
#include "quarn/math/UnitCube.h"
#include "quarn/render/CandidateTest.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/3dObject.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dBlobGroup.h"
#include "quarn/tree/BlobScratch.h"

namespace {

constexpr double kGridCellMargin = 0.001;  // cell boxes are widened so that no hit on a face is lost

bool IsGroupObject(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

// The parent whose blobs merge with a blob: its group, or null for every blob outside groups.
const C3dObject* MergeParent(const C3dBlob* blob)
{
    return IsGroupObject(blob->Parent()) ? blob->Parent() : nullptr;
}

// After the neighbour lists are built: every connected group of two or more blobs that merge
// (touching, the same merge parent) becomes one entry, its first blob in sum order answering
// for the group over the union of the members' boxes, in the place of its first member, with the
// group's index in groups, its members' entries in members and, per entry of the table, the
// number of its group (or none) in entryGroups. A group whose index cannot be made keeps an
// entry per blob.
bool GroupBlobEntries(COptimizerTable& bounded, std::vector<std::unique_ptr<SBlobGroupIndex>>& groups,
                      std::vector<std::vector<SOptimizerObject>>& groupMembers, std::vector<uint32_t>& entryGroups,
                      uint32_t none)
{
    const uint32_t n = bounded.Used();
    std::vector<C3dBlob*> blobs(n, nullptr);
    uint32_t largest = 0, blobCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* o = bounded[i]->object;
        if (o && o->TypeCode() == FourCC("blob"))
            if (auto* blob = dynamic_cast<C3dBlob*>(o); blob && blob->Number() != kNoBlobNumber) {
                blobs[i] = blob;
                largest = std::max(largest, blob->Number());
                ++blobCount;
            }
    }
    entryGroups.assign(n, none);
    if (blobCount < 2)
        return true;
    // Union of the entries that merge, found by their numbers.
    std::vector<uint32_t> entryOf(size_t(largest) + 1, UINT32_MAX), root(n);
    for (uint32_t i = 0; i < n; ++i) {
        root[i] = i;
        if (blobs[i])
            entryOf[blobs[i]->Number()] = i;
    }
    const auto find = [&root](uint32_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (uint32_t i = 0; i < n; ++i) {
        C3dBlob* blob = blobs[i];
        if (!blob)
            continue;
        for (uint32_t k = 0; k < blob->TouchingCount(); ++k) {
            C3dBlob* other = blob->TouchingBlob(k);
            const uint32_t number = other->Number();
            if (other == blob || number > largest || entryOf[number] == UINT32_MAX || blobs[entryOf[number]] != other ||
                MergeParent(other) != MergeParent(blob))
                continue;
            const uint32_t a = find(i), b = find(entryOf[number]);
            if (a != b)
                root[a < b ? b : a] = a < b ? a : b;
        }
    }
    std::vector<std::vector<C3dBlob*>> members(n);
    for (uint32_t i = 0; i < n; ++i)
        if (blobs[i])
            members[find(i)].push_back(blobs[i]);
    // Each group's entry: its first blob in sum order with the union of the boxes.
    std::vector<SOptimizerObject> kept;
    std::vector<uint32_t> keptGroups;
    kept.reserve(n);
    keptGroups.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = blobs[i] ? find(i) : i;
        const std::vector<C3dBlob*>& group = members[r];
        if (!blobs[i] || group.size() < 2 || group.size() > SBlobGroupIndex::kMaxMembers) {
            kept.push_back(*bounded[i]);
            keptGroups.push_back(none);
            continue;
        }
        if (r != i)
            continue;  // a later member of a group already placed (or kept apart)
        auto index = std::make_unique<SBlobGroupIndex>();
        if (!index->Build(group)) {
            // No index: every member keeps its own entry.
            for (uint32_t j = i; j < n; ++j)
                if (blobs[j] && find(j) == r) {
                    kept.push_back(*bounded[j]);
                    keptGroups.push_back(none);
                }
            continue;
        }
        SOptimizerObject entry{index->members[0], bounded[i]->box};
        std::vector<SOptimizerObject> entries{*bounded[i]};
        for (uint32_t j = i + 1; j < n; ++j)
            if (blobs[j] && find(j) == r) {
                ExtendBoundsByBox(bounded[j]->box, entry.box);
                entries.push_back(*bounded[j]);
            }
        kept.push_back(entry);
        keptGroups.push_back(uint32_t(groups.size()));
        groups.push_back(std::move(index));
        groupMembers.push_back(std::move(entries));
    }
    // Never more entries than before: written in place, the rest removed.
    for (uint32_t k = 0; k < kept.size(); ++k)
        bounded.SetEntry(k, kept[k], 1);
    entryGroups.swap(keptGroups);
    (void)bounded.Remove(uint32_t(kept.size()), n - uint32_t(kept.size()));
    FreezeOptimizerTable(bounded);
    return true;
}

}  // namespace

// ---- CGridOptimizer ----

CGridOptimizer::CGridOptimizer()
{
    valid_ = unbounded_.IsValid() && bounded_.IsValid() ? 1 : 0;
}

CGridOptimizer::~CGridOptimizer()
{
    FreeCells();
}

void CGridOptimizer::FreeCells()
{
    std::free(cells_);
    std::free(cellIndices_);
    cells_ = nullptr;
    cellIndices_ = nullptr;
    dims_[0] = dims_[1] = dims_[2] = 0;
}

void CGridOptimizer::CellCounts(uint32_t objectCount, const SBoundingBox& box, int32_t counts[3])
{
    const double extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    const double largest = std::fmax(extent[0], std::fmax(extent[1], extent[2]));
    // A box without extent keeps the counts, and so does an empty one (the objects' bounds hold
    // nothing, as a distant light's) or one beyond the doubles.
    if (!(largest > 0.0 && largest <= std::numeric_limits<double>::max()))
        return;
    // The cube root in single precision, as the counts have always been computed.
    const double m = 3.0 * double(PowF(float(objectCount), 0.33333334f)) / largest;
    for (int32_t q = 0; q < 3; ++q) {
        // An axis without numbers (NaN) takes one cell.
        const double c = m * extent[q];
        counts[q] = int32_t(!(c >= 1.0) ? 1.0 : (c > kMaxCellsPerAxis ? kMaxCellsPerAxis : c));
    }
}

void CGridOptimizer::SetCounts(int32_t nx, int32_t ny, int32_t nz)
{
    counts_[0] = nx;
    counts_[1] = ny;
    counts_[2] = nz;
}

template <bool PerThread, class BoxTest>
bool CGridOptimizer::TestEntry_(uint32_t index, SRay& ray, SCellWindow& window, BoxTest&& hitsBox)
{
    const SOptimizerObject& entry = *bounded_[index];
    const uint32_t g = index < entryGroups_.size() ? entryGroups_[index] : kNoGroup;
    if (g == kNoGroup)
        return TestCandidateWith<PerThread>(entry, ray, boundsTest_ != 0, window, hitsBox);
    if (ray.pick) {
        // Pick rays test each blob of the group as its own entry in the cell would be tested.
        bool hit = false;
        for (const SOptimizerObject& member : groupMembers_[g])
            hit |= TestCandidateWith<PerThread>(member, ray, boundsTest_ != 0, window,
                                                [&] { return RayHitsBox(member.box, ray) != 0; });
        return hit;
    }
    const SBlobGroupIndex& group = *groups_[g];
    return TestCandidateUsing<PerThread>(entry, ray, boundsTest_ != 0, window, hitsBox, [&] {
        C3dBlob* blob = group.members[0];
        return !(blob->AttributeFlags() & ObjectTestBits::kHidden) && blob->IntersectGroupNearest(ray, group, PerThread);
    });
}

const CGridOptimizer::SCell* CGridOptimizer::Cell(int32_t i, int32_t j, int32_t k) const
{
    if (!cells_ || i < 0 || j < 0 || k < 0 || i >= dims_[0] || j >= dims_[1] || k >= dims_[2])
        return nullptr;
    return &cells_[(size_t(k) * size_t(dims_[1]) + size_t(j)) * size_t(dims_[0]) + size_t(i)];
}

bool CGridOptimizer::AddObject(C3dObject* object)
{
    SOptimizerObject entry;
    if (!AdmitObject(object, entry))
        return true;
    if (object->IsUnbounded())
        return unbounded_.Grow(entry, 1);
    // An empty box (an image light has one) holds nothing a ray could hit; a box without finite
    // sides cannot be placed in cells, and its object is tested against every ray instead.
    const SBoundingBox& b = entry.box;
    if (!(b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z))
        return true;
    if (!std::isfinite(b.max.x - b.min.x) || !std::isfinite(b.max.y - b.min.y) || !std::isfinite(b.max.z - b.min.z))
        return unbounded_.Grow(entry, 1);
    if (bounded_.Used() == 0)
        box_ = entry.box;
    else
        ExtendBoundsByBox(entry.box, box_);
    // Blobs go in front, the last one added first.
    if (object->TypeCode() == FourCC("blob"))
        return bounded_.Insert(0, entry, 1);
    return bounded_.Grow(entry, 1);
}

bool CGridOptimizer::Reset()
{
    FreeCells();
    groups_.clear();
    groupMembers_.clear();
    entryGroups_.clear();
    const bool removedUnbounded = ResetOptimizerTable(unbounded_);
    return ResetOptimizerTable(bounded_) && removedUnbounded;
}

bool CGridOptimizer::Reserve(uint32_t count)
{
    return ReserveOptimizerTable(bounded_, count);
}

bool CGridOptimizer::Build()
{
    if (!IsValid())
        return false;
    FreezeOptimizerTable(unbounded_);
    FreezeOptimizerTable(bounded_);
    FreeCells();
    // The blobs' neighbour lists, then each connected group of blobs as one entry; the cells
    // are counted from the objects admitted.
    const uint32_t admitted = bounded_.Used();
    groups_.clear();
    groupMembers_.clear();
    entryGroups_.clear();
    try {
        if (!BuildBlobNeighbourLists(bounded_) ||
            !GroupBlobEntries(bounded_, groups_, groupMembers_, entryGroups_, kNoGroup))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }

    // About three cells per cube root of the object count along the largest axis, cells
    // roughly cubic, 1 to 64 per axis. A box without extent keeps the present counts.
    const double extent[3] = {box_.max.x - box_.min.x, box_.max.y - box_.min.y, box_.max.z - box_.min.z};
    const uint32_t n = bounded_.Used();
    CellCounts(admitted, box_, counts_);
    for (int32_t q = 0; q < 3; ++q)
        if (counts_[q] < 1)
            return false;
    const uint64_t cellCount = uint64_t(counts_[0]) * uint64_t(counts_[1]) * uint64_t(counts_[2]);
    if (cellCount * sizeof(SCell) > std::numeric_limits<uint32_t>::max())
        return false;

    // Two passes over the entries: the length of every cell's list, then the lists themselves,
    // laid out one after the other in a single block.
    SCell* cells = static_cast<SCell*>(std::calloc(size_t(cellCount), sizeof(SCell)));
    if (!cells)
        return false;
    platform::AdviseHugePages(cells, size_t(cellCount) * sizeof(SCell));
    int32_t lo[3], hi[3];
    uint64_t total = 0;
    const auto eachCell = [&](uint32_t idx, auto&& visit) {
        PointToGridCell(counts_, box_, bounded_[idx]->box.min, lo);
        PointToGridCell(counts_, box_, bounded_[idx]->box.max, hi);
        for (int32_t i = lo[0]; i <= hi[0]; ++i)
            for (int32_t j = lo[1]; j <= hi[1]; ++j)
                for (int32_t k = lo[2]; k <= hi[2]; ++k)
                    visit(cells[(size_t(k) * size_t(counts_[1]) + size_t(j)) * size_t(counts_[0]) + size_t(i)]);
    };
    for (uint32_t idx = 0; idx < n; ++idx)
        eachCell(idx, [&](SCell& c) {
            ++c.count;
            ++total;
        });
    uint32_t* indices = nullptr;
    if (total > 0) {
        if (total * sizeof(uint32_t) > std::numeric_limits<uint32_t>::max() ||
            !(indices = static_cast<uint32_t*>(std::malloc(size_t(total) * sizeof(uint32_t))))) {
            std::free(cells);
            return false;
        }
        platform::AdviseHugePages(indices, size_t(total) * sizeof(uint32_t));
    }
    // Each list starts where the previous one ends; count is refilled as the indices go in.
    uint32_t* next = indices;
    for (uint64_t c = 0; c < cellCount; ++c) {
        cells[c].indices = next;
        next += cells[c].count;
        cells[c].count = 0;
    }
    for (uint32_t idx = 0; idx < n; ++idx)
        eachCell(idx, [idx](SCell& c) { const_cast<uint32_t*>(c.indices)[c.count++] = idx; });

    cells_ = cells;
    cellIndices_ = indices;
    for (int32_t q = 0; q < 3; ++q)
        dims_[q] = counts_[q];
    cellSize_ = C3dVector(extent[0] / dims_[0], extent[1] / dims_[1], extent[2] / dims_[2]);
    wholeGridBox_ = box_;
    InflateBounds(wholeGridBox_, kGridCellMargin);
    if (n == 1) {
        const C3dVector* sides[4] = {&wholeGridBox_.min, &wholeGridBox_.max, &bounded_[0]->box.min,
                                     &bounded_[0]->box.max};
        for (int32_t k = 0; k < 4; ++k) {
            soleBoxes_[k][0] = float(sides[k]->x);
            soleBoxes_[k][1] = float(sides[k]->y);
            soleBoxes_[k][2] = float(sides[k]->z);
            soleBoxes_[k][3] = 0.0f;
        }
    }
    return true;
}

template <bool PerThread>
bool CGridOptimizer::SoleObjectHit_([[maybe_unused]] SRay& ray)
{
#if defined(__SSE2__)
    // The grid's box and the object's box with one conversion of the ray to floats, the two
    // tests in line: the same tests as RayBoxEntryExit and TestCandidate make.
    const __m128 o = RayBoxDetail::PackedFloats(ray.origin, 0.0f);
    const __m128 d = RayBoxDetail::PackedFloats(ray.direction, 1.0f);
    float n, f;
    if (!RayBoxDetail::EntryExitPacked(_mm_load_ps(soleBoxes_[0]), _mm_load_ps(soleBoxes_[1]), o, d, ray.nearLimit,
                                       ray.nearestLimit, n, f))
        return false;
    SCellWindow window;
    window.Open(ray, n, f);
    (void)TestEntry_<PerThread>(0, ray, window, [&] {
        float entryNear, entryFar;
        return RayBoxDetail::EntryExitPacked(_mm_load_ps(soleBoxes_[2]), _mm_load_ps(soleBoxes_[3]), o, d,
                                             ray.nearLimit, ray.nearestLimit, entryNear, entryFar) != 0;
    });
    window.Close(ray);
    return window.hit;
#else
    return false;
#endif
}

template <bool PerThread>
bool CGridOptimizer::NearestHit_(SRay& ray)
{
    bool found = false;
    if (unbounded_.Used() != 0)
        found = PerThread ? TestUnboundedMT(unbounded_, ray) : TestUnboundedST(unbounded_, ray);
    if (!cells_)
        return found;
    if (bounded_.Used() == 1) {
        // One bounded object: its box is the grid's box and every cell lists it, so the walk
        // would only hand the same object on from cell to cell (holding its hit until the cell
        // that contains it). Testing it once with the window of the whole grid, widened as every
        // cell is, gives the same hit. The candidate's own box test (its box is the grid's)
        // turns away the rays that only meet the widened box.
#if defined(__SSE2__)
        if (gRayBoxVectorPath)
            return SoleObjectHit_<PerThread>(ray) || found;
#endif
        double gridNear, gridFar;
        if (!RayBoxEntryExit(wholeGridBox_, ray, gridNear, gridFar, false))
            return found;
        SCellWindow window;
        window.Open(ray, gridNear, gridFar);
        (void)TestEntry_<PerThread>(0, ray, window, [&] { return RayHitsBox(bounded_[0]->box, ray) != 0; });
        window.Close(ray);
        return found || window.hit;
    }

    return WalkCells_<PerThread>(ray, found);
}

template <bool PerThread>
bool CGridOptimizer::WalkCells_(SRay& ray, bool found)
{
    double nearT, farT;
    if (!RayBoxEntryExit(box_, ray, nearT, farT, false))
        return found;

    C3dVector entry = ray.origin;
    if (nearT > 0)
        entry = C3dVector(ray.origin.x + nearT * ray.direction.x, ray.origin.y + nearT * ray.direction.y,
                          ray.origin.z + nearT * ray.direction.z);
    SGridWalk walk;
    walk.Init(box_, dims_[0], dims_[1], dims_[2]);
    walk.Start(ClampToBox(box_, entry), ray.direction);
    int32_t c[3];
    while (walk.Next(c)) {
        SBoundingBox cellBox;
        cellBox.min = C3dVector(box_.min.x + c[0] * cellSize_.x, box_.min.y + c[1] * cellSize_.y,
                                box_.min.z + c[2] * cellSize_.z);
        cellBox.max = C3dVector(cellBox.min.x + cellSize_.x, cellBox.min.y + cellSize_.y, cellBox.min.z + cellSize_.z);
        InflateBounds(cellBox, kGridCellMargin);
        double cellNear, cellFar;
        if (!RayBoxEntryExit(cellBox, ray, cellNear, cellFar, false))
            continue;
        const SCell& cell = cells_[(size_t(c[2]) * size_t(dims_[1]) + size_t(c[1])) * size_t(dims_[0]) + size_t(c[0])];
        SCellWindow window;
        window.Open(ray, cellNear, cellFar);
        for (uint32_t e = 0; e < cell.count; ++e) {
            const uint32_t index = cell.indices[e];
            (void)TestEntry_<PerThread>(index, ray, window, [&] { return RayHitsBox(bounded_[index]->box, ray) != 0; });
        }
        window.Close(ray);
        if (window.hit)
            return true;
        if (found) {
            // An unbounded object's hit lies inside the grid: stop at the cell that holds it.
            if (cellNear < ray.nearestLimit && cellFar > ray.nearestLimit)
                break;
        } else if (cellFar > ray.farLimit) {
            break;
        }
    }
    return found;
}

bool CGridOptimizer::TracesPacketsTogether() const
{
#if defined(__SSE2__)
    // (A blob group's entry is tested ray by ray.)
    return cells_ && bounded_.Used() == 1 && gRayBoxVectorPath && (entryGroups_.empty() || entryGroups_[0] == kNoGroup);
#else
    return false;
#endif
}

uint32_t CGridOptimizer::NearestHitPacketMT(SRayPacket& packet)
{
#if defined(__SSE2__)
    if (!TracesPacketsTogether())
        return CAbstractOptimizer::NearestHitPacketMT(packet);
    // Lane by lane as NearestHit_ and SoleObjectHit_ take a ray up to the object's own test
    // (the unbounded objects, the grid's box, the window, the candidate's mailbox and box), then
    // the lanes that reach the object's test in one batch, then each lane's window closed.
    // What a lane's steps read or write is its own (its ray, the memo words of its identity),
    // so taking the lanes' steps side by side leaves each as its query alone would.
    const uint32_t used = packet.Used();
    uint32_t found = 0, opened = 0, tested = 0;
    // Opened (every field written) before it is read: the lanes that miss the grid leave theirs unset.
    union UGridPacketWindow {
        UGridPacketWindow() {}
        SCellWindow window;
    } windowStore[SRayPacket::kLanes];
    C3dObject* object = bounded_[0]->object;
    const bool unbounded = unbounded_.Used() != 0;
    ForEachLane(packet, used, [&](SRay& ray, uint32_t k) {
        if (unbounded && TestUnboundedMT(unbounded_, ray))
            found |= 1u << k;
        const __m128 o = RayBoxDetail::PackedFloats(ray.origin, 0.0f);
        const __m128 d = RayBoxDetail::PackedFloats(ray.direction, 1.0f);
        float n, f;
        if (!RayBoxDetail::EntryExitPacked(_mm_load_ps(soleBoxes_[0]), _mm_load_ps(soleBoxes_[1]), o, d,
                                           ray.nearLimit, ray.nearestLimit, n, f))
            return;
        windowStore[k].window.Open(ray, n, f);
        opened |= 1u << k;
        if (object->IsBoundsMissCachedPerThread(ray))
            return;
        if (boundsTest_ != 0) {
            bool skip;
            if (object->IsRayCachedPerThread(ray)) {
                const double* kept = object->DeferredHitDistanceMT(ray.threadIndex);
                skip = !kept || *kept < ray.nearLimit || *kept > ray.nearestLimit;
            } else {
                float entryNear, entryFar;
                skip = RayBoxDetail::EntryExitPacked(_mm_load_ps(soleBoxes_[2]), _mm_load_ps(soleBoxes_[3]), o, d,
                                                     ray.nearLimit, ray.nearestLimit, entryNear, entryFar) == 0;
            }
            if (skip) {
                object->CacheBoundsMissPerThread(ray);
                return;
            }
        }
        tested |= 1u << k;
    });
    const uint32_t hit = tested != 0 ? TestObjectPacketMT(object, packet, tested) : 0u;
    ForEachLane(packet, opened, [&](SRay& ray, uint32_t k) {
        if (hit & (1u << k)) {
            ray.farLimit = ray.nearestLimit = ray.hitDistance;
            windowStore[k].window.hit = true;
        }
        windowStore[k].window.Close(ray);
    });
    return found | hit;
#else
    return CAbstractOptimizer::NearestHitPacketMT(packet);
#endif
}

bool CGridOptimizer::NearestHitST(SRay& ray)
{
    return NearestHit_<false>(ray);
}

bool CGridOptimizer::NearestHitMT(SRay& ray)
{
    return NearestHit_<true>(ray);
}
