#pragma once
// The resource-built dialog window: the base of every dialog, palette and document window. A
// user-interface host canvas belongs to a command function, is laid out once from its resource
// environment by the concrete window's SetupDialog, binds behaviour to its elements by name
// and exchanges user-interface messages with its sibling windows. It adds modality, a
// front-window test, dragging with the space bar held and a drop shadow made from five shared
// shadow images. Its root element routes the tree's notifications: global ones to every
// window of the command function, the others to the window itself.
//
// Index
//   CUIHostElement   the root element
//   CUIHostCanvas    the window: class statics, set-up, binding by name, messages, modality,
//                    front window and dragging, showing and the shadow, double clicks, and
//                    the standard behaviours bound to elements (UIHostCanvasDef.cpp)

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIMessage.h"

#include <cstdint>
#include <functional>

class CCoElement;
class CImage;
class CImElement;
class CImVector;
class CResourceEnv;
class CTxElement;
class CSpoolSys;
class CUICmFunction;
class CUIHostCanvas;

class CUIHostElement : public CHoElement {
public:
    // Draws blitter images through the rendering list (process rendering).
    CUIHostElement(CUIHostCanvas* canvas, const CElemCreate& create);

    // A message with the global flag goes to every window of the command function, any other
    // to the window itself; non-messages are not passed on.
    int32_t Notification(const CCFEntryParms& message, CElement* source) override;
    CUIHostCanvas* UIHoCanvas() const;
};

class CUIHostCanvas : public CHoCanvas {
public:
    using TButtonProc = CElement::TButtonProc;
    using THeartbeatProc = CElement::THeartbeatProc;
    using TKeyProc = CElement::TKeyProc;

    // The names of the five shadow images in the application's resource environment.
    static constexpr const char* kShadowNames[5] = {"left shadow", "top shadow", "corner shadow", "right shadow",
                                                    "bottom shadow"};
    // The system's double-click time.
    static constexpr uint32_t kDoubleClickMs = 500;

    // ---- Class operations ----
    // Reads the five shadow images (private copies in the spool environment) and makes them
    // masks: 0, the reading's code, or 9 when one cannot be changed.
    static int32_t Initialize();
    static int32_t Terminate();
    static CSpoolSys* SpoolEnv() { return senv_; }
    static CImage* Shadow(int index) { return index >= 0 && index < 5 ? shadows_[index] : nullptr; }
    // Blend the right shadow image over an image of the right shadow part: stretched to the
    // image's width and to its height below the top shadow's, then the top shadow at the top.
    static void BlendRightShadow(CImage* image);
    // Blend the bottom shadow image over an image of the bottom shadow part: stretched from the
    // left shadow's width to rightWidth (the right shadow's) short of the end, then the left
    // shadow at the left end and the corner image at the right end.
    static void BlendBotShadow(CImage* image, int32_t rightWidth);
    // Every pixel becomes black with alpha 255 minus its red: 0, or 9 when it cannot be held.
    static int32_t FixShadow(CImage* image);

    // True for the second click on the same element within the double-click time (and the
    // click is then forgotten); otherwise the click is remembered.
    static bool IsItemDoubleClicked(CElement* element, CPlatformData& data);
    // Waits at most the double-click time for the button to go up and down again: true when
    // the second press lies strictly inside the element (it is taken from the queue).
    static bool DoubleClickCheck(CElement* element);

    // ---- Images and texts of elements ----
    // The caller's image, not shared; the old one is kept.
    static int32_t SetImage(CImElement* element, CImage* image, bool invalidate);
    // Entry index of the element's image list (15 without one), shared as the entry says.
    static int32_t SetImage(CImElement* element, uint32_t index, bool invalidate);
    // The caller's text (kept alive by the caller), a private copy, or entry index of the text
    // list; an alignment of 0 centres the text across, 1 puts it at the right, others at the
    // left, and below 0 leaves it where it is.
    static int32_t SetTxString(CTxElement* element, const char* text, bool invalidate, int32_t align);
    static int32_t SetTxLocalString(CTxElement* element, const char* text, bool invalidate, int32_t align);
    static int32_t SetTxTextIndex(CTxElement* element, uint32_t index, bool invalidate, int32_t align);
    // Both axes; vertically 0 centres and 1 puts the text at the bottom.
    static int32_t AlignTxEl(CTxElement* element, int32_t horizontal, int32_t vertical);

    // The context's (or the screen's) area of the image's size at from, copied into the image;
    // BlitToScreen draws the image onto the screen at to. True, also when nothing can be had.
    static bool CanvasToCImage(HDC dc, CImage* image, const C2iVector& from);
    bool CanvasToCImage(CImage* image, const C2iVector& from);
    static bool ScreenToCImage(CImage* image, const C2iVector& from);
    static bool BlitToScreen(CImage* image, const C2iVector& to);

    // ---- Standard behaviours, bound to elements by name ----
    // Each ends in a user-interface message made from the element (its name, class and
    // group) and sent through the element's Notification; hit becomes the element, and the
    // answer is the notification's, or 0 when nothing is sent. Presses show their pressed
    // look, wait 2 ticks so that a quick click is seen, and follow the pointer until the
    // button is released; only a release over the element sends.
    // Kind 1 at once: XY0 the pointer on the desktop, XY1 the local point.
    static int32_t DefLocalNotifyButton(CElement* element, CElement*& hit, const C2iVector& point,
                                        CPlatformData& event);
    static int32_t DefGlobalNotifyButton(CElement* element, CElement*& hit, const C2iVector& point,
                                         CPlatformData& event);
    // Image elements: pressed is opacity 1.0.
    static int32_t DefImButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Opacity 1.0 becomes 0.0 and anything else 1.0 when released over the element.
    static int32_t DefImToggleButton(CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event);
    // Image elements with an image list, active only: pressed is the entry after the current one.
    static int32_t DefIxImButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // The list's current entry flips between 0 and 1 when released over the element.
    static int32_t DefIxToggleButton(CElement* element, CElement*& hit, const C2iVector& point,
                                     CPlatformData& event);
    // Composited elements: pressed clears the fill and glow colours.
    static int32_t DefPanelButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // Drags that report movement (kinds 2, 3 and 4) with the pointer hidden and put back at its
    // start after every step; a start answered 24 by the horizontal form ends the drag.
    static int32_t DefHVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    static int32_t DefVVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
    static int32_t DefHVVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                        CPlatformData& event);
    // Return (13) and Escape (27, or 0x6E with Command) on image elements; 0 for other keys.
    static int32_t DefImOKKey(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t DefImCancelKey(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t DefIxImOKKey(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t DefIxImCancelKey(CElement* element, CElement*& hit, CPlatformData& event);

    // The press frame of the pressed-look buttons: waits 2 ticks, then follows the pointer until
    // the button is released, calling look(inside) whenever it enters or leaves the element
    // (0 < x < width and 0 < y < height). A button released before the first test counts as
    // released inside. Answers whether the release was inside, and the last pointer location.
    static bool TrackPress_(CElement* element, const C2iVector& start, C2iVector& last,
                            const std::function<void(bool inside)>& look);

    // ---- Rounded panels of composited elements ----
    // The horizontal scaling is the corner radius, user data 0 the height of a top band and
    // user data 1 the width of the rim; the glow colour draws band, rim and edge.
    // A render procedure: shadow outside the body, then the body on the fill layer; 9 when the
    // image cannot be held.
    static int32_t PanelRender(CElement* element, uint32_t layer, CImage* image);
    // The soft rounded shadow on the shadow layer, within area when it is not empty.
    static int32_t PanelShadow(CCoElement* element, uint32_t layer, CImage* image, const CiRect& area);
    // Null colours are left as they are; nothing is redrawn.
    static int32_t PanelSetValues(CCoElement* element, float radius, uint32_t userData0, uint32_t userData1,
                                  const CImVector* glowColor, const CImVector* fillColor);

    // ---- The window ----
    CUIHostCanvas(CUICmFunction* function, CResourceEnv* env, EStyle style);
    ~CUIHostCanvas() override;

    bool IsValid() const { return valid_; }
    CUIHostElement* UIHoElement() const;
    CUICmFunction* UICmF() const { return function_; }
    CResourceEnv* ResEnv() const { return env_; }

    // Lays the window out once, under the busy pointer; a failed SetupDialog can be tried again.
    int32_t Setup();
    bool IsSetup() const { return setUp_; }
    // The concrete window's lay-out from its resource environment.
    virtual int32_t SetupDialog(CResourceEnv* env) = 0;

    // ---- Binding procedures by name (only direct children; null procedures clear) ----
    int32_t FindSetElementProcs(const char* name, TButtonProc button, THeartbeatProc heartbeat, TKeyProc key);
    int32_t FindGetElementProcs(const char* name, CElement*& found, TButtonProc button, THeartbeatProc heartbeat,
                                TKeyProc key);
    static int32_t FindSetDescElementProcs(CElement* parent, const char* name, TButtonProc button,
                                           THeartbeatProc heartbeat, TKeyProc key);
    static int32_t FindGetDescElementProcs(CElement* parent, const char* name, CElement*& found, TButtonProc button,
                                           THeartbeatProc heartbeat, TKeyProc key);

    // ---- Messages ----
    // 0 for a hidden window or a root that takes no custom events; else the element tree's
    // answer to the message as a custom event.
    virtual int32_t DispatchUIMessage(CUIMessage* message);

    // ---- Modality ----
    void BeginModal(bool erase);
    void EndModal();
    void RunModal();
    void StopModal();
    uint32_t Modality() const { return modality_; }
    void SetModality(uint32_t modality) { modality_ = modality; }
    void SetModalityToUICmF();
    // Whether the window skips this heartbeat.
    bool PreHeartbeatCheck(const CCFEntryParms* parms) const;

    // ---- Front window and dragging ----
    virtual bool IsFrontWindow(bool ignored, bool foreground);
    bool ToFront() override;
    bool BringToFrontNoErase() { return ToFront(); }
    bool PointInCanvas(const C2iVector& desktopPoint) const;
    virtual bool DragWindowTest();
    virtual int32_t DragWindow(CPlatformData* data);
    void SetDragged(bool on) { dragged_ = on; }
    bool HasBeenDragged() const { return dragged_; }
    virtual void ForceUpdate();
    int32_t RenderHElemArea();

    // ---- Showing, hiding and the saved background ----
    // push: the window becomes the application's active window first.
    bool Show(bool toFront, bool push = false) override;
    // pop: the application's active window is popped first.
    bool Hide(bool pop = false) override;
    bool CreateSaveBk(uint32_t extraWidth, uint32_t extraHeight);
    bool RestoreSaveBk();
    bool DisposeSaveBk();
    CImage* SavedBackground() const { return savedBk_; }
    CImElement* RightShadow() const { return rightShadow_; }
    CImElement* BottomShadow() const { return bottomShadow_; }
    bool ShadowSpaceAdded() const { return shadowSpaceAdded_; }
    // What the shadow will add to the window's width and height at its next show: nothing when
    // it was added already or the window has none.
    C2iVector PendingShadowSpace() const;

protected:
    int32_t HandleButtonDown(CPlatformData& data) override;
    int32_t HandleKeyDown(CPlatformData& data) override;
    int32_t HandleSize(CPlatformData& data) override;

    void SetDraggable(bool on) { draggable_ = on; }
    void SetShadowed(bool on) { shadowed_ = on; }
    bool Draggable() const { return draggable_; }
    bool Shadowed() const { return shadowed_; }
    bool SubclassFlag() const { return subclassFlag_; }
    void SetSubclassFlag(bool on) { subclassFlag_ = on; }

private:
    static int32_t MemberProc_(intptr_t identity, const CUIMessage* message, CCFEntryData* data);
    // A shadow part over the rectangle of the enlarged window, in front of everything; null
    // when it cannot be made.
    CImElement* NewShadowPart_(const CiRect& location);
    // Text setters' common end: the alignment, then the answer.
    static int32_t AlignedAnswer_(CTxElement* element, int32_t error, bool invalidate, int32_t align);
    // Enlarges the window by the shadow once and draws the captured screen under the shadow
    // into the window's shadow parts.
    void MakeShadow_();

    static CSpoolSys* senv_;
    static CImage* shadows_[5];
    static CElement* lasthit_; // compared, never followed: it may be gone
    static CTimer lasthitticks_;

    bool valid_ = false;
    CUICmFunction* function_ = nullptr;
    uint32_t modality_ = 0;
    CResourceEnv* env_ = nullptr;
    bool setUp_ = false;
    bool draggable_ = false;
    bool subclassFlag_ = false;
    bool shadowed_ = false;
    bool shadowSpaceAdded_ = false;
    CImage* savedBk_ = nullptr; // owned
    bool dragged_ = false;
    CImElement* rightShadow_ = nullptr;  // owned by the root element's tree
    CImElement* bottomShadow_ = nullptr; // the same
};
