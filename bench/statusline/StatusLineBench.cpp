// status_line_bench [--calls n]: the time CDocWindow::ShowObjectInfo takes to count the objects
// and polygons of the document and write the two status lines, as the heartbeat runs it after
// every change, in the started program (headless, from the built data folder) with 1,000 and
// 10,000 spheres and nothing selected. Each figure is the mean of n calls (default 200), the
// least of three rounds; it is set beside the 16.7 ms of a 60-frames-a-second redraw.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchProgram.h"
#include "platform/WinShim.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

int32_t gStatusLineCalls = 200;

class CStatusLineBenchApp : public CBenchProgramApp {
public:
    bool Measure() override
    {
        CDocWindow* doc = PaletteManager().DocWindow();
        if (!doc)
            return false;
        C3dDocument& document = doc->Document();
        ClearSelection(document.Selection());
        int32_t made = 0;
        for (int32_t count : {1000, 10000}) {
            for (; made < count; ++made) {
                C3dObject* sphere = nullptr;
                if (CreateSphere(sphere, document.Database()) != 0 || !sphere)
                    return false;
            }
            if (document.RebuildSpools(false) != 0)
                return false;
            double best = 1e30;
            for (int round = 0; round < 3; ++round) {
                const auto start = std::chrono::steady_clock::now();
                for (int32_t i = 0; i < gStatusLineCalls; ++i) {
                    doc->SetStatusLinesCurrent(false);
                    if (doc->ShowObjectInfo() != 0)
                        return false;
                }
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                best = std::min(best, took.count() / gStatusLineCalls);
            }
            std::printf("%6u objects in the table: %9.1f us a status update (%.2f%% of a 16.7 ms frame)\n",
                        document.ObjectTable().Used(), best, best / 16700.0 * 100.0);
        }
        return true;
    }

};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--calls") == 0)
            gStatusLineCalls = std::max(1, std::atoi(argv[++i]));
    return RunBenchProgram<CStatusLineBenchApp>("status_line_bench");
}
