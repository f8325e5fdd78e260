// A bumpy grid mesh object as the terrain builds it, with the texturing a test asks for: the
// source of the multi-resolution generator's and the compressed writer's tests.
#pragma once

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace yqk;

// Colours: no texturing, a colour in every vertex and face record and per-vertex colours.
enum class MultiResTexturing_ { None, PerVertex, TextureSet, CreaseMaterial, Colours };

// A bumpy side x side grid as the terrain builds it (ids = index, edges linked by direction), one
// extra vertex that no face uses last, and the texturing asked for.
inline std::unique_ptr<DuTrans> MultiResGrid_(int side, MultiResTexturing_ texturing, std::vector<DuFace*>* added = nullptr)
{
    auto object = std::make_unique<DuTrans>();
    object->SetTriang(new DuTriang(-1, -1, 1000));
    DuTriang& t = *object->Triang();
    if (texturing == MultiResTexturing_::Colours) {
        // Both offsets are reserved before the first record is added, so each vertex and face
        // record made below has room for its four bytes.
        object->faceColorOffset = t.ReserveFaceBytes(4);
        object->vertColorOffset = t.ReserveVertexBytes(4);
    }
    // At most one of set and mat is non-null; the later blocks test them to choose what to fill.
    auto* set = texturing == MultiResTexturing_::TextureSet ? new DuTxtCoordSet : nullptr;
    auto* mat = texturing == MultiResTexturing_::CreaseMaterial ? new DuCreaseMat : nullptr;
    if (set)
        set->AttachTxtCoordSet(&t);
    if (mat) {
        mat->EnablePerCorner();
        mat->AttachCreaseMat(&t);
    }
    // The extra vertex takes the last id: for side 3 the grid has ids 0 to 8 and the extra one is
    // 9, so n is 10.
    const int n = side * side + 1;
    std::vector<DuVertex*> v(static_cast<size_t>(n), nullptr);
    // Ids are handed out from n - 1 down to 0, and v is indexed by id, so corners can be looked up
    // whatever order the records are listed in.
    for (int i = n; i-- > 0;)
        v[size_t(i)] = t.AddVertex(0, i);
    // Rows are appended one after another, so the position at index y * side + x belongs to the
    // vertex with that id. Only the height is uneven; x and z stay whole numbers, from which the
    // colour test recovers the id.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            object->coords.Append({float(x), 0.3f * std::sin(float(x * 3 + y * 5)), float(y)});
    // The unused vertex needs a position too, or coords would be one shorter than the vertex list.
    object->coords.Append({50, 50, 50});
    int32_t faceId = 0;
    std::vector<DuFace*> faces;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // For side 3 the cell at x = 1, y = 1 has a = 4, b = 5, c = 7, d = 8 and gives
            // triangles 4 7 5 and 5 7 8. They run along the shared edge in opposite directions,
            // which the directed linking relies on, and both face up.
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (const std::array<int, 3>& corners : {std::array<int, 3>{a, c, b}, std::array<int, 3>{b, c, d}}) {
                // A cell's two faces get consecutive ids, 2 * (y * (side - 1) + x) and the one
                // after it.
                DuFace* f = t.AddFace(0, faceId++);
                for (int k = 0; k < 3; ++k)
                    f->v[k] = v[size_t(corners[size_t(k)])];
                faces.push_back(f);
            }
        }
    // Linking compares the corners of neighbouring faces, so it waits until every face has its
    // three vertices.
    t.ConnectFaces(DuTriang::kConnectDirected);
    if (added)
        *added = faces;
    if (texturing == MultiResTexturing_::Colours) {
        // Record colours and the separate vertColors array follow different formulas, so a mix-up
        // of the two shows in a test.
        for (DuVertex* p = t.Vertices(); p; p = p->next) {
            *RecordArea<uint32_t>(p, object->vertColorOffset) = uint32_t(p->id * 3 + 1);
            object->vertColors.Append(uint32_t(0));
        }
        // Entries are set by index after the array has its full length, since the list walk above
        // need not run in id order.
        for (int i = 0; i < n; ++i)
            object->vertColors[i] = uint32_t(i * 7);
        for (DuFace* f : faces)
            *RecordArea<uint32_t>(f, object->faceColorOffset) = uint32_t(f->id + 100);
    }
    if (texturing == MultiResTexturing_::PerVertex)
        for (int i = 0; i < n; ++i)
            object->txtCoords.Append({float(i % side), float(i / side)});
    if (set) {
        // Texture 0 has a name and texture 1 has none, which covers both ways a material gets its
        // name.
        set->textures.emplace_back(new TxtInfo("rock"));
        set->textures.emplace_back(new TxtInfo(nullptr));
        for (int i = 0; i < n; ++i)
            set->baseCoords.Append({float(i), 0});
        // Only vertex 0 carries a texture of its own; -1 marks the others as having none.
        for (DuVertex* p = t.Vertices(); p; p = p->next)
            *set->VertexTexture(p) = p->id == 0 ? 0 : -1;
        set->SizeSecondCoordinates();
        // Face 0 uses texture 0, face 1 has no texture and all later faces use texture 1.
        for (size_t i = 0; i < faces.size(); ++i)
            *set->FaceTexture(faces[i]) = i == 0 ? 0 : i == 1 ? -1 : 1;
        object->SetTxtCoordSet(set);
    }
    if (mat) {
        // Slot 1 is left without a texture. Even faces use slot 0 and odd faces slot 1, and every
        // corner shares the single coordinate at index 0.
        mat->ResizeSlots(2);
        mat->SetSlotTexture(0, new TxtInfo("grass"));
        mat->coords.Append({0.5f, 0.25f});
        for (size_t i = 0; i < faces.size(); ++i) {
            *mat->SlotIndex(faces[i]) = int32_t(i % 2);
            for (int k = 0; k < 3; ++k)
                mat->CoordIndices(faces[i])[k] = 0;
        }
        object->SetCreaseMat(mat);
    }
    return object;
}

}  // namespace
