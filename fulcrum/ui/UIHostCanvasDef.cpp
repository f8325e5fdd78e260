// The standard behaviours of dialog elements: notifying buttons, pressed looks through opacity,
// image lists or panel colours, OK and Cancel keys, drags that report movement, and the
// rounded panels of composited elements.

#include "fulcrum/ui/UIHostCanvas.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kKeyReturn = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeyCancelWithCommand = 0x6E;
constexpr uint32_t kPressTicks = 2;
constexpr int32_t kCancelled = 24;

CPlatform* HostCanvasAppl()
{
    return CPlatform::Appl();
}

C2iVector PointerNow()
{
    CPlatform* appl = HostCanvasAppl();
    return appl ? appl->PointerLoc() : C2iVector(0, 0);
}

void WaitPressTicks()
{
    CTimer timer;
    timer.DelayTicks(kPressTicks);
}

int32_t Send(CElement* element, CUIMessage& message)
{
    return element->Notification(message, element);
}

int32_t SendNotify(CElement* element, const C2iVector& xy0, const C2iVector& xy1, CUIMessage::EMsgFlag flag)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, xy1, flag);
    return Send(element, message);
}

// The relative pointer mode of the display for the length of a drag that puts the pointer back.
class CRelativePointer {
public:
    CRelativePointer() : was_(platform::SetRelativePointer(true)) {}
    ~CRelativePointer() { platform::SetRelativePointer(was_); }
    CRelativePointer(const CRelativePointer&) = delete;
    CRelativePointer& operator=(const CRelativePointer&) = delete;

private:
    bool was_;
};

enum class EAxes { kH, kV, kHV };

int32_t VirtualTracking(CElement* element, CElement*& hit, const C2iVector& point, EAxes axes)
{
    if (!element)
        return 0;
    hit = element;
    const C2iVector start = PointerNow();
    CUIMessage begin(CUIMessage::kUIMsgTrackBegin, element, start, point, CUIMessage::kMsgLocal);
    std::unique_ptr<CPointerHider> hider;
    if (axes == EAxes::kH) {
        if (Send(element, begin) == kCancelled)
            return 0;
        hider = std::make_unique<CPointerHider>();
    } else {
        hider = std::make_unique<CPointerHider>();
        Send(element, begin);
    }
    CRelativePointer relative;
    CPlatform* appl = HostCanvasAppl();
    C2iVector at = start;
    while (appl && appl->TrackMouseDown(at)) {
        C2iVector delta(at.x - start.x, at.y - start.y);
        if (axes == EAxes::kH)
            delta.y = 0;
        else if (axes == EAxes::kV)
            delta.x = 0;
        CUIMessage step(CUIMessage::kUIMsgTrack, element, CUIMessage::kMsgLocal);
        if (delta.x != 0 || delta.y != 0) {
            step.SetXY0(0, 0);
            step.SetXY1(delta);
        }
        Send(element, step);
        appl->SetPointerLoc(start);
    }
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, element, at, point, CUIMessage::kMsgLocal);
    Send(element, end);
    if (appl)
        appl->SetPointerLoc(element->LocalToFulcrumDesktop(point));
    return 0;
}

bool IsOKKey(CPlatformData& event)
{
    return event.Message0() == kKeyReturn;
}

bool IsCancelKey(CPlatformData& event)
{
    const uintptr_t code = event.Message0();
    return code == kKeyEscape || (code == kKeyCancelWithCommand && event.CommandWasDown());
}

int32_t ImKey(CElement* element, CElement*& hit, bool matches)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !matches)
        return 0;
    hit = element;
    const float noted = image->ImOpacity();
    image->SetImOpacity(1.0f, true);
    WaitPressTicks();
    image->SetImOpacity(CCoElement::ClampOpacity(noted), true);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return Send(element, message);
}

// The current entry of an element's image list, or -1 without a list.
int32_t CurrentEntry(CImElement* element)
{
    return element->IxImage() ? element->IxImage()->Index() : -1;
}

int32_t IxImKey(CElement* element, CElement*& hit, bool matches)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !matches || !image->Active())
        return 0;
    hit = element;
    const int32_t current = CurrentEntry(image);
    CUIHostCanvas::SetImage(image, uint32_t(current + 1), true);
    WaitPressTicks();
    CUIHostCanvas::SetImage(image, uint32_t(current), true);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return Send(element, message);
}

// Sends the global kind-1 message of a press released inside, XY0 the last pointer location.
int32_t SendReleased(CElement* element, const C2iVector& last)
{
    return SendNotify(element, last, C2iVector(0, 0), CUIMessage::kMsgGlobal);
}

// ---- Panel pixels ----

// c + ((s - c) x alpha) / 256 per colour component; the alpha byte becomes 0.
uint32_t BlendOver(uint32_t pixel, uint32_t colour, int32_t alpha)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t c = int32_t((pixel >> shift) & 0xFF), s = int32_t((colour >> shift) & 0xFF);
        out |= uint32_t(c + ((s - c) * alpha) / 256) << shift;
    }
    return out;
}

// Clamped to 0..1 first: beyond the shadow's reach the product of the falloffs would turn
// positive again.
double SmoothStep(double q)
{
    if (!(q > 0.0))
        return 0.0;
    q = std::min(q, 1.0);
    return (3.0 - 2.0 * q) * q * q;
}

uint32_t WithAlpha(const CImVector& colour, float opacity)
{
    const int32_t alpha = int32_t(CCoElement::ClampOpacity(opacity) * 255.0f);
    return (colour.Get() & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

// Interpolates two colours (alpha included) by t, 0 giving a and 1 giving b.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const double ca = double((a >> shift) & 0xFF), cb = double((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

} // namespace

// ---- Buttons ----------------------------------------------------------------------------------------

bool CUIHostCanvas::TrackPress_(CElement* element, const C2iVector& start, C2iVector& last,
                                const std::function<void(bool inside)>& look)
{
    WaitPressTicks();
    last = start;
    if (!element)
        return false;
    const CiRect location = element->Location();
    const int32_t width = location.Width(), height = location.Height();
    bool inside = true;
    CPlatform* appl = HostCanvasAppl();
    C2iVector at = start;
    while (appl && appl->TrackMouseDown(at)) {
        const C2iVector local = element->FulcrumDesktopToLocal(at);
        const bool now = local.x > 0 && local.x < width && local.y > 0 && local.y < height;
        if (now != inside) {
            inside = now;
            look(inside);
        }
    }
    if (appl)
        last = at;
    return inside;
}

int32_t CUIHostCanvas::DefLocalNotifyButton(CElement* element, CElement*& hit, const C2iVector& point,
                                            CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    return SendNotify(element, event.PointerLoc(), point, CUIMessage::kMsgLocal);
}

int32_t CUIHostCanvas::DefGlobalNotifyButton(CElement* element, CElement*& hit, const C2iVector& point,
                                             CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    return SendNotify(element, event.PointerLoc(), point, CUIMessage::kMsgGlobal);
}

int32_t CUIHostCanvas::DefImButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const float normal = CCoElement::ClampOpacity(image->ImOpacity());
    image->SetImOpacity(1.0f, true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last,
                                   [&](bool in) { image->SetImOpacity(in ? 1.0f : normal, true); });
    image->SetImOpacity(normal, true);
    return inside ? SendReleased(element, last) : 0;
}

int32_t CUIHostCanvas::DefImToggleButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const float old = image->ImOpacity();
    const float toggled = old != 1.0f ? 1.0f : 0.0f;
    image->SetImOpacity(toggled, true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last,
                                   [&](bool in) { image->SetImOpacity(in ? toggled : old, true); });
    return inside ? SendReleased(element, last) : 0;
}

int32_t CUIHostCanvas::DefIxImButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->Active())
        return 0;
    hit = element;
    const uint32_t current = uint32_t(CurrentEntry(image));
    SetImage(image, current + 1, true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last,
                                   [&](bool in) { SetImage(image, in ? current + 1 : current, true); });
    SetImage(image, current, true);
    return inside ? SendReleased(element, last) : 0;
}

int32_t CUIHostCanvas::DefIxToggleButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    CIxImage* list = image->IxImage();
    const int32_t current = CurrentEntry(image);
    int32_t flipped = current;
    if (list && current == 0 && list->Entries() > 1)
        flipped = 1;
    else if (list && current == 1)
        flipped = 0;
    SetImage(image, uint32_t(flipped), true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last, [&](bool in) {
        SetImage(image, uint32_t(in ? flipped : current), true);
    });
    if (!inside)
        return 0;
    if (list)
        list->SetIndex(uint32_t(flipped));
    return SendReleased(element, last);
}

int32_t CUIHostCanvas::DefPanelButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* panel = dynamic_cast<CCoElement*>(element);
    if (!panel)
        return 0;
    hit = element;
    const CImVector fill = panel->FillColor(), glow = panel->GlowColor();
    auto look = [&](bool pressed) {
        panel->SetFillColor(pressed ? CImVector(0u) : fill, true);
        panel->SetGlowColor(pressed ? CImVector(0u) : glow, true);
    };
    look(true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last, look);
    look(false);
    return inside ? SendReleased(element, last) : 0;
}

// ---- Virtual tracking -----------------------------------------------------------------------------

int32_t CUIHostCanvas::DefHVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                           CPlatformData&)
{
    return VirtualTracking(element, hit, point, EAxes::kH);
}

int32_t CUIHostCanvas::DefVVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                           CPlatformData&)
{
    return VirtualTracking(element, hit, point, EAxes::kV);
}

int32_t CUIHostCanvas::DefHVVirtualTracking(CElement* element, CElement*& hit, const C2iVector& point,
                                            CPlatformData&)
{
    return VirtualTracking(element, hit, point, EAxes::kHV);
}

// ---- Keys -------------------------------------------------------------------------------------------

int32_t CUIHostCanvas::DefImOKKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    return ImKey(element, hit, IsOKKey(event));
}

int32_t CUIHostCanvas::DefImCancelKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    return ImKey(element, hit, IsCancelKey(event));
}

int32_t CUIHostCanvas::DefIxImOKKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    return IxImKey(element, hit, IsOKKey(event));
}

int32_t CUIHostCanvas::DefIxImCancelKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    return IxImKey(element, hit, IsCancelKey(event));
}

// ---- Panels -----------------------------------------------------------------------------------------

int32_t CUIHostCanvas::PanelSetValues(CCoElement* element, float radius, uint32_t userData0, uint32_t userData1,
                                      const CImVector* glowColor, const CImVector* fillColor)
{
    if (!element)
        return kErrInvalidParameter;
    if (glowColor)
        element->SetGlowColor(*glowColor, false);
    if (fillColor)
        element->SetFillColor(*fillColor, false);
    element->SetScaling(C2Vector(radius, element->Scaling().y), false);
    element->SetUserData0(intptr_t(userData0));
    element->SetUserData1(intptr_t(userData1));
    return 0;
}

int32_t CUIHostCanvas::PanelShadow(CCoElement* element, uint32_t layer, CImage* image, const CiRect& area)
{
    if (!element || !image || layer != element->ShadowLayer())
        return 0;
    CiRect region = CiRect::Intersection(element->LocalPhLocation(), image->LogicalActiveArea());
    if (area.NotEmpty())
        region = CiRect::Intersection(region, area);
    const CShadowData& data = element->ShadowData();
    const double b = double(data.BlurRadius());
    // Without a blur there is no soft edge to draw (and the falloff would divide by 0).
    if (region.Empty() || b <= 0.0)
        return 0;
    const CiRect location = element->LocalLocation();
    double r = double(element->Scaling().x);
    if (!std::isfinite(r) || r < 0.0)
        r = 0.0;
    const int32_t hw = location.Width() / 2, hh = location.Height() / 2;
    const double cx = double(location.left) + hw + data.Offset().x, cy = double(location.top) + hh + data.Offset().y;
    const double fall = 4.0 * b, cornerSpan = r + fall, solid = r / cornerSpan;
    const double cornerX = hw - r - 2.0 * b, cornerY = hh - r - 2.0 * b;
    const double opacity = double(CCoElement::ClampOpacity(data.Opacity()));

    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = image->LogicalOrigin();
    for (int32_t y = region.top; y < region.bottom; ++y) {
        CImVector* row = nav.AtAbs(0, y - origin.y);
        const double ady = std::fabs(double(y) - cy);
        const double ty = std::max(0.0, ady - (hh - 2.0 * b)) / fall;
        for (int32_t x = region.left; x < region.right; ++x) {
            const double adx = std::fabs(double(x) - cx);
            double coverage;
            if (adx > cornerX && ady > cornerY) {
                const double u = (adx - cornerX) / cornerSpan, v = (ady - cornerY) / cornerSpan;
                const double s = std::sqrt(u * u + v * v);
                if (s > 1.0)
                    continue;
                coverage = s < solid ? 1.0 : SmoothStep(1.0 - (s - solid) * cornerSpan / fall);
            } else {
                const double tx = std::max(0.0, adx - (hw - 2.0 * b)) / fall;
                coverage = SmoothStep((1.0 - tx) * (1.0 - ty));
            }
            const int32_t darkness = int32_t(std::lround(coverage * opacity * 255.0));
            if (darkness == 0)
                continue;
            CImVector& pixel = row[x - origin.x];
            pixel = BlendOver(pixel.Get(), 0u, darkness);
        }
    }
    return 0;
}

int32_t CUIHostCanvas::PanelRender(CElement* element, uint32_t layer, CImage* image)
{
    auto* panel = dynamic_cast<CCoElement*>(element);
    if (!panel || !image)
        return 0;
    const double r = double(panel->Scaling().x);
    const CiRect location = panel->LocalLocation();

    if (panel->ShadowData().BlurRadius() != 0) {
        const double whole = std::max(0.0, std::trunc(std::isfinite(r) ? r : 0.0));
        const int32_t k = int32_t(std::min(1e6, std::ceil((std::sqrt(2.0) - 1.0) * whole)));
        CiRect body = location;
        body.Stretch(k, k);
        CiRect pieces[4];
        const int32_t n = CiRect::Difference(panel->LocalPhLocation(), body, pieces);
        for (int32_t i = 0; i < n; ++i) {
            if (const int32_t error = PanelShadow(panel, layer, image, pieces[i]))
                return error;
        }
    }
    if (layer != panel->FillLayer())
        return 0;
    const CiRect area = CiRect::Intersection(location, image->LogicalActiveArea());
    if (area.Empty())
        return 0;
    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;

    const uint32_t fill = WithAlpha(panel->FillColor(), panel->Opacity());
    const uint32_t glow = WithAlpha(panel->GlowColor(), panel->GlowData().Opacity());
    const int32_t band = int32_t(panel->UserData0()), rim = int32_t(panel->UserData1());
    const int32_t W = location.Width(), H = location.Height();
    const double R = (std::isfinite(r) ? r : 0.0) - 0.5;
    const double outer = (R + 0.6) * (R + 0.6), edge = R > 0.6 ? (R - 0.6) * (R - 0.6) : 0.0;
    const double rimOuter = std::max(0.0, R - rim + 0.6), rimInner = std::max(0.0, R - rim - 0.6);
    const double rimOuter2 = rimOuter * rimOuter, rimInner2 = rimInner * rimInner;
    const C2iVector origin = image->LogicalOrigin();

    for (int32_t py = area.top; py < area.bottom; ++py) {
        CImVector* row = nav.AtAbs(0, py - origin.y);
        const int32_t y = py - location.top;
        const double dy = y <= R ? R - y : (H - y - 1 <= R ? R - (H - y - 1) : 0.0);
        const bool clearY = R < y && y < H - R - 1;
        for (int32_t px = area.left; px < area.right; ++px) {
            CImVector& pixel = row[px - origin.x];
            const int32_t x = px - location.left;
            if (clearY && R < x && x < W - R - 1) {
                pixel = (y < band ? glow : fill) & 0x00FFFFFFu;
                continue;
            }
            const double dx = x <= R ? R - x : (W - x - 1 <= R ? R - (W - x - 1) : 0.0);
            const double d2 = dx * dx + dy * dy;
            uint32_t colour;
            if (d2 > outer)
                continue;
            if (d2 > edge) {
                const double span = outer - edge;
                const double scale = span > 0.0 ? (outer - d2) / span : 1.0;
                const uint32_t alpha = uint32_t(std::lround(double(glow >> 24) * std::clamp(scale, 0.0, 1.0)));
                colour = (glow & 0x00FFFFFFu) | (alpha << 24);
            } else if (d2 > rimOuter2) {
                colour = glow;
            } else {
                const bool inRim = y < band || x < rim || x >= W - rim || y >= H - rim;
                colour = inRim ? glow : fill;
                if (!inRim && d2 > rimInner2 && rimOuter2 > rimInner2)
                    colour = Mix(fill, glow, (d2 - rimInner2) / (rimOuter2 - rimInner2));
            }
            pixel = BlendOver(pixel.Get(), colour, int32_t(colour >> 24));
        }
    }
    return 0;
}
