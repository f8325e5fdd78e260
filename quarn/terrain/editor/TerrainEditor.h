#pragma once
// CTerrainEditor: the window in which the user reshapes one scene terrain through private
// work terrains. This holds the editor's data that its pictures-panel sources and its
// new-terrain generator use, and those operations; the window, panels and previews build
// on it.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector8.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/terrain/TextureEngine.h"
#include "quarn/terrain/editor/TerrainBrush.h"

class C3dDocument;
class C3dHeightField;
class CImage;
class CImElement;
class CTerrainAction;

// A cell rectangle of a grid: first row and column, last row and column (rows count upward
// from the bottom of the 2D preview).
struct SGridFrame {
    int32_t firstRow = 0;
    int32_t firstColumn = 0;
    int32_t lastRow = 0;
    int32_t lastColumn = 0;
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

    // Keys the editor asks about.
    enum EEditorKey : int32_t { kKeyShift, kKeyOption, kKeyControl, kKeySpace, kKeyCommand };

    // Settings kept in the application's preference file, version 1. Fixed-width fields,
    // written little-endian.
    static constexpr uint32_t kSettingsSize = 40;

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
    // The editor of the process, or null.
    static CTerrainEditor* Current();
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
    // The kept settings, and taking them back (only from version 1); false for a short block.
    void StoreSettings(uint8_t (&block)[kSettingsSize]) const;
    bool RestoreSettings(const uint8_t* block, uint32_t size);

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

    // Shows entry of the editor's message list.
    virtual void ShowMessage(int32_t entry);
    // Remakes the pictures of source which after it changed.
    virtual int32_t RefreshSourcePictures(int32_t which);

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
    int32_t pictureDepth = 8;
    CImage* filterResultPicture = nullptr;     // result of the last image-filter run, owned
    CIm8Grid* filterPreview = nullptr;         // raster of the filter result element
    CTextureEngine fractalEngine;
    CTerrainBrush brush;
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
    bool editPending = false;
    uint32_t lastEditTick = 0;
    C3dHeightField* previewDrawn = nullptr;    // the terrain the last heartbeat drew, not owned
    CTerrainAction* terrainAction = nullptr;   // the open edit run's undo action
    double savedTimes[4] = {};                 // current time, play start, play end, duration
    CImElement* preview2DElement = nullptr;    // "2d preview", not owned
    CImElement* litElevationButton = nullptr;  // left lit by a Space press, not owned
    CImage* preview2DImage = nullptr;          // its picture, owned
    bool heartbeatSubscribed = false;

private:
    void ReleaseWindow_();
    int32_t ApplyDragAmount_(int32_t amount, const C2iVector& p0, const C2iVector& v);
    void ClearWorkTerrains_();
    void ClearPictureSource_(SPictureSource& source);
};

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
