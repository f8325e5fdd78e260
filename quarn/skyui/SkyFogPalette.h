#pragma once
// CSkyFogPaletteWindow: the sky and fog palette, the small always-present palette of the
// document window laid out from "sky&fog palette", from which the user sets the sky quickly:
// the sky mode and its colours, shadow, fog, haze and cloud values on picture pads, the cloud
// frequency and amplitude on a drawn cross-section, the sun on a shaded globe, a sun or moon
// toggle, six memory dots, a menu of sky effects, a randomize button and the button that opens
// the sky lab. Every control edits the current sky settings; a committed edit goes through
// SkyChanged, one drag being one undo step.
//
// The palette's state that sky changes, the preset library and the sky lab share (the pending
// undo action, the automatic-render switch, the sky memory dots, the default moon picture) is
// its CSkyFogPalette half; this class adds the window.
//
// Index
//   element procedures   pads, dots, mode chooser, toggle, menus, tabs, swatches, hover
//   the window           set-up, message dispatch, control refresh, menus, drags, dots
//   moon picture         loading "moonimage.dat" and the default moon picture

#include <cstdint>
#include <functional>
#include <string>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPaletteControls.h"
#include "quarn/skyui/SkyFogPaletteGlobe.h"

class CAppl;
class CCoElement;
class CElement;
class CIxImage;
class CMenu;
class CImElement;
class CTxElement;

// ---- Element procedures (the palette's, found through the palette pointer) -----------------
// Mouse-down of "sky mode": a sideways drag runs through the modes, a click steps to the next.
int32_t SkyModeChooserProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The one-value pads "shadow intensity", "haze intensity", "cloud height" and "cloud cover";
// 1 for an element of another name.
int32_t SkyFogPadProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The two-value pad "fog height & intensity".
int32_t SkyFogPad2Proc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The memory dots "sky 0 dot".."sky 5 dot" (user datum 0: the number), in the palette and the
// sky lab.
int32_t SkyFogDotProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// "sun / moon": shows the other picture while pressed inside, kind 1 on a release inside.
int32_t SunMoonToggleProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// "sky mode menu" and "sky&fog menu": kind 1 with the press on the desktop as the first point.
int32_t SkyFogMenuProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The tab labels: kind 1 (global) once the button is released.
int32_t SkyFogTabProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The tab pop-ups: drawn at half opacity while the kind-1 message (global) is sent.
int32_t SkyFogPopupProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// "cloud freq & amp" and "sun light control": double clicks open the sky lab (with Control
// they flip the document's view flag), single clicks start the drags.
int32_t CloudPadButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The colour swatches: the colour under the pointer follows the drag (kind 3), kind 4 at release.
int32_t ColorSwatchDragProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// Hover procedures: rectangular controls, the pulsing buttons, the tab labels and pop-ups,
// and the globe (inside its circle only). 26 while they own the hover state.
int32_t HoverProc(CElement* element, const C2iVector& point);
int32_t PulseHoverProc(CElement* element, const C2iVector& point);
int32_t LabelHoverProc(CElement* element, const C2iVector& point);
int32_t PopupHoverProc(CElement* element, const C2iVector& point);
int32_t GlobeHoverProc(CElement* element, const C2iVector& point);

// One step of the pulse on a pulsing button: its first picture blended toward its second.
void PulseStep(CElement* element);
// Finds the element's child "cover": disabled shows it and deactivates the element, enabled
// hides it and activates the element.
void SetControlCover(CElement* element, bool enabled, bool redraw);
// The colour becomes the element's user datum 0 and fills its whole image.
void FillSwatch(CImVector colour, bool redraw, CImElement* swatch);
// The "sky mode picker" for the current mode: the atmosphere-off colour for 'aoff', the three
// custom colours in thirds for 'cust', hidden otherwise.
void DrawSkyModeSwatch(CImElement* swatch, bool redraw);
// A pad picture for a value (and the list's current index).
void SkyFogPadPicture(CImElement* pad, double value, bool refresh);
void SkyFogPad2Picture(CImElement* pad, double horizontal, double vertical, bool refresh);
void SkyFogShowSkyMode(int32_t mode, CImElement* element);

// The one current memory dot, shared by the palette and the sky lab.
CElement*& SkyFogCurrentDot();
// The current dot shows picture 1 (stored) and no dot is current any more.
void SkyFogClearCurrentDot();
// Remembered cloud layers, hover owner and pulse: the palette's shared state.
SSkyFogPulse& SkyFogPalettePulse();
CElement*& SkyFogHoverElement();
// Restarts the pulse and the hover timer.
void SkyFogRestartHover();
// The hover owner gets its own picture back and the hover state is empty.
void SkyFogReleaseHover();

// Restores the default sky into the document (the "sky 0 dot" and the menu's 'rsky'); the
// sky-change services install it (InstallSkyChangeServices). Without one the command does
// nothing.
using SkyFogRestoreDefaultProc = int32_t (*)(CSkyFogPalette* palette);
void SetSkyFogRestoreDefaultProc(SkyFogRestoreDefaultProc proc);

class CSkyFogPaletteWindow : public CUIHostCanvas, public CSkyFogPalette {
public:
    enum ESkyFogKey : int32_t { kKeyOption, kKeyControl, kKeySpace };
    // The pictures of the moon in "moonimage.dat" are image resources 1100 + n.
    static constexpr int32_t kMoonPictureBase = 1100;
    // The seven colour pickers, in the order their colours are refreshed.
    static constexpr const char* kPickerNames[7] = {"sky mode picker",  "shadow intensity picker",
                                                    "fog height & intensity picker", "haze intensity picker",
                                                    "cloud height picker", "cloud cover picker", "sun picker"};

    // Empty memory dots (two tables of five), no moon picture; the shared settings' layer,
    // effect and sun values start as a palette expects them. The palette pointer is set.
    // appl: the application the palette is made in (its keys, pointer and scratch spool).
    CSkyFogPaletteWindow(CUICmFunction* function, CResourceEnv* env, CSkyChangeHost* host, CAppl* appl);
    ~CSkyFogPaletteWindow() override;
    CSkyFogPaletteWindow(const CSkyFogPaletteWindow&) = delete;
    CSkyFogPaletteWindow& operator=(const CSkyFogPaletteWindow&) = delete;

    // The palette made last, or null.
    static CSkyFogPaletteWindow* Current();

    // Lays out "sky&fog palette", binds its elements, joins the heartbeat chain and sets up the
    // sun globe: 0, the layout's error, or 13 when the heartbeat chain refuses.
    int32_t SetupDialog(CResourceEnv* env) override;
    // 26 for the messages the palette handles, else the base's answer.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Every control shows the current settings.
    void UpdateControls() override;
    void BuildSunColorTables() override;
    void UnmarkMemoryDot() override;
    // Draws the sun globe for the current settings; redraws the element when asked.
    void DrawSunControl(bool invalidate);
    // A cross-section of the upper cloud layer drawn into the cloud pad.
    void DrawCloudProfile(CImElement* pad, bool invalidate);
    // "update clouds": the cloud switch, then the cloud controls' covers follow the layers.
    void UpdateClouds(int32_t p);
    // The two pop-up menus at a desktop point: 0, the menu's loading error.
    int32_t SkyFogMenu(const C2iVector& at);
    int32_t SkyModeMenu(const C2iVector& at);
    // A dot of number 1-5 was clicked: clear, recall (one undo step) or store.
    int32_t MemoryDotClicked(int32_t number, bool clear);
    // The drags, from a press point in the element's parent.
    int32_t TrackSunControl(const C2iVector& press);
    int32_t TrackCloudPad(const C2iVector& press);
    // The sun direction moved by a pointer movement; the sun-up flag and "sun / moon" follow.
    void SunGlobeDrag(int32_t dx, int32_t dy);
    // Records whether the sun is above the horizon and shows "sun / moon" 0 (sun) or 1 (moon).
    void SetSunIndicator(bool above, bool refresh);
    // The state of the palette's dot for index + 1 (0 empty, 1 stored, 2 current; -1 without
    // the element), and setting it (16 without the element).
    int32_t DotState(int32_t index) const;
    int32_t SetDotState(int32_t state, int32_t index);
    // The help texts of the hover owner and the heartbeat that keeps them.
    int32_t Heartbeat();
    // Reads moon picture index from "moonimage.dat" in the data folder; the open's or read's
    // error leaves the previous picture.
    int32_t LoadMoonPicture(int32_t index);
    // Applies the settings as the palette's controls do: every flag but capture.
    void ApplyChange();
    // The palette as it starts: no control hovered or glowing, no memory dot current, its help
    // withdrawn, and every control read again from the document's sky and sun light (the current
    // settings become the sky's; no render is asked for).
    void ResetToDefaults();

    // ---- Hooks of the window (the tests script them) ---------------------------------------
    virtual bool KeyHeld(ESkyFogKey key) const;
    virtual C2iVector PointerLocation() const;
    // The pointer on the desktop while the button stays down; false at release.
    virtual bool TrackPointer(C2iVector& out);
    virtual void MovePointer(const C2iVector& to);
    virtual void HidePointer(bool hide);
    virtual void Beep();
    virtual CImVector ReadScreenPixel(const C2iVector& desktop);
    // Pops the menu up; true and the chosen item's code when the user chose one.
    virtual bool TrackMenu(CMenu& menu, const C2iVector& at, int32_t& code);
    // The help texts i and j of the hover owner (kind 5, then kind 6 with its desktop
    // rectangle) go to the command function; null texts clear the help.
    virtual void SendHelp(const char* first, const char* second, const CiRect* desktop);

    // ---- Data ------------------------------------------------------------------------------
    CImElement* skyModeElement = nullptr;
    CImElement* sunGlobeElement = nullptr;   // "sun light control"
    CImElement* cloudPadElement = nullptr;   // "cloud freq & amp"
    CImElement* sunMoonElement = nullptr;    // "sun / moon"
    CImElement* pickers[7] = {};
    CImElement* pads[5] = {};                // shadow, fog, haze, cloud height, cloud cover
    SSunGlobe globe;
    CViewDotTable hdriDots;                  // the sky lab's HDRI dots; the sky dots are dots
    CImage* moonImage = nullptr;             // owned
    std::string dataFolder;
    bool heartbeatSubscribed = false;
    CElement* helpOwner = nullptr;           // whose help texts were sent last

private:
    CAppl* appl_ = nullptr;
    CImElement* BindImage_(const char* name, TButtonProc button, THeartbeatProc hover);
    // A kind-1 message of the palette's group through its host element (global: to every window).
    void SendThroughHost_(const char* name, int32_t par2, bool global);
    // A drag on the sky mode picker: the background colour, or the third of the custom sky's
    // colours under the pointer; applied at the end of the drag.
    void TrackSkyModePicker_(SSkySettings& s, CUIMessage& message);
    CPictureHolder* MakeMoonPicture() override;
};

// Follows the pointer while the button is held: step gets each movement since the last one
// (movements of nothing are skipped).
void SkyFogTrackMoves(CSkyFogPaletteWindow& palette, const std::function<void(int32_t dx, int32_t dy)>& step);

// Makes the palette and sets it up: 0, 9 when memory runs out, 13 when it cannot be made,
// else the set-up's answer (the palette is then deleted).
int32_t CreateSkyFogPalette(CSkyFogPaletteWindow*& out, CUICmFunction* function, CResourceEnv* env,
                            CSkyChangeHost* host, CAppl* appl);

// The sky lab shows the palette's sky dots 1-5 too: their states go from the lab's dots to the
// palette's, or back (the lab's dot in state 2 becomes the current dot). Dot 0 is not mirrored.
void SkyLabSendDotsToPalette(CUIHostCanvas* lab);
void SkyLabTakeDotsFromPalette(CUIHostCanvas* lab);

// A message of the kind with empty names (flag 1) through a dialog's command function.
int32_t SendUIMessageOfKind(CUICmFunction* function, int32_t kind);

// Fills the settings with random values (RandomizeSkyValues on the framework's shared stream),
// rebuilds the palette's sun colour tables and refreshes its controls.
void RandomizeSkySettings(CSkyFogPaletteWindow* palette);
