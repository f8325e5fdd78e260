#pragma once
// The description of the machine and operating system, filled once when the library loads,
// and the modules in which built-in resources (bitmaps, cursors, raw data) are looked up.

#include "platform/Bitmap.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleResources.h"

#include <cstdint>

class CWindowsEnv {
public:
    enum EOSType : int32_t { kOSTypeNT = 1, kOSTypeWin32s = 2, kOSType95 = 3 };
    enum EAllocMethod : int32_t { kAllocStandard = 1, kAllocWin32s = 2 };

    // The modules searched for resources, the last registered first.
    static constexpr int kResModules = 6;

    // Fills the description; runs for the one static object at library load.
    CWindowsEnv();
    CWindowsEnv& operator=(const CWindowsEnv&) { return *this; }

    static uint32_t OSGetVersion() { return envOSVersion; }
    static uint16_t OSMajorVersion() { return envOSMajorVersion; }
    static uint16_t OSMinorVersion() { return envOSMinorVersion; }
    static EOSType OSType() { return envOSType; }
    static const char* OSDescription() { return envOSDescription; }
    static uint32_t OSScreenDepth() { return envOSScreenDepth; }
    static EAllocMethod AllocMethod() { return envAllocMethod; }
    static void SetAllocMethod(EAllocMethod method) { envAllocMethod = method; }
    static uint16_t NumberProcessors() { return envNumberProcessors; }
    static uint32_t ProcessorType() { return envProcessorType; }
    static const char* ProcessorDescription() { return envProcessorDescription; }

    // Total physical memory, read now, saturated to 32 bits.
    static uint32_t PhysicalMemory();
    // Whether bytes more can be had: the memory in use plus bytes stays within the physical
    // memory plus half the address space.
    static bool CheckAvailWindowsMemeory(uint32_t bytes);
    static bool CheckAvailMemory_(const platform::SMemoryStatus& status, uint32_t bytes);
    static int UseExplorerOpenFile();

    // 1 when the module took the first free slot; 0 when the last slot is taken or the module
    // is already registered.
    static int AddResReference(platform::ModuleHandle module);
    // Clears the highest slot holding the module; 0 when none does.
    static int RemoveResReference(platform::ModuleHandle module);

    // The first module, from the last slot down, that holds the resource; null (or 0) when
    // none does. Numeric identities are 16 bits.
    static const char* GetResource(const char* type, int32_t id);
    static uint32_t GetResourceSize(const char* type, int32_t id);
    static const BITMAPINFOHEADER* GetDIBResource(int32_t id);
    // Bitmaps are drawn from their device-independent form here: the same header.
    static const BITMAPINFOHEADER* GetDDBResource(int32_t id);
    static const platform::SResource* GetCursorResource(int32_t id);
    static const platform::SResource* GetCursorResource(const char* name);
    // The 4-byte aligned length of one row.
    static uint32_t GetDIBRowBytes(const BITMAPINFOHEADER& header);

    static uint32_t envOSVersion;
    static uint16_t envOSMajorVersion;
    static uint16_t envOSMinorVersion;
    static EOSType envOSType;
    static const char* envOSDescription;
    static EAllocMethod envAllocMethod;
    static uint16_t envNumberProcessors;
    static uint32_t envProcessorType;
    static const char* envProcessorDescription;
    static uint32_t envOSScreenDepth;
    static platform::ModuleHandle resrefs[kResModules];

private:
    static const platform::SResource* FindResource_(const char* type, int32_t id);
};
