#include "quarn/controls/FieldFocus.h"

#include <cmath>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/TextEdit.h"

namespace {

bool FieldFocusShiftDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ShiftDown();
}

int32_t FieldFocusTruncated(float v)
{
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::fmax(std::fmin(double(v), 2147483647.0), -2147483648.0));
}

// The field's window has the keyboard focus (the window the keys go to).
bool FieldFocusHasKeys(const CTextEdit* field)
{
    return field && field->Window() && platform::GetFocus() == field->Window();
}

} // namespace

CTextEdit* GetElementTextEdit(const CElement* element)
{
    return element ? reinterpret_cast<CTextEdit*>(element->UserData(CExObject::kUserData3)) : nullptr;
}

int32_t ClearFieldFocusMarks(CElement* container)
{
    CElSystem* children = container ? container->Descendency() : nullptr;
    if (!children)
        return kNoErr;
    for (uint32_t n = children->Used(); n-- > 0;) {
        CElement* child = nullptr;
        if (const int32_t err = children->Element(n, child))
            return err;
        if (CTextEdit* field = GetElementTextEdit(child))
            field->ClearFocusedMark();
    }
    return kNoErr;
}

int32_t FocusNextField(CElement* parent, const SFieldFocus& how)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return kNoErr;
    const bool backwards = FieldFocusShiftDown();
    const uint32_t count = children->Used();
    CElement* first = nullptr;
    CElement* target = nullptr;
    bool found = false;
    for (uint32_t n = 0; n < count && !target; ++n) {
        const uint32_t index = backwards ? count - 1 - n : n;
        CElement* child = nullptr;
        if (const int32_t err = children->Element(index, child))
            return err;
        CTextEdit* field = how.fieldOf ? how.fieldOf(child, how.context) : GetElementTextEdit(child);
        if (field) {
            if (!first)
                first = child;
            if (FieldFocusHasKeys(field)) {
                found = true;
                field->ClearFocusedMark();
            } else if (found) {
                target = child;
            }
        }
        if (n + 1 == count && !target)
            target = first;
    }
    if (!target)
        return kNoErr;
    CTextEdit* field = how.fieldOf ? how.fieldOf(target, how.context) : GetElementTextEdit(target);
    field->SetFocus(true);
    field->SetSelection(0, CTextEdit::kSelectToEnd);
    switch (how.step) {
    case SFieldFocus::kRemember:
        if (how.current)
            *how.current = target;
        return kNoErr;
    case SFieldFocus::kNotify: {
        CAppl* appl = CAppl::Appl();
        const C2iVector pointer = appl ? appl->PointerLoc() : C2iVector(0, 0);
        CUIMessage message(CUIMessage::kUIMsgNotify, target, pointer, target->LocalToFulcrumDesktop(pointer),
                           CUIMessage::kMsgLocal);
        return target->Notification(message, target);
    }
    case SFieldFocus::kPlain: break;
    }
    return kNoErr;
}

int32_t TextFieldKeyProc(CElement* element, CElement*& target, CPlatformData& key, bool fixedStep)
{
    STextFieldKeyProc how;
    how.fixedStep = fixedStep;
    return TextFieldKeyProc(element, target, key, how);
}

int32_t TextFieldKeyProc(CElement* element, CElement*& target, CPlatformData& key, const STextFieldKeyProc& how)
{
    CAppl* appl = CAppl::Appl();
    const bool option = appl && appl->OptionDown(), shift = appl && appl->ShiftDown();
    CTextEdit* field = how.focus.fieldOf ? how.focus.fieldOf(element, how.focus.context) : GetElementTextEdit(element);
    if (!FieldFocusHasKeys(field))
        return kNoErr;
    const auto code = uint32_t(key.Message0());
    if (code == VK_ESCAPE || code == VK_RETURN)
        return kNoErr;
    if (code == VK_TAB) {
        FocusNextField(element->Parent(), how.focus);
        target = element;
        return kNoErr;
    }
    if (key.IsKeyMsg() && (code == VK_UP || code == VK_DOWN)) {
        const float step = how.fixedStep ? 1.0f : (shift ? 10.0f : (option ? 0.1f : 1.0f));
        field->StepValue(code == VK_UP, step);
    } else if (!field->FilterKey(code)) {
        field->ClampToRange();
        target = element;
    }
    const int32_t number = FieldFocusTruncated(field->GetNumber());
    if (how.typed)
        *how.typed = number;
    CUIMessage told(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    if (!how.plainMessage) {
        told.SetIDClass("text edit");
        told.SetPar2(number);
    }
    return element->Notification(told, element);
}
