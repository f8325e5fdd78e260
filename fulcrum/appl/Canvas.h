#pragma once
// The framework's window. A canvas is one window of the class "CCanvas", owned by the
// application window and kept in desktop coordinates by the canvas itself. It has no window
// procedure of its own: it subscribes a receiver to the application's receivers chain, picks
// out the events of its window and hands them to its Handle... operations. It also keeps its
// background colour, the work area of its monitor and a count of drawing-context users, and is
// placed by rules relative to a reference rectangle, directly or from a 'canv' record.
//
// Index
//   SCanvasRecord   the 'canv' resource record
//   CCanvas         the window, its receiver, placement and drawing

#include "fulcrum/appl/MsgTarget.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"
#include "platform/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

class CGfxContext;
class CResourceEnv;

// The 'canv' record: 68 bytes, big-endian; the first 24 bytes are the tag "canv", the version
// "0100" and 16 bytes the canvas does not read.
struct SCanvasRecord {
    static constexpr size_t kSize = 68;
    static constexpr uint32_t kTag = 0x63616E76;     // 'canv'
    static constexpr uint32_t kVersion = 0x30313030; // "0100"
    static constexpr uint32_t kApplyColor = 0x1;     // options: apply the background colour
    static constexpr uint32_t kShow = 0x2;           // options: show the canvas

    CiRect location;        // offset 24: 4 x int32 top, left, bottom, right; relative to the monitor's work area
    uint32_t flags = 0;     // offset 40: placement flags of SetLocation
    C2Vector anchor;        // offset 44: 2 x float32 x, y
    C2Vector scale;         // offset 52: 2 x float32 x, y
    uint32_t color = 0;     // offset 60: background colour 0xAARRGGBB
    uint32_t options = 0;   // offset 64: kApplyColor | kShow

    // 0, or 2 (invalid format) for a size other than 68, another tag or another version,
    // a coordinate beyond 2^24 pixels or an anchor or scale that is not a finite number.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, size_t size, SCanvasRecord& out);
    void Write(uint8_t (&bytes)[kSize]) const;
};
std::ostream& operator<<(std::ostream& os, const SCanvasRecord& r);

class CCanvas : public CMsgTarget {
public:
    // Window-style bits (WS_POPUP and the like).
    using EStyle = uint32_t;

    // Placement flags of SetLocation.
    enum : uint32_t {
        kWidthFromRef = 0x0001,
        kHeightFromRef = 0x0002,
        kAnchorH = 0x0004,
        kAnchorV = 0x0008,
        kAnchorSelfH = 0x0010,
        kAnchorSelfV = 0x0020,
        kAlignTop = 0x0040,
        kAlignLeft = 0x0080,
        kAlignBottom = 0x0100,
        kAlignRight = 0x0200,
        kCenterH = 0x0400,
        kCenterV = 0x0800,
        kOneThird = 0x1000,
        kKeepAnchorH = 0x2000,
        kKeepAnchorV = 0x4000,
    };

    // The receiver priority of canvases made from records.
    static constexpr int32_t kResPriority = 0x3FFFFFFF;
    static constexpr const char* kWindowClass = "CCanvas";

    CCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background, int32_t priority);
    ~CCanvas() override;
    // A canvas is one window: it cannot be copied.
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    // Plain canvases are not reference counted.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    virtual bool IsOfType(uint32_t type) const { return type == 1; }

    // The widget layer's drawing context of the canvas.
    virtual int32_t GetContext(CGfxContext*& out);
    virtual int32_t ReleaseContext(CGfxContext*& context);

    // ---- Event handlers: non-zero consumes the event ---------------------------------------
    virtual int32_t HandleButtonDown(CPlatformData&) { return 0; }
    virtual int32_t HandleKeyDown(CPlatformData&) { return 0; }
    virtual int32_t HandleUpdate(CPlatformData& data);
    virtual int32_t HandleSuspend(CPlatformData&) { return 0; }
    virtual int32_t HandleResume(CPlatformData&) { return 0; }
    virtual int32_t HandleCommand(CPlatformData&) { return 0; }
    virtual int32_t HandlePointer(CPlatformData&) { return 0; }
    virtual int32_t HandleModality(CPlatformData&) { return 0; }
    virtual int32_t HandleOsModality(CPlatformData&) { return 0; }
    virtual int32_t HandleGlobalRepaint(CPlatformData& data);
    virtual int32_t HandleNCPaint(CPlatformData&) { return 0; }
    virtual int32_t HandleNCActivate(CPlatformData&) { return 0; }
    virtual int32_t HandleCreate(CPlatformData&) { return 0; }
    virtual int32_t HandleDestroy(CPlatformData&) { return 1; }
    virtual int32_t HandleMove(CPlatformData&) { return 0; }
    virtual int32_t HandleSize(CPlatformData& data);
    virtual int32_t HandleClose(CPlatformData&) { return 1; }
    virtual int32_t HandleQuit(CPlatformData&) { return 1; }
    virtual int32_t HandleEraseBkgnd(CPlatformData& data);
    virtual int32_t HandleGetMinMaxInfo(CPlatformData&) { return 0; }
    virtual int32_t HandleWinCommand(CPlatformData&) { return 0; }
    virtual int32_t HandleSysCommand(CPlatformData&) { return 0; }
    virtual int32_t HandleMenuSelect(CPlatformData&) { return 0; }
    virtual int32_t HandleMouseMove(CPlatformData&) { return 0; }

    // ---- State -----------------------------------------------------------------------------
    virtual HWND DestWindow() const { return window_; }
    // A device context on the window; every call must be matched by ReleaseDrawingDest.
    virtual HDC DrawingDest();
    virtual bool ReleaseDrawingDest(HDC dc);
    virtual bool Visible() const;
    virtual bool Minimized() const { return minimized_ != 0; }
    // While minimised, whether it was visible before; else Visible.
    virtual bool WasVisible() const;
    virtual const CiRect& Destination() const { return destination_; }
    virtual const CiRect& Local() const { return local_; }
    virtual const CiRect& CurrMonitorRect() const { return currMonitor_; }
    virtual const CImVector& BkColor() const { return bkColor_; }
    virtual bool SetBkColor(const CImVector& color);

    // ---- Drawing (local rectangles; null means the whole canvas) ---------------------------
    // The canvas's own drawing; the default erases.
    virtual bool Repaint(const CiRect* rect);
    // Fills the area with the background colour; false when no device context can be had.
    virtual bool Erase(const CiRect* rect);
    virtual bool Invalidate(const CiRect* rect);
    virtual bool Validate(const CiRect* rect);

    // ---- Placement -------------------------------------------------------------------------
    virtual bool ToFront();
    // Directly behind the application window.
    virtual bool ToBack();
    virtual bool MoveTo(const C2iVector& desktopTopLeft);
    virtual bool Resize(const C2iVector& size, bool repaint);
    virtual bool Show(bool toFront, bool unused = false);
    virtual bool Hide(bool unused = false);
    // Covers the work area of monitor 0 (the application's) or of another monitor; true when
    // it went to another monitor than the application's.
    virtual bool SetCurrentMonitor(uint32_t monitor);
    // Places the canvas by the rules of the flags; reference null means the current monitor's
    // work area, and the rectangle is relative to that work area.
    virtual bool SetLocation(const CiRect& rect, uint32_t flags, const CiRect* reference, const C2Vector& anchor,
                             const C2Vector& scale);
    virtual CiRect FulcrumDesktopToLocal(const CiRect& rect) const;
    virtual C2iVector FulcrumDesktopToLocal(const C2iVector& point) const;
    virtual CiRect LocalToFulcrumDesktop(const CiRect& rect) const;
    virtual C2iVector LocalToFulcrumDesktop(const C2iVector& point) const;

    bool IsValid() const { return valid_ != 0; }
    bool OnAnotherMonitor() const { return onAnotherMonitor_ != 0; }
    int32_t DCCount() const { return dcCount_; }

    // Hides the canvas, places it by the record and applies its colour and visibility as its
    // options say. 0.
    int32_t ApplyRecord_(const SCanvasRecord& record);

    // Applies the 'canv' record found by name when one is given, else by identity: 0, the
    // environment's code when it cannot be subscribed to, the record's code when it cannot be
    // held, 2 for a malformed record.
    virtual int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A hidden pop-up canvas set up from its record; out is null on failure (9 without memory,
    // 13 when the canvas is not valid, else the code of SetupFromRes).
    static int32_t CreateFromRes(CCanvas*& out, CResourceEnv& env, int32_t identity);
    static int32_t CreateFromRes(CCanvas*& out, CResourceEnv& env, const char* name);

    // The bytes of a record of env (by name when one is given, else by identity) read through
    // the storage procedure. notFound is set when the environment has no such record (6).
    static int32_t ReadRecord_(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                               CSpoolMem::StorageProcT storage, std::vector<uint8_t>& out, bool& notFound);

    // The window class "CCanvas" of every canvas window.
    static bool Register();
    static bool Unregister();
    // The receiver of every canvas: identity is the canvas.
    static int32_t RCFProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

protected:
    // An empty canvas for derived classes, which call Construct_ and, at the end, Destruct_.
    CCanvas() = default;
    // Creates the window (of the class, null for "CCanvas") and, when asked, subscribes the
    // receiver; false when the canvas is not valid.
    bool Construct_(const CiRect& desktop, bool visible, EStyle style, const CImVector* background, int32_t priority,
                    bool subscribe, const char* windowClass);
    void Destruct_();
    // Makes the window alone, without a receiver and without placing it on a monitor: the
    // canvas covers the desktop rectangle and is valid when the window exists. param is the
    // window's creation parameter.
    bool CreateWindow_(const CiRect& desktop, EStyle style, const char* windowClass, void* param);
    // The drawing context the canvas made and keeps (ReleaseContext hands it back).
    CGfxContext* Context_() const { return context_; }
    void SetContext_(CGfxContext* context) { context_ = context; }
    void IncrDCCount() { ++dcCount_; }
    void DecrDCCount() { --dcCount_; }
    HDC& WndDC() { return dc_; }
    // An update that could not be painted (the window's pixels could not be allocated):
    // the application is told kErrCanvasMemory.
    virtual void PaintFailed_(int32_t code);

private:
    int32_t Dispatch_(int32_t kind, CPlatformData& data);

    CGfxContext* context_ = nullptr;
    CiRect destination_;
    CiRect local_;
    CiRect currMonitor_;
    CImVector bkColor_{0xFF000000u};
    HWND window_ = 0;
    HDC dc_ = nullptr;
    uint8_t minimized_ = 0;
    uint8_t visibleBefore_ = 0;
    int32_t dcCount_ = 0;
    uint8_t valid_ = 0;
    uint8_t subscribed_ = 0;
    uint8_t onAnotherMonitor_ = 0;
};
