#pragma once
// CEditSkyFog: the sky lab window, laid out from "edit skyfog". Four tabs, each a container shown
// one at a time (1 sun and moon, 2 clouds, 3 atmosphere, 4 HDRI), with the sun globe and the sun
// position fields beside them. The lab's state and the operations of its controls and pages are
// CSkyLab's (SkyLab.h); the window binds them to its elements, switches the tabs, and carries the
// typing travel between the value fields and the gestures on its spheres to them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/ui/UIComboBox.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/material/3dTexture.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/view/PreviewObject.h"

class CAppl;
class C3dDocument;
class C3dHDRImage;
class C3dSky;
class C3dSunLight;
class CIxImage;
class CPictureHolder;
class CUICmFunction;
class CCFEntryParms;

class C3dBase;
class C3dObject;

// An entry of the HDRI tab's object list: its identity (10 + the object's place in the
// document's object table, 9 the background), the name shown, the object (none for the
// background) and whether the HDRI image's object set holds it.
struct SSkyLabObjectItem {
    int32_t identity;
    std::string label;
    C3dObject* object;
    bool checked;
};

// The first count characters of a UTF-8 text, never cutting a character.
std::string SkyLabFirstCharacters(const char* text, size_t count);
// The list: the named scene objects without a parent whose name does not contain "Copy of", in
// table order, then "Background"; checked as the image's object set holds them.
std::vector<SSkyLabObjectItem> SkyLabHdriObjectItems(const std::vector<C3dBase*>& objects, const C3dHDRImage* image);

class CEditSkyFog : public CUIHostCanvas, public CSkyLab {
public:
    CEditSkyFog(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CEditSkyFog() override;
    CEditSkyFog(const CEditSkyFog&) = delete;
    CEditSkyFog& operator=(const CEditSkyFog&) = delete;

    // Makes the lab: 0; 9 when memory fails; 13 when the window is not valid.
    static int32_t Create(CEditSkyFog*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    // The lab made last, or null.
    static CEditSkyFog* Current();

    // Lays out "edit skyfog" and binds its elements: the tabs, the sliders of the four pages
    // (user datum 0 their index, user datum 2 the lab), the number fields, the pointer-over
    // procedure and cursor of the items and controls, the washed-out look of the items; fills the
    // pages' control lists and the moon pictures and readies the spheres. 0 or the layout's error;
    // 14 when a control of the value table is missing.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Tab (Shift: backward) opens the value pop-up on the next active field of the tab while no
    // pop-up is open; other keys go to the framework.
    int32_t HandleKeyDown(CPlatformData& data) override;
    // An open value pop-up is closed, accepting its text, before the click is handled.
    int32_t HandleButtonDown(CPlatformData& data) override;

    // Shows tab 1-4: 26 after switching, 0 when it is already current; below 1 the current tab
    // is drawn again. The sun position fields take their index of the tab being shown.
    int32_t SelectTab(int32_t tab);
    // ---- HDRI tab (EditSkyFogHdri.cpp) ----
    // The HDRI tab's messages: the in-use switch, the checks, the three option menus and the
    // drag labels of its sliders; 26, or the menu's error.
    int32_t HandleHdriTab(CUIMessage* message);
    // The HDRI ball while the HDRI is in use (rotate mode turns it about the vertical): 1 outside
    // the ball, else 0; on release the image takes the shown angles in radians.
    int32_t TrackHdriControl(bool rotateMode);
    // The tab's checks, sliders and angle fields from the settings.
    void RefreshHdriTab(bool redraw, bool withPreview);
    void RefreshHdriTab() override { RefreshHdriTab(true, true); }
    // While the HDRI tab is shown: "HDRI preview" shows the lab's HDRI image (opaque black
    // without one), and the lab sky takes the image so that the sky preview renders with it.
    void RefreshHdriPreview();
    void RedrawHdriPreview() override { RefreshHdriPreview(); }
    // The tone-mapped form of the lab's image on the preview picture; false when it cannot be
    // made (the plain form is shown then).
    bool ShowToneMappedHdri(CImage& shown);
    // The object list of the HDRI tab from the document's objects, and its checks into the
    // image's object set while the HDRI is in use.
    void FillObjectCombo();
    void StoreHdriObjectSet();
    std::vector<SSkyLabObjectItem> hdriObjects;
    // After an image was read into the lab's HDRI image (result: the read's mapped result): an
    // image that is neither square nor twice as wide as high is refused with the program's message
    // and the image as it was before the read comes back (kept in the HDRI backup); otherwise the
    // HDRI settings are set up for it. The read's result, or 2 for a refused image.
    int32_t AcceptOpenedHdri(int32_t result);
    // After an image was opened or rendered: the sun light goes off while an HDRI in use has
    // pixels or comes from the sky; an opened image switches fog, haze, rainbows and both cloud
    // layers off; the tab is refreshed and the settings go into the lab sky and the preview sun
    // (the apply step itself is the caller's).
    void ApplyHdriSettings();
    // "HDRI use sky hilite": the resolution asked (AskSkyResolution); while the HDRI is in use
    // the lab sky is rendered into the lab HDRI image at that size (only its upper half with the
    // sky dome switch). 0, the render's error, or 24 when the user cancelled.
    int32_t RenderSkyIntoHdri();
    // The HDRI image convolved with a Phong lobe of the exponent (only while it holds pixels),
    // and its tone-mapped picture made again when it had one.
    void ConvolveHdri(float exponent) override;
    // "HDRI open hilite": one undo step, then the image read into the lab HDRI image
    // (ImportHdriImage) and accepted or refused (AcceptOpenedHdri). The mapped result.
    int32_t OpenHdriImage();
    // The side of the square sky image chosen in the "render sky res" dialog; false when the
    // user cancelled or there is no dialog.
    virtual bool AskSkyResolution(int32_t& size);
    // The program's HDRI image import into image: 0, 24 when cancelled, or the import's error.
    // Without an HDRI import in the program: 24.
    virtual int32_t ImportHdriImage(C3dHDRImage& image);
    // The program's HDRI image export of image (tone mapped when asked). Without an HDRI export
    // in the program nothing is written: 24.
    virtual int32_t ExportHdriImage(const C3dHDRImage& image, bool toneMapped);
    // "exclude objects combo": the objects the HDRI lights (or leaves out), checked in its menu.
    CUIComboBox objectCombo;
    // The combo's choice: the chosen object's check is turned over, the image's object set
    // follows, the tab is refreshed and the settings applied. 0.
    int32_t ObjectComboChosen(int32_t index);
    // The HDRI settings from the lab's image when a sky is loaded, and back into it on commit.
    void TakeHdriSettings();
    void GiveHdriSettings();
    // Reports a refusal to the user.
    virtual void ReportError(const char* text);
    // The document's HDRI light: whether it casts shadows.
    virtual void SetHdriLightCastsShadows(bool) {}

    // HDRI state the settings record has no field for: its light comes from inside, it is a
    // specular map, its object list includes (1) or excludes (0), and the sky dome switch of the
    // sky rendering.
    uint8_t hdriLightFromInside = 0;
    uint8_t hdriSpecularMap = 0;
    uint8_t hdriIncludeMode = 0;
    uint8_t skyDome = 0;

    // The apply step: the clouds and moon part of applying (SkyLabBeforeApply), with saveUndo the
    // one-step undo state and the HDRI undo copy, the working settings into the lab sky and the
    // preview sun light when the lab has them, and previous = working. The memory dots are not
    // kept here: releaseDot has nothing to release.
    void ApplyWorkingSettings(bool releaseDot, bool saveUndo) override;
    // The one-step undo state: a copy of the previous settings and of the two layer textures,
    // made on first use; 9 when the settings copy cannot be made.
    int32_t SaveUndoState() override;
    // Control+Z: exchanges the working settings, the layer textures and the HDRI image with their
    // undo copies, so that a second Control+Z redoes; nothing while the HDRI undo copy holds
    // pixels. 0.
    int32_t UndoLastChange();
    // Moves the lab's working settings into the current settings, first taking the values of the
    // effects the lab shows switched off from the current settings (so that the lab does not
    // overwrite them), and the lab's two layer textures into the document sky's when there is
    // one. The moon phase angles come from the moon phase sphere when it was dragged.
    void CommitToDocument();
    // Redraws every control of every tab from the working settings.
    void RefreshControls();
    // The clouds tab's messages: the layer switches and options, the wind dials, the texture
    // buttons and the colour swatches; 26.
    int32_t HandleCloudsTab(CUIMessage* message);
    // The texture buttons of layer 0 (stratus) or 1 (cumulus).
    void StepCloudTurbulence(bool up, int32_t layer);
    void StepCloudComplexity(bool up, int32_t layer);
    // The layer's texture back to the document sky's.
    void ResetCloudTexture(int32_t layer);
    // The layer's texture randomised by the deep texture editor's randomizer, then prepared,
    // copied into the working settings and its swatches redrawn; 1 without the texture or its
    // preview element.
    int32_t RandomizeCloudTexture(int32_t layer);
    // Opens the deep texture editor on the layer's procedural texture, to answer "edit skyfog".
    int32_t EditCloudTexture(int32_t layer);
    // The deep texture editor's answer: kept (0) brings the edited texture into the settings.
    int32_t CloudTextureEdited(const CUIMessage& message);
    // The sun and moon tab's messages: its switches, the star seed, the item labels, the moon
    // phase and celestial spheres and the two colour swatches; 26.
    int32_t HandleSunMoonTab(CUIMessage* message);
    // The drag on "sun light control" from the pointer: 1 outside the ball, else 0; one apply
    // step when the sun moved.
    int32_t TrackSunControl();
    // Whether the Option key is held now.
    virtual bool OptionKeyHeld() const;
    // The atmosphere tab's messages: its switches, dependent checks, colour swatches, item
    // labels and perspective drag labels; 26.
    int32_t HandleAtmosphereTab(CUIMessage* message);
    // Moves typing to the field after (before) index on the current tab, with wrap-around; the
    // travel's result.
    int32_t ActivateNextField(int32_t index, bool backward);

    // ---- Loading and closing (EditSkyFogLoad.cpp) ----
    // Loads a sky into the lab: opening passes the current settings, the document's sky and sun
    // light (the lab then remembers the document's clock, the sky's HDRI image and cloud textures
    // and the sun light's values, for "cancel"); a preset passes the working settings, the lab
    // sky and the preview sun with keepSnapshot set. The HDRI angles are shown in degrees.
    void LoadSky(const SSkySettings& settings, C3dSky* sky, C3dSunLight* sunLight, bool redrawTime,
                 bool keepSnapshot);
    // "ok" (ok set) or "cancel": 26 with the lab hidden; when the pending undo action cannot be
    // posted the lab stays open and the error is returned. "cancel" returns the document's sky,
    // its HDRI image, cloud textures and sun light, the current settings, the duration and the
    // play range to what they were when the lab opened.
    int32_t CloseLab(bool ok);
    // Posts the pending action to the document's undo ring: 0, or an error (the action is then
    // still the caller's).
    virtual int32_t PostPendingAction(CSkyAction& action);

    // The memory dots: "sky 1 dot".. "sky 5 dot" are entries 0-4 of the memory table (the
    // palette's, shared with its five dots), "HDRI 1 dot".. "HDRI 5 dot" entries 5-9. With clear
    // (Option) the entry is emptied; a filled entry is recalled into the lab, an empty one stores
    // the working settings and the lab's HDRI image. 0; 26 for a dot number outside 1-5 or
    // without memory for the table.
    int32_t RecallSkyMemory(int32_t dot, bool clear);
    int32_t RecallHdriMemory(int32_t dot, bool clear);
    // The lab sky and the preview sun into the working settings.
    void CaptureLabSky();
    // "sky 0 dot" and switching the HDRI off: the lab's HDRI image to its defaults, the default
    // sky preset into the lab sky and the preview sun, captured, both layer previews restarted,
    // the controls refreshed and applied.
    void LoadDefaultSky();
    // ---- The previews (EditSkyFogPreview.cpp) ----
    // The lab's heartbeat: each pending cloud layer preview draws a slice of rows from its
    // texture and the sky preview renders a slice; 0 while the lab sleeps.
    int32_t Heartbeat(const CCFEntryParms* parms);
    // The sky preview starts again from a fresh shadow cache.
    void RestartPreview();
    // Renders the sky preview again to its end at once (a frame of the strip's preview movie);
    // 24 when input stops it, else 0 or the render's error.
    int32_t DrawWholePreview();
    // 'prvq' renders the preview coarse first (blocks of 4), any other code at full detail
    // from the start.
    void SetPreviewQuality(uint32_t code);
    // The preview options menu (1221) at the point: the preview ground, the preview's own scene
    // or the document's objects, and the quality; a change restarts the preview. 0, the menu's
    // loading error, or 24 when it closed without a choice.
    int32_t PreviewOptionsMenu(const C2iVector& where);
    static constexpr uint32_t kSkyLabPreviewCoarse = FourCC("prvq");
    static constexpr uint32_t kSkyLabPreviewFull = FourCC("nrmq");
    // "moon editor", while the moon picture is on: the picture library opens for the lab (its
    // choice comes back as SetMoonPicture). 26, or the library's set-up error.
    int32_t OpenMoonPictures();
    // The picture library's choice: the lab sky takes the picture as its moon picture (one use
    // more) and the settings are applied. 26.
    int32_t SetMoonPicture(CPictureHolder* picture);
    // "sky preview presets": the preset library opens on the lab's sky, preview sun and HDRI
    // image; its choice comes back through TakeChosenPreset. 26, or the library's set-up error.
    int32_t OpenPresetLibrary();
    // The preset library wrote its preset into the lab sky and the preview sun (flags: 1 the
    // settings, 2 the stratus texture, 4 the cumulus texture): the lab takes it up, keyed in
    // animation mode, and applies it. 26.
    int32_t TakeChosenPreset(uint32_t flags);
    // The highlight of a preview button: its child "highlight" shown or hidden.
    void ShowButtonHighlight(const char* button, bool shown);
    // What the preset library changed of the lab's sky (1 settings, 2 stratus, 4 cumulus).
    uint32_t presetFlags = 0;
    uint32_t previewQuality = kSkyLabPreviewCoarse;
    // The preview shows the document's objects instead of its own scene.
    bool sceneMode = false;

    // ---- The time-controls strip (EditSkyFogTime.cpp) ----
    // The strip's key commands on the lab sky and the preview sun: 0 key every channel at the
    // current time (the duration grows to it), 1 remove the keys there (Shift: every key), 4
    // and 5 move the time to the next or previous key. The result; 26 for other codes.
    int32_t TimeControlEvent(int32_t code, bool shift);
    // The lab follows a new time: the lab sky and the preview sun (and in scene mode the preview's
    // objects) are evaluated, the working settings read back from them and the controls redrawn;
    // with restart a change renders the preview again. 0.
    int32_t TimeChanged(double time, bool restart);
    // The strip's messages ("ok", "cancel", "add key", "del key", "next", "prev"): their result,
    // or kNotTheStrip when the message is not the strip's.
    static constexpr int32_t kNotTheStrip = -1;
    int32_t HandleTimeControls(CUIMessage* message);
    CTimeControls timeControls;

    // The memory table: the palette's when the lab has one, else the lab's own.
    CViewDotTable& MemoryTable() { return palette ? palette->dots : ownMemory_; }

    // The document whose sky the lab edits, and the sky and fog palette its undo action refreshes
    // when undone; neither owned, set by whoever opens the lab.
    C3dDocument* document = nullptr;
    CSkyFogPalette* palette = nullptr;
    C3dSunLight* documentSun = nullptr;  // not owned
    // The settings as loaded; "cancel" restores them.
    SSkySettings snapshot{};
    // The undo action for everything changed while the lab is open; owned until posted.
    CSkyAction* pendingAction = nullptr;
    // The document's clock when the lab opened.
    struct SLoadedClock {
        double time = 0.0;
        double duration = 0.0;
        uint32_t first = 0;
        uint32_t last = 0;
    } loadedClock;
    // The document's HDRI image, cloud textures and sun light values when the lab opened.
    C3dHDRImage* loadedHdri = nullptr;  // owned
    C3dTexture loadedTextures[2];
    double loadedSun[3] = {};  // diffuse, specular, shadow softness
    // The keys of the document's sky and sun light when the lab opened (owned holders of their
    // timelines; the commit copies the lab's keys over the document's, "cancel" puts these back).
    C3dSky* loadedSkyKeys = nullptr;
    C3dSunLight* loadedSunKeys = nullptr;

    CElement* tabButtons[kSkyLabPageCount] = {};
    CElement* tabContainers[kSkyLabPageCount] = {};
    // Per tab, the entry of its control list last opened for typing.
    int32_t currentField[kSkyLabPageCount] = {};

    CImage* MoonPicture(uint32_t n) const override;

    // The settings as last applied to the lab sky.
    SSkySettings previous{};
    // The lab sky (owned, made by the set-up; its cloud textures are the lab's two layer
    // textures) and the preview scene's sun light ("sunlight"), which the apply step writes.
    C3dSky* labSky = nullptr;
    C3dSunLight* previewSun = nullptr;
    // The sky preview: its own scene on the area of "sky preview", rendering the lab sky.
    CPreviewObject preview;
    CiRect previewRect;
    // The lab's two layer textures (the lab sky's cloud textures), and whether each was edited.
    C3dTexture layerTextures[2];
    uint8_t textureEdited[2] = {};
    int32_t editedCloudLayer = 0;  // the layer the deep texture editor works on

private:
    // An item label and the two sliders it drags, while allowed.
    struct SItemLabel {
        const char* item;
        const char* horizontal;
        const char* vertical;
        bool allowed;
    };
    // Drags the sliders of the item the message names: true when one of the items was named.
    template <size_t N>
    bool TrackNamedItem(CUIMessage* message, const SItemLabel (&items)[N]);

    // A "text edit popup" answer: the next field, or a typed value for the field its class names.
    int32_t TypedValue_(CUIMessage& message);
    // A notify of the lab's own elements bound by name; nothing for another name.
    std::optional<int32_t> HandleOwnNotify_(CUIMessage& message);
    // "disable check" and "link to view check": the flag flips and its check shows it.
    int32_t ToggleSunCheck_(CUIMessage& message, uint8_t& field);
    // The sun and moon tab's checks: the flag flips, its part of the lab is refreshed; a count
    // that comes on at 0 becomes 1 (only while the sky is celestial, as is the star seed's
    // choice); a sphere control tracks while allowed. Each 26.
    int32_t ToggleCheck_(uint8_t& field, void (*refresh)(CSkyLab&, bool));
    int32_t ChooseStarSeed_(bool random);
    int32_t ToggleCount_(uint8_t& on, int32_t& count, void (*refresh)(CSkyLab&, bool));
    int32_t TrackSphereControl_(CUIMessage& message, ESkyLabSphere sphere, bool allowed);
    // The HDRI tab's rows (EditSkyFogHdri.cpp): the tab refreshed and the settings applied (26);
    // the image taken into use or given up; a mode menu under its pressed button (24 becomes 26);
    // the objects the image lights, excluded or included while it is in use.
    int32_t RefreshAndApplyHdri_();
    int32_t UseHdriImage_(bool inUse);
    int32_t HdriModeMenu_(CUIMessage& message, int32_t (*menu)(CSkyLab& lab, const C2iVector& point));
    int32_t SetHdriIncludeMode_(bool inUse, bool exclude);
    int32_t RecallMemory(int32_t entry, bool clear, bool skyDot);
    void ForgetLoadedKeys_();
    // The lab sky, the HDRI image and the preview scene on the "sky preview" element.
    int32_t CreateWorkObjects();

    bool heartbeatSubscribed_ = false;
    CIxImage* moonList_ = nullptr;  // owned
    CViewDotTable ownMemory_;
};

// A memory dot of the lab: a kind-1 message with the dot's number (its user datum 0) and whether
// the Option key is held.
int32_t SkyLabDotProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& data);

// The callbacks the lab gives its time-controls strip: a key command (TimeControlEvent, Shift as
// the platform reports it) and a new time (TimeChanged, the preview restarted), on the current
// lab; 0 without one.
int32_t SkyLabKeyCommand(int32_t code);
int32_t SkyLabTimeChanged(double time, bool playing);

// Begins the lab's modal loop (the window's BeginModal without erasing); the lab's dispatch and
// the document window use it.
void SkyLabBeginModal(CEditSkyFog& lab);
