// The document window's background work on the application's heartbeat: pending drawing, the
// pointer's shape, the two status lines, the render that a button or a command asked for, and
// the render report after it. Also the render buttons, which only ask for that render.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PreviewPlayback.h"

namespace {

// The framework's pointer shapes of the working view and the image.
enum : int32_t {
    kDocPointerSpace = 108,         // Space held: the hand
    kDocPointerOption = 115,        // Space and Option
    kDocPointerImage = 118,         // over the render image
    kDocPointerCommandOption = 120, // Space, Command and Option
    kDocPointerCommand = 121,       // Space and Command
    kDocPointerCamera = 124,        // over the scene camera's aim line
};
constexpr UINT kDocKeySpace = 32;
// Main flag of an object that solo mode hid; attribute flag of a hidden object; the object
// flag of an object left out of the polygon count.
constexpr uint32_t kDocInfoSoloHidden = 0x10;
constexpr uint32_t kDocInfoUncounted = 0x20000;
// Texts of "image info": the image's size; one object, objects, polygons, one polygon, no
// polygons, no objects.
enum : uint32_t {
    kInfoImageSize = 1,
    kInfoOneObject = 2,
    kInfoObjects = 3,
    kInfoPolygons = 4,
    kInfoMovieTitle = 5,
    kInfoMovieFrame = 6,
    kInfoOnePolygon = 7,
    kInfoNoPolygons = 8,
    kInfoNoObjects = 9,
};

constexpr const char* kDocImageInfoList = "image info";

// Text n of the list formatted with the numbers, when the text takes exactly such numbers (the
// list comes from a file); the fallback format otherwise.
std::string DocInfoFormat(CIxText& list, uint32_t n, const char* fallback, long a, long b = 0)
{
    const char* text = list.Text(n);
    const char* format = text && IxFormatMatches(fallback, text) ? text : fallback;
    char line[256];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// The shapes of a held Space: Command with and without Option, Option alone (only where the
// view may be turned), and neither.
int32_t DocSpacePointer(CAppl& appl, bool optionTurns)
{
    if (appl.ControlDown())
        return appl.OptionDown() ? kDocPointerCommandOption : kDocPointerCommand;
    if (appl.OptionDown())
        return optionTurns ? kDocPointerOption : -1;
    return kDocPointerSpace;
}

bool DocObjectHidden(const C3dObject* o)
{
    return (o->Flags() & kDocInfoSoloHidden) != 0;
}

} // namespace

int32_t CDocWindow::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    return reinterpret_cast<CDocWindow*>(identity)->Heartbeat(parms);
}

int32_t CDocWindow::SubscribeHeartbeat()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return kNoErr;
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    heartbeatSubscribed_ = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &HeartbeatProc_) ? 1 : 0;
    return heartbeatSubscribed_ ? kNoErr : int32_t(kErrOutOfMemory);
}

int32_t CDocWindow::Heartbeat(const CCFEntryParms* parms)
{
    CUICmFunction* function = UICmF();
    if ((parms && parms->Value() != 0) || (function && function->Modality() != Modality()) || !Visible())
        return kNoErr;
    if (displayFlags_ & (kDocStateWorking | kDocStateRenderInView)) {
        if (redrawFlags_ & kRedrawAll)
            return UpdateViews();
        UpdatePointer(nullptr);
    }
    if (displayFlags_ & kDocStateImage) {
        UpdateRenderPointer();
        if (renderRequest_ & (CRenderWindow::kRequestRender | CRenderWindow::kRequestBlit)) {
            const bool blit = (renderRequest_ & CRenderWindow::kRequestBlit) != 0;
            const int32_t result = RunRenderCommand();
            if (blit && patchMarquee_ && patchMarquee_->Visible())
                Repaint(nullptr);
            return result;
        }
    }
    CAppl* appl = CAppl::Appl();
    auto* platform = dynamic_cast<CPlatform*>(appl);
    if (sprayHost_.reportPending && appl && appl->IsFrontProcess() && !appl->Minimized()) {
        sprayHost_.reportPending = 0;
        // The render wrote its progress into the title: the title is the program's own again.
        if (platform && platform->AppWindow()) {
            char title[256];
            std::snprintf(title, sizeof title, "%s", platform::GetWindowTitle(platform->AppWindow()));
            platform::SetWindowTitle(platform->AppWindow(), title);
        }
        CUIMessage report(CUIMessage::kUIMsgNotify, "render report", nullptr, "doc image", CUIMessage::kMsgLocal);
        return function ? function->SendUIMessage(&report) : kNoErr;
    }
    return kNoErr;
}

int32_t CDocWindow::RunRenderCommand()
{
    // The command reads and clears the window's request bits through its view of the window.
    sprayHost_.renderRequest = renderRequest_;
    sprayHost_.reportOption = optionCommands_.reportOption;
    renderRunning_ = 1;
    const int32_t result = RenderCommand(sprayHost_);
    renderRunning_ = 0;
    // The image now shows the scene as it is.
    renderMade_ = 1;
    changedSinceRender_ = 0;
    renderRequest_ = sprayHost_.renderRequest;
    // The image view shows what was rendered.
    if (displayFlags_ & kDocStateImage)
        ShowImageView_(true);
    statusLinesCurrent_ = 0;
    return result;
}

int32_t CDocWindow::UpdatePointer(const C2iVector* point)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return kNoErr;
    // A shown preview movie keeps the pointer to itself.
    if (nanoMovieShown_)
        return TrackMoviePreview(point);
    C2iVector at = point ? *point : C2iVector();
    if (!point) {
        const POINT p = platform::GetCursorPos();
        const CiRect local = ClientArea_();
        const C2iVector inWindow = FulcrumDesktopToLocal(C2iVector(p.x, p.y));
        if (!local.InOpenR(inWindow))
            return kNoErr;
        // In the view's picture ("doc image" coordinates).
        at = inWindow;
        if (viewElement_)
            at -= viewElement_->Translate(viewElement_->LocalLocation(), nullptr).TopLeft();
    }
    if (appl->IsKeyDown(kDocKeySpace)) {
        const C3dObject* view = document_.CurrentCamera();
        const bool turns = view && (view == document_.StandardCamera(0) || view == document_.StandardCamera(7));
        if (const int32_t shape = DocSpacePointer(*appl, turns); shape >= 0)
            CCursor::SetCursor(shape);
        return kNoErr;
    }
    // The scene camera's aim line, when another camera's view shows it, can be dragged. Over a
    // handle of the active manipulator its hover keeps the handle's pointer (and follows the keys
    // held); everywhere else the arrow.
    if (AimLineUnder_(at)) {
        CCursor::SetCursor(kDocPointerCamera);
    } else {
        const C3dObjectTable* selection = document_.Selection().list;
        const bool onHandle = selection && selection->Used() > 0 && currentManipulator_ && !manipulationDragging_ &&
                              !(displayFlags_ & kDocStateImage) &&
                              currentManipulator_->MouseMove(draw_, at) != kErrGeneric;
        if (!onHandle)
            CCursor::SetCursor(CCursor::kArrow);
    }
    return ShowObjectInfo();
}

// ---- The preview movie under the pointer ----------------------------------------------------------

uint32_t CDocWindow::sMovieClickTicks = 0;
int32_t CDocWindow::sMovieClickFrame = -1;

namespace {

// The storyboard frame at a point of the view image: -1 off the cells or past the movie's end.
int32_t DocMovieFrameAt(const CNanoMovie& movie, const C2iVector& at)
{
    int32_t frame = -1;
    if (movie.Cells() <= 0 || movie.FrameAtPoint(at.x, at.y, frame) != kNoErr || frame < 0 ||
        uint32_t(frame) >= movie.FrameCount())
        return -1;
    return frame;
}

} // namespace

int32_t CDocWindow::TrackMoviePreview(const C2iVector* point)
{
    CNanoMovie* movie = nanoMovie_.get();
    if (!movie)
        return kNoErr;
    C2iVector at = point ? *point : C2iVector(-1, -1);
    if (!point && viewElement_) {
        const POINT p = platform::GetCursorPos();
        const C2iVector local = FulcrumDesktopToLocal(C2iVector(p.x, p.y));
        if (ClientArea_().InOpenR(local)) {
            at = local;
            at -= viewElement_->Translate(viewElement_->LocalLocation(), nullptr).TopLeft();
        }
    }
    const bool inView = viewImage_ && at.x >= 0 && at.y >= 0 && at.x < int32_t(viewImage_->UnitsPerRow()) &&
                        at.y < int32_t(viewImage_->TotalRows());
    const int32_t frame = inView ? DocMovieFrameAt(*movie, at) : -1;
    bool changed = false;
    if (frame < 0) {
        if (movie->HasCurrent()) {
            movie->ClearMarks(false, true, true);
            changed = true;
        }
    } else if (frame != movieHoverFrame_) {
        NanoMovieSelectFrame(SNanoSelection{frame, false, true}, *movie);
        changed = true;
    }
    changed = changed || frame != movieHoverFrame_;
    const bool entered = inView && !movieHoverInView_;
    movieHoverFrame_ = frame;
    movieHoverInView_ = inView ? 1 : 0;
    if (!changed && !entered)
        return kNoErr;
    if (frame < 0) {
        SendStatusLines_("", "");
        return kNoErr;
    }
    std::string title = "14Movie Preview", line = "12Frame #" + std::to_string(frame);
    if (ResEnv()) {
        CIxTextLocal info(*ResEnv(), kDocImageInfoList, 0);
        if (info.IsValid()) {
            if (const char* t = info.Text(kInfoMovieTitle); t && *t)
                title = t;
            line = DocInfoFormat(info, kInfoMovieFrame, "12Frame #%ld", long(frame));
        }
    }
    SendStatusLines_(title.c_str(), line.c_str());
    return kNoErr;
}

int32_t CDocWindow::TrackPreviewMovie(const C2iVector& point)
{
    CAppl* appl = CAppl::Appl();
    CNanoMovie* movie = nanoMovie_.get();
    if (!appl || !movie || !viewElement_)
        return kNoErr;
    const auto inImage = [this](const C2iVector& desktop) {
        C2iVector local = FulcrumDesktopToLocal(desktop);
        local -= viewElement_->Translate(viewElement_->LocalLocation(), nullptr).TopLeft();
        return local;
    };
    const uint32_t offset = recordedFirst_;
    // A second press on the frame the last one started on, within half the double-click time
    // (in ticks of 1/60 s), only redraws.
    const uint32_t doubleTicks = uint32_t(CUIHostCanvas::kDoubleClickMs) * 3 / 100;
    if (sMovieClickTicks != 0 && CTimer::Ticks() - sMovieClickTicks < doubleTicks && sMovieClickFrame >= 0 &&
        DocMovieFrameAt(*movie, inImage(point)) == sMovieClickFrame) {
        InvalidateViews(true, true);
        return kNoErr;
    }
    int32_t result = kNoErr, last = -1;
    bool first = true;
    C2iVector at = point;
    do {
        const C2iVector here = inImage(at);
        const int32_t frame = DocMovieFrameAt(*movie, here);
        if (frame >= 0 && frame != last) {
            if ((result = movie->LoadFrame(frame)) != kNoErr)
                break;
            movie->ShowDisplayImage();
            NanoMovieSelectFrame(SNanoSelection{frame, false, true}, *movie);
            if (CTimePalette::sTimePalette)
                result = CTimePalette::sTimePalette->SetCurrentFrame(uint32_t(frame) + offset);
            else
                document_.Clock().SetCurrentFrame(uint32_t(frame) + offset);
            if (result != kNoErr)
                break;
            if (first)
                sMovieClickFrame = frame;
            first = false;
            last = frame;
        }
        TrackMoviePreview(&here);
    } while (appl->TrackMouseDown(at));
    if (first)
        sMovieClickFrame = -1;
    if (result == kNoErr && last >= 0) {
        result = movie->LoadFrame(last);
        SceneChanged();
    }
    sMovieClickTicks = CTimer::Ticks();
    return result;
}

int32_t CDocWindow::UpdateRenderPointer()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return kNoErr;
    const POINT p = platform::GetCursorPos();
    if (appl->IsKeyDown(kDocKeySpace)) {
        if (const int32_t shape = DocSpacePointer(*appl, true); shape >= 0)
            CCursor::SetCursor(shape);
        return kNoErr;
    }
    const C2iVector local = FulcrumDesktopToLocal(C2iVector(p.x, p.y));
    if (ClientArea_().InOpenR(local)) {
        bool overPatch = false, overImage = false;
        if (viewElement_ && viewElement_->Visible()) {
            const CiRect shown = viewElement_->Translate(viewElement_->LocalLocation(), nullptr);
            overImage = shown.InOpenR(local);
            if (patchMarquee_ && patchMarquee_->Visible()) {
                C2iVector inImage = local;
                inImage -= shown.TopLeft();
                const CiRect patch = patchMarquee_->Translate(patchMarquee_->LocalLocation(), viewElement_);
                // The patch's edges belong to it.
                overPatch = inImage.x >= patch.left && inImage.x <= patch.right && inImage.y >= patch.top &&
                            inImage.y <= patch.bottom;
            }
        }
        CCursor::SetCursor(!overPatch && overImage ? kDocPointerImage : int32_t(CCursor::kArrow));
    }
    if (statusLinesCurrent_)
        return kNoErr;
    statusLinesCurrent_ = 1;
    if (!ResEnv())
        return kNoErr;
    CIxTextLocal info(*ResEnv(), kDocImageInfoList, 0);
    if (!info.IsValid())
        return kNoErr;
    const std::string name = std::string("12") + document_.GetTitle();
    const long width = viewImage_ ? long(viewImage_->UnitsPerRow()) : 0;
    const long height = viewImage_ ? long(viewImage_->TotalRows()) : 0;
    const std::string size = DocInfoFormat(info, kInfoImageSize, "10%ld x %ld", width, height);
    SendStatusLines_(name.c_str(), size.c_str());
    return kNoErr;
}

int32_t CDocWindow::ShowObjectInfo()
{
    if (objectInfoSuppressed_ || statusLinesCurrent_)
        return kNoErr;
    CIxTextLocal* info = nullptr;
    std::unique_ptr<CIxTextLocal> held;
    if (ResEnv()) {
        held = std::make_unique<CIxTextLocal>(*ResEnv(), kDocImageInfoList, 0);
        if (held->IsValid())
            info = held.get();
    }
    if (!info) {
        statusLinesCurrent_ = 1;
        return kNoErr;
    }
    C3dObjectSpoolTable& table = document_.ObjectTable();
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    long objects = 0, polygons = 0;
    const C3dObject* only = nullptr;
    const C3dObjectTable* selection = document_.Selection().list;
    const uint32_t selected = selection ? selection->Used() : 0;
    const auto counted = [](const C3dObject* o) {
        return o->IsValid() && o->FamilyCode() != FourCC("camr") && o->TypeCode() != FourCC("grou") &&
               !C3dObject::TestAttributeFlag(o, C3dObject::kHidden) && !(o->StateFlags() & kDocInfoUncounted);
    };
    if (selected == 0) {
        // Every object but the sun, the view camera the table carries (a new document counts one
        // object, its ground) and those solo mode hid.
        objects = long(table.Used()) - 1;
        for (uint32_t i = 0; i < table.Used(); ++i) {
            const auto* o = dynamic_cast<const C3dObject*>(*table[i]);
            if (!o || !o->IsValid())
                continue;
            const bool sun = o->FamilyCode() == FourCC("lght") && o->TypeCode() == FourCC("sunl");
            if (o->FamilyCode() == FourCC("camr") || (!sun && DocObjectHidden(o)))
                --objects;
            else if (counted(o))
                polygons += long(o->PrimitiveCount());
        }
    } else {
        for (uint32_t i = 0; i < selected; ++i) {
            const C3dObject* o = *selection->GetEntry(i);
            if (!o)
                continue;
            if (DocObjectHidden(o))
                continue;
            ++objects;
            only = o;
            if (counted(o))
                polygons += long(o->PrimitiveCount());
        }
        if (objects != 1)
            only = nullptr;
    }
    std::string first;
    if (only && !CIntlSupport::IsKanji()) {
        first = std::string("13") + only->Name();
        if (only->FamilyCode() == FourCC("camr") && ResEnv()) {
            CIxTextLocal special(*ResEnv(), "Special object names", 0);
            if (special.IsValid() && special.Text(0))
                first = std::string("13") + special.Text(0);
        }
    } else if (objects <= 0) {
        first = info->Text(kInfoNoObjects) ? info->Text(kInfoNoObjects) : "";
    } else {
        first = DocInfoFormat(*info, objects == 1 ? kInfoOneObject : kInfoObjects, "10%ld", objects);
    }
    const std::string second = polygons == 0 ? std::string(info->Text(kInfoNoPolygons) ? info->Text(kInfoNoPolygons) : "")
                                             : DocInfoFormat(*info, polygons == 1 ? kInfoOnePolygon : kInfoPolygons,
                                                             "10%ld", polygons);
    SendStatusLines_(first.c_str(), second.c_str());
    statusLinesCurrent_ = 1;
    return kNoErr;
}

void CDocWindow::SendStatusLines_(const char* first, const char* second)
{
    CUICmFunction* function = UICmF();
    if (!function)
        return;
    CUIMessage status(CUIMessage::EUIMsgType(5), first, second, "control palette", CUIMessage::kMsgLocal);
    function->SendUIMessage(&status);
}

// ---- What asks for a render ------------------------------------------------------------------

int32_t CDocWindow::HandleRenderButtons(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return 0;
    const char* name = message->IDName();
    if (!name)
        return 0;
    const bool all = std::strcmp(name, "render all button") == 0;
    const bool resume = std::strcmp(name, "resume render button") == 0;
    const bool clear = std::strcmp(name, "clear & render button") == 0;
    if (!all && !resume && !clear)
        return 0;
    if (!(displayFlags_ & kDocStateImage)) {
        // The render is shown in the image view, the chiclets out of its way.
        SetDisplayState(kDocStateImage);
        for (CElement* chiclet : chiclets_)
            if (chiclet)
                chiclet->Hide(false);
        Invalidate(nullptr);
    }
    renderRequest_ |= CRenderWindow::kRequestRender;
    C3dRaytraceParm* parm = document_.GetRaytraceParm();
    if (all) {
        if (patchMarquee_)
            patchMarquee_->Hide(true);
        const int32_t height = sprayHost_.ImageHeight(), width = sprayHost_.ImageWidth();
        sprayHost_.RenderRect() = CiRect(0, 0, height, width);
        CDocSettings* settings = document_.GetDocSettings();
        CHolder holder(settings, true);
        if (settings && holder.IsHeld() && settings->Record()) {
            settings->Record()->renderTop = 0;
            settings->Record()->renderLeft = 0;
            settings->Record()->renderBottom = height;
            settings->Record()->renderRight = width;
        }
    }
    if (resume && parm->progress[C3dRaytraceParm::kSavedBlockSize] == -1)
        platform::MessageBeep(0);
    if (all || clear) {
        renderRequest_ |= CDocRenderOptions::kRequestRestart;
        parm->ResetProgress();
    }
    return kStatusHandled;
}
