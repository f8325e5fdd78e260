/*
 * Runs the sky and fog dialog: its four tabs, value fields, sun and HDRI spheres and atmosphere
 * switches. Create makes the canvas, and SetupDialog then binds the resource's elements to their
 * procedures and opens the first tab. Notifications arrive in DispatchUIMessage, which serves
 * tabs, fields and spheres itself and hands the third tab's messages to HandleAtmosphereTab.
 * Changes to the atmosphere go into the edited settings, the controls are refreshed, and
 * ApplyWorkingSettings follows. The selected page counts from 1, with 0 for none, so arrays are
 * indexed by page - 1.
 */
#include "quarn/sky/EditSkyFog.h"

#include <cstring>
#include <new>
#include <string>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/sky/SkyLabPages.h"
#include "quarn/sky/SkyLabSliders.h"
#include "quarn/sky/SkyLabSpheres.h"
#include "quarn/sky/SkyLabSunMoon.h"
#include "quarn/sky/SkyLabValueControls.h"
#include "quarn/sky/SkyLabValueEntry.h"

namespace {

// The dialog constructed last, or null; not an owning pointer.
CEditSkyFog* gCurrentEditSkyFog = nullptr;

// The items and controls that show a cursor under the pointer (124 the hand of the spheres, 112
// the arrows of a two-way drag), and the items that are washed out while inactive.
const struct {
    const char* name;
    int32_t cursor;
    // True for the elements that also get the wash-out render procedure.
    bool item;
} kEditSkyFogHover[] = {
    {"celestial control", 124, false}, {"celestial option", 124, false}, {"moon phase control", 124, false},
    {"visible item", 112, true},       {"illusion item", 112, true},     {"ring item", 112, true},
    {"stars item", 112, true},         {"comets item", 112, true},       {"atmos item rainbows", 124, true},
    {"atmos item vol", 112, true},     {"atmos item blend", 124, true},  {"atmos item fog", 124, true},
    {"atmos item haze", 124, true},    {"atmos slider pers r", 112, false}, {"atmos slider pers g", 112, false},
    {"atmos slider pers b", 112, false},
};

const char* const kEditSkyFogNumbers[] = {"azimuth text",         "altitude text",        "atmos text pers r",
                                          "atmos text pers g",    "atmos text pers b",    "HDRI x position text",
                                          "HDRI y position text", "HDRI z position text", "HDRI name text"};

const char* const kEditSkyFogAtmosphereChecks[] = {
    "atmos check rainbows",  "atmos check secondary", "atmos check vol", "atmos check blend", "atmos check blend fog",
    "atmos check blend haze", "atmos check fog",      "atmos check haze", "atmos check pers"};

// The index of the sun position fields on each tab.
constexpr int32_t kEditSkyFogAzimuthIndex[kSkyLabPageCount] = {16, 12, 15, 11};

// A null on either side counts as no match.
bool EditSkyFogNamed(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

CEditSkyFog::CEditSkyFog(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gCurrentEditSkyFog = this;
}

// Hover entries are dropped first, while the elements can still be found by name. The image list
// is deleted after its alias moonImages is cleared, and the current pointer is cleared just if no
// later dialog has taken it over.
CEditSkyFog::~CEditSkyFog()
{
    for (const auto& h : kEditSkyFogHover)
        SkyLabForgetHover(Find(h.name));
    root = nullptr;
    moonImages = nullptr;
    delete moonList_;
    if (gCurrentEditSkyFog == this)
        gCurrentEditSkyFog = nullptr;
}

// On failure out stays null and a half-made dialog is deleted, which also clears the current
// pointer that its constructor set.
int32_t CEditSkyFog::Create(CEditSkyFog*& out, CUICmFunction* function, CResourceEnv* env)
{
    out = nullptr;
    auto* made = new (std::nothrow) CEditSkyFog(function, env);
    if (!made)
        return kErrOutOfMemory;
    if (!made->IsValid()) {
        delete made;
        return kErrFailedCreation;
    }
    out = made;
    return kNoErr;
}

CEditSkyFog* CEditSkyFog::Current() { return gCurrentEditSkyFog; }

// Null before the setup has loaded the list, and for an n past its last entry.
CImage* CEditSkyFog::MoonPicture(uint32_t n) const
{
    return moonList_ && n < moonList_->Entries() ? moonList_->Image(n) : nullptr;
}

// Tab elements and the controls of the value table are required, and a missing one ends the setup
// with an error. The other elements looked up here are optional and skipped when absent.
int32_t CEditSkyFog::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, "edit skyfog"))
        return err;
    root = HoElement();
    // The cast to CSkyLab comes before the conversion to an integer, because a base class may sit
    // at another address than the whole object. Code that reads the number back must turn it into
    // a CSkyLab pointer.
    const intptr_t self = reinterpret_cast<intptr_t>(static_cast<CSkyLab*>(this));
    for (int32_t t = 0; t < kSkyLabPageCount; ++t) {
        // Names count from 1 and the arrays from 0: slot 0 holds "tab 1" and "tab 1 container".
        const std::string n = std::to_string(t + 1);
        tabButtons[t] = Find(("tab " + n).c_str());
        tabContainers[t] = Find(("tab " + n + " container").c_str());
        if (!tabButtons[t] || !tabContainers[t])
            return kErrUnexpectedType;
        tabButtons[t]->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    }
    for (const char* name : {"sun light control", "Hdri control", "sun / moon"})
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);

    // The value table: sliders get the slider procedure, fields the number procedure.
    for (auto& list : controls)
        list.clear();
    // Each control carries its field index in user data 0 and the dialog in user data 2; user data
    // 1 is left for the hover cursor set further down.
    for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
        const SSkyLabControl& row = kSkyLabControls[i];
        CElement* element = Find(row.name);
        if (!element)
            return kErrUnexpectedType;
        if (element->Descendency())
            element->SetButton(&SkyLabSliderButton);
        (void)element->SetUserData0(row.index);
        (void)element->SetUserData2(self);
        auto& list = controls[size_t(row.page - 1)];
        // Rows may come in any index order, since the list grows to fit. If index 12 comes first,
        // the list gets 13 slots and slots 0 to 11 stay empty until their rows arrive.
        if (list.size() <= size_t(row.index))
            list.resize(size_t(row.index) + 1);
        list[size_t(row.index)] = element;
    }
    for (const char* name : kEditSkyFogNumbers)
        if (CElement* element = Find(name))
            element->SetButton(&SkyLabNumberProc);
    for (const char* name : kEditSkyFogAtmosphereChecks)
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    // This loop runs last, so its elements notify the dialog whatever button procedure an earlier
    // loop gave them. The label drags in HandleAtmosphereTab depend on those notifications.
    for (const auto& h : kEditSkyFogHover) {
        CElement* element = Find(h.name);
        if (!element)
            continue;
        element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
        element->SetHeartbeat(&SkyLabHoverProc);
        (void)element->SetUserData1(h.cursor);
        if (h.item)
            element->SetRender(&SkyLabWashOutInactive);
    }

    // A repeated setup keeps the list already loaded.
    if (!moonList_) {
        moonList_ = new (std::nothrow) CIxImage(*env, "moon image", 0);
        if (!moonList_)
            return kErrOutOfMemory;
    }
    moonImages = moonList_;
    for (ESkyLabSphere w : {kSkyLabSunSphere, kSkyLabCelestialSphere, kSkyLabHdriSphere, kSkyLabMoonPhaseSphere})
        (void)SkyLabInitSphere(*this, w);
    // Page 0 makes the call below a real change of tab; with page already at 1, SelectTab would
    // return early and the setup would report an error.
    page = 0;
    return SelectTab(1) == kStatusHandled ? kNoErr : kErrUnexpectedStatus;
}

// Returns kStatusHandled just when the page changes. A tab past the last or the one already shown
// gives kNoErr, and a tab below 1 redraws the current container without switching.
int32_t CEditSkyFog::SelectTab(int32_t tab)
{
    if (tab > kSkyLabPageCount)
        return kNoErr;
    if (tab < 1) {
        if (page >= 1)
            (void)tabContainers[page - 1]->Invalidated(true);
        return kNoErr;
    }
    if (tab == page)
        return kNoErr;
    page = tab;
    for (int32_t t = 0; t < kSkyLabPageCount; ++t) {
        if (auto* button = dynamic_cast<CImElement*>(tabButtons[t]))
            (void)button->SetImOpacity(t + 1 == tab ? 1.0f : 0.0f, true);
        (void)(t + 1 == tab ? tabContainers[t]->Show(true) : tabContainers[t]->Hide(true));
    }
    // The same azimuth and altitude elements are looked up for every tab, but their place in the
    // field order differs, so their index is rewritten on each switch: 16 and 17 on tab 1, 12 and
    // 13 on tab 2.
    const int32_t azimuth = kEditSkyFogAzimuthIndex[tab - 1];
    if (CElement* e = Find("azimuth text"))
        (void)e->SetUserData0(azimuth);
    if (CElement* e = Find("altitude text"))
        (void)e->SetUserData0(azimuth + 1);
    // The HDRI position fields get indices 13, 14 and 15 on whichever tab is selected.
    for (int32_t i = 0; i < 3; ++i) {
        const char* names[3] = {"HDRI x position text", "HDRI y position text", "HDRI z position text"};
        if (CElement* e = Find(names[i]))
            (void)e->SetUserData0(13 + i);
    }
    return kStatusHandled;
}

// Needs a selected page. The index wraps at both ends: going back from 0 leads to the page's last
// index, and going forward from the last leads to 0. The result is stored so that a later Tab key
// starts from it.
int32_t CEditSkyFog::ActivateNextField(int32_t index, bool backward)
{
    const int32_t last = kSkyLabPageLastIndex[page - 1];
    int32_t next = index + (backward ? -1 : 1);
    if (next < 0)
        next = last;
    else if (next > last)
        next = 0;
    currentField[page - 1] = next;
    return SkyLabActivateNextValue(*this, next, backward);
}

int32_t CEditSkyFog::DispatchUIMessage(CUIMessage* message)
{
    // Without a selected page the page - 1 lookups below would reach before their arrays, so
    // messages are declined until a tab is open.
    if (!message || !Visible() || page < 1)
        return kNoErr;
    // Sent when the value popup asks for the next field: the class ID identifies the control being
    // left, and a nonzero Par3 means backward.
    if (message->GroupEqual("text edit popup") && message->NameEqual("activate next te")) {
        CElement* control = nullptr;
        float value = 0.0f;
        if (SkyLabFindControl(*this, message->IDClass(), control, value) == kNoErr && control)
            (void)ActivateNextField(int32_t(control->UserData0()), message->Par3() != 0);
        return kStatusHandled;
    }
    if (message->GroupEqual("edit skyfog") && message->MsgType() == CUIMessage::kUIMsgNotify) {
        if (message->ClassEqual("slider text")) {
            CElement* control = nullptr;
            float value = 0.0f;
            if (SkyLabFindControl(*this, message->IDName(), control, value) == kNoErr && control) {
                // Remembered so that the Tab key continues from the field that was clicked.
                currentField[page - 1] = int32_t(control->UserData0());
                (void)SkyLabOpenValuePopup(*this, control, value);
            }
            return kStatusHandled;
        }
        for (int32_t t = 0; t < kSkyLabPageCount; ++t)
            if (message->NameEqual(("tab " + std::to_string(t + 1)).c_str())) {
                (void)SelectTab(t + 1);
                // A click on the tab already shown counts as handled too, although SelectTab then
                // reports no change.
                return kStatusHandled;
            }
        if (message->NameEqual("sun light control") || message->NameEqual("Hdri control")) {
            const bool sun = message->NameEqual("sun light control");
            CElement* ball = Find(sun ? "sun light control" : "Hdri control");
            // The sphere tracking gets the press in the ball's own coordinates, not the desktop's.
            const C2iVector press = ball->FulcrumDesktopToLocal(PointerLocation());
            (void)SkyLabTrackSphere(*this, sun ? kSkyLabSunSphere : kSkyLabHdriSphere, press);
            if (sun)
                SkyLabShowSunAngles(*this, true, true);
            // The apply step runs once the tracking call has returned.
            ApplyWorkingSettings(true, true);
            return kStatusHandled;
        }
    }
    // The result is dropped on purpose of the flow: the third tab's messages still go on to the
    // base class afterwards. Track end messages also come this way, because the block above takes
    // notifications alone.
    if (message->GroupEqual("edit skyfog") && page == 3)
        (void)HandleAtmosphereTab(message);
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CEditSkyFog::HandleAtmosphereTab(CUIMessage* message)
{
    SSkySettings& s = edited;
    // The chosen colour comes in Par3. It is stored, painted into the swatch named by the message
    // and applied; the name tests below do not match the swatches, so control runs through to the
    // end.
    if (message->MsgType() == CUIMessage::kUIMsgTrackEnd) {
        const bool fog = message->NameEqual("atmos color fog");
        if (fog || message->NameEqual("atmos color haze")) {
            const CImVector colour(uint32_t(message->Par3()));
            (fog ? s.fogColor : s.hazeColor) = colour;
            (void)SkyLabPaintColorSwatch(colour, Find(message->IDName()), true);
            ApplyWorkingSettings(true, true);
        }
    }
    // The blend group's state is read from its check image, whereas the other groups read theirs
    // from a settings field. It is taken once here, before a branch below can change the image.
    const bool blend = SkyLabIsCheckOn(Find("atmos check blend"));
    // A switch of the settings toggled, its group refreshed, the apply step run.
    const struct {
        const char* name;
        // Points into the edited settings, so toggling through it changes them directly.
        uint8_t* field;
        void (*refresh)(CSkyLab&, bool);
    } switches[] = {
        {"atmos check rainbows", &s.rainbows, &SkyLabRefreshRainbows},
        {"atmos check vol", &s.volumetricOn, &SkyLabRefreshVolumetric},
        {"atmos check fog", &s.fogOn, &SkyLabRefreshFog},
        {"atmos check haze", &s.hazeOn, &SkyLabRefreshHaze},
        {"atmos check pers", &s.perspectiveOn, &SkyLabRefreshPerspective},
    };
    for (const auto& w : switches)
        if (message->NameEqual(w.name)) {
            *w.field = *w.field ? 0 : 1;
            // The group is refreshed after the toggle, so that it can show the new state, and
            // before the settings are applied.
            w.refresh(*this, true);
            ApplyWorkingSettings(true, true);
            return kStatusHandled;
        }
    // A check that only works while its group is on: its image and its switch toggled.
    const struct {
        const char* name;
        uint8_t* field;
        bool allowed;
    } dependents[] = {
        {"atmos check secondary", &s.secondaryRainbow, s.rainbows != 0},
        {"atmos check blend fog", &s.blendFog, blend},
        {"atmos check blend haze", &s.blendHaze, blend},
    };
    for (const auto& d : dependents)
        if (message->NameEqual(d.name)) {
            // While the group is off the click is still reported as handled, but neither the
            // switch nor its image changes.
            if (d.allowed) {
                *d.field = *d.field ? 0 : 1;
                SkyLabSetCheckImage(Find(d.name), *d.field, true);
                ApplyWorkingSettings(true, true);
            }
            return kStatusHandled;
        }
    if (message->NameEqual("atmos check blend")) {
        // blend still holds the state before the click, so the image is set to its opposite before
        // the group is refreshed.
        SkyLabSetCheckImage(Find("atmos check blend"), blend ? 0 : 1, true);
        SkyLabRefreshBlend(*this, true);
        ApplyWorkingSettings(true, true);
        return kStatusHandled;
    }
    // Each item label drives a pair of sliders, one for each drag direction, and does so just
    // while its group is on.
    const struct {
        const char* item;
        const char* horizontal;
        const char* vertical;
        bool allowed;
    } items[] = {
        {"atmos item rainbows", "atmos slider radius", "atmos slider opacity", s.rainbows != 0},
        {"atmos item vol", "atmos slider density", "atmos slider quality", s.volumetricOn != 0},
        {"atmos item blend", "atmos slider color", "atmos slider luminance", blend},
        {"atmos item fog", "atmos slider fog density", "atmos slider fog thick", s.fogOn != 0},
        {"atmos item haze", "atmos slider haze density", "atmos slider haze thick", s.hazeOn != 0},
    };
    for (const auto& i : items)
        if (message->NameEqual(i.item)) {
            if (i.allowed)
                SkyLabTrackItemLabel(*this, PointerLocation(), Find(i.horizontal), Find(i.vertical));
            return kStatusHandled;
        }
    const char* const labels[3] = {"atmos slider pers r", "atmos slider pers g", "atmos slider pers b"};
    const char* const fields[3] = {"atmos text pers r", "atmos text pers g", "atmos text pers b"};
    for (int32_t c = 0; c < 3; ++c)
        if (message->NameEqual(labels[c])) {
            // The drag works on the text field of the same channel, and just while the perspective
            // switch is on.
            if (CElement* field = Find(fields[c]); field && s.perspectiveOn)
                SkyLabTrackDragLabel(*this, PointerLocation(), field);
            return kStatusHandled;
        }
    return kStatusHandled;
}

int32_t CEditSkyFog::HandleKeyDown(CPlatformData& data)
{
    // The Tab key is taken here while no value popup is open; with one open, the key goes to the
    // base class. A result other than kStatusHandled becomes kNoErr, so an error code does not
    // reach the caller.
    if (Visible() && page >= 1 && data.KeyCode() == VK_TAB && !ValuePopupVisible())
        return SkyLabActivateNextValue(*this, currentField[page - 1], data.ShiftWasDown()) == kStatusHandled
                   ? kStatusHandled
                   : kNoErr;
    return CUIHostCanvas::HandleKeyDown(data);
}

int32_t CEditSkyFog::HandleButtonDown(CPlatformData& data)
{
    // An open value popup is dealt with before the base class passes the click on to an element.
    SkyLabCloseValuePopupForClick(*this);
    return CUIHostCanvas::HandleButtonDown(data);
}
