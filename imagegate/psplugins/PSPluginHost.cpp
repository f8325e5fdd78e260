/*
 * Runs filter, acquire and export plug-ins on the library's images and passes format plug-ins and
 * scans to their own code. A library operation builds an exchange record and its holder, has a
 * set-up install the procedures, and goes through begin, the run bracket, the selector calls and
 * finish. During a run the host loop and the plug-in both move pixels through an advance-state
 * procedure that takes no arguments, so the parameter records and the run state are file-level
 * objects. Only one run can therefore be active at a time. BeginPlugInRun and EndPlugInRun form a
 * pair around every run that starts, and result codes are translated at the borders between
 * plug-in, exchange and library.
 */
#include "imagegate/psplugins/PSPluginHost.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/Appl.h"
#include "imagegate/api/DragNDrop.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/psplugins/PSFormatPlugIns.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/psplugins/Twain.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/PopupMenus.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kPSHostHostModes = 15;
constexpr int32_t kPSNoChoice = 26;
constexpr int32_t kPSNotAFilter = 25;
// Same value as kPSNoChoice, so a caller that only sees the number can't tell a changed plug-in
// file from a failed choice; the user learns the difference from the notice in BeginPlugInRun.
constexpr int32_t kPSFileChanged = 26;
constexpr int32_t kPSAboutShown = 24;
constexpr int32_t kPSMaxSide = 32767; // the records' 16-bit sizes

// Tried in this order after the name kept in the record. The null entry makes BeginPlugInRun ask
// the provider with the number 1 instead of a name.
const char* const kPSEntryNames[] = {"ENTRYPOINT1", nullptr, "ENTRYPOINT_1", "_ENTRYPOINT1"};

// The parameter blocks the plug-ins see. Each run assigns a fresh record first, so nothing a
// previous plug-in left in the fields reaches the next one; the address stays the same for the
// advance-state procedures.
AcquireRecord gPSHostAcquire;
ExportRecord gPSHostExport;
FilterRecord gPSHostFilter;
PSPlatformData gPSHostPlatform;
uint8_t gPSHostErrorString[256];

// What the advance-state procedures of the current run work on.
struct SPSHostRun {
    // Null outside a run; the advance-state procedures then answer kPSBadParameters instead of
    // touching an exchange that is gone.
    sImageInfo* info = nullptr;
    CPlugInBufferSuite* buffers = nullptr;
    // A full copy, not a pointer: the next input request overwrites the transfer block in info,
    // while the write-back still needs the output rectangle, planes and layout. The holder and its
    // buffers are shared with info.
    sImageInfo pending;      // the exchange as it was when the output block was handed out
    bool outPending = false;
    bool wroteBack = false;  // an output block of this run went back into the image
};
SPSHostRun gPSHostRun;

// ---- Suites ----
GlobalHandle PSHostNewHandle(int32_t size)
{
    // Handles come from a table that lives as long as the program, unlike the buffers further
    // down, which belong to one run. A filter's parameter handle can therefore be kept by the
    // caller and passed to a later run.
    return PlugInHandleTable().New(size);
}
void PSHostDisposeHandle(GlobalHandle handle)
{
    PlugInHandleTable().Dispose(handle);
}
int32_t PSHostGetHandleSize(GlobalHandle handle)
{
    return PlugInHandleTable().GetSize(handle);
}
int16_t PSHostSetHandleSize(GlobalHandle handle, int32_t size)
{
    return PlugInHandleTable().SetSize(handle, size);
}
void* PSHostLockHandle(GlobalHandle handle, uint8_t)
{
    return PlugInHandleTable().Lock(handle);
}
// The table is not told of an unlock, so a plug-in's lock and unlock calls need not balance.
void PSHostUnlockHandle(GlobalHandle) {}

int16_t PSHostAllocateBuffer(int32_t size, GlobalHandle* out)
{
    // Without a live CPlugInRunSuites there is no buffer table, and the request fails with -1 and
    // leaves the output untouched.
    return gPSHostRun.buffers ? gPSHostRun.buffers->Allocate(size, out) : int16_t(-1);
}
void* PSHostLockBuffer(GlobalHandle buffer, uint8_t)
{
    return gPSHostRun.buffers ? gPSHostRun.buffers->Lock(buffer) : nullptr;
}
void PSHostUnlockBuffer(GlobalHandle) {}
void PSHostFreeBuffer(GlobalHandle buffer)
{
    if (gPSHostRun.buffers)
        gPSHostRun.buffers->Free(buffer);
}
int32_t PSHostBufferSpace()
{
    return CPlugInBufferSuite::Space();
}

} // namespace

// Fills both procedure tables and makes this object's buffer table the current one. Only one such
// object may live at a time: a second would take over the pointer, and its destructor would clear
// it while the first still needs it.
CPlugInRunSuites::CPlugInRunSuites()
{
    handles.newProc = PSHostNewHandle;
    handles.disposeProc = PSHostDisposeHandle;
    handles.getSizeProc = PSHostGetHandleSize;
    handles.setSizeProc = PSHostSetHandleSize;
    handles.lockProc = PSHostLockHandle;
    handles.unlockProc = PSHostUnlockHandle;
    buffers.allocateProc = PSHostAllocateBuffer;
    buffers.lockProc = PSHostLockBuffer;
    buffers.unlockProc = PSHostUnlockBuffer;
    buffers.freeProc = PSHostFreeBuffer;
    buffers.spaceProc = PSHostBufferSpace;
    gPSHostRun.buffers = &bufferTable;
}

CPlugInRunSuites::~CPlugInRunSuites()
{
    gPSHostRun.buffers = nullptr;
}

// Fills the part shared by the acquire, export and filter records. The record receives pointers
// into suites, so that object must outlive every call into the plug-in; the run functions keep it
// as a local for their whole length.
void FillCommonRecord(PSCommonRecord& r, sPSPluginRecord* record, CPlugInRunSuites& suites, int32_t serial)
{
    r.serialNumber = serial;
    r.abortProc = HostTestAbort;
    // The record gets HostProgress when it can take the progress display or already owns it,
    // otherwise HostNoProgress, so the plug-in has a procedure to call either way. EndPlugInRun
    // releases the display.
    r.progressProc = TakePlugInProgress(record) || PlugInProgressOwner() == record ? HostProgress : HostNoProgress;
    r.maxData = kHostMaxSpace;
    r.hostSig = HostSignature();
    r.hostProc = HostProc;
    r.displayPixels = reinterpret_cast<void*>(&HostDisplayPixels);
    gPSHostPlatform.hwnd = FindCanvasWindow();
    r.platformData = &gPSHostPlatform;
    r.bufferProcs = &suites.buffers;
    r.handleProcs = &suites.handles;
}

bool PSRectEmpty(const PSRect16& r)
{
    // Inverted rectangles count as empty too: top 10, bottom 10 is empty, and so is top 10, bottom
    // 4. Plug-ins use an empty rectangle to say that they ask for nothing, which is what ends the
    // filter and export loops.
    return r.bottom <= r.top || r.right <= r.left;
}

namespace {

// A plug-in's rectangle reaches no pixel outside the image.
bool PSRectInImage(const PSRect16& r, const PixelMapInfo& whole)
{
    return r.top >= 0 && r.left >= 0 && r.bottom <= whole.rows && r.right <= whole.columns;
}

// Shrinks the rows of a block read at factor times the asked rectangle, in place: row i
// becomes input row floor(i x factor) averaged over factor pixels at a time.
int32_t ShrinkInputBlock(const PixelMapInfo& block, int32_t rows, int32_t columns, int32_t factor)
{
    uint8_t* base = static_cast<uint8_t*>(block.data);
    const int32_t count = block.colBytes;
    for (int32_t i = 0; i < rows; ++i) {
        // With factor 2 and a block of 5 rows, output rows 0, 1, 2 come from rows 0, 2, 4. The
        // limit keeps the last row in the block when the block was cut at the image's edge. Since
        // the source row never lies above the output row, working downwards doesn't overwrite rows
        // still to be read.
        const int32_t from = std::min(i * factor, block.rows - 1);
        const uint8_t* source = base + int64_t(from) * block.rowBytes;
        // Shrunk rows keep the distance of the unshrunk block, which is why FilterAdvanceState can
        // hand out the transfer block's rowBytes unchanged after shrinking.
        uint8_t* destination = base + int64_t(i) * block.rowBytes;
        if (count == 4 || count == 3) {
            const int32_t err = count == 4 ? ShrinkRow32(block.columns, columns, source, destination, float(factor))
                                           : ShrinkRow24(block.columns, columns, source, destination, float(factor));
            if (err != 0)
                return err;
            continue;
        }
        // One or two planes: the same mean, byte by byte.
        for (int32_t x = 0; x < columns; ++x) {
            // The window slides back at the right edge so that it still covers factor pixels: with
            // 5 columns and factor 2, output pixel 2 averages pixels 3 and 4. If the block is
            // narrower than factor, the window starts at 0 and n shrinks to the block's width. The
            // mean is cut down to a whole number.
            const int32_t start = std::min(x * factor, std::max(block.columns - factor, 0));
            const int32_t n = std::min(factor, block.columns - start);
            for (int32_t c = 0; c < count; ++c) {
                int32_t sum = 0;
                for (int32_t k = 0; k < n; ++k)
                    sum += source[(start + k) * count + c];
                destination[x * count + c] = uint8_t(n > 0 ? sum / n : 0);
            }
        }
    }
    return 0;
}

// Plug-in code runs on the host's thread and can leave another rounding mode or unmasked
// exceptions behind; this returns to the default environment before the library calculates again.
void ResetFloatingPoint()
{
    std::fesetenv(FE_DFL_ENV);
}

// Builds a menu of the kind's plug-ins, a separator and the rescan item, and writes the chosen
// name into the caller's buffer. The choice only counts when it is of the requested kind and has a
// name; otherwise the result is kPSNotAFilter.
int32_t ChooseFromMenu(uint32_t kind, uint32_t subkind, bool flat, char* name, int32_t nameSize)
{
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    spec.entries[0].type = flat ? kPopupPlugInItems : kPopupCategorySubmenus;
    spec.entries[0].kind = kind;
    spec.entries[0].subkind = subkind;
    spec.entries[1].type = kPopupSeparatorIfNeeded;
    spec.entries[2].type = kPopupActionItem;
    spec.entries[2].text = LibraryStrings().registerPlugIns[0] ? LibraryStrings().registerPlugIns : "Rescan plug-ins";
    spec.entries[2].action = CImageGate_PSHostPopup::RescanAndChooseFolder;
    spec.entries[3].type = kPopupEnd;
    uint32_t chosenKind = 0, chosenSubkind = 0;
    const int32_t result = CImageGate_PSHostPopup::GetPSPluginChoice(&spec, name, nameSize, chosenKind, chosenSubkind);
    if (result == 0)
        return chosenKind == kind && name[0] ? 0 : kPSNotAFilter;
    // These three codes reach the caller as they are; every other failure of the menu is folded
    // into kPSNoChoice.
    if (result == kStatusCancelled || result == kPSNotAFilter || result == 28)
        return result;
    return kPSNoChoice;
}

} // namespace

// Turns a run's result into a library code: positive values become kPSNoChoice, the plug-ins'
// memory error becomes kErrOutOfMemory, and zero and other negative values pass through. A
// cancellation that has become kStatusCancelled must be picked out before this call, as
// EndPlugInRun does, or it would lose its meaning as a positive number.
int32_t ToLibraryResult(int32_t result)
{
    if (result > 0)
        return kPSNoChoice;
    if (result == kPSMemFull)
        return kErrOutOfMemory;
    return result;
}

// The reverse direction, for codes handed to a plug-in or kept in its 16-bit result. Only the
// memory error has a counterpart; other codes are narrowed to 16 bits.
int16_t ToPlugInError(int32_t code)
{
    return code == kErrOutOfMemory ? kPSMemFull : int16_t(code);
}

CPlugInHandles& PlugInHandleTable()
{
    // Made on first use and kept until the program ends, so handles stay valid between runs.
    static CPlugInHandles table;
    return table;
}

AcquireRecord& PlugInAcquireRecord()
{
    return gPSHostAcquire;
}
ExportRecord& PlugInExportRecord()
{
    return gPSHostExport;
}
FilterRecord& PlugInFilterRecord()
{
    return gPSHostFilter;
}

// ---- Run bracket ----------------------------------------------------------------------------------

int32_t BeginPlugInRun(sPSPluginRecord* record, uint32_t kind, uint32_t subkind)
{
    // Also catches the null that FindLibraryPlugIn returns for an unknown name. Nothing has been
    // loaded or counted yet, so these refusals need no EndPlugInRun.
    if (!record || record->kind != kind || (subkind == kPlugInReads && !record->canRead) ||
        (subkind == kPlugInSaves && !record->canWrite) || !record->enabled)
        return kErrGeneric;
    // Counted before the load, while runsSucceeded is counted in EndPlugInRun for result 0, so a
    // run that fails at any later point shows up as a difference between the two.
    ++record->runsStarted;
    record->inUse = 1;
    gPlugInUnsupportedRequest = false;

    uint32_t stamp = 0;
    // A missing file and a changed one are treated alike. The record was made from the file with
    // the old stamp, so it isn't used for this run; a rescan is requested and the run is given up
    // before anything is loaded.
    if (FileModDosDate(CFileSp(record->path), stamp) != kNoErr || stamp != record->fileStamp) {
        NotifyErrorText(185, 6, "A plug-in file has changed since the plug-in list was made; the list is made again.");
        LibraryPlugInRegistry().RequestRescan();
        return kPSFileChanged;
    }

    CPlugInModuleProvider* provider = LibraryPlugInRegistry().ModuleProvider();
    // The provider has the first try and the library loader the second. Without a provider no
    // entry is looked up, so the run fails below even if the loader brought in a module.
    record->module = provider ? provider->Load(record->path) : nullptr;
    if (!record->module) {
        const CFileSp spec(record->path);
        LoadPlugInLibrary(&spec, record->module);
    }
    record->entry = nullptr;
    if (record->module && provider) {
        // The name stored in the record wins; the general names are only tried while no entry has
        // been found.
        if (record->entryName[0])
            record->entry = provider->Entry(record->module, record->entryName, 0);
        for (const char* name : kPSEntryNames) {
            if (record->entry)
                break;
            record->entry = provider->Entry(record->module, name, name ? 0 : 1);
        }
    }
    if (!record->module || !record->entry) {
        // The bracket is closed here although the run never started, so that a module that loaded
        // but has no entry is unloaded. The record is then turned off, and later runs are refused
        // by the first test.
        EndPlugInRun(record, subkind, kErrGeneric);
        record->enabled = 0;
        return kErrGeneric;
    }

    record->cancelled = 0;
    // With Control held down the plug-in shows its about box instead of running. It gets a zeroed
    // 256-byte block with the platform data as its first field. This path closes the bracket
    // itself and returns a non-zero code, so callers neither run the plug-in nor call
    // EndPlugInRun.
    if (IsControlKeyDown()) {
        struct {
            PSPlatformData* platformData;
            uint8_t rest[256 - sizeof(void*)];
        } about{};
        gPSHostPlatform.hwnd = FindCanvasWindow();
        about.platformData = &gPSHostPlatform;
        intptr_t data = 0;
        int16_t result = 0;
        CallPlugInEntry(record, kPSSelectorAbout, &about, &data, &result);
        EndPlugInRun(record, subkind, 0);
        return kPSAboutShown;
    }
    // Success means that the module is loaded, the entry is found and the pointer is busy. The
    // caller now owes exactly one EndPlugInRun, which undoes all three.
    SetPointerBusy(true);
    return kNoErr;
}

// Closes the bracket for successful, failed and cancelled runs alike: unloads the module, gives
// back the progress display and the pointer, and translates the result. Module and entry are
// cleared so that nothing can call into the unloaded code through this record.
int32_t EndPlugInRun(sPSPluginRecord* record, uint32_t, int32_t result)
{
    if (!record)
        return ToLibraryResult(result);
    if (record->module)
        if (CPlugInModuleProvider* provider = LibraryPlugInRegistry().ModuleProvider())
            provider->Unload(record->module);
    record->module = nullptr;
    record->entry = nullptr;
    ReleasePlugInProgress(record);
    if (result == 0)
        ++record->runsSucceeded;
    // A plug-in that needed something the host lacks is turned off for later runs. Format plug-ins
    // are turned off without a notice.
    if (gPlugInUnsupportedRequest || result == kPSHostInsufficient) {
        record->enabled = 0;
        if (record->kind != kPlugInFormat)
            NotifyErrorText(185, 0, "The plug-in asked for something this program does not offer and was turned off.");
    }
    // A plug-in that wrote to its own file keeps the cache's stamp.
    uint32_t stamp = 0;
    // Only a later stamp is set back. Without this the equality test in BeginPlugInRun would see a
    // changed file at the next run and ask for a new list although nobody replaced the plug-in.
    if (record->path[0] && FileModDosDate(CFileSp(record->path), stamp) == kNoErr && stamp > record->fileStamp)
        (void)SetFileModDosDate(CFileSp(record->path), record->fileStamp);
    SetPointerBusy(false);
    ResetFloatingPoint();
    // A run the user cancelled (the plug-in's -128 arrives here as 24) stays cancelled.
    return record->cancelled || result == kStatusCancelled ? int32_t(kStatusCancelled) : ToLibraryResult(result);
}

// The one place where plug-in code is entered through a selector. The result is cleared first, so
// callers that hold an earlier error must pass another variable, as the finish calls do. A record
// that is turned off or has no entry gives 1 instead of a call, which stops the callers' loops.
void CallPlugInEntry(sPSPluginRecord* record, int16_t selector, void* parameters, intptr_t* data, int16_t* result)
{
    SetPointerBusy(true);
    *result = 0;
    if (!record || !record->enabled || !record->entry)
        *result = 1;
    else
        reinterpret_cast<PSPlugInEntry>(record->entry)(selector, parameters, data, result);
    SetPointerBusy(true);
}

// ---- Filters --------------------------------------------------------------------------------------

int16_t FilterAdvanceState()
{
    // Does one step for a filter: writes back the output block handed out last time, then reads
    // the input block, then reads and hands out the next output block. The write-back has to come
    // first because the following transfers use the same holder's buffers and would replace pixels
    // that are not yet in the image.
    FilterRecord& f = gPSHostFilter;
    sImageInfo* info = gPSHostRun.info;
    if (!info)
        return kPSBadParameters;
    int32_t err = 0;
    if (gPSHostRun.outPending) {
        sImageInfo back = gPSHostRun.pending;
        back.direction = 0;
        err = back.transferProc(&back);
        // Cleared before the error test, so a block that failed to write isn't written again by a
        // later call.
        gPSHostRun.outPending = false;
        gPSHostRun.wroteBack = true;
        if (err != 0)
            return ToPlugInError(err);
    }
    if (!PSRectEmpty(f.inRect)) {
        // inputRate is a 16.16 fixed-point number, rounded to a whole factor: 0x18000 (1.5) plus
        // 0x8000 gives 0x20000, so the factor is 2. A rate of 0 gives factor 1. The sum is made in
        // 64 bits so that large rates can't overflow.
        const int32_t factor = int32_t(std::clamp<int64_t>((int64_t(f.inputRate) + 0x8000) >> 16, 1, kPSMaxSide));
        const int32_t rows = f.inRect.bottom - f.inRect.top;
        const int32_t columns = f.inRect.right - f.inRect.left;
        if (!PSRectInImage(f.inRect, info->whole))
            return kPSBadParameters;
        info->direction = 1;
        // inRect is in reduced coordinates, so its corners are multiplied to reach the image's
        // pixels. At factor 2, columns 0 to 60 ask for 0 to 120, which an image 100 wide cuts to
        // 100 columns; that still passes the size test because at least 60 remain.
        err = DescribeInterleavedTransfer(info, 0, f.inRect.top * factor, f.inRect.left * factor,
                                          f.inRect.bottom * factor, f.inRect.right * factor, f.inLoPlane,
                                          f.inHiPlane);
        // The block read (cut to the image) must hold at least what the plug-in reads of it.
        if (err == 0 && (info->transfer.rows < rows || info->transfer.columns < columns))
            return kPSBadParameters;
        if (err == 0)
            err = info->transferProc(info);
        if (err == 0 && factor > 1)
            err = ShrinkInputBlock(info->transfer, std::min(rows, info->transfer.rows), columns, factor);
        if (err != 0)
            return ToPlugInError(err);
        f.inData = info->transfer.data;
        f.inRowBytes = info->transfer.rowBytes;
        f.inColumnBytes = info->transfer.colBytes;
        f.inPlaneBytes = info->transfer.planeBytes;
    }
    if (!PSRectEmpty(f.outRect)) {
        if (!PSRectInImage(f.outRect, info->whole))
            return kPSBadParameters;
        // The output block is filled from the destination before the plug-in sees it. Pixels
        // inside outRect that the plug-in leaves alone are therefore written back unchanged.
        info->direction = 1;
        err = DescribeInterleavedTransfer(info, 1, f.outRect.top, f.outRect.left, f.outRect.bottom, f.outRect.right,
                                  f.outLoPlane, f.outHiPlane);
        if (err == 0)
            err = info->transferProc(info);
        if (err != 0)
            return ToPlugInError(err);
        f.outData = info->transfer.data;
        f.outRowBytes = info->transfer.rowBytes;
        f.outColumnBytes = info->transfer.colBytes;
        f.outPlaneBytes = info->transfer.planeBytes;
        // Taken after the transfer, so the copy holds the finished block description. The
        // write-back happens at the next call, when the plug-in has filled the buffer.
        gPSHostRun.pending = *info;
        gPSHostRun.outPending = true;
    }
    return 0;
}

// Drives a filter through parameters, prepare, start, a loop of continue calls, and finish. If the
// parameters call fails, for instance because the user cancelled, the image is never opened and
// neither finish nor end is called. The return value is a plug-in code, except that a cancellation
// becomes kStatusCancelled.
int32_t RunFilterPlugIn(sPSPluginRecord* record, sImageInfo* info, uint8_t& usable, void** parameters)
{
    gPSHostRun.outPending = false;
    gPSHostRun.wroteBack = false;
    gPSHostRun.info = info;
    usable = 1;
    CPlugInRunSuites suites;
    FilterRecord& f = gPSHostFilter = FilterRecord();
    FillCommonRecord(f, record, suites, 0);
    // A handle from an earlier run lets the plug-in start from its former settings; null means
    // there are none.
    f.parameters = parameters ? static_cast<GlobalHandle>(*parameters) : nullptr;
    // The narrowing holds because RunNamedFilter refuses images with a side above kPSMaxSide.
    const int16_t height = int16_t(info->whole.rows), width = int16_t(info->whole.columns);
    f.imageSize = f.wholeSize = PSPoint16{height, width};
    f.planes = 3;
    f.filterRect = PSRect16{0, 0, height, width};
    f.background[0] = f.background[1] = f.background[2] = 0xFFFF;
    std::memset(f.backColor, 255, sizeof f.backColor);
    f.imageMode = int16_t(info->whole.mode);
    f.imageHRes = info->whole.horizontalRes;
    f.imageVRes = info->whole.verticalRes;
    f.monitor = PSMonitor{117964, 40960, 22281, 18350, 38993, 10158, 4587, 20493, 21561, 32768};
    f.dummyPlaneValue = -1;
    f.advanceState = FilterAdvanceState;
    f.supportsAbsolute = 1;
    f.getPropertyObsolete = reinterpret_cast<void*>(HostGetProperty);
    f.colorServices = HostColorServices;
    f.inTile = f.absTile = f.outTile = f.maskTile = PSTile{64, 64, 0, 0};
    std::memset(gPSHostErrorString, 0, sizeof gPSHostErrorString);
    f.errorString = gPSHostErrorString;
    f.depth = 8;
    record->progressAllowed = 0;

    intptr_t data = 0;
    int16_t result = 0;
    CallPlugInEntry(record, kPSFilterParameters, &f, &data, &result);
    if (result == 0) {
        record->parameters = f.parameters;
        CallPlugInEntry(record, kPSFilterPrepare, &f, &data, &result);
        CallAppCallback();
        record->progressAllowed = 1;
        if (result == 0) {
            // The exchange is opened only after the parameters and prepare calls have succeeded,
            // so cancelling in the plug-in's dialog costs no image work.
            result = ToPlugInError(info->open(info));
            if (result == 0)
                CallPlugInEntry(record, kPSFilterStart, &f, &data, &result);
            CallAppCallback();
        }
        if (result == 0) {
            if (record->progress)
                CloseProgress(record->progress);
            record->progress = nullptr;
            record->progressAllowed = 1;
            bool redrawn = false;
            for (;;) {
                // Three empty rectangles mean that the filter is done. The last output block is
                // still pending at this point, and this extra advance call is what writes it into
                // the image; leaving at once would lose the final piece.
                if (PSRectEmpty(f.inRect) && PSRectEmpty(f.outRect) && PSRectEmpty(f.maskRect)) {
                    result = FilterAdvanceState();
                    break;
                }
                result = FilterAdvanceState();
                if (result != 0)
                    break;
                CallPlugInEntry(record, kPSFilterContinue, &f, &data, &result);
                if (result != 0)
                    break;
                // The application is called back once, after the first block has reached the
                // image, and not for every piece.
                if (gPSHostRun.wroteBack && !redrawn) {
                    CallAppCallback();
                    redrawn = true;
                }
            }
        }
        // Finish is called even when prepare, start or the loop failed, so the plug-in can release
        // what it holds. Its own variable keeps the first error from being replaced.
        int16_t finish = 0;
        CallPlugInEntry(record, kPSFilterFinish, &f, &data, &finish);
        if (result == 0)
            result = finish;
        CallAppCallback();
        result = int16_t(info->end(info, result));
    }
    if (result < 0)
        ReportPlugInError(result, f.errorString);
    record->parameters = f.parameters;
    // A caller that passes parameters becomes the owner of the handle, on failure too, and gives
    // it back through FreeFilterParameters. Without a caller to take it, the handle is disposed of
    // here.
    if (parameters) {
        *parameters = record->parameters;
    } else {
        PlugInHandleTable().Dispose(static_cast<GlobalHandle>(record->parameters));
    }
    record->parameters = nullptr;
    // After an error a block may still be waiting; it is dropped and not written into the image.
    gPSHostRun.outPending = false;
    gPSHostRun.info = nullptr;
    return result == kPSUserCanceled ? int32_t(kStatusCancelled) : int32_t(result);
}

// ---- Acquire --------------------------------------------------------------------------------------

namespace {

// Tells whether the plug-in replaced the suggested file name. The record's name has its length in
// the first byte. Case is ignored, so "untitled" in place of "Untitled" counts as unchanged.
bool NamedByPlugIn(const AcquireRecord& a, const char* defaultName)
{
    const uint32_t length = a.filename[0];
    if (std::strlen(defaultName) != length)
        return true;
    for (uint32_t i = 0; i < length; ++i)
        if (std::tolower(uint8_t(a.filename[1 + i])) != std::tolower(uint8_t(defaultName[i])))
            return true;
    return false;
}

} // namespace

void DescribeDeliveredPixels(const PSDeliveredPixels& p, PixelMapInfo& block)
{
    block.horizontalRes = p.imageHRes;
    block.verticalRes = p.imageVRes;
    block.bitsPerChannel = p.depth;
    block.mode = p.imageMode;
    // Planes only count for RGB; all other modes are taken as one plane. RGB with depth 8 and 3
    // planes gives 24 bits a pixel, while another mode with depth 8 gives 8 whatever planes says.
    block.planes = p.imageMode == kPixelMapRGB ? p.planes : 1;
    block.bitsPerPixel = p.depth * block.planes;
    block.redLut = p.redLUT;
    block.greenLut = p.greenLUT;
    block.blueLut = p.blueLUT;
}

// Takes over the size and pixel format a plug-in states after its start call. Zero depth and
// planes are replaced in the plug-in's own record, so the later description of each delivered
// piece starts from the same values.
void TakeDeliveredImage(PSDeliveredPixels& p, sImageInfo* info)
{
    if (p.depth == 0)
        p.depth = 8;
    if (p.planes == 0)
        p.planes = 1;
    info->whole.columns = p.imageSize.h;
    info->whole.rows = p.imageSize.v;
    info->whole.horizontalRes = p.imageHRes;
    info->whole.verticalRes = p.imageVRes;
    DescribeDeliveredPixels(p, info->transfer);
}

int16_t TakePlugInTransferRect(const PSRect16& rect, int32_t loPlane, int32_t hiPlane, sImageInfo* info)
{
    // At most four planes pass, which keeps the plane count within the exchange's five-entry plane
    // list. Whether the rectangle is empty is not tested here; AcquireAdvanceState does that
    // before the call.
    if (loPlane < 0 || hiPlane > 3 || hiPlane < loPlane)
        return kPSBadParameters;
    PixelMapInfo& t = info->transfer;
    t.rect[0] = rect.top;
    t.rect[1] = rect.left;
    t.rect[2] = rect.bottom;
    t.rect[3] = rect.right;
    if (t.rect[0] < 0 || t.rect[1] < 0 || t.rect[2] > info->whole.rows || t.rect[3] > info->whole.columns)
        return kPSBadParameters;
    t.rows = t.rect[2] - t.rect[0];
    t.columns = t.rect[3] - t.rect[1];
    return 0;
}

// Writes the piece a plug-in has just delivered into the image. The transfer block points straight
// at the plug-in's data, with no host buffer between, so the data must stay valid until this
// returns.
int16_t AcquireAdvanceState()
{
    AcquireRecord& a = gPSHostAcquire;
    sImageInfo* info = gPSHostRun.info;
    if (!info)
        return kPSBadParameters;
    // No data is not an error: it returns 0, and the loop in RunAcquirePlugIn looks at a.data
    // itself to see that the image is complete.
    if (!a.data || PSRectEmpty(a.theRect))
        return 0;
    const int32_t lo = a.loPlane, hi = a.hiPlane;
    if (const int16_t err = TakePlugInTransferRect(a.theRect, lo, hi, info))
        return err;
    PixelMapInfo& t = info->transfer;
    t.colBytes = a.colBytes;
    t.rowBytes = a.rowBytes;
    t.planeBytes = a.planeBytes;
    DescribeDeliveredPixels(a, t);
    t.data = a.data;
    for (int i = 0; i < 4; ++i)
        t.channelMap[i] = a.planeMap[i];
    info->planeCount = int16_t(hi - lo + 1);
    // The list names the channels behind the transferred planes. With planes 1 to 2 and the
    // starting plane map, planeCount is 2 and the list begins 1, 2.
    for (int32_t i = 0; i < info->planeCount; ++i)
        info->planeList[i] = a.planeMap[lo + i];
    info->direction = 0;
    return ToPlugInError(info->transferProc(info));
}

// Runs an acquire plug-in: prepare once, then start, continue calls and finish for each image, and
// finalize once at the end. With readPixels 0 no pixels are moved and only the size and format are
// taken. Returns a plug-in code, with a cancellation as kStatusCancelled.
int32_t RunAcquirePlugIn(sPSPluginRecord* record, uint8_t readPixels, sImageInfo* info, uint8_t& usable)
{
    CPlugInRunSuites suites;
    gPSHostRun.info = info;
    AcquireRecord& a = gPSHostAcquire = AcquireRecord();
    FillCommonRecord(a, record, suites, kPSHostSerialNumber);
    const char* defaultName = LibraryStrings().acquiredName[0] ? LibraryStrings().acquiredName : "Untitled";
    // 72 pixels an inch as 16.16 fixed point (72 x 65536 = 0x480000); it stands unless the plug-in
    // sets its own resolution.
    a.imageHRes = a.imageVRes = 0x480000;
    a.filename[0] = uint8_t(std::min<size_t>(std::strlen(defaultName), 255));
    std::memcpy(a.filename + 1, defaultName, a.filename[0]);
    a.dirty = 1;
    a.hostModes = kPSHostHostModes;
    for (int16_t i = 0; i < 16; ++i)
        a.planeMap[i] = i;
    a.canTranspose = 1;
    a.diskSpace = kHostDiskSpace;
    a.spaceProc = HostSpace;
    a.canFinalize = 1;
    a.advanceState = AcquireAdvanceState;
    // Raised after each finished image, so the first one gets index 0.
    info->imageIndex = -1;
    usable = 1;

    intptr_t data = 0;
    int16_t result = 0;
    // Stopping after the first image is given up when acquired images must go to files, since then
    // every image has to pass through imageDone.
    const bool firstOnly = CImageGate_Options::Get_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest() &&
                           !CImageGate_Options::Get_Option_AlwaysSavePSImportedImagesToTempFile();
    CallPlugInEntry(record, kPSAcquirePrepare, &a, &data, &result);
    CallAppCallback();
    while (result == 0) {
        record->progressAllowed = 0;
        CallPlugInEntry(record, kPSAcquireStart, &a, &data, &result);
        if (record->progress)
            CloseProgress(record->progress);
        record->progress = nullptr;
        record->progressAllowed = 1;
        CallAppCallback();
        if (result != 0)
            break;
        const bool named = NamedByPlugIn(a, defaultName);
        TakeDeliveredImage(a, info);
        if (readPixels) {
            // An unsuitable layout is refused before the exchange is opened. The finish call and
            // end below still run, so the plug-in can clean up.
            if (const int32_t bad = CheckPixelMapLayout(info->transfer)) {
                usable = 0;
                result = int16_t(bad);
            } else {
                result = ToPlugInError(info->open(info));
                if (record->progress)
                    CloseProgress(record->progress);
                record->progress = nullptr;
                // The start call may already have delivered the first piece, so each turn stores a
                // piece before asking for the next. Null data after either step ends the image.
                while (result == 0) {
                    result = AcquireAdvanceState();
                    if (result != 0 || !a.data)
                        break;
                    CallPlugInEntry(record, kPSAcquireContinue, &a, &data, &result);
                    if (!a.data)
                        break;
                }
            }
        }
        int16_t finish = 0;
        CallPlugInEntry(record, kPSAcquireFinish, &a, &data, &finish);
        if (result == 0)
            result = finish;
        CallAppCallback();
        const int32_t r = info->end(info, result);
        result = int16_t(r);
        // A real error stops here. A cancelled image still goes through the bookkeeping below, and
        // the test of r further down then ends the loop.
        if (r < 0 && r != kPSUserCanceled)
            break;
        ++info->imageIndex;
        // Another image follows only if the plug-in ended with null data, asks for another acquire
        // and may be finalized; if one of these is missing, this was the last.
        info->lastImage = !(a.data == nullptr && a.acquireAgain && a.canFinalize);
        CopyText(PlugInDisplayName(*record), info->sourceName, sizeof info->sourceName);
        if (firstOnly)
            break;
        // A single image that the plug-in named stays in the exchange for the caller to take. An
        // unnamed one, one of a series, or any image when files are always wanted goes to
        // imageDone.
        const bool keep = info->lastImage && info->imageIndex == 0 && named &&
                          !CImageGate_Options::Get_Option_AlwaysSavePSImportedImagesToTempFile();
        if (!keep && info->imageDone) {
            result = ToPlugInError(info->imageDone(info));
            if (result != 0)
                break;
        }
        if (info->lastImage || r != 0)
            break;
        if (record->progress)
            CloseProgress(record->progress);
        record->progress = nullptr;
    }
    // Comes after the last image, and also after an error or a break in the loop. Its result only
    // counts if nothing failed before.
    if (a.canFinalize && (a.wantFinalize || a.acquireAgain)) {
        int16_t finalize = 0;
        CallPlugInEntry(record, kPSAcquireFinalize, &a, &data, &finalize);
        if (result == 0)
            result = finalize;
        CallAppCallback();
    }
    gPSHostRun.info = nullptr;
    return result == kPSUserCanceled ? int32_t(kStatusCancelled) : int32_t(result);
}

// ---- Export ---------------------------------------------------------------------------------------

int16_t ExportAdvanceState()
{
    // Reads the rectangle the export plug-in asks for into the host's buffer and gives it the
    // address and row length. An empty rectangle returns 0 and leaves the data fields alone;
    // RunExportPlugIn takes it as the end.
    ExportRecord& e = gPSHostExport;
    sImageInfo* info = gPSHostRun.info;
    if (!info)
        return kPSBadParameters;
    if (PSRectEmpty(e.theRect))
        return 0;
    if (!PSRectInImage(e.theRect, info->whole))
        return kPSBadParameters;
    info->direction = 1;
    int32_t err = DescribeInterleavedTransfer(info, 0, e.theRect.top, e.theRect.left, e.theRect.bottom, e.theRect.right,
                                      e.loPlane, e.hiPlane);
    if (err == 0)
        err = info->transferProc(info);
    if (err == 0) {
        e.data = info->transfer.data;
        e.rowBytes = info->transfer.rowBytes;
    }
    return ToPlugInError(err);
}

int32_t RunExportPlugIn(sPSPluginRecord* record, sImageInfo* info)
{
    CPlugInRunSuites suites;
    gPSHostRun.info = info;
    ExportRecord& e = gPSHostExport = ExportRecord();
    FillCommonRecord(e, record, suites, kPSHostSerialNumber);
    record->progressAllowed = 0;
    // Opened before the image fields are filled in, so the record describes info->whole as open
    // leaves it.
    int16_t result = ToPlugInError(info->open(info));
    if (result != 0) {
        gPSHostRun.info = nullptr;
        return result;
    }
    e.imageMode = int16_t(info->whole.mode);
    e.imageSize = PSPoint16{int16_t(info->whole.rows), int16_t(info->whole.columns)};
    e.depth = int16_t(info->whole.bitsPerChannel);
    // A record without a channel limit counts as 3. A library image of 32 bits a pixel has 4
    // planes, so such a plug-in is offered min(4, 3) = 3.
    const int32_t most = record->mostChannels > 0 ? record->mostChannels : 3;
    e.planes = int16_t(std::min(info->whole.bitsPerPixel / 8, most));
    e.imageHRes = info->whole.horizontalRes;
    e.imageVRes = info->whole.verticalRes;
    e.thePlane = -2;
    e.advanceState = ExportAdvanceState;

    intptr_t data = 0;
    CallPlugInEntry(record, kPSExportPrepare, &e, &data, &result);
    if (result == 0)
        CallPlugInEntry(record, kPSExportStart, &e, &data, &result);
    if (result == 0) {
        record->progressAllowed = 1;
        CallAppCallback();
        // Start sets the first rectangle. Each turn delivers its pixels, then continue lets the
        // plug-in use them and set the next one.
        while (result == 0) {
            result = ExportAdvanceState();
            if (result != 0 || PSRectEmpty(e.theRect))
                break;
            CallPlugInEntry(record, kPSExportContinue, &e, &data, &result);
        }
        int16_t finish = 0;
        CallPlugInEntry(record, kPSExportFinish, &e, &data, &finish);
        if (result == 0)
            result = finish;
    }
    // Reached with 0 only if prepare, start, the loop and finish all succeeded; a failed export
    // skips end.
    if (result == 0)
        result = int16_t(info->end(info, 0));
    gPSHostRun.info = nullptr;
    return result == kPSUserCanceled ? int32_t(kStatusCancelled) : int32_t(result);
}

// ---- The library's operations ---------------------------------------------------------------------

namespace {

// Finds the record of the name and kind in the library's registry: null when there is none.
sPSPluginRecord* FindLibraryPlugIn(const char* name, uint32_t kind, uint32_t subkind)
{
    CPlugInRegistry& registry = LibraryPlugInRegistry();
    const int32_t index = registry.FindPlugInByName(name, kind, subkind);
    // Points into the registry's own records, so it may only be used until the list is released;
    // RunLibraryPlugIn releases it after the run.
    return index >= 0 ? &registry.Table().Records()[size_t(index)] : nullptr;
}

// The name to run: a non-empty one as given, else the user's choice from the kind's menu.
int32_t ResolvePlugInName(char*& name, int32_t& nameSize, char (&own)[256], uint32_t kind, uint32_t subkind,
                          bool flat)
{
    // A caller without a buffer gets the one in RunLibraryPlugIn's frame. Name and size are passed
    // by reference, so the search by name then sees the choice. The callers must not use name
    // after RunLibraryPlugIn returns, because that buffer is gone by then.
    if (!name || nameSize <= 0) {
        own[0] = '\0';
        name = own;
        nameSize = sizeof own;
    }
    if (name[0])
        return 0;
    const int32_t result = ChooseFromMenu(kind, subkind, flat, name, nameSize);
    if (result == 0)
        return name[0] ? 0 : kPSNotAFilter;
    return result;
}

// The common frame of the library's operations: the list, the name (the kind's menu when it is
// empty), the exchange's begin, then one run of the plug-in found, the list released after.
template <class Run>
int32_t RunLibraryPlugIn(sImageInfo& info, char*& name, int32_t& nameSize, uint32_t kind, uint32_t subkind, Run run)
{
    const bool flatMenu = kind != kPlugInFilter;
    char own[256];
    CPlugInRegistry& registry = LibraryPlugInRegistry();
    if (registry.EnsurePlugInList() != 0 || !registry.IsReady())
        return kPSNoChoice;
    // The name is settled before begin, so cancelling the menu leaves the exchange untouched.
    int32_t err = ResolvePlugInName(name, nameSize, own, kind, subkind, flatMenu);
    if (err == kNoErr)
        err = info.begin(&info);
    if (err != kNoErr)
        return err;
    sPSPluginRecord* record = FindLibraryPlugIn(name, kind, subkind);
    err = BeginPlugInRun(record, kind, subkind);
    // EndPlugInRun follows only a successful BeginPlugInRun, which cleans up after itself when it
    // fails. The run's raw result passes through it and comes back as a library code.
    if (err == kNoErr)
        err = EndPlugInRun(record, subkind, run(record));
    registry.ReleasePlugInList();
    return err;
}

} // namespace

// Only settles the name, without running anything: a name already given is kept, an empty one is
// filled from the filter menu. The choice needs somewhere to go, so a buffer is required.
int32_t CImageGate_PSHost::GetPSHost_Filter_Name(char* name, int32_t nameSize)
{
    if (LibraryPlugInRegistry().EnsurePlugInList() != 0 || !LibraryPlugInRegistry().IsReady())
        return kPSNoChoice;
    if (!name || nameSize <= 0)
        return kPSNoChoice;
    if (name[0])
        return 0;
    return ChooseFromMenu(kPlugInFilter, kPlugInAnySubtype, false, name, nameSize);
}

namespace {

// The filter run behind PSHost_Filter_Name.
int32_t RunNamedFilter(char* name, int32_t nameSize, CImageQ* source, CImageQ* destination, float& hdpi, float& vdpi,
                       int32_t& bitsPerPixel, void** parameters)
{
    if (!source || !destination)
        return kErrGeneric;
    int32_t width = 0, height = 0;
    if (source->Main().GetSize(width, height) != kNoErr || width < 1 || height < 1)
        return kErrGeneric;
    // Plug-in records hold sizes and rectangles in 16 bits, so a larger image could not be
    // described to them.
    if (width > kPSMaxSide || height > kPSMaxSide)
        return kErrGeneric;
    BeginPlugInCall();
    sImageInfo info;
    SPlugInImageHolder holder;
    InitImageInfo(&info);
    DescribeLibraryImage(info.whole, width, height);
    holder.queue[0] = source;
    holder.queue[1] = destination;
    // The set-up frees both queues' work images, so the queues must be in the holder before it is
    // called.
    SetupFilterExchange(&info, &holder);

    int32_t err = RunLibraryPlugIn(info, name, nameSize, kPlugInFilter, kPlugInAnySubtype, [&](sPSPluginRecord* record) {
        // Resolutions pass to the plug-in as 16.16 fixed point: 72.0 becomes 4718592. After the
        // run they are read back from the exchange.
        info.whole.horizontalRes = int32_t(hdpi * 65536.0f);
        info.whole.verticalRes = int32_t(vdpi * 65536.0f);
        uint8_t usable = 0;
        return RunFilterPlugIn(record, &info, usable, parameters);
    });
    if (err == kNoErr) {
        CImageQ* result = nullptr;
        (void)info.takeResult(&info, result);
        int32_t w = 0, h = 0;
        // Success without a usable image is reported as cancelled, and the caller's resolution and
        // depth then stay as they were.
        if (!result || result->Main().GetSize(w, h) != kNoErr || w < 1 || h < 1) {
            err = kStatusCancelled;
        } else {
            bitsPerPixel = info.whole.bitsPerPixel;
            hdpi = float(HorizontalResolution(info.whole));
            vdpi = float(VerticalResolution(info.whole));
        }
    }
    // From the set-up on, success and failure both come through here, so finish and EndPlugInCall
    // are never skipped.
    info.finish(&info);
    source->Main().ResetActiveArea();
    if (err == kNoErr)
        destination->Main().ResetActiveArea();
    EndPlugInCall();
    return err == kPSUserCanceled ? kStatusCancelled : err;
}

} // namespace

int32_t CImageGate_PSHost::PSHost_Filter_Name(char* name, int32_t nameSize, CImageQ* source, CImageQ* destination,
                                              float& hdpi, float& vdpi, int32_t& bitsPerPixel, void** parameters)
{
    return RunNamedFilter(name, nameSize, source, destination, hdpi, vdpi, bitsPerPixel, parameters);
}

namespace {

// The load behind LoadPSPluginImageInto_AppImage.
int32_t LoadThroughPlugIn(char* name, int32_t nameSize, CImageQ* destination, int32_t& width, int32_t& height,
                          float& hdpi, float& vdpi, int32_t& bitsPerPixel, uint32_t& fileType, const CFileSp* file,
                          int32_t mode, uint8_t readPixels, ImageFileCallback imageFileCallback, void* callbackData)
{
    if (!destination || (mode == 1 && !file))
        return kErrGeneric;
    BeginPlugInCall();
    sImageInfo info;
    SPlugInImageHolder holder;
    InitImageInfo(&info);
    // The size is unknown until a plug-in or scanner states it, so the image starts as 0 by 0.
    DescribeLibraryImage(info.whole, 0, 0);
    holder.queue[1] = destination;
    holder.imageFileCallback = imageFileCallback;
    holder.callbackData = callbackData;
    SetupLoadExchange(&info, &holder);

    int32_t err = kNoErr;
    CPlugInRegistry& registry = LibraryPlugInRegistry();
    uint8_t usable = 0;
    // Mode 0 runs an acquire plug-in, mode 1 reads a file with a format plug-in, mode 2 takes a
    // scan. Only mode 0 uses the common frame; the other two call the exchange's begin themselves.
    switch (mode) {
    case 0:
        err = RunLibraryPlugIn(info, name, nameSize, kPlugInAcquire, kPlugInAnySubtype, [&](sPSPluginRecord* record) {
            return RunAcquirePlugIn(record, readPixels, &info, usable);
        });
        fileType = kPlugInAcquire;
        break;
    case 1:
        err = registry.EnsurePlugInList() != 0 || !registry.IsReady() ? kPSNoChoice : info.begin(&info);
        if (err == kNoErr)
            err = ReadFileWithFormatPlugIn(name, *file, &info, readPixels, usable, fileType);
        break;
    case 2:
        // One scan from the default source into the exchange.
        err = info.begin(&info);
        if (err == kNoErr)
            err = AcquireOneTwainImage(&info, nullptr);
        fileType = 0x5457414E; // 'TWAN'
        break;
    default:
        err = kErrGeneric;
        break;
    }
    // Without readPixels the size, depth and resolution are passed on even after an error; with it
    // they are only set on success.
    if (err == kNoErr || !readPixels) {
        CImageQ* result = nullptr;
        (void)info.takeResult(&info, result);
        width = info.whole.columns;
        height = info.whole.rows;
        bitsPerPixel = info.whole.bitsPerPixel;
        hdpi = float(HorizontalResolution(info.whole));
        vdpi = float(VerticalResolution(info.whole));
        // Images handed on as files leave none here: a load without pixels.
        const bool noPixels = readPixels && (!result || !result->Main().Image());
        // If imageDone handed all images on as files, the destination is empty and the load ends
        // as cancelled, so the caller doesn't treat it as a picture.
        if (err == kNoErr && (width < 1 || height < 1 || noPixels))
            err = kStatusCancelled;
    }
    info.finish(&info);
    destination->Main().ResetActiveArea();
    EndPlugInCall();
    return err == kPSUserCanceled ? kStatusCancelled : err;
}

} // namespace

int32_t CImageGate_PSHost::LoadPSPluginImageInto_AppImage(char* name, int32_t nameSize, CImageQ* destination,
                                                         int32_t& width, int32_t& height, float& hdpi, float& vdpi,
                                                         int32_t& bitsPerPixel, uint32_t& fileType, const CFileSp* file,
                                                         int32_t mode, uint8_t readPixels,
                                                         ImageFileCallback imageFileCallback, void* callbackData)
{
    return LoadThroughPlugIn(name, nameSize, destination, width, height, hdpi, vdpi, bitsPerPixel, fileType, file, mode,
                             readPixels, imageFileCallback, callbackData);
}

namespace {

// The save behind Save_AppImage_via_PSExportOrFormatSavePlugIn.
int32_t SaveThroughPlugIn(char* name, int32_t nameSize, int32_t method, sSaveImageParams* params)
{
    if (!params || !params->target)
        return kErrGeneric;
    CImageQ* queue = params->target;
    // Brings the queue's image in before the save. From here on RestoreFileSpec must run at the
    // end, which is why later failures are carried in err and don't return early.
    if (const int32_t err = queue->LoadFromFileSpec(0))
        return err;
    BeginPlugInCall();
    sImageInfo info;
    SPlugInImageHolder holder;
    InitImageInfo(&info);
    int32_t width = 0, height = 0;
    queue->Main().GetSize(width, height);
    DescribeLibraryImage(info.whole, width, height);
    // A missing or negative resolution becomes 72, stored as 16.16 fixed point.
    info.whole.horizontalRes = int32_t((params->horizontalRes > 0 ? params->horizontalRes : 72.0f) * 65536.0f);
    info.whole.verticalRes = int32_t((params->verticalRes > 0 ? params->verticalRes : 72.0f) * 65536.0f);
    holder.queue[0] = queue;
    // An export plug-in reads into the host's buffers, a format plug-in into its own.
    SetupSaveExchange(&info, &holder, method == 0 ? 1 : 0);

    // Tested after the set-up and kept in err, so an unsuitable size still goes through finish,
    // EndPlugInCall and RestoreFileSpec.
    int32_t err = width < 1 || height < 1 || width > kPSMaxSide || height > kPSMaxSide ? kErrGeneric : kNoErr;
    if (err == kNoErr)
        err = RunLibraryPlugIn(info, name, nameSize, method == 0 ? kPlugInExport : kPlugInFormat,
                               method == 0 ? kPlugInAnySubtype : kPlugInSaves, [&](sPSPluginRecord* record) {
                                   // A plug-in that can't take RGB is not started. The 2 is
                                   // positive, so EndPlugInRun turns it into kPSNoChoice.
                                   if (!(record->modes & kPlugInModeRGB))
                                       return 2;
                                   if (method == 0)
                                       return RunExportPlugIn(record, &info);
                                   CFileSp target = params->destination ? *params->destination : CFileSp();
                                   return RunFormatWritePlugIn(record, &info, target, 1, 1, 1, 1, 1, 1, nullptr);
                               });
    info.finish(&info);
    EndPlugInCall();
    // The caller learns the path that was really written, but only after a successful save that
    // named one.
    if (err == kNoErr && info.writtenFile.Path()[0] && params->destination)
        *params->destination = info.writtenFile;
    // Runs whether or not the save worked. Its own error is returned only if the save succeeded,
    // so the first failure is kept.
    const int32_t restored = queue->RestoreFileSpec();
    if (err == kNoErr)
        err = restored;
    return err == kPSUserCanceled ? kStatusCancelled : err;
}

} // namespace

int32_t CImageGate_PSHost::Save_AppImage_via_PSExportOrFormatSavePlugIn(char* name, int32_t nameSize, int32_t method,
                                                                       sSaveImageParams* params)
{
    return SaveThroughPlugIn(name, nameSize, method, params);
}

void CImageGate_PSHost::FreeFilterParameters(void* parameters)
{
    // The counterpart to PSHost_Filter_Name's parameters argument: the handle must come from that
    // call, since it belongs to the host's handle table.
    PlugInHandleTable().Dispose(static_cast<GlobalHandle>(parameters));
}

int32_t CImageGate_PSHost::RegisterPluginsInFolder(uint8_t askForExtraFolder)
{
    CPlugInRegistry& registry = LibraryPlugInRegistry();
    // The Option key brings up the folder dialog even when the caller didn't ask for it. Without
    // either, the folders stay and only the rescan is done.
    if (askForExtraFolder || IsOptionKeyDown()) {
        PathEntry& remembered = PathPreferences().entries[0];
        CFileSp extra(registry.ExtraFolder().c_str());
        int32_t err = kNoErr;
        {
            // The braces end the modal object's life as soon as the dialog returns, before the
            // folders change and the application is called back.
            COsModality modal;
            err = BrowseForFolderSpec(extra, extra.Path()[0] ? 1 : 0);
        }
        // Leaves before anything is changed: the folders, the remembered path and the current list
        // all stay.
        if (err != kNoErr)
            return err;
        // Only the extra folder is replaced; the main one is passed back as it is. The choice also
        // goes into the path preferences.
        registry.SetFolders(registry.Folder().c_str(), extra.Path());
        remembered.spec = extra;
        remembered.valid = 1;
        CallAppCallback();
    }
    return registry.Rescan();
}
