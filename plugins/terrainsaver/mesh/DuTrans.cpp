/*
 * Keeps a mesh object's triangulation, per-vertex arrays and attribute objects consistent while
 * the mesh is replaced, renumbered or changed in resolution. Resolution requests go to the history
 * attached to the triangulation, and a change there clears the flags of data that no longer fits.
 * Normals and bounds are computed on demand and guarded by validity bits in flags_, so code that
 * changes their inputs has to clear the bit or force the update. Attribute objects can be bound to
 * the triangulation, so ResetTriang releases them before it.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"

#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/VertexNormals.h"

#include <algorithm>
#include <cmath>

namespace yqk {

bool IsNoRotation(float qx, float qy, float qz, float qw)
{
    // The arc tangent of the axis length over qw is half the rotation angle, so multiplying by 360
    // / pi gives the whole angle in degrees. (0, 0, 0, 2) gives 0, since the length of the
    // quaternion cancels out; (1, 0, 0, 1) gives 90. All zeros also count as no rotation.
    const double axis = std::sqrt(double(qx) * qx + double(qy) * qy + double(qz) * qz);
    const double degrees = std::atan2(axis, double(qw)) * 360.0 / 3.1415927;
    return std::fabs(degrees) < 1e-7;
}

bool IsIdentity(const XForm& xform)
{
    // Scale and translation must match exactly; only the rotation has a tolerance.
    return xform.scale == 1.0f && IsNoRotation(xform.qx, xform.qy, xform.qz, xform.qw) && xform.tx == 0.0f &&
           xform.ty == 0.0f && xform.tz == 0.0f;
}

DuTrans::DuTrans() = default;

DuTrans::~DuTrans()
{
    // The order matters: ClearTextures still calls into creaseMat_, and ResetTriang still compares
    // the attribute objects with the triangulation, so both run before those holders are emptied.
    auxiliary_[0].Release();
    auxiliary_[1].Release();
    ClearTextures();
    ResetTriang(false, false);
    material_.Release();
    txtCoordSet_.Release();
    creaseMat_.Release();
    creaseNorms_.Release();
    image_.Release();
    props_.Release();
    marker_.Release();
}

// ===================================================================== resolution

void DuTrans::ResolutionChanged_(int before, int after)
{
    // The two values may be faces, vertices or levels, as they are only compared. An unchanged
    // resolution keeps everything valid.
    if (before == after)
        return;
    VirtHistory* history = History_();
    // Normals survive a change only if the history maintains them itself; otherwise the next
    // UpdateNormals rebuilds them.
    if (history && !history->KeepsNormals() && HasNormals_())
        flags_ &= ~kNormalsValid;
    flags_ &= ~kDerived;
}

void DuTrans::GetFaceRange(int& min, int& cur, int& max)
{
    if (VirtHistory* history = History_())
        return history->GetFaceRange(min, cur, max);
    min = cur = max = GetFaceCount();
}

int DuTrans::SetFaceCount(int n)
{
    VirtHistory* history = History_();
    if (!history)
        return GetFaceCount();
    // Answers the count actually reached, which may differ from n. Changing the level directly on
    // the history skips ResolutionChanged_ and leaves stale normals marked valid.
    const int before = history->GetFaceCount();
    const int after = history->SetFaceCount(n);
    ResolutionChanged_(before, after);
    return after;
}

int DuTrans::GetMinFaces()
{
    VirtHistory* history = History_();
    return history ? history->GetMinFaces() : GetFaceCount();
}

int DuTrans::GetFaceCount()
{
    return triang_.ptr ? triang_->FaceCount() : 0;
}

int DuTrans::GetMaxFaces()
{
    VirtHistory* history = History_();
    return history ? history->GetMaxFaces() : GetFaceCount();
}

void DuTrans::GetVertexRange(int& min, int& cur, int& max)
{
    if (VirtHistory* history = History_())
        return history->GetVertexRange(min, cur, max);
    min = cur = max = GetVertexCount();
}

int DuTrans::SetVertexCount(int n)
{
    VirtHistory* history = History_();
    if (!history)
        return GetVertexCount();
    const int before = history->GetVertexCount();
    const int after = history->SetVertexCount(n);
    ResolutionChanged_(before, after);
    return after;
}

int DuTrans::GetMinVertices()
{
    VirtHistory* history = History_();
    return history ? history->GetMinVertices() : GetVertexCount();
}

int DuTrans::GetVertexCount()
{
    return triang_.ptr ? triang_->VertexCount() : 0;
}

int DuTrans::GetMaxVertices()
{
    VirtHistory* history = History_();
    return history ? history->GetMaxVertices() : GetVertexCount();
}

void DuTrans::GetLevelRange(int& min, int& cur, int& max)
{
    if (VirtHistory* history = History_())
        return history->GetLevelRange(min, cur, max);
    min = cur = max = 0;
}

int DuTrans::SetLevel(int n)
{
    VirtHistory* history = History_();
    if (!history)
        return 0;
    const int before = history->GetLevel();
    const int after = history->SetLevel(n);
    ResolutionChanged_(before, after);
    return after;
}

int DuTrans::GetMinLevel()
{
    VirtHistory* history = History_();
    return history ? history->GetMinLevel() : 0;
}

int DuTrans::GetLevel()
{
    VirtHistory* history = History_();
    return history ? history->GetLevel() : 0;
}

int DuTrans::GetMaxLevel()
{
    VirtHistory* history = History_();
    return history ? history->GetMaxLevel() : 0;
}

// ===================================================================== bounds

void DuTrans::ComputeBounds(bool force)
{
    if ((flags_ & kBoundsValid) && !force)
        return;
    // Starts from an inverted box. With no coordinates it stays inverted, and ExtendBounds then
    // leaves the caller's box unchanged.
    for (int i = 0; i < 3; ++i) {
        bboxMin_[i] = FLT_MAX;
        bboxMax_[i] = -FLT_MAX;
    }
    // Runs over the whole array, not just the vertices of the current level, so a resolution
    // change does not make the box stale. Writing to coords does not clear kBoundsValid; pass
    // force afterwards.
    for (const Float3& p : coords) {
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            if (c[i] < bboxMin_[i])
                bboxMin_[i] = c[i];
            if (c[i] > bboxMax_[i])
                bboxMax_[i] = c[i];
        }
    }
    flags_ |= kBoundsValid;
}

void DuTrans::ExtendBounds(float min[3], float max[3])
{
    // The caller's min and max must be initialised, since they are only ever widened.
    ComputeBounds(false);
    for (int i = 0; i < 3; ++i) {
        if (bboxMin_[i] < min[i])
            min[i] = bboxMin_[i];
        if (bboxMax_[i] > max[i])
            max[i] = bboxMax_[i];
    }
}

// ===================================================================== triangulation

void DuTrans::InvalidateNormals()
{
    // Does nothing without normals, so an object whose normals were freed keeps its valid bit and
    // does not build them again.
    if (HasNormals_())
        flags_ &= ~kNormalsValid;
}

void DuTrans::ResetTriang(bool createNew, bool renumber)
{
    // The marker gives its bits back to the triangulation in its destructor, so it has to go while
    // the triangulation exists.
    marker_.Release();
    flags_ &= ~kDerived;
    if (DuTriang* triang = triang_.ptr) {
        // Has to happen before the release below, as it works on this object's triangulation.
        if (renumber && triang->FaceCount() > 0)
            RenumberVertices(*this, 0);
        triang->DropHistory();
        // An owned triangulation is deleted below, so attribute objects bound to it are released
        // first. With a borrowed one they stay, though its history has been dropped all the same.
        if (triang_.owns) {
            if (txtCoordSet_.ptr && txtCoordSet_->Triang() == triang)
                txtCoordSet_.Release();
            if (creaseMat_.ptr && creaseMat_->Triang() == triang)
                creaseMat_.Release();
            if (creaseNorms_.ptr && creaseNorms_->Triang() == triang)
                creaseNorms_.Release();
        }
        triang_.Release();
        InvalidateNormals();
        // Both offsets point into the face and vertex records of the triangulation just released.
        faceColorOffset = vertColorOffset = 0;
        creaseCoords.Release();
    }
    if (createNew)
        triang_.Reset(new DuTriang(0, 0, 1000), true);
}

void DuTrans::SetTriang(DuTriang* triang)
{
    // The old triangulation is released before the new one is stored, so the argument must not be
    // the one already owned.
    ResetTriang(false, false);
    triang_.Reset(triang, triang != nullptr);
}

// ===================================================================== normals

void DuTrans::UpdateNormals(bool force)
{
    // Without a triangulation there is nothing to compute, and the bit is set so that callers do
    // not ask again.
    if (!triang_.ptr) {
        flags_ |= kNormalsValid;
        return;
    }
    if ((flags_ & kNormalsValid) && !force)
        return;
    // Crease normals take the place of the per-vertex array, which is left alone here.
    if (creaseNorms_.ptr) {
        creaseNorms_->ComputeNormals(coords);
        flags_ |= kNormalsValid | kNormalsUnit;
        return;
    }
    // The area-weighted sum of the face normals, unit length only when asked.
    ComputeVertexNormals(*triang_.ptr, coords, norms, nullptr, (flags_ & kNormalise) ? 0 : kNormalsUnnormalised);
    flags_ |= kNormalsValid;
    // kNormalsUnit records what the array really holds; it follows the kNormalise setting at the
    // time of the computation.
    flags_ = (flags_ & ~kNormalsUnit) | ((flags_ & kNormalise) ? kNormalsUnit : 0);
}

void DuTrans::FreeNormals()
{
    norms.Release();
    // Marked valid although they are gone, so UpdateNormals(false) does not bring them back;
    // UpdateNormals(true) does.
    flags_ |= kNormalsValid;
    creaseNorms_.Release();
}

void DuTrans::PermuteProps(const DynArray<DuVertex*>& vertices, const DynArray<int32_t>& oldIndexOf)
{
    // Turns the list into a table from new index to old index. If vertices[0] now has id 2 and
    // oldIndexOf[0] is 5, oldIds[2] becomes 5 and slot 2 takes the old entry 5. Slots that no
    // listed vertex claims stay at -1.
    DynArray<int32_t> oldIds;
    oldIds.Resize(vertices.count);
    for (int32_t& id : oldIds)
        id = -1;
    for (int32_t i = 0; i < vertices.count && i < oldIndexOf.count; ++i) {
        const DuVertex* v = vertices[i];
        if (v && v->id >= 0 && v->id < oldIds.count)
            oldIds[v->id] = oldIndexOf[i];
    }
    RemapVertexArrays(*this, oldIds);
    // The second coordinates of the texture set belong only to vertices that carry a texture.
    if (DuTxtCoordSet* set = TxtCoordSet())
        for (int32_t i = 0; i < vertices.count; ++i) {
            DuVertex* v = vertices[i];
            const int32_t* texture = v ? set->VertexTexture(v) : nullptr;
            if (texture && *texture == -1 && v->id >= 0 && v->id < set->secondCoords.count)
                set->secondCoords[v->id] = {0.0f, 0.0f};
        }
}

void DuTrans::AttachTarget(TransTarget* target)
{
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

void DuTrans::DetachTarget(TransTarget* target)
{
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

int32_t DuTrans::NotifyTargets(ClusterContext& job) const
{
    int32_t result = 0;
    // Counting down keeps the next index in range even if a target detaches itself during its
    // call.
    for (size_t i = targets_.size(); i-- > 0;)
        result = targets_[i]->CopyNotification(job);
    return result;
}

void DuTrans::SetCreaseNorms(DuCreaseNorm* creaseNorms)
{
    // Crease normals replace the per-vertex ones and are taken as current and of unit length. Null
    // clears both bits, so the next UpdateNormals builds per-vertex normals again.
    if (creaseNorms) {
        norms.Release();
        flags_ |= kNormalsValid | kNormalsUnit;
    } else {
        flags_ &= ~(kNormalsValid | kNormalsUnit);
    }
    creaseNorms_.Reset(creaseNorms, creaseNorms != nullptr);
}

void DuTrans::DisableNormals(bool on)
{
    if (on) {
        FreeNormals();
        flags_ |= kNoNormals | kNormalsValid;
    } else {
        // kNormalsValid stays set, so after switching normals back on UpdateNormals needs force to
        // build them.
        flags_ &= ~kNoNormals;
    }
}

// ===================================================================== textures and properties

void DuTrans::SetCreaseMat(DuCreaseMat* creaseMat)
{
    // Crease materials exclude the single texture, so its set, description and coordinates are
    // dropped. Passing null only removes the crease materials and leaves those alone.
    if (creaseMat) {
        txtCoordSet_.Release();
        txtInfo_.Assign(nullptr);
        txtCoords.Release();
    }
    creaseMat_.Reset(creaseMat, creaseMat != nullptr);
}

void DuTrans::SetTxtInfo(TxtInfo* info)
{
    // The coordinate set and the image go with the old description, so new ones have to be set
    // after this call.
    txtCoordSet_.Release();
    image_.Release();
    // Takes the new reference before dropping the old, so holding the same description again
    // keeps its count instead of deleting it.
    txtInfo_.Assign(info);
}

void DuTrans::ClearTextures()
{
    txtInfo_.Assign(nullptr);
    txtCoordSet_.Release();
    image_.Release();
    // The crease materials themselves stay; only the textures in their slots are dropped.
    if (creaseMat_.ptr)
        creaseMat_->DropSlotTextures();
    txtCoords.Release();
}

void DuTrans::SetProperty(const char* key, const char* value)
{
    if (!key || !value)
        return;
    // The table is created by the first property, so Properties() is null until then.
    if (!props_.ptr)
        props_.Reset(new StringTable(31), true);
    props_->SetString(key, value);
}

void* DuTrans::GetPart(int i) const
{
    // The negative test comes first because the cast to size_t would turn -1 into a huge index. An
    // entry may also hold a null handle.
    if (i < 0 || size_t(i) >= parts_.size() || !parts_[size_t(i)])
        return nullptr;
    return parts_[size_t(i)]->Part();
}

}  // namespace yqk
