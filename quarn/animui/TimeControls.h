#pragma once
// CTimeControls: the time-controls strip that the lab windows embed: a time line ("guideline")
// with its tick ruler, play range, current-time marker ("scrubber") and read-out ("smpte"), and
// the transport, key, memory-dot, animation-mode and time-options buttons. The strip does not
// know what it animates: the host registers its entities and two callbacks, one for commands
// (next key, add key, ...) and one that evaluates its entities at a key time. The strip changes
// only the document's clock. Its elements live in the host window's tree; the host binds them
// with SetupElements and passes its messages on to HandleMessage and its keys to HandleKey.
//
// The button pressed down in any strip is remembered process-wide until it is let go. Also here:
// the sliding palette tab of the material editors' palettes.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/animui/NanoMovie.h"
#include "quarn/controls/KeyCommands.h"

#include <cstdint>
#include <memory>
#include <vector>

class C3dBase;
class CElement;
class CImage;
class CImElement;
class CMenu;
class CPlatformData;
class CResourceEnv;
class CTxElement;
class CUIHostCanvas;
class CUIMessage;
class w3dCAnimManager;

// The small movie a strip plays in place of evaluating every frame: frame n shown (16 outside the
// movie), and its drawing resources given back when the playing stops.
class CTimeControlsMovie {
public:
    virtual ~CTimeControlsMovie() = default;
    virtual int32_t ShowFrame(int32_t frame) = 0;
    virtual int32_t ReleaseDrawing() { return 0; }
};

// What PlayFrames plays: movie frames first .. last at rate frames a second, once, repeating or
// back and forth.
struct SPlayFramesRequest {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t rate = 0;
    bool interruptible = true;
    bool repeat = false;
    bool pendulum = false;
};

// The clock and the interruption test of the playing; the program's own when null.
struct SPlayFramesTiming {
    int64_t (*now)() = nullptr;  // milliseconds
    void (*sleep)(int32_t milliseconds) = nullptr;
    bool (*interrupted)() = nullptr;  // an event waits or the program left the front
};

class CTimeControls : public CBaseObject {
public:
    // The host's command callback: asked with a code, answers a result code (26: yes).
    using TEventProc = int32_t (*)(int32_t code);
    // The host's evaluate callback: its entities at a key time, while playing or not.
    using TTimeChangedProc = int32_t (*)(double time, bool playing);
    // The codes the strip sends.
    enum ECommand : int32_t {
        kAddKeyAll = 0,
        kDeleteKeyAll = 1,
        kNameAddEntities = 2,
        kNameDeleteEntities = 3,
        kNextKey = 4,
        kPreviousKey = 5,
        kTimeChangeBegins = 6,
        kTellStopped = 7,
        kQueryKey = 8,
        kMoviePlays = 10,
        kDrawNanoFrame = 11,
        kWentToEnd = 12,
        kKeyAdded = 13,
        kKeyDeleted = 14,
    };
    static constexpr float kDefaultSecondsPerPixel = 0.0045f;
    static constexpr float kMinSecondsPerPixel = 0.0005f;
    static constexpr float kMaxSecondsPerPixel = 0.9f;
    static constexpr int32_t kMemoryDots = 7;
    static constexpr int32_t kKeyPopupMenu = 233;
    static constexpr int32_t kStripMenuIdentity = 1603;
    // The identity of the key pop-up; its submenus carry the 1-based position of their item.
    static constexpr int32_t kKeyMenuIdentity = 112233;

    // One animated entity of the host with the first and last of its channels.
    struct SBaseEntry {
        C3dBase* entity = nullptr;
        int32_t first = 0;
        int32_t second = 0;
    };
    // Where the strip's small preview is drawn.
    struct SNanoPreviewArea {
        CiRect area;
        intptr_t value = 0;
        void* target = nullptr;
    };

    // The button pressed down in any strip, or null.
    static CImElement* sHeldButton;

    CTimeControls();
    ~CTimeControls() override;
    CTimeControls(const CTimeControls&) = delete;
    CTimeControls& operator=(const CTimeControls&) = delete;

    // ---- Set-up -------------------------------------------------------------------------------
    // Binds the strip's elements by name inside strip (the host window's element "time
    // controls"), the key pop-up and key commands from env, and shows time 0; a set-up strip is
    // only refreshed. scaleRight chooses "scale right" (else "scale right te") as the zoom handle.
    // 6 when a bound element is missing.
    int32_t SetupElements(CUIHostCanvas* host, CElement* strip, CResourceEnv* env, bool scaleRight);
    // The same for the host that holds strip, with its resources and "scale right".
    int32_t SetupElements(CElement* strip);
    bool IsSetUp() const { return setUp_ != 0; }
    // The clock the strip steers (the document window's when none is given).
    void SetClock(w3dCAnimManager* clock) { clock_ = clock; }
    w3dCAnimManager* Clock() const;

    // ---- Messages and keys --------------------------------------------------------------------
    // 26 when handled, 0 when not, or an error.
    int32_t HandleMessage(CUIMessage* message);
    // Key-down events are passed over (the character that follows is acted on): the play, start
    // and end key commands, ',' and '.' step by the step unit's frames, '<' and '>' step to keys.
    int32_t HandleKey(CPlatformData& data);

    // ---- The time line -----------------------------------------------------------------------
    // Shows the current time, evaluates there (unless skipped), updates the key indicator and
    // redraws the memory dots.
    int32_t Refresh(bool flag, bool skipEvaluation);
    void RecomputeSpan();
    void ScrollToTime(bool force, double t);
    void PlaceMarker(double t, double fraction, CElement* element);
    void SnapCurrentTimeToStep(double tolerance);
    int32_t ToggleAnimationMode();
    int32_t BeginStep();
    int32_t Stop();
    int32_t ClickGuideline(const C2iVector& point);
    int32_t TrackMove(CUIMessage* message);
    int32_t Zoom(int32_t dx);
    void DrawTicks(bool update);
    int32_t LayoutTimeline();
    void ShowCurrentTime();
    // The current frame of a valid preview movie shown and loaded, the key indicator updated,
    // then the host's evaluate callback at the key time (its error).
    int32_t NotifyTimeChanged(double keyTime, bool playing);
    // The key indicator shown (the "key" image opaque) when forced or when the host answers 26
    // to code 8, else clear.
    int32_t UpdatePlayHilite(bool force);
    // The scrubber's first image, the key indicator, then command 7 to the host (its answer).
    int32_t ResetPlayState();
    // Memory dot 0..6: code 0 stores the current time, 1 empties the dot, other codes recall it.
    int32_t MemoryDot(int32_t dot, int32_t code);
    // Frame-by-frame play over the play range while the program stays in front and no event
    // waits (a once run ends at the range's end): the host evaluates each frame. 0 or the
    // host's first error; a press that stopped it over "stop" stops the clock.
    int32_t Play();
    // The transport: the next or previous key through the host, one frame on or back (each
    // repeated while the button is held), time 0 or the duration (with usePlayRange the play
    // range's ends). 26 when done, else the host's first error.
    int32_t StepToNextKey() { return StepKeys_(true); }
    int32_t StepToPreviousKey() { return StepKeys_(false); }
    int32_t StepFrameForward() { return StepFrames_(true); }
    int32_t StepFrameBack() { return StepFrames_(false); }
    int32_t GoToStart(bool usePlayRange) { return GoTo_(false, usePlayRange); }
    int32_t GoToEnd(bool usePlayRange) { return GoTo_(true, usePlayRange); }
    // Shows the movie's frames at the request's rate from the clock's place in the play range,
    // moving the clock along: 0 at the end of a once run, 27 when interrupted, or the error of
    // showing a frame. The play range is put back whatever ends the loop.
    int32_t PlayFrames(CTimeControlsMovie& movie, const SPlayFramesRequest& request,
                       const SPlayFramesTiming* timing = nullptr);
    // The lab's play with preview playback: the recorded preview movie (recorded first when
    // stale) shown over the whole recording at the clock's rate, repeating in play mode 1 and
    // back and forth in mode 2. 0, the recording's or a frame's error (an interruption flushes
    // the queue and answers 0).
    int32_t PlayMovie();
    // "play" with preview playback: the clock moved into the play range, "stop" hidden and
    // "play" pressed while the host hears 10 and PlayMovie runs; a press that stopped it over
    // "stop" then stops the clock. 26 or PlayMovie's error.
    int32_t PlayPreviewMovie();
    // The clock and interruption test PlayMovie plays by (the program's own when null).
    void SetPlayTiming(const SPlayFramesTiming* timing) { playTiming_ = timing; }
    // The movie's drawing given back and the current time shown; 0 when not playing.
    int32_t StopPlaying();
    bool Playing() const { return playing_ != 0; }
    // The image the lab draws each preview frame into (null: the strip has no preview movie);
    // the movie is emptied.
    void SetNanoPreview(CImage* preview);
    // Records the preview movie over the play range: for each frame the host draws it into the
    // preview image (code 11) and the movie keeps a copy, until the range's end. 0 when done
    // (the movie is then valid), 27 when interrupted (frame 0 shown), or the host's answer.
    // Nothing (0) without a preview or when a replay is wanted.
    int32_t RecordNanoPreview(bool replay);
    CNanoMovie& NanoMovie() { return nanoMovie_; }
    // Whether the recorded preview movie still matches the play range.
    bool NanoMovieValid() const { return nanoMovieValid_; }
    void SetNanoMovieValid(bool valid) { nanoMovieValid_ = valid; }

    // The strip's button procedures: the scrubber's and read-out's tracking (a double click
    // asks for the time dialog), the hover highlight of the image buttons, the memory dots.
    static int32_t TrackButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t HoverButtonProc(CElement* element, const C2iVector& point);
    static int32_t MemoryDotProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The procedure of the pressed-image buttons "start", "end", "play" and "stop": shown
    // pressed (opacity 1) while the pointer is held inside, released (0) outside; on release
    // the element keeps 0.5 until the next drawing (0 at once when released outside), becomes
    // the held button and the out element, and a release inside sends its click message, whose
    // answer is returned (0 outside).
    static int32_t PressedImageButtonProc(CElement* element, CElement*& hit, const C2iVector& point,
                                          CPlatformData& event);

    // ---- Key menus ----------------------------------------------------------------------------
    // One press on "add key" / "del key" at a desktop point: the host hears 2 or 3, then a
    // press let go within 10 ticks keys (0) or unkeys (1) everything, a longer one pops up the
    // key menu. The tracking's result (24 when nothing was chosen), the quick action's answer,
    // or the first error of the menu or the host. The button's opacity comes back.
    int32_t AddKeyButton(const C2iVector& where);
    int32_t DeleteKeyButton(const C2iVector& where);
    // Fill a top menu: one item per animated entry (for the delete menu: keyed at the current
    // time), each with a submenu of its channels headed by all-channels and a separator; the
    // channels straight in the top menu for one animated entry (delete: one entry). 9 for memory.
    int32_t BuildAddKeyMenu(CMenu& top);
    int32_t BuildDeleteKeyMenu(CMenu& top);
    int32_t BuildAddChannelMenu(const SBaseEntry& entry, CMenu& top, uint32_t position, bool intoTop);
    int32_t BuildDeleteChannelMenu(const SBaseEntry& entry, CMenu& top, uint32_t position, bool intoTop);
    // Pop the menu up and act on the choice: item 1 all channels, items from 3 one channel (the
    // delete menu's key within 0.0001 of the current time; with Shift every key). 24 when
    // nothing was chosen, 26 when done, or the key operation's error.
    int32_t TrackAddKeyMenu(CMenu& top, const C2iVector& where);
    int32_t TrackDeleteKeyMenu(CMenu& top, const C2iVector& where);
    int32_t AddKeysEverywhere();
    int32_t DeleteKeysEverywhere();
    void FreeMenuTables();
    // The identity of item (1-based) of the submenu whose scrolling menu was chosen, with the
    // submenu's position in the table (-1 and 0 for a menu that is not one of them).
    int32_t ChannelOfChoice(intptr_t chosenSubmenu, uint32_t item, uint32_t& position) const;
    uint32_t SubmenuCount() const { return uint32_t(subMenus_.size()); }
    CMenu* Submenu(uint32_t i) const { return i < subMenus_.size() ? subMenus_[i].get() : nullptr; }

    // ---- Entries and the host -----------------------------------------------------------------
    // Enabling keeps value and target for the small preview drawn in area; disabling clears
    // the value.
    void SetActiveArea(bool enable, const CiRect& area, intptr_t value, void* target);
    int32_t ClearEntries();
    // Appends {entity, first, second} after emptying the table when asked; a null or invalid
    // entity is left out (0); 9 when the table cannot grow.
    [[nodiscard]] int32_t AddEntry(C3dBase* entity, int32_t first, int32_t second, bool emptyFirst);
    int32_t ResetTimeScale();

    bool Enabled() const { return enabled_ != 0; }
    intptr_t Value() const { return value_; }
    const SNanoPreviewArea& NanoPreview() const { return nanoPreview_; }
    uint32_t EntryCount() const { return entries_.Used(); }
    const SBaseEntry& Entry(uint32_t i) const { return *entries_[i]; }
    float SecondsPerPixel() const { return secondsPerPixel_; }
    void SetSecondsPerPixel(float seconds) { secondsPerPixel_ = seconds; }
    double Origin() const { return origin_; }
    double Span() const { return span_; }
    TEventProc EventProc() const { return eventProc_; }
    void SetEventProc(TEventProc proc) { eventProc_ = proc; }
    TTimeChangedProc TimeChangedProc() const { return timeChangedProc_; }
    void SetTimeChangedProc(TTimeChangedProc proc) { timeChangedProc_ = proc; }
    CElement* StripElement() const { return strip_; }
    // The bound element of that name (null before set-up or when the strip has none).
    CElement* Bound(const char* name) const;
    CImElement* KeyIndicator() const { return key_; }
    void SetKeyIndicator(CImElement* element) { key_ = element; }
    CImElement* Scrubber() const { return scrubber_; }
    void SetScrubber(CImElement* element) { scrubber_ = element; }

protected:
    // Shows the key menu at a desktop point: true when something was chosen (see
    // CMenu::TrackPopup for chosen, item and inSub).
    virtual bool PopUpKeyMenu(CMenu& menu, const C2iVector& where, intptr_t& chosen, uint32_t& item, bool& inSub);

private:
    int32_t StepKeys_(bool next);
    int32_t StepFrames_(bool forward);
    int32_t GoTo_(bool end, bool usePlayRange);
    std::unique_ptr<CMenu> NewKeyMenu_(int32_t identity, int32_t& err);
    int32_t AppendChannelListHead_(CMenu& menu);
    int32_t BuildChannelMenu_(bool add, const SBaseEntry& entry, CMenu& top, uint32_t position, bool intoTop);
    int32_t BuildKeyMenu_(bool add, CMenu& top);
    int32_t TrackKeyMenu_(bool add, CMenu& top, const C2iVector& where);
    int32_t KeyButton_(bool add, const C2iVector& where);
    void ShowNanoFrame_(int32_t frame);
    int32_t QuickKeyAction_(bool add);
    int32_t Command_(int32_t code) { return eventProc_ ? eventProc_(code) : 0; }
    int32_t HandleClick_(CUIMessage* message);
    // The start of either play: the button let go and the queue emptied, one step of the clock,
    // "stop" hidden (else made clear) and "play" pressed.
    void BeginPlay_(w3dCAnimManager& clock, bool hideStop);
    int32_t TimeOptionsMenu_(const C2iVector& where);
    uint32_t StepFrameCount_() const;

    CUIHostCanvas* host_ = nullptr;
    CResourceEnv* env_ = nullptr;
    w3dCAnimManager* clock_ = nullptr;
    uint8_t setUp_ = 0;
    uint8_t enabled_ = 0;
    intptr_t value_ = 0;
    CDynTable<SBaseEntry> entries_;
    SNanoPreviewArea nanoPreview_;
    CKeyCommands keyCommands_;
    TEventProc eventProc_ = nullptr;
    TTimeChangedProc timeChangedProc_ = nullptr;
    CElement* strip_ = nullptr;  // not owned
    CTimeControlsMovie* movie_ = nullptr;  // while playing; not owned
    const SPlayFramesTiming* playTiming_ = nullptr;
    uint8_t playing_ = 0;
    bool nanoMovieValid_ = false;
    CNanoMovie nanoMovie_;
    CImage* nanoPreviewImage_ = nullptr;  // the lab's
    CElement* guideline_ = nullptr;
    CImElement* scrubber_ = nullptr;
    CTxElement* smpte_ = nullptr;
    CImElement* autoKey_ = nullptr;
    CImElement* play_ = nullptr;
    CImElement* stop_ = nullptr;
    CImElement* key_ = nullptr;
    CImElement* prev_ = nullptr;
    CImElement* next_ = nullptr;
    CImElement* dots_[kMemoryDots] = {};
    CImElement* highlightedDot_ = nullptr;
    CImElement* scale_ = nullptr;
    CImElement* workingCap_ = nullptr;
    CElement* workingBar_ = nullptr;
    CElement* recordedBar_ = nullptr;
    CImElement* ticker_ = nullptr;
    CiRect guidelineRect_;
    double origin_ = 0.0;
    double span_ = 0.0;
    int32_t accumulator_ = 0;
    double dragValue_ = 0.0;
    double dragStartDuration_ = 0.0;
    bool savedAnimationMode_ = false;
    float savedScaleOpacity_ = 0.0f;
    float secondsPerPixel_ = kDefaultSecondsPerPixel;
    // While a key menu is up: its submenus and the entity of each, in the same order.
    std::vector<std::unique_ptr<CMenu>> subMenus_;
    std::vector<C3dBase*> menuObjects_;
};

// Whether a is at most b (within 1e-10).
inline bool IsAtMost(double a, double b)
{
    return a - b < 0.0000000001;
}

// Whether a button press waiting in the queue lies over the element (shown).
bool ButtonPressWaitsOver(const CElement* element);

// Lets go of the held button: its first image shown (redrawn) and its list back at entry 0.
void ReleaseHeldButtonImage();

// Slides a palette's tab (tabs[index]). Hiding puts it at (0, 47) with opacity 0.1; showing a
// tab that is not fully opaque steps it up or down to y = 27 one pixel at a time, its opacity
// growing evenly to 1. kErrNotFound for an index past the table or an empty entry.
int32_t AnimatePaletteTab(const CDynTable<CImElement*>& tabs, uint32_t index, bool show, bool redraw);
