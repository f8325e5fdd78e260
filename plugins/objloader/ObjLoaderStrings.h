#pragma once
// The OBJ plug-in's string table.

#include <cstddef>
#include <cstdint>

// Text `number` (1 to 9) converted for display into dst; false, with dst empty, when there is none.
bool LoadObjString(int32_t number, char* dst, size_t size);
