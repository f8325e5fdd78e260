#include "quarn/renderui/DocSetup.h"

#include <cstdio>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

constexpr const char* kDocSetupChecks[] = {"check aa", "check aa normal", "check aa fine", "check report",
                                           "constrain prop"};

int32_t DocSetupNotify(CElement* element)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    message.SetAllFlags(CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

} // namespace

CDocSetup* CDocSetup::sDocSetup = nullptr;
CElement* CDocSetup::sLastSizeButton = nullptr;
CElement* CDocSetup::sCurrentResolution = nullptr;

CDocSetup::CDocSetup(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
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
    (void)fields_.DeleteFields();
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
        CElement* found = nullptr;
        return FindGetElementProcs(name, found, button, nullptr, key) == kNoErr ? found : nullptr;
    };
    (void)bind("ok", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImOKKey);
    (void)bind("cancel", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImCancelKey);
    char name[32];
    for (uint32_t i = 0; i < kResolutions; ++i) {
        CResItem& item = resolutions_[i];
        std::snprintf(name, sizeof name, "render res %u", i);
        item.element = bind(name, &DocSetupResolutionClick, nullptr);
        std::snprintf(name, sizeof name, "render res %u title", i);
        item.titleElement = bind(name, nullptr, nullptr);
        item.selected = i == kDefaultResolution ? 1 : 0;
    }
    sCurrentResolution = resolutions_[kDefaultResolution].element;
    titleElement_ = dynamic_cast<CTxElement*>(bind("doc title", nullptr, nullptr));
    for (const char* check : kDocSetupChecks)
        (void)bind(check, &CUIHostCanvas::DefLocalNotifyButton, nullptr);
    constrainProportions = 1;
    SetElementOn(false, bind("constrain prop", &CUIHostCanvas::DefLocalNotifyButton, nullptr), true);
    for (uint32_t i = 0; i < kSizePresets; ++i) {
        std::snprintf(name, sizeof name, "doc size%u", i);
        (void)bind(name, &DocSetupSizeButton, nullptr);
    }
    if (fields_.Used() == 0)
        for (const char* field : kFieldNames)
            (void)BindDocSetupTextField(field, *this);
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
    (void)SetLocation(CiRect(0, 0, size.Height(), size.Width()), 0x400 | 0x800, nullptr, C2Vector(0.0f, 0.0f),
                      C2Vector(1.0f, 1.0f));
    BeginModal(false);
    ClearTextFieldMarks(*this);
    currentTextElement = firstField_;
    if (CTextEdit* field = FieldOfElement(firstField_)) {
        (void)field->SetFocus(true);
        (void)field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    return true;
}

void CDocSetup::Close_()
{
    EndModal();
    (void)Hide();
    ClearTextFieldMarks(*this);
    currentTextElement = nullptr;
    sLastSizeButton = nullptr;
}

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
    if (notify && message->GroupEqual(kLayout) && message->NameEqual(kLayout)) {
        if (int32_t err = Setup())
            return err;
        (void)ShowDocSetup(renderStateSource ? renderStateSource() : 0);
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (!notify || !message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    if (message->ClassEqual("text edit") || message->ClassEqual("doc size"))
        return kStatusHandled;
    if (message->ClassEqual("render res")) {
        for (CResItem& item : resolutions_)
            item.selected = message->NameEqual(item.element ? item.element->Name() : "") ? 1 : 0;
        return kStatusHandled;
    }
    if (message->NameEqual("constrain prop")) {
        constrainProportions = constrainProportions ? 0 : 1;
        ToggleCheck_("constrain prop");
        return kStatusHandled;
    }
    if (message->NameEqual("check report")) {
        report = report ? 0 : 1;
        ToggleCheck_("check report");
        return kStatusHandled;
    }
    if (message->NameEqual("cancel") || message->NameEqual("ok")) {
        Close_();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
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
    CDocSetup::sCurrentResolution = element;
    return DocSetupNotify(element);
}

int32_t DocSetupSizeButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    CDocSetup::sLastSizeButton = element;
    SetElementOn(true, element, true);
    C2iVector last;
    // Waits 2 ticks, then until the mouse button is released, wherever the pointer is then.
    (void)CUIHostCanvas::TrackPress_(element, event.PointerLoc(), last, [](bool) {});
    (void)DocSetupNotify(element);
    SetElementOn(true, element, false);
    return 0;
}
