/*
 * Runs the dialog in which a colour is edited as RGB, HSV, HLS or CMY through three bars, three
 * number fields and a colour box, then reports it to the swatch that opened it. The colour lives
 * in red_, green_ and blue_, and components_ holds its three values in the model model_;
 * ComputeComponents goes from the colour to the components and ApplyComponents goes back. The
 * element procedures turn presses, drags and keys into messages, and DispatchUIMessage answers
 * them by changing one side and bringing the other up to date. Setup has to succeed before
 * OpenWithColor, which fills images and fields that SetupDialog makes.
 */
#include "quarn/mateditors/ColorPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/ColourField.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/FieldFocus.h"
#include "quarn/material/TextureCombine.h"
#include "quarn/math/3dColor.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/sky/SkyColor.h"

namespace {

// The picker that the static element procedures, the hue strip host and the swatch functions reach
// through Current(). The constructor sets it, so the picker built last is the current one; it is
// null before the first and after that one is destroyed.
CColorPicker* gColorPicker = nullptr;

// The host canvases' storage, else the program's.
CSpoolSys* ColorPickerSpool()
{
    if (CSpoolSys* spool = CUIHostCanvas::SpoolEnv())
        return spool;
    CAppl* appl = CAppl::Appl();
    return appl ? appl->SpoolEnv() : nullptr;
}

// A float component of 0 to 1 as a byte, truncated; the small margin keeps a value that
// arithmetic left just below a whole number (128/255 x 255) on that number.
int32_t ColorPickerByte(double unit)
{
    const double v = std::trunc(unit * 255.0 + 1e-3);
    return int32_t(std::clamp(v, 0.0, 255.0));
}

// An image of the element's size filled with the colour; null when it cannot be made.
CImage* ColorPickerFilledImage(const CiRect& place, uint32_t argb)
{
    CImage* image = nullptr;
    try {
        // An element with an empty area still gets an image of 1 by 1, so no size of zero reaches
        // the image's constructor. The caller owns the image that is returned.
        const CImCreation creation(ColorPickerSpool(), uint32_t(std::max(1, place.Width())),
                                   uint32_t(std::max(1, place.Height())));
        CImParms parms;
        image = new CImage(creation, parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!image->IsValid() || !image->SetIVs(argb)) {
        delete image;
        return nullptr;
    }
    return image;
}

// One stop of a bar's ramp over the positions 0 to 512.
struct SColorPickerStop {
    int32_t position;
    uint32_t argb;
};

// Mixes one 8-bit channel, picked by shift, of two colours. t must lie in 0 to 1 for the result to
// fit a byte; it is rounded, so halfway between 0 and 255 gives 128.
uint8_t ColorPickerMix(uint32_t a, uint32_t b, int shift, double t)
{
    const double p = double(a >> shift & 0xFFu), q = double(b >> shift & 0xFFu);
    return uint8_t(std::lround(p + (q - p) * t));
}

// The ramp's colour at a position: linear between the two stops around it.
uint32_t ColorPickerRampAt(const SColorPickerStop* stops, size_t count, double position)
{
    size_t k = 0;
    // The search stops at the last pair, so stops[k + 1] exists for any position, provided count
    // is at least 2. In the hue stops, position 300 lies between 256 (cyan) and 341 (blue): t is
    // 44/85 and green falls from 255 to 123.
    while (k + 2 < count && position > double(stops[k + 1].position))
        ++k;
    const SColorPickerStop& a = stops[k];
    const SColorPickerStop& b = stops[k + 1];
    const double span = double(b.position - a.position);
    // Positions beyond either end take the colour of the end stop, and two stops at one position
    // give the first one's colour instead of a division by zero.
    const double t = span > 0.0 ? std::clamp((position - double(a.position)) / span, 0.0, 1.0) : 0.0;
    return CImVector(ColorPickerMix(a.argb, b.argb, 24, t), ColorPickerMix(a.argb, b.argb, 16, t),
                     ColorPickerMix(a.argb, b.argb, 8, t), ColorPickerMix(a.argb, b.argb, 0, t))
        .Get();
}

// The ramp left to right over the whole image, the same in every row.
void ColorPickerFillRamp(CImage* image, const SColorPickerStop* stops, size_t count)
{
    if (!image)
        return;
    image->ResetActiveArea();
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    const int32_t width = int32_t(pixels.TotalX()), rows = int32_t(pixels.TotalRows());
    for (int32_t x = 0; x < width; ++x) {
        // The last column lands exactly on 512, so both end colours are really shown. In an image
        // 256 wide, column 255 gives 255 * 512 / 255 = 512. A single column takes the first stop,
        // which avoids dividing by zero.
        const double position = width > 1 ? double(x) * 512.0 / double(width - 1) : 0.0;
        const CImVector colour(ColorPickerRampAt(stops, count, position));
        for (int32_t y = 0; y < rows; ++y)
            *pixels.AtAbs(x, y) = colour;
    }
}

// The components are clamped before they are shifted, because a value above 255 or below 0 would
// otherwise spill into the neighbouring channels.
uint32_t ColorPickerOpaque(int32_t r, int32_t g, int32_t b)
{
    return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

uint32_t ColorPickerOpaque(const float rgb[3])
{
    return ColorPickerOpaque(ColorPickerByte(rgb[0]), ColorPickerByte(rgb[1]), ColorPickerByte(rgb[2]));
}

// The hue is in degrees here, while ColorPickerHls takes it as a fraction of a turn; s and v run
// from 0 to 1.
uint32_t ColorPickerHsv(double hue, double s, double v)
{
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    HsvToRgb(rgb, float(hue), float(s), float(v));
    return ColorPickerOpaque(rgb);
}

uint32_t ColorPickerHls(double hue, double l, double s)
{
    // Without saturation the hue has no meaning, so the grey comes straight from the lightness and
    // HLSToRGB is not asked.
    if (s <= 0.0) {
        const int32_t grey = ColorPickerByte(l);
        return ColorPickerOpaque(grey, grey, grey);
    }
    C3dColor c(0.0f, 0.0f, 0.0f);
    HLSToRGB(c, float(hue), float(l), float(s));
    const float rgb[3] = {c.r, c.g, c.b};
    return ColorPickerOpaque(rgb);
}

// The hue circle of the HSV and HLS hue bars.
constexpr SColorPickerStop kColorPickerHueStops[] = {
    {0, 0xFFFF0000u},   {85, 0xFFFFFF00u},  {170, 0xFF00FF00u}, {256, 0xFF00FFFFu},
    {341, 0xFF0000FFu}, {426, 0xFFFF00FFu}, {512, 0xFFFF0000u},
};

CElement* ColorPickerFind(CUIHostCanvas& canvas, const char* name)
{
    CElement* found = nullptr;
    return canvas.HoElement() && canvas.HoElement()->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

// Finds which of the three numbered elements a message names by printing each candidate: with "bar
// text %ld", the name "bar text 2" gives 2. A null name or one that matches none gives -1. The
// format must take a long.
int32_t ColorPickerIndexOf(const char* name, const char* format)
{
    char expected[32];
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(expected, sizeof expected, format, long(i));
        if (name && std::strcmp(name, expected) == 0)
            return i;
    }
    return -1;
}

// The colour box's drag: the screen colour under the pointer reaches the picker as kind-3
// messages of "color box" with the colour as the second parameter.
class CColorPickerBoxHost : public CHueStripPickHost {
public:
    explicit CColorPickerBoxHost(CElement* element) : element_(element) {}
    CiRect ElementDesktopRect() const override { return element_->LocalToFulcrumDesktop(element_->LocalLocation()); }
    bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
    void SetCursor(int32_t cursor) override { CCursor::SetCursor(cursor); }
    void ResetCursor() override { CCursor::SetCursor(0); }
    void Notify(int32_t kind, uint32_t colour) override
    {
        // Only the moves are passed on. The picker takes over the colour at each of them, so the
        // end of the drag has nothing to add and is dropped.
        if (kind != CUIMessage::kUIMsgTrack)
            return;
        CUIMessage message(CUIMessage::kUIMsgTrack, element_, CUIMessage::kMsgLocal);
        message.SetPar2(int32_t(colour & 0x00FFFFFFu));
        element_->Notification(message, element_);
    }

private:
    CElement* element_;
};

} // namespace

void CHueStripPickHost::ShowStrip(const CiRect& element)
{
    // The element's own rectangle stands in for the strip's until the strip has been placed, and
    // remains when there is no picker or no strip image.
    strip = element;
    CColorPicker* picker = CColorPicker::Current();
    CImCanvas* field = picker ? picker->HueStrip() : nullptr;
    if (!field || !field->Image())
        return;
    const auto w = int32_t(field->Image()->UnitsPerRow()), h = int32_t(field->Image()->TotalRows());
    CAppl* appl = picker->Appl();
    const CiRect desktop = appl ? appl->FulcrumDesktop() : CiRect();
    int32_t left = element.right + 4, top = element.top;
    if (!desktop.Empty()) {
        // The strip goes 4 units to the right of the element, or 4 to its left when it would pass
        // the desktop's right edge. With the element at 1800 to 1900, a strip 100 wide and a
        // desktop ending at 1920, 1904 + 100 is too far, so left becomes 1800 - 4 - 100 = 1696.
        if (left + w > desktop.right)
            left = element.left - 4 - w;
        // The inner max keeps the upper bound from falling below the lower one when the strip is
        // larger than the desktop; std::clamp requires ordered bounds. Such a strip starts at the
        // desktop's left or top edge.
        left = std::clamp(left, desktop.left, std::max(desktop.left, desktop.right - w));
        top = std::clamp(top, desktop.top, std::max(desktop.top, desktop.bottom - h));
    }
    field->MoveTo(C2iVector(left, top));
    field->Show(true, false);
    field->Repaint(nullptr);
    // CiRect takes top, left, bottom, right, in that order, here and in the other rectangles built
    // in this code.
    strip = CiRect(top, left, top + h, left + w);
}

void CHueStripPickHost::RepaintStrip(double h)
{
    CColorPicker* picker = CColorPicker::Current();
    CImCanvas* field = picker ? picker->HueStrip() : nullptr;
    if (!field || !field->Image())
        return;
    // The hue strip shares one image with the field canvas, so drawing into the image and
    // repainting the canvas is enough to show the new hue.
    DrawColorField(field->Image(), float(h));
    field->Repaint(nullptr);
}

void CHueStripPickHost::HideStrip()
{
    CColorPicker* picker = CColorPicker::Current();
    if (CImCanvas* field = picker ? picker->HueStrip() : nullptr)
        field->Hide(false);
}

CColorPicker::CColorPicker(CUICmFunction* commands, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u)), appl_(appl)
{
    SetShadowed(true);
    gColorPicker = this;
    MakeMarker_();
}

CColorPicker::~CColorPicker()
{
    // The elements let go of the images before the picker deletes them, since the picker owns the
    // images and the elements only show them.
    for (int i = 0; i < 3; ++i)
        if (barElements_[i] && barImages_[i])
            barElements_[i]->ImResetImage(false, false, false);
    if (colorBox_ && boxImage_)
        colorBox_->ImResetImage(false, false, false);
    for (CImage*& image : barImages_) {
        delete image;
        image = nullptr;
    }
    delete boxImage_;
    // The strip's canvas goes before the image it shows.
    delete hueStrip_;
    delete hueStripImage_;
    delete marker_;
    fields_.DeleteFields();
    // A picker built later may have taken over as the current one; it must stay registered when an
    // older one is destroyed.
    if (gColorPicker == this)
        gColorPicker = nullptr;
}

CColorPicker* CColorPicker::Current()
{
    return gColorPicker;
}

CTextEdit* CColorPicker::Field(int i) const
{
    // Gives null for an index outside the fields made so far, so callers may ask before
    // SetupDialog has added them. The index matches the number in "bar text" because SetupDialog
    // adds the fields in that order.
    return i >= 0 && uint32_t(i) < fields_.Used() ? *fields_[uint32_t(i)] : nullptr;
}

bool CColorPicker::MakeMarker_()
{
    // A dark upright line with soft edges: transparent, opaque black from position 51 to 256,
    // half transparent at 307, transparent again at 512.
    static constexpr SColorPickerStop kStops[] = {
        {0, 0x00000000u}, {51, 0xFF000000u}, {256, 0xFF000000u}, {307, 0x7F000000u}, {512, 0x00000000u},
    };
    try {
        const CImCreation creation(ColorPickerSpool(), uint32_t(kMarkerWidth), uint32_t(kMarkerHeight));
        CImParms parms;
        marker_ = new CImage(creation, parms);
    } catch (const std::bad_alloc&) {
        marker_ = nullptr;
    }
    if (marker_ && !marker_->IsValid()) {
        delete marker_;
        marker_ = nullptr;
    }
    // A failure leaves marker_ null, which DrawMarkers accepts: the bars then appear without
    // markers and the dialog still works.
    if (!marker_)
        return false;
    ColorPickerFillRamp(marker_, kStops, std::size(kStops));
    marker_->SetLogicalOrigin(C2iVector(kMarkerOrigin, 0));
    return true;
}

// Gives an element a picture of its own size that the picker owns and can draw into, replacing an
// earlier one. The white is only a start: DrawBars and FillBox_ draw over it. A null element, also
// one that turned out not to be an image element, gives kErrNotFound.
int32_t CColorPicker::MakeWhiteImage_(CImElement* element, CImage*& image)
{
    if (!element)
        return kErrNotFound;
    delete image;
    image = ColorPickerFilledImage(element->Location(), 0xFFFFFFFFu);
    return image ? element->SetImage(image, false, true, false, false, true) : int32_t(kErrFailedCreation);
}

// Loads the layout, then binds its elements by name and makes the images and fields they need,
// stopping at the first error. The layout comes first because the lookups search in it. The hue
// strip and text fields that already exist are kept, so a repeated run does not make them twice.
int32_t CColorPicker::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    const auto bind = [this](const char* name, TButtonProc button, THeartbeatProc pointer, TKeyProc key,
                             CElement*& found) {
        // found is shared by the lookups below; clearing it keeps a failed lookup from leaving the
        // previous element in it.
        found = nullptr;
        return FindGetElementProcs(name, found, button, pointer, key);
    };
    CElement* found = nullptr;
    if (int32_t err = bind("ok", &CColorPicker::DialogButton, nullptr, &CUIHostCanvas::DefIxImOKKey, found))
        return err;
    found->SetWanted(CElement::kWantsKey, true);
    if (int32_t err =
            bind("cancel", &CColorPicker::DialogButton, nullptr, &CUIHostCanvas::DefIxImCancelKey, found))
        return err;
    found->SetWanted(CElement::kWantsKey, true);

    // The hue strip: the colour field's image on a hidden borderless canvas of its size.
    if (!hueStrip_) {
        if (!BuildColorFieldImage(ColorPickerSpool(), hueStripImage_))
            return kErrFailedCreation;
        const CiRect area(0, 0, kColourFieldHeight, kColourFieldWidth);
        hueStrip_ = new (std::nothrow) CImCanvas(area, false, EStyle(0x80000000u), nullptr, 0);
        if (!hueStrip_ || hueStrip_->SetImage(hueStripImage_, true, false, false) != kNoErr)
            return kErrFailedCreation;
    }

    if (int32_t err = bind("bar info", nullptr, nullptr, nullptr, found))
        return err;
    // This one may be null without failing the setup, so it is tested at its use. The colour box
    // and the bars are required: MakeWhiteImage_ refuses a null element.
    barInfo_ = dynamic_cast<CImElement*>(found);
    if (int32_t err = bind("color box", &CColorPicker::SampleColor, nullptr, nullptr, found))
        return err;
    colorBox_ = dynamic_cast<CImElement*>(found);
    if (MakeWhiteImage_(colorBox_, boxImage_) != kNoErr)
        return kErrFailedCreation;

    for (const char* name : kModelButtons)
        if (int32_t err = bind(name, &CColorPicker::DialogButton, nullptr, nullptr, found))
            return err;
    char name[32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "bar text %ld", long(i));
        if (int32_t err = bind(name, &CColorPicker::FieldButton, &CColorPicker::FieldPointer, nullptr, found))
            return err;
        if (i == 0)
            focusField_ = found;
        if (!GetElementTextEdit(found)) {
            CTextEdit* field = nullptr;
            if (int32_t err = AddNumericField(field, *this, fields_, found))
                return err;
            field->SetFlags(CTextEdit::kNumeric | CTextEdit::kStepKeys);
            // FieldKey gets the field's user data as its element, which is how a key finds the way
            // back to the "bar text" element it belongs to.
            field->SetCallback(&CColorPicker::FieldKey);
        }
        std::snprintf(name, sizeof name, "bar image %ld", long(i));
        if (int32_t err = bind(name, &CColorPicker::BarDrag, nullptr, nullptr, found))
            return err;
        barElements_[i] = dynamic_cast<CImElement*>(found);
        if (MakeWhiteImage_(barElements_[i], barImages_[i]) != kNoErr)
            return kErrFailedCreation;
    }
    // Comes last, as it draws into the bar images and writes into the fields made above.
    ComputeComponents(model_);
    return kNoErr;
}

// ---- Colour models ---------------------------------------------------------------------------

void CColorPicker::ComponentsOf(uint32_t colour, int32_t model, int32_t out[3])
{
    const int32_t r = int32_t(colour >> 16 & 0xFFu), g = int32_t(colour >> 8 & 0xFFu), b = int32_t(colour & 0xFFu);
    switch (model) {
    case kHSV: {
        const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
        // For 0x4080C0 blue is the largest: the hue is 4 + (64 - 128) / 128 = 3.5 sixths, or 210
        // degrees, which is stored as 148 (210 / 360 * 255 = 148.75, truncated). The saturation is
        // 128 / 192, stored as 170, and the value is 192.
        const double mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf}), d = mx - mn;
        double hue = 0.0;
        // Greys have no hue: d is 0 and would be a divisor, so the hue stays 0. Black has the same
        // care taken for its saturation.
        if (d > 0.0) {
            if (rf == mx)
                hue = (gf - bf) / d;
            else if (gf == mx)
                hue = 2.0 + (bf - rf) / d;
            else
                hue = 4.0 + (rf - gf) / d;
            hue *= 60.0;
            // Reds that lean to blue come out negative, since blue exceeds green there: 0xFF0080
            // gives about -30 degrees, which becomes 330.
            if (hue < 0.0)
                hue += 360.0;
        }
        out[0] = ColorPickerByte(hue / 360.0);
        out[1] = ColorPickerByte(mx > 0.0 ? d / mx : 0.0);
        out[2] = ColorPickerByte(mx);
        break;
    }
    case kHLS: {
        float h = 0.0f, l = 0.0f, s = 0.0f;
        RGBToHLS(C3dColor(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f), h, l, s);
        // A full turn is red again, as at the circle's start.
        out[0] = ColorPickerByte(h >= 1.0f ? h - 1.0f : h);
        out[1] = ColorPickerByte(l);
        out[2] = ColorPickerByte(s);
        break;
    }
    case kCMY:
        out[0] = 255 - r;
        out[1] = 255 - g;
        out[2] = 255 - b;
        break;
    default:
        out[0] = r;
        out[1] = g;
        out[2] = b;
        break;
    }
}

// The reverse of ComponentsOf. Components out of range are clamped on a copy, and the caller's
// array is left alone. The opaque alpha of the helpers is masked off, so the result is plain
// 0xRRGGBB.
uint32_t CColorPicker::ColourOf(const int32_t c[3], int32_t model)
{
    int32_t v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = std::clamp(c[i], 0, 255);
    switch (model) {
    // The HSV helper wants degrees, so a stored hue of 148 becomes 148 * 360 / 255, about 208.9.
    case kHSV: return ColorPickerHsv(v[0] * 360.0 / 255.0, v[1] / 255.0, v[2] / 255.0) & 0x00FFFFFFu;
    case kHLS: return ColorPickerHls(v[0] / 255.0, v[1] / 255.0, v[2] / 255.0) & 0x00FFFFFFu;
    case kCMY: return ColorPickerOpaque(255 - v[0], 255 - v[1], 255 - v[2]) & 0x00FFFFFFu;
    default: return ColorPickerOpaque(v[0], v[1], v[2]) & 0x00FFFFFFu;
    }
}

// Derives the components from the colour and shows them. The colour itself is not written back, so
// switching between models does not wear it down by rounding. The components must be set first, as
// the bars and the fields both read them.
void CColorPicker::ComputeComponents(int32_t model)
{
    ComponentsOf(Colour(), model, components_);
    DrawBars();
    ShowComponentFields_();
}

// Takes the colour from the components after one of them was edited. components_ is not derived
// again from the result, so the entered values do not shift by rounding, and a hue survives while
// the saturation is 0.
void CColorPicker::ApplyComponents(int32_t model)
{
    const uint32_t c = ColourOf(components_, model);
    red_ = int32_t(c >> 16 & 0xFFu);
    green_ = int32_t(c >> 8 & 0xFFu);
    blue_ = int32_t(c & 0xFFu);
    FillBox_(c, false);
}

// Each bar shows which colours its component would give from 0 to 255 while the other two stay as
// they are; the hue bars and the HLS lightness bar are fixed ramps instead. A bar without an image
// is skipped.
void CColorPicker::DrawBars()
{
    const int32_t r = red_, g = green_, b = blue_;
    const int32_t* k = components_;
    for (int i = 0; i < 3; ++i) {
        CImage* image = barImages_[i];
        if (!image)
            continue;
        SColorPickerStop two[2] = {{0, 0xFF000000u}, {512, 0xFF000000u}};
        const SColorPickerStop* stops = two;
        size_t count = 2;
        switch (model_) {
        case kHSV: {
            const double hue = k[0] * 360.0 / 255.0, s = k[1] / 255.0, v = k[2] / 255.0;
            if (i == 0) {
                stops = kColorPickerHueStops;
                count = std::size(kColorPickerHueStops);
            } else if (i == 1) {
                two[0].argb = ColorPickerHsv(hue, 0.0, v);
                two[1].argb = ColorPickerHsv(hue, 1.0, v);
            } else {
                // The left end keeps the black it was initialised with, which is the value 0 for
                // any hue and saturation.
                two[1].argb = ColorPickerHsv(hue, s, 1.0);
            }
            break;
        }
        case kHLS: {
            const double hue = k[0] / 255.0, l = k[1] / 255.0;
            if (i == 0) {
                stops = kColorPickerHueStops;
                count = std::size(kColorPickerHueStops);
            } else if (i == 1) {
                two[1].argb = 0xFFFFFFFFu;
            } else {
                two[0].argb = ColorPickerHls(hue, l, 0.0);
                two[1].argb = ColorPickerHls(hue, l, 1.0);
            }
            break;
        }
        case kCMY: {
            // These components count down from 255, so a bar starts with its channel full and ends
            // with it empty. With components 55, 127, 63 the base is 200, 128, 192, and the first
            // bar runs from 255, 128, 192 to 0, 128, 192.
            const int32_t base[3] = {255 - k[0], 255 - k[1], 255 - k[2]};
            int32_t from[3] = {base[0], base[1], base[2]}, to[3] = {base[0], base[1], base[2]};
            from[i] = 255;
            to[i] = 0;
            two[0].argb = ColorPickerOpaque(from[0], from[1], from[2]);
            two[1].argb = ColorPickerOpaque(to[0], to[1], to[2]);
            break;
        }
        default: {
            int32_t from[3] = {r, g, b}, to[3] = {r, g, b};
            from[i] = 0;
            to[i] = 255;
            two[0].argb = ColorPickerOpaque(from[0], from[1], from[2]);
            two[1].argb = ColorPickerOpaque(to[0], to[1], to[2]);
            break;
        }
        }
        ColorPickerFillRamp(image, stops, count);
    }
    // The ramps have just replaced all pixels of the bars, and with them the old markers.
    // DrawMarkers blends into the same images, so calling it without fresh ramps would leave the
    // earlier markers visible.
    DrawMarkers();
}

void CColorPicker::DrawMarkers()
{
    for (int i = 0; i < 3; ++i) {
        CImage* bar = barImages_[i];
        if (!bar)
            continue;
        if (marker_) {
            // The marker's column 0 stands at the component's pixel shifted by the marker's own
            // origin; its pixels blend over the bar's by their alpha.
            CImNavigator to(bar, nullptr, true, true);
            CImNavigator from(marker_, nullptr, false, false);
            if (to.IsValid() && from.IsValid()) {
                // A component's value is used directly as a pixel column, the same scale on which
                // BarDrag reads the pointer. Near the ends part of the marker falls outside the
                // bar, and those columns are skipped below.
                const int32_t left = components_[i] + marker_->LogicalOrigin().x;
                const int32_t width = int32_t(to.TotalX()), rows = std::min(int32_t(to.TotalRows()), kMarkerHeight);
                for (int32_t y = 0; y < rows; ++y)
                    for (int32_t mx = 0; mx < kMarkerWidth; ++mx) {
                        const int32_t x = left + mx;
                        if (x < 0 || x >= width)
                            continue;
                        const uint32_t s = from.AtAbs(mx, y)->Get(), d = to.AtAbs(x, y)->Get();
                        const uint32_t a = s >> 24;
                        const auto blend = [a, s, d](int shift) {
                            // The 127 rounds the division by 255 to the nearest whole number.
                            // Black with alpha 127 over a channel of 200 gives (200 * 128 + 127) /
                            // 255 = 100.
                            return uint8_t(((s >> shift & 0xFFu) * a + (d >> shift & 0xFFu) * (255u - a) + 127u) / 255u);
                        };
                        *to.AtAbs(x, y) = CImVector(uint8_t(d >> 24), blend(16), blend(8), blend(0));
                    }
            }
        }
        // Needed even when there is no marker, because it also makes the newly drawn ramp appear.
        if (barElements_[i])
            barElements_[i]->ImChanged(false, false, true);
    }
}

// ---- Fields and the colour box ---------------------------------------------------------------

void CColorPicker::SetComponentField_(int i)
{
    if (CTextEdit* field = Field(i)) {
        field->SetInt(components_[i]);
        MirrorFieldText(field);
    }
}

void CColorPicker::ShowComponentFields_()
{
    for (int i = 0; i < 3; ++i)
        SetComponentField_(i);
}

// Fills the colour box: the left half keeps the colour the dialog was opened with and the right
// half shows the current one, for comparison. SetIVs fills the active area, so that area chooses
// between the whole box and the right half; the right half is left active afterwards.
void CColorPicker::FillBox_(uint32_t colour, bool wholeBox)
{
    if (!boxImage_)
        return;
    const CiRect whole = boxImage_->TotalArea();
    const CiRect right(whole.top, whole.left + whole.Width() / 2, whole.bottom, whole.right);
    if (wholeBox)
        boxImage_->ResetActiveArea();
    else
        boxImage_->SetActiveArea(right);
    boxImage_->SetIVs(0xFF000000u | colour);
    boxImage_->SetActiveArea(right);
    if (colorBox_)
        colorBox_->ImChanged(false, false, true);
}

void CColorPicker::FocusFirstField_()
{
    CTextEdit* field = GetElementTextEdit(focusField_);
    if (!field)
        return;
    // The old focus marks are cleared before the new field takes the focus. Its whole text is then
    // selected, so that typing replaces the value, and currentTextElement is kept in step with the
    // focused field.
    ClearFieldFocus(*this);
    platform::SetActiveWindow(DestWindow());
    field->SetFocus(true);
    field->SetSelection(0, CTextEdit::kSelectToEnd);
    currentTextElement = focusField_;
}

// Starts an edit for a swatch. The swatch is only remembered, not owned, and has to live until OK
// or cancel. Any upper byte of the colour is dropped.
void CColorPicker::OpenWithColor(CElement* swatch, uint32_t colour, const C2iVector& point)
{
    swatch_ = swatch;
    openingColour_ = colour & 0x00FFFFFFu;
    openingPoint_ = point;
    red_ = int32_t(colour >> 16 & 0xFFu);
    green_ = int32_t(colour >> 8 & 0xFFu);
    blue_ = int32_t(colour & 0xFFu);
    // Both halves of the box get the opening colour; later changes fill only the right one.
    FillBox_(openingColour_, true);
    ComputeComponents(model_);
    FocusFirstField_();
}

void CColorPicker::Close_()
{
    EndModal();
    Hide();
    ClearFieldFocus(*this);
    currentTextElement = nullptr;
}

int32_t CColorPicker::Ok_()
{
    Close_();
    const uint32_t c = Colour();
    // The dialog is closed and swatch_ cleared before the swatch is told, so a handler that opens
    // the picker again starts from a clean state and its new swatch is not wiped afterwards. The
    // colour and the swatch travel on in locals.
    CElement* swatch = swatch_;
    swatch_ = nullptr;
    if (!swatch)
        return kStatusHandled;
    // A swatch showing a picture of an image list (a menu button) keeps its picture.
    if (auto* image = dynamic_cast<CImElement*>(swatch); image && image->Image() && !image->IxImage()) {
        image->Image()->ResetActiveArea();
        // The colour goes into the swatch's pixels; their alpha (the swatch's shape) stays.
        image->Image()->SetIVsRGB(c);
        image->ImChanged(false, false, true);
    }
    CUIMessage result(CUIMessage::kUIMsgTrackEnd, swatch, openingPoint_, C2iVector(0, 0), CUIMessage::kMsgLocal);
    result.SetPar2(int32_t(c));
    result.SetPar0(1);
    swatch->Notification(result, swatch);
    return kStatusHandled;
}

bool CColorPicker::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The text fields are drawn after the canvas, which would otherwise paint over them.
    fields_.RedrawInRect(rect);
    return done;
}

int32_t CColorPicker::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const int32_t kind = message->MsgType();
    // Tells messages of the dialog's own elements from those of another canvas that merely has a
    // button named like the dialog; the latter opens it.
    const bool own = message->GroupEqual(kLayout);
    if (kind == CUIMessage::kUIMsgNotify && own) {
        for (int32_t m = 0; m < 4; ++m)
            if (message->NameEqual(kModelButtons[m])) {
                // The index in kModelButtons is the model's number, so the order of those names
                // must match the model constants. The colour stays the same and only its
                // components change.
                model_ = m;
                ComputeComponents(model_);
                if (barInfo_ && barInfo_->IxImage())
                    CUIHostCanvas::SetImage(barInfo_, uint32_t(barInfo_->IxImage()->Index() + m), true);
                return kStatusHandled;
            }
        if (message->ClassEqual("text edit")) {
            const int32_t i = ColorPickerIndexOf(message->IDName(), "bar text %ld");
            if (i < 0)
                return kStatusHandled;
            int32_t v = message->Par2();
            if (v > 255 || v < 0) {
                // A typed 300 becomes 255 both in components_ and in the field. A value in range
                // is not written back, so the text stays as the user typed it.
                v = std::clamp(v, 0, 255);
                components_[i] = v;
                SetComponentField_(i);
            }
            components_[i] = v;
            DrawBars();
            ApplyComponents(model_);
            return kStatusHandled;
        }
        if (message->NameEqual("cancel")) {
            // Forgetting the swatch means that cancelling sends it nothing, and it keeps its
            // colour.
            swatch_ = nullptr;
            Close_();
            return kStatusHandled;
        }
        if (message->NameEqual("ok"))
            return Ok_();
    }
    if (kind == CUIMessage::kUIMsgNotify && !own && message->NameEqual(kLayout)) {
        if (int32_t err = Setup())
            return err;
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    if (kind == CUIMessage::kUIMsgTrack && own) {
        if (message->NameEqual("color box")) {
            FillBox_(openingColour_, true);
            const auto c = uint32_t(message->Par2());
            red_ = int32_t(c >> 16 & 0xFFu);
            green_ = int32_t(c >> 8 & 0xFFu);
            blue_ = int32_t(c & 0xFFu);
            FillBox_(c & 0x00FFFFFFu, false);
            ComputeComponents(model_);
            return kStatusHandled;
        }
        const int32_t i = ColorPickerIndexOf(message->IDName(), "bar image %ld");
        if (i >= 0) {
            // The parameter is the pointer's column within the bar, which is the component's
            // value.
            components_[i] = std::clamp(int32_t(message->Par2()), 0, 255);
            SetComponentField_(i);
            DrawBars();
            ApplyComponents(model_);
            return kStatusHandled;
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ---- Element procedures ----------------------------------------------------------------------

int32_t CColorPicker::BarDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    CColorPicker* picker = Current();
    CAppl* appl = picker ? picker->appl_ : nullptr;
    if (!appl)
        return 0;
    int32_t last = point.x;
    C2iVector desktop;
    // Runs inside the press until the button is released. A message goes out only when the column
    // changes, so a press without movement leaves the component alone. Columns outside the bar
    // count as its ends: -20 gives 0 and 300 gives 255.
    while (appl->TrackMouseDown(desktop)) {
        const int32_t x = element->FulcrumDesktopToLocal(desktop).x;
        if (x == last)
            continue;
        last = x;
        CUIMessage moved(CUIMessage::kUIMsgTrack, element, CUIMessage::kMsgLocal);
        moved.SetPar2(std::clamp(x, 0, 255));
        element->Notification(moved, element);
    }
    return 0;
}

int32_t CColorPicker::DialogButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->Active())
        return 0;
    hit = element;
    // The picture after the current one in the image list is the pressed look: a button at index 4
    // shows 5 while the pointer is held over it, and returns to 4 at the end.
    const uint32_t current = image->IxImage() ? uint32_t(std::max(0, int32_t(image->IxImage()->Index()))) : 0u;
    SetImage(image, current + 1, true);
    C2iVector last;
    const bool inside = TrackPress_(element, event.PointerLoc(), last,
                                   [&](bool in) { SetImage(image, in ? current + 1 : current, true); });
    SetImage(image, current, true);
    // Releasing outside the button calls the press off: no message is sent.
    if (!inside)
        return 0;
    CUIMessage released(CUIMessage::kUIMsgNotify, element, last, C2iVector(0, 0), CUIMessage::kMsgLocal);
    return element->Notification(released, element);
}

int32_t CColorPicker::FieldButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    const int32_t answer = TextFieldClick(element, hit, point, event);
    // Set after the call, since TextFieldClick gets hit by reference and may have changed it.
    hit = element;
    return answer;
}

int32_t CColorPicker::FieldPointer(CElement* element, const C2iVector& point)
{
    return TextFieldHover(element, point);
}

int32_t CColorPicker::FieldKey(void* userData, LPARAM*, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = GetElementTextEdit(element);
    if (!field)
        return 0;
    const UINT message = event.Message();
    const auto key = uint32_t(event.WParam());
    // Enter and Escape neither change the field nor report a value; the ok and cancel elements
    // have key procedures of their own.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && (key == VK_RETURN || key == VK_ESCAPE))
        return 0;
    if (message == WM_KEYDOWN && key == VK_TAB) {
        FocusNextField(element->Parent());
        // After the focus has moved, the field that now holds it is looked up, so that
        // currentTextElement names its element rather than the one just left.
        if (CTextFieldHost* host = TextFieldHostOf(element))
            for (uint32_t i = 0; i < host->TextFields().Used(); ++i)
                if (CTextEdit* f = *host->TextFields()[i]; f && f->WindowHasFocus())
                    host->currentTextElement = static_cast<CElement*>(f->UserData());
        return 0;
    }
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && (key == VK_UP || key == VK_DOWN)) {
        // Up and Down step by 1, with Shift by 10 and with Alt by 0.1; Shift wins when both are
        // held. Keys pressed with Alt arrive as WM_SYSKEYDOWN, which is why that message is
        // accepted too.
        const float step = platform::IsKeyDown(VK_SHIFT) ? 10.0f : (platform::IsKeyDown(VK_MENU) ? 0.1f : 1.0f);
        field->StepValue(key == VK_UP, step);
    } else {
        field->ClampToRange();
    }
    const float v = field->GetNumber();
    CUIMessage told(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    told.SetIDClass("text edit");
    // A number that is not finite is reported as 0. The limits are applied as double because float
    // cannot hold 2147483647 and would round it up beyond int32_t. Fractions are cut, so 12.1 is
    // reported as 12.
    told.SetPar2(std::isfinite(v) ? int32_t(std::clamp(double(v), -2147483648.0, 2147483647.0)) : 0);
    return element->Notification(told, element);
}

int32_t CColorPicker::SampleColor(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    CColorPickerBoxHost host(element);
    return ColourPickerDrag(host, EditDialogPointer());
}

// ---- Swatches --------------------------------------------------------------------------------

int32_t HandleColorSwatchClick(CElement* swatch, const C2iVector& point)
{
    CColorPicker* picker = CColorPicker::Current();
    // While the dialog is open another swatch cannot take it over; the press is answered with 0
    // and the running edit keeps its swatch.
    if (picker && picker->Visible())
        return 0;
    if (!swatch || !picker)
        return kStatusHandled;
    uint32_t colour = uint32_t(swatch->UserData(CExObject::kUserData0));
    // A stored 0 counts as no colour, so the element's fill colour is used instead if it has one.
    if (colour == 0)
        if (auto* coloured = dynamic_cast<CCoElement*>(swatch))
            colour = coloured->FillColor().Get();
    if (picker->Setup() != kNoErr)
        return kStatusHandled;
    picker->OpenWithColor(swatch, colour & 0x00FFFFFFu, point);
    picker->BeginModal(false);
    // The keys go to the first component field.
    if (CTextEdit* field = GetElementTextEdit(picker->FocusField())) {
        ClearFieldFocusMarks(picker->FocusField()->Parent());
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    return kStatusHandled;
}

// Finds the "color picker" element of a canvas and gives it a light grey picture of its size. The
// picture is handed out through image, for the caller to keep. Both outputs are null when the
// element is missing or not an image element; if only the picture fails, element is still set.
int32_t MakeColorPickerSwatch(CUIHostCanvas* canvas, CImage*& image, CImElement*& element)
{
    image = nullptr;
    element = nullptr;
    CElement* found = nullptr;
    if (!canvas || canvas->FindGetElementProcs("color picker", found, nullptr, nullptr, nullptr) != kNoErr || !found)
        return kErrNotFound;
    element = dynamic_cast<CImElement*>(found);
    if (!element)
        return kErrNotFound;
    image = ColorPickerFilledImage(found->Location(), 0xFFC0C0C0u);
    if (!image)
        return kErrOutOfMemory;
    return element->SetImage(image, false, true, true, true, true);
}
