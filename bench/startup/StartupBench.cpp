// Wall time of the program's start-up as CAppl::Run performs it: the environments, the resource
// environment, then RunBegin (the 55 user-interface files, every window of the program, the
// palettes shown, the engine's services) with the splash screen's 5-second hold left out, and the
// run's end. Five rounds in one process; the first pays for the display's set-up.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "fulcrum/core/MemPool.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"

namespace {

class CBenchApp : public CBenchProgramApp {
public:
    void RunBegin() override
    {
        begun = std::chrono::steady_clock::now();
        CBenchProgramApp::RunBegin();
    }
    bool Measure() override
    {
        started = std::chrono::steady_clock::now();
        return true;
    }

    std::chrono::steady_clock::time_point begun, started;
};

} // namespace

int main()
{
    static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1280, 800}, RECT{0, 0, 1280, 772}}};
    if (!CMemPool::Initialize(kQuarnPoolBlock, 1, EffectiveMemorySize(1ull << 32)))
        return 1;
    std::vector<double> whole, begin;
    for (int round = 0; round < 5; ++round) {
        platform::ResetWindowing();
        platform::SetMonitors(kMonitor, 1);
        const auto t0 = std::chrono::steady_clock::now();
        double runBegin = 0.0;
        bool ok = false;
        {
            CBenchApp app;
            app.Run();
            ok = app.ok;
            runBegin = std::chrono::duration<double, std::milli>(app.started - app.begun).count();
        }
        const double all = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            std::printf("start-up failed\n");
            return 1;
        }
        whole.push_back(all);
        begin.push_back(runBegin);
        std::printf("round %d: RunBegin %.1f ms, application made, run and deleted %.1f ms\n", round + 1, runBegin,
                    all);
    }
    std::sort(begin.begin(), begin.end());
    std::sort(whole.begin(), whole.end());
    std::printf("median: RunBegin %.1f ms, whole %.1f ms (the splash screen then holds 5000 ms)\n", begin[2],
                whole[2]);
    (void)CMemPool::Terminate();
    return 0;
}
