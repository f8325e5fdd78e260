// Face normals, smoothed corner normals and the uniform grid of faces of a triangle mesh, and
// the surface query that reads the grid.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshBuildParts.h"
#include "quarn/scene/PrimitiveRays.h"

namespace {

double MeshAxis(const C3dVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool FaceCornersInTable(const SMeshFace& f, size_t vertexCount)
{
    bool inTable = true;
#pragma GCC unroll 3
    for (int32_t i : f.vertex)
        inTable &= i >= 0 && size_t(i) < vertexCount;
    return inTable;
}

// Separating-axis test of a triangle against the box [-h, h]^3 centred at the origin.
bool TriangleOverlapsCentredBox(const C3dVector tri[3], const double h[3])
{
    const C3dVector e[3] = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
    // The nine cross products of the box axes with the edges.
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k) {
            const C3dVector& edge = e[k];
            // axis = unit(a) x edge
            C3dVector axis;
            if (a == 0)
                axis = C3dVector(0, -edge.z, edge.y);
            else if (a == 1)
                axis = C3dVector(edge.z, 0, -edge.x);
            else
                axis = C3dVector(-edge.y, edge.x, 0);
            const double p0 = C3dVector::Dot(axis, tri[0]);
            const double p1 = C3dVector::Dot(axis, tri[1]);
            const double p2 = C3dVector::Dot(axis, tri[2]);
            const double r = h[0] * std::fabs(axis.x) + h[1] * std::fabs(axis.y) + h[2] * std::fabs(axis.z);
            if (MeshLeast3(p0, p1, p2) > r || MeshMost3(p0, p1, p2) < -r)
                return false;
        }
    // The box's own axes.
    for (int a = 0; a < 3; ++a) {
        const double p0 = MeshAxis(tri[0], a), p1 = MeshAxis(tri[1], a), p2 = MeshAxis(tri[2], a);
        if (MeshLeast3(p0, p1, p2) > h[a] || MeshMost3(p0, p1, p2) < -h[a])
            return false;
    }
    // The triangle's plane.
    const C3dVector n(e[0].y * e[1].z - e[0].z * e[1].y, e[0].z * e[1].x - e[0].x * e[1].z,
                      e[0].x * e[1].y - e[0].y * e[1].x);
    const double d = C3dVector::Dot(n, tri[0]);
    const double r = h[0] * std::fabs(n.x) + h[1] * std::fabs(n.y) + h[2] * std::fabs(n.z);
    return std::fabs(d) <= r;
}

// A face listed in a grid cell, as the threads of the grid build find them.
struct SMeshCellFace {
    uint32_t cell;
    uint32_t face;
};

} // namespace

C3dVector C3dTriangleMesh::FaceNormalOf(const C3dVector& a, const C3dVector& b, const C3dVector& c)
{
    const C3dVector p = c - a;
    const C3dVector q = b - a;
    C3dVector n(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
    if (n.SquaredMag() == 0.0)
        return C3dVector(0, 0, 0);
    n.Normalize();
    return n;
}

int32_t C3dTriangleMesh::RecomputeFlatNormals(bool progress)
{
    RefreshLocators();
    const uint32_t count = FaceCount();
    const auto normalsOf = [this](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            SMeshFace& f = faces[i];
            f.faceNormal = FaceCornersInTable(f, vertices.size())
                               ? FaceNormalOf(vertices[f.vertex[0]], vertices[f.vertex[1]], vertices[f.vertex[2]])
                               : C3dVector(0, 0, 0);
        }
    };
    if (!progress) {
        RunMeshBuildParts(count, MeshBuildParts(count, 50000),
                          [&](uint32_t, size_t begin, size_t end) { normalsOf(begin, end); });
        return 0;
    }
    ProgressBegin(count, 1);
    for (uint32_t i = 0; i < count; ++i) {
        ProgressStep(i, count);
        normalsOf(i, i + 1);
    }
    return 0;
}

int32_t C3dTriangleMesh::SmoothNormals(const std::vector<C3dObject*>* neighbours, bool progress)
{
    RefreshLocators();
    const uint32_t count = FaceCount();
    if (progress)
        ProgressBegin(count, 2);
    normals.clear();
    RefreshLocators();
    const double cosLimit = std::cos(smoothingAngle * 0.01745329251994);

    // The faces to examine around a point of mesh m: its grid cell's, or all of them.
    auto candidates = [](C3dTriangleMesh& m, const C3dVector& p, const uint32_t*& list, uint32_t& n, bool& all) {
        all = true;
        m.EnsureGrid_();
        if (!m.faceTableBuilt || m.gridCells.empty())
            return;
        const SMeshGridCell* cell = m.GridCell(m.CellOf_(p.x, 0), m.CellOf_(p.y, 1), m.CellOf_(p.z, 2));
        if (!cell)
            return;
        all = false;
        list = m.gridFaceIndices.data() + cell->start;
        n = cell->count;
    };

    for (uint32_t i = 0; i < count; ++i) {
        if (progress)
            ProgressStep(i, count);
        SMeshFace& face = faces[i];
        if (!FaceCornersInTable(face, vertices.size()))
            continue;
        const C3dVector n = face.faceNormal;
        for (int corner = 0; corner < 3; ++corner) {
            const int32_t v = face.vertex[corner];
            const C3dVector p = vertices[v];
            C3dVector sum = n;

            const uint32_t* list = nullptr;
            uint32_t listCount = 0;
            bool all = true;
            candidates(*this, p, list, listCount, all);
            const uint32_t examined = all ? count : listCount;
            for (uint32_t k = 0; k < examined; ++k) {
                const uint32_t j = all ? k : list[k];
                if (j == i || j >= count)
                    continue;
                const SMeshFace& other = faces[j];
                if (other.vertex[0] != v && other.vertex[1] != v && other.vertex[2] != v)
                    continue;
                if (C3dVector::Dot(other.faceNormal, n) >= cosLimit)
                    sum = sum + other.faceNormal;
            }

            if (neighbours) {
                const C3dVector world = TransformPoint34(p, GetWorldMatrix());
                for (C3dObject* object : *neighbours) {
                    auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
                    if (!mesh || mesh == this)
                        continue;
                    const C3dVector q = TransformPoint34(world, mesh->GetInverseWorldMatrix());
                    const SBoundingBox& b = mesh->bounds;
                    if (q.x < b.min.x || q.y < b.min.y || q.z < b.min.z || q.x > b.max.x || q.y > b.max.y ||
                        q.z > b.max.z)
                        continue;
                    candidates(*mesh, q, list, listCount, all);
                    const uint32_t otherCount = mesh->FaceCount();
                    const uint32_t otherExamined = all ? otherCount : listCount;
                    for (uint32_t k = 0; k < otherExamined; ++k) {
                        const uint32_t j = all ? k : list[k];
                        if (j >= otherCount)
                            continue;
                        const SMeshFace& other = mesh->faces[j];
                        if (!FaceCornersInTable(other, mesh->vertices.size()))
                            continue;
                        bool shares = false;
                        for (int32_t ov : other.vertex) {
                            const C3dVector& w = mesh->vertices[ov];
                            shares = shares || (std::fabs(w.x - q.x) < kMatchTolerance &&
                                                std::fabs(w.y - q.y) < kMatchTolerance &&
                                                std::fabs(w.z - q.z) < kMatchTolerance);
                        }
                        if (shares && C3dVector::Dot(other.faceNormal, n) >= cosLimit)
                            sum = sum + other.faceNormal;
                    }
                }
            }

            if (sum.SquaredMag() != 0.0)
                sum.Normalize();
            int32_t index = FindNormal(sum);
            if (index < 0) {
                if (!InsertNormal(NormalCount(), sum))
                    return kErrOutOfMemory;
                index = int32_t(NormalCount() - 1);
            }
            face.normal[corner] = index;
        }
    }
    return 0;
}

int32_t C3dTriangleMesh::SetSmoothingAll(bool on)
{
    RefreshLocators();
    smoothed = on ? 1 : 0;
    for (SMeshFace& f : faces) {
        for (uint8_t& corner : f.cornerFlags)
            corner = on ? uint8_t(corner & ~SMeshFace::kCornerNoNormal) : uint8_t(corner | SMeshFace::kCornerNoNormal);
        f.flags = on ? uint8_t(f.flags | SMeshFace::kSmooth) : uint8_t(f.flags & ~SMeshFace::kSmooth);
    }
    return 0;
}

int32_t C3dTriangleMesh::ClearNormals()
{
    // Held look-ups of normals answer into them before they go (the call's refresh of the
    // locators ends any other loan).
    EndLoanOf_(kLentNormals);
    smoothed = 0;
    normals.clear();
    ClearCornerData_(SMeshFace::kCornerNoNormal, SMeshFace::kSmooth);
    return 0;
}

int32_t C3dTriangleMesh::ClearUVs()
{
    uvs.clear();
    ClearCornerData_(SMeshFace::kCornerNoUV, SMeshFace::kHasUVs);
    return 0;
}

void C3dTriangleMesh::ClearCornerData_(uint8_t cornerBit, uint8_t faceBit)
{
    RefreshLocators();
    for (SMeshFace& f : faces) {
        for (uint8_t& corner : f.cornerFlags)
            corner |= cornerBit;
        f.flags &= uint8_t(~faceBit);
    }
}

int32_t C3dTriangleMesh::RebuildFaceTable()
{
    previewDirty = 1;
    if (faceTableBuilt || faces.empty())
        return 0;
    RefreshLocators();
    try {
        // Fresh mailboxes: a large table comes zero-filled, and its pages are first touched by
        // the thread that uses them.
        CMeshTable<uint32_t>().swap(faceMailboxes_);
        faceMailboxes_.resize(faces.size() * (1 + size_t(kRenderThreadSlots)));
    } catch (const std::bad_alloc&) {
        faceMailboxes_.clear();
        tableFaces_ = 0;
        faceTableBuilt = 1;
        return kErrOutOfMemory;
    }
    tableFaces_ = faces.size();
    if (!SMeshTableAllocator<uint32_t>::ComesZeroFilled(faceMailboxes_.size()))
        std::memset(faceMailboxes_.data(), 0, faceMailboxes_.size() * sizeof(uint32_t));
    // The grid waits for its first reader (EnsureGrid_): the nearest-hit test reads the tree
    // only, and a large mesh's grid and its build's lists take a tenth of the mesh's memory.
    FreeGrid();
    const int32_t code = BuildBoxTree();
    faceTableBuilt = 1;
    gridPending_.store(true, std::memory_order_release);
    return code;
}

void C3dTriangleMesh::EnsureGrid_() const
{
    if (!gridPending_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(gridMutex_);
    if (!gridPending_.load(std::memory_order_relaxed))
        return;
    // The grid is a cache of the faces: building it changes nothing a reader of the mesh sees
    // but the grid, and meshes are never made const. A failed build leaves an empty grid, which
    // the readers take as no grid, as a failed build at the face table's build did.
    const_cast<C3dTriangleMesh*>(this)->BuildGrid_(0, 0, 0);
    gridPending_.store(false, std::memory_order_release);
}

int32_t C3dTriangleMesh::GridResolutionFor(uint32_t faceCount)
{
    if (faceCount <= 9)
        return 1;
    if (faceCount <= 99)
        return 5;
    if (faceCount <= 499)
        return 10;
    if (faceCount <= 999)
        return 15;
    if (faceCount <= 4999)
        return 20;
    if (faceCount < 10000)
        return 25;
    return 30;
}

void C3dTriangleMesh::FreeGrid()
{
    ClearGrid_();
    gridPending_.store(false, std::memory_order_release);
}

void C3dTriangleMesh::ClearGrid_()
{
    std::vector<SMeshGridCell>().swap(gridCells);
    CMeshTable<uint32_t>().swap(gridFaceIndices);
    gridDims[0] = gridDims[1] = gridDims[2] = 0;
}

int32_t C3dTriangleMesh::CellOf_(double p, int32_t axis) const
{
    const double lo = MeshAxis(bounds.min, axis), hi = MeshAxis(bounds.max, axis);
    const int32_t n = gridDims[axis];
    const double t = (p - lo) / (hi - lo) * n;
    if (!(t > 0.0))  // below the box, or not a number
        return 0;
    if (t >= double(n))
        return n - 1;
    return int32_t(t);
}

const SMeshGridCell* C3dTriangleMesh::GridCell(int32_t x, int32_t y, int32_t z) const
{
    EnsureGrid_();
    if (gridCells.empty() || x < 0 || y < 0 || z < 0 || x >= gridDims[0] || y >= gridDims[1] || z >= gridDims[2])
        return nullptr;
    return &gridCells[size_t(x) + size_t(gridDims[0]) * (size_t(y) + size_t(gridDims[1]) * size_t(z))];
}

int32_t C3dTriangleMesh::BuildGrid(int32_t nx, int32_t ny, int32_t nz)
{
    const int32_t code = BuildGrid_(nx, ny, nz);
    gridPending_.store(false, std::memory_order_release);
    return code;
}

int32_t C3dTriangleMesh::BuildGrid_(int32_t nx, int32_t ny, int32_t nz)
{
    ClearGrid_();
    if (nx > 0 || ny > 0 || nz > 0) {
        gridDims[0] = std::max(nx, 1);
        gridDims[1] = std::max(ny, 1);
        gridDims[2] = std::max(nz, 1);
    } else {
        gridDims[0] = gridDims[1] = gridDims[2] = GridResolutionFor(FaceCount());
    }
    const size_t cellCount = size_t(gridDims[0]) * size_t(gridDims[1]) * size_t(gridDims[2]);
    try {
        gridCells.assign(cellCount, SMeshGridCell());
    } catch (const std::bad_alloc&) {
        ClearGrid_();
        return kErrOutOfMemory;
    }
    const SBoundingBox& box = LocalBounds();
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    for (int axis = 0; axis < 3; ++axis)
        cellSize[axis] = (MeshAxis(box.max, axis) - lo[axis]) / gridDims[axis];

    // Each thread counts the cells of a run of faces; the runs are then laid out one after the
    // other in every cell, and each thread writes its faces in face order, so each cell lists its
    // faces in ascending order. Most faces lie within one cell, found again from their box when
    // written; the cells of the others, which need the overlap test, are listed on the first
    // pass (a list of every face's cells took more memory than the grid itself).
    const uint32_t parts = MeshBuildParts(FaceCount(), 20000);
    std::atomic<bool> failed{false};
    std::vector<CMeshTable<SMeshCellFace>> found;  // per part: the cells of faces over several cells
    std::vector<uint32_t> next;  // per part and cell: where the part's next entry of the cell goes
    try {
        found.resize(parts);
        next.assign(size_t(parts) * cellCount, 0u);
    } catch (const std::bad_alloc&) {
        ClearGrid_();
        return kErrOutOfMemory;
    }
    // The cells a face's box covers, and whether its box lies within one cell (a face there
    // overlaps the cell: the test below widens the cell besides); false for a face off the table.
    const auto boxCells = [&](size_t i, int32_t first[3], int32_t last[3], bool& oneCell) {
        const SMeshFace& f = faces[i];
        if (!FaceCornersInTable(f, vertices.size()))
            return false;
        oneCell = true;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = MeshAxis(vertices[f.vertex[0]], axis), b = MeshAxis(vertices[f.vertex[1]], axis),
                         c = MeshAxis(vertices[f.vertex[2]], axis);
            const double low = MeshLeast3(a, b, c), high = MeshMost3(a, b, c);
            first[axis] = CellOf_(low, axis);
            last[axis] = CellOf_(high, axis);
            oneCell = oneCell && first[axis] == last[axis] && low >= lo[axis] + first[axis] * cellSize[axis] &&
                      high <= lo[axis] + (first[axis] + 1) * cellSize[axis];
        }
        return true;
    };
    const auto cellAt = [&](int32_t x, int32_t y, int32_t z) {
        return uint32_t(size_t(x) + size_t(gridDims[0]) * (size_t(y) + size_t(gridDims[1]) * size_t(z)));
    };
    // Visits the faces of [begin, end) in order: one(face, cell) for a face within one cell,
    // several(face, first, last) for the others.
    const auto eachFace = [&](size_t begin, size_t end, auto&& one, auto&& several) {
        for (size_t i = begin; i < end; ++i) {
            int32_t first[3], last[3];
            bool oneCell;
            if (!boxCells(i, first, last, oneCell))
                continue;
            if (oneCell)
                one(i, cellAt(first[0], first[1], first[2]));
            else
                several(i, first, last);
        }
    };
    RunMeshBuildParts(FaceCount(), parts, [&](uint32_t part, size_t begin, size_t end) {
        // Listed into a table of the thread's own and moved into found at the end: the parts'
        // tables' headers share cache lines.
        CMeshTable<SMeshCellFace> list;
        uint32_t* counts = next.data() + size_t(part) * cellCount;
        // The cells whose boxes a face over several cells overlaps, by the overlap test.
        const auto overlapped = [&](size_t i, const int32_t first[3], const int32_t last[3]) {
            const SMeshFace& f = faces[i];
            const C3dVector corner[3] = {vertices[f.vertex[0]], vertices[f.vertex[1]], vertices[f.vertex[2]]};
            for (int32_t z = first[2]; z <= last[2]; ++z)
                for (int32_t y = first[1]; y <= last[1]; ++y)
                    for (int32_t x = first[0]; x <= last[0]; ++x) {
                        const int32_t cellIndex[3] = {x, y, z};
                        double centre[3], scale[3];
                        for (int axis = 0; axis < 3; ++axis) {
                            const double extent = cellSize[axis];
                            const double grow = extent < 0.0000000001 ? 0.0000001 : extent * 0.001;
                            const double cellLo = lo[axis] + cellIndex[axis] * extent - grow;
                            const double cellHi = lo[axis] + (cellIndex[axis] + 1) * extent + grow;
                            centre[axis] = 0.5 * (cellLo + cellHi);
                            scale[axis] = 1.0 / (cellHi - cellLo);
                        }
                        C3dVector unit[3];
                        for (int k = 0; k < 3; ++k)
                            unit[k] = C3dVector((corner[k].x - centre[0]) * scale[0],
                                                (corner[k].y - centre[1]) * scale[1],
                                                (corner[k].z - centre[2]) * scale[2]);
                        const double half[3] = {0.5, 0.5, 0.5};
                        if (!TriangleOverlapsCentredBox(unit, half))
                            continue;
                        const uint32_t cell = cellAt(x, y, z);
                        list.push_back(SMeshCellFace{cell, uint32_t(i)});
                        ++counts[cell];
                    }
        };
        try {
            eachFace(begin, end, [&](size_t, uint32_t cell) { ++counts[cell]; }, overlapped);
            found[part] = std::move(list);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    // The cells' runs of the list, and where each part's entries of a cell start.
    uint64_t total = 0;
    for (size_t c = 0; c < cellCount; ++c) {
        gridCells[c].start = uint32_t(total);
        for (uint32_t part = 0; part < parts; ++part) {
            uint32_t& slot = next[size_t(part) * cellCount + c];
            const uint32_t n = slot;
            slot = uint32_t(total);
            total += n;
        }
        gridCells[c].count = uint32_t(total - gridCells[c].start);
    }
    try {
        if (failed || total > 0xFFFFFFFFu)
            throw std::bad_alloc();
        gridFaceIndices.resize(size_t(total));
    } catch (const std::bad_alloc&) {
        ClearGrid_();
        return kErrOutOfMemory;
    }
    RunMeshBuildParts(FaceCount(), parts, [&](uint32_t part, size_t begin, size_t end) {
        uint32_t* slots = next.data() + size_t(part) * cellCount;
        const SMeshCellFace* listed = found[part].data();
        const SMeshCellFace* listEnd = listed + found[part].size();
        eachFace(begin, end, [&](size_t i, uint32_t cell) { gridFaceIndices[slots[cell]++] = uint32_t(i); },
                 [&](size_t i, const int32_t*, const int32_t*) {
                     for (; listed != listEnd && listed->face == i; ++listed)
                         gridFaceIndices[slots[listed->cell]++] = uint32_t(i);
                 });
        CMeshTable<SMeshCellFace>().swap(found[part]);
    });
    return 0;
}

void C3dTriangleMesh::NormalAt(C3dVector& normal, const C3dVector& point, int32_t)
{
    C3dVector p = point;
    NormalAtPoint(normal, p);
}

void C3dTriangleMesh::NormalAtPoint(C3dVector& normal, C3dVector& point)
{
    normal = C3dVector(0, 1, 0);
    EnsureGrid_();
    if (!faceTableBuilt || gridCells.empty())
        return;
    const int32_t cx = CellOf_(point.x, 0);
    const int32_t cz = CellOf_(point.z, 2);
    for (int32_t cy = gridDims[1] - 1; cy >= 0; --cy) {
        const SMeshGridCell* cell = GridCell(cx, cy, cz);
        for (uint32_t k = 0; k < cell->count; ++k) {
            const uint32_t fi = gridFaceIndices[cell->start + k];
            if (fi >= faces.size() || !FaceCornersInTable(faces[fi], vertices.size()))
                continue;
            const SMeshFace& f = faces[fi];
            const C3dVector& a = vertices[f.vertex[0]];
            const C3dVector& b = vertices[f.vertex[1]];
            const C3dVector& c = vertices[f.vertex[2]];
            if ((a.x > point.x && b.x > point.x && c.x > point.x) || (a.x < point.x && b.x < point.x && c.x < point.x))
                continue;
            if ((a.z > point.z && b.z > point.z && c.z > point.z) || (a.z < point.z && b.z < point.z && c.z < point.z))
                continue;
            const float px = float(point.x), pz = float(point.z);
            const float ax = float(a.x), az = float(a.z), bx = float(b.x), bz = float(b.z), cxf = float(c.x),
                        czf = float(c.z);
            const float e1 = (ax - bx) * (pz - az) + (bz - az) * (px - ax);
            const float e2 = (bx - cxf) * (pz - bz) + (czf - bz) * (px - bx);
            const float e3 = (cxf - ax) * (pz - czf) + (az - czf) * (px - cxf);
            if (!(e1 * e2 >= 0.0f && e1 * e3 >= 0.0f) || f.faceNormal.y < 0.0)
                continue;
            const C3dVector& n = f.faceNormal;
            normal = n;
            // The height of the face's plane above (x, z).
            if (n.y > 0.0)
                point.y = (C3dVector::Dot(n, a) - n.x * point.x - n.z * point.z) / n.y;
            else
                point.y = (a.y + b.y + c.y) / 3.0;
            return;
        }
    }
}
