/*
 * Turns unit shapes, boxes and triangle meshes into vertices for the preview and hangs the results
 * on an object's kernel object. The tessellators work out positions, normals and texture
 * coordinates in double precision, often as a grid function handed to one strip builder, and
 * append them to the primitives of a geometry. The builders at the end fetch or create the
 * geometries, let a tessellator fill them and only then attach them. A geometry in a slot is
 * common to the objects that use the slot, so a rebuild for one object shows in the others.
 */
#include "quarn/geometry/PreviewTessellators.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

constexpr double kTessPi = 3.14159265358979323846;

// A white vertex.
GarnetVertex TessVertex(double u, double v, double nx, double ny, double nz, double px, double py, double pz)
{
    // The shapes calculate in double; the values are narrowed to float here, as the last step.
    GarnetVertex vertex;
    vertex.SetUV(float(u), float(v));
    vertex.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    vertex.SetNormal(float(nx), float(ny), float(nz));
    vertex.SetPosition(float(px), float(py), float(pz));
    return vertex;
}

// Whether the geometry is built with the key already; otherwise it takes the key.
bool TessUpToDate(CGarnetGeometry& geometry, uint32_t key)
{
    if (geometry.GetDetailLevel() == key)
        return true;
    // The key is stored before anything is built, so a caller that gets false has to fill the
    // geometry in the same call: the next call with this key answers true.
    geometry.SetDetailLevel(key);
    return false;
}

// Fills primitive i of the type from the vertices; stops quietly when memory runs out.
void TessFill(CGarnetGeometry& geometry, size_t i, ePrimitiveType type, const std::vector<GarnetVertex>& vertices)
{
    // The index has to lie inside the array that the caller sized with InitPrimitiveArray.
    GarnetPrimitive& primitive = geometry.GetPrimitive(i);
    primitive.SetPrimitiveType(type);
    // A nonzero result of AppendVertex means failure. The vertices added up to then stay in the
    // primitive.
    for (const GarnetVertex& v : vertices)
        if (primitive.AppendVertex(v))
            return;
}

// A grid of (rows + 1) x (columns + 1) vertices made by at(i, j), joined into one quad strip per
// pair of rows (row i, then row i + 1, column by column) from primitive first on.
template <class At>
void TessRowStrips(CGarnetGeometry& geometry, size_t first, uint32_t rows, uint32_t columns, At&& at)
{
    // One buffer serves all strips: clear drops the vertices but keeps the capacity, so only the
    // first strip has to grow it.
    std::vector<GarnetVertex> strip;
    for (uint32_t i = 0; i < rows; ++i) {
        strip.clear();
        // The loop includes j == columns, which closes the last quad: 4 columns give 10 vertices
        // and 4 quads.
        for (uint32_t j = 0; j <= columns; ++j) {
            strip.push_back(at(i, j));
            // An inner row is calculated twice, as the second row of one strip and the first row
            // of the next. The function must give the same vertex both times, or a crack opens
            // between the strips.
            strip.push_back(at(i + 1, j));
        }
        TessFill(geometry, first + i, kGarnetQuadStrip, strip);
    }
}

} // namespace

void TessellatePreviewSphere(CGarnetGeometry& geometry, uint32_t n)
{
    if (TessUpToDate(geometry, n))
        return;
    geometry.InitPrimitiveArray(n);
    if (n == 0)
        return;
    TessRowStrips(geometry, 0, n, n, [n](uint32_t i, uint32_t j) {
        // The angle t runs from the top pole to the bottom one and a goes once round. With n = 4,
        // i = 1 and j = 1 they are 45 and 90 degrees, which gives the point (0, 0.707, 0.707) with
        // u = 0.25 and v = 0.75.
        const double t = i * kTessPi / n, a = j * 2.0 * kTessPi / n;
        const double x = std::cos(a) * std::sin(t), y = std::cos(t), z = std::sin(a) * std::sin(t);
        // On the unit sphere a point is its own normal. Column n returns to the place of column 0
        // but carries u = 1 instead of 0, so the texture does not run backwards across the last
        // quad.
        return TessVertex(double(j) / n, double(n - i) / n, x, y, z, x, y, z);
    });
}

void TessellatePreviewCylinder(CGarnetGeometry& geometry, uint32_t n)
{
    if (TessUpToDate(geometry, n))
        return;
    geometry.InitPrimitiveArray(n ? 3 : 0);
    // This return is needed before the loop: it runs for j = 0 even when n is 0, and would then
    // divide zero by zero.
    if (n == 0)
        return;
    std::vector<GarnetVertex> side, bottom, top;
    for (uint32_t j = 0; j <= n; ++j) {
        const double a = j * 2.0 * kTessPi / n, c = std::cos(a), s = std::sin(a);
        side.push_back(TessVertex(double(j) / n, 0.0, c, 0, s, c, -1, s));
        side.push_back(TessVertex(double(j) / n, 1.0, c, 0, s, c, 1, s));
        // The caps need vertices of their own because their normals point along y, while those of
        // the side at the same places point outward. The last of the n + 1 corners falls on the
        // first.
        bottom.push_back(TessVertex(0, 0, 0, -1, 0, c, -1, s));
        top.push_back(TessVertex(0, 0, 0, 1, 0, c, 1, s));
    }
    TessFill(geometry, 0, kGarnetQuadStrip, side);
    TessFill(geometry, 1, kGarnetPolygon, bottom);
    TessFill(geometry, 2, kGarnetPolygon, top);
}

void TessellatePreviewCone(CGarnetGeometry& geometry, uint32_t n)
{
    if (TessUpToDate(geometry, n))
        return;
    geometry.InitPrimitiveArray(n ? n + 1 : 0);
    if (n == 0)
        return;
    auto at = [n](uint32_t i, uint32_t j) {
        // Row 0 is the base and row n the apex: with n = 4, row 1 has y = -0.5 and r = 0.75.
        const double y = -1.0 + 2.0 * i / n, r = (1.0 - y) * 0.5;
        // The side moves in by 1 while it rises by 2, so (c, 0.5, s) stands at right angles to it.
        // The vertex carries that vector times r, which means the normal gets shorter towards the
        // apex and is not of unit length.
        const double a = j * 2.0 * kTessPi / n, c = std::cos(a), s = std::sin(a);
        // The apex ring's normal has no length and stays zero.
        return TessVertex(double(j) / n, double(i) / n, r * c, 0.5 * r, r * s, r * c, y, r * s);
    };
    TessRowStrips(geometry, 0, n, n, at);
    std::vector<GarnetVertex> base;
    for (uint32_t j = 0; j <= n; ++j) {
        const double a = j * 2.0 * kTessPi / n;
        base.push_back(TessVertex(0, 0, 0, -1, 0, std::cos(a), -1, std::sin(a)));
    }
    // The strips took the indexes 0 to n - 1, so the base goes to n, the last of the n + 1
    // primitives.
    TessFill(geometry, n, kGarnetPolygon, base);
}

void TessellatePreviewDisc(CGarnetGeometry& geometry, uint32_t n)
{
    if (TessUpToDate(geometry, n))
        return;
    // The count is widened before the multiplication, so that a large one does not wrap at 32 bits
    // where size_t is wider.
    geometry.InitPrimitiveArray(2 * size_t(n));
    if (n == 0)
        return;
    for (int side = 0; side < 2; ++side) {
        const double ny = side == 0 ? -1.0 : 1.0;
        // With n = 4 the downward side fills the strips 0 to 3 and the upward side 4 to 7. Row 0
        // has radius 0, so the quads of the innermost strip shrink to triangles around the centre.
        TessRowStrips(geometry, size_t(side) * n, n, n, [n, ny](uint32_t i, uint32_t j) {
            const double r = double(i) / n, a = j * 2.0 * kTessPi / n;
            return TessVertex(double(j) / n, r, 0, ny, 0, r * std::cos(a), 0, r * std::sin(a));
        });
    }
}

void TessellatePreviewBlob(CGarnetGeometry& geometry, uint32_t n)
{
    if (TessUpToDate(geometry, n))
        return;
    geometry.InitPrimitiveArray(n);
    if (n == 0)
        return;
    // With n = 4 the seam is 3 and the azimuths are 0, 90, 180, 180, 270 and 360 degrees: columns
    // 2 and 3 stand at the same place.
    const uint32_t seam = (n + 2) / 2;
    // Each ring has n + 2 vertices: the azimuth stands still once, after column seam - 1.
    std::vector<double> azimuth(n + 2);
    double a = 0.0;
    for (uint32_t j = 0; j < n + 2; ++j) {
        azimuth[j] = a;
        if (j != seam - 1)
            a += 2.0 * kTessPi / n;
    }
    auto at = [&](uint32_t i, uint32_t j) {
        const double t = i * kTessPi / n;
        const double px = 0.5 * std::sin(t) * std::cos(azimuth[j]), py = 0.5 * std::cos(t),
                     pz = 0.5 * std::sin(t) * std::sin(azimuth[j]);
        // The height stays within -0.5 and 0.5, so v runs from 2/3 at the top to 1/3 at the
        // bottom.
        const double v = 1.0 - std::acos(std::clamp(py, -1.0, 1.0)) / kTessPi;
        const double across = std::sqrt(std::max(1.0 - py * py, 1e-12));
        // The arc cosine tells only half a turn apart, so the columns from the seam on are
        // mirrored. On the equator with n = 4, u goes 1/6, 1/4, 1/3 and then 2/3, 3/4, 5/6. The
        // repeated column puts the jump between two vertices at one place instead of stretching it
        // over a quad.
        double u = std::acos(std::clamp(px / across, -1.0, 1.0)) / (2.0 * kTessPi);
        if (j >= seam)
            u = 1.0 - u;
        return TessVertex(u, v, px, py, pz, px, py, pz);
    };
    // The repeated vertex adds a column: n + 1 columns make the n + 2 vertices of a ring. With n
    // the last quad would be left out.
    TessRowStrips(geometry, 0, n, n + 1, at);
}

void TessellatePreviewTorus(C3dTorus& torus, CGarnetGeometry& geometry, uint32_t n)
{
    // Either a new count or changed radii leads to a rebuild. The mark of the radii is only read
    // here, because the same torus is tessellated for several detail levels in turn.
    if (TessUpToDate(geometry, n) && !torus.GeometryChanged())
        return;
    geometry.SetDetailLevel(n);
    geometry.InitPrimitiveArray(n);
    if (n == 0)
        return;
    const double r = torus.TubeRadius(), R = torus.RingRadius();
    TessRowStrips(geometry, 0, n, n, [n, r, R](uint32_t i, uint32_t j) {
        const double b = i * 2.0 * kTessPi / n, a = j * 2.0 * kTessPi / n;
        // The distance from the axis at tube angle b: with R = 3 and r = 1 it is 4 at 90 degrees,
        // on the outer rim, and 2 at 270 degrees, on the inner one.
        const double q = R + r * std::sin(b);
        // The normal is the offset from the tube's centre line, so its length is r, not 1.
        return TessVertex(double(j) / n, double(i) / n, r * std::sin(b) * std::cos(a), r * std::cos(b),
                          r * std::sin(b) * std::sin(a), q * std::cos(a), r * std::cos(b), q * std::sin(a));
    });
}

void TessellatePreviewPlane(CGarnetGeometry& geometry, const SBoundingBox& box)
{
    // The key says nothing about the box. A geometry must therefore serve one box only: a later
    // call with another box returns here and keeps the first one's vertices.
    if (TessUpToDate(geometry, kPreviewPlaneKey))
        return;
    geometry.InitPrimitiveArray(16);
    for (int side = 0; side < 2; ++side) {
        const double ny = side == 0 ? -1.0 : 1.0;
        // The strip index e steps along x and k along z. For a box from -10 to 10, e = 2 gives x =
        // -5 and u = 0.25.
        TessRowStrips(geometry, size_t(side) * 8, 8, 8, [&box, ny](uint32_t e, uint32_t k) {
            const double x = box.min.x + e * (box.max.x - box.min.x) / 8.0;
            const double z = box.min.z + k * (box.max.z - box.min.z) / 8.0;
            return TessVertex(e / 8.0, k / 8.0, 0, ny, 0, x, 0, z);
        });
    }
}

void TessellatePreviewSquare(CGarnetGeometry& geometry)
{
    if (TessUpToDate(geometry, kPreviewSquareKey))
        return;
    geometry.InitPrimitiveArray(1);
    const double corners[4][4] = {{-1, 1, 0, 1}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};  // x, z, u, v
    std::vector<GarnetVertex> quads;
    for (const auto& c : corners)
        quads.push_back(TessVertex(c[2], c[3], 0, -1, 0, c[0], 0, c[1]));
    // Going through the corners backwards gives the second quad the opposite winding, while each
    // corner keeps its texture coordinates.
    for (int i = 3; i >= 0; --i)
        quads.push_back(TessVertex(corners[i][2], corners[i][3], 0, 1, 0, corners[i][0], 0, corners[i][1]));
    TessFill(geometry, 0, kGarnetQuads, quads);
}

void TessellatePreviewPyramid(CGarnetGeometry& geometry)
{
    if (TessUpToDate(geometry, kPreviewPyramidKey))
        return;
    geometry.InitPrimitiveArray(17);
    // Each side rises by 1 over a run of 0.5, so its normal has the parts 1 outward and 0.5
    // upward, which at unit length are 2 / sqrt(5) and 1 / sqrt(5).
    const double a = 2.0 / std::sqrt(5.0), b = 1.0 / std::sqrt(5.0);
    // The base edge of each side, counter-clockwise from above, and the side's normal.
    const double edges[4][4] = {{0.5, -0.5, 0.5, 0.5}, {0.5, 0.5, -0.5, 0.5}, {-0.5, 0.5, -0.5, -0.5}, {-0.5, -0.5, 0.5, -0.5}};
    const double normals[4][3] = {{a, b, 0}, {0, b, a}, {-a, b, 0}, {0, b, -a}};
    std::vector<GarnetVertex> band;
    for (int f = 0; f < 4; ++f) {
        const double* e = edges[f];
        const double* nn = normals[f];
        for (int k = 0; k < 4; ++k) {
            band.clear();
            const double e0 = k / 4.0, e1 = (k + 1) / 4.0;
            // The texture is cut into fifths across u: the base takes 0 to 0.2 and side f starts
            // at (f + 1) / 5. The last band, f = 3 and k = 3, runs from 0.95 to 1.
            const double u0 = (f + 1) / 5.0 + k / 20.0, u1 = (f + 1) / 5.0 + (k + 1) / 20.0;
            for (int s = 0; s <= 8; ++s) {
                const double t = s / 8.0;  // from the apex (0) to the base edge (1)
                for (const auto& [edge, u] : {std::pair{e0, u0}, std::pair{e1, u1}}) {
                    // The point on the base edge is drawn towards the axis by t. For f = 0, edge =
                    // 0.25 and t = 0.5 the base point (0.5, -0.25) gives the vertex (0.25, 0,
                    // -0.125). At t = 0 both vertices of a pair fall on the apex.
                    const double bx = e[0] + (e[2] - e[0]) * edge, bz = e[1] + (e[3] - e[1]) * edge;
                    band.push_back(TessVertex(u, t, nn[0], nn[1], nn[2], bx * t, 0.5 - t, bz * t));
                }
            }
            // Four bands per side fill the indexes 0 to 15, which leaves 16 for the base.
            TessFill(geometry, size_t(f) * 4 + size_t(k), kGarnetQuadStrip, band);
        }
    }
    const std::vector<GarnetVertex> base = {TessVertex(0.0, 0, 0, -1, 0, -0.5, -0.5, -0.5),
                                            TessVertex(0.2, 0, 0, -1, 0, 0.5, -0.5, -0.5),
                                            TessVertex(0.2, 1, 0, -1, 0, 0.5, -0.5, 0.5),
                                            TessVertex(0.0, 1, 0, -1, 0, -0.5, -0.5, 0.5)};
    TessFill(geometry, 16, kGarnetQuads, base);
}

void TessellatePreviewBox(const SBoundingBox* box, CGarnetGeometry& geometry)
{
    // As with the plane, the key does not tell boxes apart, so a geometry holds the box of its
    // first build.
    if (TessUpToDate(geometry, kPreviewBoxKey))
        return;
    const SBoundingBox unit{C3dVector(-0.5, -0.5, -0.5), C3dVector(0.5, 0.5, 0.5)};
    const SBoundingBox& b = box ? *box : unit;
    geometry.InitPrimitiveArray(1);
    const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    // Face axis, side, and the two other axes in the order that turns the face outward.
    struct SFace {
        int axis;
        double side;
        int s, t;
        double u0;
    };
    // Axis s crossed with axis t gives the outward direction: in the first row z cross x is +y.
    // Opposite faces share the same third of the texture.
    const SFace faces[6] = {{1, 1, 2, 0, 0.0},     {1, -1, 0, 2, 0.0},     {2, 1, 0, 1, 1.0 / 3},
                            {2, -1, 1, 0, 1.0 / 3}, {0, -1, 2, 1, 2.0 / 3}, {0, 1, 1, 2, 2.0 / 3}};
    std::vector<GarnetVertex> quads;
    for (const SFace& f : faces) {
        const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corner) {
            double p[3], n[3] = {0, 0, 0};
            // For the last face, +x, the corner (1, 0) takes the high x, the high y and the low z.
            p[f.axis] = f.side > 0 ? hi[f.axis] : lo[f.axis];
            p[f.s] = c[0] ? hi[f.s] : lo[f.s];
            p[f.t] = c[1] ? hi[f.t] : lo[f.t];
            n[f.axis] = f.side;
            quads.push_back(TessVertex(f.u0 + c[0] / 3.0, c[1], n[0], n[1], n[2], p[0], p[1], p[2]));
        }
    }
    TessFill(geometry, 0, kGarnetQuads, quads);
}

int32_t BuildMeshPreviewTriangles(CGarnetGeometry& geometry, C3dTriangleMesh& mesh)
{
    if (!mesh.previewDirty)
        return kNoErr;
    mesh.previewDirty = 0;
    geometry.InitPrimitiveArray(1);
    GarnetPrimitive& triangles = geometry.GetPrimitive(0);
    triangles.SetPrimitiveType(kGarnetTriangles);
    const SBoundingBox& box = mesh.LocalBounds();
    const double ex = box.max.x - box.min.x, ez = box.max.z - box.min.z;
    const uint32_t vertexCount = mesh.VertexCount();
    for (const SMeshFace& f : mesh.faces) {
        bool inTable = true;
        // The sign is tested before the cast to unsigned. One bad index drops the whole face,
        // since the corners below are read from the table without a further test.
        for (int32_t vi : f.vertex)
            inTable = inTable && vi >= 0 && uint32_t(vi) < vertexCount;
        if (!inTable)
            continue;
        const C3dVector c[3] = {mesh.vertices[size_t(f.vertex[0])], mesh.vertices[size_t(f.vertex[1])],
                                mesh.vertices[size_t(f.vertex[2])]};
        C3dVector geometric;
        C3dVector::Cross(c[1] - c[0], geometric, c[2] - c[0]);
        // Corner normals follow the face's side: reversed where the stored face normal agrees
        // with the corners' winding.
        const bool reverse = C3dVector::Dot(f.faceNormal, geometric) > 0.0;
        for (int k = 0; k < 3; ++k) {
            // The stored face normal is the fallback and goes out as it is; only a normal read
            // from the table is ever reversed. The choice is made per corner, so a face can mix
            // both.
            C3dVector n = f.faceNormal;
            const int32_t ni = f.normal[k];
            const bool flat = !(f.flags & SMeshFace::kSmooth) || (f.cornerFlags[k] & SMeshFace::kCornerNoNormal);
            if (!flat && ni >= 0 && uint32_t(ni) < mesh.NormalCount()) {
                n = mesh.normals[size_t(ni)];
                if (reverse)
                    n = C3dVector(-n.x, -n.y, -n.z);
            }
            // Without texture coordinates of its own a corner is mapped flat from above: in a box
            // from x = -2 to 2, x = 1 gives u = 0.75. An extent of zero gives 0 instead of a
            // division by zero.
            double u = ex != 0.0 ? (c[k].x - box.min.x) / ex : 0.0;
            double v = ez != 0.0 ? (c[k].z - box.min.z) / ez : 0.0;
            const int32_t ti = f.uv[k];
            if ((f.flags & SMeshFace::kHasUVs) && !(f.cornerFlags[k] & SMeshFace::kCornerNoUV) && ti >= 0 &&
                uint32_t(ti) < mesh.UVCount()) {
                u = mesh.uvs[size_t(ti)].x;
                v = mesh.uvs[size_t(ti)].y;
            }
            if (triangles.AppendVertex(TessVertex(u, v, n.x, n.y, n.z, c[k].x, c[k].y, c[k].z)))
                return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

CGarnetGeometry* SharedPreviewGeometry(int32_t slot)
{
    CGarnetGeometry** place = SharedPreviewGeometrySlot(slot);
    if (!place)
        return nullptr;
    // The new geometry is stored in the slot itself. After a failed allocation the slot stays
    // null, so the next call tries again.
    if (!*place)
        *place = new (std::nothrow) CGarnetGeometry;
    return *place;
}

CGarnetObject* EnsurePreviewObject(C3dObject& object)
{
    if (!object.PreviewObject())
        object.SetPreviewObject(new (std::nothrow) CGarnetObject);
    // Read back from the object, so a failed allocation comes out as null.
    return object.PreviewObject();
}

bool EnsureOwnPreview(C3dObject& object, std::unique_ptr<CGarnetGeometry>& geometry)
{
    if (!geometry)
        geometry.reset(new (std::nothrow) CGarnetGeometry);
    // Both parts are attempted before the answer; if one fails, the other is kept for the next
    // call.
    return EnsurePreviewObject(object) && geometry;
}

int32_t BuildSharedCurvedPreview(C3dObject& object, const CGarnetRenderStyle& style, int32_t slot,
                                 void (*tessellate)(CGarnetGeometry&, uint32_t))
{
    CGarnetObject* preview = EnsurePreviewObject(object);
    CGarnetGeometry* levels[3] = {SharedPreviewGeometry(slot), SharedPreviewGeometry(slot + 1),
                                  SharedPreviewGeometry(slot + 2)};
    // All pointers are tested before the first tessellation, so a failure changes neither the
    // shared vertices nor what the kernel object shows.
    if (!preview || !levels[0] || !levels[1] || !levels[2])
        return kErrOutOfMemory;
    const uint32_t counts[3] = {style.StaticDetail(), style.SelectDetail(), style.MotionDetail()};
    // Each level compares its own count, so a change of one count rebuilds that level alone.
    for (int i = 0; i < 3; ++i)
        tessellate(*levels[i], counts[i]);
    preview->SetGeometry(levels[0], levels[1], levels[2]);
    if (!style.Tracking())
        object.UpdatePreviewMaterial();
    return kNoErr;
}

int32_t BuildSharedFixedPreview(C3dObject& object, const CGarnetRenderStyle& style, int32_t slot,
                                void (*tessellate)(CGarnetGeometry&), eGeometryType type, bool refreshMaterial)
{
    CGarnetObject* preview = EnsurePreviewObject(object);
    CGarnetGeometry* geometry = SharedPreviewGeometry(slot);
    if (!preview || !geometry)
        return kErrOutOfMemory;
    tessellate(*geometry);
    // The type is set on every call, even when the tessellator returned early, so the last
    // caller's type holds for all users of the slot.
    geometry->SetGeometryType(type);
    preview->SetGeometry(geometry, geometry, geometry);
    if (refreshMaterial && !style.Tracking())
        object.UpdatePreviewMaterial();
    return kNoErr;
}
