/*
 * Free functions for counted material slots, object tables, stored animation keys, selection tests
 * and environment directions. Apart from the shared build lock they hold no state; results go into
 * the records, tables and objects passed in. Remapping a slot record goes through the counted slot
 * setter, which keeps the reference counts in step, and the mask colour relies on the selection
 * walk. Stored keys are read in the machine's own byte order, so a record in the other order must
 * be swapped before it is loaded.
 */
#include "quarn/tree/SmallRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/files/ConfigVar.h"
#include "quarn/math/3dLocation.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/Ray.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/ObjectTable.h"

// A NaN component counts as different even from itself, and 0 equals -0.
bool VectorsDiffer(const C3dVector& a, const C3dVector& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

C34Matrix& ScaleMatrix(C34Matrix& out, double a, double b, double c)
{
    out = C34Matrix();
    out.m[0][0] = a;
    out.m[1][1] = b;
    out.m[2][2] = c;
    return out;
}

void SetBounds(const C3dVector& maximum, const C3dVector& minimum, SBoundingBox& out)
{
    out = SBoundingBox{};
    out.min = minimum;
    out.max = maximum;
}

C3dVector* BoxMaxCorner(SBoundingBox& box) { return &box.max; }

void AssignMeshFace(SMeshFace& destination, const SMeshFace& source)
{
    if (&destination == &source)
        return;
    for (int k = 0; k < 3; ++k) {
        destination.vertex[k] = source.vertex[k];
        destination.normal[k] = source.normal[k];
        destination.uv[k] = source.uv[k];
        destination.cornerFlags[k] = source.cornerFlags[k];
    }
    destination.faceNormal = source.faceNormal;
    destination.flags = source.flags;
}

void ClearMeshFace(SMeshFace& face) { face = SMeshFace{}; }

void SetRefCountedSlot(C3dBase* object, int32_t i, C3dBase** slots)
{
    C3dBase*& slot = slots[i];
    // Without this test, storing an object again whose last reference is this slot would delete it
    // and then keep the dead pointer.
    if (slot == object)
        return;
    if (C3dBase* previous = slot; previous && previous->Unreference())
        delete previous;
    slot = object;
    if (object)
        object->Reference();
}

void RemapMaterialSlots(const TMaterialPairs& pairs, SMaterialSlots& record)
{
    for (int32_t i = 0; i < 3; ++i) {
        if (!record.slots[i])
            continue;
        for (const auto& [from, to] : pairs)
            if (from == record.slots[i]) {
                SetRefCountedSlot(to, i, record.slots);
                // Stopping here keeps the pairs from chaining: with A to B and B to C listed, a
                // slot holding A ends with B, not C.
                break;
            }
    }
}

void RemapSubEntityMaterials(C3dAnimBase& entity, const TMaterialPairs& pairs)
{
    for (uint32_t g = 0; g < entity.SubGroupCount(); ++g) {
        for (uint32_t i = 0; i < entity.SubCount(g); ++i) {
            auto* object = dynamic_cast<C3dObject*>(entity.SubEntity(g, i));
            if (!object || !object->Material())
                continue;
            for (const auto& [from, to] : pairs)
                if (from == object->Material()) {
                    // A replacement that is not a C3dAnimBase casts to null, so null is then what
                    // the object is given as its material.
                    object->SetMaterial(dynamic_cast<C3dAnimBase*>(to));
                    break;
                }
        }
    }
}

void CopyStoredChannelWords(uint32_t* channel, const uint32_t* stored)
{
    for (int32_t i = 0; i < 8; ++i)
        channel[3 + i] = stored[6 + i];
}

CFcSemaphore& MeshBuildingLock() { return STriangleCache::BuildLock(); }

void DetachTableObjects(C3dBaseSpoolTable& actionObjects, C3dBaseSpoolTable& documentObjects)
{
    CHolder holdAction(&actionObjects);
    CHolder holdDocument(&documentObjects, true, true);
    // Both tables must be held before anything is touched; otherwise the whole call does nothing.
    if (!holdAction.IsHeld() || !holdDocument.IsHeld())
        return;
    for (uint32_t i = 0; i < actionObjects.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*actionObjects[i]);
        C3dObject* parent = object ? object->Parent() : nullptr;
        if (!parent)
            continue;
        // The object leaves first, so that the count below tells whether it was the parent's last
        // child.
        parent->RemoveChild(object, true);
        if (parent->CountChildren(false) > 0) {
            parent->NotifyChanged(C3dObject::NextSerial(), 6);
            if (auto* group = dynamic_cast<C3dGroup*>(parent))
                group->SetHasResult(false);
            continue;
        }
        if (C3dObject* above = parent->Parent())
            above->RemoveChild(parent, true);
        // Walking from the end lets an entry be removed without shifting those still to be looked
        // at. The test before the decrement also ends the loop at index 0 and skips an empty
        // table.
        for (uint32_t j = documentObjects.Used(); j-- > 0;)
            if (*documentObjects[j] == parent)
                documentObjects.Remove(j, 1);
    }
}

void EmptyActionTables(C3dBaseSpoolTable& objects, C3dBaseSpoolTable& others)
{
    objects.RemoveAll();
    others.RemoveAll();
}

bool InsertSpoolEntryAt(C3dBase* value, C3dBaseSpoolTable& table, uint32_t i)
{
    const uint32_t used = table.Used();
    if (!table.Grow(value, 1))
        return false;
    if (i < used) {
        // The new last place is filled from the top down so that no entry is overwritten before it
        // has moved: X put at 1 in A, B, C gives A, B, B, C and then A, X, B, C.
        for (uint32_t k = used; k > i; --k)
            *table[k] = *table[k - 1];
        *table[i] = value;
    }
    return true;
}

// The sign of a key plays no part: -3 comes after 2, and -2 and 2 compare equal.
int CompareLanderMagnitude(const void* a, const void* b)
{
    const double x = std::fabs(static_cast<const LanderObj*>(a)->sortKey);
    const double y = std::fabs(static_cast<const LanderObj*>(b)->sortKey);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void SortLanderObjects(std::vector<LanderObj>& table)
{
    // An empty vector may hand out a null pointer, which qsort must not get. qsort moves entries
    // as raw bytes, so LanderObj has to stay trivially copyable, and entries of equal magnitude
    // may end in either order.
    if (!table.empty())
        std::qsort(table.data(), table.size(), sizeof(LanderObj), CompareLanderMagnitude);
}

void FlipNineWords(uint32_t* words)
{
    for (int k = 0; k < 9; ++k)
        words[k] = ByteFlip_(words[k]);
}

void PrefixNames(C3dObject* object, const char* prefix, bool recursive)
{
    if (!object || !prefix)
        return;
    // An object without a name ends up with the prefix alone.
    std::string name = std::string(prefix) + (object->Name() ? object->Name() : "");
    object->SetName(name.c_str());
    if (!recursive)
        return;
    const uint32_t n = object->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i)
        PrefixNames(object->GetChild(i), prefix, true);
}

// The result covers this call's subtree, while count is added to and never reset, so one counter
// can run over several calls. An object with two childless children returns 3 and raises count by
// 3.
int32_t CollectObjects(C3dObjectTable& collector, C3dObject* object, int32_t* count, bool recursive)
{
    if (!object)
        return 0;
    collector.AppendRange(&object, 1);
    if (count)
        ++*count;
    int32_t visited = 1;
    if (recursive) {
        const uint32_t n = object->CountChildren(false);
        for (uint32_t i = 0; i < n; ++i)
            visited += CollectObjects(collector, object->GetChild(i), count, true);
    }
    return visited;
}

int32_t CollectKeyValues(C3dObject& object, std::vector<C3dLocation>& values)
{
    constexpr int32_t kPathChannel = 2;
    auto* path = dynamic_cast<w3dCLocationKeyTimeline*>(object.Timelines().Timeline(kPathChannel));
    if (!path || path->KeyCount() < 2)
        return 1;
    // A closed loop's last key repeats its first.
    const uint32_t n = path->KeyCount() - (path->RepeatMode() == 1 ? 1 : 0);
    // Values added before memory ran out stay in the table; a caller that needs all or nothing
    // must cut it back to its earlier size.
    try {
        for (uint32_t i = 0; i < n; ++i)
            values.push_back(path->KeyAt(int32_t(i))->value);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

namespace {

// Copies bytes instead of casting the pointer, because stored values need not be aligned: a double
// at offset 44 is not on an 8-byte boundary.
template <class T>
T SmallRoutinesRead(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void SmallRoutinesKeyHeader(const uint8_t* stored, w3dCKeyframeBase& key)
{
    const double time = SmallRoutinesRead<double>(stored);
    key.SetTime(&time);
    SetKeyModeFlags(key, SmallRoutinesRead<int32_t>(stored + 8));
}

void SmallRoutinesSwap(uint8_t* p, size_t n) { std::reverse(p, p + n); }

// Time and mode are separate numbers, so they are reversed separately; one reversal over 12 bytes
// would also exchange their places.
void SmallRoutinesSwapHeader(uint8_t* stored)
{
    SmallRoutinesSwap(stored, 8);
    SmallRoutinesSwap(stored + 8, 4);
}

// The loaders and swaps here leave bytes 12 to 43 alone.
constexpr uint32_t kStoredValue = 44;

} // namespace

void LoadStoredWordKey(const uint8_t* stored, w3dCKeyframeT<uint32_t>& key)
{
    SmallRoutinesKeyHeader(stored, key);
    key.value = SmallRoutinesRead<uint32_t>(stored + kStoredValue);
}

void LoadStoredTripleKey(const uint8_t* stored, w3dCKeyframeT<w3dC3VctR>& key)
{
    static_assert(sizeof(w3dC3VctR) == 12, "three 32-bit words");
    SmallRoutinesKeyHeader(stored, key);
    std::memcpy(static_cast<void*>(&key.value), stored + kStoredValue, 12);
}

void LoadStoredVectorKey(const uint8_t* stored, w3dCKeyframeT<C3dLocation>& key)
{
    SmallRoutinesKeyHeader(stored, key);
    double v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = SmallRoutinesRead<double>(stored + kStoredValue + 8 * i);
        // One NaN coordinate is replaced by itself and the other two are kept. Infinities pass,
        // and the words after the position are not checked.
        if (std::isnan(v[i]))
            v[i] = 0.0;
    }
    key.value.position = C3dVector(v[0], v[1], v[2]);
    // Three doubles take 24 bytes, so these words start at byte 68 and end at 92.
    const uint8_t* w = stored + kStoredValue + 24;
    key.value.tension = SmallRoutinesRead<float>(w);
    key.value.continuity = SmallRoutinesRead<float>(w + 4);
    key.value.bias = SmallRoutinesRead<float>(w + 8);
    key.value.fourth = SmallRoutinesRead<float>(w + 12);
    key.value.twist = SmallRoutinesRead<float>(w + 16);
    key.value.sixth = SmallRoutinesRead<uint32_t>(w + 20);
}

// A second call restores the first order, so a record must be swapped just once before loading.
void SwapStoredWordKey(uint8_t* stored)
{
    SmallRoutinesSwapHeader(stored);
    SmallRoutinesSwap(stored + kStoredValue, 4);
}

void SwapStoredTripleKey(uint8_t* stored)
{
    SmallRoutinesSwapHeader(stored);
    for (int i = 0; i < 3; ++i)
        SmallRoutinesSwap(stored + kStoredValue + 4 * i, 4);
}

// Builds in place and allocates no memory for the object itself: variable must be large enough and
// aligned for a ConfigString, and its destructor has to be called explicitly. Null storage gives
// null.
ConfigString* LeafConfigString(void* variable, std::string* target)
{
    return variable ? new (variable) ConfigString(target) : nullptr;
}

bool FindSelectedGroup(C3dObject* object, C3dObject** selected)
{
    // Attribute value 4 marks a locked object.
    constexpr uint32_t kLocked = 0x4;
    const auto isGroup = [](const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); };
    if (!object || !isGroup(object->Parent()) || (object->AttributeFlags() & kLocked))
        return false;
    if (object->Flags() & C3dObject::kSelected) {
        if (selected)
            *selected = object;
        return true;
    }
    // The lock is tested on the object being left, not on the parent reached, so a selected group
    // counts even when it is itself locked; a locked, unselected one ends the walk. On failure the
    // caller's selected pointer is left as it was.
    for (C3dObject* from = object; isGroup(from->Parent()) && !(from->AttributeFlags() & kLocked);) {
        C3dObject* up = from->Parent();
        if (up->Flags() & C3dObject::kSelected) {
            if (selected)
                *selected = up;
            return true;
        }
        from = up;
    }
    return false;
}

void SetMaskColour(SRay& ray)
{
    C3dObject* o = ray.hitObject;
    if (o && (o->StateFlags() & C3dObject::kIsInstance) && o->InstanceMaster())
        o = o->InstanceMaster();
    const bool on = o && (o == ray.standIn ? ray.standInSelected != 0
                                           : (o->Flags() & C3dObject::kSelected) || FindSelectedGroup(o, nullptr));
    ray.color.SetAll(on ? 1.0f : 0.0f);
}

// In a square image the centre looks along +z and the angle from it grows with the distance,
// reaching -z at the middle of an edge. Otherwise row 0 is +z and row = height is -z; at half
// height, column 0 gives (1, 0, 0) and a quarter of the width gives (0, -1, 0).
void PixelToSphereDirection(int32_t width, int32_t height, C3dVector& direction, double column, double row)
{
    constexpr double kPi = 3.14159265358979323846;
    double azimuth = 0.0, polar = 0.0;
    if (width == height) {
        const float x = float(2.0 * column / width - 1.0), y = float(2.0 * row / height - 1.0);
        azimuth = std::atan2(double(y), double(x));
        polar = std::sqrt(double(x) * x + double(y) * y) * kPi;
    } else {
        polar = row / height * kPi;
        azimuth = column / width * 2.0 * kPi;
    }
    direction = C3dVector(double(float(std::cos(azimuth) * std::sin(polar))),
                          double(float(-std::sin(azimuth) * std::sin(polar))), std::cos(polar));
}

bool IsInsideBlobField(C3dTinyObject& element, const C3dVector& point) { return element.Field(point) > 0.5; }
