/*
 * Runs a modal dialog that turns a document size, an aspect and a few render options into one
 * posted message. LoadFromDocument pulls the starting values from documentSource; after that,
 * clicks and field edits arrive as notify messages, which DispatchUIMessage sorts by element class
 * and then by name. The handlers change documentSize, aspect and the option bytes, and Refresh
 * derives the seven resolution entries from the size. The layout must be bound by SetupDialog
 * before fields or entries can show anything, since an unbound element is skipped. Ok_ reads the
 * chosen entry, closes the dialog and hands the result on.
 */
#include "quarn/renderui/DocSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/renderui/RenderOptionHost.h"

namespace {

constexpr const char* kDocSetupChecks[] = {"check aa", "check aa normal", "check aa fine", "check report",
                                           "constrain prop"};

// These limits bound the typed document size and also each multiple of it: Refresh hides a
// resolution entry that exceeds either one.
constexpr int32_t kDocSetupMaxWidth = 4000, kDocSetupMaxHeight = 32000;
// Must stay equal to CDocSetup::kSizePresets: SetupDialog binds that many buttons, while
// ApplySizePreset looks names up among this many.
constexpr uint32_t kDocSetupPresets = 22;

// Packs four characters into one number, the first in the top byte: "regq" gives 0x72656771. The
// array of five counts the closing zero, so a literal of another length does not compile. The
// casts through uint8_t keep a negative char from spreading its sign into the higher bytes.
constexpr uint32_t DocSetupCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// A size preset: its size (0 x 0: computed from the available width) and aspect; -1 for the
// whole available area.
struct SDocSetupPreset {
    int32_t width, height;
    float ax, ay;
};
// The position in the table is the number in the button's name, so "doc size4" is 640 x 480.
// Moving a row gives its size to another button.
constexpr SDocSetupPreset kDocSetupPresetTable[kDocSetupPresets] = {
    {540, 405, 4, 3},   {-1, -1, 0, 0},    {320, 240, 4, 3},  {0, 0, 1, 1},      {640, 480, 4, 3},
    {0, 0, 8, 3},       {1248, 384, 13, 4}, {612, 792, 17, 22}, {612, 1008, 17, 28}, {595, 842, 0.7f, 1},
    {768, 512, 3, 2},   {0, 0, 3, 2},      {0, 0, 27, 20},    {0, 0, 18, 13},    {640, 384, 5, 3},
    {0, 0, 4, 3},       {640, 240, 8, 3},  {0, 0, 3, 2},      {0, 0, 11, 4},     {0, 0, 10, 7},
    {0, 0, 46, 21},     {0, 0, 47, 20},
};

// The height of a width at an aspect, as the presets and the constrained fields compute it.
int32_t DocSetupHeightOf(int32_t width, double ax, double ay)
{
    // Written as negated comparisons so that a NaN aspect is turned away along with zero and
    // negative ones.
    if (!(ax > 0.0) || !(ay > 0.0))
        return 0;
    // Adding 0.49 before truncating rounds to the nearest whole number, with an exact half going
    // down: 540 at 4:3 gives 405.49 and so 405. Clamping while still a double keeps the conversion
    // to int32_t in range.
    const double h = std::trunc(double(width) * ay / ax + 0.49);
    return int32_t(std::clamp(h, 0.0, double(kDocSetupMaxHeight)));
}

// Both click procedures report through here. DispatchUIMessage looks in its own tables only for
// messages of this type, kUIMsgNotify.
int32_t DocSetupNotify(CElement* element)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    message.SetAllFlags(CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

} // namespace

// Finds the factor that turns a ratio into a pair of near-whole numbers. For 640 and 480 the ratio
// is 1.3333; once and twice it leave 0.333 and 0.667 over, three times it is 4, so the answer is 3
// and the caller shows 4:3.
int32_t SmallestAspectMultiplier(double a, double b)
{
    if (!(b != 0.0) || !std::isfinite(a / b))
        return 0;
    const double r = a / b;
    for (int32_t i = 1; i < 100; ++i) {
        const double v = double(i) * r;
        // A product a rounding below a whole number counts as that number.
        const double whole = std::floor(v + 1e-9);
        // The tolerance is one-sided: 4.0005 counts as 4, but 3.9995 does not. The difference may
        // be slightly negative after the correction above, which passes too.
        if (v - whole < 0.001)
            return i;
    }
    return 0;
}

CDocSetup* CDocSetup::sDocSetup = nullptr;
CElement* CDocSetup::sLastSizeButton = nullptr;
CElement* CDocSetup::sCurrentResolution = nullptr;

CDocSetup::CDocSetup(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
    // The entries exist from here on, so resolutions_[kDefaultResolution] is valid even before the
    // layout is loaded; their elements stay null until SetupDialog.
    resolutions_.reserve(kResolutions);
    for (float factor : kResolutionFactors) {
        CResItem item;
        item.factor = factor;
        resolutions_.push_back(item);
    }
    currentTextElement = nullptr;
    lastTypedNumber = 0.0f;
    sLastSizeButton = nullptr;
    sCurrentResolution = nullptr;
    if (!sDocSetup)
        sDocSetup = this;
}

CDocSetup::~CDocSetup()
{
    // The fields are deleted here, ahead of the base class destructor, which runs after this body.
    fields_.DeleteFields();
    // The static is cleared only when it points at one of this dialog's own entries, so that it
    // does not outlive the element.
    for (const CResItem& item : resolutions_)
        if (sCurrentResolution == item.element)
            sCurrentResolution = nullptr;
    sLastSizeButton = nullptr;
    if (sDocSetup == this)
        sDocSetup = nullptr;
}

int32_t CreateDocSetupTextField(CDocSetup& dialog, CElement* element)
{
    if (!element)
        return kErrInvalidParameter;
    CTextEdit* field = nullptr;
    if (int32_t err = AddNumericField(field, dialog, dialog.TextFields(), element))
        return err;
    // Added to the flags AddNumericField has already set; assigning the flag alone would drop
    // those.
    field->SetFlags(field->Flags() | CTextEdit::kTellRefused);
    return kNoErr;
}

int32_t BindDocSetupTextField(const char* name, CDocSetup& dialog)
{
    CElement* found = nullptr;
    if (int32_t err = dialog.FindGetElementProcs(name, found, &TextFieldClick, DocSetupTextMouse, nullptr))
        return err;
    if (!found)
        return kErrNotFound;
    return CreateDocSetupTextField(dialog, found);
}

int32_t CDocSetup::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    // A missing element stays unbound; the layout's own check names what it must hold.
    const auto bind = [this](const char* name, TButtonProc button, TKeyProc key) {
        // A failed lookup comes back as null, which the callers below rely on: a dynamic_cast of
        // null is null again, so a missing text is passed over without a test of its own.
        CElement* found = nullptr;
        return FindGetElementProcs(name, found, button, nullptr, key) == kNoErr ? found : nullptr;
    };
    bind("ok", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImOKKey);
    bind("cancel", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImCancelKey);
    char name[32];
    for (uint32_t i = 0; i < kResolutions; ++i) {
        CResItem& item = resolutions_[i];
        std::snprintf(name, sizeof name, "render res %u", i);
        item.element = bind(name, &DocSetupResolutionClick, nullptr);
        std::snprintf(name, sizeof name, "render res %u title", i);
        item.titleElement = bind(name, nullptr, nullptr);
        // A highlighted entry's fill is the colour of its text.
        for (CElement* e : {item.element, item.titleElement})
            if (auto* text = dynamic_cast<CTxElement*>(e); text && text->TxStyle()) {
                // The fill has to be taken before SetSelected_ runs, because that inverts the text
                // colour. Black text gets a black fill, and when highlighted it turns white on it.
                // The 0xFF000000 makes the fill opaque whatever the text's alpha.
                text->SetFillColor(CImVector(0xFF000000u | text->TxStyle()->Color().Get()), false);
                // Under the text, on its layer.
                text->SetFillLayer(text->TxLayer(), false);
            }
        // Starts from "not selected" so that SetSelected_ changes the look of the default entry
        // and leaves the other six as the layout has them.
        item.selected = 0;
        SetSelected_(item, i == kDefaultResolution);
    }
    sCurrentResolution = resolutions_[kDefaultResolution].element;
    titleElement_ = dynamic_cast<CTxElement*>(bind("doc title", nullptr, nullptr));
    for (const char* check : kDocSetupChecks)
        bind(check, &CUIHostCanvas::DefLocalNotifyButton, nullptr);
    // The byte and the check box are set on together. A later click flips each of them separately,
    // so they agree only as long as they start out equal.
    constrainProportions = 1;
    SetElementOn(false, bind("constrain prop", &CUIHostCanvas::DefLocalNotifyButton, nullptr), true);
    for (uint32_t i = 0; i < kSizePresets; ++i) {
        std::snprintf(name, sizeof name, "doc size%u", i);
        bind(name, &DocSetupSizeButton, nullptr);
    }
    // A repeated set-up keeps the existing fields instead of adding four more. They are made in
    // the order of kFieldNames, the order in which SetField_ and Refresh number them 0 to 3.
    if (fields_.Used() == 0)
        for (const char* field : kFieldNames)
            BindDocSetupTextField(field, *this);
    // Looked up through the element linked to each field, by name and not by index. It stays null
    // when the layout has no "doc res x", and ShowDocSetup then gives no field the focus.
    firstField_ = nullptr;
    for (uint32_t i = 0; i < fields_.Used() && !firstField_; ++i)
        if (auto* element = Field(i) ? static_cast<CElement*>(Field(i)->UserData()) : nullptr;
            element && std::strcmp(element->Name(), kFieldNames[0]) == 0)
            firstField_ = element;
    return kNoErr;
}

bool CDocSetup::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    fields_.RedrawInRect(rect);
    return done;
}

bool CDocSetup::ShowDocSetup(uint32_t renderState)
{
    if (renderState & kRenderBusyBits)
        return false;
    const CiRect& size = Destination();
    SetLocation(CiRect(0, 0, size.Height(), size.Width()), kCenterH | kCenterV, nullptr, C2Vector(0.0f, 0.0f),
                C2Vector(1.0f, 1.0f));
    BeginModal(false);
    // Marks left from the last showing are cleared before the first field takes the focus;
    // clearing afterwards would wipe the new mark as well.
    ClearTextFieldMarks(*this);
    currentTextElement = firstField_;
    if (CTextEdit* field = FieldOfElement(firstField_)) {
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    return true;
}

// Shared by "cancel" and "ok". It does not restore any value: after a cancel, edited sizes and
// options stay in the members until the next load or edit replaces them.
void CDocSetup::Close_()
{
    EndModal();
    Hide();
    ClearTextFieldMarks(*this);
    currentTextElement = nullptr;
    sLastSizeButton = nullptr;
}

// Flips what the box shows, not a stored value; the caller flips the matching byte itself.
void CDocSetup::ToggleCheck_(const char* name)
{
    CElement* check = nullptr;
    if (HoElement() && HoElement()->FindByPathName(name, check) == kNoErr && check)
        SetElementOn(true, check, !IsElementOn(check));
}

int32_t CDocSetup::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const bool notify = message->MsgType() == CUIMessage::kUIMsgNotify;
    // Tested before Visible(), since the dialog is still hidden when this message arrives. The
    // message counts as handled even if ShowDocSetup declines because a render is running.
    if (notify && message->GroupEqual(kLayout) && message->NameEqual(kLayout)) {
        if (int32_t err = Setup())
            return err;
        ShowDocSetup(renderStateSource ? renderStateSource() : 0);
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (!notify || !message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    // The size fields and the preset lists answer by their class, the checks and buttons by
    // their name; each is bound once.
    using TElement = int32_t (*)(CDocSetup& setup, CUIMessage& message);
    // Built on the first call and kept. These handlers drop the answers of the methods they call,
    // so a name that FieldEdited or SelectResolution does not know is still reported as handled.
    static const TUINameTable<TElement> kByClass{
        {"text edit",
         [](CDocSetup& d, CUIMessage& m) {
             d.FieldEdited(m.IDName());
             return int32_t(kStatusHandled);
         }},
        {"doc size",
         [](CDocSetup& d, CUIMessage& m) {
             d.ApplySizePreset(m.IDName(), true);
             return int32_t(kStatusHandled);
         }},
        {"render res",
         [](CDocSetup& d, CUIMessage& m) {
             d.SelectResolution(m.IDName());
             return int32_t(kStatusHandled);
         }},
    };
    static const TUINameTable<TElement> kByName{
        {"constrain prop",
         [](CDocSetup& d, CUIMessage&) {
             d.constrainProportions = d.constrainProportions ? 0 : 1;
             d.ToggleCheck_("constrain prop");
             return int32_t(kStatusHandled);
         }},
        {"check report",
         [](CDocSetup& d, CUIMessage&) {
             d.report = d.report ? 0 : 1;
             d.ToggleCheck_("check report");
             return int32_t(kStatusHandled);
         }},
        {"check aa",
         [](CDocSetup& d, CUIMessage&) {
             // Switching off leaves aaNormal and aaFine as they are and only shows both boxes
             // empty. With fine chosen, off and on again brings fine back; normal is filled in
             // only when neither was set.
             d.antialias = d.antialias ? 0 : 1;
             if (d.antialias && !d.aaNormal && !d.aaFine)
                 d.aaNormal = 1;
             d.ShowCheck_("check aa", d.antialias != 0);
             d.ShowCheck_("check aa normal", d.antialias && d.aaNormal);
             d.ShowCheck_("check aa fine", d.antialias && d.aaFine);
             return int32_t(kStatusHandled);
         }},
        {"check aa normal", [](CDocSetup& d, CUIMessage&) { return d.ChooseAntialiasing_(true); }},
        {"check aa fine", [](CDocSetup& d, CUIMessage&) { return d.ChooseAntialiasing_(false); }},
        {"cancel",
         [](CDocSetup& d, CUIMessage&) {
             d.Close_();
             return int32_t(kStatusHandled);
         }},
        {"ok", [](CDocSetup& d, CUIMessage&) { return d.Ok_(); }},
    };
    // The class goes first because fields, presets and resolutions are groups whose members differ
    // only by name; the handler passes that name on to pick the member.
    if (const TElement* element = kByClass.Find(message->IDClass()))
        return (*element)(*this, *message);
    if (const TElement* element = kByName.Find(message->IDName()))
        return (*element)(*this, *message);
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CDocSetup::ChooseAntialiasing_(bool normal)
{
    // With antialiasing off the click changes nothing, yet it still counts as handled. Otherwise
    // exactly one of the two bytes ends up set.
    if (antialias) {
        aaNormal = normal ? 1 : 0;
        aaFine = aaNormal ? 0 : 1;
        ShowCheck_("check aa normal", aaNormal != 0);
        ShowCheck_("check aa fine", aaFine != 0);
    }
    return kStatusHandled;
}

int32_t DocSetupResolutionClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element || element == CDocSetup::sCurrentResolution)
        return 0;
    hit = element;
    if (!element->Visible()) {
        FulcrumBeep_();
        return 0;
    }
    // Recorded before the notification goes out, so a handler already finds the new element here.
    // A second click on the same element then stops at the first test.
    CDocSetup::sCurrentResolution = element;
    return DocSetupNotify(element);
}

int32_t DocSetupSizeButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    // The order matters for what the user sees: highlight on, wait for the release, notify,
    // highlight off. The preset is thus applied while the button is still lit. The empty callback
    // leaves the highlight alone during the press, and the notification's answer is not passed on.
    CDocSetup::sLastSizeButton = element;
    SetElementOn(true, element, true);
    C2iVector last;
    // Waits 2 ticks, then until the mouse button is released, wherever the pointer is then.
    CUIHostCanvas::TrackPress_(element, event.PointerLoc(), last, [](bool) {});
    DocSetupNotify(element);
    SetElementOn(true, element, false);
    return 0;
}

// ---- Loading, size presets and refresh -----------------------------------------------------------

int32_t AlignTextInElement(CTxElement* element, int32_t mode)
{
    CiRect bounds;
    if (!element || element->TxBounds(bounds) != kNoErr || bounds.Empty())
        return kErrNotFound;
    const CiRect box = element->LocalLocation();
    // The text's origin and the left top corner of its covered area can differ. The position is
    // worked out for the covered area and then moved back by that difference: bounds starting at
    // 12 with the origin at 10 give dx 2, so a target of 55 sets the origin to 53.
    const C2Vector origin = element->TxLogicalOrigin();
    // Where the covered text starts, relative to its logical origin.
    const float dx = float(bounds.left) - origin.x, dy = float(bounds.top) - origin.y;
    constexpr int32_t kMargin = 5;
    // Centring is the default for a mode other than 2 or 3. A text wider than its box hangs over
    // evenly: 120 in a box of 100 starts at -10. At the right, a text of 40 in a box from 0 to 100
    // starts at 55.
    float x = float(box.left + (box.Width() - bounds.Width()) / 2);
    if (mode == 2)
        x = float(box.left + kMargin);
    else if (mode == 3)
        x = float(box.right - kMargin - bounds.Width());
    const float y = float(box.top + (box.Height() - bounds.Height()) / 2);
    return element->SetTxLogicalOrigin(C2Vector(x - dx, y - dy), false, false, false);
}

int32_t SetRightAlignedText(const char* text, CTxElement* element)
{
    if (!element)
        return kErrNotFound;
    // The new string must be in place before the alignment, which measures it. A null text empties
    // the element, and the element is invalidated even if nothing could be measured.
    element->SetTxLocalString(text ? text : "", 256, true, false, false, false, element->TxStringEncoding());
    const int32_t result = AlignTextInElement(element, 3);
    element->Invalidated(true);
    return result;
}

int32_t CDocSetup::LoadFromDocument(const char* name, bool keepSize)
{
    newDocument = keepSize ? 1 : 0;
    if (titleElement_) {
        std::string text = name ? name : "";
        if (!name) {
            // Set first as the fallback: each failing step below, from a missing environment to an
            // invalid entry, simply leaves it. The entry is copied into the string because the
            // list goes out of scope before the text is used.
            text = "Untitled";
            if (CResourceEnv* env = ResEnv()) {
                CIxText list(*env, "new doc title", CIxText::kNone);
                if (list.Result() == kNoErr && list.IsValid()) {
                    CIxTxHolder holder(&list, true);
                    const char* first = list.Entries() ? list.Text(0) : nullptr;
                    if (first && std::strcmp(first, CIxText::kInvalidText) != 0)
                        text = first;
                }
            }
        }
        titleElement_->SetTxLocalString(text.c_str(), 256, true, false, false, false,
                                        titleElement_->TxStringEncoding());
        AlignTextInElement(titleElement_, 1);
        titleElement_->Invalidated(true);
    }
    // Without a source the quality is 0, which matches none of the codes below, so antialiasing
    // starts off.
    const SDocSetupSource from = documentSource ? documentSource() : SDocSetupSource{};
    documentSize = from.viewSize;
    // Decides which entry Refresh highlights. With a view of 640 x 480 and keepSize, the entry of
    // factor 1.0 matches; with a render image of 1280 x 960 it is the one of factor 2.0.
    referenceSize = keepSize ? from.viewSize : from.renderSize;
    aaNormal = from.quality == DocSetupCode("regq") ? 1 : 0;
    aaFine = from.quality == DocSetupCode("supq") ? 1 : 0;
    aaPremium = from.quality == DocSetupCode("preq") ? 1 : 0;
    antialias = (aaNormal || aaFine || aaPremium) ? 1 : 0;
    report = from.report;
    // Has to run before Refresh: it derives the aspect from the size just loaded, and Refresh is
    // then given both. No refresh is asked for here, since the call below does it with the
    // highlight.
    ApplySizePreset(nullptr, false);
    return Refresh(true, false, true, documentSize.x, documentSize.y, aspect.x, aspect.y);
}

int32_t CDocSetup::ApplySizePreset(const char* name, bool refresh)
{
    CAppl* appl = CAppl::Appl();
    const CiRect desk = appl ? appl->FulcrumDesktop() : CiRect();
    // Kept at 1 or more even for a tiny or absent desktop, because availHeight is a divisor
    // further down.
    const int32_t availWidth = std::max(1, desk.Width() - 160), availHeight = std::max(1, desk.Height() - 158);
    int32_t w = documentSize.x, h = documentSize.y;
    double ax = aspect.x, ay = aspect.y;
    if (name) {
        uint32_t index = kDocSetupPresets;
        char preset[32];
        for (uint32_t i = 0; i < kDocSetupPresets && index == kDocSetupPresets; ++i) {
            std::snprintf(preset, sizeof preset, "doc size%u", i);
            if (std::strcmp(name, preset) == 0)
                index = i;
        }
        // A name of no preset has no aspect to compute a size from: nothing changes.
        if (index == kDocSetupPresets)
            return kNoErr;
        const SDocSetupPreset& p = kDocSetupPresetTable[index];
        if (p.width < 0) {
            w = availWidth, h = availHeight;
            // The aspect is given relative to 1: an area of 1760 x 922 becomes about 1.909 : 1.
            ax = double(availWidth) / double(availHeight), ay = 1.0;
        } else if (p.width == 0) {
            // The full available width, with the height following from the aspect: on a desktop
            // 1920 wide, "doc size15" (4:3) gives 1760 x 1320.
            w = availWidth, h = DocSetupHeightOf(availWidth, p.ax, p.ay);
            ax = p.ax, ay = p.ay;
        } else {
            w = p.width, h = p.height, ax = p.ax, ay = p.ay;
        }
    } else {
        if (w == 0 && h == 0) {
            w = availWidth;
            h = DocSetupHeightOf(w, ax, ay);
        }
        if (w > 0 && h > 0) {
            // Prefers a whole-number aspect: 640 x 480 has the multiplier 3 and becomes 4:3. For
            // 641 x 480 no multiplier below 100 fits, so the plain ratio 1.33542 : 1 is kept.
            const int32_t n = SmallestAspectMultiplier(double(w), double(h));
            const double r = double(w) / double(h);
            ax = n ? r * n : r;
            ay = n ? n : 1.0;
        }
    }
    documentSize = C2iVector(w, h);
    aspect = C2Vector(float(ax), float(ay));
    if (refresh)
        return Refresh(true, name != nullptr, false, w, h, aspect.x, aspect.y);
    return kNoErr;
}

void CDocSetup::SetField_(uint32_t index, double value)
{
    CTextEdit* field = Field(index);
    if (!field)
        return;
    char text[48];
    // Hides rounding noise from the aspect arithmetic: 3.9999999 appears as "4", and 1.33541667 as
    // "1.33542". Only the text is rounded, the stored value is not.
    if (std::fabs(value - std::round(value)) < 0.001)
        std::snprintf(text, sizeof text, "%ld", long(std::round(value)));
    else
        std::snprintf(text, sizeof text, "%g", value);
    field->SetText(text);
}

void CDocSetup::ShowCheck_(const char* name, bool on)
{
    CElement* check = nullptr;
    if (HoElement() && HoElement()->FindByPathName(name, check) == kNoErr && check)
        SetElementOn(true, check, on);
}

void CDocSetup::SetSelected_(CResItem& item, bool selected)
{
    // The highlight is toggled, not set, so this test is what keeps it right: a second pass with
    // the same state would invert the colours back while item.selected still said otherwise.
    if ((item.selected != 0) == selected)
        return;
    item.selected = selected ? 1 : 0;
    // The highlight: the text colours inverted and the solid fill toggled, on both elements.
    for (CElement* e : {item.element, item.titleElement}) {
        auto* text = dynamic_cast<CTxElement*>(e);
        if (!text)
            continue;
        if (CFoStyle* style = text->TxStyle()) {
            // Flips red, green and blue and keeps the alpha: 0xFF202020 becomes 0xFFDFDFDF, and
            // doing it again restores the first colour.
            const uint32_t c = style->Color().Get();
            text->SetTxColor(CImVector((c & 0xFF000000u) | ((c ^ 0xFFFFFFu) & 0xFFFFFFu)), false);
        }
        text->SetSolidFill(!text->SolidFill(), true);
    }
}

// The three switches serve different callers: loading fills the fields and highlights the
// reference size, a preset fills them and picks the third entry, and a field edit picks the third
// entry without touching the fields.
int32_t CDocSetup::Refresh(bool fill, bool selectThird, bool highlight, int32_t w, int32_t h, float ax, float ay)
{
    if (fill) {
        const double values[4] = {double(w), double(h), double(ax), double(ay)};
        for (uint32_t i = 0; i < 4; ++i)
            SetField_(i, values[i]);
        fields_.RedrawInRect(nullptr);
        if (CTextEdit* width = Field(0)) {
            width->SetFocus(true);
            width->SetSelection(0, 32000);
        }
    }
    ShowCheck_("check aa", antialias != 0);
    ShowCheck_("check aa normal", antialias && aaNormal);
    ShowCheck_("check aa fine", antialias && aaFine);
    ShowCheck_("check report", report != 0);
    for (uint32_t i = 0; i < resolutions_.size(); ++i) {
        CResItem& item = resolutions_[i];
        // Truncated, not rounded: 540 x 405 at factor 0.25 is 135 x 101.
        item.width = int32_t(std::trunc(double(w) * item.factor));
        item.height = int32_t(std::trunc(double(h) * item.factor));
        // A size out of range is marked by 0 x 0, which the rest of the loop and ChosenResolution
        // read as "not available". A width of 1248 still has its triple, 3744, but not its
        // quadruple, 4992.
        if (item.width > kDocSetupMaxWidth || item.height > kDocSetupMaxHeight || item.width <= 0 || item.height <= 0)
            item.width = item.height = 0;
        if (selectThird)
            SetSelected_(item, i == kDefaultResolution);
        const bool empty = item.width == 0 || item.height == 0;
        for (CElement* e : {item.element, item.titleElement})
            if (e)
                e->SetShown(!empty, true);
        // A hidden entry may keep its selected mark from before, so ChosenResolution has to look
        // at the size as well as the mark.
        if (empty)
            continue;
        if (auto* text = dynamic_cast<CTxElement*>(item.element)) {
            char size[32];
            std::snprintf(size, sizeof size, "%ld x %ld", long(item.width), long(item.height));
            SetRightAlignedText(size, text);
        }
        // When no entry has the reference size, the visible ones all end up unselected, and
        // ChosenResolution falls back to the default entry.
        if (highlight)
            SetSelected_(item, item.width == referenceSize.x && item.height == referenceSize.y);
    }
    return kNoErr;
}

// ---- Editing -------------------------------------------------------------------------------------

int32_t CDocSetup::FieldEdited(const char* name)
{
    if (!name)
        return 1;
    const double v = double(lastTypedNumber);
    int32_t which = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(name, kFieldNames[i]) == 0)
            which = i;
    if (which < 0)
        return 1;
    bool corrected = false;
    if (which < 2) {
        const int32_t limit = which == 0 ? kDocSetupMaxWidth : kDocSetupMaxHeight;
        // A value that is not finite becomes 0 here and then 1 by the clamp, not the upper limit.
        // A typed 5000 for the width becomes 4000, is written back and beeps.
        const double t = std::isfinite(v) ? std::trunc(v) : 0.0;
        const int32_t value = int32_t(std::clamp(t, 1.0, double(limit)));
        if (!(v <= double(limit)) || !(v > 0.0)) {
            corrected = true;
            SetField_(uint32_t(which), value);
        }
        (which == 0 ? documentSize.x : documentSize.y) = value;
    } else {
        float value = float(v);
        if (!(v > 0.0) || !std::isfinite(v)) {
            value = 0.01f;
            corrected = true;
            SetField_(uint32_t(which), value);
        }
        (which == 2 ? aspect.x : aspect.y) = value;
    }
    // An aspect not yet given counts as the least one.
    if (!(aspect.x > 0.0f))
        aspect.x = 0.01f;
    if (!(aspect.y > 0.0f))
        aspect.y = 0.01f;
    // Taken after both sides of the aspect were raised to at least 0.01, so the divisor cannot be
    // zero. The references below write straight into documentSize.
    const double r = double(aspect.x) / double(aspect.y);
    int32_t& w = documentSize.x;
    int32_t& h = documentSize.y;
    // With the constraint off, a new width or height leaves the other side alone and the aspect
    // follows: 800 x 600 gives 4:3. An edit of the aspect itself goes to the last two branches
    // whether or not the constraint is on.
    if (which < 2 && !constrainProportions) {
        const int32_t n = SmallestAspectMultiplier(double(w), double(h));
        const double q = double(w) / double(h);
        aspect = C2Vector(float(n ? q * n : q), float(n ? n : 1));
        SetField_(2, aspect.x);
        SetField_(3, aspect.y);
    } else if (which == 0) {
        const double height = std::trunc(double(w) / r + 0.49);
        // If the height that follows would be too large, it is set to the limit and the width is
        // worked back from it: width 4000 at 1:10 asks for 40000, so the size becomes 3200 x
        // 32000.
        if (height > kDocSetupMaxHeight) {
            h = kDocSetupMaxHeight;
            w = int32_t(std::clamp(std::trunc(r * kDocSetupMaxHeight + 0.49), 1.0, double(kDocSetupMaxWidth)));
            SetField_(0, w);
            corrected = true;
        } else {
            h = int32_t(std::max(1.0, height));
        }
        SetField_(1, h);
    } else if (which == 1) {
        const double width = std::trunc(r * double(h) + 0.49);
        // The same the other way round: height 4000 at 4:3 asks for a width of 5333, so the size
        // becomes 4000 x 3000.
        if (width > kDocSetupMaxWidth) {
            w = kDocSetupMaxWidth;
            h = int32_t(std::clamp(std::trunc(kDocSetupMaxWidth / r + 0.49), 1.0, double(kDocSetupMaxHeight)));
            SetField_(1, h);
            corrected = true;
        } else {
            w = int32_t(std::max(1.0, width));
        }
        SetField_(0, w);
    } else if (which == 2) {
        // A new horizontal aspect keeps the height and moves the width: 480 high at 16:9 becomes
        // 853 wide. The vertical one, below, keeps the width and moves the height.
        w = int32_t(std::clamp(std::trunc(r * double(h) + 0.49), 1.0, double(kDocSetupMaxWidth)));
        SetField_(0, w);
    } else {
        h = int32_t(std::clamp(std::trunc(double(w) / r + 0.49), 1.0, double(kDocSetupMaxHeight)));
        SetField_(1, h);
    }
    fields_.RedrawInRect(nullptr);
    // Called without fill because filling would put the focus on the width field after each edit.
    // The third entry is chosen again, so an edit discards a resolution picked earlier.
    Refresh(false, true, false, w, h, aspect.x, aspect.y);
    if (corrected)
        FulcrumBeep_();
    return kStatusHandled;
}

int32_t CDocSetup::SelectResolution(const char* name)
{
    CResItem* clicked = nullptr;
    for (CResItem& item : resolutions_)
        if (name && item.element && std::strcmp(item.element->Name(), name) == 0)
            clicked = &item;
    if (!clicked)
        return 1;
    // The clicked entry is cleared too; if it was chosen already, its colours flip twice and end
    // as they were.
    for (CResItem& item : resolutions_)
        SetSelected_(item, false);
    SetSelected_(*clicked, true);
    return kStatusHandled;
}

C2iVector CDocSetup::ChosenResolution() const
{
    for (const CResItem& item : resolutions_)
        if (item.selected && item.width > 0 && item.height > 0)
            return C2iVector(item.width, item.height);
    // May itself be 0 x 0 when Refresh found the document's own size out of range.
    const CResItem& standard = resolutions_[kDefaultResolution];
    return C2iVector(standard.width, standard.height);
}

uint32_t CDocSetup::QualityCode() const
{
    // Tested first, because the other bytes keep their values while antialiasing is switched off.
    if (!antialias)
        return DocSetupCode("defq");
    if (aaPremium)
        return DocSetupCode("preq");
    return aaFine ? DocSetupCode("supq") : DocSetupCode("regq");
}

CDocSetup::SLastUsedSizes& CDocSetup::LastUsedSizes()
{
    // One record for the whole program, which outlives the dialog; Ok_ writes to it through the
    // returned reference.
    static SLastUsedSizes sizes;
    return sizes;
}

int32_t CDocSetup::Ok_()
{
    // The options, the report and the last used sizes are all handed over before the message is
    // posted, so its receiver finds them up to date.
    renderSize = ChosenResolution();
    Close_();
    const uint32_t quality = QualityCode();
    if (renderOptions) {
        renderOptions->ApplyRenderOption(quality, 0);
        renderOptions->ApplyRenderOption(DocSetupCode("rprt"), report);
    }
    if (reportSink)
        reportSink(report);
    LastUsedSizes() = SLastUsedSizes{documentSize, renderSize};
    // The name tells the receiver whether to make a document or resize one. The document size
    // travels in XY0, the render size in XY1, the quality code in Par0 and the report byte in
    // Par1.
    CUIMessage done(CUIMessage::kUIMsgNotify, newDocument ? "new document" : "size document", nullptr, "doc window",
                    CUIMessage::kMsgGlobal);
    done.SetXY0(documentSize);
    done.SetXY1(renderSize);
    done.SetPar0(intptr_t(quality));
    done.SetPar1(report);
    if (CUICmFunction* commands = UICmF())
        commands->PostMessageA(done);
    return kStatusHandled;
}
