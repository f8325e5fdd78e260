#pragma once
// CEditLight: the light editor, the lab window "edit light" in which the user edits the selected
// lights of the scene. It edits a working SLightSettings record and stores it at once into every
// light under edit and into its preview's light; "ok" leaves one CLightAction in the document's
// undo ring, "cancel" gives every light back the copy taken at opening. It has sixteen value
// controls (sliders and text fields), toggles and radio choices, colour swatches, six memory
// dots, a one-step undo of its own (Command-Z) and a small ray-traced preview.
//
// Index
//   LightEditor.cpp          construction, set-up, controls, values, text entry, keys, messages
//   LightEditorSession.cpp   opening, the apply step, undo, memory dots, finishing, the preview
//                            and the time-control events
//   LightEditorApplySettings.cpp  the store of the working settings into one light

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIComboBox.h"
#include "fulcrum/ui/UIControl.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/controls/DirectionBall.h"
#include "quarn/lightui/EditorControls.h"
#include "quarn/lightui/LightEditorApply.h"
#include "quarn/lightui/LightEditState.h"
#include "quarn/lightui/LightSettings.h"
#include "quarn/controls/SliderCtrl.h"
#include "quarn/view/PreviewObject.h"

class CAppl;
class C3dDocument;
class C3dLight;
class C3dMaterial;
class C3dObject;
class CCoElement;
class CElement;
class CFileSp;
class CImElement;
class CImage;
class CPictureHolder;
class CPlatformData;

// The value table of the sixteen value controls: the range and whether the field is whole.
struct SLightValueRange {
    double low;
    double high;
    bool integer;
};
extern const SLightValueRange kLightValueRanges[kLightValueSlots];

// The value a click at x in a bar of the width sets: (x + 0.5) / width x full scale, negated for
// a negative current value, truncated to a whole number.
double SliderClickValue(int32_t x, int32_t width, double fullScale, bool negative);
// A typed value rounded to the nearest hundredth, halves away from zero.
double RoundTypedValue(double value);

// The editor's page "edit light page", which holds the exclusion combo and the radio pairs of
// the distant shape and the exclusion mode; the page made last is the program's.
class CEditLightPage : public CDlgPage {
public:
    CEditLightPage();
    ~CEditLightPage() override;
    CEditLightPage(const CEditLightPage&) = delete;
    CEditLightPage& operator=(const CEditLightPage&) = delete;
    static CEditLightPage* Current();

protected:
    int32_t SetupDlg() override { return 0; }
};

// The working settings in the units of the editor's store into a light (whole numbers).
SLightEditorValues LightEditorValuesOf(const SLightSettings& settings);

class CEditLight : public CUIHostCanvas {
public:
    // One memory dot's values.
    class CLightDotItem : public CBaseObject {
    public:
        ~CLightDotItem() override = default;
        SLightSettings values;
        uint8_t stored = 0;
    };

    CEditLight(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CEditLight() override;
    CEditLight(const CEditLight&) = delete;
    CEditLight& operator=(const CEditLight&) = delete;

    // The editor made last, or null.
    static CEditLight* Current();

    // ---- Window (LightEditor.cpp) ----------------------------------------------------------
    // Lays out "edit light", binds its elements and dots, sets the preview up and subscribes
    // the heartbeat: 0, the layout's error, 14 for a missing element, 13 when the heartbeat
    // cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    // Closes the value pop-up when it is open, then handles the click as windows do.
    int32_t HandleButtonDown(CPlatformData& data) override;

    // The element of a value index (null outside 0..15 or when not bound).
    CElement* ValueElement(int32_t index) const;
    // The working value of an index (0 outside the table).
    double Value(int32_t index) const;
    // Changes the value of the element's index (its user datum 0): the value, or the current
    // value plus it with add; clamped to the index's range and stored (whole fields truncated),
    // shown, mirrored; with apply the apply step follows. Nothing for an index above 15.
    int32_t ChangeValue(CElement* element, double value, bool add, bool apply);
    // A drag on a value slider: a click in its bar sets the value there; then every step adds
    // the horizontal movement; the release applies. 26.
    int32_t DragValue(CElement* element, const C2iVector& point);
    // A drag on "shadows item": horizontal movement changes the shadow ambience, upward movement
    // the soft shadow; the release applies. Nothing while shadows are off. 26.
    int32_t TrackShadowsItem(const C2iVector& point);
    // A press in "direction control" at the point (the element's coordinates): 1 outside the
    // ball; inside, each pointer step turns the working direction and redraws the ball, the
    // pointer going back to the press point; the release applies. 0.
    int32_t TrackDirectionControl(const C2iVector& point);
    // Draws the ball lit from the working direction.
    void RedrawDirectionControl();
    // Opens the text entry for the value index (the first active one from it, stepping +1, or
    // -1 backwards, wrapping; with skipStart the index itself is tried last): 26, 0 when none
    // is active.
    int32_t OpenValueText(int32_t index, bool backwards, bool skipStart);
    // The text entry gave a value for the element of the name: 26, 0 when the name is not a
    // value control's.
    int32_t TakeTypedValue(const char* elementName, double value);
    // Every control from the working settings.
    void RefreshLightControls();
    // "texture gels" and "picttextures": with "use gel" on, the one for the kind of the gel's
    // first texture shows pressed (image 2), the other normal; both normal without a gel.
    void UpdateGelButtons(bool redraw);

    // ---- Session (LightEditorSession.cpp) --------------------------------------------------
    // Opens the editor on the lights of the document's selection: 0 when already visible, 9
    // when a light cannot be copied (the copies made are released), else 26.
    int32_t Open(C3dDocument* document);
    // "ok" (keep) or "cancel": ends the editing. "ok" posts one CLightAction; its error.
    int32_t Finish(bool keep);
    // Stores the working settings into the preview's light and every edited light (with the
    // material as their gel first), extends the animation, restarts the preview, then keeps
    // the previous values as the undo snapshot (snapshot) and forgets the current dot
    // (clearDot).
    int32_t Apply(C3dMaterial* material, bool snapshot, bool clearDot);
    // Stores the working settings into one light: 1 for a missing or invalid light, else the
    // store's result. In animation mode every setting that differs from the starting values
    // (TakeStartingValues) gets a key at the current time.
    int32_t ApplySettings(C3dLight* light);
    // The working settings become the values the keys of ApplySettings compare against.
    void TakeStartingValues();
    // Command-Z: the working values and the snapshot change places, and apply.
    int32_t UndoEdit();
    // A click on memory dot n (Option: clear it).
    int32_t DotClicked(int32_t dot, bool option);
    // The edited lights in order (sun lights included); the preview's light at index -1.
    int32_t EditedLight(int32_t index, C3dObject*& light) const;
    std::vector<C3dObject*> EditedLights() const;
    // The light the preview shows (a copy of the first edited light), or null.
    C3dLight* PreviewLight() const;
    // The light options menu's choice ('prvq', 'nrmq', 'rntr', 'rscn'); true when it changed
    // something (the preview then restarts).
    bool ChooseLightOption(uint32_t code);
    void SetPreviewQuality(uint32_t code);
    // The editor follows the document's time.
    int32_t EvaluateAt(double time, bool& changed);
    int32_t TimeChanged(double time, bool restart);
    // An event of the time-controls strip: 0 add key, 1 delete key, 4 next key, 5 previous
    // key, 7 playing ended, 8 key query (26 when a key is at the current time), 11 render now,
    // 13 and 14 strip keys edited; 0 for others.
    int32_t TimeControlEvent(int32_t code);
    // Renders the restarted preview pass after pass into "light preview", the element redrawn
    // after each, until the picture is complete: 0, or the render's error. A pass that yields to
    // waiting input leaves the rest to the heartbeat (24).
    int32_t RenderPreviewNow();
    // One heartbeat's slice of a pending preview render, the element redrawn: 0 or the error.
    int32_t ContinuePreview();
    // The gel or flare buttons: kind 1 (gel) or 2 (flare); nothing unless use gel is on or
    // the visible mode is 'flar'. true when a window is to be opened.
    bool ChooseMaterialKind(int32_t kind);
    // The result of the picture-texture window: the chosen picture (null: none) becomes a
    // picture texture driving a new gel (kind 1) or flare (kind 2) material. 26, or 15
    // without a gel material.
    int32_t TakePictureTexture(CPictureHolder* picture);
    // The picture the picture-texture window chose last (its result message takes it).
    CPictureHolder* chosenPicture = nullptr;
    // The result of the material preset library, or (fromComposer) of the material composer,
    // which edited the first edited light's own material in place: that material becomes the
    // gel (kind 1) or flare (kind 2) material first. Then kind 1 takes the visible options,
    // applies with the gel and switches "use gel" on; kind 2 makes the light a flare. 26.
    int32_t TakeMaterialResult(bool fromComposer);
    // The gradient editor's result: 26 without a gradient, else the apply step's result.
    int32_t TakeGelGradient(const C3dGradient* gradient);
    // The gel gradient from a Photoshop gradient file the user chooses (the filter from the
    // editor's "grad file filter" list): its first gradient taken as the gradient editor's
    // result, 26; 0 after a cancel; 1 when the folder cannot be remembered; 2 for a file of no
    // gradient; else the reader's code.
    int32_t LoadGelGradientFile();
    // The open dialog of gradient files (filter, the window's commands, out: the file): 0, 24
    // cancelled, or a failure. Installed by the program's shell; null: always cancelled.
    using CGradientFileChooser = int32_t (*)(const char* filter, CUICmFunction* commands, CFileSp& chosen);
    static CGradientFileChooser sGradientFileChooser;

    // ---- Hooks (the tests script them) -------------------------------------------------------
    virtual bool ShiftDown() const;
    virtual bool OptionDown() const;
    virtual void Beep();
    // The text-edit pop-up over the element with the value; true when it opened.
    virtual bool OpenTextEditPopup(CElement* element, double value);
    // The pointer while the button stays down (false at release), and moving it.
    virtual bool TrackPointer(C2iVector& out);
    virtual void MovePointer(const C2iVector& to);
    virtual void HidePointer(bool hide);
    // The picture texture's mapping the editor chose last (for the tests and the gel).
    int32_t lastPictureMapping = 0;

    // ---- Data --------------------------------------------------------------------------------
    C3dDocument* document = nullptr;  // not owned
    SLightSettings working;
    SLightSettings previous;
    std::unique_ptr<SLightSettings> snapshot;
    CLightRestoreTable restore;
    CLightDots dots;
    CLightDotItem dotItems[CLightDots::kDots];
    CPreviewObject preview;
    CiRect previewRect;
    int32_t currentValueIndex = 0;
    int32_t materialKind = 0;  // 1 gel, 2 flare
    uint32_t previewQuality = 0;
    bool softnessLocked = false;
    bool modal = false;
    // The time-controls strip: its transport and keys act on the preview's light through
    // TimeControlEvent and TimeChanged; its preview movie, once recorded, replaces the render.
    CTimeControls timeControls;
    int32_t previewRestarts = 0;
    // The document's clock when the editor opened.
    double savedTime = 0.0;
    double savedDuration = 0.0;
    double savedPlayStart = 0.0;
    double savedPlayEnd = 0.0;
    // The exclusion list's objects and their ticks.
    std::vector<SExcludeItem> excludeItems;
    // "exclude objects combo": its menu lists excludeItems in order, each ticked item checked
    // (checks independent of each other); empty while the editor is closed.
    void FillExcludeCombo();
    // The item at index (from 0) changes its tick, and the apply step runs: 26; 0 for an index
    // outside the list.
    int32_t ToggleExcluded(int32_t index);
    CUIComboBox& ExcludeCombo() { return excludeCombo_; }
    // "ta optimization slider": the TA optimization factor x 100, 0 to 100.
    CSliderCtrl& TaSlider() { return taSlider_; }

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    int32_t BindElements_();
    CElement* Find_(const char* name) const;
    void ShowValue_(int32_t index, const double* shown);
    void RefreshShadowsItem_();
    int32_t HandleElement_(CUIMessage& message);
    // The material kind chosen (1 gels, 2 flares); 26.
    int32_t ChooseMaterialKind_(int32_t kind);
    // "uniform button" (0) or "gradient button" (1): the gel mode and both buttons' looks.
    void SetGelMode_(SLightSettings& s, uint8_t mode);
    std::optional<int32_t> EditLightNotice_(CUIMessage& message);
    int32_t HandleColour_(CUIMessage& message);
    void SetToggle_(const char* name, bool lit);
    // Each radio group's selection is its lit element.
    void RememberRadioSelections_();
    SLightStoreOptions StoreOptions_() const;
    // The preview's light, then the edited lights.
    std::vector<C3dObject*> LightsWithPreview_() const;
    void RestartPreview_();
    int32_t LoadLights_();
    void ReleaseRestore_();
    int32_t KeyEdited_(bool shift, bool add);
    double NeighbourKey_(bool next);

    SLightEditorValues startingValues_;
    CEditLightPage page_;
    CUIComboBox excludeCombo_;
    CSliderCtrl taSlider_;
    CElement* values_[kLightValueSlots] = {};
    CElement* dotElements_[CLightDots::kDots] = {};
    CElement* previewElement_ = nullptr;
    CImElement* directionElement_ = nullptr;
    CImage* directionImage_ = nullptr;  // the ball's own picture, owned
    std::unique_ptr<SDirectionBall> ball_;
    bool heartbeatSubscribed_ = false;
    std::vector<SLightStoreOptions::SExcluded> excluded_;
    double keyTime_ = 0.0;
};
