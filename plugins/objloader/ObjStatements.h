#pragma once
// The OBJ reader's parsing side: statements read from the file, in file order, into blocks of
// steps for the side that calls the host (progress, material libraries, mesh names, triangles
// ready to hand over). The parser calls no host function, so it can run on a thread of its own
// while the importing thread builds the meshes; blocks are reused through a small bounded queue.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/PolygonTriangulator.h"
#include "plugins/objloader/ObjReader.h"
#include "plugins/objloader/ObjText.h"

// Copies text into a field of N bytes, cut and terminated.
template <size_t N> void ObjCopyName(char (&field)[N], const char* text)
{
    const size_t n = strnlen(text, N - 1);
    std::memmove(field, text, n);
    field[n] = 0;
}

// A triangle as the host takes it: corners with x negated, normals with x negated, texture
// coordinates as (u, 1 - v); bit q of normals and uvs is set when corner q has one.
struct SObjTriangle {
    float corner[3][3];
    float normal[3][3];
    float uv[3][2];
    uint8_t edges[3];
    uint8_t normals, uvs;
};

enum class EObjStep : uint8_t {
    kProgress,   // at: the file position to report
    kLibrary,    // a "mtllib" name: text from at, count bytes
    kNames,      // the next polygons' material name (text from at) and mesh name (after its NUL)
    kTriangles,  // polygons whose triangles are the next count of the block (count may be 0)
    kBadPolygon, // a polygon that cannot be handed over: its mesh is looked up, then reading stops
};

struct SObjStep {
    EObjStep kind;
    uint32_t count;
    int64_t at;
};

struct SObjStepBlock {
    // A block holds at most 64 progress steps (4 MB of the file), so that the progress shown does
    // not lag far behind the parse where the file holds no polygons.
    static constexpr size_t kTriangles = 2048, kSteps = 64, kText = 4096;

    SObjStepBlock()
    {
        steps.reserve(kSteps);
        triangles.reserve(kTriangles);
        text.reserve(kText);
    }
    void Clear()
    {
        steps.clear();
        triangles.clear();
        text.clear();
        last = false;
    }

    std::vector<SObjStep> steps;
    std::vector<SObjTriangle> triangles;
    std::string text;
    bool last = false; // the file's statements end with this block
};

class ObjStepQueue;

class ObjStatementParser {
public:
    // Reads the open file from its start; object is the mesh name used before any "o" (the
    // file's base name). The grouping mode is set, or waited for from the queue where a statement
    // first depends on it.
    ObjStatementParser(FILE* file, const char* object, ObjStepQueue* modeSource);
    ObjStatementParser(const ObjStatementParser&) = delete;
    ObjStatementParser& operator=(const ObjStatementParser&) = delete;

    void SetMode(int32_t mode) { mode_ = mode; }
    // Fills the cleared block with the next statements' steps, whole statements only, until it
    // has no room for another or the statements end (the block's last set).
    void Fill(SObjStepBlock& block);

private:
    struct SVector3 {
        float x, y, z;
    };
    struct SVector2 {
        float u, v;
    };

    // The grouping mode; negative when the exchange stopped before it was given.
    int32_t Mode();
    // False when reading stops after the statement.
    bool ReadStatement(SObjStepBlock& block, const char* token);
    bool ReadFace(SObjStepBlock& block);
    bool EmitPolygon(SObjStepBlock& block);

    ObjTextStream stream_;
    ObjStepQueue* modeSource_;
    int32_t mode_ = -1;
    int64_t lastProgress_ = -1;
    bool ended_ = false;
    std::vector<SVector3> positions_, normals_;
    std::vector<SVector2> textures_;
    char material_[256] = "OBJ Material";
    char object_[256] = {};
    char group_[256] = {};
    // A name of material, object or group was read since the last polygon's names were given.
    bool namesChanged_ = true;
    ObjFaceRecord face_{};
    PolygonTriangulator triangulator_{};
};

// The blocks between a parsing thread and the importing thread: the parser takes a free block,
// fills it and hands it on; the importer takes the filled blocks in order and gives them back.
// Stop() ends the exchange on both sides (a take answers null from then on).
class ObjStepQueue {
public:
    static constexpr int kBlocks = 6;

    ObjStepQueue();
    SObjStepBlock* TakeFree();
    void PutFilled(SObjStepBlock* block);
    SObjStepBlock* TakeFilled();
    void PutFree(SObjStepBlock* block);
    void Stop();
    // The grouping mode, handed from the importing thread to the parser: WaitMode answers -1
    // once stopped.
    void SetMode(int32_t mode);
    int32_t WaitMode();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<SObjStepBlock> blocks_[kBlocks];
    SObjStepBlock* free_[kBlocks] = {};
    SObjStepBlock* filled_[kBlocks] = {};
    int freeCount_ = 0, filledFirst_ = 0, filledCount_ = 0;
    int32_t mode_ = -1;
    bool stopped_ = false;
};

// One file's parse: opened and checked, then parsed on a thread of its own (started here, so it
// can run while the user still chooses the grouping) or on the caller's, a block at a time.
class ObjFileParse {
public:
    // parsing as for ReadObjFile.
    ObjFileParse(const char* path, EObjParsing parsing);
    ~ObjFileParse() { Close(); }
    ObjFileParse(const ObjFileParse&) = delete;
    ObjFileParse& operator=(const ObjFileParse&) = delete;

    // 0, or why the file cannot be read: kPlugErrOpen (no OBJ file), kPlugErrFile, kPlugErrMemory.
    int32_t Result() const { return result_; }
    int64_t Size() const { return size_; }
    // Once, before the first block.
    void SetMode(int32_t mode);
    // The next block of steps in file order (the one before is given back); null after the last.
    const SObjStepBlock* Next();
    // Ends the parse (its thread stopped and joined) and closes the file.
    void Close();

private:
    int32_t result_ = 0;
    FILE* file_ = nullptr;
    int64_t size_ = 0;
    std::unique_ptr<ObjStepQueue> queue_;
    std::unique_ptr<ObjStatementParser> parser_;
    std::unique_ptr<SObjStepBlock> own_;
    SObjStepBlock* inline_ = nullptr; // the block parsed into on the caller's thread, if so
    SObjStepBlock* taken_ = nullptr;  // the filled block handed out last
    std::thread thread_;
    bool ended_ = false;
};

// The name a file's meshes take before any "o": its base name without the extension.
void ObjFileBaseName(const char* path, char (&name)[256]);
