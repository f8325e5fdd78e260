#pragma once
// CLeafMeshSet: the leaf shape of a tree, a named list of small triangle meshes that the
// generator places at every twig, shared by counted reference. What is here is the least the
// tree lab's set-up needs: the name, the preset words, the count, the entries and the
// "Default" leaf of a new tree.

#include <cstdint>
#include <vector>

class C3dTriangleMesh;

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

    char name[kNameSize] = {};
    int32_t presetFlags = 0;
    int32_t presetVersion = 0;
    int32_t presetIdentity = 0;
    int32_t references = 0;
    std::vector<SEntry> entries;
};

// The leaf of a new tree, named "Default", counted once for the caller: one mesh of 20 vertices
// and 20 triangles (a blade 0.7 wide and 1.0 high with its mid-rib, and a 0.02-wide stalk),
// smoothed over 180 degrees. False (out null) when memory fails or a mesh step fails; a mesh
// that cannot be made leaves a set without entries (true).
bool MakeDefaultLeafShape(CLeafMeshSet*& out);
