/*
 * Shows a document's render options in a modal dialog and writes back what OK accepts.
 * LoadFromDocument copies the options into snapshot and sets the controls from it; while the
 * dialog is open, DispatchUIMessage covers and uncovers groups of controls as choices change.
 * Apply reads the controls and compares many of them with the snapshot, so that an unchanged
 * option sends no command; others are written straight to the render flags or raytrace parameters.
 * The document is reached through host, which must be set before loading, and SetupDialog must
 * have bound the elements, since the other methods find them by name.
 */
#include "quarn/renderui/RenderSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/EditDialogSupport.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/renderui/RenderOptions.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

namespace {

// The focal field shows the distance times 10.24: a distance of 5 appears as 51.2. Apply and
// Cancel turn it back with 100 / 1024.
constexpr float kFocalDisplayScale = 1024.0f / 100.0f;
// These are all squares, of 2, 3, 4, 6, 8, 12 and 16, because the document stores the root and not
// the count.
constexpr int32_t kRaysCounts[7] = {4, 9, 16, 36, 64, 144, 256};
constexpr int32_t kAARaysCounts[4] = {7, 10, 12, 24};
// The position is the filter button and the value is the type stored in the parameters, so the
// third button means type 3.
constexpr int32_t kFilterTypes[5] = {0, 2, 3, 5, 6};

// A choice without a button, such as 3, counts as the default quality.
uint32_t QualityCode(int32_t choice)
{
    switch (choice) {
    case 1:
        return FourCC("regq");
    case 2:
        return FourCC("supq");
    case 4:
        return FourCC("preq");
    default:
        return FourCC("defq");
    }
}

// A stored root pulled into the menu's range of 1..16 (the counts the menu offers are 4..256).
int32_t RaysRootInRange(int32_t root)
{
    return std::clamp(root, 1, 16);
}

} // namespace

// The lit button of each radio group, shared by all dialogs of this class because the button
// procedures are plain functions without access to a dialog.
CElement* CRenderSetup::sRadioCurrent[CRenderSetup::kRadioGroups] = {};

namespace {

// The group number is a template argument because a button procedure is given no group; each
// instance thus tracks its own slot of sRadioCurrent.
template <int Group>
int32_t RenderSetupRadio(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    hit = element;
    return TrackRadioButton(element, CRenderSetup::sRadioCurrent[Group], event);
}

constexpr CElement::TButtonProc kRenderSetupRadioProcs[CRenderSetup::kRadioGroups] = {
    &RenderSetupRadio<0>, &RenderSetupRadio<1>, &RenderSetupRadio<2>, &RenderSetupRadio<3>,
    &RenderSetupRadio<4>, &RenderSetupRadio<5>, &RenderSetupRadio<6>};

} // namespace

// Sets the focal distance to the depth of the selection's centre along the view direction, not the
// straight distance to it: with the eye at the origin looking along z, a selection from z 8 to 12
// gives 10, however far it lies to the side. If the object table is absent or cannot be held, the
// distance becomes 5 and the result is still true.
bool FocusDistanceOfSelection(C3dRaytraceParm& parameters)
{
    C3dBaseSpoolTable* objects = parameters.ObjectTable();
    CHolder holder(objects);
    if (!objects || !holder.IsHeld()) {
        parameters.focalDistance = 5.0;
        return true;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starting with an inverted, infinite box lets the first corner replace every bound without a
    // special case.
    C3dVector low(inf, inf, inf), high(-inf, -inf, -inf);
    bool any = false;
    for (uint32_t i = 0; i < objects->Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*(*objects)[i]);
        // Objects that are not selected, or are set aside, do not count.
        if (!object || !(object->Flags() & C3dObject::kSelected) || (object->Flags() & C3dObject::kSetAside))
            continue;
        const SBoundingBox& box = object->WorldBounds();
        // An object without extent has an empty box and would make the distance meaningless.
        if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
            continue;
        for (const C3dVector& corner : {box.min, box.max}) {
            low.x = std::min(low.x, corner.x), low.y = std::min(low.y, corner.y), low.z = std::min(low.z, corner.z);
            high.x = std::max(high.x, corner.x), high.y = std::max(high.y, corner.y),
            high.z = std::max(high.z, corner.z);
        }
        any = true;
    }
    const C3dViewgrid* view = parameters.Viewgrid();
    // Nothing selected gives no sound distance: the focal distance stays.
    if (!any || !view)
        return false;
    // Row 3 of the frame is the eye and row 2 the view direction. The direction is used as it
    // stands, so the result is a true distance only for a row of unit length. A centre behind the
    // eye gives a negative value.
    const C34Matrix& f = view->frame;
    const C3dVector eye(f.m[3][0], f.m[3][1], f.m[3][2]);
    const C3dVector direction(f.m[2][0], f.m[2][1], f.m[2][2]);
    const C3dVector centre((low.x + high.x) * 0.5 - eye.x, (low.y + high.y) * 0.5 - eye.y, (low.z + high.z) * 0.5 - eye.z);
    parameters.focalDistance = centre.x * direction.x + centre.y * direction.y + centre.z * direction.z;
    return true;
}

CRenderSetup::CRenderSetup(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

// The radio slots are static and outlive the dialog, so those that point to its elements are
// cleared; otherwise the next click in a group would reach a deleted element. Slots held by
// another dialog stay.
CRenderSetup::~CRenderSetup()
{
    fields_.DeleteFields();
    for (CElement*& current : sRadioCurrent)
        for (uint32_t i = 0; i < namedCount_; ++i)
            if (current == named_[i].element)
                current = nullptr;
}

int32_t CreateRenderSetup(CRenderSetup*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

// Gives null for a name that SetupDialog did not bind, so callers check the result or pass it
// through a cast that accepts null.
CElement* CRenderSetup::Element(const char* name) const
{
    for (uint32_t i = 0; i < namedCount_; ++i)
        if (std::strcmp(named_[i].name, name) == 0)
            return named_[i].element;
    return nullptr;
}

int32_t CRenderSetup::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    // Starting again from zero lets a repeated setup rebind the names instead of adding them
    // twice.
    namedCount_ = 0;
    // Looks up one element, attaches its procedures and records it for Element. A missing element
    // ends the whole setup with an error, so a dialog that was set up has all its controls.
    const auto bind = [this](const char* name, TButtonProc button, THeartbeatProc pointer, TKeyProc key) -> int32_t {
        CElement* found = nullptr;
        if (int32_t err = FindGetElementProcs(name, found, button, pointer, key))
            return err;
        if (!found)
            return kErrNotFound;
        if (namedCount_ < sizeof named_ / sizeof named_[0])
            named_[namedCount_++] = SNamed{name, found};
        return kNoErr;
    };
    int32_t err = kNoErr;
    // The chain stops at the first failure, with its code in err.
    if ((err = bind("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = bind("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = bind("premium sel button", &CUIHostCanvas::DefImButton, nullptr, nullptr)) ||
        (err = bind("rays menu", &NotifyPopupTrigger, nullptr, nullptr)) ||
        (err = bind("aarays menu", &NotifyPopupTrigger, nullptr, nullptr)) ||
        (err = bind("rays text", nullptr, nullptr, nullptr)) || (err = bind("aa rays text", nullptr, nullptr, nullptr)))
        return err;
    // A group with fewer buttons than the table is wide has null names, which are skipped.
    for (int32_t g = 0; g < kRadioGroups; ++g)
        for (const char* name : kRadioNames[g])
            if (name && (err = bind(name, kRenderSetupRadioProcs[g], nullptr, nullptr)))
                return err;
    for (const char* name : kToggleNames)
        if ((err = bind(name, &TrackToggleButton, nullptr, nullptr)))
            return err;
    for (const char* name : kCoverNames)
        if ((err = bind(name, &ClaimClick, nullptr, nullptr)))
            return err;
    for (const char* name : kFieldNames)
        if ((err = bind(name, &TextFieldClick, &TextFieldHover, nullptr)))
            return err;
    for (const char* name : {"rays text", "aa rays text"})
        if (auto* text = dynamic_cast<CTxElement*>(Element(name)))
            text->SetTxDestructString(false);
    // The fields are made once, in the order of kFieldNames, after the loop above has bound the
    // elements they sit on.
    if (fields_.Used() == 0)
        for (const char* name : kFieldNames) {
            CTextEdit* field = nullptr;
            if ((err = AddNumericField(field, *this, fields_, Element(name))))
                return err;
        }
    currentTextElement = Element(kFieldNames[kAperture]);
    return kNoErr;
}

bool CRenderSetup::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The text fields go on top of the canvas, so they are drawn after it.
    fields_.RedrawInRect(rect);
    return done;
}

void CRenderSetup::OpenModal()
{
    // The rectangle is moved to the origin with its size kept, and the flags then centre it.
    const CiRect& size = Destination();
    SetLocation(CiRect(0, 0, size.Height(), size.Width()), kCenterH | kCenterV, nullptr, C2Vector(0.0f, 0.0f),
                C2Vector(1.0f, 1.0f));
    BeginModal(false);
    // Any focus left from the last opening is dropped first; then the aperture field gets it with
    // all its text selected.
    ClearFieldFocus(*this);
    currentTextElement = Element(kFieldNames[kAperture]);
    if (CTextEdit* field = Field(kAperture)) {
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
}

// A group is on when its cover is hidden. The first cover found for the group decides; a group
// without a cover, or whose cover is not bound, counts as off.
bool CRenderSetup::GroupOn(int32_t group) const
{
    for (int32_t i = 0; i < 12; ++i)
        if (kCoverGroups[i] == group) {
            const CElement* cover = Element(kCoverNames[i]);
            return cover && !cover->Visible();
        }
    return false;
}

// Disabling a group shows the covers that lie over its controls. A group may have several covers,
// so the loop runs through all of them. Text fields under a cover must also be disabled
// themselves, or they could keep the keyboard focus.
void CRenderSetup::SetOptionEnabled(int32_t group, bool on, bool redraw)
{
    for (int32_t i = 0; i < 12; ++i) {
        if (kCoverGroups[i] != group)
            continue;
        if (CElement* cover = Element(kCoverNames[i]))
            cover->SetShown(!on, redraw);
    }
    // Unused places stay at -1, and the loop below counts on Field giving null for that.
    int32_t linked[2] = {-1, -1};
    switch (group) {
    case 9:
        linked[0] = kMaxDepth;
        break;
    case 10:
        linked[0] = kTirLimit;
        break;
    case 11:
        linked[0] = kAperture, linked[1] = kFocal;
        break;
    case 19:
        linked[0] = kAATolerance;
        break;
    case 20:
        linked[0] = kAARadius;
        break;
    default:
        break;
    }
    for (int32_t i : linked) {
        CTextEdit* field = Field(i);
        if (!field)
            continue;
        // Focus is taken away before the field is disabled, so that typing does not go to a
        // covered field.
        if (!on)
            field->SetFocus(false);
        field->Enable(on);
        field->SelectAll(true);
    }
}

// The count is read from the element's user data, not from its text; 0 means the element is not
// bound.
int32_t CRenderSetup::CountShown(const char* name) const
{
    const CElement* element = Element(name);
    return element ? int32_t(element->UserData0()) : 0;
}

// Lights one button and puts out the rest of its group. The group is found from the name, so
// callers need not know it; an unknown name changes nothing.
void CRenderSetup::ChooseRadio(const char* name)
{
    CElement* element = Element(name);
    if (!element)
        return;
    for (int32_t g = 0; g < kRadioGroups; ++g)
        for (const char* member : kRadioNames[g])
            if (member && std::strcmp(member, name) == 0) {
                for (const char* other : kRadioNames[g])
                    if (other)
                        SetElementOn(true, Element(other), false);
                SetElementOn(true, element, true);
                // The tracking procedure takes the lit button from here, so the slot must follow
                // each change made by code.
                sRadioCurrent[g] = element;
            }
}

// The argument is the position of the quality button, not the document's quality number: premium
// is 3 here but 4 there. The anti-aliasing radius, group 20, is open for all but the default
// quality, and the tolerance, group 19, for regular alone.
void CRenderSetup::ShowQualityGroups(int32_t button, bool redraw)
{
    auto* rays = dynamic_cast<CTxElement*>(Element("rays text"));
    switch (button) {
    case 0:
    case 1:
        SetOptionEnabled(6, false, redraw);
        SetOptionEnabled(7, false, redraw);
        SetOptionEnabled(11, false, redraw);
        SetOptionEnabled(16, true, redraw);
        SetOptionEnabled(18, false, redraw);
        for (int32_t g : {21, 20, 19})
            SetOptionEnabled(g, button == 1, redraw);
        // These two qualities use one ray, whatever count was shown before.
        SetCountText(1, rays);
        break;
    case 2:
        SetOptionEnabled(6, true, redraw);
        SetOptionEnabled(7, false, redraw);
        SetOptionEnabled(11, false, redraw);
        SetOptionEnabled(18, false, redraw);
        for (int32_t g : {16, 21, 20})
            SetOptionEnabled(g, true, redraw);
        SetOptionEnabled(19, false, redraw);
        // The count comes from the snapshot, so changing quality drops a count picked from the
        // menu: with 16 loaded and 64 picked, going to another quality and back shows 16 again.
        SetCountText(int32_t(snapshot.superiorRays), rays);
        break;
    case 3:
        SetOptionEnabled(6, true, redraw);
        SetOptionEnabled(7, true, redraw);
        // Aperture and focal distance need both the premium quality and the depth of field switch.
        SetOptionEnabled(11, On("premium dof"), redraw);
        SetOptionEnabled(18, On("premium ta"), redraw);
        SetOptionEnabled(21, true, redraw);
        SetOptionEnabled(20, true, redraw);
        SetOptionEnabled(19, false, redraw);
        SetCountText(int32_t(snapshot.premiumRays), rays);
        break;
    default:
        break;
    }
}

// Without a host nothing is loaded and the controls stay as they are. When the host has no
// raytrace parameters, fixed defaults stand in for their values.
int32_t CRenderSetup::LoadFromDocument()
{
    if (!host)
        return kNoErr;
    CRenderOptionHost& from = *host;
    C3dRaytraceParm* p = from.RaytraceParm();
    const uint32_t flags = from.RenderFlags();
    const SRenderChoices choices = from.Choices();
    SRenderSetupSnapshot& s = snapshot;
    s.quality = QualityCode(choices.quality);
    // The document keeps roots and the dialog shows counts: a root of 8 gives 64 rays, 0 is raised
    // to 1 and gives 1, and 20 is lowered to 16 and gives 256.
    const int32_t superior = RaysRootInRange(choices.superiorRoot), premium = RaysRootInRange(choices.premiumRoot);
    s.superiorRays = float(superior * superior);
    s.premiumRays = float(premium * premium);
    s.softShadows = (flags & kRenderSoftShadows) != 0;
    s.blurryReflections = (flags & kRenderBlurryReflections) != 0;
    s.blurryTransmissions = (flags & kRenderBlurryTransmissions) != 0;
    s.tram = (flags & kRenderTram) != 0;
    s.depthOfField = (flags & kRenderDepthOfField) != 0;
    s.aperture = p ? float(p->aperture) : 0.1f;
    s.focalDisplay = p ? float(p->focalDistance) * kFocalDisplayScale : 15.0f * kFocalDisplayScale;
    s.subdivision = (flags & kRenderSubdivision) != 0;
    s.textures = (flags & kRenderTextures) != 0;
    // Any code but 'bspT' counts as the grid. The snapshot holds the command codes, not the
    // document's own, so that Apply can compare them directly.
    s.optimizer = choices.optimizerCode == FourCC("bspT") ? FourCC("bspo") : FourCC("grio");
    s.optimizerLevel = choices.optimizerLevel <= 0 ? FourCC("miol") : choices.optimizerLevel == 1 ? FourCC("nool")
                                                                                                   : FourCC("agol");
    s.gamma = (flags & kRenderPostGamma) != 0;
    s.dither = (flags & kRenderDither) != 0;
    s.projection = choices.panorama ? FourCC("360p") : FourCC("pers");
    s.mask = (flags & kRenderMask) != 0;
    s.distance = (flags & kRenderDistance) != 0;
    s.altitude = (flags & kRenderAltitude) != 0;
    s.reflections = (flags & kRenderReflections) != 0;
    s.transmissions = (flags & kRenderTransmissions) != 0;
    s.refractions = (flags & kRenderRefractions) != 0;
    s.shadows = (flags & kRenderShadows) != 0;
    s.maximumDepth = p ? float(p->maximumDepth) : 0.0f;
    s.totalInternalReflection = (flags & kRenderTir) != 0;
    s.totalReflectionLimit = p ? float(p->totalReflectionLimit) : 2.0f;
    s.legacy = p ? p->legacyTransmission : 0;
    // This flag switches the option off, so its sense is reversed here and again in Apply.
    s.focusedScattering = (flags & kRenderFocusedScatteringOff) == 0;
    s.scatteringCorrection = (flags & kRenderScatteringCorrection) != 0;
    s.noClamp = p ? p->noClamp : 0;
    s.lightReflection = (flags & kRenderLightReflection) != 0;
    s.aaRadius = p ? p->radius : 1.0f;
    s.aaTolerance = p ? p->tolerance : 15.0f;
    s.extraAASamples = p ? p->extraAASamples : 7;
    s.filterType = p ? p->filterType : 0;

    // The controls show the snapshot. The filters are all off first: a type without a button
    // (1, 4, 7) lights none, whatever the dialog showed before.
    const int32_t button = choices.quality == 1 ? 1 : choices.quality == 2 ? 2 : choices.quality == 4 ? 3 : 0;
    ChooseRadio(kRadioNames[kQualityGroup][button]);
    for (const char* filter : kRadioNames[kFilterGroup])
        SetElementOn(false, Element(filter), false);
    sRadioCurrent[kFilterGroup] = nullptr;
    ChooseRadio(s.subdivision ? "general render 1" : "general render 0");
    ChooseRadio(s.optimizer == FourCC("bspo") ? "opt type 0" : "opt type 1");
    ChooseRadio(s.optimizerLevel == FourCC("miol") ? "opt level 0"
                : s.optimizerLevel == FourCC("nool") ? "opt level 1"
                                                     : "opt level 2");
    ChooseRadio(s.projection == FourCC("360p") ? "project 1" : "project 0");
    // One button stands for three flags. If several are set, the mask wins over the distance and
    // the distance over the altitude.
    ChooseRadio(s.mask ? "masking 1" : s.distance ? "masking 2" : s.altitude ? "masking 3" : "masking 0");
    for (int32_t i = 0; i < 5; ++i)
        if (kFilterTypes[i] == s.filterType)
            ChooseRadio(kRadioNames[kFilterGroup][i]);
    // The order must match kToggleNames, as the loop below pairs them by position.
    const uint8_t toggles[18] = {s.softShadows,   s.blurryReflections, s.blurryTransmissions, s.tram,
                                 s.depthOfField,  s.textures,          s.gamma,               s.dither,
                                 s.reflections,   s.transmissions,     s.refractions,         s.shadows,
                                 s.totalInternalReflection, s.legacy, s.focusedScattering, s.scatteringCorrection,
                                 s.noClamp,       s.lightReflection};
    for (int32_t i = 0; i < 18; ++i)
        SetElementOn(true, Element(kToggleNames[i]), toggles[i] != 0);
    // The order must match the field numbers, since Field is asked for each position in turn.
    const float values[kFields] = {s.aperture, s.focalDisplay, s.maximumDepth, s.totalReflectionLimit,
                                   s.aaRadius, s.aaTolerance};
    for (int32_t i = 0; i < kFields; ++i) {
        SetFieldNumber(Field(i), values[i]);
        MirrorFieldText(Field(i));
    }
    SetCountText(s.extraAASamples, dynamic_cast<CTxElement*>(Element("aa rays text")));
    // Every group starts reachable; the quality and the switches then cover what they exclude.
    for (int32_t group : kCoverGroups)
        SetOptionEnabled(group, true, false);
    // This reads the depth of field and scattering switches as well as the ray counts, so it has
    // to come after the toggles and the snapshot are set.
    ShowQualityGroups(button, false);
    SetOptionEnabled(8, s.projection != FourCC("360p"), false);
    SetOptionEnabled(9, s.shadows != 0, false);
    SetOptionEnabled(10, s.totalInternalReflection != 0, false);
    SetOptionEnabled(16, true, false);
    SetOptionEnabled(17, false, false);
    SetOptionEnabled(18, s.tram != 0, false);
    return kNoErr;
}

// Gives the code of the chosen item, or 0 when the menu is dismissed.
int32_t CRenderSetup::TrackMenu(CMenu& menu, const C2iVector& desktop)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu.TrackPopup(desktop, HWND(0), &chosen, &item, &inSub, true))
        return 0;
    return int32_t(chosen);
}

bool CRenderSetup::ShiftHeld() const
{
    CPlatform* appl = CPlatform::Appl();
    return appl && appl->ShiftDown();
}

bool CRenderSetup::ControlHeld() const
{
    CPlatform* appl = CPlatform::Appl();
    return appl && appl->ControlDown();
}

// A count is matched to its menu item through a four-character code of its digits with leading
// zeros: 64 becomes "0064" and 144 becomes "0144". The item for the count now shown gets the check
// mark. Dismissing the menu leaves the count alone and still answers handled.
int32_t CRenderSetup::RunRaysMenu(int32_t menuId, const char* display, const int32_t* counts, uint32_t n,
                                  const C2iVector& at)
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), menuId, menu, HWND(0)))
        return err;
    // The menu is owned from here on, so each return below frees it.
    std::unique_ptr<CMenu> owned(menu);
    if (!menu)
        return kErrNotFound;
    auto* text = dynamic_cast<CTxElement*>(Element(display));
    const int32_t shown = CountShown(display);
    char code[5];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(code, sizeof code, "%04d", int(counts[i]));
        if (counts[i] == shown)
            if (const uint32_t item = menu->Index(int32_t(FourCC(code))))
                menu->CheckItem(item, true, nullptr, true);
    }
    const int32_t chosen = TrackMenu(*menu, at);
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(code, sizeof code, "%04d", int(counts[i]));
        if (chosen != 0 && uint32_t(chosen) == FourCC(code))
            SetCountText(counts[i], text);
    }
    return kStatusHandled;
}

// Each field is limited only when its argument asks for it: a radius of 0.5 becomes 1 and one of 3
// becomes 2, and a tolerance of 300 becomes 255.
void CRenderSetup::ClampAAFields(bool radius, bool tolerance)
{
    if (radius)
        if (CTextEdit* field = Field(kAARadius))
            SetFieldNumber(field, std::clamp(field->GetNumber(), 1.0f, 2.0f));
    if (tolerance)
        if (CTextEdit* field = Field(kAATolerance))
            SetFieldNumber(field, std::clamp(field->GetNumber(), 0.0f, 255.0f));
}

int32_t CRenderSetup::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const bool notify = message->MsgType() == CUIMessage::kUIMsgNotify;
    // The opening message is looked at before the visibility test, because the dialog is still
    // hidden when it arrives.
    if (notify && message->GroupEqual(kLayout) && message->NameEqual(kLayout)) {
        if (int32_t err = Setup())
            return err;
        OpenModal();
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (!notify || !message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    const auto is = [message](const char* name) { return message->NameEqual(name); };
    const bool flagOn = (message->Flags() & 1) != 0;

    if (is("rays menu"))
        return RunRaysMenu(kRaysMenu, "rays text", kRaysCounts, 7, message->XY0());
    if (is("premium sel button")) {
        if (host) {
            // The camera's view is copied first, since the distance is measured from the view the
            // parameters hold. The result goes straight into the document, before OK; Cancel takes
            // it back.
            host->SyncViewToCamera();
            if (C3dRaytraceParm* p = host->RaytraceParm()) {
                FocusDistanceOfSelection(*p);
                SetFieldNumber(Field(kFocal), float(p->focalDistance) * kFocalDisplayScale);
            }
        }
        if (CTextEdit* field = Field(kFocal))
            field->SelectAll(true);
        return kStatusHandled;
    }
    for (int32_t q = 0; q < 4; ++q)
        if (is(kRadioNames[kQualityGroup][q])) {
            ShowQualityGroups(q, true);
            return kStatusHandled;
        }
    if (is("premium dof")) {
        SetOptionEnabled(11, flagOn, true);
        return kStatusHandled;
    }
    // A field is not corrected by its own messages, so the text does not change under the user
    // while typing. A message from another control, OK included, pulls it into range.
    ClampAAFields(!is("aa radius text"), !is("aa tolerance text"));
    if (is("project 0") || is("project 1")) {
        SetOptionEnabled(8, is("project 0"), true);
        return kStatusHandled;
    }
    if (is("optics shadows")) {
        SetOptionEnabled(9, flagOn, true);
        return kStatusHandled;
    }
    if (is("optics tir")) {
        SetOptionEnabled(10, flagOn, true);
        return kStatusHandled;
    }
    // Unlike the switches above, this one does not return here; the message goes on to the base
    // class at the end.
    if (is("premium ta"))
        SetOptionEnabled(18, flagOn, true);
    if (is("aarays menu"))
        return RunRaysMenu(kAARaysMenu, "aa rays text", kAARaysCounts, 4, message->XY0());
    if (is("cancel")) {
        EndModal();
        Hide();
        // Only the focal distance needs restoring, as it is the one value the dialog writes into
        // the document before OK. A snapshot value of 51.2 gives 5 again.
        if (host)
            if (C3dRaytraceParm* p = host->RaytraceParm())
                p->focalDistance = double(snapshot.focalDisplay) * 100.0 / 1024.0;
        return kStatusHandled;
    }
    if (is("ok")) {
        Apply();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

void CRenderSetup::SendIfChanged(uint32_t code, bool now, bool was)
{
    if (host && now != was)
        host->ApplyRenderOption(code, now ? 1 : 0);
}

// The code itself names the choice, so the value sent is 0.
void CRenderSetup::SendCodeIfChanged(uint32_t code, uint32_t was)
{
    if (host && code != was)
        host->ApplyRenderOption(code, 0);
}

// Closes the dialog, then carries the controls over to the document in order. Quality comes first
// because the ray count depends on it, and the notice to the palette comes last, when all values
// are in place.
void CRenderSetup::Apply()
{
    EndModal();
    Hide();
    if (!host)
        return;
    const SRenderSetupSnapshot& s = snapshot;
    host->DocumentChanged();

    // Quality: the first button on; a group with none on sends nothing.
    static const char kQualityCodes[4][5] = {"defq", "regq", "supq", "preq"};
    for (int32_t q = 0; q < 4; ++q)
        if (On(kRadioNames[kQualityGroup][q])) {
            SendCodeIfChanged(FourCC(kQualityCodes[q]), s.quality);
            break;
        }
    // The quality is asked for again because the command above may just have changed it; the root
    // must go to the quality now in force. A shown count of 64 gives root 8, and the default and
    // regular qualities store none.
    const int32_t quality = host->Choices().quality;
    const int32_t root = int32_t(CMath::isqrt_(uint32_t(std::max(0, CountShown("rays text"))), false));
    if (quality == 2 || quality == 4)
        host->SetRaysRoot(quality == 4, RaysRootInRange(root));

    // The effects below belong to the premium quality: with another quality they are sent as off
    // if they were on, even when their switches are still lit.
    const bool premium = On("quality 3");
    SendIfChanged(FourCC("sosh"), premium && On("premium ss"), s.softShadows);
    SendIfChanged(FourCC("blre"), premium && On("premium br"), s.blurryReflections);
    SendIfChanged(FourCC("bltr"), premium && On("premium bt"), s.blurryTransmissions);
    SendIfChanged(FourCC("tram"), premium && On("premium ta"), s.tram);
    const bool dof = premium && On("premium dof");
    C3dRaytraceParm* p = host->RaytraceParm();
    // The numbers are written only if they differ from the snapshot, which spares an untouched
    // focal distance the trip through the display scale. They go in before the depth of field
    // command, which is applied at once.
    if (dof && p) {
        if (CTextEdit* field = Field(kAperture))
            if (field->GetNumber() != s.aperture)
                p->aperture = field->GetNumber();
        if (CTextEdit* field = Field(kFocal))
            if (field->GetNumber() != s.focalDisplay)
                p->focalDistance = double(field->GetNumber()) * 100.0 / 1024.0;
    }
    SendIfChanged(FourCC("defi"), dof, s.depthOfField);

    if (On("general render 1") != (s.subdivision != 0))
        host->SetSubdivisionRender(On("general render 1"));
    const bool textures = On("general textures");
    host->SetTexturesOff(!textures);
    // The flag is written here as well, whether or not the choice changed.
    SetRenderOptionFlag(kRenderTextures, host->RenderFlags(), textures);

    SendCodeIfChanged(On("opt type 0") ? FourCC("bspo") : FourCC("grio"), s.optimizer);
    static const char kLevelCodes[3][5] = {"miol", "nool", "agol"};
    for (int32_t i = 0; i < 3; ++i)
        if (On(kRadioNames[kOptLevelGroup][i])) {
            SendCodeIfChanged(FourCC(kLevelCodes[i]), s.optimizerLevel);
            break;
        }
    SendIfChanged(FourCC("gamc"), On("post gamma"), s.gamma);
    SendIfChanged(FourCC("dith"), On("post dither"), s.dither);
    SendCodeIfChanged(On("project 1") ? FourCC("360p") : FourCC("pers"), s.projection);
    // The three flags are sent separately, so choosing the first button, which has no flag, turns
    // off whichever was on.
    SendIfChanged(FourCC("mask"), On("masking 1"), s.mask);
    SendIfChanged(FourCC("dist"), On("masking 2"), s.distance);
    SendIfChanged(FourCC("alti"), On("masking 3"), s.altitude);

    // This is a reference into the document's settings, so each call below takes effect directly,
    // without a command.
    uint32_t& flags = host->RenderFlags();
    SetRenderOptionFlag(kRenderReflections, flags, On("optics reflections"));
    SetRenderOptionFlag(kRenderTransmissions, flags, On("optics transmissions"));
    SetRenderOptionFlag(kRenderRefractions, flags, On("optics refractions"));
    const bool shadows = On("optics shadows");
    if (shadows != (s.shadows != 0))
        SetRenderOptionFlag(kRenderShadows, flags, shadows);
    // The depth is taken over only while shadows are on, and without its fraction: 5.9 is stored
    // as 5.
    if (shadows && p)
        if (CTextEdit* field = Field(kMaxDepth))
            if (field->GetNumber() != s.maximumDepth)
                p->maximumDepth = int32_t(std::trunc(field->GetNumber()));
    const bool tir = On("optics tir");
    if (tir != (s.totalInternalReflection != 0))
        SetRenderOptionFlag(kRenderTir, flags, tir);
    if (tir && p)
        if (CTextEdit* field = Field(kTirLimit))
            if (field->GetNumber() != s.totalReflectionLimit)
                p->totalReflectionLimit = int32_t(std::trunc(field->GetNumber()));
    if (p)
        p->noClamp = On("light boost") ? 1 : 0;
    // With no button lit the type is kept, so a document with type 4, which has no button, leaves
    // the dialog unchanged.
    for (int32_t i = 0; i < 5; ++i)
        if (p && On(kRadioNames[kFilterGroup][i])) {
            p->filterType = kFilterTypes[i];
            break;
        }
    SetRenderOptionFlag(kRenderLightReflection, flags, On("light reflection"));
    if (p) {
        // The fields were pulled into their ranges as the last message arrived; again here for
        // a value typed just before OK.
        if (CTextEdit* field = Field(kAARadius))
            p->radius = std::clamp(field->GetNumber(), 1.0f, 2.0f);
        if (CTextEdit* field = Field(kAATolerance))
            p->tolerance = std::clamp(field->GetNumber(), 0.0f, 255.0f);
        p->extraAASamples = CountShown("aa rays text");
        p->legacyTransmission = On("light ta legacy") ? 1 : 0;
    }
    SetRenderOptionFlag(kRenderFocusedScatteringOff, flags, !On("light focused scattering"));
    SetRenderOptionFlag(kRenderScatteringCorrection, flags, On("light scattering correction"));
    // Shift held at OK sets the bit and Control clears it; Shift wins if both are down, and with
    // neither the bit stays as it was.
    if (ShiftHeld())
        flags |= kRenderModifier;
    else if (ControlHeld())
        flags &= ~kRenderModifier;
    host->UpdateFromDocument();
}

// The order matters: the elements must be bound and the host set before loading, and the values
// must be in place before the dialog shows. The dialog keeps a pointer to the host, so the host
// must live as long as the dialog can use it.
int32_t OpenRenderSetup(CRenderSetup& dialog, CRenderOptionHost& host)
{
    if (int32_t err = dialog.Setup())
        return err;
    dialog.host = &host;
    dialog.LoadFromDocument();
    dialog.OpenModal();
    return kNoErr;
}
