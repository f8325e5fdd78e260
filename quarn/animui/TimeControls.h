#pragma once
// CTimeControls: the time-controls strip that the lab windows embed: a time line with
// transport buttons over the document's animation. Of the strip this file holds the animated
// entries the host registers, the small preview's area, the time scale, the play button with
// its indicator and the host's play-state procedure, with the operations on them. The button
// pressed down in any strip is remembered process-wide until it is let go.
//
// Also here: the sliding palette tab of the material editors' palettes.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"

#include <cstdint>

class C3dBase;
class CElement;
class CImElement;

class CTimeControls : public CBaseObject {
public:
    // The host's play-state procedure: asked with a code, answers a result code.
    using TPlayStateProc = int32_t (*)(int32_t code);
    static constexpr int32_t kQueryPlaying = 8;  // answered 26 while playing
    static constexpr int32_t kTellStopped = 7;
    static constexpr float kDefaultSecondsPerPixel = 0.0045f;

    // One animated entity of the host, with the two numbers the host gives it.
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

    // The playing indicator fully opaque when forced or while the host answers that it plays,
    // else clear (also without a procedure), redrawn; 0.
    int32_t UpdatePlayHilite(bool force);
    // The play button's first image, the indicator updated; the host is told that playing
    // stopped and its answer returned (0 without a procedure).
    int32_t ResetPlayState();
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
    // The host's event procedure (a strip event's code in, a result code out) and the procedure
    // told the new current time.
    using TEventProc = int32_t (*)(int32_t code);
    using TTimeChangedProc = int32_t (*)(double time);
    TEventProc EventProc() const { return eventProc_; }
    void SetEventProc(TEventProc proc) { eventProc_ = proc; }
    TTimeChangedProc TimeChangedProc() const { return timeChangedProc_; }
    void SetTimeChangedProc(TTimeChangedProc proc) { timeChangedProc_ = proc; }
    // Binds the strip to its element: the element is kept, its "play" button and playing
    // indicator ("playing") taken when it has them. 16 without an element.
    int32_t SetupElements(CElement* strip);
    CElement* StripElement() const { return strip_; }
    TPlayStateProc PlayStateProc() const { return playStateProc_; }
    void SetPlayStateProc(TPlayStateProc proc) { playStateProc_ = proc; }
    CImElement* PlayButton() const { return playButton_; }
    void SetPlayButton(CImElement* element) { playButton_ = element; }
    CImElement* PlayingIndicator() const { return playingIndicator_; }
    void SetPlayingIndicator(CImElement* element) { playingIndicator_ = element; }

private:
    uint8_t enabled_ = 0;
    intptr_t value_ = 0;
    CDynTable<SBaseEntry> entries_;
    SNanoPreviewArea nanoPreview_;
    float secondsPerPixel_ = kDefaultSecondsPerPixel;
    TPlayStateProc playStateProc_ = nullptr;
    TEventProc eventProc_ = nullptr;
    TTimeChangedProc timeChangedProc_ = nullptr;
    CElement* strip_ = nullptr; // not owned
    CImElement* playButton_ = nullptr;       // elements of the host's tree
    CImElement* playingIndicator_ = nullptr;
};

// Lets go of the held button: its first image shown (redrawn) and its list back at entry 0.
void ReleaseHeldButtonImage();

// Slides a palette's tab (tabs[index]). Hiding puts it at (0, 47) with opacity 0.1; showing a
// tab that is not fully opaque steps it up or down to y = 27 one pixel at a time, its opacity
// growing evenly to 1. kErrNotFound for an index past the table or an empty entry.
int32_t AnimatePaletteTab(const CDynTable<CImElement*>& tabs, uint32_t index, bool show, bool redraw);
