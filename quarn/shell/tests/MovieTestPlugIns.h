/*
 * LoadPlugIns fills one table in which each format sits beside the entry function that reported
 * it, and the other methods work from that table by index. An index holds only until the next load
 * or unload, since both empty the table. The open flag makes the filter and call methods refuse
 * work before a load, while the count and lookup simply see an empty table.
 */
#pragma once
// The movie tests' stand-in for the plug-in host: every ".vlm" file of one folder loaded with
// dlopen, asked for its file types, the types sorted by description ignoring case as the host
// sorts them. It counts loads and unloads and keeps the selectors sent, so the tests see what
// the movie code asked.

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/images/MovieRecord.h"
#include "quarn/images/MoviePlugIns.h"

class CFolderMoviePlugIns : public CMoviePlugIns {
public:
    explicit CFolderMoviePlugIns(std::string folder) : folder_(std::move(folder)) {}
    ~CFolderMoviePlugIns() override { (void)UnloadAllPlugIns(); }

    int32_t LoadPlugIns(const char*, const char* extension) override
    {
        // Counted before anything can fail, so a failed load is counted too.
        ++loads;
        (void)UnloadAllPlugIns();
        // Set before the folder is read, so a folder with no matching file still counts as open:
        // the filter then answers kErrNotEnoughEntries instead of kErrUnexpectedStatus.
        open_ = true;
        std::vector<std::string> files;
        std::error_code error;
        // With an error code passed, an unreadable folder gives an empty walk instead of an
        // exception, and the load ends in kErrFileNotFound.
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            if (entry.path().extension() == extension)
                files.push_back(entry.path().string());
        // Directory order is unspecified; sorting the paths fixes the load order.
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module)
                return kErrFailedCreation;
            // Kept before the entry lookup, so a module without the entry is still closed by the
            // next unload.
            modules_.push_back(module);
            auto entry = reinterpret_cast<MoviePlugInEntry>(dlsym(module, QUARN_MOVIE_PLUGIN_ENTRY_NAME));
            if (!entry)
                return kErrFailedCreation;
            PluginFileTypeHead head{};
            if (entry(uint32_t(EMovieFormatQuery::kPlugCountFormats), nullptr, &head) != 0)
                continue;
            // The count query answers in typeIndex. At most 16 types are asked for: a count of 20
            // reads 0 to 15, and zero or less reads none.
            for (int32_t i = 0, n = head.typeIndex; i < n && i < 16; ++i) {
                PluginFileTypeHead type{};
                type.typeIndex = i;
                if (entry(uint32_t(EMovieFormatQuery::kPlugGetFormat), nullptr, &type) != 0)
                    continue;
                // A plug-in may fill a field to its last byte, so each is terminated before
                // strings are built from it.
                type.path[sizeof type.path - 1] = type.typeName[sizeof type.typeName - 1] = 0;
                type.extension[sizeof type.extension - 1] = 0;
                formats_.push_back({{type.path, type.typeName, type.extension}, entry});
            }
        }
        // Stable, so types with equal descriptions keep the order of their files, then of their
        // type numbers.
        std::stable_sort(formats_.begin(), formats_.end(), [](const SEntry& a, const SEntry& b) {
            return strcasecmp(a.format.description.c_str(), b.format.description.c_str()) < 0;
        });
        return files.empty() ? int32_t(kErrFileNotFound) : int32_t(kNoErr);
    }
    int32_t FormatCount() const override { return int32_t(formats_.size()); }
    const SFormat* Format(int32_t index) const override
    {
        return index >= 0 && index < FormatCount() ? &formats_[size_t(index)].format : nullptr;
    }
    int32_t SortFormatsAndBuildFilter(std::string& filter) override
    {
        if (!open_)
            return kErrUnexpectedStatus;
        if (formats_.empty())
            return kErrNotEnoughEntries;
        // Description "Clip" with extension ".abc" adds "Clip", a zero, "*.abc", a zero; one more
        // zero after the last pair ends the list.
        filter.clear();
        for (const SEntry& e : formats_) {
            filter += e.format.description;
            filter += '\0';
            filter += "*" + e.format.extension;
            filter += '\0';
        }
        filter += '\0';
        return kNoErr;
    }
    int32_t CallFormatPlugIn(int32_t index, uint32_t selector, void* record, bool) override
    {
        if (!open_)
            return kErrUnexpectedStatus;
        if (index < 0 || index >= FormatCount())
            return kErrInvalidParameter;
        // Recorded only after both checks, so a refused call leaves no trace.
        selectors.push_back(selector);
        return formats_[size_t(index)].entry(selector, nullptr, record);
    }
    int32_t UnloadAllPlugIns() override
    {
        // Only an open host counts: a first load followed by a second gives loads 2 and unloads 1.
        if (open_)
            ++unloads;
        // The entries point into the modules' code, so they go before the modules are closed.
        formats_.clear();
        for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
            dlclose(*it);
        modules_.clear();
        open_ = false;
        return kNoErr;
    }
    void HostDispose(void*) override {}

    int loads = 0;
    int unloads = 0;
    std::vector<uint32_t> selectors;

private:
    struct SEntry {
        SFormat format;
        MoviePlugInEntry entry;
    };
    std::string folder_;
    std::vector<void*> modules_;
    std::vector<SEntry> formats_;
    bool open_ = false;
};
