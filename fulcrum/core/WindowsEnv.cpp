/*
 * Fills the static machine description from platform calls in a constructor that one file-level
 * object runs, and keeps a table of modules for resource lookup. A slot holding 0 is free. Lookups
 * by number go through FindResource_, which returns the first hit from the last slot down; the
 * getters then hand out its data pointer, its size or the record itself. The memory check reads
 * the platform anew on each call and does not use the stored description.
 */
#include "fulcrum/core/WindowsEnv.h"

#include "platform/SystemInfo.h"

#include <algorithm>

// These start values are constants, in place before any constructor runs, so another static object
// that reads them early finds usable defaults.
uint32_t CWindowsEnv::envOSVersion = 0;
uint16_t CWindowsEnv::envOSMajorVersion = 0;
uint16_t CWindowsEnv::envOSMinorVersion = 0;
CWindowsEnv::EOSType CWindowsEnv::envOSType = CWindowsEnv::kOSTypeNT;
const char* CWindowsEnv::envOSDescription = "Windows NT";
CWindowsEnv::EAllocMethod CWindowsEnv::envAllocMethod = CWindowsEnv::kAllocStandard;
uint16_t CWindowsEnv::envNumberProcessors = 1;
uint32_t CWindowsEnv::envProcessorType = 0;
const char* CWindowsEnv::envProcessorDescription = "Unknown Processor";
uint32_t CWindowsEnv::envOSScreenDepth = 24;
platform::ModuleHandle CWindowsEnv::resrefs[CWindowsEnv::kResModules] = {};

namespace {

// No display is open while the library loads: the screen is taken as 24 bits deep.
constexpr uint32_t kDefaultScreenDepth = 24;

// The object has no data of its own; it exists so that its constructor runs.
const CWindowsEnv gWindowsEnv;

// Clamps where a plain cast would drop the high bits: 8 GB is 0x200000000, which a cast would turn
// into 0.
uint32_t WindowsEnvSaturate32(uint64_t v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
}

const char* ProcessorText(uint32_t type)
{
    switch (type) {
    case 386:
        return "Intel i386";
    case 486:
        return "Intel i486";
    case 586:
        return "Intel Pentium";
    case 4000:
        return "MIPS R4000";
    case 21064:
        return "DEC Alpha 21064";
    default:
        return "Unknown Processor";
    }
}

} // namespace

CWindowsEnv::CWindowsEnv()
{
    // The version word: major in the low byte, minor in the second, high bit clear for the
    // family the system belongs to.
    const platform::SOsVersion kernel = platform::KernelVersion();
    // Each number is limited to one byte so that a large major cannot spill into the minor:
    // version 6.1 is stored as 0x0106.
    envOSVersion = std::min<uint32_t>(kernel.major, 0xFF) | (std::min<uint32_t>(kernel.minor, 0xFF) << 8);
    envOSMajorVersion = uint16_t(envOSVersion & 0xFF);
    envOSMinorVersion = uint16_t((envOSVersion >> 8) & 0xFF);
    if (!(envOSVersion & 0x80000000u)) {
        envOSType = kOSTypeNT;
        envOSDescription = "Windows NT";
    } else if (envOSMajorVersion > 3) {
        envOSType = kOSType95;
        envOSDescription = "Windows 95";
    } else {
        envOSType = kOSTypeWin32s;
        envOSDescription = "Windows 32s";
    }
    envAllocMethod = envOSType == kOSTypeWin32s ? kAllocWin32s : kAllocStandard;
    // The limit comes before the narrowing, as 65536 cast straight to 16 bits would read as 0.
    envNumberProcessors = uint16_t(std::min<uint32_t>(platform::ProcessorCount(), 0xFFFF));
    envProcessorType = platform::ProcessorArchitecture();
    envProcessorDescription = ProcessorText(envProcessorType);
    envOSScreenDepth = kDefaultScreenDepth;
}

uint32_t CWindowsEnv::PhysicalMemory()
{
    return WindowsEnvSaturate32(platform::MemoryStatus().totalPhysical);
}

bool CWindowsEnv::CheckAvailWindowsMemeory(uint32_t bytes)
{
    return CheckAvailMemory_(platform::MemoryStatus(), bytes);
}

bool CWindowsEnv::CheckAvailMemory_(const platform::SMemoryStatus& status, uint32_t bytes)
{
    // Every figure as a 32-bit reading, as the system reports it; the sums are taken wide so
    // that a large request cannot wrap into a small one.
    const uint64_t totalPhys = WindowsEnvSaturate32(status.totalPhysical), availPhys = WindowsEnvSaturate32(status.availPhysical);
    const uint64_t totalVirt = WindowsEnvSaturate32(status.totalVirtual), availVirt = WindowsEnvSaturate32(status.availVirtual);
    // With 1000 units of physical and 4000 of virtual memory the limit is 1000 + 2000 = 3000. A
    // physical total at the 32-bit ceiling may stand for more, so the limit is then the ceiling
    // itself.
    const uint64_t limit = totalPhys == 0xFFFFFFFFu ? 0xFFFFFFFFu : std::min<uint64_t>(totalPhys + totalVirt / 2, 0xFFFFFFFFu);
    // The inner minimums keep a figure of available memory above its total from wrapping the
    // unsigned difference; the part in use then counts as 0. With 3500 of 4000 virtual and 400 of
    // 1000 physical units free, demand is 500 + 600 + bytes.
    const uint64_t demand = (totalVirt - std::min(availVirt, totalVirt)) + (totalPhys - std::min(availPhys, totalPhys)) + bytes;
    return demand <= limit;
}

// Gives 0 only for the NT type with a major version of 3 or less; NT 4 and the other types give 1.
int CWindowsEnv::UseExplorerOpenFile()
{
    return !(envOSType == kOSTypeNT && envOSMajorVersion <= 3);
}

int CWindowsEnv::AddResReference(platform::ModuleHandle module)
{
    if (resrefs[kResModules - 1] != 0)
        return 0;
    for (int i = 0; i < kResModules; ++i) {
        if (resrefs[i] == module)
            return 0;
        if (resrefs[i] == 0) {
            resrefs[i] = module;
            return 1;
        }
    }
    return 0;
}

int CWindowsEnv::RemoveResReference(platform::ModuleHandle module)
{
    // The test comes before the decrement, so the body sees 5 down to 0.
    for (int i = kResModules; i-- > 0;) {
        // Without the test for 0 a null module would match a free slot and be reported as removed.
        if (resrefs[i] == module && module != 0) {
            resrefs[i] = 0;
            return 1;
        }
    }
    return 0;
}

// When several modules hold the same type and number, the one in the highest slot hides the
// others.
const platform::SResource* CWindowsEnv::FindResource_(const char* type, int32_t id)
{
    for (int i = kResModules; i-- > 0;) {
        if (resrefs[i] == 0)
            continue;
        if (const platform::SResource* r = platform::FindModuleResource(resrefs[i], type, id))
            return r;
    }
    return nullptr;
}

const char* CWindowsEnv::GetResource(const char* type, int32_t id)
{
    const platform::SResource* r = FindResource_(type, id);
    return r ? static_cast<const char*>(r->data) : nullptr;
}

// A result of 0 can mean an absent resource or an empty one; GetResource tells them apart.
uint32_t CWindowsEnv::GetResourceSize(const char* type, int32_t id)
{
    const platform::SResource* r = FindResource_(type, id);
    return r ? r->size : 0;
}

const BITMAPINFOHEADER* CWindowsEnv::GetDIBResource(int32_t id)
{
    const platform::SResource* r = FindResource_(platform::kResTypeBitmap, id);
    // A bitmap too short for its header is not one.
    if (!r || r->size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(r->data);
}

const BITMAPINFOHEADER* CWindowsEnv::GetDDBResource(int32_t id)
{
    return GetDIBResource(id);
}

const platform::SResource* CWindowsEnv::GetCursorResource(int32_t id)
{
    return FindResource_(platform::kResTypeCursor, id);
}

// Repeats the walk of FindResource_ because that helper takes a number, not a name.
const platform::SResource* CWindowsEnv::GetCursorResource(const char* name)
{
    for (int i = kResModules; i-- > 0;) {
        if (resrefs[i] == 0)
            continue;
        if (const platform::SResource* r = platform::FindModuleResource(resrefs[i], platform::kResTypeCursor, name))
            return r;
    }
    return nullptr;
}

// Adding 31 before the division rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are
// 120 bits, (120 + 31) / 32 is 4 words, so a row takes 16 bytes for 15 bytes of pixels.
uint32_t CWindowsEnv::GetDIBRowBytes(const BITMAPINFOHEADER& header)
{
    return ((uint32_t(header.biBitCount) * uint32_t(header.biWidth) + 31) / 32) * 4;
}
