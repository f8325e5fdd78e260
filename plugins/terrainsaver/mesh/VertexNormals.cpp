#include "plugins/terrainsaver/mesh/VertexNormals.h"

#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <cfloat>
#include <cmath>

namespace yqk {

namespace {




// The angle between two edges leaving a corner, 0 for a degenerate corner.
float CornerAngle_(const Float3& e1, const Float3& e2)
{
    const float lengths = std::sqrt(Dot(e1, e1) * Dot(e2, e2));
    if (lengths <= 0.0f)
        return 0.0f;
    float c = Dot(e1, e2) / lengths;
    c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
    return std::acos(c);
}

}  // namespace

void ComputeVertexNormals(const DuTriang& triang, const GrowArray<Float3>& coords, GrowArray<Float3>& normals,
                          GrowArray<Float3>* faceNormals, int mode)
{
    normals.count = 0;
    normals.Resize(coords.count);
    for (const DuFace* f = triang.Faces(); f; f = f->next) {
        int32_t ids[3];
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            ids[k] = f->v[k] ? f->v[k]->id : -1;
            usable = usable && ids[k] >= 0 && ids[k] < coords.count;
        }
        if (!usable)
            continue;
        const Float3& p0 = coords[ids[0]];
        const Float3& p1 = coords[ids[1]];
        const Float3& p2 = coords[ids[2]];
        const Float3 n = Cross(Sub(p1, p0), Sub(p2, p0));
        if (faceNormals && f->id >= 0 && f->id < faceNormals->count)
            (*faceNormals)[f->id] = n;
        if (mode & kNormalsAngleWeighted) {
            const float length = std::sqrt(Dot(n, n));
            if (length <= 0.0f)
                continue;
            const Float3 unit = {n.x / length, n.y / length, n.z / length};
            const Float3* p[3] = {&p0, &p1, &p2};
            for (int k = 0; k < 3; ++k) {
                const float angle =
                    CornerAngle_(Sub(*p[NextCorner(k)], *p[k]), Sub(*p[PrevCorner(k)], *p[k]));
                Float3& sum = normals[ids[k]];
                sum.x += unit.x * angle;
                sum.y += unit.y * angle;
                sum.z += unit.z * angle;
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                Float3& sum = normals[ids[k]];
                sum.x += n.x;
                sum.y += n.y;
                sum.z += n.z;
            }
        }
    }
    if (mode & kNormalsUnnormalised)
        return;
    for (Float3& n : normals) {
        const float scale = 1.0f / std::sqrt(Dot(n, n) + FLT_MIN);
        n.x *= scale;
        n.y *= scale;
        n.z *= scale;
    }
}

}  // namespace yqk
