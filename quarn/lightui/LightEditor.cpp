/*
 * Runs the light editor window: it binds procedures to the window's elements, turns presses,
 * drags, typed numbers and messages into changes of one settings record, working, and calls Apply
 * to carry them on. A slot number from 0 to 15 ties together a value's element, its range and its
 * field. SetupDialog has to succeed first, since it finds the elements the other methods use.
 * DispatchUIMessage then routes each message through a fixed chain of handlers, and
 * RefreshLightControls goes the other way, from working back to the window. Element procedures
 * reach the editor through a file-level pointer or through the element's user data.
 */
#include "quarn/lightui/LightEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoCanvas.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "fulcrum/appl/ReceiverData.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/DirectionBall.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/lightui/EditorControls.h"
#include "quarn/light/Lights.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/controls/DialogBehaviours.h"

// Indexed by value slot, in the same order as the cases of Value and ChangeValue, so a new slot
// needs all three extended together. The flag makes ChangeValue drop the fraction: 57.9 becomes 57
// in slot 2 but stays 57.9 in slot 7.
const SLightValueRange kLightValueRanges[kLightValueSlots] = {
    {-999, 999, true}, {-999, 999, true}, {0, 100, true},   {0, 100, true},  {0, 100, true},   {0, 100, true},
    {0, 99999, false}, {0, 100, false},   {1, 9999, false}, {0, 100, false}, {16, 9999, true}, {-100, 100, false},
    {0, 100, false},   {0, 1000, false},  {0, 360, false},  {-90, 90, false},
};

namespace {

// Lets the element procedures, which receive no editor argument, find the window. The constructor
// sets it and the destructor clears it, unless a newer editor has taken its place.
CEditLight* gCurrentEditLight = nullptr;
CEditLightPage* gCurrentEditLightPage = nullptr;

// The selected element of each of the editor's three radio groups.
CElement* gLightVisibleSelection = nullptr;
CElement* gLightGradientSelection = nullptr;
CElement* gLightFalloffSelection = nullptr;

// Holds the address of the group's selection variable, so that a press and a refresh of the window
// update the same one.
struct SLightRadioGroup {
    const char* const* names;
    size_t count;
    CElement** selection;
};
const char* const kLightVisibleGroup[] = {"surface button", "volume button", "flare button"};
const char* const kLightGradientGroup[] = {"uniform button", "gradient button"};
const char* const kLightFalloffGroup[] = {"falloff none", "falloff linear", "falloff squared", "falloff ranged"};
// The counts are written by hand and must match the arrays above; a larger count would read past
// the array's end.
const SLightRadioGroup kLightRadioGroups[] = {
    {kLightVisibleGroup, 3, &gLightVisibleSelection},
    {kLightGradientGroup, 2, &gLightGradientSelection},
    {kLightFalloffGroup, 4, &gLightFalloffSelection},
};

// Used twice: at binding time to decide which elements get the radio procedure, and at press time
// to find the selection to change. A null name belongs to no group.
const SLightRadioGroup* LightRadioGroupOf(const char* name)
{
    for (const SLightRadioGroup& group : kLightRadioGroups)
        for (size_t i = 0; i < group.count; ++i)
            if (name && std::strcmp(name, group.names[i]) == 0)
                return &group;
    return nullptr;
}

// A press on a radio element: it becomes its group's selection and tells the editor, unless
// it was the selection already.
int32_t LightEditorRadioProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    const SLightRadioGroup* group = element ? LightRadioGroupOf(element->Name()) : nullptr;
    return group ? SelectRadioElement(element, *group->selection) : kNoErr;
}

constexpr int32_t kLightEditorTab = 9;
// Stored as user datum 0 of the direction control, which TrackCursorOverElement reads as a cursor
// number. It lies outside the slots 0 to 15, so ChangeValue would ignore the element.
constexpr int32_t kLightDirectionDatum = 124;
// Added on both sides, so the element of slot 6 grows by 20 in all.
constexpr int32_t kLightRangeWidening = 10;

// The element names of the window's toggles, with the settings byte each sets.
struct SLightToggle {
    const char* name;
    // A pointer to member lets one loop serve every toggle, both when a press is stored and when
    // the window is refreshed.
    uint8_t SLightSettings::*field;
};
const SLightToggle kLightToggles[] = {
    {"infinite width", &SLightSettings::infiniteWidth}, {"use direction control", &SLightSettings::useDirectionControl},
    {"outward", &SLightSettings::outward},              {"inward", &SLightSettings::inward},
    {"self shadow", &SLightSettings::selfShadow},
};

// Radio choices: element name, the settings code field and its code.
struct SLightRadio {
    const char* name;
    uint32_t SLightSettings::*field;
    uint32_t code;
};
// Rows with the same field form one choice. HandleElement_ uses that to unlight the other rows of
// the field, so a new alternative needs no more than its own row here, besides being bound.
const SLightRadio kLightRadios[] = {
    {"surface button", &SLightSettings::visibleMode, FourCC("surl")},
    {"volume button", &SLightSettings::visibleMode, FourCC("voll")},
    {"flare button", &SLightSettings::visibleMode, FourCC("flar")},
    {"falloff none", &SLightSettings::falloffMode, FourCC("nofa")},
    {"falloff linear", &SLightSettings::falloffMode, FourCC("linf")},
    {"falloff squared", &SLightSettings::falloffMode, FourCC("sqrf")},
    {"falloff ranged", &SLightSettings::falloffMode, FourCC("rngf")},
    {"sphere distant", &SLightSettings::distantShape, FourCC("radl")},
    {"spot distant", &SLightSettings::distantShape, FourCC("spot")},
};

// Every element the editor binds, at the root of "edit light" or inside "edit light page".
const char* const kLightEditorButtons[] = {
    "light preview", "offset button", "shadows button", "shadows item color", "distant hider 1",
    "distant hider 2", "distant button", "parallel button", "dome button", "3d fill button", "hider visibility",
    "hider gradient", "hider gel", "hider ta", "sky interaction color", "light color", "ambient color",
    "infinite width", "use direction control", "outward", "inward", "self shadow",
    "cluster distant", "visible button", "surface button", "volume button", "flare button", "infinite button",
    "use gel button", "uniform button", "gradient button", "gradient bar", "edit gradient button",
    "import gradient button", "texture gels", "picttextures", "procedural flare button", "image flare button",
    "falloff none", "falloff linear", "falloff squared", "falloff ranged", "ta optimization", "light options",
    "light intensity", "light softness",
};
const char* const kLightEditorPageNames[] = {
    "exclude objects combo", "all radio button", "exclude radio button", "sphere distant", "spot distant",
    "ta optimization slider",
};

// Takes the editor from user datum 2, which BindElements_ stores on each element it gives this
// procedure; a zero there makes the press do nothing.
int32_t LightEditorValueProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    auto* editor = reinterpret_cast<CEditLight*>(element->UserData2());
    return editor ? editor->DragValue(element, point) : kNoErr;
}

// The identity is cast straight to the editor, so this procedure may be subscribed for a
// CEditLight and no other window.
int32_t LightEditorHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // This procedure takes the window's place in the application's heartbeat chain: the window's
    // own heartbeat (its elements' pointer procedures) goes on beside the preview's.
    CHoCanvas::Heartbeat(identity, parms, data);
    auto* editor = reinterpret_cast<CEditLight*>(identity);
    if (!editor)
        return kNoErr;
    if (editor->PreHeartbeatCheck(parms))
        return kNoErr;
    // A restarted preview renders a slice a beat until its picture is complete.
    return editor->ContinuePreview();
}

int32_t LightEditorDirectionProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    CEditLight* editor = CEditLight::Current();
    return editor ? editor->TrackDirectionControl(point) : kNoErr;
}

int32_t LightEditorShadowsProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    hit = element;
    CEditLight* editor = CEditLight::Current();
    return editor ? editor->TrackShadowsItem(point) : kNoErr;
}

// The combo's index counts from 0 and is used directly as an index into excludeItems, so the menu
// and that list must keep the same order.
int32_t LightEditorExcludeChosen(CUIControl::_CtrlMessage* message)
{
    CEditLight* editor = CEditLight::Current();
    if (!editor || !message || message->code != CUIControl::kComboChosen)
        return kNoErr;
    return editor->ToggleExcluded(editor->ExcludeCombo().Index());
}

// The slider runs from 0 to 100 and the setting from 0 to 1, so 35 is stored as 0.35.
// RefreshLightControls multiplies by 100 to show it again. A message from some other control, or
// from a slider in another window, is ignored.
int32_t LightEditorTaChanged(CUIControl::_CtrlMessage* message)
{
    auto* slider = message ? dynamic_cast<CSliderCtrl*>(message->control) : nullptr;
    auto* editor = slider ? dynamic_cast<CEditLight*>(slider->ParentCanvas()) : nullptr;
    if (!editor)
        return kNoErr;
    editor->working.taOptimizationFactor = slider->Value() / 100.0f;
    return editor->Apply(nullptr, true, true);
}

// BindElements_ puts the dot's index into user datum 0. The dot acts here, which is why
// DispatchUIMessage treats the dots' own messages as already handled.
int32_t LightEditorDotProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CEditLight* editor = CEditLight::Current();
    return editor ? editor->DotClicked(int32_t(element->UserData0()), editor->OptionDown()) : kNoErr;
}

// The toggles flip their own look before they tell the editor; the covers and the mode
// indicators only show state; the rest tell the editor of the press.
const char* const kLightEditorFlipping[] = {
    "shadows button", "visible button", "infinite button", "use gel button", "ta optimization", "cluster distant",
    "infinite width", "use direction control", "outward", "inward", "self shadow",
};
const char* const kLightEditorIndicators[] = {
    "distant hider 1", "distant hider 2", "hider visibility", "hider gradient", "hider gel", "hider ta",
    "parallel button", "distant button", "dome button", "3d fill button",
};

// The tables are searched in order and the first match wins. The choice matters to HandleElement_,
// which reads whether the element is lit: the toggles have flipped by then, so it sees the new
// state. A name found in no table gets the default procedure that notifies the editor.
CElement::TButtonProc LightEditorButtonProc(const char* name)
{
    for (const char* flipping : kLightEditorFlipping)
        if (UINameIs(name, flipping))
            return &TrackToggleButton;
    for (const char* indicator : kLightEditorIndicators)
        if (UINameIs(name, indicator))
            return &NullElementProc;
    if (UINameIs(name, "light options"))
        return &NotifyButton;
    if (LightRadioGroupOf(name))
        return &LightEditorRadioProc;
    return &CUIHostCanvas::DefLocalNotifyButton;
}

// Takes bits 16 to 23, 8 to 15 and 0 to 7 in that order: 0x336699 gives 0x33, 0x66 and 0x99.
// Higher bits are dropped by the casts.
CImVector LightEditorColour(uint32_t packed)
{
    return CImVector(uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed));
}

}  // namespace

// Measures to the middle of the pixel and drops the fraction. With a width of 200 and a full scale
// of 100, x = 50 gives 25.25 and so 25, or -25 when negative is set. The last pixel, x = 199,
// gives 99.75 and so 99; full scale itself is reached by dragging or typing. A width of 0 or less
// gives 0 instead of dividing by it.
double SliderClickValue(int32_t x, int32_t width, double fullScale, bool negative)
{
    if (width <= 0)
        return 0.0;
    const double v = std::trunc((x + 0.5) / width * fullScale);
    return negative ? -v : v;
}

// Keeps two decimals, with halves rounded away from zero: 12.346 becomes 12.35. ChangeValue
// applies the slot's range and whole-number rule afterwards.
double RoundTypedValue(double value) { return std::round(value * 100.0) / 100.0; }

// ---- Life -----------------------------------------------------------------------------------------

CEditLight::CEditLight(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, WS_POPUP), appl_(appl)
{
    previewQuality = FourCC("prvq");
    gCurrentEditLight = this;
}

CEditLight::~CEditLight()
{
    // Comes first so that no beat reaches the window while its parts are being taken down.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    // The preview's picture goes with the preview, before the window's elements.
    if (auto* image = dynamic_cast<CImElement*>(previewElement_); image && image->Image() == preview.OwnImage())
        image->ImResetImage(false, false, false);
    preview.SetImageElement(nullptr);
    // The element must let go of the picture before the delete below, or it would keep a pointer
    // to freed memory. An element that shows some other picture is left as it is.
    if (directionElement_ && directionImage_ && directionElement_->Image() == directionImage_)
        directionElement_->ImResetImage(false, false, false);
    delete directionImage_;
    ReleaseRestore_();
    if (gCurrentEditLight == this)
        gCurrentEditLight = nullptr;
    // The selections point at elements of this window, so they are dropped with it; otherwise the
    // next press on a radio element would work on a deleted one.
    for (const SLightRadioGroup& group : kLightRadioGroups)
        *group.selection = nullptr;
}

CEditLightPage::CEditLightPage() { gCurrentEditLightPage = this; }

CEditLightPage::~CEditLightPage()
{
    // A page created later may have registered itself already, and its pointer must survive the
    // end of this one.
    if (gCurrentEditLightPage == this)
        gCurrentEditLightPage = nullptr;
}

CEditLightPage* CEditLightPage::Current() { return gCurrentEditLightPage; }

CEditLight* CEditLight::Current() { return gCurrentEditLight; }

// ---- Set-up -----------------------------------------------------------------------------------------

CElement* CEditLight::Find_(const char* name) const
{
    // The root is searched first, so a name that exists both there and in the page gives the
    // root's element. A null name, a missing root or a name found in neither place gives null,
    // which callers have to expect.
    CElement* found = nullptr;
    CHoElement* root = HoElement();
    if (!root || !name)
        return nullptr;
    if (root->FindByPathName(name, found) == kNoErr)
        return found;
    // The page's own controls.
    const std::string inPage = std::string("edit light page|") + name;
    return root->FindByPathName(inPage.c_str(), found) == kNoErr ? found : nullptr;
}

// Any element that is missing ends the binding with an error, and SetupDialog fails with it. The
// names used here therefore have to match the window's resource.
int32_t CEditLight::BindElements_()
{
    for (int32_t i = 0; i < kLightValueSlots; ++i) {
        CElement* element = nullptr;
        if (int32_t err = FindGetElementProcs(kLightValueElementNames[i], element, &LightEditorValueProc, nullptr,
                                              nullptr))
            return err;
        // Datum 0 carries the slot and datum 2 the editor. ChangeValue and DragValue read the
        // first, LightEditorValueProc the second, so both must be set before the element can be
        // pressed.
        element->SetUserData0(i);
        element->SetUserData2(reinterpret_cast<intptr_t>(this));
        values_[i] = element;
    }
    // The draggable level images change values 0 and 2, the offset button value 7.
    const struct {
        const char* name;
        int32_t index;
    } drags[] = {{"light intensity", 0}, {"light softness", 2}, {"offset button", 7}};
    for (const auto& d : drags) {
        CElement* element = nullptr;
        if (int32_t err = FindGetElementProcs(d.name, element, &LightEditorValueProc, nullptr, nullptr))
            return err;
        // Shares the slot of the matching value element, so a drag on the image and a drag on the
        // slider change the same field of working.
        element->SetUserData0(d.index);
        element->SetUserData2(reinterpret_cast<intptr_t>(this));
    }
    for (const char* name : kLightEditorButtons) {
        // These already have the drag procedure and their slot from above; binding them again here
        // would replace it with a plain button procedure. LightValueSlot also catches "offset
        // button".
        if (LightValueSlot(name) >= 0 || UINameIs(name, "light intensity") || UINameIs(name, "light softness"))
            continue;
        if (int32_t err = FindSetElementProcs(name, LightEditorButtonProc(name), nullptr, nullptr))
            return err;
    }
    if (int32_t err = FindSetElementProcs("shadows item", &LightEditorShadowsProc, nullptr, nullptr))
        return err;
    CElement* direction = nullptr;
    if (int32_t err = FindGetElementProcs("direction control", direction, &LightEditorDirectionProc, nullptr, nullptr))
        return err;
    direction->SetUserData0(kLightDirectionDatum);
    // The ball shows its own pointer while the pointer is over it.
    direction->SetPointer(&TrackCursorOverElement);
    direction->SetWanted(CElement::kWantsPointer, true);
    directionElement_ = dynamic_cast<CImElement*>(direction);
    // The ball's tables for the element's size, and a picture of its own to draw into.
    const CiRect area = direction->Location();
    ball_ = std::make_unique<SDirectionBall>();
    ball_->Setup(area.Width(), area.Height());
    if (directionElement_ && !directionImage_ && appl_ && appl_->SpoolEnv()) {
        CImParms parms;
        directionImage_ = new (std::nothrow)
            CImage(CImCreation(appl_->SpoolEnv(), uint32_t(area.Width()), uint32_t(area.Height())), parms);
        // A picture that was allocated but is not valid is not given to the element; the
        // destructor still deletes it.
        if (directionImage_ && directionImage_->IsValid())
            directionElement_->SetImage(directionImage_, true, true, false, false, false);
    }
    if (CElement* range = values_[6]) {
        // With edges at 100 and 150 the element ends up from 90 to 160.
        CiRect r = range->Location();
        r.left -= kLightRangeWidening;
        r.right += kLightRangeWidening;
        range->SetLocation(r, false);
    }
    // The dots, from the last to the first.
    char name[32];
    for (int32_t dot = CLightDots::kDots - 1; dot >= 0; --dot) {
        std::snprintf(name, sizeof name, "light %d dot", int(dot));
        CElement* element = nullptr;
        if (int32_t err = FindGetElementProcs(name, element, &LightEditorDotProc, nullptr, nullptr))
            return err;
        element->SetUserData0(dot);
        dotElements_[dot] = element;
    }
    // The page with the exclusion combo, the two radio pairs and the TA slider.
    page_.Create(this, HoElement()->Descendency(), "edit light page");
    // Checked after the page is created, since the page's controls are looked up below this
    // container and not from the window's root.
    CElement* page = page_.Container();
    if (!page)
        return kErrUnexpectedType;
    for (const char* pageName : kLightEditorPageNames)
        if (int32_t err =
                FindSetDescElementProcs(page, pageName, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr))
            return err;
    taSlider_.Create(this, page, "ta optimization slider", &LightEditorTaChanged);
    if (!taSlider_.Element())
        return kErrUnexpectedType;
    // The range matches the percent conversion in LightEditorTaChanged; another maximum would need
    // that division changed too.
    taSlider_.SetMinimum(0.0f);
    taSlider_.SetMaximum(100.0f);
    // The exclusion combo opens its menu of the scene's objects.
    return excludeCombo_.Create(this, page, "exclude objects combo", &LightEditorExcludeChosen);
}

// The order matters. The resource supplies the element tree that the later lookups search, the
// preview's rectangle must be known before its scene is sized, and the heartbeat is subscribed
// after the elements and the preview are ready, since a beat may render at once. The first error
// ends the set-up.
int32_t CEditLight::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, "edit light"))
        return err;
    // The whole window's cover, washed lighter while it is shown.
    if (int32_t err = AddCoverElement(HoElement(), &LightenCoveredImage))
        return err;
    CElement* strip = Find_("time controls");
    if (!strip)
        return kErrUnexpectedType;
    if (int32_t err = timeControls.SetupElements(this, strip, env, true))
        return err;
    // "ok" and "cancel" sit in the strip; they are the editor's way out of its modal editing.
    for (const char* name : {"ok", "cancel"}) {
        CElement* button = nullptr;
        // Looked up from the strip and not from the root, so a button of the same name elsewhere
        // in the window cannot be taken by mistake.
        if (strip->FindByPathName(name, button) != kNoErr || !button)
            return kErrUnexpectedType;
        button->SetButton(&CUIHostCanvas::DefIxImButton);
    }
    CElement* previewElement = Find_("light preview");
    if (!previewElement)
        return kErrUnexpectedType;
    previewElement_ = previewElement;
    // Noted once here; the preview scene below is made in exactly this size.
    previewRect = previewElement->Location();
    if (int32_t err = BindElements_())
        return err;
    // A level that does not apply to the light is washed out under its cover.
    for (const char* covered : {"light softness", "shadows item"})
        if (int32_t err = InstallCoverWash(Find_(covered), &LightenCoveredImage))
            return err;
    if (int32_t err = preview.SetupScene(previewRect.Width(), previewRect.Height(), true))
        return err;
    // The preview draws into its own picture, and the element shows that same picture. The
    // destructor compares against it before it resets the element.
    preview.SetImage(preview.OwnImage());
    preview.SetImageElement(previewElement);
    if (auto* image = dynamic_cast<CImElement*>(previewElement); image && preview.OwnImage()) {
        image->SetImage(preview.OwnImage(), true, true, false, false, false);
        image->SetImUseAlpha(false, false);  // the render leaves alpha as it finds it
    }
    if (!SubscribeEditDialogHeartbeat(this, &LightEditorHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;
    ResetDistanceGradient(working.gelGradient);
    return kNoErr;
}

// ---- Values ---------------------------------------------------------------------------------------

CElement* CEditLight::ValueElement(int32_t index) const
{
    return index >= 0 && index < kLightValueSlots ? values_[index] : nullptr;
}

// Reads the field that ChangeValue writes for the same slot. Slots 14 and 15 have no field of
// their own: both angles are worked out from the one direction vector, so they cannot disagree
// with the ball. An index outside the slots gives 0.
double CEditLight::Value(int32_t index) const
{
    const SLightSettings& s = working;
    switch (index) {
    case 0: return s.intensity;
    case 1: return s.specularIntensity;
    case 2: return s.softness;
    case 3: return s.shadowAmbience;
    case 4: return s.softShadow;
    case 5: return s.shadowIntensity;
    case 6: return s.range;
    case 7: return s.offset;
    case 8: return s.falloff;
    case 9: return s.skyInteraction;
    case 10: return s.clusterQuality;
    case 11: return s.clusterBias;
    case 12: return s.clusterRandomness;
    case 13: return s.fillDistribution;
    case 14: return GetAzimuth(s.direction);
    case 15: return GetAltitude(s.direction);
    default: return 0.0;
    }
}

void CEditLight::ShowValue_(int32_t index, const double* shown)
{
    CElement* element = ValueElement(index);
    // The caller may pass the number to display when it differs from what reading the setting back
    // would give; the setting itself is not touched here.
    const double v = shown ? *shown : Value(index);
    // A value element is either a slider with descendants or a bare text. The first gets its bar
    // and number updated, the second just its number.
    if (element && element->Descendency()) {
        CElement* bar = nullptr;
        CElement* text = nullptr;
        element->FindByPathName("slider bar", bar);
        element->FindByPathName("slider text", text);
        PositionSliderKnob(dynamic_cast<CImElement*>(bar), v, SliderMaximum(element->Name()));
        SetSliderText(dynamic_cast<CTxElement*>(text), v, true);
    } else if (auto* text = dynamic_cast<CTxElement*>(element)) {
        SetSliderText(text, v, true);
    }
    // The image step wants a percentage, with the fraction dropped: a value of 50 against a
    // maximum of 200 shows as 25 percent.
    const auto level = [&](const char* name, double scale) {
        if (auto* strip = dynamic_cast<CImElement*>(Find_(name)))
            SetImageStepValue(strip, std::trunc(v / scale * 100.0), true);
    };
    if (index == 0)
        level("light intensity", SliderMaximum("light intensity"));
    else if (index == 2)
        level("light softness", SliderMaximum("light softness"));
    else if ((index >= 3 && index <= 5) || (index >= 9 && index <= 13))
        RefreshShadowsItem_();
}

// The single way for drags, groove clicks and typed numbers to change a slot. With add, value is a
// difference: an intensity of 990 plus 25 is 1015 and is held at 999. An element whose user datum
// is not a slot is ignored.
int32_t CEditLight::ChangeValue(CElement* element, double value, bool add, bool apply)
{
    if (!element)
        return kNoErr;
    const intptr_t datum = element->UserData0();
    if (datum < 0 || datum >= kLightValueSlots)
        return kNoErr;
    const auto index = int32_t(datum);
    double v = add ? Value(index) + value : value;
    const SLightValueRange& r = kLightValueRanges[index];
    // Clamping comes before truncation, and because the bounds are whole numbers the truncated
    // result stays inside them. Truncation goes toward zero, so -3.7 becomes -3.
    v = std::clamp(v, r.low, r.high);
    if (r.integer)
        v = std::trunc(v);
    SLightSettings& s = working;
    switch (index) {
    case 0: s.intensity = int32_t(v); break;
    case 1: s.specularIntensity = int32_t(v); break;
    case 2: s.softness = int32_t(v); break;
    case 3: s.shadowAmbience = int32_t(v); break;
    case 4: s.softShadow = int32_t(v); break;
    case 5: s.shadowIntensity = int32_t(v); break;
    case 6: s.range = float(v); break;
    case 7: s.offset = float(v); break;
    case 8: s.falloff = float(v); break;
    case 9: s.skyInteraction = float(v); break;
    case 10: s.clusterQuality = int32_t(v); break;
    case 11: s.clusterBias = v; break;
    case 12: s.clusterRandomness = v; break;
    case 13: s.fillDistribution = v; break;
    case 14: SetAzimuth(s.direction, v); break;
    case 15: SetAltitude(s.direction, v); break;
    default: break;
    }
    // The direction angles show the value as clamped (360 reads back from the direction as 0).
    ShowValue_(index, index >= 14 ? &v : nullptr);
    if (index >= 14) {
        // Swaps the two angle slots: 29 - 14 is 15 and 29 - 15 is 14.
        ShowValue_(29 - index, nullptr);  // the other direction angle follows
        RedrawDirectionControl();
    }
    // Drags pass false and apply once when they end, so the light is not applied again at each
    // small movement.
    return apply ? Apply(nullptr, true, true) : kNoErr;
}

// A press on the number opens it for typing and returns at once. A press on the groove first jumps
// to the clicked value, and the drag then goes on from there; a press elsewhere on the element
// starts the drag from the present value.
int32_t CEditLight::DragValue(CElement* element, const C2iVector& point)
{
    const auto index = int32_t(element->UserData0());
    if (index < 0 || index >= kLightValueSlots)
        return kNoErr;
    // Ignored while every light is a sphere light (softness) or shadows are off.
    if ((index == 2 && softnessLocked) || ((index >= 3 && index <= 5) && working.shadowsOff))
        return kStatusHandled;
    CElement* bar = nullptr;
    CElement* text = nullptr;
    const bool slider = element->Descendency() != nullptr;
    if (slider) {
        element->FindByPathName("slider bar", bar);
        element->FindByPathName("slider text", text);
        if (text && text->Location().Contains(point))
            return OpenValueText(index, false, false);
        if (CElement* back = nullptr; element->FindByPathName("slider bar back", back) == kNoErr && back) {
            // The present sign is kept: a click on the groove of a negative value sets the
            // magnitude and leaves the value negative.
            const CiRect track = back->Location();
            if (track.Contains(point))
                ChangeValue(element,
                            SliderClickValue(point.x - track.left, track.Width(),
                                             SliderMaximum(element->Name()), Value(index) < 0.0),
                            false, false);
        }
    }
    // The pointer is hidden because it is put back to the start after each reading. That makes dx
    // the movement since the last reading and keeps the drag from stopping at the edge of the
    // screen. Starting at 300, readings of 304 and then 302 add 4 and then 2, six in all.
    HidePointer(true);
    const C2iVector start = point;
    C2iVector at;
    while (TrackPointer(at)) {
        const int32_t dx = at.x - start.x;
        // An inactive element still goes through the tracking loop, but its value stays as it is.
        if (dx != 0 && element->Active())
            ChangeValue(element, dx, true, false);
        MovePointer(start);
    }
    // Runs once per press, also when nothing was dragged, and so covers the jump made by a click
    // on the groove.
    const int32_t result = Apply(nullptr, true, true);
    if (slider && bar) {
        // After a slider drag the pointer reappears at the right end of the groove, or of the bar
        // when there is no groove. Other elements get it back where the press was.
        CElement* back = nullptr;
        element->FindByPathName("slider bar back", back);
        const CiRect track = back ? back->Location() : bar->Location();
        MovePointer(C2iVector(track.right, start.y));
    } else {
        MovePointer(start);
    }
    HidePointer(false);
    return result ? result : kStatusHandled;
}

// One drag changes two values: sideways the shadow ambience in slot 3, up and down the soft shadow
// in slot 4. The vertical difference is reversed so that moving up increases it. From (50, 40) a
// reading of (53, 36) adds 3 to the first and 4 to the second. Without shadows the press is
// swallowed.
int32_t CEditLight::TrackShadowsItem(const C2iVector& point)
{
    if (working.shadowsOff)
        return kStatusHandled;
    HidePointer(true);
    C2iVector at;
    while (TrackPointer(at)) {
        if (at.x != point.x)
            ChangeValue(values_[3], at.x - point.x, true, false);
        if (at.y != point.y)
            ChangeValue(values_[4], point.y - at.y, true, false);
        MovePointer(point);
    }
    // The pointer is put back before it is shown again, so that it reappears exactly where the
    // press was.
    MovePointer(point);
    HidePointer(false);
    const int32_t err = Apply(nullptr, true, true);
    return err ? err : kStatusHandled;
}

void CEditLight::RedrawDirectionControl()
{
    // Draws while the element still shows the editor's own picture, so that a picture set by
    // someone else is not painted over.
    if (ball_ && directionElement_ && directionElement_->Image() == directionImage_)
        DrawDirectionBall(*ball_, working.direction, directionElement_);
}

int32_t CEditLight::TrackDirectionControl(const C2iVector& point)
{
    if (!directionElement_)
        return 1;
    const CiRect area = directionElement_->Location();
    // Measured from the middle of the element, with half its width as the radius. In a 100 by 100
    // element, (90, 50) lies 40 from the middle and starts a drag, while the corner point (95, 95)
    // lies about 64 away and gives 1 with nothing changed.
    const double dx = point.x - area.Width() / 2.0, dy = point.y - area.Height() / 2.0;
    if (std::sqrt(dx * dx + dy * dy) > area.Width() / 2.0)
        return 1;
    HidePointer(true);
    C2iVector at;
    while (TrackPointer(at)) {
        if (at.x != point.x || at.y != point.y) {
            // Receives the movement since the last reading, as the pointer returns to the start
            // after each one, and changes the direction in working directly. Both angles are shown
            // again, because one drag can change either.
            DragDirection(working.direction, at.x - point.x, at.y - point.y);
            RedrawDirectionControl();
            ShowValue_(14, nullptr);
            ShowValue_(15, nullptr);
        }
        MovePointer(point);
    }
    MovePointer(point);
    HidePointer(false);
    return Apply(nullptr, true, true);
}

// Opens the given slot when it is usable and skipStart is false; otherwise it looks for the next
// usable one. Inactive sliders are passed over, and the search wraps: forwards from 15 comes 0,
// backwards from 0 comes 15. When no other slot is usable it returns 0 and opens nothing.
int32_t CEditLight::OpenValueText(int32_t index, bool backwards, bool skipStart)
{
    const auto usable = [this](int32_t slot) { return values_[slot] && values_[slot]->Active(); };
    int32_t slot = -1;
    if (!skipStart && index >= 0 && index < kLightValueSlots && usable(index))
        slot = index;
    else
        slot = NextValueSlot(std::clamp(index, 0, kLightValueSlots - 1), backwards, usable);
    if (slot < 0)
        return kNoErr;
    // Must be set before the pop-up is opened: OpenTextEditPopup reads it to find the control that
    // owns the text, and the next Tab continues from it.
    currentValueIndex = slot;
    CElement* element = values_[slot];
    CElement* text = nullptr;
    if (element->Descendency())
        element->FindByPathName("slider text", text);
    OpenTextEditPopup(text ? text : element, Value(slot));
    return kStatusHandled;
}

// A name without a slot gives 0, which lets DispatchUIMessage go on with the message. A typed
// 120000.456 for the range is rounded to 120000.46 and then held at 99999 by ChangeValue.
int32_t CEditLight::TakeTypedValue(const char* elementName, double value)
{
    const int32_t slot = LightValueSlot(elementName);
    if (slot < 0 || !values_[slot])
        return kNoErr;
    const int32_t err = ChangeValue(values_[slot], RoundTypedValue(value), false, true);
    return err ? err : kStatusHandled;
}

// ---- Controls -------------------------------------------------------------------------------------

void CEditLight::SetToggle_(const char* name, bool lit) { SetElementLit(Find_(name), lit, false); }

// Draws from working and not from the light, so a caller has to store its change there first.
void CEditLight::RefreshShadowsItem_()
{
    UpdateShadowSwatch(dynamic_cast<CImElement*>(Find_("shadows item")),
                       dynamic_cast<CCoElement*>(Find_("shadows item color")), !working.shadowsOff,
                       working.shadowAmbience, LightEditorColour(working.ambientColour), working.softShadow,
                       true);
}

// Copies the whole of working to the window without applying anything to a light. Call it after
// working has been replaced or changed in several places at once.
void CEditLight::RefreshLightControls()
{
    const SLightSettings& s = working;
    // Has to come before the sliders are switched off below: showing a number also enables an
    // inactive text, so the reverse order would bring a greyed slider's text back to life.
    for (int32_t i = 0; i < kLightValueSlots; ++i)
        ShowValue_(i, nullptr);
    RedrawDirectionControl();
    const auto cover = [this](const char* name, bool shown) {
        if (CElement* e = Find_(name))
            e->SetShown(shown, false);
    };
    // Softness does not apply to sphere lights: the slider is off and its level covered.
    softnessLocked ? DisableSlider(values_[2]) : EnableSlider(values_[2]);
    ShowCover(Find_("light softness"), !softnessLocked);
    for (int32_t i = 3; i <= 5; ++i)
        s.shadowsOff ? DisableSlider(values_[i]) : EnableSlider(values_[i]);
    // The ambient colour takes clicks only while there are shadows.
    if (CElement* ambient = Find_("ambient color"))
        ambient->SetWanted(CElement::kWantsButton, !s.shadowsOff);
    SetSwatchColour(dynamic_cast<CCoElement*>(Find_("light color")), LightEditorColour(s.lightColour), false);
    SetSwatchColour(dynamic_cast<CCoElement*>(Find_("ambient color")), LightEditorColour(s.ambientColour), false);
    SetSwatchColour(dynamic_cast<CCoElement*>(Find_("sky interaction color")),
                    LightEditorColour(s.skyInteractionColour), false);
    SetToggle_("shadows button", !s.shadowsOff);
    SetToggle_("visible button", s.visibleMode != 0);
    cover("hider visibility", s.visibleMode == 0);
    for (const SLightToggle& t : kLightToggles)
        SetToggle_(t.name, s.*t.field != 0);
    SetToggle_("parallel button", s.isParallel != 0);
    SetToggle_("distant button", s.isDistant != 0);
    // The shape code counts while the light is a cluster; for other lights both indicators stay
    // unlit, whatever shape is stored.
    SetToggle_("dome button", s.isCluster && s.clusterShape == FourCC("dome"));
    SetToggle_("3d fill button", s.isCluster && s.clusterShape == FourCC("3dfl"));
    SetToggle_("cluster distant", s.isCluster && s.clusterDistant);
    // The cluster values in slots 10 to 13 can be edited for cluster lights alone, and slot 9
    // below for distant ones. Being inactive also takes a slot out of the Tab order.
    for (int32_t i = 10; i <= 13; ++i)
        s.isCluster ? EnableSlider(values_[i]) : DisableSlider(values_[i]);
    if (s.isDistant)
        EnableSlider(values_[9]);
    else
        DisableSlider(values_[9]);
    if (directionElement_)
        directionElement_->SetActive(s.isDistant, false);
    cover("distant hider 1", !s.isDistant);
    cover("distant hider 2", false);
    // Each element is lit when its field holds exactly its code. With visibleMode 0 none of
    // surface, volume and flare matches, so all three go dark.
    for (const SLightRadio& r : kLightRadios)
        SetToggle_(r.name, s.*r.field == r.code);
    SetToggle_("infinite button", s.infinite != 0);
    SetToggle_("ta optimization", s.taOptimization != 0);
    cover("hider ta", !s.taOptimization);
    taSlider_.SetValue(s.taOptimizationFactor * 100.0f, true);
    SetToggle_("uniform button", s.gelMode == 0);
    SetToggle_("gradient button", s.gelMode != 0);
    cover("hider gradient", s.gelMode == 0);
    // Range and offset can be edited while the gradient mode is on.
    for (int32_t i : {6, 7})
        s.gelMode ? EnableSlider(values_[i]) : DisableSlider(values_[i]);
    if (auto* bar = dynamic_cast<CImElement*>(Find_("gradient bar")); bar && bar->Image()) {
        DrawGelPreview(bar->Image(), s.gelGradient);
        bar->Invalidated(false);
    }
    cover("hider gel", !s.useGel);
    UpdateGelButtons(false);
    SetToggle_("use gel button", s.useGel != 0);
    SetToggle_("all radio button", s.influenceAll != 0);
    SetToggle_("exclude radio button", s.influenceAll == 0);
    s.falloffMode == FourCC("rngf") ? EnableSlider(values_[8]) : DisableSlider(values_[8]);
    RefreshShadowsItem_();
    // Reads which elements are lit, so it has to follow the toggles set above.
    RememberRadioSelections_();
    // The toggles, covers and swatches above are changed without drawing; this one call repaints
    // the window for all of them.
    Invalidate(nullptr);
}

// Brings the stored selections in line with what the window shows. A group with nothing lit gets
// null, so the next press on any of its elements counts as a change and is reported.
void CEditLight::RememberRadioSelections_()
{
    for (const SLightRadioGroup& group : kLightRadioGroups) {
        *group.selection = nullptr;
        for (size_t i = 0; i < group.count; ++i)
            if (CElement* e = Find_(group.names[i]); e && IsElementLit(e))
                *group.selection = e;
    }
}

void CEditLight::FillExcludeCombo()
{
    CMenu* menu = excludeCombo_.Menu();
    if (!menu)
        return;
    menu->RemoveAll();
    // Lets several names carry a tick at once; each item stands for an exclusion of its own.
    menu->SetFlag(CMenu::kIndependentChecks);
    uint32_t n = 0;
    for (const SExcludeItem& item : excludeItems) {
        if (!menu->AppendItem(CMenuItem(item.name.c_str(), item.command, CMenuItem::kCheckable)))
            break;
        // Menu items count from 1 and the list from 0, so n is raised before it is used:
        // excludeItems[0] is item 1. Stopping at the first failed append keeps the two in step.
        ++n;
        if (item.ticked)
            menu->CheckItem(n, true, nullptr, true);
    }
}

// The tick in excludeItems is the one that counts, and the menu's mark follows it. Index 2 changes
// the third entry and menu item 3. An index outside the list does nothing.
int32_t CEditLight::ToggleExcluded(int32_t index)
{
    if (index < 0 || size_t(index) >= excludeItems.size())
        return kNoErr;
    SExcludeItem& item = excludeItems[size_t(index)];
    item.ticked = !item.ticked;
    if (CMenu* menu = excludeCombo_.Menu())
        menu->CheckItem(uint32_t(index) + 1, item.ticked, nullptr, true);
    const int32_t err = Apply(nullptr, true, true);
    return err ? err : kStatusHandled;
}

void CEditLight::UpdateGelButtons(bool redraw)
{
    auto* textures = dynamic_cast<CImElement*>(Find_("texture gels"));
    auto* pictures = dynamic_cast<CImElement*>(Find_("picttextures"));
    // An element without an image list counts as showing index 0.
    const auto shown = [](const CImElement* e) { return e && e->IxImage() ? e->IxImage()->Index() : 0; };
    uint32_t textureIndex = 0, pictureIndex = 0;
    // With the gel off both buttons fall back to index 0. With it on, the button for the gel's
    // kind gets index 2 and the other 0. When the preview light has no material to judge by, both
    // keep their present look.
    if (working.useGel) {
        C3dLight* light = PreviewLight();
        auto* gel = light ? dynamic_cast<C3dMaterial*>(light->Material()) : nullptr;
        if (!gel)
            return;
        // The pressed look marks the kind of the gel's first texture.
        const CBaseTexture* first = nullptr;
        // Channels are searched in order and the first texture that is not null decides. A gel
        // without textures counts as not being a picture, so "texture gels" is marked.
        for (int32_t c = 0; c < SKeyBlendRecord::kChannels && !first; ++c)
            for (const CBaseTexture* t : gel->ChannelTextures(c))
                if (t && !first)
                    first = t;
        const bool picture = first && first->TypeCode() == FourCC("pctx");
        // The right button is already marked, so nothing has to be set or redrawn.
        if (picture && shown(pictures) == 2)
            return;
        if (!picture && shown(textures) == 2)
            return;
        (picture ? pictureIndex : textureIndex) = 2;
    }
    for (auto [button, index] : {std::pair{textures, textureIndex}, std::pair{pictures, pictureIndex}})
        if (button && button->IxImage() && button->IxImage()->SetIndex(index) == kNoErr)
            button->SetImage(index, false, false, false, redraw);
}

// ---- Messages -------------------------------------------------------------------------------------

int32_t CEditLight::HandleColour_(CUIMessage& message)
{
    // The low 24 bits hold the colour; the rest of the parameter is dropped.
    const auto colour = uint32_t(message.Par2()) & 0xFFFFFF;
    const char* name = message.IDName();
    uint32_t* field = nullptr;
    if (UINameIs(name, "light color"))
        field = &working.lightColour;
    else if (UINameIs(name, "ambient color"))
        field = &working.ambientColour;
    else if (UINameIs(name, "sky interaction color"))
        field = &working.skyInteractionColour;
    // The value 1 tells DispatchUIMessage that the element is not a colour swatch and that the
    // message should go on to the next handler.
    if (!field)
        return 1;
    *field = colour;
    // An error is kept until the end, so the swatch shows the colour now held in working even when
    // applying it failed.
    const int32_t err = Apply(nullptr, true, true);
    SetSwatchColour(dynamic_cast<CCoElement*>(Find_(name)), LightEditorColour(colour), true);
    if (field != &working.lightColour)
        RefreshShadowsItem_();
    return err ? err : kStatusHandled;
}

// Tries the self-acting buttons, the toggles, the radio choices and the settings' buttons in that
// order. The first match answers; 1 means that no table knows the name.
int32_t CEditLight::HandleElement_(CUIMessage& message)
{
    const char* name = message.IDName();
    const bool on = IsElementLit(Find_(name));
    // The buttons that act for themselves.
    using TButton = int32_t (*)(CEditLight& editor, CUIMessage& message, bool on);
    // The table is static and built once, so its functions capture nothing and are given the
    // editor with each call.
    static const TUINameTable<TButton> kButtons{
        {"texture gels", [](CEditLight& e, CUIMessage&, bool) { return e.ChooseMaterialKind_(1); }},
        {"picttextures", [](CEditLight& e, CUIMessage&, bool) { return e.ChooseMaterialKind_(1); }},
        {"procedural flare button", [](CEditLight& e, CUIMessage&, bool) { return e.ChooseMaterialKind_(2); }},
        {"image flare button", [](CEditLight& e, CUIMessage&, bool) { return e.ChooseMaterialKind_(2); }},
        {"edit gradient button",
         [](CEditLight& e, CUIMessage&, bool) {
             // The gradient editor opens on the gel gradient and answers with the edited one.
             CUIMessage request(CUIMessage::kUIMsgNotify, "edit gradient", "edit gradient", "edit light",
                                CUIMessage::kMsgGlobal);
             // Sends the address of the gradient in working, not a copy, so the receiver must not
             // use it after this editor is gone.
             request.CCFEntryParms::SetPar0(reinterpret_cast<intptr_t>(&e.working.gelGradient));
             if (CHoElement* root = e.HoElement())
                 root->Notification(request, root);
             return int32_t(kStatusHandled);
         }},
        {"light options",
         [](CEditLight& e, CUIMessage& m, bool) {
             CMenu* menu = nullptr;
             if (int32_t err = CMenu::GetResMenu(e.ResEnv(), 1220, menu, e.DestWindow()))
                 return err;
             intptr_t chosenMenu = 0;
             uint32_t item = 0;
             bool sub = false;
             // When the menu closes without a choice the settings stay as they are. The menu was
             // made for this one press and is deleted either way.
             if (menu->TrackPopup(m.XY0(), e.DestWindow(), &chosenMenu, &item, &sub, true))
                 e.ChooseLightOption(uint32_t(menu->Identity(item)));
             delete menu;
             return int32_t(kStatusHandled);
         }},
        {"cluster distant",
         [](CEditLight& e, CUIMessage&, bool on) {
             e.working.clusterDistant = on ? 1 : 0;
             // Changing this toggle also sets the falloff to none, in both directions; a falloff
             // chosen earlier has to be picked again.
             e.working.falloffMode = FourCC("nofa");
             const int32_t err = e.Apply(nullptr, false, true);
             return err ? err : int32_t(kStatusHandled);
         }},
        {"exclude objects combo",
         [](CEditLight& e, CUIMessage& m, bool) {
             return e.excludeCombo_.DispatchUIMessage(&m) == kNoErr ? int32_t(kStatusHandled) : int32_t(kNoErr);
         }},
    };
    if (const TButton* button = kButtons.Find(name))
        return (*button)(*this, message, on);
    SLightSettings& s = working;
    for (const SLightToggle& t : kLightToggles)
        if (UINameIs(name, t.name)) {
            s.*t.field = on ? 1 : 0;
            const int32_t err = Apply(nullptr, false, true);
            return err ? err : kStatusHandled;
        }
    for (const SLightRadio& r : kLightRadios)
        if (UINameIs(name, r.name)) {
            s.*r.field = r.code;
            // Works on the rows that share the field: pressing "falloff linear" unlights the other
            // falloff elements and leaves "surface button" alone.
            for (const SLightRadio& other : kLightRadios)
                if (other.field == r.field)
                    SetToggle_(other.name, &other == &r);
            const int32_t err = Apply(nullptr, true, true);
            return err ? err : kStatusHandled;
        }
    // The settings' buttons: the setting changes, the light is applied, and the buttons that
    // pass the message on let the elements answer too.
    struct SSetting {
        // Changes the settings alone; HandleElement_ calls Apply once afterwards for whichever
        // entry was found.
        void (*set)(CEditLight& editor, SLightSettings& s, bool on);
        bool passOn;
    };
    static const TUINameTable<SSetting> kSettings{
        {"shadows button",
         {[](CEditLight& e, SLightSettings& s, bool on) {
              // The button and the field have opposite senses: a lit button stores 0. The field
              // must be set before the refresh, which reads it.
              s.shadowsOff = on ? 0 : 1;
              e.RefreshShadowsItem_();
          },
          false}},
        {"visible button",
         {[](CEditLight& e, SLightSettings& s, bool on) {
              // Switching visibility on takes the kind from the button that is still lit, with
              // surface as the fallback, so the kind chosen earlier returns after visibility was
              // switched off.
              if (!on)
                  s.visibleMode = 0;
              else if (IsElementLit(e.Find_("flare button")))
                  s.visibleMode = FourCC("flar");
              else if (IsElementLit(e.Find_("volume button")))
                  s.visibleMode = FourCC("voll");
              else
                  s.visibleMode = FourCC("surl");
          },
          false}},
        {"infinite button", {[](CEditLight&, SLightSettings& s, bool on) { s.infinite = on ? 1 : 0; }, true}},
        {"use gel button", {[](CEditLight&, SLightSettings& s, bool on) { s.useGel = on ? 1 : 0; }, true}},
        {"uniform button", {[](CEditLight& e, SLightSettings& s, bool) { e.SetGelMode_(s, 0); }, true}},
        {"gradient button", {[](CEditLight& e, SLightSettings& s, bool) { e.SetGelMode_(s, 1); }, true}},
        {"ta optimization", {[](CEditLight&, SLightSettings& s, bool on) { s.taOptimization = on ? 1 : 0; }, false}},
        {"all radio button", {[](CEditLight&, SLightSettings& s, bool) { s.influenceAll = 1; }, false}},
        {"exclude radio button", {[](CEditLight&, SLightSettings& s, bool) { s.influenceAll = 0; }, false}},
        {"light dot", {[](CEditLight&, SLightSettings&, bool) {}, false}},
    };
    const SSetting* setting = kSettings.Find(name);
    if (!setting)
        return 1;
    setting->set(*this, s, on);
    // An error ends the handling here, and the message is then not passed on.
    if (int32_t err = Apply(nullptr, true, true))
        return err;
    if (setting->passOn) {
        // Answers of 0 and 1 from the base class are replaced by the handled code below, since the
        // setting has already been changed; any other answer is returned as it is.
        const int32_t next = CUIHostCanvas::DispatchUIMessage(&message);
        if (next != 1 && next != kNoErr)
            return next;
    }
    return kStatusHandled;
}

int32_t CEditLight::ChooseMaterialKind_(int32_t kind)
{
    ChooseMaterialKind(kind);
    return kStatusHandled;
}

// Lights both buttons from the stored mode, so they show opposite states whichever of them was
// pressed.
void CEditLight::SetGelMode_(SLightSettings& s, uint8_t mode)
{
    s.gelMode = mode;
    SetToggle_("uniform button", s.gelMode == 0);
    SetToggle_("gradient button", s.gelMode != 0);
}

// The "edit light" notices: the answers of the windows the editor opened, by the sender's class,
// and a request to edit. Nothing for the editor's own.
std::optional<int32_t> CEditLight::EditLightNotice_(CUIMessage& message)
{
    // A message without a class is compared as an empty string, so the name tests below never
    // receive a null class.
    const char* cls = message.IDClass() ? message.IDClass() : "";
    if (UINameIs(cls, "objmatpresets") && message.Par2() == 0)
        return TakeMaterialResult(false);
    // The gradient editor's answer: named after the requester, in the editor's group.
    if (UINameIs(cls, "edit gradient") || UINameIs(message.IDGroup(), "edit gradient"))
        return TakeGelGradient(reinterpret_cast<const C3dGradient*>(message.CCFEntryParms::Par0()));
    if (UINameIs(cls, "picttextures") && message.Par2() == 0)
        return TakePictureTexture(chosenPicture);
    // An empty answer differs from 0: it tells DispatchUIMessage to carry on with the editor's own
    // message, whereas a number ends the handling there.
    if (UINameIs(cls, "edit light"))
        return std::nullopt;
    // A request to edit: a document window's names its document (before the first open the
    // editor knows none, and a replaced window's document is gone); others reopen the last.
    C3dDocument* asked = document;
    if (UINameIs(message.IDGroup(), "doc window") && message.CCFEntryParms::Par0() != 0)
        asked = reinterpret_cast<C3dDocument*>(message.CCFEntryParms::Par0());
    return Open(asked);
}

// The order of the checks is the routing. The strip is asked ahead of the editor's own controls,
// and the "edit light" notices come before the test for a visible window, because a hidden editor
// has to hear the request that opens it. Colours and elements follow, and the base class gets what
// is left.
int32_t CEditLight::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !message->IDName())
        return CUIHostCanvas::DispatchUIMessage(message);
    const char* name = message->IDName();
    const char* cls = message->IDClass() ? message->IDClass() : "";
    const int32_t kind = message->MsgType();
    // The strip: its keys and transport, "ok" and "cancel".
    // (Hidden, the editor leaves other windows' strips and buttons alone.)
    if (Visible() && (UINameIs(name, "ok") || UINameIs(name, "cancel")))
        return Finish(name[0] == 'o');
    // The strip sees every other message first: its transport, keys, dots and time line call
    // back into TimeControlEvent and TimeChanged.
    if (timeControls.IsSetUp())
        if (const int32_t handled = timeControls.HandleMessage(message))
            return handled;
    if (Visible() && taSlider_.DispatchUIMessage(message) == kStatusHandled)
        return kStatusHandled;
    // The value pop-up's answer: its name the typed number, the control's name in its class
    // (group "text edit popup", as the pop-up sends it) or in its group.
    const bool popupByGroup = UINameIs(message->IDGroup(), "text edit popup");
    if (Visible() && (UINameIs(cls, "text edit popup") || popupByGroup)) {
        // A Tab typed in the pop-up arrives under this name. A non-zero second parameter means
        // backwards, and the slot just edited is skipped.
        if (UINameIs(name, "activate next te"))
            return OpenValueText(currentValueIndex, message->Par2() != 0, true);
        char* end = nullptr;
        const double value = std::strtod(name, &end);
        // When no digits could be read, end still equals name and no value is taken. Text after a
        // number is ignored, so "12abc" gives 12.
        if (end != name)
            if (int32_t handled = TakeTypedValue(popupByGroup ? cls : message->IDGroup(), value))
                return handled;
    }
    if (kind == CUIMessage::kUIMsgNotify) {
        if (UINameIs(cls, "CMaterialComposer") && UINameIs(name, "update palettes") &&
            message->Par2() == 0 && Visible())
            return TakeMaterialResult(true);
        if (UINameIs(name, "edit light"))
            if (const std::optional<int32_t> answer = EditLightNotice_(*message))
                return *answer;
    }
    // From here on the messages concern the window's controls, which do nothing while it is
    // hidden.
    if (!Visible())
        return kNoErr;
    if (kind == CUIMessage::kUIMsgTrackEnd)
        if (int32_t handled = HandleColour_(*message); handled != 1)
            return handled;
    if (kind == CUIMessage::kUIMsgNotify) {
        if (std::strncmp(name, "light ", 6) == 0 && std::strstr(name, " dot"))
            return kStatusHandled;  // the dot's procedure has acted
        if (int32_t handled = HandleElement_(*message); handled != 1)
            return handled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CEditLight::HandleKeyDown(CPlatformData& data)
{
    // Only the innermost modal window takes keys.
    if (!Visible() || (UICmF() && Modality() != UICmF()->Modality()))
        return kNoErr;
    const auto character = uint32_t(data.Message0());
    // Taken before the other keys, so the shortcut undoes within the editor and goes no further.
    if (data.CommandWasDown() && (character == 'z' || character == 'Z')) {
        UndoEdit();
        return kStatusHandled;
    }
    if (character == kLightEditorTab) {
        // Starts after the slot opened last and skips it; with Shift the search runs backwards.
        OpenValueText(currentValueIndex, data.ShiftWasDown(), true);
        return kStatusHandled;
    }
    if (timeControls.IsSetUp())
        if (const int32_t answer = timeControls.HandleKey(data))
            return answer;
    return CUIHostCanvas::HandleKeyDown(data);
}

// ---- Hooks ---------------------------------------------------------------------------------------

bool CEditLight::ShiftDown() const { return platform::IsKeyDown(VK_SHIFT); }

// VK_MENU is the Alt key on Windows, which plays the part of Option here.
bool CEditLight::OptionDown() const { return platform::IsKeyDown(VK_MENU); }

void CEditLight::Beep() { platform::MessageBeep(0); }

bool CEditLight::OpenTextEditPopup(CElement* element, double value)
{
    // The pop-up opens on the value control that owns the text, under the control's name.
    CElement* control = ValueElement(currentValueIndex);
    // Keeps the control when it was given itself or a text directly below it. For an element that
    // belongs elsewhere, or when there is no current control, the pop-up opens on the element it
    // was given.
    if (!control || (element != control && element && element->Parent() != control))
        control = element;
    return OpenSliderTextEdit(control, HoElement(), value) == kStatusHandled;
}

int32_t CEditLight::HandleButtonDown(CPlatformData& data)
{
    // A click anywhere else ends typing into the value pop-up, taking the typed value.
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(true);
    return CUIHostCanvas::HandleButtonDown(data);
}

// The drag loops run for as long as this returns true and read the pointer's position from out.
bool CEditLight::TrackPointer(C2iVector& out) { return EditDialogTrackPointer(out); }

void CEditLight::MovePointer(const C2iVector& to) { CCursor::SetPosition(to.x, to.y); }

// Windows counts its show and hide calls, so each drag has to match its one hiding call with one
// showing call on the way out.
void CEditLight::HidePointer(bool hide) { platform::ShowCursor(!hide); }
