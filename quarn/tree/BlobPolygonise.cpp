/*
 * Turns a scalar field sampled on a grid into a triangle list by marching cubes. Data passes
 * through the grid cells in three stages: values with inside flags, then gradients from
 * neighbouring values, then triangles from the cut cubes, and each stage needs the one before it
 * finished. The case tables are computed once from the cube's geometry and shared by all
 * extractions. The tree materializer samples point by point through FieldAt, while the metaball
 * one adds up its field blob by blob and then joins the same last two stages.
 */
#include "quarn/tree/BlobPolygonise.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTinyBlob.h"

namespace {

// The cube: corner offsets (x, y, z) from the cube's grid point, and the corners of each edge.
constexpr int kCubeCorner[8][3] = {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
// The position in this list is the edge number used everywhere below: the bit in the edge mask,
// the entry in a triangle row and the index into slots. Reordering it changes all three together.
constexpr int kCubeEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// The faces as their corners in cyclic order.
constexpr int kCubeFace[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};

// Finds the edge whichever way round its corners are given. Neighbouring corners in kCubeFace
// always share an edge, so the -1 is not met when the tables are built.
int EdgeOfCorners(int a, int b)
{
    for (int e = 0; e < 12; ++e)
        if ((kCubeEdge[e][0] == a && kCubeEdge[e][1] == b) || (kCubeEdge[e][0] == b && kCubeEdge[e][1] == a))
            return e;
    return -1;
}

// The tables, worked out once from the cube. A case's surface separates its inside corners
// from the others: on every face the cut edges are joined in pairs, and where a face has all
// four edges cut (its inside corners diagonal) each inside corner is cut off on its own, so two
// cubes sharing a face always join their surfaces there. The joined cut edges form loops, each
// loop a fan of triangles from its lowest edge, each triangle wound so that its normal points
// from the inside corners to the outside ones.
struct SMarchingCubesTables {
    uint16_t edges[256] = {};
    int8_t triangles[256][16];

    SMarchingCubesTables()
    {
        // Filling the bytes with -1 ends every row in advance, so Build writes only the triangles.
        // Cases 0 and 255 cut no edge and stay empty.
        std::memset(triangles, -1, sizeof triangles);
        for (int c = 0; c < 256; ++c)
            Build(c);
    }

    // Works out one case. Case 1, with only corner 0 inside, cuts edges 0, 3 and 8, giving the
    // mask 1 + 8 + 256 = 265; the three faces around that corner link these edges into the loop 0,
    // 3, 8.
    void Build(int c)
    {
        const auto inside = [c](int corner) { return (c >> corner & 1) != 0; };
        for (int e = 0; e < 12; ++e)
            if (inside(kCubeEdge[e][0]) != inside(kCubeEdge[e][1]))
                edges[c] = uint16_t(edges[c] | 1u << e);
        // Every edge borders exactly two faces, and each face links a cut edge once, so a cut edge
        // ends up with exactly two links and the walk below always closes.
        int links[12][2];
        int linkCount[12] = {};
        const auto join = [&](int a, int b) {
            links[a][linkCount[a]++] = b;
            links[b][linkCount[b]++] = a;
        };
        for (const auto& face : kCubeFace) {
            int cut[4], n = 0;
            for (int i = 0; i < 4; ++i) {
                const int e = EdgeOfCorners(face[i], face[(i + 1) % 4]);
                if (edges[c] >> e & 1)
                    cut[n++] = i;
            }
            if (n == 2) {
                join(EdgeOfCorners(face[cut[0]], face[(cut[0] + 1) % 4]),
                     EdgeOfCorners(face[cut[1]], face[(cut[1] + 1) % 4]));
            } else if (n == 4) {
                // Joins the two edges that meet at each inside corner. The choice depends only on
                // the face's own corners, so the neighbouring cube makes the same one.
                for (int i = 0; i < 4; ++i)
                    if (inside(face[i]))
                        join(EdgeOfCorners(face[(i + 3) % 4], face[i]), EdgeOfCorners(face[i], face[(i + 1) % 4]));
            }
        }
        bool used[12] = {};
        int written = 0;
        for (int start = 0; start < 12; ++start) {
            if (!(edges[c] >> start & 1) || used[start])
                continue;
            int loop[12], length = 0;
            int previous = -1, at = start;
            while (!used[at]) {
                used[at] = true;
                loop[length++] = at;
                const int a = links[at][0], b = links[at][1];
                // Goes on through the link it did not come from. At the start there is no previous
                // edge, and the lower-numbered link is taken, which keeps the tables the same on
                // every run.
                int next = a == previous ? b : b == previous ? a : (a < b ? a : b);
                previous = at;
                at = next;
            }
            // The limit allows at most 15 entries, so the last of the 16 stays -1 and readers of
            // the row always find its end.
            for (int k = 1; k + 1 < length && written + 3 < 16; ++k)
                Emit(c, loop[0], loop[k], loop[k + 1], written);
        }
    }

    static void Midpoint(int e, double p[3])
    {
        for (int a = 0; a < 3; ++a)
            p[a] = 0.5 * (kCubeCorner[kCubeEdge[e][0]][a] + kCubeCorner[kCubeEdge[e][1]][a]);
    }

    // Compares the triangle's normal, taken at the edge midpoints, with the inside-to-outside
    // directions of its three edges, and swaps two corners if they disagree. For case 1 the loop
    // 0, 3, 8 has the normal (-0.25, 0.25, 0.25), which sums to -0.75, so the row becomes 0, 8, 3.
    void Emit(int c, int e0, int e1, int e2, int& written)
    {
        double p0[3], p1[3], p2[3];
        Midpoint(e0, p0);
        Midpoint(e1, p1);
        Midpoint(e2, p2);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double out = 0.0;
        for (int e : {e0, e1, e2}) {
            const int a = kCubeEdge[e][0], b = kCubeEdge[e][1];
            const int in = (c >> a & 1) ? a : b, away = in == a ? b : a;
            for (int k = 0; k < 3; ++k)
                out += n[k] * (kCubeCorner[away][k] - kCubeCorner[in][k]);
        }
        if (out < 0.0) {
            const int swap = e1;
            e1 = e2;
            e2 = swap;
        }
        triangles[c][written++] = int8_t(e0);
        triangles[c][written++] = int8_t(e1);
        triangles[c][written++] = int8_t(e2);
    }
};

const SMarchingCubesTables& MarchingTables()
{
    // Built on the first call, with initialisation that C++ makes safe between threads; the
    // pointers handed out stay valid until the program ends.
    static const SMarchingCubesTables tables;
    return tables;
}

} // namespace

const uint16_t* MarchingCubesEdgeTable() { return MarchingTables().edges; }
const int8_t (*MarchingCubesTriangleTable())[16] { return MarchingTables().triangles; }

// Words 0 to 2 hold the bits of the gradient, word 3 those of the value, and bit 0 of word 4 the
// inside flag. SampleBlobFields and ExtractSurface read these words directly, so a change of
// layout must reach them too.
SMaterializerSample SampleOf(const SMaterializerCell& cell)
{
    SMaterializerSample s{};
    std::memcpy(s.gradient, &cell.words[0], sizeof s.gradient);
    std::memcpy(&s.value, &cell.words[3], sizeof s.value);
    s.inside = (cell.words[4] & 1u) != 0;
    return s;
}

void SetSample(SMaterializerCell& cell, const SMaterializerSample& s)
{
    std::memcpy(&cell.words[0], s.gradient, sizeof s.gradient);
    std::memcpy(&cell.words[3], &s.value, sizeof s.value);
    cell.words[4] = s.inside ? 1u : 0u;
}

SMaterializerCell InterpolateEdge(const SMaterializerCell& a, const SMaterializerCell& b)
{
    const SMaterializerSample sa = SampleOf(a), sb = SampleOf(b);
    // The edge is cut, so the two values differ (one is above 0.5, the other not).
    const float t = (0.5f - sa.value) / (sb.value - sa.value);
    // For values 0.2 and 0.6, t is 0.3 / 0.4 = 0.75. A value of exactly 0.5 counts as outside and
    // puts the point on that corner.
    SMaterializerCell out;
    SMaterializerSample s{};
    for (int k = 0; k < 3; ++k) {
        out.position[k] = a.position[k] + t * (b.position[k] - a.position[k]);
        s.gradient[k] = sa.gradient[k] + t * (sb.gradient[k] - sa.gradient[k]);
    }
    s.value = (sa.value + sb.value) / 2.0f;
    s.inside = s.value > 0.5f;
    SetSample(out, s);
    return out;
}

void SampleGrid(C3dMaterializer& m)
{
    if (!m.Cells())
        return;
    const int32_t* n = m.Counts();
    for (int32_t k = 1; k + 1 < n[2]; ++k)
        for (int32_t j = 1; j + 1 < n[1]; ++j)
            for (int32_t i = 1; i + 1 < n[0]; ++i) {
                SMaterializerCell& cell = *m.Cell(i, j, k);
                SMaterializerSample s = SampleOf(cell);
                s.value = float(m.FieldAt(cell));
                // Judged from the stored float, not the double, so that flag and value agree: an
                // edge counted as cut then never has two equal values, which would make
                // InterpolateEdge divide by zero.
                s.inside = s.value > 0.5f;
                SetSample(cell, s);
            }
    // A separate pass, because a gradient needs the neighbours on both sides and the later ones
    // have no value until the loops end.
    SampleGradients(m);
}

void SampleGradients(C3dMaterializer& m)
{
    if (!m.Cells())
        return;
    const int32_t* n = m.Counts();
    const auto value = [&](int32_t i, int32_t j, int32_t k) { return SampleOf(*m.Cell(i, j, k)).value; };
    for (int32_t k = 1; k + 1 < n[2]; ++k)
        for (int32_t j = 1; j + 1 < n[1]; ++j)
            for (int32_t i = 1; i + 1 < n[0]; ++i) {
                SMaterializerCell& cell = *m.Cell(i, j, k);
                SMaterializerSample s = SampleOf(cell);
                // Lower neighbour minus upper, so the vector points to where the field falls: 0.8
                // before and 0.2 after give +0.6. Only gradients are written here, so the values
                // still to be read are untouched.
                s.gradient[0] = value(i - 1, j, k) - value(i + 1, j, k);
                s.gradient[1] = value(i, j - 1, k) - value(i, j + 1, k);
                s.gradient[2] = value(i, j, k - 1) - value(i, j, k + 1);
                SetSample(cell, s);
            }
}

void Polygonise(C3dMaterializer& m)
{
    SampleGrid(m);
    ExtractSurface(m);
}

void ExtractSurface(C3dMaterializer& m)
{
    m.vertices.RemoveAll();
    m.normals.RemoveAll();
    m.textureCoordinates.RemoveAll();
    if (!m.Cells())
        return;
    const uint16_t* edgeTable = MarchingCubesEdgeTable();
    const int8_t(*triangleTable)[16] = MarchingCubesTriangleTable();
    const int32_t* n = m.Counts();
    SMaterializerCell slots[12];
    // A cube takes its corners from this point and the next one along each axis, so stopping at n
    // - 2 keeps the highest corner at n - 1, within the grid.
    for (int32_t k = 1; k + 1 < n[2]; ++k)
        for (int32_t j = 1; j + 1 < n[1]; ++j)
            for (int32_t i = 1; i + 1 < n[0]; ++i) {
                const SMaterializerCell* corner[8];
                int index = 0;
                for (int c = 0; c < 8; ++c) {
                    corner[c] = m.Cell(i + kCubeCorner[c][0], j + kCubeCorner[c][1], k + kCubeCorner[c][2]);
                    if (corner[c]->words[4] & 1u)
                        index |= 1 << c;
                }
                if (index == 0 || index == 255)
                    continue;
                // Slots of uncut edges keep points of earlier cubes. That does no harm, because a
                // triangle row names only edges its case cuts.
                for (int e = 0; e < 12; ++e)
                    if (edgeTable[index] >> e & 1)
                        slots[e] = InterpolateEdge(*corner[kCubeEdge[e][0]], *corner[kCubeEdge[e][1]]);
                for (int t = 0; triangleTable[index][t] >= 0; ++t) {
                    const SMaterializerCell& s = slots[triangleTable[index][t]];
                    const SMaterializerSample sample = SampleOf(s);
                    const C3dVector p(s.position[0], s.position[1], s.position[2]);
                    const C3dVector g(sample.gradient[0], sample.gradient[1], sample.gradient[2]);
                    if (!m.vertices.Grow(p, 1) || !m.normals.Grow(g, 1))
                        return;
                }
            }
}

// The field at one point from all blobs, whatever their boxes; Materialize takes the box-limited
// route instead.
double C3dBlobMaterializer::FieldAt(const SMaterializerCell& cell)
{
    const C3dVector p(cell.position[0], cell.position[1], cell.position[2]);
    double sum = 0.0;
    for (C3dBlob* blob : blobs)
        if (blob)
            sum += blob->Field(p);
    return sum;
}

int32_t C3dBlobMaterializer::Materialize()
{
    SampleBlobFields();
    SampleGradients(*this);
    ExtractSurface(*this);
    return kNoErr;
}

void C3dBlobMaterializer::SampleBlobFields()
{
    if (!cells_)
        return;
    // Each blob adds its field only to the interior points within its box (widened by a cell),
    // where it is not zero: the work follows the blobs' volume, not lattice size times count.
    const int32_t* n = counts_;
    // The values are cleared first, because the blobs add to what is stored and a second run would
    // otherwise build on the first.
    const double lo[3] = {boxMin_.x, boxMin_.y, boxMin_.z};
    for (int32_t k = 1; k + 1 < n[2]; ++k)
        for (int32_t j = 1; j + 1 < n[1]; ++j)
            for (int32_t i = 1; i + 1 < n[0]; ++i) {
                SMaterializerSample s = SampleOf(*Cell(i, j, k));
                s.value = 0.0f;
                SetSample(*Cell(i, j, k), s);
            }
    for (C3dBlob* blob : blobs) {
        if (!blob)
            continue;
        const SBoundingBox& b = blob->WorldBounds();
        const double bmin[3] = {b.min.x, b.min.y, b.min.z}, bmax[3] = {b.max.x, b.max.y, b.max.z};
        int32_t first[3], last[3];
        bool empty = false;
        for (int a = 0; a < 3; ++a) {
            const double size = cellSize_[a];
            // Turns the blob's box into lattice indices. With the grid starting at 0 and cells of
            // 0.5, a blob from 1.2 to 2.1 gives floor(2.4) - 1 = 1 to ceil(4.2) + 1 = 6.
            const double from = std::floor((bmin[a] - lo[a]) / size) - 1.0;
            const double to = std::ceil((bmax[a] - lo[a]) / size) + 1.0;
            // Clamped to the interior while still double, as casting a number too large for
            // int32_t is undefined. A box beyond the upper end gets a first index above n - 2 and
            // one below the grid a last index of 0, so both come out as first > last and are
            // skipped.
            first[a] = from < 1.0 ? 1 : from > double(n[a]) ? n[a] : int32_t(from);
            last[a] = to > double(n[a] - 2) ? n[a] - 2 : to < 0.0 ? 0 : int32_t(to);
            empty = empty || !(std::isfinite(from) && std::isfinite(to)) || first[a] > last[a];
        }
        if (empty)
            continue;
        for (int32_t k = first[2]; k <= last[2]; ++k)
            for (int32_t j = first[1]; j <= last[1]; ++j)
                for (int32_t i = first[0]; i <= last[0]; ++i) {
                    SMaterializerCell& cell = *Cell(i, j, k);
                    float value;
                    std::memcpy(&value, &cell.words[3], sizeof value);
                    value += float(blob->Field(C3dVector(cell.position[0], cell.position[1], cell.position[2])));
                    std::memcpy(&cell.words[3], &value, sizeof value);
                }
    }
    // Flags wait until every blob has added its share: two blobs giving 0.3 each leave a point
    // outside alone but inside together, at 0.6.
    for (int32_t k = 1; k + 1 < n[2]; ++k)
        for (int32_t j = 1; j + 1 < n[1]; ++j)
            for (int32_t i = 1; i + 1 < n[0]; ++i) {
                SMaterializerCell& cell = *Cell(i, j, k);
                float value;
                std::memcpy(&value, &cell.words[3], sizeof value);
                cell.words[4] = value > 0.5f ? 1u : 0u;
            }
}

double C3dTinyBlobMaterializer::FieldAt(const SMaterializerCell& cell)
{
    if (!data_ || !data_->HasGrid())
        return 0.0;
    const C3dVector p(cell.position[0], cell.position[1], cell.position[2]);
    int32_t c[3];
    // The cell is found with the materializer's box, so that box has to match the one the tree
    // data's grid was built over, or the wrong element list is read.
    UniformGridCell(data_->gridSize, SBoundingBox{BoxMin(), BoxMax()}, p, c);
    uint32_t count = 0;
    const uint32_t* listed = data_->CellIndices(c[0], c[1], c[2], count);
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (listed[i] >= data_->elements.size())
            continue;
        C3dTinyObject* element = data_->elements[listed[i]].object;
        // allWood is tested first and spares a dynamic_cast for each element at each grid point.
        if (!element || (!allWood && !dynamic_cast<C3dTinyBlob*>(element)))
            continue;
        sum += element->Field(p);
    }
    return sum;
}

int32_t C3dTinyBlobMaterializer::Materialize()
{
    // Samples point by point, since the grid cell already narrows the elements to those listed
    // near the point.
    Polygonise(*this);
    return kNoErr;
}
