// The terrain mesh builder's mesh object: the adaptive triangulation as a library mesh object,
// clipped at the base when the height range has a low cut.
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/PairHashTable.h"
#include "quarn/files/PluginAbi.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Returned by BuildMesh and ClipAtBase for whatever exception they catch.
constexpr int kTerrainMeshObjectOutOfMemory = 9;

}  // namespace

// Puts the builder back on its own triangulation. The history that BuildMesh handed out belongs to
// the mesh object's triangulation, so it must be replaced here; grid mode has none to offer.
void CTerrainMesh::DropMeshObject_()
{
    if (!meshObject)
        return;
    meshObject.reset();
    SetHistory(gridMode ? nullptr : triangulation->History());
    dirty = true;
}

void CTerrainMesh::SetPoints_(yqk::DuTrans& object) const
{
    const yqk::HeapTriang& t = *triangulation;
    object.coords.count = 0;
    // Coordinates are indexed by vertex id, and ids may have gaps, so the size follows the highest
    // id and not the vertex count.
    object.coords.Resize(t.MaxVertexIdPlusOne());
    for (const yqk::DuVertex* v = t.Vertices(); v; v = v->next) {
        if (v->id < 0)
            continue;
        const int32_t* xz = t.Coordinates(v);
        // Heights are capped at high16 and then measured from low16, which puts the base at y = 0,
        // the level where ClipAtBase cuts. With low16 = 100 and high16 = 500, an elevation of 620
        // becomes 400 and one of 80 becomes -20.
        const int32_t y = std::min<int32_t>(high16, Elevation_(xz[0], xz[1])) - low16;
        object.coords[v->id] = {float(xz[0]) - xCentre, float(y), float(xz[1]) - xCentre};
    }
}

// Returns 0 when a mesh object exists afterwards, including one built by an earlier call, or else
// an error code.
int CTerrainMesh::BuildMesh()
{
    if (meshObject)
        return 0;
    try {
        auto object = std::make_unique<yqk::DuTrans>();
        auto* copy = new yqk::DuTriang(0, 0, 1000);
        object->SetTriang(copy);
        // With a low cut of 0 the copied triangulation keeps its history and is only converted.
        // Otherwise the copy is made without history, clipped, and a multi-resolution mesh is
        // built from the result.
        if (low16 == 0) {
            yqk::CopyTriangWithHistory(triangulation.get(), *copy, nullptr, nullptr, nullptr, nullptr);
            SetPoints_(*object);
            yqk::ConvertToUMF(object.get());
        } else {
            yqk::CopyTriang(triangulation.get(), *copy, nullptr, nullptr, nullptr, nullptr);
            SetPoints_(*object);
            if (const int error = ClipAtBase(*object))
                return error;
            // A value of -1 means that no report has arrived yet, so the first callback sets the
            // total.
            multiResTotal = -1;
            std::unique_ptr<yqk::DuTrans> built(yqk::BuildMultiResMesh(*object, &CTerrainMesh::MultiResProgress, 0));
            // One more report with the total closes the progress window.
            if (multiResTotal >= 0)
                MultiResProgress(multiResTotal);
            multiResTotal = -1;
            object = std::move(built);
        }
        // Assigned only after every step has succeeded: an error or exception leaves the member
        // empty, and the next call starts again.
        meshObject = std::move(object);
    } catch (...) {
        // A failed generation leaves no progress window behind.
        if (multiResTotal >= 0 && host && host->HostShowProgress)
            host->HostShowProgress(nullptr, 0, 0);
        multiResTotal = -1;
        return kTerrainMeshObjectOutOfMemory;
    }
    yqk::DuTriang* t = meshObject->Triang();
    SetHistory(t ? t->History() : nullptr);
    dirty = true;
    return 0;
}

// The callback gets no context argument, so it finds its builder through sCurrent. Reports count
// down: a first call with 500 shows 0 of 500, one with 380 shows 120 of 500, and 500 again hides
// the window.
void CTerrainMesh::MultiResProgress(int32_t remaining)
{
    CTerrainMesh* builder = sCurrent;
    if (!builder)
        return;
    const PluginHostTable* host = builder->host;
    const auto show = [host](const char* text, int32_t done, int32_t total) {
        if (host && host->HostShowProgress)
            host->HostShowProgress(text, done, total);
    };
    if (builder->multiResTotal < 0) {
        builder->multiResTotal = remaining;
        show(builder->multiResText, 0, remaining);
    } else if (remaining == builder->multiResTotal) {
        show(nullptr, 0, 0);
    } else {
        show(builder->multiResText, builder->multiResTotal - remaining, builder->multiResTotal);
    }
}

// The builder keeps ownership; the pointer is good until the mesh object is dropped.
yqk::DuTrans* CTerrainMesh::GetMeshObject()
{
    return BuildMesh() == 0 ? meshObject.get() : nullptr;
}

// Keeps the part of the surface above y = 0. Faces without a corner above are removed, faces with
// one corner above shrink to a smaller triangle, and faces with two leave a quad that is split in
// two. A corner at exactly 0 counts as below. Returns 0 when there is no triangulation.
int CTerrainMesh::ClipAtBase(yqk::DuTrans& object)
{
    yqk::DuTriang* t = object.Triang();
    if (!t)
        return 0;
    // The clipping state lives in the builder while the clipping runs, and only then.
    struct ClipState {
        CTerrainMesh& mesh;
        // Runs on every way out, exceptions included, so the members never keep pointing into the
        // caller's object.
        ~ClipState()
        {
            mesh.edgeCuts.reset();
            mesh.clipTriangulation = nullptr;
            mesh.clipPoints = nullptr;
        }
    } clipState{*this};
    try {
        clipTriangulation = t;
        clipPoints = &object.coords;
        edgeCuts = std::make_unique<yqk::PairHashTable>(t->VertexCount());
        yqk::DynArray<yqk::Float3>& points = *clipPoints;
        yqk::PairHashTable& cuts = *edgeCuts;
        const auto y = [&points](const yqk::DuVertex* v) { return points[v->id].y; };
        // The vertex on edge (i, j) at y = 0, made by the first face that asks and handed to the
        // second, which takes the entry out of the table.
        const auto cut = [&](yqk::DuVertex* i, yqk::DuVertex* j) {
            // The larger id goes first, so both faces of an edge look up the same key whichever
            // way they run along it.
            const int32_t a = std::max(i->id, j->id), b = std::min(i->id, j->id);
            if (yqk::PairHashTable::Entry* hit = cuts.FindPair(a, b)) {
                auto* v = static_cast<yqk::DuVertex*>(hit->value);
                cuts.RemoveNode(&hit->header);
                return v;
            }
            const yqk::Float3 pi = points[i->id], pj = points[j->id];
            const float d = pi.y - pj.y;
            // FLT_MIN takes the sign of d, so it can only move the divisor away from zero. Heights
            // 30 and -10 give d = 40 and s = 0.75, and the new y is 30 + 0.75 * -40 = 0.
            const float s = pi.y / (d + std::copysign(FLT_MIN, d));
            // The new id is the index that the Append below fills, so the count has to be read
            // before appending.
            yqk::DuVertex* v = t->AddVertex(0, points.count);
            points.Append({pi.x + s * (pj.x - pi.x), pi.y + s * (pj.y - pi.y), pi.z + s * (pj.z - pi.z)});
            cuts.InsertPair(a, b, v);
            return v;
        };
        // The faces are listed first because the loop adds new ones, which lie above the base
        // already and must not be clipped again.
        std::vector<yqk::DuFace*> faces;
        for (yqk::DuFace* f = t->Faces(); f; f = f->next)
            faces.push_back(f);
        yqk::ClrTempFaceFlag below(*t, 1);
        // A mask of 0 means no temporary flag bit was available; the general mark bit then stands
        // in.
        const uint32_t belowBit = below.Mask() ? below.Mask() : yqk::kFaceMarked;
        for (yqk::DuFace* f : faces) {
            // high and low keep the last corner found on each side. They are used only where that
            // corner is the only one on its side: high with one above, low with two.
            int above = 0, high = -1, low = -1;
            for (int k = 0; k < 3; ++k) {
                if (y(f->v[k]) > 0.0f)
                    ++above, high = k;
                else
                    low = k;
            }
            if (above == 0) {
                f->flags |= belowBit;
            } else if (above == 1) {
                yqk::DuVertex* p = f->v[yqk::PrevCorner(high)];
                yqk::DuVertex* a = f->v[high];
                yqk::DuVertex* n = f->v[yqk::NextCorner(high)];
                yqk::DuVertex* first = cut(p, a);
                yqk::DuVertex* last = cut(n, a);
                // The order p, a, n of the old corners is kept, so the face still points the same
                // way; the directed pairing below relies on that.
                f->v[0] = first, f->v[1] = a, f->v[2] = last;
            } else if (above == 2) {
                yqk::DuVertex* p = f->v[yqk::PrevCorner(low)];
                yqk::DuVertex* b = f->v[low];
                yqk::DuVertex* n = f->v[yqk::NextCorner(low)];
                yqk::DuVertex* pb = cut(p, b);
                yqk::DuVertex* nb = cut(n, b);
                yqk::DuFace* added = t->AddFace(0, t->MaxFaceIdPlusOne());
                // The quad runs p, pb, nb, n. Both triangles follow that direction and share the
                // diagonal from pb to n.
                added->v[0] = p, added->v[1] = pb, added->v[2] = n;
                f->v[0] = n, f->v[1] = pb, f->v[2] = nb;
            }
        }
        t->RemoveFaces(belowBit, yqk::DuTriang::kRemoveFree | yqk::DuTriang::kRemoveDetach, nullptr, nullptr);
        // Every link is rebuilt: faces pair up by direction and the degenerate ones that a
        // corner exactly on the level makes are removed.
        t->SetMode(true);
        for (yqk::DuFace* f = t->Faces(); f; f = f->next)
            f->n[0] = f->n[1] = f->n[2] = 0;
        t->ConnectFaces(yqk::DuTriang::kConnectDirected | yqk::DuTriang::kConnectRemoveDegenerate);
        // Corners below the base no longer belong to a face, so the vertices still in use are
        // marked before renumbering. Without a free flag bit the step is skipped.
        yqk::ClrTempVertFlag used(*t, 1);
        if (used.Mask()) {
            for (yqk::DuFace* f = t->Faces(); f; f = f->next)
                for (yqk::DuVertex* v : f->v)
                    v->flags |= used.Mask();
            yqk::RenumberVertices(object, used.Mask());
        }
    } catch (...) {
        return kTerrainMeshObjectOutOfMemory;
    }
    return 0;
}
