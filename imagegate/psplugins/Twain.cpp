/*
 * Acquires images from a scanner or camera through the TWAIN source manager and hands them strip
 * by strip to the callbacks of an sImageInfo. TWAcquire is the main path: it opens the manager,
 * picks and opens a source, sets its capabilities, enables it, and then WaitImage pumps messages
 * until the source is finished; the steps are undone in reverse order. ProcessTWMessage recognises
 * the message that an image is ready and runs MemoryStripTransfer for each one. The flags
 * dsmOpen_, dsOpen_ and dsEnabled_ record how far the opening got, and scanResult_ carries the
 * outcome back. One live CTwain exists at a time, and the free functions at the end each build one
 * for a single job.
 */
#include "imagegate/psplugins/Twain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/PixelRows.h"
#include "imagegate/util/PopupMenus.h"
#include "platform/Thread.h"

using namespace twain;

namespace {

// The text list behind both the names read with ReadLibraryText and the error texts, so a value
// stored in error_ is also the number of a text in this list.
constexpr int32_t kTwainTexts = 127;
// How many more passes WaitImage makes once images were transferred, which gives the source time
// to ask to be closed.
constexpr int32_t kTwainPollPasses = 20;

// Copies a name, cut to the field's size.
void TwainCopyName(char* to, const char* from, size_t size)
{
    // A null name counts as empty. One byte is kept for the terminator: a 40-character name in a
    // 34-byte field keeps 33 characters. The size must be at least 1.
    const size_t length = from ? std::min(std::strlen(from), size - 1) : 0;
    if (length)
        std::memcpy(to, from, length);
    to[length] = 0;
}

// The size of a one-value item of the type: 1, 2 or 4 bytes.
size_t TwainItemSize(uint16_t itemType)
{
    if (itemType == kTyInt8 || itemType == kTyUInt8)
        return 1;
    if (itemType == kTyInt32 || itemType == kTyUInt32)
        return 4;
    return 2;
}

// The error text of a failed strip's condition code.
int32_t TwainStripError(uint16_t condition)
{
    switch (condition) {
    case 5:
        return 28;
    case 10:
        return 27;
    case 11:
        return 29;
    case 12:
        return 26;
    default:
        return CTwain::kTwErrTransfer;
    }
}

// Packs a TWAIN fixed-point number into a 16.16 integer: whole 300 with frac 0x8000 gives
// 0x012C8000, which is 300.5. A negative resolution is replaced by 72.
int32_t TwainFixed(const STwFix32& value)
{
    // The whole part goes through unsigned types before the shift, so values from 0 to 32767 land
    // in the upper half without touching frac.
    if (value.whole < 0)
        return 72 << 16;
    return int32_t(uint32_t(uint16_t(value.whole)) << 16 | value.frac);
}

} // namespace

namespace twain {

// Builds the container of a one-value capability: two bytes of item type, then the value at offset
// 2 with no padding. On true the caller owns the handle and must free it; on false nothing is left
// to free.
bool WriteOneValue(GlobalHandle& container, uint16_t itemType, int32_t value)
{
    if (itemType > kTyBool)
        return false;
    // Two bytes of type plus the largest value of four bytes; shorter items leave the rest unused.
    if (GlobalAllocMovable(6, container) != kNoErr)
        return false;
    void* at = nullptr;
    if (GlobalLockHandle(container, at) != kNoErr || !at) {
        GlobalFreeHandle(container);
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(at);
    std::memcpy(bytes, &itemType, 2);
    const size_t size = TwainItemSize(itemType);
    if (size == 1) {
        // The value is narrowed to the item's width, so -1 as a 16-bit item is stored as 0xFFFF.
        // ReadOneValue turns that back into -1 for kTyInt16 but into 65535 for kTyUInt16.
        const uint8_t v = uint8_t(value);
        std::memcpy(bytes + 2, &v, 1);
    } else if (size == 2) {
        const uint16_t v = uint16_t(value);
        std::memcpy(bytes + 2, &v, 2);
    } else {
        std::memcpy(bytes + 2, &value, 4);
    }
    return true;
}

// The counterpart of WriteOneValue, also used on containers that a source filled. The item type
// decides between sign and zero extension: byte 0xFF reads as -1 for kTyInt8 and as 255 for
// kTyUInt8. For an unknown type the result is false and value stays as it was, though itemType is
// already set.
bool ReadOneValue(GlobalHandle container, uint16_t& itemType, int32_t& value)
{
    void* at = nullptr;
    if (!container || GlobalLockHandle(container, at) != kNoErr || !at)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(at);
    std::memcpy(&itemType, bytes, 2);
    switch (itemType) {
    case kTyInt8:
        value = int8_t(bytes[2]);
        return true;
    case kTyInt16: {
        int16_t v = 0;
        std::memcpy(&v, bytes + 2, 2);
        value = v;
        return true;
    }
    case kTyInt32:
    case kTyUInt32:
        std::memcpy(&value, bytes + 2, 4);
        return true;
    case kTyUInt8:
        value = bytes[2];
        return true;
    case kTyUInt16:
    case kTyBool: {
        uint16_t v = 0;
        std::memcpy(&v, bytes + 2, 2);
        value = v;
        return true;
    }
    default:
        return false;
    }
}

} // namespace twain

// Zero or one: the constructor counts itself only when no other object is alive, and only a
// counted object counts itself out again.
int32_t CTwain::constructed_ = 0;
CTwain* CTwain::twain_ = nullptr;

// An object made while another is alive returns at once, without being counted or set up, so
// callers must check IsValid before using it. The source name is kept as a pointer, not copied,
// and has to outlive the object.
CTwain::CTwain(sImageInfo* info, const char* sourceName)
{
    if (constructed_ > 0)
        return;
    ++constructed_;
    twain_ = this;
    counted_ = 1;
    char name[64];
    ReadLibraryText(name, kTwainTexts, 8, sizeof name, "");
    appIdentity_.id = 0;
    appIdentity_.version.majorNum = 1;
    appIdentity_.version.minorNum = 6;
    appIdentity_.version.language = 13;
    appIdentity_.version.country = 1;
    TwainCopyName(appIdentity_.version.info, name, sizeof appIdentity_.version.info);
    TwainCopyName(appIdentity_.productName, name, sizeof appIdentity_.productName);
    appIdentity_.protocolMajor = 1;
    appIdentity_.protocolMinor = 6;
    appIdentity_.supportedGroups = kDGControl | kDGImage;
    ReadLibraryText(name, kTwainTexts, 10, sizeof name, "");
    TwainCopyName(appIdentity_.manufacturer, name, sizeof appIdentity_.manufacturer);
    ReadLibraryText(name, kTwainTexts, 11, sizeof name, "");
    TwainCopyName(appIdentity_.productFamily, name, sizeof appIdentity_.productFamily);
    appWindow_ = FindCanvasWindow();
    info_ = info;
    sourceName_ = sourceName;
    if (info) {
        info->lastImage = 1;
        // One below the first index, because ProcessTWMessage increments it after each transfer;
        // the first image then has index 0.
        info->imageIndex = -1;
        info->handedOver = 0;
    }
    // 0x300000 bytes is 3 MB, the same amount that AcquireOneTwainImage reserves for the run.
    if (MakeMinimumFree(0x300000))
        valid_ = 1;
    else
        error_ = kTwErrMemory;
}

// An uncounted object leaves everything alone, since the counter and the shared pointer belong to
// the other one. The error collected during the run is reported here, once, after the source and
// manager have been dealt with.
CTwain::~CTwain()
{
    if (!counted_)
        return;
    if (error_)
        NotifyErrorText(kTwainTexts, uint32_t(error_), "");
    if (appWindow_)
        platform::SetFocus(appWindow_);
    delete owned_;
    if (module_)
        platform::FreeScannerManager(module_);
    --constructed_;
    twain_ = nullptr;
}

CTwain* CTwain::Twain()
{
    return constructed_ == 1 ? twain_ : nullptr;
}

void CTwain::IncomingTwainImage(void*)
{
    if (constructed_ > 0) {
        CPointerBusy busy;
    }
}

// Every request to the manager or a source goes through here. A null destination addresses the
// manager itself. Without a loaded manager the answer is kRcFailure, so callers see an ordinary
// failure. The manager keeps its id for this program in appIdentity_, which is why the same object
// is passed each time.
uint16_t CTwain::CallDSM(STwIdentity* destination, uint32_t group, uint16_t type, uint16_t message, void* data)
{
    if (!entry_)
        return kRcFailure;
    return entry_(&appIdentity_, destination, group, type, message, data);
}

// Asks why the last call failed, so it has to come directly after that call and with the same
// destination, before another request replaces the status.
uint16_t CTwain::ConditionCode_(STwIdentity* destination)
{
    STwStatus status;
    CallDSM(destination, kDGControl, kDatStatus, kMsgGet, &status);
    return status.conditionCode;
}

// Loads the manager library and opens it with the canvas window as parent. It also returns false
// when the manager is already open, so one object cannot nest two sessions. If opening fails, the
// library is unloaded again and entry_ cleared, which makes later CallDSM calls fail cleanly.
bool CTwain::TWOpenDSM()
{
    if (dsmOpen_)
        return false;
    char file[64];
    ReadLibraryText(file, kTwainTexts, 13, sizeof file, "");
    std::string path(platform::ScannerManagerFolder());
    // Only the folder is cut to 160 characters; the slash and the file name are added afterwards
    // and stay whole.
    path = path.substr(0, 160);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += file;
    entry_ = platform::LoadScannerManager(path.c_str(), module_);
    if (!entry_) {
        SetError_(kTwErrManagerMissing);
        return false;
    }
    if (CallDSM(nullptr, kDGControl, kDatParent, kMsgOpenDSM, &appWindow_) != kRcSuccess) {
        SetError_(kTwErrManagerNotOpened);
        platform::FreeScannerManager(module_);
        module_ = nullptr;
        entry_ = nullptr;
        return false;
    }
    dsmOpen_ = 1;
    return true;
}

// A refused close is tried a second time after the condition code was fetched. Whatever the
// outcome, the library is unloaded and the state cleared, so false reports the refusal but does
// not mean that the manager is still in use.
bool CTwain::TWCloseDSM()
{
    if (!dsmOpen_)
        return true;
    bool closed = true;
    if (CallDSM(nullptr, kDGControl, kDatParent, kMsgCloseDSM, &appWindow_) != kRcSuccess) {
        ConditionCode_(nullptr);
        if (CallDSM(nullptr, kDGControl, kDatParent, kMsgCloseDSM, &appWindow_) != kRcSuccess) {
            SetError_(kTwErrManagerNotClosed);
            closed = false;
        }
    }
    dsmOpen_ = 0;
    // The identity is valid only within the manager session that supplied it, so the next session
    // has to pick its source afresh.
    sourceIdentity_.id = 0;
    sourceIdentity_.productName[0] = 0;
    platform::FreeScannerManager(module_);
    module_ = nullptr;
    entry_ = nullptr;
    return closed;
}

// Walks the manager's list of sources and compares product names exactly, including case.
// sourceIdentity_ changes only on a match.
bool CTwain::TWHardWiredDS()
{
    if (!dsmOpen_) {
        SetError_(kTwErrWrongState);
        return false;
    }
    STwIdentity found;
    for (uint16_t rc = CallDSM(nullptr, kDGControl, kDatIdentity, kMsgGetFirst, &found); rc == kRcSuccess;
         rc = CallDSM(nullptr, kDGControl, kDatIdentity, kMsgGetNext, &found)) {
        // The source fills this field, so a terminator is forced before strcmp reads it.
        found.productName[sizeof found.productName - 1] = 0;
        if (std::strcmp(found.productName, sourceName_) == 0) {
            sourceIdentity_ = found;
            return true;
        }
    }
    SetError_(kTwErrNoSource);
    return false;
}

// A named source is looked up first; without a name, or when the lookup fails, the manager's
// default source is requested.
bool CTwain::TWGetSourceID()
{
    if (sourceName_ && sourceName_[0] && TWHardWiredDS())
        return true;
    if (CallDSM(nullptr, kDGControl, kDatIdentity, kMsgGetDefault, &sourceIdentity_) != kRcSuccess) {
        SetError_(kTwErrNoSource);
        return false;
    }
    sourceIdentity_.productName[sizeof sourceIdentity_.productName - 1] = 0;
    return true;
}

// Opens the source chosen by TWGetSourceID. Condition 5 returns false without recording an error,
// so this failure adds no message of its own; TWEnableDS and TWDisableDS treat that condition the
// same way.
bool CTwain::TWOpenDS()
{
    if (CallDSM(nullptr, kDGControl, kDatIdentity, kMsgOpenDS, &sourceIdentity_) == kRcSuccess) {
        dsOpen_ = 1;
        return true;
    }
    if (ConditionCode_(nullptr) != 5)
        SetError_(kTwErrSourceNotOpened);
    return false;
}

// When the source refuses to close, dsOpen_ stays set, so a later call tries again.
bool CTwain::TWCloseDS()
{
    if (!dsOpen_)
        return true;
    if (CallDSM(nullptr, kDGControl, kDatIdentity, kMsgCloseDS, &sourceIdentity_) != kRcSuccess) {
        SetError_(kTwErrSourceNotClosed);
        return false;
    }
    dsOpen_ = 0;
    return true;
}

// Shows the source's own interface with the canvas window as parent. From here on the source
// reports through window messages, so WaitImage has to run for anything to arrive.
bool CTwain::TWEnableDS(STwUserInterface& ui)
{
    if (dsEnabled_)
        return true;
    ui.showUI = 1;
    ui.parent = appWindow_;
    if (CallDSM(&sourceIdentity_, kDGControl, kDatUserInterface, kMsgEnableDS, &ui) == kRcSuccess) {
        dsEnabled_ = 1;
        return true;
    }
    if (ConditionCode_(&sourceIdentity_) != 5)
        SetError_(kTwErrSourceNotEnabled);
    return false;
}

bool CTwain::TWDisableDS(STwUserInterface& ui)
{
    if (!dsEnabled_)
        return true;
    ui.showUI = 255;
    ui.parent = appWindow_;
    if (CallDSM(&sourceIdentity_, kDGControl, kDatUserInterface, kMsgDisableDS, &ui) == kRcSuccess) {
        dsEnabled_ = 0;
        return true;
    }
    const uint16_t condition = ConditionCode_(&sourceIdentity_);
    if (condition == 5)
        return false;
    // A sequence error: the source is in another state; dropping it to "open" disables it.
    if (condition == 11 && DropToTargetState(4) == kRcSuccess) {
        dsEnabled_ = 0;
        return true;
    }
    SetError_(kTwErrSourceNotDisabled);
    return false;
}

// Walks down the TWAIN states one request at a time and stops at the requested one: 6 ends the
// current transfer, 5 also drops the pending ones, 4 also disables the source, and lower values
// also close it. A failed step does not stop the walk, and the returned code is that of the last
// step. The open and enabled flags are left to the caller.
uint16_t CTwain::DropToTargetState(int32_t state)
{
    if (state > 6)
        return kRcFailure;
    uint16_t rc = kRcSuccess;
    const auto step = [&](STwIdentity* destination, uint16_t type, uint16_t message, void* data) {
        rc = CallDSM(destination, kDGControl, type, message, data);
        if (rc != kRcSuccess)
            ConditionCode_(destination);
    };
    // For state 3 a direct close is tried first; the full walk follows only if the source refuses
    // it.
    if (state == 3) {
        rc = CallDSM(nullptr, kDGControl, kDatIdentity, kMsgCloseDS, &sourceIdentity_);
        if (rc == kRcSuccess)
            return rc;
    }
    STwPendingXfers pending;
    step(&sourceIdentity_, kDatPendingXfers, kMsgEndXfer, &pending);
    if (state == 6)
        return rc;
    step(&sourceIdentity_, kDatPendingXfers, kMsgReset, &pending);
    if (state == 5)
        return rc;
    STwUserInterface ui;
    ui.parent = appWindow_;
    step(&sourceIdentity_, kDatUserInterface, kMsgDisableDS, &ui);
    if (state == 4)
        return rc;
    step(nullptr, kDatIdentity, kMsgCloseDS, &sourceIdentity_);
    return rc;
}

// The container is only needed during the call and is freed whether or not the source accepts the
// value. False means that the container could not be built or that the source refused.
bool CTwain::SetSingleCapability(uint16_t capability, uint16_t itemType, int32_t value)
{
    STwCapability cap;
    cap.cap = capability;
    cap.conType = kConOneValue;
    if (!WriteOneValue(cap.container, itemType, value))
        return false;
    const uint16_t rc = CallDSM(&sourceIdentity_, kDGControl, kDatCapability, kMsgSet, &cap);
    GlobalFreeHandle(cap.container);
    return rc == kRcSuccess;
}

// Leaves *value untouched on failure, so the caller can preset a default. A null value only asks
// whether the capability can be read.
bool CTwain::GetCurrentCapability(uint16_t capability, int32_t* value)
{
    STwCapability cap;
    cap.cap = capability;
    cap.conType = kConDontCare;
    const uint16_t rc = CallDSM(&sourceIdentity_, kDGControl, kDatCapability, kMsgGetCurrent, &cap);
    bool got = false;
    if (rc == kRcSuccess && cap.conType == kConOneValue) {
        uint16_t itemType = 0;
        int32_t read = 0;
        if (ReadOneValue(cap.container, itemType, read)) {
            if (value)
                *value = read;
            got = true;
        }
    }
    // The source allocates the container but the application has to free it, even when its kind
    // was not the expected one.
    if (cap.container)
        GlobalFreeHandle(cap.container);
    return got;
}

// Transfers one image: reads its description, fills the pixel map of info_, then fetches strips
// into one reused buffer and passes each to transferProc. It needs an enabled source that has
// announced an image. Failures before the open callback return directly; from there on, the end
// callback receives the result and may replace it.
int32_t CTwain::MemoryStripTransfer()
{
    sImageInfo* info = info_;
    if (!info)
        return kErrGeneric;
    STwImageInfo image;
    if (CallDSM(&sourceIdentity_, kDGImage, kDatImageInfo, kMsgGet, &image) != kRcSuccess || image.imageWidth < 1 ||
        image.imageLength < 1) {
        SetError_(kTwErrNoImageInfo);
        return kErrGeneric;
    }
    const int32_t samples = image.samplesPerPixel;
    PixelMapInfo& whole = info->whole;
    whole.columns = image.imageWidth;
    whole.rows = image.imageLength;
    whole.horizontalRes = TwainFixed(image.xResolution);
    whole.verticalRes = TwainFixed(image.yResolution);
    PixelMapInfo& transfer = info->transfer;
    transfer.bitsPerChannel = image.bitsPerSample[0];
    transfer.mode = image.pixelType == kPixelRGB       ? kPixelMapRGB
                    : image.pixelType == kPixelGray    ? kPixelMapGrayscale
                    : image.pixelType == kPixelPalette ? kPixelMapIndexed
                                                       : kPixelMapBitmap;
    transfer.planes = samples;
    // The distance between neighbouring samples of one channel: interleaved RGB steps by 3, while
    // planar data has each channel on its own and steps by 1.
    transfer.colBytes = image.planar ? 1 : samples;
    transfer.bitsPerPixel = image.bitsPerPixel;
    // Sources that give an interleaved RGB pixel as one 24-bit sample mean 8 bits a channel.
    if (!image.planar && image.bitsPerSample[0] == 24 && image.bitsPerPixel == 24 && samples == 3)
        transfer.bitsPerChannel = 8;
    transfer.redLut = red_;
    transfer.greenLut = green_;
    transfer.blueLut = blue_;
    static constexpr int16_t kMapFour[4] = {3, 0, 1, 2};
    static constexpr int16_t kMapPlain[4] = {0, 1, 2, 3};
    std::memcpy(transfer.channelMap, samples == 4 ? kMapFour : kMapPlain, sizeof transfer.channelMap);
    if (image.pixelType == kPixelBW) {
        int32_t flavor = 1;
        const bool read = GetCurrentCapability(kICapPixelFlavor, &flavor);
        // The table maps the two bit values to brightness. Flavor 0 makes bit 1 white (0, 255);
        // any other flavor, or one that cannot be read, makes bit 0 white (255, 0).
        if (!read || flavor != 0)
            red_[0] = 255, red_[1] = 0;
        else
            red_[0] = 0, red_[1] = 255;
    }
    if (CheckPixelMapLayout(transfer) != 0) {
        SetError_(kTwErrLayout);
        return kErrGeneric;
    }
    STwSetupMemXfer setup;
    if (CallDSM(&sourceIdentity_, kDGControl, kDatSetupMemXfer, kMsgGet, &setup) != kRcSuccess) {
        SetError_(kTwErrNoMemorySetup);
        return kErrGeneric;
    }
    if (image.pixelType == kPixelPalette) {
        if (CallDSM(&sourceIdentity_, kDGImage, kDatPalette8, kMsgGet, &palette_) != kRcSuccess ||
            palette_.numColors > 256 || (palette_.paletteType != 0 && palette_.paletteType != 1)) {
            SetError_(kTwErrPalette);
            return kErrGeneric;
        }
        // Colours are stored under the index each entry carries, not its position, so the tables
        // are cleared first and indices the source does not mention become black.
        std::memset(red_, 0, sizeof red_);
        std::memset(green_, 0, sizeof green_);
        std::memset(blue_, 0, sizeof blue_);
        for (int32_t i = 0; i < palette_.numColors; ++i) {
            const STwElement8& c = palette_.colors[i];
            red_[c.index] = c.channel1, green_[c.index] = c.channel2, blue_[c.index] = c.channel3;
        }
    }
    // The source's preferred size wins, then its minimum. Otherwise room is made for up to 128
    // rows at one byte a sample: an image 2550 wide and 3300 long with 3 samples gives 128 * 3 *
    // 2550 = 979200 bytes.
    uint64_t size = 0;
    if (setup.preferred != 0 && setup.preferred != kDontCare32)
        size = setup.preferred;
    else if (setup.minBufSize != 0 && setup.minBufSize != kDontCare32)
        size = setup.minBufSize;
    else if (image.imageWidth == -1)
        size = 128 * 1024;
    else
        size = uint64_t(std::min(image.imageLength, 128)) * uint64_t(std::max<int32_t>(samples, 1)) *
               uint64_t(image.imageWidth);
    // Rounds an odd size up to the next even one.
    size += size & 1;
    std::unique_ptr<uint8_t[]> buffer;
    if (size <= 0x40000000u)
        buffer.reset(new (std::nothrow) uint8_t[size + 512]);
    if (!buffer) {
        SetError_(kTwErrNoBuffer);
        return kErrOutOfMemory;
    }
    int32_t result = kNoErr;
    // A failed open callback skips the strip loop, but the end callback still runs and is given
    // kErrGeneric.
    if (info->open && info->open(info) != kNoErr) {
        SetError_(kTwErrImage);
        result = kErrGeneric;
    }
    int32_t stripFailure = kNoErr;
    while (result == kNoErr) {
        STwImageMemXfer strip;
        strip.compression = kDontCare16;
        strip.bytesPerRow = strip.columns = strip.rows = strip.xOffset = strip.yOffset = strip.bytesWritten =
            kDontCare32;
        strip.memory.flags = kMemoryAppOwnsPointer;
        // The source is told the size without the 512 spare bytes, and the check of each strip
        // below uses the same figure.
        strip.memory.length = uint32_t(size);
        strip.memory.theMem = buffer.get();
        const uint16_t rc = CallDSM(&sourceIdentity_, kDGImage, kDatImageMemXfer, kMsgGet, &strip);
        if (rc == kRcSuccess || rc == kRcXferDone) {
            if (strip.compression == kCompressionNone) {
                // A strip the source describes beyond the buffer it filled is not read.
                const uint64_t planeBytes = uint64_t(strip.rows) * strip.bytesPerRow;
                const uint64_t used = image.planar ? planeBytes * uint64_t(std::max<int32_t>(samples, 1)) : planeBytes;
                // The bytes that one row needs, rounded up: 1001 columns at 1 bit need 126, 100
                // columns at 24 bits need 300. For planar data the bits are divided by the samples
                // first, so the same 100 columns need 100 bytes per plane.
                const uint64_t rowNeeds = (uint64_t(strip.columns) * uint64_t(std::max<int16_t>(image.bitsPerPixel, 1)) /
                                               (image.planar ? uint64_t(std::max<int32_t>(samples, 1)) : 1) +
                                           7) /
                                          8;
                if (used > size || rowNeeds > strip.bytesPerRow || strip.rows > 0x7FFFFFFFu ||
                    strip.columns > 0x7FFFFFFFu || strip.xOffset > 0x7FFFFFFFu || strip.yOffset > 0x7FFFFFFFu) {
                    SetError_(kTwErrTransfer);
                    result = kErrGeneric;
                    break;
                }
                transfer.rows = int32_t(strip.rows);
                transfer.columns = int32_t(strip.columns);
                // The rectangle is top, left, bottom, right within the whole image: 64 rows at
                // offset 128 give 128 and 192. The sums are formed in 64 bits and capped, because
                // two offsets that each fit could overflow together.
                transfer.rect[0] = int32_t(strip.yOffset);
                transfer.rect[1] = int32_t(strip.xOffset);
                transfer.rect[2] = int32_t(std::min<uint64_t>(uint64_t(strip.yOffset) + strip.rows, 0x7FFFFFFF));
                transfer.rect[3] = int32_t(std::min<uint64_t>(uint64_t(strip.xOffset) + strip.columns, 0x7FFFFFFF));
                transfer.rowBytes = int32_t(strip.bytesPerRow);
                transfer.planeBytes = image.planar ? int32_t(planeBytes) : 1;
                info->planeCount = int16_t(std::clamp<int32_t>(samples, 0, 4));
                for (int32_t i = 0; i < 4; ++i)
                    info->planeList[i] = transfer.channelMap[i];
                transfer.data = buffer.get();
                // After a strip was refused, the rest is still fetched from the source but no
                // longer passed on; the first failure is kept and becomes the result when the
                // source reports its last strip.
                if (stripFailure == kNoErr && info->transferProc) {
                    if (const int32_t err = info->transferProc(info)) {
                        SetError_(kTwErrStrip);
                        stripFailure = err;
                    }
                }
            } else if (rc != kRcXferDone) {
                result = kErrGeneric;
                break;
            }
            if (rc == kRcXferDone) {
                result = stripFailure;
                break;
            }
        } else if (rc == kRcCancel) {
            result = kStatusCancelled;
            break;
        } else {
            SetError_(TwainStripError(ConditionCode_(&sourceIdentity_)));
            result = kErrGeneric;
            break;
        }
    }
    // The buffer is released when this method returns, so the pointer is withdrawn before the end
    // callback can see it.
    transfer.data = nullptr;
    if (info->end)
        result = info->end(info, result);
    return result;
}

// Offers a window message to the source. True means the source consumed it; otherwise the caller
// must translate and dispatch it. When the source announces an image, all transfers run inside
// this call, so it can take long.
bool CTwain::ProcessTWMessage(MSG* message)
{
    if (!dsmOpen_ || !dsOpen_)
        return false;
    STwEvent event;
    event.event = message;
    const uint16_t rc = CallDSM(&sourceIdentity_, kDGControl, kDatEvent, kMsgProcessEvent, &event);
    const bool firstOnly = CImageGate_Options::Get_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest();
    const bool alwaysSave = CImageGate_Options::Get_Option_AlwaysSavePSImportedImagesToTempFile();
    if (event.message == kMsgXferReady) {
        STwPendingXfers pending;
        pending.count = 1;
        for (;;) {
            CallAppCallback();
            ++imagesStarted_;
            scanResult_ = MemoryStripTransfer();
            pending = STwPendingXfers();
            // Each transfer, failed ones included, must be ended before the next can start; the
            // answer holds the number of images still waiting.
            CallDSM(&sourceIdentity_, kDGControl, kDatPendingXfers, kMsgEndXfer, &pending);
            if (info_) {
                ++info_->imageIndex;
                info_->lastImage = pending.count == 0 ? 1 : 0;
                TwainCopyName(info_->sourceName, sourceIdentity_.productName[0] ? sourceIdentity_.productName : "TWAIN",
                              sizeof info_->sourceName);
            }
            // When only the first image is wanted and saving is not forced, imageDone is not
            // called and the transfer's own result stands. Otherwise every failure, a cancel
            // included, becomes kErrGeneric.
            if (!firstOnly || alwaysSave) {
                if (scanResult_ != kNoErr)
                    scanResult_ = kErrGeneric;
                else if (info_ && info_->imageDone)
                    scanResult_ = info_->imageDone(info_);
            }
            if (scanResult_ != kNoErr || pending.count == 0 || firstOnly)
                break;
        }
        // Images the loop did not fetch are discarded in one request. With first-only set and five
        // pages in the feeder, ending the first leaves four, and this drops them.
        if (pending.count != 0)
            CallDSM(&sourceIdentity_, kDGControl, kDatPendingXfers, kMsgReset, &pending);
        imagesReadIn_ = info_ ? info_->imageIndex + 1 : 0;
        transferred_ = 1;
    } else if (event.message == kMsgCloseDSReq) {
        // A close request before any transfer began means that the user left the source's window
        // without scanning, which counts as a cancel.
        if (imagesStarted_ > 0) {
            STwPendingXfers pending;
            CallDSM(&sourceIdentity_, kDGControl, kDatPendingXfers, kMsgEndXfer, &pending);
            if (pending.count != 0)
                CallDSM(&sourceIdentity_, kDGControl, kDatPendingXfers, kMsgReset, &pending);
        } else {
            scanResult_ = kStatusCancelled;
        }
        done_ = 1;
    }
    return rc == kRcDSEvent;
}

// Ends when the source is done or disabled, when a transfer fails, or when the countdown has run
// out. The countdown starts only after a transfer, so the user can take any time to set up the
// scan.
bool CTwain::WaitImage()
{
    while (!done_ && scanResult_ == kNoErr) {
        if (countdown_ <= 0 || !dsmOpen_ || !dsOpen_)
            break;
        MSG message;
        if (platform::PeekMessage(message, 0, 0, 0, true)) {
            if (!ProcessTWMessage(&message)) {
                platform::TranslateMessage(message);
                platform::DispatchMessage(message);
            }
        } else {
            // Nothing waits: the source's own window posts the messages it answers.
            platform::SleepMilliseconds(1);
        }
        if (!dsEnabled_)
            done_ = 1;
        if (transferred_)
            --countdown_;
    }
    return scanResult_ == kNoErr;
}

// Capabilities are set between opening and enabling the source, the state in which TWAIN
// negotiates them. Their results are not checked here, since a source may refuse one. The result
// is that of the scan and is not changed by the closing steps.
int32_t CTwain::TWAcquire()
{
    if (!TWOpenDSM())
        return kErrGeneric;
    TWGetSourceID();
    int32_t result = kErrGeneric;
    if (!error_ && TWOpenDS()) {
        SetSingleCapability(kICapXferMech, kTyUInt16, kXferMemory);
        if (!error_) {
            SetSingleCapability(kICapTiles, kTyBool, 0);
            const bool firstOnly =
                CImageGate_Options::Get_Option_ForMultipleImageAcquire_AcceptFirstImageAndIgnoreTheRest();
            // A count of -1 tells the source that any number of images is accepted.
            SetSingleCapability(kCapXferCount, kTyInt16, firstOnly ? 1 : -1);
        }
        if (TWEnableDS(ui_)) {
            done_ = transferred_ = 0;
            countdown_ = kTwainPollPasses;
            scanResult_ = kNoErr;
            WaitImage();
            result = scanResult_;
            TWDisableDS(ui_);
        }
        TWCloseDS();
    }
    TWCloseDSM();
    return result;
}

// Needs a closed manager, which it opens and closes itself. The buffer must be as large as the
// product name field of STwIdentity; a null name only tests whether there is a default source.
int32_t CTwain::TWGetDefaultSourceName(char* name)
{
    if (!TWOpenDSM())
        return 1;
    STwIdentity source;
    const bool got = CallDSM(nullptr, kDGControl, kDatIdentity, kMsgGetDefault, &source) == kRcSuccess;
    if (got && name) {
        source.productName[sizeof source.productName - 1] = 0;
        TwainCopyName(name, source.productName, sizeof source.productName);
    }
    TWCloseDSM();
    return got ? 0 : 1;
}

// Shows the manager's selection dialog. The choice is remembered by the manager as the default
// source, which TWGetSourceID asks for later, so it survives the clearing of sourceIdentity_ on
// closing. Returns 0 whatever the dialog answered.
int32_t CTwain::SelectSource()
{
    if (dsOpen_ || !TWOpenDSM())
        return 1;
    CallDSM(nullptr, kDGControl, kDatIdentity, kMsgUserSelect, &sourceIdentity_);
    TWCloseDSM();
    return 0;
}

int32_t TwainDefaultSourceName(char* name)
{
    // Without image info and source name the object can only be used for manager requests, not for
    // a transfer.
    CTwain twainScan(nullptr, nullptr);
    if (!twainScan.IsValid())
        return kStatusHandled;
    CMemoryFreeSelect reserve(0x200000);
    return twainScan.TWGetDefaultSourceName(name) == 0 ? int32_t(kNoErr) : int32_t(kStatusHandled);
}

int32_t SelectTwainSource()
{
    COsModality modal;
    CTwain twainScan(nullptr, nullptr);
    if (!twainScan.IsValid())
        return kStatusHandled;
    CMemoryFreeSelect reserve(0x200000);
    return twainScan.SelectSource() == 0 ? int32_t(kNoErr) : int32_t(kStatusHandled);
}

// Succeeds only when the acquisition went through and brought in no more than one image; a cancel,
// an error or several images all give kStatusHandled. The scan object is destroyed before the
// modal scope ends, so its error message still appears within it.
int32_t AcquireOneTwainImage(sImageInfo* exchange, const char* text)
{
    COsModality modal;
    auto twainScan = std::unique_ptr<CTwain>(new (std::nothrow) CTwain(exchange, text));
    if (!twainScan)
        return kStatusHandled;
    int32_t result = kStatusHandled;
    if (twainScan->IsValid()) {
        CMemoryFreeSelect reserve(3145728);
        if (twainScan->TWAcquire() == kNoErr && twainScan->GetNumImagesReadIn() <= 1)
            result = kNoErr;
    }
    return result;
}
