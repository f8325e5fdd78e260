#pragma once
// C3dBlob: one blob of a metaball surface. Blobs whose world boxes overlap influence each
// other's surface, so each keeps a touching list of them; a ray that meets one blob's box
// collects it and walks on to the blobs it touches.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dObject.h"

struct SObjectPtrList;

class C3dBlob : public C3dObject {
public:
    C3dBlob() = default;
    ~C3dBlob() override = default;

    uint32_t TypeCode() const override { return FourCC("blob"); }
    const char* ResourceTypeName() const override { return "C3dBlobType"; }
    bool IsValid() const override { return touching_.IsValid() && C3dObject::IsValid(); }
    // The preview's blob sphere, shared by every blob.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

    // Adds other when it is a valid blob not yet listed whose world box overlaps this one's.
    bool AddTouchingBlob(C3dBlob* other);
    uint32_t TouchingCount() const { return touching_.Used(); }
    C3dBlob* TouchingBlob(uint32_t i) const { return *touching_[i]; }
    // The acceleration structures rebuild the lists when they are filled: emptied on admission,
    // then appended to without checks.
    void ClearTouchingBlobs() { (void)touching_.RemoveAll(); }
    bool AppendTouchingBlob(C3dBlob* blob) { return touching_.Grow(blob, 1); }

    // Collects, front first, this blob and the blobs it touches whose world boxes the ray
    // meets, each once. A group given as parentGroup walks only its own blobs; otherwise only
    // blobs outside groups are walked. A blob that is not walked answers whether its parent
    // is a group; a walk answers true. The per-thread form keeps its misses in the ray
    // thread's cache entry.
    bool CollectRayCandidates(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t word);
    bool CollectRayCandidatesMT(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t word);

private:
    bool Collect_(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, bool perThread);
    void Walk_(SRay& ray, SObjectPtrList& candidates, bool perThread);

    CDynTable<C3dBlob*> touching_{CDynParms(0, 8)};
};
