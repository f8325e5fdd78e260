#pragma once
// Render preparation of boolean groups: before every render the document derives, for all
// objects of the scene, which groups combine their members as solids, which objects take part
// in such a combination, and which objects the acceleration structures test directly.

#include <cstdint>

class C3dBaseSpoolTable;
class C3dObject;
class CProgress;

// Attribute bit derived by MarkBooleanGroups (the group bits are C3dGroup's).
// Reached only through its enclosing boolean group: left out of the acceleration structures.
inline constexpr uint32_t kReachedThroughGroup = 0x10000000;
// Main flag of a group the user excluded from boolean treatment.
inline constexpr uint32_t kExcludedFromBoolean = 0x10;

// Marks the boolean groups and their members among the objects of the table (held for the
// pass) and computes every group's boolean bounds and local box. The progress, when given, advances one step
// per object. False only when the table cannot be held.
bool MarkBooleanGroups(C3dBaseSpoolTable& table, CProgress* progress = nullptr);

// The object takes part in its group's boolean combination: it is visible, has a role bit and
// is a solid (a group that itself combines a visible positive solid and is not excluded; any
// other object when it answers IsClosed).
bool IsBooleanMember(const C3dObject* object);
