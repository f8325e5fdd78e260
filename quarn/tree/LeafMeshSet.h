#pragma once
// CLeafMeshSet: the leaf shape of a tree, a named list of small triangle meshes that the
// generator places at every twig, shared by counted reference (the tree's parameters, its tree
// data and every leaf hold one each). Its flat record is stored inside every tree data record.

#include <cstddef>
#include <cstdint>
#include <vector>

class C2Vector;
class C3dTriangleMesh;
class C3dVector;
struct SMeshFace;

class CLeafMeshSet {
public:
    static constexpr uint32_t kNameSize = 256;

    struct SEntry {
        C3dTriangleMesh* mesh = nullptr;  // owned
        int32_t word = 0;
        double value = 0.0;
    };

    CLeafMeshSet() = default;
    ~CLeafMeshSet() { DeleteEntries(); }
    CLeafMeshSet(const CLeafMeshSet&) = delete;
    CLeafMeshSet& operator=(const CLeafMeshSet&) = delete;

    // Copies the zero-terminated name (cut to fit).
    void SetName(const char* text);
    // One holder less; the set is deleted when that was the last one. Null is allowed.
    static void Release(CLeafMeshSet* set);
    void AddReference() { ++references; }
    // Deletes every entry's mesh and empties the entries.
    void DeleteEntries();
    uint32_t EntryCount() const { return uint32_t(entries.size()); }
    // The mesh of entry i; null outside the entries.
    C3dTriangleMesh* Mesh(int32_t i) const
    {
        return i >= 0 && uint32_t(i) < entries.size() ? entries[size_t(i)].mesh : nullptr;
    }

    // The flat record, in the machine's order: the 256-byte name, the three preset words and the
    // entry count, then per entry a 28-byte head (vertex, normal, texture coordinate and
    // triangle counts, the entry's word and value) and the mesh's tables: vertices and normals
    // of three doubles, texture coordinates of two floats, triangles of nine indices.
    static constexpr uint32_t kHeadSize = 272;
    static constexpr uint32_t kEntryHeadSize = 28;
    uint64_t RecordSize() const;
    // False when the bytes do not hold the record; offset advances past it.
    bool WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const;
    // A new set (one reference, for the caller) read from a record, swapped when foreign. Each
    // mesh is rebuilt from its tables (face normals from the corners, smoothing on, leaf flag
    // 0x2000000, identity placement). 0; 8 when the record is cut short, a count is negative or
    // larger than the bytes left, or a triangle names a vertex, normal or texture coordinate its
    // mesh does not have; 9 out of memory. Nothing is kept on failure.
    // Byte-order swaps of a stored record's parts in place, for a record of the other order: the
    // four words after the name (at offset 256), and an entry head's five words and its value.
    static void FlipHeader(uint8_t* record);
    static void FlipEntryHeader(uint8_t* entry);
    static int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign,
                              CLeafMeshSet*& out);

    char name[kNameSize] = {};
    int32_t presetFlags = 0;
    int32_t presetVersion = 0;
    int32_t presetIdentity = 0;
    int32_t references = 0;
    std::vector<SEntry> entries;
};

// Where a leaf builder's checks report from: the source and lines its failure texts carry.
struct SLeafBuildSite {
    const char* source;
    int32_t vertexLine;
    int32_t uvLine;
    int32_t triangleLine;
};
inline constexpr SLeafBuildSite kTreeLeafBuildSite{".\\objects\\C3dTree", 4200, 4201, 4193};
inline constexpr SLeafBuildSite kTreeLabLeafBuildSite{".\\UI\\CTreeLab", 3791, 3792, 3784};

// A leaf builder's check: unless done, raises Fulcrum::Exception with the out-of-memory code and
// the text site's source, "(", line, "): " and the check.
void CheckLeafStep(bool done, const SLeafBuildSite& site, int32_t line, const char* check);

// A leaf vertex with its texture coordinate at index at, and a leaf triangle, each through the site's
// checks (the vertex's, the texture coordinate's, the triangle's line).
void AddLeafVertex(C3dTriangleMesh& leaf, uint32_t at, const C3dVector& v, const C2Vector& uv, const SLeafBuildSite& site);
void AddLeafTriangle(C3dTriangleMesh& leaf, const SMeshFace& tri, const SLeafBuildSite& site);

// The leaf of a new tree, named "Default", counted once for the caller: one mesh of 20 vertices
// and 20 triangles (a blade 0.7 wide and 1.0 high with its mid-rib, and a 0.02-wide stalk), each
// vertex with the texture coordinate (x + 0.5, y), smoothed over 180 degrees. Its vertices and
// triangles go through the site's checks. 0, or the error of the step that failed (out null).
int32_t BuildDefaultLeafShape(const SLeafBuildSite& site, CLeafMeshSet*& out);

// The tree's own default leaf (the tree's checks).
int32_t MakeDefaultLeafShape(CLeafMeshSet*& out);

// The last steps of a leaf mesh built from tables: face table, (with recomputeNormals: smoothing
// angle 180, flat and smoothed normals), smoothing on for all faces, leaf flag 0x2000000, the
// defaults, the identity placement and bounds. 0 or the mesh's error.
int32_t FinishLeafMesh(C3dTriangleMesh& mesh, bool recomputeNormals);
