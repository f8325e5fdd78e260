#pragma once
// Spool grids: a spooled two-dimensional array of units in rows (rows may be padded), with
// a total area {0, 0, total rows, units per row}, an active area inside it and a logical
// origin. Logical coordinates are grid coordinates plus the origin (x to columns, y to rows).
// CSpoolGridT<T> types the units; CSgNavigator walks a grid under its own hold; the savers
// put a grid's origin and active area back when they go.

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SmScanner.h"
#include "fulcrum/core/Subscriber.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <cstring>

class CSgCreation : public CSuCreation {
public:
    // bytesPerRow 0 means unitsPerRow x bytesPerUnit.
    CSgCreation(CSpoolSys* system, uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows,
                uint32_t bytesPerRow = 0);

    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    uint32_t UnitsPerRow() const { return unitsPerRow_; }
    uint32_t TotalRows() const { return totalRows_; }
    uint32_t BytesPerRow() const { return bytesPerRow_; }
    void SetBytesPerUnit(uint32_t n) { bytesPerUnit_ = n, UpdateSize(); }
    void SetUnitsPerRow(uint32_t n) { unitsPerRow_ = n, UpdateSize(); }
    void SetTotalRows(uint32_t n) { totalRows_ = n, UpdateSize(); }
    void SetBytesPerRow(uint32_t n) { bytesPerRow_ = n, UpdateSize(); }

protected:
    void UpdateSize();

private:
    uint32_t bytesPerUnit_;
    uint32_t unitsPerRow_;
    uint32_t totalRows_;
    uint32_t bytesPerRow_;
};

template <class T>
class CSgCreationT : public CSgCreation {
public:
    CSgCreationT(CSpoolSys* system, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow = 0)
        : CSgCreation(system, sizeof(T), unitsPerRow, totalRows, bytesPerRow)
    {
    }
};

class CSpoolGrid : public CSubscriber {
public:
    explicit CSpoolGrid(const CSgCreation& creation);
    CSpoolGrid(const CSgCreation& creation, CSuParms& parms);
    CSpoolGrid(const CSpoolGrid&);
    CSpoolGrid& operator=(const CSpoolGrid&);
    ~CSpoolGrid() override;

    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    uint32_t UnitsPerRow() const { return unitsPerRow_; }
    uint32_t BytesPerRow() const { return bytesPerRow_; }
    uint32_t TotalRows() const { return totalRows_; }
    uint32_t TotalBytes() const { return totalRows_ * bytesPerRow_; }
    uint32_t TotalUnits() const { return totalRows_ * unitsPerRow_; }
    CiRect TotalArea() const { return CiRect(0, 0, int32_t(totalRows_), int32_t(unitsPerRow_)); }
    const CiRect& ActiveArea() const { return active_; }
    const C2iVector& LogicalOrigin() const { return origin_; }
    C2iVector LogicalActiveOrigin() const { return ActiveToLogical(active_.TopLeft()); }
    CiRect LogicalActiveArea() const { return ActiveToLogical(active_); }
    CiRect LogicalTotalArea() const { return ActiveToLogical(TotalArea()); }

    C2iVector ActiveToLogical(const C2iVector& p) const { return C2iVector(p.x + origin_.x, p.y + origin_.y); }
    CiRect ActiveToLogical(const CiRect& r) const { return CiRect(r).Offset(origin_.x, origin_.y); }
    C2iVector LogicalToActive(const C2iVector& p) const { return C2iVector(p.x - origin_.x, p.y - origin_.y); }
    CiRect LogicalToActive(const CiRect& r) const { return CiRect(r).Offset(-origin_.x, -origin_.y); }

    void SetLogicalOrigin(const C2iVector& origin) { origin_ = origin; }
    void ResetLogicalOrigin() { origin_ = C2iVector(0, 0); }
    // The active area becomes the part of r inside the grid: whether that is not empty.
    bool SetActiveArea(const CiRect& r);
    bool SetLogicalActiveArea(const CiRect& r) { return SetActiveArea(LogicalToActive(r)); }
    void ResetActiveArea() { active_ = TotalArea(); }

    // Resizes the block to the new geometry (bytesPerRow 0: made up from the units); on
    // success the geometry is kept and the active area is the whole grid.
    bool Resize(uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow, bool keep,
                bool sizeOnly);
    // A grid's size follows its geometry.
    bool Resize(uint32_t, bool, bool);
    bool Swap(CSpoolGrid& other);

    // The common part of the grids' logical active areas, given in each grid's own
    // coordinates; false when they do not overlap.
    static bool SetupAreas(CiRect& area1, CSpoolGrid* grid1, CiRect& area2, CSpoolGrid* grid2);
    static bool SetupAreas(CiRect& area1, CSpoolGrid* grid1, CiRect& area2, CSpoolGrid* grid2, CiRect& area3,
                           CSpoolGrid* grid3);
    bool SetupAreas(CiRect& area1, CiRect& area2, CSpoolGrid* grid2) { return SetupAreas(area1, this, area2, grid2); }
    bool SetupAreas(CiRect& area1, CiRect& area2, CSpoolGrid* grid2, CiRect& area3, CSpoolGrid* grid3)
    {
        return SetupAreas(area1, this, area2, grid2, area3, grid3);
    }

private:
    void SetGeometry_(uint32_t bytesPerUnit, uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow);

    uint32_t bytesPerUnit_ = 0;
    uint32_t unitsPerRow_ = 0;
    uint32_t bytesPerRow_ = 0;
    uint32_t totalRows_ = 0;
    C2iVector origin_;
    CiRect active_;
};

class CSgNavigator : public CSmNavigator {
public:
    // Over the rectangle (grid coordinates), or over the active area when it is null.
    CSgNavigator(CSpoolGrid* grid, const CiRect* area = nullptr, bool changed = false, bool write = false,
                 CHolder::ErrorProcT errorProc = nullptr);
    CSpoolGrid* SpoolGrid() const { return grid_; }

private:
    CSpoolGrid* grid_;
};

template <class T>
class CSpoolGridT;

template <class T>
class CSgNavigatorT : public CSgNavigator {
public:
    using CSgNavigator::CSgNavigator;

    T* At() const { return Typed(CNavigator::At()); }
    T* AtRel(int32_t dx, int32_t dy) const { return Typed(CNavigator::AtRel(dx, dy)); }
    T* AtRel_(int32_t dx, int32_t dy) const { return Typed(CNavigator::AtRel_(dx, dy)); }
    T* AtRel_f(int32_t dx, int32_t dy) const { return Typed(CNavigator::AtRel_f(dx, dy)); }
    T* AtAbs(int32_t x, int32_t y) const { return Typed(CNavigator::AtAbs(x, y)); }
    T* At(char* base, uint32_t bytesPerRow) const { return Typed(CNavigator::At(base, bytesPerRow)); }
    T* AtRel(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return Typed(CNavigator::AtRel(base, bytesPerRow, dx, dy));
    }
    T* AtRel_(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return Typed(CNavigator::AtRel_(base, bytesPerRow, dx, dy));
    }
    T* AtRel_f(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return Typed(CNavigator::AtRel_f(base, bytesPerRow, dx, dy));
    }
    T* AtAbs(char* base, uint32_t bytesPerRow, int32_t x, int32_t y) const
    {
        return Typed(CNavigator::AtAbs(base, bytesPerRow, x, y));
    }

    CSpoolGridT<T>* SpoolGridT() const;

private:
    static T* Typed(char* p) { return reinterpret_cast<T*>(p); }
};

template <class T>
class CSpoolGridT : public CSpoolGrid {
public:
    explicit CSpoolGridT(const CSgCreationT<T>& creation) : CSpoolGrid(creation) {}
    CSpoolGridT(const CSgCreationT<T>& creation, CSuParms& parms) : CSpoolGrid(creation, parms) {}

    T* Get() const { return reinterpret_cast<T*>(CSpoolMem::Get()); }
    // Unit i counted from the start of the block.
    T& operator[](uint32_t i) const { return Get()[i]; }

    using CSpoolGrid::Resize;
    bool Resize(uint32_t unitsPerRow, uint32_t totalRows, uint32_t bytesPerRow, bool keep, bool sizeOnly)
    {
        return CSpoolGrid::Resize(uint32_t(sizeof(T)), unitsPerRow, totalRows, bytesPerRow, keep, sizeOnly);
    }

    // Sets every unit of the active area; false when the grid cannot be held.
    bool SetVs(T value) { return SetVs(&value); }
    bool SetVs(const T* value)
    {
        const CiRect area = ActiveArea();
        if (area.Empty())
            return true;
        CSgNavigatorT<T> nav(this, &area, true);
        if (!nav.IsValid())
            return false;
        const T v = *value;
        for (int32_t y = 0; y < nav.TotalY(); ++y) {
            T* row = nav.AtAbs(0, y);
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                row[x] = v;
        }
        return true;
    }

    // Copies the units of the common logical active area from source.
    bool CopyVs(CSpoolGridT* source) { return Transfer(source, false); }
    // Exchanges the units of the common logical active area with other.
    bool SwapVs(CSpoolGridT* other) { return Transfer(other, true); }

private:
    bool Transfer(CSpoolGridT* other, bool exchange)
    {
        if (!other)
            return false;
        CiRect mine, theirs;
        if (!SetupAreas(mine, this, theirs, other))
            return true;
        if (other == this) {
            if (mine == theirs)
                return true;
        }
        if (!exchange && WholeAndAligned(other)) {
            uint32_t count = 0;
            return CSpoolMem::Copy(static_cast<CSpoolMem&>(*other), &count);
        }
        CSgNavigatorT<T> src(other, &theirs, exchange);
        CSgNavigatorT<T> dst(this, &mine, true);
        if (!src.IsValid() || !dst.IsValid())
            return false;
        const size_t rowBytes = size_t(dst.TotalX()) * sizeof(T);
        for (int32_t y = 0; y < dst.TotalY(); ++y) {
            T* to = dst.AtAbs(0, y);
            T* from = src.AtAbs(0, y);
            if (!exchange) {
                std::memmove(to, from, rowBytes);
                continue;
            }
            for (int32_t x = 0; x < dst.TotalX(); ++x)
                std::swap(to[x], from[x]);
        }
        return true;
    }

    bool WholeAndAligned(CSpoolGridT* other) const
    {
        return ActiveArea() == TotalArea() && other->ActiveArea() == other->TotalArea() &&
               LogicalActiveArea() == other->LogicalActiveArea() && BytesPerRow() == other->BytesPerRow();
    }
};

template <class T>
CSpoolGridT<T>* CSgNavigatorT<T>::SpoolGridT() const
{
    return static_cast<CSpoolGridT<T>*>(SpoolGrid());
}

// Sets a grid's origin (and, when asked, makes the whole grid active) until it goes.
class CSgStSaver : public CBaseObject {
public:
    CSgStSaver(CSpoolGrid* grid, const C2iVector& origin, bool wholeArea);
    ~CSgStSaver() override;
    CSgStSaver(const CSgStSaver&) = delete;
    CSgStSaver& operator=(const CSgStSaver&) = delete;

    const C2iVector& LogicalOrigin() const { return origin_; }
    const CiRect& ActiveArea() const { return active_; }
    CSpoolGrid* SpoolGrid() const { return grid_; }

private:
    CSpoolGrid* grid_;
    C2iVector origin_;
    CiRect active_;
};

// Sets a grid's logical active area (unless the rectangle is empty) until it goes.
class CSgAcSaver : public CBaseObject {
public:
    CSgAcSaver(CSpoolGrid* grid, const CiRect& logicalArea);
    ~CSgAcSaver() override;
    CSgAcSaver(const CSgAcSaver&) = delete;
    CSgAcSaver& operator=(const CSgAcSaver&) = delete;

    const CiRect& ActiveArea() const { return active_; }
    CSpoolGrid* SpoolGrid() const { return grid_; }

private:
    CSpoolGrid* grid_;
    CiRect active_;
};
