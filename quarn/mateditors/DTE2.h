#pragma once
// CDTE2: the deep texture editor, the window of "dteditors.dat" (layout "dte") in which one
// procedural texture is edited in depth: up to three noise components, each with its filter,
// phase, colours and outputs, and the output stage that blends them. It always edits a private
// working copy; OK copies it back onto the target (or applies it to the selection, or renders it
// into a target image), Cancel leaves the target alone. One instance exists for the whole run,
// on the user-interface thread; the element procedures reach it through CDTE2::Current().
//
// Components are numbered 0-2 (shown "c1" to "c3"); index 3 is the output stage ("c0").

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/material/3dTexture.h"

class C3dDocument;
class CAppl;
class C3dMaterial;
class C3dObject;
class CImage;
class CImElement;
class CMaterialAction;
class CMenu;
class CTxElement;
class w3dCAnimManager;

class CDTE2 : public CUIHostCanvas {
public:
    // The four previews, in the order the heartbeat advances them: c1, c2, c3, c0.
    static constexpr int32_t kPreviews = 4;
    static constexpr int32_t kOutputIndex = 3;
    // RestartPreview's index for all four previews.
    static constexpr int32_t kAllPreviews = 4;
    static constexpr int32_t kColours = 12;

    // appl: the application the editor is made in (its keys, pointer and active windows); an
    // editor made without one (a test of its parts) does nothing that needs it.
    explicit CDTE2(CUICmFunction* function = nullptr, CResourceEnv* env = nullptr, CAppl* appl = nullptr);
    ~CDTE2() override;
    CDTE2(const CDTE2&) = delete;
    CDTE2& operator=(const CDTE2&) = delete;

    static CDTE2* Current();

    // Evaluation attempts at the saved time when the playback restores it; an evaluation that
    // keeps failing would otherwise hold the editor for good.
    static constexpr int32_t kRestoreAttempts = 8;

    // ---- The window ----
    int32_t SetupDialog(CResourceEnv* env) override { return BindElements(env); }
    // Lays out "dte", moves the four panels by the top-left of "dte background", binds the
    // elements, loads menus 1002, 1003, 1001 and 1005, subscribes the heartbeat (13 when refused)
    // and measures the scrubbers. The first error ends it.
    int32_t BindElements(CResourceEnv* env);
    // Kind 1 to the element dispatcher; kinds 2-4 of the colour swatches ("comp color"); the rest
    // to the host canvas. Nothing while hidden.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The window's heartbeat: the previews advance, and the status line follows the pointer.
    int32_t Heartbeat(const CCFEntryParms* parms);
    // The undo swap (Command+Z): working texture and undo copy exchanged; 26, or 9.
    int32_t SwapUndo();
    // Closing by "ok" (cancel false) or "cancel": see the source. 26, or the selection's error
    // (the editor then stays open).
    int32_t Close(bool cancel);

    // ---- Opening ----
    // Opens the editor on target (null: no target): placed by the monitor preference, set up
    // (its error answered), target copied in with its components as reset copies, or, without
    // one and on a never-edited working texture, a random texture preset loaded; then shown,
    // previews restarted and evaluation prepared; modeless on a second monitor, else modal. 16
    // without a working texture.
    int32_t EditTexture(C3dTexture* edited);
    // Opens without a target texture, rendering the output into image on OK.
    int32_t EditImage(CImage* image);
    // The name of the message sent to the opener when the editor closes (null: none); the
    // opener sets it before opening.
    void SetCloseMessage(const char* name) { closeMessage_ = name; }
    const char* CloseMessage() const { return closeMessage_; }
    CImage* TargetImage() const { return targetImage_; }

    // ---- Editing ----
    // Every edit calls RecordUndo before it changes the working texture.
    void RecordUndo();
    // Shows every value of the working texture.
    void RefreshAll();
    // Restarts the progressive preview of component index (0-2), the output (3) or all (4).
    void RestartPreview(int32_t index);
    // One slice of preview index: 26 when it ended a pass.
    int32_t PreviewSlice(int32_t index);
    // One pass of preview rendering (after a drag motion): each pending preview gets one slice,
    // or with synchronous previews is finished at full resolution.
    void PreviewPass();
    // The tab of the three panels (0-3); show: the panel is shown.
    void SelectTab(int32_t index, CElement* shownPanel, bool showOthers);
    // Tab index in all three panels; with show the named panel is shown, and with Alt held the
    // other two as well.
    void SelectFilterTab(int32_t index, bool show) { SelectTab(index, show ? panels_[0] : nullptr, show && AltHeld()); }
    void SelectNoiseTab(int32_t index, bool show) { SelectTab(index, show ? panels_[1] : nullptr, show && AltHeld()); }
    void SelectPhaseTab(int32_t index, bool show) { SelectTab(index, show ? panels_[2] : nullptr, show && AltHeld()); }
    // Tab 0 of the panel, then the panel hidden when visible, else shown.
    void TogglePanel(CElement* panel);
    void ToggleFilterPanel() { TogglePanel(panels_[0]); }
    void ToggleNoisePanel() { TogglePanel(panels_[1]); }
    void TogglePhasePanel() { TogglePanel(panels_[2]); }
    // n components (1-3): nothing when n is the shown count.
    void SetComponentCount(int32_t n);
    // Every field of the component record, the set-ups included.
    static void CopyTextureComponent(const STextureComponent& from, STextureComponent& to) { to = from; }
    void ShowComponent(int32_t index, bool shown);
    // The output flags of component index from its colour, alpha and bump buttons.
    void SetOutputFlags(int32_t index);
    // type 0 "sphere preview", 1 "cube preview", 2 "flat preview": the shape becomes 2 - type.
    void SetPreviewShape(int32_t type);
    // Colour k (0-2 component A, 3-5 B, 6-8 C, 9-11 the output) as 0x00RRGGBB.
    void SetColour(int32_t k, uint32_t rgb);
    void ResetComponent(int32_t index);
    void RandomComponent(int32_t index);
    // Menu 1002 at the point for "blend mode 0" (which 0) or "blend mode 1"; menu 1004 for the
    // colour mode of index; menu 1003 for the selected filter. 0, or the menu's error.
    int32_t BlendModeMenu(const C2iVector& point, int32_t which);
    int32_t ColourModeMenu(const C2iVector& point, int32_t index);
    int32_t FilterTypeMenu(const C2iVector& point);
    void ResetFilter();
    // The filter value field by x: "filter A value" and "filter B value" move by x / divisor
    // limited to -1..1 (divisor 5000, or 5000 div |a| when a is not 0), "filter C value" by x.
    // With commit the previews of the selected component and the output restart.
    void AddFilterValue(CElement* element, int32_t x, int32_t a, bool commit);
    // The noise arrows' step on the selected tab: a component's three frequencies (Z moves
    // twice, limited to -1000..1000), or for the output tab every component's.
    void AddNoiseStep(int32_t step);
    // The phase arrows' step: the selected phase's amount limited to 0..1000.
    void AddPhaseStep(int32_t step);
    // The noise scrubber moved offset pixels from its start: the frequencies of the selected
    // component (every component's on the output tab) move by 1.42 x offset from saved, the
    // three noise records of the drag's start.
    void AddScaledNoise(int32_t offset, const STextureNoiseFields (&saved)[3]);
    // The phase scrubber at offset pixels from its pin's left: the amount trunc(offset / pixels
    // per unit) limited to 0..1000.
    void SetPhaseFromScrubber(int32_t offset);
    // A component preview dropped on preview j: component j becomes a copy of component i (more
    // components shown when j lies beyond them), the preview takes i's picture and pass.
    void DropComponent(int32_t i, int32_t j);
    void ShowBlendModes();
    int32_t ShowFilterValues();
    void ShowNoisePanel();
    void ShowPhasePanel();

    // The output (index 3) or component index of the working texture rendered large over the
    // main panel (the whole window while Space is held): coarse rows first, then every row, in
    // bands shown at once, until it is done or input arrives; then the normal view returns. 26,
    // or 9 when the image cannot be had.
    int32_t LargeRender(int32_t index);

    // ---- The noise editor panel ("nedit background") ----
    // Opens it on the selected component's noise (nothing on the output tab), or on the
    // selected phase (the output phase on the output tab); copies are kept for reset and cancel.
    void EditNoise();
    void EditPhase();
    // Shows every field of the edited noise.
    void ShowNoiseEditor();
    // The noise word from its parts, written to the edited record.
    void ComposeNoiseWord(int32_t dimension, int32_t type, int32_t octaves, int32_t mode);
    // Axis 0-2 frequency X, Y, Z, 3-4 angle XY, YZ: a frequency moves by delta, an angle to
    // trunc(angle + delta) within -360..360; the field shows it, the previews restart and the
    // noise preview is drawn again (the faster direction preview without fullPreview).
    void StepNoiseAxis(int32_t axis, int32_t delta, bool fullPreview = true);
    // The noise preview of the edited noise on the corner of a cube into "nedit preview".
    void DrawNoisePreview();
    // The faster preview of drags: the stripes of the noise's direction on the same corner, by
    // the stripe table, each face at its own brightness.
    void DrawDirectionPreview();
    // The edited noise's octave count (limited to 0..8) shown, composed into its word and set up.
    void SetNoiseOctaves(int32_t octaves);
    bool NoiseEditorOpen() const { return panels_[3] && panels_[3]->Visible(); }
    int32_t NoiseEditorDimension() const { return neditDimension_; }
    // The menu item of a noise mode and back: items 1-9 modes 0-8, item 10 mode 10, item 11
    // mode 9, items from 12 on mode item - 1.
    static int32_t NoiseModeItem(int32_t mode);
    static int32_t NoiseItemMode(int32_t item);

    // Plays the source's texture animation from its earliest key in preview index until the
    // time passes the latest key, the play mode ends the run, an evaluation fails or the mouse
    // button is pressed; then puts the document time and the edited description back. 0.
    int32_t PlayAnimationPreview(int32_t index);

    // Press of "add texture": after a pause of 2 ticks the element's opacity toggles (exactly 1.0
    // becomes 0, else 1.0), the texture preset library is set up (its error is answered) and
    // opened modally for the editor's texture, tagged "dte", the preset-chosen flag cleared
    // first. 0.
    int32_t OnAddTexture();
    // The preset library's answer (group "objmatpresets", name "dte"): with an accepted result
    // and a chosen preset the preset's texture becomes the working texture.
    int32_t TakePresetAnswer(const CUIMessage& message);

    // Draws the transfer curve of the selected component (its filter, or the output filter for
    // selection 3) into the curve picture: the picture cleared to 0, then for each column i of
    // W the filtered value t of (1 - sin(12.48 i / W)) / 2, joined by lines in 0x0000FFC4 to
    // (i, H - floor(0.95 floor(H t)) - 2) from (0, H - 1), clipped to the picture's inner
    // rectangle; the column fraction is the evaluation's context input A meanwhile. With
    // redraw the element is invalidated. 0; 9 when the picture cannot be walked; 16 without a
    // texture or picture, or for a selection outside 0..3.
    int32_t DrawFilterCurve(bool redraw);

    // ---- State ----
    C3dTexture& Working() { return working_; }
    C3dTexture& UndoCopy() { return undo_; }
    const STextureComponent& ResetCopy(int32_t i) const { return resetCopies_[i >= 0 && i < 3 ? i : 0]; }
    int32_t PreviewShape() const { return previewShape_; }
    int32_t ShownCount() const { return shownCount_; }
    CElement* Panel(int32_t which) const;  // 0 filter, 1 noise, 2 phase, 3 noise editor
    CImElement* PreviewElement(int32_t index) const { return previews_[index & 3]; }
    CImElement* ColourElement(int32_t k) const { return k >= 0 && k < kColours ? colours_[k] : nullptr; }
    CTxElement* StatusText() const { return status_; }
    CMenu* Menu(int32_t which) const { return which >= 0 && which < 4 ? menus_[which] : nullptr; }
    int32_t Stripe(int32_t i) const { return stripes_[i & 7]; }

    C3dTexture* texture = nullptr;        // the edited texture: the working texture unless replaced
    C3dTexture* source = nullptr;         // the target texture the editor was opened on, or none
    w3dCAnimManager* animation = nullptr;  // the document's clock
    C3dDocument* document = nullptr;      // the document whose selection OK without a target changes
    uint8_t redrawFlag = 0;
    // The component whose curve the curve picture shows: 0-2, or 3 for their combination.
    int32_t selection = 0;
    uint8_t presetChosen = 0;  // set by the preset library when it hands over a texture
    uint32_t monitorPreference = 0;  // the monitor the window goes to (the rooms' preference)
    CImage* renderImage = nullptr;   // the document's render image, for Alt+Control OK
    // The program's hooks: the time palette hears of added keys, the document window's current
    // material, and the document window hears that objects changed.
    static void (*sNotifyKeyAdded)();
    static C3dMaterial* (*sCurrentMaterial)();
    static void (*sObjectsChanged)();
    int32_t previewStep = 4;           // first step of a preview pass: 4 (coarse, then fine) or 1
    int32_t synchronousPreviews = 0;   // previews finished at once during drags
    // Scrubber scales measured at set-up.
    float noisePixelsPerUnit = 0.0f;
    int32_t noiseCentreOffset = 0;
    float phasePixelsPerUnit = 0.0f;

protected:
    int32_t HandleButtonDown(CPlatformData& data) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t HandleResume(CPlatformData& data) override;

    virtual void WaitMouseUp();
    virtual void FlushEvents();
    virtual bool MouseDown();
    virtual void InvalidatePreview(int32_t index);
    // Renders one step of the preview; true when the preview is complete.
    virtual bool RenderPreviewStep(int32_t index);
    virtual void RedrawPreview(int32_t index, uint8_t flag);
    // While the button is held: the pointer on the desktop; false at the release.
    virtual bool TrackPointer(C2iVector& desktop);
    // Whether input waits or the program has lost the front (a large render then stops).
    virtual bool LargeRenderInterrupted();
    // Shows a band of the large render's image on the screen at the desktop point.
    virtual void ShowLargeRender(CImage* image, const C2iVector& desktop);
    // Shown when the source cannot be evaluated at the restored time.
    virtual void ReportRestoreFailure(int32_t) {}
    // The element whose picture shows the transfer curve ("filter preview"), or null.
    virtual CImElement* CurvePictureElement();
    // The editor's element "add texture", or null.
    virtual CImElement* AddTextureElement();
    virtual void DelayTicks(uint32_t ticks);
    // The texture preset library: set-up (0 or an error), then opened modally, placed, for
    // picking a texture for the editor with the tag and the preset-chosen flag.
    virtual int32_t SetupPresetLibrary();
    virtual void OpenPresetLibraryForAdding(C3dTexture* texture, const char* tag, uint8_t* chosen);
    // Fills texture from a randomly chosen texture preset; 0 or an error.
    virtual int32_t LoadRandomTexturePreset(C3dTexture& into);
    // The window: whether the preference puts it on a second monitor (and one is there), its
    // set-up, its refresh after the texture changed, and showing it.
    virtual bool OnSecondMonitor();
    virtual int32_t SetupWindow();
    virtual void RefreshEditor() { RefreshAll(); }
    virtual void ShowEditor(bool modal);

public:
    // Hooks of the editor's hand-over of its texture to materials: the material undo action
    // records an object, the time palette hears that keys were added, and the document window's
    // current material (null when none).
    virtual void RecordMaterialUndo(C3dObject* object);
    virtual void NotifyKeysAdded();
    virtual C3dMaterial* CurrentMaterial() const;
    // The texture preset library for the editor: opened modally to pick for its texture, or its
    // pop-up picker at the point copying the picked preset (components and resource id
    // included) into texture (0 or 9; picked tells whether one was). Command and Shift.
    virtual void OpenTexturePresetLibrary() { OnAddTexture(); }
    virtual int32_t PickTexturePreset(const C2iVector& point, C3dTexture& into, bool& picked);
    virtual bool CommandHeld() const;
    virtual bool ShiftHeld() const;
    virtual bool AltHeld() const;
    virtual bool ControlHeld() const;
    // Redraws the editor after its texture changed.
    void Refresh() { RefreshEditor(); }
    // Applies the working texture to the selected objects' materials with one material undo
    // action; 0 or the first error.
    int32_t KeySelection();

private:
    CAppl* appl_ = nullptr;
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static int32_t ActivateAreaProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t SwatchProc_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PreviewClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t NoiseArrow(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PhaseArrow(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    int32_t ArrowSteps_(CElement* element, bool noise);
    static int32_t FilterValueDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FilterCurveDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t NoiseScrubberDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PhaseScrubberDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    int32_t ScrubberDrag_(CElement* element, bool noise);
    // The drag of component preview index onto another: 26.
    int32_t DragPreview_(int32_t index);

    int32_t DispatchElement_(CUIMessage& message);
    int32_t NoiseEditorMessage_(CUIMessage& message);
    void OpenNoiseEditor_(int32_t* code, float* angles, float* frequency, SNoiseTransform* setup, bool noise);
    // The edited noise's set-up is redone, its tab's and the output's previews restart.
    void NoiseEdited_();
    // The noise editor's axis arrows ("nedit X right" ... up, "... left" down), value fields,
    // direction and frequency drags.
    static int32_t AxisStepUp(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t AxisStepDown(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t AxisValueDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t DirectionDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FrequencyDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t AxisStep_(CElement* element, CElement*& hit, bool down);
    // "nedit octaves": a quick click steps the count, a hold drags it.
    static int32_t OctavesDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The texture that was picked or chosen becomes the working texture, its components the
    // reset copies; the window follows.
    void TakeTexture_(const C3dTexture& from);
    void TakeResetCopies_();
    // A colour element's message: the colour stored and shown, previews restarted.
    void ColourFromMessage_(const CUIMessage& message);
    int32_t ColourIndex_(const char* name) const;
    // Whether a modal dialog other than this window is open above it.
    bool OtherModalAbove_() const;
    // Renders the output of the working texture into every row of image.
    void RenderIntoImage_(CImage* image);
    // A press in the panel at the desktop point; 0 when it took none.
    int32_t OfferPanel_(CElement* panel, CPlatformData& data, const C2iVector& desktop, int32_t& result);
    void ShowFlagButtons_(int32_t index);
    void ShowHilites_();
    int32_t SelectedTab_() const;
    CElement* Named_(const char* name) const;

    C3dTexture working_;
    C3dTexture undo_;
    STextureComponent resetCopies_[3] = {};
    CMenu* menus_[4] = {};  // 1002 blend modes, 1003 filter types, 1001 noise modes, 1005 noise types
    CElement* main_ = nullptr;
    CElement* panels_[4] = {};  // filter, noise, phase, noise editor
    CTxElement* status_ = nullptr;
    CImElement* previews_[kPreviews] = {};
    CImage* previewImages_[kPreviews] = {};  // owned
    CImElement* colours_[kColours] = {};
    CImage* swatchImages_[kColours] = {};  // owned
    CImElement* flagButtons_[3][3] = {};  // [component][colour, alpha, bump]
    CImElement* hilites_[3] = {};
    CImElement* shapeButtons_[3] = {};    // sphere, cube, flat
    CImElement* tabs_[3][4] = {};         // [filter, noise, phase][tab]
    CImElement* mainButtons_[3][4] = {};  // [filter, phase, noise]["c1".."c0"]
    CElement* componentElements_[3][16] = {};
    CImElement* blend_[2] = {};
    CElement* activate_[2] = {};
    CElement* lastHovered_ = nullptr;
    uint32_t lastPeriodBeat_ = 0;  // ticks of the last beat that ran the elements' heartbeat
    bool periodStarted_ = false;
    int32_t previewShape_ = 2;
    int32_t shownCount_ = 1;
    int32_t stripes_[8] = {};
    bool textureValid_ = false;
    bool heartbeatSubscribed_ = false;
    CImage* targetImage_ = nullptr;       // not owned
    const char* closeMessage_ = nullptr;  // a fixed text of the opener
    CMaterialAction* materialAction_ = nullptr;
    bool modal_ = false;
    // The edited noise: its word, two angles and three frequencies in place, its set-up record,
    // and the copies of the opening.
    int32_t* neditCode_ = nullptr;
    float* neditAngles_ = nullptr;
    float* neditFrequency_ = nullptr;
    SNoiseTransform* neditSetup_ = nullptr;
    int32_t neditCopyCode_ = 0;
    float neditCopyAngles_[2] = {};
    float neditCopyFrequency_[3] = {};
    SNoiseTransform neditCopySetup_ = {};
    int32_t neditDimension_ = 0;
    CImage* neditPreviewImage_ = nullptr;  // owned
};

// Makes the editor on the "dteditors.dat" environment and the application: 9 without memory, 13
// when its canvas was not built, else 0.
int32_t CreateDTE2(CUIHostCanvas*& out, CUICmFunction* callbacks, CResourceEnv* env, CAppl* appl);
