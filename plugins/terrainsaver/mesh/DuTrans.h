// The mesh object of the library: a triangulation with the per-vertex arrays indexed by vertex id,
// the attribute objects, one texture, an object transform, a name and string properties. It answers
// the dynamic-resolution interface through the history attached to its triangulation.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yqk {

// Holds temporary face bits of a triangulation and returns them when deleted.
class FaceMarker {
public:
    FaceMarker(DuTriang& triang, int bits) : triang_(triang), mask_(AllocFlagBits(triang.FaceTempMask(), bits)) {}
    FaceMarker(const FaceMarker&) = delete;
    FaceMarker& operator=(const FaceMarker&) = delete;
    ~FaceMarker() { FreeFlagBits(triang_.FaceTempMask(), mask_); }
    uint32_t Mask() const { return mask_; }

private:
    DuTriang& triang_;
    uint32_t mask_;
};

// An object of the multi-resolution tools that a mesh object keeps and deletes.
class MeshAuxiliary {
public:
    virtual ~MeshAuxiliary() = default;
};

// A counted handle of a part that the multi-resolution tools attach.
class MeshPartHandle {
public:
    explicit MeshPartHandle(void* part) : part_(part) {}
    virtual ~MeshPartHandle() = default;
    void* Part() const { return part_; }

private:
    void* part_;
};

struct ClusterContext;

// An object attached to a mesh object that is told when the mesh object is copied: the job names
// the source and the copy.
class TransTarget {
public:
    virtual ~TransTarget() = default;
    virtual int32_t CopyNotification(ClusterContext& job) = 0;
};

class DuTrans : public VirtDynaRes, public VirtXFormOwner {
public:
    // Bits of flags().
    static constexpr uint32_t kConstructed = 0x1;
    static constexpr uint32_t kDerived = 0x10;
    static constexpr uint32_t kNormalsUnit = 0x20;
    static constexpr uint32_t kNormalsValid = 0x40;
    static constexpr uint32_t kNormalise = 0x100;
    static constexpr uint32_t kBoundsValid = 0x200;
    static constexpr uint32_t kKeepIds = 0x400 | 0x800 | 0x1000;
    static constexpr uint32_t kNoNormals = 0x8000;

    DuTrans();
    DuTrans(const DuTrans&) = delete;
    DuTrans& operator=(const DuTrans&) = delete;
    ~DuTrans() override;

    // ---- VirtDynaRes: forwarded to the history; without one the mesh's own counts
    void GetFaceRange(int& min, int& cur, int& max) override;
    int SetFaceCount(int n) override;
    int GetMinFaces() override;
    int GetFaceCount() override;
    int GetMaxFaces() override;
    void GetVertexRange(int& min, int& cur, int& max) override;
    int SetVertexCount(int n) override;
    int GetMinVertices() override;
    int GetVertexCount() override;
    int GetMaxVertices() override;
    void GetLevelRange(int& min, int& cur, int& max) override;
    int SetLevel(int n) override;
    int GetMinLevel() override;
    int GetLevel() override;
    int GetMaxLevel() override;

    virtual int Query() { return 0; }
    // Unless the box is current and force is false, recomputes it from coords.
    virtual void ComputeBounds(bool force);

    void SetXForm(const XForm& xform) override { xform_ = xform; }
    XForm GetXForm() override { return xform_; }

    // Takes other's box as it stands (whether current or not).
    void CopyBoundsFrom(const DuTrans& other)
    {
        for (int i = 0; i < 3; ++i) {
            bboxMin_[i] = other.bboxMin_[i];
            bboxMax_[i] = other.bboxMax_[i];
        }
    }
    // Extends the box (min, max) by this object's box.
    void ExtendBounds(float min[3], float max[3]);

    bool NormalsValid() const { return flags_ & kNormalsValid; }
    void MarkNormalsValid() { flags_ |= kNormalsValid; }
    void InvalidateNormals();
    void ClearDerivedBit() { flags_ &= ~kDerived; }

    // Drops the triangulation (renumbering its vertices first when asked) and what is bound to it;
    // with createNew, starts a new empty owned one.
    void ResetTriang(bool createNew, bool renumber);
    // Takes the triangulation as owned (null clears it).
    void SetTriang(DuTriang* triang);
    DuTriang* Triang() const { return triang_.ptr; }

    void UpdateNormals(bool force);
    void FreeNormals();
    void SetCreaseNorms(DuCreaseNorm* creaseNorms);
    void SetCreaseMat(DuCreaseMat* creaseMat);
    void SetTxtCoordSet(DuTxtCoordSet* set) { txtCoordSet_.Reset(set, true); }
    // Hands the texture coordinate set over to the caller.
    DuTxtCoordSet* ReleaseTxtCoordSet()
    {
        DuTxtCoordSet* set = txtCoordSet_.ptr;
        txtCoordSet_.ptr = nullptr;
        txtCoordSet_.owns = false;
        return set;
    }
    void SetTxtInfo(TxtInfo* info);
    void ClearTextures();
    // After the listed vertices were renumbered: every per-vertex array takes, at each listed
    // vertex's new index, the entry at its old index oldIndexOf[i] (a null entry is skipped); the
    // texture set's second coordinates only for vertices that carry a texture.
    void PermuteProps(const DynArray<DuVertex*>& vertices, const DynArray<int32_t>& oldIndexOf);
    void DisableNormals(bool on);
    void SetImage(Picture* image) { image_.Reset(image, true); }
    void SetMaterial(MaterialParams* material) { material_.Reset(material, true); }

    // Stores or replaces a property; a null key or value stores nothing.
    void SetProperty(const char* key, const char* value);
    const StringTable* Properties() const { return props_.ptr; }

    // The part held by entry i, null when there is none.
    void* GetPart(int i) const;
    void AddPart(MeshPartHandle* handle) { parts_.emplace_back(handle); }

    void SetName(const char* name) { name_ = name ? name : ""; }
    const std::string& Name() const { return name_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    const float* BoundsMin() const { return bboxMin_; }
    const float* BoundsMax() const { return bboxMax_; }

    TxtInfo* GetTxtInfo() const { return txtInfo_.get(); }
    DuCreaseNorm* CreaseNorms() const { return creaseNorms_.ptr; }
    DuCreaseMat* CreaseMat() const { return creaseMat_.ptr; }
    DuTxtCoordSet* TxtCoordSet() const { return txtCoordSet_.ptr; }
    Picture* Image() const { return image_.ptr; }
    MaterialParams* Material() const { return material_.ptr; }
    FaceMarker* Marker() const { return marker_.ptr; }
    void SetMarker(FaceMarker* marker) { marker_.Reset(marker, true); }
    void SetAuxiliary(int i, MeshAuxiliary* object) { auxiliary_[i & 1].Reset(object, true); }

    // The attached targets (not owned), in the order of attaching; attaching one twice keeps one.
    void AttachTarget(TransTarget* target);
    void DetachTarget(TransTarget* target);
    int32_t TargetCount() const { return int32_t(targets_.size()); }
    TransTarget* Target(int32_t i) const { return targets_[size_t(i)]; }
    // Asks every attached target, last first, to copy itself for the job; answers the last
    // answer (0 without targets).
    int32_t NotifyTargets(ClusterContext& job) const;

    DynArray<Float3> coords;
    DynArray<Float2> txtCoords;
    DynArray<Float3> norms;
    DynArray<uint32_t> vertColors;
    int32_t faceColorOffset = 0;  // of a 32-bit face colour in the face records, 0 = none
    int32_t vertColorOffset = 0;  // of a 32-bit vertex colour in the vertex records, 0 = none
    DynArray<int32_t> lineSegs;
    DynArray<int32_t> toolData;
    DynArray<Float2> creaseCoords;

private:
    bool HasNormals_() const { return norms.items != nullptr || creaseNorms_.ptr != nullptr; }
    VirtHistory* History_() const { return triang_.ptr ? triang_->History() : nullptr; }
    // After a forwarded resolution change.
    void ResolutionChanged_(int before, int after);

    float bboxMin_[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float bboxMax_[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    Holder<StringTable> props_;
    Holder<FaceMarker> marker_;
    Holder<MeshAuxiliary> auxiliary_[2];
    std::vector<std::unique_ptr<MeshPartHandle>> parts_;
    std::vector<TransTarget*> targets_;
    XForm xform_;
    std::string name_;
    Holder<DuCreaseNorm> creaseNorms_;
    Holder<DuCreaseMat> creaseMat_;
    uint32_t flags_ = kConstructed | kNormalise;
    Holder<Picture> image_;
    refptr<TxtInfo> txtInfo_;
    Holder<DuTxtCoordSet> txtCoordSet_;
    Holder<DuTriang> triang_;
    Holder<MaterialParams> material_;
};

}  // namespace yqk
