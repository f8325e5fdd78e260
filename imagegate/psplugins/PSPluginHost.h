#pragma once
// Running one compatible image plug-in from start to end: its module is loaded through the
// registry's module provider, its entry point found, the parameter record of its kind filled,
// the entry called with the published selectors, and pixels moved through the image exchange
// whenever the plug-in asks for its next piece. On top of that the library's operations: run a
// filter on a copy of an image, load an image through an acquire plug-in, save one through an
// export plug-in.
//
// Everything runs on the user-interface thread and a run is not re-entrant: each kind has one
// parameter record.

#include <cstdint>

#include "imagegate/psplugins/PSHostCallbacks.h"
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/psplugins/PSPluginRecords.h"

class CImageQ;
struct sSaveImageParams;

// ---- The plug-in interface's records ------------------------------------------------------------

struct PSRect16 {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};
struct PSPoint16 {
    int16_t v = 0, h = 0;
};
struct PSPlatformData {
    intptr_t hwnd = 0; // the application window
};
struct PSMonitor {
    int32_t gamma = 0, redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0, whiteX = 0, whiteY = 0,
            ambient = 0;
};
struct PSTile {
    int32_t height = 0, width = 0, originV = 0, originH = 0;
};

using PSAbortProc = uint8_t (*)();
using PSProgressProc = void (*)(int32_t done, int32_t total);
using PSHostProcPtr = void (*)(int16_t selector, int32_t* data);
using PSAdvanceStateProc = int16_t (*)();
using PSSpaceProc = int32_t (*)(int32_t rows, int32_t columns, int32_t planes);
using PSColorServicesProc = int16_t (*)(SPlugInColorServices* record);

// The handle suite: blocks from the host's own table, which refuses handles it did not make.
struct PSHandleProcs {
    int16_t version = 1;
    int16_t count = 6;
    GlobalHandle (*newProc)(int32_t size) = nullptr;
    void (*disposeProc)(GlobalHandle handle) = nullptr;
    int32_t (*getSizeProc)(GlobalHandle handle) = nullptr;
    int16_t (*setSizeProc)(GlobalHandle handle, int32_t size) = nullptr;
    void* (*lockProc)(GlobalHandle handle, uint8_t moveHigh) = nullptr;
    void (*unlockProc)(GlobalHandle handle) = nullptr;
};
struct PSBufferProcs {
    int16_t version = 2;
    int16_t count = 5;
    int16_t (*allocateProc)(int32_t size, GlobalHandle* out) = nullptr;
    void* (*lockProc)(GlobalHandle buffer, uint8_t moveHigh) = nullptr;
    void (*unlockProc)(GlobalHandle buffer) = nullptr;
    void (*freeProc)(GlobalHandle buffer) = nullptr;
    int32_t (*spaceProc)() = nullptr;
};

// The fields every kind shares.
struct PSCommonRecord {
    int32_t serialNumber = 0;
    PSAbortProc abortProc = nullptr;
    PSProgressProc progressProc = nullptr;
    int32_t maxData = 0;
    uint32_t hostSig = 0;
    PSHostProcPtr hostProc = nullptr;
    PSPlatformData* platformData = nullptr;
    PSBufferProcs* bufferProcs = nullptr;
    PSHandleProcs* handleProcs = nullptr;
    void* resourceProcs = nullptr;
    void* processEvent = nullptr;
    void* displayPixels = nullptr;
    PSAdvanceStateProc advanceState = nullptr;
};

// The image a plug-in delivers and the piece it hands over (acquire and format reading).
struct PSDeliveredPixels {
    int16_t imageMode = 0;
    PSPoint16 imageSize;
    int16_t depth = 0;
    int16_t planes = 0;
    int32_t imageHRes = 0, imageVRes = 0;
    uint8_t redLUT[256] = {}, greenLUT[256] = {}, blueLUT[256] = {};
    void* data = nullptr;
    PSRect16 theRect;
    int16_t loPlane = 0, hiPlane = 0;
    int16_t colBytes = 0;
    int32_t rowBytes = 0;
    int32_t planeBytes = 0;
};

// The pixel description of what the plug-in delivers: depth and mode as its image's.
void DescribeDeliveredPixels(const PSDeliveredPixels& p, PixelMapInfo& block);
// After the plug-in's start: depth 0 read as 8, planes 0 as 1, the whole image's size and
// resolution and the transfer's pixel description taken into the exchange.
void TakeDeliveredImage(PSDeliveredPixels& p, sImageInfo* info);

struct AcquireRecord : PSCommonRecord, PSDeliveredPixels {
    uint8_t filename[256] = {}; // a length byte, then the name
    int16_t vRefNum = 0;
    uint8_t dirty = 0;
    int16_t hostModes = 0;
    int16_t planeMap[16] = {};
    uint8_t canTranspose = 0, needTranspose = 0;
    int32_t diskSpace = 0;
    PSSpaceProc spaceProc = nullptr;
    uint8_t canReadBack = 0, wantReadBack = 0, acquireAgain = 0, canFinalize = 0;
    uint8_t wantFinalize = 0;
};

struct ExportRecord : PSCommonRecord {
    int16_t imageMode = 0;
    PSPoint16 imageSize;
    int16_t depth = 0;
    int16_t planes = 0;
    int32_t imageHRes = 0, imageVRes = 0;
    PSRect16 theRect;
    int16_t loPlane = 0, hiPlane = 0;
    void* data = nullptr;
    int32_t rowBytes = 0;
    int16_t vRefNum = 0;
    uint8_t dirty = 0;
    PSRect16 selectBBox;
    int16_t thePlane = 0;
};

struct FilterRecord : PSCommonRecord {
    GlobalHandle parameters = nullptr;
    PSPoint16 imageSize;
    int16_t planes = 0;
    PSRect16 filterRect;
    uint16_t background[3] = {};
    uint16_t foreground[3] = {};
    int32_t bufferSpace = 0;
    PSRect16 inRect;
    int16_t inLoPlane = 0, inHiPlane = 0;
    PSRect16 outRect;
    int16_t outLoPlane = 0, outHiPlane = 0;
    void* inData = nullptr;
    int32_t inRowBytes = 0;
    void* outData = nullptr;
    int32_t outRowBytes = 0;
    uint8_t isFloating = 0, haveMask = 0, autoMask = 0;
    PSRect16 maskRect;
    uint8_t backColor[4] = {};
    uint8_t foreColor[4] = {};
    int16_t imageMode = 0;
    int32_t imageHRes = 0, imageVRes = 0;
    PSPoint16 floatCoord;
    PSPoint16 wholeSize;
    PSMonitor monitor;
    uint8_t supportsDummyChannels = 0, supportsAlternateLayouts = 0;
    int16_t wantLayout = 0, filterCase = 0, dummyPlaneValue = 0;
    uint8_t supportsAbsolute = 0, wantsAbsolute = 0;
    void* getPropertyObsolete = nullptr;
    uint8_t cannotUndo = 0, supportsPadding = 0, samplingSupport = 0;
    int32_t inputRate = 0; // 16.16 fixed
    PSColorServicesProc colorServices = nullptr;
    int32_t inColumnBytes = 0, inPlaneBytes = 0, outColumnBytes = 0, outPlaneBytes = 0;
    void* imageServicesProcs = nullptr;
    void* propertyProcs = nullptr;
    PSTile inTile, absTile, outTile, maskTile;
    void* channelPortProcs = nullptr;
    void* sSPBasic = nullptr;
    void* plugInRef = nullptr;
    int32_t depth = 0;
    void* iCCprofileData = nullptr;
    int32_t iCCprofileSize = 0;
    int32_t canUseICCProfiles = 0;
    uint8_t* errorString = nullptr; // a Pascal string the plug-in may fill
};

// The published entry point: selector, parameter record, the run's data cell, result.
using PSPlugInEntry = void (*)(int16_t selector, void* record, intptr_t* data, int16_t* result);

// Published selectors.
enum : int16_t {
    kPSSelectorAbout = 0,
    kPSAcquireStart = 1, kPSAcquireContinue = 2, kPSAcquireFinish = 3, kPSAcquirePrepare = 4, kPSAcquireFinalize = 5,
    kPSExportStart = 1, kPSExportContinue = 2, kPSExportFinish = 3, kPSExportPrepare = 4,
    kPSFilterParameters = 1, kPSFilterPrepare = 2, kPSFilterStart = 3, kPSFilterContinue = 4, kPSFilterFinish = 5,
};

// The suite tables of one run and the buffers the plug-in allocated through them (freed when
// the run's suites go).
class CPlugInRunSuites {
public:
    CPlugInRunSuites();
    ~CPlugInRunSuites();
    CPlugInRunSuites(const CPlugInRunSuites&) = delete;
    CPlugInRunSuites& operator=(const CPlugInRunSuites&) = delete;

    PSHandleProcs handles;
    PSBufferProcs buffers;
    CPlugInBufferSuite bufferTable;
};

// The fields every kind's record shares: serial number, abort test, progress (the no-op one for a
// run nested in another's), space, signature, host procedure, window and suites.
void FillCommonRecord(PSCommonRecord& r, sPSPluginRecord* record, CPlugInRunSuites& suites, int32_t serial);
bool PSRectEmpty(const PSRect16& r);
// The placeholder serial number of acquire, export and format plug-ins.
constexpr int32_t kPSHostSerialNumber = 71074;

// A run's final plug-in result for the library: 0; positive 26; -108 is 9; other negatives stay.
int32_t ToLibraryResult(int32_t result);
// A library code for the plug-in: 9 is -108, others unchanged.
int16_t ToPlugInError(int32_t code);

// The host's handle table, shared by every run: a filter's parameters outlive its run.
CPlugInHandles& PlugInHandleTable();

// ---- Runs ---------------------------------------------------------------------------------------

// 0 loaded with its entry and the pointer busy; 24 when the About box was shown instead (Control
// held); 26 when the plug-in file changed since the list was made; 1 when it cannot be used.
int32_t BeginPlugInRun(sPSPluginRecord* record, uint32_t kind, uint32_t subkind);
int32_t EndPlugInRun(sPSPluginRecord* record, uint32_t subkind, int32_t result);
void CallPlugInEntry(sPSPluginRecord* record, int16_t selector, void* parameters, intptr_t* data, int16_t* result);

int32_t RunAcquirePlugIn(sPSPluginRecord* record, uint8_t readPixels, sImageInfo* info, uint8_t& usable);
int32_t RunExportPlugIn(sPSPluginRecord* record, sImageInfo* info);
int32_t RunFilterPlugIn(sPSPluginRecord* record, sImageInfo* info, uint8_t& usable, void** parameters);

int16_t AcquireAdvanceState();
int16_t ExportAdvanceState();
int16_t FilterAdvanceState();

// The running kinds' parameter records (for the drivers and tests).
AcquireRecord& PlugInAcquireRecord();
ExportRecord& PlugInExportRecord();
FilterRecord& PlugInFilterRecord();

// The exchange's transfer block takes a plug-in's rectangle (and its rows and columns): 0, or
// -30100 for planes outside 0..3 (or lo above hi) or a rectangle reaching outside the image.
int16_t TakePlugInTransferRect(const PSRect16& rect, int32_t loPlane, int32_t hiPlane, sImageInfo* info);

class CImageGate_PSHost {
public:
    // Runs the named filter on the source into the destination (whose image is made when
    // missing); an empty name shows the filter menu first. parameters, when not null, passes in
    // a parameters handle and receives the one the filter left (the caller's, to be freed with
    // FreeFilterParameters); with null that handle is freed.
    static int32_t PSHost_Filter_Name(char* name, int32_t nameSize, CImageQ* source, CImageQ* destination,
                                      float& hdpi, float& vdpi, int32_t& bitsPerPixel, void** parameters);
    // A non-empty name is kept (0); an empty one lets the user choose in the filter menu: 0 with
    // a filter's display name, 25 for a choice that is no filter, 24, 25 or 28 from the menu,
    // else 26.
    static int32_t GetPSHost_Filter_Name(char* name, int32_t nameSize);
    // Loads into the destination through the named acquire plug-in (mode 0; an empty name shows
    // the acquire menu, and fileType becomes '8BAM') or through a format plug-in reading the file
    // (mode 1: the name, else the file's extension chooses it; fileType the type it read). With
    // readPixels 0 only the size, depth and resolution are asked for. 0, or an error; 24 also
    // for an image without pixels. Scanners (mode 2) cannot be reached here: 1.
    static int32_t LoadPSPluginImageInto_AppImage(char* name, int32_t nameSize, CImageQ* destination, int32_t& width,
                                                  int32_t& height, float& hdpi, float& vdpi, int32_t& bitsPerPixel,
                                                  uint32_t& fileType, const CFileSp* file, int32_t mode,
                                                  uint8_t readPixels, ImageFileCallback imageFileCallback,
                                                  void* callbackData);
    // Saves the request's image through the named export plug-in (method 0) or a writing format
    // plug-in (method 1); an empty name shows the menu of such plug-ins. A file the plug-in wrote
    // becomes the request's destination.
    static int32_t Save_AppImage_via_PSExportOrFormatSavePlugIn(char* name, int32_t nameSize, int32_t method,
                                                                 sSaveImageParams* params);
    // The queue saved through the named plug-in (method as above) to the destination: a request
    // of its own, 32-bit when 32 is asked else 24, each resolution 72 when 0, no dialog.
    static int32_t SaveImage_via_PSPlugin_NoDialog(CImageQ* queue, uint32_t bitDepth, float hdpi, float vdpi,
                                                   char* plugInName, int32_t nameSize, int32_t method,
                                                   CFileSp* destination);
    static void FreeFilterParameters(void* parameters);
    // Scans the plug-in folders again; with askForExtraFolder, or the Option key down, the user
    // first chooses the additional folder. 0, 24 when the scan or the choice was cancelled.
    static int32_t RegisterPluginsInFolder(uint8_t askForExtraFolder);
};
