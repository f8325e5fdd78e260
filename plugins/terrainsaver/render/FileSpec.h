// A file name of the renderer (a path of at most 259 characters, split and built from
// drive, directory, name and extension), and the registry of file names kept in the calling
// thread's system-resource record.
#pragma once

#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <cstdint>

constexpr int kCPB_MaxPath = 260;
// Drive, directory, name and extension buffers of a split path, in this order.
constexpr int kCPB_DriveBytes = 3;
constexpr int kCPB_PartBytes = 256;
constexpr int kCPB_SplitBytes = kCPB_DriveBytes + 3 * kCPB_PartBytes;

class CPB_FileSpec : public CPB_BaseObject {
public:
    CPB_FileSpec();
    CPB_FileSpec(const CPB_FileSpec& other);
    CPB_FileSpec& operator=(const CPB_FileSpec&) = delete;
    ~CPB_FileSpec() override;

    // The four parts into out (kCPB_SplitBytes bytes), each zero-terminated: the directory keeps
    // its final separator and the extension its dot. Both '/' and '\' separate.
    bool Split(char* out) const;
    // Builds the path from the given parts (each may be none); false, with the path empty, when
    // they would not fit.
    bool Make(const char* drive, const char* directory, const char* name, const char* extension);
    bool Assign(const CPB_FileSpec* other);
    // The executable's path, or a name beside the executable; a failure keeps the old path.
    bool SetModuleRelative(const char* name);

    const char* Path() const { return path; }

    uint8_t valid = 1;
    char path[kCPB_MaxPath] = {};
};

// The registry of the calling thread's system-resource record; false (or 0) when the thread is not
// registered or has no such record.
bool CPB_AddFileSpec(int32_t id, int32_t kind, const CPB_FileSpec* spec);
int32_t CPB_FindFileSpecId(int32_t kind);
bool CPB_RemoveFileSpecKind(int32_t kind);
bool CPB_FileSpecsEmpty();
