// nano_preview_bench [--max-seconds s]: how long the user interface stalls while the control
// palette's nano preview renders, in the started program (headless, from the built data folder).
// The preview is made afresh as a click on it makes it, and the main loop's heartbeats run (a
// sleep of 2 ms between them) until the picture is whole. Each heartbeat that rendered a slice is
// timed whole: the slice, the preview picture's copy and everything else the heartbeat did. The
// figures are set beside the slice budget (kNanoSliceTicks, 2 ticks = 33.3 ms), the 5-tick gate
// between slices (83.3 ms) and a 60-frames-a-second frame (16.7 ms); a heartbeat without a slice
// is given for comparison. Spheres made through the create palette (40 and 400 as it places
// them, one on another; 400 and 4,000 spread out), at the preview, normal and accurate qualities.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchProgram.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/ControlPalette.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

double gNanoMaxSeconds = 120.0;

uint32_t NanoCode(const char* s)
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

struct SNanoFigures {
    std::vector<double> slices;  // ms of each heartbeat that rendered a slice
    std::vector<double> idle;    // ms of the heartbeats between them
    double wholeSeconds = 0.0;
    bool finished = false;
};

double NanoMean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
}

double NanoQuantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

class CNanoPreviewBenchApp : public CBenchProgramApp {
public:
    SNanoFigures RunPreview(CControlPalette& palette)
    {
        SNanoFigures out;
        // Whatever the scene's creation left pending is rendered first.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (palette.NanoPending() && std::chrono::steady_clock::now() < settle) {
            (void)Heartbeat(true, false, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        palette.RefreshNanoPreview();
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(gNanoMaxSeconds);
        while (palette.NanoPending() && std::chrono::steady_clock::now() < end) {
            const uint32_t before = palette.NanoSlices();
            const auto t0 = std::chrono::steady_clock::now();
            (void)Heartbeat(true, false, true);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            (palette.NanoSlices() != before ? out.slices : out.idle).push_back(took.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        out.finished = !palette.NanoPending();
        out.wholeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return out;
    }

    static void Report(uint32_t objects, const char* layout, const char* quality, const SNanoFigures& f)
    {
        const double worst = f.slices.empty() ? 0.0 : *std::max_element(f.slices.begin(), f.slices.end());
        std::printf("%5u objects %s %s  %3zu slices  stall mean %6.2f ms  median %6.2f  worst %6.2f"
                    "  (worst %5.1f%% of the 83.3 ms gate, %5.1f%% of the 33.3 ms budget)"
                    "  idle beat %5.3f ms  whole %5.2f s%s\n",
                    objects, layout, quality, f.slices.size(), NanoMean(f.slices), NanoQuantile(f.slices, 0.5), worst,
                    worst / 83.3 * 100.0, worst / 33.3 * 100.0, NanoMean(f.idle), f.wholeSeconds,
                    f.finished ? "" : "  (not finished)");
    }

    bool Measure() override
    {
        CDocWindow* doc = PaletteManager().DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(PaletteManager().Window(CPaletteManager::kControlPalette));
        if (!doc || !palette || !palette->NanoImage())
            return false;
        std::printf("nano preview %u x %u, %u processors\n", palette->NanoImage()->UnitsPerRow(),
                    palette->NanoImage()->TotalRows(), GetProcessorCount());
        C3dDocument& document = doc->Document();
        uint32_t made = 0;
        // 40 and 400 spheres where the create palette puts them (one on another, where the
        // director looks), then 400 and 4,000 spread over a grid 20 wide going away from there.
        const struct {
            uint32_t count;
            bool spread;
        } scenes[] = {{40, false}, {400, false}, {400, true}, {4000, true}};
        for (const auto& scene : scenes) {
            for (; made < scene.count; ++made) {
                CUIMessage create(CUIMessage::kUIMsgNotify, "sphere", nullptr, "create palette",
                                  CUIMessage::kMsgGlobal);
                (void)PaletteManager().Commands().SendUIMessage(&create);
            }
            std::vector<C3dSphere*> spheres;
            for (uint32_t i = 0; i < document.Database()->Count(); ++i)
                if (auto* sphere = dynamic_cast<C3dSphere*>(document.Database()->Entity(i)))
                    spheres.push_back(sphere);
            if (spheres.size() != made)
                return false;
            if (scene.spread) {
                // The newest sphere is still where the director looks.
                C3dVector origin;
                spheres.back()->GetWorldPosition(origin);
                for (size_t i = 0; i < spheres.size(); ++i) {
                    const C3dVector to(origin.x + double(int32_t(i % 20) - 10) * 2.5, origin.y,
                                       origin.z + double(i / 20) * 2.5);
                    if (spheres[i]->PlaceAtWorldPosition(to, false, false) != 0)
                        return false;
                    spheres[i]->MarkDirty();
                }
                (void)doc->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
            }
            const uint32_t objects = document.ObjectTable().Used();
            for (const char* quality : {"prvq", "nrmq", "accr"}) {
                palette->SetPreviewQuality(NanoCode(quality));
                const SNanoFigures f = RunPreview(*palette);
                if (f.slices.empty())
                    return false;
                Report(objects, scene.spread ? "spread " : "stacked", quality, f);
            }
        }
        palette->SetPreviewQuality(NanoCode("prvq"));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--max-seconds") == 0)
            gNanoMaxSeconds = std::max(1.0, std::atof(argv[++i]));
    return RunBenchProgram<CNanoPreviewBenchApp>("nano_preview_bench");
}
