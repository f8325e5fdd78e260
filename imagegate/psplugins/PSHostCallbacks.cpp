#include "imagegate/psplugins/PSHostCallbacks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/psplugins/PSPluginRecords.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/TextRoutines.h"

bool gPlugInUnsupportedRequest = false;

bool IsControlKeyDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ControlDown();
}

bool IsOptionKeyDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->OptionDown();
}

bool IsUserCancelKeyDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->UserCancelDown();
}

// ---- Handles and buffers ------------------------------------------------------------------------

CPlugInHandles::~CPlugInHandles()
{
    for (auto& [handle, size] : sizes_) {
        GlobalHandle h = handle;
        GlobalFreeHandle(h);
    }
}

GlobalHandle CPlugInHandles::New(int32_t size)
{
    GlobalHandle handle = nullptr;
    if (size < 0 || GlobalAllocMovable(size, handle) != kNoErr)
        return nullptr;
    try {
        sizes_[handle] = size;
    } catch (...) {
        GlobalFreeHandle(handle);
        return nullptr;
    }
    return handle;
}

void CPlugInHandles::Dispose(GlobalHandle handle)
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    if (it == sizes_.end())
        return;
    sizes_.erase(it);
    GlobalFreeHandle(handle);
}

int32_t CPlugInHandles::GetSize(GlobalHandle handle) const
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    return it == sizes_.end() ? 0 : it->second;
}

int16_t CPlugInHandles::SetSize(GlobalHandle handle, int32_t size)
{
    auto it = handle ? sizes_.find(handle) : sizes_.end();
    if (it == sizes_.end() || size < 0)
        return -1;
    const int32_t old = it->second;
    if (GlobalReAllocMovable(size, handle) != kNoErr) {
        sizes_.erase(it); // the block went with the failed resize
        return -1;
    }
    // A grown block is zero-filled like a new one.
    if (size > old)
        std::memset(static_cast<char*>(*handle) + old, 0, size_t(size - old));
    it->second = size;
    return 0;
}

void* CPlugInHandles::Lock(GlobalHandle handle) const
{
    void* address = nullptr;
    if (!Owns(handle) || GlobalLockHandle(handle, address) != kNoErr)
        return nullptr;
    return address;
}

int16_t CPlugInBufferSuite::Allocate(int32_t size, GlobalHandle* out)
{
    if (!out)
        return -1;
    *out = handles_.New(size);
    return *out ? 0 : -1;
}

// ---- Progress and cancelling ----------------------------------------------------------------------

namespace {

SPSPluginRecord* gPSHostProgressOwner = nullptr;

} // namespace

bool TakePlugInProgress(SPSPluginRecord* record)
{
    if (gPSHostProgressOwner || !record)
        return false;
    gPSHostProgressOwner = record;
    return true;
}

void ReleasePlugInProgress(SPSPluginRecord* record)
{
    if (!record || record != gPSHostProgressOwner)
        return;
    if (record->progress)
        CloseProgress(record->progress);
    record->progress = nullptr;
    gPSHostProgressOwner = nullptr;
}

SPSPluginRecord* PlugInProgressOwner()
{
    return gPSHostProgressOwner;
}

void HostProgress(int32_t done, int32_t total)
{
    SPSPluginRecord* owner = gPSHostProgressOwner;
    if (!owner)
        return;
    if (!owner->progress) {
        owner->progress = OpenProgress(total, PlugInDisplayName(*owner));
        if (!owner->progress)
            return;
        owner->progressThreshold = 0.1f;
    }
    if (!owner->progressAllowed || total <= 0)
        return;
    const float x = float(done) / float(total);
    if (x >= owner->progressThreshold) {
        ProgressAdvanceTo(owner->progress, PlugInDisplayName(*owner), done);
        owner->progressThreshold = x + 0.1f;
    }
}

void HostNoProgress(int32_t, int32_t) {}

uint8_t HostTestAbort()
{
    if (!IsUserCancelKeyDown())
        return 0;
    if (gPSHostProgressOwner)
        gPSHostProgressOwner->cancelled = 1;
    return 1;
}

// ---- Properties, resources, services ------------------------------------------------------------

namespace {

constexpr uint32_t kPSHostModeKey = 0x6D6F6465;     // 'mode'
constexpr uint32_t kPSHostChannelsKey = 0x6E756368; // 'nuch'
constexpr uint32_t kPSHostExtensionCode = 0x7A4F4C6B; // 'zOLk'

} // namespace

int16_t HostGetProperty(uint32_t signature, uint32_t key, int32_t, int32_t* simpleValue, void** complexValue,
                        int16_t imageMode)
{
    if (signature != kHostSignature || (key != kPSHostModeKey && key != kPSHostChannelsKey))
        return kPSHostInsufficient;
    if (simpleValue)
        *simpleValue = key == kPSHostModeKey ? int32_t(imageMode) : 3;
    if (complexValue)
        *complexValue = nullptr;
    return kPSNoErr;
}

int16_t HostSetProperty(uint32_t signature, uint32_t key, int32_t, int32_t, void*)
{
    return signature == kHostSignature && (key == kPSHostModeKey || key == kPSHostChannelsKey) ? kPSNoErr
                                                                                             : kPSHostInsufficient;
}

int16_t HostCountResources(uint32_t)
{
    return 0;
}

void* HostGetResource(uint32_t, int16_t)
{
    return nullptr;
}

void HostDeleteResource(uint32_t, int16_t) {}

int16_t HostAddResource(uint32_t, void*)
{
    return kPSHostInsufficient;
}

int16_t HostImageService()
{
    return kPSMemFull;
}

int16_t HostChannelPort()
{
    return kPSHostInsufficient;
}

int32_t HostAcquireSuite(const char*, int32_t, const void** suite)
{
    if (suite)
        *suite = nullptr;
    return kPSHostInsufficient;
}

int32_t HostReleaseSuite(const char*, int32_t)
{
    return 0;
}

uint8_t HostIsEqual(const char*, const char*)
{
    return 0;
}

int32_t HostAllocateBlock(int32_t size, void** block)
{
    if (block)
        *block = size >= 0 ? std::malloc(size_t(size)) : nullptr;
    return 0;
}

int32_t HostFreeBlock(void* block)
{
    std::free(block);
    return 0;
}

int32_t HostReallocateBlock(void* block, int32_t size, void** out)
{
    void* grown = size >= 0 ? std::realloc(block, size_t(size)) : nullptr;
    if (out)
        *out = grown;
    return 0;
}

int32_t HostUndefined()
{
    return 0;
}

int32_t HostSpace(int32_t rows, int32_t columns, int32_t planes)
{
    const int64_t space = (int64_t(rows) + 4) * (int64_t(columns) + 4) * (planes > 4 ? planes : 4);
    return space > 0 && space <= INT32_MAX ? int32_t(space) : -1;
}

void HostProc(int16_t selector, int32_t* data)
{
    if (data && uint32_t(*data) == kPSHostExtensionCode) {
        (void)HandleAppExtensionRequest(selector, reinterpret_cast<SAppExtensionRecord*>(data));
        return;
    }
    gPlugInUnsupportedRequest = true;
}

int16_t HostColorServices(SPlugInColorServices* record)
{
    if (!record)
        return kPSNoErr;
    int16_t* c = record->components;
    switch (record->selector) {
    case 1: // convert
        if (record->sourceSpace == record->resultSpace)
            break;
        if (record->sourceSpace == 0 && record->resultSpace == 2) {
            for (int i = 0; i < 3; ++i)
                c[i] = int16_t(255 - (c[i] & 0xFF));
            c[3] = 255;
        } else if (record->sourceSpace == 2 && record->resultSpace == 0) {
            for (int i = 0; i < 3; ++i)
                c[i] = int16_t(255 - (c[i] & 0xFF));
            c[3] = 0;
        }
        break;
    case 2: // sample point
        c[0] = c[1] = c[2] = c[3] = 255;
        break;
    case 3: // special colour
        if (record->specialColor == 0)
            c[0] = c[1] = c[2] = c[3] = 255;
        else if (record->specialColor == 1)
            c[0] = c[1] = c[2] = c[3] = 0;
        break;
    default: // choosing has no chooser here: the colour stays as after a cancel
        break;
    }
    return kPSNoErr;
}

// ---- Error report ---------------------------------------------------------------------------------

bool PlugInErrorMessage(int16_t code, const uint8_t* errorString, char* text, int32_t size)
{
    if (code == 1 || code == kPSUserCanceled || !text || size <= 0)
        return false;
    static const struct {
        int16_t code;
        const char* text;
    } kTexts[] = {
        {kPSInvalidSamplePoint, "Invalid sample point"},
        {kPSUnsupportedColumnStep, "This host does not support colBytes other than 1"},
        {kPSPropertyUndefined, "A requested property could not be found"},
        {kPSHostInsufficient, "Requires services not provided by this host"},
        {kPSUnsupportedMode, "Unsupported image mode"},
        {kPSBadParameters, "Bad parameters"},
        {kPSNilHandle, "Null handle error"},
        {kPSMemFull, "Out of memory"},
        {-36, "File I/O error"},
        {-34, "Disk full"},
        {-23, "File open error"},
        {-20, "File write error"},
        {-19, "File read error"},
    };
    char detail[300];
    if (code == kPSErrorString)
        PStringToText(errorString ? errorString : reinterpret_cast<const uint8_t*>(""), detail, sizeof detail);
    else
        std::snprintf(detail, sizeof detail, "Error code %d", int(code));
    for (const auto& t : kTexts)
        if (t.code == code)
            CopyText(t.text, detail, sizeof detail);
    // The message in 300 characters, cut to the caller's buffer.
    char message[300];
    CopyText("Problem invoking Photoshop plug-in: ", message, sizeof message);
    (void)AppendText(detail, message, sizeof message);
    CopyText(message, text, size);
    return true;
}

void ReportPlugInError(int16_t code, const uint8_t* errorString)
{
    char message[300];
    if (PlugInErrorMessage(code, errorString, message, sizeof message))
        NotifyError(message);
}
