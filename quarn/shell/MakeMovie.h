#pragma once
// CMakeMovie: the make-movie dialog (layout "make movie" of "makemovie.dat"). The user picks the
// movie format among those the movie plug-ins offer, the format's compression options, the
// movie's file, the time range (the whole animation, the working range or any start and end)
// and whether the network renders it. OK posts "render movie" to the document window, or
// "replace movie" when the file exists, which first asks through CReplaceMovie (layout "replace
// movie"). After a successful movie the dialog opens the file with the desktop's opener.
//
// The time arithmetic (SplitTime, the field limits, CheckRange) works on the dialog's own
// fields, so the dialog can be driven from its messages alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/images/MovieRecord.h"
#include "quarn/shell/MakeMovieOutput.h"

class CDocWindow;
class CFileSp;
class CImElement;
class CMenu;
class CTxElement;
class w3dCAnimManager;

class CMakeMovie : public CUIHostCanvas, public CTextFieldHost, public CMakeMovieOutput {
public:
    static constexpr const char* kLayout = "make movie";
    // The eight time fields, in table order.
    static constexpr const char* kFieldNames[8] = {"text start hour", "text start minute", "text start second",
                                                   "text start frame", "text end hour", "text end minute",
                                                   "text end second", "text end frame"};
    static constexpr int32_t kFormatMenuNumber = 550;
    // Range types: from the current time to the end, the whole animation, the working range.
    enum ERange : int32_t { kRangeFromCurrent = 0, kRangeWhole = 1, kRangeWorking = 2 };
    enum EPart : int32_t { kHours, kMinutes, kSeconds, kFrames };

    // The program's make-movie dialog, null before it is made.
    static CMakeMovie* sMakeMovie;
    // Opens a file with the desktop's opener: 0, or 6 when it could not (the program's shell
    // opener; null opens nothing and answers 6).
    static std::function<int32_t(const char* path)> sOpenWithShell;
    // Refreshes what a movie run leaves stale, after every run: the sky palette's settings and
    // its star catalogue, and the control palette's nano preview (the program's palettes; null
    // refreshes nothing).
    static std::function<void()> sRefreshAfterMovie;

    CMakeMovie(CUICmFunction* commands, CResourceEnv* env);
    ~CMakeMovie() override;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // A scene was opened or saved under a name: the movie's name is forgotten, so that the
    // next opening of the dialog names the movie after the document again.
    static void ForgetMovieName();
    // Opens the dialog modally with the document's name, the range the clock suggests and the
    // chosen format's settings.
    int32_t RunDialog();
    // The format menu from the movie plug-ins; the default format the last whose type name
    // begins with "AVI". Plug-in failures leave the menu empty and answer 0.
    int32_t BuildFormatMenu();
    // The chosen format's settings through its plug-in (its options dialog first unless
    // skipOptions); 6 with an empty menu, else the loader's error or 0.
    int32_t UpdateFormat(bool skipOptions);
    // The format menu at the point; 6 with an empty menu.
    int32_t ChooseFormat(const C2iVector& point);
    void SetRange(int32_t type);
    // The eight fields show the start and end times.
    void ShowTimeFields();
    void ShowStartFields();
    void ShowEndFields();
    double StartTime() const { return JoinTime(start, framesPerSecond); }
    double EndTime() const { return JoinTime(end, framesPerSecond); }
    // Hours, minutes, seconds and frames of t at fps (the frame count of a second truncated).
    static void SplitTime(double t, double fps, int32_t out[4]);
    static double JoinTime(const int32_t parts[4], double fps);
    // A typed number for field i (0..7): held within the field's limits (hours 0-99, minutes and
    // seconds 0-59, frames 0 to fps - 1); true when it had to be corrected.
    static bool LimitFieldValue(int32_t field, double fps, double& value);
    int32_t TimeFieldEdited(int32_t field, double value);
    // The start and end checked against each other and the animation's duration; true when
    // one of them moved (the fields show it and the system beeps).
    bool CheckRange(bool startEdited);
    void ShowDestination();
    void ShowFileName();
    void ShowCompression();
    void ShowFormat();
    void DropNetworkJob();
    // The folder shown in "dest loc" shortened from its first third with "..." while measure
    // says it is wider than width.
    static std::string ShortenFolderText(std::string text, int32_t width, const std::function<int32_t(const std::string&)>& measure);

    // ---- State ----
    std::unique_ptr<CMenu> formatMenu;
    char formatName[128] = {};
    PluginMovieRecord record{};
    int32_t start[4] = {};
    int32_t end[4] = {};
    double framesPerSecond = 24.0;
    uint8_t wireFlag = 0;
    int32_t rangeType = kRangeWhole;
    int32_t beeps = 0;  // the system beeps of the dialog, counted for whoever watches

    CElement* FocusField() const { return focusField_; }
    CTextEdit* Field(int32_t i) const
    {
        return i >= 0 && i < 8 && i < int32_t(fields_.Used()) ? *fields_[uint32_t(i)] : nullptr;
    }
    CImElement* DurationButton() const { return durationButton_; }
    CImElement* WorkingButton() const { return workingButton_; }
    CImElement* NetworkButton() const { return networkButton_; }

protected:
    void RefreshMovieOutput() override;
    CUICmFunction* MovieCommands() override { return UICmF(); }

private:
    w3dCAnimManager* Clock_() const;
    void Beep_();
    void ShowFields_(const int32_t parts[4], int32_t first);
    void FocusFirstField_();
    int32_t HandleOwn_(CUIMessage* message);
    int32_t Ok_(CUIMessage* message);
    // The record's destination from the output file, and the movie file name from the output name.
    void TakeOutput_();

    CTextEditTable fields_;
    CElement* focusField_ = nullptr;
    CImElement* durationButton_ = nullptr;
    CImElement* workingButton_ = nullptr;
    CImElement* networkButton_ = nullptr;
    CElement* netrenderSettings_ = nullptr;
    CTxElement* formatText_ = nullptr;
    CTxElement* compressionText_ = nullptr;
    CTxElement* fileNameText_ = nullptr;
    CTxElement* destinationText_ = nullptr;
    bool heartbeatSubscribed_ = false;
};

// The dialog that asks whether an existing movie file is replaced.
class CReplaceMovie : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "replace movie";
    static CReplaceMovie* sReplaceMovie;

    CReplaceMovie(CUICmFunction* commands, CResourceEnv* env);
    ~CReplaceMovie() override;
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
};

// Opens the file with the program the desktop associates with it, through the program's opener
// (CMakeMovie::sOpenWithShell), then puts the floating-point environment back to the program's
// defaults, which the opened program's libraries may have changed. 0, or 6 when it could not.
int32_t OpenWithShell(const CFileSp& file);
