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
#include <string>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"

class CAppl;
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

    CDisplayPalette(CUICmFunction* commands, CResourceEnv* env, CAppl* appl);
    ~CDisplayPalette() override;
    CDisplayPalette(const CDisplayPalette&) = delete;
    CDisplayPalette& operator=(const CDisplayPalette&) = delete;

    // The program's display palette, or null.
    static CDisplayPalette* Current();
    // The document window shows the display state in the palette's "image mode" indicator,
    // faded with the palette's tool groups.
    void LinkDocWindow(CDocWindow& doc);

    // Lays out "display palette", shows its groups, binds the controls, restores the settings
    // from the preferences record and reads the document window's drawing settings back.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // M (without Shift, Option or Control) runs the marker pen and Shift+Escape the spray can,
    // each once the key is up (26); Control+Option with 1 to 9 sets a background (0). Nothing
    // under a modal window; other keys are not taken (0).
    int32_t HandleKeyDown(CPlatformData& data) override;

    // The tools, each only while no modal window is open: the marker pen draws over the screen
    // from the pen's place; the spray can renders where it is sprayed in the document window.
    // The mouse-over text is withdrawn first. The tool's error, else 0.
    int32_t RunMarkerPen();
    int32_t RunSprayCan();

    // The image mode: 'defa' (one of the window's 2D views) or an OpenGL preview style 1 to 7.
    uint32_t ImageMode() const { return imageMode_; }
    // A choice of the image mode menu (206): an item whose code has only a high half is the
    // OpenGL preview style item - 4 (9 without a preview window, the context's error when it
    // cannot be made); any other code one of the 2D views ('defr' the working view, 'defm' the
    // render in the view, 'defw' the image view). The window switches its view; 0.
    int32_t ChooseImageMode(uint32_t code, int32_t item);
    // The item of menu 206 that carries the check mark: style + 4 with the OpenGL preview shown,
    // else the 2D view's item (1 to 3).
    int32_t CheckedImageModeItem() const;
    // The image mode's short press: with the OpenGL preview shown or in use the style steps
    // (1 to 7, then 1 again) and is applied; otherwise the working and image views change
    // places. 0, or the document window's error.
    int32_t StepImageMode();
    // The mouse-over description of a control's help: the marker's and spray can's are their
    // title, a blank and the description without its size prefix; others the description.
    static std::string HelpDescription(const std::string& title, const std::string& description);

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
    // A press held longer than the double-click time opens the image mode menu; a shorter one
    // steps the mode (StepImageMode).
    static int32_t ImageModeButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The document window's pan drag while the button is down (the image view's pan in the image
    // view, else the camera's); 26.
    static int32_t PanButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The pointer procedure of every control: entering draws it at opacity max(its own, 0.5)
    // (1.0 for zoom and pan, and for a lit plop toggle), leaving draws it as it is; one control is
    // highlighted at a time. 26 while the pointer is over it.
    static int32_t HoverHighlight(CElement* element, const C2iVector& point);
    // The highlighted control, or null.
    static CElement* Highlighted();

    // The palette's beat: the pointer over the palette highlights the control under it and
    // announces its help (title and description from the text list of the control's name, as
    // a kind-5 message round the windows and as the mouse-over text); leaving withdraws both.
    // The tool groups fade out while the pointer stays away (kFadeTicks) and come back when it
    // comes near them again.
    int32_t Heartbeat();
    static constexpr int32_t kFadeTicks = 256;
    // Ticks the pointer has been away from the palette, up to kFadeTicks (faded).
    int32_t FadeCounter() const { return fade_; }
    // Whether the layout group ("tools background", "display tools bottom", "display top") is shown.
    bool GroupShown(const char* group) const;

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    CDocWindow* Doc_() const;
    // "nano edit mode": the switch and the document window's nano edit flag change together.
    int32_t ToggleNanoEditMode_(CUIMessage& message);
    // The background (true) or wireframe resolution menu under its button.
    int32_t MenuButton_(CUIMessage& message, bool background);
    CElement* Find_(const char* name) const;
    void RedrawViews_(bool objectInfo);
    void AnnounceHelp_(CElement* element);
    void WithdrawHelp_();
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    int32_t ImageModeMenu_(const C2iVector& at);
    int32_t SwitchView_(uint32_t bit);
    void ShowGroup_(int group, bool show);
    void FadeStep_(uint32_t now);

    int32_t pattern_ = kFirstPattern;
    uint32_t colour_ = kGrey;
    int32_t items_[3] = {5, 4, 4};  // submenus 202, 203, 204
    int32_t detailLimit_ = kDetailLimit;
    uint32_t imageMode_ = 0;
    bool subscribed_ = false;
    CElement* announced_ = nullptr;
    int32_t fade_ = 0;
    uint32_t fadeStart_ = 0;
};
