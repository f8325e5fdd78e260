#pragma once
// CMaterialComposer: the window in which the material of the selected objects is edited, laid
// out from "mat comp" of "materialcomposer.dat". It edits a private working material that the
// selected objects use in place of their own while it is open, so the scene shows every edit at
// once; "ok" copies it into their own materials, "cancel" gives them back untouched and puts
// the document's animation range back. The four trays and their textures are CComposerTrays'.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Timer.h"
#include "quarn/material/BaseTexture.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/material/Material.h"
#include "quarn/mateditors/ComposerTrays.h"
#include "quarn/mateditors/PreviewMenuHost.h"
#include "quarn/view/PreviewObject.h"

class CAppl;
class C3dDocument;
class C3dObject;
class C3dTexture;
class CCoElement;
class CImElement;
class CMaterialAction;
class CMenu;
class CRndSeed;
class CTxElement;
class CUICmFunction;

// The number format of every value read-out of the composer: a value whose fractional part is
// below 0.001 or above 0.9999999 (in size) is written whole ("%.0f", answer 0); any other is
// written with "%f", its '.' becomes the locale's decimal separator and the text is cut one
// digit after the last separator (answer 1). 7.5 reads "7.5", 40.0004 "40".
int32_t FormatValue(char* buffer, size_t size, double value);

// The shape code the preview shows for the first selected object (mode 'pcur' or 'pact'), and
// the object to pass with it (null for none).
struct SComposerPreviewShape {
    uint32_t code;
    C3dObject* object;
};
SComposerPreviewShape ComposerPreviewShape(C3dObject* first, uint32_t mode);

// Random constants for the material from the seed (colours from the C library's random values).
void RandomizeMaterial(C3dMaterial& material, CRndSeed& seed);

// The shading menus (703 surface, 704 volume): the items ticked for the material's flags (bit n
// for item n), and a chosen item applied to them.
uint32_t ComposerShadingTicks(const C3dMaterial& material, bool volume);
void ComposerApplyShadingItem(C3dMaterial& material, bool volume, int32_t item);
// The surface/volume switch: a volume kind saved on the way to surface comes back (else 0x100).
void ComposerSwitchSurfaceVolume(C3dMaterial& material);
// The mapping menu (702): the items ticked for the texture, and a chosen item applied (true when
// something changed): items 19-25 toggle tiling flags ('symT' and 'repT' exclude each other),
// the others choose the mapping mode item - 1, items 5 and 14 giving modes 13 and 4.
uint32_t ComposerMappingTicks(const CBaseTexture& texture);
bool ComposerApplyMappingItem(CBaseTexture& texture, int32_t item);

class C3dTree;
// A tree whose leaves were displaced forgets its cache and its mark, and so does its leaf object.
void ClearTreeDisplacement(C3dTree& tree);

class CMaterialComposer : public CUIHostCanvas, public CComposerTrays, public CPreviewMenuHost {
public:
    // What the composer asks of the document window beyond the document link: the current
    // material (get and set), and the OpenGL preview's redraw flag. The shell installs them.
    struct SDocumentHooks {
        C3dMaterial* (*currentMaterial)() = nullptr;
        void (*setRedrawFlag)(uint32_t bits) = nullptr;
        // The shared material clipboard: the window's, or null; keeping hands the window a copy.
        C3dMaterial* (*sharedClipboard)() = nullptr;
        void (*keepSharedClipboard)(C3dMaterial* copy) = nullptr;
    };
    static SDocumentHooks sDocumentHooks;

    // The window (style 0x80000000) with its three materials, each holding one reference of
    // its own, and the procedural noise state reset to its fixed tables.
    CMaterialComposer(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CMaterialComposer() override;
    CMaterialComposer(const CMaterialComposer&) = delete;
    CMaterialComposer& operator=(const CMaterialComposer&) = delete;

    // The program's one composer (the last one made), or null.
    static CMaterialComposer* Current();

    // Lays out "mat comp" and binds its elements (BindElements): 0, or the first error (9 out of
    // memory, 13 when the heartbeat cannot be joined, the layout's error).
    int32_t SetupDialog(CResourceEnv* env) override { return BindElements(env); }
    int32_t BindElements(CResourceEnv* env);
    // 0 while hidden; the time strip sees the message first; then by kind (1 actions, 2 edit
    // begins, 3 edit changes, 4 edit ends), other kinds to the base.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t HandleButtonDown(CPlatformData& data) override;
    // A desktop of another size: the window takes its size at (0, 0).
    int32_t HandleResume(CPlatformData& data) override;
    // The preview rectangle from "preview", then to the front.
    bool ToFront() override;

    int32_t HandleElementAction(CUIMessage* message);
    int32_t HandleEditBegin(CUIMessage* message);
    int32_t HandleEditChange(CUIMessage* message);
    int32_t HandleEditEnd(CUIMessage* message);

    // ---- Opening and closing ----
    // Opens the composer on the document: saves its animation state, chooses the material (the
    // first selected object's: a tree's trunk or leaf by the selector, a light's with the light
    // flag; else the current material), copies it into the working material and the clipboard,
    // builds the preview, readies the time strip, takes the snapshot and lends the working
    // material to the selection. 0 or the copy's error.
    int32_t LoadMaterial(C3dDocument& document);
    // Each object of the group, or of the selection without a group (groups recursively,
    // cameras skipped), gives its own material (a tree's by the selector) one reference onto the
    // saved materials and takes the working one. 0.
    int32_t AttachToSelection(C3dObject* group = nullptr);
    // The composer's own name of the walk at opening: AttachToSelection.
    int32_t LendWorkingMaterial(C3dObject* group = nullptr) { return AttachToSelection(group); }
    // The selection (null) or the object's children walked backwards (groups with their
    // children backwards, cameras skipped): each object that still shows the working material
    // takes the last saved material back (a tree by the selector), which leaves the array; the
    // selection's walk then empties it. False, with nothing changed, when the array is empty.
    bool RestoreOwnMaterials(C3dObject* object);
    // "ok" or "cancel" of the time strip: the objects get their own materials back; "ok" copies
    // the working material into them, "cancel" restores the duration and the play range. 26,
    // or the error of applying.
    int32_t Close(bool ok);

    // ---- Applying ----
    // A new pending undo record, then every selected object through ApplyToObject (the first
    // error is returned and the record stays pending); a valid record is posted to the undo
    // ring. Unless the light flag is set the current material becomes a copy of the working
    // material without timelines. The working material's pictures join the picture list.
    int32_t ApplyToSelection(bool copy);
    // Nothing for null, invalid objects and cameras; a group passes it to its children not
    // flagged 0x4; a tree or tree instance takes it into the material the selector names; any
    // other object is recorded in the pending record and, with copy, its material becomes a
    // copy of the working material. The first error.
    int32_t ApplyToObject(C3dObject* object, bool copy);

    // snapshot = working (every command that changes the material through a control first).
    void TakeSnapshot();
    // command-z: working and snapshot change places; the controls follow, the panel shows the
    // selected tray again. 26, or the copy's error.
    int32_t SwapWithSnapshot();
    // The preview starts again from a fresh shadow cache.
    void RestartComposerPreview() override;
    // A frame of the strip's preview movie: the working material at the clock's time, its
    // preview rendered to its end. 0 or the render's error.
    int32_t DrawWholePreview();
    // The preview shows the shape of the first selected object ('pcur' or 'pact'); 9 when the
    // preview's tables cannot be held.
    int32_t PreviewCurrentObject(CPreviewObject& target, uint32_t mode);
    // "right arrow": the preset library's materials, the working material its requester (the
    // tree material selector as its mode, materialPresetFlag set when a preset is chosen), its
    // preview wearing the composer's shape; centred and modal. 0 without a library, its set-up
    // error, else 26.
    int32_t OpenMaterialPresets();
    // Shift-click on a tray: the preset library's textures, texturePresetFlag set when one is
    // chosen, which then goes into tray slot (targetTray).
    void OpenTexturePresetLibrary(int32_t slot) override;
    // The library's answer ("mat comp" in group "objmatpresets"): a chosen material shows in
    // the controls and the preview, whose shape follows the library's; a chosen texture goes as
    // a new texture into the target tray, keyed; both flags cleared. 26, or the tray's error.
    int32_t MaterialPresetsAnswered(const CUIMessage& message);
    // The working material evaluated at the time, the controls (and the shown transform panel)
    // following it.
    void EvaluateAtTime(double time);
    // The time strip's time callback: EvaluateAtTime; with restart and no preview pending the
    // preview starts again; outside a modal run the time palette follows. 0.
    int32_t OnTimeChanged(double time, bool restart);
    // "down arrow": the preview options (menu 800) at the point, the arrow lit meanwhile; with
    // a tree selected whose wood is edited the selected object itself is not offered. Then the
    // displacement preview follows. 0, or the menu's loading error.
    int32_t PreviewOptionsMenu(const C2iVector& point);
    intptr_t TrackPreviewMenu(CMenu& menu, const C2iVector& point) override;
    C3dDocument* PreviewMenuDocument() const override { return document_; }
    // The heartbeat: at most every 3 ticks the status line follows the element under the
    // pointer; the tray thumbnails are drawn until done (waiting input ends the heartbeat with
    // 0); then a step of the preview render, whose result is answered.
    int32_t Heartbeat(const CCFEntryParms* parms);
    // The element under the desktop point that names a status help line (positioning x not 0),
    // in the transform panel when it is shown and holds one, else in the whole window; null for
    // none.
    CElement* HoverElement(const C2iVector& desktop);
    // "statustext" shows entry trunc(positioning x) of text list 100 for the element, or an
    // empty text for none (or when the list cannot be read).
    void ShowStatusText(const CElement* element);
    // Steps of the tray thumbnails (colour, value and relief of each tray's texture; a tray is
    // redrawn while its user data 0 holds a pass: 4 coarse, then 1 fine) until all are drawn,
    // or until input waits: 26 when nothing is left, 0 when interrupted or stuck.
    int32_t DrawTrayThumbnails();

    // The document window's services (virtual so that a test can watch them).
    virtual bool PreviewScreenVisible() const;
    virtual void SetDocumentRedrawFlag(uint32_t bits);
    virtual void NotifyObjectsChanged();
    virtual C3dMaterial* DocumentCurrentMaterial() const;
    w3dCAnimManager* Clock() const override;
    bool ShiftHeld() const override;

    // ---- The channel grid, the value sliders and the colours ----
    static constexpr int32_t kRows = 15;
    static constexpr int32_t kCells = 5;
    static constexpr int32_t kSliders = 14;
    // The channel of a grid row, the slider of a row (-1 for rows 0-4), the channel whose
    // constant a slider shows (-1 for the sliders of scalars: 6, 9, 11, 12, 13).
    static int32_t RowChannel(int32_t row);
    static int32_t RowSlider(int32_t row);
    static int32_t SliderChannel(int32_t slider);
    static bool IsColorRow(int32_t row) { return (row >= 0 && row <= 4) || row == 11; }
    // The cells the mode lights (cell 0 constant, 1-4 trays A-D, 2 A and B, 4 A, B and C).
    static bool ModeLightsCell(int32_t mode, int32_t cell);
    // Light the cells of the mode and unlight the others; the value form shows or hides every
    // cell, the colour form only those that change. 9 for a row without its cells.
    int32_t ShowValueRow(int32_t row, int32_t mode, bool redraw);
    int32_t ShowColorRow(int32_t row, int32_t mode, bool redraw);
    // The first lit cell of the row (0 when none).
    int32_t SelectedCell(int32_t row) const;
    // The mode the lit cells of the displacement row stand for.
    int32_t DisplaceMode() const;
    // The row's channel takes the mode (its cells lit by the caller): a texture mode fills the
    // channel's slots from the trays, an empty tray getting a new texture; cell 0 removes the
    // channel's textures. The key's result, or the first error of making a texture.
    int32_t SetChannelMode(int32_t mode, int32_t row);
    // A new procedural texture from a random texture preset into slot (0-2) of the channel,
    // taking the mapping and transform of the procedural texture it replaces, and keyed. 0, 9
    // when it cannot be made.
    int32_t NewTextureForChannel(int32_t channel, int32_t slot);
    // The preset library's random texture preset (nothing without the library).
    int32_t FillFromRandomTexturePreset(C3dTexture& texture) override;
    // A press at the point (in "grid top" or "grid bottom" coordinates): the hit cell's mode
    // (Control: 4 on cell 3, 2 on the others) lights its row and drives its channel. 0 without
    // a hit.
    int32_t ClickGridTop(const C2iVector& point);
    int32_t ClickGridBottom(const C2iVector& point);
    // The grid is painted while the button stays down (desktop points).
    int32_t TrackGrid(const C2iVector& desktop);
    // The value a slider shows, in percent (slider 10 the stored, not the inverted, value).
    double SliderValuePercent(int32_t slider) const;
    // The slider's text (FormatValue of the percentage) and bar for value; 9 without its parts.
    int32_t ShowSliderValue(int32_t slider, double value, bool redraw);
    // The slider's value (or the stored value moved by delta), clamped to its range (the bump
    // slider -1..1, or -99.9999..99.9999 typed), stored, shown and keyed. 0.
    int32_t SetSliderValue(int32_t slider, double value, double delta, bool typed);
    // The "value sliders" press at the desktop point: the sliders follow the pointer until the
    // button is released; on a value text, Shift steps the value by the pointer's moves and a
    // plain press opens the value pop-up.
    int32_t TrackSliders(const C2iVector& desktop);
    // A value typed for the slider named (the pop-up's "slider text"): percent / 100 (/ 3 more
    // for sliders 9 and 12). 26, or 0 when no slider has the name.
    int32_t ApplyTypedSliderValue(const char* name, double typed);
    // The value pop-up on the slider (its percentage; slider 10 shows 100 minus it). Its answer.
    int32_t OpenSliderValuePopup(int32_t slider);
    // The pop-up's Tab ("activate next te") from the named field: a slider passes on to the
    // next shown slider, after the last to the panel's "scale x" when the panel is shown, else
    // to slider 0; the panel's fields go scale x-z, rotate x-z, offset x-z, then slider 0. 0, or
    // the pop-up's error.
    int32_t ActivateNextField(const char* current);
    void ShowRefractionName(bool redraw);
    void ShowQualityGauge(bool redraw);
    void SetRowColor(double red, double green, double blue, bool redraw, int32_t row);
    void SetVolumeColor(bool redraw, double red, double green, double blue);
    void LoadColorRow(int32_t channel, int32_t row);
    void LoadValueRow(int32_t channel, int32_t row);
    // The surface or the volume controls, by the volume flag.
    void ShowLayout();
    // The displacement row's mode onto the selected objects and the preview's object: with a
    // texture in the displacement channel each gets a displaced triangle cache with a copy of
    // the working material (with keep, an existing cache only takes the new amount; with Shift a
    // cache goes one subdivision level up); mode 0 takes their caches' mark away. The preview
    // restarts. 0.
    int32_t RefreshDisplacement(int32_t mode, bool keep);
    // Every control from the working material.
    void LoadControls();
    // A colour pick's colour (0x00RRGGBB) into the row (-1: the volume colour).
    void TakePickedColor(int32_t row, uint32_t colour);
    // In animation mode: the working material keys the channel (-1 all) at the current time,
    // the duration growing to it. 0 outside animation mode, else the key's error.
    int32_t KeyEditedMaterialChannel(int32_t channel);
    virtual bool ControlHeld() const;

    // ---- The texture trays and the transform panel ----
    // The texture the working material's channels use in the tray (the last match in channel
    // order), or null.
    CBaseTexture* TrayTexture(int32_t tray) const;
    // The tray holds texture (one reference) and shows it; null empties and hides it. 0.
    int32_t SetTrayTexture(CBaseTexture* texture, int32_t tray);
    // Every change of a tray's texture shows the tray (or hides it when emptied).
    void SetSlotElementTexture(int32_t slot, CBaseTexture* texture) override;
    int32_t ShowTray(int32_t tray, bool redraw);
    // Each tray from the first channel that uses it (a tray no channel uses keeps its texture).
    void LoadTrays();
    void ClearTrays();
    // The panel shows the tray's texture: its tray buttons, and the nine fields.
    int32_t SelectTray(int32_t tray);
    // The tray's texture in its editor: a procedural texture in the deep texture editor, a
    // picture texture in the picture library, both told the caller "mat comp". 26.
    int32_t OpenTextureEditor(int32_t tray);
    // The picture library's answer: its chosen picture (else the first of the picture list) as
    // a picture texture in the selected tray, keeping the tray's mapping and transform, keyed.
    // 26 (nothing without a picture), 9 when the texture cannot be made.
    int32_t UsePictureFromLibrary();
    // A field ("scale x" .. "offset z") moved by dx pixels: scale and offset by 0.01 (fine
    // 0.001) a pixel, rotation a degree a pixel within -179.9..179.9. 6 for another name.
    int32_t NudgeTransform(const char* name, int32_t dx, bool fine);
    // A press on the panel's offset, rotation or scale control at the desktop point: the pixel
    // of the control's picture under the pointer names a region (its alpha); a region's pixel
    // (alpha 1-254) drags the region's field(s) by NudgeTransform while the button is held, the
    // pointer hidden and brought back to the press point; a change restarts the preview and
    // keys the texture. 0, 9 when the picture cannot be read.
    int32_t TrackOffsetControl(const C2iVector& desktop);
    int32_t TrackRotateControl(const C2iVector& desktop);
    int32_t TrackScaleControl(const C2iVector& desktop);
    // A press on the tray's vertical scale slider (only while it is fully shown): the tray is
    // selected and, while the button is held, each vertical move slides the bar picture down by
    // the move (within its height); with Shift (read at the press) the three scales become
    // 1 - origin / height (negated with Control), without it they lose 0.001 (Control: 0.01) a
    // pixel. The bar steps back to where it was after the release; a change keys the texture's
    // scale and restarts the preview. 0, or the key's error.
    int32_t TrackScaleSlider(int32_t slider, const C2iVector& desktop);
    // The panel's scale fields from the selected tray's texture.
    void ShowScaleReadouts();
    // A drag control's name, the fields of each region and the texture part it keys.
    struct STransformControl;
    // The value pop-up on the field of kind 2-10 (scale x-z, rotate x-z, offset x-z): 24.
    int32_t EditTransformField(int32_t kind, int32_t index);
    // A typed value for the named field into the panel's texture (keyed); 26, 0 for no field.
    int32_t ApplyTypedTransformValue(const char* name, double value);
    // The tray's mapping menu (702) at the point, its choice applied.
    int32_t MappingMenu(int32_t tray, const C2iVector& point);
    // In animation mode the texture keys the part of code (0 mapping, 1 scale, 2 offset,
    // 3 rotation, -1 all) at the current time. 0.
    int32_t KeyTexturePart(CBaseTexture* texture, int32_t code);
    void KeyEditedTexture(CBaseTexture* texture) override;

    CElement* trayElements[kSlots] = {};
    // Each tray's thumbnails: "tray colour", "tray value", "tray relief".
    CImElement* trayThumbnails[kSlots][3] = {};
    CElement* scaleSliders[kSlots] = {};

    // ---- Commands on the whole material ----
    // copy: clipboard = working (the shared clipboard takes a copy); paste: working = clipboard
    // (a snapshot first when asked), the controls and the preview follow. 26 or the copy's error.
    int32_t CopyOrPaste(bool copy, bool snapshotFirst);
    // The standard material, the controls, the preview, all channels keyed. 26 or the key's error.
    int32_t ResetMaterial();
    // Random constants, the trays emptied, each row with one chance in two a random mode (its
    // empty trays get textures). 26 or the first error.
    int32_t RandomizeChannels();

    // ---- Shading and anisotropy menus, the surface/volume switch ----
    // The menu at the desktop point, its choice applied; 0 or the menu's loading error.
    int32_t ShadingMenu(const C2iVector& point);
    int32_t AnisotropyMenu(const C2iVector& point);
    int32_t SwitchStandardMaterial();
    // Pops the menu up at the point: the chosen item's number, 0 for none.
    virtual int32_t TrackComposerMenu(CMenu& menu, const C2iVector& point);

    CElement* gridTop = nullptr;
    CElement* gridBottom = nullptr;
    CElement* valueSliders = nullptr;
    CElement* rowElements[kRows] = {};
    CCoElement* cellElements[kRows][kCells] = {};
    CImElement* sliderElements[kSliders] = {};
    CImElement* sliderBars[kSliders] = {};
    CTxElement* sliderTexts[kSliders] = {};
    CCoElement* volumeSwatch = nullptr;
    CImElement* qualityGauge = nullptr;
    CTxElement* refractionText = nullptr;
    CImElement* standardMat = nullptr;
    CTxElement* volumeText = nullptr;

    C3dMaterial& Working() { return working_; }
    C3dMaterial& ClipboardMaterial() { return clipboard_; }
    C3dMaterial& Snapshot() { return snapshot_; }
    const std::vector<C3dMaterial*>& SavedMaterials() const { return saved_; }
    CMaterialAction* PendingAction() const { return pendingAction_; }
    C3dDocument* Document() const { return document_; }
    void SetDocument(C3dDocument* document) { document_ = document; }

    // Which material of a tree is edited: 0 the trunk, 1 the leaves.
    int32_t treeMaterialSelector = 0;
    // The edited material belongs to a light: it is not copied into the current material.
    uint8_t lightFlag = 0;
    // 1 once a selected object was examined; 0 when a tree's trunk material is edited.
    uint8_t objectMaterialFlag = 0;
    // One checkable item per picture of the document's picture list: its name and identity.
    std::unique_ptr<CMenu> pictureMenu;
    // Refills the picture menu; 9 when it cannot be held or grown.
    int32_t FillMaterialMenu();
    // Set while a drag changed a value.
    uint8_t editInProgress = 0;
    // The document's current time, duration and play range when the composer opened.
    struct SSavedAnimation {
        double time = 0.0;
        double duration = 0.0;
        double playStart = 0.0;
        double playEnd = 0.0;
    } savedAnimation;
    // Set by the preset window while it is open from the composer.
    uint8_t texturePresetFlag = 0;
    int32_t targetTray = 0;
    uint8_t materialPresetFlag = 0;
    // The floating transform panel's remembered place ((-1, -1) until first placed).
    C2iVector panelPosition{-1, -1};
    // The selected tray (0-3) and whether a volume material is edited.
    int32_t selectedTray = 0;
    int32_t volumeMode = 0;

    CTimeControls timeControls;
    CPreviewObject preview;
    CiRect previewRect;
    // Bound elements (null where the layout lacks the name).
    CElement* container = nullptr;
    CElement* middle = nullptr;
    CElement* timeStrip = nullptr;
    CTxElement* statusText = nullptr;
    CElement* procEdit = nullptr;

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    int32_t TrackTransformControl_(const STransformControl& control, const C2iVector& desktop);
    // Binds the grid's rows and cells, the sliders and the colour elements; 9 when a group
    // cannot be held.
    int32_t BindControls();
    int32_t HandleTrayAction_(CUIMessage* message);
    // The groups of HandleElementAction, and the composer's own elements bound by name.
    int32_t HandleTypedValue_(CUIMessage* message);
    int32_t HandleProcEdit_(CUIMessage* message);
    int32_t PictureLibraryAnswered_(CUIMessage* message);
    int32_t MaterialPresetsAnswered_(CUIMessage* message);
    int32_t DeepEditAnswered_(CUIMessage* message);
    int32_t HandleComposerElement_(CUIMessage* message);
    void ShowScaleSlider_(int32_t tray, bool shown);
    double TransformFieldValue_(int32_t field) const;
    void ShowTransformField_(int32_t field);
    void ShowTransformPanel_(const C2iVector& desktopPoint);
    // The menu of the resource file with the items of ticks checked, popped up at the point.
    int32_t PopUpMenu_(int32_t identity, const C2iVector& point, uint32_t ticks, int32_t& item);
    // Applies the composer's common tail: the selection without copying, the redraw flag, the
    // object-information change and the time palette. 26 or the applying error.
    int32_t CommonTail_();
    void ReleasePreviewMaterials_();
    void LendTo_(C3dObject* object);
    void RestoreTo_(C3dObject* object);
    // The material of a tree (or tree instance) the selector names; null without one.
    C3dAnimBase* TreeMaterial_(C3dObject* object) const;
    void SetTreeMaterial_(C3dObject* object, C3dAnimBase* material) const;
    std::vector<C3dObject*> Selection_() const;

    C3dMaterial working_;
    C3dMaterial clipboard_;
    C3dMaterial snapshot_;
    std::vector<C3dMaterial*> saved_;
    CMaterialAction* pendingAction_ = nullptr;  // owned until posted
    C3dDocument* document_ = nullptr;
    CElement* lastHover_ = nullptr;  // compared, never followed
    CTimer hoverTimer_;
    std::unique_ptr<CIxText> statusTexts_;  // text list 100
    bool heartbeatSubscribed_ = false;
    uint32_t bumpBarPicture_ = 0;  // the bump slider's bar picture (2 while negative)
};

// The press procedure of a tray's two pop-up buttons ("tray name popup", "tray map popup"): the
// button shows pressed while the kind-1 message it sends (its menu) is handled.
int32_t TrayPopupButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// The time strip's callbacks on the current composer: a key command (0 without a composer) and
// a new time (the working material evaluated there, the preview restarted).
int32_t ComposerKeyCommand(int32_t code);
int32_t ComposerTimeChanged(double time, bool playing);

// The composer's pending flag cleared and its preview render restarted.
