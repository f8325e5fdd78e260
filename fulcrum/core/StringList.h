#pragma once
// String lists: an ordered list of texts, such as a picture texture's movie files or the
// program's arguments.

#include <cstdint>
#include <string>
#include <vector>

using CStringList = std::vector<std::string>;

// Empties the list.
void StringListClear(CStringList& list);
// Adds text (null: an empty text) at the end: in place while the list's capacity lasts, else
// by an insertion at the end. 0, or 9 when memory runs out (the list unchanged).
[[nodiscard]] int32_t StringListAppend(CStringList& list, const char* text);
// Inserts text (null: an empty text) before entry index; an index past the end appends.
// 0, or 9 when memory runs out (the list unchanged).
[[nodiscard]] int32_t StringListInsert(CStringList& list, uint32_t index, const char* text);
