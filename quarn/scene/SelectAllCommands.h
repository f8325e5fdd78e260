#pragma once
// The document window's two whole-scene selection commands.

#include <cstdint>

struct SSelectionRecord;

// Every pickable selected object is deselected (its handles hidden) and every pickable
// unselected one is selected, unless it is a camera or a group member not marked excluded.
// 9 when the object table cannot be held.
int32_t InvertSelection(SSelectionRecord& selection);
// Every pickable object not yet selected is selected, with the same exceptions. 9 as above.
int32_t SelectAll(SSelectionRecord& selection);
