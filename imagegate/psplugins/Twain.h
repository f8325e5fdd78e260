#pragma once
// Scanning through the scanner interface's source manager: CTwain opens the manager, picks the
// source (the default one, one named by the caller, or one the user selects), opens it, sets
// the memory transfer, enables it with its own user interface, pumps window messages until the
// source says an image is ready, takes the image in memory strips into the library's image
// through the exchange record, and closes everything again before the call returns. Only one
// CTwain exists at a time. The manager is an outside component (see the platform layer).
//
// The records below keep the interface's field order; they are this library's own and reach
// only a manager handed in through the platform layer.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "imagegate/util/MemoryRoutines.h"
#include "platform/ImagingComponents.h"
#include "platform/WinShim.h"

struct sImageInfo;

namespace twain {

// Data groups, data types, messages, return codes, capabilities, containers and item types.
enum : uint32_t { kDGControl = 1, kDGImage = 2 };
enum : uint16_t {
    kDatCapability = 1,
    kDatEvent = 2,
    kDatIdentity = 3,
    kDatParent = 4,
    kDatPendingXfers = 5,
    kDatSetupMemXfer = 6,
    kDatStatus = 8,
    kDatUserInterface = 9,
    kDatImageInfo = 0x101,
    kDatImageMemXfer = 0x103,
    kDatPalette8 = 0x10A,
};
enum : uint16_t {
    kMsgGet = 1,
    kMsgGetCurrent = 2,
    kMsgGetDefault = 3,
    kMsgGetFirst = 4,
    kMsgGetNext = 5,
    kMsgSet = 6,
    kMsgReset = 7,
    kMsgXferReady = 0x101,
    kMsgCloseDSReq = 0x102,
    kMsgOpenDSM = 0x301,
    kMsgCloseDSM = 0x302,
    kMsgOpenDS = 0x401,
    kMsgCloseDS = 0x402,
    kMsgUserSelect = 0x403,
    kMsgDisableDS = 0x501,
    kMsgEnableDS = 0x502,
    kMsgProcessEvent = 0x601,
    kMsgEndXfer = 0x701,
};
enum : uint16_t {
    kRcSuccess = 0,
    kRcFailure = 1,
    kRcCancel = 3,
    kRcDSEvent = 4,
    kRcNotDSEvent = 5,
    kRcXferDone = 6,
};
enum : uint16_t { kCapXferCount = 0x0001, kICapXferMech = 0x0103, kICapTiles = 0x111B, kICapPixelFlavor = 0x111F };
enum : uint16_t { kConOneValue = 5, kConDontCare = 0xFFFF };
enum : uint16_t { kTyInt8 = 0, kTyInt16 = 1, kTyInt32 = 2, kTyUInt8 = 3, kTyUInt16 = 4, kTyUInt32 = 5, kTyBool = 6 };
enum : int16_t { kPixelBW = 0, kPixelGray = 1, kPixelRGB = 2, kPixelPalette = 3 };
constexpr uint16_t kXferMemory = 2;
constexpr uint32_t kDontCare32 = 0xFFFFFFFFu;
constexpr uint16_t kDontCare16 = 0xFFFF;
constexpr uint16_t kCompressionNone = 0;
// Memory descriptor flags: the application owns the memory, addressed by a pointer.
constexpr uint32_t kMemoryAppOwnsPointer = 9;

struct STwFix32 {
    int16_t whole = 0;
    uint16_t frac = 0;
};
struct STwVersion {
    uint16_t majorNum = 0;
    uint16_t minorNum = 0;
    uint16_t language = 0;
    uint16_t country = 0;
    char info[34] = {};
};
struct STwIdentity {
    uintptr_t id = 0;
    STwVersion version;
    uint16_t protocolMajor = 0;
    uint16_t protocolMinor = 0;
    uint32_t supportedGroups = 0;
    char manufacturer[34] = {};
    char productFamily[34] = {};
    char productName[34] = {};
};
struct STwUserInterface {
    uint16_t showUI = 0;
    uint16_t modalUI = 0;
    HWND parent = 0;
};
// A capability; its container is a movable block: the item type (2 bytes), then the value
// (1 byte for 8-bit types, 4 for 32-bit ones, else 2), in the machine's byte order.
struct STwCapability {
    uint16_t cap = 0;
    uint16_t conType = 0;
    GlobalHandle container = nullptr;
};
struct STwStatus {
    uint16_t conditionCode = 0;
    uint16_t reserved = 0;
};
struct STwPendingXfers {
    uint16_t count = 0;
    uint32_t eoj = 0;
};
struct STwEvent {
    MSG* event = nullptr;
    uint16_t message = 0;
};
struct STwImageInfo {
    STwFix32 xResolution;
    STwFix32 yResolution;
    int32_t imageWidth = 0;
    int32_t imageLength = 0;
    int16_t samplesPerPixel = 0;
    int16_t bitsPerSample[8] = {};
    int16_t bitsPerPixel = 0;
    uint16_t planar = 0;
    int16_t pixelType = 0;
    uint16_t compression = 0;
};
struct STwSetupMemXfer {
    uint32_t minBufSize = 0;
    uint32_t maxBufSize = 0;
    uint32_t preferred = 0;
};
struct STwElement8 {
    uint8_t index = 0;
    uint8_t channel1 = 0;
    uint8_t channel2 = 0;
    uint8_t channel3 = 0;
};
struct STwPalette8 {
    uint16_t numColors = 0;
    uint16_t paletteType = 0;
    STwElement8 colors[256];
};
struct STwMemory {
    uint32_t flags = 0;
    uint32_t length = 0;
    void* theMem = nullptr;
};
struct STwImageMemXfer {
    uint16_t compression = 0;
    uint32_t bytesPerRow = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t xOffset = 0;
    uint32_t yOffset = 0;
    uint32_t bytesWritten = 0;
    STwMemory memory;
};

// Writes a one-value container (false for item types above 6 or without memory).
bool WriteOneValue(GlobalHandle& container, uint16_t itemType, int32_t value);
// Reads a one-value container: false for a missing block or an item type above 6.
bool ReadOneValue(GlobalHandle container, uint16_t& itemType, int32_t& value);

} // namespace twain

class CTwain : public CBaseObject {
public:
    // Error texts of list 127.
    enum : int32_t {
        kTwErrManagerNotOpened = 1,
        kTwErrManagerMissing = 4,
        kTwErrSourceNotClosed = 5,
        kTwErrWrongState = 6,
        kTwErrNoSource = 7,
        kTwErrLayout = 14,
        kTwErrManagerNotClosed = 15,
        kTwErrSourceNotOpened = 16,
        kTwErrSourceNotEnabled = 17,
        kTwErrSourceNotDisabled = 19,
        kTwErrNoImageInfo = 20,
        kTwErrNoMemorySetup = 21,
        kTwErrPalette = 22,
        kTwErrNoBuffer = 23,
        kTwErrStrip = 24,
        kTwErrTransfer = 25,
        kTwErrImage = 30,
        kTwErrMemory = 31,
    };

    // Invalid, doing nothing else, while another instance exists.
    CTwain(sImageInfo* info, const char* sourceName);
    // Shows a pending error's text, gives the focus back to the application window.
    ~CTwain() override;
    CTwain(const CTwain&) = delete;
    CTwain& operator=(const CTwain&) = delete;

    // The instance while exactly one exists.
    static CTwain* Twain();
    static int32_t Constructed() { return constructed_; }
    // Shows and hides the busy pointer once while an instance exists.
    static void IncomingTwainImage(void*);

    bool IsValid() const { return valid_ != 0; }
    bool TWIsDSMOpen() const { return dsmOpen_ != 0; }
    bool TWIsDSOpen() const { return dsOpen_ != 0; }
    bool TWIsDSEnabled() const { return dsEnabled_ != 0; }
    int32_t GetNumImagesReadIn() const { return imagesReadIn_; }
    int32_t Error() const { return error_; }
    const twain::STwIdentity& SourceIdentity() const { return sourceIdentity_; }
    const twain::STwIdentity& AppIdentity() const { return appIdentity_; }

    uint16_t CallDSM(twain::STwIdentity* destination, uint32_t group, uint16_t type, uint16_t message, void* data);
    bool TWOpenDSM();
    bool TWCloseDSM();
    bool TWOpenDS();
    bool TWCloseDS();
    bool TWEnableDS(twain::STwUserInterface& ui);
    bool TWDisableDS(twain::STwUserInterface& ui);
    bool TWGetSourceID();
    bool TWHardWiredDS();
    uint16_t DropToTargetState(int32_t state);
    bool SetSingleCapability(uint16_t capability, uint16_t itemType, int32_t value);
    bool GetCurrentCapability(uint16_t capability, int32_t* value);
    int32_t MemoryStripTransfer();
    // True when the message belonged to the source.
    bool ProcessTWMessage(MSG* message);
    bool WaitImage();
    // 0, 24 when the user closed the source's dialog, else another result (1 when the source
    // could not be opened or enabled).
    int32_t TWAcquire();
    // 0 with the default source's product name (34 bytes), else 1.
    int32_t TWGetDefaultSourceName(char* name);
    // 0 after the manager's selection dialog; 1 when the manager cannot be opened or a source
    // is open.
    int32_t SelectSource();

private:
    uint16_t ConditionCode_(twain::STwIdentity* destination);
    void SetError_(int32_t error)
    {
        if (!error_)
            error_ = error;
    }

    CBaseObject* owned_ = nullptr;
    uint8_t valid_ = 0;
    uint8_t dsmOpen_ = 0;
    uint8_t dsOpen_ = 0;
    uint8_t dsEnabled_ = 0;
    uint8_t counted_ = 0;
    twain::STwIdentity sourceIdentity_;
    twain::STwIdentity appIdentity_;
    twain::STwUserInterface ui_;
    HWND appWindow_ = 0;
    sImageInfo* info_ = nullptr;
    const char* sourceName_ = nullptr;
    int32_t error_ = 0;
    int32_t imagesStarted_ = 0;
    int32_t imagesReadIn_ = 0;
    uint8_t done_ = 0;
    uint8_t transferred_ = 0;
    int32_t countdown_ = 0;
    int32_t scanResult_ = 0;
    platform::ScannerManagerEntry entry_ = nullptr;
    void* module_ = nullptr;
    uint8_t red_[256] = {};
    uint8_t green_[256] = {};
    uint8_t blue_[256] = {};
    twain::STwPalette8 palette_;

    static int32_t constructed_;
    static CTwain* twain_;
};

// The default source's product name: 0, or 26 when there is none or no manager.
int32_t TwainDefaultSourceName(char* name);
// The manager's source selection, the application modal meanwhile: 0, or 26.
int32_t SelectTwainSource();
// One acquisition from the default source into the exchange record, the application modal
// meanwhile: 0 for exactly one image, else 26 (a pending error's text is shown).
int32_t AcquireOneTwainImage(sImageInfo* exchange, const char* text);
