#pragma once
// Resources built into a module (the program or a library): each module registers a table of
// {type, numeric identity or name, bytes}, and lookups name the module by its handle.

#include <cstddef>
#include <cstdint>

namespace platform {

// A module's handle: the address at which it is loaded; 0 is no module.
using ModuleHandle = intptr_t;

struct SResource {
    const char* type;  // "BITMAP", "CURSOR" or a type of the module's own
    int32_t id;        // numeric identity, 16 bits; looked up when name is null
    const char* name;  // or null
    const void* data;
    uint32_t size;     // bytes
};

inline constexpr char kResTypeBitmap[] = "BITMAP";
inline constexpr char kResTypeCursor[] = "CURSOR";

// The module that holds the code or data at address; 0 when none does.
ModuleHandle ModuleOfAddress(const void* address);

// Makes the table the module's resources (the table must outlive the registration); a later
// table replaces an earlier one.
void RegisterModuleResources(ModuleHandle module, const SResource* table, size_t count);
void UnregisterModuleResources(ModuleHandle module);

// The module's resource of that type and numeric identity, or null. Types and names compare
// without regard to case.
const SResource* FindModuleResource(ModuleHandle module, const char* type, int32_t id);
const SResource* FindModuleResource(ModuleHandle module, const char* type, const char* name);

} // namespace platform
