#include "quarn/scene/BooleanWorkspace.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/Crossing.h"

namespace {

bool Leaves(const SBooleanCrossing& r) { return (r.side & 1) != 0; }

// Moves every record of the role's list into the positive list, in distance order.
int32_t InsertRoleIntoPositive(SBooleanWorkspace& ws, int32_t role)
{
    CBooleanCrossingList& from = ws.lists[role];
    for (uint32_t i = 0; i < from.Used(); ++i)
        if (int32_t err = InsertCrossingSorted(ws.lists[kRolePositive], *from[i]))
            return err;
    return kNoErr;
}

}  // namespace

// The lists grow 32 records at a time (the tables' default).
SBooleanWorkspace::SBooleanWorkspace() = default;

int32_t SBooleanWorkspace::Clear()
{
    int32_t result = kNoErr;
    for (CBooleanCrossingList& l : lists)
        if (!l.RemoveAll())
            result = kErrOutOfMemory;
    rolePresent[0] = rolePresent[1] = rolePresent[2] = 0;
    return result;
}

int32_t InsertCrossingSorted(CBooleanCrossingList& list, const SBooleanCrossing& record)
{
    uint32_t i = 0;
    while (i < list.Used() && list[i]->distance < record.distance)
        ++i;
    return list.Insert(i, record, 1) ? kNoErr : kErrOutOfMemory;
}

int32_t AddMemberCrossing(SCrossing* crossing, int32_t role, int32_t& runningIndex, SBooleanWorkspace& workspace,
                          uint8_t takeMaterial)
{
    SBooleanCrossing r;
    r.distance = crossing->distance;
    r.side = runningIndex;
    r.crossing = crossing;
    r.takeMaterial = takeMaterial;
    r.role = role;
    // Before the records of other members at the same distance (a member that enters where
    // another leaves unites with it), but after the member's own: a member grazed by the ray
    // enters and leaves at one distance, and turned round that pair would leave a lone leaving
    // record that hides the next member's entry.
    CBooleanCrossingList& list = workspace.lists[role];
    uint32_t i = 0;
    while (i < list.Used() && list[i]->distance < r.distance)
        ++i;
    while (i < list.Used() && list[i]->distance == r.distance && list[i]->crossing &&
           list[i]->crossing->object == crossing->object)
        ++i;
    if (!list.Insert(i, r, 1))
        return kErrOutOfMemory;
    ++runningIndex;
    return kNoErr;
}

void RemoveDiscarded(CBooleanCrossingList& list)
{
    for (uint32_t i = list.Used(); i-- > 0;)
        if (list[i]->discard)
            list.Remove(i, 1);
}

void MergeRoleList(int32_t role, SBooleanWorkspace& workspace)
{
    CBooleanCrossingList& list = workspace.lists[role];
    int32_t depth = 0;
    for (uint32_t i = 0; i < list.Used(); ++i) {
        SBooleanCrossing& r = *list[i];
        if (!Leaves(r)) {
            r.discard = depth != 0;
            ++depth;
        } else {
            // Compared unsigned: below zero every record is dropped.
            r.discard = uint32_t(depth) > 1;
            --depth;
        }
    }
    RemoveDiscarded(list);
}

int32_t CombineRoles(SBooleanWorkspace& ws)
{
    CBooleanCrossingList& positive = ws.lists[kRolePositive];
    if (positive.Used() == 0)
        return kNoErr;

    if (ws.lists[kRoleIntersecting].Used() || ws.rolePresent[kRoleIntersecting]) {
        if (int32_t err = InsertRoleIntoPositive(ws, kRoleIntersecting))
            return err;
        bool inPositive = false, inIntersecting = false;
        C3dObject* source = nullptr;
        for (uint32_t i = 0; i < positive.Used(); ++i) {
            SBooleanCrossing& r = *positive[i];
            if (r.role == kRoleIntersecting) {
                r.discard = !inPositive;
                if (inPositive) {
                    r.role = kRolePositive;
                    r.crossing->sourceObject = source;
                }
                inIntersecting = !Leaves(r);
            } else if (Leaves(r)) {
                r.discard = !inIntersecting;
                inPositive = false;
            } else {
                r.discard = !inIntersecting;
                inPositive = true;
                source = r.crossing->sourceObject;
            }
        }
        RemoveDiscarded(positive);
    }

    if (ws.lists[kRoleNegative].Used() || ws.rolePresent[kRoleNegative]) {
        if (int32_t err = InsertRoleIntoPositive(ws, kRoleNegative))
            return err;
        bool inNegative = false, inPositive = false;
        C3dObject* source = nullptr;
        for (uint32_t i = 0; i < positive.Used(); ++i) {
            SBooleanCrossing& r = *positive[i];
            if (r.role == kRoleNegative) {
                const bool leaves = Leaves(r);
                r.discard = !inPositive;
                if (inPositive) {
                    // Leaving the cut-out enters what is left of the positive solid, and the
                    // other way round.
                    r.side = leaves ? 0 : 1;
                    r.role = kRolePositive;
                    r.crossing->sourceObject = source;
                    if (r.takeMaterial == 1)
                        r.crossing->shadingObject = source;
                }
                inNegative = !leaves;
            } else if (Leaves(r)) {
                r.discard = inNegative;
                inPositive = false;
            } else {
                r.discard = inNegative;
                inPositive = true;
                source = r.crossing->sourceObject;
            }
        }
        RemoveDiscarded(positive);
    }
    ws.rolePresent[0] = ws.rolePresent[1] = ws.rolePresent[2] = 0;
    return kNoErr;
}
