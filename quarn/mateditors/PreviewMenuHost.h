#pragma once
// What the preview options menu asks of the window that shows it: the pop-up, whether the
// selected object itself may stand in the preview, the drawing choice and the document whose
// selection the current-object shapes take.

#include <cstdint>

class C2iVector;
class C3dDocument;
class CMenu;

class CPreviewMenuHost {
public:
    virtual ~CPreviewMenuHost() = default;
    // Pops the menu up at the point: the chosen item's identity, 0 for none.
    virtual intptr_t TrackPreviewMenu(CMenu& menu, const C2iVector& point) = 0;
    // The document whose first selected object the 'pcur' and 'pact' shapes show (null: none).
    virtual C3dDocument* PreviewMenuDocument() const = 0;
    // Whether the menu may offer the selected object itself as the shape ('pact'); the drawing
    // choice (0 wire frame, 1 rendered).
    bool allowActualShape = true;
    int32_t previewDrawing = 1;
};
