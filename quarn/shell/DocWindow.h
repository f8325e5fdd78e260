#pragma once
// CDocWindow: the program's one main window. It holds the scene document, so that the window
// and the document live and die together, and is the document's link to the palettes: every
// change of the objects, the selection or a camera is announced through it to the control
// palette, every added key to the time palette. The program reaches it through one pointer.
// Beside the document it holds its object table, its view image, the material put aside by
// the edit menu's copy and the material that new objects copy.
//
// Also here: the few operations of the window's palettes that act on the document through it
// (the time palette's refresh message and the solo-mode switch).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/controls/KeyCommands.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/DragTranslation.h"
#include "quarn/scene/ObjectTable.h"
#include "garnet/kernel/KernelTypes.h"
#include "quarn/shell/DocRenderOptions.h"
#include "quarn/shell/DocWindowSpray.h"
#include "quarn/shell/PreviewFrame.h"
#include "quarn/shell/PreviewPlayback.h"
#include "quarn/renderui/PrintImage.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/shell/DocWindowSceneLayer.h"

class C3dBase;
class C3dObject;
class CFileSp;
class CImage;
class CIxImage;
class C3dGroup;
class CPictTextures;
class CReportRender;
struct SRenderStatistics;
class CMenu;
class CPlatformData;
class CElement;
class CImElement;
class CCanvas;
class CResourceEnv;
class CSkyTextureView;
class CPreviewSkyDome;
class CGarnetTexture;
class CTimePalette;
class C3dCamera;
class C3dMaterial;
class CCameraAction;
class CMaterialAction;
class CMenu;
class CReportRender;
class CDocWindowCommandHost;
class CBoundsManipObj;
class CManipulationHost;
class CManipulationObject;
class CRotationManipObj;
class CGarnetCamera;
class CUICmFunction;
class CUIMessage;

// The kernel camera's set-up for a view of width x height pixels: viewport (0, 0, width, height),
// pixel scale the size times the film scale, vertical field of view 2 atan(tan(0.8 fov / 2) /
// (width / height)), and the frustum scaled by (1 / zoom x, 1 / zoom y, 1).
struct SPreviewCameraSetup {
    int32_t viewport[4] = {0, 0, 0, 0};
    double pixelScale[2] = {0.0, 0.0};
    double fovy = 0.0;
    double frustumScale[3] = {1.0, 1.0, 1.0};
};
SPreviewCameraSetup PreviewCameraSetup(double fieldOfView, double zoomX, double zoomY, double filmScale,
                                       int32_t width, int32_t height);

// Where the patch marquee's badge goes for marquee m in an image of width x height: left of it
// when there is room, else right of it, else 2 pixels inside it, level with its top (raised to
// fit); inside it, above it when there is room, else below it, else 2 pixels down, else at the
// top.
CiRect PatchBadgePlace(const CiRect& m, int32_t imageWidth, int32_t imageHeight, int32_t badgeWidth,
                       int32_t badgeHeight);
// Fills the border around view with copies of the picture at its own size, in rows and columns
// from the border's top-left corner; the view itself is left alone.
void TileBorderPicture(CImage* target, const CiRect& border, CImage* picture, const CiRect& view);

// The window is also the render to disk's window onto the document (CDiskRenderWindow): its
// render parameters, the render size of its settings and its progress.
class CDocWindow : public CUIHostCanvas, public CDiskRenderWindow, public CDocWindowLink {
public:
    // The program's document window, or null.
    static CDocWindow* sDocWindow;

    // Bits of the document flags: changed since last saved or opened; the working view uses the
    // whole client area; a quit, an open (merging, with its second option) waits for the
    // save-changes answer; the document came from a file; nano edit mode, drawing into the nano
    // editor; object information sent during drags; the save-changes dialog raised by the
    // application; the next save asks for a name; the palettes hidden by the layout command.
    static constexpr uint32_t kDocumentChanged = 0x1;
    static constexpr uint32_t kWholeClientArea = 0x2;
    static constexpr uint32_t kQuitWaiting = 0x4;
    static constexpr uint32_t kOpenWaiting = 0x8;
    static constexpr uint32_t kOpenMerges = 0x10;
    static constexpr uint32_t kOpenOption = 0x20;
    static constexpr uint32_t kOpenPending = kOpenWaiting | kOpenMerges | kOpenOption;
    static constexpr uint32_t kDocumentFromFile = 0x40;
    static constexpr uint32_t kNanoEditMode = 0x80;
    static constexpr uint32_t kDrawToNanoEditor = 0x100;
    static constexpr uint32_t kObjectInfoDuringDrags = 0x200;
    static constexpr uint32_t kApplicationSaveDialog = 0x400;
    static constexpr uint32_t kConvertedDocument = 0x800;
    static constexpr uint32_t kPalettesHidden = 0x1000;
    // Bits of the render request: render at the next heartbeat, discard the progress first, an
    // object-information change.
    static constexpr uint32_t kRenderStart = 0x1;
    static constexpr uint32_t kRenderDiscard = 0x4;
    static constexpr uint32_t kObjectInfoChanged = 0x8;
    // The render options value of a new window.
    static constexpr uint32_t kDefaultRenderOptions = 185;

    // The reasons of an object-information change are CDocWindowLink's EObjectInfo.

    // The document in place with the window's values (the render options 185); a window laid
    // out from a file is valid when the file holds the patch marquee's "patch render" images.
    CDocWindow(CUICmFunction* commands, CResourceEnv* env);
    bool IsValid() const { return CUIHostCanvas::IsValid() && valid_ != 0; }
    // The badge images of the patch marquee (null for a window made without a file).
    CIxImage* PatchImages() const { return patchImages_.get(); }
    // Releases what the window holds of the document's entities and deletes its own objects
    // first; the document goes last of the members, and the canvas after it.
    ~CDocWindow() override;
    CDocWindow(const CDocWindow&) = delete;
    CDocWindow& operator=(const CDocWindow&) = delete;

    // The window's layout in its resource file.
    static constexpr const char* kLayoutName = "doc window";

    // Starts the document's engine (1 when that fails), then lays the window out from its
    // resource file when it has one (the layout's error).
    int32_t SetupDialog(CResourceEnv* env) override;

    // Drops the render progress (and, with clearProgress, the render-progress mark), asks for
    // a new render and tells the control palette ("objinfochanged", the reason its first
    // parameter); the document counts as changed. After a save the first change enables the
    // menu command 'save' again. The menu's answer then, else the send's. A change of the
    // selection alone (reason 5) is told as NotifySelectionChanged tells it.
    int32_t NotifyObjectInfoChanged(int32_t reason, bool clearProgress) override;
    // The same for a change of the selection only: the palettes are told, the document does not
    // count as changed (a click on the view's empty space is no reason to ask about saving).
    int32_t NotifySelectionChanged(int32_t reason, bool clearProgress);
    // Whether callers tell object information during drags too: the window's switch, or F5 held.
    bool ShouldUpdateObjectInfo() const;
    // A save ran: the next object-information change enables 'save' in the menu bar.
    void SetSavePending(bool on) { savePending_ = on ? 1 : 0; }
    bool SavePending() const { return savePending_ != 0; }
    // The program's menu bar, through which the window enables 'save' (not owned; null: none).
    void SetMenuLink(const std::vector<CMenu*>* menus) { menuLink_ = menus; }
    const std::vector<CMenu*>* MenuLink() const { return menuLink_; }
    // After an edit of the scene: the document evaluated at its time, the render progress
    // dropped, a new render asked for and the document changed; the sky and fog palette
    // refreshes itself. The evaluation's result.
    static int32_t SceneChanged(CDocWindow* window);
    // The window's render options value (185 at construction).
    uint32_t RenderOptions() const { return renderOptions_; }
    void SetRenderOptions(uint32_t value) { renderOptions_ = value; }
    // Tells the time palette ("added key").
    int32_t NotifyKeyAdded() override;
    // Evaluates the window's document at its current time.
    static int32_t EvaluateScene(CDocWindow* window, uint8_t* changed);

    CQuarn3dDocument& Document() { return document_; }
    uint32_t RenderRequest() const { return renderRequest_; }
    void SetRenderRequest(uint32_t bits) { renderRequest_ = bits; }
    uint32_t DocumentFlags() const { return documentFlags_; }
    void SetDocumentFlags(uint32_t bits) { documentFlags_ = bits; }
    // The window's option byte, as the opened document stored it.
    uint8_t OptionByte() const { return optionByte_; }
    void SetOptionByte(uint8_t value) { optionByte_ = value; }
    bool RenderProgressMark() const { return renderProgress_ != 0; }
    void SetRenderProgressMark(bool on) { renderProgress_ = on ? 1 : 0; }

    // The document's render is gone: its progress starts again.
    void DiscardDocumentRender();
    // What the window shows changed; the scene is drawn again, and the next render empties its
    // numbered-object list first (the scene-changed mark).
    void SceneChanged() override
    {
        sceneChanged_ = 1;
        changedSinceRender_ = 1;
        InvalidateViews(false, true);
    }
    bool SceneChangedMark() const { return sceneChanged_ != 0; }
    void SetSceneChangedMark(bool on) { sceneChanged_ = on ? 1 : 0; }
    // The render image holds a render of the view and the scene changed after it: what Export
    // Image and Save Image As would write is not the scene as it is.
    bool RenderOutOfDate() const { return renderMade_ != 0 && changedSinceRender_ != 0; }

    // ---- The save-changes and revert dialogs ----------------------------------------------------
    // The window's two modal dialogs of the save-changes question and the revert (not owned).
    void SetDialogs(CUIHostCanvas* saveChanges, CUIHostCanvas* revertChanges)
    {
        saveChangesDialog_ = saveChanges;
        revertChangesDialog_ = revertChanges;
    }
    CUIHostCanvas* SaveChangesDialog() const { return saveChangesDialog_; }
    // Ends the save-changes dialog's modal state and hides it (when it is up).
    void CloseSaveChangesDialog();
    // The file of the open that waits for the save-changes answer (null: the open dialog asks).
    void SetPendingOpen(const CFileSp* file);
    const CFileSp* PendingOpen() const;

    // ---- Clicks, focus and the background ------------------------------------------------------
    // The object attributes dialog and the window's other dialog of a click (not owned; set by
    // the palette manager): a click while the attributes dialog is up closes it.
    void SetAttributesDialog(CUIHostCanvas* dialog) { attributesDialog_ = dialog; }
    CUIHostCanvas* AttributesDialog() const { return attributesDialog_; }
    // A click on the window: while the attributes dialog is up, the click closes it (26; 0 when
    // a dialog above it is modal); while another modal dialog is up it only beeps (26); else it
    // goes, in the window's root coordinates, to the image view (image state without the working
    // bit) or to the working view.
    int32_t HandleButtonDown(CPlatformData& data) override;
    // A click in the image view and one in the working view, the point in root coordinates.
    // The image view: Space+Command zooms the render, Space pans it, the patch badge renders the
    // patch or opens its menu, a rubber band sets the patch (shown unless plop mode is off).
    // The working view: a click on its edge does nothing; the chiclets take theirs; Space
    // pans, Space+Option turns the camera as the trackball does, Space+Command zooms into a
    // rubber band (or two thirds of the view around the click); else a rubber band selects
    // what it holds and a plain click empties the selection. 26 or 0, or an error.
    virtual int32_t HandleImageButtonDown(CPlatformData* data, const C2iVector& point);
    virtual int32_t HandleViewButtonDown(CPlatformData* data, const C2iVector& point);
    // Without a modal dialog up the window takes the keyboard focus; 0.
    int32_t HandleResume(CPlatformData& data) override;
    // Unless the working view uses the whole client area, the four bands of the client area
    // around the working rectangle are erased in the background colour; 1 (erased).
    int32_t HandleEraseBkgnd(CPlatformData& data) override;
    // The four bands of outer around inner (above and below full width, left and right between
    // them); empty bands are left out.
    static std::vector<CiRect> BorderBands(const CiRect& outer, const CiRect& inner);

    // ---- The picture stored beside a scene -----------------------------------------------------
    // The picture's path: the scene path with its file name's extension (the text after the last
    // '.' behind the last separator) replaced by ".bmp", or ".bmp" appended.
    static std::string SceneImagePath(const char* scenePath);
    // Loads the picture stored beside a scene into the render image: 24 with the preference
    // "image with scene" off, 9 when memory is short, else the reader's code (a picture that
    // cannot be read leaves a white image and the saved progress cleared). A read picture shows
    // in the image view when it holds rendered pixels, else the working view. Unless memory ran
    // short the saved render progress of the settings goes to the render parameters.
    int32_t LoadSceneImage(const CFileSp& scenePath);

    // ---- Commands --------------------------------------------------------------------------------
    // Kind 1 goes to the command dispatcher (what it leaves, 0, to the elements of the window);
    // kind 5 marks the status lines for redrawing and kind 6 is ignored (both 0).
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The window's commands by element name, class and group: the modality change, the chiclets
    // of "doc image", the patch render, the shadows switch and the create commands. 26 when
    // handled, 0 when the message is not the window's, else an error code.
    int32_t DispatchCommand(CUIMessage* message);
    // The window's own commands of the group "doc window" (render options); 0 when the message
    // is not one of them.
    virtual int32_t HandleWindowCommand(CUIMessage* message);
    // Brings the menu commands' enabled states up to date (the palette manager's; null: none).
    static std::function<int32_t(CDocWindow*)> sMenuStatesUpdater;
    // Makes one triangle mesh of a metaball group's field at the lattice resolution (0, or an
    // error): ConvertMetaballGroup unless replaced. Without one the metaball conversion answers 28.
    static int32_t (*sMetaballConverter)(C3dGroup* group, double threshold, C3dObject*& mesh);
    static int32_t ConvertMetaballGroup(C3dGroup* group, double resolution, C3dObject*& mesh);
    // The 'crep' command with nothing selected: the default path (three vertices while the
    // pointer's button is held). 0 or the first failing step's code.
    int32_t CreateDefaultPath();
    // Lists a saved file among the recent files (the palette manager's; null: none).
    std::function<void(const CFileSp&)> recentFilesAdder;
    // The render report dialog, the picture library and the instancing lab the commands open
    // (not owned; null: absent).
    void SetCommandWindows(CReportRender* report, CPictTextures* pictures, CUIHostCanvas* instancingLab)
    {
        reportDialog_ = report;
        pictureLibrary_ = pictures;
        instancingLab_ = instancingLab;
    }
    // The thirteen chiclets of "doc image" in their order, and the patch-render marquee.
    static constexpr int32_t kChicletCount = 13;
    static const char* const kChicletNames[kChicletCount];
    CElement* Chiclet(int32_t index) const { return index >= 0 && index < kChicletCount ? chiclets_[index] : nullptr; }
    CElement* PatchMarquee() const { return patchMarquee_; }
    // Set once the status lines show the document's information.
    bool StatusLinesCurrent() const { return statusLinesCurrent_ != 0; }
    void SetStatusLinesCurrent(bool on) { statusLinesCurrent_ = on ? 1 : 0; }

    // The rest of CDocWindowLink.
    void RepaintLinkedWindow() override { Repaint(nullptr); }
    int32_t RefreshLinkedTimePalette() override;
    C3dDocument& LinkedDocument() override;
    CUICmFunction* LinkedCommands() const override { return UICmF(); }

    // ---- The new document ----------------------------------------------------------------------
    // The size a requested image takes when its width or height is below 1: the desktop less
    // 160 by 158 pixels (at least 1 by 1).
    static C2iVector DefaultDocumentSize();
    // Fills the freshly set-up window with a new scene: the working state with all drawing work
    // pending, both sizes and the render region in the document settings, a view image of
    // imageSize and a white (alpha 0) render image and colour buffer of renderSize handed to the
    // document; then the default ground under the default sun, the sixteen cameras with the
    // director as the view camera, and the working view bound. A size below 1 in either
    // direction takes DefaultDocumentSize. 9 when an image or buffer cannot be made, else the
    // first error of the scene's steps; the document ends unchanged.
    int32_t InitDocument(C2iVector renderSize, C2iVector imageSize, bool startup);
    // Makes the sixteen cameras that are missing, in order ("perspective" .. "director", "dot0"
    // .. "dot7"), looks through the director, sets up the default views of the eight standard
    // cameras and, in animation mode, keys the scene camera at the current time; the first
    // error.
    // What a new document's window takes from the window it replaces: the view dots' saved
    // views, with the "copy sky" preference the old scene's sky and sunlight (replacing its
    // own), a copy of the material put aside, and the objects of the copy clipboard. 0, or the
    // error of making or copying the material (the clipboard then stays with the old window).
    static int32_t HandOverState(CDocWindow& from, CDocWindow& to);
    int32_t CreateDocumentCameras();
    static constexpr uint32_t kDirectorCamera = 7;
    // The list of the window's file that names the material preset files.
    static constexpr const char* kPresetNameList = "101";
    // The zoom level of the render in the image view (-5 to 3, 0 actual size).
    int32_t ZoomCounter() const { return zoomCounter_; }
    // Resizes the images: the render is discarded and the image state left; when the settings
    // hold other sizes, images of the new sizes replace those of another size (9 and nothing
    // replaced when one cannot be made) and the settings take the sizes, a whole render region
    // and a cleared render state. Either way the view is set up again and laid out, and the
    // palettes reset unless the working view uses the whole client area.
    int32_t SetDocumentSize(C2iVector imageSize, C2iVector renderSize);
    // The size of the image the view shows of a render (the render size after a resize).
    const C2iVector& ViewSize() const { return viewSize_; }
    // The render image's width and height (the bottom-right corner of its whole area); 0 x 0
    // without an image.
    C2iVector GetRenderImageSize();

    // ---- The working view ----------------------------------------------------------------------
    // Bits of the redraw flags: set the view up from its camera, rebuild the wireframe tables of
    // the object kinds, draw the scene into the view image, show the view image.
    static constexpr uint32_t kRedrawSetupView = 0x04;
    static constexpr uint32_t kRedrawTables = 0x08;
    static constexpr uint32_t kRedrawScene = 0x10;
    static constexpr uint32_t kRedrawBlit = 0x20;
    static constexpr uint32_t kRedrawAll = 0x3C;
    // Display states, the low four bits of the display flags: the view image (wireframe), the
    // render image resampled into the view image, the render image itself, and the memory that
    // leaving the image view returns to the render in the view.
    static constexpr uint32_t kDocStateWorking = 0x1;
    static constexpr uint32_t kDocStateRenderInView = 0x2;
    static constexpr uint32_t kDocStateImage = 0x4;
    static constexpr uint32_t kDocStateBackToRender = 0x8;
    uint32_t DisplayFlags() const { return displayFlags_; }
    void SetDisplayFlags(uint32_t bits) { displayFlags_ = bits; }
    // The working view's drawing context, on the document.
    C3dDraw& Draw() { return draw_; }
    // The element "doc image" (bound by InitViews), in which the view image is shown.
    CImElement* ViewElement() const { return viewElement_; }

    // Binds the working view "doc image", gives the window a view image of its size, looks
    // through the document's current camera and asks for all drawing work in the working state.
    // 6 when the window has no view element, 9 when the image cannot be made.
    int32_t InitViews();
    // Marks drawing work: with setupView the view is set up again from its camera; with
    // redrawScene the scene is drawn again, else only the view image shown again. In the image
    // state the window first returns to the working state.
    void InvalidateViews(bool setupView, bool redrawScene);
    // Marks the start of work that only adds objects to the object table (an import). InvalidateViewsForAddedObjects at its end is InvalidateViews(true, true), and
    // when the view drew the scene last before that start, with nothing left to draw, and not
    // since, the next drawing puts that drawing back and draws the table from the first added
    // object on, where that gives the same pixels.
    void BeginAddingObjects();
    void InvalidateViewsForAddedObjects();
    // How many drawings drew only the added objects over the kept one.
    uint32_t AddedObjectDrawings() const { return addedObjectDrawings_; }
    // Does the marked work at once: the view set-up, the wireframe tables, the scene drawn into
    // the view image (the background colour, then the horizon and every object) and the view
    // image shown in the working view. A view image of 8 x 8 pixels or less is only set up.
    // Work that fails keeps its bit for the next call. 0; 9 when the image cannot be walked or
    // the object table cannot be held; else the first error of the set-up or the tables.
    int32_t UpdateViews();
    // The pointer's position from the working view's top-left corner (from the window's without
    // a view element).
    C2iVector PointerInView() const;
    // The area of the window the working view may take (window coordinates); the view element is
    // centred in it.
    const CiRect& WorkingRect() const { return workingRect_; }
    void SetWorkingRect(const CiRect& r) { workingRect_ = r; }
    // Places the view element in the working rectangle at the size of what it shows: the view
    // image, or in the image state the render image cut to the rectangle (with fitImage and the
    // whole-client-area bit, the image placement first widened to the whole render image along
    // each side where the image is the smaller). An element smaller than the rectangle is centred
    // (truncated), a larger one goes to its top-left corner. 6 without a view element.
    int32_t LayoutView(bool fitImage);
    // The part of the render image the image state shows.
    const CiRect& ImagePlacement() const { return imagePlacement_; }
    void SetImagePlacement(const CiRect& r) { imagePlacement_ = r; }

    // ---- The OpenGL preview window -------------------------------------------------------------
    // Whether the program's preview window exists and is visible.
    bool IsPreviewScreenVisible() const;
    // Shows the preview window (its kernel context made on first showing; 13 without one, 6
    // without the window), the scene to be drawn again; hides it.
    int32_t ShowPreviewScreen();
    void HidePreviewScreen();
    // Suspends (or resumes) the preview window's drawing; nothing without the window.
    void SetPreviewScreenSuspended(bool on);
    // The restore mark: stored true only when the preview window has its kernel context.
    void SetPreviewScreenRestore(bool on);
    bool PreviewScreenRestore() const;
    // Places the preview window over the view element (desktop coordinates); when that moved it,
    // the preview camera follows and the scene is drawn again. 6 without either.
    int32_t PlacePreviewScreen();
    // The kernel camera in step with the view camera and the view image's size.
    void UpdatePreviewCamera();
    const SPreviewCameraSetup& PreviewCamera() const { return lastPreviewSetup_; }
    // One frame of the preview through the kernel context; 6 without a context, else the frame's
    // code.
    int32_t RenderPreviewFrame(bool interactive);
    // The time and display palettes the window shows with the preview (not owned).
    void SetPaletteWindows(CUIHostCanvas* timePalette, CUIHostCanvas* displayPalette)
    {
        timePalette_ = timePalette;
        displayPalette_ = displayPalette;
    }
    CUIHostCanvas* TimePaletteWindow() const { return timePalette_; }
    void ShowTimePalette();
    void ShowDisplayPalette();
    // The display palette's "image mode" indicator and its fade counter (0 to 256; null counts
    // as faded). UpdateImageModeIndicator sets its image from the display state: in the working
    // state 0 for the preview styles 1 and 6, else 2; 1 with the render in the view, 0 in the
    // image view, -1 without a state; while not faded it shows at opacity 1 - counter / 180.
    void SetImageModeIndicator(CImElement* element, const int32_t* fadeCounter)
    {
        imageModeIndicator_ = element;
        imageModeFade_ = fadeCounter;
    }
    static int32_t ImageModeIndex(uint32_t displayFlags);
    void UpdateImageModeIndicator();

    // ---- Repaint, the image view and the patch marquee -----------------------------------------
    // Draws the window from what is drawn (its elements): the view element shows the view image,
    // or in the image view the render image (the image placement, resampled when shown at another
    // size) with the patch marquee, composed at the blit; around the view the root draws the
    // border in the background colour and the view's grey frame. True.
    bool Repaint(const CiRect* rect) override;
    // The marquee's badge beside or inside it, its grey frame and its drop shadow, over the
    // image view.
    void DrawPatchMarquee();
    // Where the last badge went (render-image pixels).
    const CiRect& PatchBadge() const { return patchBadge_; }
    // The image the image view shows (null before it first showed).
    CImage* ImageView() const { return imageView_.get(); }
    // The document's interactive flag: set during camera drags and key repeats (no busy
    // pointer, the interactive drawing).
    bool Interactive() const { return interactive_ != 0; }
    void SetInteractive(bool on) { interactive_ = on ? 1 : 0; }
    // The nano editor's image element (not owned; null: none), which nano edit mode draws into.
    void SetNanoEditorImage(CImElement* element) { nanoEditorImage_ = element; }
    // The nano editor window (not owned; null: none), shown over the pointer while a camera drag
    // runs in nano edit mode.
    void SetNanoEditor(CUIHostCanvas* editor) { nanoEditor_ = editor; }
    CUIHostCanvas* NanoEditor() const { return nanoEditor_; }
    // Replaces the working and image bits of the display state; entering the image state puts
    // the preview window away with its restore mark, entering the working state brings it back.
    void SetDisplayState(uint32_t state);

    // The current camera changed (its own change notice): the flag is set and the view is set
    // up again and redrawn at the next update, which clears the flag once the set-up is done.
    void MarkCurrentCameraChanged()
    {
        currentCameraChanged_ = 1;
        redrawFlags_ |= kRedrawSetupView | kRedrawScene | kRedrawBlit;
    }
    bool CurrentCameraChanged() const { return currentCameraChanged_ != 0; }
    // The canvas's resize; then the working view is drawn again at its new size.
    bool Resize(const C2iVector& size, bool repaint) override;

    // The small preview movie of the animation (owned) and how the window plays it
    // (kPlayback... bits).
    // ---- Printing and the render image --------------------------------------------------------
    // 'pgst': the print options (the print job made on first use: 9 when it cannot be); 0.
    int32_t PrintOptions();
    // 'prnt': prints the view image while the interface is shown (working or render-in-view
    // state), the document's render image otherwise, named by the document's title; 0 (the
    // print result is not reported).
    int32_t PrintPicture();
    // 'sias': the render image through the image library's save dialog, starting where the
    // last saved image went; that place is remembered on success. The library's result.
    int32_t SaveRenderImage();
    CPrintImage* PrintJob() const { return printImage_.get(); }

    // The window's key commands from its resource file: 0 the X axis key, 1 and 2 the Y axis
    // keys, 3 the Z axis key (a drag or a handle held to that axis), 4 the key that sends
    // presses past the handles.
    const CKeyCommands& KeyCommands() const { return keyCommands_; }
    // Command n is held: its modifiers match now and its key is down.
    bool KeyCommandHeld(int32_t n) const;
    CNanoMovie* NanoMovie() const { return nanoMovie_.get(); }
    void SetNanoMovie(std::unique_ptr<CNanoMovie> movie);
    uint32_t PlaybackOptions() const { return playbackOptions_; }
    void SetPlaybackOptions(uint32_t bits) { playbackOptions_ = bits; }
    // Set while the preview command renders or plays its movie.
    bool PreviewRunning() const { return previewRunning_ != 0; }
    // Renders the preview movie (anew when it was never rendered or Shift is held, else the
    // rendered one is played again) and plays it when the playback options ask for it. Nothing
    // while the command runs; an animation of no frames only beeps. The render's error, else
    // the playback's result (or the render's with the stay option and no playback).
    int32_t RenderAndPlayPreview(int32_t ignored, bool restart);
    // The control palette's small preview as the movie records it: where it is shown, the
    // picture it draws into and its drawing of the scene at the current time (0 or an error).
    struct SPreviewSource {
        HDC dc = nullptr;
        CiRect rect;
        std::function<CImage*()> image;
        std::function<int32_t()> draw;
        // Puts the picture's contents on the screen.
        std::function<void()> show;
    };
    void SetPreviewSource(SPreviewSource source) { previewSource_ = std::move(source); }
    const SPreviewSource& PreviewSource() const { return previewSource_; }
    // Records the preview movie over the play range, each frame drawn by the preview source,
    // kept and shown at once with the last few replayed (replay false), or shows the recorded
    // frames again (true); in storyboard mode the frames are laid out over the view image.
    // 0, 27 when the user interrupted (what was recorded stays), 9 when the document's data
    // cannot be held, else the first error of a step. The animation's times and play mode
    // come back whatever ends the run.
    int32_t RunPreviewMovie(bool replay);
    // The preview button's options popup (menu 1357) at a desktop point, opened only when the
    // button stays down for 10 ticks: 1 when it was let go before, 0 otherwise (a dismissed
    // menu changes nothing), or the menu's error. A shown preview is laid out again.
    int32_t PreviewMovieOptionsMenu(CElement* element, const C2iVector& at);
    // The options word after a choice from the menu (by item code): 'stry' toggles, 'frmb' and
    // 'frms' toggle each switching the other off, so do 'autp' and 'apmd'; 'lins' or 'pags' is
    // selected, the other cleared. Other codes change nothing.
    static uint32_t PreviewOptionsAfterChoice(uint32_t options, uint32_t code);
    // The time palette's preview button: the options menu while it is held, else the play
    // command (the preview recorded or replayed). The menu's or the play's answer; an
    // interrupted or ended play answers 0.
    int32_t PreviewButtonPressed(CElement* button, int32_t x, int32_t y) override;
    int32_t SoloModeCommand(bool on) override;
    int32_t FamiliesMenuCommand(CUIHostCanvas& palette, int32_t x, int32_t y) override;
    int32_t SelectByTypeButtonPressed(CUIHostCanvas* palette, const char* elementName, uint32_t family, uint32_t type,
                                      uint32_t subType, int32_t x, int32_t y) override;
    int32_t ShowSelectionPopupMenu(CUIHostCanvas& palette, int32_t x, int32_t y, bool& allVisible) override;
    void MarkPreviewMovieStale() override;
    // The time palette's side of the shown preview movie (PreviewPlayback.cpp): the window is in
    // its preview-movie state while the movie is shown; it plays from a frame, and a time change
    // closes it.
    bool InPreviewMovieState() override { return PreviewShown(); }
    // Whether the shown preview's storyboard stands in the view instead of the scene, and its
    // showing there: copied into the view image and put on the screen at once (6 without the
    // view, 16 for a storyboard of another size).
    bool StoryboardInView() const;
    int32_t ShowStoryboard(const CImage& board);
    // The storyboard's hidden interface: chiclets and OpenGL preview window off (the latter to be
    // restored), the working view kept; left when the preview closes.
    bool PreviewInterfaceHidden() const { return previewInterfaceHidden_ != 0; }
    void LeavePreviewHiddenState();
    // The OpenGL preview window shown again with the time and display palettes when it is to be
    // restored, its restore mark cleared.
    void RestorePreviewScreen();
    int32_t PlayPreviewMovie(int32_t frame) override;
    int32_t ClosePreviewMovie() override;
    // Bit 2 of the movie option byte: "play" runs the make-movie dialog (when it exists).
    static constexpr uint8_t kMovieOptionPlayMakesMovie = 0x2;
    uint8_t movieOptions = 0;
    bool PlayOpensMakeMovie() override;
    int32_t RunMakeMovieForPlay() override;
    // The reduced drawing of the OpenGL preview window during time changes; 9 without the window.
    int32_t SetFastPreview(bool on) override;
    bool IsPreviewScreenVisible() override { return std::as_const(*this).IsPreviewScreenVisible(); }
    bool ShouldUpdateObjectInfo() override { return std::as_const(*this).ShouldUpdateObjectInfo(); }
    bool PreviewShown() const { return nanoMovieShown_ != 0; }
    void SetPreviewShown(bool on) { nanoMovieShown_ = on ? 1 : 0; }
    bool PreviewRecorded() const { return previewRecorded_ != 0; }
    // The document frames of the last recording.
    uint32_t RecordedFirstFrame() const { return recordedFirst_; }
    uint32_t RecordedLastFrame() const { return recordedLast_; }

    C3dObjectTable& Objects() { return objects_; }
    // The window as the host of the create commands (made on first use).
    CDocWindowCommandHost& CommandHost();
    // The image the scene is drawn into; the window owns it (the old one is deleted).
    CImage* ViewImage() const { return viewImage_; }
    void SetViewImage(CImage* image);
    // Counted references: the window holds one on each entity it is given.
    C3dBase* CurrentEntity() const { return currentEntity_; }
    void SetCurrentEntity(C3dBase* entity) { Hold_(currentEntity_, entity); }
    C3dBase* CurrentMaterial() const { return currentMaterial_; }
    void SetCurrentMaterial(C3dBase* material) { Hold_(currentMaterial_, material); }

    // Solo mode of the selection. Hiding marks every object that is not a camera, not
    // selected and not in a selected group (0x10), hides it and sets it aside (0x4), keeping
    // what it had of both; showing gives the marked objects back exactly that. With refresh
    // the palettes hear of the change (reason 4). Both end by listing the current kind of
    // the document's kind stepper again from its start. 9 when the object table cannot be
    // held.
    virtual int32_t HideUnselected(bool refresh);
    virtual int32_t ShowHidden(bool refresh);
    bool ObjectsHidden() const { return objectsHidden_ != 0; }

    // The edit command: opens the editor that fits the first selected object. A light is
    // sent to the light editor ("edit light"); a terrain ('hfld', 'symh') opens the terrain
    // editor, a triangle mesh (or a group of them) the mesh editor, a torus the torus editor.
    // 26 when an editor was opened or the message sent, 0 when nothing fits or the
    // editor does not exist, 1 when nothing is selected, or the error of the editor's set-up.
    int32_t EditSelection();
    // The group and ungroup chiclets: the selected objects into a new group (one undo step),
    // and every selected group dissolved (recorded when record is set). 0 or the error.
    int32_t GroupSelection();
    int32_t UngroupSelection(bool record = true);
    // 'desa': the selection emptied (the current camera's selected flag too), the scene drawn
    // again and, when due, the object information told. 0.
    int32_t DeselectAll();
    // The control palette's two toggles: textured preview on or off (the render flag 0x200 and
    // the working view's untextured drawing), and the preview mode (its index 2: the render
    // flag 0x4000 of subdivision rendering). 26.
    int32_t SetTexturedPreview(bool on);
    int32_t SetPreviewMode(int32_t index);

    // ---- Manipulation objects ----------------------------------------------------------------
    // Makes the bounds and the rotation manipulation objects when they are missing and makes
    // the bounds object active; 9 when either cannot be made or is not usable.
    int32_t BuildManipulators();
    CManipulationObject* CurrentManipulator() const { return currentManipulator_; }
    CBoundsManipObj* BoundsManipulation() const { return boundsManipulation_.get(); }
    // Set while a drag changes the selection (the edit palette's tools, the manipulators; the
    // views are drawn without the overlay).
    void SetManipulationDragging(bool on) { manipulationDragging_ = on ? 1 : 0; }
    bool ManipulationDragging() const { return manipulationDragging_ != 0; }
    CRotationManipObj* RotationManipulation() const { return rotationManipulation_.get(); }
    // The kind Enter flips between 0 and 1.
    uint8_t ManipulationKind() const { return manipulationKind_; }
    // Hides every chiclet and, with a selection, shows those of the mask in one column from the
    // position (view pixels), neighbours overlapping by 2 pixels, the column moved up to end at
    // the bottom of the view image.
    void PlaceChiclets(const C2iVector& position, int32_t count, uint32_t mask);
    // The family chiclet's colour from the selection (256 for mixed families), its swatch
    // repainted; the painting's result.
    int32_t RefreshFamilyChiclet();
    // The drag from the link chiclet (mode 0) or the target chiclet (mode 1) to another object
    // under the pointer, which becomes the parent (a path without Shift: the path the selection
    // follows) or the track target of every selected object; a line runs from the selection to
    // the pointer and the candidate is highlighted and named meanwhile. One no-op undo step;
    // 26, or the first error.
    int32_t LinkOrTrackDrag(int32_t mode);
    // The object the view ray under the pointer hits first, with the hit point (selected objects
    // first; any object with Option held); null in an empty scene.
    C3dObject* PickObjectAtPointer(C3dVector& point);
    // A pointer movement without a button: the active manipulation object's hover.
    int32_t HandleMouseMove(CPlatformData& data) override;

    // ---- Undo and the edit keys ----------------------------------------------------------------
    // Menu codes of the edit menu's undo and redo.
    static constexpr uint32_t kMenuUndo = 0x756E646F;  // 'undo'
    static constexpr uint32_t kMenuRedo = 0x7265646F;  // 'redo'
    // Whether the edit menu offers undo (the ring's undo candidate exists and is not undone) and
    // redo (its redo candidate exists and is undone).
    bool CanUndo();
    bool CanRedo();
    // The edit menu's commands of the window: undo and redo step the document's ring only when
    // the menu offers them, then the views are drawn again, the document marked modified, the
    // palettes told (reason 3) and the selection rebuilt; result is the action's failure, else
    // the marking's error, else 0. False (result untouched) for another code.
    bool HandleMenuCommand(uint32_t code, int32_t& result);
    // Menu codes of the rest of the edit menu.
    static constexpr uint32_t kMenuPaste = 0x70737465;            // 'pste'
    static constexpr uint32_t kMenuSelectAll = 0x73656C61;        // 'sela'
    static constexpr uint32_t kMenuDeselectAll = 0x64657361;      // 'desa'
    static constexpr uint32_t kMenuInvertSelection = 0x696E7673;  // 'invs'
    static constexpr uint32_t kMenuCopyTransform = 0x63706D61;    // 'cpma'
    static constexpr uint32_t kMenuPasteTransform = 0x70616D61;   // 'pama'
    static constexpr uint32_t kMenuCopyMaterial = 0x63706D74;     // 'cpmt'
    static constexpr uint32_t kMenuPasteMaterial = 0x70616D74;    // 'pamt'
    // The edit menu's commands: undo and redo (HandleMenuCommand); cut, copy, clear and paste of
    // the selection (the window marked modified, the palettes told with reason 2); select all
    // (in the image view: the patch becomes the whole image), deselect all and invert; 'cpma'
    // keeps the first selected object's bounds centre, scaled extent and turn (a camera's pitch,
    // yaw and bank) and 'pama' gives them to every selected object as one undo step (a camera
    // takes the pitch with its sign turned), keyed in animation mode; 'cpmt' puts a copy of the
    // first selected object's material aside and 'pamt' copies it (or the window's current
    // material when none was put aside) into every selected object's material, groups passing
    // it to their shown members, as one undo step. 0, 26 for clear and the material commands,
    // or an error; other codes 0.
    int32_t ExecuteEditCommand(uint32_t code);
    // 'invs': the selection inverted (pickable objects only; cameras and group members are not
    // selected), the views drawn again and, when due, the object information told (reason 2).
    // The inversion's result.
    int32_t InvertSelection();
    // 'sela': every selectable object selected (cameras, unpickable objects and group members
    // left), then as InvertSelection. Always 0.
    int32_t SelectAll();
    // 'cpmt': the copied material (made when null and handed back through copied) becomes a
    // copy of the first selected object's material (a group's first leaf's). 0 when done or
    // with nothing selected, 26 when that object cannot serve, or the error of the creation
    // or the copy.
    int32_t CopySelectedMaterial(C3dMaterial*& copied);
    // The object's material becomes a copy of material, recorded in action first; a group
    // passes it on to its members without the hidden mark (0x4), at any depth; cameras keep
    // theirs. 0 or the first error.
    int32_t ApplyMaterial(C3dObject* object, const C3dMaterial* material, CMaterialAction& action);
    // Posts an action that does nothing, as the link-to-parent and track-object menus do, so
    // that undo steps over their change; 9 when it cannot be made.
    int32_t PostNOPAction();
    // The boolean-mode keys: every selected object is recorded in one undoable action, then
    // each that is not an internal object gets exactly the mode bit (0x8 positive, 0x10
    // negative, 0x20 intersecting), on its whole subtree with wholeSubtrees (every object of it
    // recorded as well, so that undo takes the whole change back); the views are drawn again.
    // 9 without memory (nothing changed), else the post's answer.
    int32_t SetSelectionBooleanMode(uint32_t modeBit, bool wholeSubtrees);
    // Every pickable object of the family, type and sub-type has its selection toggled, the
    // selection emptied first unless Shift is held; the views are drawn again and the palettes
    // told (reason 2). 9 when the object table cannot be held.
    int32_t SelectByType(uint32_t family, uint32_t type, uint32_t subType);
    // The objects with a name text, added (Shift) or in place of the selection; then as
    // SelectByType, reason 2 only when object information is due. 9 as above.
    int32_t SelectNamed();
    // Every pickable object of the family index has its selection toggled, the selection
    // emptied first unless Shift is held; then as SelectNamed.
    int32_t SelectByFamily(int32_t family);
    // A click's selection: with Shift or add the object's selection flips; without, the object
    // becomes the only selected object. The views drawn again; 0.
    int32_t ToggleSelect(C3dObject* object, bool add);
    // The window's keys (nothing while a dialog above it is modal): Control with the arrows
    // turns the view camera, Control+Option with them moves it (held keys repeat; one undo step
    // per hold); Control with '=' / '-', '+' and '-' zoom; Control with '1' .. '6' opens the
    // palettes' texts; Escape switches to the image view and back; Tab walks the selection
    // through the objects (Shift adds); P, N, I and O without Control or Alt set the selection's
    // boolean mode (Shift: whole subtrees); Delete and Backspace delete it (one undoable action;
    // the window is marked modified, the palettes told with reason 2 and the views drawn
    // again); other keys go to the window's elements.
    int32_t HandleKeyDown(CPlatformData& data) override;

    // ---- Camera and view navigation ------------------------------------------------------------
    // The scene camera (entry 0) and the director (entry 7) of the document's camera table.
    C3dCamera* SceneCamera() const;
    C3dCamera* DirectorCamera() const;
    // The index 1 .. 6 of one of the six orthographic view cameras, else 0.
    int32_t OrthoViewIndex(const C3dObject* camera) const;
    // Centres the camera on the centre of the bounds of every object but the cameras: the scene
    // and the director camera turn to it (aimOnly) or are placed at it, an orthographic view
    // camera takes it in its view's plane (pan cleared). A scene of nothing but cameras has no
    // centre: nothing moves. 9 when the object table cannot be held, else 0.
    int32_t CenterViewOnScene(bool aimOnly, C3dObject* camera);
    // An orthographic view camera takes the point in its view's plane; every camera loses its
    // pan and is told of the change.
    void CenterOrthoViewOn(const C3dVector& p, C3dObject* camera);
    // The same on the centre of the selected objects' bounds (the camera itself left out);
    // nothing when nothing else is selected. 0.
    int32_t CenterViewOnSelection(C3dObject* camera, bool aim);
    // In animation mode the scene camera keys its changed channels (automatic) or all of them at
    // the current time, the animation grows to it and the time palette hears of it; 0 outside
    // animation mode, else the key's error.
    int32_t RecordCameraKey(bool automatic);
    // The camera options menu's command of the code; 26, or an error.
    int32_t CameraOptionsCommand(uint32_t code, bool control);
    // Zooms the render image in the image view (levels -5 .. 3, Option back to 0, a shown size
    // under 80 pixels refused) or the view camera (a drag while the button stays down, a click
    // by 1.5 or 1 / 1.5, Option back to 1; beyond 0.01 .. 100 the zoom stays), as one undo step
    // for a camera other than the director. 26, or 9 when the undo step cannot be made.
    int32_t Zoom(bool in, bool option, bool keepCentred);
    // The view camera zoomed and panned so that r (view pixels) fills the view; 9 when the undo
    // step cannot be made, else the post's error or 0.
    int32_t ZoomToRect(const CiRect& r);
    // Switches between the working view, the render in the view and the image view; 26.
    int32_t ToggleInterface(bool force);
    // The camera control of a kind-2, -3 or -4 message (the control palette's pads and buttons,
    // the working view's Space+Option drag): 26 when handled, 0 for another name.
    int32_t HandleCameraControl(CUIMessage* message);
    // The Tab walk: the next pickable, visible object after (or before) the selection is
    // selected (alone with replace); 1 when one was, 0 when none, 9 without the table.
    int32_t SelectNextObject(bool replace, bool backwards);
    // The plain click and the marquee of the working view: the objects whose bounds' centre the
    // rectangle (view pixels) holds strictly are selected (Shift: they toggle); 0.
    int32_t SelectInRect(const CiRect& r, bool shift);
    // The view's Space-drag: the view camera's pan follows the pointer, one undo step; 26.
    int32_t PanViewCamera();
    // The display palette's pan button: in the image view the image pans, else the camera; 26.
    int32_t PanDrag() { return (displayFlags_ & kDocStateImage) ? PanImage() : PanViewCamera(); }
    // The working view's Space+Option drag: the trackball control through the window's own
    // messages while the button stays down; 0.
    int32_t VirtualTrackball();
    // The view commands of the group "doc window": "zoom to selection", "reset camera", "view
    // control", "view dot", "background selector" and "size document"; 0 for another name (the
    // render buttons are HandleRenderButtons').
    int32_t HandleViewCommand(CUIMessage* message);
    // The options menus' transform commands of the group "doc window", each one undo step of
    // the selection: "reposition options" 'urep' (back to the origin position), "rotate
    // options" 'urot' (no rotation), "resize options" 'flpx'/'flpy'/'flpz' (mirrored on an axis)
    // and 'uscl' (scale 1, no shear), "align options" 'grid', 'grnd', 'wrld' (snapped to the
    // grid, the ground, the world's origin), 'toge' (together) and 'land'. handled false for
    // another name, and for an unlisted align code (0 then).
    int32_t HandleTransformOption(CUIMessage* message, bool& handled);
    // The keys that edit the selection through the bounds manipulation: the nudges (arrows and
    // Page Up/Down, held keys repeat after 500 ms, every 50 ms, one undo step per hold), the
    // scale keys, '=' (reset to unity; Option: snapped to the grid by its centre), Option+'O'
    // (the origin shown) and Enter (the manipulation kind flipped, the bounds manipulation made
    // current). handled false for another key.
    int32_t HandleSelectionEditKey(uint32_t key, bool control, bool option, bool shift, bool& handled);
    // The border around the view shows the picture of that number of the window's file, tiled;
    // a picture that cannot be read leaves the background as it was. 0.
    int32_t SetBackgroundImage(int32_t number);
    // The preview kernel's render style of a preview type: 1 for type 1, 0 for 2, 3 for 3, 6 for
    // 4, 2 for 5, 5 for 6, 4 for 7, else 0; the scene drawn again. 6 without a preview window.
    int32_t SetPreviewRenderType(int32_t type);
    // The preview type of a preview style code (0x10000 .. 0x70000: 2, 1, 5, 3, 7, 6, 4), so that
    // the kernel's style is the code's high word less 1; 0 for another code.
    static int32_t PreviewRenderTypeOfStyle(uint32_t style);
    // The preview takes the style's render type (SetPreviewRenderType, its answer) and the
    // image mode indicator follows.
    int32_t ApplyPreviewStyle(uint32_t style);
    // The display palette's "image mode": with toggle the working and the image view change
    // places, else the preview takes the style's render type and the indicator follows.
    int32_t SetPreviewStyle(bool toggle, uint32_t style);
    // The zone + 1 (1 .. 3) of the patch badge under the point (render-image pixels): y offsets
    // up to 19 inside the badge, 20 to 33, from 34 on; 0 off the badge or without a patch shown.
    int32_t PatchBadgeProc(const C2iVector& inRender) const;
    // The badge menu's item: 1 zooms the view onto the patch, 2 hides the patch, 3 renders the
    // whole image again (the patch hidden, put back at its first place, the progress reset).
    int32_t PatchMenuItem(uint32_t item);
    // The badge's pop-up menu (resource 150) tracked at the pointer; the chosen item is run. 0 or
    // the menu's error.
    int32_t PatchMenu();
    // The pending camera action of a camera control (null between a release and a press).
    CCameraAction* PendingCameraAction() const { return pendingCameraAction_.get(); }

    // ---- The render to disk --------------------------------------------------------------------
    C3dRaytraceParm* RaytraceParm() override;
    int32_t PrepareRender() override;
    // The document's end of a render.
    void FinishRender() override;
    // Between a render's preparation and its end.
    bool RenderRunning() const { return renderRunning_ != 0; }
    // The document keeps no view record apart from its camera: nothing to copy.
    void SyncViewToCamera() override {}
    C3dDraw* ViewDrawing() override { return &draw_; }
    // The render size of the document settings.
    void ImageSize(int32_t& width, int32_t& height) override;
    void SetImageSize(int32_t width, int32_t height) override;
    void DocumentName(char* out, uint32_t size) override;
    // The program's progress window; true once Escape was pressed.
    bool ShowProgress(const char* text, double done, double total) override;
    void HideProgress() override;
    // The window's cancel-render question on its own resources.
    int32_t ConfirmCancelRender(int32_t kind) override;

    // ---- The progress line of an animation render ----------------------------------------------
    // Remembered when an animation render starts: its elapsed time is what the line shows.
    CTimer& RenderTimer() { return timers_[0]; }
    // The window's progress format (entry 0 of its text list 1000) filled with the elapsed and
    // the remaining time, the frames done, the frames of the play range and the percentage, in
    // the time palette's progress text; "Calculating..." (entry 3 of "special text") stands
    // for the remaining time before 2 frames are done. Answers the line.
    std::string ShowRenderProgress();
    // The render's progress-listener procedure (identity: the window): the progress line again
    // once more than 60 ticks (a second) have passed since it was last shown; 0.
    static int32_t RenderProgressTick(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

    // ---- Movies (DocWindowMovie.cpp) -----------------------------------------------------------
    // The "render movie" command: the make-movie dialog's range rendered frame by frame (ray
    // traced, or the wireframe view with wire) and handed to the dialog's movie plug-in. 0; 24
    // stopped by the user; 6 no movie plug-in; 9 the frame image cannot be held; or the first
    // error of the evaluation, a render or a movie selector. With the network option: 1, as no
    // network render server takes the job.
    int32_t RenderMovie(bool wire);
    // The document's render parameters, as the movie run reads them before each frame.
    C3dRaytraceParm* RefreshDocument();
    uint8_t useNetworkMovie = 0;  // the make-movie dialog's network button
    uint8_t movieRunning = 0;     // set for the length of a movie run
    uint8_t wireframeMovie = 0;   // the run's wire argument, 0 outside a run
    uint32_t movieFrameSeconds = 0; // the whole seconds the run's frames took

    // What a change of the document's sky needs of the window (the sky and fog palette's
    // host): the document, stopping the render, the views, the palettes' notices and messages,
    // the redraw bits and the data folder.
    CSkyChangeHost& SkyChangeHost() { return skyHost_; }
    // Bits the window redraws from (a sky change sets 0x10).
    uint32_t RedrawFlags() const { return redrawFlags_; }
    void SetRedrawFlags(uint32_t bits) { redrawFlags_ = bits; }
    // The OpenGL preview window and the sky dome it draws, as sky changes see them (neither
    // owned; set by whoever makes the preview window).
    CCanvas* previewWindow = nullptr;
    CSkyTextureView* previewSkyView = nullptr;
    // The texture of the preview's sky dome; null until the sky was rendered for it.
    CGarnetTexture* PreviewSkyTexture();

    // The spray render tool on the document's render image, started from the "spray can"
    // element (its rectangle in desktop coordinates); the arrow pointer is back afterwards.
    // 0 when the tool ended, 9 when the render image cannot be walked or the shadow cache
    // cannot be reset.
    int32_t SprayRender(const CiRect& sprayButton);
    // The window as the spray tool and the render command see it, with its display state.
    CDocSprayWindow& SprayHost() { return sprayHost_; }

    // ---- The heartbeat, the pointer and the status lines ---------------------------------------
    // The window's procedure on the application's heartbeat chain, from InitDocument to the
    // window's end. It acts only while the window is its command function's target, no modal
    // loop runs and the window is visible: in the working states it does the pending drawing
    // work (its result) or else keeps the pointer and the object line up to date; in the image
    // state it keeps the render pointer and runs a requested render (bit 0x1 or 0x2 of the
    // request; the render command's result). A pending render report is raised once the
    // program is in front again. 0 otherwise.
    int32_t Heartbeat(const CCFEntryParms* parms);
    // Puts the window's heartbeat on the application's chain, an older subscription removed
    // first; 9 when the chain refuses it.
    int32_t SubscribeHeartbeat();
    // The pointer's shape over the working view and the object line; point is in "doc image"
    // coordinates, or null for where the pointer is now (nothing outside the window). 0.
    int32_t UpdatePointer(const C2iVector* point);
    // In nano edit mode, on a camera drag's first move: the nano editor centred on the pointer
    // (inside the desktop), modal above the palettes, the view drawn into it and shown. False
    // (nothing done) outside nano edit mode or without the editor. Hidden again at the release.
    bool ShowNanoEditorForDrag_(const C2iVector& pointer);
    void HideNanoEditorAfterDrag_();
    // The pointer over the preview movie's storyboard (point in "doc image" coordinates, or null
    // for where the pointer is now): the frame under it becomes the current cell and the status
    // lines name it; off the cells the current cell is let go and the lines are emptied. The
    // lines are sent when the pointer came onto the view or the frame changed. 0.
    int32_t TrackMoviePreview(const C2iVector* point);
    // A press on the shown preview movie (point in window coordinates): while the button is held
    // each frame under the pointer is shown in the preview, made current in the storyboard and
    // the animation moved to it; at the release the last one is loaded as the scene's picture.
    // A second press on the same frame within half the double-click time only redraws the
    // views. 0, or the first error of showing a frame or moving the time.
    int32_t TrackPreviewMovie(const C2iVector& point);
    // The pointer's shape over the render image and, once, the status lines: the document's
    // name and the image's size. 0.
    int32_t UpdateRenderPointer();
    // The object line and the polygon line of the status display (kind 5 to the control
    // palette) from the selection, or the whole scene without one; nothing while suppressed or
    // current. 0, or 9 when the object table cannot be held.
    int32_t ShowObjectInfo();
    // While set, ShowObjectInfo produces no object line.
    bool ObjectInfoSuppressed() const { return objectInfoSuppressed_ != 0; }
    void SetObjectInfoSuppressed(bool on) { objectInfoSuppressed_ = on ? 1 : 0; }
    // Runs the render command on the window with its request bits (which it reads and clears);
    // the render-running flag is set meanwhile. The render command's result.
    int32_t RunRenderCommand();
    // A render report waits for the program to come to the front.
    bool RenderReportPending() const { return sprayHost_.reportPending != 0; }
    // The window's render option commands (the "render options menu" message and the option
    // codes), which keep the report switch.
    CDocRenderOptions& OptionCommands() { return optionCommands_; }
    // The render buttons ("render all button", "resume render button", "clear & render
    // button"): the window goes to the image view and the next heartbeat renders; "render all"
    // renders the whole image again, "clear & render" starts afresh, "resume" goes on where the
    // last render stopped (a finished render only beeps). 26 when handled, 0 for another
    // message.
    int32_t HandleRenderButtons(CUIMessage* message);

private:
    class CSkyHost_ : public CSkyChangeHost {
    public:
        explicit CSkyHost_(CDocWindow& window) : window_(window) {}
        C3dDocument* Document() override;
        void InvalidateViews(uint32_t redraw, uint32_t flags) override;
        void NotifyObjectInfoChanged(int32_t reason) override;
        void NotifyKeyAdded() override;
        void EvaluateScene() override;
        void DispatchUIMessage(int32_t kind, const char* element, const char* target) override;
        void SetRedrawFlags(uint32_t bits) override;
        void StopRender() override;
        bool PreviewVisible() override;
        void RenderPreviewSky(C3dSky& sky) override;
        std::string DataFolder() override;

    private:
        CDocWindow& window_;
    };

    // Takes a reference on the new entity and drops the one held, deleting an entity that
    // nothing references any more.
    static void Hold_(C3dBase*& slot, C3dBase* entity);
    // The pending open of the save-changes answer: merging or with its second option as the flags
    // say; the flags lose the pending bits, the palettes are linked again. The open's error, else
    // the link message's answer.
    int32_t RunPendingOpen_();
    // A kind-1 message of the window through its command function; the answer.
    int32_t SendToOwnWindow_(const char* name, const char* group);
    // "save", "dont save" and "save cancel" of the save-changes dialog.
    int32_t SaveChangesAnswer_(const char* name);
    // "plop render mode": the marquee's rectangle becomes the patch (1) or the whole image (0).
    int32_t PatchRectangle_(int32_t mode);
    int32_t ConvertSelectedMetaballs_();
    int32_t RenderReport_(const SRenderStatistics* statistics, const char* title, bool onlyWhenHidden);
    // The element names' commands of DispatchCommand, bound by name once (DocWindowCommands.cpp).
    // Each answers nothing when the message is not its case (a hidden chiclet), and the dispatch
    // goes on to the create commands.
    struct SCommand_;
    using TCommandHandler_ = std::optional<int32_t> (CDocWindow::*)(const SCommand_& command);
    bool ChicletShown_(int32_t index) const;
    std::optional<int32_t> CommandAnswered_(const SCommand_& command);
    std::optional<int32_t> AttrChiclet_(const SCommand_& command);
    std::optional<int32_t> LandChiclet_(const SCommand_& command);
    std::optional<int32_t> EditChiclet_(const SCommand_& command);
    std::optional<int32_t> LinkChiclet_(const SCommand_& command);
    std::optional<int32_t> TargetChiclet_(const SCommand_& command);
    std::optional<int32_t> GroupChiclet_(const SCommand_& command);
    std::optional<int32_t> UngroupChiclet_(const SCommand_& command);
    std::optional<int32_t> ConBoolMeshChiclet_(const SCommand_& command);
    std::optional<int32_t> ConMetaballsChiclet_(const SCommand_& command);
    std::optional<int32_t> InstLabChiclet_(const SCommand_& command);
    std::optional<int32_t> PatchRender_(const SCommand_& command);
    std::optional<int32_t> ImageRenderReport_(const SCommand_& command);
    std::optional<int32_t> ZoomButton_(const SCommand_& command);
    std::optional<int32_t> PlopRenderMode_(const SCommand_& command);
    std::optional<int32_t> NetRenderReport_(const SCommand_& command);
    std::optional<int32_t> SaveChangesButton_(const SCommand_& command);
    std::optional<int32_t> RevertDone_(const SCommand_& command);
    std::optional<int32_t> HideUndergroundShadows_(const SCommand_& command);
    std::optional<int32_t> CameraOptionsMenu_(const SCommand_& command);
    std::optional<int32_t> TrackballOptionsMenu_(const SCommand_& command);
    std::optional<int32_t> RenderOptionsMenu_(const SCommand_& command);
    std::optional<int32_t> PictureLibraryButton_(const SCommand_& command);
    std::optional<int32_t> PosewrightObject_(const SCommand_& command);
    // The picture library's chosen picture or a palette's create command, made as one undo action.
    int32_t RunCreateCommand_(const SCommand_& command);
    // The view camera becomes camera-table entry index; the scene camera is hidden while it is
    // looked through (its selection remembered) and shown again afterwards.
    void LookThroughEntry_(uint32_t index);
    // "view dot": dot 0 resets the director and looks through it; mode 0 clears the dot's saved
    // mark; mode 2 stores the current camera's values in the dot (action 0) or gives them back
    // to the camera they came from, which becomes current (actions 1, 2). 1 for a dot without a
    // valid camera, else 26 or the drawing's error.
    int32_t ViewDot_(int32_t dot, int32_t action, int32_t mode);
    // The image view's Space drag: the part shown moves with the pointer, kept inside the image,
    // and the patch stays on its pixels; 26.
    int32_t PanImage();
    // Control (and Option) with an arrow key: the view camera turns (moves) while the key is
    // held, as one undo step; 26, 9 without the undo step, or the post's error.
    int32_t TurnOrMoveCamera_(uint32_t key, bool move);
    // The element shows the image (again, when it shows it already).
    int32_t ShowInElement_(CImElement* element, CImage* image, bool invalidate);
    // The scene drawn into the working view by itself (not interactive), kept for the drawings
    // that add to it; after objects were only added (addedOnly) from the kept drawing on.
    void DrawPlainScene_(CImNavigator& navigator, C3dObjectSpoolTable& list, bool addedOnly);
    // The image view's image made and shown; 9 when it cannot be made or walked.
    int32_t ShowImageView_(bool invalidate);
    // The border's rectangle: the working rectangle, or the client area when the view uses it all.
    CiRect BorderRect_() const;
    // The root's after-draw: the border bands and the view's frame.
    static int32_t RootAfterRender_(CElement* element, uint32_t layer, CImage* image);
    // A view image of the view element's size when the one held has another; 9 when it cannot
    // be made.
    int32_t FitViewImage_();
    // The sizes, the whole render region and (with clearState) a cleared render state in the
    // document settings; false when the settings cannot be held.
    bool StoreDocumentSizes_(const C2iVector& image, const C2iVector& render, bool clearState);
    // The window's client area in its own coordinates.
    CiRect ClientArea_() const;
    // The view element's heartbeat: the program's window does its pending drawing work.
    static int32_t ViewHeartbeat_(CElement* element, const C2iVector& point);
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    // Sends the status display its two lines (kind 5, group "control palette").
    void SendStatusLines_(const char* first, const char* second);
    // A press in the view (pixels of the view) for the active manipulation object: true when it
    // took the press, with the window's answer in result.
    bool ManipulationPress_(const C2iVector& inView, int32_t& result);
    // Whether a press at the point (view pixels) lies on the scene camera's aim line, as the
    // working view drew it: never for a scene camera looked through, hidden, locked, turned
    // along its path, tracking a target or of a matrix that cannot be inverted.
    bool AimLineUnder_(const C2iVector& inView);
    // The aim-line drag from press to release; 26, 9 when the camera action cannot be made, or
    // the error of posting it or keying the camera.
    int32_t AimLineDrag_();
    // The view-pixel position of the pointer.
    C2iVector PointerInView_() const;
    friend class CDocManipulationHost;

    // Members in the order of their lives: the document first, so that it dies last.
    CQuarn3dDocument document_;
    uint32_t renderRequest_ = 0;
    uint32_t documentFlags_ = 0;
    uint8_t renderProgress_ = 0;
    uint8_t renderRunning_ = 0;
    uint8_t optionByte_ = 0;
    C3dObjectTable objects_{32};
    CImage* viewImage_ = nullptr;
    C3dBase* currentEntity_ = nullptr;
    C3dBase* currentMaterial_ = nullptr;
    CTimer timers_[2];  // the render timer and the last progress line's ticks
    // What solo mode changed of each object it hid: kSavedHidden, kSavedSetAside.
    std::unordered_map<const C3dObject*, uint32_t> soloSaved_;
    uint8_t objectsHidden_ = 0;
    std::unique_ptr<CNanoMovie> nanoMovie_;
    CKeyCommands keyCommands_;
    SAxisKeyBinding axisKeys_[CDragTranslation::kAxisKeyCount];
    std::unique_ptr<CPrintImage> printImage_;
    uint32_t playbackOptions_ = 0;
    uint8_t previewRunning_ = 0;
    uint32_t redrawFlags_ = 0;
    uint8_t currentCameraChanged_ = 0;
    uint32_t displayFlags_ = 0;
    C3dDraw draw_{&document_};
    // The last full drawing of the scene, and whether the next may add to it.
    CDrawnSceneLayer sceneLayer_;
    uint32_t sceneDrawings_ = 0;
    std::optional<uint32_t> addingSince_;
    bool addedObjectsOnly_ = false;
    uint32_t addedObjectDrawings_ = 0;
    CImElement* viewElement_ = nullptr;
    CElement* chiclets_[kChicletCount] = {};
    // The manipulation objects and what they use of the window; a gesture's drag loop draws
    // without the overlay. Destroyed before the document (the window's destructor).
    std::unique_ptr<CManipulationHost> manipulationHost_;
    std::unique_ptr<CBoundsManipObj> boundsManipulation_;
    std::unique_ptr<CRotationManipObj> rotationManipulation_;
    CManipulationObject* currentManipulator_ = nullptr;
    uint8_t manipulationKind_ = 0;
    uint8_t manipulationDragging_ = 0;
    CiRect chicletHint_;
    CElement* patchMarquee_ = nullptr;
    CiRect workingRect_;
    CiRect imagePlacement_;
    C2iVector viewSize_;
    uint8_t statusLinesCurrent_ = 0;
    uint8_t objectInfoSuppressed_ = 0;
    uint8_t heartbeatSubscribed_ = 0;
    uint8_t sceneChanged_ = 0;
    uint8_t renderMade_ = 0;
    uint8_t changedSinceRender_ = 0;
    uint8_t valid_ = 0;
    std::unique_ptr<CIxImage> patchImages_;
    uint8_t savePending_ = 0;
    uint32_t renderOptions_ = kDefaultRenderOptions;
    const std::vector<CMenu*>* menuLink_ = nullptr;
    CUIHostCanvas* attributesDialog_ = nullptr;
    CUIHostCanvas* saveChangesDialog_ = nullptr;
    CUIHostCanvas* revertChangesDialog_ = nullptr;
    std::unique_ptr<CFileSp> pendingOpen_;
    CReportRender* reportDialog_ = nullptr;
    CPictTextures* pictureLibrary_ = nullptr;
    CUIHostCanvas* instancingLab_ = nullptr;
    CUIHostCanvas* timePalette_ = nullptr;
    CUIHostCanvas* displayPalette_ = nullptr;
    CImElement* imageModeIndicator_ = nullptr;
    const int32_t* imageModeFade_ = nullptr;
    std::unique_ptr<CGarnetCamera> previewCamera_;
    std::unique_ptr<CImage> imageView_;
    CiRect patchBadge_;
    CImElement* nanoEditorImage_ = nullptr;
    CUIHostCanvas* nanoEditor_ = nullptr;
    uint8_t interactive_ = 0;
    uint8_t nanoMovieShown_ = 0;
    uint8_t previewInterfaceHidden_ = 0;
    void EnterPreviewHiddenState_();
    // The storyboard frame the pointer was last over (-1 none), and whether it was over the view.
    int32_t movieHoverFrame_ = -1;
    uint8_t movieHoverInView_ = 0;
    // The tick of the last release on the movie and the first frame that press selected.
    static uint32_t sMovieClickTicks;
    static int32_t sMovieClickFrame;
    uint8_t previewRecorded_ = 0;
    uint32_t recordedFirst_ = 0, recordedLast_ = 0;
    SPreviewSource previewSource_;
    int32_t zoomCounter_ = 0;
    CMatrix previewFrustumScale_;
    SPreviewCameraSetup lastPreviewSetup_;
    SPreviewFrameState previewFrame_;
    // The sky dome the OpenGL preview draws behind the scene (previewSkyView points to it).
    std::unique_ptr<CPreviewSkyDome> previewSkyDome_;
    CSkyHost_ skyHost_{*this};
    CDocSprayWindow sprayHost_{*this};
    CDocRenderOptions optionCommands_{*this};
    std::unique_ptr<CDocWindowCommandHost> commandHost_;
    std::unique_ptr<CCameraAction> pendingCameraAction_;
    // Where the last Tab walk stopped in the object table.
    int32_t tabIndex_ = -1;
    // What 'cpma' kept for 'pama'.
    struct STransformClipboard {
        C3dVector centre;
        C3dVector extent;
        C3dVector rotation;
        C3dVector cameraAngles;  // pitch, yaw, bank
        uint8_t hasCamera = 0;
        uint8_t filled = 0;
    } transformClipboard_;
};

// Makes the document window and sets it up: 9 when memory runs out, 13 when the window is not
// valid, else the set-up's code. Only a window that was set up is handed out; it becomes the
// program's document window.
// Installs the program-wide services a scene document needs (sky, sun and light makers, the
// shading of lights and misses, the texture operations of materials); the window's set-up calls
// it before it starts the document's engine.
void InstallDocumentServices();
[[nodiscard]] int32_t CreateDocWindow(CDocWindow*& out, CUICmFunction* commands, CResourceEnv* env);

// Sends the time palette the message "refresh palette" (kind 1) through the window's command
// function; the answer of the command function.
int32_t RefreshTimePalette(CUIHostCanvas* window);

// The time palette's step that keys the scene at the document's current time (a transfer from
// the figure-posing program ends with it): each selected object records keys for the channels
// of its kind (AddKeysSelectionBits); without a selection the sky and the sun are keyed. The
// views and the time palette are refreshed; 26, or the first object's error.
int32_t AddKeysAtCurrentTime(CDocWindow* window);
// The key-selection bits that AddKeysAtCurrentTime adds to an object's pending key flags.
uint32_t AddKeysSelectionBits(const C3dObject& object);

// The handler of the selection page's "solo mode" command: the solo button fully opaque (on)
// or clear (off) and the state kept in the palette; then the document window hides the
// objects that are not selected (on) or shows them again (off); finally the button is told the
// new state (element message 3). The document window's answer, or 1 without a window.
int32_t SetSoloMode(CTimePalette* palette, bool on, bool refresh);

// The rubber band of the working view or the image view: from the press (point, relative to the
// view's top-left corner) to the pointer, a white dotted frame in exclusive-or drawn into the
// picture the view shows and moved (at most every 50 ms) while the button stays down, erased at
// the release. out: the band, its sides in order, cut to the view and relative to its top-left
// corner. False for a press already released or an empty band.
bool TrackMarquee(CiRect& out, CDocWindow* window, const C2iVector& point);
