/*
 * Keeps a grid's geometry, byte size and areas in step. A creation turns its geometry into the
 * byte size that the subscriber base gets, the grid takes the geometry over through SetGeometry_,
 * and a resize changes the block first and the geometry only when that worked. Grids are lined up
 * by intersecting their active areas in logical coordinates. The savers put back in their
 * destructors what they noted on construction.
 */
#include "fulcrum/core/SpoolGrid.h"

#include "fulcrum/core/ErrorReport.h"

namespace {

// The bytes of a geometry; 0xFFFFFFFF (which no pool gives) when it does not fit 32 bits.
uint32_t GridBytes(uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow)
{
    // The product is taken in 64 bits: a row of 0x10000 units of 0x10000 bytes would wrap to 0 in
    // 32 bits, but here gives 0x100000000 and so ends as the marker.
    const uint64_t row = bytesPerRow ? bytesPerRow : uint64_t(unitsPerRow) * bytesPerUnit;
    const uint64_t bytes = row * totalRows;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

} // namespace

CSgCreation::CSgCreation(CSpoolSys* system, uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows,
                         uint32_t bytesPerRow)
    : CSuCreation(system, 0), bytesPerUnit_(bytesPerUnit), unitsPerRow_(unitsPerRow), totalRows_(totalRows),
      bytesPerRow_(bytesPerRow)
{
    // The base was constructed with size 0, before the geometry members had values; the real size
    // goes in here.
    UpdateSize();
}

void CSgCreation::UpdateSize()
{
    SetSize(GridBytes(bytesPerUnit_, unitsPerRow_, totalRows_, bytesPerRow_));
}

CSpoolGrid::CSpoolGrid(const CSgCreation& creation) : CSubscriber(creation)
{
    SetGeometry_(creation.BytesPerUnit(), creation.UnitsPerRow(), creation.TotalRows(), creation.BytesPerRow());
}

CSpoolGrid::CSpoolGrid(const CSgCreation& creation, CSuParms& parms) : CSubscriber(creation, parms)
{
    SetGeometry_(creation.BytesPerUnit(), creation.UnitsPerRow(), creation.TotalRows(), creation.BytesPerRow());
}

CSpoolGrid::CSpoolGrid(const CSpoolGrid&) : CSubscriber(CSuCreation(nullptr, 0))
{
    Fatality_(__FILE__, __LINE__, "Copy of a spool grid.");
}

CSpoolGrid& CSpoolGrid::operator=(const CSpoolGrid&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a spool grid.");
}

CSpoolGrid::~CSpoolGrid() = default;

void CSpoolGrid::SetGeometry_(uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow)
{
    bytesPerUnit_ = bytesPerUnit;
    unitsPerRow_ = unitsPerRow;
    totalRows_ = totalRows;
    // The row length is stored resolved: 10 units of 4 bytes with a length of 0 become 40.
    bytesPerRow_ = bytesPerRow ? bytesPerRow : unitsPerRow * bytesPerUnit;
    // TotalArea reads the counts set above, so this comes after them. The logical origin stays as
    // it was.
    active_ = TotalArea();
}

bool CSpoolGrid::SetActiveArea(const CiRect& r)
{
    // The former active area is overwritten even when the answer is false.
    active_ = CiRect::Intersection(r, TotalArea());
    return active_.NotEmpty();
}

bool CSpoolGrid::Resize(uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow,
                        bool keep, bool sizeOnly)
{
    const uint32_t bytes = GridBytes(bytesPerUnit, unitsPerRow, totalRows, bytesPerRow);
    // CiRect takes signed 32-bit coordinates, so counts above 0x7FFFFFFF could not be expressed by
    // TotalArea.
    if (bytes == 0xFFFFFFFFu || unitsPerRow > 0x7FFFFFFFu || totalRows > 0x7FFFFFFFu) {
        setError(kErrInvalidSize);
        return false;
    }
    // Qualified, because the grid's own byte resize is fatal.
    if (!CSpoolMem::Resize(bytes, keep, sizeOnly))
        return false;
    SetGeometry_(bytesPerUnit, unitsPerRow, totalRows, bytesPerRow);
    return true;
}

bool CSpoolGrid::Resize(uint32_t, bool, bool)
{
    Fatality_(__FILE__, __LINE__, "Byte resize of a spool grid.");
}

bool CSpoolGrid::Swap(CSpoolGrid& other)
{
    // The blocks change places first, so a refusal leaves both geometries matching their own
    // blocks.
    if (!CSubscriber::Swap(other))
        return false;
    std::swap(bytesPerUnit_, other.bytesPerUnit_);
    std::swap(unitsPerRow_, other.unitsPerRow_);
    std::swap(bytesPerRow_, other.bytesPerRow_);
    std::swap(totalRows_, other.totalRows_);
    std::swap(origin_, other.origin_);
    std::swap(active_, other.active_);
    return true;
}

bool CSpoolGrid::SetupAreas(CiRect& area1, CSpoolGrid* grid1, CiRect& area2, CSpoolGrid* grid2)
{
    if (!grid1 || !grid2)
        return false;
    // Two grids with columns 0 to 10 active and origins at x 0 and x 4 share logical columns 4 to
    // 10: that is 4 to 10 in the first and 0 to 6 in the second.
    const CiRect common = CiRect::Intersection(grid1->LogicalActiveArea(), grid2->LogicalActiveArea());
    if (common.Empty())
        return false;
    area1 = grid1->LogicalToActive(common);
    area2 = grid2->LogicalToActive(common);
    return true;
}

bool CSpoolGrid::SetupAreas(CiRect& area1, CSpoolGrid* grid1, CiRect& area2, CSpoolGrid* grid2, CiRect& area3,
                            CSpoolGrid* grid3)
{
    if (!grid1 || !grid2 || !grid3)
        return false;
    const CiRect common = CiRect::Intersection(grid1->LogicalActiveArea(), grid2->LogicalActiveArea(),
                                               grid3->LogicalActiveArea());
    if (common.Empty())
        return false;
    area1 = grid1->LogicalToActive(common);
    area2 = grid2->LogicalToActive(common);
    area3 = grid3->LogicalToActive(common);
    return true;
}

// A null grid gives a null block and a zero geometry, so nothing is dereferenced while the
// arguments are made up.
CSgNavigator::CSgNavigator(CSpoolGrid* grid, const CiRect* area, bool changed, bool write,
                           CHolder::ErrorProcT errorProc)
    : CSmNavigator(grid, grid ? grid->BytesPerUnit() : 0, grid ? grid->UnitsPerRow() : 0,
                   area ? area : (grid ? &grid->ActiveArea() : nullptr), grid ? grid->BytesPerRow() : 0, changed,
                   write, errorProc),
      grid_(grid)
{
}

CSgStSaver::CSgStSaver(CSpoolGrid* grid, const C2iVector& origin, bool wholeArea) : grid_(grid)
{
    if (!grid_)
        return;
    origin_ = grid_->LogicalOrigin();
    active_ = grid_->ActiveArea();
    grid_->SetLogicalOrigin(origin);
    if (wholeArea)
        grid_->ResetActiveArea();
}

CSgStSaver::~CSgStSaver()
{
    if (!grid_)
        return;
    grid_->SetLogicalOrigin(origin_);
    // The saved area passes through the clipping again, so it still lies inside a grid that was
    // resized in the meantime.
    grid_->SetActiveArea(active_);
}

CSgAcSaver::CSgAcSaver(CSpoolGrid* grid, const CiRect& logicalArea) : grid_(grid)
{
    if (!grid_)
        return;
    // Noted even when the rectangle is empty, since the destructor puts it back in both cases.
    active_ = grid_->ActiveArea();
    if (logicalArea.NotEmpty())
        grid_->SetLogicalActiveArea(logicalArea);
}

CSgAcSaver::~CSgAcSaver()
{
    if (grid_)
        grid_->SetActiveArea(active_);
}
