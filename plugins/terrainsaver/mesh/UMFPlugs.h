// The attribute channels ("plugs") of the compressed mesh body, writing side: the interface the
// compressed writer drives for its header, every vertex, face and level, the common plug that
// knows its mesh object, the plug whose header goes out as a skippable block, and the list that
// holds the plugs with their names and directory words.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yqk {

class DuTrans;
class UMFTriang;
struct HistWriteSettings;

// The seven integers at the head of a compressed mesh body.
struct UMFHeader {
    int32_t maxVertices = 0;
    int32_t maxFaces = 0;
    int32_t minVertices = 0;
    int32_t minFaces = 0;
    int32_t levelCount = 0;
    int32_t minLevel = 0;
    int32_t levelsPerBlock = 70;
};

// What one level hands to the plugs; cleared before each level.
struct UMFLevelInfo {
    std::vector<DuFace*> newFaces;        // in encoding order
    std::vector<DuFace*> fanFaces;        // faces whose corners were given the new vertex
    std::vector<DuVertex*> bareVertices;  // the level's bare list, by vertex index
    std::vector<DuVertex*> candidates;
    std::vector<DuVertex*> ringVertices;  // around the new vertex, for normal updates
    std::vector<DuVertex*> otherVertices;
    std::vector<DuRef> flips;
    DuVertex* newVertex = nullptr;
    DuVertex* splitVertex = nullptr;
    bool splitIsBare = false;             // the split vertex is one of the level's bare vertices
    const uintptr_t* textureData = nullptr;  // a view into the level's record
    size_t textureWords = 0;
    const uintptr_t* normalUpdates = nullptr;  // a view into the level's record
    size_t normalWords = 0;
    bool normalsApplied = false;          // a plug has applied the normal updates

    // Keeps the lists' storage for the next level.
    void Clear()
    {
        newFaces.clear();
        fanFaces.clear();
        bareVertices.clear();
        candidates.clear();
        ringVertices.clear();
        otherVertices.clear();
        flips.clear();
        newVertex = splitVertex = nullptr;
        splitIsBare = false;
        textureData = normalUpdates = nullptr;
        textureWords = normalWords = 0;
        normalsApplied = false;
    }
};

class UMFOPlug {
public:
    virtual ~UMFOPlug() = default;
    virtual int32_t DirectoryWord1() const { return 0; }
    virtual int32_t DirectoryWord2() const { return 0; }
    virtual int32_t DirectoryWord3() const { return 0; }
    virtual int32_t DirectoryWord4() const { return 0; }
    virtual int32_t DirectoryWord5() const { return 0; }
    virtual int32_t DirectoryWord6() const { return 0; }
    virtual bool HasDirectoryWords() const { return true; }
    virtual void SetCollectPass([[maybe_unused]] bool collect) { }
    virtual void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) = 0;
    virtual void AfterBaseMesh(BitStream& stream, UMFTriang& triang, const UMFHeader& header);
    virtual void WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex);
    virtual void WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face);
    // The bare vertices (those before the split vertex and the split vertex itself without a
    // parent when it is bare, the others with it as parent), the new vertex with the split vertex
    // as parent, then every new face in encoding order.
    virtual void WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level);
    virtual void End(BitStream& stream);
};

// A plug of one mesh object, told which pass runs and whether to print its statistics.
class UMFOCommonPlug : public UMFOPlug {
public:
    void SetCollectPass(bool collect) override { collectPass_ = collect; }
    virtual void SetVerbose(bool verbose) { verbose_ = verbose; }
    // Throws for a null object.
    virtual void SetObject(DuTrans* object);

    bool CollectPass() const { return collectPass_; }
    bool Verbose() const { return verbose_; }
    DuTrans* Object() const { return object_; }

protected:
    DuTrans* object_ = nullptr;
    bool collectPass_ = false;
    bool verbose_ = false;
};

// A plug whose header a reader may skip: Begin writes it as a block, its length in bits with
// WriteInt and then its bits.
class UMFOSkippableHeaderPlug : public UMFOCommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    virtual void WriteHeaderBody(BitStream& stream) = 0;
};

// The plugs of one body in the order they are driven, with the names and directory words of
// the body's plug directory.
class UMFPlugList {
public:
    struct Entry {
        bool hasWords = false;
        int32_t words[6] = {};
        std::string name;
        UMFOPlug* plug = nullptr;
        bool owned = false;
    };

    UMFPlugList() = default;
    UMFPlugList(const UMFPlugList&) = delete;
    UMFPlugList& operator=(const UMFPlugList&) = delete;
    ~UMFPlugList();

    // A null name adds nothing (an owned plug is deleted) and answers false.
    bool Add(UMFOPlug* plug, const char* name, bool owned);
    // The count, then for each plug its name (not aligned), a bit for its words and the words,
    // each as WriteInt(word + 8).
    void WriteDirectory(BitStream& stream) const;

    void SetCollectPass(bool collect);
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header);
    void AfterBaseMesh(BitStream& stream, UMFTriang& triang, const UMFHeader& header);
    void WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex);
    void WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face);
    void WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level);
    void End(BitStream& stream);

    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    const Entry& operator[](size_t i) const { return entries_[i]; }

private:
    std::vector<Entry> entries_;
};

// The reading twin of a plug: it meets the fields its writing twin wrote, in the same order.
class UMFIPlug {
public:
    virtual ~UMFIPlug() = default;
    virtual void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) = 0;
    // Before and after a level's connectivity is read.
    virtual void StartLevel([[maybe_unused]] BitStream& stream, [[maybe_unused]] UMFTriang& triang) { }
    virtual void EndLevel([[maybe_unused]] BitStream& stream, [[maybe_unused]] UMFTriang& triang) { }
    virtual void ReadVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex);
    // A face's own data, and the face once it is linked into the mesh.
    virtual void ReadFace(BitStream& stream, UMFTriang& triang, DuFace* face);
    virtual void FaceLinked(BitStream& stream, UMFTriang& triang, DuFace* face);
    // The mirror of the default WriteLevel: the bare vertices, the new vertex, the new faces.
    virtual void ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level);
    virtual void End([[maybe_unused]] BitStream& stream) { }
    virtual const char* Description() const { return "No Description"; }
};

// A reading plug of one mesh object; SetObject throws "no obj" for none.
class UMFICommonPlug : public UMFIPlug {
public:
    virtual void SetObject(DuTrans* object);
    DuTrans* Object() const { return object_; }

protected:
    DuTrans* object_ = nullptr;
};

// Reads a header written as a block: its length in bits, then the body, which must end within
// it (a longer body raises "bad bitstream length"); what a newer writer added is skipped.
class UMFISkippableHeaderPlug : public UMFICommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    virtual void ReadHeaderBody(BitStream& stream) = 0;
};

// Gives a new plug the settings' verbose flag and the object, then adds it, owned, under name; a
// plug that refuses the object is deleted and the error passed on.
void AddCommonPlug(UMFPlugList& plugs, UMFOCommonPlug* plug, const char* name, const HistWriteSettings& settings,
                   DuTrans* object);

// Creates the plugs of one kind for a mesh object.
class UMFPlugFactory {
public:
    virtual ~UMFPlugFactory() = default;
    // Adds to readers the reading twins of its kind for the object, each under the directory
    // name it reads (the caller owns them).
    virtual void CreateReaders([[maybe_unused]] std::vector<std::pair<std::string, UMFIPlug*>>& readers,
                               [[maybe_unused]] DuTrans* object)
    {
    }
    // Adds to plugs those of its kind that the settings and the object's data call for.
    virtual void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) = 0;
};

}  // namespace yqk
