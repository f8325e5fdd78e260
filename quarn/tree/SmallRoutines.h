#pragma once
// Small routines that several parts of the program share: vector, box and matrix helpers, face
// record copies, counted material slots and their remapping after a copy, the landing
// command's sort, byte order of nine-word records, and object walks that rename or collect
// objects and the key values of an object's path channel.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/core/FcSemaphore.h"
#include "quarn/math/3dLocation.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"

class C3dAnimBase;
class C3dTinyObject;
class ConfigString;
class C3dLocation;
struct SRay;
class w3dC3VctR;
template <class V>
struct w3dCKeyframeT;
class C3dBase;
class C3dBaseSpoolTable;
class C3dObject;
class C3dObjectTable;
struct SMeshFace;

// The program-wide lock of mesh and triangle-grid builds (the triangle caches' build lock).
CFcSemaphore& MeshBuildingLock();

// Whether any of the three components differ (exact comparison).
bool VectorsDiffer(const C3dVector& a, const C3dVector& b);
// The identity with the diagonal a, b, c; no translation.
C34Matrix& ScaleMatrix(C34Matrix& out, double a, double b, double c);
// The box of the two corners (the minimum stored first); its maximum corner.
void SetBounds(const C3dVector& maximum, const C3dVector& minimum, SBoundingBox& out);
C3dVector* BoxMaxCorner(SBoundingBox& box);
// Copies a face record (indices, flag bytes, face normal); a record onto itself stays.
void AssignMeshFace(SMeshFace& destination, const SMeshFace& source);
void ClearMeshFace(SMeshFace& face);

// Slot i of slots takes object, counted: nothing when it already holds it; else the previous
// holder is let go (deleted with its last reference) and the object referenced (null stores
// nothing to count).
void SetRefCountedSlot(C3dBase* object, int32_t i, C3dBase** slots);
// A record of three material slots.
struct SMaterialSlots {
    C3dBase* slots[3] = {nullptr, nullptr, nullptr};
};
using TMaterialPairs = std::vector<std::pair<C3dBase*, C3dBase*>>;
// Each slot holding a material listed as old in pairs (first match) takes the new one.
void RemapMaterialSlots(const TMaterialPairs& pairs, SMaterialSlots& record);
// The same for the material slot of every sub-entity of the entity that is an object, in group
// and index order: after a group of objects was copied, the copies share the copied materials.
void RemapSubEntityMaterials(C3dAnimBase& entity, const TMaterialPairs& pairs);
// Words 6 to 13 of a stored material channel record become words 3 to 10 of the channel.
void CopyStoredChannelWords(uint32_t* channel, const uint32_t* stored);

// An entry of the landing command: the object and the value it is sorted by.
struct LanderObj {
    C3dObject* object = nullptr;
    double sortKey = 0.0;
};
// Orders by the magnitude of the sort keys: -1, 0 or 1 (qsort's comparison).
int CompareLanderMagnitude(const void* a, const void* b);
// Sorts the entries by ascending magnitude of their sort keys.
void SortLanderObjects(std::vector<LanderObj>& table);

// Reverses the byte order of nine consecutive 32-bit words in place.
void FlipNineWords(uint32_t* words);

// The object's name becomes prefix followed by its name; with recursive, its children's too.
void PrefixNames(C3dObject* object, const char* prefix, bool recursive);
// Appends the object (and with recursive its descendants, children in order) to the collector,
// counting them into count when it is given; the number of objects visited. A failed append
// leaves the object out of the table.
int32_t CollectObjects(C3dObjectTable& collector, C3dObject* object, int32_t* count, bool recursive);
// Appends the key values of the object's path channel (2) in key order, the last one left out
// when the timeline closes its loop (mode 1). 1, adding nothing, with fewer than two keys or no
// path channel; else 0, or 9 when the table cannot grow.
int32_t CollectKeyValues(C3dObject& object, std::vector<C3dLocation>& values);

// Takes every object of an action's object table out of its parent. A parent left with children
// is told it changed (and a group forgets its boolean result); a parent left empty leaves its own
// parent and the document's object table, without being deleted.
void DetachTableObjects(C3dBaseSpoolTable& actionObjects, C3dBaseSpoolTable& documentObjects);
// Empties an action's tables.
void EmptyActionTables(C3dBaseSpoolTable& objects, C3dBaseSpoolTable& others);
// Inserts the entry at index i, later entries moving up; at or past the end it is appended.
// False when the table cannot grow.
bool InsertSpoolEntryAt(C3dBase* value, C3dBaseSpoolTable& table, uint32_t i);

// The metaball polygoniser's tables of 8-byte entries: the first n removed (the rest moved
// down; n held to the count), or all of them.
template <class T>
void RemoveFirstEntries(std::vector<T>& table, size_t n)
{
    static_assert(sizeof(T) == 8);
    table.erase(table.begin(), table.begin() + std::ptrdiff_t(n < table.size() ? n : table.size()));
}
template <class T>
void RemoveAllEntries(std::vector<T>& table)
{
    static_assert(sizeof(T) == 8);
    table.clear();
}

// Frees the record's item array (and empties it) while holding the program's mesh-building lock,
// so no render thread building a mesh grid sees it half released.
template <class T>
void FreeUnderMeshLock(std::vector<T>& items)
{
    CFcSemaphoreHolder hold(MeshBuildingLock());
    std::vector<T>().swap(items);
}

// ---- Stored animation keys --------------------------------------------------------------------
// A stored key: the time (double) at 0, the mode (int32) at 8, the value from 44. The in-memory
// key takes the time (a negative one as 0), the mode's flags and the value: one word (48-byte
// key), three words (56) or three doubles, NaN read as 0, then six words (92).
void LoadStoredWordKey(const uint8_t* stored, w3dCKeyframeT<uint32_t>& key);
void LoadStoredTripleKey(const uint8_t* stored, w3dCKeyframeT<w3dC3VctR>& key);
void LoadStoredVectorKey(const uint8_t* stored, w3dCKeyframeT<C3dLocation>& key);
// Reverse the byte order of a stored key in place: time, mode and the value's words.
void SwapStoredWordKey(uint8_t* stored);
void SwapStoredTripleKey(uint8_t* stored);
// Makes, in variable's storage, the tree-settings text variable "Leaf" bound to target.
ConfigString* LeafConfigString(void* variable, std::string* target);

// ---- Selection and mask shading ---------------------------------------------------------------
// For an unlocked object inside a group: the object when it is selected, else its first
// selected ancestor group (the walk stops at a non-group or a locked object). False otherwise.
bool FindSelectedGroup(C3dObject* object, C3dObject** selected);
// The mask mode's colour of a hit: white when the hit object (an instance's master) is selected
// or lies in a selected group, black otherwise and without a hit.
void SetMaskColour(SRay& ray);
// The direction of an environment image's pixel: an angular map when the image is square, else
// a latitude-longitude map.
void PixelToSphereDirection(int32_t width, int32_t height, C3dVector& direction, double column, double row);
// Whether the element's metaball field at the point is above the threshold 0.5.
bool IsInsideBlobField(C3dTinyObject& element, const C3dVector& point);
