#include "fulcrum/ui/UIHostCanvas.h"

#include <algorithm>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/ScrollingMenu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/Beep.h"
#include "platform/Gdi.h"
#include "platform/MoveLoop.h"
#include "platform/WinShim.h"

#include <chrono>
#include <memory>
#include <thread>

// ---- CUIHostElement -----------------------------------------------------------------------------

CUIHostElement::CUIHostElement(CUIHostCanvas* canvas, const CElemCreate& create) : CHoElement(canvas, create)
{
    processRendering_ = true;
}

CUIHostCanvas* CUIHostElement::UIHoCanvas() const
{
    return static_cast<CUIHostCanvas*>(Canvas());
}

int32_t CUIHostElement::Notification(const CCFEntryParms& message, CElement*)
{
    const auto* ui = dynamic_cast<const CUIMessage*>(&message);
    CUIHostCanvas* canvas = UIHoCanvas();
    if (!ui || !canvas)
        return kNoErr;
    if (ui->HasFlag(CUIMessage::kMsgGlobal))
        return canvas->UICmF() ? canvas->UICmF()->SendUIMessage(ui) : kNoErr;
    CUIMessage local(*ui);
    return canvas->DispatchUIMessage(&local);
}

// ---- Class statics --------------------------------------------------------------------------------

CSpoolSys* CUIHostCanvas::senv_ = nullptr;
CImage* CUIHostCanvas::shadows_[5] = {};
CElement* CUIHostCanvas::lasthit_ = nullptr;
CTimer CUIHostCanvas::lasthitticks_;

int32_t CUIHostCanvas::Initialize()
{
    senv_ = HostScratchSpool();
    CResourceEnv* env = HostResources();
    if (!senv_ || !env)
        return kErrUnexpectedStatus;
    for (int i = 0; i < 5; ++i) {
        if (shadows_[i])
            continue;
        const CImParms parms(true, CImResRef(kShadowNames[i], true), CSmRef(), &CImage::StorageP,
                             &CSpoolSys::SSCFProc, CResourceEnv::kTablePriority);
        // A private copy: the masks are made in place and must never be written back.
        if (const int32_t error = SubscribePrivate(shadows_[i], CImCreation(env, 0, 0), parms))
            return error;
        if (const int32_t error = FixShadow(shadows_[i]))
            return error;
    }
    return kNoErr;
}

int32_t CUIHostCanvas::Terminate()
{
    for (CImage*& shadow : shadows_) {
        delete shadow;
        shadow = nullptr;
    }
    return kNoErr;
}

int32_t CUIHostCanvas::FixShadow(CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    const CiRect saved = image->ActiveArea();
    image->ResetActiveArea();
    bool held;
    {
        CImNavigator nav(image, nullptr, true, true);
        held = nav.IsValid();
        for (int32_t y = 0; held && y < nav.TotalY(); ++y) {
            CImVector* row = nav.AtAbs(0, y);
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                row[x] = CImVector(uint32_t(255 - ((row[x].Get() >> 16) & 0xFF)) << 24);
        }
    }
    image->SetActiveArea(saved);
    return held ? kNoErr : kErrOutOfMemory;
}

// ---- Double clicks --------------------------------------------------------------------------------

bool CUIHostCanvas::IsItemDoubleClicked(CElement* element, CPlatformData&)
{
    const uint32_t limit = kDoubleClickMs * 3 / 50;
    if (element && element == lasthit_ && CTimer::Ticks() - lasthitticks_.SavedTicks() < limit) {
        lasthit_ = nullptr;
        lasthitticks_.SetSavedTicks(0);
        return true;
    }
    lasthit_ = element;
    lasthitticks_.RememberTicks();
    return false;
}

bool CUIHostCanvas::DoubleClickCheck(CElement* element)
{
    if (!element)
        return false;
    const uint32_t start = CTimer::MilliSeconds();
    bool up = false;
    MSG msg;
    while (CTimer::MilliSeconds() - start < kDoubleClickMs) {
        if (!up) {
            up = platform::PeekMessage(msg, 0, WM_LBUTTONUP, WM_LBUTTONUP, false);
        } else if (platform::PeekMessage(msg, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN, true)) {
            // The press in the coordinates of the element's location.
            const C2iVector desktop(msg.pt.x, msg.pt.y);
            const C2iVector p = element->Parent() ? element->Parent()->FulcrumDesktopToLocal(desktop) : desktop;
            const CiRect r = element->Location();
            return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// ---- Images and texts of elements ---------------------------------------------------------------

int32_t CUIHostCanvas::SetImage(CImElement* element, CImage* image, bool invalidate)
{
    if (!element)
        return kErrInvalidParameter;
    return element->SetImage(image, false, false, false, false, invalidate);
}

int32_t CUIHostCanvas::SetImage(CImElement* element, uint32_t index, bool invalidate)
{
    if (!element)
        return kErrInvalidParameter;
    if (!element->IxImage())
        return kErrUnexpectedStatus;
    return element->SetImage(index, false, false, false, invalidate);
}

namespace {

// The text's bounds clipped by the element: empty when nothing can be drawn.
CiRect TextBounds(CTxElement& element)
{
    CiRect bounds;
    if (element.TxBounds(bounds) != kNoErr || bounds.Empty())
        return CiRect();
    return CiRect::Intersection(bounds, element.LocalLocation());
}

// Where the text starts along an axis of that length: centred (0), at the far end (1) with the
// given extra margin, else at 0.
int32_t AlignedStart(int32_t align, int32_t length, int32_t text, int32_t margin)
{
    if (align == 0)
        return (length - text) / 2;
    if (align == 1)
        return length - text - margin;
    return 0;
}

// The text's box is placed by its top left corner; the style's justification says which point of
// the box lies at the logical origin, so the origin is that corner moved by the justified share
// of the box (nothing for a style justified at its top left). A line is as high as the style's
// size less one; a text of several lines (broken or wrapped) is as high as all of them, so that
// its first line is not pushed above the element.
int32_t Align(CTxElement& element, int32_t horizontal, int32_t vertical)
{
    element.SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), true, true, false);
    const CFoStyle* style = element.TxStyle();
    int32_t height = style ? int32_t(style->Trans().m00 - 1.0f) : 0;
    C2Vector corner(0.0f, 0.0f);
    CiRect drawn;
    if (style && element.TxBounds(drawn) == kNoErr && !drawn.Empty()) {
        // Bounds reach 2 pixels beyond the box on each side.
        height = std::max(height, drawn.Height() - 4);
        corner = C2Vector(style->Just().x * float(std::max(0, drawn.Width() - 4)), style->Just().y * float(height));
        element.SetTxLogicalOrigin(corner, true, true, false);
    }
    const CiRect bounds = TextBounds(element);
    const CiRect location = element.Location();
    float x = corner.x, y = corner.y;
    if (horizontal >= 0)
        x += float(AlignedStart(horizontal, location.Width(), bounds.Width(), 1));
    if (vertical >= 0)
        y += float(AlignedStart(vertical, location.Height(), height, 0));
    const C2Vector origin(x, y);
    if (origin.x != element.TxLogicalOrigin().x || origin.y != element.TxLogicalOrigin().y) {
        element.SetTxLogicalOrigin(origin, true, true, false);
        element.ResetTxCache();
    }
    return kNoErr;
}

} // namespace

int32_t CUIHostCanvas::AlignedAnswer_(CTxElement* element, int32_t error, bool invalidate, int32_t align)
{
    if (error != kNoErr)
        return error;
    if (align >= 0)
        Align(*element, align, -1);
    return invalidate ? element->Invalidated(true) : kNoErr;
}

int32_t CUIHostCanvas::SetTxString(CTxElement* element, const char* text, bool invalidate, int32_t align)
{
    if (!element)
        return kErrInvalidParameter;
    int32_t error = element->SetTxString(text, false, true, true, false, CIntlSupport::EEncoding(0));
    if (error == kNoErr)
        element->ResetTxCache();
    return AlignedAnswer_(element, error, invalidate, align);
}

int32_t CUIHostCanvas::SetTxLocalString(CTxElement* element, const char* text, bool invalidate, int32_t align)
{
    if (!element)
        return kErrInvalidParameter;
    int32_t error = kNoErr;
    if (text)
        error = element->SetTxLocalString(text, 0, true, true, true, false, CIntlSupport::EEncoding(0));
    else
        element->TxResetString(true, true, true);
    return AlignedAnswer_(element, error, invalidate, align);
}

int32_t CUIHostCanvas::SetTxTextIndex(CTxElement* element, uint32_t index, bool invalidate, int32_t align)
{
    if (!element)
        return kErrInvalidParameter;
    int32_t error = kNoErr;
    if (element->TxText() && element->TxText()->Index() != index) {
        error = element->SetTxTextIndex(index, false, false, true, true, false);
        if (error == kNoErr)
            element->ResetTxCache();
    }
    return AlignedAnswer_(element, error, invalidate, align);
}

int32_t CUIHostCanvas::AlignTxEl(CTxElement* element, int32_t horizontal, int32_t vertical)
{
    if (!element || (horizontal < 0 && vertical < 0))
        return kNoErr;
    return Align(*element, horizontal, vertical);
}

// ---- Screen pixels --------------------------------------------------------------------------------

namespace {

// The screen's pixels along a row from a desktop point up to x right (one window's run at
// most): the top window's there, else opaque black. Answers where the run ends.
int32_t ScreenRun(POINT at, int32_t right, CImVector* out)
{
    int32_t end = 0;
    HWND window = platform::WindowFromPointRun(at, right, end);
    int32_t w = 0, h = 0;
    const uint32_t* pixels = window ? platform::WindowPixels(window, w, h) : nullptr;
    const RECT r = window ? platform::GetWindowRect(window) : RECT{};
    const int32_t cy = at.y - r.top;
    for (int32_t x = at.x; x < end; ++x) {
        const int32_t cx = x - r.left;
        *out++ = CImVector(pixels && cx >= 0 && cy >= 0 && cx < w && cy < h ? pixels[size_t(cy) * w + cx]
                                                                            : 0xFF000000u);
    }
    return end;
}

} // namespace

bool CUIHostCanvas::CanvasToCImage(HDC dc, CImage* image, const C2iVector& from)
{
    if (!dc || !image)
        return true;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return true;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x) {
            const COLORREF c = platform::GetPixel(dc, from.x + x, from.y + y); // 0x00BBGGRR
            row[x] = CImVector(0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
        }
    }
    return true;
}

bool CUIHostCanvas::CanvasToCImage(CImage* image, const C2iVector& from)
{
    HDC dc = DrawingDest();
    const bool done = CanvasToCImage(dc, image, from);
    ReleaseDrawingDest(dc);
    return done;
}

bool CUIHostCanvas::ScreenToCImage(CImage* image, const C2iVector& from)
{
    if (!image)
        return true;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return true;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX();)
            x = ScreenRun(POINT{from.x + x, from.y + y}, from.x + nav.TotalX(), row + x) - from.x;
    }
    return true;
}

bool CUIHostCanvas::BlitToScreen(CImage* image, const C2iVector& to)
{
    if (!image)
        return true;
    // Each run of a row over one window is drawn into that window, as on a screen context;
    // what lies over no window is lost.
    const CiRect area = image->ActiveArea();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        int32_t x = area.left;
        while (x < area.right) {
            const POINT at{to.x + x - area.left, to.y + y - area.top};
            int32_t run = 0;
            HWND window = platform::WindowFromPointRun(at, to.x + area.right - area.left, run);
            const int32_t end = x + (run - at.x);
            if (window) {
                const RECT r = platform::GetWindowRect(window);
                if (HDC dc = platform::GetDC(window)) {
                    const CiRect dest(at.y - r.top, at.x - r.left, at.y - r.top + 1, at.x - r.left + (end - x));
                    image->Blit(dc, CiRect(y, x, y + 1, end), dest);
                    platform::ReleaseDC(window, dc);
                }
            }
            x = end;
        }
    }
    return true;
}

// ---- Construction ---------------------------------------------------------------------------------

CUIHostCanvas::CUIHostCanvas(CUICmFunction* function, CResourceEnv* env, EStyle style)
    : CHoCanvas(CiRect(0, 0, 0, 0), nullptr, false, style, nullptr, kResPriority), env_(env)
{
    if (!CHoCanvas::IsValid() || !HoElement())
        return;
    function_ = function;
    modality_ = function ? function->Modality() : 0;
    CHoElement* old = HoElement();
    auto* root =
        new CUIHostElement(this, CElemCreate(old->Location(), false, true, false, DefaultRootName()));
    if (!root)
        return;
    if (!root->IsValid()) {
        delete root;
        return;
    }
    root->SetOptions(old->Options(), true);
    root->SetPositioning(old->Positioning(), true);
    root->SetScaling(old->Scaling(), true);
    if (old->Visible())
        root->Show(false);
    ReplaceHoElement_(root);
    valid_ = function && function->AddMember(reinterpret_cast<intptr_t>(this), &MemberProc_);
}

CUIHostCanvas::~CUIHostCanvas()
{
    if (valid_ && function_)
        function_->RemoveMember(reinterpret_cast<intptr_t>(this));
    function_ = nullptr;
    valid_ = false;
    DisposeSaveBk();
}

CUIHostElement* CUIHostCanvas::UIHoElement() const
{
    return dynamic_cast<CUIHostElement*>(HoElement());
}

int32_t CUIHostCanvas::MemberProc_(intptr_t identity, const CUIMessage* message, CCFEntryData*)
{
    auto* canvas = reinterpret_cast<CUIHostCanvas*>(identity);
    if (!canvas || !message)
        return kNoErr;
    CUIMessage copy(*message);
    return canvas->DispatchUIMessage(&copy);
}

int32_t CUIHostCanvas::Setup()
{
    if (setUp_)
        return kNoErr;
    setUp_ = true;
    CPointerBusy busy;
    const int32_t error = SetupDialog(env_);
    if (error != kNoErr)
        setUp_ = false;
    return error;
}

// ---- Binding by name -------------------------------------------------------------------------------

int32_t CUIHostCanvas::FindGetDescElementProcs(CElement* parent, const char* name, CElement*& found,
                                               TButtonProc button, THeartbeatProc heartbeat, TKeyProc key)
{
    found = nullptr;
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children || !name)
        return kErrNotFound;
    CElement* element = nullptr;
    if (children->FindByName(name, element) != kNoErr || !element)
        return kErrNotFound;
    element->SetButton(button);
    element->SetHeartbeat(heartbeat);
    element->SetKey(key);
    found = element;
    return kNoErr;
}

int32_t CUIHostCanvas::FindSetDescElementProcs(CElement* parent, const char* name, TButtonProc button,
                                               THeartbeatProc heartbeat, TKeyProc key)
{
    CElement* found = nullptr;
    return FindGetDescElementProcs(parent, name, found, button, heartbeat, key);
}

int32_t CUIHostCanvas::FindSetElementProcs(const char* name, TButtonProc button, THeartbeatProc heartbeat,
                                           TKeyProc key)
{
    return FindSetDescElementProcs(HoElement(), name, button, heartbeat, key);
}

int32_t CUIHostCanvas::FindGetElementProcs(const char* name, CElement*& found, TButtonProc button,
                                           THeartbeatProc heartbeat, TKeyProc key)
{
    return FindGetDescElementProcs(HoElement(), name, found, button, heartbeat, key);
}

// ---- Messages ---------------------------------------------------------------------------------------

int32_t CUIHostCanvas::DispatchUIMessage(CUIMessage* message)
{
    CHoElement* root = HoElement();
    if (!message || !Visible() || !root || !root->Wanted(CElement::kWantsCustom))
        return kNoErr;
    CElement* hit = nullptr;
    return root->Custom(hit, message->XY0(), *message);
}

// ---- Modality ---------------------------------------------------------------------------------------

void CUIHostCanvas::BeginModal(bool erase)
{
    CAppl* appl = CAppl::Appl();
    if (function_) {
        function_->IncreaseModality();
        modality_ = function_->Modality();
    }
    if (appl)
        appl->PushActiveWindow(this);
    Show(true, false);
    ToFront();
    if (erase)
        Erase(nullptr);
    ForceUpdate();
    if (appl)
        appl->SetPointerReady();
    CCursor::SetCursor(0, true);
}

void CUIHostCanvas::EndModal()
{
    if (CAppl* appl = CAppl::Appl())
        appl->PopActiveWindow();
    if (!function_)
        return;
    // An end without a beginning must not wrap the level round to the top.
    if (function_->Modality() > 0)
        function_->DecreaseModality();
    modality_ = function_->Modality();
    const CUIMessage changed(CUIMessage::kUIMsgNotify, "ModalityChanged", "CUIHostCanvas", "",
                             CUIMessage::kMsgGlobal);
    function_->PostMessageA(changed);
}

void CUIHostCanvas::RunModal()
{
    BeginModal(false);
    CAppl* appl = CAppl::Appl();
    if (appl) {
        appl->FlushQueue();
        appl->RunModal(true, true);
    }
    if (modality_ != 0)
        EndModal();
    Hide(false);
}

void CUIHostCanvas::StopModal()
{
    if (CAppl* appl = CAppl::Appl())
        appl->StopNested();
}

void CUIHostCanvas::SetModalityToUICmF()
{
    if (function_)
        modality_ = function_->Modality();
}

bool CUIHostCanvas::PreHeartbeatCheck(const CCFEntryParms* parms) const
{
    const CHoElement* root = HoElement();
    if ((parms && parms->Value() != 0) || (function_ && function_->Modality() != modality_) || !root ||
        !root->Wanted(CElement::kWantsHeartbeat))
        return true;
    if ((Visible() && root->Visible()) || root->InvisibleBeats())
        return false;
    return true;
}

// ---- Front window and dragging ------------------------------------------------------------------

bool CUIHostCanvas::IsFrontWindow(bool, [[maybe_unused]] bool foreground)
{
    if (CScrollingMenu::PopupMenuCount() > 0)
        return CScrollingMenu::LastActive() == DestWindow();
    // Within this process the foreground window is the active one.
    return platform::GetActiveWindow() == DestWindow();
}

bool CUIHostCanvas::ToFront()
{
    CHoCanvas::ToFront();
    platform::SetActiveWindow(DestWindow());
    return true;
}

bool CUIHostCanvas::PointInCanvas(const C2iVector& desktop) const
{
    return platform::WindowFromPoint(POINT{desktop.x, desktop.y}) == DestWindow();
}

bool CUIHostCanvas::DragWindowTest()
{
    return draggable_ && HostVirtualKeyHeld(VK_SPACE);
}

int32_t CUIHostCanvas::DragWindow(CPlatformData*)
{
    const C2iVector start = HostPointerLoc();
    platform::RunMoveLoop(DestWindow(), POINT{start.x, start.y});
    const RECT r = platform::GetWindowRect(DestWindow());
    MoveTo(C2iVector(r.left, r.top));
    dragged_ = true;
    return kStatusHandled;
}

void CUIHostCanvas::ForceUpdate()
{
    if (!Visible())
        return;
    MSG msg;
    if (platform::PeekMessage(msg, DestWindow(), WM_PAINT, WM_PAINT, true))
        platform::DispatchMessage(msg);
}

int32_t CUIHostCanvas::RenderHElemArea()
{
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    root->ResetRenderingList();
    root->ResetBlittingList();
    return root->RenderArea(root->PhLocation(), true);
}

// ---- Events ------------------------------------------------------------------------------------------

int32_t CUIHostCanvas::HandleButtonDown(CPlatformData& data)
{
    if (CScrollingMenu::PopupMenuCount() > 0)
        return 0;
    const bool alt = HostKeyHeld(EHostKey::kOption);
    if (function_ && function_->Modality() != modality_) {
        platform::MessageBeep(0xFFFFFFFFu);
        return kStatusHandled;
    }
    if (!IsFrontWindow(true, false))
        ToFront();
    if (DragWindowTest()) {
        if (!alt)
            return DragWindow(&data);
        if (CHoElement* root = HoElement()) {
            const CUIMessage reset(CUIMessage::kUIMsgNotify, "reset palettes", "", "", CUIMessage::kMsgGlobal);
            root->Notification(reset, root);
        }
    }
    return CHoCanvas::HandleButtonDown(data);
}

int32_t CUIHostCanvas::HandleKeyDown(CPlatformData& data)
{
    if (!Visible() || (function_ && function_->Modality() != modality_))
        return 0;
    return CHoCanvas::HandleKeyDown(data);
}

int32_t CUIHostCanvas::HandleSize(CPlatformData& data)
{
    if (!Visible() || (function_ && function_->Modality() != modality_))
        return 0;
    return CHoCanvas::HandleSize(data);
}

// ---- Showing and hiding ----------------------------------------------------------------------------

bool CUIHostCanvas::Show(bool toFront, bool push)
{
    CAppl* appl = CAppl::Appl();
    if (push && appl)
        appl->PushActiveWindow(this);
    if (shadowed_ && !Visible() && shadows_[3] && shadows_[4])
        MakeShadow_();
    if (toFront)
        ToFront();
    return CHoCanvas::Show(false, false);
}

bool CUIHostCanvas::Hide(bool pop)
{
    CAppl* appl = CAppl::Appl();
    if (pop && appl)
        appl->PopActiveWindow();
    if (shadowed_ && Visible()) {
        platform::ShowWindow(DestWindow(), false);
        if (appl && appl->IsFrontProcess())
            RestoreSaveBk();
        DisposeSaveBk();
    }
    return CHoCanvas::Hide(false);
}

CImElement* CUIHostCanvas::NewShadowPart_(const CiRect& location)
{
    CHoElement* root = HoElement();
    auto* part = root ? new CImElement(CElemCreate(location, true, true, true)) : nullptr;
    if (!part)
        return nullptr;
    if (!part->IsValid() || root->AddDescendent(part, 0x7FFFFFFF) != kNoErr) {
        delete part;
        return nullptr;
    }
    part->SetImLayer(0, false);
    CImParms parms;
    auto* image = new CImage(CImCreation(senv_, uint32_t(location.Width()), uint32_t(location.Height())), parms);
    if (image && !image->IsValid()) {
        delete image;
        image = nullptr;
    }
    part->SetImAutoDestroy(true);
    part->SetImage(image, false, true, true, true, true);
    return part;
}

namespace {

// Darkens the target's pixels under the mask, the mask stretched over at (the target's grid
// coordinates).
void BlendMask(CImage* target, CImage* mask, const CiRect& at, CSpoolSys* system)
{
    if (!target || !mask || at.Empty())
        return;
    CImage* source = mask;
    std::unique_ptr<CImage> stretched;
    if (int32_t(mask->UnitsPerRow()) != at.Width() || int32_t(mask->TotalRows()) != at.Height()) {
        CImParms parms;
        stretched.reset(new CImage(CImCreation(system, uint32_t(at.Width()), uint32_t(at.Height())), parms));
        if (!stretched || !stretched->IsValid() || !stretched->Resample(mask, CImage::kFilterBilinear))
            return;
        source = stretched.get();
    }
    const C2iVector savedOrigin = source->LogicalOrigin(), targetOrigin = target->LogicalOrigin();
    const CiRect savedActive = source->ActiveArea(), targetActive = target->ActiveArea();
    source->SetLogicalOrigin(at.TopLeft());
    source->ResetActiveArea();
    target->ResetLogicalOrigin();
    target->ResetActiveArea();
    target->BlendIVsRGB(source);
    source->SetLogicalOrigin(savedOrigin);
    source->SetActiveArea(savedActive);
    target->SetLogicalOrigin(targetOrigin);
    target->SetActiveArea(targetActive);
}

int32_t Width(const CImage* image)
{
    return image ? int32_t(image->UnitsPerRow()) : 0;
}

int32_t Height(const CImage* image)
{
    return image ? int32_t(image->TotalRows()) : 0;
}

} // namespace

void CUIHostCanvas::BlendRightShadow(CImage* image)
{
    CImage* const top = shadows_[1];
    const int32_t iw = Width(image), ih = Height(image);
    BlendMask(image, shadows_[3], CiRect(Height(top), 0, ih, iw), senv_);
    BlendMask(image, top, CiRect(0, 0, Height(top), Width(top)), senv_);
}

void CUIHostCanvas::BlendBotShadow(CImage* image, int32_t rightWidth)
{
    CImage* const left = shadows_[0];
    CImage* const corner = shadows_[2];
    const int32_t iw = Width(image), ih = Height(image);
    BlendMask(image, shadows_[4], CiRect(0, Width(left), ih, iw - rightWidth), senv_);
    BlendMask(image, left, CiRect(0, 0, Height(left), Width(left)), senv_);
    BlendMask(image, corner, CiRect(0, iw - Width(corner), Height(corner), iw), senv_);
}

C2iVector CUIHostCanvas::PendingShadowSpace() const
{
    if (!shadowed_ || shadowSpaceAdded_ || !shadows_[3] || !shadows_[4])
        return C2iVector(0, 0);
    return C2iVector(Width(shadows_[3]), Height(shadows_[4]));
}

void CUIHostCanvas::MakeShadow_()
{
    const int32_t w = Width(shadows_[3]), v = Height(shadows_[4]);
    if (!shadowSpaceAdded_ && Resize(C2iVector(Local().Width() + w, Local().Height() + v), false)) {
        shadowSpaceAdded_ = true;
        const int32_t W = Local().Width(), H = Local().Height();
        if (!rightShadow_)
            rightShadow_ = NewShadowPart_(CiRect(0, W - w, H - v, W));
        if (!bottomShadow_)
            bottomShadow_ = NewShadowPart_(CiRect(H - v, 0, H, W));
    }
    const CiRect d = Destination();
    if (CImage* image = rightShadow_ ? rightShadow_->Image() : nullptr) {
        ScreenToCImage(image, C2iVector(d.right - w, d.top));
        BlendRightShadow(image);
    }
    if (CImage* image = bottomShadow_ ? bottomShadow_->Image() : nullptr) {
        ScreenToCImage(image, C2iVector(d.left, d.bottom - v));
        BlendBotShadow(image, w);
    }
    CreateSaveBk(0, 0);
    for (CImElement* part : {rightShadow_, bottomShadow_}) {
        if (part)
            part->ResetBlitImage();
    }
    if (CHoElement* root = HoElement())
        root->Invalidated_(true);
}

bool CUIHostCanvas::CreateSaveBk(uint32_t extraWidth, uint32_t extraHeight)
{
    if (savedBk_ || !senv_)
        return true;
    const CiRect d = Destination();
    CImParms parms;
    savedBk_ = new CImage(CImCreation(senv_, uint32_t(d.Width()) + extraWidth, uint32_t(d.Height()) + extraHeight),
                          parms);
    if (savedBk_ && !savedBk_->IsValid())
        DisposeSaveBk();
    if (savedBk_)
        ScreenToCImage(savedBk_, d.TopLeft());
    return true;
}

bool CUIHostCanvas::RestoreSaveBk()
{
    if (savedBk_)
        BlitToScreen(savedBk_, Destination().TopLeft());
    return true;
}

bool CUIHostCanvas::DisposeSaveBk()
{
    delete savedBk_;
    savedBk_ = nullptr;
    return true;
}
