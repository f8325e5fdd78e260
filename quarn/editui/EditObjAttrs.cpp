/*
 * Edits the attributes of the selected objects on three tabs, through one set of values, state,
 * that stands between the scene and the controls. Open fills it with LoadSelection(false),
 * HandleOwn_ and TypedField_ change it, RefreshElements paints it, and Apply_ hands it over with
 * LoadSelection(true) before closing. Text fields live in two tables, for tabs 1 and 2, and
 * changeMask collects which path values were touched. While a button is held from the opening on,
 * SpringLoaded feeds the same handler and applies on release.
 */
#include "quarn/editui/EditObjAttrs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/DiElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/editui/EditorUtilities.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

namespace {

// Containers searched, in order, for an element named without its path.
constexpr const char* kObjAttrsContainers[] = {"",
                                               "tab 1 container|",
                                               "tab 2 container|",
                                               "tab 2 container|link parent back|",
                                               "tab 2 container|link path back|",
                                               "tab 2 container|link pos back|",
                                               "tab 2 container|link track back|",
                                               "tab 3 container|"};

// The position in this list is the value kept in state.booleanMode, so reordering the names
// changes what each radio means. Index 2, the negative one, is also tested by number in
// RefreshElements.
constexpr const char* kObjAttrsBooleanRadios[4] = {"neutral check", "positive check", "negative check",
                                                   "intersect check"};
// Index % 3 is the axis and an index from 3 up means negative: "link orient neg y" is 4, thus axis
// 1, negative.
constexpr const char* kObjAttrsOrientRadios[6] = {"link orient pos x", "link orient pos y", "link orient pos z",
                                                  "link orient neg x", "link orient neg y", "link orient neg z"};
// As with the align and loop names below, the index of the name is the stored value.
constexpr const char* kObjAttrsTrajectory[3] = {"anim check traj hide", "anim check traj show select",
                                                "anim check traj show always"};
constexpr const char* kObjAttrsAlign[4] = {"anim check align to none", "anim check align to traj",
                                           "anim check align with twist", "anim check auto bank"};
constexpr const char* kObjAttrsLoop[4] = {"anim check one", "anim check repeat", "anim check pendulum",
                                          "anim check circular"};
// The order must match the links arrays in RefreshElements and HandleOwn_, which pair names and
// values by index alone.
constexpr const char* kObjAttrsLinkChecks[4] = {"link check prop offset", "link check prop rotation",
                                                "link check prop size", "link check prop distance"};
constexpr const char* kObjAttrsAnimChecks[3] = {"anim check show handles", "anim check show tangents",
                                                "anim check show as ribbon"};
// Paired by index with the display arrays in RefreshElements and HandleOwn_.
constexpr const char* kObjAttrsDisplayChecks[4] = {"hidden check", "locked check", "show as box check",
                                                   "show origin check"};
// Identity of the first listed object in the parent and track menus; the object at index 4 gets
// 1004.
constexpr int32_t kObjAttrsFirstObjectItem = 1000;
// The parent and track menus' own items: none, a separator and the window's camera.
constexpr uint32_t kObjAttrsMenuOwnItems = 3;
constexpr uint32_t kObjAttrsBlob = FourCC("blob");

// How long the button must stay down after the opening for the dialog to run spring-loaded.
constexpr uint32_t kObjAttrsSpringTicks = 10;

// Writes index only when the name is found, so the caller's value survives a miss. A null name
// matches nothing.
bool ObjAttrsIsOneOf(const char* name, const char* const* names, int n, int& index)
{
    for (int i = 0; i < n; ++i)
        if (name && std::strcmp(name, names[i]) == 0) {
            index = i;
            return true;
        }
    return false;
}

// The elements that act when a held pointer enters them: the tabs; on tab 1 the boolean radios,
// the transfer check and the display checks; on tab 2 the parent and track menus and the link
// checks; on tab 3 the trajectory, align and loop buttons and the animation checks.
bool ObjAttrsSpringTarget(const char* name)
{
    // An element without a name cannot be a target; strcmp below needs a real string.
    if (!name)
        return false;
    for (const char* one : {"tab 1", "tab 2", "tab 3", "transfer check", "link text parent", "link text track"})
        if (std::strcmp(name, one) == 0)
            return true;
    int index = 0;
    return ObjAttrsIsOneOf(name, kObjAttrsBooleanRadios, 4, index) ||
           ObjAttrsIsOneOf(name, kObjAttrsDisplayChecks, 4, index) ||
           ObjAttrsIsOneOf(name, kObjAttrsLinkChecks, 4, index) ||
           ObjAttrsIsOneOf(name, kObjAttrsTrajectory, 3, index) || ObjAttrsIsOneOf(name, kObjAttrsAlign, 4, index) ||
           ObjAttrsIsOneOf(name, kObjAttrsLoop, 4, index) || ObjAttrsIsOneOf(name, kObjAttrsAnimChecks, 3, index);
}

bool ObjAttrsIsCommandField(const char* name)
{
    // The space belongs to the prefix: "size x" and "offset x" match, while "mpsize" does not.
    return name && (std::strncmp(name, "offset ", 7) == 0 || std::strncmp(name, "size ", 5) == 0);
}

// Up and Down step the number (offsets and sizes by the display steps with Command held), then
// the key goes on as in any numeric field.
int32_t ObjAttrsNumberKey(void* userData, LPARAM* keyData, CPlatformData& event)
{
    return SteppedNumberFieldKey(userData, keyData, event, &ObjAttrsIsCommandField);
}

// A text field over the element, in the dialog window's coordinates.
int32_t ObjAttrsAddField(CTextEdit*& field, CUIHostCanvas& dialog, CTextEditTable& table, CElement* element,
                         bool numeric, uint32_t limit)
{
    // Cleared first, so that the caller does not keep a field from an earlier call when this one
    // fails.
    field = nullptr;
    if (!element)
        return kErrNotFound;
    const CiRect place = element->Translate(element->LocalLocation(), nullptr);
    const CTextEditCreation creation(place, dialog.DestWindow(), 32000, 1, false);
    // A failure of AddEdit, whatever its code, and a missing field are both reported as
    // kErrOutOfMemory.
    if (CTextEditTable::AddEdit(field, table, creation, false) != kNoErr || !field)
        return kErrOutOfMemory;
    field->SetFlags(numeric ? CTextEdit::kNumeric | CTextEdit::kStepKeys : 0);
    field->SetMaxLength(limit);
    // Field and element point at each other: the field keeps the element as user data, the element
    // keeps the field in its third user data. Name lookups and focus changes rely on this pair.
    field->SetUserData(element);
    field->SetCallback(numeric ? &ObjAttrsNumberKey : &TextFieldKey);
    field->Enable(true);
    element->SetUserData3(reinterpret_cast<intptr_t>(field));
    return kNoErr;
}

} // namespace

CEditObjAttrs* CEditObjAttrs::sEditor = nullptr;

CEditObjAttrs::CEditObjAttrs(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    // The dialog made last is the one reached through sEditor.
    sEditor = this;
}

CEditObjAttrs::~CEditObjAttrs()
{
    tab1Fields_.DeleteFields();
    tab2Fields_.DeleteFields();
    // Cleared only if it still points here; a dialog made later must not lose its entry when an
    // older one goes.
    if (sEditor == this)
        sEditor = nullptr;
}

bool CEditObjAttrs::SelectionStartsWithCamera(C3dDocument& document)
{
    C3dBaseSys* database = document.Database();
    // Only the first selected object in database order decides. With a cube before a camera, both
    // selected, the answer is false; entities that are not objects are passed over.
    for (uint32_t i = 0; database && i < database->Count(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(database->Entity(i)); o && (o->Flags() & C3dObject::kSelected))
            return o->IsValid() && o->FamilyCode() == FourCC("camr");
    return false;
}

CElement* CEditObjAttrs::Element_(const char* name) const
{
    CElement* root = HoElement();
    if (!root || !name)
        return nullptr;
    // The first container that has the name wins, so a name used in two of them resolves to the
    // earlier one. The empty prefix comes first and also lets callers pass a full path.
    for (const char* prefix : kObjAttrsContainers) {
        const std::string path = std::string(prefix) + name;
        CElement* found = nullptr;
        if (root->FindByPathName(path.c_str(), found) == kNoErr && found)
            return found;
    }
    return nullptr;
}

CTextEdit* CEditObjAttrs::Field(const char* name) const
{
    // Null when the name has no element; callers test for it before touching the field.
    return FieldOfElement(Element_(name));
}

int32_t CEditObjAttrs::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &TrackPostingButton, nullptr, &TrackPostingKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    // Looks the element up through the containers and gives it its button procedure. A missing
    // element ends the set-up with kErrNotFound instead of leaving a dead control.
    auto bind = [&](const char* name, CElement::TButtonProc proc) {
        CElement* e = Element_(name);
        if (!e)
            return int32_t(kErrNotFound);
        e->SetButton(proc);
        return int32_t(kNoErr);
    };
    for (const char* name : {"tab 1", "tab 2", "tab 3"})
        if ((err = bind(name, &TrackPostingButton)))
            return err;
    if ((err = bind("link item pos on path", &PathPositionButton)))
        return err;
    for (const char* name : {"hierarchy text", "link text parent", "link text track"})
        if ((err = bind(name, &NotifyPopupTrigger)))
            return err;
    std::vector<const char*> buttons = {"constrain lock", "transfer check", "link check constrain"};
    // Four names are read from each pointer, so only lists of exactly four belong here; the lists
    // of six and three have their own loops below.
    for (auto* group : {&kObjAttrsBooleanRadios[0], &kObjAttrsDisplayChecks[0], &kObjAttrsLinkChecks[0], &kObjAttrsAlign[0],
                        &kObjAttrsLoop[0]})
        for (int i = 0; i < 4; ++i)
            buttons.push_back(group[i]);
    for (int i = 0; i < 6; ++i)
        buttons.push_back(kObjAttrsOrientRadios[i]);
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(kObjAttrsTrajectory[i]);
        buttons.push_back(kObjAttrsAnimChecks[i]);
    }
    for (const char* name : buttons)
        if ((err = bind(name, &TrackCheckButton)))
            return err;
    // Made once, as a repeated set-up would double the fields. The order counts: tab 2's position
    // field is added before the web link and so gets index 0, which ShowTab depends on.
    if (tab1Fields_.Used() == 0) {
        CTextEdit* field = nullptr;
        if ((err = ObjAttrsAddField(field, *this, tab1Fields_, Element_("object name"), false, 32)))
            return err;
        for (const char* name : kPlacementFields)
            if ((err = ObjAttrsAddField(field, *this, tab1Fields_, Element_(name), true, 10)))
                return err;
        if ((err = ObjAttrsAddField(field, *this, tab1Fields_, Element_("mpsize"), true, 10)) ||
            (err = ObjAttrsAddField(field, *this, tab2Fields_, Element_("link text pos on path"), true, 10)) ||
            (err = ObjAttrsAddField(field, *this, tab2Fields_, Element_("web link name"), false, 256)))
            return err;
        // The click procedure can be set only now, when each field exists and carries its element.
        for (CTextEditTable* table : {&tab1Fields_, &tab2Fields_})
            for (uint32_t i = 0; i < table->Used(); ++i)
                if (CTextEdit* f = *(*table)[i])
                    if (auto* element = static_cast<CElement*>(f->UserData()))
                        element->SetButton(&TextFieldClick);
    }
    // Tab 2's fields start hidden and appear when ShowTab picks that tab.
    for (uint32_t i = 0; i < tab2Fields_.Used(); ++i)
        HideTableField(i, tab2Fields_);
    lastFocused_ = Field("object name");
    return kNoErr;
}

// ---- Showing ------------------------------------------------------------------------------------------

void CEditObjAttrs::Beep_()
{
    ++beeps;
    FulcrumBeep_();
}

void CEditObjAttrs::ShowField_(const char* name, double value, bool empty)
{
    // A value the selection does not share is shown as an empty field by passing empty as true.
    // The text is mirrored afterwards, so the mirror copies the new one.
    CTextEdit* field = Field(name);
    ShowNumber(field, value, empty);
    MirrorFieldText(field);
}

void CEditObjAttrs::ShowPlacement_()
{
    // Mode 1 shows the object's own rotation and size, the other mode those of its geometry. The
    // offset quartet is the same in both.
    const bool frameMode = state.coordinateMode == 1;
    const CTEVector* quartets[4] = {&state.origin, &state.offset, frameMode ? &state.rotation : &state.geometryRotation,
                                    frameMode ? &state.size : &state.geometrySize};
    for (int q = 0; q < 4; ++q)
        for (int a = 0; a < 3; ++a) {
            // Quartet and axis give the field: quartet 2 with axis 1 is entry 7, the rotation
            // about the second axis.
            const char* name = kPlacementFields[q * 3 + a];
            // In geometry mode the origin reads 0 on each axis, whatever state.origin holds, and
            // no field is left empty there.
            if (!frameMode && q == 0)
                ShowField_(name, 0.0, false);
            else
                ShowField_(name, (*quartets[q])[a], frameMode && !quartets[q]->Valid(a));
        }
    const bool constrained = state.constrainToPath == 1;
    for (int a = 0; a < 3; ++a) {
        // The origin can be typed only in frame mode and while the object is not bound to a path.
        // The offset is closed only when the object is bound and the lock is on, so releasing the
        // lock frees it.
        if (CTextEdit* f = Field(kPlacementFields[a]))
            f->Enable(frameMode && !constrained);
        if (CTextEdit* f = Field(kPlacementFields[3 + a]))
            f->Enable(!(constrained && constrainLock));
        // A tracking object is turned by its target.
        if (CTextEdit* f = Field(kPlacementFields[6 + a]))
            f->Enable(!state.trackTarget);
    }
}

void CEditObjAttrs::ShowCheck_(const char* path, int32_t value)
{
    // A missing element, or one that is not an image, is skipped without an error, since the
    // display has nothing to show there.
    auto* image = dynamic_cast<CImElement*>(Element_(path));
    if (!image)
        return;
    // Entry 0 is the mark for on and entry 1 the one for mixed. For off the entry stays as it is,
    // because the opacity of 0 set below makes it invisible anyway.
    if (value == SAttrValues::kOn || value == SAttrValues::kMixed)
        ShowImageEntry(image, value == SAttrValues::kOn ? 0u : 1u);
    image->SetImOpacity(value == SAttrValues::kOff ? 0.0f : 1.0f, true);
}

void CEditObjAttrs::Light_(const char* path, bool on)
{
    SetElementOn(true, Element_(path), on);
}

void CEditObjAttrs::ShowElement_(const char* path, bool shown)
{
    // A check's box and a radio's ring come and go with it.
    const std::string name = path;
    // Parts that do not exist are skipped, so one call serves checks, radios and whole containers.
    // Show and Hide are called only when the visibility really changes.
    for (const std::string& part : {name, name + " box", name + " rg"})
        if (CElement* e = Element_(part.c_str())) {
            if (shown && !e->Visible())
                e->Show(true);
            else if (!shown && e->Visible())
                e->Hide(true);
        }
}

void CEditObjAttrs::SetLabel_(const char* path, const char* text)
{
    if (auto* label = dynamic_cast<CTxElement*>(Element_(path))) {
        // A null or empty text is set as a single space.
        CUIHostCanvas::SetTxLocalString(label, text && *text ? text : " ", false, -1);
        label->Invalidated(true);
    }
}

void CEditObjAttrs::RefreshElements(bool withTexts)
{
    // Paints state onto the elements and changes none of it, so it may be called after any edit. A
    // mode outside 0 to 3 lights no radio, which is how an undecided value looks.
    for (int i = 0; i < 4; ++i)
        Light_(kObjAttrsBooleanRadios[i], state.booleanMode == i);
    const int32_t display[4] = {state.hidden, state.locked, state.showAsBox, state.showOrigin};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kObjAttrsDisplayChecks[i], display[i]);
    ShowCheck_("transfer check", state.transfer);
    ShowCheck_("constrain lock", constrainLock ? 1 : 0);
    const int32_t links[4] = {state.inheritOffset, state.inheritRotation, state.inheritSize, state.inheritDistance};
    for (int i = 0; i < 4; ++i)
        ShowCheck_(kObjAttrsLinkChecks[i], links[i]);
    ShowCheck_("link check constrain", state.constrainToPath);
    const int32_t anim[3] = {state.showHandles, state.showTangents, state.showAsRibbon};
    for (int i = 0; i < 3; ++i)
        ShowCheck_(kObjAttrsAnimChecks[i], anim[i]);
    ShowElement_("hidden check", !state.cannotHide);
    ShowElement_("hidden grayed", state.cannotHide != 0);
    ShowElement_("show origin grayed", false);
    C3dObject* first = state.object;
    // Bit 24 of the first object's state flags takes the boolean radios away and shows the grayed
    // label instead.
    const bool noBoolean = first && (first->StateFlags() & (1u << 24));
    const bool blob = first && first->TypeCode() == kObjAttrsBlob;
    // A blob keeps only entries 1 and 2, positive and negative; the neutral and intersect radios
    // are hidden for it.
    for (int i = 0; i < 4; ++i)
        ShowElement_(kObjAttrsBooleanRadios[i], !noBoolean && !(blob && (i == 0 || i == 3)));
    ShowElement_("boolean options grayed", noBoolean);
    // Transfer applies to a negative object only, and not to a blob. For others the label is
    // dimmed to half and the check is hidden.
    const bool negative = state.booleanMode == 2 && !blob;
    if (auto* label = dynamic_cast<CImElement*>(Element_("transfer negative")))
        label->SetImOpacity(negative ? 1.0f : 0.5f, true);
    ShowElement_("transfer check", negative);
    // Three cases: an empty text when the selection has no common parent, "None" when it has none,
    // otherwise the parent's name. The track target below works alike.
    const char* parentName = state.parentValid ? (state.parent ? state.parent->Name() : "None") : "";
    const char* trackName = state.trackValid ? (state.trackTarget ? state.trackTarget->Name() : "None") : "";
    SetLabel_("link text parent", parentName);
    SetLabel_("link text track", trackName);
    SetLabel_("hierarchy text", state.coordinateMode == 2 ? "Object" : "World");
    ShowElement_("link parent back", hasParent != 0);
    ShowElement_("link path back", parentIsPath != 0);
    ShowElement_("link track back", state.trackTarget != nullptr);
    // All three must hold, so ShowTab sets currentTab before it calls this method. A mixed
    // constraint is not 1 and keeps the position row hidden.
    const bool posShown = parentIsPath && currentTab == 2 && state.constrainToPath == 1;
    ShowElement_("link pos back", posShown);
    // Both halves must agree: axis 1 with the negative flag set lights i = 4 only, since 4 % 3 = 1
    // and 4 >= 3.
    for (int i = 0; i < 6; ++i)
        Light_(kObjAttrsOrientRadios[i], state.orientAxis == i % 3 && (state.orientNegative != 0) == (i >= 3));
    for (int i = 0; i < 3; ++i)
        Light_(kObjAttrsTrajectory[i], state.trajectoryDisplay == i);
    for (int i = 0; i < 4; ++i) {
        Light_(kObjAttrsAlign[i], state.align == i);
        Light_(kObjAttrsLoop[i], state.loopMode == i);
    }
    // Callers pass false while a field may be in use, so that its text and selection are not
    // overwritten.
    if (!withTexts)
        return;
    if (CTextEdit* name = Field("object name")) {
        name->SetText(state.nameValid ? state.name : "");
        MirrorFieldText(name);
    }
    if (CTextEdit* web = Field("web link name")) {
        web->SetText(state.webLinkValid ? state.webLink : "");
        MirrorFieldText(web);
    }
    ShowPlacement_();
    ShowField_("mpsize", state.triangleTolerance, false);
    // The position is kept in segments and shown in percent: 2 of 8 segments give 25. Without the
    // test a path of no segments would divide by zero.
    const double percent = pathSegments > 0 ? state.pathPosition / pathSegments * 100.0 : 0.0;
    // On an open path the shown value stays within 0 to 100. On a closed one it may lie outside,
    // as a position past the end runs on around the path.
    ShowField_("link text pos on path", state.parentPathClosed ? percent : std::clamp(percent, 0.0, 100.0),
               !state.pathPositionValid);
}

int32_t CEditObjAttrs::ShowTab(int32_t n)
{
    // A typed path position is carried out when tab 2 is left. This must come before currentTab
    // changes, as the old tab is part of the test.
    if (currentTab == 2 && n != 2 && (changeMask & kPathPositionTyped) && state.constrainToPath == 1 &&
        state.pathPositionValid)
        MoveAlongPath();
    // Set before the refresh at the end, which reads it to decide on the position row.
    currentTab = n;
    ShowElement_("tab 1 container", n == 1);
    ShowElement_("tab 2 container", n == 2);
    ShowElement_("tab 3 container", n == 3);
    for (uint32_t i = 0; i < tab1Fields_.Used(); ++i)
        if (n == 1)
            ShowTableField(i, tab1Fields_);
        else
            HideTableField(i, tab1Fields_);
    for (uint32_t i = 0; i < tab2Fields_.Used(); ++i) {
        // Index 0 is "link text pos on path", the first field SetupDialog puts into this table. It
        // needs a parent and a constraint of exactly 1, whereas the web link shows whenever tab 2
        // does.
        const bool isPosition = i == 0;
        const bool shown = n == 2 && (!isPosition || (state.constrainToPath == 1 && hasParent));
        if (shown)
            ShowTableField(i, tab2Fields_);
        else
            HideTableField(i, tab2Fields_);
    }
    for (int i = 1; i <= 3; ++i)
        if (auto* tab = dynamic_cast<CImElement*>(Element_(("tab " + std::to_string(i)).c_str())))
            ShowImageEntry(tab, i == n ? 1u : 0u);
    // Tab 1 returns to its last focused field. Tab 2 takes the position field when the object is
    // bound to the path, else the web link; tab 3 has no field and is ruled out by the next test.
    CTextEdit* focus = n == 1 ? (lastFocused_ ? lastFocused_ : Field("object name"))
                              : (state.constrainToPath == 1 ? Field("link text pos on path") : Field("web link name"));
    if (n != 3 && focus && focus->IsEnabled() && focus->IsVisible()) {
        ClearFieldFocus(*this);
        focus->SetFocus(true);
        focus->SelectAll(true);
        currentTextElement = static_cast<CElement*>(focus->UserData());
    }
    RefreshElements(false);
    return kStatusHandled;
}

bool CEditObjAttrs::Repaint(const CiRect* rect)
{
    // A hidden dialog has nothing to draw and reports success.
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    (currentTab == 2 ? tab2Fields_ : tab1Fields_).RedrawInRect(rect);
    return done;
}

// ---- Opening and closing ------------------------------------------------------------------------------

int32_t CEditObjAttrs::Open()
{
    // Set-up is done here on first use, unless creation has already done it.
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    // A document that is already set is kept; only without one is the present window's taken.
    if (!document)
        document = CDocWindowLink::Document();
    // Loaded before anything is shown, so an error leaves the dialog closed.
    if (const int32_t err = LoadSelection(false))
        return err;
    // Beside the pointer, inside the work area.
    const C2iVector pointer = EditDialogPointer();
    const RECT area = platform::WorkArea();
    const RECT placed = platform::GetWindowRect(DestWindow());
    const int32_t w = placed.right - placed.left, h = placed.bottom - placed.top;
    // For a width of 400, a pointer at 1700 and a work area ending at 1920, x is 1715, the right
    // edge would be 2115, and x is drawn back to 1520.
    int32_t x = pointer.x + 15, y = pointer.y + 5;
    if (x + w > area.right)
        x = area.right - w;
    if (y + h > area.bottom)
        y = area.bottom - h;
    // Applied last, so that a dialog larger than the work area still shows its top left corner.
    x = std::max<int32_t>(x, area.left);
    y = std::max<int32_t>(y, area.top);
    platform::MoveWindow(DestWindow(), x, y, w, h);
    BeginModal(false);
    ShowTab(currentTab);
    // ShowTab refreshes without the texts, so the fields get their values only here.
    RefreshElements(true);
    if (currentTab == 1) {
        // Chosen again after the refresh, because filling the placement fields also enables or
        // disables them and replaces the selected text. If the wanted field is now closed, the
        // focus goes to the next one.
        CTextEdit* focus = lastFocused_ ? lastFocused_ : Field("object name");
        if (focus && focus->IsEnabled()) {
            ClearFieldFocus(*this);
            focus->SetFocus(true);
            focus->SelectAll(true);
            currentTextElement = static_cast<CElement*>(focus->UserData());
        } else {
            TabToNextField(*this, false);
        }
    }
    // A button still down after the opening drives the dialog until it is let go.
    ForceUpdate();
    // Tested after ForceUpdate, so the dialog is already painted when the held button starts to
    // drive it.
    if (EditDialogHeldOpen(kObjAttrsSpringTicks))
        return SpringLoaded();
    return kStatusHandled;
}

int32_t CEditObjAttrs::SpringLoaded()
{
    springLoaded = 1;
    // The element under the pointer is turned into a notify message and given straight to
    // HandleOwn_, so a tab entered this way acts just like one clicked. ObjAttrsSpringTarget
    // limits which elements count.
    RunEditDialogSpringLoaded(*this, &ObjAttrsSpringTarget, [this](CElement* under) {
        CUIMessage message(CUIMessage::kUIMsgNotify, under, CUIMessage::kMsgGlobal);
        HandleOwn_(&message);
    });
    springLoaded = 0;
    // If something closed the dialog during tracking there is nothing left to apply. Otherwise
    // letting go of the button acts as "ok".
    if (!Visible())
        return kStatusHandled;
    const int32_t result = Apply_();
    return result ? result : int32_t(kStatusHandled);
}

void CEditObjAttrs::DragPathPosition(int32_t dx)
{
    // Only a firm constraint of 1 can be dragged; a mixed or cleared one beeps and changes
    // nothing.
    if (state.constrainToPath != 1) {
        Beep_();
        return;
    }
    // A drag of 1000 steps covers the whole path: with 8 segments, dx = 50 adds 0.4. Small drags
    // thus stay fine on a short path and grow with a longer one.
    double p = state.pathPosition + double(dx) * pathSegments / 1000.0;
    // An open path stops at its two ends; on a closed one the position may pass them.
    if (!state.parentPathClosed)
        p = std::clamp(p, 0.0, pathSegments);
    state.pathPosition = p;
    state.pathPositionValid = 1;
    changeMask |= kChangedPathPosition;
    // The percent field must follow the drag, so the texts are included, and ForceUpdate paints at
    // once instead of after the button is released.
    RefreshElements(true);
    ForceUpdate();
}

int32_t CEditObjAttrs::PathPositionButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    // A static procedure has no dialog of its own, so it goes from the element to the dialog that
    // holds it. An element of another dialog is answered as handled and left alone.
    auto* dialog = dynamic_cast<CEditObjAttrs*>(EditDialogOf(element));
    if (!dialog)
        return kStatusHandled;
    if (dialog->state.constrainToPath != 1) {
        dialog->Beep_();
        return kStatusHandled;
    }
    // Lit while the button is down.
    auto* image = dynamic_cast<CDiElement*>(element);
    // The opacity is saved before it is set to half for the drag, and put back afterwards, instead
    // of assuming that it was 1.
    const float opacity = image ? image->ImOpacity() : 1.0f;
    if (image)
        image->SetImOpacity(0.5f, true);
    TrackEditDialogSteps([dialog](int32_t dx) { dialog->DragPathPosition(dx); });
    if (image)
        image->SetImOpacity(opacity, true);
    // Set once tracking has ended, even if the pointer did not move and no step was reported.
    dialog->changeMask |= 0xC0;
    if (CTextEdit* field = dialog->Field("link text pos on path")) {
        ClearFieldFocus(*dialog);
        field->SetFocus(true);
        field->SelectAll(true);
        dialog->currentTextElement = static_cast<CElement*>(field->UserData());
    }
    dialog->RefreshElements(false);
    return kStatusHandled;
}

void CEditObjAttrs::Close()
{
    // Must run before CloseEditing so that the focus is still there to be noted. Only tab 1 is
    // remembered, as ShowTab uses lastFocused_ for that tab alone.
    for (uint32_t i = 0; i < tab1Fields_.Used(); ++i)
        if (CTextEdit* f = *tab1Fields_[i]; f && f->IsFocused())
            lastFocused_ = f;
    CloseEditing();
    // The dialog may be closed without being modal; EndModal is then left out. Hiding is up to the
    // caller, which does it next.
    if (Modality() != 0)
        EndModal();
}

void CEditObjAttrs::Reset()
{
    // Puts back the world mode and drops the reference object, so that the next opening does not
    // begin in the mode of the last one. The other values are not touched.
    state.referenceObject = nullptr;
    state.coordinateMode = 1;
    SetLabel_("hierarchy text", "World");
}

// ---- Messages -----------------------------------------------------------------------------------------

int32_t CEditObjAttrs::TypedField_(const char* name, bool notEmpty)
{
    // Stores the content of one field in state. Text is read from the field itself, a number from
    // lastTypedNumber, so this has to run before another number is typed.
    CTextEdit* field = Field(name);
    if (!field)
        return kStatusHandled;
    if (std::strcmp(name, "object name") == 0 || std::strcmp(name, "web link name") == 0) {
        // The first letter is enough here, as only "object name" and "web link name" get past the
        // test above.
        const bool isName = name[0] == 'o';
        const uint32_t limit = isName ? kNameLimit : kWebLinkLimit;
        std::string text = field->GetTextFieldText() ? field->GetTextFieldText() : "";
        // Text over the limit is cut, put back into the field and selected, with a beep; text
        // within it is left as typed so that the caret does not jump.
        if (text.size() > limit) {
            text.resize(limit);
            field->SetText(text.c_str());
            field->SelectAll(true);
            Beep_();
        }
        char* into = isName ? state.name : state.webLink;
        const size_t size = isName ? sizeof state.name : sizeof state.webLink;
        // The copy is bounded by the size of its target and ends in a zero byte. An empty text is
        // stored but marked as not valid, the same mark that makes RefreshElements show an empty
        // field.
        std::snprintf(into, size, "%s", text.c_str());
        (isName ? state.nameValid : state.webLinkValid) = text.empty() ? 0 : 1;
        return kStatusHandled;
    }
    double value = lastTypedNumber;
    if (std::strcmp(name, "mpsize") == 0) {
        state.triangleTolerance = float(value);
        return kStatusHandled;
    }
    if (std::strcmp(name, "link text pos on path") == 0) {
        bool clamped = false;
        // On an open path 130 becomes 100. A closed path accepts 130, which with 8 segments is
        // position 10.4.
        if (!state.parentPathClosed && (value < 0.0 || value > 100.0)) {
            value = std::clamp(value, 0.0, 100.0);
            clamped = true;
        }
        // The reverse of the percent shown by RefreshElements: 25 on a path of 8 segments gives 2.
        state.pathPosition = value * pathSegments / 100.0;
        state.pathPositionValid = 1;
        changeMask |= 0xE0;
        if (clamped) {
            ShowField_(name, value, false);
            field->SelectAll(true);
            Beep_();
        }
        return kStatusHandled;
    }
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(name, kPlacementFields[i]) != 0)
            continue;
        const int axis = i % 3;
        bool clamped = false;
        // The row of the name picks the quartet and the column the axis: entry 7 goes to
        // TypeRotation with axis 1. Each call tells whether it had to limit the number, in which
        // case the field is rewritten.
        switch (i / 3) {
        case 0: clamped = TypeOrigin(axis, value, notEmpty); break;
        case 1: clamped = TypeOffset(axis, value, notEmpty); break;
        case 2: clamped = TypeRotation(axis, value, notEmpty); break;
        default: clamped = TypeSize(axis, value, notEmpty); break;
        }
        if (clamped) {
            ShowField_(name, value, false);
            field->SelectAll(true);
            Beep_();
        }
        // The coupled quartet shows its new values; the typed field keeps what was typed.
        const int coupled = i / 3 == 0 ? 1 : i / 3 == 1 ? 0 : i / 3 == 2 ? 1 : -1;
        if (coupled >= 0) {
            const CTEVector& v = coupled == 0 ? state.origin : state.offset;
            // All three axes are shown again, since a change on one may move the others.
            for (int a = 0; a < 3; ++a)
                ShowField_(kPlacementFields[coupled * 3 + a], v[a], state.coordinateMode == 1 && !v.Valid(a));
        }
        return kStatusHandled;
    }
    return kStatusHandled;
}

int32_t CEditObjAttrs::PopUp_(CMenu& menu, const C2iVector& at)
{
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    // A popup that is dismissed and one that returns no identity both give 0, which callers take
    // as no choice.
    if (!menu.TrackPopup(at, DestWindow(), &chosen, &number, &inSub, true) || chosen == 0)
        return 0;
    const uint32_t index = menu.Index(int32_t(chosen));
    // The result is the item's position, counted from 1; the number reported by the popup serves
    // only where no position is found.
    return int32_t(index ? index : number);
}

int32_t CEditObjAttrs::CoordinateMenu_(const C2iVector& at)
{
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kCoordinateMenu, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kErrOutOfMemory;
    // Owns the loaded menu, so that each way out of the method frees it.
    const std::unique_ptr<CMenu> menu(loaded);
    const bool one = GeometryModeOffered();
    menu->EnableItem(menu->Identity(1), one);
    menu->CheckItem(uint32_t(state.coordinateMode), true, nullptr, true);
    int32_t item = PopUp_(*menu, at);
    // The second guard for geometry mode: even if the item was chosen, it counts as no choice when
    // the mode is not offered.
    if (item == 2 && !one)
        item = 0;
    // Choosing the mode already in use does nothing, so the values are not converted for no
    // reason.
    if ((item == 1 || item == 2) && item != state.coordinateMode) {
        state.referenceObject = nullptr;
        SwitchMode(item);
        // The lock goes with the mode: on in mode 1, off in mode 2, where the "constrain lock"
        // check cannot turn it on either.
        constrainLock = item == 1 ? 1 : 0;
    } else if (item == 4) {
        ApplyNow();
    } else if (item == 5) {
        RemoveShear();
    }
    ToFront();
    // Runs for a dismissed menu too; the texts are included because a new mode changes which
    // numbers the placement fields show.
    RefreshElements(true);
    return kStatusHandled;
}

// Builds the list for the parent or track menu from the whole database. Without a document or
// database it is empty, and the menu then has its own items only.
std::vector<C3dObject*> CEditObjAttrs::LinkMenuObjects(bool parent) const
{
    std::vector<C3dObject*> listed;
    C3dBaseSys* database = document ? document->Database() : nullptr;
    // Never the selection (nor, for the parent, what hangs below it: no cycle can be chosen),
    // cameras or suns.
    auto excluded = [&](C3dObject* o) {
        if (!o || o->FamilyCode() == FourCC("camr") || o->TypeCode() == FourCC("sunl"))
            return true;
        if (o->Flags() & C3dObject::kSelected)
            return true;
        return parent && C3dObject::HasSelectedAncestor(o);
    };
    for (uint32_t i = 0; database && i < database->Count(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(database->Entity(i)); o && !excluded(o)) {
            // Naming happens before the sort, so that a nameless object is sorted under the name
            // it has just been given.
            if ((!o->Name() || !*o->Name()) && sNameByType)
                (void)sNameByType(o);
            listed.push_back(o);
        }
    // Compares bytes, so names with capitals come before those in lower case: "Zebra" stands
    // before "apple". A missing name counts as empty and comes first.
    std::sort(listed.begin(), listed.end(), [](C3dObject* a, C3dObject* b) {
        return std::strcmp(a->Name() ? a->Name() : "", b->Name() ? b->Name() : "") < 0;
    });
    return listed;
}

bool CEditObjAttrs::GeometryModeOffered() const
{
    // Only a selection with a single geometry that is not a group has one geometry to show.
    return geometry.Used() == 1 && !state.isGroup;
}

int32_t CEditObjAttrs::LinkMenu_(bool parent, const C2iVector& at)
{
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), parent ? kParentMenu : kTrackMenu, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kErrOutOfMemory;
    const std::unique_ptr<CMenu> menu(loaded);
    const uint32_t own = kObjAttrsMenuOwnItems;
    // Kept as a member in the order of the menu, because the chosen position is turned back into
    // an object through it. It must not change before the choice has been read.
    menuObjects_ = LinkMenuObjects(parent);
    for (size_t i = 0; i < menuObjects_.size(); ++i)
        menu->AppendItem(CMenuItem(menuObjects_[i]->Name(), kObjAttrsFirstObjectItem + int32_t(i)));
    C3dObject* current = parent ? state.parent : state.trackTarget;
    C3dObject* camera = document ? document->CurrentCamera() : nullptr;
    // Starts at the first item, none, which also stays marked if the present object is not in the
    // list. The camera is item 3 and is kept out of the list by LinkMenuObjects, so the loop
    // cannot mark it twice.
    uint32_t mark = 1;
    if (current && current == camera)
        mark = 3;
    for (size_t i = 0; i < menuObjects_.size(); ++i)
        if (menuObjects_[i] == current)
            mark = own + uint32_t(i) + 1;
    menu->CheckItem(mark, true, nullptr, true);
    const int32_t item = PopUp_(*menu, at);
    ToFront();
    // Dismissing the menu or hitting the separator keeps the old link. Item 1 is different: it
    // goes on with a null object and so clears the link.
    if (item <= 0 || item == 2)
        return kStatusHandled;
    C3dObject* chosen = nullptr;
    if (item == 3)
        chosen = camera;
    else if (item > int32_t(own) && size_t(item - int32_t(own) - 1) < menuObjects_.size())
        chosen = menuObjects_[size_t(item - int32_t(own) - 1)];
    else if (item != 1)
        return kStatusHandled;
    if (parent) {
        ChooseParent(chosen);
    } else {
        state.trackTarget = chosen;
        // Marks the target as common to the selection, even when the objects had different ones
        // before or none is now chosen.
        state.trackValid = 1;
    }
    RefreshElements(true);
    return kStatusHandled;
}

int32_t CEditObjAttrs::HandleOwn_(CUIMessage* message)
{
    // Takes one message of the dialog's own elements, from a click or from the spring-loaded
    // tracking. A result of 0 means that the name is unknown here and the canvas should have the
    // message.
    const char* name = message->IDName();
    if (!name)
        return kStatusHandled;
    for (CTextEditTable* table : {&tab1Fields_, &tab2Fields_})
        for (uint32_t i = 0; i < table->Used(); ++i)
            if (CTextEdit* f = *(*table)[i]; f && f->UserData() && message->NameEqual(static_cast<CElement*>(f->UserData())->Name())) {
                const char* text = f->GetTextFieldText();
                return TypedField_(name, text && *text);
            }
    // Exactly five characters with a digit from 1 to 3: "tab 2" passes, "tab 2 container" fails at
    // the sixth character.
    if (std::strncmp(name, "tab ", 4) == 0 && name[4] >= '1' && name[4] <= '3' && name[5] == 0) {
        const int32_t n = name[4] - '0';
        return n == currentTab ? int32_t(kStatusHandled) : ShowTab(n);
    }
    // Zero becomes 1 and any other value 0, so a mixed check is cleared by the first click and set
    // by the second.
    auto toggle = [](int32_t& v) { v = v == 0 ? 1 : 0; };
    int index = 0;
    int32_t* display[4] = {&state.hidden, &state.locked, &state.showAsBox, &state.showOrigin};
    int32_t* links[4] = {&state.inheritOffset, &state.inheritRotation, &state.inheritSize, &state.inheritDistance};
    int32_t* anim[3] = {&state.showHandles, &state.showTangents, &state.showAsRibbon};
    // The buttons and checks of one name, each bound once; an answer ends the message, nothing
    // redraws the dialog.
    using TButton = std::optional<int32_t> (*)(CEditObjAttrs& dialog, CUIMessage& message);
    // Built once and shared by all calls, so the functions capture nothing and get the dialog as
    // an argument. An empty answer goes on to the common refresh below; a value is returned at
    // once.
    static const TUINameTable<TButton> kButtons{
        {"transfer check",
         [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> {
             d.state.transfer = d.state.transfer == 0 ? 1 : 0;
             return std::nullopt;
         }},
        {"constrain lock",
         [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> {
             // In mode 2 the lock is always put to 0, whatever it was; in the other mode it
             // toggles.
             d.constrainLock = d.state.coordinateMode == 2 ? 0 : (d.constrainLock ? 0 : 1);
             return std::nullopt;
         }},
        {"hierarchy text",
         [](CEditObjAttrs& d, CUIMessage& m) -> std::optional<int32_t> { return d.CoordinateMenu_(m.XY0()); }},
        {"link text parent",
         [](CEditObjAttrs& d, CUIMessage& m) -> std::optional<int32_t> { return d.LinkMenu_(true, m.XY0()); }},
        {"link text track",
         [](CEditObjAttrs& d, CUIMessage& m) -> std::optional<int32_t> { return d.LinkMenu_(false, m.XY0()); }},
        {"link check constrain",
         [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> {
             // Anything but a firm 1, a mixed value included, becomes constrained on the first
             // click.
             const bool constrain = d.state.constrainToPath != 1;
             d.state.constrainToPath = constrain ? 1 : 0;
             d.state.pathPositionValid = constrain ? 1 : 0;
             d.constrainLock = 1;
             // Showing tab 2 again is needed because whether the position field is visible depends
             // on the constraint just changed.
             d.ShowTab(2);
             return std::nullopt;
         }},
        {"link item pos on path",
         [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> {
             if (d.state.constrainToPath != 1)
                 d.Beep_();
             else
                 d.changeMask |= 0xC0;
             return std::nullopt;
         }},
        {"cancel",
         [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> {
             // Closing ends the modal state before the window is hidden. The answer skips the
             // refresh below, and nothing edited has been applied.
             d.Close();
             d.Hide();
             d.Reset();
             return kStatusHandled;
         }},
        {"ok", [](CEditObjAttrs& d, CUIMessage&) -> std::optional<int32_t> { return d.Apply_(); }},
    };
    if (ObjAttrsIsOneOf(name, kObjAttrsDisplayChecks, 4, index))
        toggle(*display[index]);
    else if (ObjAttrsIsOneOf(name, kObjAttrsLinkChecks, 4, index))
        toggle(*links[index]);
    else if (ObjAttrsIsOneOf(name, kObjAttrsAnimChecks, 3, index))
        toggle(*anim[index]);
    else if (ObjAttrsIsOneOf(name, kObjAttrsBooleanRadios, 4, index))
        state.booleanMode = index;
    else if (ObjAttrsIsOneOf(name, kObjAttrsOrientRadios, 6, index)) {
        state.orientAxis = index % 3;
        state.orientNegative = index >= 3 ? 1 : 0;
    } else if (ObjAttrsIsOneOf(name, kObjAttrsTrajectory, 3, index))
        state.trajectoryDisplay = index;
    else if (ObjAttrsIsOneOf(name, kObjAttrsAlign, 4, index))
        state.align = index;
    else if (ObjAttrsIsOneOf(name, kObjAttrsLoop, 4, index)) {
        // A loop mode the object cannot take leaves the present choice and its light as they were.
        if (!LoopModeAllowed(index))
            return kStatusHandled;
        // With Alt held the click stores -1, which equals no index, so none of the four loop
        // buttons stays lit.
        state.loopMode = platform::IsKeyDown(VK_MENU) ? -1 : index;
    } else if (const TButton* button = kButtons.Find(name)) {
        if (const std::optional<int32_t> answer = (*button)(*this, *message))
            return *answer;
    } else {
        // Not one of the dialog's names: the caller passes the message on to the canvas.
        return 0;
    }
    RefreshElements(false);
    return kStatusHandled;
}

int32_t CEditObjAttrs::Apply_()
{
    // The name is read from the field once more, so what is applied is what the field shows, even
    // if no message followed the last change.
    if (CTextEdit* field = Field("object name")) {
        const char* text = field->GetTextFieldText();
        if (text && *text) {
            // The precision cuts the copy at kNameLimit characters, whatever the length of the
            // text.
            std::snprintf(state.name, sizeof state.name, "%.*s", int(kNameLimit), text);
            state.nameValid = 1;
        } else {
            state.nameValid = 0;
        }
    }
    // On an error the dialog stays open with its values, since closing, hiding and the
    // notifications all come after this.
    if (const int32_t err = LoadSelection(true))
        return err;
    // Told only when the applying added keys; the change of the scene itself is reported in either
    // case.
    if (keysAdded)
        if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink)
            link->NotifyKeyAdded();
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->SceneChanged();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
    }
    // The same order as for "cancel": end editing and the modal state, hide, then go back to world
    // mode.
    Close();
    Hide();
    Reset();
    return kStatusHandled;
}

int32_t CEditObjAttrs::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    // The opening request is tested before visibility, as it comes while the dialog is hidden. The
    // group check separates it from the messages of the dialog's own elements.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual(kLayout) && message->NameEqual(kLayout))
        return Open();
    if (!Visible())
        return 0;
    // Zero from HandleOwn_ means not taken, and the message falls through to the canvas; any other
    // value, error or handled, ends it here.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(kLayout))
        if (const int32_t handled = HandleOwn_(message))
            return handled;
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CreateEditObjAttrs(CEditObjAttrs*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t CreateEditObjAttrs(CEditObjAttrs*& out, const CTimer& timer, CUICmFunction* function, CResourceEnv* env)
{
    if (const int32_t err = CreateEditDialog(out, function, env))
        return err;
    // Does the set-up now if the timer allows, which spares the first opening that work; otherwise
    // Open does it. A set-up error is returned with out still pointing at the dialog made.
    return CanSetUpEarly(timer) ? out->Setup() : kNoErr;
}
