// Conversion of a mesh object with a progressive history into the compressed model: the holes are
// closed by virtual faces so that every split of the history can be replayed, the records are
// turned so that each split's faces meet the pair check, and the splits are replayed from the
// coarsest level into compressed-model records. Splits that touch a virtual face become general
// records that add only real faces; the virtual records are dropped at the end and the
// triangulation is left in ring mode.
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "plugins/terrainsaver/mesh/BitBuffer.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/Stopwatch.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace yqk {

namespace {

using ConvertWord = UMFHistory::Word;

bool ConvertToUMFVirtual_(DuRef r)
{
    return !r || (RefFace(r)->flags & kFaceVirtual) != 0;
}

// Reads the history's flip bits one at a time from just after the leading 0 bit.
struct ConvertToUMFBits {
    const BitBuffer& bits;
    int32_t position = 1;
    bool Next()
    {
        if (position >= bits.end)
            RaiseCorrupt();
        return (bits.data[position >> 3] >> (position & 7)) & 1;
    }
};

// The texture data of a conversion from a texture coordinate set: the set's records for every
// record of the converted copy, and the crease material the copy's faces get.
struct ConvertToUMFTextures {
    const DuTxtCoordSet* set = nullptr;
    DuCreaseMat* material = nullptr;
    std::unordered_map<const DuFace*, DuFace*> faces;
    std::unordered_map<const DuVertex*, DuVertex*> vertices;
    int32_t textures = 0;
    int32_t base = 0;
    bool untextured = false;

    // The set's texture of the copy's face f, or -1.
    int32_t FaceTexture(const DuFace* f) const
    {
        const auto at = faces.find(f);
        if (at == faces.end())
            RaiseCorrupt();
        const int32_t t = *set->FaceTexture(at->second);
        return t >= 0 && t < textures ? t : -1;
    }
    // The coordinate index of vertex v in a face of texture t: its second pair when the vertex
    // has one for that texture.
    int32_t CoordIndex(const DuVertex* v, int32_t t) const
    {
        const auto at = vertices.find(v);
        if (at == vertices.end())
            RaiseCorrupt();
        return v->id + (t >= 0 && *set->VertexTexture(at->second) == t ? base : 0);
    }
    void GiveFace(DuFace* f)
    {
        const int32_t t = FaceTexture(f);
        untextured = untextured || t < 0;
        *material->SlotIndex(f) = t >= 0 ? t : textures;
        for (int k = 0; k < 3; ++k)
            material->CoordIndices(f)[k] = CoordIndex(f->v[k], t);
    }
};

// Replays one split of the history on triang (standing at the level before it) as a record of
// history: the record is (f, 2) with the split vertex at f's corner 2 and g across f's edge 1.
void ConvertToUMFSplit_(DuTriang& triang, UMFHistory& history, DuFace* f, ConvertToUMFBits& bits,
                        ConvertToUMFTextures* textures)
{
    const DuCreaseMat* texture = textures ? textures->material : nullptr;
    DynArray<ConvertWord>& out = history.stream;
    DuVertex* v = f->v[2];
    DuFace* g = RefFace(f->n[1]);
    const DuRef h = f->n[0];
    if (!g || f->n[1] != MakeRef(g, 2) || !h || ConvertToUMFVirtual_(h))
        RaiseCorrupt();
    const DuRef m = MakeRef(RefFace(h), PrevCorner(RefIndex(h)));

    history.levels.Append(out.count);
    triang.PushFace(g);
    triang.PushFace(f);
    triang.PushVertex(v);
    const int32_t flagAt = out.count;
    out.Append(0);

    const bool fVirtual = (f->flags & kFaceVirtual) != 0;
    const bool outerFVirtual = ConvertToUMFVirtual_(f->n[2]);
    const bool outerGVirtual = ConvertToUMFVirtual_(g->n[1]);
    ConvertWord form = 0;
    DuRef start = MakeRef(f, 2);
    if (!fVirtual && !outerFVirtual && !outerGVirtual) {
        // Both faces come back between mutually linked neighbours, as the history splits.
        form = UMFHistory::kPairSplit;
        RefSlot(h) = MakeRef(f, 0);
        RefSlot(m) = MakeRef(g, 0);
        RefSlot(f->n[2]) = MakeRef(f, 2);
        RefSlot(g->n[1]) = MakeRef(g, 1);
    } else if (fVirtual) {
        // Only the real face g is added, spliced into the ring of the vertex that keeps h.
        form = UMFHistory::kSplice;
        DuRef a = m;
        DuRef r = RefSlot(m);
        for (int32_t steps = 0;; ++steps) {
            if (!r || steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            const DuRef linker = MakeRef(RefFace(r), PrevCorner(RefIndex(r)));
            if (RefSlot(linker) == h) {
                a = linker;
                break;
            }
            r = RefSlot(linker);
        }
        out.Append(a != m ? a : 0);
        out.Append(m);
        if (a != m)
            std::swap(RefSlot(a), RefSlot(m));
        out.Append(1);
        g->n[2] = h;
        RefSlot(m) = MakeRef(g, 0);
        out.Append(m);
        if (outerGVirtual) {
            const DuRef before = UMFHistory::LinkerOf(m);
            RefSlot(before) = MakeRef(g, 1);
            g->n[1] = MakeRef(g, 2);
            out.Append(before);
            out.Append(MakeRef(g, 1));
        } else {
            RefSlot(g->n[1]) = MakeRef(g, 1);
            RefSlot(a) = MakeRef(g, 2);
            out.Append(g->n[1]);
            out.Append(a);
        }
        // The history's walk began at the virtual face; the replay's walk leaves out its bits.
        bits.position += 3;
        start = MakeRef(RefFace(h), PrevCorner(RefIndex(m)));
    } else {
        // A real split on a hole's boundary: both faces are added, the boundary ring passes
        // along their outer edges instead of the virtual ones.
        form = UMFHistory::kSplice;
        DuRef p;
        DuRef partner;
        if (outerGVirtual && !outerFVirtual) {
            p = partner = f->n[2];
        } else if (outerGVirtual) {
            p = MakeRef(g, 1);
            partner = 0;
        } else {
            p = partner = UMFHistory::LinkerOf(h);
        }
        const DuRef beforeM = outerGVirtual ? UMFHistory::LinkerOf(m) : 0;
        out.Append(partner);
        out.Append(m);
        if (outerGVirtual)
            g->n[1] = RefSlot(m);
        if (outerFVirtual)
            f->n[2] = RefSlot(h);
        RefSlot(m) = MakeRef(g, 0);
        const DuRef second = outerGVirtual ? beforeM : g->n[1];
        out.Append(2);
        out.Append(m);
        out.Append(second);
        out.Append(p);
        RefSlot(second) = MakeRef(g, 1);
        RefSlot(p) = MakeRef(g, 2);
        out.Append(h);
        out.Append(MakeRef(g, 2));
        out.Append(p);
        RefSlot(h) = MakeRef(f, 0);
        g->n[2] = MakeRef(f, 1);
        RefSlot(p) = MakeRef(f, 2);
    }
    // The split's faces take their textures; the corner the new vertex takes from h's face gets
    // the vertex's coordinate index, and the record keeps the one it had.
    bool textureTaken = false;
    ConvertWord textureWord = 0;
    if (textures) {
        if (!fVirtual)
            textures->GiveFace(f);
        textures->GiveFace(g);
        DuFace* q = RefFace(h);
        const int32_t t = textures->FaceTexture(q);
        if (t < 0) {
            *textures->material->SlotIndex(q) = textures->textures;
            textures->untextured = true;
        } else {
            int32_t& index = textures->material->CoordIndices(q)[NextCorner(RefIndex(h))];
            textureWord = ConvertWord(uint32_t(index));
            index = textures->CoordIndex(v, t);
            textureTaken = true;
        }
    }
    RefFace(m)->v[PrevCorner(RefIndex(m))] = v;

    // The flips made around the new vertex, in the history's walk order.
    const int32_t countAt = out.count;
    out.Append(0);
    int32_t flips = 0;
    bool simple = true;
    const int64_t maxSteps = int64_t(bits.bits.end) - bits.position + 1;
    DuRef c = start;
    for (int64_t step = 0;; ++step) {
        if (step > maxSteps)
            RaiseCorrupt();
        while (bits.Next()) {
            ++bits.position;
            const DuRef twin = RefLink(c);
            if (!twin || RefStart(twin) != RefEnd(c) || RefEnd(twin) != RefStart(c))
                RaiseCorrupt();
            out.Append(c);
            ++flips;
            // Where both exchanged edges are mutual links the simple flip gives the ring flip's
            // result without walking rings.
            const bool mutual = triang.TwinsConsistent(c);
            simple = simple && mutual;
            if (mutual)
                UMFHistory::SimpleFlip(c, texture);
            else
                UMFHistory::RingFlip(c, texture);
        }
        ++bits.position;
        c = NextCornerAround(c);
        if (!c)
            RaiseCorrupt();
        if (c == start)
            break;
    }
    ConvertWord flags = form;
    if (simple)
        flags |= UMFHistory::kSimpleFlips;
    if (flips > 0) {
        flags |= UMFHistory::kFlips;
        out[countAt] = ConvertWord(flips);
    } else {
        out.count = countAt;
    }
    if (textureTaken) {
        flags |= UMFHistory::kTextureSingle;
        out.Append(textureWord);
    }
    out[flagAt] = flags;
}

}  // namespace

void ConvertToUMF(DuTrans* object)
{
    DuTriang* triang = object ? object->Triang() : nullptr;
    if (!triang || triang->RingMode())
        return;
    VirtHistory* attached = triang->History();
    if (attached && attached->HistoryType() == FourCharCode("umfh"))
        return;
    if (attached && attached->HistoryType() != FourCharCode("hist")) {
        STR() << "Unsupported history format" << endl;
        return;
    }
    auto* source = static_cast<DuHistory*>(attached);
    Stopwatch watch;
    watch.StartStopwatch("ConvertToUMF: converting from DuHistory");

    // With a texture coordinate set, a copy is converted whose faces carry per-corner indices
    // into one coordinate table; the object takes it at the end.
    const DuTxtCoordSet* set = object->TxtCoordSet();
    std::unique_ptr<DuTriang> copy;
    std::unique_ptr<DuCreaseMat> material;
    ConvertToUMFTextures textures;
    if (set) {
        copy = std::make_unique<DuTriang>(-1, -1, 1000);
        material = std::make_unique<DuCreaseMat>();
        material->EnablePerCorner();
        material->AttachCreaseMat(copy.get());
        copy->CreatePools();
        DynArray<DuFace*> copiedFaces, sourceFaces;
        DynArray<DuVertex*> copiedVertices, sourceVertices;
        if (source) {
            source->SetLevel(source->GetMaxLevel());
            CopyTriangWithHistory(triang, *copy, &copiedFaces, &sourceFaces, &copiedVertices, &sourceVertices);
            source->SetLevel(0);
        } else {
            CopyTriang(triang, *copy, &copiedFaces, &sourceFaces, &copiedVertices, &sourceVertices);
        }
        for (int32_t i = 0; i < copiedFaces.count && i < sourceFaces.count; ++i)
            textures.faces[copiedFaces[i]] = sourceFaces[i];
        for (int32_t i = 0; i < copiedVertices.count && i < sourceVertices.count; ++i)
            textures.vertices[copiedVertices[i]] = sourceVertices[i];
        textures.set = set;
        textures.material = material.get();
        textures.textures = int32_t(set->textures.size());
        textures.base = set->baseCoords.count;
        source = static_cast<DuHistory*>(copy->GetDuHistory());
    }
    DuTriang& p = copy ? *copy : *triang;

    std::unique_ptr<UMFHistory> history;
    if (source) {
        source->SetLevel(source->GetMaxLevel());
        CloseHolesKeepHistory(p);
        history = std::make_unique<UMFHistory>(&p, false, false);
        history->SetCreaseMat(material.get());
        source->SetLevel(0);
    } else {
        CloseHolesKeepHistory(p);
    }
    if (set)
        textures.untextured = CreaseMatFromTxtCoordSet(*set, *material);

    if (source) {
        // Turn every record's faces so that the split vertex is at F's corner 2 and G's corner
        // 1, with G across F's edge 1: the notes are taken while each record is applied, the
        // turns made at the finest level where every face is listed.
        const DynArray<DuRef>& records = source->Records();
        std::vector<DuRef> gTurns(size_t(records.count));
        for (int32_t i = 0; i < records.count; ++i) {
            const DuRef r = records[i];
            const DuRef gj = RefFace(r)->n[PrevCorner(RefIndex(r))];
            if (!gj)
                RaiseCorrupt();
            gTurns[size_t(i)] = MakeRef(RefFace(gj), NextCorner(RefIndex(gj)));
            source->SetLevel(i + 1);
        }
        DynArray<DuRef> turned;
        for (int32_t i = 0; i < records.count; ++i) {
            const DuRef r = records[i];
            p.RotateCorners(MakeRef(RefFace(r), NextCorner(RefIndex(r))));
            p.RotateCorners(gTurns[size_t(i)]);
            turned.Append(MakeRef(RefFace(r), 2));
        }
        BitBuffer bits;
        bits.CopyBitsFrom(source->FlipBits());
        source->AdoptState(turned, bits, source->GetLevel());
        source->SetLevel(0);
        turned.Release();

        for (DuFace* f = p.Faces(); f; f = f->next)
            history->minFaces += (f->flags & kFaceVirtual) ? 0 : 1;
        for (DuVertex* v = p.Vertices(); v; v = v->next)
            history->minVertices += (v->flags & kVertexVirtual) ? 0 : 1;
        history->levelCount = source->GetMaxLevel();
    }
    LinkHoleBoundaries(p);

    if (history) {
        ConvertToUMFBits bits{source->FlipBits()};
        const DynArray<DuRef>& records = source->Records();
        for (int32_t i = 0; i < records.count; ++i) {
            // The split's faces lie in memory order, their neighbours do not: fetch them ahead.
            if (i + 2 < records.count)
                PrefetchFacesAround(RefFace(records[i + 2]), 0, 2);
            ConvertToUMFSplit_(p, *history, RefFace(records[i]), bits, set ? &textures : nullptr);
        }
        // The mesh now stands at the finest level by the replay: the source forgets its records
        // so that it frees nothing when it goes.
        BitBuffer kept;
        kept.CopyBitsFrom(source->FlipBits());
        source->AdoptState(DynArray<DuRef>(), kept, 0);
    }

    p.RemoveVertices(kVertexVirtual, DuTriang::kRemoveFree, nullptr, nullptr);
    p.RemoveFaces(kFaceVirtual, DuTriang::kRemoveFree, nullptr, nullptr);
    p.SetMode(false);
    int32_t index = p.FaceCount();
    for (DuFace* f = p.Faces(); f; f = f->next)
        f->id = --index;

    if (history) {
        UMFHistory* umf = history.release();
        p.SetHistory(umf, true);
        umf->level = umf->levelCount;
        umf->maxVertices = p.VertexCount();
        umf->maxFaces = p.FaceCount();
    }

    if (set) {
        if (!textures.untextured)
            material->ResizeSlots(textures.textures);
        delete object->ReleaseTxtCoordSet();
        object->SetTriang(copy.release());
        DuCreaseMat* creaseMat = material.release();
        object->SetCreaseMat(creaseMat);
        // A texture that repeats in neither direction has its coordinates inside 0..1.
        for (DuFace* f = p.Faces(); f; f = f->next) {
            const int32_t slot = *creaseMat->SlotIndex(f);
            if (slot < 0 || size_t(slot) >= creaseMat->slots.size())
                continue;
            const TxtInfo* texture = creaseMat->slots[size_t(slot)].texture.get();
            if (!texture || texture->wraps != 0 || texture->wrapt != 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t at = creaseMat->CoordIndices(f)[k];
                if (at < 0 || at >= creaseMat->coords.count)
                    continue;
                Float2& uv = creaseMat->coords[at];
                uv.u = std::clamp(uv.u, 0.0f, 1.0f);
                uv.v = std::clamp(uv.v, 0.0f, 1.0f);
            }
        }
    }
    object->ClearDerivedBit();
    watch.ReportStopwatch();
}

}  // namespace yqk
