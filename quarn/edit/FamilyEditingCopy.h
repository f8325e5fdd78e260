#pragma once
// The family editor's working copy of the document's family table: taken from the document
// when the editor opens, written back on OK. Chiclets and swatches read their colours from it.

#include <cstdint>

#include "quarn/scene/CompanionHost.h"

SFamilyTable& FamilyEditingCopy();
// The colour (red in bits 16-23, green 8-15, blue 0-7) of entry index of the editing copy; 0 for
// an index outside the table's 25 entries.
uint32_t GetFamilyValue(int32_t index);
