#pragma once
// Small services of the program's shell that several windows use: the clipboard's owner, grey
// heights as a clipboard bitmap, the copy of a picture editor source, the build information box,
// a guard that notices a change of the document's working area, the time line's scale step and
// the task table (kept, though nothing makes one).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/Vector.h"
#include "fulcrum/core/XPException.h"
#include "platform/WinShim.h"

class CElement;
class CFileSp;
class CTerrainEditor;
class w3dCAnimManager;


// The clipboard while a copy uses it: owned by the given window, else the foreground window.
class CClipboard {
public:
    explicit CClipboard(HWND owner = HWND(0));
    virtual ~CClipboard();
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;
    bool IsOpen() const { return open_ != 0; }
    HWND Owner() const { return owner_; }

private:
    uint8_t open_ = 0;
    HWND owner_;
};

// The 40-byte header and 24-bit rows (each padded to 4 bytes, from the first sample row on) of
// the grey picture of 16-bit samples: blue, green and red the sample's high byte.
std::vector<uint8_t> GreyHeightsDib(int32_t rows, const uint16_t* samples, int32_t samplesPerRow);
// That bitmap on the clipboard; false when it cannot be made or the clipboard refuses it.
bool CopyGreyHeightsToClipboard(int32_t rows, CClipboard& clipboard, const uint16_t* samples, int32_t samplesPerRow);
// The picture editor's copy of source 0 or 1: a grey source as a picture of its level, a picture
// source as its picture (6 without one), a terrain source as its heights (6 without one); 9 when
// the copy fails.
int32_t CopyPictureSource(CTerrainEditor& editor, int32_t which);

// The information box "Quarn Build Info": "Version: 7.1.0.74" ("j" added for the Kanji
// language), then the build's date and time.
std::string BuildInfoText();
void ShowBuildInfo();

// While it lives, watches the current document's working area (its document width and height):
// when it changed meanwhile, its end clears the caller's byte.
class CWorkingAreaMonitor {
public:
    explicit CWorkingAreaMonitor(uint8_t* flag);
    virtual ~CWorkingAreaMonitor();
    CWorkingAreaMonitor(const CWorkingAreaMonitor&) = delete;
    CWorkingAreaMonitor& operator=(const CWorkingAreaMonitor&) = delete;

private:
    double width_ = 0, height_ = 0;
    uint8_t* flag_;
};

// The mouse-over help of image elements, an element pointer procedure: 26 while the pointer is
// over the element (inside its location), 0 outside it, for an inactive element, while the
// program's suppression flag is set or while it cannot take input; 14 for an element that is
// not an image element. The element the pointer comes onto becomes the current one (the one
// before is drawn again) and, unless it asks for no help (it has no name), its help goes out: the
// text list named like it in its window's file, title and description as the status line's
// kind-5 message and as the mouse-over text. Over the same element the help goes out again
// after 60 ticks of hovering, at most every 2 ticks; leaving it forgets it.
int32_t ImageElementMouseOver(CElement* element, const C2iVector& point);
void SetMouseOverSuppressed(bool on);
bool MouseOverSuppressed();
CElement* MouseOverElement();
// An element about to go is forgotten as the current one.
void ForgetMouseOverElement(const CElement* element);

// The step of the time line's scale in seconds for a unit code: 1 one frame, 2 two frames, 3
// five frames, 4 one second, 5 two seconds, 6 five seconds, 0 the clock's current unit; other
// codes 0.
double TimeScaleStep(const w3dCAnimManager& clock, int32_t unit);
// Whether a file exists at the path the record holds.
bool FileSpecExists(const CFileSp& spec);

// A task: a thread with its started and running flags and four words (15, 0, 1, 0).
class CTask {
public:
    CTask() = default;
    virtual ~CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;
    std::thread thread;
    bool started = false;
    bool running = false;
    int32_t words[4] = {15, 0, 1, 0};
};
// A table of tasks made at once; invalid when one could not be made (those before stay).
class CTaskTable {
public:
    explicit CTaskTable(uint32_t count);
    virtual ~CTaskTable() = default;
    bool IsValid() const { return valid_; }
    uint32_t Count() const { return uint32_t(tasks_.size()); }

private:
    std::vector<std::unique_ptr<CTask>> tasks_;
    bool valid_ = true;
};
