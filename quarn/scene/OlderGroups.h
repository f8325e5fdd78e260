#pragma once
// Rebuilding the groups of scenes read from older files. Their readers make every object as a
// root object and leave each group a description of its members: a Windows 2.x group a table
// of (family, type, resource id) entries, an object of an older whole-file document its group
// links (SOlderGroupLink). The passes below link the members under their groups, keeping their
// world placement, and put each group's origin at the centre of its members. A group whose
// members are themselves unfinished groups waits for a later pass.

#include <cstdint>

class C3dBaseSys;
class C3dBaseSpoolTable;

// The pending groups of a Windows 2.x read: a group whose members are all missing is removed
// and destroyed. 0; a link's error; 23 when the groups name each other in a circle (the passes
// stop with those groups left unresolved).
[[nodiscard]] int32_t ResolveWin2Groups(C3dBaseSys& objects);

// The groups of an older whole-file read; each gets the next free group number. Afterwards a
// root group whose attribute bits 16 and 32 are both clear has bits 8, 16 and 32 cleared
// through its tree. False when the table cannot be held, a link fails or the groups name each
// other in a circle.
[[nodiscard]] bool ResolveOlderGroups(C3dBaseSpoolTable& table);
