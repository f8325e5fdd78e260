// sky_grid_bench [--calls n] [--side s]: the sky preset window's grid in the started program
// (headless, from the built data folder) over a category of 70 presets whose thumbnails are s x s
// pixels (default 96): the full redraw (CSkyFogPresets::UpdateGrid, 35 thumbnails loaded and
// scaled into their cells) beside the one-row scroll (ScrollOneRow, down and back up). Each
// figure is the mean of n calls (default 50), the least of three rounds, set beside the 16.7 ms
// of a 60-frames-a-second redraw.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchProgram.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/DocumentSky.h"
#include "quarn/light/Lights.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyFogPresets.h"
#include "quarn/skyui/SkyFogPresetsFile.h"

namespace {

int32_t gSkyGridCalls = 50;
int32_t gSkyGridSide = 96;
constexpr int32_t kSkyGridPresets = 70;
std::string gSkyGridFolder;

struct SSkyGridSunGone {
    void operator()(C3dSunLight* sun) const { DisposeObject(sun); }
};

class CSkyGridBenchApp : public CBenchProgramApp {
public:
    // A category "Bench" of presets with thumbnails of the chosen side.
    bool MakeCategory()
    {
        CSkyPresetFile file(SpoolEnv());
        if (file.Open(gSkyGridFolder + "/Bench.vsk", false) != 0)
            return false;
        std::unique_ptr<C3dSunLight, SSkyGridSunGone> sun(NewSunLight());
        for (int32_t i = 0; i < kSkyGridPresets; ++i) {
            C3dSky sky;
            sky.SetDefaults();
            int32_t id = 0;
            if (file.WritePreset(sky, *sun, id) != 0)
                return false;
            const std::string name = "Sky " + std::to_string(i);
            if (file.WriteDescription(id, MakeSkyPresetDescription(name.c_str(), "bench", 63, nullptr)) != 0)
                return false;
            CImParms own;
            CImage picture(CImCreation(SpoolEnv(), uint32_t(gSkyGridSide), uint32_t(gSkyGridSide)), own);
            (void)picture.SetIVs(0xFF000000u | uint32_t(i * 3) << 16 | 0x6699u);
            if (file.WritePreview(id, picture) != 0)
                return false;
        }
        return true;
    }

    static double Time(const std::function<bool()>& call)
    {
        double best = 1e30;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int32_t i = 0; i < gSkyGridCalls; ++i)
                if (!call())
                    return -1.0;
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / gSkyGridCalls);
        }
        return best;
    }

    bool Measure() override
    {
        auto* window = dynamic_cast<CSkyFogPresets*>(PaletteManager().Window(CPaletteManager::kSkyFogPresets));
        if (!window || !MakeCategory())
            return false;
        if (!window->IsSetup() && window->Setup() != 0)
            return false;
        const auto& folders = window->Folders();
        const auto it = std::find(folders.begin(), folders.end(), gSkyGridFolder);
        if (it == folders.end() || window->ChooseFolder(int32_t(it - folders.begin())) != 0 ||
            window->SelectCategory("Bench") != 0)
            return false;
        const double full = Time([&] { return window->UpdateGrid() == 0; });
        bool down = true;
        const double row = Time([&] {
            const bool moved = window->ScrollOneRow(down);
            down = !down;
            return moved;
        });
        if (full < 0 || row < 0)
            return false;
        std::printf("thumbnails %d x %d, %d presets\n", gSkyGridSide, gSkyGridSide, kSkyGridPresets);
        std::printf("  full redraw (35 cells)  %9.1f us (%.2f%% of a 16.7 ms frame)\n", full, full / 16700.0 * 100.0);
        std::printf("  one-row scroll          %9.1f us (%.2f%% of a frame; full / scroll %.1f)\n", row,
                    row / 16700.0 * 100.0, full / row);
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0)
            gSkyGridCalls = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--side") == 0)
            gSkyGridSide = std::clamp(std::atoi(argv[++i]), 4, 1024);
    }
    // The presets go to a documents folder of the bench's own.
    const std::filesystem::path documents = std::filesystem::temp_directory_path() / "quarn_sky_grid_bench";
    std::error_code ignored;
    std::filesystem::remove_all(documents, ignored);
    std::filesystem::create_directories(documents / "Quarn", ignored);
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    gSkyGridFolder = (documents / "Quarn").string();
    const int result = RunBenchProgram<CSkyGridBenchApp>("sky_grid_bench");
    std::filesystem::remove_all(documents, ignored);
    return result;
}
