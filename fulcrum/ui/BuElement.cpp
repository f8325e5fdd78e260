/*
 * Implements a button element that is set up from a text resource, drawn as a panel with a centred
 * title, and tracked while the mouse button is down. Setup runs from SetupFromRes through
 * SetupBuFromRes_ and LoadParms to SetParms, which finds a handler by name and stores the value.
 * Drawing takes its colours from StateLook_, which picks one of each colour pair by state_. Button
 * changes state_ as the pointer moves in and out, and calls the element's procedure if the release
 * came inside.
 */
#include "fulcrum/ui/BuElement.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/ElKindFactory.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ResRecord.h"
#include "fulcrum/ui/UINameTable.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal integer as the C library reads one: leading blanks, a sign, then digits up to the
// first other character; 0 without digits. Independent of the locale; a value beyond 32 bits
// is held at the nearest limit.
int32_t ParseInt(const char* s)
{
    while (IsSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the number
        // is. The cap is one above the largest int32_t so that -2147483648 still reads exactly;
        // the clamp at the end brings a positive 2147483648 down to 2147483647.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A real number with a point as its decimal separator whatever the locale: leading blanks, a
// sign, then the longest number that reads; 0 when none does.
float ParseReal(const char* s)
{
    while (IsSpace(*s))
        ++s;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // The plus stays in "+-5", which therefore reads as 0 and not as -5.
    if (*s == '+' && s[1] != '-')
        ++s;
    float v = 0;
    // Characters after the number are ignored: "12px" gives 12.
    [[maybe_unused]] const auto [end, error] = std::from_chars(s, s + std::strlen(s), v);
    if (error == std::errc::result_out_of_range)
        return *s == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return error == std::errc() ? v : 0.0f;
}

} // namespace

CElRegistrar CBuElement::sregistrar(reinterpret_cast<intptr_t>(kCBuElementResType), &CBuElement::RegistryP);

// These are the colours of state 0. StateLook_ replaces both in the copy it returns, so look_
// itself keeps them.
CBuElement::CBuElement(const CElemCreate& creation) : CElement(creation)
{
    look_.frame = colors_[kFrame];
    look_.body = colors_[kBody];
}

// Hiding happens here, while the button's members still exist; from the base destructor virtual
// calls would no longer reach this class.
CBuElement::~CBuElement()
{
    if (IsValid())
        Hide(false);
}

// ---- Parameters ---------------------------------------------------------------------------

int32_t CBuElement::SetParms(const char* name, const char* value)
{
    if (!name || !value)
        return 0;
    // Each parameter of the resource, bound once to what it sets: 1 when taken, else an error.
    using TParm = int32_t (*)(CBuElement& button, const char* value);
    // Built on the first call and shared by all buttons, so the handlers capture nothing and
    // receive the button as an argument.
    static const TUINameTable<TParm> kParms{
        {"layer",
         [](CBuElement& b, const char* v) {
             b.panelLayer_ = uint32_t(ParseInt(v));
             return int32_t(1);
         }},
        {"bevelwidth",
         [](CBuElement& b, const char* v) {
             // The text can yield infinity or NaN here, so the look is sanitized as soon as the
             // value is stored.
             b.look_.radius = ParseReal(v);
             b.look_.Sanitize();
             return int32_t(1);
         }},
        {"borderwidth",
         [](CBuElement& b, const char* v) {
             b.look_.border = uint32_t(ParseInt(v));
             return int32_t(1);
         }},
        {"shadowlayer",
         [](CBuElement& b, const char* v) {
             b.shadowLayer_ = uint32_t(ParseInt(v));
             return int32_t(1);
         }},
        {"shadowoffsetX",
         [](CBuElement& b, const char* v) {
             b.look_.shadowOffset.x = ParseInt(v);
             return int32_t(1);
         }},
        {"shadowoffsetY",
         [](CBuElement& b, const char* v) {
             b.look_.shadowOffset.y = ParseInt(v);
             return int32_t(1);
         }},
        {"shadowradius",
         [](CBuElement& b, const char* v) {
             b.look_.shadowRadius = ParseInt(v);
             b.look_.Sanitize();
             return int32_t(1);
         }},
        {"shadowopacity",
         [](CBuElement& b, const char* v) {
             b.look_.shadowOpacity = ParseReal(v);
             b.look_.Sanitize();
             return int32_t(1);
         }},
        {"buttontitle",
         [](CBuElement& b, const char* v) {
             // At most 63 bytes are kept: a title of 70 loses its last 7.
             b.title_.assign(v, strnlen(v, 63));
             return int32_t(1);
         }},
        {"fontsize",
         [](CBuElement& b, const char* v) {
             const float size = ParseReal(v);
             // The size goes on the diagonal of the matrix; Render reads it back from m00 to place
             // the title.
             b.style_.SetTrans(C22Matrix(size, 0, 0, size));
             return int32_t(1);
         }},
        {"coloresid", [](CBuElement& b, const char* v) { return b.SetColourList_(ParseInt(v)); }},
        {"fontname",
         [](CBuElement& b, const char* v) {
             // The font is looked up in the environment of the last setup, so this parameter fails
             // on a button that has none.
             CResourceEnv* env = nullptr;
             if (b.LastSetupResEnv(env) != 0 || !env)
                 return int32_t(kErrUnexpectedStatus);
             if (const int32_t error = b.style_.SetFont(*env, v, true))
                 return error;
             return int32_t(1);
         }},
    };
    if (const TParm* parm = kParms.Find(name))
        return (*parm)(*this, value);
    // An unknown name gives 0, which LoadParms accepts and passes over.
    return 0;
}

// Identity 0 keeps the present colours and counts as taken. The colours are replaced only once the
// list has proved valid, so a failure leaves the old ones in place.
int32_t CBuElement::SetColourList_(int32_t identity)
{
    if (identity == 0)
        return 1;
    CResourceEnv* env = nullptr;
    if (LastSetupResEnv(env) != 0 || !env)
        return kErrUnexpectedStatus;
    CIxColor list(*env, identity, CIxColor::kNone);
    // An invalid list with a zero result must still give an error, since 0 would mean an unknown
    // parameter and loading would go on.
    if (!list.IsValid())
        return list.Result() ? list.Result() : kErrGeneric;
    for (uint32_t i = 0; i < kColors; ++i)
        colors_[i] = list.Color(i);
    return 1;
}

// Reads lines of the form name=value separated by CR. Lines are applied one by one, so when a
// later one fails the earlier ones stay in force. A text without any line is an error, as is an
// empty line in the middle.
int32_t CBuElement::LoadParms(const char* text)
{
    // The lines are cut in a copy of the text.
    std::string copy(text ? text : "");
    size_t pos = 0;
    for (;;) {
        const size_t cr = copy.find('\r', pos);
        const size_t end = cr == std::string::npos ? copy.size() : cr;
        // The first equals sign splits the line, so "buttontitle=a=b" sets the title "a=b". One
        // found at or beyond the line's end belongs to a later line, and this line has none.
        const size_t eq = copy.find('=', pos);
        if (eq == std::string::npos || eq >= end)
            return kErrInvalidParameter;
        copy[eq] = '\0';
        if (cr != std::string::npos)
            copy[cr] = '\0';
        const int32_t result = SetParms(copy.c_str() + pos, copy.c_str() + eq + 1);
        if (result != 0 && result != 1)
            return result;
        // A CR that ends the text closes the last line and does not start an empty one.
        if (cr == std::string::npos || cr + 1 >= copy.size())
            return kNoErr;
        pos = cr + 1;
    }
}

// ---- Resources ----------------------------------------------------------------------------

int32_t CBuElement::SetupBuFromRes_(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    const int32_t error = ReadResRecord(env, kCBuElementResType, identity, name, bytes);
    // A button without a record of its own is valid and keeps its present settings.
    if (error == kErrNotFound)
        return kNoErr;
    if (error)
        return error;
    // The text ends at its first zero, or at the end of the resource when it has none.
    std::string text;
    if (!bytes.empty()) {
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        text.assign(chars, strnlen(chars, bytes.size()));
    }
    return LoadParms(text.c_str());
}

int32_t CBuElement::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    // The element's own setup comes first, and its error ends the call before any button parameter
    // is read. The handlers for fonts and colour lists rely on LastSetupResEnv.
    if (const int32_t error = CElement::SetupFromRes(env, identity, name))
        return error;
    return SetupBuFromRes_(env, identity, name);
}

int32_t CBuElement::CreateFromRes(CBuElement*& element, CResourceEnv& env, int32_t identity)
{
    return elkind::CreateFromRes(element, env, identity);
}

int32_t CBuElement::CreateFromRes(CBuElement*& element, CResourceEnv& env, const char* name)
{
    return elkind::CreateFromRes(element, env, name);
}

// The callback handed to sregistrar. It passes on only the parameters, with the class's own
// resource type in place of the unnamed first argument.
int32_t CBuElement::RegistryP(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    return elkind::RegistryP<CBuElement>(kCBuElementResType, parms);
}

int32_t CBuElement::FindByPathName(const char* path, CBuElement*& element) const
{
    return elkind::FindByPathName(*this, path, element);
}

// ---- Drawing ------------------------------------------------------------------------------

SPanelLook CBuElement::StateLook_() const
{
    SPanelLook look = look_;
    // Any nonzero state counts as 1, so the index stays within the pair of colours. The title
    // height is 0 because Render draws the title itself.
    const uint32_t s = state_ ? 1 : 0;
    look.frame = colors_[kFrame + s];
    look.body = colors_[kBody + s];
    look.titleHeight = 0;
    return look;
}

bool CBuElement::Transparent(CiRect& opaque)
{
    opaque = StateLook_().Opaque(LocalLocation());
    return true;
}

int32_t CBuElement::RenderShadow(uint32_t layer, CImage* image, const CiRect& area)
{
    if (layer != shadowLayer_)
        return 0;
    return panellook::RenderShadow(StateLook_(), LocalLocation(), area, image);
}

int32_t CBuElement::Render(uint32_t layer, CImage* image)
{
    const CiRect L = LocalLocation();
    const SPanelLook look = StateLook_();
    // Not an either-or with the test below: when both layers have the same number, one call draws
    // the shadow first and the body over it.
    if (layer == shadowLayer_)
        if (const int32_t error = panellook::RenderShadowPass(look, L, LocalPhLocation(), image))
            return error;
    if (layer != panelLayer_)
        return 0;
    if (const int32_t error = panellook::RenderBody(look, L, image))
        return error;
    if (style_.Font()) {
        const CiRect bounds = style_.Bounds(title_.c_str(), C2Vector(0, 0), CIntlSupport::kDefaultEncoding);
        // The colour is set in a copy, so style_ does not change with the state.
        CFoStyle style = style_;
        style.SetColor(colors_[kTitle + (state_ ? 1 : 0)]);
        // The differences are taken in 64 bits, where coordinates of 32 bits cannot overflow.
        const int64_t W = int64_t(L.right) - L.left, H = int64_t(L.bottom) - L.top;
        const int64_t bw = int64_t(bounds.right) - bounds.left;
        const float size = style.Trans().m00;
        // With left 10, width 100 and a title 41 wide, x is 10 + (50 - 20) = 40. With top 5,
        // height 30 and size 12, y is 5 + 15 - 5.5 = 14.5.
        const C2Vector at(float(L.left + ((W >> 1) - (bw >> 1))), float(L.top) + float(H >> 1) - (size - 1) * 0.5f);
        const CiRect C = CiRect::Intersection(image->LogicalActiveArea(), L);
        if (C.NotEmpty()) {
            // The block limits the saver's life to this one draw. A title that fails to draw does
            // not fail the whole render.
            CImAcSaver saver(image, C);
            (void)style.Draw(title_.c_str(), at, image, CIntlSupport::kDefaultEncoding);
        }
    }
    return 0;
}

// ---- Tracking -----------------------------------------------------------------------------

int32_t CBuElement::SetState_(int32_t state)
{
    // An unchanged state asks for no redraw, so the tracking loop in Button invalidates only when
    // the pointer crosses the edge.
    if (state_ == state)
        return 0;
    state_ = state;
    return Invalidated_(true);
}

bool CBuElement::Inside_(const C2iVector& p, int64_t width, int64_t height)
{
    // Both ends are exclusive: a width of 100 accepts x from 1 to 99.
    return 0 < p.x && p.x < width && 0 < p.y && p.y < height;
}

int32_t CBuElement::Button(CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    hit = this;
    // Set directly and not through SetState_, so the button is invalidated even if state_ was
    // already 1.
    state_ = 1;
    Invalidated_(true);
    const CiRect l = Location();
    const int64_t W = int64_t(l.right) - l.left, H = int64_t(l.bottom) - l.top;
    CTimer timer;
    timer.DelayTicks(2);
    // If the mouse button is already up, the loop body never runs, state_ stays 1 and the press
    // counts as a click. Otherwise the last poll decides.
    while (HostButtonStillDown())
        SetState_(Inside_(FulcrumDesktopToLocal(HostPointerLoc()), W, H) ? 1 : 0);
    if (state_ == 0)
        return 0;
    // The procedure runs with state_ still 1, and its result is returned at once without touching
    // the element again. Only a button without a procedure is set back to 0 here.
    if (TButtonProc proc = TButton())
        return proc(this, hit, point, event);
    SetState_(0);
    return 0;
}
