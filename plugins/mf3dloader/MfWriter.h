#pragma once
// Writes the records the reader hands out back into a 3DMF file of any of the three forms: each
// record's fields in the order its read operation takes them, with the write primitives of the
// form (the text form indented). A 'cntr' record opens a container that the next 'endc' record
// closes, so a record sequence as read is written back as it stood. The import plug-in itself
// never writes.

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/mf3dloader/MfReader.h"

struct MfWriter {
    int32_t form = kMfBinaryBig;
    std::string bytes;            // the file so far
    std::vector<size_t> open;     // binary: where each open container's size word stands
};

// Appends one record; 0, 12001 for a record type the writer has no layout for, 12029 for an
// 'endc' with no container open.
[[nodiscard]] int32_t MfWriteObject(MfWriter& w, const MfObject& o);
// Appends a 'type' declaration (it has no record of its own).
void MfWriteTypeDeclaration(MfWriter& w, int32_t code, const std::string& name);
