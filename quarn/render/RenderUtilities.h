#pragma once
// Small routines the render dialogs' neighbours share: the writer of the time room's velocity
// presets (the ease curves the user keeps there), the deletion of a render-to-disk worker
// thread, the pixels of an HDR image handed over by a plug-in as four byte planes, and the
// comparison that sorts animation keys by time.
//
// Velocity preset record ("aeppreset" entry, one per kept preset, identity = the preset's index
// in the table). It has the stored ease-curve layout, in the writer's byte order:
//   0   int32   1 (format word)
//   4   int32   1 (byte-order word)
//   8   int32   point count n
//   12  int32   the preset's flags
//   16  int32   the preset's index
//   20  24 B    zero
//   44  28 n    points: x float, y float, flags uint32, then 16 zero bytes

#include <cstdint>
#include <vector>

class C3dEntityStore;
class C3dHDRImage;
class CFcThread;
class CResRef;
class w3dCAccelEngine;

// One preset of the time room's table.
struct SVelocityPreset {
    enum : uint32_t {
        kKeep = 0x1,      // written to the preset file
        kNeverWrite = 0x2,
    };
    const w3dCAccelEngine* curve = nullptr;  // not owned
    int32_t word = 0;
    uint32_t flags = 0;
};

constexpr const char* kVelocityPresetType = "aeppreset";

// One record into block (resized to 44 + 28 n bytes) stored under ref: 9 when the block cannot
// be sized, else the store's answer.
int32_t WriteVelocityPreset(const SVelocityPreset& preset, std::vector<uint8_t>& block, C3dEntityStore& store,
                            CResRef& ref, int32_t index);
// Every preset with a curve, flag kKeep and without kNeverWrite, in table order, into the store
// the time room opened afresh: the first error, else 0.
int32_t WriteVelocityPresets(const std::vector<SVelocityPreset>& table, C3dEntityStore& store);

// Destroys and frees a worker thread object; nothing for null.
void DeleteThread(CFcThread* thread);

// The image gets a new array of width x height pixels and takes the size; pixel i is
// (red[i], green[i], blue[i], exponent[i]) when all four planes are given, else black. A size
// that cannot be allocated (2^30 pixels or more, a negative side) leaves the image without
// pixels at 0 x 0: 9. Otherwise 0.
int32_t SetHdriPixels(C3dHDRImage& image, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      const uint8_t* exponent, int32_t width, int32_t height);

// qsort's comparison of two animation keys (tables of w3dCKeyframeBase-derived records): -1
// when a's time is earlier, 1 when later, 0 for equal times.
int CompareKeyTimes(const void* a, const void* b);
