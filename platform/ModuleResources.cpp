#include "platform/ModuleResources.h"

#include <dlfcn.h>
#include <strings.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

struct STable {
    const SResource* entries;
    size_t count;
};

std::mutex gLock;

std::map<ModuleHandle, STable>& Tables()
{
    static std::map<ModuleHandle, STable> tables;
    return tables;
}

template <class Match>
const SResource* ModuleResourcesFind(ModuleHandle module, const char* type, Match match)
{
    if (!module || !type)
        return nullptr;
    std::lock_guard<std::mutex> lock(gLock);
    auto it = Tables().find(module);
    if (it == Tables().end())
        return nullptr;
    for (size_t i = 0; i < it->second.count; ++i) {
        const SResource& r = it->second.entries[i];
        if (r.type && strcasecmp(r.type, type) == 0 && match(r))
            return &r;
    }
    return nullptr;
}

} // namespace

ModuleHandle ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0)
        return 0;
    return reinterpret_cast<ModuleHandle>(info.dli_fbase);
}

void RegisterModuleResources(ModuleHandle module, const SResource* table, size_t count)
{
    if (!module)
        return;
    std::lock_guard<std::mutex> lock(gLock);
    Tables()[module] = STable{table, table ? count : 0};
}

void UnregisterModuleResources(ModuleHandle module)
{
    std::lock_guard<std::mutex> lock(gLock);
    Tables().erase(module);
}

const SResource* FindModuleResource(ModuleHandle module, const char* type, int32_t id)
{
    const uint16_t wanted = uint16_t(id);
    return ModuleResourcesFind(module, type, [wanted](const SResource& r) { return !r.name && uint16_t(r.id) == wanted; });
}

const SResource* FindModuleResource(ModuleHandle module, const char* type, const char* name)
{
    if (!name)
        return nullptr;
    return ModuleResourcesFind(module, type, [name](const SResource& r) { return r.name && strcasecmp(r.name, name) == 0; });
}

} // namespace platform
