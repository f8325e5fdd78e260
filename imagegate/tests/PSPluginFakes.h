#pragma once
// Plug-in files for the registry's tests: property lists of one plug-in, and a module provider
// that hands out the resources of files by path.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/TextRoutines.h"

inline std::string PSRegLe(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A property list of one plug-in.
inline std::string PSRegPipl(const char* kind, const std::string& name, const std::string& category = "",
                      const std::vector<std::pair<const char*, std::string>>& extras = {})
{
    std::string props;
    uint32_t count = 0;
    auto add = [&](const char* key, const std::string& data) {
        props += PSRegLe(FourCharCode('8', 'B', 'I', 'M')) + PSRegLe(FourCharCode(key[0], key[1], key[2], key[3])) +
                 PSRegLe(0) + PSRegLe(uint32_t(data.size())) + data;
        while (props.size() % 4)
            props += '\0';
        ++count;
    };
    add("kind", PSRegLe(FourCharCode(kind[0], kind[1], kind[2], kind[3])));
    add("name", std::string(1, char(name.size())) + name);
    if (!category.empty())
        add("catg", std::string(1, char(category.size())) + category);
    add("wx86", std::string("Main\0", 5));
    for (const auto& [key, data] : extras)
        add(key, data);
    return std::string("\0\0", 2) + PSRegLe(0) + PSRegLe(count) + props;
}

// Plug-in files by path: their resources by type, in order.
class PSRegFakeModules : public CPlugInModuleProvider {
public:
    void* Load(const char* path) override
    {
        ++loads;
        auto it = files.find(path);
        return it == files.end() ? nullptr : &it->second;
    }
    bool Resource(void* module, const char* type, int32_t n, std::vector<uint8_t>& bytes) override
    {
        auto& resources = *static_cast<std::map<std::string, std::vector<std::string>>*>(module);
        auto it = resources.find(type);
        if (it == resources.end() || n < 1 || size_t(n) > it->second.size())
            return false;
        bytes.assign(it->second[size_t(n - 1)].begin(), it->second[size_t(n - 1)].end());
        return true;
    }
    void Unload(void*) override { ++unloads; }
    // The entry registered for the module's file under the name ("" for ordinal 1).
    void* Entry(void* module, const char* name, int32_t) override
    {
        for (auto& [path, resources] : files)
            if (&resources == module) {
                auto it = entries.find({path, name ? name : ""});
                return it == entries.end() ? nullptr : it->second;
            }
        return nullptr;
    }

    std::map<std::string, std::map<std::string, std::vector<std::string>>> files;
    std::map<std::pair<std::string, std::string>, void*> entries;
    int loads = 0, unloads = 0;
};
