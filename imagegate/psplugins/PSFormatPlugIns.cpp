#include "imagegate/psplugins/PSFormatPlugIns.h"

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kPSFormatNoReader = 2;
constexpr int32_t kPSFormatFileError = -36;
constexpr int16_t kPSFormatHostModes = 15;

FormatRecord gPSFormatRead;
FormatRecord gPSFormatWrite;
sImageInfo* gPSFormatInfo = nullptr;

// The output file a writing run opened, kept from one call to the next until it is closed.
struct SPSFormatOutput {
    FileHandleCell handle = kNoFileHandle;
    CFileSp spec;
    intptr_t data = 0;
};
SPSFormatOutput gPSFormatOutput;

void FillFormatCommon(FormatRecord& f, sPSPluginRecord* record, CPlugInRunSuites& suites)
{
    FillCommonRecord(f, record, suites, kPSHostSerialNumber);
    for (int16_t i = 0; i < 16; ++i)
        f.planeMap[i] = i;
    f.hostModes = kPSFormatHostModes;
    f.hostNewHdl = suites.handles.newProc;
    f.hostDisposeHdl = suites.handles.disposeProc;
}

// The transfer block of the plug-in's rectangle and planes: 0, or -30100 for planes or a
// rectangle outside the image.
int16_t DescribeFormatBlock(const FormatRecord& f, sImageInfo* info, bool writing)
{
    const int32_t lo = f.loPlane, hi = f.hiPlane;
    if (const int16_t err = TakePlugInTransferRect(f.theRect, lo, hi, info))
        return err;
    PixelMapInfo& t = info->transfer;
    t.colBytes = f.colBytes;
    t.rowBytes = f.rowBytes;
    t.planeBytes = f.planeBytes ? f.planeBytes : 1;
    if (writing) {
        t.bitsPerChannel = 8;
        t.mode = kPixelMapRGB;
        t.planes = f.planes;
        t.bitsPerPixel = f.planes * 8;
    } else {
        DescribeDeliveredPixels(f, t);
    }
    t.data = f.data;
    const int32_t count = hi - lo + 1;
    info->planeCount = int16_t(count);
    for (int32_t i = 0; i < 4; ++i) {
        // Planar data names its planes in the map; interleaved data keeps the plug-in's order.
        t.channelMap[i] = f.colBytes == 1 ? (i < count ? f.planeMap[lo + i] : int16_t(0)) : f.planeMap[i];
        info->planeList[i] = i < count ? f.planeMap[lo + i] : int16_t(0);
    }
    return 0;
}

void CallFormat(sPSPluginRecord* record, int16_t selector, FormatRecord& f, int16_t& result)
{
    intptr_t& data = gPSFormatOutput.data;
    CallPlugInEntry(record, selector, &f, &data, &result);
}

} // namespace

FormatRecord& PlugInFormatReadRecord()
{
    return gPSFormatRead;
}
FormatRecord& PlugInFormatWriteRecord()
{
    return gPSFormatWrite;
}

int16_t FormatReadAdvanceState()
{
    FormatRecord& f = gPSFormatRead;
    sImageInfo* info = gPSFormatInfo;
    if (!info)
        return kPSBadParameters;
    if (PSRectEmpty(f.theRect))
        return 0;
    if (const int16_t bad = DescribeFormatBlock(f, info, false))
        return bad;
    info->direction = 0;
    return ToPlugInError(info->transferProc(info));
}

int16_t FormatWriteAdvanceState()
{
    FormatRecord& f = gPSFormatWrite;
    sImageInfo* info = gPSFormatInfo;
    if (!info)
        return kPSBadParameters;
    if (!f.data || PSRectEmpty(f.theRect))
        return 0;
    if (const int16_t bad = DescribeFormatBlock(f, info, true))
        return bad;
    info->direction = 1;
    return ToPlugInError(info->transferProc(info));
}

int32_t RunFormatReadPlugIn(sPSPluginRecord* record, sImageInfo* info, const CFileSp& file, uint8_t readPixels,
                            uint8_t& usable)
{
    if (const int32_t refused = BeginPlugInRun(record, kPlugInFormat, kPlugInReads))
        return refused;
    CPlugInRunSuites suites;
    FormatRecord& f = gPSFormatRead = FormatRecord();
    FillFormatCommon(f, record, suites);
    f.imageHRes = f.imageVRes = 0x480000;
    f.canTranspose = 1;
    f.advanceState = FormatReadAdvanceState;
    record->progressAllowed = 0;
    usable = 1;
    gPSFormatInfo = info;
    gPSFormatOutput.data = 0;

    int16_t result = 0;
    FileHandleCell handle = kNoFileHandle;
    if (FileOpenExisting(file, handle, false) != kNoErr) {
        result = kPSFormatFileError;
    } else {
        f.dataFork = handle;
        f.fileSpec = &file;
        CallFormat(record, kPSFormatReadPrepare, f, result);
        if (result == 0)
            CallFormat(record, kPSFormatReadStart, f, result);
        if (result == 0) {
            TakeDeliveredImage(f, info);
            if (readPixels) {
                if (const int32_t bad = CheckPixelMapLayout(info->transfer)) {
                    usable = 0;
                    result = int16_t(bad);
                } else {
                    result = ToPlugInError(info->open(info));
                    record->progressAllowed = 1;
                    while (result == 0) {
                        CallFormat(record, kPSFormatReadContinue, f, result);
                        if (!f.data || result != 0)
                            break;
                        if (PSRectEmpty(f.theRect))
                            continue;
                        result = FormatReadAdvanceState();
                    }
                }
            }
            int16_t finish = 0;
            CallFormat(record, kPSFormatReadFinish, f, finish);
            if (result == 0)
                result = finish;
            if (result == 0 && record->cancelled)
                result = kStatusCancelled;
            CallAppCallback();
            result = int16_t(info->end(info, result));
        }
        FileClose(file, handle);
    }
    PlugInHandleTable().Dispose(f.revertInfo);
    f.revertInfo = nullptr;
    gPSFormatInfo = nullptr;
    return EndPlugInRun(record, kPlugInReads, result == kPSUserCanceled ? int32_t(kStatusCancelled) : int32_t(result));
}

int32_t ReadFileWithFormatPlugIn(const char* name, const CFileSp& file, sImageInfo* info, uint8_t readPixels,
                                 uint8_t& usable, uint32_t& fileType)
{
    fileType = kPlugInFormat;
    CPlugInRegistry& registry = LibraryPlugInRegistry();
    if (name && name[0]) {
        const int32_t index = registry.FindPlugInByName(name, kPlugInFormat, kPlugInReads);
        if (index < 0)
            return kErrGeneric;
        sPSPluginRecord& record = registry.Table().Records()[size_t(index)];
        const int32_t result = RunFormatReadPlugIn(&record, info, file, readPixels, usable);
        if (result == kNoErr)
            fileType = record.readTypeCount > 0       ? record.readTypes[0]
                       : record.readExtensionCount == 0 ? uint32_t(kPlugInFormat)
                                                        : record.readExtensions[0];
        registry.ReleasePlugInList();
        return result;
    }

    for (sPSPluginRecord& record : registry.Table().Records())
        record.inUse = 0;
    char text[8] = {};
    uint32_t code = 0;
    int32_t result = kPSFormatNoReader;
    if (FileExtensionOf(file, text) && (ExtensionToCode(text, code), code != 0) && code != 0x20202020u) {
        const uint32_t wanted = NormalizeExtensionCode(code);
        std::vector<sPSPluginRecord>& records = registry.Table().Records();
        for (size_t i = 0; i < records.size() && result != kNoErr && result != kStatusCancelled; ++i) {
            sPSPluginRecord& record = records[i];
            if (record.kind != kPlugInFormat || !record.enabled || !record.canRead || record.inUse)
                continue;
            const int32_t count = std::clamp(record.readExtensionCount, 0, sPSPluginRecord::kMaxTypes);
            for (int32_t e = 0; e < count; ++e) {
                if (NormalizeExtensionCode(record.readExtensions[e]) != wanted)
                    continue;
                const int32_t r = RunFormatReadPlugIn(&record, info, file, readPixels, usable);
                record.inUse = 1;
                if (r == kNoErr) {
                    result = kNoErr;
                    fileType = record.readTypeCount > 0 ? record.readTypes[0] : code;
                } else if (r == kStatusCancelled) {
                    result = kStatusCancelled;
                }
                break;
            }
        }
    }
    registry.ReleasePlugInList();
    return result;
}

int32_t RunFormatWritePlugIn(sPSPluginRecord* record, sImageInfo* info, CFileSp& file, uint8_t clear, uint8_t options,
                             uint8_t estimate, uint8_t write, uint8_t close, uint8_t redraw, void** revertInfo)
{
    FormatRecord& f = gPSFormatWrite;
    if (clear) {
        gPSFormatOutput = SPSFormatOutput();
        f = FormatRecord();
    }
    CPlugInRunSuites suites;
    FillFormatCommon(f, record, suites);
    record->progressAllowed = 0;
    gPSFormatInfo = info;
    int16_t result = ToPlugInError(info->open(info));
    if (result == 0) {
        f.fileType = record->writeType;
        f.imageMode = int16_t(info->whole.mode);
        f.imageSize = PSPoint16{int16_t(info->whole.rows), int16_t(info->whole.columns)};
        f.depth = int16_t(info->whole.bitsPerChannel);
        f.imageHRes = info->whole.horizontalRes;
        f.imageVRes = info->whole.verticalRes;
        const int32_t most = record->mostChannels > 0 ? record->mostChannels : 3;
        f.planes = int16_t(std::min(info->whole.bitsPerPixel / 8, most));
        f.canTranspose = f.needTranspose = 0;
        f.revertInfo = revertInfo ? static_cast<GlobalHandle>(*revertInfo) : nullptr;
        f.advanceState = FormatWriteAdvanceState;

        // One phase: prepare, start, then the plug-in's pieces until it leaves data null or
        // theRect empty, and always its finish.
        auto phase = [&](int16_t prepare, int16_t start, int16_t next, int16_t finish) {
            CallFormat(record, prepare, f, result);
            if (result == 0)
                CallFormat(record, start, f, result);
            if (result != 0)
                return;
            record->progressAllowed = 1;
            if (redraw)
                CallAppCallback();
            while (f.data) {
                result = FormatWriteAdvanceState();
                if (result != 0 || PSRectEmpty(f.theRect))
                    break;
                CallFormat(record, next, f, result);
                if (result != 0)
                    break;
            }
            int16_t last = 0;
            CallFormat(record, finish, f, last);
            if (result == 0)
                result = last;
            if (result == 0)
                result = int16_t(info->end(info, 0));
        };
        if (options)
            phase(kPSFormatOptionsPrepare, kPSFormatOptionsStart, kPSFormatOptionsContinue, kPSFormatOptionsFinish);
        if (result == 0 && estimate)
            phase(kPSFormatEstimatePrepare, kPSFormatEstimateStart, kPSFormatEstimateContinue,
                  kPSFormatEstimateFinish);
        if (result == 0 && write) {
            if (gPSFormatOutput.handle == kNoFileHandle) {
                int32_t err = file.Path()[0] ? kNoErr : PickSaveFile(file);
                const char* sig = LibraryStrings().signature;
                if (err == kNoErr)
                    err = FileOpenOrCreate(file, gPSFormatOutput.handle, FourCharCode(sig[0], sig[1], sig[2], sig[3]),
                                           record->writeType);
                if (err == kNoErr) {
                    gPSFormatOutput.spec = file;
                    info->writtenFile = file;
                } else {
                    gPSFormatOutput.handle = kNoFileHandle;
                    result = ToPlugInError(err);
                }
            }
            f.dataFork = gPSFormatOutput.handle;
            f.rsrcFork = 0;
            f.fileSpec = &gPSFormatOutput.spec;
            if (result == 0)
                phase(kPSFormatWritePrepare, kPSFormatWriteStart, kPSFormatWriteContinue, kPSFormatWriteFinish);
        }
    }
    if (close) {
        if (gPSFormatOutput.handle != kNoFileHandle)
            FileClose(gPSFormatOutput.spec, gPSFormatOutput.handle);
        gPSFormatOutput.handle = kNoFileHandle;
    }
    // The revert handle goes to a caller that asked for it; without one it is freed at close.
    if (revertInfo) {
        *revertInfo = f.revertInfo;
    } else if (close) {
        PlugInHandleTable().Dispose(f.revertInfo);
        f.revertInfo = nullptr;
    }
    gPSFormatInfo = nullptr;
    return result == kPSUserCanceled ? int32_t(kStatusCancelled) : int32_t(result);
}
