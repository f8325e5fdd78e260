#pragma once
// The render command: renders the document's image into its render image and shows it in the
// document window. The window sets request bits and calls the command; the command clips the
// render rectangle, sets up the raster parameters, chooses one of four render paths by the
// processor count and render flag bit 14, and at the end reports the render time.
//
// The command reaches the window only through CRenderWindow, which the document window
// implements; the tests use a window of their own.

#include <cstdint>
#include <span>

#include "fulcrum/core/Rect.h"

class C3dHDRImage;
class C3dRaytraceParm;
class C3dSky;
class CImage;
class CMenu;
template <class T>
class CDynTable;
class CProgress;
struct SDeviceContext_;
struct SFloatColorBuffer;

// What the render command needs of the document window.
class CRenderWindow {
public:
    // Render request bits.
    enum : uint32_t {
        kRequestRender = 0x1,
        kRequestBlit = 0x2,
        kRequestForgetRect = 0x4,   // forget the samples of the render rectangle first
        kRequestForgetImage = 0x8,  // forget the samples of the whole image first
    };
    static constexpr uint32_t kModified = 0x1;  // bit 0 of the second flag word

    virtual ~CRenderWindow() = default;

    // The document's render preparation: object and light lists, acceleration structure,
    // quality settings. 0 or an error code.
    virtual int32_t PrepareRender() = 0;
    virtual C3dRaytraceParm* RaytraceParm() = 0;
    virtual CImage* RenderImage() = 0;
    virtual SFloatColorBuffer* FloatBuffer() = 0;
    // The document settings' render rectangle and image size.
    virtual CiRect& RenderRect() = 0;
    virtual int32_t ImageWidth() = 0;
    virtual int32_t ImageHeight() = 0;
    // The image view's rectangle in the window, the part of the image the window shows
    // (source) and where it shows it (display).
    virtual void ViewRects(CiRect& view, CiRect& source, CiRect& display) = 0;
    virtual SDeviceContext_* DrawingContext() { return nullptr; }
    virtual void ReleaseDrawingContext(SDeviceContext_*) {}
    // Limits drawing to the view rectangle; none removes the limit.
    virtual void ClipDrawing(const CiRect*) {}
    virtual int32_t DiscardDocumentRender() { return 0; }
    virtual void EnableMenus(bool) {}
    // Enables the 'save' item and clears the mark that the save command is disabled.
    virtual void EnableSave() {}
    virtual void SetRecentFileFlag(bool) {}
    virtual void InvalidateView(const CiRect&) {}
    // The document's end of a render and the window's image-information flag.
    virtual void FinishRender() {}
    virtual void ResetRenderButtons() {}
    // Sends the status display a message of type 5 with the two texts, message flag 1.
    virtual int32_t SendStatus(const char* label, const char* text) = 0;
    virtual void DocumentName(char* out, uint32_t size) = 0;
    // Waits while a mouse button is down, then drops pending input.
    virtual void WaitForButtonUp();
    virtual bool ShiftDown();

    uint32_t renderRequest = 0;
    uint32_t secondFlags = 0;
    uint8_t rendering = 0;
    uint8_t discardableRender = 0;
    uint8_t reportOption = 0;    // 1: report a finished render ('rprt')
    uint8_t reportPending = 0;
    char reportName[256] = {};
};

// The window's message result: 0 rendered to the end, 24 cancelled, 26 nothing rendered, 9 out
// of memory, or the render preparation's error.
int32_t RenderCommand(CRenderWindow& window);
// Gives an HDRI image that takes part in rendering (flag 0x2), is valid and has pixels its light
// samples in high quality (quality flag 1) unless it has them. True when it prepared them.
bool PrepareHdriImageForRender(C3dHDRImage* image);
// The sky's HDRI image before a render: the document's HDRI light is given it, and its light
// samples are prepared as above.
void PrepareSkyImageForRender(C3dSky* sky);
// The normal paths, after the sky's image is prepared: threaded with more than one processor,
// else on this thread.
int32_t RenderDocumentImage(bool showProgress, C3dRaytraceParm& parm, const CiRect& renderRect,
                            const CiRect& sourceRect, const CiRect& displayRect, CProgress* progress);

// EnableMenu on the menus of the list in order, up to the first that accepts.
void EnableFirstMenu(CDynTable<CMenu*>* menus, bool enable);
// Enables or disables the item with the four-character code in the first menu of the list that
// holds it (empty places skipped); the others are not touched. False when no menu holds it.
bool EnableMenuItemInList(std::span<CMenu* const> menus, uint32_t itemCode, bool enable);

// The subdivision render of flag bit 14, threaded and single-thread (replaceable for tests; while
// null, flag bit 14 renders with the normal paths).
using CSubdivisionRender = int32_t (*)(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect,
                                       const CiRect& sourceRect, const CiRect& displayRect);
extern CSubdivisionRender gRenderSubdivisionThreaded;
extern CSubdivisionRender gRenderSubdivisionSingleThread;
