#pragma once
// The family menu of a palette, filled from the document when it opens: the families in use,
// each shown in its colour, the family index as the item's identity. (The object lists of the
// selection menus are FillObjectListMenu's.)

#include <cstdint>

class C3dObjectSpoolTable;
class CCoMenu;
struct SFamilyTable;

// Empties menu and fills it with one item per family in use, in the order of each family's first
// object (a family index outside 0..24 counts as 0), named from the table and coloured with the
// object's family colour; sorted by name when command is held. 0, 1 when the menu cannot be
// held, 9 for memory.
int32_t BuildFamilyMenu(CCoMenu& menu, C3dObjectSpoolTable& objects, const SFamilyTable& families, bool command);
