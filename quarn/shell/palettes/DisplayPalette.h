#pragma once
// CDisplayPalette: the palette under the document window that sets how the working view is
// drawn (layout "display palette" of "displaypalette.dat"): the background behind the
// wireframe, the three wireframe resolutions and the level-of-detail limit, the depth cue,
// wireframe shadows and shadows under the ground, the plop render of new objects, nano edit, and
// the marker pen, spray can, zoom and pan tools. The settings live in the document window's
// drawing context; the palette keeps the values it shows and saves them in the preferences
// record.
//
// Toggles keep their state in the element's user value 2 (1 on) and show opacity 1 when lit, 0
// when not; "depth cue control" keeps the depth-cue amount x 100 (0 to 200) in its user value 2.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"

class C3dDraw;
class CDocWindow;
class CImElement;

class CDisplayPalette : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "display palette";
    static constexpr int32_t kNoPattern = 0;
    static constexpr int32_t kFirstPattern = 100, kLastPattern = 105;
    static constexpr uint32_t kGrey = 0xCACACA;
    static constexpr int32_t kDetailLimit = 200, kNoDetailLimit = 2000000000;
    static constexpr int32_t kMaxDepthCue = 200;
    // The three resolution submenus: the first (moving objects), second and third resolutions.
    static constexpr int32_t kResolutionMenus[3] = {202, 203, 204};
    static constexpr int32_t kBackgroundMenu = 200, kResolutionMenu = 201;

    // Offsets of the palette's entries in the preferences record.
    enum EPrefs : uint32_t {
        kPrefNanoEdit = 0x2C,
        kPrefPlopRender = 0x2D,
        kPrefWireShadows = 0x2E,
        kPrefHideUnderground = 0x2F,
        kPrefPattern = 0x30,
        kPrefColour = 0x34,
        kPrefDepthCue = 0x38,
        kPrefSecondItem = 0x3C,
        kPrefThirdItem = 0x40,
        kPrefFirstItem = 0x44,
        kPrefDetailLimit = 0x90,
        kPrefImageMode = 0x94,
    };

    CDisplayPalette(CUICmFunction* commands, CResourceEnv* env);
    ~CDisplayPalette() override;
    CDisplayPalette(const CDisplayPalette&) = delete;
    CDisplayPalette& operator=(const CDisplayPalette&) = delete;

    // The program's display palette, or null.
    static CDisplayPalette* Current();

    // Lays out "display palette", shows its groups, binds the controls, restores the settings
    // from the preferences record and reads the document window's drawing settings back.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Control+Option with 1 to 9 sets a background; other keys are not taken (0).
    int32_t HandleKeyDown(CPlatformData& data) override;

    // The palette's settings into the document window's drawing context (and the window
    // redrawn), and back; with reset the drawing settings first return to their defaults, nano
    // edit goes off and plop render on.
    void ApplyToWindow();
    int32_t ReadFromWindow(bool reset);
    // The background: a pattern (100 to 105, shown over grey) or a plain colour (pattern 0). 1
    // without a document window, else the pattern's loading error or 0.
    int32_t SetBackground(int32_t pattern, uint32_t colour);
    // Item n of a resolution submenu (0, 1, 2 for submenus 202, 203, 204) as the resolution it
    // stands for, and a resolution as its item.
    static int32_t ResolutionOfItem(int which, int32_t item);
    static int32_t ItemOfResolution(int which, int32_t resolution);
    // A chosen item of the resolution menus: its submenu (202 to 204; 201 for 'alod') and item.
    int32_t ChooseResolution(int32_t menu, int32_t item);
    // A chosen code of the background menu.
    int32_t ChooseBackground(uint32_t code);
    // The item of the background menu that carries the check mark (0 for none).
    uint32_t CheckedBackgroundCode() const;

    // The settings the palette shows and saves.
    void SaveToPreferences() const;
    void RestoreFromPreferences();

    int32_t BackgroundPattern() const { return pattern_; }
    uint32_t BackgroundColour() const { return colour_; }
    int32_t ResolutionItem(int which) const { return which >= 0 && which < 3 ? items_[which] : 0; }
    int32_t DetailLimit() const { return detailLimit_; }
    int32_t DepthCue() const;
    bool IsOn(const char* toggle) const;
    // A toggle's state (user value 2) and opacity.
    void SetToggle(const char* toggle, bool on);

    // Element procedures.
    static int32_t FlashButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ToggleButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PressButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t MenuButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t DepthCueButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    CDocWindow* Doc_() const;
    CElement* Find_(const char* name) const;
    void RedrawViews_(bool objectInfo);

    int32_t pattern_ = kFirstPattern;
    uint32_t colour_ = kGrey;
    int32_t items_[3] = {5, 4, 4};  // submenus 202, 203, 204
    int32_t detailLimit_ = kDetailLimit;
    uint32_t imageMode_ = 0;
};
