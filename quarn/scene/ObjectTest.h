#pragma once
// The object test: the one gate every candidate object passes while an acceleration structure
// walks a ray through the scene. It decides whether this kind of ray may hit this object at all,
// skips an object whose mailbox already holds the ray's identity, then runs the object's own
// nearest-hit test (and, for pick rays, its trajectory test). The single-thread form uses the
// objects' single-thread words, the thread-indexed form the entries of the ray's thread index.

#include "quarn/scene/Ray.h"
#include "quarn/scene/RayPacket.h"

class C3dObject;

// Attribute bits the object test reads.
namespace ObjectTestBits {
constexpr uint32_t kHidden = 0x400001;          // never hit by rendering rays
constexpr uint32_t kNotPickable = 0x8000002;     // never hit by pick rays
constexpr uint32_t kVisibleLight = 0x200;        // a light that rays may see
constexpr uint32_t kEnclosingSkipped = 0x40;     // never counted as enclosing the camera
constexpr uint32_t kLightVolumeSeen = 0x200000;  // second word: a light that light-volume rays see
}  // namespace ObjectTestBits

// True when the object's mailbox (single-thread, or the ray thread's entry) holds the ray's
// identity: the object was already dealt with for this ray.
bool MailboxHitST(const C3dObject* object, const SRay& ray);
bool MailboxHitMT(const C3dObject* object, const SRay& ray);

// True when the ray hit the object; the object's test has then filled the ray's hit fields.
bool TestObjectST(C3dObject* object, SRay& ray);
bool TestObjectMT(C3dObject* object, SRay& ray);
// The same for a caller that has just found the object's mailbox without the ray (the candidate
// test): the mailbox is not asked again.
bool TestObjectPastMailboxST(C3dObject* object, SRay& ray);
bool TestObjectPastMailboxMT(C3dObject* object, SRay& ray);
// TestObjectMT of the lanes of the mask (rays of one render thread), the lanes that pass the
// filters and the mailbox going to the object's batched test together: the bits of the lanes
// hit, each lane left as TestObjectMT leaves it.
uint32_t TestObjectPacketMT(C3dObject* object, SRayPacket& packet, uint32_t lanes);

// The object's all-crossings test for the ray, unless the object is hidden (false).
bool IntersectAllVisible(C3dObject* object, SRay& ray);

// Whether the object is a light (family 'lght').
bool IsLightObject(const C3dObject* object);
