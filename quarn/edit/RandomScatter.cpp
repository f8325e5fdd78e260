/*
 * Scatters copies of the selected objects at random inside a box and records them in a single
 * create action. Run gathers the sources and the objects standing in the way, seeds the generator,
 * then takes either the free walk, which drops copies anywhere, or the collision walk, which looks
 * for unoccupied places. Both make a copy, turn it, choose a position and finish in Place_, which
 * sets the frame, records the copy and adds it to the obstacles. Occupied space is kept twice in
 * the collision walk: on the grid for flat searches and in the obstacle list for searches in three
 * dimensions.
 */
#include "quarn/edit/RandomScatter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/PlacementGrid.h"
#include "quarn/scene/ReplicateGrid.h"
#include "quarn/scene/Selection.h"
#include "quarn/tree/3dTree.h"

namespace {

// This and the next constant are reciprocals (10.24 x 0.09765625 = 1): positions go to the grid
// with one and come back with the other, so they have to change together.
constexpr double kScatterGridUnits = 10.24;         // grid units per scene unit
constexpr double kScatterSceneUnit = 0.09765625;    // scene units per grid unit
constexpr double kScatterDegree = 3.14159265358979323846 / 180.0;
constexpr uint32_t kScatterTurnChannels = 12;       // position and orientation
constexpr int32_t kScatterFailures = 3;
constexpr double kScatterDropHeight = 1000000.0;
// The three-dimensional search looks at every corner of the box against every obstacle: its
// work is kept within this many tests by coarser steps.
constexpr double kScatterSearchBudget = 64000000.0;

bool ScatterIsType(const C3dObject* o, const char (&type)[5]) { return o->TypeCode() == FourCC(type); }
bool ScatterIsTree(const C3dObject* o) { return ScatterIsType(o, "tree") || ScatterIsType(o, "trin"); }
bool ScatterIsTerrain(const C3dObject* o) { return ScatterIsType(o, "hfld"); }

// Applied to the sources and to the obstacles alike: an object left out here is neither copied nor
// avoided.
bool ScatterLeftOut(const C3dObject* o)
{
    if (o->FamilyCode() == FourCC("camr"))
        return true;
    const uint32_t type = o->TypeCode();
    return type == FourCC("plne") || type == FourCC("lght") || type == FourCC("sunl") || type == FourCC("hdri") ||
           type == 2;
}

// The spread of a tree, in scene units: its generation's, else half the larger side of its box.
double ScatterTreeSpread(C3dObject* o)
{
    // An instance of a tree is asked through its master, since the spread belongs to C3dTree. An
    // instance without a master, or a spread of zero, falls through to the box.
    C3dObject* tree = ScatterIsType(o, "trin") && o->InstanceMaster() ? o->InstanceMaster() : o;
    if (auto* t = dynamic_cast<C3dTree*>(tree); t && t->spread > 0.0)
        return t->spread;
    const SBoundingBox& b = o->WorldBounds();
    return std::max(b.max.x - b.min.x, b.max.z - b.min.z) / 2.0;
}

// The extents start at 1 and FootprintOf_ never returns less, so a footprint covers at least one
// cell.
struct SScatterSize {
    double width = 1.0, height = 1.0, depth = 1.0;  // grid units
};

class CScatter {
public:
    // The document, the run and the result are held by reference and must outlive the scatter.
    CScatter(C3dDocument& document, const SRandomScatterRun& run, SRandomScatterResult& result)
        : document_(document), run_(run), result_(result)
    {
    }
    int32_t Run();

private:
    // A null return has two meanings: with skipped set the source cannot be instanced and is
    // passed over, without it the copy failed and the scatter ends.
    C3dObject* MakeCopy_(C3dObject* source, bool& skipped);
    void TurnAndSize_(C3dObject* source, C3dObject* copy, double& sx, double& sy, double& sz);
    int32_t Place_(C3dObject* copy, double x, double y, double z, double sx, double sy, double sz);
    double TerrainY_(C3dObject* source, C3dObject* copy, double sy);
    int32_t FreeScatter_();
    int32_t CollisionScatter_();
    void StampObstacle_(C3dObject* o);
    SScatterSize FootprintOf_(C3dObject* copy, double sx);
    bool TryPlace_(C3dObject* source, C3dObject* copy, double sx, double sy, double sz);
    bool Stopped_() const { return run_.interrupted && run_.interrupted(); }

    C3dDocument& document_;
    const SRandomScatterRun& run_;
    SRandomScatterResult& result_;
    // Owned here until Run releases it to the undo manager; Place_ adds the copies to it in
    // between.
    std::unique_ptr<CCreateAction> action_;
    std::vector<C3dObject*> sources_;
    // Starts with the objects of the document, the sources among them, and grows by each copy
    // placed, so later copies avoid earlier ones.
    std::vector<C3dObject*> obstacles_;
    SPlacementGrid grid_;
    // Set to the cell count of the fresh grid and handed to MarkPlacementRect with each stamp. At
    // zero or below, a land scatter stops looking for places.
    int32_t freeCells_ = 0;
};

C3dObject* CScatter::MakeCopy_(C3dObject* source, bool& skipped)
{
    skipped = false;
    // A source that is already an instance is copied as an instance whatever the run asks for.
    if (run_.instances || (source->StateFlags() & C3dObject::kIsInstance)) {
        const bool instanceable = ScatterIsType(source, "tmsh") || ScatterIsType(source, "tmin") || ScatterIsTree(source);
        if (!instanceable) {
            skipped = true;
            return nullptr;
        }
        return source->CreateInstance(document_.Database(), true);
    }
    return source->Duplicate(document_.Database(), true, true, false, true, false);
}

// Turns the copy at once but only hands back the scale, which Place_ applies together with the
// position. Sizes other than 1 come out for trees alone. The number of random draws depends on the
// kind of source, so changing a branch shifts the whole sequence that follows from a seed.
void CScatter::TurnAndSize_(C3dObject* source, C3dObject* copy, double& sx, double& sy, double& sz)
{
    sx = sy = sz = 1.0;
    double rx = 0.0, ry = 0.0, rz = 0.0;
    if (run_.constrainRotation || ScatterIsTree(source) || ScatterIsTerrain(source)) {
        // A terrain keeps its heading and takes no random draw here.
        ry = ScatterIsTerrain(source) ? 0.0 : RandomScatterUnit() * 360.0;
        if (ScatterIsTree(source)) {
            const SBoundingBox& b = copy->WorldBounds();
            const double h = b.max.y - b.min.y, w = b.max.x - b.min.x;
            sy = RandomScatterUnit() + 0.5;
            // The height factor lies between 0.5 and 1.5; the width factor is lowered further for
            // a tree wider than it is tall. With h = 4 and w = 8 the ratio is 0.5, so sx and sz
            // fall between 0.25 and 0.75. A box without height or width uses the ratio 1.
            sx = sz = (std::max(h, w) > 0.0 ? h / std::max(h, w) : 1.0) * (RandomScatterUnit() + 0.5);
        }
    } else {
        rx = RandomScatterUnit() * 360.0;
        ry = RandomScatterUnit() * 360.0;
        rz = RandomScatterUnit() * 360.0;
    }
    w3dCQuatL turn;
    EulerToQuaternion(C3dVector(rx * kScatterDegree, ry * kScatterDegree, rz * kScatterDegree), turn);
    C34Matrix m = copy->FrameMatrix();
    // The position is cleared before the product, which would otherwise swing the copy around the
    // origin instead of turning it in place. Place_ writes the final position later.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0;
    C34Matrix r, turned;
    r.SetQuaternion(turn);
    MatrixProduct(m, r, turned);
    copy->SetFrameMatrix(turned);
    copy->NotifyChanged(C3dObject::NextSerial(), 7);
    copy->SetPendingKeyFlags(kScatterTurnChannels);
}

// The last step for a copy that has found its place. Expects the frame already turned by
// TurnAndSize_.
int32_t CScatter::Place_(C3dObject* copy, double x, double y, double z, double sx, double sy, double sz)
{
    C34Matrix m = copy->FrameMatrix();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    m.ScaleColumns(sx, sy, sz);
    copy->SetFrameMatrix(m);
    copy->MarkDirty();
    copy->NotifyChanged(C3dObject::NextSerial(), 7);
    // The bookkeeping below runs only once the action has taken the copy, so placed and last never
    // count an unrecorded one.
    if (!action_->AddObject(copy, true))
        return kErrOutOfMemory;
    obstacles_.push_back(copy);
    C3dObject::SetObjectFlags(C3dObject::kSelected, copy, true);
    result_.last = copy;
    ++result_.placed;
    return kNoErr;
}

// Sets the copy half the height difference below the source's origin, which keeps the undersides
// level when the origin is at mid-height. Origin at 10, source 8 high, copy 6 high, sy 1: 10 - (8
// - 6) / 2 = 9, and both undersides are at 6.
double CScatter::TerrainY_(C3dObject* source, C3dObject* copy, double sy)
{
    C3dVector origin;
    source->WorldOrigin(origin);
    const SBoundingBox& s = source->WorldBounds();
    const SBoundingBox& c = copy->WorldBounds();
    return origin.y - ((s.max.y - s.min.y) - (c.max.y - c.min.y) * sy) / 2.0;
}

// Here the quantity counts passes, not copies: 5 passes over 3 sources give up to 15 copies.
// Nothing is tested for overlap.
int32_t CScatter::FreeScatter_()
{
    const SBoundingBox& box = run_.box;
    // A negative quantity would become a huge unsigned total, hence the floor of zero.
    CProgress progress(uint32_t(std::max(run_.quantity, 0)), "Replicating objects...", 0);
    for (int32_t pass = 0; pass < run_.quantity; ++pass) {
        progress.Advance(nullptr, 1);
        // Stopping is not an error: Run still posts the copies placed so far.
        if (Stopped_())
            return kNoErr;
        for (C3dObject* source : sources_) {
            bool skipped = false;
            C3dObject* copy = MakeCopy_(source, skipped);
            if (skipped)
                continue;
            if (!copy)
                return kErrOutOfMemory;
            double sx, sy, sz;
            TurnAndSize_(source, copy, sx, sy, sz);
            const double x = box.min.x + RandomScatterUnit() * (box.max.x - box.min.x);
            const double z = box.min.z + RandomScatterUnit() * (box.max.z - box.min.z);
            double y;
            // The order of the cases matters: land wins over the kind of source, and only the
            // remaining objects get a random height within the box.
            if (run_.land || ScatterIsTree(source))
                y = 0.0;
            else if (ScatterIsTerrain(source))
                y = TerrainY_(source, copy, sy);
            else
                y = box.min.y + RandomScatterUnit() * (box.max.y - box.min.y);
            if (int32_t err = Place_(copy, x, y, z, sx, sy, sz))
                return err;
        }
    }
    return kNoErr;
}

// Marks the cells under an object, measured from the corner of the box. Trees and terrains are
// measured around their origin, the others by their world box.
void CScatter::StampObstacle_(C3dObject* o)
{
    const SBoundingBox& box = run_.box;
    double x0, x1, z0, z1;
    if (ScatterIsTree(o) || ScatterIsTerrain(o)) {
        C3dVector origin;
        o->WorldOrigin(origin);
        double hx, hz;
        if (ScatterIsTree(o)) {
            hx = hz = ScatterTreeSpread(o) * kScatterGridUnits - 1.0;
        } else {
            const SBoundingBox& b = o->WorldBounds();
            // Raising to 1 before taking 1 off keeps the half width from going negative, which
            // would swap the two edges. A terrain 100 units wide gives 100 / 20 x 10.24 - 1 =
            // 50.2.
            hx = std::max((b.max.x - b.min.x) / 20.0 * kScatterGridUnits, 1.0) - 1.0;
            hz = std::max((b.max.z - b.min.z) / 20.0 * kScatterGridUnits, 1.0) - 1.0;
        }
        const double cx = (origin.x - box.min.x) * kScatterGridUnits, cz = (origin.z - box.min.z) * kScatterGridUnits;
        x0 = cx - hx;
        x1 = cx + hx;
        z0 = cz - hz;
        z1 = cz + hz;
    } else {
        const SBoundingBox& b = o->WorldBounds();
        x0 = (b.min.x - box.min.x) * kScatterGridUnits;
        x1 = (b.max.x - box.min.x) * kScatterGridUnits;
        z0 = (b.min.z - box.min.z) * kScatterGridUnits;
        z1 = (b.max.z - box.min.z) * kScatterGridUnits;
    }
    // Rounds down rather than towards zero, so an object just outside the box does not slip into
    // cell 0: with a cell size of 2, -1 gives cell -1. The clamp keeps far-off objects within the
    // range of the integer.
    auto cell = [](double v, int32_t size) { return int32_t(std::floor(std::clamp(v, -1e9, 1e9) / size)); };
    // The higher row comes before the lower one, while the columns run from low to high. TryPlace_
    // passes them in the same order.
    MarkPlacementRect(grid_, cell(z1, grid_.cellSizeZ), cell(z0, grid_.cellSizeZ), freeCells_,
                      cell(x0, grid_.cellSizeX), cell(x1, grid_.cellSizeX));
}

// Measures the copy after TurnAndSize_ has turned it, so a slanted object claims the whole box
// around it.
SScatterSize CScatter::FootprintOf_(C3dObject* copy, double sx)
{
    const SBoundingBox& b = copy->WorldBounds();
    SScatterSize s;
    if (ScatterIsTree(copy)) {
        s.width = s.depth = ScatterTreeSpread(copy) * sx;
        s.height = (b.max.y - b.min.y) * kScatterGridUnits;
    } else if (ScatterIsTerrain(copy)) {
        s.width = std::max((b.max.x - b.min.x) / 20.0 * kScatterGridUnits, 1.0);
        s.depth = std::max((b.max.z - b.min.z) / 20.0 * kScatterGridUnits, 1.0);
        s.height = (b.max.y - b.min.y) * kScatterGridUnits;
    } else {
        s.width = (b.max.x - b.min.x) * kScatterGridUnits;
        s.height = (b.max.y - b.min.y) * kScatterGridUnits;
        s.depth = (b.max.z - b.min.z) * kScatterGridUnits;
    }
    // Without this floor a thin object would need zero cells in the search, and the last cell
    // stamped in TryPlace_ could come before the first.
    s.width = std::max(s.width, 1.0);
    s.height = std::max(s.height, 1.0);
    s.depth = std::max(s.depth, 1.0);
    return s;
}

// Walks the free places of a footprint of fw x fd cells on the grid, row after row, from the
// sliding column and row sums of its occupied cells; visit(column, row) answers true to stop.
template <class Visit>
void ScatterFreePlaces2D(const SPlacementGrid& grid, int32_t fw, int32_t fd, std::vector<int32_t>& columnSums,
                         Visit visit)
{
    // Needs 1 <= fw <= columns and 1 <= fd <= rows, as TryPlace_ ensures; a larger footprint would
    // read past the sums and the cells. The cost depends on the grid, hardly on the footprint,
    // since the sums slide instead of being added up anew.
    const int32_t cols = grid.columns, rows = grid.rows;
    // Resets the sums, so one vector can serve both walks of TryPlace_.
    columnSums.assign(size_t(cols), 0);
    for (int32_t r = 0; r < fd; ++r)
        for (int32_t c = 0; c < cols; ++c)
            columnSums[size_t(c)] += grid.cells[int64_t(r) * cols + c];
    for (int32_t r = 0;; ++r) {
        int32_t sum = 0;
        for (int32_t c = 0; c < fw; ++c)
            sum += columnSums[size_t(c)];
        for (int32_t c = 0;; ++c) {
            if (sum == 0 && visit(c, r))
                return;
            // The last place is the one whose right edge meets the grid's: 5 columns and a width
            // of 2 give columns 0 to 3.
            if (c + fw >= cols)
                break;
            // Adds the column that enters and drops the one that leaves. With sums 0, 1, 0, 0 and
            // a width of 2 the total runs 1, 1, 0, so column 2 is the first free place.
            sum += columnSums[size_t(c + fw)] - columnSums[size_t(c)];
        }
        if (r + fd >= rows)
            return;
        // Moves the band of rows down by one: the row below it enters, its top row leaves.
        for (int32_t c = 0; c < cols; ++c)
            columnSums[size_t(c)] += grid.cells[int64_t(r + fd) * cols + c] - grid.cells[int64_t(r) * cols + c];
    }
}

// Picks evenly among the places where the copy fits, stamps it there and places it. When nothing
// fits it returns false before touching the grid, the action or the obstacles, and the caller
// removes the copy.
bool CScatter::TryPlace_(C3dObject* source, C3dObject* copy, double sx, double sy, double sz)
{
    const SBoundingBox& box = run_.box;
    const SScatterSize size = FootprintOf_(copy, sx);
    // These kinds take no height from the search, so the grid alone decides for them.
    const bool flat = run_.land || ScatterIsTree(source) || ScatterIsTerrain(source);
    // The candidates are counted first and the chosen one found in a second walk, so that no
    // list of them (as many as the grid has cells) is kept.
    int64_t chosenX = 0, chosenY = 0, chosenZ = 0;
    if (flat) {
        const int32_t cols = grid_.columns, rows = grid_.rows;
        // Rounded up to whole cells: a width of 25 on cells of 10 needs 3.
        const int32_t fw = int32_t(std::ceil(size.width / grid_.cellSizeX)), fd = int32_t(std::ceil(size.depth / grid_.cellSizeZ));
        if (fw > cols || fd > rows)
            return false;
        std::vector<int32_t> columnSums;
        int64_t count = 0;
        ScatterFreePlaces2D(grid_, fw, fd, columnSums, [&](int32_t, int32_t) { return ++count, false; });
        if (count == 0)
            return false;
        // The random unit can be exactly 1, which would point one past the end: of 10 candidates
        // the highest pick is 9.
        const int64_t pick = std::min(count - 1, int64_t(RandomScatterUnit() * double(count)));
        int64_t seen = 0;
        int32_t pickColumn = 0, pickRow = 0;
        // The grid has not changed since the count, so this walk meets the same places in the same
        // order and is certain to reach the pick. With pick 2 it passes over two and stops at the
        // third.
        ScatterFreePlaces2D(grid_, fw, fd, columnSums, [&](int32_t c, int32_t r) {
            if (seen++ < pick)
                return false;
            pickColumn = c;
            pickRow = r;
            return true;
        });
        // Shifts the corner inside the chosen cell by less than the cell size; cells of size 1
        // give no shift.
        chosenX = int64_t(pickColumn) * grid_.cellSizeX + int64_t(RandomScatterUnit() * (grid_.cellSizeX - 1));
        chosenZ = int64_t(pickRow) * grid_.cellSizeZ + int64_t(RandomScatterUnit() * (grid_.cellSizeZ - 1));
    } else {
        // Corners of the copy's box over the boundary, in steps that keep the search bounded.
        const double ex = (box.max.x - box.min.x) * kScatterGridUnits, ey = (box.max.y - box.min.y) * kScatterGridUnits,
                     ez = (box.max.z - box.min.z) * kScatterGridUnits;
        // Counts the corner positions along each axis; a copy exactly as long as the box still has
        // one.
        const double nx = std::max(ex - size.width, 0.0) + 1, ny = std::max(ey - size.height, 0.0) + 1,
                     nz = std::max(ez - size.depth, 0.0) + 1;
        const double work = nx * ny * nz * double(std::max<size_t>(obstacles_.size(), 1));
        // The step applies to three axes, hence the cube root. 1000 positions per axis and 32
        // obstacles make 3.2e10 tests, 500 times the budget; the root 7.9 rounds up to 8, which
        // leaves 125 positions per axis and 62.5 million tests.
        const double step = std::max(1.0, std::ceil(std::cbrt(work / kScatterSearchBudget)));
        // Allows one grid unit of excess, in line with the single position that nx, ny and nz keep
        // for a copy that barely fits.
        if (size.width > ex + 1 || size.height > ey + 1 || size.depth > ez + 1)
            return false;
        std::vector<SBoundingBox> blocks;
        // The boxes are gathered once, since the walks below compare them at every corner.
        for (C3dObject* o : obstacles_) {
            SBoundingBox b = o->WorldBounds();
            if (ScatterIsTree(o)) {
                C3dVector origin;
                o->WorldOrigin(origin);
                const double s = ScatterTreeSpread(o);
                // A tree blocks as a flat square at the height of its origin, as wide as its
                // spread and not its box.
                b = SBoundingBox{C3dVector(origin.x - s, origin.y, origin.z - s), C3dVector(origin.x + s, origin.y, origin.z + s)};
            }
            blocks.push_back(b);
        }
        auto walk = [&](auto visit) {
            for (double gx = 0; gx < nx; gx += step)
                for (double gy = 0; gy < ny; gy += step)
                    for (double gz = 0; gz < nz; gz += step) {
                        const C3dVector lo(box.min.x + gx * kScatterSceneUnit, box.min.y + gy * kScatterSceneUnit,
                                           box.min.z + gz * kScatterSceneUnit);
                        const C3dVector hi(lo.x + size.width * kScatterSceneUnit, lo.y + size.height * kScatterSceneUnit,
                                           lo.z + size.depth * kScatterSceneUnit);
                        bool free = true;
                        // The comparisons are strict, so boxes that merely touch do not count as
                        // overlapping.
                        for (const SBoundingBox& b : blocks)
                            if (lo.x < b.max.x && hi.x > b.min.x && lo.y < b.max.y && hi.y > b.min.y && lo.z < b.max.z &&
                                hi.z > b.min.z) {
                                free = false;
                                break;
                            }
                        if (free && visit(gx, gy, gz))
                            return;
                    }
        };
        int64_t count = 0;
        walk([&](double, double, double) { return ++count, false; });
        if (count == 0)
            return false;
        const int64_t pick = std::min(count - 1, int64_t(RandomScatterUnit() * double(count)));
        int64_t seen = 0;
        walk([&](double gx, double gy, double gz) {
            if (seen++ < pick)
                return false;
            // The step is a whole number, so the positions are too and the casts lose nothing.
            chosenX = int64_t(gx);
            chosenY = int64_t(gy);
            chosenZ = int64_t(gz);
            return true;
        });
    }
    // The footprint is stamped where the copy goes.
    const int32_t c0 = int32_t(chosenX / grid_.cellSizeX), c1 = int32_t((chosenX + int64_t(size.width) - 1) / grid_.cellSizeX);
    const int32_t r0 = int32_t(chosenZ / grid_.cellSizeZ), r1 = int32_t((chosenZ + int64_t(size.depth) - 1) / grid_.cellSizeZ);
    // Copies placed by the three-dimensional search are stamped as well, because a flat source
    // later in the same pass consults only the grid.
    MarkPlacementRect(grid_, r1, r0, freeCells_, c0, c1);
    // The search yields the low corner, while the position is the centre: corner 100 and width 20
    // give 110 grid units, or about 10.74 scene units from the edge.
    const double x = (double(chosenX) + size.width / 2.0) * kScatterSceneUnit + box.min.x;
    const double z = (double(chosenZ) + size.depth / 2.0) * kScatterSceneUnit + box.min.z;
    double y;
    if (run_.land || ScatterIsTree(source))
        y = kScatterDropHeight;
    else if (ScatterIsTerrain(source))
        y = TerrainY_(source, copy, sy);
    else
        y = (double(chosenY) + size.height / 2.0) * kScatterSceneUnit + box.min.y;
    return Place_(copy, x, y, z, sx, sy, sz) == kNoErr;
}

// Stamps the existing objects, then makes passes over the sources until the quantity is reached or
// each source has failed three times. The quantity counts copies here, not passes.
int32_t CScatter::CollisionScatter_()
{
    const SBoundingBox& box = run_.box;
    // A box 10 units wide gives 102 units, the fraction being cut off; a box without extent still
    // gets one.
    const int32_t nx = std::max(int32_t((box.max.x - box.min.x) * kScatterGridUnits), 1);
    const int32_t nz = std::max(int32_t((box.max.z - box.min.z) * kScatterGridUnits), 1);
    if (!SizeReplicateGrid(grid_, nx, 1, nz))
        return kErrOutOfMemory;
    // Has to be set before the first stamp, which works on this count.
    freeCells_ = int32_t(grid_.cellCount);
    {
        CProgress stamping(uint32_t(obstacles_.size()), "Positioning objects...", 0);
        for (C3dObject* o : obstacles_) {
            if (Stopped_())
                return kNoErr;
            // Once a land scatter has no free cell left, further stamps cannot change the outcome.
            if (run_.land && freeCells_ <= 0)
                break;
            StampObstacle_(o);
            stamping.Advance(nullptr, 1);
        }
    }
    // The failures of a source add up over the run and a success does not clear them. The loop
    // watches the smallest count: with 3 and 1 it goes on, as one source may still fit.
    std::vector<int32_t> failures(sources_.size(), 0);
    int32_t fewest = 0;
    CProgress progress(uint32_t(std::max(run_.quantity, 0)), "Replicating objects...", 0);
    while (fewest < kScatterFailures && result_.placed < run_.quantity) {
        progress.Advance(nullptr, 1);
        if (Stopped_())
            return kNoErr;
        for (size_t i = 0; i < sources_.size() && result_.placed < run_.quantity; ++i) {
            const double u = RandomScatterUnit();
            // A coin toss: the cast gives 1 for u of 0.5 or more, so a source sits out about half
            // of the passes.
            if (int32_t(u + 0.5) != 1 || fewest >= kScatterFailures)
                continue;
            C3dObject* source = sources_[i];
            // With the land full, the failure is counted without making a copy. The result's own
            // count stays as it is, since nothing was taken back.
            if (run_.land && freeCells_ <= 0) {
                ++failures[i];
                continue;
            }
            bool skipped = false;
            C3dObject* copy = MakeCopy_(source, skipped);
            if (skipped)
                continue;
            if (!copy)
                return kErrOutOfMemory;
            double sx, sy, sz;
            TurnAndSize_(source, copy, sx, sy, sz);
            if (!TryPlace_(source, copy, sx, sy, sz)) {
                // The copy already exists in the document's database, so it has to be deleted when
                // no place is found.
                copy->HideHandles();
                document_.DeleteObject(nullptr, copy, true, 0);
                ++failures[i];
                ++result_.failures;
            }
        }
        fewest = kScatterFailures;
        for (int32_t f : failures)
            fewest = std::min(fewest, f);
    }
    return kNoErr;
}

// The top-level selection without cameras, planes and lights, the large ones first (while the
// box is still empty): by footprint, then by height. 9 when the collection cannot grow.
int32_t CollectScatterSelection(C3dDocument& document, std::vector<C3dObject*>& out)
{
    if (int32_t err = CollectTopSelection(&document))
        return err;
    C3dObjectTable& top = document.TopSelection();
    for (uint32_t i = 0; i < top.Used(); ++i)
        if (C3dObject* o = *top[i]; o && !ScatterLeftOut(o))
            out.push_back(o);
    // Pairs compare by area first and by height on a tie: 4 x 5 and 2 x 10 both cover 20, so the
    // taller comes first.
    auto footprint = [](C3dObject* o) {
        const SBoundingBox& b = o->WorldBounds();
        return std::pair((b.max.x - b.min.x) * (b.max.z - b.min.z), b.max.y - b.min.y);
    };
    std::stable_sort(out.begin(), out.end(), [&](C3dObject* a, C3dObject* b) { return footprint(a) > footprint(b); });
    return kNoErr;
}

int32_t CScatter::Run()
{
    if (int32_t err = CollectScatterSelection(document_, sources_))
        return err;
    // The sources are already collected, so the selection can be emptied; Place_ then selects the
    // copies instead.
    ClearSelection(document_.Selection());
    if (sources_.empty())
        return kNoErr;
    action_.reset(new (std::nothrow) CCreateAction(document_.Database()));
    if (!action_)
        return kErrOutOfMemory;
    // Comes before the first draw, so the same seed on the same scene starts the same sequence.
    std::srand(run_.seed);
    C3dObjectSpoolTable& table = document_.ObjectTable();
    {
        // The holder lives just for this walk over the table and is gone before the first copy is
        // made.
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < table.Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && !ScatterLeftOut(o)) {
                // Marks the bounds as out of date before the footprints are read from them.
                C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, o, true);
                obstacles_.push_back(o);
            }
    }
    const int32_t result = run_.collisions ? CollisionScatter_() : FreeScatter_();
    // Posted even after an error or a stop, so the copies already placed can be undone. An error
    // of the scatter takes precedence over one of the posting.
    const int32_t posted = document_.UndoManager().PostAction(action_.release());
    return result ? result : posted;
}

} // namespace

// The remainder limits the value to 15 bits whatever the range of rand: 65535 gives 32767 and so
// exactly 1. Code that turns the unit into an index has to clip it.
double RandomScatterUnit() { return double(std::rand() % 32768) / 32767.0; }

int32_t RandomReplicateSelection(C3dDocument& document, const SRandomScatterRun& run, SRandomScatterResult& result)
{
    // Clears what an earlier run left in the result, so its counts are valid even when this one
    // fails early.
    result = SRandomScatterResult();
    CScatter scatter(document, run, result);
    return scatter.Run();
}
