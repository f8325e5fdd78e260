/*
 * Sums face normals into the corners of each face, weighted by area or by corner angle, and scales
 * the sums to unit length unless the mode keeps them raw. Separately, a dictionary merges nearly
 * equal directions: it packs three quantised components into one key, looks that key up in a hash
 * table, and on a miss appends the direction and remembers its position, so the table entry and
 * the array must grow together.
 */
#include "plugins/terrainsaver/mesh/VertexNormals.h"

#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <cfloat>
#include <cmath>

namespace yqk {

void ComputeVertexNormals(const DuTriang& triang, const DynArray<Float3>& coords, DynArray<Float3>& normals,
                          DynArray<Float3>* faceNormals, int mode)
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
        // Stored before the angle test below, so a face skipped there still reports its normal; a
        // face dropped for its ids leaves its entry untouched.
        if (faceNormals && f->id >= 0 && f->id < faceNormals->count)
            (*faceNormals)[f->id] = n;
        if (mode & kNormalsAngleWeighted) {
            // Corner angles from the cross product's length and the dot products; a face
            // with any corner of 1e-5 radians or less adds nothing.
            const Float3 e1 = Sub(p1, p0);
            const Float3 e2 = Sub(p2, p0);
            const float length = std::sqrt(Dot(n, n));
            if (length <= 0.0f)
                continue;
            const float d12 = Dot(e1, e2);
            const float a0 = FastAtan2(length, d12);
            // For (0,0,0), (1,0,0), (0,1,0) the length is 1 and d12 is 0, so a0 is about pi/2; at
            // p2 the dot product is 1 - 0, giving about pi/4, and a1 takes the remaining pi/4.
            const float a2 = FastAtan2(length, Dot(e2, e2) - d12);
            const float a1 = float(3.141592653589793 - a0 - a2);
            if (!(a0 > 0.00001f && a1 > 0.00001f && a2 > 0.00001f))
                continue;
            const float inverse = 1.0f / length;
            const Float3 unit = {n.x * inverse, n.y * inverse, n.z * inverse};
            const float angles[3] = {a0, a1, a2};
            for (int k = 0; k < 3; ++k) {
                Float3& sum = normals[ids[k]];
                sum.x += unit.x * angles[k];
                sum.y += unit.y * angles[k];
                sum.z += unit.z * angles[k];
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
        // FLT_MIN keeps the divisor above zero, so a vertex that received nothing stays (0, 0, 0)
        // instead of becoming NaN.
        const float scale = 1.0f / std::sqrt(Dot(n, n) + FLT_MIN);
        n.x *= scale;
        n.y *= scale;
        n.z *= scale;
    }
}

int32_t NormalDictionary::Index(const Float3& direction)
{
    auto cell = [this](float c) {
        const float q = (c + 1.0f) * scale;
        // Compared before the conversion: a NaN or a huge value never reaches the int cast.
        if (!(q >= 1.0f))
            return 0;
        return q >= 1023.0f ? 1023 : int32_t(q);
    };
    // Ten bits per component, 30 in all, fit a non-negative int32_t. With scale 512, (0, 0, 1)
    // gives cells 512, 512 and 1023. Changing scale once entries exist would make old keys
    // disagree with new ones.
    const int32_t key = (cell(direction.x) * 1024 + cell(direction.y)) * 1024 + cell(direction.z);
    for (HashNode* node = table_.Chain(uint32_t(key)); node; node = node->next)
        if (node->hash == uint32_t(key))
            return reinterpret_cast<Entry_*>(node)->index;
    auto* entry = reinterpret_cast<Entry_*>(table_.InsertNode(uint32_t(key)));
    entry->index = directions.count;
    directions.Append(direction);
    return entry->index;
}

}  // namespace yqk
