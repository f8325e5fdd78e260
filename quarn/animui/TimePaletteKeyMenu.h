#pragma once
// The time palette's "del key" button: a quick click deletes keys at once, pressing and holding
// opens a pop-up menu of what has a key at the current time and deletes the chosen keys.

#include <cstdint>

class C3dAnimBase;

// Menu resource listing the objects and channels keyed at the current time.
constexpr int32_t kKeyMenuResource = 1356;
// Ticks a press must last before the menu opens.
constexpr uint32_t kKeyMenuHoldTicks = 11;
// Item 1 stands for all of an object's channels, item 2 is not a deletion, items from 3 on are
// single channels.
constexpr int32_t kKeyMenuAllChannels = 1;
constexpr int32_t kKeyMenuFirstChannel = 3;

// What the press-and-hold logic asks of the palette, its document window and the platform.
class IKeyMenuHost {
public:
    virtual ~IKeyMenuHost() = default;
    virtual bool ShiftDown() = 0;
    virtual bool MouseStillDown() = 0;
    virtual uint32_t Ticks() = 0;
    virtual double CurrentTime() = 0;
    // The button's opacity: read, and set with redraw; false when the button is not found.
    virtual bool ButtonOpacity(float& opacity) = 0;
    virtual void SetButtonOpacity(float opacity) = 0;
    // Loads the menu resource; false when it cannot be had.
    virtual bool LoadMenu() = 0;
    // Fills the loaded menu with what is keyed at time; 0 or an error.
    virtual int32_t FillMenu(double time, bool shift) = 0;
    virtual bool MenuEmpty() = 0;
    // Tracks the pop-up; true when an enabled item was chosen, with the object and the channel
    // its item stands for (channel unused for item 1).
    virtual bool TrackPopup(int32_t& item, C3dAnimBase*& object, int32_t& channel) = 0;
    // Clears the key-menu flag, frees the menu items and destroys the menu.
    virtual void ReleaseMenu() = 0;
    virtual int32_t QuickDelete() = 0;
    virtual int32_t UpdateTrajectoryHandles(C3dAnimBase* object) = 0;
    virtual void InvalidateViews() = 0;
    virtual void StepToKey() = 0;
    virtual void PaletteToFront() = 0;
};

// Press and hold of "del key": the quick deletion for a short click or when the menu cannot be
// loaded, else the pop-up. The button gets its opacity back in every case.
int32_t PressDeleteKeyButton(IKeyMenuHost& host);

// The pop-up: 24 when the menu is empty or nothing was deleted, an error of the update, else 0.
int32_t RunKeyMenuPopup(IKeyMenuHost& host, bool shiftAtPress);

// Deletes the keys item stands for on object at time: item 1 removes the keys at time (every
// key with shift); a channel item removes its key at time, or with shift at the press every key
// of the channel, dropping the timeline left empty. 0 when something was deleted, else 24.
int32_t DeleteChosenKeys(C3dAnimBase& object, int32_t item, int32_t channel, double time, bool shiftAtPress,
                         bool shiftNow);
