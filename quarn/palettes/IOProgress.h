#pragma once
// CIOProgress: the program's progress window of long operations on the user-interface thread: a
// description, a status text, a bar that fills from the left and a cancel button, laid out from
// "ioprogress" of the application's resource file. A press on the cancel button hides the window,
// which the report routine takes as the user's cancel, as it does Escape.
//
// ReportIOProgress is that routine: it shows the window once an operation has lasted a tick,
// updates it (at most once a tick, or when the text changes or the work is done) and polls the
// queue for the user's cancel; a null text with no work hides it.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CImage;

class CIOProgress : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "ioprogress";
    static constexpr const char* kBarImage = "IO Progress slider";

    // Loads the bar image from env; the window is valid only with it.
    CIOProgress(CUICmFunction* function, CResourceEnv* env);
    ~CIOProgress() override;
    CIOProgress(const CIOProgress&) = delete;
    CIOProgress& operator=(const CIOProgress&) = delete;

    bool IsValid() const { return CUIHostCanvas::IsValid() && barImage_ != nullptr; }
    // Lays out "ioprogress" and keeps its four elements: 0 or the layout's error (14 for a
    // missing element).
    int32_t SetupDialog(CResourceEnv* env) override;
    // A press on the cancel button shows it pressed while the button is held, then hides the
    // window wherever the button is let go (26); other presses: 0.
    int32_t HandleButtonDown(CPlatformData& data) override;
    // While shown: another window's "ioprogress" raises the modality and shows it (26).
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // A null text leaves the status as it is.
    void SetStatusText(const char* text);
    void SetDescription(const char* text);
    // 0 to 100 of the bar, redrawn.
    void SetPercent(int32_t percent);
    int32_t Percent() const;
    CElement* Bar() const { return bar_; }
    CImage* BarImage() const { return barImage_; }

    // The bar's drawing procedure: the bar image's first percent of its width over the track.
    static int32_t DrawBar(CElement* element, uint32_t layer, CImage* surface);

private:
    CImage* barImage_ = nullptr;
    CElement* description_ = nullptr;
    CElement* status_ = nullptr;
    CElement* bar_ = nullptr;
    CElement* cancel_ = nullptr;
};

// The program's progress window (null for none); the report routine and the window procedures
// use it.
void SetIOProgressWindow(CIOProgress* window);
CIOProgress* IOProgressWindow();

// Answers 0, or 24 when the user cancelled; see above.
int32_t ReportIOProgress(const char* text, int32_t done, int32_t total);
// Empties the queue: Escape, or a press that hid the progress window, cancels (24); other key
// and pointer messages are dropped, the rest dispatched. 0 once the queue is empty.
int32_t PollProgressCancel();
// Installs the window's show, hide, title and progress procedures and ReportIOProgress as the
// program's progress report; null removes them.
void InstallIOProgress(CIOProgress* window);
