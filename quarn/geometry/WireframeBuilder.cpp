/*
 * Turns simple shapes into tables of points and edges. Every build goes through Fill_, which makes
 * a writer that holds and empties the two tables, runs a shape function on it and turns the
 * writer's sticky success flag into a result code. The shape functions write points before the
 * edges that use them and join them by returned indexes or by offsets from a known first index.
 * BuildClassWireframes runs the shapes over the global table sets and stops filling at the first
 * error, so the tables after it keep their contents.
 */
#include "quarn/geometry/WireframeBuilder.h"

#include <cmath>
#include <utility>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/scene/3dCamera.h"

namespace {
constexpr double kWirePi_ = 3.14159265358979323846;

// Writes points and edges into one table set, emptied first; any failure sticks.
class CWireframeWriter_ {
public:
    explicit CWireframeWriter_(CGeometryTables& t)
        : tables_(t), holdVertices_(&t.vertices, true, true), holdEdges_(&t.edges, true, true)
    {
        // The chain stops at the first failure, so neither table is emptied unless both are held.
        ok_ = holdVertices_.IsHeld() && holdEdges_.IsHeld() && t.vertices.RemoveAll() && t.edges.RemoveAll();
    }
    bool Ok() const { return ok_; }
    uint32_t Point(double x, double y, double z)
    {
        // Read before the append, this is the new point's index. After a failure it names no
        // point, but ok_ is then false and Edge appends nothing.
        const uint32_t index = tables_.vertices.Used();
        ok_ = ok_ && WireframeAppend(tables_.vertices, C3dVector(x, y, z));
        return index;
    }
    void Edge(uint32_t a, uint32_t b) { ok_ = ok_ && WireframeAppend(tables_.edges, a, b); }
    // n points (sin a, y, cos a) x radius, a = k x 360 / n degrees, joined in a closed ring; the
    // index of the first.
    uint32_t Ring(double y, double radius, uint32_t n)
    {
        const uint32_t first = tables_.vertices.Used();
        for (uint32_t k = 0; k < n; ++k) {
            const double a = 2.0 * kWirePi_ * k / n;
            Point(std::sin(a) * radius, y, std::cos(a) * radius);
        }
        for (uint32_t k = 0; k < n; ++k)
            Edge(first + k, first + (k + 1) % n);
        return first;
    }
    // The twelve edges of the box between the corners (-h) and (+h).
    void Box(double hx, double hy, double hz)
    {
        const uint32_t first = tables_.vertices.Used();
        // Bits 0, 1 and 2 of c choose the sign of x, y and z, so corner 5 is (hx, -hy, hz).
        for (uint32_t c = 0; c < 8; ++c)
            Point((c & 1) ? hx : -hx, (c & 2) ? hy : -hy, (c & 4) ? hz : -hz);
        // Two corners share an edge when their numbers differ in one bit. Writing it only from the
        // corner where the bit is clear gives each edge once: corner 0 starts three, corner 7
        // none, and 8 x 3 / 2 = 12 in all.
        for (uint32_t c = 0; c < 8; ++c)
            for (uint32_t bit = 1; bit < 8; bit <<= 1)
                if (!(c & bit))
                    Edge(first + c, first + (c | bit));
    }
    // The outline of the square y = 0, |x| and |z| up to h.
    void Square(double h)
    {
        const uint32_t a = Point(-h, 0, -h), b = Point(h, 0, -h), c = Point(h, 0, h), d = Point(-h, 0, h);
        Edge(a, b);
        Edge(b, c);
        Edge(c, d);
        Edge(d, a);
    }

private:
    CGeometryTables& tables_;
    CHolder holdVertices_;
    CHolder holdEdges_;
    bool ok_ = false;
};

// Latitude rings and the meridians from pole to pole through them.
void WriteSphere_(CWireframeWriter_& w, uint32_t n, double r = 1.0)
{
    // At least two bands, so there is always a ring between the poles. n = 3 gives a single ring
    // on the equator; n = 24 gives 12 bands and 11 rings, 266 points with the poles.
    const uint32_t bands = n / 2 < 2 ? 2 : n / 2;
    // The meridians run from the south pole through ring after ring to the north pole.
    uint32_t below = w.Point(0, -r, 0);
    bool belowIsPole = true;
    for (uint32_t k = 1; k < bands; ++k) {
        const double lat = -kWirePi_ / 2 + kWirePi_ * k / bands;
        const uint32_t ring = w.Ring(r * std::sin(lat), r * std::cos(lat), n);
        // The pole is one point shared by the first n meridian edges; from then on point j of one
        // ring joins point j of the next.
        for (uint32_t j = 0; j < n; ++j)
            w.Edge(belowIsPole ? below : below + j, ring + j);
        below = ring;
        belowIsPole = false;
    }
    const uint32_t north = w.Point(0, r, 0);
    for (uint32_t j = 0; j < n; ++j)
        w.Edge(below + j, north);
}

void WriteCylinder_(CWireframeWriter_& w, uint32_t n)
{
    // Both rings start at the same angle, so equal offsets lie one above the other. n = 24 gives
    // 48 points and 72 edges.
    const uint32_t top = w.Ring(1, 1, n), bottom = w.Ring(-1, 1, n);
    for (uint32_t k = 0; k < n; ++k)
        w.Edge(top + k, bottom + k);
}

void WriteCone_(CWireframeWriter_& w, uint32_t n)
{
    const uint32_t base = w.Ring(-1, 1, n), apex = w.Point(0, 1, 0);
    for (uint32_t k = 0; k < n; ++k)
        w.Edge(base + k, apex);
}

void WriteCircle_(CWireframeWriter_& w, uint32_t n) { w.Ring(0, 1, n); }

void WritePyramid_(CWireframeWriter_& w)
{
    uint32_t base[4];
    const double corners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
    for (uint32_t i = 0; i < 4; ++i)
        base[i] = w.Point(corners[i][0], -0.5, corners[i][1]);
    const uint32_t apex = w.Point(0, 0.5, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        w.Edge(base[i], base[(i + 1) % 4]);
        w.Edge(base[i], apex);
    }
}

void WriteTorus_(CWireframeWriter_& w, uint32_t n, double ring, double tube)
{
    uint32_t first = 0, previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double theta = 2.0 * kWirePi_ * i / n;
        // The circle's first point (phi = 0, the top) is written apart from the loop to catch its
        // index; the rest follow it directly, which the offsets below rely on.
        const uint32_t circle = w.Point(ring * std::cos(theta), tube, ring * std::sin(theta));
        for (uint32_t j = 1; j < n; ++j) {
            const double phi = 2.0 * kWirePi_ * j / n;
            const double s = ring + tube * std::sin(phi);
            w.Point(s * std::cos(theta), tube * std::cos(phi), s * std::sin(theta));
        }
        for (uint32_t j = 0; j < n; ++j)
            w.Edge(circle + j, circle + (j + 1) % n);
        if (i == 0)
            first = circle;
        else
            for (uint32_t j = 0; j < n; ++j)
                w.Edge(previous + j, circle + j);
        previous = circle;
    }
    // Closes the tube from the last circle to the first. With n = 1 they are the same circle, so
    // there is nothing to join. n = 24 gives 576 points and 1152 edges in all.
    for (uint32_t j = 0; j < n && n > 1; ++j)
        w.Edge(first + j, previous + j);
}

uint32_t gWireframeResolutions_[kWireframeDetailLevels] = {24, 24, 24};

template <class Write>
int32_t Fill_(CGeometryTables* tables, Write write)
{
    // A table set that does not exist counts as done, so one absent set does not stop the others.
    if (!tables)
        return kNoErr;
    CWireframeWriter_ w(*tables);
    write(w);
    return w.Ok() ? kNoErr : kErrOutOfMemory;
}
} // namespace

int32_t BuildClassWireframes(int32_t first, int32_t second, int32_t third)
{
    const int32_t asked[kWireframeDetailLevels] = {first, second, third};
    // The test is made on the signed value, so a negative request becomes 3 and not a huge
    // unsigned count. The resolutions are stored before any table is filled and stay even if a
    // fill fails.
    for (uint32_t level = 0; level < kWireframeDetailLevels; ++level)
        gWireframeResolutions_[level] = asked[level] < 3 ? 3u : uint32_t(asked[level]);
    int32_t err = kNoErr;
    auto fill = [&err](CGeometryTables* t, auto write) {
        if (!err)
            err = Fill_(t, write);
    };
    for (uint32_t level = 0; level < kWireframeDetailLevels; ++level) {
        const uint32_t n = asked[level] < 3 ? 3u : uint32_t(asked[level]);
        fill(gSphereTables[level], [n](CWireframeWriter_& w) { WriteSphere_(w, n); });
        fill(gBlobTables[level], [n](CWireframeWriter_& w) { WriteSphere_(w, n, 0.5); });
        fill(gCylinderTables[level], [n](CWireframeWriter_& w) { WriteCylinder_(w, n); });
        fill(gConeTables[level], [n](CWireframeWriter_& w) { WriteCone_(w, n); });
        fill(gCircleTables[level], [n](CWireframeWriter_& w) { WriteCircle_(w, n); });
    }
    fill(gCubeTables, [](CWireframeWriter_& w) { w.Box(0.5, 0.5, 0.5); });
    fill(gSlabTables, [](CWireframeWriter_& w) { w.Box(10, 1, 10); });
    fill(gPlaneTables, [](CWireframeWriter_& w) { w.Square(10); });
    fill(gSquareTables, [](CWireframeWriter_& w) { w.Square(1); });
    fill(gPyramidTables, [](CWireframeWriter_& w) { WritePyramid_(w); });
    // The lights' shapes: the unit shapes of their preview, at the middle resolution.
    const uint32_t m = gWireframeResolutions_[1];
    fill(gSphereLightTables, [m](CWireframeWriter_& w) { WriteSphere_(w, m); });
    fill(gConeLightTables, [m](CWireframeWriter_& w) { WriteCone_(w, m); });
    fill(gCylinderLightTables, [m](CWireframeWriter_& w) { WriteCylinder_(w, m); });
    fill(gCubeLightTables, [](CWireframeWriter_& w) { w.Box(0.5, 0.5, 0.5); });
    fill(gPyramidLightTables, [](CWireframeWriter_& w) { WritePyramid_(w); });
    fill(gDistantLightTables, [m](CWireframeWriter_& w) { WriteSphere_(w, m); });
    fill(gClusterLightTables[0], [m](CWireframeWriter_& w) { WriteSphere_(w, m); });
    fill(gClusterLightTables[1], [](CWireframeWriter_& w) { w.Box(1, 1, 1); });
    if (!err)
        err = BuildParallelLightOutlines();
    if (!err)
        err = BuildCameraWireModelGlobal();
    return err;
}

int32_t BuildCameraWireModelGlobal()
{
    return gCameraTables ? BuildCameraWireModel(*gCameraTables) : int32_t(kNoErr);
}

uint32_t WireframeResolution(uint32_t level)
{
    // A level out of range gets the first level's resolution.
    return level < kWireframeDetailLevels ? gWireframeResolutions_[level] : gWireframeResolutions_[0];
}

int32_t BuildTorusWireframe(CGeometryTables& tables, uint32_t n, double ring, double tube)
{
    return Fill_(&tables, [&](CWireframeWriter_& w) { WriteTorus_(w, n, ring, tube); });
}

int32_t BuildSquareOutline(CGeometryTables& tables)
{
    return Fill_(&tables, [](CWireframeWriter_& w) {
        static constexpr double kCorners[8][3] = {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
                                                  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},  {-1, -1, 1}};
        // Corners 0 to 3 lie at z = -1, and corner i + 4 lies opposite corner i at z = 1. The
        // edges are the first square, the four joins, then the second square; the indexes hold
        // because the table starts empty.
        static constexpr uint32_t kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                                   {3, 7}, {2, 6}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
        for (const auto& c : kCorners)
            w.Point(c[0], c[1], c[2]);
        for (const auto& e : kEdges)
            w.Edge(e[0], e[1]);
        // The light's direction: from the centre to twice the box's lower side.
        const uint32_t centre = w.Point(0, 0, 0);
        w.Edge(centre, w.Point(0, -2, 0));
    });
}

int32_t BuildCircularOutline(CGeometryTables& tables)
{
    return Fill_(&tables, [](CWireframeWriter_& w) {
        const uint32_t top = w.Ring(1, 1, 6), bottom = w.Ring(-1, 1, 6);
        for (uint32_t k = 0; k < 6; ++k)
            w.Edge(top + k, bottom + k);
    });
}

int32_t BuildParallelLightOutlines()
{
    // The second outline is built even when the first fails; the circular one's error wins.
    const int32_t circular = gParallelLightTables[0] ? BuildCircularOutline(*gParallelLightTables[0]) : kNoErr;
    const int32_t square = gParallelLightTables[1] ? BuildSquareOutline(*gParallelLightTables[1]) : kNoErr;
    return circular ? circular : square;
}

int32_t BuildCameraWireModel(CGeometryTables& tables)
{
    return Fill_(&tables, [](CWireframeWriter_& w) {
        C3dVector points[C3dCamera::kWireVertexCount];
        // kWireEdges holds indexes into this order, so the points must go in as given and into an
        // empty table.
        C3dCamera::WireVertices(points);
        for (const C3dVector& p : points)
            w.Point(p.x, p.y, p.z);
        for (const auto& edge : C3dCamera::kWireEdges)
            w.Edge(uint32_t(edge[0]), uint32_t(edge[1]));
    });
}
