#pragma once
// The records the host and the import and export plug-ins share. Host and plug-ins are built
// together from this header, so the records keep their field order with the machine's pointer
// size; they never go to a file. Every field is fixed-width.

#include <cstdint>

class CVLPlugin;

// A picture or texture map handed across.
struct PluginImageRecord {
    uint8_t valid;        // the picture is present, or for texture maps: wanted
    int32_t width;        // pixels
    int32_t height;       // rows
    uint32_t* pixels;     // 0xAARRGGBB rows while the picture is held, else null
    void* image;          // the document picture
    char name[256];       // picture name or file path
    char extension[8];    // with its dot; empty means ".bmp"
    int32_t formatOption; // of the image writer
    uint32_t flags;       // bits 0 and 1: map options for the map renderer
};

// What every file-type query and export carries first.
struct PluginFileTypeRecord {
    char path[260];            // description, name or full path, by selector
    char typeName[260];
    char extension[32];        // with its dot
    int32_t typeIndex;         // or the number of file types
    uint8_t fileSpec[268];     // the file, as the framework names files
    uint8_t reserved1[272];
    uint8_t replaceConfirmed;  // 1: the user confirmed replacing an existing file
    uint8_t reserved2[3];
    CVLPlugin* plugin;         // the plug-in itself, or the delegating one
    int32_t delegateTypeIndex;
    uint8_t reserved3[4];
};

// One object to export.
struct PluginExportRecord {
    static constexpr int kMapKinds = 10;
    static constexpr int kMaterialWords = 23;

    PluginFileTypeRecord fileType;
    int32_t* types;                      // object type codes a plug-in can export
    int32_t typeCapacity;
    int32_t typeCount;
    void* object;                        // the host's object handle
    int32_t objectType;                  // four-character code
    char name[256];
    float worldMatrix[12];               // rows 0-2 linear part, row 3 translation
    float material[kMaterialWords];      // in the order of the material record
    PluginImageRecord maps[kMapKinds];   // texture maps of the ten map kinds
    PluginImageRecord extraMap;
    void* data;                          // the kind's own record (a mesh: PluginMeshArrays)
    int32_t partFlags;                   // bit 0 first part, bit 1 last part
    int32_t done;                        // a plug-in sets 1 when it exported the object
    int32_t partCount;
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
