// An IndexedFaceSet as one triangle mesh of the current material, with per-corner normals and
// texture coordinates from the state's current nodes.

#include <cmath>
#include <cstring>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/PolygonTriangulator.h"
#include "plugins/vrmlloader/VrmlConverter.h"

namespace {

// Truncates toward zero and keeps the cast defined for values an int32_t cannot hold. The negated
// comparison catches NaN as well as numbers at or below the minimum, giving 0 for NaN and
// INT32_MIN for the rest; large values stop at INT32_MAX.
int32_t FaceSetToInt(double v)
{
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    return v < 2147483647.0 ? int32_t(v) : INT32_MAX;
}

// Packs three components into 24 bits with the first one highest, each clamped to 0..255. The
// colour {1, 0.5, 0} becomes 255, 127 and 0, so the result is 0xFF7F00.
int32_t FaceSetPack(const float* colour)
{
    int32_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t c = FaceSetToInt(double(colour[i]) * 255);
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        packed = (packed << 8) | c;
    }
    return packed;
}

// Attributes 1 to 8 are pairs of a level and a packed colour for groups 0 to 3; group 2, for
// example, fills 5 and 6. SetDefaultMaterial runs first, so an attribute not written here, such as
// 14, keeps what it was given there.
void FaceSetMaterialRecord(const VrmlPropertyState& state, PluginMaterialRecord& record)
{
    PluginMaterialValues v = VrmlMaterialValues(state);
    SetDefaultMaterial(&record);
    auto set = [&](int attribute, int32_t value) { record.attributes[MaterialAttributeSlot(attribute)] = value; };
    for (int group = 0; group < 4; ++group) {
        set(1 + 2 * group, FaceSetToInt(double(v.Level(group)) * 255));
        set(2 + 2 * group, FaceSetPack(v.Colour(group)));
    }
    set(9, FaceSetToInt(double(v.Level(4)) * 100));
    // The fifth colour goes out as three separate attributes; it is packed to get the clamping and
    // then taken apart again.
    const int32_t fifth = FaceSetPack(v.Colour(4));
    set(10, (fifth >> 16) & 0xFF);
    set(11, (fifth >> 8) & 0xFF);
    set(12, fifth & 0xFF);
    set(13, FaceSetToInt(double(v.Level(5)) * 255));
    set(15, FaceSetToInt(double(v.Level(6)) * 255));
    set(16, FaceSetToInt(double(v.Level(7)) * 255));
}

// Both numbers are needed because points are looked up by the index itself, while normalIndex and
// textureCoordIndex run parallel to coordIndex and are looked up by position.
struct FaceSetCorner {
    int32_t index;    // into the coordinates
    int32_t position; // in coordIndex
};

// Run splits coordIndex into faces, Face turns each into triangles, and Triangle looks up normals
// and texture coordinates corner by corner. A builder serves one face set and holds references to
// converter, node and state, which must outlive it.
class FaceSetBuilder {
public:
    FaceSetBuilder(VrmlConverter& converter, const SVrmlIndexedFaceSet& node, VrmlPropertyState& state)
        : converter_(converter), node_(node), state_(state), host_(state.host), doc_(state.doc)
    {
    }

    int32_t Run();

private:
    int32_t Face(int32_t first, int32_t end, int32_t face);
    int32_t Triangle(FaceSetCorner a, FaceSetCorner b, FaceSetCorner c, int32_t face);
    const float* Normal(FaceSetCorner corner, int32_t face, float out[3]);
    bool TexCoord(FaceSetCorner corner, float out[2]) const;
    // Discards the cached meshes before handing the code on. It serves errors up to the
    // ReleaseMaterialMeshes call in Run; after that, codes are returned directly.
    int32_t Fail(int32_t result)
    {
        DiscardMaterialMeshes(host_);
        return result;
    }

    VrmlConverter& converter_;
    const SVrmlIndexedFaceSet& node_;
    VrmlPropertyState& state_;
    const PluginHostTable* host_;
    PluginDoc doc_;
    PluginMaterialRecord material_;
    // Stays null until a face passes the checks in Face, so a set without a usable face asks for
    // no mesh.
    PluginObject mesh_ = nullptr;
    // Once false it stays false for the set, and later triangles skip the texture lookup.
    // clearUVs_ is the matching one-time request to remove what earlier triangles were given.
    bool uvs_ = true;
    bool clearUVs_ = false;
};

// Returns out filled with the corner's normal, or null when the binding, the index list or the
// vector yields none. The index is widened to 64 bits so that 3 * n + 3 cannot overflow.
const float* FaceSetBuilder::Normal(FaceSetCorner corner, int32_t face, float out[3])
{
    const SVrmlNormal* normals = state_.normals;
    if (!normals)
        return nullptr;
    const std::vector<int32_t>& indices = node_.normalIndex;
    int64_t n = -1;
    switch (state_.normalBinding) {
    case kBindingDefault:
    case kBindingPerVertexIndexed:
        if (state_.noNormalsFace == face)
            return nullptr;
        if (!indices.empty()) {
            if (size_t(corner.position) >= indices.size())
                return nullptr;
            // Positions count the separators too: with normalIndex {4, 4, 7, -1} the corner at
            // position 2 uses normal 7, read from vector[21] to vector[23].
            n = indices[size_t(corner.position)];
            if (n < 0) {
                // The rest of the face has no normals either.
                state_.noNormalsFace = face;
                return nullptr;
            }
        } else {
            // Without a normalIndex list the coordinate index picks the normal, as it does for
            // kBindingPerVertex.
            n = corner.index;
        }
        break;
    case kBindingPerPart:
    case kBindingPerFace: n = face; break;
    case kBindingPerPartIndexed:
    case kBindingPerFaceIndexed:
        if (size_t(face) >= indices.size())
            return nullptr;
        n = indices[size_t(face)];
        break;
    case kBindingPerVertex: n = corner.index; break;
    case kBindingOverall: n = 0; break; // the one normal of the whole set
    }
    if (n < 0 || normals->vector.size() < size_t(3 * n + 3))
        return nullptr;
    for (int i = 0; i < 3; ++i)
        out[i] = float(normals->vector[size_t(3 * n + i)]);
    return out;
}

// Uses the entry of textureCoordIndex at the corner's position, or the coordinate index when that
// list is empty. The second value is turned over after scaling, so a scaled 0.25 comes out as
// 0.75.
bool FaceSetBuilder::TexCoord(FaceSetCorner corner, float out[2]) const
{
    const SVrmlTextureCoordinate2* coordinates = state_.textureCoordinates;
    if (!coordinates)
        return false;
    const std::vector<int32_t>& indices = node_.textureCoordIndex;
    int64_t t = corner.index;
    if (!indices.empty()) {
        if (size_t(corner.position) >= indices.size())
            return false;
        t = indices[size_t(corner.position)];
    }
    if (t < 0 || coordinates->point.size() < size_t(2 * t + 2))
        return false;
    out[0] = float(state_.textureScale[0] * coordinates->point[size_t(2 * t)]);
    out[1] = float(1 - state_.textureScale[1] * coordinates->point[size_t(2 * t + 1)]);
    return true;
}

int32_t FaceSetBuilder::Triangle(FaceSetCorner a, FaceSetCorner b, FaceSetCorner c, int32_t face)
{
    // Exchanging the outer corners reverses the winding. Each corner takes its position along, so
    // normals and texture coordinates still follow their points.
    if (!state_.counterClockwise)
        std::swap(a, c);
    const FaceSetCorner corners[3] = {a, b, c};
    const std::vector<double>& points = state_.coordinates->point;
    float p[3][3];
    for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 3; ++i)
            p[q][i] = float(points[size_t(3 * int64_t(corners[q].index) + i)]);
    int32_t index = 0;
    // The placement mirrors x (VrmlPlacementRecord); the document winds its faces the other way
    // round from the files, so the corners keep their order.
    if (host_->HostAddTriangle(doc_, mesh_, &index, p[0], p[1], p[2]) != 0)
        return Fail(kPlugErrMemory);
    float normals[3][3];
    const float* n[3];
    // A corner without a normal leaves a null in n, and the host is called all the same.
    for (int q = 0; q < 3; ++q)
        n[q] = Normal(corners[q], face, normals[q]);
    if (host_->HostSetTriangleNormals(doc_, mesh_, index, n[0], n[1], n[2]) != 0)
        return Fail(kPlugErrMemory);
    if (uvs_) {
        float uv[3][2];
        if (TexCoord(a, uv[0]) && TexCoord(b, uv[1]) && TexCoord(c, uv[2])) {
            if (host_->HostSetTriangleUVs(doc_, mesh_, index, uv[0], uv[1], uv[2]) != 0)
                return Fail(kPlugErrMemory);
        } else {
            // One corner without: the whole mesh goes without, from the end of this face on.
            uvs_ = false;
            clearUVs_ = true;
        }
    }
    return 0;
}

// A face with too few corners or an index outside the points returns 0, so the rest of the set is
// still made; a non-zero code ends the set.
int32_t FaceSetBuilder::Face(int32_t first, int32_t end, int32_t face)
{
    const int32_t count = end - first;
    if (count < 3)
        return 0;
    const size_t points = state_.coordinates->point.size() / 3;
    const std::vector<int32_t>& coordIndex = node_.coordIndex;
    // A corner outside the coordinates skips its face.
    for (int32_t p = first; p < end; ++p)
        if (size_t(coordIndex[size_t(p)]) >= points)
            return 0;
    // Every face of the set has the same material record, so the cache's answer for the first
    // face holds for all of them.
    if (!mesh_)
        if (const int32_t result = GetMaterialMesh(host_, doc_, &material_, &mesh_); result != 0)
            return Fail(kPlugErrMemory);
    int32_t result = 0;
    if (count == 3) {
        result = Triangle({coordIndex[size_t(first)], first}, {coordIndex[size_t(first + 1)], first + 1},
                          {coordIndex[size_t(first + 2)], first + 2}, face);
    } else {
        PolygonTriangulator* t = converter_.Triangulator();
        if (!t)
            return Fail(kPlugErrMemory);
        // Corners beyond kMaxCorners are left out of the polygon.
        const int n = count < PolygonTriangulator::kMaxCorners ? int(count) : PolygonTriangulator::kMaxCorners;
        TriangulatorBegin(t, n);
        const std::vector<double>& xyz = state_.coordinates->point;
        for (int i = 0; i < n; ++i) {
            const int32_t k = coordIndex[size_t(first + i)];
            t->x[i] = xyz[3 * size_t(k)], t->y[i] = xyz[3 * size_t(k) + 1], t->z[i] = xyz[3 * size_t(k) + 2];
            // The triangulator answers with its own corner numbers, so the coordinate index and
            // the position travel with each corner and are read back below to rebuild the
            // FaceSetCorner.
            t->cornerDataA[i] = k;
            t->cornerDataB[i] = first + i;
        }
        // A 3 counts as lack of memory and ends the set; another non-zero result makes no
        // triangles and the face is passed over. TriangulatorEnd is also reached when Triangle
        // fails inside the loop.
        const int triangulated = TriangulatePolygon(t);
        if (triangulated == 3) {
            TriangulatorEnd(t);
            return Fail(kPlugErrMemory);
        }
        if (triangulated == 0)
            for (int32_t i = 0; i < t->count && result == 0; ++i) {
                FaceSetCorner c[3];
                for (int q = 0; q < 3; ++q) {
                    const int32_t corner = t->triangleCorners[3 * i + q];
                    c[q] = {t->cornerDataA[corner], t->cornerDataB[corner]};
                }
                result = Triangle(c[0], c[1], c[2], face);
            }
        TriangulatorEnd(t);
    }
    if (result)
        return result;
    if (clearUVs_) {
        clearUVs_ = false;
        if (const int32_t cleared = host_->HostClearMeshUVs(doc_, mesh_))
            return Fail(cleared);
    }
    return 0;
}

int32_t FaceSetBuilder::Run()
{
    host_->HostBeginMeshImport(doc_);
    state_.noNormalsFace = -1;
    FaceSetMaterialRecord(state_, material_);
    const std::vector<int32_t>& coordIndex = node_.coordIndex;
    const int32_t size = int32_t(coordIndex.size());
    int32_t face = 0, first = 0;
    // The loop runs one step past the end so that a last face without a closing negative index is
    // still made: {0, 1, 2, -1, 2, 3, 0} gives face 0 from positions 0 to 2 and face 1 from 4 to
    // 6. After a closing -1 the extra step passes an empty range, which Face skips.
    for (int32_t p = 0; p <= size; ++p) {
        if (p < size && coordIndex[size_t(p)] >= 0)
            continue;
        if (const int32_t result = Face(first, p, face))
            return result;
        // Skipped faces are numbered too, which keeps the per-face normal lookups in step with the
        // node's lists.
        ++face;
        first = p + 1;
    }
    ReleaseMaterialMeshes(host_);
    PluginObject object = nullptr;
    if (host_->HostEndMeshImport(doc_, converter_.Texts().group, 0, &object) != 0)
        return kPlugErrMemory;
    if (!object)
        return 0; // no face made a triangle: nothing to place
    // Listed before the steps below, so an object whose placement is refused still belongs to the
    // set of face-set objects.
    if (!converter_.AddFaceSetObject(object))
        return 9;
    // The points went to the mesh untransformed; the current matrix takes effect as the object's
    // placement.
    float placement[12];
    VrmlPlacementRecord(state_.transform, placement);
    if (host_->HostSetObjectAttributes(doc_, object, 3, placement) != 0)
        return 0;
    if (state_.link && state_.lastObject) {
        float parent[4] = {};
        // The call takes floats, so the parent's pointer is copied in byte for byte and the
        // remaining bytes stay zero.
        std::memcpy(parent, &state_.lastObject, sizeof(state_.lastObject));
        if (const int32_t result = host_->HostSetObjectAttributes(doc_, object, 7, parent))
            return result;
    }
    if (const int32_t result = host_->HostAddTransformKey(doc_, object, -1); result != 0 && result != kPlugNoChange)
        return result;
    if (state_.texture)
        if (const int32_t result = VrmlApplyTexture(object, state_))
            return result;
    // Without normals the mesh gets a smoothing angle and a place in the later smoothing pass. The
    // crease angle is converted from radians to degrees: 0.5 becomes about 28.64789, which is also
    // the value used when no ShapeHints node is in force.
    if (!state_.normals || state_.normals->vector.empty()) {
        const float angle =
            state_.shapeHints ? float(state_.shapeHints->creaseAngle * 180 / 3.14159265359) : 28.64789f;
        if (host_->HostSetObjectValue(doc_, object, 3, angle) != 0)
            return 0;
        if (!converter_.AddSmoothing(object))
            return 9;
    }
    // Reached only when the steps above went through, so after an early return the next linked
    // object still hangs below the previous one.
    state_.lastObject = object;
    return 0;
}

} // namespace

// Finds the largest value on each axis and stores its reciprocal as the scale TexCoord applies.
// With maxima 4 and 2 the scales are 0.25 and 0.5, and the point (4, 2) ends up as (1, 0). A node
// without a whole pair switches texture coordinates off.
void VrmlVisitTextureCoordinate2(const SVrmlTextureCoordinate2& node, VrmlPropertyState& state)
{
    if (node.point.size() < 2) {
        state.textureCoordinates = nullptr;
        return;
    }
    double most[2] = {-999999, -999999};
    for (size_t i = 0; i + 1 < node.point.size(); i += 2)
        for (int k = 0; k < 2; ++k)
            if (node.point[i + size_t(k)] > most[k])
                most[k] = node.point[i + size_t(k)];
    // A maximum close to zero keeps the scale at 1, which avoids dividing by it.
    for (int k = 0; k < 2; ++k)
        state.textureScale[k] = std::fabs(most[k]) > 1e-6 ? 1 / most[k] : 1;
    // The state keeps a pointer into the tree, so the nodes must live as long as the states that
    // refer to them.
    state.textureCoordinates = &node;
}

// Each set gets a fresh builder, so the mesh and the texture flags of one set do not reach the
// next.
int32_t VrmlConvertFaceSet(VrmlConverter& converter, const SVrmlIndexedFaceSet& node, VrmlPropertyState& state)
{
    return FaceSetBuilder(converter, node, state).Run();
}
