#pragma once
// What the OpenGL preview draws besides the objects: the scene matrices in the kernel's form,
// the textured sky dome behind the scene, the selection box measured over the selected objects,
// and the stack of command images (chiclets) beside the selection.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "garnet/kernel/KernelTypes.h"
#include "quarn/math/34Matrix.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/sky/SkyImages.h"

class C3dDocument;
class C3dDraw;
class C3dObject;
class CElement;
class CGarnetTexture;

// Rows 0 to 2 with a 0 fourth element, then the translation row with 1.
CMatrix& C34MatrixToGarnetMatrix(CMatrix& out, const C34Matrix& m);

// The dome: 8 rings of 32 quads from the zenith to the horizon, of the radius about the point,
// textured with the sky's texture (none: untextured), unlit.
void DrawPreviewSkyDome(float x, float y, float z, float radius, CGarnetTexture* skyTexture);

// The preview's sky dome texture: the sky's rendered texture is copied in with its columns
// mirrored and sent to the kernel again at the next frame that draws the dome.
class CPreviewSkyDome : public CSkyTextureView {
public:
    void CopySkyTexture(const CGarnetTexture& texture) override;
    // The texture the dome is drawn with (sent to the kernel when it changed); null until a
    // sky was copied in.
    CGarnetTexture* Texture();

private:
    CGarnetTexture texture_;
    bool changed_ = false;
};

// The document window's bounds handles as the preview places them: the fourteen handles on the
// box under the matrix (their squares in view pixels, for the window's presses), and the
// chiclet column that goes with them. singleCamera: the box is a lone camera's bounds.
class CPreviewHandlePlacer {
public:
    virtual ~CPreviewHandlePlacer() = default;
    virtual void PlacePreviewHandles(const SBoundingBox& box, const C34Matrix& matrix, bool singleCamera) = 0;
};

// What the selection drawing needs of the frame and the document window.
struct SPreviewSelection {
    uint32_t drawnSelected = 0;          // selected objects the frame drew
    C3dObject* lastSelected = nullptr;   // the last of them
    int32_t coordinateMode = 0;          // the window's: 1 object axes, else world
    bool handleDragging = false;         // a handle drag is in progress
    SBoundingBox* handleBounds = nullptr;  // the window's handle bounds, filled when given
    CPreviewHandlePlacer* handles = nullptr;  // the window's bounds handles, placed when given
};
// Nothing while the camera is dragged. With no selected object drawn, the view's selection
// bounds become invalid; otherwise the selection is measured (with the coordinate mode), its box
// and matrix stored in the view and the handle bounds, and the box drawn with its handles under
// the selection's matrix (object axes) or as a world box, except for a lone selected camera,
// whose handles go around its own bounds (then the view's selection box). Outside a handle drag
// the handles are placed on what is drawn.
void DrawPreviewSelection(C3dDraw& draw, C3dDocument& document, const SPreviewSelection& selection);

// The chiclets' order of drawing, and their element names by index.
constexpr int32_t kPreviewChicletCount = 13;
extern const int32_t kPreviewChicletOrder[kPreviewChicletCount];
// The stack of chiclets: all hidden (user datum 1 = 0), then those of the mask shown and drawn
// down from the anchor, each overlapping the one before by 2 pixels (user datum 1 = 1). The
// anchor moves up when the stack would leave the view at the bottom. The family chiclet takes
// the selection's family colour first.
void DrawPreviewChiclets(CElement* const chiclets[kPreviewChicletCount], uint32_t mask, int32_t count, C2iVector anchor,
                         int32_t viewWidth, int32_t viewHeight, C3dDocument& document);
// The family colour of the selected objects (0x00RRGGBB; 256 when they differ, 0 for none).
uint32_t SelectionFamilyColor(C3dDocument& document);
// The selection's family colour (0x00RRGGBB; 256 when the selected objects differ) into the
// family chiclet's user datum 0 and its image's rows 3 to 10, columns 0 to 7 (alpha kept).
void UpdateFamilyChicletColor(CElement& familyChiclet, C3dDocument& document);
