#pragma once
// The render environment: the process-wide facts every render path relies on. The processor
// count (GetProcessorCount, at most 8) decides between the threaded and the single-thread
// paths; the render thread count says how many workers a threaded render starts. Also here:
// the render block lock, the cancel test and the window-title calls the application installs,
// and the global render percentage the title shows.

#include <atomic>
#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FcSemaphore.h"

class C3dEnv : public CBaseObject {
public:
    // Sets the render thread count from the processors unless a setting gave it one already.
    C3dEnv();
    ~C3dEnv() override = default;
    bool IsSetUp() const { return setUp_ != 0; }

    static C3dEnv sEnvironment;

private:
    uint8_t setUp_ = 0;
};

// Applies a document's render-thread setting: 0 one thread, 1 half the processors, 2 all of
// them; any other value leaves the count unchanged.
// Render threads for a thread setting (0 one, 1 half the processors, 2 all of them), never
// fewer than one; 0 for any other setting.
uint32_t RenderThreadsForSetting(int32_t setting, uint32_t processors);
void ApplyRenderThreadSetting(int32_t setting);
// Workers a threaded render starts: the render thread count, 1 to 8.
uint32_t RenderThreadCount();

// Held (exclusively) to reserve a block or pixel of a threaded render and to change the counts
// the workers share.
extern CFcSemaphore gRenderBlockLock;
// The render percentage the window title shows.
extern std::atomic<int32_t> gRenderPercent;

// Installed by the application object; each is called only when installed.
struct SRenderCallbacks {
    bool (*cancelTest)() = nullptr;         // drains the input queue: true for Enter, Escape, Space
    void (*saveWindowTitle)() = nullptr;
    void (*showPercentInTitle)(bool antialiasing) = nullptr;
    void (*restoreWindowTitle)() = nullptr;
};
extern SRenderCallbacks gRenderCallbacks;
// The program's cancel flag, set from anywhere to stop a running render.
extern std::atomic<bool> gRenderCancelFlag;

// True when the installed cancel test answers true or the cancel flag is set; the flag is
// cleared on every call.
bool IsRenderCancelRequested();
void SaveWindowTitle();
void ShowPercentInTitle(bool antialiasing);
void RestoreWindowTitle();
// The application window's title kept (at most 255 characters) and written back: the title
// calls of the application's callbacks.
void SaveAppTitle();
void RestoreAppTitle();
// The application's forms of the callbacks, on its main window: the title is kept and shown
// with the percentage; the cancel test answers true while Enter, Escape or Space is down and
// drops pending input. The application installs them at start-up.
void InstallApplicationRenderCallbacks();

// The title while rendering: "<title> - <percent>%", with " (AntiAliasing)" in that phase.
void FormatPercentTitle(char* out, uint32_t size, const char* title, int32_t percent, bool antialiasing);

// Loads the text of that name from the application's text list into out; 0, or the list's code.
using CRenderTextLoader = int32_t (*)(const char* name, char* out, uint32_t size);
extern CRenderTextLoader gLoadRenderText;
int32_t LoadApplicationText(const char* name, char* out, uint32_t size);
