// The terrain mesh builder's adaptive mode: the start lattice, the refinement with its progress,
// the height and cost callbacks of the library's refinement, and the arrays of the result.
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "quarn/files/PluginAbi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr int kTerrainAdaptiveNotAttached = 6;
constexpr int kTerrainAdaptiveOutOfMemory = 9;
constexpr int32_t kTerrainAdaptiveBudget = 3000;
// 1.5 is held as 786432. Products of two such values need 64 bits, hence the int64_t arithmetic in
// the row walk.
constexpr int32_t kTerrainAdaptiveOne = 1 << 19;  // 13.19 fixed point

int32_t TerrainAdaptiveProgress(const PluginHostTable* host, const char* text, int32_t done, int32_t total)
{
    return host && host->HostShowProgress ? host->HostShowProgress(text, done, total) : 0;
}

// One edge of the row walk in 13.19 fixed point: its column and height at the current row.
struct TerrainAdaptiveEdge {
    int64_t x = 0, dx = 0, h = 0, dh = 0;

    TerrainAdaptiveEdge() = default;
    TerrainAdaptiveEdge(int32_t xs, int32_t zs, int32_t hs, int32_t xe, int32_t ze, int32_t he, bool left)
    {
        const int64_t rows = ze - zs;
        // A horizontal edge has no rows to divide by and gets slope 0.
        const int64_t slope = rows > 0 ? (int64_t(xe) - xs) * kTerrainAdaptiveOne / rows : 0;
        // The left edge starts one whole column to the right and the right edge one column less
        // one unit, so shifting down by 19 gives the first column strictly inside and the first
        // one no longer inside. Vertical edges at columns 0 and 4 give 1 and 4, so columns 1 to 3
        // are visited. The division truncates toward zero; the extra unit rounds left slopes up
        // and right slopes down, so rounding cannot let the walk drift outside the triangle.
        if (left) {
            x = (int64_t(xs) + 1) * kTerrainAdaptiveOne;
            dx = slope + (xe > xs ? 1 : 0);
        } else {
            x = int64_t(xs) * kTerrainAdaptiveOne + kTerrainAdaptiveOne - 1;
            dx = slope - (xe < xs ? 1 : 0);
        }
        h = int64_t(hs) * kTerrainAdaptiveOne;
        // Truncation already rounds a rising height down; the extra unit makes a falling one round
        // down too.
        dh = (rows > 0 ? (int64_t(he) - hs) * kTerrainAdaptiveOne / rows : 0) - (he < hs ? 1 : 0);
    }
    void Step()
    {
        x += dx;
        h += dh;
    }
};

}  // namespace

CTerrainMesh::CTerrainMesh() : triangulation(new yqk::HeapTriang)
{
    sCurrent = this;
}

CTerrainMesh::~CTerrainMesh()
{
    // A newer mesh may have become the current one since, and must stay so when this one goes.
    if (sCurrent == this)
        sCurrent = nullptr;
}

int32_t CTerrainMesh::Elevation_(int32_t x, int32_t z) const
{
    // Positions outside the grid, or a mesh without one, read as elevation 0, so callers need no
    // bounds check of their own.
    if (!costGrid || x < 0 || z < 0 || x >= rowStride || size_t(z) >= rowOffsets.size())
        return 0;
    // The row's byte offset, then two bytes a column.
    return costGrid[size_t(rowOffsets[size_t(z)] / 2) + size_t(x)];
}

uint16_t CTerrainMesh::HeightOf(const yqk::DuVertex* v) const
{
    // Valid only once SwitchToAdaptive has reserved the slot and VertexHeight has filled it for
    // this vertex.
    return *yqk::RecordArea<const uint16_t>(v, heightSlot);
}

void CTerrainMesh::VertexHeight(yqk::DuVertex* v, void* context)
{
    auto* self = static_cast<CTerrainMesh*>(context);
    const int32_t* xz = self->triangulation->Coordinates(v);
    // Sixteen-bit elevations are reduced to twelve bits, 65535 to 4095, and then capped at high12.
    // FaceCost treats its samples the same way, so the two can be compared.
    const int32_t value = self->Elevation_(xz[0], xz[1]) >> 4;
    *yqk::RecordArea<uint16_t>(v, self->heightSlot) = uint16_t(std::min<int32_t>(self->high12, value));
}

// Walks the grid samples strictly inside the face and compares each with the plane through the
// three corner heights. The cost is the summed error over the root of the sample count, so of two
// equally bad faces the larger costs more: 100 samples off by 2 give 20, 25 such samples give 10.
// The worst sample is left in the face's candidate as the place to split.
float CTerrainMesh::FaceCost(yqk::DuFace* f, void* context)
{
    auto* self = static_cast<CTerrainMesh*>(context);
    const yqk::HeapTriang& t = *self->triangulation;
    int32_t x[3], z[3], h[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t* xz = t.Coordinates(f->v[i]);
        x[i] = xz[0], z[i] = xz[1], h[i] = self->HeightOf(f->v[i]);
    }
    // Corner 0 takes the smallest row, the cyclic order kept.
    const int first = z[1] < z[0] ? (z[2] >= z[1] ? 1 : 2) : (z[2] < z[0] ? 2 : 0);
    int32_t cx[3], cz[3], ch[3];
    for (int i = 0; i < 3; ++i) {
        const int k = (first + i) % 3;
        cx[i] = x[k], cz[i] = z[k], ch[i] = h[k];
    }
    // Left edge 0 -> 2, right edge 0 -> 1; a horizontal first edge is replaced at once.
    TerrainAdaptiveEdge left(cx[0], cz[0], ch[0], cx[2], cz[2], ch[2], true);
    TerrainAdaptiveEdge right(cx[0], cz[0], ch[0], cx[1], cz[1], ch[1], false);
    if (cz[2] == cz[0])
        left = TerrainAdaptiveEdge(cx[2], cz[2], ch[2], cx[1], cz[1], ch[1], true);
    if (cz[1] == cz[0])
        right = TerrainAdaptiveEdge(cx[1], cz[1], ch[1], cx[2], cz[2], ch[2], false);
    const int32_t bottom = std::max(cz[1], cz[2]);
    const int32_t high = self->high12;
    float sum = 0.0f, largest = 0.0f;
    int32_t count = 0;
    int32_t split[2] = {-1, -1};
    // The top and bottom rows can only hold corners or edge points, so a face spanning two
    // adjacent rows has no samples and costs 0.
    for (int32_t row = cz[0] + 1; row < bottom; ++row) {
        if (row == cz[2] && cz[2] < cz[1])
            left = TerrainAdaptiveEdge(cx[2], cz[2], ch[2], cx[1], cz[1], ch[1], true);
        else
            left.Step();
        if (row == cz[1] && cz[1] < cz[2])
            right = TerrainAdaptiveEdge(cx[1], cz[1], ch[1], cx[2], cz[2], ch[2], false);
        else
            right.Step();
        const int64_t start = left.x >> 19, end = right.x >> 19;
        if (start >= end)
            continue;
        // The two edges' starting offsets make the difference one unit short of the true width,
        // which the + 1 restores. Between columns 0 and 4 with heights 0 and 8 the slope is
        // exactly 2 a column.
        int64_t slope = (right.h - left.h) * kTerrainAdaptiveOne / (right.x - left.x + 1);
        // A slope within 32 bits, times a distance of at most one column, cannot overflow the
        // 64-bit product below.
        slope = std::clamp<int64_t>(slope, INT32_MIN, INT32_MAX);
        // The edge value already lies one column to the right, so one column is added back. In the
        // example above, column 1 starts at height 2.
        int64_t plane = left.h + ((slope * (start * kTerrainAdaptiveOne + kTerrainAdaptiveOne - left.x)) >> 19);
        for (int64_t column = start; column < end; ++column, plane += slope) {
            const int32_t sample = std::min(high, self->Elevation_(int32_t(column), row) >> 4);
            const float error = std::fabs(float(sample - (plane >> 19)));
            sum += error;
            ++count;
            // The strict comparison keeps the first of equal errors and leaves -1, -1 on a face
            // that fits exactly.
            if (error > largest) {
                largest = error;
                split[0] = int32_t(column), split[1] = row;
            }
        }
    }
    int32_t* candidate = t.Candidate(f);
    candidate[0] = split[0], candidate[1] = split[1];
    return count > 0 ? sum / std::sqrt(float(count)) : 0.0f;
}

// Builds the adaptive triangulation from an nx, ny start grid and refines it; a mesh that is
// already adaptive is left alone. A failure once the building has begun goes through ResetToGrid,
// so no half-built state remains in use.
int CTerrainMesh::SwitchToAdaptive(int32_t nx, int32_t ny)
{
    if (!gridMode)
        return 0;
    if (!elevations || width < 2 || height < 2)
        return kTerrainAdaptiveNotAttached;
    try {
        // The height bytes and callbacks belong to one triangulation and are installed once for
        // it. One whose pools already exist is replaced first, so the bytes are reserved before
        // there are any vertices.
        if (adaptiveSetupPending) {
            if (triangulation->PoolsExist())
                triangulation.reset(new yqk::HeapTriang);
            heightSlot = triangulation->ReserveVertexBytes(2);
            triangulation->SetVertexCreated(VertexHeight, this);
            triangulation->SetCost(FaceCost, this);
            adaptiveSetupPending = false;
        }
        triangulation->InitGrid(width, height, nx, ny);
        // CostAll reads the stored corner heights through FaceCost, so they must all be in place
        // before it runs.
        for (yqk::DuVertex* v = triangulation->Vertices(); v; v = v->next)
            VertexHeight(v, this);
        triangulation->CostAll();
        // The history must exist before Extend, since RefineTerrain does nothing without one.
        SetHistory(new yqk::DuHistory(triangulation.get(), true, true));
        if (const int error = Extend(kTerrainAdaptiveBudget)) {
            ResetToGrid();
            return error;
        }
    } catch (...) {
        ResetToGrid();
        return kTerrainAdaptiveOutOfMemory;
    }
    gridMode = false;
    dirty = true;
    return 0;
}

// Raises the detail by steps, reusing recorded levels where it can. With 5000 levels recorded and
// level 1000 shown, 3000 more steps just show level 4000. From level 3000 only 2000 are left, so
// the mesh first goes to level 5000 and then refines by the full 3000.
int CTerrainMesh::Extend(int32_t steps)
{
    const int32_t top = history ? history->GetMaxLevel() : width - 1;
    if (top != maxLevel && top - maxLevel >= steps) {
        maxLevel += steps;
        SetResolution(maxLevel);
        dirty = true;
        return 0;
    }
    if (top != maxLevel)
        SetResolution(top);
    DropMeshObject_();
    progressPeriod = 100;
    stepsAsked = steps;
    stepsDone = 0;
    if (steps == 0)
        TerrainAdaptiveProgress(host, nullptr, 0, 0);
    const int result = RefineTerrain(steps);
    TerrainAdaptiveProgress(host, nullptr, 0, 0);
    if (result == 0 && low12 != 0)
        return BuildMesh();
    return result;
}

int CTerrainMesh::RefineTerrain(int32_t steps)
{
    if (!history)
        return 0;
    // New steps may only be added on top of the finest level, so any coarser one being shown is
    // left first.
    history->SetLevel(history->GetMaxLevel());
    if (triangulation->FaceCount() == 0)
        return 0;
    int answer = 0;
    try {
        for (int32_t counter = 0; counter < steps; ++counter) {
            triangulation->RefineStep(true);
            ++stepsDone;
            // With a period of 100 the host is asked at steps 0, 100, 200 and so on, which is 30
            // times for 3000 steps.
            if (stepsAsked > 0 && counter % progressPeriod == 0) {
                answer = TerrainAdaptiveProgress(host, tessellateText, counter, stepsAsked);
                if (answer)
                    break;
            }
        }
    } catch (...) {
        answer = kTerrainAdaptiveOutOfMemory;
    }
    // Reached after a cancel or an exception as well, so maxLevel agrees with what the history
    // really recorded.
    dirty = true;
    maxLevel = history->GetMaxLevel();
    history->SetLevel(maxLevel);
    // A cancel keeps the refinement done so far.
    return answer == 24 || answer == 10022 ? 0 : answer;
}

int CTerrainMesh::ResetToGrid()
{
    gridMode = true;
    DropMeshObject_();
    // The history was built on the triangulation's address, so it goes before the triangulation is
    // replaced.
    SetHistory(nullptr);
    try {
        // A new triangulation drops every face, vertex and the history the old one owned; the
        // next switch installs the callbacks on it again.
        triangulation.reset(new yqk::HeapTriang);
    } catch (...) {
        return kTerrainAdaptiveOutOfMemory;
    }
    adaptiveSetupPending = true;
    heightSlot = -1;
    dirty = true;
    return 0;
}

// Chooses between the arrays and the mesh object by the same test as VertexAt; the two must stay
// alike, or an index below this count could miss the other's storage.
int32_t CTerrainMesh::DisplayVertexCount() const
{
    if (!meshObject || outputValid)
        return int32_t(vertices.size());
    return meshObject->Triang() ? meshObject->Triang()->VertexCount() : 0;
}

const CPB_Point3d* CTerrainMesh::VertexAt(int32_t i) const
{
    if (!meshObject || outputValid)
        return &vertices[size_t(i)];
    static_assert(sizeof(yqk::Float3) == sizeof(CPB_Point3d), "points of both kinds are three floats");
    return reinterpret_cast<const CPB_Point3d*>(&meshObject->coords[i]);
}

int CTerrainMesh::AdaptiveArrays_()
{
    outputValid = false;
    // The mesh object's triangulation and points when there is one, else the refinement's.
    const yqk::DuTriang* object = meshObject ? meshObject->Triang() : nullptr;
    const yqk::DuTriang& faces = object ? *object : *triangulation;
    // The arrays are indexed by vertex id, and ids may have gaps: ten vertices with a highest id
    // of 14 need 15 entries, the unused ones staying zero.
    const size_t n = size_t(std::max(faces.VertexCount(), faces.MaxVertexIdPlusOne()));
    try {
        vertices.assign(n, CPB_Point3d());
        texCoords.assign(n, CPB_Point2d());
        normals.assign(n, CPB_Point3d());
        indices.assign(3 * size_t(faces.FaceCount()), 0);
    } catch (const std::bad_alloc&) {
        return kTerrainAdaptiveOutOfMemory;
    }
    dirty = false;
    for (const yqk::DuVertex* v = faces.Vertices(); v; v = v->next) {
        if (v->id < 0 || size_t(v->id) >= n)
            continue;
        if (object) {
            if (v->id >= meshObject->coords.count)
                continue;
            const yqk::Float3& p = meshObject->coords[v->id];
            vertices[size_t(v->id)] = {p.x, p.y, p.z};
            texCoords[size_t(v->id)] = {(p.x + xCentre) / uExtent, (p.z + xCentre) / vExtent};
            continue;
        }
        const int32_t* xz = triangulation->Coordinates(v);
        // The output takes the full 16-bit elevation, capped at high16, not the 12-bit height that
        // steered the refinement.
        const float y = float(std::min<int32_t>(high16, Elevation_(xz[0], xz[1])));
        vertices[size_t(v->id)] = {float(xz[0]) - xCentre, y, float(xz[1]) - xCentre};
        texCoords[size_t(v->id)] = {float(xz[0]) / uExtent, float(xz[1]) / vExtent};
    }
    size_t written = 0;
    for (const yqk::DuFace* f = faces.Faces(); f && written + 3 <= indices.size(); f = f->next) {
        int32_t corner[3];
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            corner[k] = f->v[k] ? f->v[k]->id : -1;
            usable = usable && corner[k] >= 0 && size_t(corner[k]) < n;
        }
        // A face with a missing corner or an id outside the arrays is skipped. The index array
        // keeps its size, so its tail then holds zeros, which form triangles without area.
        if (!usable)
            continue;
        for (int k = 0; k < 3; ++k)
            indices[written++] = uint32_t(corner[k]);
        AddFaceNormal_(corner[0], corner[1], corner[2]);
    }
    // The refinement winds its faces with the normal down, and the mesh object, its copy, keeps
    // that winding.
    FinishNormals_(true);
    return 0;
}
