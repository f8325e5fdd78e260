#pragma once
// CPainterPreview: the top view of the instancing painter, a preview scene shown in an image
// element of the painter page. It shows either its ray-traced render or the scene's wire frame,
// drawn straight onto the page's canvas in the element's rectangle.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "quarn/view/PreviewObject.h"

class CCanvas;
class CElement;

class CPainterPreview : public CPreviewObject {
public:
    CPainterPreview() = default;
    ~CPainterPreview() override = default;

    // With the render shown: the render starts again from its first pass; else the wire frame is
    // drawn onto the canvas in the rectangle. Either way the image element is invalidated.
    void Refresh();

    CCanvas* canvas = nullptr;       // the painter page (not owned)
    CElement* element = nullptr;     // the image element the preview is shown in
    CiRect rect;                     // where on the canvas
    uint8_t showsRender = 1;         // the ray-traced render, else the wire frame
};
