#pragma once
// MTL material libraries of one OBJ import: the libraries named by "mtllib" are read into one
// table while the geometry is read; afterwards every mesh made gets the values and texture maps
// of the material its record names.

#include <cstdint>
#include <string>
#include <vector>

#include "quarn/files/PluginAbi.h"

// One "newmtl" entry, with the defaults a material has before its statements.
struct MtlMaterial {
    std::string name;                        // at most 255 characters
    float shininess = 100;                   // (1000 - Ns) x 0.1
    float dissolve = 1;                      // d
    int32_t illumination = 2;                // illum (read, no effect)
    float ambient[3] = {0.3f, 0.3f, 0.3f};   // Ka, 0-1
    float diffuse[3] = {0.5f, 0.5f, 0.5f};   // Kd
    float specular[3] = {0.5f, 0.5f, 0.5f};  // Ks
    float filter[3] = {0.3f, 0.3f, 0.3f};    // Tf
    float bumpAmount = 0;                    // the amounts on the 0-255 scale
    float reflectionAmount = 0;
    float ambientAmount = 0;
    float diffuseAmount = 255;
    float specularAmount = 0;
    // Map paths (at most 255 characters) in the order they are applied: ambient, diffuse,
    // specular, dissolve, bump, reflection.
    std::string maps[6];
};

enum EMtlResult : int32_t {
    kMtlOk = 0,
    kMtlNotFound = 1,    // the library was neither opened nor located: reading goes on
    kMtlFormatError = 2, // a number or name missing: geometry reading stops
    kMtlNoMemory = 3,    // the table could not grow: handled as a format error
};

// The materials and the pictures the user declined during one import.
struct MtlLibraryTable {
    std::vector<MtlMaterial> materials;
    std::vector<std::string> declinedImages;
};

// The first material of exactly that name, or null.
const MtlMaterial* FindMtlMaterial(const MtlLibraryTable& table, const char* name);

// Reads one library. libraryName as the OBJ file gives it; objPath the OBJ file's path, from
// which relative and foreign names are searched.
EMtlResult ReadMtlFile(const PluginHostTable* host, const char* libraryName, const char* objPath,
                       MtlLibraryTable& table);
// Reads a library from an open file (the statements only).
EMtlResult ReadMtlStream(FILE* file, MtlLibraryTable& table);

// Gives every mesh of the material-mesh cache, in the order made, the values and maps of its
// material; 0, or the host's answer when a map could not be applied.
int32_t ApplyMtlMaterials(const PluginHostTable* host, MtlLibraryTable& table, const char* objPath);
