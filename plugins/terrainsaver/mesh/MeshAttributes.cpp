#include "plugins/terrainsaver/mesh/MeshAttributes.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace yqk {

namespace {

constexpr float kPi = 3.14159265358979f;

// The attribute data an attached history keeps for an object is dropped when the object leaves a
// triangulation: the normal updates for crease normals, the texture data for a crease material.
void DropHistoryAttributes_(DuTriang* triang, bool normals)
{
    if (triang && triang->History())
        triang->History()->DropAttributeData(normals ? 1 : 0, normals ? 0 : 1);
}

// The twin of edge e when it is a real one: mutual, on another face, running the other way.
DuRef RealTwin_(DuRef e)
{
    const DuRef t = RefSlot(e);
    if (!t || RefSlot(t) != e || RefFace(t) == RefFace(e))
        return 0;
    return RefStart(t) == RefEnd(e) && RefEnd(t) == RefStart(e) ? t : 0;
}




float Angle_(const Float3& a, const Float3& b)
{
    const Float3 c = Cross(a, b);
    return std::atan2(std::sqrt(Dot(c, c)), Dot(a, b));
}

}  // namespace

// ===================================================================== MaterialParams

bool MaterialParams::operator==(const MaterialParams& other) const
{
    if (mask != other.mask)
        return false;
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && colors[i] != other.colors[i])
            return false;
    return !(mask & kExponentPresent) || exponent == other.exponent;
}

// ===================================================================== normal table

NormalTable::NormalTable(DynArray<Float3>& normals, float toleranceDegrees)
    : normals_(normals),
      cellFactor_(toleranceDegrees > 0.0f ? 180.0f / (kPi * toleranceDegrees) : 512.0f),
      table_(64, int32_t(sizeof(Entry) - sizeof(HashNode)))
{
}

void NormalTable::SetMergeTolerance(float angle)
{
    cosine_ = std::cos(angle);
    const float half = 2.0f * std::sin(angle * 0.5f);
    const float factor = half > 0.0f ? 1.73205f / half : 512.0f;
    cellFactor_ = std::isnan(factor) || factor > 512.0f ? 512.0f : factor;
}

int32_t NormalTable::NormalIndex(const Float3& unit)
{
    auto quantise = [this](float c) {
        const float q = std::trunc((c + 1.0f) * cellFactor_);
        return uint32_t(q < 0.0f ? 0.0f : q > 1023.0f ? 1023.0f : q);
    };
    const uint32_t key = (quantise(unit.x) * 1024u + quantise(unit.y)) * 1024u + quantise(unit.z);
    for (HashNode* node = table_.Chain(key); node; node = node->next) {
        const Entry* entry = reinterpret_cast<const Entry*>(node);
        if (entry->key == key)
            return entry->index;
    }
    Entry* entry = reinterpret_cast<Entry*>(table_.InsertNode(key));
    entry->key = key;
    entry->index = normals_.count;
    normals_.Append(unit);
    return entry->index;
}

// ===================================================================== crease normals

DuCreaseNorm::~DuCreaseNorm()
{
    DropHistoryAttributes_(triang_, true);
}

void DuCreaseNorm::AttachNormals(DuTriang* triang)
{
    DropHistoryAttributes_(triang_, true);
    normals.Release();
    triang_ = triang;
    normalOffset_ = smoothIdOffset_ = -1;
    if (!triang_)
        return;
    normalOffset_ = triang_->ReserveFaceBytes(12);
    if (smoothIds_)
        smoothIdOffset_ = triang_->ReserveFaceBytes(4);
}

void DuCreaseNorm::EnableSmoothIds()
{
    if (triang_ && smoothIdOffset_ < 0) {
        STR() << "It's too late to enable smoothID, triangulation has been constructed" << endl;
        return;
    }
    smoothIds_ = true;
    creaseAngleFlag_ = false;
}

int32_t* DuCreaseNorm::NormalIndices(DuFace* f) const
{
    return normalOffset_ < 0 ? nullptr : RecordArea<int32_t>(f, normalOffset_);
}

int32_t* DuCreaseNorm::SmoothId(DuFace* f) const
{
    return smoothIdOffset_ < 0 ? nullptr : RecordArea<int32_t>(f, smoothIdOffset_);
}

void DuCreaseNorm::ComputeNormals(const DynArray<Float3>& coords)
{
    normals.count = 0;
    if (!triang_ || normalOffset_ < 0)
        return;
    NormalTable table(normals, mergeTolerance);
    struct FaceData {
        Float3 normal;
        float angle[3];
    };
    std::unordered_map<const DuFace*, FaceData> data;
    for (DuFace* f = triang_->Faces(); f; f = f->next) {
        FaceData d{{0, 0, 0}, {0, 0, 0}};
        bool usable = true;
        const Float3* p[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t id = f->v[k] ? f->v[k]->id : -1;
            usable = usable && id >= 0 && id < coords.count;
            p[k] = usable ? &coords[id] : nullptr;
        }
        if (usable) {
            const Float3 n = Cross(Sub(*p[1], *p[0]), Sub(*p[2], *p[0]));
            const float scale = 1.0f / (std::sqrt(Dot(n, n)) + FLT_MIN);
            d.normal = {n.x * scale, n.y * scale, n.z * scale};
            d.angle[0] = Angle_(Sub(*p[1], *p[0]), Sub(*p[2], *p[0]));
            d.angle[2] = Angle_(Sub(*p[0], *p[2]), Sub(*p[1], *p[2]));
            d.angle[1] = kPi - d.angle[0] - d.angle[2];
        }
        data[f] = d;
        int32_t* indices = NormalIndices(f);
        indices[0] = indices[1] = indices[2] = -1;
    }
    const float cosCrease = std::cos(creaseAngle * kPi / 180.0f);
    auto crease = [&](DuRef e) {
        const DuRef t = RealTwin_(e);
        if (!t)
            return true;
        if (smoothIds_ && smoothIdOffset_ >= 0)
            return (*SmoothId(RefFace(e)) & *SmoothId(RefFace(t))) == 0;
        return Dot(data[RefFace(e)].normal, data[RefFace(t)].normal) < cosCrease;
    };
    const int32_t guard = triang_->FaceCount() + 1;
    for (DuFace* f = triang_->Faces(); f; f = f->next) {
        for (int k = 0; k < 3; ++k) {
            if (NormalIndices(f)[k] != -1)
                continue;
            // Back to the start of the smooth run: across the edge that starts at the vertex.
            DuRef start = MakeRef(f, k);
            for (int32_t i = 0; i < guard; ++i) {
                const DuRef edge = MakeRef(RefFace(start), PrevCorner(RefIndex(start)));
                if (crease(edge))
                    break;
                const DuRef t = RealTwin_(edge);
                const DuRef before = MakeRef(RefFace(t), PrevCorner(RefIndex(t)));
                if (before == MakeRef(f, k))
                    break;
                start = before;
            }
            std::vector<DuRef> run;
            Float3 sum{0, 0, 0};
            DuRef walk = start;
            for (int32_t i = 0; i < guard; ++i) {
                run.push_back(walk);
                const FaceData& d = data[RefFace(walk)];
                const float w = d.angle[RefIndex(walk)];
                sum = {sum.x + d.normal.x * w, sum.y + d.normal.y * w, sum.z + d.normal.z * w};
                const DuRef edge = MakeRef(RefFace(walk), NextCorner(RefIndex(walk)));
                if (crease(edge))
                    break;
                const DuRef t = RealTwin_(edge);
                const DuRef after = MakeRef(RefFace(t), NextCorner(RefIndex(t)));
                if (after == start)
                    break;
                walk = after;
            }
            const float scale = 1.0f / (std::sqrt(Dot(sum, sum) + FLT_MIN));
            const int32_t index = table.NormalIndex({sum.x * scale, sum.y * scale, sum.z * scale});
            for (DuRef c : run)
                NormalIndices(RefFace(c))[RefIndex(c)] = index;
        }
    }
}

// ===================================================================== crease material

DuCreaseMat::~DuCreaseMat()
{
    DropHistoryAttributes_(triang_, false);
}

void DuCreaseMat::AttachCreaseMat(DuTriang* triang)
{
    DropHistoryAttributes_(triang_, false);
    coords.Release();
    triang_ = nullptr;
    slotOffset_ = coordOffset_ = -1;
    if (!triang)
        return;
    if (triang->PoolsExist()) {
        STR() << "DuCreaseMat: too late to attach, triangulation has been already constructed" << endl;
        perCorner_ = false;
        return;
    }
    triang_ = triang;
    slotOffset_ = triang->ReserveFaceBytes(4);
    if (perCorner_)
        coordOffset_ = triang->ReserveFaceBytes(12);
}

int32_t* DuCreaseMat::SlotIndex(DuFace* f) const
{
    return slotOffset_ < 0 ? nullptr : RecordArea<int32_t>(f, slotOffset_);
}

int32_t* DuCreaseMat::CoordIndices(DuFace* f) const
{
    return coordOffset_ < 0 ? nullptr : RecordArea<int32_t>(f, coordOffset_);
}

void DuCreaseMat::SetSlotTexture(int32_t slot, TxtInfo* texture)
{
    if (slot < 0 || size_t(slot) >= slots.size())
        return;
    slots[size_t(slot)].texture.Assign(texture);
    slots[size_t(slot)].hasTexture = texture != nullptr;
}

void DuCreaseMat::SetSlotMaterial(int32_t slot, const MaterialParams& material)
{
    if (slot < 0 || size_t(slot) >= slots.size())
        return;
    MaterialSlot& s = slots[size_t(slot)];
    s.material = material;
    s.material.exponent = material.exponent > 128 ? 128 : material.exponent;
    s.hasMaterial = material.mask != 0 || material.exponent != 0;
}

void DuCreaseMat::RemoveSlots(const std::vector<int32_t>& positions)
{
    std::vector<MaterialSlot> kept;
    size_t next = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (next < positions.size() && size_t(positions[next]) == i) {
            ++next;
            continue;
        }
        kept.push_back(std::move(slots[i]));
    }
    slots = std::move(kept);
}

void DuCreaseMat::DropSlotTextures()
{
    for (MaterialSlot& slot : slots) {
        slot.texture.Assign(nullptr);
        slot.hasTexture = false;
    }
}

void DuCreaseMat::BuildFaceLists(bool force)
{
    if (listsBuilt_ && !force)
        return;
    for (MaterialSlot& slot : slots)
        slot.faces.clear();
    if (triang_ && slotOffset_ >= 0) {
        auto add = [this](DuFace* f) {
            const int32_t s = *SlotIndex(f);
            if (s >= 0 && size_t(s) < slots.size())
                slots[size_t(s)].faces.push_back(f);
        };
        for (DuFace* f = triang_->Faces(); f; f = f->next)
            add(f);
        for (MaterialSlot& slot : slots)
            std::reverse(slot.faces.begin(), slot.faces.end());
        if (VirtHistory* history = triang_->History()) {
            if (DuFace* hidden = history->HiddenFaceList()) {
                for (DuFace* f = hidden; f; f = f->next)
                    add(f);
            } else {
                const int level = history->GetLevel();
                history->SetLevel(history->GetMaxLevel());
                DynArray<DuFace*> faces;
                history->ListSplitFaces(faces);
                history->SetLevel(level);
                std::unordered_set<DuFace*> listed;
                for (DuFace* f = triang_->Faces(); f; f = f->next)
                    listed.insert(f);
                for (DuFace* f : faces)
                    if (f && !listed.count(f))
                        add(f);
            }
        }
        for (MaterialSlot& slot : slots)
            slot.faces.shrink_to_fit();
    }
    listsBuilt_ = true;
}

void DuCreaseMat::MergeDuplicateSlots()
{
    std::vector<int32_t> survivor(slots.size());
    std::vector<int32_t> removed;
    for (size_t i = 0; i < slots.size(); ++i) {
        survivor[i] = int32_t(i);
        for (size_t j = 0; j < i; ++j) {
            const MaterialSlot& a = slots[j];
            const MaterialSlot& b = slots[i];
            if (survivor[j] == int32_t(j) && a.hasTexture == b.hasTexture && a.texture.get() == b.texture.get() &&
                a.hasMaterial == b.hasMaterial && (!a.hasMaterial || a.material == b.material)) {
                survivor[i] = int32_t(j);
                removed.push_back(int32_t(i));
                break;
            }
        }
    }
    if (!removed.empty()) {
        // Positions after the removal.
        std::vector<int32_t> position(slots.size());
        int32_t next = 0;
        for (size_t i = 0; i < slots.size(); ++i)
            position[i] = survivor[i] == int32_t(i) ? next++ : -1;
        auto remap = [&](DuFace* f) {
            int32_t& s = *SlotIndex(f);
            if (s >= 0 && size_t(s) < slots.size())
                s = position[size_t(survivor[size_t(s)])];
        };
        if (triang_ && slotOffset_ >= 0) {
            std::unordered_set<DuFace*> seen;
            for (DuFace* f = triang_->Faces(); f; f = f->next)
                if (seen.insert(f).second)
                    remap(f);
            if (VirtHistory* history = triang_->History()) {
                if (history->GetLevel() != history->GetMaxLevel()) {
                    DynArray<DuFace*> faces;
                    history->ListSplitFaces(faces);
                    for (DuFace* f : faces)
                        if (f && seen.insert(f).second)
                            remap(f);
                }
            }
        }
        RemoveSlots(removed);
    }
    merged_ = false;
}

void DuCreaseMat::CompactCoordinates()
{
    if (!triang_ || coordOffset_ < 0 || triang_->History())
        return;
    std::unordered_map<int32_t, int32_t> renumbered;
    DynArray<Float2> kept;
    for (DuFace* f = triang_->Faces(); f; f = f->next) {
        if (f->flags & kFaceVirtual)
            continue;
        const int32_t s = *SlotIndex(f);
        if (s < 0 || size_t(s) >= slots.size() || !slots[size_t(s)].hasTexture)
            continue;
        for (int k = 0; k < 3; ++k) {
            int32_t& c = CoordIndices(f)[k];
            if (c < 0 || c >= coords.count)
                continue;
            const auto [at, fresh] = renumbered.emplace(c, kept.count);
            if (fresh)
                kept.Append(coords[c]);
            c = at->second;
        }
    }
    coords.count = 0;
    coords.Append(kept.items, kept.count);
}

// ===================================================================== texture coordinate set

void DuTxtCoordSet::AttachTxtCoordSet(DuTriang* triang)
{
    if (triang_ || !triang)
        return;
    triang_ = triang;
    vertexTextureOffset = triang->ReserveVertexBytes(4);
    faceTextureOffset = triang->ReserveFaceBytes(4);
}

int32_t* DuTxtCoordSet::VertexTexture(DuVertex* v) const
{
    return vertexTextureOffset < 0 ? nullptr : RecordArea<int32_t>(v, vertexTextureOffset);
}

int32_t* DuTxtCoordSet::FaceTexture(DuFace* f) const
{
    return faceTextureOffset < 0 ? nullptr : RecordArea<int32_t>(f, faceTextureOffset);
}

int32_t DuTxtCoordSet::CountFacesPerTexture(DynArray<int32_t>& counts, uint32_t skipMask) const
{
    counts.count = 0;
    counts.Resize(int32_t(textures.size()) + 1);
    int32_t total = 0;
    if (!triang_ || faceTextureOffset < 0)
        return 0;
    for (DuFace* f = triang_->Faces(); f; f = f->next) {
        if (f->flags & skipMask)
            continue;
        const int32_t t = *FaceTexture(f);
        if (t >= -1 && t < int32_t(textures.size())) {
            ++counts[t + 1];
            ++total;
        }
    }
    return total;
}

void DuTxtCoordSet::SizeSecondCoordinates()
{
    int32_t top = 0;
    if (triang_ && vertexTextureOffset >= 0)
        for (DuVertex* v = triang_->Vertices(); v; v = v->next)
            if (!(v->flags & kVertexVirtual) && *VertexTexture(v) >= 0 && v->id + 1 > top)
                top = v->id + 1;
    secondCoords.Resize(top);
}

bool DuTxtCoordSet::AllFacesSameTexture(const DynArray<DuFace*>& faces) const
{
    bool first = true;
    int32_t texture = -1;
    for (DuFace* f : faces) {
        if (!f || (f->flags & kFaceVirtual))
            continue;
        const int32_t t = faceTextureOffset < 0 ? -1 : *FaceTexture(f);
        if (!first && t != texture)
            return false;
        texture = t;
        first = false;
    }
    return true;
}

bool CreaseMatFromTxtCoordSet(const DuTxtCoordSet& set, DuCreaseMat& destination)
{
    const int32_t textures = int32_t(set.textures.size());
    destination.ResizeSlots(textures + 1);
    for (int32_t i = 0; i < textures; ++i)
        destination.SetSlotTexture(i, set.textures[size_t(i)].get());
    const int32_t base = set.baseCoords.count;
    destination.coords.Append(set.baseCoords.items, set.baseCoords.count);
    destination.coords.Append(set.secondCoords.items, set.secondCoords.count);
    bool untextured = false;
    DuTriang* triang = destination.Triang();
    if (!triang || !set.Triang() || set.faceTextureOffset < 0 || set.vertexTextureOffset < 0)
        return false;
    // The destination is the set's triangulation or a copy of it in the same list order: the
    // texture indices are read from the set's own records, the slots written to the destination's.
    DuFace* df = triang->Faces();
    for (DuFace* sf = set.Triang()->Faces(); sf && df; sf = sf->next, df = df->next) {
        if (sf->flags & kFaceVirtual)
            continue;
        const int32_t t = *set.FaceTexture(sf);
        const bool has = t >= 0 && t < textures;
        untextured = untextured || !has;
        if (int32_t* slot = destination.SlotIndex(df))
            *slot = has ? t : textures;
        if (int32_t* c = destination.CoordIndices(df)) {
            for (int k = 0; k < 3; ++k) {
                DuVertex* v = sf->v[k];
                const int32_t vt = *set.VertexTexture(v);
                c[k] = v->id + (has && vt == t ? base : 0);
            }
        }
    }
    return untextured;
}

}  // namespace yqk
