#pragma once
// File-format plug-ins: reading a file the library cannot read itself into the destination of a
// load exchange (by the plug-in named, or by the first one that declares the file's extension),
// and writing an image through a plug-in with its options, estimate and write phases. The run
// bracket is that of the other plug-in kinds; pixels move through the image exchange.

#include <cstdint>

#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/util/FileOps.h"

struct FormatRecord : PSCommonRecord, PSDeliveredPixels {
    FileHandleCell dataFork = kNoFileHandle; // the open file
    intptr_t rsrcFork = 0;
    const CFileSp* fileSpec = nullptr;
    int16_t planeMap[16] = {};
    int16_t hostModes = 0;
    GlobalHandle (*hostNewHdl)(int32_t size) = nullptr;
    void (*hostDisposeHdl)(GlobalHandle handle) = nullptr;
    uint32_t fileType = 0;
    uint8_t canTranspose = 0, needTranspose = 0;
    GlobalHandle revertInfo = nullptr;
};

enum : int16_t {
    kPSFormatReadPrepare = 1, kPSFormatReadStart = 2, kPSFormatReadContinue = 3, kPSFormatReadFinish = 4,
    kPSFormatOptionsPrepare = 5, kPSFormatOptionsStart = 6, kPSFormatOptionsContinue = 7, kPSFormatOptionsFinish = 8,
    kPSFormatEstimatePrepare = 9, kPSFormatEstimateStart = 10, kPSFormatEstimateContinue = 11,
    kPSFormatEstimateFinish = 12,
    kPSFormatWritePrepare = 13, kPSFormatWriteStart = 14, kPSFormatWriteContinue = 15, kPSFormatWriteFinish = 16,
};

// Runs a reading plug-in over the file in its own run bracket: the library result.
int32_t RunFormatReadPlugIn(sPSPluginRecord* record, sImageInfo* info, const CFileSp& file, uint8_t readPixels,
                            uint8_t& usable);
// Reads the file through the named plug-in, or through the reading plug-ins that declare its
// extension in turn until one succeeds: 0 with the type read, 24, 2 when no plug-in read it, or
// the error.
int32_t ReadFileWithFormatPlugIn(const char* name, const CFileSp& file, sImageInfo* info, uint8_t readPixels,
                                 uint8_t& usable, uint32_t& fileType);
// The phases asked for, in a run the caller brackets: the plug-in's result (-128 as 24). An
// empty path asks the user where to write.
int32_t RunFormatWritePlugIn(sPSPluginRecord* record, sImageInfo* info, CFileSp& file, uint8_t clear, uint8_t options,
                             uint8_t estimate, uint8_t write, uint8_t close, uint8_t redraw, void** revertInfo);

int16_t FormatReadAdvanceState();
int16_t FormatWriteAdvanceState();

FormatRecord& PlugInFormatReadRecord();
FormatRecord& PlugInFormatWriteRecord();
