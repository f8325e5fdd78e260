#pragma once
// The terrain export's options dialog, laid out from "export terrain" of "exportterrain.dat": a
// live preview of the triangulated terrain drawn by the plug-in's renderer into the "preview"
// element's image, the render modes, the polygon budget slider and its counts, the texture maps
// with their size and file type, and the colour swatches. It holds every option the export
// reads; "ok" runs the export inside the still open dialog.
//
// Index: life cycle, set-up, dispatch and keys (ExportTerrainDlg.cpp); the preview
// (ExportTerrainPreview.cpp); the polygon budget, maps and swatches (ExportTerrainControls.cpp).

#include "plugins/common/ShadowHostCanvas.h"
#include "plugins/terrainsaver/TerrainMesh.h"
#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderMath.h"
#include "quarn/files/PluginAbi.h"

#include <cstdint>
#include <string>

class CFoStyle;
class CHeldPixels;
class CImage;
class CImElement;
class CPB_Context3d;
class CTxElement;

class CExportTerrain : public CModalHostCanvas {
public:
    static constexpr const char* kLayoutName = "export terrain";
    static constexpr int kMapBoxes = 11;

    CExportTerrain();
    ~CExportTerrain() override;

    // The dialog whose set-up from the resource file succeeded, or null.
    static CExportTerrain* Current();

    int32_t BuildFromRes(CResourceEnv* env) override;
    int32_t SetupElements(CResourceEnv* env);
    void AttachHost(PluginExportRecord* record, PluginHostTable* host);
    // The placement moved by (c, d, c) in grid units: c = -width / 2, d = -32767 unless symmetric.
    void SetTerrainTransform(const float m[12], int32_t width, bool symmetric);
    int32_t AttachTerrainGrid(int32_t width, int32_t height, const uint16_t* grid);
    // Shows the dialog and runs its modal loop: 13 without a document, the first error of the
    // preparation, or the tear-down's result.
    int32_t Run();
    int32_t ExportRun();
    // Centred on its monitor with the host's modality raised, in front; and hidden again.
    void ShowDialog(bool erase);
    void HideDialog();

    // The commands by element name (exact); 26 when handled.
    int32_t HandleElementNamed(const char* name);
    void CloseDialog(bool exportIt);
    int32_t TearDown();
    int32_t ReleaseMeshAndPreview();
    int32_t ReleaseCaches();

    int32_t HandleButtonDown(CPlatformData& data) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    bool Repaint(const CiRect* area) override;

    // ---- Preview (ExportTerrainPreview.cpp)
    int32_t CreatePreview();
    void InitCamera();
    void UpdateCamera();
    int32_t RenderPreview();
    int32_t SetRenderMode(int32_t mode, bool updateChecks, bool render);
    int32_t MakePreviewTexture();
    // Each vertex normal as a yellow segment of unit length in terrain space.
    int32_t DrawNormals();
    // One pass of the pointer drag over the preview: dx, dy with the modifiers of that moment.
    int32_t NavigateStep(int32_t dx, int32_t dy, bool command, bool shift, bool option, bool space);
    int32_t Navigate();
    void UpdateChecks();

    // ---- Polygon budget, maps and swatches (ExportTerrainControls.cpp)
    int32_t ApplyResolution(int32_t n, bool render);
    int32_t ApplyResolutionFraction(float f, bool render);
    int32_t SetSliderFraction(float f, bool apply);
    int32_t SetSliderPosition(int32_t x, bool apply);
    int32_t SetTriangulationMode(bool grid);
    void UpdateModeText();
    void UpdateLimitText(bool maximum);
    void ShowPolygonCount();
    int32_t SliderTravel() const;
    void SetMinimumToCurrent();
    void SetMaximumToCurrent();
    void ResetMaximum();
    int32_t AddPolygons(int32_t steps);
    int32_t ResetMapOptions();
    void SetMapEnabled(int32_t i, bool enabled);
    bool MapBoxChecked(int32_t i) const;
    // 0 (also for a disabled box), 6 for a box without its image list, or the framework's error.
    int32_t SetMapBoxChecked(int32_t i, bool checked, bool refresh);
    void ApplyMapSize(bool updateRecords, bool updateTexts);
    int32_t UpdateSwatches();
    // The picker's 150 x 100 image: the hue strip (rows 0-9) over the saturation-value field of
    // hue 0 (rows 10-99); null when it cannot be made. It becomes pickerImage.
    CImage* CreatePickerImage();
    void FillPickerField(float hue);
    // A colour chosen for a swatch: the preview takes it at once. 26, 0 for another name, or
    // the render's error.
    int32_t ApplyColour(const char* name, uint32_t rgb);
    static int32_t SwatchProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The pop-up menus of the option buttons (menu resources 400, 401, 402) and the image type.
    int32_t RenderOptionsMenu();
    int32_t SizeOptionsMenu();
    int32_t PolyOptionsMenu();
    int32_t ChooseImageFormat();
    void PlaceText(CTxElement* element, int32_t horizontal, int32_t vertical);
    void SetPlacedText(CTxElement* element, const char* text, int32_t horizontal, int32_t vertical);

    static int32_t DispatchProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The option buttons: fully shown while their menu is up.
    static int32_t OptionButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ButtonPressProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t HoverProc(CElement* element, const C2iVector& point);
    static int32_t ReturnKeyProc(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t EscapeKeyProc(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t PreviewProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t SliderGrooveProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t SliderBallProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t MapBoxProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    CResourceEnv* resources = nullptr;
    uint8_t idle = 1;
    uint8_t ready = 0;
    int32_t modalityAtOpen = 0;
    PluginHostTable* host = nullptr;
    PluginDoc document = nullptr;
    PluginExportRecord* exportRecord = nullptr;
    char polygonFormat[256] = "%ld Polygons";
    char outOfMemoryText[256] = "Out of memory!";
    char modeNames[2][64] = {"Grid Triangulation", "Adaptive Triangulation"};
    int32_t mapWidth = 0, mapHeight = 0;
    uint8_t anyMapWanted = 0;
    uint8_t showNormals = 0;

    CTxElement* modeText = nullptr;
    CTxElement* polyCountText = nullptr;
    CTxElement* minPolyText = nullptr;
    CTxElement* maxPolyText = nullptr;
    CTxElement* resXText = nullptr;
    CTxElement* resYText = nullptr;
    CTxElement* formatText = nullptr;
    CTxElement* formatExtText = nullptr;
    CFoStyle* smallFormatFont = nullptr;
    CFoStyle* formatFont = nullptr;
    CElement* plusButton = nullptr;
    CElement* minusButton = nullptr;
    CImElement* previewElement = nullptr;
    CElement* sliderGroove = nullptr;
    CElement* sliderBall = nullptr;
    CImElement* mapBoxes[kMapBoxes] = {};
    CTxElement* mapTexts[kMapBoxes] = {};
    uint8_t mapDisabled[kMapBoxes] = {};  // a channel the host does not offer
    CImElement* wireCheck = nullptr;
    CImElement* shadedCheck = nullptr;
    CImElement* texturedCheck = nullptr;
    CImElement* comboCheck = nullptr;
    CImElement* backSwatch = nullptr;
    CImElement* shadedSwatch = nullptr;
    CImElement* wireSwatch = nullptr;
    CImElement* picker = nullptr;
    CImage* pickerImage = nullptr;  // the picker element's own image once it is handed over

    CPB_Context3d* context = nullptr;
    CHeldPixels* previewTarget = nullptr;
    CPB_PixelDesc* previewTexture = nullptr;  // over the host's preview map while it is held
    CPB_PixelDesc previewTextureDesc;
    CPB_Matrix34 cameraToWorld, worldToCamera;
    CPB_Point3d projection{300, -300, 1};
    CPB_Point3d screenCentre;
    CPB_Point3d pan;
    CPB_Point3d target;
    CPB_Point3d modelScale{1, 1, 1};
    float uniformScale = 1;
    float yaw = 0, pitch = 0;
    int32_t renderMode = 1;
    CPB_Point3d shadedColour{231.0f / 255, 139.0f / 255, 104.0f / 255};
    CPB_Point3d wireColour{0.2f, 0.2f, 0.2f};

    CTerrainMesh mesh;
    uint8_t symmetric = 0;
    uint8_t ownFormat = 0;
    CPB_Matrix34 terrainTransform, inverseTerrainTransform;
    float clipLow = 0, clipHigh = 1;
    uint8_t gridMode = 1;
    uint8_t wireOverlay = 0;
    PluginImageRecord previewMaps[PluginExportRecord::kMapKinds] = {};
    int32_t errLastTime = 0;
    int32_t errMinDelay = 30;  // ticks between two reports of a repaint failure

private:
    int32_t FindNamed_(const char* name, CElement*& found);
    template <class T>
    int32_t FindKind_(const char* name, T*& found);
    bool HostGate_(int32_t& error) const;
    // Renders a resolution just set, falling back to the coarsest grid when memory runs out.
    int32_t RenderNewResolution_();
    bool repainting_ = false;
};

// Whether a format read from the resource file formats one long and nothing else: any text,
// "%%", and exactly one integer conversion (flags, width and "l" allowed).
bool IsPolygonCountFormat(const char* format);

struct SRgb {
    float r = 0, g = 0, b = 0;
};
// Hue in degrees (360 counts as 0), saturation and value 0..1.
SRgb HsvToRgb(float h, float s, float v);
// The colour of the screen under a desktop point (0x00RRGGBB): the pixel of the window there; 0
// where there is none.
uint32_t ReadScreenPixel(const C2iVector& desktop);

// The item of the size menu (1-7) that a map width checks: 64 and below 1, 128 2 ... 4096 7;
// a width between two sizes checks the item of the size above it (1000 checks 1024's).
int32_t SizeMenuPosition(int32_t width);

// An image type's name as the host's type menu gives it ("Windows Bitmap (*.bmp)") split into the
// label shown ("Windows Bitmap"), the extension text ("*.bmp") and whether the label needs the
// small font (longer than 10 characters beside an extension).
struct SImageFormatName {
    std::string label;
    std::string extension;
    bool small = false;
};
SImageFormatName SplitImageFormatName(const char* name);

// The dialog built and set up from the resource file, or null when the file is not valid or the
// set-up fails.
CExportTerrain* CreateExportDialog(CResourceEnv* env);
