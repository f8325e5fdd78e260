/*
 * Runs a modal dialog that edits a private copy of a gradient, as a row of stops and a row of
 * midpoints for colour and the same again for opacity. A message from another group opens it, and
 * OK sends a pointer to the edited gradient back to that group. Static element procedures reach
 * the editor through gEditGradient and turn presses and drags into changes. These go to gradient_
 * first; then the element rows are put in the same order, the midpoints placed again and the bars
 * redrawn. Index i must mean the same pivot in the gradient and in both rows.
 */
#include "quarn/mateditors/EditGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/FieldFocus.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/math/Clamp.h"

namespace {

// The element procedures are static and get no editor, so they find it here. It is null before
// construction and after destruction, which they test.
CEditGradient* gEditGradient = nullptr;

constexpr const char* kEditGradientGroup = "edit gradient";
constexpr int32_t kEditGradientStopPriority = 0x3fffffff;
constexpr float kEditGradientByte = 1.0f / 255.0f;
// The places of the two numeric fields in the dialog's field table.
constexpr uint32_t kEditGradientOpacityField = 1;
// The order matters: mode 0 or 1 indexes the stop containers, and mode + 2 the matching midpoint
// containers.
constexpr const char* kEditGradientContainers[4] = {"drop container", "drop alpha container", "pivot container",
                                                    "pivot alpha container"};

CAppl* EditGradientPlatform()
{
    return CAppl::Appl();
}

// Cuts rather than rounds, so 0.5 becomes 127; values outside 0 to 1 are clamped first.
uint8_t EditGradientByte(float x)
{
    return uint8_t(ClampFloat(x, 0.0f, 1.0f) * 255.0f);
}

// Opacity shows as darkness: 1 is black, 0 is white and 0.25 gives 191.
CImVector EditGradientGrey(float opacity)
{
    const uint8_t g = EditGradientByte(1.0f - opacity);
    return CImVector(0xFF, g, g, g);
}

CElement* EditGradientChild(CElement* parent, const char* name)
{
    CElement* found = nullptr;
    return parent && parent->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

// The colour box's pick: the picker drag on the real pointer, told to the editor as the kind 2,
// 3 and 4 messages of "color box" with the colour as the second parameter.
class CEditGradientSwatchHost : public CColourPickerHost {
public:
    // The element is borrowed, not owned. The host lives on the stack of SwatchPress_ for the
    // length of one drag.
    explicit CEditGradientSwatchHost(CElement* element) : element_(element) {}
    CiRect ElementDesktopRect() const override { return element_->LocalToFulcrumDesktop(element_->LocalLocation()); }
    bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
    void Notify(int32_t kind, uint32_t colour) override
    {
        CUIMessage message(CUIMessage::EUIMsgType(kind), "color box", "color box", kEditGradientGroup,
                           CUIMessage::kMsgLocal);
        // The top byte is cleared for the message; DispatchUIMessage puts full opacity back when
        // it takes the colour.
        message.SetPar2(int32_t(colour & 0x00FFFFFFu));
        element_->Notification(message, element_);
    }

private:
    CElement* element_;
};

} // namespace

CEditGradient::CEditGradient(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gEditGradient = this;
}

CEditGradient::~CEditGradient()
{
    fields_.DeleteFields();
    // Cleared only while it still points here, so destroying an older editor doesn't unhook a
    // newer one.
    if (gEditGradient == this)
        gEditGradient = nullptr;
}

CEditGradient* CEditGradient::Current()
{
    return gEditGradient;
}

int32_t CreateEditGradient(CEditGradient*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

// ---- Set-up ------------------------------------------------------------------------------------

int32_t CEditGradient::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "edit gradient");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    barImage_ = FindEditDialogElement<CImElement>(root, "bar image");
    barImageTotal_ = FindEditDialogElement<CImElement>(root, "bar image total");
    colorBox_ = FindEditDialogElement<CCoElement>(root, "color box");
    opacityCover_ = FindEditDialogElement(root, "opacity cover");
    modeColor_ = FindEditDialogElement<CImElement>(root, "mode color");
    modeTrans_ = FindEditDialogElement<CImElement>(root, "mode trans");
    // Missing elements fail the set-up here, which lets later code use the containers without
    // testing them.
    for (int32_t k = 0; k < 4; ++k)
        if (!(containers_[k] = FindEditDialogElement(root, kEditGradientContainers[k])))
            return kErrUnexpectedType;
    if (!barImage_ || !barImageTotal_ || !colorBox_ || !opacityCover_ || !modeColor_ || !modeTrans_)
        return kErrUnexpectedType;
    // The chain stops at the first binding that fails, with its code in err.
    if ((err = FindGetElementProcs("add button", addButton_, &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) ||
        (err = FindGetElementProcs("del button", delButton_, &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) ||
        (err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    modeColor_->SetButton(&CEditGradient::ModeButton_);
    modeTrans_->SetButton(&CEditGradient::ModeButton_);
    colorBox_->SetButton(&CEditGradient::SwatchPress_);
    containers_[0]->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    containers_[1]->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    for (CElement* e : {static_cast<CElement*>(modeColor_), static_cast<CElement*>(modeTrans_),
                        static_cast<CElement*>(colorBox_), containers_[0], containers_[1], containers_[2],
                        containers_[3]})
        e->SetWanted(CElement::kWantsButton, true);
    // The order sets the places in the field table: the bar field is 0 and the opacity field 1,
    // which is what kEditGradientOpacityField counts on.
    CTextEdit** fields[2] = {&barField_, &opacityField_};
    const char* names[2] = {"bar text", "opacity text"};
    for (int32_t i = 0; i < 2; ++i) {
        CElement* text = FindEditDialogElement(root, names[i]);
        if (!text)
            return kErrUnexpectedType;
        text->SetButton(&TextFieldClick);
        text->SetHeartbeat(&TextFieldHover);
        // The flags are set on the field's element and on all its ancestors up to the root, not
        // just on the element itself.
        for (CElement* e = text; e; e = e->Parent())
            e->SetWanted(CElement::kWantsHeartbeat | CElement::kWantsButton, true);
        // A field made by an earlier set-up is kept, so running the set-up again doesn't add a
        // second one.
        if (*fields[i])
            continue;
        if ((err = AddNumericField(*fields[i], *this, fields_, text)))
            return err;
        (*fields[i])->SetCallback(&CEditGradient::FieldKey_);
        (*fields[i])->SetFlags((*fields[i])->Flags() | CTextEdit::kStepKeys);
        text->SetKey(&CEditGradient::FieldKey);
    }
    return kNoErr;
}

bool CEditGradient::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The text fields are drawn after the canvas, which would otherwise paint over them.
    fields_.RedrawInRect(rect);
    return done;
}

// ---- Geometry ----------------------------------------------------------------------------------

float CEditGradient::PositionFromX(int32_t x) const
{
    // Turns a pointer x within the container into a position. The stop's left edge can travel the
    // container width less the stop width, and the hot spot is the grabbed point within the stop.
    // With widths 210 and 10 and a hot spot of 5, x = 105 gives 100 / 200 = 0.5. Without room to
    // travel the answer is 0.
    const CElement* container = StopContainer();
    const int32_t span = container ? container->Location().Width() - stopWidth_ : 0;
    if (span <= 0)
        return 0.0f;
    return ClampFloat(float(x - stopHotSpot_) / float(span), 0.0f, 1.0f);
}

// The inverse of PositionFromX: with the same widths, position 0.5 puts the left edge at 100. It
// measures the container of the current mode, so mode_ must match the stop's row.
void CEditGradient::PlaceStop(CElement* stop, float position, bool redraw)
{
    const CElement* container = StopContainer();
    if (!stop || !container)
        return;
    const int32_t left =
        int32_t(float(container->Location().Width() - stop->Location().Width()) * ClampFloat(position, 0.0f, 1.0f));
    stop->SetLocation(C2iVector(left, stop->Location().top), redraw);
}

int32_t CEditGradient::StopLeft_(uint32_t i) const
{
    const std::vector<CImElement*>& stops = stops_[mode_];
    return i < stops.size() ? stops[i]->Location().left : 0;
}

// Midpoint i lies between stops i - 1 and i, as a fraction of the distance between their left
// edges. With stops at 40 and 100, the value 0.25 puts it at 55. It depends on both neighbours, so
// the stops have to be placed first.
void CEditGradient::PlaceMidpoint(uint32_t i, float value, bool redraw)
{
    const std::vector<CImElement*>& midpoints = midpoints_[mode_];
    if (i >= midpoints.size())
        return;
    // Written as a negated range test so that NaN fails it too and falls back to the middle.
    if (!(value >= 0.0f && value <= 1.0f))
        value = 0.5f;
    const int32_t low = i == 0 ? 0 : StopLeft_(i - 1);
    const int32_t high = StopLeft_(i);
    const int32_t left = low + int32_t(float(high - low) * value);
    CImElement* midpoint = midpoints[i];
    if (midpoint->Location().left != left)
        midpoint->SetLocation(C2iVector(left, midpoint->Location().top), redraw);
}

// The inverse of PlaceMidpoint: with stops at 40 and 100 and a hot spot of 4, x = 59 gives 15 / 60
// = 0.25.
float CEditGradient::MidpointFromX(uint32_t i, int32_t x) const
{
    const uint32_t count = mode_ == kColourMode ? gradient_.ColorCount() : gradient_.AlphaCount();
    if (i >= count)
        return 0.5f;
    const float own = mode_ == kColourMode ? gradient_.ColorPivot(i).midpoint : gradient_.AlphaPivot(i).midpoint;
    const int32_t low = i == 0 ? 0 : StopLeft_(i - 1);
    const int32_t high = StopLeft_(i);
    // Two stops at one left edge leave no room to drag in: the midpoint keeps its value.
    if (high <= low)
        return own;
    return ClampFloat(float(x - midpointHotSpot_ - low) / float(high - low), 0.0f, 1.0f);
}

void CEditGradient::PlaceAllMidpoints(bool redraw)
{
    const uint32_t n = uint32_t(midpoints_[mode_].size());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t count = mode_ == kColourMode ? gradient_.ColorCount() : gradient_.AlphaCount();
        // While the rows are being filled or changed they may be longer than the gradient's table.
        // The loop stops at whichever ends first.
        if (i >= count)
            break;
        PlaceMidpoint(i, mode_ == kColourMode ? gradient_.ColorPivot(i).midpoint : gradient_.AlphaPivot(i).midpoint,
                      redraw);
    }
}

// The first stop has nothing to its left, so its midpoint is hidden. It still exists, which keeps
// midpoint i and stop i at the same index.
void CEditGradient::ShowMidpoints(bool redraw)
{
    const std::vector<CImElement*>& midpoints = midpoints_[mode_];
    for (size_t i = 0; i < midpoints.size(); ++i)
        midpoints[i]->SetShown(i != 0, redraw);
}

// An index past the end gives opaque black in either mode, since a missing opacity counts as 1.
CImVector CEditGradient::PivotColour_(int32_t mode, uint32_t i) const
{
    if (mode == kColourMode) {
        if (i >= gradient_.ColorCount())
            return CImVector(0xFF000000u);
        const C3dGradient::SGradientColorEntry& e = gradient_.ColorPivot(i);
        return CImVector(0xFF, EditGradientByte(e.red), EditGradientByte(e.green), EditGradientByte(e.blue));
    }
    return EditGradientGrey(i < gradient_.AlphaCount() ? gradient_.AlphaPivot(i).alpha : 1.0f);
}

// ---- Pivot elements ----------------------------------------------------------------------------

int32_t CEditGradient::CreatePivotElements(int32_t mode, uint32_t index, bool redraw)
{
    mode &= 1;
    const uint32_t count = mode == kColourMode ? gradient_.ColorCount() : gradient_.AlphaCount();
    CResourceEnv* env = ResEnv();
    // The pivot must already be in the gradient, and its index may be at most one past the row's
    // last stop. When filling a row, call with rising indices from 0.
    if (index >= count || index > stops_[mode].size())
        return kErrInvalidParameter;
    if (!env)
        return kErrFailedCreation;
    const float position =
        mode == kColourMode ? gradient_.ColorPivot(index).position : gradient_.AlphaPivot(index).position;
    CImElement* stop = nullptr;
    if (int32_t err = CImElement::CreateFromRes(stop, *env, "color drop"))
        return err;
    if (!stop)
        return kErrNotFound;
    // Until the container accepts the stop it belongs to this method and is deleted here. After
    // that it has to go through DestroyDescendent. The midpoint below follows the same rule.
    if (int32_t err = containers_[mode]->AddDescendent(stop, kEditGradientStopPriority)) {
        delete stop;
        return err;
    }
    // Width and hot spot are taken once, from the first stop made, and used for all later ones.
    if (stopWidth_ == 0) {
        stopWidth_ = stop->Location().Width();
        stopHotSpot_ = int32_t(stop->UserData2());
    }
    // Placed in its own row's container whatever the current mode.
    const int32_t saved = mode_;
    mode_ = mode;
    PlaceStop(stop, position, false);
    mode_ = saved;
    SetStopColor(stop, PivotColour_(mode, index));
    stop->SetButton(&CEditGradient::StopPress_);
    stop->SetWanted(CElement::kWantsButton, true);
    // Inserting at the pivot's index moves the later stops up by one, just as the gradient's own
    // table has done.
    stops_[mode].insert(stops_[mode].begin() + index, stop);

    CImElement* midpoint = nullptr;
    int32_t err = CImElement::CreateFromRes(midpoint, *env, "color pivot");
    if (err == kNoErr && !midpoint)
        err = kErrNotFound;
    if (err == kNoErr && (err = containers_[mode + 2]->AddDescendent(midpoint, kEditGradientStopPriority)))
        delete midpoint;
    if (err != kNoErr) {
        // Rows and table stay in step: the stop goes again.
        stops_[mode].erase(stops_[mode].begin() + index);
        containers_[mode]->DestroyDescendent(stop, true, false);
        return err;
    }
    if (midpointWidth_ == 0) {
        midpointWidth_ = midpoint->Location().Width();
        midpointHotSpot_ = int32_t(midpoint->UserData2());
    }
    midpoints_[mode].insert(midpoints_[mode].begin() + index, midpoint);
    midpoint->SetButton(&CEditGradient::MidpointPress_);
    midpoint->SetWanted(CElement::kWantsButton, true);
    if (redraw) {
        stop->Invalidated(true);
        midpoint->Invalidated(true);
    }
    return kNoErr;
}

int32_t CEditGradient::SetStopColor(CElement* stop, CImVector colour)
{
    auto* fill = dynamic_cast<CCoElement*>(EditGradientChild(stop, "color fill"));
    if (!fill)
        return kErrUnexpectedType;
    // The marker is always opaque, whatever top byte the caller's colour carries.
    colour.SetA(0xFF);
    fill->SetFillColor(colour, true);
    fill->Invalidated(true);
    return kNoErr;
}

// Searches the row of the current mode alone. The answer is -1 for a midpoint, for a stop of the
// other mode and for a null selection, and callers use it to tell stops from midpoints.
int32_t CEditGradient::StopIndex_(const CElement* stop) const
{
    const std::vector<CImElement*>& stops = stops_[mode_];
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == stop)
            return int32_t(i);
    return -1;
}

int32_t CEditGradient::MidpointIndex_(const CElement* midpoint) const
{
    const std::vector<CImElement*>& midpoints = midpoints_[mode_];
    for (size_t i = 0; i < midpoints.size(); ++i)
        if (midpoints[i] == midpoint)
            return int32_t(i);
    return -1;
}

// Whole percent, cut toward zero: 0.756 shows as 75.
void CEditGradient::ShowPercent_(CTextEdit* field, float value)
{
    if (field)
        field->SetInt(int32_t(std::trunc(double(value) * 100.0)));
}

// Takes the mark off the old selection, marks the new one and loads its values into the fields.
// Midpoints show selection by swapping between images 0 and 1, stops by a "color sel" child. The
// old element is still used here, so whoever destroys a selected element must clear selection_
// first.
int32_t CEditGradient::SelectElement(CElement* element, bool redraw)
{
    if (!element || element == selection_)
        return kNoErr;
    // Both modes are searched, because after a mode switch the old selection still belongs to the
    // other mode's row.
    auto isIn = [](const std::vector<CImElement*>* rows, const CElement* e) {
        for (int32_t m = 0; m < 2; ++m)
            if (std::find(rows[m].begin(), rows[m].end(), e) != rows[m].end())
                return true;
        return false;
    };
    if (selection_) {
        if (isIn(midpoints_, selection_)) {
            static_cast<CImElement*>(selection_)->SetImage(0u, false, false, false, redraw);
        } else {
            CElement* mark = EditGradientChild(selection_, "color sel");
            if (!mark)
                return kErrUnexpectedType;
            mark->Hide(redraw);
        }
    }
    selection_ = element;
    if (isIn(midpoints_, element)) {
        static_cast<CImElement*>(element)->SetImage(1u, false, false, false, redraw);
        const int32_t i = MidpointIndex_(element);
        if (i >= 0)
            ShowPercent_(barField_, mode_ == kColourMode ? gradient_.ColorPivot(uint32_t(i)).midpoint
                                                         : gradient_.AlphaPivot(uint32_t(i)).midpoint);
        return kNoErr;
    }
    CElement* mark = EditGradientChild(element, "color sel");
    if (!mark)
        return kErrUnexpectedType;
    mark->Show(redraw);
    const int32_t i = StopIndex_(element);
    if (i < 0)
        return kNoErr;
    if (mode_ == kTransparencyMode) {
        ShowPercent_(barField_, gradient_.AlphaPivot(uint32_t(i)).position);
        ShowPercent_(opacityField_, gradient_.AlphaPivot(uint32_t(i)).alpha);
    } else {
        ShowPercent_(barField_, gradient_.ColorPivot(uint32_t(i)).position);
        if (colorBox_)
            colorBox_->SetFillColor(PivotColour_(kColourMode, uint32_t(i)), redraw);
    }
    return kNoErr;
}

// Makes the display follow mode_, which the caller has already set. It doesn't redraw the bars, so
// RedrawBars has to follow.
void CEditGradient::SetMode(bool redraw)
{
    const bool transparency = mode_ == kTransparencyMode;
    auto show = [redraw](CElement* e, bool on) {
        if (e)
            e->SetShown(on, redraw);
    };
    show(containers_[0], !transparency);
    show(containers_[2], !transparency);
    show(containers_[1], transparency);
    show(containers_[3], transparency);
    show(colorBox_, !transparency);
    show(opacityCover_, transparency);
    if (opacityField_) {
        if (transparency) {
            ShowPercent_(opacityField_, opacity_);
            fields_.ShowEdit(kEditGradientOpacityField);
        } else {
            fields_.HideEdit(kEditGradientOpacityField);
        }
    }
    activeModeButton_ = transparency ? modeTrans_ : modeColor_;
    // Selecting the first stop comes last, since it overwrites the opacity field filled above with
    // that stop's own value.
    if (!stops_[mode_].empty())
        SelectElement(stops_[mode_].front(), redraw);
}

// ---- Editing -----------------------------------------------------------------------------------

int32_t CEditGradient::ReplacePivot_(int32_t mode, uint32_t i, float position, float midpoint, float opacity,
                                     uint32_t& j)
{
    // Works on a copy of the entry, so the parts not passed in, such as the colour, survive. The
    // gradient may sort the pivot to another place and reports it in j, and the caller must then
    // move the rows. In colour mode the opacity is ignored.
    if (mode == kColourMode) {
        if (i >= gradient_.ColorCount())
            return kErrInvalidParameter;
        C3dGradient::SGradientColorEntry e = gradient_.ColorPivot(i);
        e.position = position;
        e.midpoint = midpoint;
        return gradient_.ReplaceColorPivot(i, e, j);
    }
    if (i >= gradient_.AlphaCount())
        return kErrInvalidParameter;
    C3dGradient::SGradientAlphaEntry e = gradient_.AlphaPivot(i);
    e.position = position;
    e.midpoint = midpoint;
    e.alpha = opacity;
    return gradient_.ReplaceAlphaPivot(i, e, j);
}

// Repeats the gradient's reordering in both rows. Place j counts after the removal, so moving 0 to
// 2 turns A B C into B C A. Elements stay where they are on screen until they are placed again.
void CEditGradient::MoveRows_(int32_t mode, uint32_t i, uint32_t j)
{
    for (std::vector<CImElement*>* row : {&stops_[mode], &midpoints_[mode]}) {
        if (i >= row->size() || j >= row->size())
            return;
        CImElement* moved = (*row)[i];
        row->erase(row->begin() + i);
        row->insert(row->begin() + j, moved);
    }
}

// Adds a pivot at a container x, taking its colour from the colour box or its opacity from
// opacity_. The gradient chooses the index, and the elements are then made for that index.
int32_t CEditGradient::AddPivot(int32_t x)
{
    const float position = PositionFromX(x);
    uint32_t index = 0;
    int32_t err = kNoErr;
    if (mode_ == kColourMode) {
        const CImVector c = colorBox_ ? colorBox_->FillColor() : CImVector(0xFF000000u);
        C3dGradient::SGradientColorEntry e;
        e.red = float(c.R_()) * kEditGradientByte;
        e.green = float(c.G_()) * kEditGradientByte;
        e.blue = float(c.B_()) * kEditGradientByte;
        e.position = position;
        e.midpoint = 0.5f;
        err = gradient_.InsertColorEntry(e, index);
    } else {
        C3dGradient::SGradientAlphaEntry e;
        e.alpha = opacity_;
        e.position = position;
        e.midpoint = 0.5f;
        err = gradient_.InsertAlphaEntry(e, index);
    }
    if (err != kNoErr)
        return err;
    if ((err = CreatePivotElements(mode_, index, true))) {
        // The pivot has no elements: it goes again so the rows stay in step.
        (void)(mode_ == kColourMode ? gradient_.RemoveColorPivotAt(index) : gradient_.RemoveAlphaPivotAt(index));
        return err;
    }
    // A new stop splits the span of its right neighbour, so the midpoints are placed again. One
    // inserted at the front also changes which midpoint is hidden.
    PlaceAllMidpoints(true);
    ShowMidpoints(true);
    MidpointContainer()->Invalidated(true);
    RedrawBars(true);
    return SelectElement(stops_[mode_][index], true);
}

// Keeps at least two stops in the row. A midpoint passed in isn't found among the stops, so
// nothing is deleted and the answer is still kNoErr.
int32_t CEditGradient::DeletePivot(CElement* stop)
{
    std::vector<CImElement*>& stops = stops_[mode_];
    std::vector<CImElement*>& midpoints = midpoints_[mode_];
    if (stops.size() <= 2)
        return kErrUnexpectedStatus;
    const int32_t found = StopIndex_(stop);
    if (found < 0 || size_t(found) >= midpoints.size())
        return kNoErr;
    const uint32_t i = uint32_t(found);
    CImElement* midpoint = midpoints[i];
    const bool wasSelected = selection_ == stop;
    // Cleared before the elements are destroyed, because SelectElement would otherwise take the
    // mark off an element that no longer exists.
    if (wasSelected || selection_ == midpoint)
        selection_ = nullptr;
    stops.erase(stops.begin() + i);
    midpoints.erase(midpoints.begin() + i);
    StopContainer()->DestroyDescendent(stop, true, false);
    MidpointContainer()->DestroyDescendent(midpoint, true, false);
    (void)(mode_ == kColourMode ? gradient_.RemoveColorPivotAt(i) : gradient_.RemoveAlphaPivotAt(i));
    if (wasSelected) {
        // The left neighbour takes over the selection, or the new first stop when the first was
        // deleted: deleting stop 3 selects 2, deleting 0 selects 0.
        const int32_t next = std::min(std::max(int32_t(i) - 1, 0), int32_t(stops.size()) - 1);
        SelectElement(stops[size_t(next)], true);
    }
    PlaceAllMidpoints(true);
    ShowMidpoints(true);
    StopContainer()->Invalidated(true);
    MidpointContainer()->Invalidated(true);
    return RedrawBars(true);
}

// The gradient is changed first and may sort the pivot past its neighbours. Only when it accepts
// does the row follow and the stop move, so a refusal leaves the screen as it was.
int32_t CEditGradient::MovePivot(CElement* stop, float position)
{
    const int32_t found = StopIndex_(stop);
    if (found < 0)
        return kErrNotFound;
    const uint32_t i = uint32_t(found);
    const bool colour = mode_ == kColourMode;
    const float midpoint = colour ? gradient_.ColorPivot(i).midpoint : gradient_.AlphaPivot(i).midpoint;
    const float opacity = colour ? 1.0f : gradient_.AlphaPivot(i).alpha;
    uint32_t j = 0;
    if (int32_t err = ReplacePivot_(mode_, i, position, midpoint, opacity, j))
        return err;
    if (j != i && j < stops_[mode_].size()) {
        MoveRows_(mode_, i, j);
        ShowMidpoints(true);
    }
    PlaceStop(stop, position, true);
    // Both midpoints beside the moved stop depend on its place, and after a reorder others may
    // too, so the whole row is placed again.
    PlaceAllMidpoints(true);
    return RedrawBars(true);
}

// The midpoint moves on screen before the gradient takes the value, the other way round from
// MovePivot.
int32_t CEditGradient::SetMidpoint(CElement* midpoint, float value)
{
    const int32_t found = MidpointIndex_(midpoint);
    if (found < 0)
        return kErrNotFound;
    const uint32_t i = uint32_t(found);
    const bool colour = mode_ == kColourMode;
    PlaceMidpoint(i, value, true);
    const float position = colour ? gradient_.ColorPivot(i).position : gradient_.AlphaPivot(i).position;
    const float opacity = colour ? 1.0f : gradient_.AlphaPivot(i).alpha;
    uint32_t j = 0;
    if (int32_t err = ReplacePivot_(mode_, i, position, value, opacity, j))
        return err;
    if (j != i && j < stops_[mode_].size()) {
        // Two pivots at one position are ordered by their midpoints: the rows follow.
        MoveRows_(mode_, i, j);
        PlaceAllMidpoints(true);
        ShowMidpoints(true);
    }
    return RedrawBars(true);
}

int32_t CEditGradient::RedrawBars(bool redraw)
{
    // Along the columns, t growing by 1 / width: the gradient (colour over white, opacity over
    // 1), or the opacity ramp alone in grey (opaque black, transparent white, top byte 0).
    auto draw = [this](CImElement* element, bool ramp) -> int32_t {
        CImage* image = element ? element->Image() : nullptr;
        if (!image || !image->IsValid())
            return kErrInvalidParameter;
        CImNavigator nav(image, nullptr, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        const int32_t width = nav.TotalX(), height = nav.TotalY();
        const float step = width > 0 ? 1.0f / float(width) : 0.0f;
        float t = 0.0f;
        // The samples start at 0 and stop one step short of 1: with a width of 200 the last column
        // lies near 0.995.
        for (int32_t x = 0; x < width; ++x, t += step) {
            float alpha = 1.0f;
            gradient_.InterpolateAlpha(t, alpha);
            CImVector pixel;
            if (ramp) {
                // Opacity 0.25 gives 191 in all three channels, the same grey that
                // EditGradientGrey gives the stop.
                const uint32_t g = uint32_t((1.0 - double(ClampFloat(alpha, 0.0f, 1.0f))) * 255.0);
                pixel = CImVector(g << 16 | g << 8 | g);
            } else {
                C3dColor colour(1.0f, 1.0f, 1.0f);
                gradient_.InterpolateColour(t, colour);
                pixel = CImVector(EditGradientByte(alpha), EditGradientByte(colour.r), EditGradientByte(colour.g),
                                  EditGradientByte(colour.b));
            }
            for (int32_t y = 0; y < height; ++y)
                *nav.AtAbs(x, y) = pixel;
        }
        return kNoErr;
    };
    // The ramp's top byte is 0: it is shown without its alpha.
    if (barImage_)
        barImage_->SetImUseAlpha(mode_ != kTransparencyMode, false);
    // The upper bar follows the mode, while the total bar always shows colour and opacity
    // together. If the first drawing fails, the second is skipped and its error is returned.
    int32_t err = draw(barImage_, mode_ == kTransparencyMode);
    if (err == kNoErr)
        err = draw(barImageTotal_, false);
    if (redraw) {
        if (barImage_)
            barImage_->Invalidated(true);
        if (barImageTotal_)
            barImageTotal_->Invalidated(true);
    }
    return err;
}

// ---- Opening and closing -----------------------------------------------------------------------

void CEditGradient::FocusBarField_()
{
    if (!barField_)
        return;
    // The other fields lose their focus mark first, so that two fields don't show it together.
    for (uint32_t i = 0; i < fields_.Used(); ++i)
        if (CTextEdit* other = *fields_[i]; other && other != barField_)
            other->ClearFocusedMark();
    barField_->SetFocus(true);
    barField_->SetSelection(0, CTextEdit::kSelectToEnd);
}

// Works on a copy, so the source stays untouched until the requester acts on the reply. With a
// null source gradient_ keeps what it held. Elements left from an earlier opening are destroyed
// first, because CreatePivotElements would insert the new ones among them.
int32_t CEditGradient::OpenOnGradient(const C3dGradient* source, const char* requester)
{
    ClearElements();
    if (source)
        (void)CopyGradient(gradient_, *source);
    requester_.assign(requester ? requester : "");
    if (requester_.size() >= kRequesterSize)
        requester_.resize(kRequesterSize - 1);
    mode_ = kColourMode;
    if (modeColor_)
        modeColor_->SetImOpacity(1.0f, false);
    if (modeTrans_)
        modeTrans_->SetImOpacity(0.0f, false);
    activeModeButton_ = modeColor_;
    FocusBarField_();

    // The helpers that place and hide midpoints act on the current mode, so mode_ is switched for
    // each row. Colour comes last and is the mode the dialog opens in.
    mode_ = kTransparencyMode;
    // With fewer than two opacity pivots the table is replaced by two opaque ones, at positions 0
    // and 1, so there is a full span to edit.
    if (gradient_.AlphaCount() < 2) {
        gradient_.ClearAlphaPivots();
        if (int32_t err = gradient_.AddAlphaPivot(1.0f, 0.0f, 0.5f))
            return err;
        if (int32_t err = gradient_.AddAlphaPivot(1.0f, 1.0f, 0.5f))
            return err;
    }
    for (uint32_t i = 0; i < gradient_.AlphaCount(); ++i)
        if (int32_t err = CreatePivotElements(kTransparencyMode, i, false))
            return err;
    PlaceAllMidpoints(false);
    ShowMidpoints(false);

    mode_ = kColourMode;
    for (uint32_t i = 0; i < gradient_.ColorCount(); ++i)
        if (int32_t err = CreatePivotElements(kColourMode, i, false))
            return err;
    if (colorBox_)
        colorBox_->SetFillColor(PivotColour_(kColourMode, 0), false);
    PlaceAllMidpoints(false);
    ShowMidpoints(false);
    SetMode(false);
    return RedrawBars(false);
}

// Elements are destroyed through the container that holds them, then the rows and the selection
// are emptied so no pointer to them stays behind. The gradient isn't touched.
void CEditGradient::ClearElements()
{
    for (int32_t m = 0; m < 2; ++m) {
        for (CImElement* stop : stops_[m])
            containers_[m]->DestroyDescendent(stop, true, false);
        for (CImElement* midpoint : midpoints_[m])
            containers_[m + 2]->DestroyDescendent(midpoint, true, false);
        stops_[m].clear();
        midpoints_[m].clear();
    }
    selection_ = nullptr;
}

// ---- Pointer, keys and posted work -------------------------------------------------------------

int32_t CEditGradient::Posted_(CCFEntryParms& parms)
{
    // Posted work runs after the press that asked for it, when the dialog may already be closed,
    // so both cases are tested.
    CEditGradient* editor = gEditGradient;
    if (!editor || !editor->Visible())
        return kNoErr;
    // Par0 of 1 deletes the stop in Par1; anything else adds one at the x in Par1. DeletePivot
    // compares the pointer with the row before using it, so an element that has left the row
    // changes nothing.
    if (parms.Par0() == 1)
        return editor->DeletePivot(reinterpret_cast<CElement*>(parms.Par1()));
    return editor->AddPivot(int32_t(parms.Par1()));
}

// Follows the pointer until release or until step returns false, passing x in the coordinates of
// the element's container, as PositionFromX and MidpointFromX expect.
void CEditGradient::Track_(CElement* element, CPlatformData& event, const std::function<bool(int32_t)>& step)
{
    CAppl* platform = EditGradientPlatform();
    CElement* container = element->Parent();
    C2iVector at = event.PointerLoc();
    // Only a change of the pointer's x moves anything: a click leaves the value alone.
    int32_t lastX = container ? container->FulcrumDesktopToLocal(at).x : 0;
    while (platform && container && platform->TrackMouseDown(at)) {
        const int32_t x = container->FulcrumDesktopToLocal(at).x;
        if (x == lastX)
            continue;
        lastX = x;
        if (!step(x))
            break;
    }
}

int32_t CEditGradient::StopPress_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    CEditGradient* editor = gEditGradient;
    if (!editor || !element)
        return kNoErr;
    hit = element;
    editor->SelectElement(element, true);
    CAppl* platform = EditGradientPlatform();
    // Option and press deletes the stop instead of dragging it. It has been selected just before,
    // so DeletePivot hands the selection on to a neighbour.
    if (platform && platform->OptionDown()) {
        // After the press: the element procedure must not destroy its own element.
        platform->PostToASQ(&CEditGradient::Posted_, CCFEntryParms(0, 0, 1, reinterpret_cast<intptr_t>(element)));
        return kNoErr;
    }
    // MovePivot looks the stop up by its element at each step, so the drag stays with it even when
    // it passes another stop and its index changes.
    editor->Track_(element, event, [editor, element](int32_t x) {
        const float position = editor->PositionFromX(x);
        if (editor->MovePivot(element, position) != kNoErr)
            return false;
        editor->ShowPercent_(editor->barField_, position);
        return true;
    });
    return kNoErr;
}

int32_t CEditGradient::MidpointPress_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    CEditGradient* editor = gEditGradient;
    if (!editor || !element)
        return kNoErr;
    hit = element;
    editor->SelectElement(element, true);
    editor->Track_(element, event, [editor, element](int32_t x) {
        // The index is looked up again at each step, since SetMidpoint can reorder the rows during
        // the drag.
        const int32_t i = editor->MidpointIndex_(element);
        if (i < 0)
            return false;
        const float value = editor->MidpointFromX(uint32_t(i), x);
        if (editor->SetMidpoint(element, value) != kNoErr)
            return false;
        editor->ShowPercent_(editor->barField_, value);
        return true;
    });
    return kNoErr;
}

int32_t CEditGradient::ModeButton_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CEditGradient* editor = gEditGradient;
    auto* button = dynamic_cast<CImElement*>(element);
    if (!editor || !button)
        return kNoErr;
    hit = element;
    // Pressing the mode already shown sends no message, so the selection and the bars stay as they
    // are.
    if (button == editor->activeModeButton_)
        return kNoErr;
    if (editor->activeModeButton_)
        editor->activeModeButton_->SetImOpacity(0.0f, true);
    button->SetImOpacity(1.0f, true);
    editor->activeModeButton_ = button;
    // The button changes just its look here. The message reaches DispatchUIMessage, whose table
    // calls SwitchMode_ to change the mode.
    CUIMessage message(CUIMessage::kUIMsgNotify, button, CUIMessage::kMsgLocal);
    return button->Notification(message, button);
}

int32_t CEditGradient::SwatchPress_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    CEditGradientSwatchHost host(element);
    // The drag reports through the host's messages, and the gradient takes the colour from the
    // closing "color box" message in DispatchUIMessage.
    ColourPickerDrag(host, EditDialogPointer());
    return kStatusHandled;
}

// Adapts the text editor's callback to FieldKey: the user data is the field's element, and the
// target is dropped.
int32_t CEditGradient::FieldKey_(void* userData, LPARAM*, CPlatformData& event)
{
    CElement* target = nullptr;
    return FieldKey(static_cast<CElement*>(userData), target, event);
}

int32_t CEditGradient::FieldKey(CElement* element, CElement*& target, CPlatformData& key)
{
    if (!gEditGradient || !element)
        return kNoErr;
    return TextFieldKeyProc(element, target, key);
}

// A number outside 0 to 100 is also corrected in the field, so typing 150 shows and returns 100.
// An accepted value isn't written back.
int32_t CEditGradient::TypedValue_(CTextEdit* field, int32_t typed)
{
    const int32_t v = std::clamp(typed, 0, 100);
    if (v != typed && field)
        field->SetInt(v);
    return v;
}

// ---- Messages ----------------------------------------------------------------------------------

int32_t CEditGradient::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const char* name = message->IDName();
    const char* group = message->IDGroup();
    const int32_t kind = message->MsgType();
    const bool own = UINameIs(group, kEditGradientGroup);

    // An open request has the editor's name but comes from another group, and that group is
    // remembered as the address for the reply. While the dialog is showing, further requests are
    // ignored.
    if (kind == CUIMessage::kUIMsgNotify && !own && UINameIs(name, kEditGradientGroup)) {
        // The open request: the requester is the sender's group.
        if (Visible())
            return kNoErr;
        if (int32_t err = Setup())
            return err;
        const auto* source = reinterpret_cast<const C3dGradient*>(message->CCFEntryParms::Par0());
        if (int32_t err = OpenOnGradient(source, group))
            return err;
        BeginModal(false);
        return kStatusHandled;
    }
    if (kind == CUIMessage::kUIMsgTrackEnd && own && UINameIs(name, "color box")) {
        const auto packed = uint32_t(message->Par2()) & 0x00FFFFFFu;
        const CImVector colour(0xFF000000u | packed);
        if (colorBox_)
            colorBox_->SetFillColor(colour, true);
        // With a midpoint selected the index is -1: the colour box still changes, and the next
        // added stop takes its colour, but no pivot does.
        const int32_t i = StopIndex_(selection_);
        if (mode_ == kColourMode && i >= 0 && uint32_t(i) < gradient_.ColorCount()) {
            C3dGradient::SGradientColorEntry e = gradient_.ColorPivot(uint32_t(i));
            e.red = float(colour.R_()) * kEditGradientByte;
            e.green = float(colour.G_()) * kEditGradientByte;
            e.blue = float(colour.B_()) * kEditGradientByte;
            uint32_t j = 0;
            if (gradient_.ReplaceColorPivot(uint32_t(i), e, j) == kNoErr && j != uint32_t(i)) {
                MoveRows_(0, uint32_t(i), j);
                PlaceAllMidpoints(true);
                ShowMidpoints(true);
            }
            SetStopColor(selection_, colour);
            RedrawBars(true);
        }
        return kStatusHandled;
    }
    if (kind != CUIMessage::kUIMsgNotify || !own)
        return CUIHostCanvas::DispatchUIMessage(message);

    // The editor's own elements, each bound once; the typed fields answer only the text editor.
    using TElement = std::optional<int32_t> (*)(CEditGradient& editor, CUIMessage& message);
    static const TUINameTable<TElement> kElements{
        {"bar text", [](CEditGradient& e, CUIMessage& m) { return e.TypedBarValue_(m); }},
        {"opacity text", [](CEditGradient& e, CUIMessage& m) { return e.TypedOpacity_(m); }},
        {"drop container", [](CEditGradient& e, CUIMessage& m) { return e.DropPress_(m); }},
        {"drop alpha container", [](CEditGradient& e, CUIMessage& m) { return e.DropPress_(m); }},
        {"mode color", [](CEditGradient& e, CUIMessage&) { return e.SwitchMode_(kColourMode); }},
        {"mode trans", [](CEditGradient& e, CUIMessage&) { return e.SwitchMode_(kTransparencyMode); }},
        {"add button",
         [](CEditGradient& e, CUIMessage&) -> std::optional<int32_t> {
             const CElement* container = e.StopContainer();
             e.AddPivot(container ? container->Location().Width() / 2 : 0);
             return kStatusHandled;
         }},
        {"del button",
         [](CEditGradient& e, CUIMessage&) -> std::optional<int32_t> {
             if (e.selection_)
                 e.DeletePivot(e.selection_);
             return kStatusHandled;
         }},
        {"ok", [](CEditGradient& e, CUIMessage&) -> std::optional<int32_t> { return e.OnKeyOk_(true); }},
        {"cancel", [](CEditGradient& e, CUIMessage&) -> std::optional<int32_t> { return e.OnKeyOk_(false); }},
    };
    // An entry that answers nullopt hasn't taken the message, which then goes on to the host
    // canvas like one with an unknown name.
    if (const TElement* element = kElements.Find(name))
        if (const std::optional<int32_t> answer = (*element)(*this, *message))
            return *answer;
    return CUIHostCanvas::DispatchUIMessage(message);
}

// Percent become a fraction, so 25 is 0.25, applied as the position of a selected stop or the
// value of a selected midpoint.
std::optional<int32_t> CEditGradient::TypedBarValue_(CUIMessage& message)
{
    if (!UINameIs(message.IDClass(), "text edit"))
        return std::nullopt;
    if (!selection_)
        return kStatusHandled;
    const float v = float(TypedValue_(barField_, message.Par2())) / 100.0f;
    if (StopIndex_(selection_) >= 0)
        MovePivot(selection_, v);
    else if (MidpointIndex_(selection_) >= 0)
        SetMidpoint(selection_, v);
    return kStatusHandled;
}

std::optional<int32_t> CEditGradient::TypedOpacity_(CUIMessage& message)
{
    if (!UINameIs(message.IDClass(), "text edit"))
        return std::nullopt;
    if (mode_ != kTransparencyMode)
        return kStatusHandled;
    // Kept even when no stop is selected, because AddPivot gives it to the next opacity stop.
    opacity_ = float(TypedValue_(opacityField_, message.Par2())) / 100.0f;
    const int32_t i = StopIndex_(selection_);
    if (i >= 0 && uint32_t(i) < gradient_.AlphaCount()) {
        const C3dGradient::SGradientAlphaEntry& e = gradient_.AlphaPivot(uint32_t(i));
        uint32_t j = 0;
        if (ReplacePivot_(kTransparencyMode, uint32_t(i), e.position, e.midpoint, opacity_, j) == kNoErr &&
            j != uint32_t(i)) {
            MoveRows_(1, uint32_t(i), j);
            PlaceAllMidpoints(true);
            ShowMidpoints(true);
        }
        SetStopColor(selection_, EditGradientGrey(opacity_));
        RedrawBars(true);
    }
    return kStatusHandled;
}

// A press on a stop container: with Shift a stop is added where it was pressed, once the press
// has been answered.
std::optional<int32_t> CEditGradient::DropPress_(CUIMessage& message)
{
    CAppl* platform = EditGradientPlatform();
    if (platform && platform->ShiftDown())
        platform->PostToASQ(&CEditGradient::Posted_, CCFEntryParms(0, 0, 0, message.XY1().x));
    return kStatusHandled;
}

std::optional<int32_t> CEditGradient::SwitchMode_(int32_t mode)
{
    // The mode is set before SetMode, which reads it to choose what to show and which row to
    // select from.
    mode_ = mode;
    SetMode(true);
    RedrawBars(true);
    return kStatusHandled;
}

// The dialog is closed before the reply goes out. Cancel sends nothing, so the requester keeps its
// gradient unchanged.
int32_t CEditGradient::OnKeyOk_(bool ok)
{
    EndModal();
    Hide();
    if (ok) {
        CUIMessage reply(CUIMessage::kUIMsgNotify, requester_.c_str(), requester_.c_str(), kEditGradientGroup,
                         CUIMessage::kMsgGlobal);
        // The reply points at the editor's own gradient_, which the next opening with a source
        // overwrites, so a receiver that keeps the result needs a copy.
        reply.CCFEntryParms::SetPar0(reinterpret_cast<intptr_t>(&gradient_));
        if (CHoElement* root = HoElement())
            root->Notification(reply, root);
    }
    ClearElements();
    return kStatusHandled;
}
