#pragma once
// CTimeRoom: the time room, a full-screen window that shows every animated item of the scene as
// a list of tracks along one time scale. Each track row shows an indented name, a visibility
// icon, an open/close arrow, a coloured time bar from the first to the last key and one key mark
// per key. The user scrubs the time scale's markers, plays the animation from the heartbeat,
// jumps between keys and frames with the drawer's transport buttons and the keys, selects and
// deletes keys (one undo step), and closes the room with Done (Return, Escape or Command+N).
//
// There is one room per program (sTimeRoom). It reaches the document window through
// CDocWindowLink; times live in the document's animation clock.

#include "fulcrum/ui/UIHostCanvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "quarn/anim/CurveView.h"
#include "quarn/anim/VelocityPreset.h"
#include "quarn/animui/TimeScale.h"

class CAppl;
class C3dAnimBase;
class CDeleteMarkerAction;
class C3dCamera;
class C3dObject;
class C3dMaterial;
class C3dDocument;
class C3dDraw;
class CImage;
class CDocWindowLink;
class CElement;
class CFoStyle;
class CExObject;
class CImElement;
class CIxImage;
class CTxElement;
class w3dCAccelEngine;
class w3dCAnimManager;
class w3dCTimelineBase;
class CResourceEnv;
class CResRef;
class CSpoolSys;

// Swaps every touched object's hidden state with the one it keeps for the other state (normal or
// inside the time room). Opening leaves hidden objects alone unless they are cameras or left out
// of the room's list of all items; closing touches the objects opening marked. 9 when the object
// table cannot be held.
int32_t SwapTimeRoomVisibility(C3dDocument& document, bool closing);
// The time room's own camera in its starting place; null without memory.
C3dCamera* MakeTimeRoomCamera();
// Orders two elements by the time (a float's bits) in their user datum 2: 0 within 1e-4, -1
// when a's is earlier, else 1. SortElementsByTime sorts a table of element pointers with it.
int32_t CompareElementTimes(CExObject* const* a, CExObject* const* b);
void SortElementsByTime(CExObject** elements, size_t count);
// A memory-dot element that shows a stored memory: user datum 2 set and picture index 1.
bool IsLatchedElement(CExObject* element);

class CTimeRoom : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "time room";
    static constexpr const char* kGroup = "time room";
    static constexpr const char* kRowResource = "bar";
    static constexpr const char* kKeyMarkResource = "timemarker";
    static constexpr const char* kSpecialNamesList = "Special object names";
    static constexpr int32_t kHandled = 26;
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kTimeDotCount = 7;
    static constexpr int32_t kNameCut = 9;
    static constexpr int32_t kDrawerSlide = 82;
    static constexpr int32_t kOptionsMenu = 222;
    static constexpr int32_t kChannelMenu = 223;
    static constexpr int32_t kTrackMenu = 224;
    static constexpr int32_t kButtonPictures = 1000;
    static constexpr int32_t kTrackColours = 905;
    static constexpr float kDefaultSecondsPerPixel = 0.0045f;
    // Row descendants by number.
    enum : uint32_t { kRowKeyStrip = 1, kRowEye = 2, kRowArrow = 3, kRowName = 4 };

    // The program's room, null once it is gone.
    static CTimeRoom* sTimeRoom;
    // The room that owns an element, or the program's room.
    static CTimeRoom* OfElement(CElement* element);
    // The element and the key mark under the pointer, the highlighted time dot.
    static CElement* sHoverElement;
    static CImElement* sHoverMark;
    static CImElement* sHighlightedDot;
    // The camera memory under the pointer.
    static CImElement* sHighlightedMemory;

    // ---- Track entries ------------------------------------------------------------------------
    class CTLInfoList;
    struct CTLInfo {
        enum : uint32_t { kChannelsMade = 1, kChannelsOpen = 2, kChildrenMade = 4, kChildrenOpen = 8 };
        uint32_t flags = 0;
        C3dAnimBase* item = nullptr;
        w3dCTimelineBase* timeline = nullptr;  // null for an item entry
        int32_t channel = -1;                   // the timeline's channel of its item
        int32_t indent = 0;
        CTLInfo* owner = nullptr;               // the item entry of a channel entry
        int32_t colour = -1;
        int32_t subIndex1 = -1;
        int32_t subIndex2 = -1;
        int32_t row = -1;
        CTLInfoList* channels = nullptr;        // owned by the list that holds the entry
        CTLInfoList* children = nullptr;

        bool IsItemEntry() const { return timeline == nullptr; }
        static void SetFlags(CTLInfo& entry, uint32_t flags, bool on);
        // Appends a channel entry under an item entry (its channel list made on first use, flag
        // 1 set), owned by it; a channel whose timeline carries the curve-track mark and more
        // than one key becomes the curve track when there is none. 9 without memory.
        static int32_t AddChannelEntry(CTLInfo& itemEntry, const CTLInfo& channelEntry);
        // Appends a child entry (without owner) under an item entry, its child list made on first
        // use and flag 4 set. 9 without memory.
        static int32_t AddChildEntry(CTLInfo& itemEntry, const CTLInfo& childEntry);
        // Applies open bits (2 channels, 8 children) down the entry's subtree: each bit on the
        // entries that have the list it opens, other bits on every entry; withChildChannels
        // opens or closes the channels of the children too.
        static void SetFlagsDeep(CTLInfo& entry, uint32_t bits, bool set, bool withChildChannels);
        // The colour index by the item's family (an object item entry inside a group 5),
        // plus the room's colour rotation, modulo the track colours (0 without any).
        static void ChooseColour(CTLInfo& entry, const CTimeRoom& room);
        // Each list of the entry that exists is usable.
        static bool ListsValid(const CTLInfo& entry);
    };
    class CTLInfoList {
    public:
        CTLInfoList() = default;
        ~CTLInfoList() { ReleaseFrom(0); }
        CTLInfoList(const CTLInfoList&) = delete;
        CTLInfoList& operator=(const CTLInfoList&) = delete;

        uint32_t Count() const { return uint32_t(entries_.size()); }
        CTLInfo& At(uint32_t i) { return entries_[i]; }
        const CTLInfo& At(uint32_t i) const { return entries_[i]; }
        // Entries with their open channels and children, counted in display order.
        uint32_t CountVisible() const;
        uint32_t CountAll() const;
        // The n-th shown entry (from 0), depth first; null past the end.
        CTLInfo* FindShown(uint32_t n);
        // Appends a copy and points the channel entries of every entry at their item entry
        // (entries move when the table grows); null without memory.
        CTLInfo* Append(const CTLInfo& entry);
        // Drops the entries from index on with their channel and child lists.
        void ReleaseFrom(uint32_t index);
        // Exchanges the entries of two lists (the entries keep their places in memory).
        void Swap(CTLInfoList& other) { entries_.swap(other.entries_); }

    private:
        CTLInfo* FindShown_(uint32_t& n);
        std::vector<CTLInfo> entries_;
    };
    struct STlEntry {
        C3dAnimBase* item;
        w3dCTimelineBase* timeline;
    };
    // A selected key as the scale and spread drags sort them: the index of its timeline in the
    // table of timelines with selected keys, its place among the timeline's selected keys (from
    // 1), its time when the drag began, its key mark (null when not shown) and the timeline.
    struct SScaleEntry {
        int32_t track;
        int32_t key;
        double time;
        CImElement* mark;
        w3dCTimelineBase* timeline;
    };
    using SSpreadKey = SScaleEntry;
    // Spreads the selected keys (sorted by their starting times) for a drag of keys[dragged]
    // by moved key seconds: the first and the last keep their times, the others keep their
    // places between them and the dragged key in proportion; snap puts the dragged key on
    // frameStep.
    static void SpreadSelectedKeys(const std::vector<SSpreadKey>& keys, size_t dragged, double moved, bool snap,
                                   double frameStep);

    // appl: the application the room is made in (its pointer, keys and heartbeat).
    CTimeRoom(CUICmFunction* commands, CResourceEnv* env, CAppl* appl, EStyle style = EStyle(0x80000000u));
    ~CTimeRoom() override;
    CTimeRoom(const CTimeRoom&) = delete;
    CTimeRoom& operator=(const CTimeRoom&) = delete;

    // Makes the one room: 9 without memory, 13 when its canvas is not valid, else 0.
    static int32_t Create(CTimeRoom*& out, CUICmFunction* commands, CResourceEnv* env, CAppl* appl);

    // ---- Set-up, messages, heartbeat ----------------------------------------------------------
    int32_t SetupDialog(CResourceEnv* env) override { return SetupElements(env); }
    // Lays the room out from "time room" and binds every element by name: the layout's error,
    // 6 for a missing element, 13 when the heartbeat refuses the room, 9 without memory.
    int32_t SetupElements(CResourceEnv* env);
    int32_t HandleResume(CPlatformData& data) override;
    // The window takes the bounds of the monitor it stands on (full screen), when it has not.
    void CoverMonitor();
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t DispatchRoomMessage(CUIMessage* message);
    int32_t HandleKeyDown(CPlatformData& data) override;
    // Opens the room over the document window's document: collects the tracks, shows the time
    // and the markers and shows the window. Monitor is the program's monitor setting (1 when
    // the rooms may use another monitor): placed on another monitor the room is modeless,
    // otherwise modal.
    int32_t Open(uint32_t monitor = 0);
    // True while the open room runs modelessly on another monitor.
    bool Modeless() const { return modeless_; }
    // Done: gives the document window back; 26.
    int32_t Close();
    // The scene evaluated at the current time (with evaluate) and the preview drawn.
    int32_t Refresh(bool evaluate, bool full);
    // The element found by its path below the root at set-up (null before).
    CElement* Element(const char* path) const;
    bool IsOpen() const { return open_; }

    // ---- Small shared routines ----------------------------------------------------------------
    static float ClampFloat(float value, float low, float high)
    {
        return value < low ? low : (value > high ? high : value);
    }
    static int32_t SignOf(double x) { return x < 0.0 ? -1 : (x > 0.0 ? 1 : 0); }
    // value moves to the nearest multiple of step (half a step or more away from zero).
    static void SnapToMultiple(double& value, double step);

    // ---- Track calls --------------------------------------------------------------------------
    // An operation the room offers on an object; 0 asks for the room to be refreshed.
    using TTrackEntry = int32_t (*)(CTimeRoom& room, C3dObject* object);
    // Appends a track entry; its index, or -1 without memory.
    int32_t AddTrackEntry(TTrackEntry entry);
    // Calls track entry index with the room's current object. When it answers 0 and the room's
    // refreshes are not locked, the room is refreshed (Refresh with both options off) and that
    // answer given; otherwise the entry's. 6 for an index with no entry.
    int32_t CallTrack(uint32_t index);
    // The object the track entries work on, and the lock that keeps them from refreshing.
    C3dObject* currentObject = nullptr;
    bool refreshLocked = false;

    // ---- Track list ---------------------------------------------------------------------------
    int32_t CollectTracks(bool show);
    // The row of one collected item at the top level, with its channels, sub-entities and
    // (hierarchy) children; an entry without channels is left out under animated only and
    // gives its children to the top level. 9 without memory.
    int32_t AddTopLevelRow(C3dAnimBase* entity);
    // Appends the entry to the top-level list, which takes over its lists; 9 when it cannot grow.
    int32_t AddTopLevelEntry(CTLInfo& entry);
    // The channel rows of an entity under parent, and the rows of its sub-entities that have
    // channels.
    int32_t AddEntityRows(CTLInfo& parent, C3dAnimBase* entity);
    // The rows of an object's children under parent (with selected only the selected ones); a
    // child left out under animated only lifts its own children into parent.
    int32_t AddChildRows(C3dObject* object, CTLInfo& parent);
    // One channel entry per keyed channel of the entry's item under it (indent + 5, sub indices
    // copied, coloured by the item's family); a material's texture channels (0 to 15) get their
    // component entries first. 9 without memory.
    int32_t AddChannelEntries(CTLInfo& entry);
    int32_t AddMaterialChannelEntries(CTLInfo& entry, C3dMaterial& material);
    // The entry's colour from its item's family (an item entry inside a group: 5 for objects).
    void AssignTrackColour(CTLInfo& entry, bool insideGroup) const;
    // Brings the channel entries of a material entry (or of the entry its sub indices point
    // to) up to date with the material's channels: 0 and nothing done for an entry without an
    // owner, of another family than a material or texture, without sub index 1, or of a
    // material whose channels are closed (unless forced). Out is the entry refreshed and
    // changed tells whether its channels changed; 9 without memory.
    int32_t RefreshMaterialEntry(CTLInfo& entry, CTLInfo*& out, bool& changed, bool force);
    // Opens or closes (flags 2) the channels or (flags 8) the children of every entry.
    void SetFlagsOnAllEntries(uint32_t flags, bool set);
    // Makes the child entries of a material channel entry (sub index 1 the channel) match the
    // textures of the channel's components, up to the first empty one: a changed texture takes
    // its entry over with its channels rebuilt, missing entries are made, surplus ones go.
    // changed tells whether anything changed; 0, or 9 without memory.
    int32_t SyncComponentEntries(CTLInfo& entry, bool& changed);
    int32_t LayoutTracks(bool invalidate, bool quick, bool listChanged);
    int32_t FillRow(CElement* row, CTLInfo* entry, int32_t rowNumber, bool quick);
    int32_t BuildTrackRows();
    int32_t AddTrackRow();
    int32_t ClearKeyStrip(CElement* strip);
    // Every row's key strip cleared, then the document's undo history.
    int32_t ClearAllKeyStrips();
    int32_t NewKeyMark(CElement* strip, CImElement*& mark, bool selected);
    int32_t ReleaseKeyMark(CImElement* mark);
    int32_t AddKeyMarks(CElement* strip, w3dCTimelineBase* timeline);
    int32_t SetKeySelected(int32_t key, w3dCTimelineBase* timeline, C3dAnimBase* item, bool select);
    int32_t ClearTracks();
    // Hides every key mark in use (selected or not).
    void HideKeyMarks();
    // A row's key strip (descendant 1) and name text (descendant 4): 6 when missing; its text
    // read (cut to size) and written.
    static int32_t GetRowElement(CElement* row, CElement*& out);
    static int32_t GetRowNameElement(CElement* row, CTxElement*& out);
    static int32_t GetRowText(CElement* row, char* text, uint32_t size);
    static int32_t SetRowText(CElement* row, const char* text);
    // Every row's name loses its text style.
    void ReleaseRows();
    // Detaches an entry from its row: a curve-track entry ends the curve track (its names
    // hidden), the row forgets the entry when it still shows it, the entry's row becomes -1.
    void UnbindEntryRow(CTLInfo& entry);
    // Fills the entry's row again (rebinding it when it shows another entry); 0 without a row.
    int32_t RefreshEntryRow(CTLInfo& entry, bool invalidate, bool quick);
    // A row's time bar from its channel's first and last keys, or its item's animation range,
    // widened over the strip's key marks.
    void SetRowTimeBar(CElement* row, bool invalidate);
    // Re-checks the curve state of the channel tracks of list (null: the shown rows): a
    // timeline that carries the curve-track mark with one key or none drops it. changed tells
    // whether one did.
    void SyncCurveStates(CTLInfoList* list, bool& changed);
    // A channel's name styled by its curve state (single key, curve track, plain); a single-key
    // curve track ends and the curve area is drawn empty (that drawing's result).
    int32_t SetChannelNameStyle(CTxElement* name, C3dAnimBase* item, w3dCTimelineBase* timeline, bool redraw);
    // Hover procedure of a key mark (point in its strip's coordinates): inside it the mark is
    // lit and hovered (cursor 112), the previously hovered one put back; 26, or 0 outside.
    static int32_t KeyMarkPointer(CElement* mark, const C2iVector& point);
    // Button procedure of an item's name: its click goes to TrackNameClick, asking for the
    // item's menu with Shift.
    static int32_t RowNameClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // A click on a row's name (name): with the message's menu flag (its second parameter 1),
    // the channel menu for a carried channel entry, else the item menu of the row's entry;
    // with Command an object's selection; otherwise the entry's channels open or close (Option:
    // down the subtree). 26, 1 without an entry, 0 for an entry without channels, or an error.
    int32_t TrackNameClick(const CUIMessage& message, CElement* name, CTLInfo* carried);
    // Hides or shows an object and all its descendants.
    static void SetHiddenRecursive(C3dObject* object, bool hidden);
    int32_t ForgetKeyTimeline(w3dCTimelineBase* timeline);
    int32_t UpdateTimeBars(bool invalidate);
    void SetRowBar(CElement* strip, int32_t start, int32_t end, bool partial, bool invalidate);
    void AlignRowElements();
    void PlaceScrollKnob();
    int32_t ScrollUp();
    int32_t ScrollDown();
    int32_t ScrollByPage(const C2iVector& point);
    // A press on the scroll knob's track (point in its coordinates): inside the knob drags it,
    // elsewhere pages.
    int32_t DragScrollKnob(const C2iVector& point);
    static int32_t ScrollKnobButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Moves the top row by delta within 0 .. hidden rows, with a full layout.
    int32_t ScrollRows(int32_t delta);
    int32_t DeleteSelectedKeys();
    // Records every selected key of the selected tracks in the key edit action (with copy, a
    // copy of each); the first failure is returned.
    int32_t RecordSelectedKeys(CDeleteMarkerAction& action, bool copy);
    int32_t ToggleKeyInterpolation();
    int32_t RefreshKeyRows(bool invalidate);
    // Command+Z: undo, or redo when the ring's last step is undone.
    int32_t UndoOrRedo();
    int32_t ToggleItemVisibility(CElement* icon, bool option);
    int32_t ToggleChildrenOpen(CElement* arrow, bool option, bool command);
    // A click on an item's name shows or hides its channels (with option those of every row
    // below it too) and lays the rows out again: 26, 1 without an entry, 0 for an item without
    // channels.
    int32_t ToggleChannelsOpen(CTLInfo* entry, bool option);
    // A Command-click on an object's name selects the object; its name takes the selected style.
    int32_t SelectRowObject_(CTxElement* name, C3dObject* object);
    int32_t ShowOptionsMenu(const C2iVector& point);
    int32_t ShowChannelMenu(const C2iVector& point, CTLInfo* entry);
    // Runs a chosen item of the options menu (1 .. 12) or of the channel menu (1 .. 6).
    int32_t OptionsMenuChoice(int32_t item);
    int32_t ChannelMenuChoice(CTLInfo* entry, int32_t item);
    // The colour index of an entry by its item's family and the colour rotation.
    int32_t EntryColour(const C3dAnimBase* item, bool insideGroup) const;
    // The text a row shows for an entry (the special names of the camera, sun and sky; names
    // longer than 9 characters cut to 9 and "...").
    void EntryName(const CTLInfo& entry, char* text, uint32_t size) const;
    int32_t TrackAreaPointer(const C2iVector& desktopPoint);
    void SetKeyMarkImage(CImElement* mark, bool highlighted);
    // ---- Key dragging -------------------------------------------------------------------------
    // A press on a key mark (point in its strip): Shift-click on a selected mark deselects it;
    // otherwise the mark is selected (the others deselected first unless Shift is held) and the
    // selected keys follow the pointer: moved, copied with Command, spread with Option. One key
    // edit action records the drag. 26.
    int32_t DragKeyMarker(CImElement* marker, const C2iVector& point, bool shift = false);
    // One step of a drag by delta playback seconds: every track shifts its selected keys (by
    // whole frames when snapping); the readout shows the key dragKeys_[draggedIndex].
    int32_t MoveSelectedKeys(const double* delta, int32_t draggedIndex);
    // Spreads the selected keys of the drag table for a drag of draggedIndex by delta playback
    // seconds since the drag began.
    int32_t SpreadSelectedKeys(const double* delta, int32_t draggedIndex);
    // A mark's key selected (its track listed, the mark lit and moved to the selected marks),
    // or deselected (keep: the track stays listed even without a selected key). 9 when a table
    // cannot grow, 6 for a mark of no channel row.
    int32_t SelectMarker(CImElement* marker);
    int32_t DeselectMarker(bool keep, CImElement* marker);
    // The drag table: every selected key of the listed tracks {track, key counted from 1, key
    // time, mark or null}, sorted by time; 9 when it cannot grow.
    int32_t CollectSelectedKeys();
    const std::vector<SScaleEntry>& DragKeys() const { return dragKeys_; }
    // Selects the unselected key marks whose centres lie strictly inside the desktop rectangle.
    int32_t SelectMarkersInRect(const CiRect& desktop);
    // Drags a rubber band from start (desktop) while the button is held, drawn over the key
    // strips; false when it was released without a band.
    bool TrackRubberBand(CiRect& band, const C2iVector& start);
    // The marks of every row put in the order of their keys.
    int32_t SortRowMarkers();
    // The room's snapping of time drags, inverted while Shift is held.
    bool SnapToggled() const;
    // A mark's timeline and key index (null and -1 for a mark of no channel row), or its whole
    // track.
    static w3dCTimelineBase* MarkerTimelineAndKey(CElement* marker, int32_t& keyIndex);
    static bool MarkerTrack(CElement* marker, int32_t& keyIndex, C3dAnimBase*& item, w3dCTimelineBase*& timeline);

    // ---- Time scale, transport and keys -------------------------------------------------------
    void SetMarkerTime(CElement* element, double time, bool redraw, bool snap);
    // The time-scale slider ("scale indicator" with its thumb "scale indicator arrow"): its
    // range is the indicator's width less the thumb's; the thumb starts at position 15.
    void InitScaleIndicator();
    // Measures the time scale's markers (the left marker's width, the bar's width, half the
    // current-time marker's width + 1) and dims them (user datum 0 = 0, opacity 0.5).
    void InitMarkerGeometry();
    int32_t LeftMarkerWidth() const { return leftMarkerWidth_; }
    int32_t MarkerBarWidth() const { return markerBarWidth_; }
    int32_t CurrentMarkerHalf() const { return currentMarkerHalf_; }
    int32_t ScaleIndicatorRange() const;
    int32_t ScaleIndicatorPosition() const;
    // Seconds per pixel 0.2 e^4 + 0.002 for e = position / range (a position outside the range
    // taken as its nearer end); markers, ruler and time bars follow and the thumb moves. 0.
    int32_t SetTimeScale(int32_t position);
    // The slider's drag (Option: position 15 at once); the rows are filled again at the end.
    int32_t DragTimeScale();
    void PlaceTimeMarkers(int32_t lead);
    void ShowTimeText();
    int32_t UpdateTimeDisplay(const double* time, bool full, int32_t lead);
    // The rows and the curve redrawn at a time (null: the current one), the room's hovered
    // element forgotten meanwhile: UpdateTimeDisplay.
    int32_t RefreshRows(const double* time, bool full, int32_t lead);
    int32_t DragTimeMarker(CUIMessage* message);
    int32_t PanTimeScale();
    int32_t GoToNextKey() { return JumpToKey_(true); }
    int32_t GoToPreviousKey() { return JumpToKey_(false); }
    int32_t StepForwardFrame() { return StepFrame_(true); }
    int32_t StepBackFrame() { return StepFrame_(false); }
    int32_t GoToEnd();
    int32_t GoToPlayStart();
    int32_t TogglePlay(bool fromDrawer);
    int32_t PlaybackTick();
    int32_t TimeDotCommand(int32_t command, int32_t index);
    // Goes to time dot index: while playing only the clock moves, clamped to the play range;
    // otherwise the dot becomes the current one, the room is refreshed and the material
    // entries brought up to date (the rows laid out again when they changed).
    int32_t GoToMarker(int32_t index);

    // ---- Markers, curve kinds and the tracks' lists ------------------------------------------
    // Places a marker so that the fraction anchor of its width points at time; with keepVisible
    // the scale scrolls to keep it between the limits, else a marker outside is hidden. 0.
    int32_t PlaceMarker(CElement* marker, const double* time, bool keepVisible, float anchor);
    // The lit marker shows its first picture again and is forgotten.
    static void UnlightMarker();
    // The highlighted time dot is redrawn in its plain look (its picture shows whether it holds a
    // time) and forgotten.
    static void ClearDotHighlight();
    // Button procedure of a marker (an image with user datum 2): Option darkens a lit marker
    // (code 1, else 0); a plain click lights it (code 2 when it was lit, else 0), the marker lit
    // before going dark. The room hears a kind-1 message with the code as its first parameter.
    static int32_t MarkerButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static CImElement* sLitMarker;
    // Writes the time, in the clock's format, into the room's time text. 0.
    int32_t ShowTimeAt(const double* time);
    // Sets the repeat mode (0 .. 3) of every timeline under the track that has keys and a
    // duration, walking item entries below it. 0.
    static int32_t SetCurveKindInSubtree(CTLInfo& track, int32_t kind);
    // Releases the track's child entries from first on, then the child list itself.
    static void ReleaseTrackChildren(CTLInfo& track, uint32_t first);
    // Passes a desktop point to the curve area's pointer feedback when the curve area's user
    // datum 0 is set, else to the track area's.
    int32_t DispatchCurvePointer(const C2iVector& point);
    // Lists (item, timeline) among the timelines with selected keys unless the timeline is
    // listed already; 0, or 9 without memory.
    int32_t AddUniqueEntryPair(C3dAnimBase* item, w3dCTimelineBase* timeline);
    // The pop-up menu of an item's row (menu 224) at a desktop point, and its choice: items 1
    // to 4 set the repeat modes 0, 3, 2 and 1 under the item, item 6 deletes the item's
    // animation (the undo history is cleared). 26 or an error.
    int32_t TrackMenu(const C2iVector& point, CTLInfo* entry);
    int32_t TrackMenuChoice(CTLInfo* entry, int32_t item);
    // Checks the component entries of every material channel under list again (forced), or of
    // the shown rows (null: each owner once, unforced); true in changed when one changed.
    int32_t RefreshComponentEntries(CTLInfoList* list, bool& changed);
    // One entry's material channels or components checked again (RefreshMaterialEntry).
    int32_t RecheckComponentEntries(CTLInfo& entry, bool force, bool& changed);
    void OpenDrawer(bool animate) { SlideDrawer_(true, animate); }
    void CloseDrawer(bool animate) { SlideDrawer_(false, animate); }
    // The current frame lies inside the play range.
    bool FrameInPlayRange() const;
    int32_t TransportButton(const char* name);

    // ---- Camera preview -----------------------------------------------------------------------
    // The preview looks through the scene camera (hidden meanwhile) or the room's own camera.
    int32_t SetPreviewCamera(bool useSceneCamera, bool relayout);
    // The scene drawn through the preview camera into the preview's own picture; 9 when the
    // picture cannot be walked.
    int32_t RenderPreview(bool blit);
    // "drawer 8": the scene ray-traced through the preview camera into the preview's picture;
    // 9 when memory is short.
    int32_t RaytracePreview();
    // Zoom of the own camera by 2/3 (in) or 3/2 (out), kept within 0.01 .. 100.
    int32_t ZoomPreview(bool in);
    int32_t PanPreviewCamera();
    // "fit in view": the room's own camera back to its starting lens and turn (yaw -45 degrees,
    // standing 14.1421 back and 3 up from the point it turns about), then aimed at the centre of
    // the scene's objects (suns and cameras other than the current one left out; the world
    // origin when nothing has bounds); the preview redrawn unless the room plays. 9 when the
    // object table cannot be held.
    int32_t FitInView();
    // One step of the room's own camera for a drag of delta pixels: 0.01 radian of yaw and pitch
    // a pixel, or with Control its origin moved 0.02 a pixel across x and z; nothing while the
    // preview looks through the scene camera. Always 0.
    int32_t TrackballStep(const C2iVector& delta);
    // A drag in the preview: every step turns or moves the camera, then plays one step while
    // the room plays or redraws it; the pointer comes back to the press. The first failing
    // redraw's or playback step's code, else handled.
    int32_t TrackPreviewDrag();
    int32_t StoreCameraMemory(int32_t index);
    int32_t RecallCameraMemory(int32_t index);
    C3dCamera* OwnCamera() const { return ownCamera_; }
    C3dObject* PreviewCamera() const;
    bool UsesOwnCamera() const { return usesOwnCamera_; }
    static int32_t CameraMemoryButton(CElement* element, CElement*& hit, const C2iVector& point,
                                      CPlatformData& event);

    // ---- Curve track, curve area and velocity presets ------------------------------------------
    using CAccelPreset = SVelocityPresetEntry;
    static constexpr int32_t kPresetSlots = 8;
    static constexpr const char* kPresetFileCreator = "Vld6";
    static constexpr const char* kPresetFileType = "Vtme";
    static constexpr int32_t kPresetFileList = 1000;
    // A click on a channel's name: the channel becomes the curve track when its timeline has
    // more than one key; otherwise the curve track ends.
    int32_t SelectCurveTrack(CTxElement* name);
    // The channel becomes the curve track (after ending the current one), its name not restyled.
    int32_t SetCurveTrack(C3dAnimBase* item, w3dCTimelineBase* timeline);
    // Ends the curve track: with restyle its name gets the plain style; the timeline's mark goes.
    void ClearCurveTrack(bool restyle);
    w3dCTimelineBase* CurveTrack() const { return curveTrack_; }
    C3dAnimBase* CurveTrackItem() const { return curveItem_; }
    w3dCAccelEngine* Curve() const { return curve_; }
    // The curve area's picture: the curve track's velocity curve with its key lines, points and
    // the current time; 9 when the picture cannot be walked.
    int32_t DrawVelocityCurve(w3dCAccelEngine* curve);
    int32_t DrawPreset(CAccelPreset& preset);
    // The current time over the curve track's curve in the curve picture: cross hairs through
    // its place, open at it, with an arrowhead at the top and at the right edge (nothing without
    // a curve track of two keys or more). 9 when the picture cannot be walked.
    int32_t DrawTimeMarker(w3dCAccelEngine* curve, int32_t width, int32_t height);
    // The 3 x 3 outline around a pixel of the curve picture in the point colour.
    void DrawPointMarker(const C2iVector& point);
    // The curve area: null draws the room's own picture (DrawVelocityCurve with the room's
    // curve); a picture gets the background and the straight curve with its end markers.
    int32_t DrawCurveArea(CImage* image);
    // The preset list started afresh with its first record, the straight curve, drawn into a
    // picture of width x height and shown in the first slot.
    int32_t StartPresetList(int32_t width, int32_t height);
    // A preset's picture of width x height (9 without memory); its flag bits set or cleared.
    int32_t MakePresetPicture(CAccelPreset& preset, int32_t width, int32_t height);
    static void SetPresetFlags(CAccelPreset& preset, uint32_t bits, bool on);
    // The curve area shown again as it is.
    int32_t BlitCurveArea();
    // A press in the curve area (area pixels): the points are added, moved, removed or changed in
    // kind, the view zoomed or panned.
    int32_t EditCurve(const C2iVector& point);
    int32_t CurveAreaPointer(const C2iVector& desktopPoint);
    // A click on a preset slot: applies, stores or (remove) deletes the preset it shows.
    int32_t ApplyPresetSlot(CElement* slot, bool remove);
    static int32_t PresetSlotButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The straight curve and the factory presets (protected): 6 without the slots, 13 when the
    // file cannot be used, the reader's error, or 9.
    int32_t LoadVelocityPresets(int32_t width, int32_t height);
    // The user's presets read after the factory ones (not protected); the reader's error.
    int32_t LoadUserPresets(int32_t width, int32_t height);
    // Opens the factory or the user's preset file, made with its folder when missing; with
    // deleteFirst an existing file is deleted first. 9, or the framework's error.
    int32_t OpenVelocityPresets(std::unique_ptr<CResourceEnv>& out, bool factory, bool deleteFirst);
    // The preset file's path (factory or user's); the resolver's error.
    int32_t VelocityPresetPath(bool factory, std::string& path) const;
    // Every filled preset that is not protected, written to the user's file; 13 when the file
    // cannot be used.
    int32_t SavePresets();
    // Shows the presets in the slots from one further on (mode 1: reloads the factory presets
    // first); repeats while the button is held.
    int32_t ScrollPresetSlots(int32_t mode);
    // The slots lose their pictures and every preset is released.
    void ReleaseImages();
    // The slots show the presets from the ring offset on.
    void ShowPresetSlots();
    // The folders the factory and the user's preset folders are found in (empty: the program's
    // folder and the user's data folder).
    void SetPresetRoots(const std::string& factory, const std::string& user);
    CTimeRoomCurveView& CurveView() { return curveView_; }
    const std::vector<CAccelPreset>& Presets() const { return presets_; }
    int32_t PresetOffset() const { return presetOffset_; }
    size_t ZoomHistoryDepth() const { return zoomScales_.size(); }
    CImage* CurvePicture() const { return curvePicture_; }
    CImElement* PresetSlot(int32_t i) const { return i >= 0 && i < kPresetSlots ? presetSlots_[i] : nullptr; }
    // Pixel of a curve point in the curve picture, and back.
    C2Vector CurveToPixel(double x, double y) const;
    bool showHandles = true;

    // ---- State --------------------------------------------------------------------------------
    bool selectedOnly = true;
    bool animatedOnly = true;
    bool hierarchy = true;
    bool allChannelsOpen = false;
    bool allChildrenOpen = false;
    bool snapToFrames = true;
    bool liveUpdate = true;
    bool usePaletteScale = false;
    bool includeCamera = false;
    bool playing = false;
    int32_t colourRotation = 0;

    float SecondsPerPixel() const { return secondsPerPixel_; }
    void SetSecondsPerPixel(float spp);
    int32_t HorizontalScroll() const { return hScroll_; }
    CTLInfoList& Tracks() { return tracks_; }
    int32_t RowCount() const { return rowCount_; }
    int32_t TopRow() const { return topRow_; }
    int32_t HiddenRows() const { return hiddenRows_; }
    const std::vector<STlEntry>& SelectedTimelines() const { return selectedTimelines_; }
    // The number of track colours (pictures of list 905).
    uint32_t TrackColourCount() const;
    const std::vector<CImElement*>& SelectedMarks() const { return selectedMarks_; }
    const std::vector<CImElement*>& UnselectedMarks() const { return unselectedMarks_; }
    const std::vector<CImElement*>& SpareMarks() const { return spareMarks_; }
    // Row r's element, its key strip and its name (null when absent).
    CElement* Row(int32_t r) const;
    CElement* RowKeyStrip(int32_t r) const;
    CTxElement* RowName(int32_t r) const;
    CElement* TrackArea() const { return trackArea_; }
    bool DrawerOpen() const;
    // The special names of the camera, the sun and the sky ("" when the list lacks them).
    const char* SpecialName(int32_t i) const { return i >= 0 && i < 3 ? specialNames_[i] : ""; }
    // Entry i of the list "Special object names" into text; 6 when the list or entry is missing.
    static int32_t GetSpecialObjectName(CResourceEnv* env, uint32_t i, char* text, uint32_t size);

    // ---- Element procedures -------------------------------------------------------------------
    static int32_t PressButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t OpacityTestedButton(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    static int32_t MessageButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t IconToggle(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TimeDotButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TrackAreaButton(CElement* element, CElement*& hit, const C2iVector& point,
                                   CPlatformData& event);
    // Descendant i of an element in its list, and their number (null and 0 without).
    static CElement* DescendantAt(CElement* parent, uint32_t i);
    static uint32_t DescendantCount(CElement* parent);
    // Button procedure of a row's key strip.
    static int32_t TrackRowButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // After-render of a key strip: the rubber band's frame while one is dragged.
    static int32_t RenderRubberBand(CElement* element, uint32_t layer, CImage* image);
    static int32_t TrackNameButton(CElement* element, CElement*& hit, const C2iVector& point,
                                   CPlatformData& event);
    static int32_t OkKey(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t GlowHover(CElement* element, const C2iVector& point);
    static int32_t MarkerHover(CElement* element, const C2iVector& point);
    static int32_t SpaceHover(CElement* element, const C2iVector& point);
    static int32_t ScaleIndicatorHover(CElement* element, const C2iVector& point);
    // Hover of the camera memories: lit under the pointer while the preview uses the own
    // camera; a memory left goes back to its stored or empty picture.
    static int32_t MemoryHover(CElement* element, const C2iVector& point);
    static int32_t RenderTimeBar(CElement* element, uint32_t layer, CImage* image);
    // The curve area's scales: "curve scale area top" marks the curve's time fraction every
    // 0.1 (longer every 0.5), "curve scale area right" its value likewise, with the values in
    // "curve scale font" where there is room; both follow the curve area's zoom and centre.
    static int32_t DrawCurveScale(CElement* element, uint32_t layer, CImage* image);

private:
    CAppl* appl_ = nullptr;
    // The application of the room that holds the element (OfElement's), or null.
    static CAppl* ApplOf_(CElement* element);
    CDocWindowLink* Link_() const;
    C3dDocument* Document_() const;
    w3dCAnimManager* Clock_() const;
    static int32_t Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    int32_t Bind_(CElement* parent, const char* name, CElement** out, TButtonProc button, THeartbeatProc heartbeat);
    int32_t JumpToKey_(bool next);
    // The curve states re-checked, of the whole track list (all) or of the shown rows; the
    // rows laid out again when one changed.
    int32_t SyncCurves_(bool all);
    // The curve area drawn again with the room's curve and invalidated.
    int32_t RedrawCurve_();
    int32_t StepFrame_(bool forward);
    void SlideDrawer_(bool open, bool animate);
    // The entry a row element shows (its user datum 0), or null.
    static CTLInfo* RowEntry_(CElement* row);
    // The row element that holds a descendant (its class text's first byte is not used: the
    // row element keeps its number in user datum 1).
    CElement* RowOf_(CElement* element) const;
    int32_t RowNumberOf_(CElement* element) const;
    void SetNameStyle_(CTxElement* name, int32_t style);
    // The entry of an item and timeline among the shown rows, or -1.
    int32_t ShownRowOf_(const C3dAnimBase* item, const w3dCTimelineBase* timeline) const;
    double KeyBound_() const;
    bool IsSun_(const C3dAnimBase* item) const;
    bool MemoryStored_(const CImElement* memory) const;

    CTLInfoList tracks_;
    std::vector<TTrackEntry> trackEntries_;
    C3dCamera* ownCamera_ = nullptr;
    std::vector<C3dCamera*> cameraMemories_;
    bool usesOwnCamera_ = true;
    CImage* previewImage_ = nullptr;  // owned by the preview element
    std::vector<CElement*> rows_;
    // The curve track: the channel whose velocity curve the curve area shows.
    w3dCTimelineBase* curveTrack_ = nullptr;
    C3dAnimBase* curveItem_ = nullptr;
    CTxElement* curveName_ = nullptr;
    w3dCAccelEngine* curve_ = nullptr;
    // Forgets the curve track without touching its timeline (it may be gone).
    void ForgetCurveTrack_();
    int32_t AddChannelEntries_(CTLInfo& entry, bool material);
    // The same into a list of their own (null when the item has none; err the failure).
    CTLInfoList* FreshChannelList_(C3dAnimBase* item, int32_t indent, int32_t colour, int32_t subIndex1,
                                   int32_t subIndex2, int32_t& err);
    // Every row's key strip cleared; the undo history stays.
    void ClearRowKeyStrips_();
    // Drags the selected keys in time with the pointer (whole frames when snapping), as one
    // undo step.
    int32_t DragSelectedKeys_(w3dCTimelineBase* draggedTimeline, int32_t draggedIndex);
    // A press on empty track space (point in element): every key deselected unless Shift is
    // held, then a rubber band selects the marks inside it; clickResult when the button came
    // up at once, else 26 or the first error.
    int32_t SelectByBand_(CElement* element, const C2iVector& point, bool shift, int32_t clickResult);
    // The visible key mark under a point of a key strip, or null.
    CImElement* MarkAt_(CElement* strip, const C2iVector& point) const;
    // The rows follow the dragged key, whose time the readout shows.
    int32_t ShowDraggedKey_(int32_t draggedIndex);
    std::vector<SScaleEntry> dragKeys_;
    bool bandShown_ = false;
    CiRect trackBand_;
    // The rows of the timelines with selected keys get their marks and bars again.
    int32_t ShowKeyRows_(bool invalidate);
    // The curve area's own picture, its colours and the presets, at set-up.
    int32_t SetupCurveArea_(CResourceEnv& env);
    void ShowCurveTexts_(bool show);
    int32_t TrackCurvePoint_(int32_t index, const C2iVector& offset, bool endPoint);
    int32_t RubberBandZoom_(const C2iVector& press);
    int32_t PanCurveView_();
    void PutRubberBand_(const C2iVector& press, int32_t dx);
    CTimeRoomCurveView curveView_;
    std::vector<float> zoomScales_, zoomCentresX_, zoomCentresY_;
    bool rubberBand_ = false;
    CiRect rubberRect_;
    CImage* curvePicture_ = nullptr;  // owned by the curve area element
    static constexpr uint32_t kCurveColourCount = 8;
    uint32_t curveColours_[kCurveColourCount] = {0x1E2024, 0x3C3F47, 0x62676F, 0x4C8DF6,
                                                 0xE8B64C, 0xD9534F, 0xE6E6E6, 0xE8B64C};
    std::vector<CAccelPreset> presets_;
    int32_t presetOffset_ = -1;
    CImElement* presetSlots_[kPresetSlots] = {};
    std::unique_ptr<CImage> emptySlot_;  // the picture of a slot over no preset
    // The slots show pictures the room owns (until then, their resource pictures).
    bool slotsShowPresets_ = false;
    std::string presetRoots_[2];
    // Command+Z redoes right after an undo of its own.
    bool lastWasUndo_ = false;
    bool busy_ = false;  // a marker click is being handled
    std::vector<STlEntry> selectedTimelines_;
    int32_t leftMarkerWidth_ = 0;
    int32_t markerBarWidth_ = 0;
    int32_t currentMarkerHalf_ = 0;
    std::vector<CImElement*> selectedMarks_;
    std::vector<CImElement*> unselectedMarks_;
    std::vector<CImElement*> spareMarks_;
    int32_t rowCount_ = 0;
    int32_t topRow_ = 0;
    int32_t firstEntry_ = 0;
    int32_t hiddenRows_ = 0;
    int32_t rowHeight_ = kRowHeight;
    int32_t trackHeight_ = 0;
    int32_t nameIndent_ = 0;
    int32_t arrowIndent_ = 0;
    int32_t stripLeft_ = 0;
    bool recollect_ = false;

    float secondsPerPixel_ = kDefaultSecondsPerPixel;
    float framesPerPixel_ = kDefaultSecondsPerPixel * 24.0f;
    int32_t hScroll_ = 0;
    // What "timescale image" reads of the room: a second is the scale's unit and its labels'.
    class CRoomTimeScale final : public CTimeScaleSource {
    public:
        explicit CRoomTimeScale(const CTimeRoom& room) : room_(room) {}
        double PixelsPerUnit() const override;
        double ScrollPixels() const override;
        double DisplayUnitScale() const override { return 1.0; }
        const CFoStyle* Style() const override;

    private:
        const CTimeRoom& room_;
    };
    CRoomTimeScale timeScaleSource_{*this};
    CiRect timeScaleRect_;
    double keyBound_ = 1e30;
    bool open_ = false;
    bool modeless_ = false;
    bool setUp_ = false;
    bool cameraWasHidden_ = false;

    CElement* trackArea_ = nullptr;
    CElement* bottom_ = nullptr;
    CImElement* ok_ = nullptr;
    CImElement* timeDots_[kTimeDotCount] = {};
    CElement* scrollBar_ = nullptr;
    CImElement* scrollUp_ = nullptr;
    CImElement* scrollDown_ = nullptr;
    CImElement* scrollKnob_ = nullptr;
    CElement* shadow_ = nullptr;
    CElement* scrubberLine_ = nullptr;
    CTxElement* smpte_ = nullptr;
    CTxElement* channelText_ = nullptr;
    CTxElement* itemText_ = nullptr;
    CImElement* scaleIndicator_ = nullptr;
    CElement* curveScaleTop_ = nullptr;
    CElement* curveScaleRight_ = nullptr;
    std::unique_ptr<CFoStyle> curveScaleFont_;
    CImElement* scaleArrow_ = nullptr;
    CElement* timeScaleBar_ = nullptr;
    CImElement* currentMarker_ = nullptr;
    CImElement* startMarker_ = nullptr;
    CImElement* endMarker_ = nullptr;
    CImElement* timeScaleImage_ = nullptr;
    CElement* topControls_ = nullptr;
    CImElement* renderSelection_ = nullptr;
    CElement* curveArea_ = nullptr;
    CImElement* previewArea_ = nullptr;
    CElement* drawer_ = nullptr;
    CImElement* drawerButtons_[8] = {};
    std::unique_ptr<CIxImage> buttonPictures_;
    std::unique_ptr<CIxImage> trackColours_;
    char specialNames_[3][32] = {};
};

// Reads the velocity preset named by reference from env into slot: its curve takes the
// record's points (made when the slot has none) and the slot the record's flag word; value
// receives the record's slot index; scratch is the spool the record is read through. 0, 2 for a
// damaged record (the slot left as it was), 9 without memory, or the loading's error.
int32_t ReadAccelPreset(CResourceEnv* env, CSpoolSys* scratch, SVelocityPresetEntry& slot, const CResRef& reference,
                        uint32_t* value);

// Owns a preset slot while it is being filled: unless released, its end frees the slot
// (curve and picture).
class PresetSlotOwner {
public:
    explicit PresetSlotOwner(SVelocityPresetEntry& slot) : slot_(&slot) {}
    ~PresetSlotOwner()
    {
        if (slot_)
            slot_->Release();
    }
    PresetSlotOwner(const PresetSlotOwner&) = delete;
    PresetSlotOwner& operator=(const PresetSlotOwner&) = delete;
    // The slot is kept: the owner no longer frees it.
    void Keep() { slot_ = nullptr; }

private:
    SVelocityPresetEntry* slot_;
};

// Before a view is drawn into picture: the drawing's background colour, or, when the drawing
// shows a background picture, a copy of it (nothing when either picture is missing or invalid).
void ClearViewImage(C3dDraw& draw, CImage* picture);
