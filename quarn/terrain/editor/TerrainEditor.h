#pragma once
// CTerrainEditor: the window in which the user reshapes one scene terrain through private
// work terrains. This holds the editor's data that its pictures-panel sources and its
// new-terrain generator use, and those operations; the window, panels and previews build
// on it.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/ImVector8.h"
#include "quarn/terrain/TextureEngine.h"

class C3dHeightField;
class CImage;

// A cell rectangle of a grid: first row and column, last row and column (rows count upward
// from the bottom of the 2D preview).
struct SGridFrame {
    int32_t firstRow = 0;
    int32_t firstColumn = 0;
    int32_t lastRow = 0;
    int32_t lastColumn = 0;
};

class CTerrainEditor {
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

    CTerrainEditor();
    virtual ~CTerrainEditor();
    CTerrainEditor(const CTerrainEditor&) = delete;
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

private:
    void ClearPictureSource_(SPictureSource& source);
};

// The engine preset of a new-terrain mode 'cm02' .. 'cm26'; -1 for other modes.
int32_t NewTerrainPreset(uint32_t mode);

// Places the result inside the frame over the base grid, fading to the base across a fifth
// of the frame at its edges; cells outside the frame or whose base lies outside the editor's
// clip range keep the base. In place in result; 0.
int32_t FeatherIntoFrame(uint16_t* result, const CTerrainEditor& editor, const uint16_t* base, int32_t n,
                         const SGridFrame& frame);
