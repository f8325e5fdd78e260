#pragma once
// The program's progress window as long operations see it: shown and hidden (raising and lowering
// the window's modality when nested), given a title, and a text with a fraction. The window itself
// belongs to the application, which installs its procedures at start-up; without them the calls
// keep only the shown state. The reports of a running operation go through ReportProgress
// (HDRToneMap.h), which answers the user's cancel.

#include <cstdint>

struct SProgressWindowProcs {
    void (*show)(bool nest) = nullptr;
    int32_t (*hide)(bool nest) = nullptr;
    void (*setTitle)(const char* title) = nullptr;
    void (*setProgress)(const char* text, float fraction) = nullptr;
};

// Installs the window's procedures (copied); null removes them.
void SetProgressWindowProcs(const SProgressWindowProcs* procs);

void ShowProgressWindow(bool nest);
// The hide's result (0 without a window).
int32_t HideProgressWindow(bool nest);
// True between a show and its hide.
bool ProgressWindowShown();
void SetProgressTitle(const char* title);
void SetProgress(const char* text, float fraction);

// The titled progress window, at text and 0, shown nested while the scope lives: every way out of
// the long step it guards hides it again.
class CProgressWindowScope {
public:
    CProgressWindowScope(const char* title, const char* text);
    ~CProgressWindowScope();
    CProgressWindowScope(const CProgressWindowScope&) = delete;
    CProgressWindowScope& operator=(const CProgressWindowScope&) = delete;
};
