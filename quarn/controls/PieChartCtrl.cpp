/*
 * Draws a pie chart by tinting a background picture and lets the user change a sector's share with
 * a vertical drag. Create sets up two copies of the laid-out picture, and Draw tints one of them
 * afresh from the other. A mouse press enters at ButtonProc, which gets the control from the
 * element's user data, and passes through HandleButton to TrackSector, which picks a sector and
 * reports changes through the callback. Drawing and picking both turn a point into a fraction with
 * PieChartFraction.
 */
#include "quarn/controls/PieChartCtrl.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/ColourField.h"
#include "quarn/controls/EditDialogSupport.h"

namespace {

constexpr double kPieChartTwoPi = 6.283185307179586;

// The descendant of element named name, as an image element; null when there is none.
CImElement* PieChartDescendant(CElement* element, const std::string& name)
{
    CElSystem* children = element ? element->Descendency() : nullptr;
    CElement* found = nullptr;
    // An empty name is refused before the search, and a descendant that is not an image element
    // also gives null, through the cast.
    if (!children || name.empty() || children->FindByName(name.c_str(), found) != kNoErr)
        return nullptr;
    return dynamic_cast<CImElement*>(found);
}

} // namespace

bool DrawPieChart(CImage& picture, CImage& pristine, const BrushSpeciesMap& shares, CFoStyle* labels)
{
    if (picture.UnitsPerRow() != pristine.UnitsPerRow() || picture.TotalRows() != pristine.TotalRows())
        return false;
    // The tints multiply what is there, so without a fresh copy each drawing would tint the
    // previous one again. With no shares this copy is the whole result.
    if (!picture.CopyIVs(&pristine))
        return false;
    if (!shares.empty()) {
        CImNavigator nav(&picture, nullptr, true, true);
        if (!nav.IsValid())
            return false;
        const int32_t w = nav.TotalX(), h = nav.TotalY();
        // Each sector's tint, by its place from 1, and where its running sum of shares ends (as
        // SectorIndexAt sums them), so that a pixel walks a small array, not the table.
        std::vector<uint32_t> tints;
        std::vector<double> ends;
        tints.reserve(shares.size());
        ends.reserve(shares.size());
        double sum = 0.0;
        uint32_t place = 1;
        for (auto it = shares.begin(); it != shares.end(); ++it, ++place) {
            sum += double(it->second.proportion);
            ends.push_back(sum);
            float rgb[3] = {1.0f, 1.0f, 1.0f};
            // The hues are spread evenly by place: four shares get 90, 180, 270 and 360 degrees.
            // Saturation is 1 minus the share, so a larger sector is paler; a share of 0.25 gives
            // 0.75.
            HsvToRgb(rgb, float(place) * 360.0f / float(shares.size()), 1.0f - it->second.proportion, 1.0f);
            tints.push_back(CImVector(uint8_t(rgb[0] * 255.0f + 0.5f), uint8_t(rgb[1] * 255.0f + 0.5f),
                                      uint8_t(rgb[2] * 255.0f + 0.5f))
                                .Get());
        }
        for (int32_t y = 0; y < h; ++y) {
            CImVector* row = nav.AtAbs(0, y);
            // Pixel positions are scaled to -1 up to 1 on both axes, so in a picture 200 wide x =
            // 150 gives 0.5. Pixels outside the unit circle keep the background; in a picture that
            // is not square the pie is an ellipse.
            const double py = double(y) * 2.0 / double(h) - 1.0;
            for (int32_t x = 0; x < w; ++x) {
                const double px = double(x) * 2.0 / double(w) - 1.0;
                if (px * px + py * py > 1.0)
                    continue;
                const double fraction = PieChartFraction(x, y, w, h);
                // The first end at or above the fraction wins: shares 0.5, 0.3 and 0.2 end at 0.5,
                // 0.8 and 1.0, so 0.6 falls in the second. A fraction beyond the last end leaves
                // the pixel untinted.
                for (size_t i = 0; i < ends.size(); ++i)
                    if (ends[i] >= fraction) {
                        row[x].MultiplyRGB(tints[i]);
                        break;
                    }
            }
        }
    }
    if (labels) {
        const double w = double(picture.UnitsPerRow());
        double start = 0.0;
        for (const auto& [name, values] : shares) {
            char label[300];
            // snprintf cuts a text that does not fit the buffer, so a very long name may lose its
            // percentage but cannot overrun it.
            std::snprintf(label, sizeof label, "%s %.1f%%", name.c_str(), double(values.proportion) * 100.0);
            // The label goes by the sector's middle: after a start of 0.5, a share of 0.3 gives
            // 0.65 of a turn. The factor 0.25 is half the pie's radius, since the radius is 0.5 of
            // the width.
            const double m = (start + double(values.proportion) * 0.5) * kPieChartTwoPi;
            const C2Vector at(float((std::cos(m) * 0.25 + 0.5) * w), float((std::sin(m) * 0.25 + 0.5) * w));
            (void)labels->Draw(label, at, &picture, CIntlSupport::kDefaultEncoding);
            start += double(values.proportion);
        }
    }
    return true;
}

template <class K, class E>
CPieChartCtrl<K, E>::~CPieChartCtrl()
{
    // picture_ is freed after this body, so the background must let go of it first. A different
    // image set there in the meantime is left alone.
    if (background_ && picture_ && background_->Image() == picture_.get())
        background_->ImResetImage(false, false, false);
    backgroundName_.clear();
    elementName_.clear();
}

template <class K, class E>
int32_t CPieChartCtrl<K, E>::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    SetAttr(kAttrEnabled);
    if (backgroundName_.empty())
        backgroundName_ = kDefaultBackgroundName;
    element_ = nullptr;
    background_ = nullptr;
    CElement* found = nullptr;
    // A missing name or element is no error: element_ stays null, Create still returns kNoErr and
    // Draw does nothing.
    if (name) {
        if (parent)
            CUIHostCanvas::FindGetDescElementProcs(parent, name, found, &ButtonProc, nullptr, nullptr);
        else if (canvas)
            canvas->FindGetElementProcs(name, found, &ButtonProc, nullptr, nullptr);
    }
    element_ = found;
    // ButtonProc finds the control through this slot and ignores presses while it is null.
    if (element_)
        element_->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(this));
    SetParentCanvas(canvas);
    SetParentElement(parent);
    background_ = PieChartDescendant(element_, backgroundName_);
    if (background_ && background_->Image()) {
        // The laid-out picture is kept as the pristine one; the background shows a copy of it
        // that each drawing starts again from, so the resource's own picture is never tinted.
        CImage* shown = background_->Image();
        const int32_t w = int32_t(shown->UnitsPerRow()), h = int32_t(shown->TotalRows());
        pristine_.reset(NewEditDialogPicture(w, h));
        picture_.reset(NewEditDialogPicture(w, h));
        // The swap happens only when both pictures exist and both copies succeed. Otherwise both
        // are dropped, the background keeps its own image and Draw stops at its picture test.
        if (pristine_ && picture_ && pristine_->CopyIVs(shown) && picture_->CopyIVs(shown)) {
            background_->SetImage(picture_.get(), false, true, false, false, false);
        } else {
            pristine_.reset();
            picture_.reset();
        }
    }
    SetText_(elementName_, name);
    SetCallBackFct(callback);
    // Without an application, its resources or the font, a new control has no label style and the
    // chart is drawn without texts.
    if (CAppl* appl = CAppl::Appl(); appl && appl->ResEnv()) {
        auto style = std::make_unique<CFoStyle>(C22Matrix(12.0f), CImVector(0xFF000000u), false, false);
        if (style->SetFont(*appl->ResEnv(), "helvetica bold", false) == kNoErr)
            labelStyle_ = std::move(style);
    }
    Draw();
    return kNoErr;
}

template <class K, class E>
void CPieChartCtrl<K, E>::Draw()
{
    if (!element_ || !background_)
        return;
    // The enabled attribute decides whether the background is visible, and Show or Hide is called
    // only when that has to change.
    const bool shown = IsAttrSet(kAttrEnabled);
    if (shown && !background_->Visible())
        background_->Show(false);
    else if (!shown && background_->Visible())
        background_->Hide(false);
    // If the background now holds another image, tinting picture_ would not show, so the drawing
    // is left out.
    if (!picture_ || !pristine_ || background_->Image() != picture_.get())
        return;
    DrawPieChart(*picture_, *pristine_, Species(), labelStyle_.get());
    background_->ImChanged(false, false, true);
}

template <class K, class E>
int32_t CPieChartCtrl<K, E>::HandleButton(CElement* element, CElement*& target, const C2iVector& point,
                                          CPlatformData& data)
{
    CImElement* background = PieChartDescendant(element, backgroundName_);
    if (!background)
        return 0;
    const CiRect r = background->PhLocation();
    // Right and bottom are excluded, so the offsets TrackSector computes start at 0 and stay below
    // the width and height. The test is on the rectangle: a press in a corner outside the pie goes
    // on to TrackSector too.
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        return 0;
    return TrackSector(background, element, target, point, data);
}

template <class K, class E>
int32_t CPieChartCtrl<K, E>::TrackSector(CImElement* background, CElement* element, CElement*& target,
                                         const C2iVector& point, CPlatformData&)
{
    if (!IsAttrSet(kAttrEnabled) || Species().empty() || !background || !element)
        return 0;
    CAppl* appl = CAppl::Appl();
    C2iVector last = element->LocalToFulcrumDesktop(point);
    if (appl)
        appl->HidePointer();
    const CiRect r = background->PhLocation();
    // The fraction is computed in the picture's own units, as the drawing does it; the element's
    // size serves only when there is no image.
    const C2iVector size = background->Image()
                               ? C2iVector(int32_t(background->Image()->UnitsPerRow()),
                                           int32_t(background->Image()->TotalRows()))
                               : C2iVector(r.Width(), r.Height());
    PickSectorAt(PieChartFraction(point.x - r.left, point.y - r.top, size.x, size.y));
    // Read once before the drag, so each step is given the same starting share to compare with.
    const float startShare = Current().element.proportion;
    SendCallBackMsg(kCtrlMsgValueChanged, 0, 0, this);
    C2iVector now = last;
    while (appl && appl->TrackMouseDown(now)) {
        // Only vertical movement counts. Going from y 100 to 104 passes 4, the distance since the
        // last step, and a purely horizontal move sends no message.
        if (now.y != last.y) {
            // Draws itself (Redraw) once the share moved more than 0.001 from where it started.
            DragCurrentShare(now.y - last.y, startShare);
            SendCallBackMsg(kCtrlMsgValueChanged, 0, 0, this);
        }
        last = now;
    }
    // Sent once more after the release, so even a click without movement gives two value-changed
    // messages.
    SendCallBackMsg(kCtrlMsgValueChanged, 0, 0, this);
    if (appl) {
        // Nothing returns between HidePointer and here, so the pointer is shown again, at the last
        // position tracked.
        appl->SetPointerLoc(last);
        appl->ShowPointer();
    }
    target = background;
    return 0;
}

template <class K, class E>
int32_t CPieChartCtrl<K, E>::DispatchUIMessage(CUIMessage*)
{
    return 0;
}

template <class K, class E>
void CPieChartCtrl<K, E>::Invalidate()
{
    Draw();
    if (element_)
        element_->Invalidated(true);
}

template <class K, class E>
int32_t CPieChartCtrl<K, E>::ButtonProc(CElement* element, CElement*& target, const C2iVector& point,
                                        CPlatformData& data)
{
    if (!element || !element->Active())
        return 0;
    auto* control = reinterpret_cast<CPieChartCtrl*>(element->UserData(CExObject::kUserData0));
    return control ? control->HandleButton(element, target, point, data) : 0;
}

// The member bodies are in this source file, so another pair of types needs its own instantiation
// here or its users will not link.
template class CPieChartCtrl<std::string, Instancing::CPieElement>;
