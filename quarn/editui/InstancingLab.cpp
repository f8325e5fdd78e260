/*
 * Runs a modal window with a painter page and a brush page, one of them shown at a time. Opening
 * it hands the document and its first selected object to the painter page, then shows the page
 * recorded in shownPage. That field also decides which page's controls are offered a message and
 * which preview the heartbeat renders. The brush page copies its sliders into a model, lets
 * BrushPageControlCallback work on it and restarts its preview. Its species list is built from the
 * painter page's sources, so those are refilled first.
 */
#include "quarn/editui/InstancingLab.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <iterator>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/controls/ColourField.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

namespace {

// The previews render at most this many ticks a heartbeat, so the lab stays responsive.
constexpr uint32_t kInstancingLabPreviewTicks = 3;
// The tab highlights show entry 1 of their list when their page is shown.
constexpr uint32_t kInstancingLabTabLit = 1;

// Null for a null control and for one whose parent canvas is not a CInstancingLab, so callers must
// test the result.
CInstancingLab* InstancingLabOf(CUIControl* control)
{
    return control ? dynamic_cast<CInstancingLab*>(control->ParentCanvas()) : nullptr;
}

void InstancingLabLightTab(CElement* tab, bool lit)
{
    if (auto* image = dynamic_cast<CImElement*>(tab))
        image->SetImage(lit ? kInstancingLabTabLit : 0u, false, false, false, true);
}

}  // namespace

// ==== The window =====================================================================================

CInstancingLab::CInstancingLab(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, CCanvas::EStyle(0x80000000u)), appl_(appl)
{
    painterPage.SetLab(this);
    brushPage.SetLab(this);
}

CInstancingLab::~CInstancingLab()
{
    // The heartbeat callback gets this window as a bare pointer, so the subscription must end
    // before the window is gone.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
}

int32_t CreateInstancingLab(CInstancingLab*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl)
{
    return CreateEditDialog(out, function, env, appl);
}

int32_t CInstancingLab::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // The layout must be loaded first, because the tabs, pages and buttons below are looked up by
    // name in it.
    if (const int32_t err = SetupFromRes(*env, "instlab"))
        return err;
    if (FindGetElementProcs("painter tab hilite", painterTab, &CUIHostCanvas::DefLocalNotifyButton, nullptr,
                            nullptr) != kNoErr ||
        FindGetElementProcs("brushed tab hilite", brushTab, &CUIHostCanvas::DefLocalNotifyButton, nullptr,
                            nullptr) != kNoErr)
        return kErrNotFound;
    CElSystem* elements = HoElement() ? HoElement()->Descendency() : nullptr;
    painterPage.Create(this, elements, "painter page");
    brushPage.Create(this, elements, "brushed page");
    // How far the pages got is read from their members: a missing container or preview element
    // fails the set-up.
    if (!painterPage.Container() || !brushPage.Container() || !painterPage.topViewElement ||
        !brushPage.previewElement)
        return kErrNotFound;
    // The lambda captures nothing, so the window reaches it as the identity number and is cast
    // back. The base canvas gets each beat first; the lab's own work runs only when
    // PreHeartbeatCheck raises no objection.
    if (!SubscribeEditDialogHeartbeat(
            this,
            [](intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data) -> int32_t {
                CHoCanvas::Heartbeat(identity, parms, data);
                auto* lab = reinterpret_cast<CInstancingLab*>(identity);
                return lab && !lab->PreHeartbeatCheck(parms) ? lab->Heartbeat() : 0;
            },
            heartbeatSubscribed_))
        return kErrFailedCreation;
    if (FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey) != kNoErr ||
        FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey) !=
            kNoErr)
        return kErrNotFound;
    // This only records the choice; OpenOnSelection passes it to ShowPage later.
    shownPage = kPainterPage;
    return kNoErr;
}

int32_t CInstancingLab::ShowPage(int32_t page)
{
    // The number is checked before anything is hidden, so an unknown page leaves the current one
    // standing.
    if (page != kPainterPage && page != kBrushPage)
        return page - 1;
    // Both pages are hidden and both tabs put out first, so the switch does not depend on what was
    // shown before. Asking for the page already shown simply refreshes it.
    painterPage.Hide();
    brushPage.Hide();
    InstancingLabLightTab(painterTab, false);
    InstancingLabLightTab(brushTab, false);
    if (page == kPainterPage) {
        // A mixed brush composed on the brush page becomes a choice of the painter.
        painterPage.FillSourceCombo();
        painterPage.Show();
        InstancingLabLightTab(painterTab, true);
    } else {
        // The preview and the species list are brought up to date while the page is still hidden.
        brushPage.RefreshPreview();
        brushPage.Show();
        InstancingLabLightTab(brushTab, true);
    }
    shownPage = page;
    if (HoElement())
        HoElement()->Invalidated(true);
    return kNoErr;
}

int32_t CInstancingLab::OpenOnSelection(C3dDocument* doc)
{
    if (!doc)
        return kErrInvalidParameter;
    if (!IsSetup())
        if (const int32_t err = Setup())
            return err;
    C3dObjectTable& selection = doc->SelectionTable();
    // Only the first entry of the selection is edited; further selected objects are not looked at
    // here.
    C3dObject* target = selection.Used() > 0 ? *selection[0] : nullptr;
    if (!target)
        return kErrGeneric;
    document = doc;
    if (const int32_t err = painterPage.OpenOnSelection(doc, target))
        return err;
    ShowPage(shownPage);
    // The flag is set before the modal call, so that Close and HandleKeyDown already find it true
    // if they run during that call.
    modal = true;
    OpenEditDialogModal(*this);
    return kStatusHandled;
}

void CInstancingLab::Close()
{
    // EndModal is called only while the flag is set, so closing a window that is not modal merely
    // hides it and brings the menu bar back.
    if (modal)
        EndModal();
    modal = false;
    Hide();
    if (appl_)
        appl_->ShowMenuBar();
}

int32_t CInstancingLab::Heartbeat()
{
    if (!Visible())
        return kNoErr;
    // The previews render a slice a beat while they have a picture to finish.
    CPreviewObject* preview = shownPage == kPainterPage ? &painterPage.renderPreview : &brushPage.objectPreview;
    CImElement* element = shownPage == kPainterPage ? painterPage.renderElement : brushPage.previewElement;
    // Nothing is done without an element or picture, when no rendering is pending, or while a
    // slice is still running; the last test keeps a beat from starting a render inside another.
    if (!element || !preview->Image() || !preview->RaytracePreview().renderPending || preview->IsRendering())
        return kNoErr;
    const CiRect r = element->Location();
    // The area is given in the picture's own coordinates: an element 200 by 150 renders into 0, 0,
    // 200, 150 wherever it lies in the window.
    preview->RenderPreview(nullptr, CiRect(0, 0, r.Width(), r.Height()), kInstancingLabPreviewTicks);
    element->ImChanged(false, false, true);
    return kNoErr;
}

// Puts both pages back to their starting state and drops the pointers to the document and the
// forwarding page, so nothing here still refers to the former document. The page is switched only
// after set-up, since the tabs and containers are bound there.
void CInstancingLab::ResetPages()
{
    painterPage.ResetToStart();
    brushPage.SetSliderDefaults();
    brushPage.Species().clear();
    brushName.clear();
    document = nullptr;
    forwardTo = nullptr;
    if (IsSetup())
        ShowPage(kPainterPage);
}

int32_t CInstancingLab::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const char* name = message->IDName();
    // A new document: sent whether the lab is shown or not.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && UINameIs(name, "reset pages")) {
        ResetPages();
        return kStatusHandled;
    }
    if (!Visible())
        return kNoErr;
    if (message->MsgType() == CUIMessage::kUIMsgNotify) {
        if (UINameIs(name, "ok") || UINameIs(name, "cancel")) {
            const bool cancel = UINameIs(name, "cancel");
            // Both buttons take the same path, differing in the flag given to Finish and in the
            // answer. Finish runs before Close, while the window is still shown.
            painterPage.Finish(cancel);
            if (CMenu* menu = brushPage.speciesCombo.Menu())
                menu->RemoveAll();
            Close();
            return cancel ? int32_t(kStatusCancelled) : int32_t(kNoErr);
        }
        if (UINameIs(name, "painter tab hilite")) {
            ShowPage(kPainterPage);
            return kStatusHandled;
        }
        if (UINameIs(name, "brushed tab hilite")) {
            ShowPage(kBrushPage);
            return kStatusHandled;
        }
        // A name the painter's tools do not handle falls through to the control lists below.
        if (shownPage == kPainterPage && painterPage.ToolMessage(name) == kStatusHandled)
            return kStatusHandled;
    }
    // A page set in forwardTo takes precedence over the shown one. If it is neither of the two
    // pages, both branches below are skipped and the base canvas gets the message.
    CDlgPage* page = forwardTo ? forwardTo
                     : shownPage == kPainterPage ? static_cast<CDlgPage*>(&painterPage)
                                                 : static_cast<CDlgPage*>(&brushPage);
    if (page == &painterPage) {
        // A control list answers kNoErr when it has taken the message, which is turned into
        // kStatusHandled here. The second list is asked only if the first did not take it.
        if (painterPage.sliders.DispatchUIMessage(message) == kNoErr ||
            painterPage.others.DispatchUIMessage(message) == kNoErr)
            return kStatusHandled;
    } else if (page == &brushPage) {
        if (brushPage.sliders.DispatchUIMessage(message) == kNoErr ||
            brushPage.others.DispatchUIMessage(message) == kNoErr)
            return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CInstancingLab::HandleButtonDown(CPlatformData& data)
{
    // An open text popup is closed before the press is passed on, so the press meets the dialog
    // without it.
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(false);
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CInstancingLab::HandleKeyDown(CPlatformData& data)
{
    if (Visible() && modal && data.CommandWasDown()) {
        // Z is accepted from the low byte of the character or from the key code. The shown page is
        // not consulted, so the painter's stroke undo toggles from the brush page too.
        const uint32_t c = data.CharCode() & 0xFFu;
        const uint32_t k = data.KeyCode();
        if (c == 'z' || c == 'Z' || k == 'z' || k == 'Z') {
            painterPage.ToggleStrokeUndo();
            return kStatusHandled;
        }
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

// ==== The brush page ==================================================================================

CBrushEdPage::~CBrushEdPage()
{
    // The element may still show the picture that belongs to objectPreview. It is taken off before
    // that member is destroyed, or the element would keep a pointer to a dead picture; any other
    // picture is left in place.
    if (previewElement && previewElement->Image() == objectPreview.OwnImage())
        previewElement->ImResetImage(false, false, false);
    objectPreview.SetImageElement(nullptr);
    objectPreview.SetPreviewedObject(nullptr, false);
}

int32_t CBrushEdPage::SetupDlg()
{
    CUIHostCanvas* canvas = ParentCanvas();
    CElement* page = Container();
    if (!canvas || !page)
        return kErrNotFound;
    previewElement = FindEditDialogElement<CImElement>(page, "object preview");
    if (!previewElement)
        return kErrNotFound;
    const CiRect r = previewElement->Location();
    // The scene is made at the element's size, so the picture fits it without scaling, and its own
    // picture is attached only after this succeeds.
    if (const int32_t err = objectPreview.SetupScene(r.Width(), r.Height(), true))
        return err;
    objectPreview.SetImage(objectPreview.OwnImage());
    objectPreview.SetImageElement(previewElement);
    if (objectPreview.OwnImage())
        previewElement->SetImage(objectPreview.OwnImage(), true, true, false, false, false);
    if (CElement* options = FindEditDialogElement(page, "render preview options"))
        options->SetButton(&CUIHostCanvas::DefLocalNotifyButton);

    scaleSlider.Create(canvas, page, "scale slider", &ControlCallback);
    rotationSlider.Create(canvas, page, "rotation slider", &ControlCallback);
    seedSlider.Create(canvas, page, "random seed slider", &ControlCallback);
    proportionSlider.Create(canvas, page, "proportion slider", &ControlCallback);
    speciesCombo.Create(canvas, page, "brush species combo", &ControlCallback);
    if (!scaleSlider.Element() || !rotationSlider.Element() || !seedSlider.Element() ||
        !proportionSlider.Element() || !speciesCombo.Element())
        return kErrNotFound;
    // The order of this array fixes the control numbers: entry i gets kBrushScaleSlider + i, so
    // the seed slider at index 2 gets kBrushScaleSlider + 2. Reordering it would change the number
    // that BrushPageControlCallback receives for a slider.
    CUIControl* controls[] = {&scaleSlider, &rotationSlider, &seedSlider, &proportionSlider};
    for (size_t i = 0; i < std::size(controls); ++i) {
        controls[i]->SetControlID(uint32_t(kBrushScaleSlider + int32_t(i)));
        sliders.AddControl(controls[i]);
    }
    speciesCombo.SetControlID(kBrushSpeciesCombo);
    others.AddControl(&speciesCombo);
    // The pie chart joins neither control list, so DispatchUIMessage does not offer it messages
    // through them; it reports by ControlCallback.
    pieChart.SetControlID(kBrushPieChart);
    pieChart.Create(canvas, page, "pie chart", &ControlCallback);
    if (!pieChart.Element() || !pieChart.Background())
        return kErrNotFound;
    model.pieChart = &pieChart;
    SetSliderDefaults();
    return kNoErr;
}

// Scale and rotation sliders carry two values, the second set by SetValue and the first by
// ShowMinValue: scale starts as the pair 80 and 120, rotation as 0 and 5.73.
void CBrushEdPage::SetSliderDefaults()
{
    scaleSlider.SetMinimum(1.0f);
    scaleSlider.SetMaximum(200.0f);
    scaleSlider.SetValue(120.0f);
    scaleSlider.ShowMinValue(80.0f, true);
    rotationSlider.SetMinimum(0.0f);
    rotationSlider.SetMaximum(360.0f);
    rotationSlider.SetValue(5.73f);
    rotationSlider.ShowMinValue(0.0f, true);
    seedSlider.SetMinimum(1.0f);
    seedSlider.SetMaximum(100.0f);
    seedSlider.SetValue(50.0f);
    proportionSlider.SetMinimum(0.0f);
    proportionSlider.SetMaximum(100.0f);
    proportionSlider.SetValue(33.0f);
    // These repeat the numbers given to the sliders above, first value before second in each pair.
    // Change both together, or the model and the controls disagree until the next HandleControl.
    model.sliders = {80.0, 120.0, 0.0, 5.73, 50.0, 33.0};
}

void CBrushEdPage::FillSpeciesCombo()
{
    CMenu* menu = speciesCombo.Menu();
    if (!menu || !lab_)
        return;
    menu->RemoveAll();
    model.comboNames.clear();
    model.comboObjects.clear();
    // The painter's list must be refilled before it is read, so that the entries below match its
    // current sources.
    lab_->painterPage.FillSourceCombo();
    const std::vector<C3dObject*>& objects = lab_->painterPage.SourceObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::string shown = BrushMenuName(objects[i]->Name());
        // Item number, name and object run in step: item kFirstSourceItem + i stands for entry i
        // of both model lists. The menu shows the text from BrushMenuName, while the model keeps
        // the object's own name.
        menu->AppendItem(CMenuItem(shown.c_str(), CPainterPage::kFirstSourceItem + int32_t(i)));
        model.comboNames.push_back(objects[i]->Name());
        model.comboObjects.push_back(objects[i]);
    }
}

void CBrushEdPage::RefreshPreview()
{
    FillSpeciesCombo();
    SBrushSpecies current;
    pieChart.CurrentSpecies(current);
    C3dObject* object = current.element.object;
    objectPreview.SetPreviewedObject(object, true);
    objectPreview.SetupKeyLight(true);
    objectPreview.RefreshLighting();
    objectPreview.RebuildScene();
    // No rendering happens here. The restart comes after the object, light and scene are in place,
    // and Heartbeat then draws the picture in slices while it is pending.
    objectPreview.RaytracePreview().Restart(1);
    if (previewElement)
        previewElement->Invalidated(true);
}

// One static callback serves the page's controls and finds its window through the control's parent
// canvas. A message without a control, or from another kind of canvas, is ignored.
int32_t CBrushEdPage::ControlCallback(CUIControl::_CtrlMessage* message)
{
    CInstancingLab* lab = message ? InstancingLabOf(message->control) : nullptr;
    if (lab && message->control)
        lab->brushPage.HandleControl(*message->control);
    return 0;
}

// Data goes from the controls to the model, through BrushPageControlCallback, and for some
// controls back again. The preview is then restarted whichever control sent the message.
void CBrushEdPage::HandleControl(CUIControl& control)
{
    const uint32_t id = control.ControlID();
    // All six values are copied, not just the one that moved, so the model matches the sliders
    // before the callback reads it.
    model.sliders.scaleFirst = scaleSlider.MinValue();
    model.sliders.scaleSecond = scaleSlider.Value();
    model.sliders.rotationFirst = rotationSlider.MinValue();
    model.sliders.rotationSecond = rotationSlider.Value();
    model.sliders.seed = seedSlider.Value();
    model.sliders.proportion = proportionSlider.Value();
    if (id == kBrushSpeciesCombo) {
        const int32_t identity = speciesCombo.Identity();
        // The choice counts from 1, with 0 for no source: the third source has identity
        // kFirstSourceItem + 2 and becomes 3, and any identity below kFirstSourceItem becomes 0.
        model.chosenItem = identity >= CPainterPage::kFirstSourceItem ? identity - CPainterPage::kFirstSourceItem + 1 : 0;
    }
    BrushPageControlCallback(model, int32_t(id));
    // After a pie chart or species message the model's values are put back into the sliders. After
    // a slider's own message this is skipped, so the control being dragged is not set again from
    // here.
    if (id == kBrushPieChart || id == kBrushSpeciesCombo) {
        scaleSlider.SetValue(float(model.sliders.scaleSecond));
        scaleSlider.ShowMinValue(float(model.sliders.scaleFirst), true);
        rotationSlider.SetValue(float(model.sliders.rotationSecond));
        rotationSlider.ShowMinValue(float(model.sliders.rotationFirst), true);
        seedSlider.SetValue(float(model.sliders.seed));
        proportionSlider.SetValue(float(model.sliders.proportion));
    }
    SBrushSpecies current;
    pieChart.CurrentSpecies(current);
    // The object is read again after the callback, which may have changed the current species. The
    // lighting is left as RefreshPreview set it.
    objectPreview.SetPreviewedObject(current.element.object, true);
    objectPreview.RebuildScene();
    objectPreview.RaytracePreview().Restart(1);
    if (previewElement)
        previewElement->Invalidated(true);
}
