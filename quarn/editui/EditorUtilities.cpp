/*
 * Answers small questions for the dialogs and moves numbers into and out of their text fields.
 * Nothing is remembered between calls: the caller keeps what must last, such as the cursor of the
 * selection walk. The arrow-key procedure ties several parts together: it finds the field of its
 * element, picks a step from the modifier keys held, changes the value and then passes the key on
 * to the general field handling.
 */
#include "quarn/editui/EditorUtilities.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/ui/Element.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

bool NearlyEqual(double a, double b, double epsilon)
{
    return std::fabs(a - b) < epsilon;
}

int32_t NextSelectedObject(C3dObjectSpoolTable& table, C3dObject*& object, uint32_t& cursor)
{
    if (table.Used() == 0)
        return kErrNotFound;
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // With entries 2 and 5 selected and the cursor at 0, the first call gives entry 2 and leaves
    // the cursor at 3, the second gives entry 5 and leaves it at 6. Entries that are null or no
    // C3dObject are passed over.
    for (uint32_t i = cursor; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (o && (o->Flags() & C3dObject::kSelected)) {
            object = o;
            cursor = i + 1;
            return kNoErr;
        }
    }
    // The cursor is left at the end, so a repeated call finds nothing again; object keeps its
    // former value.
    cursor = table.Used();
    return kErrNotFound;
}

bool CanSetUpEarly(const CTimer& timer)
{
    if (timer.DeltaTicks() >= 600)
        return false;
    MSG waiting{};
    for (UINT press : {UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONDOWN), UINT(WM_MBUTTONDOWN)})
        if (platform::PeekMessage(waiting, HWND(0), press, press, false))
            return false;
    return true;
}

int32_t ShowNumber(CTextEdit* field, double value, bool empty)
{
    if (!field)
        return kErrGeneric;
    if (empty)
        field->SetText("");
    else if (std::fabs(value - std::round(value)) < 0.001)
        field->SetInt(int32_t(std::round(value)));
    else
        field->SetFloat(float(value));
    return kNoErr;
}

int32_t ShowTableField(uint32_t i, CTextEditTable& table)
{
    if (i >= table.Used())
        return kErrInvalidParameter;
    if (CTextEdit* field = *table[i]) {
        field->Show();
        field->SelectAll(true);
    }
    return kNoErr;
}

int32_t HideTableField(uint32_t i, CTextEditTable& table)
{
    if (i >= table.Used())
        return kErrInvalidParameter;
    if (CTextEdit* field = *table[i]) {
        field->SetFocus(false);
        field->SetSelection(0, 0);
        field->Hide();
    }
    return kNoErr;
}

int32_t SteppedNumberFieldKey(void* userData, LPARAM* keyData, CPlatformData& event,
                              bool (*commandField)(const char* name))
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    if (!field || !field->IsEnabled() || !field->IsFocused())
        return 0;
    const uint32_t key = uint32_t(event.WParam());
    if (key == VK_UP || key == VK_DOWN) {
        // An arrow's key-up ends here and does not reach TextFieldKey, so one press does not step
        // twice.
        if (event.Message() != WM_KEYDOWN && event.Message() != WM_SYSKEYDOWN)
            return 0;
        const double step = NumberFieldStep(commandField(element->Name()), platform::IsKeyDown(VK_CONTROL),
                                            platform::IsKeyDown(VK_MENU), platform::IsKeyDown(VK_SHIFT));
        field->StepValue(key == VK_UP, float(step));
    }
    return TextFieldKey(userData, keyData, event);
}

double NumberFieldStep(bool commandField, bool command, bool option, bool shift)
{
    if (commandField && command) {
        if (option && shift)
            return 2.56;
        if (option)
            return 0.08;
        return shift ? 10.24 : 5.12;
    }
    // Command is ignored outside the Command fields, and Shift wins over Option: both together
    // step by 10.
    if (shift)
        return 10.0;
    return option ? 0.1 : 1.0;
}
