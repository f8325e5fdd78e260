// Vertex transformation and projection, lights and view direction in object space, and texture
// coordinates of the rendering context.
#include "plugins/terrainsaver/render/Context3d.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTexCoordFactor = 0.25f;  // every generated texture coordinate carries it

// The determinant of the 3x3 of M's columns 0, 1 and 3 without row k.
float TransformMinor_(const float* m, int k)
{
    float r[3][3];
    for (int row = 0, out = 0; row < 4; ++row) {
        if (row == k)
            continue;
        r[out][0] = m[4 * row + 0];
        r[out][1] = m[4 * row + 1];
        r[out][2] = m[4 * row + 3];
        ++out;
    }
    return CPB_Det3(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]);
}

} // namespace

// Treats points as row vectors times the matrix and fills eyeVertices and screenVertices. False
// means that the cache could not be reserved and no vertex was transformed. Null positions skip
// the loop, but the updates after it still run.
bool CPB_Context3d::TransformVertices(const CPB_Matrix44& matrix, const CPB_Point3d& scale, const CPB_Point3d& offset)
{
    if (!ReserveVertexCache(vertexCount, normalCount, colourCount, texCoordCount))
        return false;
    const float* m = matrix.m;
    const float d0 = TransformMinor_(m, 0), d1 = TransformMinor_(m, 1), d2 = TransformMinor_(m, 2),
                d3 = TransformMinor_(m, 3);
    const float r = d3 != 0 ? 1.0f / d3 : 0.0f;
    // By Cramer's rule this is the object-space point whose transformed x, y and w are all 0, the
    // eye point. If x and y pass through and w = z + 5, then d3 = 1 and d2 = 5, giving (0, 0, -5).
    // When d3 is 0 there is no such point, and r = 0 yields a zero vector.
    viewVector = {-d0 * r, d1 * r, -d2 * r};
    const CPB_Point3d s{scale.x * viewScale.x, scale.y * viewScale.y, scale.z * viewScale.z};
    const CPB_Point3d o{offset.x + viewOffset.x, offset.y + viewOffset.y, offset.z + viewOffset.z};
    // If w does not vary with the point there is no perspective, and depth comes from column 2
    // instead of column 3.
    const bool parallel = m[3] * s.z == 0 && m[7] * s.z == 0 && m[11] * s.z == 0;
    const int depthColumn = parallel ? 2 : 3;
    float c0[4], c1[4], cz[4];
    for (int row = 0; row < 4; ++row) {
        c0[row] = m[4 * row] * s.x;
        c1[row] = m[4 * row + 1] * s.y;
        cz[row] = m[4 * row + depthColumn] * s.z;
    }
    uint8_t near = 0;
    const int32_t n = positions ? std::min(vertexCount, cacheRoom) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = positions + ptrdiff_t(i) * positionStride;
        CPB_Point3d& eye = eyeVertices[i];
        eye.x = p[0] * c0[0] + p[1] * c0[1] + p[2] * c0[2] + c0[3];
        eye.y = p[0] * c1[0] + p[1] * c1[1] + p[2] * c1[2] + c1[3];
        eye.z = p[0] * cz[0] + p[1] * cz[1] + p[2] * cz[2] + cz[3];
        if (parallel) {
            // Keeps a depth of exactly 0 from making the reciprocal infinite.
            eye.z += 0.000001f;
            screenVertices[i] = {eye.x + o.x, eye.y + o.y, 1.0f / eye.z};
        } else {
            // The third screen component is the reciprocal depth. The eye point (2, 1, 4) with o =
            // (100, 50) gives w = 0.25 and the screen point (100.5, 50.25, 0.25).
            const float w = 1.0f / eye.z;
            screenVertices[i] = {eye.x * w + o.x, eye.y * w + o.y, w};
            // Written as a negation so that a NaN depth is flagged too. One such vertex turns
            // clipping on for the whole set.
            if (!(eye.z >= kCPB_NearPlane))
                near = 1;
        }
    }
    nearClipping = parallel ? 0 : near;
    // Colours lit for the former transformation must not be taken as current, so the keys of
    // vertices and normals alike are marked stale.
    std::fill(lightKeys, lightKeys + std::min(std::max(vertexCount, normalCount), cacheRoom), kCPB_StaleKey);
    UpdateScanners();
    SetProjectionCentre(o.x, o.y, o.z);
    return true;
}

// The input is four rows of three. Order 0 puts its third column into the w column and passes z
// through, so perspective is possible. Any other order builds an affine matrix whose w column is
// (0, 0, 0, 1), which TransformVertices treats as parallel.
bool CPB_Context3d::TransformVertices3x4(const float a[12], const CPB_Point3d& scale, const CPB_Point3d& offset)
{
    CPB_Matrix44 m;
    if (matrixOrder == 0) {
        const float rows[16] = {a[0], a[1], 0, a[2], a[3], a[4], 0, a[5], a[6], a[7], 1, a[8], a[9], a[10], 0, a[11]};
        std::copy(rows, rows + 16, m.m);
    } else {
        const float rows[16] = {a[0], a[1], a[2], 0, a[3], a[4], a[5], 0, a[6], a[7], a[8], 0, a[9], a[10], a[11], 1};
        std::copy(rows, rows + 16, m.m);
    }
    return TransformVertices(m, scale, offset);
}

namespace {

// The frame with unit axes, its scales and the translation divided by them.
struct TransformNormalised_ {
    CPB_Point3d axis[3];
    CPB_Point3d translation;
};

void TransformApplyToLights_(CPB_Context3d& c, const TransformNormalised_& n)
{
    for (uint32_t i = 0; i < c.lights.count; ++i) {
        CPB_Light& light = c.lights.data[i];
        auto linear = [&](const CPB_Point3d& p) {
            return CPB_Point3d{p.x * n.axis[0].x + p.y * n.axis[1].x + p.z * n.axis[2].x,
                               p.x * n.axis[0].y + p.y * n.axis[1].y + p.z * n.axis[2].y,
                               p.x * n.axis[0].z + p.y * n.axis[1].z + p.z * n.axis[2].z};
        };
        light.objectDirection = linear(light.direction);
        light.objectDirection.Normalize();
        // Types 2 and 3 are the ones given a position in object space; the rest get a direction
        // alone.
        if (light.type == 2 || light.type == 3) {
            const CPB_Point3d p = linear(light.position);
            light.objectPosition = {p.x + n.translation.x, p.y + n.translation.y, p.z + n.translation.z};
        }
    }
}

// No scale may be 0, since each is inverted. Both others are compared with sx: 2, 2.0005, 2 counts
// as uniform, while 2, 2, 2.01 does not.
void TransformSetScales_(CPB_Context3d& c, float sx, float sy, float sz)
{
    c.normalScale = {sx, sy, sz};
    c.inverseScale = {1 / sx, 1 / sy, 1 / sz};
    c.nonUniformScale = std::fabs(sy - sx) > 0.001f || std::fabs(sz - sx) > 0.001f;
}

} // namespace

void CPB_Context3d::TransformLightsByFrame(const CPB_Matrix34& f)
{
    CPB_Point3d rows[3];
    f.Row0(rows[0]);
    f.Row1(rows[1]);
    f.Row2(rows[2]);
    const float sx = rows[0].Length(), sy = rows[1].Length(), sz = rows[2].Length();
    TransformSetScales_(*this, sx, sy, sz);
    TransformNormalised_ n;
    const float lengths[3] = {sx, sy, sz};
    for (int k = 0; k < 3; ++k)
        n.axis[k] = {rows[k].x / lengths[k], rows[k].y / lengths[k], rows[k].z / lengths[k]};
    // Uses inverseScale, so TransformSetScales_ has to run first.
    n.translation = {f.m[9] * inverseScale.x, f.m[10] * inverseScale.y, f.m[11] * inverseScale.z};
    TransformApplyToLights_(*this, n);
}

// The scales are the lengths of the 3x3 part's columns, and every element, translation included,
// is divided by the length of its own column.
void CPB_Context3d::TransformLights(const CPB_Matrix44& matrix)
{
    const float* m = matrix.m;
    const CPB_Point3d columns[3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
    const float sx = columns[0].Length(), sy = columns[1].Length(), sz = columns[2].Length();
    TransformSetScales_(*this, sx, sy, sz);
    const float lengths[3] = {sx, sy, sz};
    TransformNormalised_ n;
    for (int row = 0; row < 3; ++row)
        n.axis[row] = {m[4 * row] / lengths[0], m[4 * row + 1] / lengths[1], m[4 * row + 2] / lengths[2]};
    n.translation = {m[12] * inverseScale.x, m[13] * inverseScale.y, m[14] * inverseScale.z};
    TransformApplyToLights_(*this, n);
}

// Takes the matrix's third row, the direction in which it sends the z axis.
void CPB_Context3d::SetViewDirection(const CPB_Matrix44& m, bool negate)
{
    viewDirection = {m.m[8], m.m[9], m.m[10]};
    viewDirection.Normalize();
    if (negate)
        viewDirection = {-viewDirection.x, -viewDirection.y, -viewDirection.z};
}

void CPB_Context3d::SetViewDirectionByFrame(const CPB_Matrix34& f, bool negate)
{
    f.Row2(viewDirection);
    viewDirection.Normalize();
    if (negate)
        viewDirection = {-viewDirection.x, -viewDirection.y, -viewDirection.z};
}

bool CPB_Context3d::GenerateTexCoords(float xOffset)
{
    if (!ReserveVertexCache(vertexCount, normalCount, colourCount, texCoordCount))
        return false;
    // The two factors come to 1/64: with a scale of 1 and no offset, an input of 32 becomes 0.5.
    const float fu = texGenScaleU * kTexCoordFactor * 0.0625f, fv = texGenScaleV * kTexCoordFactor * 0.0625f;
    const int32_t n = texCoords ? std::min(texCoordCount, int32_t(activeCache->texCoordArray->count)) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* t = texCoords + ptrdiff_t(i) * texCoordStride;
        texCoordCache[i] = {fu * (t[0] + xOffset), fv * t[1]};
    }
    SetProjectionCentre(projectionCentre.x, projectionCentre.y, projectionCentre.z);
    return true;
}

bool CPB_Context3d::ProjectTexCoords(const CPB_Matrix44& matrix)
{
    const float* m = matrix.m;
    CPB_Matrix34 f;
    // The same choice as in TransformVertices: column 2 serves as the third one without
    // perspective, column 3 with it.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0)
        f.Set(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]);
    else
        f.Set(m[0], m[1], m[3], m[4], m[5], m[7], m[8], m[9], m[11], m[12], m[13], m[15]);
    return ProjectTexCoordsByFrame(f);
}

bool CPB_Context3d::ProjectTexCoordsByFrame(const CPB_Matrix34& f)
{
    if (!ReserveVertexCache(vertexCount, normalCount, colourCount, texCoordCount))
        return false;
    // From here on the context reads texture coordinates from its own cache, two floats apart, and
    // no longer from the caller's array.
    texCoords = reinterpret_cast<const float*>(texCoordCache);
    texCoordStride = 2;
    CPB_Point3d rows[3];
    f.Row0(rows[0]);
    f.Row1(rows[1]);
    f.Row2(rows[2]);
    // Rows of length 0.5 bring the product with a unit normal into -0.5 to 0.5 for perpendicular
    // axes; adding 0.5 and multiplying by 0.25 maps that to 0 to 0.25. With a = (0.5, 0, 0) and
    // b.x, b.y, c.x, c.y all 0, the normal (1, 0, 0) gives u = 0.25 and v = 0.125. A row of length
    // 0 would divide by zero.
    for (CPB_Point3d& r : rows) {
        const float twice = 2 * r.Length();
        r = {r.x / twice, r.y / twice, r.z / twice};
    }
    const CPB_Point3d &a = rows[0], &b = rows[1], &c = rows[2];
    const int32_t n = normals ? std::min({texCoordCount, normalCount, int32_t(activeCache->envCoords->count)}) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = normals + ptrdiff_t(i) * normalStride;
        envCoords[i] = {kTexCoordFactor * (p[0] * a.x + p[1] * b.x + p[2] * c.x + 0.5f),
                        kTexCoordFactor * (-(p[0] * a.y + p[1] * b.y + p[2] * c.y) + 0.5f)};
    }
    SetProjectionCentre(projectionCentre.x, projectionCentre.y, projectionCentre.z);
    return true;
}
