// The deep texture editor's component controls: the panel tabs and toggles, the number of
// components shown, output flags, colours, colour and blend modes, the filter type and reset,
// reset and random components, the preview shape, and what shows the texture's values.

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/ColourPickerDrag.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/material/TextureRandomizer.h"

namespace {

// Answer of the element procedures once they have taken a press, whether or not it changed a
// value. They return kNoErr instead when there is no editor or element to work on.
constexpr int32_t kDTE2ControlsHandled = 26;
constexpr int32_t kDTE2ControlsColourSwitch = 64;
constexpr int32_t kDTE2ControlsColourModeMenu = 1004;

// The noise type of a noise word: dimension + 4 x type + 256 x (octaves + 10 x mode).
int32_t DTE2ControlsNoiseType(int32_t code) { return (code >> 2) & 63; }

// Null is accepted because the callers pass entries of element tables whose slots start out null.
void DTE2ControlsShow(CElement* element, bool shown)
{
    if (!element)
        return;
    if (shown)
        element->Show(true);
    else
        element->Hide(true);
}

// "%.5g" with the user's decimal point: the C locale's point becomes the locale's radix.
std::string DTE2ControlsNumber(double value)
{
    // The precision is five significant digits, so 1.234567 shows as 1.2346 and 1234567 as
    // 1.2346e+06. The text field therefore shows a rounded value while the texture keeps the full
    // float.
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", value);
    const char* radix = std::localeconv() ? std::localeconv()->decimal_point : ".";
    std::string out = text;
    if (radix && radix[0] && radix[0] != '.')
        for (char& c : out)
            if (c == '.')
                c = radix[0];
    return out;
}

} // namespace

// The selected tab is kept in the user data of the filter panel, and SelectTab writes the same
// index to all three panels. The mask keeps the result within 0 to 3, so callers can index
// components after testing for 3. Without a filter panel the answer is tab 0.
int32_t CDTE2::SelectedTab_() const
{
    return panels_[0] ? int32_t(panels_[0]->UserData0()) & 3 : 0;
}

// Switches the filter, noise and phase panels together. The user data has to be written before the
// three Show calls, since they find their tab through SelectedTab_ and would otherwise show the
// values of the previous one. An index outside 0 to 3 leaves everything as it was.
void CDTE2::SelectTab(int32_t index, CElement* shownPanel, bool showOthers)
{
    if (index < 0 || index > 3)
        return;
    selection = index;
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t t = 0; t < 4; ++t)
            SetDTE2Opacity(tabs_[k][t], t == index ? 1.0f : 0.0f);
        if (panels_[k])
            panels_[k]->SetUserData0(index);
    }
    ShowFilterValues();
    ShowNoisePanel();
    ShowPhasePanel();
    // A null shownPanel matches nothing here, because the panel pointer is tested first.
    // SelectTab(index, nullptr, false) thus changes tabs without opening a panel, which
    // TogglePanel and RandomComponent rely on.
    for (int32_t k = 0; k < 3; ++k)
        if (panels_[k] && (panels_[k] == shownPanel || showOthers))
            DTE2ControlsShow(panels_[k], true);
}

void CDTE2::TogglePanel(CElement* panel)
{
    if (!panel)
        return;
    // The visibility is taken before the tab change and inverted afterwards, so the decision rests
    // on the state the user saw at the press.
    const bool visible = panel->Visible();
    SelectTab(0, nullptr, false);
    DTE2ControlsShow(panel, !visible);
}

// Tab 3 shows the output filter and tabs 0 to 2 the filter of that component; the other filter
// methods pick their record by the same test.
int32_t CDTE2::ShowFilterValues()
{
    const int32_t tab = SelectedTab_();
    const STextureFilter& filter = tab == 3 ? texture->data.outputFilter : texture->data.components[tab].filter;
    SetDTE2Text(Named_("filter A value"), DTE2ControlsNumber(filter.gain).c_str());
    SetDTE2Text(Named_("filter B value"), DTE2ControlsNumber(filter.bias).c_str());
    char c[24];
    std::snprintf(c, sizeof c, "%ld", long(filter.steps));
    SetDTE2Text(Named_("filter C value"), c);
    // Filter types count from 0 and menu items from 1, hence the + 1; FilterTypeMenu subtracts it
    // again.
    SetDTE2Text(Named_("filter list title"), DTE2MenuItemName(Menu(1), filter.type + 1));
    for (int32_t i = 0; i < 4; ++i)
        SetDTE2Opacity(mainButtons_[0][i], i == tab ? 1.0f : 0.0f);
    // selection has to be set before the curve is drawn, because DrawFilterCurve takes the filter
    // from it and not from the tab.
    selection = tab;
    DrawFilterCurve(true);
    if (panels_[0])
        panels_[0]->Invalidated(true);
    return kNoErr;
}

void CDTE2::ShowNoisePanel()
{
    const int32_t tab = SelectedTab_();
    for (int32_t i = 0; i < 4; ++i)
        SetDTE2Opacity(mainButtons_[2][i], i == tab ? 1.0f : 0.0f);
    // The output tab has no noise of its own, so its edit button stays dark. For a component the
    // type comes from bits 2 to 7 of the noise word: word 9 is dimension 1 + 4 x 2, so its type is
    // 2 and the button lights at 0.75. Type 0 leaves it dark.
    const bool typed = tab < 3 && DTE2ControlsNoiseType(texture->data.components[tab].noise.code) != 0;
    SetDTE2Opacity(Named_("noise edit"), typed ? 0.75f : 0.0f);
    SetDTE2Text(Named_("noise value"), "0");
    // The noise scrubber has no absolute position: it rests at the centre and the field at 0, as
    // arrows and drags change the frequencies relative to their present values. Calling this
    // method therefore also ends the display of a step or drag.
    if (CElement* scrubber = Named_("noise scrubber"); scrubber && Named_("noise scrubber pin")) {
        const CiRect& pin = Named_("noise scrubber pin")->Location();
        scrubber->SetLocation(C2iVector(pin.left + noiseCentreOffset, scrubber->Location().top), false);
    }
    if (panels_[1])
        panels_[1]->Invalidated(true);
}

void CDTE2::ShowPhasePanel()
{
    const int32_t tab = SelectedTab_();
    for (int32_t i = 0; i < 4; ++i)
        SetDTE2Opacity(mainButtons_[1][i], i == tab ? 1.0f : 0.0f);
    const STextureDisplaceFields& phase = tab == 3 ? texture->data.distortion : texture->data.components[tab].phase;
    SetDTE2Opacity(Named_("phase edit"), DTE2ControlsNoiseType(phase.code) != 0 ? 0.75f : 0.0f);
    char amount[24];
    std::snprintf(amount, sizeof amount, "%ld", long(phase.amount));
    SetDTE2Text(Named_("phase value"), amount);
    if (CElement* scrubber = Named_("phase scrubber"); scrubber && Named_("phase scrubber pin")) {
        const CiRect& pin = Named_("phase scrubber pin")->Location();
        // Unlike the noise scrubber, this one stands for the amount itself, measured from the left
        // of its pin. At 0.25 pixels per unit an amount of 500 lies 125 pixels in; 501 truncates
        // to the same pixel.
        scrubber->SetLocation(
            C2iVector(pin.left + int32_t(phasePixelsPerUnit * phase.amount), scrubber->Location().top), false);
    }
    if (panels_[2])
        panels_[2]->Invalidated(true);
}

void CDTE2::ShowComponent(int32_t index, bool shown)
{
    if (index < 0 || index > 2)
        return;
    for (CElement* e : componentElements_[index])
        DTE2ControlsShow(e, shown);
    // Components 1 and 2 share their place with an activation area that is visible exactly when
    // the component is not. Component 0 has no such area, which is why the index is shifted by
    // one.
    if (index >= 1)
        DTE2ControlsShow(activate_[index - 1], !shown);
}

void CDTE2::ShowHilites_()
{
    SetDTE2Opacity(hilites_[1], shownCount_ >= 2 ? 1.0f : 0.0f);
    SetDTE2Opacity(hilites_[2], shownCount_ >= 3 ? 1.0f : 0.0f);
}

// The undo copy is taken after the range and equality test, so choosing the count already shown
// does not replace the previous undo state. shownCount_ and the texture's componentCount must
// change together, because RefreshAll derives the first from the second.
void CDTE2::SetComponentCount(int32_t n)
{
    if (n < 1 || n > 3 || n == shownCount_)
        return;
    RecordUndo();
    shownCount_ = n;
    texture->data.componentCount = n;
    ShowHilites_();
    RestartPreview(kOutputIndex);
    texture->PrepareEvaluation(true);
    ShowComponent(1, n > 1);
    ShowComponent(2, n > 2);
    if (main_)
        main_->Invalidated(true);
}

void CDTE2::ShowFlagButtons_(int32_t index)
{
    const int32_t flags = texture->data.components[index].outputKinds;
    const int32_t bits[3] = {kTextureOutputColour, kTextureOutputValue, kTextureOutputGradient};
    for (int32_t f = 0; f < 3; ++f)
        SetDTE2Opacity(flagButtons_[index][f], (flags & bits[f]) ? 1.0f : 0.0f);
}

// The buttons are the input here: the flags are rebuilt from their opacity, so a button must
// already show its new state when this is called. A missing button counts as off. ShowFlagButtons_
// is the opposite direction, from flags to opacity.
void CDTE2::SetOutputFlags(int32_t index)
{
    if (index < 0 || index > 2)
        return;
    const auto on = [](const CImElement* e) { return e && e->ImOpacity() != 0.0f; };
    int32_t flags = on(flagButtons_[index][0]) ? kTextureOutputColour : 0;
    if (on(flagButtons_[index][1]))
        flags |= kTextureOutputValue;
    if (on(flagButtons_[index][2]))
        flags |= kTextureOutputGradient;
    texture->data.components[index].outputKinds = flags;
    for (int32_t i : {index, int32_t(kOutputIndex)})
        if (CImElement* preview = PreviewElement(i)) {
            // The two user data words carry the state of the preview's pass, the same pair
            // DropComponent copies along with a picture. They are set directly to 4 and 0 here,
            // without reading previewStep.
            preview->SetUserData0(4);
            preview->SetUserData1(0);
        }
    texture->PrepareEvaluation(true);
}

void CDTE2::SetPreviewShape(int32_t type)
{
    if (type < 0 || type > 2)
        return;
    for (int32_t s = 0; s < 3; ++s) {
        if (!shapeButtons_[s])
            continue;
        // Buttons with an indexed image switch between picture 1 for the chosen shape and picture
        // 0 for the others; the opacity is set in either case.
        if (shapeButtons_[s]->IxImage())
            CUIHostCanvas::SetImage(shapeButtons_[s], uint32_t(s == type ? 1 : 0), false);
        shapeButtons_[s]->SetImOpacity(s == type ? 1.0f : 0.0f, true);
    }
    // Buttons and stored shapes count in opposite directions: type 0 stores shape 2, type 1 stores
    // 1 and type 2 stores 0. The shape affects all four previews, so all are restarted.
    previewShape_ = 2 - type;
    RestartPreview(kAllPreviews);
}

void CDTE2::SetColour(int32_t k, uint32_t rgb)
{
    if (k < 0 || k >= kColours)
        return;
    // The top byte of rgb is dropped and the alpha forced to 0xFF, so a stored colour is opaque
    // whatever the caller passes there.
    const CImVector colour(uint8_t(0xFF), uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    // The twelve colours run through the three components and then the output, three each. k = 7
    // is colour 1 of component 2, and k = 10 is colour 1 of the output.
    CImVector& stored = k < 9 ? texture->data.components[k / 3].colour.colors[k % 3]
                              : texture->data.outputColour.colors[k - 9];
    stored = colour;
    if (CImElement* swatch = colours_[k]) {
        swatch->SetImGlowColor(colour, false);
        if (CImage* image = swatch->Image())
            image->SetIVsRGB(colour.Get());
        swatch->ImChanged(false, false, true);
    }
    // For k from 9 to 11 the division gives 3, which is the output's own preview index, so no
    // separate case is needed.
    RestartPreview(k / 3);
    RestartPreview(kOutputIndex);
    texture->PrepareEvaluation(true);
}

void CDTE2::ResetComponent(int32_t index)
{
    if (index < 0 || index > 2)
        return;
    // The whole component record is replaced, with its noise, phase, filter, colours and output
    // flags, and not just what one panel shows. RefreshAll is needed afterwards because the values
    // appear in all three panels and in the main one.
    texture->data.components[index] = resetCopies_[index];
    RestartPreview(index);
    RestartPreview(kOutputIndex);
    texture->PrepareEvaluation(true);
    RefreshAll();
    SetDTE2Opacity(Named_(index == 0 ? "c1 reset" : index == 1 ? "c2 reset" : "c3 reset"), 0.0f);
}

void CDTE2::RandomComponent(int32_t index)
{
    if (index < 0 || index > 3)
        return;
    // Index 3 randomizes the complete texture, so all previews are restarted; an index from 0 to 2
    // touches one component record and leaves the others and the output settings alone.
    if (index == kOutputIndex) {
        RandomizeTexture(texture);
        RestartPreview(kAllPreviews);
    } else {
        RandomizeTextureComponent(texture->data.components[index]);
    }
    // The tab moves to what was just randomized, so that the panels show its new values. This must
    // come after the randomizing, as SelectTab reads the values at once.
    SelectTab(index, nullptr, false);
    RestartPreview(index);
    RestartPreview(kOutputIndex);
    texture->PrepareEvaluation(true);
    RefreshAll();
    static const char* const kNames[4] = {"c1 random", "c2 random", "c3 random", "c0 random"};
    SetDTE2Opacity(Named_(kNames[index]), 0.0f);
}

// Blend modes count from 0 and the menu's items from 1. A title is written only when its blend
// button exists too.
void CDTE2::ShowBlendModes()
{
    CMenu* menu = Menu(0);
    const int32_t modes[2] = {texture->data.blendAB, texture->data.blendBC};
    for (int32_t b = 0; b < 2; ++b)
        if (blend_[b])
            if (CElement* title = Named_(b == 0 ? "blend mode 0 title" : "blend mode 1 title"))
                SetDTE2Text(title, DTE2MenuItemName(menu, modes[b] + 1));
}

int32_t CDTE2::BlendModeMenu(const C2iVector& point, int32_t which)
{
    CMenu* menu = Menu(0);
    if (!menu)
        return kErrNotFound;
    // mode refers to the field inside the texture, so assigning to it is the edit itself; the undo
    // copy must be taken before any assignment below. A which other than 0 selects the mode
    // between components B and C.
    int32_t& mode = which == 0 ? texture->data.blendAB : texture->data.blendBC;
    menu->CheckItem(uint32_t(mode + 1), true, nullptr, true);
    if (AltHeld()) {
        // Alt: horizontal motion steps through the items at once; a press without motion takes
        // the next one, back to the first after the last.
        RecordUndo();
        // At least 1, because std::clamp below needs an upper limit that is not under the lower
        // one, even if the menu is empty.
        const int32_t items = std::max(1, int32_t(menu->Used()));
        const auto apply = [&](int32_t item, int32_t passes) {
            mode = item - 1;
            RestartPreview(kOutputIndex);
            texture->PrepareEvaluation(true);
            ShowBlendModes();
            for (int32_t k = 0; k < passes; ++k)
                PreviewPass();
        };
        C2iVector last = EditDialogPointer(), at;
        bool moved = false;
        while (TrackPointer(at)) {
            // Just the sign of the motion counts: each report with horizontal motion moves one
            // item, whether the pointer went 1 pixel or 40. The clamp stops at the first and last
            // item, while a press without motion wraps around.
            const int32_t dx = at.x - last.x;
            last = at;
            if (dx == 0)
                continue;
            moved = true;
            apply(std::clamp(mode + 1 + (dx > 0 ? 1 : -1), 1, items), 2);
        }
        // With 5 items, mode 4 is the last item and goes to item 1; mode 1 is item 2, so mode + 2
        // gives item 3.
        if (!moved)
            apply(mode + 1 >= items ? 1 : mode + 2, 1);
        ToFront();
        return kNoErr;
    }
    const int32_t item = TrackDTE2Menu(*menu, point);
    // An answer of 0 or less means nothing was picked. The undo copy is taken inside the test, so
    // dismissing the menu keeps the previous undo state.
    if (item > 0) {
        RecordUndo();
        mode = item - 1;
        RestartPreview(kOutputIndex);
        texture->PrepareEvaluation(true);
        ShowBlendModes();
    }
    ToFront();
    return kNoErr;
}

int32_t CDTE2::ColourModeMenu(const C2iVector& point, int32_t index)
{
    if (index < 0 || index > 3 || !ResEnv())
        return kErrInvalidParameter;
    // This menu is loaded for each use and belongs to this method, which deletes it at the end.
    // The other menus used here live in menus_ and are not deleted after tracking.
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kDTE2ControlsColourModeMenu, menu, HWND(0)))
        return err;
    SComponentColor& colour = index == 3 ? texture->data.outputColour : texture->data.components[index].colour;
    // Two independent choices share this menu, the colour space in the first items and the colour
    // mode from item 4 on. Each has its own check mark, so checking one item must not clear the
    // other.
    menu->SetFlag(CMenu::kIndependentChecks);
    menu->CheckItem(colour.space == kDTE2ControlsColourSwitch ? 2u : 1u, true, nullptr, true);
    menu->CheckItem(uint32_t(colour.mode + 4), true, nullptr, true);
    const int32_t item = TrackDTE2Menu(*menu, point);
    if (item > 0) {
        RecordUndo();
        // Item 4 is mode 0, item 5 mode 1 and so on. Of the lower items, 1 stores space 0 and the
        // rest store the switch value.
        if (item > 3)
            colour.mode = item - 4;
        else
            colour.space = item == 1 ? 0 : kDTE2ControlsColourSwitch;
        RestartPreview(index);
        RestartPreview(kOutputIndex);
        texture->PrepareEvaluation(true);
    }
    delete menu;
    return kNoErr;
}

int32_t CDTE2::FilterTypeMenu(const C2iVector& point)
{
    CMenu* menu = Menu(1);
    if (!menu)
        return kErrNotFound;
    const int32_t tab = SelectedTab_();
    STextureFilter& filter = tab == 3 ? texture->data.outputFilter : texture->data.components[tab].filter;
    menu->CheckItem(uint32_t(filter.type + 1), true, nullptr, true);
    const int32_t item = TrackDTE2Menu(*menu, point);
    if (item > 0) {
        RecordUndo();
        filter.type = item - 1;
        RestartPreview(tab);
        RestartPreview(kOutputIndex);
        texture->PrepareEvaluation(true);
        ShowFilterValues();
    }
    ToFront();
    return kNoErr;
}

// Puts gain, steps and bias back to fixed defaults and leaves the filter type as chosen. The reset
// copies play no part here; they serve ResetComponent.
void CDTE2::ResetFilter()
{
    RecordUndo();
    const int32_t tab = SelectedTab_();
    STextureFilter& filter = tab == 3 ? texture->data.outputFilter : texture->data.components[tab].filter;
    filter.gain = 1.0f;
    filter.steps = 2;
    filter.bias = 0.0f;
    ShowFilterValues();
    RestartPreview(tab);
    RestartPreview(kOutputIndex);
    texture->PrepareEvaluation(true);
}

void CDTE2::RefreshAll()
{
    // A component count outside 1 to 3 is limited for display only: a count of 0 shows one
    // component, and the texture's own field is not rewritten.
    shownCount_ = std::clamp(texture->data.componentCount, 1, 3);
    ShowHilites_();
    for (int32_t k = 0; k < kColours; ++k) {
        const CImVector& c = k < 9 ? texture->data.components[k / 3].colour.colors[k % 3]
                                   : texture->data.outputColour.colors[k - 9];
        if (CImElement* swatch = colours_[k]) {
            swatch->SetImGlowColor(c, false);
            if (CImage* image = swatch->Image())
                image->SetIVsRGB(c.Get());
            swatch->ImChanged(false, false, false);
        }
    }
    for (int32_t i = 0; i < 3; ++i)
        ShowFlagButtons_(i);
    ShowBlendModes();
    ShowFilterValues();
    ShowNoisePanel();
    ShowPhasePanel();
    ShowComponent(1, shownCount_ > 1);
    ShowComponent(2, shownCount_ > 2);
    if (main_)
        main_->Invalidated(true);
}

// ---- Value steps -------------------------------------------------------------------------------

void CDTE2::AddFilterValue(CElement* element, int32_t x, int32_t a, bool commit)
{
    if (!element || !element->Name())
        return;
    const int32_t tab = SelectedTab_();
    STextureFilter& filter = tab == 3 ? texture->data.outputFilter : texture->data.components[tab].filter;
    const std::string name = element->Name();
    // The element's name decides which value moves; with an unknown name the method returns before
    // anything is evaluated or restarted.
    if (name == "filter A value" || name == "filter B value") {
        // A running sum beyond 5000 would leave no divisor: it moves by whole units then.
        const int32_t divisor = a == 0 ? 5000 : std::max(1, 5000 / std::abs(a));
        // The larger the running sum a, the smaller the divisor and the coarser the change. With x
        // = 10, a sum of 0 adds 10 / 5000 = 0.002, while a sum of 100 makes the divisor 50 and
        // adds 0.2. One call cannot move the value by more than 1.
        float& value = name == "filter A value" ? filter.gain : filter.bias;
        value += float(std::clamp(double(x) / double(divisor), -1.0, 1.0));
        SetDTE2Text(element, DTE2ControlsNumber(value).c_str());
    } else if (name == "filter C value") {
        // The sum is formed in 64 bits and limited to the 32-bit range, as adding in int32_t could
        // overflow near its ends.
        filter.steps = int32_t(std::clamp(int64_t(filter.steps) + x, int64_t(INT32_MIN), int64_t(INT32_MAX)));
        char text[24];
        std::snprintf(text, sizeof text, "%ld", long(filter.steps));
        SetDTE2Text(element, text);
    } else {
        return;
    }
    texture->PrepareEvaluation(true);
    // Without commit the value is stored, shown and prepared for evaluation, but previews and
    // curve stay as they are. FilterCurveDrag uses this when a second value follows in the same
    // motion, so the redraw happens once.
    if (commit) {
        RestartPreview(tab);
        RestartPreview(kOutputIndex);
        DrawFilterCurve(true);
    }
}

namespace {

// A frequency after an arrow step: Z + step truncated, limited to -1000..1000.
float DTE2ControlsStepZ(float z, int32_t step)
{
    return float(std::clamp(std::trunc(double(z) + double(step)), -1000.0, 1000.0));
}

} // namespace

void CDTE2::AddNoiseStep(int32_t step)
{
    const int32_t tab = SelectedTab_();
    // X and Y move by step once, Z twice: from 5 with a step of 10, X and Y reach 15, while Z goes
    // to 15 and then 25. Truncation to a whole number and the limit of 1000 either way apply to Z
    // alone.
    if (tab < 3) {
        float* f = texture->data.components[tab].noise.frequency;
        for (int32_t k = 0; k < 3; ++k)
            f[k] += float(step);
        texture->PrepareEvaluation(true);
        f[2] = DTE2ControlsStepZ(f[2], step);
    } else {
        // On the output tab the step itself is limited first, and the field and scrubber below
        // then show the limited step.
        step = std::clamp(step, -1000, 1000);
        if (step != 0) {
            for (STextureComponent& c : texture->data.components)
                for (float& f : c.noise.frequency)
                    f += float(step);
            texture->PrepareEvaluation(true);
            RestartPreview(kAllPreviews);
        }
        float& z = texture->data.components[2].noise.frequency[2];
        z = DTE2ControlsStepZ(z, step);
    }
    texture->PrepareEvaluation(true);
    SetDTE2Text(Named_("noise value"), std::to_string(step).c_str());
    if (CElement* scrubber = Named_("noise scrubber"); scrubber && Named_("noise scrubber pin")) {
        const CiRect& pin = Named_("noise scrubber pin")->Location();
        // The scrubber is displaced from its centre by this one step, not by the total so far.
        // ArrowSteps_ centres it again when the button is released.
        const int32_t x = pin.left + noiseCentreOffset + int32_t(float(step) * noisePixelsPerUnit);
        scrubber->SetLocation(C2iVector(x, scrubber->Location().top), true);
    }
    RestartPreview(tab == 3 ? int32_t(kAllPreviews) : tab);
    RestartPreview(kOutputIndex);
}

void CDTE2::AddPhaseStep(int32_t step)
{
    const int32_t tab = SelectedTab_();
    STextureDisplaceFields& phase = tab == 3 ? texture->data.distortion : texture->data.components[tab].phase;
    // NaN stays out: a damaged amount starts again from 0.
    const double from = std::isfinite(phase.amount) ? double(phase.amount) : 0.0;
    // The amount becomes a whole number on the way: 10.9 with a step of 1 gives 11. At the ends it
    // stays put, so stepping down from 0 leaves 0.
    phase.amount = float(std::clamp(std::trunc(from + double(step)), 0.0, 1000.0));
    texture->PrepareEvaluation(true);
    ShowPhasePanel();
    RestartPreview(tab);
    RestartPreview(kOutputIndex);
}

// offset is the total distance from the start of the drag, so the saved records are put back
// before the change is added. Otherwise successive calls would pile up, and returning to the start
// would not restore the frequencies. An offset of 10 adds about 14.2 to each frequency and shows
// 14.
void CDTE2::AddScaledNoise(int32_t offset, const STextureNoiseFields (&saved)[3])
{
    const int32_t tab = SelectedTab_();
    for (int32_t i = 0; i < 3; ++i)
        texture->data.components[i].noise = saved[i];
    const float delta = 1.42f * float(offset);
    for (int32_t i = 0; i < 3; ++i)
        if (i == tab || (tab == kOutputIndex && offset != 0))
            for (float& f : texture->data.components[i].noise.frequency)
                f += delta;
    texture->PrepareEvaluation(true);
    SetDTE2Text(Named_("noise value"), std::to_string(int32_t(delta)).c_str());
    RestartPreview(tab == kOutputIndex ? int32_t(kAllPreviews) : tab);
    RestartPreview(kOutputIndex);
}

void CDTE2::SetPhaseFromScrubber(int32_t offset)
{
    const int32_t tab = SelectedTab_();
    STextureDisplaceFields& phase = tab == 3 ? texture->data.distortion : texture->data.components[tab].phase;
    // A scale of 0, its value until the scrubbers are measured, gives amount 0 instead of a
    // division by zero. At 0.25 pixels per unit an offset of 125 gives 500, the inverse of the
    // placing in ShowPhasePanel.
    const double amount = phasePixelsPerUnit > 0.0f ? std::trunc(double(offset) / double(phasePixelsPerUnit)) : 0.0;
    phase.amount = float(std::clamp(amount, 0.0, 1000.0));
    texture->PrepareEvaluation(true);
    ShowPhasePanel();
    RestartPreview(tab);
    RestartPreview(kOutputIndex);
}

void CDTE2::DropComponent(int32_t i, int32_t j)
{
    if (i < 0 || i > 2 || j < 0 || j > 2 || i == j)
        return;
    RecordUndo();
    // Preview j takes over both the picture and the state of the pass, so it carries on where i's
    // rendering stands. That is why only the output's preview is restarted at the end.
    if (previews_[i] && previews_[j]) {
        previews_[j]->SetUserData0(previews_[i]->UserData0());
        previews_[j]->SetUserData1(previews_[i]->UserData1());
        if (previewImages_[i] && previewImages_[j])
            previewImages_[j]->CopyIVs(previewImages_[i]);
    }
    CopyTextureComponent(texture->data.components[i], texture->data.components[j]);
    const int32_t wanted = j + 1;
    // The count can grow here but not shrink. Dropping c1 on c3 while one component is shown sets
    // the count to 3, which turns on c2 as well with whatever its record holds. The texture's
    // count has to be set before RefreshAll, which reads shownCount_ back from it.
    if (shownCount_ < wanted) {
        shownCount_ = wanted;
        texture->data.componentCount = wanted;
    }
    RefreshAll();
    texture->PrepareEvaluation(true);
    RestartPreview(kOutputIndex);
}

// ---- Element procedures ------------------------------------------------------------------------

int32_t CDTE2::DragPreview_(int32_t index)
{
    CImElement* dragged = dynamic_cast<CImElement*>(Named_("drag preview"));
    CImElement* from = PreviewElement(index);
    if (!dragged || !from || !main_)
        return kDTE2ControlsHandled;
    // The dragged picture follows the pointer; a component preview it overlaps shows it
    // meanwhile and takes the drop.
    const C2iVector start = EditDialogPointer();
    const CiRect home = from->Location();
    // Finds the lowest-numbered component preview that the dragged picture overlaps, or -1. The
    // comparisons are strict, so rectangles that merely share an edge do not count.
    const auto overlapped = [&]() -> int32_t {
        const CiRect& d = dragged->Location();
        for (int32_t j = 0; j < 3; ++j) {
            // A hidden component's place takes a drop too: the drop turns it on.
            if (j == index || !previews_[j])
                continue;
            const CiRect& r = previews_[j]->Location();
            if (d.left < r.right && r.left < d.right && d.top < r.bottom && r.top < d.bottom)
                return j;
        }
        return -1;
    };
    int32_t showing = -1;
    // Keeps at most one preview showing the borrowed picture: the previous one gets its own image
    // back before the next one is changed.
    const auto showOn = [&](int32_t j) {
        if (j == showing)
            return;
        if (showing >= 0)
            previews_[showing]->SetImage(previewImages_[showing], true, false, false, false, true);
        if (j >= 0 && previewImages_[index])
            previews_[j]->SetImage(previewImages_[index], true, false, false, false, true);
        showing = j;
    };
    dragged->SetLocation(C2iVector(home.left, home.top), false);
    dragged->Show(true);
    C2iVector at = start, last = start;
    while (TrackPointer(at)) {
        if (at.x == last.x && at.y == last.y)
            continue;
        last = at;
        dragged->SetLocation(C2iVector(home.left + at.x - start.x, home.top + at.y - start.y), true);
        showOn(overlapped());
    }
    const int32_t j = overlapped();
    // The target must show its own image again before the drop, because DropComponent copies the
    // pixels into that image and does not change which image the element shows.
    showOn(-1);
    dragged->Hide(true);
    if (j >= 0)
        DropComponent(index, j);
    return kDTE2ControlsHandled;
}

int32_t CDTE2::FilterCurveDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    // One undo copy covers the whole drag, so an undo returns to the values before the press and
    // not to the last motion.
    editor->RecordUndo();
    CElement* a = editor->Named_("filter A value");
    CElement* b = editor->Named_("filter B value");
    C2iVector last = EditDialogPointer(), at;
    int32_t sumX = 0, sumY = 0, previousX = 0, previousY = 0;
    while (editor->TrackPointer(at)) {
        // Shift holds A, Control holds B.
        const int32_t dx = editor->ShiftHeld() ? 0 : at.x - last.x;
        const int32_t dy = editor->ControlHeld() ? 0 : at.y - last.y;
        last = at;
        if (dx == 0 && dy == 0)
            continue;
        // The differences cancel from motion to motion, so the sum equals minus the latest
        // distance. The change thus grows with the square of the speed: 10 pixels in one motion
        // give 10 / 500 = 0.02, 50 pixels give 50 / 100 = 0.5.
        sumX += previousX - dx;
        sumY += previousY - dy;
        // A commits only when B does not move as well, since the call for B then redraws for both.
        // dy is negated so that moving the pointer up raises B.
        if (dx != 0)
            editor->AddFilterValue(a, dx, sumX, dy == 0);
        if (dy != 0)
            editor->AddFilterValue(b, -dy, sumY, true);
        previousX = dx;
        previousY = dy;
        editor->PreviewPass();
    }
    return kDTE2ControlsHandled;
}

int32_t CDTE2::NoiseScrubberDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    return editor->ScrubberDrag_(element, true);
}

int32_t CDTE2::PhaseScrubberDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    return editor->ScrubberDrag_(element, false);
}

// Shared by both scrubbers. The noise scrubber reports its distance from where the drag began, as
// its change is relative; the phase scrubber reports its distance from the left of the pin, which
// is the amount itself.
int32_t CDTE2::ScrubberDrag_(CElement* element, bool noise)
{
    CDTE2* editor = this;
    CElement* pin = editor->Named_(noise ? "noise scrubber pin" : "phase scrubber pin");
    if (!pin)
        return kDTE2ControlsHandled;
    editor->RecordUndo();
    // Copies of all three noise records, because on the output tab AddScaledNoise changes every
    // component and needs each starting value.
    STextureNoiseFields saved[3];
    for (int32_t i = 0; i < 3; ++i)
        saved[i] = editor->texture->data.components[i].noise;
    const CiRect track = pin->Location();
    const int32_t width = element->Location().Width();
    const int32_t startX = element->Location().left;
    // The right limit never falls below the left one, even if the scrubber is wider than its
    // track; std::clamp requires that order.
    const int32_t minX = track.left, maxX = std::max(track.left, track.right - width);
    C2iVector last = EditDialogPointer(), at;
    // The position is tracked here and not read back from the element, because ShowPhasePanel
    // places the scrubber again from the truncated amount. At 3 pixels per unit an offset of 100
    // gives amount 33 and a scrubber at 99, so reading it back could lose pixels during the drag.
    int32_t x = startX;
    while (editor->TrackPointer(at)) {
        const int32_t dx = at.x - last.x;
        last = at;
        // The limited position is what carries on, so overshoot is forgotten: with the scrubber at
        // its right end and the pointer 50 pixels beyond, moving back 10 pixels moves the scrubber
        // 10 at once.
        const int32_t moved = std::clamp(x + dx, minX, maxX);
        if (moved == x)
            continue;
        x = moved;
        element->SetLocation(C2iVector(x, element->Location().top), true);
        if (noise)
            editor->AddScaledNoise(x - startX, saved);
        else
            editor->SetPhaseFromScrubber(x - track.left);
        editor->PreviewPass();
    }
    if (noise) {
        editor->ShowNoisePanel();  // the scrubber back at its centre, the value at 0
        // The noise editor may be showing one of the frequencies just changed, so its fields are
        // written again.
        if (editor->NoiseEditorOpen())
            editor->ShowNoiseEditor();
    }
    return kDTE2ControlsHandled;
}

bool CDTE2::TrackPointer(C2iVector& desktop) { return EditDialogTrackPointer(desktop); }

int32_t CDTE2::NoiseArrow(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !element->Name())
        return kNoErr;
    hit = element;
    return editor->ArrowSteps_(element, true);
}

int32_t CDTE2::PhaseArrow(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !element->Name())
        return kNoErr;
    hit = element;
    return editor->ArrowSteps_(element, false);
}

int32_t CDTE2::ArrowSteps_(CElement* element, bool noise)
{
    CDTE2* editor = this;
    // The direction comes from the element's name: one containing "left" steps down, another steps
    // up. The name must not be null, which NoiseArrow and PhaseArrow check before calling.
    const bool left = std::string(element->Name()).find("left") != std::string::npos;
    editor->RecordUndo();
    auto* image = dynamic_cast<CImElement*>(element);
    const float opacity = image ? image->ImOpacity() : 0.0f;
    SetDTE2Opacity(element, 1.0f);
    C2iVector at;
    // A step at the press, then one every 0.01 s (a tick) while the button is held: a quick
    // click still steps once.
    bool held = true;
    for (; held; held = editor->TrackPointer(at)) {
        // Shift gives steps of 10 and Shift with Alt 50; Alt alone changes nothing. The keys are
        // read again for each step, so the speed can change while the button is held.
        int32_t step = editor->ShiftHeld() ? (editor->AltHeld() ? 50 : 10) : 1;
        if (left)
            step = -step;
        if (noise)
            editor->AddNoiseStep(step);
        else
            editor->AddPhaseStep(step);
        editor->PreviewPass();
        editor->DelayTicks(1);
    }
    SetDTE2Opacity(element, opacity);
    if (noise) {
        editor->ShowNoisePanel();
        SetDTE2Text(editor->Named_("noise value"), "0");
    }
    return kDTE2ControlsHandled;
}

int32_t CDTE2::FilterValueDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    editor->RecordUndo();
    C2iVector last = EditDialogPointer(), at;
    int32_t sum = 0, previous = 0;
    // Each motion applies the horizontal distance moved since the last one.
    while (editor->TrackPointer(at)) {
        const int32_t c = at.x - last.x;
        last = at;
        if (c != 0) {
            // As in the curve drag, the sum follows the latest distance while the pointer keeps
            // moving, but a report without horizontal motion sets previous to 0 and leaves the
            // sum. Distances of 10 and 20 give -10 and -20; after such a pause, 5 gives -25, so
            // the drag grows coarser.
            sum += previous - c;
            editor->AddFilterValue(element, c, sum, true);
            editor->PreviewPass();
        }
        previous = c;
    }
    return kDTE2ControlsHandled;
}

// ---- Element procedures ------------------------------------------------------------------------

int32_t CDTE2::ActivateAreaProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    // The area's user data names the component it stands for, 1 for c2 and 2 for c3. Clicking the
    // area of c3 with one component shown turns on both c2 and c3.
    const int32_t which = int32_t(element->UserData0());
    bool turned = false;
    if (which == 1 && editor->shownCount_ == 1) {
        editor->SetComponentCount(2);
        turned = true;
    } else if (which == 2 && editor->shownCount_ < 3) {
        editor->SetComponentCount(3);
        turned = true;
    }
    if (!turned || !editor->main_)
        return kNoErr;
    // The click goes on to the element now under the pointer.
    hit = nullptr;
    // point is relative to the activation area, which SetComponentCount has just hidden, so it
    // goes through desktop coordinates into those of the main panel. The panel then finds the
    // newly shown element there with hit cleared.
    const C2iVector local = editor->main_->FulcrumDesktopToLocal(element->LocalToFulcrumDesktop(point));
    const int32_t answer = editor->main_->Button(hit, local, event);
    // The click has already turned a component on, so it counts as handled even when no element
    // below took it.
    return answer ? answer : kDTE2ControlsHandled;
}

int32_t CDTE2::SwatchProc_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    // Connects the colour picker to one swatch element for the length of the drag; it lives on the
    // stack of this call and does not own the element. While the picker idles the previews keep
    // rendering, and colour changes leave as messages from the element.
    class CSwatchHost : public CColourPickerHost {
    public:
        explicit CSwatchHost(CElement* e) : element_(e) {}
        CiRect ElementDesktopRect() const override
        {
            return element_->LocalToFulcrumDesktop(element_->LocalLocation());
        }
        bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
        void Idle() override
        {
            if (CDTE2* editor = CDTE2::Current())
                editor->PreviewPass();
        }
        void Notify(int32_t kind, uint32_t colour) override
        {
            // The group "comp color" is what the editor's dispatcher recognises as a swatch
            // message. The colour travels without its top byte, and parameter 0 is 1 only for the
            // message that ends the tracking, which tells the final colour from those along the
            // way.
            CUIMessage message(CUIMessage::EUIMsgType(kind), element_->Name(), "", "comp color",
                               CUIMessage::kMsgLocal);
            message.SetPar2(int32_t(colour & 0x00FFFFFFu));
            message.CCFEntryParms::SetPar0(kind == CUIMessage::kUIMsgTrackEnd ? 1 : 0);
            element_->Notification(message, element_);
        }

    private:
        CElement* element_;
    } host(element);
    ColourPickerDrag(host, EditDialogPointer());
    return kDTE2ControlsHandled;
}

int32_t CDTE2::PreviewClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    int32_t index = -1;
    for (int32_t i = 0; i < kPreviews; ++i)
        if (editor->previews_[i] == element)
            index = i;
    if (index < 0)
        return kNoErr;
    // Control is tested first and so wins over Alt. It takes the press even when the editor was
    // opened without a source texture, in which case nothing plays.
    if (editor->ControlHeld()) {
        if (editor->source)
            editor->PlayAnimationPreview(index);
        return kDTE2ControlsHandled;
    }
    // The output preview is rendered large with or without Alt, since it cannot be dragged:
    // DropComponent accepts component indices 0 to 2 only.
    if (editor->AltHeld() || index == kOutputIndex)
        return editor->LargeRender(index);
    return editor->DragPreview_(index);
}
