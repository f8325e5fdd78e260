// The dynamic-resolution interfaces: VirtDynaRes answers the face, vertex and level ranges of a
// progressive mesh; VirtHistory, the progressive histories, extends it. FinestLevelScope works on
// the finest level for the time of a scope.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

class VirtDynaRes {
public:
    virtual ~VirtDynaRes() = default;
    virtual void GetFaceRange(int& min, int& cur, int& max) = 0;
    virtual int SetFaceCount(int n) = 0;
    virtual int GetMinFaces() = 0;
    virtual int GetFaceCount() = 0;
    virtual int GetMaxFaces() = 0;
    virtual void GetVertexRange(int& min, int& cur, int& max) = 0;
    virtual int SetVertexCount(int n) = 0;
    virtual int GetMinVertices() = 0;
    virtual int GetVertexCount() = 0;
    virtual int GetMaxVertices() = 0;
    virtual void GetLevelRange(int& min, int& cur, int& max) = 0;
    virtual int SetLevel(int n) = 0;
    virtual int GetMinLevel() = 0;
    virtual int GetLevel() = 0;
    virtual int GetMaxLevel() = 0;
};

struct DuFace;
struct DuVertex;
class VirtHistoryCopier;

// Four-character codes as the history type query answers them.
constexpr uint32_t FourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

class VirtHistory : public VirtDynaRes {
public:
    virtual void DiscardFinerLevels() = 0;
    virtual void DiscardCoarserLevels() = 0;
    virtual uint32_t HistoryType() = 0;
    // Whether the history keeps vertex normals current while it moves.
    virtual bool KeepsNormals() = 0;
    virtual VirtHistoryCopier* CreateCopier() = 0;
    virtual void ListSplitFaces(DynArray<DuFace*>& faces) = 0;
    virtual DuFace* HiddenFaceList() = 0;
    virtual void ListSplitVertices(DynArray<DuVertex*>& vertices) = 0;
    virtual DuVertex* HiddenVertexList() = 0;
    virtual void DropAttributeData(int what, int how) = 0;
};

struct ClusterContext;

class VirtHistoryCopier {
public:
    virtual ~VirtHistoryCopier() = default;
    virtual void CopyHistory(ClusterContext& context) = 0;
};

// Moves a history to its finest level and back to the remembered level at the end of the scope.
class FinestLevelScope {
public:
    explicit FinestLevelScope(VirtDynaRes* history) : history_(history)
    {
        if (history_) {
            level_ = history_->GetLevel();
            history_->SetLevel(history_->GetMaxLevel());
        }
    }
    FinestLevelScope(const FinestLevelScope&) = delete;
    FinestLevelScope& operator=(const FinestLevelScope&) = delete;
    ~FinestLevelScope()
    {
        if (history_)
            history_->SetLevel(level_);
    }
    int RememberedLevel() const { return level_; }

private:
    VirtDynaRes* history_;
    int level_ = -1;
};

// An object transform: uniform scale, rotation quaternion, translation (eight 32-bit floats).
struct XForm {
    float scale = 1.0f;
    float qx = 0.0f, qy = 0.0f, qz = 0.0f, qw = 1.0f;
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
};

// True when the rotation angle of the quaternion is below 1e-7 degrees.
bool IsNoRotation(float qx, float qy, float qz, float qw);
// True when scale is 1, there is no rotation and the translation is zero.
bool IsIdentity(const XForm& xform);

class VirtXFormOwner {
public:
    virtual ~VirtXFormOwner() = default;
    virtual void SetXForm(const XForm& xform) = 0;
    virtual XForm GetXForm() = 0;
};

}  // namespace yqk
