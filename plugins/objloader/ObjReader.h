#pragma once
// The Wavefront OBJ reader: positions, normals and texture coordinates in tables, faces cut
// into triangles of host meshes (one per material and mesh name), names from "o", "g" and
// "usemtl", material libraries from "mtllib". Positions and normals arrive with x negated,
// texture coordinates as (u, 1 - v).

#include <cstdint>

#include "quarn/files/PluginAbi.h"

class ObjTextStream;

// Grouping of meshes: bit 0 lets "usemtl" switch the material, bit 1 lets "g" name groups.
enum EObjGroupingMode : int32_t {
    kObjByMaterial = 1,
    kObjByGroup = 2,
    kObjByGroupAndMaterial = 3,
};

// An index a corner leaves out.
constexpr int32_t kObjNoIndex = 100000000;

// The polygon being read.
struct ObjFaceRecord {
    static constexpr int kMaxCorners = 256;
    int32_t position[kMaxCorners]; // 0-based, resolved
    int32_t normal[kMaxCorners];   // or kObjNoIndex
    int32_t texture[kMaxCorners];  // or kObjNoIndex
    int32_t count;                 // corners read
    char materialName[128];
    char meshName[128];
};

// kPlugYes when the file's first statement lines are OBJ statements, else kPlugNo.
int32_t ProbeObjFile(const char* path);

// Splits one corner token "p/t/n" (fields may be empty or missing) into 0-based indices: n > 0
// becomes n - 1, 0 and negative numbers stay (negative: relative), an empty field kObjNoIndex.
void ParseObjCorner(const char* token, int32_t& position, int32_t& texture, int32_t& normal);

// Where the statements are parsed: on a thread of the reader's own while the importing thread
// makes the meshes (kWorker; kBySize for files of 512 KB and more), or on the importing thread
// between the host calls (kInline). The host is called alike either way, always on the
// importing thread.
enum class EObjParsing { kBySize, kInline, kWorker };

class ObjFileParse;

// Imports the file whose path is in the record: 0, kPlugErrOpen when it is no OBJ file,
// kPlugErrFile when it cannot be read, kPlugErrCancelled when the user cancels (nothing stays),
// or the host's answer when a texture map cannot be applied. ahead: the file's parse, started
// for the same path before the grouping was chosen (null: started here, as parsing says).
int32_t ReadObjFile(const PluginHostTable* host, const PluginFileTypeRecord* record, int32_t mode,
                    EObjParsing parsing = EObjParsing::kBySize, ObjFileParse* ahead = nullptr);
