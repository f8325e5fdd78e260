#pragma once
// CExportRender: the modal dialog of the render-to-disk command, from the layout "export render"
// of "exportrender.dat". The user sets the output size in pixels, the resolution or the printed
// size in inches and whether the output is rotated; the pixel size keeps the proportions of the
// document's render image, and the dialog shows those proportions and the memory the image
// needs. OK starts the render to disk.
//
// The size arithmetic is kept apart from the window (SExportSettings, ApplyExportEdit) so that
// it can be checked on its own.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

class CDiskRenderWindow;
class CImageExportPlugins;
class CImElement;
class CTxElement;

// What the render to disk receives.
struct SExportSettings {
    static constexpr int32_t kMaxSide = 65535;
    static constexpr int32_t kMaxResolution = 9999;
    int32_t width = 0;       // pixels, 1..65535
    int32_t height = 0;      // pixels, 1..65535
    int32_t resolution = 72; // dots per inch, 1..9999
    uint8_t rotate = 0;
    float printedWidth = 0;  // inches
    float printedHeight = 0;
    float aspectX = 1;       // proportion terms
    float aspectY = 1;
    // width x height x 4, in 64 bits: a 65535 x 65535 image needs more than 2^32 bytes.
    uint64_t imageBytes = 0;
};

// The first i of 1..99 for which i x (a / b) lies within 0.001 above a whole number; 0 when none.
int32_t SmallestMultiplier(int32_t a, int32_t b);
// (i x w / h, i) for i = SmallestMultiplier(w, h), else (w / h, 1): 640 x 480 gives 4:3.
void AspectOf(int32_t width, int32_t height, float& aspectX, float& aspectY);

// The fields of the dialog, in table order.
enum EExportField : int32_t { kExportSizeX, kExportSizeY, kExportDpi, kExportOutsizeX, kExportOutsizeY };
// The effect of typing value into a field: the range clamp, the proportions, the derived sizes
// and the image bytes. True when the typed value was clamped (the dialog then beeps).
// beepWidth is set when the proportion pushed the edited side back (its field is rewritten).
bool ApplyExportEdit(SExportSettings& settings, EExportField field, float value, bool& beepWidth);
// "info text 2"'s number and unit entry: above 1e9 "%.2f " of GB (entry 1), above 1e6 MB
// (entry 2), above 10,000 "%ld " of KB (entry 3), else "%ld " of bytes (entry 4); '.' as given.
int32_t FormatImageBytes(uint64_t bytes, char* text, size_t size);

class CExportRender : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "export render";
    static constexpr const char* kFieldNames[5] = {"size x", "size y", "dpi", "outsize x", "outsize y"};

    CExportRender(CUICmFunction* function, CResourceEnv* env);
    ~CExportRender() override;

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // Takes the size of the window's render image and the document's title and shows them.
    void LoadExportRender(CDiskRenderWindow& window, int32_t imageWidth, int32_t imageHeight, const char* title);
    // Shows every field's value (except the one given, -1 for none) and refreshes "info text 2".
    void ShowFields(int32_t except, bool select);
    void ShowImageBytes();
    CTextEdit* Field(int32_t i) const { return i >= 0 && i < 5 && i < int32_t(fields_.Used()) ? *fields_[uint32_t(i)] : nullptr; }

    SExportSettings settings;
    CDiskRenderWindow* window = nullptr;
    CImageExportPlugins* plugins = nullptr;
    uint32_t raisedModality = 0;
    int beeps = 0;

    // The process-wide dialog, through which "ok" posts.
    static CExportRender* sDialog;

private:
    CTextEditTable fields_;
    CImElement* rotateCheck_ = nullptr;
    CTxElement* docTitle_ = nullptr;
    CTxElement* info1_ = nullptr;
    CTxElement* info2_ = nullptr;
};

[[nodiscard]] int32_t CreateExportRender(CExportRender*& out, CUICmFunction* function, CResourceEnv* env);

// The work image of a render to disk: below 2 processors a strip two rows high as long as an
// output row (the height when rotating, else the width); otherwise the whole output.
void ExportWorkImageSize(const SExportSettings& settings, uint32_t processors, uint32_t& width, uint32_t& height);

// Renders the document at the settings' size through RenderToDisk, into a work image two rows
// high below 2 processors, else of the whole output: 9 when the work image cannot be made,
// else the render's result.
int32_t RenderExportImage(const SExportSettings& settings, CDiskRenderWindow& window, CImageExportPlugins& plugins,
                          uint32_t processors);
