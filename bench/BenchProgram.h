// The started program for the benchmarks that time its windows: headless, from the built data
// folder (the target's QUARN_PROGRAM_DIR), on one 1280 x 800 monitor, without the splash
// screen's hold. A benchmark derives its application from CBenchProgramApp, measures in Measure
// (run once the program has started) and calls RunBenchProgram from main.
#pragma once

#include <cstdio>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/app/QuarnApp.h"

class CBenchProgramApp : public CQuarnApp {
public:
    CBenchProgramApp() : CQuarnApp(CPlatformParms(kTitle, kQuarnPoolBlock, 1, 1u << 30, 0, 0, 101, true))
    {
        splashSeconds = 0;
        splashFadeScale = 0;
    }
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override
    {
        return out.Set((std::string(QUARN_PROGRAM_DIR) + path).c_str());
    }
    void RunBegin() override
    {
        CQuarnApp::RunBegin();
        ok = IsStarted() && Measure();
        StopNow();
    }
    // The measurements, in the started program; false when a step failed.
    virtual bool Measure() = 0;

    bool ok = false;
};

// Runs the program once with the benchmark's application: 0, or 1 (and a line under the
// benchmark's name) when it did not start or a measurement failed.
template <class App>
int RunBenchProgram(const char* name)
{
    static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1280, 800}, RECT{0, 0, 1280, 772}}};
    if (!CMemPool::Initialize(kQuarnPoolBlock, 1, EffectiveMemorySize(1ull << 32)))
        return 1;
    platform::ResetWindowing();
    platform::SetMonitors(kMonitor, 1);
    bool ok = false;
    {
        App app;
        app.Run();
        ok = app.ok;
    }
    (void)CMemPool::Terminate();
    if (!ok) {
        std::printf("%s: the program did not start or a measurement failed\n", name);
        return 1;
    }
    return 0;
}
