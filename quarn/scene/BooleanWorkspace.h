#pragma once
// The constructive-solid merge of a boolean group's member crossings along one ray. Each
// member crossing becomes a record in the list of its member's role (positive, negative,
// intersecting), sorted by distance; a union pass per role keeps one entry and one exit per
// connected region; then the intersecting and negative regions are combined into the positive
// list, which ends up holding the group's own crossings. Workspaces are shared by all groups:
// one for the single-thread path and one per render thread, each only emptied per ray.

#include <cstdint>

#include "fulcrum/core/DynTable.h"

struct SCrossing;

enum : int32_t { kRolePositive = 0, kRoleNegative = 1, kRoleIntersecting = 2 };

struct SBooleanCrossing {
    double distance = 0.0;
    // The member's running index of the crossing: bit 0 set, the ray leaves the solid here.
    // The combining passes rewrite it to 0 (enters) or 1 (leaves).
    int32_t side = 0;
    uint8_t discard = 0;
    SCrossing* crossing = nullptr;  // the member's crossing record, not owned
    uint8_t takeMaterial = 0;       // cut surfaces take the positive member's material
    int32_t role = kRolePositive;
};

using CBooleanCrossingList = CDynTable<SBooleanCrossing>;

struct SBooleanWorkspace {
    CBooleanCrossingList lists[3];
    uint8_t rolePresent[3] = {0, 0, 0};

    SBooleanWorkspace();
    // Empties the lists and clears rolePresent; 9 when a list cannot be emptied.
    int32_t Clear();
};

// Inserts a copy before the first record whose distance is not below the record's; 9 when
// the list cannot grow.
int32_t InsertCrossingSorted(CBooleanCrossingList& list, const SBooleanCrossing& record);
// Inserts the member crossing with the running index, which advances only when the record
// went in; 9 when it did not. Sorted by distance: before other members' records of the same
// distance, after the same member's.
int32_t AddMemberCrossing(SCrossing* crossing, int32_t role, int32_t& runningIndex, SBooleanWorkspace& workspace,
                          uint8_t takeMaterial);
// Union of the solids of one role.
void MergeRoleList(int32_t role, SBooleanWorkspace& workspace);
// Intersection, then difference, into the positive list; 9 when a record cannot be moved
// into it (the positive list is then incomplete and must not be used).
int32_t CombineRoles(SBooleanWorkspace& workspace);
void RemoveDiscarded(CBooleanCrossingList& list);
