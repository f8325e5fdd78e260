#pragma once
// The preview-mode pop-up of a preview: "Render in scene" or "Render Against Neutral".

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "platform/WinShim.h"

class C2iVector;
class C3dDocument;
class CPreviewObject;

constexpr int32_t kPreviewModeInScene = int32_t(FourCC("rscn"));
constexpr int32_t kPreviewModeNeutral = int32_t(FourCC("rntr"));

// The preview a mode menu acts on: its scene, its mode flag (1 in scene, 0 neutral), the
// document it shows in scene and the window the menu pops up over.
struct SPreviewModePage {
    CPreviewObject* preview = nullptr;
    uint8_t* inScene = nullptr;
    C3dDocument* document = nullptr;
    HWND window = 0;
};

// Applies a chosen mode: neutral rebuilds the preview's own scene, in scene refreshes it from the
// document and updates the view at the current key time; either is done again when the mode was
// already chosen. Only a change resets the shadow cache and restarts the render. True for a change.
bool ApplyPreviewMode(SPreviewModePage& page, int32_t mode);

// Shows the two modes at a point of the page's window (the current one checked) and applies the
// choice; nothing chosen changes nothing. 0.
int32_t PreviewModeMenu(SPreviewModePage& page, const C2iVector& at);
