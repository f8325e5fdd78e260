#pragma once
// Movie plug-ins for the network job tests, installed for a test's length.

#include "quarn/images/MovieRecord.h"
#include "quarn/images/MoviePlugIns.h"

#include <string>
#include <vector>

// Movie plug-ins that record what they are called with and keep the frames they get.
class CNarTestPlugIns : public CMoviePlugIns {
public:
    int32_t LoadPlugIns(const char*, const char* extension) override
    {
        calls.push_back("load " + std::string(extension));
        return 0;
    }
    int32_t FormatCount() const override { return 1; }
    const SFormat* Format(int32_t) const override { return &format_; }
    int32_t SortFormatsAndBuildFilter(std::string&) override { return 0; }
    int32_t CallFormatPlugIn(int32_t index, uint32_t selector, void* record, bool) override
    {
        const auto& movie = *static_cast<PluginMovieRecord*>(record);
        calls.push_back(std::to_string(selector) + " " + std::to_string(index) + " " +
                        std::to_string(movie.frameIndex) + " " + std::to_string(movie.frameNumber));
        if (selector == uint32_t(EMovieSelector::kPlugExportObject))
            frames.emplace_back(movie.pixels, movie.pixels + size_t(movie.rowBytes / 4) * size_t(movie.height));
        return selector == failSelector ? 1 : 0;
    }
    int32_t UnloadAllPlugIns() override
    {
        calls.push_back("unload");
        return 0;
    }
    void HostDispose(void*) override {}

    std::vector<std::string> calls;
    std::vector<std::vector<uint32_t>> frames;
    uint32_t failSelector = 0;

private:
    SFormat format_{"movie", "Movie", ".mov"};
};

struct NarPlugInsInstall {
    explicit NarPlugInsInstall(CMoviePlugIns* host) { SetMoviePlugIns(host); }
    ~NarPlugInsInstall() { SetMoviePlugIns(nullptr); }
};

