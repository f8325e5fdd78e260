#include "quarn/animui/TimeRoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"

CTimeRoom* CTimeRoom::sTimeRoom = nullptr;
CElement* CTimeRoom::sHoverElement = nullptr;
CImElement* CTimeRoom::sHoverMark = nullptr;
CImElement* CTimeRoom::sHighlightedDot = nullptr;
CImElement* CTimeRoom::sHighlightedMemory = nullptr;

namespace {

constexpr uint32_t kTimeRoomReturn = 0x0D;
constexpr uint32_t kTimeRoomEscape = 0x1B;
constexpr int32_t kTimeRoomHandCursor = 108;
constexpr int32_t kTimeRoomMarkerCursor = 112;
constexpr int32_t kTimeRoomPreviewCursor = 124;

bool TimeRoomInside(CElement* element, const C2iVector& p)
{
    const CiRect r = element->Location();
    return p.x >= 0 && p.x < r.Width() && p.y >= 0 && p.y < r.Height();
}

// A kind-1 message of the element with its two points, passed on as its notification.
int32_t TimeRoomNotify(CElement* element, const C2iVector& xy0, const C2iVector& xy1)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, xy1, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

void TimeRoomWaitTicks(uint32_t ticks)
{
    CTimer timer;
    timer.DelayTicks(ticks);
}

uint32_t TimeRoomEntries(CImElement* image)
{
    return image && image->IxImage() ? image->IxImage()->Entries() : 0;
}

} // namespace

CAppl* CTimeRoom::ApplOf_(CElement* element)
{
    CTimeRoom* room = OfElement(element);
    return room ? room->appl_ : nullptr;
}

CTimeRoom* CTimeRoom::OfElement(CElement* element)
{
    if (element)
        if (CElement* root = element->Root())
            if (auto* host = dynamic_cast<CUIHostElement*>(root))
                if (auto* room = dynamic_cast<CTimeRoom*>(host->UIHoCanvas()))
                    return room;
    return sTimeRoom;
}

// ---- Construction ----------------------------------------------------------------------------------

CTimeRoom::CTimeRoom(CUICmFunction* commands, CResourceEnv* env, CAppl* appl, EStyle style)
    : CUIHostCanvas(commands, env, style), appl_(appl)
{
    if (IsValid())
        sTimeRoom = this;
}

CTimeRoom::~CTimeRoom()
{
    if (timeScaleImage_)
        SetTimeScaleSource(nullptr);
    // The user's presets are kept on the way out too, when the room was set up.
    if (setUp_)
        SavePresets();
    // The slots show the presets' pictures: they let go of them before the presets go.
    ReleaseImages();
    if (slotsShowPresets_)
        for (CImElement* slot : presetSlots_)
            if (slot)
                slot->SetImage(static_cast<CImage*>(nullptr), false, false, false, false, false);
    tracks_.ReleaseFrom(0);
    // Marks in rows belong to their rows; the spare ones to the room.
    for (CImElement* mark : spareMarks_)
        delete mark;
    spareMarks_.clear();
    delete ownCamera_;
    for (C3dCamera* memory : cameraMemories_)
        delete memory;
    if (CAppl* appl = appl_)
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (sTimeRoom == this)
        sTimeRoom = nullptr;
    sHoverElement = nullptr;
    sHoverMark = nullptr;
    sHighlightedDot = nullptr;
    sHighlightedMemory = nullptr;
}

int32_t CTimeRoom::Create(CTimeRoom*& out, CUICmFunction* commands, CResourceEnv* env, CAppl* appl)
{
    out = new (std::nothrow) CTimeRoom(commands, env, appl);
    if (!out)
        return kErrOutOfMemory;
    if (!out->IsValid()) {
        delete out;
        out = nullptr;
        return 13;
    }
    return kNoErr;
}

CDocWindowLink* CTimeRoom::Link_() const { return CDocWindowLink::sDocWindowLink; }

C3dDocument* CTimeRoom::Document_() const { return CDocWindowLink::Document(); }

w3dCAnimManager* CTimeRoom::Clock_() const
{
    C3dDocument* document = Document_();
    return document ? &document->Clock() : nullptr;
}

CElement* CTimeRoom::Element(const char* path) const
{
    CElement* found = nullptr;
    if (HoElement() && path)
        HoElement()->FindByPathName(path, found);
    return found;
}

int32_t CTimeRoom::Bind_(CElement* parent, const char* name, CElement** out, TButtonProc button,
                         THeartbeatProc heartbeat)
{
    CElement* found = nullptr;
    if (!parent || FindGetDescElementProcs(parent, name, found, button, heartbeat, nullptr) != kNoErr || !found)
        return kErrNotFound;
    if (out)
        *out = found;
    return kNoErr;
}

void CTimeRoom::SnapToMultiple(double& value, double step)
{
    if (std::fabs(step) < 1e-10)
        return;
    const double remainder = std::fmod(value, step);
    if (std::fabs(remainder) < 1e-10)
        return;
    const double base = value - remainder;
    if (std::fabs(remainder) >= std::fabs(step) * 0.5)
        value = base + (value < 0.0 ? -std::fabs(step) : std::fabs(step));
    else
        value = base;
}

int32_t CTimeRoom::GetSpecialObjectName(CResourceEnv* env, uint32_t i, char* text, uint32_t size)
{
    if (!text || size == 0)
        return kErrInvalidParameter;
    text[0] = 0;
    if (!env)
        return kErrNotFound;
    CIxTextLocal list(*env, kSpecialNamesList, 0);
    if (!list.IsValid() || i >= list.Entries() || !list.Text(i))
        return kErrNotFound;
    std::snprintf(text, size, "%s", list.Text(i));
    return kNoErr;
}

void CTimeRoom::SetSecondsPerPixel(float spp)
{
    secondsPerPixel_ = ClampFloat(spp, 0.0005f, 0.9f);
    const w3dCAnimManager* clock = Clock_();
    framesPerPixel_ = secondsPerPixel_ * float(clock ? clock->FrameRate() : 24.0);
}

// ---- Set-up ----------------------------------------------------------------------------------------

void CTimeRoom::InitMarkerGeometry()
{
    leftMarkerWidth_ = startMarker_ ? startMarker_->Location().Width() : 0;
    markerBarWidth_ = timeScaleBar_ ? timeScaleBar_->Location().Width() : 0;
    currentMarkerHalf_ = currentMarker_ ? currentMarker_->Location().Width() / 2 + 1 : 0;
    for (CImElement* marker : {currentMarker_, startMarker_, endMarker_})
        if (marker) {
            marker->SetUserData0(0);
            marker->SetImOpacity(0.5f, false);
        }
}

int32_t CTimeRoom::SetupElements(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayoutName))
        return err;
    CElement* root = HoElement();
    if (!root)
        return kErrNotFound;
    root->SetLocation(C2iVector(0, 0), false);
#define TR_BIND(expr)                                                                                 \
    do {                                                                                              \
        if (const int32_t bindError = (expr))                                                         \
            return bindError;                                                                         \
    } while (0)
    auto image = [](CElement* e) { return dynamic_cast<CImElement*>(e); };
    CElement* found = nullptr;
    // 1. The track area, Done and the time dots.
    TR_BIND(Bind_(root, "timeline area", &trackArea_, &TrackAreaButton, nullptr));
    // The rows (priorities 0, 1, ...) lie over the area's own picture and take clicks first.
    trackArea_->SetRelativePriority(-1, false);
    TR_BIND(Bind_(root, "time room background bottom", &bottom_, nullptr, nullptr));
    TR_BIND(Bind_(bottom_, "ok", &found, &DefIxImButton, &GlowHover));
    ok_ = image(found);
    if (!ok_)
        return kErrNotFound;
    ok_->SetKey(&OkKey);
    for (int32_t i = 0; i < kTimeDotCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "time dot %d", int(i));
        TR_BIND(Bind_(root, name, &found, &TimeDotButton, &GlowHover));
        timeDots_[i] = image(found);
        if (!timeDots_[i])
            return kErrNotFound;
        timeDots_[i]->SetUserData2(1);
        timeDots_[i]->SetUserData0(i);
    }
    // 2. The scroll bar, the time text and the scale indicator.
    TR_BIND(Bind_(root, "scroll bar", &scrollBar_, nullptr, nullptr));
    TR_BIND(Bind_(scrollBar_, "scroll up", &found, &DefLocalNotifyButton, &GlowHover));
    scrollUp_ = image(found);
    TR_BIND(Bind_(scrollBar_, "scroll down", &found, &DefLocalNotifyButton, &GlowHover));
    scrollDown_ = image(found);
    TR_BIND(Bind_(scrollBar_, "scroll knob", &found, &ScrollKnobButton, nullptr));
    scrollKnob_ = image(found);
    TR_BIND(Bind_(root, "smpte", &found, &DefLocalNotifyButton, nullptr));
    smpte_ = dynamic_cast<CTxElement*>(found);
    TR_BIND(Bind_(root, "scale indicator", &found, &OpacityTestedButton, &ScaleIndicatorHover));
    scaleIndicator_ = image(found);
    TR_BIND(Bind_(root, "scale indicator arrow", &found, &OpacityTestedButton, nullptr));
    scaleArrow_ = image(found);
    if (!scrollUp_ || !scrollDown_ || !scrollKnob_ || !smpte_ || !scaleIndicator_ || !scaleArrow_)
        return kErrNotFound;
    InitScaleIndicator();
    TR_BIND(Bind_(root, "top controls shadow", &shadow_, nullptr, nullptr));
    TR_BIND(Bind_(root, "scrubber line", &scrubberLine_, nullptr, nullptr));
    TR_BIND(Bind_(root, "curtimelinetext", &found, nullptr, nullptr));
    channelText_ = dynamic_cast<CTxElement*>(found);
    TR_BIND(Bind_(root, "curobjecttext", &found, nullptr, nullptr));
    itemText_ = dynamic_cast<CTxElement*>(found);
    // 3. The time scale and its three markers.
    TR_BIND(Bind_(root, "timescale bar", &timeScaleBar_, nullptr, nullptr));
    TR_BIND(Bind_(timeScaleBar_, "timescale selection arrow", &found, &OpacityTestedButton, &MarkerHover));
    currentMarker_ = image(found);
    TR_BIND(Bind_(timeScaleBar_, "timescale arrow left", &found, &OpacityTestedButton, &MarkerHover));
    startMarker_ = image(found);
    TR_BIND(Bind_(timeScaleBar_, "timescale arrow right", &found, &OpacityTestedButton, &MarkerHover));
    endMarker_ = image(found);
    TR_BIND(Bind_(timeScaleBar_, "timescale image", &found, &MessageButton, &SpaceHover));
    timeScaleImage_ = image(found);
    if (!channelText_ || !itemText_ || !currentMarker_ || !startMarker_ || !endMarker_ || !timeScaleImage_)
        return kErrNotFound;
    currentMarker_->SetPriority(0x400003E7, false);
    startMarker_->SetPriority(0x400001F3, false);
    endMarker_->SetPriority(0x400001F3, false);
    timeScaleImage_->SetUserData2(kTimeRoomHandCursor);
    timeScaleImage_->SetRender(&DrawTimeScale);
    SetTimeScaleSource(&timeScaleSource_);
    for (CImElement* marker : {currentMarker_, startMarker_, endMarker_})
        marker->SetUserData2(kTimeRoomMarkerCursor);
    InitMarkerGeometry();
    timeScaleRect_ = timeScaleBar_->Translate(timeScaleBar_->LocalLocation(), nullptr);
    // 5. The preview and option buttons.
    TR_BIND(Bind_(root, "top controls", &topControls_, nullptr, nullptr));
    TR_BIND(Bind_(topControls_, "render preview", nullptr, &DefLocalNotifyButton, &GlowHover));
    for (const char* name : {"zoom in", "zoom out", "fit in view"})
        TR_BIND(Bind_(topControls_, name, nullptr, &PressButton, &GlowHover));
    TR_BIND(Bind_(topControls_, "pan", &found, &OpacityTestedButton, &GlowHover));
    found->SetUserData2(kTimeRoomPreviewCursor);
    TR_BIND(Bind_(topControls_, "render selection", &found, &DefLocalNotifyButton, &GlowHover));
    renderSelection_ = image(found);
    TR_BIND(Bind_(topControls_, "velocity preset", nullptr, &DefLocalNotifyButton, nullptr));
    // 6. The eight preset slots.
    for (int32_t i = 0; i < kPresetSlots; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "%s%d", "velocity preset", int(i));
        TR_BIND(Bind_(root, name, &found, &PresetSlotButton, nullptr));
        presetSlots_[i] = image(found);
        if (!presetSlots_[i])
            return kErrNotFound;
        found->SetUserData0(i);
    }
    // 7. The curve area and its scales.
    TR_BIND(Bind_(root, "curve area", &curveArea_, &OpacityTestedButton, nullptr));
    if (int32_t err = SetupCurveArea_(*env))
        return err;
    TR_BIND(Bind_(root, "curve scale area top", &curveScaleTop_, nullptr, nullptr));
    TR_BIND(Bind_(root, "curve scale area right", &curveScaleRight_, nullptr, nullptr));
    curveScaleTop_->SetRender(&DrawCurveScale);
    curveScaleRight_->SetRender(&DrawCurveScale);
    {
        // Without the style the scales show their ticks in grey and no values.
        CFoStyle* style = nullptr;
        if (CFoStyle::CreateFromRes(style, *env, "curve scale font") == kNoErr)
            curveScaleFont_.reset(style);
        else
            delete style;
    }
    // 8. The camera memories and the preview.
    for (int32_t i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "memory dot %d", int(i));
        TR_BIND(Bind_(root, name, &found, &CameraMemoryButton, &MemoryHover));
        found->SetUserData2(1);
        found->SetUserData0(i);
    }
    TR_BIND(Bind_(root, "preview screen area", &found, &MessageButton, nullptr));
    previewArea_ = image(found);
    if (!previewArea_)
        return kErrNotFound;
    // The preview draws into a picture of its own.
    if (!previewImage_) {
        CImParms parms;
        const CiRect box = previewArea_->Location();
        auto* picture = new (std::nothrow)
            CImage(CImCreation(SpoolEnv(), uint32_t(box.Width()), uint32_t(box.Height())), parms);
        if (!picture)
            return kErrOutOfMemory;
        if (!picture->IsValid() || previewArea_->SetImage(picture, false, true, false, false, false) != kNoErr) {
            delete picture;
            return kErrOutOfMemory;
        }
        previewImage_ = picture;
    }
    previewArea_->SetUserData2(kTimeRoomPreviewCursor);
    // 9. The drawer.
    TR_BIND(Bind_(root, "drawer", &drawer_, nullptr, nullptr));
    for (int32_t i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "drawer %d", int(i + 1));
        TR_BIND(Bind_(drawer_, name, &found, &PressButton, &GlowHover));
        drawerButtons_[i] = image(found);
    }
    TR_BIND(Bind_(drawer_, "drawer arrow left", nullptr, &PressButton, &GlowHover));
    TR_BIND(Bind_(drawer_, "drawer arrow right", nullptr, &PressButton, &GlowHover));
    TR_BIND(Bind_(drawer_, "drawer scrubber bar", nullptr, nullptr, nullptr));
    TR_BIND(Bind_(drawer_, "drawer scrubber", nullptr, &OpacityTestedButton, nullptr));
    drawer_->SetUserData0(1);
#undef TR_BIND

    // The picture lists of the key marks and of the track colours.
    buttonPictures_.reset(new (std::nothrow) CIxImage(*env, kButtonPictures, 0));
    trackColours_.reset(new (std::nothrow) CIxImage(*env, kTrackColours, 0));
    if (!buttonPictures_ || !trackColours_)
        return kErrOutOfMemory;
    if (buttonPictures_->Result() != kNoErr || trackColours_->Result() != kNoErr)
        return kErrNotFound;

    // 10. The room's heartbeat replaces any earlier one of its own.
    CAppl* appl = appl_;
    if (!appl)
        return 13;
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (!appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &Heartbeat_))
        return 13;
    // 11. The own camera and the special names.
    if (!ownCamera_) {
        ownCamera_ = MakeTimeRoomCamera();
        if (!ownCamera_)
            return kErrOutOfMemory;
    }
    // The special names of the camera, the sun and the sky: a missing list leaves the
    // items' own names.
    const uint32_t special[3] = {0, 8, 9};
    for (int32_t i = 0; i < 3; ++i)
        if (GetSpecialObjectName(env, special[i], specialNames_[i], sizeof specialNames_[i]) != kNoErr)
            specialNames_[i][0] = 0;
    ClampFloat(0.0f, 0.0f, 0.0f);
    SetSecondsPerPixel(secondsPerPixel_);
    setUp_ = true;
    sTimeRoom = this;
    return kNoErr;
}

int32_t CTimeRoom::HandleResume([[maybe_unused]] CPlatformData& data)
{
    if (open_)
        CoverMonitor();
    return kNoErr;
}

void CTimeRoom::CoverMonitor()
{
    const HWND window = DestWindow();
    SMonitorInfo monitor{};
    if (!window || !platform::MonitorAt(platform::MonitorFromWindow(window), monitor))
        return;
    const RECT placed = platform::GetWindowRect(window);
    const RECT& b = monitor.bounds;
    if (placed.left == b.left && placed.top == b.top && placed.right - placed.left == b.right - b.left &&
        placed.bottom - placed.top == b.bottom - b.top)
        return;
    Resize(C2iVector(b.right - b.left, b.bottom - b.top), false);
    MoveTo(C2iVector(b.left, b.top));
    if (HoElement())
        HoElement()->Invalidated(true);
}

// ---- Messages --------------------------------------------------------------------------------------

int32_t CTimeRoom::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible() || !open_)
        return kNoErr;
    const char* name = message->IDName() ? message->IDName() : "";
    if (message->GroupEqual(kGroup)) {
        if (message->MsgType() == CUIMessage::kUIMsgNotify)
            return DispatchRoomMessage(message);
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    // A time change told by another window.
    if (std::strcmp(name, "time room") == 0)
        return DispatchRoomMessage(message);
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CTimeRoom::DispatchRoomMessage(CUIMessage* message)
{
    const char* name = message->IDName() ? message->IDName() : "";
    const bool kind1 = message->MsgType() == CUIMessage::kUIMsgNotify;
    auto is = [name](const char* text) { return UINameIs(name, text); };
    [[maybe_unused]] CAppl* appl = appl_;
    w3dCAnimManager* clock = Clock_();
    if (is("ok"))
        return Close();
    if (is("time room")) {
        if (!kind1) {
            if (previewArea_)
                previewArea_->Invalidated(true);
            return kHandled;
        }
        CAnimationModeKeeper animating(clock);
        PlaceTimeMarkers(1);
        if (timeScaleImage_)
            timeScaleImage_->Invalidated(true);
        ShowTimeText();
        if (int32_t err = LayoutTracks(true, false, false))
            return err;
        if (int32_t err = Refresh(true, true))
            return err;
        if (int32_t err = RedrawCurve_())
            return err;
        SetSecondsPerPixel(secondsPerPixel_);
        return kHandled;
    }
    if (is("drawer 1") || is("smpte")) {
        CUIMessage edit(CUIMessage::kUIMsgNotify, "drawer 1", nullptr, "edit time", CUIMessage::kMsgGlobal);
        if (UICmF())
            UICmF()->SendUIMessage(&edit);
        return kHandled;
    }
    if (is("timescale selection arrow") || is("timescale arrow left") || is("timescale arrow right"))
        return DragTimeMarker(message);
    if (is("scroll up"))
        return ScrollUp();
    if (is("scroll down"))
        return ScrollDown();
    if (is("scroll knob"))
        return ScrollByPage(message->XY1());
    if (is("drawer 8"))
        return RaytracePreview();
    if (is("drawer 2") || is("drawer 3") || is("drawer 4") || is("drawer 5") || is("drawer 6") || is("drawer 7"))
        return TransportButton(name);
    if (is("render selection")) {
        const C2iVector at = renderSelection_ ? renderSelection_->LocalToFulcrumDesktop(C2iVector(0, 20))
                                              : message->XY0();
        return ShowOptionsMenu(at);
    }
    if (is("timescale image"))
        return PanTimeScale();
    if (is("scale indicator") || is("scale indicator arrow"))
        return DragTimeScale();
    if (is("render preview")) {
        if (int32_t err = SetPreviewCamera(usesOwnCamera_, true))
            return err;
        if (int32_t err = Refresh(false, true))
            return err;
        return kHandled;
    }
    if (is("zoom in") || is("zoom out"))
        return ZoomPreview(is("zoom in"));
    if (is("pan"))
        return PanPreviewCamera();
    if (is("fit in view")) {
        if (int32_t err = FitInView())
            return err;
        return kHandled;
    }
    if (is("preview screen area"))
        return TrackPreviewDrag();
    if (is("curve area"))
        return EditCurve(message->XY1());
    if (is("velocity preset")) {
        // Mode 1 (Option) reloads the factory presets first; 2 (Control) and 0 only scroll.
        const int32_t mode = appl && appl->ControlDown() ? 2 : (appl && appl->OptionDown() ? 1 : 0);
        return ScrollPresetSlots(mode);
    }
    return 0;
}

// ---- Heartbeat -------------------------------------------------------------------------------------

int32_t CTimeRoom::Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* room = reinterpret_cast<CTimeRoom*>(identity);
    if (!room || !parms || parms->Class() != 0)
        return 0;
    if (room->PreHeartbeatCheck(parms))
        return 0;
    CHoElement* root = room->HoElement();
    CAppl* appl = room->appl_;
    if (!root || !room->Visible() || !room->open_ || !appl)
        return 0;
    const C2iVector pointer = appl->PointerLoc();
    if (room->playing) {
        CAnimationModeKeeper animating(room->Clock_());
        if (int32_t err = room->PlaybackTick())
            return err;
    }
    room->CurveAreaPointer(pointer);
    room->TrackAreaPointer(pointer);
    const int32_t answer = root->Heartbeat(root->FulcrumDesktopToLocal(pointer));
    if (answer != 0 && answer != kHandled)
        appl->Tell(answer);
    return 0;
}

int32_t CTimeRoom::Refresh(bool evaluate, bool full)
{
    if (!Visible() && !open_)
        return kNoErr;
    C3dDocument* document = Document_();
    if (!document)
        return kNoErr;
    if (evaluate) {
        uint8_t changed = 0;
        if (int32_t err = C3dDocument::EvaluateAtCurrentTime(document, &changed))
            return err;
    }
    return RenderPreview(full || playing);
}

// ---- Opening and closing ---------------------------------------------------------------------------

int32_t SwapTimeRoomVisibility(C3dDocument& document, bool closing)
{
    constexpr uint32_t kLeftOutOfList = 0x10;
    C3dObjectSpoolTable& objects = document.ObjectTable();
    CHolder held(&objects);
    if (!held.IsHeld())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*objects[i]);
        if (!object || !object->IsValid())
            continue;
        const bool hidden = C3dObject::TestAttributeFlag(object, C3dObject::kHidden);
        if (closing) {
            if (!(object->AnimFlags() & C3dAnimBase::kAnimEyeShown))
                continue;
        } else {
            const bool leftOut = (object->Flags() & kLeftOutOfList) != 0;
            if (hidden && !leftOut && object->FamilyCode() != FourCC("camr")) {
                // A mark left from an earlier opening would make the closing swap it.
                C3dObject::SetAnimationFlags(object, false, C3dAnimBase::kAnimEyeShown);
                continue;
            }
            C3dObject::SetAnimationFlags(object, true, C3dAnimBase::kAnimEyeShown);
        }
        const bool saved = (object->AnimFlags() & C3dAnimBase::kAnimSavedHidden) != 0;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, object, saved);
        C3dObject::SetAnimationFlags(object, hidden, C3dAnimBase::kAnimSavedHidden);
    }
    return kNoErr;
}

int32_t CTimeRoom::Open(uint32_t monitor)
{
    if (!setUp_)
        if (int32_t err = Setup())
            return err;
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!clock || !document)
        return kHandled;
    keyBound_ = 1e30;
    playing = false;
    open_ = true;
    if (usePaletteScale && CTimePalette::sTimePalette)
        SetSecondsPerPixel(CTimePalette::sTimePalette->SecondsPerPixel());
    else
        SetSecondsPerPixel(secondsPerPixel_);
    hScroll_ = 0;
    topRow_ = 0;
    if (int32_t err = SwapTimeRoomVisibility(*document, false))
        return err;
    C3dObject* sceneCamera = document->CurrentCamera();
    cameraWasHidden_ = sceneCamera && C3dObject::TestAttributeFlag(sceneCamera, C3dObject::kHidden);
    if (int32_t err = SetPreviewCamera(!usesOwnCamera_, false))
        return err;
    if (int32_t err = CollectTracks(false)) {
        open_ = false;
        return err;
    }
    ShowTimeText();
    PlaceTimeMarkers(1);
    for (int32_t i = 0; i < kTimeDotCount; ++i)
        if (CImElement* dot = timeDots_[i]) {
            const bool stored = clock->MemoryDot(uint32_t(i)) != -1.0;
            SetImage(dot, stored ? 1u : 0u, false);
        }
    sHighlightedDot = nullptr;
    // The room goes to the monitor the setting chooses and covers it; on another monitor than
    // the program's it runs beside the other windows.
    modeless_ = SetCurrentMonitor(monitor);
    Show(true);
    CoverMonitor();
    ToFront();
    if (!modeless_)
        BeginModal(false);
    if (int32_t err = Refresh(true, true))
        return err;
    return kHandled;
}

int32_t CTimeRoom::Close()
{
    // The user's presets are kept first: when they cannot be written the room stays open.
    if (int32_t err = SavePresets())
        return err;
    ClearCurveTrack(true);
    playing = false;
    ClearTracks();
    ClearAllKeyStrips();
    tracks_.ReleaseFrom(0);
    rows_.clear();
    if (trackArea_)
        trackArea_->DestroyDescendents();
    rowCount_ = 0;
    trackHeight_ = 0;
    selectedMarks_.clear();
    unselectedMarks_.clear();
    if (C3dDocument* document = Document_()) {
        SwapTimeRoomVisibility(*document, true);
        if (C3dObject* sceneCamera = document->CurrentCamera())
            C3dObject::SetAttributeFlag(C3dObject::kHidden, sceneCamera, cameraWasHidden_);
    }
    if (usePaletteScale && CTimePalette::sTimePalette)
        CTimePalette::sTimePalette->SetSecondsPerPixel(secondsPerPixel_);
    CUIMessage told(CUIMessage::kUIMsgNotify, "time room", nullptr, "time palette", CUIMessage::kMsgGlobal);
    if (UICmF())
        UICmF()->SendUIMessage(&told);
    open_ = false;
    if (!modeless_)
        EndModal();
    modeless_ = false;
    Hide(true);
    if (CDocWindowLink* link = Link_()) {
        link->InvalidateViews(true, true);
        link->RefreshLinkedTimePalette();
    }
    CUIMessage update(CUIMessage::kUIMsgNotify, "update palettes", "CTimeRoom", nullptr, CUIMessage::kMsgGlobal);
    if (UICmF())
        UICmF()->SendUIMessage(&update);
    return kHandled;
}

// ---- Keys ------------------------------------------------------------------------------------------

int32_t CTimeRoom::HandleKeyDown(CPlatformData& data)
{
    if (!Visible() || !open_ || !HoElement() || !HoElement()->Visible())
        return 0;
    if (UICmF() && UICmF()->Modality() != Modality())
        return 0;
    CAppl* appl = appl_;
    const bool command = data.CommandWasDown() || (appl && appl->CommandDown());
    const bool shift = data.ShiftWasDown() || (appl && appl->ShiftDown());
    // A press comes as a key-down message and, for a typing key, a character message after
    // it. The navigation keys are taken from the key-down message, Command with a letter from
    // its key-down message (its character is a control code), every other key from its
    // character: each press acts once.
    uint32_t code = 0;
    if (data.IsKeyMsg()) {
        const uint32_t vk = data.KeyCode();
        if (vk >= 0x21 && vk <= 0x28)
            code = vk;
        else if (command && vk >= 'A' && vk <= 'Z')
            code = vk - 'A' + 'a';
        else
            return CUIHostCanvas::HandleKeyDown(data);
    } else if (data.IsCharMsg()) {
        code = data.CharCode();
        if (command && code >= 1 && code <= 26)
            return 0;  // taken from its key-down message
    } else {
        return 0;
    }
    auto flush = [appl] {
        if (appl)
            appl->FlushQueue();
    };
    w3dCAnimManager* clock = Clock_();
    switch (code) {
    case 0x21: return ScrollRows(-std::max(1, rowCount_));
    case 0x22: return ScrollRows(std::max(1, rowCount_));
    case 0x24: {
        topRow_ = 0;
        if (int32_t err = LayoutTracks(true, false, false))
            return err;
        PlaceScrollKnob();
        return kHandled;
    }
    case 0x23: {
        topRow_ = hiddenRows_;
        if (int32_t err = LayoutTracks(true, false, false))
            return err;
        PlaceScrollKnob();
        return kHandled;
    }
    case 0x26: return ScrollRows(-1);
    case 0x28: return ScrollRows(1);
    default: break;
    }
    if (command) {
        switch (code) {
        case 'z': return UndoOrRedo();
        case 's':
            selectedOnly = !selectedOnly;
            if (int32_t err = CollectTracks(true))
                return err;
            return kHandled;
        case 'a':
            animatedOnly = !animatedOnly;
            if (int32_t err = CollectTracks(true))
                return err;
            return kHandled;
        case 'h':
            hierarchy = !hierarchy;
            if (int32_t err = CollectTracks(true))
                return err;
            return kHandled;
        case 'q':
        case 'e': {
            const bool channels = code == 'q';
            bool& state = channels ? allChannelsOpen : allChildrenOpen;
            state = !state;
            ClearAllKeyStrips();
            SetFlagsOnAllEntries(channels ? CTLInfo::kChannelsOpen : CTLInfo::kChildrenOpen, state);
            if (int32_t err = LayoutTracks(true, false, true))
                return err;
            return kHandled;
        }
        default: return CUIHostCanvas::HandleKeyDown(data);  // Command+N is Done's own key
        }
    }
    switch (code) {
    case '[': return GoToPlayStart();
    case ']': return GoToEnd();
    case ',': {
        const int32_t r = shift ? GoToPreviousKey() : StepBackFrame();
        flush();
        return r ? r : kHandled;
    }
    case '<': {
        const int32_t r = GoToPreviousKey();
        flush();
        return r ? r : kHandled;
    }
    case '.': {
        const int32_t r = shift ? GoToNextKey() : StepForwardFrame();
        flush();
        return r ? r : kHandled;
    }
    case '>': {
        const int32_t r = GoToNextKey();
        flush();
        return r ? r : kHandled;
    }
    case 0x08: {
        if (int32_t err = DeleteSelectedKeys())
            return err;
        if (int32_t err = UpdateTimeBars(false))
            return err;
        if (int32_t err = Refresh(true, true))
            return err;
        if (int32_t err = RedrawCurve_())
            return err;
        return kHandled;
    }
    case 'p':
    case 'P':
    case '\\': return TogglePlay(false);
    case 'c':
    case 'C': {
        const int32_t colours = trackColours_ ? int32_t(trackColours_->Entries()) : 0;
        ClearCurveTrack(true);
        if (colours > 0)
            colourRotation = ((shift || code == 'C' ? colourRotation - 1 : colourRotation + 1) % colours + colours) %
                             colours;
        if (int32_t err = CollectTracks(true))
            return err;
        return kHandled;
    }
    case 'd':
    case 'D':
        if (clock) {
            clock->SetDisplayFormat(2);
            ShowTimeText();
        }
        return kHandled;
    case 'i':
    case 'I': {
        if (int32_t err = ToggleKeyInterpolation())
            return err;
        break;
    }
    default: break;
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

// ---- Element procedures ----------------------------------------------------------------------------

int32_t CTimeRoom::OkKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    CAppl* appl = ApplOf_(element);
    const bool command = event.CommandWasDown() || (appl && appl->CommandDown());
    // Return and Escape from their characters, Command+N from its key-down message.
    const bool matches = (event.IsCharMsg() && !command &&
                          (event.CharCode() == kTimeRoomReturn || event.CharCode() == kTimeRoomEscape)) ||
                         (event.IsKeyMsg() && command && event.KeyCode() == 'N');
    if (!matches)
        return 0;
    hit = element;
    SetImage(image, 1u, true);
    TimeRoomWaitTicks(2);
    SetImage(image, 0u, true);
    return TimeRoomNotify(element, C2iVector(0, 0), C2iVector(0, 0));
}

int32_t CTimeRoom::PressButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const bool list = TimeRoomEntries(image) > 1;
    const float opacity = image->ImOpacity();
    auto look = [&](bool pressed) {
        if (list)
            SetImage(image, pressed ? 1u : 0u, true);
        else
            image->SetImOpacity(pressed ? 1.0f : opacity, true);
    };
    look(true);
    C2iVector last = point;
    const bool inside = TrackPress_(element, point, last, look);
    look(false);
    if (!inside)
        return 0;
    return TimeRoomNotify(element, element->LocalToFulcrumDesktop(point), point);
}

int32_t CTimeRoom::OpacityTestedButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (image) {
        const intptr_t threshold = image->UserData0();
        if (threshold > 0 && !image->TestOpacity(point, uint8_t(std::min<intptr_t>(threshold, 255))))
            return 0;
    }
    hit = element;
    return TimeRoomNotify(element, element->LocalToFulcrumDesktop(point), point);
}

int32_t CTimeRoom::MessageButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    return TimeRoomNotify(element, element->LocalToFulcrumDesktop(point), point);
}

int32_t CTimeRoom::IconToggle(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = CTimeRoom::OfElement(element);
    if (!image || !room)
        return 0;
    hit = element;
    CAppl* appl = room->appl_;
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    const bool command = event.CommandWasDown() || (appl && appl->CommandDown());
    if (appl) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    const char* name = element->Name() ? element->Name() : "";
    if (std::strcmp(name, "bar arrow") == 0)
        return room->ToggleChildrenOpen(element, option, command);
    return room->ToggleItemVisibility(element, option);
}

int32_t CTimeRoom::TimeDotButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* dot = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = CTimeRoom::OfElement(element);
    if (!dot || !room)
        return 0;
    hit = element;
    w3dCAnimManager* clock = room->Clock_();
    const int32_t n = int32_t(dot->UserData0());
    const bool stored = clock && clock->MemoryDot(uint32_t(n)) != -1.0;
    CAppl* appl = room->appl_;
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    const int32_t command = stored ? (option ? 1 : 2) : (option ? -1 : 0);
    if (command < 0)
        return kHandled;
    if (sHighlightedDot && sHighlightedDot != dot)
        sHighlightedDot->Invalidated(true);
    sHighlightedDot = command == 1 ? nullptr : dot;
    return room->TimeDotCommand(command, n);
}

int32_t CTimeRoom::GlowHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    // The lit picture while the pointer is over the button, the plain one when it leaves.
    const bool lit = TimeRoomEntries(image) > 1;
    if (TimeRoomInside(element, point)) {
        if (sHoverElement != element) {
            if (sHoverElement)
                sHoverElement->Invalidated(true);
            sHoverElement = element;
            if (lit && image != sHighlightedDot)
                SetImage(image, 1u, true);
            if (image->UserData2() > 1)
                CCursor::SetCursor(int32_t(image->UserData2()), true);
        }
        return kHandled;
    }
    if (sHoverElement == element) {
        sHoverElement = nullptr;
        if (lit && image != sHighlightedDot) {
            const CTimeRoom* room = CTimeRoom::OfElement(element);
            bool stored = false;
            if (room && image->UserData2() == 1)
                if (const w3dCAnimManager* clock = room->Clock_()) {
                    const double t = clock->MemoryDot(uint32_t(image->UserData0()));
                    stored = t != -1.0;
                }
            SetImage(image, stored ? 1u : 0u, true);
        }
        if (image->UserData2() > 1)
            CCursor::SetCursor(0, true);
    }
    return 0;
}

int32_t CTimeRoom::MarkerHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    if (TimeRoomInside(element, point) && image->TestOpacity(point, 255)) {
        if (sHoverElement != element) {
            if (sHoverElement)
                sHoverElement->Invalidated(true);
            sHoverElement = element;
            SetImage(image, 1u, false);
            image->SetImOpacity(1.0f, true);
            SetImage(image, 0u, false);
            image->SetImOpacity(0.5f, false);
            CCursor::SetCursor(kTimeRoomMarkerCursor, true);
        }
        return kHandled;
    }
    if (sHoverElement == element) {
        sHoverElement = nullptr;
        element->Invalidated(true);
        CCursor::SetCursor(0, true);
    }
    return 0;
}

int32_t CTimeRoom::SpaceHover(CElement* element, const C2iVector& point)
{
    CAppl* appl = ApplOf_(element);
    if (element && appl && appl->SpaceDown() && TimeRoomInside(element, point)) {
        CCursor::SetCursor(kTimeRoomHandCursor, true);
        return kHandled;
    }
    return 0;
}

int32_t CTimeRoom::ScaleIndicatorHover(CElement* element, const C2iVector& point)
{
    auto* indicator = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = CTimeRoom::OfElement(element);
    if (!indicator || !room)
        return 0;
    if (TimeRoomInside(element, point)) {
        if (sHoverElement != element) {
            if (sHoverElement)
                sHoverElement->Invalidated(true);
            sHoverElement = element;
            // Lit once, with its arrow half shown; the plain pictures return at the next redraw.
            SetImage(indicator, 1u, true);
            if (CImElement* arrow = room->scaleArrow_) {
                SetImage(arrow, 1u, false);
                arrow->SetImOpacity(0.5f, true);
                SetImage(arrow, 0u, false);
                arrow->SetImOpacity(1.0f, false);
            }
            SetImage(indicator, 0u, false);
        }
        return kHandled;
    }
    if (sHoverElement == element) {
        sHoverElement = nullptr;
        element->Invalidated(true);
        if (room->scaleArrow_)
            room->scaleArrow_->Invalidated(true);
    }
    return 0;
}

bool CTimeRoom::MemoryStored_(const CImElement* memory) const
{
    const size_t i = memory ? size_t(memory->UserData0()) : cameraMemories_.size();
    return i < cameraMemories_.size() && cameraMemories_[i] != nullptr;
}

int32_t CTimeRoom::MemoryHover(CElement* element, const C2iVector& point)
{
    auto* memory = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = CTimeRoom::OfElement(element);
    // The memories answer only while the preview looks through the room's own camera.
    if (!memory || !room || !room->usesOwnCamera_)
        return 0;
    // A memory shows lit while hovered or stored.
    const auto restore = [room](CImElement* m) { SetImage(m, room->MemoryStored_(m) ? 1u : 0u, true); };
    if (TimeRoomInside(element, point)) {
        if (sHighlightedMemory != memory) {
            if (sHighlightedMemory)
                restore(sHighlightedMemory);
            sHighlightedMemory = memory;
            SetImage(memory, 1u, true);
        }
        return kHandled;
    }
    if (sHighlightedMemory == memory) {
        sHighlightedMemory = nullptr;
        restore(memory);
    }
    return 0;
}
