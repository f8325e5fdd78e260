#pragma once
// What this host answers when a compatible image plug-in calls back into it: memory handles and
// buffers, properties, the resource, image-service and basic suites (mostly "not provided"),
// the host procedure that reaches the application extension, colour services, and the report
// of a plug-in's error to the user. Results are the plug-in interface's 16-bit codes.

#include <cstdint>
#include <map>

#include "imagegate/util/MemoryRoutines.h"

constexpr int16_t kPSNoErr = 0;
constexpr int16_t kPSUserCanceled = -128;
constexpr int16_t kPSMemFull = -108;
constexpr int16_t kPSNilHandle = -109;
constexpr int16_t kPSHostInsufficient = -30900;
constexpr int16_t kPSPropertyUndefined = -30901;
constexpr int16_t kPSUnsupportedColumnStep = -30902;
constexpr int16_t kPSInvalidSamplePoint = -30903;
constexpr int16_t kPSErrorString = -30904;
constexpr int16_t kPSUnsupportedMode = -30101;
constexpr int16_t kPSBadParameters = -30100;

constexpr uint32_t kHostSignature = 0x3842494D; // '8BIM'
constexpr int32_t kHostMaxSpace = 100000000;
constexpr int32_t kHostDiskSpace = 20000000;

// The application's keys (false without an application) and the host's fixed answers.
bool IsControlKeyDown();
bool IsOptionKeyDown();
bool IsUserCancelKeyDown();
inline uint32_t HostSignature() { return kHostSignature; }
inline int32_t HostMaxSpace() { return kHostMaxSpace; }
inline int32_t HostDiskSpace() { return kHostDiskSpace; }
// The library codes the older movie readers answer with: 15, 9 and 24.
inline int32_t ResultUnexpectedStatus() { return 15; }
inline int32_t ResultOutOfMemory() { return 9; }
inline int32_t ResultCancelled() { return 24; }

// Movable, zero-filled blocks handed to a plug-in, kept in the host's own table: a handle the
// table did not make is refused (null, 0 or nothing done), so a plug-in's stray value cannot
// reach memory it does not own. The table frees what a run left behind when it goes.
class CPlugInHandles {
public:
    CPlugInHandles() = default;
    CPlugInHandles(const CPlugInHandles&) = delete;
    CPlugInHandles& operator=(const CPlugInHandles&) = delete;
    ~CPlugInHandles();

    // Null when the block cannot be had or the size is negative.
    GlobalHandle New(int32_t size);
    void Dispose(GlobalHandle handle);
    int32_t GetSize(GlobalHandle handle) const;
    // 0, or -1 for a handle not made here or a block that cannot grow (it is then freed).
    int16_t SetSize(GlobalHandle handle, int32_t size);
    void* Lock(GlobalHandle handle) const;
    bool Owns(GlobalHandle handle) const { return handle && sizes_.count(handle) != 0; }
    size_t Count() const { return sizes_.size(); }

private:
    std::map<GlobalHandle, int32_t> sizes_;
};

// The buffer suite: its own handles only.
class CPlugInBufferSuite {
public:
    // 0 with the handle, -1 without an out cell or memory.
    int16_t Allocate(int32_t size, GlobalHandle* out);
    void* Lock(GlobalHandle handle) const { return handles_.Lock(handle); }
    void Unlock(GlobalHandle) const {}
    void Free(GlobalHandle handle) { handles_.Dispose(handle); }
    static int32_t Space() { return kHostMaxSpace; }
    const CPlugInHandles& Handles() const { return handles_; }

private:
    CPlugInHandles handles_;
};

// Progress and cancelling. The first run to ask owns the progress and gets HostProgress; runs
// that start inside it get HostNoProgress. The owner's indicator opens at the first report,
// titled with the plug-in's name without category, and moves in steps of at least a tenth.
struct sPSPluginRecord;
// True when the record became the owner.
bool TakePlugInProgress(sPSPluginRecord* record);
// The owner gives the progress up at the end of its run; its indicator is closed.
void ReleasePlugInProgress(sPSPluginRecord* record);
sPSPluginRecord* PlugInProgressOwner();
void HostProgress(int32_t done, int32_t total);
void HostNoProgress(int32_t done, int32_t total);
// True when the user's cancel key is down; the owner's run is then marked cancelled.
uint8_t HostTestAbort();

// Property suite: signature '8BIM' with 'mode' (the image mode) or 'nuch' (3 channels); any
// other signature or key is not provided.
int16_t HostGetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* simpleValue, void** complexValue,
                        int16_t imageMode);
int16_t HostSetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t simpleValue, void* complexValue);

// Resource suite: nothing is kept with the document.
int16_t HostCountResources(uint32_t type);
void* HostGetResource(uint32_t type, int16_t index);
void HostDeleteResource(uint32_t type, int16_t index);
int16_t HostAddResource(uint32_t type, void* data);

// Image services all answer out of memory; channel ports are not provided.
int16_t HostImageService();
int16_t HostChannelPort();

// Basic suite.
int32_t HostAcquireSuite(const char* name, int32_t version, const void** suite);
int32_t HostReleaseSuite(const char* name, int32_t version);
uint8_t HostIsEqual(const char* a, const char* b);
int32_t HostAllocateBlock(int32_t size, void** block);
int32_t HostFreeBlock(void* block);
int32_t HostReallocateBlock(void* block, int32_t size, void** out);
int32_t HostUndefined();

// The acquire record's space: (rows + 4) x (columns + 4) x max(planes, 4); -1 unless above 0.
int32_t HostSpace(int32_t rows, int32_t columns, int32_t planes);

// The host procedure: requests whose data begins with 'zOLk' go to the application extension;
// any other leaves the data alone and marks the run as having asked for something missing.
void HostProc(int16_t selector, int32_t* data);
extern bool gPlugInUnsupportedRequest;

// Colour services: choose (the system's colour chooser; the colour stays after a cancel or
// without one), convert (RGB to CMYK and back), sample point (white) and the special colours
// (foreground white, background zero). Always 0.
struct SPlugInColorServices {
    int16_t selector = 0;      // 0 choose, 1 convert, 2 sample point, 3 special colour
    int16_t sourceSpace = 0;   // 0 RGB, 1 HSB, 2 CMYK, 3 Lab, 4 grey, 5 HSL, 6 XYZ
    int16_t resultSpace = 0;
    int16_t components[4] = {};
    int16_t specialColor = 0;  // 0 foreground, 1 background
};
int16_t HostColorServices(SPlugInColorServices* record);

// A block of pixels a plug-in shows: its bounds, image mode (3 RGB), the byte steps from row to
// row, column to column and plane to plane, and the first pixel.
struct PSRect32 {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};
struct PSPixelMap {
    int32_t version = 1;
    PSRect32 bounds;
    int32_t imageMode = 0;
    int32_t rowBytes = 0;
    int32_t colBytes = 0;
    int32_t planeBytes = 0;
    const void* baseAddr = nullptr;
};
// Draws the rectangle of the source (its part inside the source's bounds) into the device
// context (a platform drawing context, may be null) with its top-left corner at the column and
// row. 1 without a source or rectangle or for a mode other than RGB; -108 without memory; else 0.
int16_t HostDisplayPixels(const PSPixelMap* source, const PSRect32* rect, int32_t row, int32_t column,
                          void* context);

// "Problem invoking Photoshop plug-in: %s" with the code's text (the plug-in's own Pascal
// string for -30904); false for 1 and -128, which are not reported.
bool PlugInErrorMessage(int16_t code, const uint8_t* errorString, char* text, int32_t size);
// Shows the message through the application's error notice.
void ReportPlugInError(int16_t code, const uint8_t* errorString);
