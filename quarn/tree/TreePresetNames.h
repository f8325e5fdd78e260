#pragma once
// The small files of the program's "presets" folder and the names of the listed tree presets:
// tree shape lists (type "tshp": named crown curves), leaf preset files (type "lpre": one leaf
// shape's flat record), the tables from the tree lab's menu identities to the tree and leaf
// preset files, and the folder those preset files live in ("Presets" then "Trees").
//
// The saving functions take a plain file name: one with a folder separator or "..", or an empty
// one, is refused, so a preset is never written outside the presets folder.

#include <cstdint>
#include <vector>

#include "quarn/scene/TreeParms.h"

class CFileSp;
class CLeafMeshSet;

// A named crown outline. The curve starts and ends on the tree's axis in the plane z = 0, so the
// list file keeps six of its numbers.
struct STreeShapeEntry {
    static constexpr uint32_t kNameSize = 40;
    char name[kNameSize] = {};
    STreeCurve curve;
};

// The list file: int32 1 (the byte-order mark), the entry count, then 88 bytes per entry:
// P0.y, P3.y, P1.x, P1.y, P2.x, P2.y as doubles and the 40-byte name; in the machine's order.
constexpr uint32_t kTreeShapeEntrySize = 88;

// Writes the list as "presets/<name>" below the program's folder. 0; -120 for a name that is
// empty or names another folder, or a path that cannot be resolved; the file system's code when
// the file cannot be made or written.
int32_t SaveShapePresetFile(const char* name, const std::vector<STreeShapeEntry>& list);
// The list of a list file's bytes, swapped when the mark is not 1. 0; -36 when the bytes are cut
// short, the count is negative or larger than the bytes, or the mark is neither order's 1.
int32_t ReadShapePresetBytes(const uint8_t* data, uint32_t size, std::vector<STreeShapeEntry>& out);
// Swaps the byte order of the six doubles of an entry as stored (88 bytes).
void FlipShapeEntry(uint8_t* entry);

// Writes the leaf shape's flat record as the whole of "presets/<name>". Codes as above.
int32_t SaveLeafPresetFile(const char* name, const CLeafMeshSet* set);

// The file names of the listed presets by menu identity (a four-character code: '0001' to
// '003C' for trees, to '003D' for leaves); null for an identity not listed.
const char* TreePresetFileByIdentity(uint32_t identity);
const char* LeafPresetFileByIdentity(uint32_t identity);
// The identity of the listed preset of exactly this file name; 0 for none or null.
uint32_t TreePresetIdentityByFile(const char* name);
uint32_t LeafPresetIdentityByFile(const char* name);

// The folder of the tree presets, "Presets/Trees" below the program's folder. 0 with the
// folder; 1 when either folder is missing, after telling the user (-120).
int32_t FindTreePresetFolder(CFileSp& out);
