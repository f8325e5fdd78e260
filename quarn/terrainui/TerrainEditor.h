#pragma once
// CTerrainEditor: the window in which the user reshapes one scene terrain through private
// work terrains. This holds the editor's data that its pictures-panel sources and its
// new-terrain generator use, and those operations; the window, panels and previews build
// on it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector8.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/terrain/TextureEngine.h"
#include "quarn/terrainui/Terrain3dPreview.h"
#include "quarn/terrainui/TerrainBrush.h"
#include "quarn/terrainui/TerrainLUT.h"
#include "quarn/view/PreviewObject.h"

class C3dDocument;
class C3dHeightField;
class C3dObject;
class CImage;
class CImage8;
class CIxImage;
class CFileSp;
class CImElement;
class CMenu;
class CTerrainAction;

// A cell rectangle of a grid: first row and column, last row and column (rows count upward
// from the bottom of the 2D preview).
// The positions of the editor's five panels: 72 bytes, eighteen 32-bit words; words 8..17
// hold the top-left (x, y) of "Pnel 2d preview", "Pnel 3d preview", "Pnel Brush Controls",
// "Pnel Elevation" and "Pnel Timeline".
struct STerrainLayoutRecord {
    static constexpr uint32_t kSize = 72;
    static constexpr int32_t kPanels = 5;
    int32_t words[18] = {};
    C2iVector Panel(int32_t i) const { return C2iVector(words[8 + 2 * i], words[9 + 2 * i]); }
    void SetPanel(int32_t i, const C2iVector& p) { words[8 + 2 * i] = p.x, words[9 + 2 * i] = p.y; }
};
static_assert(sizeof(STerrainLayoutRecord) == STerrainLayoutRecord::kSize);

// Reverses the byte order of each of the 18 words of a 72-byte layout record in place.
void FlipLongs18(void* record);
// Storage procedure of layout records in the layout defaults file, whose words are big-endian:
// the byte-order messages flip them; a record that is not 72 bytes is invalid (2).
bool FlipLongs18Storage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);
// Storage procedure of the editor's stored placement record ("TEEdit" and the window size):
// the byte-order messages go to FlipLongs18Storage, every other one to the default procedure.
bool TerrainEditorPlacementStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

// The size whose default layout a window of that size uses: heights 601..767 use 800 x 600,
// heights 21..599 640 x 480, others their own.
C2iVector DefaultLayoutSize(const C2iVector& window);
// The window rectangle of Command with the key: '0' the monitor area, '1'..'7' the standard
// sizes within it; false for other keys and for an empty result.
bool WindowSizeTarget(char key, const CiRect& monitor, CiRect& out);

// Sum and difference of two points.
inline C2iVector TerrainPointAdd(C2iVector a, const C2iVector& b)
{
    return a += b;
}
inline C2iVector TerrainPointSub(C2iVector a, const C2iVector& b)
{
    return a -= b;
}

// Preview pixel to grid cell of an n-side grid shown w x h; with flip rows count upward.
C2iVector PreviewToGrid(const C2iVector& p, int32_t w, int32_t n, int32_t h, bool flip);
// A rectangle of a width x height view turned, in place, into cells of a side x side grid
// (divisions truncate); with flip the rows count from the bottom of the view. A result that is
// not square loses one cell from its longer side.
void ScaleRectToGrid(int32_t side, CiRect& rect, int32_t width, int32_t height, bool flip);

struct SGridFrame {
    int32_t firstRow = 0;
    int32_t firstColumn = 0;
    int32_t lastRow = 0;
    int32_t lastColumn = 0;
};

// A request to render a terrain into a picture: whether to go, the files it names and the
// picture the render makes (owned by the request).
struct STerrainPictureRequest {
    uint8_t go = 0;
    std::array<std::string, 21> files;
    std::unique_ptr<CImage> picture;
};

class CTerrainEditor : public CUIHostCanvas {
public:
    // The kinds of a pictures-panel source, as menu 407 offers them.
    enum EPictureSourceKind : uint32_t {
        kSourceBlack = 0,
        kSourcePictureFile = 1,
        kSourceCurrentTerrain = 2,
        kSourceSceneTerrain = 3,
        kSourceGrey25 = 64,
        kSourceGrey50 = 128,
        kSourceGrey75 = 192,
        kSourceWhite = 255
    };

    // One source of the pictures panel.
    struct SPictureSource {
        uint32_t kind = kSourceBlack;
        CImage* picture = nullptr;          // the source's grey picture (kind 1), owned
        C3dHeightField* terrain = nullptr;  // the source's own terrain (kind 2), owned
        int32_t bits = 8;                   // bit depth of its last file picture
        char folder[260] = {};              // folder of its last file picture
    };

    // How a press on an elevation-panel button behaves; reset before every operation.
    struct SPressState {
        bool clampAmount = false;  // clamp the drag amount to [amountMin, amountMax]
        int32_t amountMin = 0;
        int32_t amountMax = 256;
        int32_t amountFactor = 0;  // multiplies the clamped amount when not 0
        bool shapeOp = false;      // the drag re-runs shapeOpCode with the drag vector
        int32_t shapeOpCode = 0;
        bool showScratch = false;  // the previews show the scratch terrain after the press
        bool continuous = false;   // repeat a step while held
        bool draggable = true;     // a horizontal drag sets the strength
        bool loadBrush = true;     // Space loads the result into the brush; commits retake it
        bool blendOnDrag = false;  // the drag blends undo toward scratch into working
        bool dampenCommit = false; // a click commits a blend at -64
        bool commitCopies = true;  // a click copies scratch into working
        bool spaceHeld = false;
    };

    // Crop handles under the pointer, and the cursors of the 2D preview.
    enum ECropHandle : int32_t {
        kCropNone = 0,
        kCropMove = 1,
        kCropBottomRight = 2,
        kCropTopRight = 3,
        kCropTopLeft = 4,
        kCropBottomLeft = 5
    };
    enum ECursor : int32_t {
        kCursorFilterSource = 107,
        kCursorMove = 108,
        kCursorBlend = 112,
        kCursorPreview = 118,
        kCursorEyedropper = 119,
        kCursorCorner = 124
    };
    // The direction a Shift stroke keeps.
    enum EStrokeDirection : int32_t {
        kStrokeHorizontal = 0,
        kStrokeVertical = 1,
        kStrokeAntiDiagonal = 2,
        kStrokeDiagonal = 3
    };

    // Keys the editor asks about.
    enum EEditorKey : int32_t { kKeyShift, kKeyOption, kKeyControl, kKeySpace, kKeyCommand };

    // Settings kept in the application's preference file, version 1. Fixed-width fields,
    // written little-endian.
    static constexpr uint32_t kSettingsSize = 40;
    // The rendered 3D preview could not be prepared.
    static constexpr int32_t kErrFullPreview = 10002;

    // The editor of the process; function and env may be null for an editor without a window.
    explicit CTerrainEditor(CUICmFunction* function = nullptr, CResourceEnv* env = nullptr);
    ~CTerrainEditor() override;

    // ---- Window --------------------------------------------------------------------------
    // Builds the layout "terrain editor" and binds its elements: 0, the layout's error, 14
    // for a missing element, 13 when the image lists or the heartbeat cannot be had.
    int32_t SetupDialog(CResourceEnv* env) override;
    // Elements first; then an edit not yet in the scene is written into it.
    int32_t HandleButtonDown(CPlatformData& data) override;
    // "ok" and "cancel" end the run; elevation-panel names run their operation.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Shows the window on the loaded terrain: 13 when the run's undo action cannot be made.
    int32_t Open();
    // The document window's edit command on a selected terrain: sets the window up the first
    // time, loads the terrain, hides the menu bar and opens. Nothing while the editor is
    // visible or for another object (0); a failing load ends it silently (0). 26 when opened,
    // or the error of the set-up.
    int32_t EditTerrain(C3dDocument* document, C3dObject* object);
    // While the window shows and no dialog is open over it: Command with a digit or '/' sizes
    // the window, then the editor's keys; keys left over go to the framework.
    int32_t HandleKeyDown(CPlatformData& data) override;
    // One key by its character code: 26 when it is used up, 0 to offer it further, or an error.
    // Keys that change the working terrain end with AfterKeyEdit.
    int32_t HandleEditorKey(uint32_t code, bool command, bool shift);
    // The previews redrawn, the edit noted, the filter pictures refreshed, the brush's
    // snapshots retaken after a change and channel 8 keyed: 26, or 9 / the refresh's error.
    int32_t AfterKeyEdit(bool changed);
    // Every sample of the working grid less 256 + trunc(levelFraction x 32767.5), or plus it
    // when raising, kept within 0..65535; after a snapshot. 9 without a grid.
    int32_t OffsetWorkingGrid(bool raise);
    // N: a snapshot; with Command the grid becomes 0, with Command and Shift the scene terrain.
    int32_t NewOrResetWorkingGrid(bool command, bool shift);
    // The working terrain as a raw file chosen in the save dialog: 0, the dialog's result, -36
    // when the file cannot be written, 9 when the grid cannot be held.
    int32_t ExportRaw();
    // The save dialog of the raw export: 0 with the file chosen, or the dialog's result.
    virtual int32_t ChooseRawExportFile(CFileSp& out);
    // Command+C and Command+V: the working terrain to or from the clipboard's bitmap. Copy: 0 or
    // 9. Paste: 0 without a bitmap, message 0 when it cannot be read, 13 for a bad one, else
    // the after-edit steps.
    int32_t CopyToClipboard();
    int32_t PasteFromClipboard(bool shift);
    // The element messages of the panels by group and name: "export" posts "TerrainSaver", the
    // 2D preview panel's icons (its other names used up), the new-terrain options, the brush
    // behaviour and terrain options menus. 0 for a message it does not take.
    int32_t DispatchEditorMessage(CUIMessage& message);
    bool Repaint(const CiRect* rect) override;
    // The pointer's heartbeat over the window: the elements under it, or the highlight let go.
    void PointerHeartbeat();
    // The editor of the process, or null.
    static CTerrainEditor* Current();
    // The icons of the panels: the preview menus, the back panel, the crop square's switch
    // and the brush behaviour menu.
    static int32_t PanelIconProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Shows tab 0 (elevation), 1 (filtering) or 2 (pictures) of the elevation panel and hides
    // the other two: 26, 1 for another tab, or the error of refreshing the pictures sources.
    int32_t ShowTab(uint8_t tab);
    // Opens or closes the 2D back panel; shows or hides the crop square: 26.
    int32_t ToggleBackPanel();
    int32_t ToggleCropSquare();
    // The procedure of every elevation-panel button: shows it pressed and runs the press of
    // its name. A button pressed with Space stays lit until the next press on the panel.
    static int32_t ElevationButtonProc(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    CTerrainEditor(const CTerrainEditor&) = delete;
    // The names the window looks up in its layout, with their paths from the root.
    static const char* const kRequiredElements[];
    static const int32_t kRequiredElementCount;
    CTerrainEditor& operator=(const CTerrainEditor&) = delete;

    // Sets source which (0 or 1) from a choice of menu 407, then remakes its pictures. 0, the
    // image library's error (2 also shows message 2), 9 when no picture or terrain could be
    // had, 16 for another source number.
    int32_t SetPictureSource(uint32_t choice, int32_t which);
    // Fills the terrain from source which at the terrain's side: 0, 9, or a conversion's error.
    int32_t FillFromPictureSource(int32_t which, C3dHeightField* terrain);
    // Runs the chosen image-filter plug-in over the working terrain: 0.
    int32_t FilterWorkingTerrain();
    // The cells of an n-side grid that the crop square covers while shown, else the whole grid.
    SGridFrame CropCellFrame(int32_t n) const;
    // "elev fractal": fills the scratch terrain with a new relief of the new-terrain mode,
    // feathered into the crop square when it is shown. 0, 9 when a grid cannot be held, or
    // the error of the terrain copy or of the fractal engine.
    int32_t GenerateTerrain();

    // ---- Elevation panel ------------------------------------------------------------------
    // A press on the elevation-panel element of that name: the operation, the drag that sets
    // its strength, and the commit. 0, 9 when a grid cannot be held, or a step's error.
    int32_t HandleElevationPress(const char* name);
    // Sets up the operation of that name: 0, 24 when the press is complete, 1 for an unknown
    // name or an unreadable picture, 9, or a copy's or generator's error.
    int32_t DispatchElevationOp(const char* name);
    // Runs a filter code from the undo terrain into target, or into the scratch terrain.
    int32_t ApplyFilterOp(int32_t code, C3dHeightField* target = nullptr);
    // Runs a shaping code from the undo terrain into the scratch terrain, dragged by
    // (value, 0) with Space held.
    int32_t ApplyShapeOp(int32_t code, int32_t value);
    // Commits the pressed operation; recompute for a plain click.
    int32_t ShowOperationResult(bool recompute);
    // The clip range as elevations.
    uint16_t BandLow() const;
    uint16_t BandHigh() const;

    // ---- Work terrains -------------------------------------------------------------------
    // Makes the work terrains for the terrain: 1 without one, 9 when one cannot be made, or
    // a copy's error.
    int32_t LoadTerrain(C3dHeightField* terrain);
    // Copies the working terrain into the undo terrain before an edit.
    int32_t SnapshotForUndo();
    // Swaps the working and undo terrains after writing the undo state into the scene.
    int32_t UndoLastEdit();
    // Writes source into the scene terrain and the selected terrains after it.
    int32_t ApplyToTerrain(C3dHeightField* source);
    // After a button press: an edit not yet in the scene is written into it.
    int32_t ApplyPendingEdit();
    // Keys a channel of the working terrain while the document records animation.
    int32_t RecordKey(int32_t channel);
    void NoteEdit();
    bool LiveTracking() const;
    // Sets the gradient shift, or adds to it.
    void SetGradientShift(int32_t value, bool relative);

    // ---- Edit runs -----------------------------------------------------------------------
    // Starts an edit run on the loaded terrain: 13 when its undo action cannot be made.
    int32_t BeginEditRun();
    // Ends the edit run for "ok" or "cancel": 26, or 0 for any other name.
    int32_t Close(const char* name);
    // One pass of the heartbeat's preview rebuild; returns 9 when a grid cannot be held.
    int32_t Heartbeat();
    // A new document: the new-terrain options return to their start (mode 'cm00', its three
    // switches on, no test relief) and the picture of the last filter run is let go. 0.
    int32_t ResetSettings();
    // The kept settings, and taking them back (only from version 1); false for a short block.
    void StoreSettings(uint8_t (&block)[kSettingsSize]) const;
    bool RestoreSettings(const uint8_t* block, uint32_t size);

    // ---- 2D preview and crop square ------------------------------------------------------
    // Keeps a square frame inside the preview; throws std::invalid_argument for a frame that
    // is not square with a positive side.
    void CropMakeValidBorder(CiRect& frame, int32_t handle) const;
    // Puts the frame's edges on whole cells of an n-side grid, then keeps it inside; throws
    // std::invalid_argument for 0 cells or a bad frame.
    void CropDoSnap(CiRect& frame, int32_t cells, int32_t handle) const;
    // x / y is a whole number; throws std::invalid_argument for y 0.
    static bool IsMultiple(double y, double x);
    // The crop handle under a point of the preview, and the cursor it shows.
    static int32_t CropHandleAt(const CiRect& frame, const C2iVector& point);
    static int32_t CropCursorFor(int32_t handle);
    // One pointer step of a crop drag by handle: moved, or resized at a corner to a square
    // of at least 20 pixels.
    static void CropDragStep(CiRect& frame, int32_t handle, const C2iVector& point, const C2iVector& grab);
    // Drags the crop square from the handle the last hover found: false when none was armed
    // or the drag ended with an error (in error).
    bool CropDrag(const C2iVector& press, int32_t& error);
    // The brush controls: the frame each shows for the brush's value among frames, one step
    // of a horizontal drag by dx, and the level from a point y of a control height high.
    enum EBrushControl : int32_t { kBrushSizeControl, kBrushHardControl, kBrushFlowControl };
    int32_t BrushControlFrame(EBrushControl control, int32_t frames) const;
    void StepBrushControl(EBrushControl control, int32_t dx, int32_t frames);
    void SetLevelFromControl(int32_t y, int32_t height);
    // The drag of "brush size", "brush hard", "brush flow" or "level control": 26.
    int32_t DragBrushControl(CElement* element);
    static int32_t BrushControlProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The brush's paint drag from a press in the 2D preview: 0, 9, or the snapshot's error.
    int32_t PaintDrag(const C2iVector& press);
    // Procedures of the 2D preview (press and pointer) and of the 3D preview (press).
    static int32_t Preview2DButtonProc(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    static int32_t Preview2DHoverProc(CElement* element, const C2iVector& point);
    // Element procedures of the panels: a press sends the element's message with the press
    // point on the desktop and (0, 0), or with the press and the current pointer; a hovered
    // element shows the cursor of its user datum 2 (26 while the pointer is inside it).
    static int32_t PressPointProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PressCurrentProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t HoverCursorProc(CElement* element, const C2iVector& point);
    static int32_t Preview3DButtonProc(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    // Draws the crop square's border on the window's top layer: every second pixel inverted.
    static constexpr uint32_t kCropItemLayer = 1;
    static int32_t CropItemRender(CElement* element, uint32_t layer, CImage* image);
    // The brush's outline: a dotted circle drawn by an element of the 2D preview, centred at a
    // preview point; a radius below 1 (or the show-brush option off) hides it.
    static int32_t BrushOutlineRender(CElement* element, uint32_t layer, CImage* image);
    // The marker of the brush level on "level control": a red bar at the shown level.
    static constexpr uint32_t kLevelMarkerColour = 0xFFFF0000u;
    static int32_t LevelMarkerRender(CElement* element, uint32_t layer, CImage* image);
    void ShowBrushOutline(const C2iVector& centre, int32_t radius);
    // Holds a Shift stroke from start to one of four directions, decided at its first move.
    void ConstrainStroke(const C2iVector& start, C2iVector& current, bool decide);
    // The preview side of a 2D preview mode; modes outside 0..5 become 0.
    static int32_t PreviewSideForMode(int32_t& mode);
    // Sizes the 2D preview for the mode and snaps the crop square again: 0 or 9.
    int32_t SetPreviewSize(int32_t mode, bool redraw);
    // The pointer procedure of the 2D preview: eyedropper, crop handles and cursors.
    void PreviewHover(const C2iVector& local);
    // Picks the brush level from the cell under a preview point (Option: its complement).
    void PickLevelAt(const C2iVector& local, bool option);
    // Recomputes the 2D preview's area in canvas coordinates; redraws the element when asked.
    void Update2dArea(bool redraw);
    // Drops the cached filter picture when asked; while the filtering tab shows, the 2D preview
    // is copied into the first filter picture and the filter result drawn again. 0, or 1 when
    // the copy fails.
    int32_t UpdateFilterImages(bool dropCached);
    // Draws the first filter picture into "filter dest image", each pair of its palette entries
    // the 2D preview's colour at a look-up entry: 0, or 1 when it cannot be drawn.
    int32_t RedrawFilterDest();
    // The brush radius in 2D preview pixels.
    int32_t PreviewBrushRadius() const;
    // The crop square as a cell frame of the working terrain, rows counted from the bottom.
    SGridFrame CropRectToGrid() const;

    // ---- Clip range, colour map, crop and resolution ---------------------------------------
    // Recolours the previews, the ramp and the curve graph from the colour table, the gradient
    // shift and the clip range; with refresh3D the 3D preview follows, with noteEdit the edit
    // time is noted. True.
    bool BuildPalette(bool refresh3D, bool noteEdit);
    // The press of the ramp (x < 13: a drag turns the gradient, a double click resets it) or
    // of the clip brackets (a drag moves one or both, a double click opens the range): 26.
    int32_t DragClipBrackets(const C2iVector& press, int32_t height, bool doubleClick);
    static int32_t BracketAreaProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Draws the ramp (12 pixels wide, the highest elevation at the top) and the two clip
    // brackets across the rest of the area, on the top layer.
    static int32_t BracketAreaRender(CElement* element, uint32_t layer, CImage* image);
    // The clip range into the working terrain, keyed on channels 10 and 11 while recording.
    int32_t StoreClipRange();
    // The colour-map chooser from a press at a point of "color map icon": its centre picks
    // gradient 14, elsewhere a horizontal drag steps through gradients 0..14 every 18 pixels.
    // The chosen gradient becomes the working terrain's colour map: 26, or the error of
    // loading it or storing it.
    int32_t ChooseColourMap(const C2iVector& local);
    // "crop" (fit false) or "fit" with the crop square: 0, 9, or an undo snapshot's error.
    int32_t CropOrFit(bool fit);
    // The resolution popup (menu 400): 26, 9, or the error of loading the menu or resizing.
    int32_t ResolutionMenu();
    // The commands of the 2D back panel, the brush panel's resolution popup, and the filtering
    // and pictures panels, by element name: the command's result, or -1 for another name.
    int32_t DispatchEditorCommand(const char* name);
    // The filtering panel's elements by name: 0, 1, 9 or the error of a step.
    int32_t HandleFilteringPanel(const char* name);
    // "filter options" (menu 401): the curve applied as a profile along the rows or columns.
    // 26, 6 for a terrain without elevations, 9, or the error of loading the menu.
    int32_t FilterOptionsMenu();
    // The pictures panel's elements by name: 0, 9 or the error of a step.
    int32_t HandlePicturesPanel(const char* name);
    // Recomposes the pictures panel's destination from the two sources: 0, or 1 when a
    // picture cannot be had.
    int32_t ComposeDestination();
    // ---- Time strip ------------------------------------------------------------------------
    // The events of the editor's time controls: 0 add key, 1 delete key (Shift: all keys),
    // 4 and 5 next and previous key, 7 playing ended, 8 key query (26 for a key at the current
    // time), 12 the time moved to an end of the range. 0, 26, 9 or an error.
    int32_t TimeControlEvent(int32_t code);
    static int32_t TimeControlEventProc(int32_t code);
    // After the current time changed: the working terrain evaluated at it, the colour state,
    // palettes and previews following. The evaluation's error, 9, 1 when the palettes cannot
    // be rebuilt, or the 3D preview's result.
    int32_t TimeChanged(double time);
    static int32_t TimeChangedCallback(double time, bool playing);
    // Draws the curve into the "filter src image" graph: 0, or 1 when it cannot be drawn.
    int32_t RedrawCurveGraph();
    CImage* panelPictures[3] = {};             // "image src0", "image src1", "image dest": their elements own them
    uint32_t previewPalette[256] = {};         // the previews' colours as BuildPalette left them
    uint32_t rampColours[258] = {};            // the ramp's rows, top to bottom

    // ---- Colour table ----------------------------------------------------------------------
    // Fills the colour table for gradientIndex: 1 outside 0..15, 9 when a picture cannot be
    // held, then redraws the previews.
    int32_t LoadColourTable();
    // Reverses entries 1..256.
    void FlipColourTable();

    // ---- Panels and layout -----------------------------------------------------------------
    // The five panels in layout-record order; missing ones are null.
    void PanelsInOrder(CElement* (&panels)[STerrainLayoutRecord::kPanels]) const;
    STerrainLayoutRecord CurrentLayout() const;
    void ApplyLayout(const STerrainLayoutRecord& record);
    // Per-user layout in the preference file: 6 when none is saved.
    int32_t SaveLayout();
    int32_t RestoreLayout();
    // The layout stored for the window's size in the layout defaults file.
    int32_t ApplyDefaultLayout();
    int32_t StoreDefaultLayout();
    // Puts every panel that is not wholly inside the canvas back at its default place.
    void EnsurePanelsVisible();
    // Command with a digit or '/': 26 when handled, 0 otherwise.
    int32_t SetWindowSize(char key);
    // The new-terrain options: menu 408 and the effect of a choice.
    int32_t NewOptionsMenu();
    void ApplyNewOptionsChoice(uint32_t code, bool shift);
    void PrepareNewOptionsMenu(CMenu& menu) const;
    // "pictures load src0" or "src1": a click loads a picture file into source which, a held
    // press offers menu 407. The source's error.
    int32_t PictureSourceMenu(int32_t which, CElement* button);
    // Brush behaviour (menu 402) and the 2D preview menu (409).
    int32_t BrushBehaviorMenu();
    // "brush control toggle": the program's brush preset window opens modally on its current
    // category (set up on first use) and the brush mask is made again at the next stroke, from
    // the pattern chosen there. 0 (nothing without the window) or the window's set-up error.
    int32_t OpenBrushPresets();
    // The deep texture editor is done (its message "terrain editor" in group "dte"). With a
    // picture it rendered (dtePicture), that picture becomes the working terrain's elevations
    // (8 bits, desaturated) as one undoable edit, keyed on the grid's channel; the picture is
    // deleted in any case. Without one, the working terrain's elevations are made again from its
    // texture, the result goes into the scene terrain and the editor loads it afresh. 26, or the
    // error of the snapshot, the conversion or the loading.
    int32_t TextureEditorReturned();
    // "filter plugins": the element shows opaque while the image-filter plug-in runs over the
    // working terrain, then clear again. 26 or the filter's error.
    int32_t RunFilterPlugIns();
    int32_t Preview2dMenu();
    // The terrain options (menu 405, from "hf options"): solid, smooth and the colour map, the
    // same three the 2D preview menu offers. 26, or the error of loading the menu.
    int32_t TerrainOptionsMenu();
    void CheckTerrainOptions(CMenu& menu) const;
    // Toggles the option of a menu code 'sold', 'smth' or 'grad'; false for other codes.
    bool ApplyTerrainOption(uint32_t code);
    // The layout defaults file, from the text list "preset pathnames".
    virtual bool DefaultLayoutFile(CFileSp& out) const;
    // Shows a menu at the pointer: the chosen item's code, 0 when nothing was chosen.
    virtual int32_t TrackEditorMenu(CMenu& menu);
    // The area windows may take.
    virtual CiRect MonitorArea() const;
    // The monitor editors open on, as the application's preference asks: 0 the application's,
    // 1 a second monitor.
    virtual uint32_t PreferredMonitor() const { return editorMonitor; }

    // ---- 3D preview ------------------------------------------------------------------------
    // Sets the 3D preview's size choice (0..5, others 0); with render the pictures follow.
    int32_t Set3dPreviewSize(int32_t choice, bool render);
    // Draws terrain (the working terrain when null) into the 3D preview picture.
    int32_t DrawPreview(C3dHeightField* terrain, bool smooth, int32_t yawStep, int32_t pitchStep, bool fullQuality);
    // Redraws the previews; while spinning at most every 5 ticks.
    int32_t RefreshPreview(bool draw3D, bool fullQuality, bool draw2D, C3dHeightField* terrain = nullptr);

    // ---- The terrain rendered into the editor's picture ------------------------------------
    // The owner the editor works for fills a render request; the working terrain renders into
    // its picture. Installed by the program (nothing is rendered without them).
    std::function<int32_t(STerrainPictureRequest&)> renderRequestSource;
    std::function<int32_t(C3dHeightField&, STerrainPictureRequest&)> pictureRenderer;
    // Asks for a request and, when it says go, renders the working terrain with the scene
    // terrain's material and the editor's clip range into the request's picture, turns it
    // upside down and keeps its first width x width pixels as the editor's picture (rows the
    // picture lacks black); the previews follow and the edit is noted. 0, 13 when no picture
    // came, 9 when it cannot be walked, or the request's or the render's error.
    int32_t RenderToPicture();
    // Keeps a copy of width x width pixels as the editor's picture.
    void KeepTerrainPicture(int32_t width, const uint32_t* pixels);
    std::vector<uint32_t> keptPicture;
    int32_t keptPictureWidth = 0;
    bool keptPictureChanged = false;
    // The pointer drag inside the 3D preview: 26.
    int32_t TrackPreview();
    // The element of the 3D preview and its picture.
    CImage* Preview3DImage() const { return preview3DImage; }
    // Recomputes the 3D preview's area in desktop coordinates.
    void Update3dArea();
    // The area recomputed, and the 3D preview redrawn while the window shows.
    void UpdatePreviewRect();

    // ---- Rendered 3D preview ---------------------------------------------------------------
    // While the rendered preview is chosen: its shadow cache emptied and the render restarted,
    // the working terrain's ray accelerators rebuilt over its clip range and the render
    // prepared at the 3D preview's size. False when a step fails; true when not chosen.
    bool PrepareFullPreview();
    // The preview scene shows the terrain (its key light placed at it), or nothing for null.
    void ShowInPreviewScene(C3dHeightField* terrain);
    // One step of the rendered preview from the heartbeat: the rows it reached are redrawn.
    void AdvanceFullPreview();
    // The preview scene's resumable render into the 3D preview's picture: framed for a picture
    // size (false without a picture or when the scene cannot be framed), advanced by a time
    // slice of step ticks over a desktop area (the row reached; the picture's height once it is
    // complete), and drawn into the window at once: the scene's wire frame into the 3D
    // preview's picture, which is redrawn.
    virtual bool PrepareRaytracePreview(const C2iVector& size);
    virtual int32_t StepRaytracePreview(int32_t step, const CiRect& area);
    virtual void DrawPreviewScene();

    // The timeline panel's set-up: the panel dragged by its frame, the strip bound to the
    // editor's time controls and callbacks, the time scale icon half transparent. 0 or an error.
    int32_t SetupTimeStrip();

    // ---- Preview menu, full-size view, background -----------------------------------------
    // The 3D preview's popup (menu 410 with the sizes of menu 235): 26, or the menu's error.
    int32_t PreviewMenu();
    // Shows the terrain large, spinning and playing its animation, until a key or the mouse.
    int32_t FullSizePreview();
    // One more refinement pass of the running rendered preview.
    void RefinePreview();
    // The background for plainBackground: the tinted picture behind "bk", or the plain or
    // tiled one drawn by the root element. 0.
    int32_t InstallBackground();
    // Whether a key or mouse event waits in the queue.
    virtual bool InterruptWaiting();
    // Puts one frame of the full-size view on the screen at the view's desktop place.
    virtual void ShowFullSizeFrame(CImage* frame, const CiRect& view);

    // ---- Hooks of the window -------------------------------------------------------------
    virtual bool KeyHeld(EEditorKey key) const;
    virtual C2iVector PointerLocation() const;
    // The pointer while the button stays down; false at release.
    virtual bool TrackPointer(C2iVector& out);
    virtual void MovePointer(const C2iVector& to);
    virtual void HidePointer(bool hide);
    virtual uint32_t CurrentTick() const;
    // Redraws the 2D preview from the terrain: 9 when it cannot be held.
    virtual int32_t Rebuild2DPreview(C3dHeightField* terrain);
    // Redraws the quick 3D preview of the terrain (full quality when asked).
    virtual void Redraw3DPreview(C3dHeightField* terrain, bool full);
    // Opens the new-terrain options popup at the pointer.
    virtual int32_t OpenNewTerrainOptions();
    // Reads a chosen picture file into the terrain: 0 or an error.
    virtual int32_t ReadPictureInto(C3dHeightField* terrain);

    // Shows entry of the text list "errors and warning" as an error notice: 0, or 1 when the
    // list or the entry is missing.
    virtual int32_t ShowMessage(int32_t entry);
    // Remakes the pictures of source which after it changed.
    virtual int32_t RefreshSourcePictures(int32_t which);
    // What the document window shows of the document is brought up to date: its views
    // (kRefreshViews), its time palette (kRefreshTimePalette) and the object information
    // (kRefreshObjectInfo). Nothing without a document window.
    enum ERefresh : uint32_t { kRefreshViews = 0x1, kRefreshTimePalette = 0x2, kRefreshObjectInfo = 0x4 };
    virtual void RefreshDocumentWindow(uint32_t parts);

    // ---- Data --------------------------------------------------------------------------------
    C3dHeightField* sceneTerrain = nullptr;   // not owned
    C3dHeightField* workingTerrain = nullptr; // the terrain shown and edited
    C3dHeightField* undoTerrain = nullptr;
    C3dHeightField* scratchTerrain = nullptr; // full-strength results of pressed operations
    C3dHeightField* previewTerrain = nullptr;
    uint32_t newTerrainMode = 0;               // 'cm00' .. 'cm26'
    uint8_t newTerrainFlags[3] = {1, 1, 1};    // 'rext' new scale, 'rpos' new position, 'rchr' new shape
    uint32_t newTerrainTest = 0;               // 'test', 'tnth', 'tsth', 'twst' or 0
    double clipLow = 0.0;                      // clip range, fractions of the elevation range
    double clipHigh = 1.0;
    bool cropShown = false;                    // the crop square of the 2D preview
    CiRect cropRect;                           // in preview pixels
    CiRect previewArea;                        // the 2D preview's displayed area
    SPictureSource pictureSources[2];          // first: the scene terrain, second: white
    uint32_t pictureDepthCode = 0;             // '8bit' or '16bt' of the last file picture
    int32_t blendFactor = 128;                 // pictures panel: 0..256, all source 0 at 256
    int32_t blendMode = 0;                     // pictures panel: 1..5, 1 after set-up
    int32_t pictureDepth = 8;
    CImage* filterResultPicture = nullptr;     // result of the last image-filter run, owned
    CIm8Grid* filterPreview = nullptr;         // raster of the filter result element
    CTextureEngine fractalEngine;
    CTerrainBrush brush;
    // The picture the deep texture editor renders for the terrain (owned), until it hands back.
    CImage* dtePicture = nullptr;
    SPressState press;
    C3dDocument* document = nullptr;           // the scene terrain's document, not owned
    bool brushWraps = false;
    bool undoAvailable = false;
    bool autoUpdate = false;
    bool linkViews = false;
    bool keepFullSide = false;
    bool fullPreviewActive = false;
    bool backPanelShown = false;
    bool plainBackground = false;
    bool colourMapOn = false;
    uint8_t currentTab = 0;
    uint32_t openModality = 0;                 // the UI function's modal depth while the editor is open
    int32_t previewMode2D = 0;
    int32_t previewSizeChoice3D = 0;
    uint32_t precisionCode = 0;                // '8bit' or '16bt'
    int32_t precisionBits = 16;
    double appliedClipLow = 0.0;
    double appliedClipHigh = 1.0;
    int32_t gradientShift = 0;
    uint32_t colourTable[258] = {};            // entries 1..256: the colour map
    double editTime = 0.0;
    uint32_t editCount = 0;
    uint32_t editCountAtTimeMove = 0;          // the edit count when the time last moved for an undo or the time strip
    bool editPending = false;
    uint32_t lastEditTick = 0;
    C3dHeightField* previewDrawn = nullptr;    // the terrain the last heartbeat drew, not owned
    CTerrainAction* terrainAction = nullptr;   // the open edit run's undo action
    double savedTimes[4] = {};                 // current time, play start, play end, duration
    CImElement* preview2DElement = nullptr;    // "2d preview", not owned
    CImElement* litElevationButton = nullptr;  // left lit by a Space press, not owned
    CImage* preview2DImage = nullptr;          // its picture, owned
    CImage8* preview2DIndex = nullptr;         // the 2D preview's levels, coloured by the colour table, owned
    CImage8* filterImages[2] = {};             // the filtering tab's pictures, at "filter src image" size, owned
    CImage* colourStrip = nullptr;             // 12 x 258, owned
    CImage* filterDestPicture = nullptr;       // what "filter dest image" shows, owned
    std::unique_ptr<CIxImage> bracketImages;   // the image lists "brackets" and "ramps"
    std::unique_ptr<CIxImage> rampImages;
    CTerrainLUT lookUp;                        // the filtering panel's tone curve
    CImElement* preview3DElement = nullptr;    // "3d preview", not owned
    CImage* preview3DImage = nullptr;          // its picture, owned
    CImage* preview3DDouble = nullptr;         // twice its size, for smooth drawings, owned
    CElement* cropItem = nullptr;              // "crop item" inside "2d preview", not owned
    CElement* brushOutline = nullptr;          // inside "2d preview", owned by it
    CTerrain3dPreview view3D;
    CTimeControls timeControls;                // the editor's strip: channels 7 to 11 of the working terrain
    CPreviewObject previewObject;              // the scene of the rendered 3D preview
    CiRect previewArea3D;                      // the 3D preview's area on the desktop
    int32_t fullPreviewRow = 0;                // the last row the rendered preview reached
    double resetZoom = 1.5;                    // zoom and scale at set-up, for the Option reset
    double resetScale = 0.55;
    int32_t spinDirection = 1;
    uint32_t lastSpinTick = 0;
    int32_t previewSide = 384;                 // side of the 2D preview in pixels
    int32_t strokeDirection = kStrokeHorizontal;
    int32_t gradientIndex = 14;                // 0..14 the "gradients" columns, 15 the own map
    bool showBrush = true;
    C2iVector lastHover{-1, -1};
    bool lastHoverOption = false;
    bool eyedropperUsed = false;
    int32_t cropHandle = kCropNone;            // the handle the last hover found
    // The element last shown with a hover cursor (not owned): one process-wide element, which the
    // deep texture editor's hover procedures share.
    CElement* HoveredElement() const;
    void SetHoveredElement(CElement* element);
    bool heartbeatSubscribed = false;
    bool onSecondMonitor = false;              // the open run shows modeless on another monitor
    static uint32_t editorMonitor;             // the application's choice of monitor for editors

private:
    int32_t SetupPreviewPanels_();
    // The pictures panel's blend mode menu, then the destination composed again; 0 or an error.
    int32_t PicturesBlendMenu_();
    // A source picture to the clipboard; 9 when it cannot be copied.
    int32_t CopySourcePicture_(int32_t source);
    // The filtering tab's 8-bit pictures and the colour strip: 0, or 13.
    int32_t MakeFilterImages_();
    // Binds the procedures of the panels' buttons, images and hover cursors.
    void BindPanelElements_();
    // Queues the element message of an export for the application.
    void PostExportMessage_(const char* name);
    // The first filter picture's palette from the look-up curve, pushed: false when it cannot be.
    bool FilterPaletteFromLookUp_();
    // The crop square's cells of source resampled into the preview terrain.
    bool ResampleCropInto_(C3dHeightField* source);
    void ReleaseWindow_();
    // The editor becomes the program's terrain editor (Current()).
    void MakeCurrent_();
    int32_t ApplyDragAmount_(int32_t amount, const C2iVector& p0, const C2iVector& v);
    void ClearWorkTerrains_();
    void ClearPictureSource_(SPictureSource& source);
};

// Makes the editor of the process: 9 when memory runs out, 13 when the image lists "brackets"
// or "ramps" are missing from env.
int32_t CreateTerrainEditor(CTerrainEditor*& out, CUICmFunction* function, CResourceEnv* env);

// The engine preset of a new-terrain mode 'cm02' .. 'cm26'; -1 for other modes.
int32_t NewTerrainPreset(uint32_t mode);

// Places the result inside the frame over the base grid, fading to the base across a fifth
// of the frame at its edges; cells outside the frame or whose base lies outside the editor's
// clip range keep the base. In place in result; 0.
int32_t FeatherIntoFrame(uint16_t* result, const CTerrainEditor& editor, const uint16_t* base, int32_t n,
                         const SGridFrame& frame);

// Blends result over base by amount / 256 into output: base + ((result - base) x amount) >> 8,
// clamped to 0..65535, for cells whose base lies in [low, high]; other cells keep the base.
// output may be result.
void BlendGrids(const uint16_t* result, uint16_t* output, const uint16_t* base, int32_t n, int32_t amount,
                uint16_t low, uint16_t high);
