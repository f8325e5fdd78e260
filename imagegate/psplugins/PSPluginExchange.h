#pragma once
// The image exchange between compatible image plug-ins and the library's image queues. A
// plug-in describes the pixels it wants or delivers as a rectangle, a range of planes and a
// buffer layout; the exchange record carries that description and seven procedures the
// drivers call at fixed points (begin, open, transfer, end, image done, take result, finish)
// that turn it into reads and writes of the queues' work images. One set-up each installs the
// procedures for loading, filtering and saving.

#include <cstdint>

#include "fulcrum/core/FileSp.h"
#include "imagegate/util/MemoryRoutines.h"
#include "imagegate/util/PixelRows.h"

class CImageQ;
struct sImageInfo;

using ExchangeProc = int32_t (*)(sImageInfo* info);
using ExchangeStatusProc = int32_t (*)(sImageInfo* info, int32_t status);
using ExchangeTakeProc = int32_t (*)(sImageInfo* info, CImageQ*& out);
using ImageFileCallback = int32_t (*)(FSSpec* spec, void* data);

// The queues an exchange reads and writes, their work images' layouts and the host's
// transfer buffers. Slot 0 is the source, slot 1 the destination.
struct SPlugInImageHolder {
    PixelMapInfo layout[2];        // each remembers in rect the rectangle last loaded
    CImageQ* queue[2] = {};
    uint8_t privateBuffers = 0;    // the host owns the transfer buffers
    uint8_t madeHere = 0;          // the exchange made the destination's image
    GlobalHandle buffer[2] = {};
    void* bufferData[2] = {};
    int32_t bufferRowBytes[2] = {};
    int32_t bufferRows[2] = {};
    ImageFileCallback imageFileCallback = nullptr;
    void* callbackData = nullptr;
};

struct sImageInfo {
    PixelMapInfo whole;            // the whole image; for loads its slot is 1
    PixelMapInfo transfer;         // the piece being moved
    int16_t planeCount = 0;
    int16_t planeList[5] = {};     // channel identities of the transferred planes
    int32_t direction = 0;         // non-zero: image into buffer; 0: buffer into image
    int32_t filterUse = 0;         // the destination starts as a copy of the source
    int32_t loadUse = 0;           // open makes the destination image
    SPlugInImageHolder* holder = nullptr;
    int32_t lastImage = 0;
    int32_t imageIndex = 0;        // -1 before the first image
    int32_t handedOver = 0;        // images handed over as files
    CFileSp writtenFile;           // a file a format plug-in wrote (a path when one was)
    char sourceName[20] = {};
    ExchangeProc begin = nullptr;
    ExchangeProc open = nullptr;
    ExchangeProc transferProc = nullptr;
    ExchangeStatusProc end = nullptr;
    ExchangeProc imageDone = nullptr;
    ExchangeTakeProc takeResult = nullptr;
    ExchangeProc finish = nullptr;
};

// Clears the record and installs procedures that do nothing (begin and image done stay null).
void InitImageInfo(sImageInfo* info);
// The whole-image block of a library image: RGB, 32 bits a pixel in blue, green, red, alpha.
void DescribeLibraryImage(PixelMapInfo& block, int32_t width, int32_t height);
void SetChannelMap2103(PixelMapInfo& block);
void SetChannelMap3012(PixelMapInfo& block);
void SetChannelMap0123(PixelMapInfo& block);
// A work image's layout before an image is made for it.
void ResetImageFormat(PixelMapInfo& layout);

// The transfer block over the rectangle (cut to the whole image) with the planes lo..hi
// interleaved, 8 bits each, and the plane list naming them: 0; 1 for planes outside 0..3.
int32_t DescribeInterleavedTransfer(sImageInfo* info, int32_t slot, int32_t top, int32_t left, int32_t bottom,
                                    int32_t right, int32_t lo, int32_t hi);

// Set-ups: each frees both queues' work images, resets both layouts and the holder's buffers,
// then installs the procedures of its use.
void SetupLoadExchange(sImageInfo* info, SPlugInImageHolder* holder);
void SetupFilterExchange(sImageInfo* info, SPlugInImageHolder* holder);
void SetupSaveExchange(sImageInfo* info, SPlugInImageHolder* holder, uint8_t privateBuffers);

int32_t ExchangeBegin(sImageInfo* info);
int32_t ExchangeOpen(sImageInfo* info);
// Moves the transfer block's rectangle between its slot's queue and the buffer: 0 (also for
// an empty rectangle), else the queue's or the copy's error.
int32_t ExchangeTransfer(sImageInfo* info);
int32_t ExchangeEnd(sImageInfo* info, int32_t status);
int32_t SaveAcquiredImage(sImageInfo* info);
int32_t ExchangeTakeResult(sImageInfo* info, CImageQ*& out);
int32_t ExchangeFinish(sImageInfo* info);

// Hands a file to the application window as a dropped file: 0; 1 without a window or path.
int32_t PostFileToApplication(const CFileSp& spec);
// The callback of the acquire menus' folder item: asks where acquired images go and keeps it.
int32_t ChooseAcquiredImageFile();
