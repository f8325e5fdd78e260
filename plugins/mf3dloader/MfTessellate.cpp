/*
 * Turns the shapes of a 3DMF file into vertices, polygons and corner indices in a
 * PolygonAccumulator, moved through the enclosing groups' transforms and with z negated. A
 * conversion notes the current sizes as its base and slot, has GrowAccumulator make room, writes
 * the vertices through TessSetVertex and then points the new polygons at runs of the shared corner
 * list. A result of 0 covers shapes that are too small or inconsistent and add nothing, while
 * 10002 means room ran out and the accumulator has been emptied, so positions kept from before are
 * void. Group transforms and colours are read at the moment of conversion and must be set by then.
 * ConvertCaps adds faces over vertices that an earlier cylinder or cone left behind, so it has to
 * run after that conversion.
 */
#include "plugins/mf3dloader/MfTessellate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Index: accumulator; transforms; attributes; flat geometry; analytic geometry; NURBS.

namespace {

constexpr double kTessRadiansPerDegree = 0.01745329251994;
constexpr double kTessPi = 3.14159;
// Other numbers hang on this 40: the 9 degree step of TessRingPoint (40 * 9 = 360), the divisor 39
// in the curve sampling, the divisor 40 in the ellipsoid and the corners 78 and 79 that close a
// cylinder.
constexpr int kTessRing = 40;
// Samples along each side of a NURBS patch. The divisor 39 in ConvertNurbPatch is this count less
// one, so the two change together.
constexpr int kTessPatch = 40;

struct TessVec {
    float x, y, z;
};

TessVec TessOf(const MfPoint3& p) { return {p.x, p.y, p.z}; }

} // namespace

// ---- Accumulator --------------------------------------------------------------------------------

int32_t GrowAccumulator(PolygonAccumulator& a, int64_t n, int64_t m)
{
    // Corners and polygon starts are stored as int32_t, so both lists are held to what that type
    // can count. The sums are made in 64 bits, where they can't wrap before the comparison.
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    if (n < 0 || m < 0 || int64_t(a.vertices.size()) + n > limit || int64_t(a.polygons.size()) + m > limit) {
        ClearAccumulator(a);
        return 10002;
    }
    // The vertices may already have grown when the polygons fail to. Clearing everything keeps a
    // half-grown pair from being seen by the caller.
    try {
        // Existing entries keep their index. The new ones start from default values, which is what
        // a polygon slot still holds when its converter skips it.
        a.vertices.resize(a.vertices.size() + size_t(n), AccumVertex{});
        a.polygons.resize(a.polygons.size() + size_t(m));
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    return 0;
}

void ClearAccumulator(PolygonAccumulator& a)
{
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. That matters here because this also runs after a failed allocation.
    std::vector<AccumVertex>().swap(a.vertices);
    std::vector<AccumPolygon>().swap(a.polygons);
    std::vector<int32_t>().swap(a.corners);
}

// ---- Transforms ---------------------------------------------------------------------------------

void SetIdentity(float m[16])
{
    // In a 4 by 4 matrix stored flat, the diagonal is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// Points are row vectors, so the translation sits in m[12] to m[14]. The walk goes from the
// innermost group outwards through parent, each step feeding the next. A null group leaves the
// point as it is.
void TransformPoint(const GroupFrame* group, float& x, float& y, float& z)
{
    for (const GroupFrame* g = group; g; g = g->parent) {
        const float* m = g->transform;
        const float nx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float ny = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float nz = x * m[2] + y * m[6] + z * m[10] + m[14];
        // All three results are worked out before any is stored, since each of them needs the old
        // x, y and z.
        x = nx, y = ny, z = nz;
    }
}

// Takes the same path through the groups as TransformPoint but leaves out m[12] to m[14], because
// moving an object doesn't turn its directions.
void TransformNormal(const GroupFrame* group, float& x, float& y, float& z)
{
    for (const GroupFrame* g = group; g; g = g->parent) {
        const float* m = g->transform;
        const float nx = x * m[0] + y * m[4] + z * m[8];
        const float ny = x * m[1] + y * m[5] + z * m[9];
        const float nz = x * m[2] + y * m[6] + z * m[10];
        x = nx, y = ny, z = nz;
    }
    // Scaling in the groups changes the length, so it is brought back to 1 once at the end. A zero
    // vector stays zero instead of being divided by 0.
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length != 0)
        x /= length, y /= length, z /= length;
}

// Replaces a with a times b. With row vectors this means that a acts on a point first and b after
// it.
void MultiplyMatrix4(float a[16], const float b[16])
{
    // The product is gathered apart because a is still being read while it is formed. It also lets
    // a and b be the same matrix.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    std::memcpy(a, r, sizeof(r));
}

namespace {

// An object with fewer values than expected reads as 0 for the rest, so the callers needn't check
// the count.
float TessValue(const MfFieldsObject& o, size_t i) { return i < o.values.size() ? o.values[i].f : 0.0f; }

// NaN is tested first because it compares false with everything and would pass through min and max
// unchanged.
float TessClamp(float v, float low, float high) { return std::isnan(v) ? low : std::min(std::max(v, low), high); }

} // namespace

// The move is multiplied on after what the group already holds, so the order of calls counts. For
// x = 1, a scale of 2 followed by a move of 1 gives 3; the move followed by the scale gives 4.
void ApplyTranslate(GroupFrame& group, const MfFieldsObject& translate)
{
    float m[16];
    SetIdentity(m);
    m[12] = TessValue(translate, 0), m[13] = TessValue(translate, 1), m[14] = TessValue(translate, 2);
    MultiplyMatrix4(group.transform, m);
}

void ApplyScale(GroupFrame& group, const MfFieldsObject& scale)
{
    float m[16];
    SetIdentity(m);
    m[0] = TessValue(scale, 0), m[5] = TessValue(scale, 1), m[10] = TessValue(scale, 2);
    MultiplyMatrix4(group.transform, m);
}

// ---- Attributes ---------------------------------------------------------------------------------

void SetDiffuseColor(AttributeSetValues* set, const MfFieldsObject& colour)
{
    // A null set means there is nowhere to put the colour, and the call does nothing. The other
    // attribute setters below treat null the same way.
    if (!set)
        return;
    for (int i = 0; i < 3; ++i)
        set->diffuse[i] = TessClamp(TessValue(colour, size_t(i)), 0, 1);
    // The flag is what tells a colour that was given from the member's starting value, so it is
    // set even when clamping changed the numbers.
    set->hasDiffuse = true;
}

void SetSpecularColor(AttributeSetValues* set, const MfFieldsObject& colour)
{
    if (!set)
        return;
    for (int i = 0; i < 3; ++i)
        set->specular[i] = TessClamp(TessValue(colour, size_t(i)), 0, 1);
    set->hasSpecular = true;
}

void SetTransparencyColor(AttributeSetValues* set, const MfFieldsObject& colour)
{
    if (!set)
        return;
    for (int i = 0; i < 3; ++i)
        set->transparency[i] = TessClamp(TessValue(colour, size_t(i)), 0, 1);
    set->hasTransparency = true;
}

void SetSpecularControl(AttributeSetValues* set, const MfFieldsObject& value)
{
    if (!set)
        return;
    // The range here is 0 to 255, unlike the 0 to 1 of the colours and the ambient coefficient.
    set->specularControl = TessClamp(TessValue(value, 0), 0, 255);
    set->hasSpecularControl = true;
}

void SetAmbientCoefficient(AttributeSetValues* set, const MfFieldsObject& value)
{
    if (!set)
        return;
    set->ambient = TessClamp(TessValue(value, 0), 0, 1);
    set->hasAmbient = true;
}

// Copies over just the parts whose flag is set in values. What the vertex had before stays for the
// others, and its flags are added to, not replaced.
void MergeVertexAttributes(AccumVertex& vertex, const VertexAttributeValues& values)
{
    if (values.flags & VertexAttributeValues::kUV) {
        vertex.u = values.u, vertex.v = values.v;
        vertex.flags |= VertexAttributeValues::kUV;
    }
    if (values.flags & VertexAttributeValues::kNormal) {
        vertex.nx = values.nx, vertex.ny = values.ny, vertex.nz = values.nz;
        vertex.flags |= VertexAttributeValues::kNormal;
    }
}

// ---- Flat geometry ------------------------------------------------------------------------------

namespace {

// Negating z comes after all the group transforms, which work in the file's own axes. Without a
// group, (1, 2, 3) is stored as (1, 2, -3). The mirroring also reverses the sense in which a
// polygon's corners run when seen from a given side.
void TessSetVertex(AccumVertex& v, const GroupFrame* g, float x, float y, float z)
{
    TransformPoint(g, x, y, z);
    v.x = x, v.y = y, v.z = -z;
}

// Fills a slot that GrowAccumulator has already made. The corners are counted from the shape's
// first vertex and base is added here: with base 10, {0, 1, 1} is stored as 10, 11, 11.
int32_t TessPolygon(PolygonAccumulator& a, size_t slot, const GroupFrame* g, std::initializer_list<int32_t> corners,
                    int32_t base)
{
    try {
        AccumPolygon& p = a.polygons[slot];
        // The start must be taken before the corners are pushed, as it is the current end of the
        // shared list.
        p.first = int32_t(a.corners.size());
        p.count = int32_t(corners.size());
        for (int32_t c : corners)
            a.corners.push_back(base + c);
        // The group's colours are copied at this point, so a later change to the group doesn't
        // reach polygons already made.
        p.colours = g ? g->colours : PackedColorAttributes{};
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    return 0;
}

// A polygon over count consecutive vertices from first (step apart).
int32_t TessRun(PolygonAccumulator& a, size_t slot, const GroupFrame* g, int32_t first, int32_t count, int32_t step)
{
    try {
        AccumPolygon& p = a.polygons[slot];
        p.first = int32_t(a.corners.size());
        p.count = count;
        // A step of 2 picks one ring out of a cylinder's interleaved vertices: first 1, count 40
        // gives 1, 3, 5 up to 79.
        for (int32_t i = 0; i < count; ++i)
            a.corners.push_back(first + i * step);
        p.colours = g ? g->colours : PackedColorAttributes{};
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    return 0;
}

} // namespace

int32_t ConvertPoints(const MfPointsObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    // Caps the count at half the int32_t range, so the narrowing and the index sums made from n
    // alone stay within the type.
    const int32_t n = int32_t(std::min<size_t>(o.points.size(), size_t(std::numeric_limits<int32_t>::max() / 2)));
    const bool polygon = o.type == MfCode("plyg");
    const bool polyLine = o.type == MfCode("plyl");
    // Too few points for the shape is not an error: nothing is added and the result is 0.
    if ((polygon && n < 3) || (polyLine && n < 2) || n < 1)
        return 0;
    // A polyline has one polygon for each segment, so 4 points take 3 slots. The other types take
    // a single slot.
    const int64_t polygons = polyLine ? n - 1 : 1;
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, n, polygons))
        return r;
    for (int32_t i = 0; i < n; ++i)
        TessSetVertex(a.vertices[size_t(base + i)], g, o.points[size_t(i)].x, o.points[size_t(i)].y, o.points[size_t(i)].z);
    // A point is kept as a triangle with all three corners on one vertex, and a line as one that
    // repeats its second vertex. Consumers of the accumulator must expect such polygons without
    // area.
    if (o.type == MfCode("pnt "))
        return TessPolygon(a, slot, g, {0, 0, 0}, base);
    if (o.type == MfCode("line"))
        return TessPolygon(a, slot, g, {0, 1, 1}, base);
    if (polyLine) {
        for (int32_t k = 0; k + 1 < n; ++k)
            if (int32_t r = TessPolygon(a, slot + size_t(k), g, {k, k + 1, k + 1}, base))
                return r;
        return 0;
    }
    return TessRun(a, slot, g, base, n, 1);
}

// Gives each contour of 3 or more points a polygon of its own; none is cut out of another. Contour
// sizes 4, 2 and 3 make 7 vertices and 3 slots, of which the middle one keeps its default values.
int32_t ConvertGeneralPolygon(const MfGeneralPolygonObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    if (o.contours.empty())
        return 0;
    int64_t vertices = 0;
    // This test must match the one in the loop below, or the vertices written there would not
    // agree with the room made for them.
    for (const auto& c : o.contours)
        if (c.size() >= 3)
            vertices += int64_t(c.size());
    int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, vertices, int64_t(o.contours.size())))
        return r;
    for (size_t k = 0; k < o.contours.size(); ++k) {
        const auto& c = o.contours[k];
        if (c.size() < 3)
            continue;
        for (size_t i = 0; i < c.size(); ++i)
            TessSetVertex(a.vertices[size_t(base) + i], g, c[i].x, c[i].y, c[i].z);
        if (int32_t r = TessRun(a, slot + k, g, base, int32_t(c.size()), 1))
            return r;
        // Moves on by the points actually written, while the slot follows the contour's number k,
        // skipped contours included.
        base += int32_t(c.size());
    }
    return 0;
}

int32_t ConvertTriGrid(const MfTriGridObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    const int64_t rows = o.rows, columns = o.columns;
    // The cell loops index by row * columns + column, so the point list must have exactly that
    // many entries and at least one cell.
    if (rows < 2 || columns < 2 || int64_t(o.points.size()) != rows * columns)
        return 0;
    const int32_t base = int32_t(a.vertices.size());
    size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, rows * columns, 2 * (rows - 1) * (columns - 1)))
        return r;
    for (size_t i = 0; i < o.points.size(); ++i)
        TessSetVertex(a.vertices[size_t(base) + i], g, o.points[i].x, o.points[i].y, o.points[i].z);
    const int32_t c = int32_t(columns);
    for (int32_t row = 0; row + 1 < int32_t(rows); ++row)
        for (int32_t column = 0; column + 1 < c; ++column) {
            // j is the cell's first vertex and j + c the one below it in the next row. With 4
            // columns, the first cell gives the triangles {1, 4, 0} and {1, 5, 4}, which share the
            // diagonal from 1 to 4 and run the same way round.
            const int32_t j = row * c + column;
            if (int32_t r = TessPolygon(a, slot++, g, {j + 1, j + c, j}, base))
                return r;
            if (int32_t r = TessPolygon(a, slot++, g, {j + 1, j + c + 1, j + c}, base))
                return r;
        }
    return 0;
}

// Vertices are copied once and shared by the faces. Face f goes with slot + f even when earlier
// faces are left out, so polygons and faces stay in step.
int32_t ConvertMesh(const MfMeshObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, int64_t(o.vertices.size()), int64_t(o.faces.size())))
        return r;
    for (size_t i = 0; i < o.vertices.size(); ++i)
        TessSetVertex(a.vertices[size_t(base) + i], g, o.vertices[i].x, o.vertices[i].y, o.vertices[i].z);
    try {
        // One reservation for the mesh's whole index list spares the face loop repeated growth.
        a.corners.reserve(a.corners.size() + o.indices.size());
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    for (size_t f = 0; f < o.faces.size(); ++f) {
        const MfMeshFace& face = o.faces[f];
        if (face.count < 3)
            continue;
        const uint32_t* indices = o.IndicesOf(face);
        const uint32_t n = uint32_t(face.count);
        // A face that names a vertex the mesh lacks is left out whole.
        if (std::any_of(indices, indices + n, [&](uint32_t i) { return i >= o.vertices.size(); }))
            continue;
        AccumPolygon& p = a.polygons[slot + f];
        p.first = int32_t(a.corners.size());
        p.count = int32_t(n);
        for (uint32_t i = 0; i < n; ++i)
            a.corners.push_back(base + int32_t(indices[i]));
        p.colours = g ? g->colours : PackedColorAttributes{};
    }
    return 0;
}

// ---- Analytic geometry --------------------------------------------------------------------------

namespace {

TessVec TessAdd(TessVec a, TessVec b, float s = 1) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

// Ring vertex i: O + sin(angle) M + cos(angle) m, the angles 9 degrees apart.
TessVec TessRingPoint(const MfQuadricData& d, int i)
{
    // Vertex 0 lies at the origin plus the minor radius and vertex 10, at 90 degrees, at the
    // origin plus the major radius. Vertex 40 would be vertex 0 again, so rings are closed by
    // index and not by a repeated vertex.
    const double angle = i * 9 * kTessRadiansPerDegree;
    const double s = std::sin(angle), c = std::cos(angle);
    return {float(d.origin.x + s * d.majorRadius.x + c * d.minorRadius.x),
            float(d.origin.y + s * d.majorRadius.y + c * d.minorRadius.y),
            float(d.origin.z + s * d.majorRadius.z + c * d.minorRadius.z)};
}

void TessSet(AccumVertex& v, const GroupFrame* g, TessVec p) { TessSetVertex(v, g, p.x, p.y, p.z); }

// Objects without data take the unit axes at the origin.
MfQuadricData TessDefaults(int32_t type)
{
    MfQuadricData d;
    // The flat shapes get their radii along x and y. The solid ones need x for the orientation, so
    // their radii move to y and z.
    if (type == MfCode("disk") || type == MfCode("elps")) {
        d.majorRadius = {1, 0, 0};
        d.minorRadius = {0, 1, 0};
    } else {
        d.orientation = {1, 0, 0};
        d.majorRadius = {0, 1, 0};
        d.minorRadius = {0, 0, 1};
    }
    return d;
}

// The three edge vectors needn't be at right angles, so any parallelepiped comes out right. The 8
// corners are shared between the 6 four-sided faces.
int32_t ConvertBox(const MfQuadricData& d, const GroupFrame* g, PolygonAccumulator& a)
{
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, 8, 6))
        return r;
    const TessVec O = TessOf(d.origin), o = TessOf(d.orientation), M = TessOf(d.majorRadius), m = TessOf(d.minorRadius);
    const TessVec corners[8] = {O,
                                TessAdd(O, o),
                                TessAdd(TessAdd(O, o), M),
                                TessAdd(O, M),
                                TessAdd(TessAdd(O, M), m),
                                TessAdd(TessAdd(TessAdd(O, o), M), m),
                                TessAdd(TessAdd(O, o), m),
                                TessAdd(O, m)};
    for (int i = 0; i < 8; ++i)
        TessSet(a.vertices[size_t(base + i)], g, corners[i]);
    // These lists depend on the order of the corners above. {2, 1, 6, 5}, for instance, is the
    // face at the far end of the orientation, and {3, 4, 7, 0} the one opposite it.
    const std::initializer_list<int32_t> faces[6] = {{0, 1, 2, 3}, {3, 2, 5, 4}, {4, 5, 6, 7},
                                                     {7, 6, 1, 0}, {2, 1, 6, 5}, {3, 4, 7, 0}};
    for (int f = 0; f < 6; ++f)
        if (int32_t r = TessPolygon(a, slot + size_t(f), g, faces[f], base))
            return r;
    return 0;
}

// Serves both disk and cone, which differ just in where the apex lies. The ring takes the first 40
// vertices and the apex the last, an order that ConvertCaps relies on to find a cone's ring.
int32_t TessFan(const MfQuadricData& d, const GroupFrame* g, PolygonAccumulator& a, TessVec apex)
{
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, kTessRing + 1, kTessRing))
        return r;
    for (int i = 0; i < kTessRing; ++i)
        TessSet(a.vertices[size_t(base + i)], g, TessRingPoint(d, i));
    TessSet(a.vertices[size_t(base + kTessRing)], g, apex);
    // The remainder closes the fan: at k = 40 the triangle is {39, 40, 0}, where 40 is the apex.
    for (int32_t k = 1; k <= kTessRing; ++k)
        if (int32_t r = TessPolygon(a, slot + size_t(k - 1), g, {k - 1, kTessRing, k % kTessRing}, base))
            return r;
    return 0;
}

int32_t ConvertEllipse(const MfQuadricData& d, const GroupFrame* g, PolygonAccumulator& a)
{
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, kTessRing, 1))
        return r;
    for (int i = 0; i < kTessRing; ++i)
        TessSet(a.vertices[size_t(base + i)], g, TessRingPoint(d, i));
    return TessRun(a, slot, g, base, kTessRing, 1);
}

// The two rings are interleaved: even vertices lie on the ring at the origin, odd ones on the same
// ring moved by the orientation. ConvertCaps depends on this layout.
int32_t ConvertCylinder(const MfQuadricData& d, const GroupFrame* g, PolygonAccumulator& a)
{
    const int32_t base = int32_t(a.vertices.size());
    size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, 2 * kTessRing, 2 * kTessRing))
        return r;
    for (int i = 0; i < kTessRing; ++i) {
        const TessVec p = TessRingPoint(d, i);
        TessSet(a.vertices[size_t(base + 2 * i)], g, p);
        TessSet(a.vertices[size_t(base + 2 * i + 1)], g, TessAdd(p, TessOf(d.orientation)));
    }
    for (int32_t i = 0; i < kTessRing - 1; ++i) {
        if (int32_t r = TessPolygon(a, slot++, g, {2 * i, 2 * i + 1, 2 * i + 3}, base))
            return r;
        if (int32_t r = TessPolygon(a, slot++, g, {2 * i + 3, 2 * i + 2, 2 * i}, base))
            return r;
    }
    // The last strip joins the pair 78 and 79 back to the pair 0 and 1, which the loop's 2 * i + 3
    // would overshoot.
    if (int32_t r = TessPolygon(a, slot++, g, {78, 79, 1}, base))
        return r;
    return TessPolygon(a, slot, g, {1, 0, 78}, base);
}

// The poles lie along the minor radius, with 39 rings of 40 vertices between them. That makes 2 +
// 39 * 40 = 1562 vertices, and 2 * 40 + 38 * 80 = 3120 triangles.
int32_t ConvertEllipsoid(const MfQuadricData& d, const GroupFrame* g, PolygonAccumulator& a)
{
    constexpr int rings = 39;
    const int32_t base = int32_t(a.vertices.size());
    size_t slot = a.polygons.size();
    if (int32_t r = GrowAccumulator(a, 2 + rings * kTessRing, 2 * kTessRing + (rings - 1) * 2 * kTessRing))
        return r;
    const TessVec O = TessOf(d.origin), o = TessOf(d.orientation), M = TessOf(d.majorRadius), m = TessOf(d.minorRadius);
    TessSet(a.vertices[size_t(base)], g, TessAdd(O, m));
    TessSet(a.vertices[size_t(base + 1)], g, TessAdd(O, m, -1));
    for (int s = 1; s <= rings; ++s) {
        // The rings run from s = 1 to 39 because phi at 0 or pi would put all 40 vertices on a
        // pole. Ring 20 is the equator.
        const double phi = s * kTessPi / 40;
        for (int j = 0; j < kTessRing; ++j) {
            const double theta = 2 * j * kTessPi / 40;
            const double a1 = std::sin(phi) * std::cos(theta), a2 = std::sin(phi) * std::sin(theta), a3 = std::cos(phi);
            const TessVec p = {float(O.x + a1 * o.x + a2 * M.x + a3 * m.x), float(O.y + a1 * o.y + a2 * M.y + a3 * m.y),
                               float(O.z + a1 * o.z + a2 * M.z + a3 * m.z)};
            TessSet(a.vertices[size_t(base + 2 + kTessRing * (s - 1) + j)], g, p);
        }
    }
    // Gives the index of a ring vertex counted from base, the first two places being the poles:
    // R(1, 0) is 2 and R(39, 39) is 1561. It must agree with the place each vertex was written to
    // above.
    auto R = [](int s, int j) { return int32_t(2 + kTessRing * (s - 1) + j); };
    for (int j = 0; j < kTessRing; ++j)
        if (int32_t r = TessPolygon(a, slot++, g, {0, R(1, (j + 1) % kTessRing), R(1, j)}, base))
            return r;
    for (int s = 2; s <= rings; ++s)
        for (int j = 0; j < kTessRing; ++j) {
            // The column wraps from 39 to 0, so the seam needs no second set of vertices.
            const int jn = (j + 1) % kTessRing;
            if (int32_t r = TessPolygon(a, slot++, g, {R(s - 1, j), R(s - 1, jn), R(s, jn)}, base))
                return r;
            if (int32_t r = TessPolygon(a, slot++, g, {R(s, jn), R(s, j), R(s - 1, j)}, base))
                return r;
        }
    for (int j = 0; j < kTessRing; ++j)
        if (int32_t r = TessPolygon(a, slot++, g, {R(rings, j), R(rings, (j + 1) % kTessRing), 1}, base))
            return r;
    return 0;
}

} // namespace

int32_t ConvertQuadric(const MfQuadricObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    // An object without data of its own is still drawn, with the unit axes for its type.
    const MfQuadricData d = o.data ? *o.data : TessDefaults(o.type);
    switch (o.type) {
    case MfCode("box "): return ConvertBox(d, g, a);
    case MfCode("elps"): return ConvertEllipse(d, g, a);
    case MfCode("disk"): return TessFan(d, g, a, TessOf(d.origin));
    case MfCode("cone"): return TessFan(d, g, a, TessAdd(TessOf(d.origin), TessOf(d.orientation)));
    case MfCode("cyln"): return ConvertCylinder(d, g, a);
    case MfCode("elpd"): return ConvertEllipsoid(d, g, a);
    default: return 0;
    }
}

// Adds polygons but no vertices, reusing the ring that the side surface left. The indices count
// from 0, not from a base, so the cylinder or cone must be the first thing in the accumulator.
// Root types other than these two are left as they are.
int32_t ConvertCaps(uint32_t flags, int32_t rootType, const GroupFrame* g, PolygonAccumulator& a)
{
    if (a.vertices.empty() || a.polygons.empty())
        return 0;
    if (rootType == MfCode("cyln")) {
        if (a.vertices.size() < 2 * kTessRing)
            return 0;
        // Bit 2 closes the end moved by the orientation, the odd vertices. Bit 1 closes the end at
        // the origin, the even ones, and is also the bit that closes a cone.
        if (flags & 2) {
            const size_t slot = a.polygons.size();
            if (int32_t r = GrowAccumulator(a, 0, 1))
                return r;
            if (int32_t r = TessRun(a, slot, g, 1, kTessRing, 2))
                return r;
        }
        if (flags & 1) {
            const size_t slot = a.polygons.size();
            if (int32_t r = GrowAccumulator(a, 0, 1))
                return r;
            if (int32_t r = TessRun(a, slot, g, 0, kTessRing, 2))
                return r;
        }
    } else if (rootType == MfCode("cone") && (flags & 1) && a.vertices.size() >= kTessRing) {
        const size_t slot = a.polygons.size();
        if (int32_t r = GrowAccumulator(a, 0, 1))
            return r;
        return TessRun(a, slot, g, 0, kTessRing, 1);
    }
    return 0;
}

// ---- NURBS --------------------------------------------------------------------------------------

int FindKnotSpan(double u, const double* knots, int n, int k)
{
    int span = 0;
    // The end of the range belongs to no half-open span, so it is given the last one. With knots 0
    // 0 0 1 1 1, n = 3 and k = 3, u = 1 gives span 2, and so does u = 0.5, which walks down from
    // 5.
    if (u == knots[n]) {
        span = n - 1;
    } else {
        span = n + k - 1;
        while (span > 0 && u < knots[span])
            --span;
    }
    // Knots out of order could leave the span where no k control points end: keep it where
    // the basis can be evaluated.
    return std::min(std::max(span, k - 1), n - 1);
}

// Builds the k functions that can be nonzero on the span, raising the degree by one on each pass
// and working in place. With k = 2, knots 0 0 1 1, span 1 and u = 0.25, left[1] is 0.25 and
// right[1] is 0.75, so out becomes 0.75, 0.25. The arrays hold 64, so callers must keep the order
// below that, as TessKnotsUsable does.
void BasisFunctions(double u, int span, const double* knots, int k, double* out)
{
    const int p = k - 1;
    double left[64], right[64];
    out[0] = 1;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - knots[span + 1 - j];
        right[j] = knots[span + j] - u;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            // Repeated knots can make the denominator 0; such a term counts as 0.
            const double temp = denominator != 0 ? out[r] / denominator : 0;
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
}

// Derives from the functions one degree lower, scaled by the length of the knot span. The scale
// alters the size of the derivatives, not their direction. For k = 2, knots 0 0 1 1 and span 1,
// the result is -1, 1.
void BasisDerivatives(double u, int span, const double* knots, int k, double* out)
{
    const int p = k - 1;
    double lower[64] = {};
    if (p >= 1)
        BasisFunctions(u, span, knots, k - 1, lower); // functions span-p+1 .. span
    const double length = knots[span + 1] - knots[span];
    for (int r = 0; r <= p; ++r) {
        const int i = span - p + r;
        // N(i, p-1) is lower[r - 1], N(i+1, p-1) is lower[r].
        const double a = r >= 1 ? lower[r - 1] : 0;
        const double b = r <= p - 1 ? lower[r] : 0;
        const double da = knots[i + p] - knots[i], db = knots[i + p + 1] - knots[i + 1];
        double d = 0;
        if (da != 0)
            d += p * a / da;
        if (db != 0)
            d -= p * b / db;
        out[r] = d * length;
    }
}

namespace {

// Orders above this are not sampled (the basis arrays are fixed).
constexpr uint32_t kTessMaxOrder = 32;

// Keeps out data the samplers would index beyond: knots must number order plus points, and at
// least one full set of control points must exist. Order 3 with 5 points needs 8 knots.
bool TessKnotsUsable(const std::vector<float>& knots, uint32_t order, uint64_t points)
{
    return order >= 2 && order <= kTessMaxOrder && points >= order && knots.size() == order + points;
}

} // namespace

int32_t ConvertNurbCurve(const MfNurbCurveObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    const int k = int(o.order), n = int(o.points.size());
    if (!TessKnotsUsable(o.knots, o.order, o.points.size()))
        return 0;
    const int32_t base = int32_t(a.vertices.size());
    const size_t slot = a.polygons.size();
    std::vector<double> knots;
    try {
        knots.assign(o.knots.begin(), o.knots.end());
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    if (int32_t r = GrowAccumulator(a, kTessRing, kTessRing - 1))
        return r;
    double basis[64];
    for (int i = 0; i < kTessRing; ++i) {
        // The curve is defined from knot k - 1 to knot n, as outside it fewer than k functions are
        // at work. Dividing by 39 lets the 40 samples take in both ends.
        const double u = knots[size_t(k - 1)] + (knots[size_t(n)] - knots[size_t(k - 1)]) * i / 39;
        const int span = FindKnotSpan(u, knots.data(), n, k);
        BasisFunctions(u, span, knots.data(), k, basis);
        double x = 0, y = 0, z = 0, w = 0;
        for (int j = 0; j < k; ++j) {
            // FindKnotSpan keeps the span between k - 1 and n - 1, so this index stays within the
            // points. With k = 4 and span 5 it runs from 2 to 5.
            const MfPoint4& p = o.points[size_t(span - k + 1 + j)];
            // The coordinates are summed without being multiplied by w, so control points are
            // taken as already weighted: x = 4 with w = 2 stands for a position of 2.
            x += basis[j] * p.x, y += basis[j] * p.y, z += basis[j] * p.z, w += basis[j] * p.w;
        }
        // A weight sum of 0 has no point: it stays at the origin.
        if (w != 0)
            x /= w, y /= w, z /= w;
        else
            x = y = z = 0;
        TessSetVertex(a.vertices[size_t(base + i)], g, float(x), float(y), float(z));
    }
    for (int32_t i = 0; i + 1 < kTessRing; ++i)
        if (int32_t r = TessPolygon(a, slot + size_t(i), g, {i, i + 1, i + 1}, base))
            return r;
    return 0;
}

int32_t ConvertNurbPatch(const MfNurbPatchObject& o, const GroupFrame* g, PolygonAccumulator& a)
{
    const int ku = int(o.uOrder), kv = int(o.vOrder), c = int(o.columns), rcount = int(o.rows);
    // Columns go with the u knots and rows with the v knots. The point grid must be complete,
    // since it is read row by row.
    if (!TessKnotsUsable(o.uKnots, o.uOrder, o.columns) || !TessKnotsUsable(o.vKnots, o.vOrder, o.rows) ||
        o.points.size() != size_t(o.rows) * o.columns)
        return 0;
    const int32_t base = int32_t(a.vertices.size());
    size_t slot = a.polygons.size();
    std::vector<double> uk, vk;
    try {
        uk.assign(o.uKnots.begin(), o.uKnots.end());
        vk.assign(o.vKnots.begin(), o.vKnots.end());
    } catch (const std::bad_alloc&) {
        ClearAccumulator(a);
        return 10002;
    }
    if (int32_t r = GrowAccumulator(a, kTessPatch * kTessPatch, 2 * (kTessPatch - 1) * (kTessPatch - 1)))
        return r;
    double nu[64], nv[64], du[64], dv[64];
    for (int row = 0; row < kTessPatch; ++row) {
        const double v = vk[size_t(kv - 1)] + (vk[size_t(rcount)] - vk[size_t(kv - 1)]) * row / 39;
        const int vs = FindKnotSpan(v, vk.data(), rcount, kv);
        BasisFunctions(v, vs, vk.data(), kv, nv);
        BasisDerivatives(v, vs, vk.data(), kv, dv);
        for (int column = 0; column < kTessPatch; ++column) {
            const double u = uk[size_t(ku - 1)] + (uk[size_t(c)] - uk[size_t(ku - 1)]) * column / 39;
            const int us = FindKnotSpan(u, uk.data(), c, ku);
            BasisFunctions(u, us, uk.data(), ku, nu);
            BasisDerivatives(u, us, uk.data(), ku, du);
            double A[3] = {}, D = 0, Au[3] = {}, Du = 0, Av[3] = {}, Dv = 0;
            for (int j = 0; j < kv; ++j)
                for (int i = 0; i < ku; ++i) {
                    const MfPoint4& p = o.points[size_t(vs - kv + 1 + j) * size_t(c) + size_t(us - ku + 1 + i)];
                    // b weighs the point itself; bu and bv swap in the derivative for one
                    // direction and keep the plain function for the other.
                    const double b = nu[i] * nv[j], bu = du[i] * nv[j], bv = nu[i] * dv[j];
                    A[0] += b * p.x, A[1] += b * p.y, A[2] += b * p.z, D += b * p.w;
                    Au[0] += bu * p.x, Au[1] += bu * p.y, Au[2] += bu * p.z, Du += bu * p.w;
                    Av[0] += bv * p.x, Av[1] += bv * p.y, Av[2] += bv * p.z, Dv += bv * p.w;
                }
            double P[3] = {0, 0, 0}, Pu[3] = {0, 0, 0}, Pv[3] = {0, 0, 0};
            if (D != 0)
                for (int q = 0; q < 3; ++q) {
                    P[q] = A[q] / D;
                    // The quotient rule for A / D: the weight changes along the surface too, so Au
                    // / D alone would give a wrong tangent.
                    Pu[q] = (D * Au[q] - A[q] * Du) / (D * D);
                    Pv[q] = (D * Av[q] - A[q] * Dv) / (D * D);
                }
            AccumVertex& vertex = a.vertices[size_t(base + kTessPatch * row + column)];
            TessSetVertex(vertex, g, float(P[0]), float(P[1]), float(P[2]));
            // The cross product of the u and v tangents. Where they are parallel or one vanishes,
            // as at a collapsed edge, it has no direction and the normal is stored as zero.
            double n[3] = {Pu[1] * Pv[2] - Pu[2] * Pv[1], Pu[2] * Pv[0] - Pu[0] * Pv[2], Pu[0] * Pv[1] - Pu[1] * Pv[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0)
                n[0] /= length, n[1] /= length, n[2] /= length;
            else
                n[0] = n[1] = n[2] = 0;
            // The texture coordinates are the knot parameters themselves and aren't scaled to 0 to
            // 1: knots from 2 to 5 give values from 2 to 5.
            vertex.u = float(u), vertex.v = float(v);
            vertex.nx = float(n[0]), vertex.ny = float(n[1]), vertex.nz = float(n[2]);
            vertex.flags = VertexAttributeValues::kUV | VertexAttributeValues::kNormal;
        }
    }
    for (int row = 0; row + 1 < kTessPatch; ++row)
        for (int column = 0; column + 1 < kTessPatch; ++column) {
            // The cells are split as in ConvertTriGrid, giving 2 * 39 * 39 = 3042 triangles, the
            // number of slots made above.
            const int32_t j = kTessPatch * row + column;
            if (int32_t r = TessPolygon(a, slot++, g, {j + 1, j + kTessPatch, j}, base))
                return r;
            if (int32_t r = TessPolygon(a, slot++, g, {j + 1, j + kTessPatch + 1, j + kTessPatch}, base))
                return r;
        }
    return 0;
}
