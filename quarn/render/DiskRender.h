#pragma once
// Rendering an image straight to an export target on several threads: one worker per render
// thread walks the whole work image and claims single pixels under the band lock, an optional
// antialiasing phase refines them into a second image, then the rows are handed to the target
// one by one, unrotated or rotated.

#include <atomic>
#include <cstdint>

#include "fulcrum/core/FcSemaphore.h"
#include "quarn/math/3dVector.h"
#include "quarn/render/Antialias.h"

class C3dRaytraceParm;

// What a row hand-over tells the exporter.
struct SImageExportRecord {
    float resolution = 0.0f;
    int32_t bitsPerPixel = 32;
    int32_t rowLength = 0;       // output pixels per row (rotated: the image height)
    int32_t rowCount = 0;        // output rows (rotated: the image width)
    int32_t rowsHanded = 0;      // rows handed over so far
    int32_t one = 1;
    const uint32_t* rowPixels = nullptr;  // the current row, 0xAARRGGBB
    const float* rowFloats = nullptr;     // its row of the float colour buffer, when there is one
    int32_t rotated = 0;
};

// Where the rows go, and how the pass reports its progress. Both return 0 to go on; a row
// error or a confirmed cancel (26) ends the pass with that code.
class CImageExportTarget {
public:
    virtual ~CImageExportTarget() = default;
    virtual int32_t ExportRow(SImageExportRecord& record) = 0;
    virtual int32_t ShowProgress(const char* text, double value, double total) = 0;
};

// Held for every pixel claim, render index, pixel count and running count of the disk workers;
// the pass holds it around its progress report (and so around a cancel confirmation).
extern CFcSemaphore gDiskBandLock;

// One disk worker. The counters show how far the worker got.
struct alignas(64) SDiskTraceThreadData {
    C3dRaytraceParm* parm = nullptr;
    int32_t threadIndex = 0;
    int32_t raysPerPixel = 1;
    std::atomic<int32_t> column{0};
    std::atomic<int32_t> row{0};
    std::atomic<int32_t> aaColumn{0};
    std::atomic<int32_t> aaRow{0};
    std::atomic<uint32_t> examined{0};  // pixels of the antialiasing phase
    int32_t width = 0;
    int32_t height = 0;
    C3dVector cameraOrigin;
    const CPixelNavigator* image = nullptr;
    const CPixelNavigator* aaImage = nullptr;  // null in the render phase
    // The antialiasing phase's pixel claims, one per pixel of the image, kept beside the second
    // image so that no worker reads a pixel while its claimer writes it.
    std::atomic<uint8_t>* aaClaims = nullptr;
    std::atomic<uint8_t> stop{0};
    uint8_t dither = 0;
    uint8_t gamma = 0;
    std::atomic<int32_t>* running = nullptr;
};

// Thread procedures (the argument is an SDiskTraceThreadData).
void DiskRenderWorker(void* record);
void DiskAntialiasWorker(void* record);

// Renders the work image on the render threads (with render flag bit 13 also antialiases it)
// and hands its rows to the target: 0, 9 out of memory, or the target's code.
int32_t RenderToDiskThreaded(const CPixelNavigator& work, C3dRaytraceParm& parm, SImageExportRecord& record,
                             bool rotated, CImageExportTarget& target);

// The pass of one processor: a strip of two output rows (each rowLength long). Each output row
// is rendered, then the row before it is antialiased against it (render flag bit 13; the last
// pixel and the last row are not) and handed over. Rotated output takes its rows from the
// image's columns, the rightmost first, as the threaded pass does. 0 or the target's code.
int32_t RenderToDiskRows(C3dRaytraceParm& parm, const CPixelNavigator& strip, SImageExportRecord& record,
                         CImageExportTarget& target);
int32_t RenderToDiskRowsRotated(C3dRaytraceParm& parm, const CPixelNavigator& strip, SImageExportRecord& record,
                                CImageExportTarget& target);
