/*
 * Builds a new mesh object from lists of source faces and vertices. Extract collects the lists and
 * calls BuildTriang, which creates and links the new records and then calls CopyProps for the
 * attributes. From the start of BuildTriang until CopyProps returns, a listed source record's id
 * is its position in the context's lists, and its real id waits in savedVertexIds or savedFaceIds.
 * Per-vertex arrays are therefore read at the saved id and written at the position. PrepareTriang
 * must run before the pools are created, because it reserves the record areas that CopyProps later
 * fills.
 */
#include "plugins/terrainsaver/mesh/DuClusBase.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace yqk {

namespace {

// Without kCloneTextures the copy gets the very same texture object as the source. Null passes
// through, so callers need not test the pointer first.
TxtInfo* SharedOrCloned_(TxtInfo* texture, uint32_t cloneFlags)
{
    return texture && (cloneFlags & kCloneTextures) ? texture->Clone(0) : texture;
}

// Fills entry i of the target from the source entry at oldIds[i]: with oldIds {4, 7} the target
// gets two entries, taken from from[4] and from[7]. An old id that is negative or past the end of
// the source is skipped, and that entry keeps what Resize gave it.
template <class T>
void CopyByTable_(const DynArray<T>& from, DynArray<T>& to, const DynArray<int32_t>& oldIds)
{
    // An empty source array leaves the target's as it is.
    if (!from.items || from.count == 0)
        return;
    to.Release();
    to.Resize(oldIds.count);
    for (int32_t i = 0; i < oldIds.count; ++i)
        if (oldIds[i] >= 0 && oldIds[i] < from.count)
            to[i] = from[oldIds[i]];
}

// The coordinate set of a source whose copied faces share one texture, given to the copy as that
// texture and per-vertex coordinates: a vertex takes its second pair where its own texture is
// the face's (as a corner of that face uses it), else its first pair, at its old index. The last
// copied face decides the texture; none, or faces without texture, leave the copy without.
void CopyUniformTxtCoordSet_(const DuTxtCoordSet& from, DuTrans& destination, const ClusterContext& context)
{
    // One flag per new vertex, set when its second pair applies. The table can be indexed with
    // v->id because ids are list positions while the copy runs.
    const int32_t n = context.vertices.count;
    std::vector<bool> second(size_t(n), false);
    int32_t texture = -1;
    bool found = false;
    for (DuFace* f : context.faces) {
        if (!f || (f->flags & kFaceVirtual))
            continue;
        const int32_t* t = from.FaceTexture(f);
        if (!t)
            return;
        texture = *t;
        found = true;
        for (DuVertex* v : f->v) {
            // A vertex has one texture of its own. Only if that equals the face's texture does the
            // second pair belong to it here; otherwise the flag stays false and the first pair is
            // taken.
            const int32_t* own = v ? from.VertexTexture(v) : nullptr;
            if (own && *own == *t && v->id >= 0 && v->id < n)
                second[size_t(v->id)] = true;
        }
    }
    if (!found || texture < 0 || size_t(texture) >= from.textures.size())
        return;
    DuTxtCoordSet* set = destination.ReleaseTxtCoordSet();
    destination.SetTxtInfo(SharedOrCloned_(from.textures[size_t(texture)].get(), context.cloneFlags));
    destination.SetTxtCoordSet(set);
    // These coordinates take the place of any that CopyProps copied from the source's own
    // per-vertex array a few steps earlier.
    destination.txtCoords.count = 0;
    destination.txtCoords.Resize(n);
    const DynArray<int32_t>& oldIds = context.savedVertexIds;
    for (int32_t i = 0; i < n && i < oldIds.count; ++i) {
        const DynArray<Float2>& table = second[size_t(i)] ? from.secondCoords : from.baseCoords;
        if (oldIds[i] >= 0 && oldIds[i] < table.count)
            destination.txtCoords[i] = table[oldIds[i]];
    }
}

}  // namespace

DuTrans* DuClusBase::CreateMesh()
{
    return new DuTrans;
}

DuTriang* DuClusBase::CreateTriang()
{
    return new DuTriang(-1, -1, 1000);
}

// Decides which optional attributes the copy will carry and attaches them to the new records. An
// attachment is made only if the source has it, no option excludes it and the destination lacks
// it. What is left out here steers CopyProps, which falls back to a single material or texture
// when it finds no attachment. The source ids must already be list positions, since
// UsesOneMaterial indexes by them.
void DuClusBase::PrepareTriang(ClusterContext& context)
{
    // Merged with OR, so that bits already in the context, such as the kCopyNoHistory that Extract
    // may set, are kept.
    context.cloneFlags |= cloneFlags;
    context.copyOptions |= copyOptions;
    // The destination's crease normals reserve their areas before the pools exist.
    const DuTrans& source = *context.source;
    DuTrans& destination = *context.destination;
    if (source.CreaseNorms() && !(context.copyOptions & kCopyNoNormals) && !destination.CreaseNorms()) {
        auto* creases = new DuCreaseNorm;
        // CopyNormalsFrom copies smooth ids only if both sides have them, so they have to be
        // enabled here for the ids to reach the copy.
        if (source.CreaseNorms()->SmoothIds())
            creases->EnableSmoothIds();
        creases->creaseAngle = source.CreaseNorms()->creaseAngle;
        creases->mergeTolerance = source.CreaseNorms()->mergeTolerance;
        creases->AttachNormals(destination.Triang());
        destination.SetCreaseNorms(creases);
    }
    // Faces that all use one material need no face materials: the copy gets that material, its
    // texture and per-vertex coordinates instead (CopyProps).
    if (source.CreaseMat() && !(context.copyOptions & kCopyNoCreaseMat) && !destination.CreaseMat() &&
        ((context.copyOptions & kCopyAlwaysFaceMaterials) ||
         !UsesOneMaterial(*source.CreaseMat(), context.faces, context.vertices))) {
        auto* mat = new DuCreaseMat;
        if (source.CreaseMat()->PerCorner())
            mat->EnablePerCorner();
        mat->AttachCreaseMat(destination.Triang());
        destination.SetCreaseMat(mat);
    }
    // Face and vertex colours kept in the records need their areas in the new records too.
    if (source.faceColorOffset && !destination.faceColorOffset)
        destination.faceColorOffset = destination.Triang()->ReserveFaceBytes(4);
    // Four bytes hold the one uint32_t per record that CopyProps copies. The offset also serves as
    // the presence flag: zero means that the records have no colour area.
    if (source.vertColorOffset && !destination.vertColorOffset)
        destination.vertColorOffset = destination.Triang()->ReserveVertexBytes(4);
    // A texture coordinate set that gives every copied face one texture is not copied: the copy
    // gets that texture and its per-vertex coordinates instead (CopyProps).
    if (source.TxtCoordSet() && !(context.copyOptions & kCopyNoTxtCoordSet) && !destination.TxtCoordSet() &&
        !source.TxtCoordSet()->AllFacesSameTexture(context.faces)) {
        auto* set = new DuTxtCoordSet;
        set->AttachTxtCoordSet(destination.Triang());
        destination.SetTxtCoordSet(set);
    }
}

// Works in two passes: the first compares the faces' slots, the second, needed only for a textured
// slot, compares texture coordinates per vertex. An empty face list gives true. A missing index
// area or a corner that cannot be resolved gives false, which keeps the face materials.
bool UsesOneMaterial(const DuCreaseMat& materials, const DynArray<DuFace*>& faces,
                     const DynArray<DuVertex*>& vertices)
{
    int32_t common = -1;
    for (DuFace* f : faces) {
        const int32_t* slot = materials.SlotIndex(f);
        if (!slot)
            return false;
        if (common >= 0 && *slot != common)
            return false;
        common = *slot;
    }
    // Without a texture the coordinates have no effect, so the second pass can be left out.
    if (common < 0 || size_t(common) >= materials.slots.size() || !materials.slots[size_t(common)].hasTexture)
        return true;
    // One textured material: every vertex must take the same (u, v) from all its corners.
    std::vector<const Float2*> seen(size_t(vertices.count), nullptr);
    // The first pair met at a vertex is remembered and later corners are compared with it. If
    // vertex 5 gets (0.5, 0) from one face and (0.25, 0) from another, one entry per vertex cannot
    // hold both and the answer is false. Values are compared rather than indices, so equal pairs
    // stored twice in the table still match.
    for (DuFace* f : faces) {
        const int32_t* corners = materials.CoordIndices(f);
        if (!corners)
            return false;
        for (int k = 0; k < 3; ++k) {
            const DuVertex* v = f->v[k];
            if (!v || v->id < 0 || v->id >= vertices.count || corners[k] < 0 || corners[k] >= materials.coords.count)
                return false;
            const Float2* uv = &materials.coords[corners[k]];
            const Float2*& first = seen[size_t(v->id)];
            if (!first)
                first = uv;
            else if (first->u != uv->u || first->v != uv->v)
                return false;
        }
    }
    return true;
}

void CopyCreaseMatFrom(DuCreaseMat& destination, const DuCreaseMat* source, const ClusterContext& context)
{
    if (!source) {
        destination.ResizeSlots(1);
        for (DuFace* f : context.newFaces)
            if (int32_t* slot = destination.SlotIndex(f))
                *slot = 0;
        return;
    }
    const uint32_t options = context.copyOptions;
    // With the whole mesh selected, slots and coordinates are taken over in their order and the
    // indices need no lookup tables.
    const bool all = context.source->Triang() && context.faces.count == context.source->Triang()->FaceCount();
    // Appends a slot even when the options strip both its material and its texture. The numbering
    // relies on this: firstSlot + s and the entries of slotOf point at slots by their order of
    // appending.
    auto appendSlot = [&](const MaterialSlot& from) {
        const int32_t at = int32_t(destination.slots.size());
        destination.ResizeSlots(at + 1);
        if (!(options & kCopyNoSlotMaterials) && from.hasMaterial)
            destination.SetSlotMaterial(at, from.material);
        if (!(options & kCopyNoSlotTextures) && from.hasTexture)
            destination.SetSlotTexture(at, SharedOrCloned_(from.texture.get(), context.cloneFlags));
        return at;
    };
    std::unordered_map<int32_t, int32_t> slotOf, coordOf;
    // Slots already in the destination shift the copied ones: with two present, source slot 1
    // becomes slot 3.
    const int32_t firstSlot = int32_t(destination.slots.size());
    if (all) {
        if (!(options & kCopyNoSlotTextures))
            destination.coords.Append(source->coords.items, source->coords.count);
        for (const MaterialSlot& slot : source->slots)
            appendSlot(slot);
    }
    for (int32_t i = 0; i < context.faces.count; ++i) {
        DuFace* from = context.faces[i];
        DuFace* to = context.newFaces[i];
        const int32_t* fromSlot = source->SlotIndex(from);
        int32_t* toSlot = destination.SlotIndex(to);
        if (!fromSlot || !toSlot)
            continue;
        const int32_t s = *fromSlot;
        // A face without a usable slot is marked -1 and its corner indices are left unwritten.
        if (s < 0 || size_t(s) >= source->slots.size()) {
            *toSlot = -1;
            continue;
        }
        if (all) {
            *toSlot = firstSlot + s;
        } else {
            // The first use of a source slot appends it, later uses find the number again. With an
            // empty destination, faces using slots 5, 2, 5 get 0, 1, 0.
            const auto [at, fresh] = slotOf.emplace(s, 0);
            if (fresh)
                at->second = appendSlot(source->slots[size_t(s)]);
            *toSlot = at->second;
        }
        const int32_t* fromCoords = source->CoordIndices(from);
        int32_t* toCoords = destination.CoordIndices(to);
        if (!fromCoords || !toCoords)
            continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t c = fromCoords[k];
            // Negative or out-of-range indices are passed on unchanged, so a corner without a
            // coordinate does not acquire one in the copy.
            if (all || c < 0 || c >= source->coords.count) {
                toCoords[k] = c;
                continue;
            }
            // The count is read before the append, so it is the index that the new coordinate is
            // about to take.
            const auto [at, fresh] = coordOf.emplace(c, destination.coords.count);
            if (fresh)
                destination.coords.Append(source->coords[c]);
            toCoords[k] = at->second;
        }
    }
    // Runs last because it may renumber the slots that the loop above has just assigned. The
    // option has the same bit as kCopyAlwaysFaceMaterials, so forcing face materials also leaves
    // duplicate slots unmerged.
    if (!(options & kCopyKeepDuplicateSlots))
        destination.MergeDuplicateSlots();
}

// The faces go first: they decide which textures are copied and fill textureOf, which the vertex
// pass then uses to translate each vertex's own texture. Swapping the two passes would leave the
// vertices nothing to look up.
void CopyTxtCoordSetFrom(DuTxtCoordSet& destination, const DuTxtCoordSet& source, const ClusterContext& context)
{
    std::unordered_map<int32_t, int32_t> textureOf;
    for (int32_t i = 0; i < context.faces.count; ++i) {
        const int32_t* from = source.FaceTexture(context.faces[i]);
        int32_t* to = destination.FaceTexture(context.newFaces[i]);
        if (!from || !to)
            continue;
        const int32_t t = *from;
        if (t < 0 || size_t(t) >= source.textures.size()) {
            *to = -1;
            continue;
        }
        // A new texture gets the current size of the list as its number, the place where
        // emplace_back then puts it.
        const auto [at, fresh] = textureOf.emplace(t, int32_t(destination.textures.size()));
        if (fresh)
            destination.textures.emplace_back(SharedOrCloned_(source.textures[size_t(t)].get(), context.cloneFlags));
        *to = at->second;
    }
    const DynArray<int32_t>& oldIds = context.savedVertexIds;
    destination.baseCoords.Release();
    destination.secondCoords.Release();
    destination.baseCoords.Resize(oldIds.count);
    destination.secondCoords.Resize(oldIds.count);
    for (int32_t i = 0; i < oldIds.count && i < context.newVertices.count; ++i) {
        const int32_t old = oldIds[i];
        if (old >= 0 && old < source.baseCoords.count)
            destination.baseCoords[i] = source.baseCoords[old];
        const int32_t* fromTexture = source.VertexTexture(context.vertices[i]);
        int32_t* toTexture = destination.VertexTexture(context.newVertices[i]);
        if (!fromTexture || !toTexture)
            continue;
        // A vertex may name a texture that none of the copied faces uses. It gets -1, and its
        // second pair is not copied, as that pair is only meaningful with its texture.
        const auto used = textureOf.find(*fromTexture);
        *toTexture = used == textureOf.end() ? -1 : used->second;
        if (*toTexture >= 0 && old >= 0 && old < source.secondCoords.count)
            destination.secondCoords[i] = source.secondCoords[old];
    }
    destination.SizeSecondCoordinates();
}

// Selects all faces and vertices of the source and runs the build on them. The source is changed
// on the way (history level, face flags, record ids) and put back before the return, so nothing
// else may use it meanwhile. The caller owns the result.
DuTrans* DuClusBase::Extract(DuTrans* source)
{
    if (!source)
        return nullptr;
    // Held by a unique_ptr so that an exception during the build frees the unfinished mesh;
    // release() at the end hands it over.
    std::unique_ptr<DuTrans> mesh(CreateMesh());
    mesh->SetTriang(CreateTriang());
    DuTriang* from = source->Triang();
    if (!from || from->RingMode())
        mesh->Triang()->SetMode(false);
    ClusterContext context;
    context.source = source;
    context.destination = mesh.get();
    VirtHistory* history = from ? from->History() : nullptr;
    // Stays -1 if the history is not touched. Otherwise it keeps the source's level while the
    // source is raised to its finest one, which CopyProps requires before it copies a history.
    int level = -1;
    if (history && !(copyOptions & kCopyNoHistory)) {
        level = history->GetLevel();
        history->SetLevel(history->GetMaxLevel());
    } else {
        context.copyOptions |= kCopyNoHistory;
    }
    if (from) {
        ClrTempFaceFlag selected(*from, 1);
        // A zero mask means that no temporary flag was available. kFaceMarked then marks the
        // selection instead and is cleared explicitly after the build.
        const uint32_t bit = selected.Mask() ? selected.Mask() : kFaceMarked;
        for (DuFace* f = from->Faces(); f; f = f->next) {
            f->flags |= bit;
            context.faces.Append(f);
        }
        for (DuVertex* v = from->Vertices(); v; v = v->next)
            context.vertices.Append(v);
        // The walks above start at the list heads. Reversed, the head comes last, so positions
        // count from the tail and the new records are pushed tail first.
        std::reverse(context.faces.begin(), context.faces.end());
        std::reverse(context.vertices.begin(), context.vertices.end());
        BuildTriang(context, bit);
        if (!selected.Mask())
            from->ClearFaceBits(kFaceMarked, false);
    } else {
        // Without a triangulation there are no records to build or renumber, and the attributes
        // are copied with empty face and vertex lists.
        CopyProps(context);
    }
    // The copy was built at the finest level, so its history is set to the level that the source
    // had on entry and has again now.
    if (level >= 0) {
        history->SetLevel(level);
        if (VirtHistory* copied = mesh->Triang()->History())
            copied->SetLevel(level);
    }
    return mesh.release();
}

// Creates one new record per listed source record, in list order, so newFaces[i] and
// newVertices[i] belong to faces[i] and vertices[i]. The vertex list must hold the vertices of all
// listed faces, since the id of an unlisted vertex would be taken for a position. Bits of mask
// must be set on exactly the listed faces.
void DuClusBase::BuildTriang(ClusterContext& context, uint32_t mask)
{
    DuTriang& from = *context.source->Triang();
    DuTriang& to = *context.destination->Triang();
    for (int32_t i = 0; i < context.vertices.count; ++i) {
        context.savedVertexIds.Append(context.vertices[i]->id);
        context.vertices[i]->id = i;
    }
    // Selected faces take their positions as ids (the history copier translates by them); a face
    // outside the selection is told apart by the mask, not by its id.
    std::unordered_map<const DuFace*, int32_t> position;
    for (int32_t i = 0; i < context.faces.count; ++i) {
        context.savedFaceIds.Append(context.faces[i]->id);
        context.faces[i]->id = i;
        position[context.faces[i]] = i;
    }
    // Record areas can be reserved only until the pools exist. A destination that arrives with
    // pools keeps its layout, and PrepareTriang is skipped.
    if (!to.PoolsExist()) {
        PrepareTriang(context);
        to.CreatePools();
    }
    for (DuVertex* v : context.vertices) {
        // Vertex ids are list positions because the per-vertex arrays are indexed that way: real,
        // virtual, real gives 0, -1, 2. Faces below are numbered without gaps, so the same pattern
        // gives 0, -1, 1.
        const bool isVirtual = v->flags & kVertexVirtual;
        DuVertex* copy = to.NewVertex(v->flags & 0xF000000Fu, isVirtual ? -1 : v->id);
        to.PushVertex(copy);
        context.newVertices.Append(copy);
    }
    int32_t realFaces = 0;
    for (DuFace* f : context.faces) {
        const bool isVirtual = f->flags & kFaceVirtual;
        DuFace* copy = to.NewFace(0, isVirtual ? -1 : realFaces++);
        copy->flags = f->flags & 0xF0000FFFu;
        // The source vertex's temporary id leads straight to its copy. A corner that is null or
        // has an id outside the list becomes null.
        for (int k = 0; k < 3; ++k)
            copy->v[k] = f->v[k] && f->v[k]->id >= 0 && f->v[k]->id < context.newVertices.count
                             ? context.newVertices[f->v[k]->id]
                             : nullptr;
        to.PushFace(copy);
        context.newFaces.Append(copy);
    }
    const bool all = context.faces.count == from.FaceCount();
    // Outside ring mode, or with every face selected, each link can be translated by itself: a
    // reference to corner 2 of the face at position 7 becomes corner 2 of newFaces[7]. A link to
    // an unselected face becomes 0.
    if (!from.RingMode() || all) {
        for (int32_t i = 0; i < context.faces.count; ++i) {
            for (int k = 0; k < 3; ++k) {
                const DuRef link = context.faces[i]->n[k];
                const auto at = link ? position.find(RefFace(link)) : position.end();
                context.newFaces[i]->n[k] = at == position.end() || !(RefFace(link)->flags & mask)
                                                ? 0
                                                : MakeRef(context.newFaces[at->second], RefIndex(link));
            }
        }
    } else {
        // A subset of a ring-mode mesh: each vertex's ring is the selected corners of its source
        // ring, in ring order.
        for (int32_t i = 0; i < context.faces.count; ++i) {
            // In ring mode n[PrevCorner(k)] refers to the next corner around the vertex at corner
            // k. Unselected corners are stepped over: in a ring A, B, C with B unselected, A is
            // linked to C and C back to A.
            for (int k = 0; k < 3; ++k) {
                DuRef walk = context.faces[i]->n[PrevCorner(k)];
                DuRef next = 0;
                // The guard ends the walk after about as many steps as the mesh has corners, so a
                // ring that never returns to its start cannot loop forever.
                for (int32_t guard = 0; walk && guard <= from.FaceCount() * 3; ++guard) {
                    if (walk == MakeRef(context.faces[i], k))
                        break;
                    if (RefFace(walk)->flags & mask) {
                        next = walk;
                        break;
                    }
                    walk = RefFace(walk)->n[PrevCorner(RefIndex(walk))];
                }
                // No other selected corner was found, so this corner forms a ring of its own and
                // refers to itself.
                if (!next)
                    next = MakeRef(context.faces[i], k);
                const auto at = position.find(RefFace(next));
                context.newFaces[i]->n[PrevCorner(k)] =
                    at == position.end() ? 0 : MakeRef(context.newFaces[at->second], RefIndex(next));
            }
        }
    }
    // Has to come before the ids are restored, because the attribute copiers index by list
    // position. FinishCluster, in contrast, runs with the source's real ids back in place.
    CopyProps(context);
    for (int32_t i = 0; i < context.vertices.count; ++i)
        context.vertices[i]->id = context.savedVertexIds[i];
    for (int32_t i = 0; i < context.faces.count; ++i)
        context.faces[i]->id = context.savedFaceIds[i];
    FinishCluster(context);
}

// Copies the object's attributes, then those of vertices, faces and corners, then the history and
// the flags. The order matters where a later step overrides an earlier one: the single face
// material replaces the object's own material, texture and coordinates.
void DuClusBase::CopyProps(ClusterContext& context)
{
    DuTrans& source = *context.source;
    DuTrans& destination = *context.destination;
    const uint32_t options = context.copyOptions;
    // Line segments and crease coordinates are only reported; the copy goes on without them.
    if (source.lineSegs.count > 0)
        STR() << "Illegal CopyPropsFrom(): source object has line segments" << endl;
    if (source.creaseCoords.count > 0)
        STR() << "Illegal CopyPropsFrom(): source object has crease coords" << endl;
    if (!(options & kCopyNoName))
        destination.SetName(source.Name().c_str());
    if (!(options & kCopyNoXForm))
        destination.SetXForm(source.GetXForm());
    if (!(options & kCopyNoProps) && source.Properties())
        source.Properties()->ForEach([&](const HashNode* node) {
            const auto* entry = reinterpret_cast<const StringTable::Entry*>(node);
            destination.SetProperty(entry->key, entry->value);
        });
    if (!(options & kCopyNoTxtInfo) && source.GetTxtInfo()) {
        // Setting the description drops a coordinate set, which the copy attached already.
        DuTxtCoordSet* set = destination.ReleaseTxtCoordSet();
        destination.SetTxtInfo(SharedOrCloned_(source.GetTxtInfo(), context.cloneFlags));
        destination.SetTxtCoordSet(set);
    }
    if (!(options & kCopyNoPicture) && source.Image())
        destination.SetImage(new Picture(*source.Image()));
    // A subset may cover less space than the source, so the bounds are taken over only when every
    // face is copied.
    if (source.Triang() && context.faces.count == source.Triang()->FaceCount())
        destination.CopyBoundsFrom(source);
    const DynArray<int32_t>& oldIds = context.savedVertexIds;
    if (!(options & kCopyNoCoords))
        CopyByTable_(source.coords, destination.coords, oldIds);
    if (!(options & kCopyNoTxtCoords))
        CopyByTable_(source.txtCoords, destination.txtCoords, oldIds);
    if (!(options & kCopyNoNormals))
        CopyByTable_(source.norms, destination.norms, oldIds);
    CopyByTable_(source.vertColors, destination.vertColors, oldIds);
    // The colour area can lie at different offsets in the two meshes, so each side is addressed
    // with its own.
    if (source.faceColorOffset && destination.faceColorOffset)
        for (int32_t i = 0; i < context.faces.count; ++i)
            *RecordArea<uint32_t>(context.newFaces[i], destination.faceColorOffset) =
                *RecordArea<uint32_t>(context.faces[i], source.faceColorOffset);
    if (source.vertColorOffset && destination.vertColorOffset)
        for (int32_t i = 0; i < context.vertices.count && i < context.newVertices.count; ++i)
            *RecordArea<uint32_t>(context.newVertices[i], destination.vertColorOffset) =
                *RecordArea<uint32_t>(context.vertices[i], source.vertColorOffset);
    if (!(options & kCopyNoMaterial) && source.Material())
        destination.SetMaterial(new MaterialParams(*source.Material()));
    DuCreaseNorm* fromNormals = source.CreaseNorms();
    if (DuCreaseNorm* toNormals = destination.CreaseNorms(); fromNormals && toNormals)
        toNormals->CopyNormalsFrom(context);
    if (DuCreaseMat* mat = destination.CreaseMat()) {
        if (mat->Triang() == destination.Triang())
            CopyCreaseMatFrom(*mat, source.CreaseMat(), context);
    } else if (const DuCreaseMat* from = source.CreaseMat();
               from && !(options & kCopyNoCreaseMat) && context.faces.count > 0) {
        // One material for every copied face: the object's own material, texture and
        // per-vertex coordinates take its place.
        const int32_t* slot = from->SlotIndex(context.faces[0]);
        // The first face can speak for all of them, since PrepareTriang omits the face materials
        // when UsesOneMaterial has found them to agree.
        if (slot && *slot >= 0 && size_t(*slot) < from->slots.size()) {
            const MaterialSlot& entry = from->slots[size_t(*slot)];
            if (entry.hasMaterial && !(options & kCopyNoMaterial))
                destination.SetMaterial(new MaterialParams(entry.material));
            if (entry.hasTexture && !(options & kCopyNoTxtInfo)) {
                DuTxtCoordSet* set = destination.ReleaseTxtCoordSet();
                destination.SetTxtInfo(SharedOrCloned_(entry.texture.get(), context.cloneFlags));
                destination.SetTxtCoordSet(set);
                destination.txtCoords.count = 0;
                destination.txtCoords.Resize(context.vertices.count);
                // The first usable corner of a vertex supplies its pair. Where UsesOneMaterial has
                // accepted the faces, the other corners hold equal values and can be skipped.
                std::vector<bool> written(size_t(context.vertices.count), false);
                for (DuFace* f : context.faces) {
                    const int32_t* corners = from->CoordIndices(f);
                    for (int k = 0; corners && k < 3; ++k) {
                        const int32_t id = f->v[k] ? f->v[k]->id : -1;
                        if (id < 0 || id >= context.vertices.count || written[size_t(id)] || corners[k] < 0 ||
                            corners[k] >= from->coords.count)
                            continue;
                        written[size_t(id)] = true;
                        destination.txtCoords[id] = from->coords[corners[k]];
                    }
                }
            }
        }
    }
    if (DuTxtCoordSet* set = destination.TxtCoordSet()) {
        if (source.TxtCoordSet() && set->Triang() == destination.Triang())
            CopyTxtCoordSetFrom(*set, *source.TxtCoordSet(), context);
    } else if (const DuTxtCoordSet* from = source.TxtCoordSet(); from && !(options & kCopyNoTxtInfo)) {
        CopyUniformTxtCoordSet_(*from, destination, context);
    }
    // The history, through its copier, when the source stands at its finest level.
    VirtHistory* history = source.Triang() ? source.Triang()->History() : nullptr;
    // Extract raises the level beforehand. For a source at a coarser level the history is left
    // out, as its listed faces are not those of the finest mesh.
    if (history && !(options & kCopyNoHistory) && history->GetLevel() == history->GetMaxLevel()) {
        std::unique_ptr<VirtHistoryCopier> copier(history->CreateCopier());
        if (copier)
            copier->CopyHistory(context);
    }
    // The box is recomputed when next asked for; the normals stay valid only where they were
    // copied whole.
    const bool whole = source.Triang() && context.faces.count == source.Triang()->FaceCount();
    uint32_t flags = source.Flags() & ~(DuTrans::kDerived | DuTrans::kNormalsUnit | DuTrans::kNormalsValid |
                                        DuTrans::kBoundsValid | DuTrans::kKeepIds);
    if (whole && !fromNormals && !(options & kCopyNoNormals) && source.norms.count > 0)
        flags |= source.Flags() & (DuTrans::kNormalsUnit | DuTrans::kNormalsValid);
    destination.SetFlags(flags);
    // Comes last, when the destination has its attributes and flags, but still while the source
    // ids are list positions.
    if (!(options & kCopyNoTargets))
        source.NotifyTargets(context);
}

// Copies the settings in any case and the smooth ids if both sides keep them, but the normals only
// for a whole mesh. The result tells whether the normals came along; for a subset it is false.
bool DuCreaseNorm::CopyNormalsFrom(const ClusterContext& context)
{
    const DuCreaseNorm* from = context.source ? context.source->CreaseNorms() : nullptr;
    // Copying onto itself is refused, as the count reset below would empty the very array that is
    // to be read.
    if (!from || from == this)
        return false;
    creaseAngleFlag_ = from->creaseAngleFlag_;
    creaseAngle = from->creaseAngle;
    mergeTolerance = from->mergeTolerance;
    const int32_t n = std::min(context.faces.count, context.newFaces.count);
    // With every face of the source in the cluster: the normals and each face's indices.
    const DuTriang* sourceTriang = context.source->Triang();
    const bool whole = sourceTriang && context.faces.count == sourceTriang->FaceCount();
    if (whole) {
        // Starting from zero keeps every normal at its source index, so the faces' indices can be
        // copied as they are: 12 stays 12.
        normals.count = 0;
        normals.Append(from->normals.items, from->normals.count);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t* fromIndices = from->NormalIndices(context.faces[i]);
            int32_t* toIndices = NormalIndices(context.newFaces[i]);
            if (fromIndices && toIndices)
                for (int k = 0; k < 3; ++k)
                    toIndices[k] = fromIndices[k];
        }
    }
    if (from->SmoothIds() && SmoothIds())
        for (int32_t i = 0; i < n; ++i) {
            const int32_t* fromId = from->SmoothId(context.faces[i]);
            int32_t* toId = SmoothId(context.newFaces[i]);
            if (fromId && toId)
                *toId = *fromId;
        }
    return whole;
}

// Uses a builder with no clone flags or copy options set, so textures are shared with the source.
// The caller owns the returned mesh.
DuTrans* CopyMesh(DuTrans* source)
{
    DuClusBase builder;
    return builder.Extract(source);
}

}  // namespace yqk
