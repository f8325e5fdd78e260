#pragma once
// The program as the plug-in tests start it: from a folder of the test's own (its "Data" and
// "Plugins" folders beside it), without the splash screen; the probe runs once it has started,
// and a hook runs on every pass of the loop, nested loops of dialogs included.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "quarn/animui/TimePalette.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/controls/EditControl.h"
#include "quarn/app/QuarnApp.h"

// The program with its files beside the test's folder; the probe runs after start-up.
class CPlugInStartupApp : public CQuarnApp {
public:
    explicit CPlugInStartupApp(const std::string& root)
        : CQuarnApp(CPlatformParms(CQuarnApp::kTitle, kQuarnPoolBlock, 1, 1u << 30, 0, 0, 101, true)), root_(root)
    {
        splashSeconds = 0;
        splashFadeScale = 0;
    }
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override { return out.Set((root_ + path).c_str()); }
    void RunBegin() override
    {
        CQuarnApp::RunBegin();
        started = IsRunning();
        if (started && probe)
            probe(*this);
        StopNow();
    }
    using CQuarnApp::Tell;
    void Tell(int32_t) override {}
    // Messages shown to the user, kept instead of shown when asked.
    void NotifyError(const char* text) override
    {
        if (keepErrors)
            errors.emplace_back(text ? text : "");
        else
            CQuarnApp::NotifyError(text);
    }
    bool keepErrors = false;
    std::vector<std::string> errors;
    // A movie run asks after every frame; the time palette's state is kept then, when watched.
    bool InterruptionInQueue() override
    {
        if (watchFrames && CTimePalette::sTimePalette)
            frames.push_back({CTimePalette::sTimePalette->MovieProgressShown(),
                              CTimePalette::sTimeText && CTimePalette::sTimeText->TxString()
                                  ? CTimePalette::sTimeText->TxString()
                                  : ""});
        return CQuarnApp::InterruptionInQueue();
    }
    struct SFrameState {
        bool progressShown;
        std::string timeText;
    };
    bool watchFrames = false;
    std::vector<SFrameState> frames;

    // Runs on every pass of the loop, nested loops of dialogs included.
    int32_t Process() override
    {
        if (eachPass)
            eachPass(*this);
        return CQuarnApp::Process();
    }

    std::function<void(CPlugInStartupApp&)> probe;
    std::function<void(CPlugInStartupApp&)> eachPass;
    bool started = false;

private:
    std::string root_;
};

// The program's folder in the test's: its settings, its run folder and the compiled interface
// files in "Data"; false when the run folder cannot be made.
inline bool PreparePlugInStartupFolder(const std::string& folder, const char* dataFiles)
{
    const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string run = base + "run";
    if (mkdir(run.c_str(), 0700) != 0)
        return false;
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    std::filesystem::create_directories(base + "Data");
    for (const auto& entry : std::filesystem::directory_iterator(dataFiles))
        if (entry.path().extension() == ".dat")
            std::filesystem::copy_file(entry.path(), base + "Data/" + entry.path().filename().string());
    return true;
}
