#pragma once
// Rebuilding the groups of scene files that store group membership beside the objects rather
// than as child lists: Windows 2.x files (a table of pending members per group) and older
// whole-file documents (member chains through the objects' records). Members are linked under
// their groups keeping their world placement; a group whose member is a group not yet rebuilt
// waits for a later pass. Passes are capped, so that a file whose groups name each other in a
// cycle cannot loop without end.

#include <cstdint>
#include <vector>

class C3dBaseSys;
class C3dObject;

// A member as a Windows 2.x group names it.
struct SWin2PendingMember {
    uint32_t family = 0;
    uint32_t type = 0;
    int32_t resourceId = 0;
};

struct SWin2PendingGroup {
    C3dObject* group = nullptr;  // an entity of the database
    std::vector<SWin2PendingMember> members;
    bool resolved = false;
};

// Links each pending group's members (looked up in the database by family, type and id; a
// failed 'hfld' look-up is retried as 'symh'), then centres the group on its members; a group
// none of whose members were found is removed and destroyed. A group left unresolved when the
// passes run out keeps its members unlinked. 0, or the first link error.
int32_t ResolveWin2Groups(C3dBaseSys* database, std::vector<SWin2PendingGroup>& groups);

// The group fields of an object's record in an older whole-file document (-1: none).
struct SOlderGroupRecord {
    C3dObject* object = nullptr;
    int32_t groupId = -1;        // the object's id among the records
    int32_t nextMemberId = -1;   // the next member of the group this object is in
    int32_t firstMemberId = -1;  // a group's first member
    bool resolved = false;
};

// Follows each group's member chain (capped at one step per record, so that a chain that comes
// back on itself ends) and links the members; groups get new group numbers and are centred on
// their members. Finally every root group whose boolean bits 16 and 32 are both clear has the
// boolean bits 8, 16 and 32 cleared through its whole tree. False when a link fails.
bool ResolveOlderGroups(std::vector<SOlderGroupRecord>& records);

// Moves the group to the centre of its members' world bounds, the members staying where they
// are in the world; a group whose members give no bounds stays put.
void CentreGroupOnMembers(C3dObject* group);
