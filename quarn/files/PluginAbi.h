#pragma once
// The binary interface between the program and its plug-ins: the entry point, the selectors,
// the result codes, the records both sides fill and the host callback table. Host and plug-ins
// are built together from this header, on a 64-bit machine: every int/long field is int32_t,
// pointers are real pointer members and records keep natural alignment, so the field order is
// the contract and the byte offsets are those of this machine. No record here goes to a file.
//
// A plug-in includes only this header. It exports its kind's entry point (below) and, through
// QUARN_PLUGIN_RECORD_SIZES(), the sizes of the records as it was compiled; the host refuses a
// plug-in whose sizes differ from its own before it sends the first selector.
//
// Index: entry and selectors; result codes; records; the host table.

#include <cstdint>

// The movie plug-ins' record and selectors.
#include "quarn/images/MovieRecord.h"

class CVLPlugin;

// ---- Entry point and selectors ----------------------------------------------------------------

struct PluginHostTable;
// (selector, the host table of the current plug-in set, the selector's record) -> result code.
using PluginEntryProc = int32_t (*)(uint32_t selector, PluginHostTable* table, void* record);

// The exported entry names by file extension.
#define QUARN_PLUGIN_ENTRY_IMPORT_OBJECT VLIMPORTOBJECTPLUGINENTRY  // ".vlo"
#define QUARN_PLUGIN_ENTRY_EXPORT_OBJECT VLEXPORTOBJECTPLUGINENTRY  // ".vlb"
#define QUARN_PLUGIN_ENTRY_EXPORT_IMAGE VLEXPORTIMAGEPLUGINENTRY    // ".vli"
#define QUARN_PLUGIN_ENTRY_EXPORT_MOVIE VLEXPORTMOVIEPLUGINENTRY    // ".vlm"
#define QUARN_PLUGIN_ENTRY_IMPORT_HDR VLIMPORTHDRPLUGINENTRY        // ".vlh"

enum EPluginSelector : uint32_t {
    kPlugInit = 0,             // PluginVersionRecord
    kPlugTerminate = 1,        // no record
    kPlugCountFormats = 2,     // PluginFileTypeRecord: count out in typeIndex
    kPlugGetFormat = 3,        // PluginFileTypeRecord: typeIndex in; texts out
    kPlugGetName = 4,          // PluginFileTypeRecord: name out in path
    kPlugProbeFile = 5,        // PluginFileTypeRecord: path in; kPlugYes and typeIndex out
    kPlugCanExportType = 6,    // PluginExportRecord: typeIndex and objectType in
    kPlugListExportTypes = 7,  // PluginExportRecord: types array filled
    kPlugExtendFormats = 8,    // PluginExportRecord: fileType.plugin is the plug-in itself
    kPlugMovieOptions = 9,
    kPlugMovieSettings = 10,
    kPlugClearExtension = 11,  // PluginFileTypeRecord
    kPlugImport = 13,          // PluginFileTypeRecord: path in
    kPlugBeginExport = 15,     // export record
    kPlugExportObject = 16,
    kPlugEndExport = 17,
};

// ---- Result codes -----------------------------------------------------------------------------

enum EPluginResult : int32_t {
    kPlugOk = 0,
    kPlugNo = 10000,
    kPlugYes = 10001,
    kPlugErrMemory = 10002,
    kPlugErrFile = 10003,
    kPlugErrOpen = 10004,
    kPlugErrNotLoaded = 10005,
    kPlugErrDiskFull = 10006,
    kPlugErrNoDocument = 10007,
    kPlugErrNullObject = 10008,
    kPlugErrRange = 10010,
    kPlugErrNegativeIndex = 10015,
    kPlugErrBadSize = 10017,
    kPlugErrNullArg = 10019,
    kPlugErrNullRecord = 10020,
    kPlugErrWrongType = 10021,
    kPlugErrCancelled = 10022,
    kPlugErrNotFound = 10023,
    kPlugErrFailed = 10024,
    kPlugNoChange = 10025,
    kPlugErrUnsupported = 10026,
    kPlugNotHandled = 10027,
};

// ---- Records ----------------------------------------------------------------------------------

// kPlugInit. The host zeroes the versions before the call.
struct PluginVersionRecord {
    int32_t language;          // in: 1 or 2 for the framework's language, else 0
    uint32_t interfaceVersion[4];  // out: major, minor, build, revision
    uint32_t oldestHost[4];    // out: the oldest host version the plug-in runs on
    uint8_t flag;              // in: always 0
    uint8_t padding[3];
    CVLPlugin* self;           // in: the plug-in's handle for the command services
};

// The answer to kPlugInit of a plug-in of this interface, 1.0.1.0, that runs on hosts from
// 4.0.0.21 on.
inline void AnswerPlugInit(PluginVersionRecord& record)
{
    const uint32_t interfaceVersion[4] = {1, 0, 1, 0};
    const uint32_t oldestHost[4] = {4, 0, 0, 21};
    for (int i = 0; i < 4; ++i) {
        record.interfaceVersion[i] = interfaceVersion[i];
        record.oldestHost[i] = oldestHost[i];
    }
}

// File types, and the first part of every export record.
struct PluginFileTypeRecord {
    char path[260];            // description or name out; full path of the file in
    char typeName[260];        // kPlugGetFormat: type name out
    char extension[32];        // with its dot; the host keeps at most 7 characters
    int32_t typeIndex;         // count out, or the type index in
    uint8_t fileSpec[268];     // the file as the framework names it; its path at +8
    uint8_t reserved1[272];
    uint8_t replaceConfirmed;  // 1: the user confirmed replacing an existing file
    uint8_t reserved2[3];
    CVLPlugin* plugin;         // kPlugExtendFormats: the plug-in itself; else the delegating one
    int32_t delegateTypeIndex; // the delegating plug-in's own type index
    uint8_t reserved3[4];
};

// A picture or texture map handed across.
struct PluginImageRecord {
    uint8_t valid;        // the picture is present, or for texture maps: wanted
    int32_t width;        // pixels
    int32_t height;       // rows
    uint32_t* pixels;     // 0xAARRGGBB rows while the picture is held, else null
    void* image;          // the picture handle
    char name[256];       // picture name or file path
    char extension[8];    // with its dot; empty means ".bmp"
    int32_t formatOption; // of the image writer
    uint32_t flags;       // bits 0 and 1: map options for the map renderer
};

// One object to export.
struct PluginExportRecord {
    static constexpr int kMapKinds = 10;
    static constexpr int kMaterialWords = 23;

    PluginFileTypeRecord fileType;
    int32_t* types;                      // kPlugListExportTypes: object type codes to fill
    int32_t typeCapacity;
    int32_t typeCount;
    void* object;                        // the host's object handle
    int32_t objectType;                  // four-character code
    char name[256];
    float worldMatrix[12];               // rows 0-2 linear part, row 3 translation
    float material[kMaterialWords];      // in the order of the material record
    PluginImageRecord maps[kMapKinds];   // texture maps of the ten map kinds
    PluginImageRecord extraMap;
    void* data;                          // the kind's own record (height field, light, mesh arrays)
    int32_t partFlags;                   // 3 from the host; mesh runs: bit 0 first, bit 1 last part
    int32_t done;                        // a plug-in sets 1 when it exported the object
    int32_t partCount;                   // 1 from the host
};

// One image export, a row at a time.
struct PluginImageExportRecord {
    PluginFileTypeRecord fileType;
    float resolution;          // 72
    int32_t bitsPerPixel;      // 32
    int32_t width;             // pixels
    int32_t height;            // rows
    int32_t reserved1;         // 0
    int32_t row;               // the row handed over, from 0
    int32_t reserved2;         // 1
    const uint32_t* rowPixels; // width 0xAARRGGBB words
    const float* rowFloats;    // the same row as four floats a pixel
    uint32_t flags;            // 2 and 4, from the begin-export step
};

// A terrain's grid (PluginExportRecord::data of a terrain export).
struct PluginHeightFieldRecord {
    int32_t width;             // samples (the grid side)
    int32_t height;
    int32_t bytesPerSample;    // 2
    int32_t minimum;           // 0
    int32_t maximum;           // 65535
    const uint16_t* samples;   // row by row, held for the whole export
    uint8_t symmetric;         // 1 for 'symh'
    uint8_t query;             // the terrain's boolean query
    float lowerClip;
    float upperClip;
};

// A light (PluginExportRecord::data of a light export).
struct PluginLightRecord {
    float color[3];            // 0-1
    float color2[3];           // the same colour again
    float intensity;
    float value2;
    float value3;
    float falloff;
    int32_t mode;              // 0, 1, 2 or 3
    uint8_t castsShadows;
    uint8_t padding[3];
};

// One entry of the host's format list.
struct SIOFormatItem {
    char menuText[128];
    char typeName[128];
    char extension[8];         // with its dot
    CVLPlugin* owner;          // the plug-in called for this entry
    int32_t ownerIndex;
    CVLPlugin* delegate;       // the plug-in that answered for the owner, or null
    int32_t delegateIndex;
};

// The arrays of a triangle mesh. Faces are 15 words: vertex indices, texture-coordinate
// indices, normal indices (negative: none), six unused words.
struct PluginMeshArrays {
    static constexpr int kFaceWords = 15;

    float* vertices;       // 3 floats each
    float* texCoords;      // 2 floats each
    float* normals;        // 3 floats each
    int32_t reserved1;
    int32_t* faces;        // kFaceWords each
    int32_t vertexCount;
    int32_t texCoordCount;
    int32_t normalCount;
    int32_t reserved2;
    int32_t faceCount;
    int32_t firstVertex;   // where a host write starts, per kind
    int32_t firstTexCoord;
    int32_t firstNormal;
    int32_t reserved3;
    int32_t firstFace;
};

// A picture texture's placement for HostApplyImage.
struct PluginTextureMapping {
    int32_t mapping[2];        // the picture texture's two mapping words
    double rotation[3];        // Euler angles x, y, z, radians
    double transform[6];       // the texture's six transform values
    uint32_t channels;         // channel bits and the combination mode
};

// One path vertex.
struct PluginPathPoint {
    float tangent1[3];
    float tangent2[3];
    int32_t flags;
    float location[6];         // the six values of its location
    float position[3];
};

// One star for HostSetStarField.
struct PluginStarRecord {
    float direction[3];
    int32_t words[3];
    float values[3];
    uint8_t flag4;             // 1 sets star flag 4
    uint8_t flag2;             // 1 sets star flag 2
    uint8_t padding[2];
};

struct PluginMessageRecord;
using PluginCommandProc = int32_t (*)(const PluginMessageRecord* message);

// A command registration: what a message must match (0 / null / empty match anything).
struct PluginCommandRecord {
    int32_t kind;
    const char* text;
    const char* senderClass;
    const char* target;
    PluginCommandProc handler;  // required
};

// A user-interface message as a plug-in sees or sends it.
struct PluginMessageRecord {
    int32_t kind;
    int32_t flags;             // the message's second word
    const char* text;
    const char* senderClass;
    const char* target;
    int32_t words[3];          // the message's numbers 2 to 4
    int32_t unused;
    int32_t points[4];         // its two points, x and y each
};

// ---- Record sizes -----------------------------------------------------------------------------

struct SPluginRecordSizes {
    uint32_t count;            // the number of sizes that follow, kPluginRecordKinds
    uint32_t sizes[15];
};
constexpr uint32_t kPluginRecordKinds = 15;
constexpr SPluginRecordSizes kPluginRecordSizes = {
    kPluginRecordKinds,
    {sizeof(PluginVersionRecord), sizeof(PluginFileTypeRecord), sizeof(PluginExportRecord),
     sizeof(PluginImageExportRecord), sizeof(PluginImageRecord), sizeof(PluginHeightFieldRecord),
     sizeof(PluginLightRecord), sizeof(SIOFormatItem), sizeof(PluginMeshArrays), sizeof(PluginTextureMapping),
     sizeof(PluginPathPoint), sizeof(PluginStarRecord), sizeof(PluginCommandRecord), sizeof(PluginMessageRecord),
     sizeof(PluginMovieRecord)}};
using PluginRecordSizesProc = const SPluginRecordSizes* (*)();
#define QUARN_PLUGIN_RECORD_SIZES_NAME "VLPLUGINRECORDSIZES"
// Defines the plug-in's record-size export.
#define QUARN_PLUGIN_RECORD_SIZES()                                                                \
    extern "C" __attribute__((visibility("default"))) const SPluginRecordSizes* VLPLUGINRECORDSIZES() \
    {                                                                                              \
        return &kPluginRecordSizes;                                                                \
    }

static_assert(sizeof(void*) == 8, "the plug-in interface is laid out for 64-bit pointers");
static_assert(sizeof(PluginVersionRecord) == 48);
static_assert(sizeof(PluginFileTypeRecord) == 1120);
static_assert(sizeof(PluginExportRecord) == 4912);
static_assert(sizeof(PluginImageExportRecord) == 1176);
static_assert(sizeof(PluginImageRecord) == 304);
static_assert(sizeof(PluginHeightFieldRecord) == 48);
static_assert(sizeof(PluginLightRecord) == 48);
static_assert(sizeof(SIOFormatItem) == 296);
static_assert(sizeof(PluginMeshArrays) == 80);
static_assert(sizeof(PluginTextureMapping) == 88);
static_assert(sizeof(PluginPathPoint) == 64);
static_assert(sizeof(PluginStarRecord) == 40);
static_assert(sizeof(PluginCommandRecord) == 40);
static_assert(sizeof(PluginMessageRecord) == 64);
static_assert(sizeof(PluginMovieRecord) == 1184);

// ---- The host table ---------------------------------------------------------------------------
// 415 entries in slot order. Every entry returns 0 or a plug-in result code (HostGetDocument and
// HostGetHdriPixels return pointers) and may be called only during a selector call, on the
// calling thread. Slots without a service hold HostUnsupported, which answers 10022.

using PluginDoc = void*;
using PluginObject = void*;
using PluginUnsupportedProc = int32_t (*)();

struct PluginHostTable {
    PluginDoc (*HostGetDocument)();                                                         // 0
    PluginUnsupportedProc unused1[1];
    int32_t (*HostGetVersion)(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision);  // 2
    // The folders are written into the caller's buffer of size bytes (10017 when they do not fit).
    int32_t (*HostGetAppFolder)(char* path, int32_t size);
    int32_t (*HostGetDataFolder)(char* path, int32_t size);
    int32_t (*HostGetPlugInFolder)(char* path, int32_t size);
    int32_t (*HostGetPlugInDataFolder)(char* path, int32_t size);
    PluginUnsupportedProc unused7[10];
    int32_t (*HostAllocate)(char** out, int32_t size);                                     // 17
    int32_t (*HostDispose)(char* block);
    PluginUnsupportedProc unused19[10];
    int32_t (*HostCountObjects)(PluginDoc doc, int32_t* count);                            // 29
    int32_t (*HostCountObjectsOfType)(PluginDoc doc, int32_t type, int32_t* count);
    int32_t (*HostGetObjectByIndex)(PluginDoc doc, int32_t index, PluginObject* out);
    int32_t (*HostFindObjectByName)(PluginDoc doc, const char* name, PluginObject* out);
    int32_t (*HostGetMappedObject)(PluginDoc doc, int32_t index, PluginObject* out);
    int32_t (*HostGetObjectType)(PluginDoc doc, PluginObject object, int32_t* type);
    int32_t (*HostValidateObject)(PluginDoc doc, PluginObject object);
    int32_t (*HostCreateObject)(PluginDoc doc, int32_t type, PluginObject* out, const char* name);
    int32_t (*HostDuplicateObject)(PluginDoc doc, PluginObject object, PluginObject* out);
    int32_t (*HostDeleteObject)(PluginDoc doc, PluginObject object);
    int32_t (*HostDeleteObjectByIndex)(PluginDoc doc, int32_t index);
    int32_t (*HostDeleteObjectByName)(PluginDoc doc, const char* name);                   // 40
    PluginUnsupportedProc unused41[19];
    int32_t (*HostSetMaterialValue)(PluginDoc doc, PluginObject object, int32_t attribute, int32_t value);  // 60
    int32_t (*HostGetMaterialValue)(PluginDoc doc, PluginObject object, int32_t attribute, int32_t* value);
    PluginUnsupportedProc unused62[10];
    int32_t (*HostSetObjectValue)(PluginDoc doc, PluginObject object, int32_t id, float value);  // 72
    int32_t (*HostGetObjectValue)(PluginDoc doc, PluginObject object, int32_t id, float* value);
    int32_t (*HostSetMaterialColor)(PluginDoc doc, PluginObject object, int32_t channel, const double rgb[3]);
    int32_t (*HostGetMaterialColor)(PluginDoc doc, PluginObject object, int32_t channel, double rgb[3]);
    PluginUnsupportedProc unused76[8];
    int32_t (*HostSetObjectText)(PluginDoc doc, PluginObject object, int32_t which, const char* text);  // 84
    int32_t (*HostGetObjectText)(PluginDoc doc, PluginObject object, int32_t which, char* text);
    PluginUnsupportedProc unused86[10];
    // Attribute data are float arrays; selectors 7, 8, 17 and 18 carry an object handle in their
    // first 8 bytes (two floats' room).
    int32_t (*HostSetObjectAttributes)(PluginDoc doc, PluginObject object, int32_t selector, const float* data);  // 96
    int32_t (*HostGetObjectAttributes)(PluginDoc doc, PluginObject object, int32_t selector, float* data);
    PluginUnsupportedProc unused98[10];
    int32_t (*HostBeginMeshImport)(PluginDoc doc);                                         // 108
    int32_t (*HostEndMeshImport)(PluginDoc doc, const char* groupName, uint8_t fit, PluginObject* out);
    int32_t (*HostSetMeshArrays)(PluginDoc doc, PluginObject mesh, const PluginMeshArrays* arrays);
    int32_t (*HostFinishMesh)(PluginDoc doc, PluginObject mesh);
    int32_t (*HostAddTriangle)(PluginDoc doc, PluginObject mesh, int32_t* index, const float a[3], const float b[3],
                               const float c[3]);
    int32_t (*HostSetTriangleVertices)(PluginDoc doc, PluginObject mesh, int32_t triangle, const float* a,
                                       const float* b, const float* c);
    int32_t (*HostSetTriangleNormals)(PluginDoc doc, PluginObject mesh, int32_t triangle, const float* na,
                                      const float* nb, const float* nc);
    int32_t (*HostSetTriangleUVs)(PluginDoc doc, PluginObject mesh, int32_t triangle, const float* uva,
                                  const float* uvb, const float* uvc);
    int32_t (*HostSetTriangleEdges)(PluginDoc doc, PluginObject mesh, int32_t triangle, uint8_t e1, uint8_t e2,
                                    uint8_t e3);
    int32_t (*HostSmoothMesh)(PluginDoc doc, PluginObject object, uint8_t useAngle);
    int32_t (*HostClearMeshNormals)(PluginDoc doc, PluginObject mesh);
    int32_t (*HostClearMeshUVs)(PluginDoc doc, PluginObject mesh);
    int32_t (*HostGetTriangleRange)(PluginDoc doc, PluginObject mesh, int32_t* first, int32_t* last);
    int32_t (*HostGetTriangleVertices)(PluginDoc doc, PluginObject mesh, int32_t triangle, float** a, float** b,
                                       float** c);
    int32_t (*HostGetTriangleNormals)(PluginDoc doc, PluginObject mesh, int32_t triangle, float** na, float** nb,
                                      float** nc);
    int32_t (*HostGetTriangleUVs)(PluginDoc doc, PluginObject mesh, int32_t triangle, float** uva, float** uvb,
                                  float** uvc);                                            // 123
    PluginUnsupportedProc unused124[16];
    int32_t (*HostLoadImage)(PluginDoc doc, const char* path, PluginImageRecord* record);  // 140
    int32_t (*HostNewImage)(PluginDoc doc, const char* name, PluginImageRecord* record);
    int32_t (*HostReleaseImage)(PluginDoc doc, PluginImageRecord* record);
    int32_t (*HostApplyImage)(PluginDoc doc, PluginObject object, PluginImageRecord* record,
                              const PluginTextureMapping* mapping);
    int32_t (*HostMakeAlphaFromColor)(PluginImageRecord* record, uint8_t force);
    int32_t (*HostLockImage)(PluginDoc doc, PluginImageRecord* record);
    int32_t (*HostUnlockImage)(PluginDoc doc, PluginImageRecord* record);
    int32_t (*HostGetTextureMapSizes)(PluginObject object, PluginImageRecord maps[10]);
    int32_t (*HostRenderTextureMaps)(PluginObject object, PluginImageRecord maps[10], int32_t size,
                                     PluginImageRecord* extra);
    int32_t (*HostGetTextureMapNames)(PluginObject object, PluginImageRecord maps[10], int32_t a,
                                      const char* baseName, PluginImageRecord* extra);
    int32_t (*HostFreeTextureMaps)(PluginImageRecord maps[10], PluginImageRecord* extra);
    int32_t (*HostSaveTextureMaps)(PluginImageRecord maps[10], const char* path, PluginImageRecord* extra);
    int32_t (*HostSaveImage)(PluginImageRecord* record, const char* path);                 // 152
    PluginUnsupportedProc unused153[20];
    int32_t (*HostGetHeightFieldSize)(PluginDoc doc, PluginObject object, int32_t* side);  // 173
    int32_t (*HostSetHeightFieldSize)(PluginDoc doc, PluginObject object, int32_t side, uint8_t resample);
    int32_t (*HostGetElevations)(PluginDoc doc, PluginObject object, uint16_t** buffer);
    int32_t (*HostSetElevations)(PluginDoc doc, PluginObject object, const uint16_t* values);
    int32_t (*HostGetElevation)(PluginDoc doc, PluginObject object, int32_t x, int32_t y, uint16_t* value);
    int32_t (*HostIsHeightField)(PluginDoc doc, PluginObject object);
    int32_t (*HostLockElevations)(PluginDoc doc, PluginObject object, uint16_t** out);
    int32_t (*HostUnlockElevations)(PluginDoc doc, PluginObject object);
    int32_t (*HostUpdateHeightField)(PluginDoc doc, PluginObject object);                  // 181
    PluginUnsupportedProc unused182[20];
    PluginUnsupportedProc HostUnsupported;                                                 // 202
    int32_t (*HostShowProgress)(const char* text, int32_t done, int32_t total);
    // The image is a picture handle (PluginImageRecord::image) of the document's picture list.
    int32_t (*HostDrawDocument)(PluginDoc doc, void* image, int32_t mode);
    int32_t (*HostRenderPreview)(PluginDoc doc, void* image, int32_t value, void* data);
    // name holds nameSize bytes, extension 8.
    int32_t (*HostChooseImageType)(char* name, int32_t nameSize, char* extension, int32_t* option);
    int32_t (*HostPumpMessages)();
    int32_t (*HostSendCommandMessage)(CVLPlugin* plugin, const PluginMessageRecord* message);  // 208
    int32_t (*HostPostCommandMessage)(CVLPlugin* plugin, const PluginMessageRecord* message);
    int32_t (*HostAddCommand)(CVLPlugin* plugin, const PluginCommandRecord* command);
    int32_t (*HostRemoveCommand)(CVLPlugin* plugin, const PluginCommandRecord* command);
    int32_t (*HostIncreaseModality)();
    int32_t (*HostDecreaseModality)();
    int32_t (*HostGetModality)(int32_t* count);                                            // 214
    PluginUnsupportedProc unused215[13];
    int32_t (*HostGetPathData)(PluginDoc doc, PluginObject object, void** out);           // 228
    int32_t (*HostGetPathPoint)(PluginDoc doc, PluginObject object, int32_t index, PluginPathPoint* out);
    int32_t (*HostSetPathPoint)(PluginDoc doc, PluginObject object, int32_t index, const PluginPathPoint* point);
    PluginUnsupportedProc unused231[20];
    int32_t (*HostGetTimeline)(PluginDoc doc, PluginObject object, int32_t channel, void** out);  // 251
    int32_t (*HostGetTimelineKey)(PluginDoc doc, PluginObject object, int32_t channel, int32_t index, void** out);
    int32_t (*HostAddKey)(PluginDoc doc, PluginObject object, int32_t channel, float time);
    int32_t (*HostAddSkyKey)(PluginDoc doc, int32_t channel, float time);
    int32_t (*HostAddTransformKey)(PluginDoc doc, PluginObject object, float time);
    int32_t (*HostAddAllKeys)(PluginDoc doc, PluginObject object, float time);
    int32_t (*HostAddAllSkyKeys)(PluginDoc doc, float time);                               // 257
    PluginUnsupportedProc unused258[20];
    int32_t (*HostSelectObject)(PluginDoc doc, PluginObject object);                       // 278
    int32_t (*HostDeselectObject)(PluginDoc doc, PluginObject object);
    int32_t (*HostGroupSelection)(PluginDoc doc, const char* name, PluginObject* out);
    int32_t (*HostGroupObjects)(PluginDoc doc, const PluginObject* list, int32_t count, const char* name,
                                PluginObject* out);
    int32_t (*HostUngroupSelection)(PluginDoc doc);
    int32_t (*HostUngroupObjects)(PluginDoc doc, const PluginObject* groups, int32_t count);  // 283
    PluginUnsupportedProc unused284[20];
    int32_t (*HostFindFormats)(PluginFileTypeRecord* record, int32_t selector);            // 304
    int32_t (*HostCallFormatPlugIn)(int32_t selector, void* record, int32_t index);
    int32_t (*HostCallFormatDelegate)(int32_t selector, void* record, int32_t index);
    int32_t (*HostGetFormatInfo)(SIOFormatItem* out, int32_t index);
    int32_t (*HostCountFormats)(int32_t* count);                                           // 308
    PluginUnsupportedProc unused309[20];
    int32_t (*HostGetSkyAmbient)(PluginDoc doc, float rgb[3], float* intensity);           // 329
    int32_t (*HostSetSkyAmbient)(PluginDoc doc, float r, float g, float b, float intensity);
    int32_t (*HostSetSkyBackdrop)(PluginDoc doc, float r, float g, float b, uint8_t hideSun);
    int32_t (*HostPrepareSceneImport)(PluginDoc doc, int32_t* suns);
    int32_t (*HostClearStarField)(PluginDoc doc);
    int32_t (*HostSetStarField)(PluginDoc doc, const PluginStarRecord* stars, int32_t count);
    int32_t (*HostUpdateStarField)(PluginDoc doc);
    int32_t (*HostSetHdriImage)(PluginDoc doc, const char* name, const uint8_t* red, const uint8_t* green,
                                const uint8_t* blue, const uint8_t* exponent, int32_t width, int32_t height);
    void* (*HostGetHdriPixels)();                                                          // 337
    PluginUnsupportedProc unused338[77];
};

constexpr uint32_t kPluginHostSlots = 415;
static_assert(sizeof(PluginHostTable) == kPluginHostSlots * sizeof(void*), "the host table has 415 slots");
