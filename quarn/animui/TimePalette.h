#pragma once
// CTimePalette: the document window's time palette. It shows the document's animation clock on
// a time scale (the recorded bar, the working range with its end cap, tick marks, the current-
// time scrubber and the zoom handle), offers the transport and key buttons, seven memory dots,
// the time options and the time room button, and on its second face, the selection area,
// selects objects by kind and family. There is one palette per program (sTimePalette).
//
// The palette reaches the document window through CDocWindowLink; the time read-out is the
// control palette's "smpte" text (sTimeText), which the palette manager hands over.

#include "fulcrum/ui/UIHostCanvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/controls/KeyCommands.h"

class CAppl;
class C3dAnimBase;
class C3dDocument;
class CDocWindowLink;
class CElement;
class CImElement;
class CMenu;
class CTimeChangeAction;
class CTxElement;
class w3dCAnimManager;

// The time palette's element under the pointer, program-wide; null when none.
extern CElement* TimePaletteHoveredElement;

class CTimePalette : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "time palette";
    static constexpr const char* kGroup = "time palette";
    static constexpr const char* kGuideLineGroup = "guide line";
    static constexpr const char* kSoloButtonName = "solo mode";
    static constexpr const char* kProgressTextPath = "progress container|progress text";
    static constexpr int32_t kMemoryDotCount = 7;
    static constexpr float kDefaultSecondsPerPixel = 0.0045f;
    static constexpr float kMinSecondsPerPixel = 0.0005f;
    static constexpr float kMaxSecondsPerPixel = 0.9f;
    // The menu resources the palette reads.
    static constexpr int32_t kPaletteMenu = 1;
    static constexpr int32_t kObjectMenu = 232;
    static constexpr int32_t kTimeOptionsMenu = 1354;
    static constexpr int32_t kStepUnitMenu = 229;
    static constexpr int32_t kPlayModeMenu = 234;
    static constexpr int32_t kTimeDisplayMenu = 228;
    static constexpr int32_t kAddKeyMenu = 1356;
    // Bit 1 of the program's interaction flags: a time change is in progress.
    static constexpr uint32_t kTimeChangeInProgress = 0x1;
    // Bit 0x10: in play mode once, the shown preview movie plays on from the clock's next step,
    // from its first frame when that step ends the animation.
    static constexpr uint32_t kPlayFromClock = 0x10;
    // Where KeepState keeps the palette's state in the preferences record.
    static constexpr uint32_t kPrefListMode = 0x086;
    static constexpr uint32_t kPrefSelectionFace = 0x087;
    static constexpr uint32_t kPrefAnimationMode = 0x08C;
    static constexpr uint32_t kPrefStepUnit = 0x0A0;
    static constexpr uint32_t kPrefInteractionFlags = 0x048;
    static constexpr uint32_t kPrefRecordSize = 0x100;

    // The program's palette (the one made and set up last), null once it is gone.
    static CTimePalette* sTimePalette;
    // The control palette's time read-out, or null.
    static CTxElement* sTimeText;
    // The program's interaction flags (bit 1: a time change is in progress).
    static uint32_t sInteractionFlags;
    static void SetInteractionFlag(uint32_t bit, bool on);

    // appl: the application the palette is made in (its pointer, keys and heartbeat); a palette
    // made without one (a test of its parts) does nothing that needs it.
    CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style, CAppl* appl = nullptr);
    // Keeps its state in the preferences record first.
    ~CTimePalette() override;
    CTimePalette(const CTimePalette&) = delete;
    CTimePalette& operator=(const CTimePalette&) = delete;

    // The preferences record KeepState reads and writes (at least kPrefRecordSize bytes; the
    // shell's). Without one the palette keeps nothing.
    void SetPreferencesRecord(uint8_t* record) { prefs_ = record; }

    // ---- Set-up and state -------------------------------------------------------------------
    // The canvas's set-up: lays the palette out from "time palette" and binds its elements. 6
    // when a bound element or menu 232 is missing, 9 without memory for the menu, 13 when the
    // heartbeat refuses the palette, else the layout's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t SetupElements(CResourceEnv* env);
    // Keeps (restore false, or a record whose first word is not 1) or restores the selection
    // list mode, the face, the clock's animation mode and step unit and the interaction flags.
    int32_t KeepState(bool restore);
    // Hides the progress view and shows the palette's face.
    int32_t ShowPanels();
    // A movie render's progress view in the face's place, and the face back afterwards.
    int32_t ShowMovieProgress();
    int32_t EndMovieProgress() { return ShowPanels(); }
    bool MovieProgressShown() const;
    // Switches between the time face and the selection face.
    int32_t ToggleSelectionMode();
    bool SelectionFaceShown() const { return selectionFace_ != 0; }
    uint8_t SelectionListMode() const { return listMode_; }
    void SetSelectionListMode(uint8_t mode) { listMode_ = mode; }

    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The palette's own menu bar: its "Time" menu.
    int32_t HandleWinCommand(CPlatformData& data) override;
    // The palette's click handler by element name; 26 when handled.
    int32_t HandleClick(CUIMessage* message);

    // ---- The time scale ---------------------------------------------------------------------
    // Puts the marker so that fraction f of its width lies on the time's pixel of the guide
    // line (clamped to the line's ends).
    void PlaceTimeMarker(CElement* marker, double t, double f, bool redraw);
    // The play range kept inside the animation and the bars and the cap placed.
    int32_t UpdatePlayRange(bool redraw);
    // Scrolls so that t shows; with a move (or force) the ticks and the range follow.
    int32_t ScrollToTime(bool redraw, bool force, double t);
    // The tick marks of the step unit; 9 when the tick picture cannot be walked.
    int32_t DrawTickMarks(bool redraw);
    void SetTimeText(const char* text, bool redraw);
    // Scrolls to, marks and writes the current time; with the animation mode on (or update)
    // the document window hears of it; then the key indicator and the memory dots.
    int32_t ShowCurrentTime(bool redrawViews, bool redraw, bool update, bool refreshNow);
    // Shows the clock's current time: scrolled to, marked and written.
    void ShowClockTime();
    // The clock of the palette's document, or null.
    w3dCAnimManager* LinkedClock() const { return Clock_(); }
    // The current time onto the step when it lies within tolerance of it (-1: one step).
    int32_t SnapScrubTime(double tolerance);
    // A click on the guide line at point (guide line coordinates): sets and drags the range.
    int32_t GuideLineClick(const C2iVector& point);
    // The moves of the drags; 26.
    int32_t TrackDrag(CUIMessage* message);
    // One zoom step in a direction (a horizontal move): the seconds a pixel by 0.001 more
    // (direction > 0) or less, within [0.0005, 0.9]; a current time left outside the new visible
    // span moves onto its nearer end and the scene follows; the time cursor shown on the current
    // time. 26 (also for direction 0, which does nothing), or the scene's error.
    int32_t ZoomScale(int32_t direction);
    // The visible span from the guide line's width and the seconds a pixel; the ticks redrawn.
    void UpdateScale();
    // The guide laid out between its end groups: the fill stretched between them, the guide
    // line from the left group's left edge to the right group's right edge less its two
    // margins (as the palette's file placed it), the tick picture the line's size at its
    // origin; then UpdateScale. 0, or 9 when the tick picture cannot be made.
    int32_t LayoutScale();
    // The height of the palette's layout as its file gives it: the window needs its menu bar's
    // rows on top of that.
    int32_t LayoutHeight() const { return layoutHeight_; }
    // The scale back at its default seconds per pixel, the ticks and the scroll redrawn for it.
    void ResetTimeScale();
    // The 'rese' command's reset: the selection list off and the selection face shown (the
    // selection and transport groups in, the time and key controls out), auto-key off with its
    // button dark, the clock stepping by frames (unit 1); the scale redrawn. 0.
    int32_t ResetToDefaults();
    // The clock to the frame, the scale scrolled to it, the marker on it, the time written and
    // the key stepping shown. 0.
    int32_t SetCurrentFrame(uint32_t frame);

    double ScrollOrigin() const { return origin_; }
    double VisibleSpan() const { return span_; }
    float SecondsPerPixel() const { return secondsPerPixel_; }
    void SetSecondsPerPixel(float spp) { secondsPerPixel_ = spp; }
    // The pixel of a playback time from the guide line's left end.
    int32_t TimeToPixel(double t) const;
    const CiRect& GuideLineRect() const { return guideLineRect_; }

    // ---- Transport and keys -----------------------------------------------------------------
    int32_t Play();
    int32_t GoToStart(bool toPlayRange);
    int32_t GoToEnd(bool toPlayRange);
    int32_t GoToZero();
    // The "auto key" click: automatic key recording (the clock's animation mode) switched on or
    // off, the button lit while it is on.
    int32_t ToggleAutoKey();
    int32_t NextKey() { return StepToKey_(true); }
    int32_t PreviousKey() { return StepToKey_(false); }
    int32_t StepFrameForward() { return StepFrames_(true); }
    int32_t StepFrameBack() { return StepFrames_(false); }
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t BeginTimeChange();
    int32_t EndTimeChange(bool redrawViews, bool evaluate, bool refreshNow, bool refreshAfter);
    // Lights "key" when a relevant channel has a key at the current key time; with snap the
    // clock moves exactly onto a key within the key tolerance (never onto time 0).
    int32_t UpdateKeyIndicator(bool redraw, bool snap);
    // The document window's reaction to a new current time: evaluation, the views, the key
    // indicator.
    int32_t CurrentTimeChanged(bool redrawViews, bool evaluate, bool refreshNow, bool noSnap);
    // The palettes hear that the time changed (object information, the sky palette).
    void TimeChangedRefresh();
    // The memory-dot click: store (0), clear (1) or go to (2) the dot's time.
    int32_t MemoryDotClick(int32_t dot, int32_t command);
    // The select-by-type buttons; names not in the table select nothing. 0.
    int32_t SelectByType(const char* name);
    // The selection face's arrows: "sel prev object" and "sel next object" step through the
    // kinds (in selection list mode, through the scene's objects, the selection kept with
    // Shift), "sel first object" and "sel last object" through the current kind's objects (in
    // list mode, through the families). False, nothing done, for another name.
    bool StepSelection(const char* name);
    // The delete-keys command of "del key" with the modifiers held.
    int32_t DeleteKeys(bool shift, bool option, bool command);
    // The key menus over menu 1356 (the scene camera, the sky, the sun light): each item gets a
    // submenu of its channels headed by all-channels and a separator; the selected objects but
    // cameras follow after a separator, by name. The add menu lists every channel; the delete
    // menu only those keyed at the current time (every animated one with allKeys), an empty
    // fixed item disabled. 6 without the document or the three items, 9 without memory.
    int32_t BuildAddKeyMenu(CMenu& top);
    int32_t BuildDeleteKeyMenu(CMenu& top, bool allKeys);
    // One channel submenu attached to item position of top (its identity the position): the
    // add list holds channels first..last; the delete list the object's channels keyed at the
    // current time (every animated one with allKeys); listed receives the channel count.
    // 9 without memory.
    int32_t BuildAddChannelMenu(C3dAnimBase* object, CMenu& top, uint32_t position, int32_t first, int32_t last);
    int32_t BuildDeleteChannelMenu(CMenu& top, uint32_t position, C3dAnimBase* object, bool allKeys,
                                   uint32_t* listed = nullptr);
    // The add-key menu at a desktop point: a channel list's item 1 keys its item on every
    // channel, an item from 3 on that channel alone, each at the current time. 24, or the
    // first error of the keying.
    int32_t TrackItemMenu(const C2iVector& where, CMenu& menu);
    // Deletes the submenus of the last key menu and empties its object table.
    void FreeMenuItems();
    size_t KeySubMenuCount() const { return keySubMenus_.size(); }
    // ---- Modes -------------------------------------------------------------------------------
    // The palette's mode is the entry its mode image element shows. ShowMode takes the entry
    // index of that element's image list as the mode (without the element the stored mode
    // stays), shows that entry (the element redrawn with redraw) and updates the key controls:
    // disabled for modes 2 to 7, enabled otherwise. 0, or the image's error.
    int32_t ShowMode(bool redraw);
    int32_t ShowModeAndRedraw() { return ShowMode(true); }
    // With disable the extra key control is hidden and the six key buttons are disabled;
    // otherwise the extra control is shown and the buttons enabled, but for the first ("add
    // key"), which stays disabled while the mode is 1 and the main camera tracks a target.
    void UpdateKeyControls(bool disable);
    int32_t Mode() const { return mode_; }
    CImElement* ModeImage() const { return modeImage_; }
    void SetModeImage(CImElement* element) { modeImage_ = element; }
    CElement* ExtraKeyControl() const { return extraKeyControl_; }
    void SetExtraKeyControl(CElement* element) { extraKeyControl_ = element; }
    static constexpr int32_t kKeyButtonCount = 6;
    // The key buttons in order: "add key", "del key", "prev", "next", "auto key", "key" (null
    // before set-up).
    CImElement* KeyButton(int32_t i) const;

    // The pending undo action of a time change, or null.
    CTimeChangeAction* PendingTimeChange() const { return pending_; }

    // The family, type and sub-type a select-by-type element name stands for; false for other
    // names.
    static bool SelectByTypeCodes(const char* name, uint32_t& family, uint32_t& type, uint32_t& subType);
    // The help list an element's name stands for: the selection steppers take theirs by the
    // selection list mode (family mode), every other element its own name.
    static const char* HelpKey(const char* name, bool familyMode);

    // ---- Element procedures -----------------------------------------------------------------
    static int32_t ScrubberButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FlashButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PaletteButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t MemoryDotButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t HoverTrack(CElement* element, const C2iVector& point);
    static int32_t HoverFlash(CElement* element, const C2iVector& point);
    static int32_t HoverShowOn(CElement* element, const C2iVector& point);
    static int32_t HoverShowOnOff(CElement* element, const C2iVector& point);
    static int32_t HoverDim(CElement* element, const C2iVector& point);
    static void ClearMemoryDotSelection();
    // The memory dot shown as selected, the element under the pointer, the last pressed button.
    static CImElement* sSelectedDot;
    static inline CElement*& sHoverElement = TimePaletteHoveredElement;
    static CElement* sLastPressed;

    // The elements found by name at set-up (null before).
    CElement* Element(const char* name) const;
    CImElement* SoloButton() const { return soloButton_; }
    void SetSoloButton(CImElement* button) { soloButton_ = button; }
    bool SoloModeOn() const { return soloModeOn_ != 0; }
    bool AllVisible() const { return allVisible_ != 0; }
    void SetSoloModeOn(bool on) { soloModeOn_ = on ? 1 : 0; }
    CImElement* MemoryDot(int32_t i) const { return i >= 0 && i < kMemoryDotCount ? dots_[i] : nullptr; }
    const CKeyCommands& KeyCommands() const { return keyCommands_; }
    // The progress view's text (an animation render's progress line); false when the layout
    // has no such element.
    bool SetProgressText(const char* text);
    CTxElement* ProgressText() const { return progressText_; }

private:
    struct SRangeWatch_;
    CAppl* appl_ = nullptr;
    // The application of the palette that owns the element (or of the program's palette).
    static CAppl* ApplOf_(CElement* element);
    int32_t layoutHeight_ = 0;
    // The document window, its document and clock (null without a window).
    // Shows the select-by-type button of the kind at full opacity for two ticks.
    void FlashKindButton_(int32_t kind);
    CDocWindowLink* Link_() const;
    C3dDocument* Document_() const;
    w3dCAnimManager* Clock_() const;
    static int32_t HeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    // The help of the element under the pointer: a type-5 message with the two texts of the
    // element's help list and a type-6 message with its rectangle; an empty pair of each takes
    // it away.
    void AnnounceHelp_(CElement* element);
    void WithdrawHelp_();
    // "sel families": the button lit, the families in use popped up at the point (a desktop
    // point) and the chosen family selected by the document window; 1 without a window, else 0.
    int32_t FamiliesClick_(const C2iVector& where);
    // "sel pal options": the button lit while the document window's selection options menu is
    // up at the point; the all-visible flag kept here. The selection's answer.
    int32_t SelectionOptionsClick_(const C2iVector& where);
    int32_t Bind_(CElement* parent, const char* name, CElement** out, TButtonProc button, THeartbeatProc heartbeat);
    int32_t BindImage_(CElement* parent, const char* name, CImElement** out, TButtonProc button,
                       THeartbeatProc heartbeat);
    int32_t StepToKey_(bool next);
    int32_t StepFrames_(bool forward);
    int32_t GoToTime_(bool end, bool toPlayRange);
    int32_t MoveClockTo_(double t);
    int32_t TimeOptionsClick_(const C2iVector& where);
    // The palette's "Time" menu and the time options' items: 'edtm' opens the edit-time dialog,
    // 'trom' the time room. Whether the code was one of them.
    bool TimeMenuCommand_(uint32_t code);
    // "add key": keys for the selection (or the sky and the sun) at the current time; a press
    // held over 11 ticks chooses the channel from a menu (24 when one was chosen).
    int32_t AddKeyClick();
    // The "del key" press: the delete menu while held past 10 ticks, else the delete-keys
    // command.
    int32_t DelKeyClick();
    class CDeleteKeyHost_;
    int32_t BuildChannelMenu_(bool add, CMenu& top, uint32_t position, C3dAnimBase* object, int32_t first,
                              int32_t last, bool allKeys, uint32_t& listed);
    int32_t BuildKeyMenu_(bool add, CMenu& top, bool allKeys);
    // Tracks the key menu: true when a channel list's item was chosen, with its number (1 all
    // channels, 3 on one channel), its item and the channel.
    bool TrackKeyMenu_(CMenu& top, const C2iVector& where, int32_t& item, C3dAnimBase*& object, int32_t& channel);
    // Keys the items at the current time (the duration extended to it) on the channel (-1: all),
    // their trajectories refreshed, then the views, the key indicator and the play range: 0 or
    // the first error.
    int32_t RecordKeys_(const std::vector<C3dAnimBase*>& items, int32_t channel);
    // Play while the window shows its preview movie: the movie played from the clock's frame of
    // the play range; its result.
    int32_t PlayPreviewMovie_();
    // "play" back on picture 0, lit only while the pointer is over it.
    void PlayButtonReleased_();
    // "auto key" shows the clock's animation mode: picture 1 and lit while keys are recorded,
    // else picture 0 and dark; lit, the pointer's passing leaves it as it is.
    void ShowAutoKeyState_(bool redraw);
    int32_t PostTimeChange_();
    void SetFastPreview_(bool on);
    // The frames of one step of the step unit.
    uint32_t StepFrames_() const;

    uint8_t* prefs_ = nullptr;
    CElement* progressContainer_ = nullptr;
    CElement* progress_ = nullptr;
    CTxElement* progressText_ = nullptr;
    CElement* paletteContainer_ = nullptr;
    CElement* timeGuide_ = nullptr;
    CElement* timeControls_ = nullptr;
    CElement* keyControls_ = nullptr;
    CElement* selectionContainer_ = nullptr;
    CElement* vcrContainer_ = nullptr;
    CElement* backgroundBlank_ = nullptr;
    CElement* pageFlip_ = nullptr;
    CElement* selLeft_ = nullptr;
    CElement* selRight_ = nullptr;
    CImElement* scrubber_ = nullptr;
    int32_t scrubberHalfWidth_ = 0;
    CiRect guideLineRect_;
    CImElement* dots_[kMemoryDotCount] = {};
    CImElement* play_ = nullptr;
    CImElement* previewButton_ = nullptr;
    CImElement* key_ = nullptr;
    CImElement* timeOptions_ = nullptr;
    CImElement* prev_ = nullptr;
    CImElement* next_ = nullptr;
    CImElement* autoKey_ = nullptr;
    CImElement* addKey_ = nullptr;
    CImElement* delKey_ = nullptr;
    std::vector<std::unique_ptr<CMenu>> keySubMenus_;  // the last key menu's channel lists
    std::vector<C3dAnimBase*> keyMenuObjects_;         // their items, in the same order
    CElement* guideLine_ = nullptr;
    CImElement* workingCap_ = nullptr;
    CElement* workingBar_ = nullptr;
    CElement* recordedBar_ = nullptr;
    CImElement* tickerMark_ = nullptr;
    // The guide line's distances from the left group's left edge and the right group's right
    // edge, as the palette's file placed it.
    int32_t guideMarginLeft_ = 0;
    int32_t guideMarginRight_ = 0;
    CElement* guideBackLeft_ = nullptr;
    CElement* guideBackFill_ = nullptr;
    CElement* guideBackRight_ = nullptr;
    CImElement* scaleRight_ = nullptr;
    double origin_ = 0.0;
    double span_ = 0.0;
    int32_t accumulator_ = 0;
    CImElement* soloButton_ = nullptr;
    CImElement* modeImage_ = nullptr;
    CElement* extraKeyControl_ = nullptr;
    int32_t mode_ = 0;
    CElement* selFamilies_ = nullptr;
    CElement* selPalOptions_ = nullptr;
    CMenu* paletteMenu_ = nullptr;
    CMenu* objectMenu_ = nullptr;
    uint8_t listMode_ = 0;
    uint8_t soloModeOn_ = 0;
    uint8_t allVisible_ = 0;  // the selection options menu's "all visible" item
    uint8_t selectionFace_ = 1;
    float secondsPerPixel_ = kDefaultSecondsPerPixel;
    double dragTime_ = 0.0;
    CTimeChangeAction* pending_ = nullptr;
    C2iVector pointerPosition_;
    CKeyCommands keyCommands_;
    // Saved during drags: the zoom handle's opacity and the clock's animation mode.
    float savedScaleOpacity_ = 0.0f;
    bool savedAnimationMode_ = false;
    bool setUp_ = false;
};

// Holds the clock's animation mode on (or as given) and puts it back at the end of the scope.
class CAnimationModeKeeper {
public:
    CAnimationModeKeeper(w3dCAnimManager* clock, bool on = true);
    ~CAnimationModeKeeper();
    CAnimationModeKeeper(const CAnimationModeKeeper&) = delete;
    CAnimationModeKeeper& operator=(const CAnimationModeKeeper&) = delete;

private:
    w3dCAnimManager* clock_;
    bool saved_ = false;
};

// The state of an animation render that its progress line shows.
struct SRenderProgress {
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    int32_t currentFrame = 0;
    double elapsedSeconds = 0.0;
};

// The built-in progress format: elapsed text, remaining text, frames done, frames, percent.
inline constexpr const char* kRenderProgressFormat = "Elapsed %s  Remaining %s  Frame %ld of %ld (%ld%%)";
// Seconds as "h:mm:ss".
std::string RenderDurationText(double seconds);
// The progress line of the time palette: frames = last - first + 1 (1 when last is before first),
// done = current - first + 1 (0 before the first). Before 2 frames are done the remaining time
// reads `calculating` ("Calculating..." when null). The format comes from a resource file: one
// that does not take exactly the values of kRenderProgressFormat, in that order, is replaced by
// it.
std::string RenderProgressLine(const char* format, const SRenderProgress& state, const char* calculating);

// Sets (on) or clears the bits of the program's global state word, the time palette's
// interaction flags (bit 0x1: the user is changing the time, so evaluations skip leaf materials).
inline void SetGlobalStateFlags(uint32_t bits, bool on) { CTimePalette::SetInteractionFlag(bits, on); }

// The program's time palette, when there is one, scrolls to, marks and writes the document's
// current time, redrawing the views (editors call it after they change the time). 0.
int32_t SyncTimePaletteToCurrentTime();
