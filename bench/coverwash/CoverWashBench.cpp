// cover_wash_bench [--calls n]: the two cover washes (LightenCoveredImage, GreyCoveredImage) over
// images of a panel's size (256 x 160), a palette's (400 x 300) and a whole editor window's
// (800 x 600), in the started program (headless, from the built data folder), beside the same
// pixel rule run over a plain array of as many pixels. Each figure is the mean of n washes
// (default 200), the least of three rounds, set beside the 16.7 ms of a 60-frames-a-second
// redraw; the wash runs once per redraw of the covered panel.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchProgram.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "quarn/controls/CoverWash.h"

namespace {

int32_t gCoverWashCalls = 200;

double CoverWashTime(const std::function<bool()>& call)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < gCoverWashCalls; ++i)
            if (!call())
                return -1.0;
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / gCoverWashCalls);
    }
    return best;
}

class CCoverWashBenchApp : public CBenchProgramApp {
public:
    bool Measure() override
    {
        CElement cover(CElemCreate(CiRect(0, 0, 1, 1)));
        (void)cover.Deactivate(false);
        static constexpr struct {
            uint32_t width, height;
            const char* what;
        } kSizes[] = {{256, 160, "panel"}, {400, 300, "palette"}, {800, 600, "editor window"}};
        for (const auto& size : kSizes) {
            CImParms parms;
            std::unique_ptr<CImage> image(
                new CImage(CImCreation(CAppl::appl_->SpoolEnv(), size.width, size.height), parms));
            if (!image->IsValid())
                return false;
            (void)image->SetIVs(0xFF336699u);
            std::vector<uint32_t> plain(size_t(size.width) * size.height, 0xFF336699u);
            const double lighten = CoverWashTime([&] { return LightenCoveredImage(&cover, 0, image.get()) == 0; });
            const double grey = CoverWashTime([&] { return GreyCoveredImage(&cover, 0, image.get()) == 0; });
            const double plainLighten = CoverWashTime([&] {
                for (uint32_t& p : plain)
                    p = LightenCoveredPixel(p);
                return plain[0] != 1u;
            });
            const double plainGrey = CoverWashTime([&] {
                for (uint32_t& p : plain)
                    p = GreyCoveredPixel(p);
                return plain[0] != 1u;
            });
            if (lighten < 0 || grey < 0)
                return false;
            std::printf("%4u x %-4u (%s)\n", size.width, size.height, size.what);
            std::printf("  lighten %8.1f us (%.2f%% of a 16.7 ms frame), plain array %8.1f us (ratio %.2f)\n",
                        lighten, lighten / 16700.0 * 100.0, plainLighten, lighten / plainLighten);
            std::printf("  grey    %8.1f us (%.2f%% of a 16.7 ms frame), plain array %8.1f us (ratio %.2f)\n", grey,
                        grey / 16700.0 * 100.0, plainGrey, grey / plainGrey);
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--calls") == 0)
            gCoverWashCalls = std::max(1, std::atoi(argv[++i]));
    return RunBenchProgram<CCoverWashBenchApp>("cover_wash_bench");
}
