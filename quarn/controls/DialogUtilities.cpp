/*
 * Helpers for dialogs: focus handling for edit fields, plug-in lists shown in message boxes, a hit
 * test, file filter strings and covers for panels. ShowAllPlugInLists runs ShowPlugInList once for
 * each of four kinds, and each run loads, lists and unloads its plug-ins before the next begins.
 */
#include "quarn/controls/DialogUtilities.h"

#include <cstdint>
#include <cstring>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/Element.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

namespace {

// The text the list is built in holds at most this many bytes.
constexpr size_t kPlugInListBytes = 4096;

} // namespace

int32_t ClearFocusedTextFields(CElement* element)
{
    CTextFieldHost* host = TextFieldHostOf(element);
    if (!host)
        return kErrInvalidParameter;
    ClearFieldFocus(*host);
    return kNoErr;
}

void FocusValuePopupField(CTextEdit* field, float value, double& lastValue, float& popupValue)
{
    if (field) {
        CTextEdit::SetNumber(field, value);
        field->SelectAll(false);
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    // Both values are recorded even when there is no field to show them.
    lastValue = double(value);
    popupValue = value;
}

void CPlugInCatalog::Beep()
{
    FulcrumBeep_();
}

void CPlugInCatalog::ShowText(const char* title, const char* text)
{
    platform::MessageBox(0, text, title, MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONINFORMATION);
}

void ShowPlugInList(CPlugInCatalog& catalog, const char* extension, const char* title)
{
    std::string text;
    text.reserve(kPlugInListBytes);
    int32_t results[4] = {};
    results[0] = catalog.LoadPlugIns(extension);
    // Finding no plug-in of this kind is not a failure; the box then appears with whatever names
    // were collected.
    if (results[0] == kErrFileNotFound)
        results[0] = kNoErr;
    // The later steps run even if loading failed, so the unloading is reached in every case.
    results[1] = catalog.ClearFormatList();
    results[2] = catalog.CollectNames(text);
    results[3] = catalog.UnloadAllPlugIns();
    bool all = true;
    for (int32_t result : results)
        if (result != kNoErr) {
            // One beep sounds for each failed step, and a single failure suppresses the box.
            catalog.Beep();
            all = false;
        }
    if (text.size() >= kPlugInListBytes)
        text.resize(kPlugInListBytes - 1);
    if (all)
        catalog.ShowText(title, text.c_str());
}

void ShowAllPlugInLists(CPlugInCatalog& catalog)
{
    ShowPlugInList(catalog, ".vlo", "Import Object Plug-ins");
    ShowPlugInList(catalog, ".vlb", "Export Object Plug-ins");
    ShowPlugInList(catalog, ".vli", "Image Export Plug-ins");
    ShowPlugInList(catalog, ".vlm", "Movie Export Plug-ins");
}

bool PointInElementRect(const C2iVector& topLeft, const C2iVector& point, const CElement& element)
{
    const CiRect& r = element.Location();
    // The far edges count as inside: a left edge of 10 and a width of 20 accept x from 10 to 30.
    // The sums are 64-bit so that large coordinates cannot overflow.
    return point.x >= topLeft.x && point.y >= topLeft.y && int64_t(point.x) <= int64_t(topLeft.x) + r.Width() &&
           int64_t(point.y) <= int64_t(topLeft.y) + r.Height();
}

std::string TextListFilter(CResourceEnv* env, const char* listName)
{
    std::string filter;
    if (!env)
        return filter;
    CIxText list(*env, listName, CIxText::kNone);
    if (list.Result() != kNoErr || !list.IsValid())
        return filter;
    CIxTxHolder holder(&list, true);
    for (uint32_t i = 0; i < list.Entries(); ++i) {
        const char* text = list.Text(i);
        // The first missing or invalid entry ends the list, even if more follow.
        if (!text || std::strcmp(text, CIxText::kInvalidText) == 0)
            break;
        filter.append(text);
        filter.push_back('\0');
    }
    // Each text already ends in a zero, and this extra one marks the end of the whole list. An
    // empty filter stays empty.
    if (!filter.empty())
        filter.push_back('\0');
    return filter;
}

int32_t AddCoverElement(CElement* element, CElement::TRenderProc wash)
{
    if (!element)
        return kErrInvalidParameter;
    const CiRect box = element->LocalLocation();
    // The cover starts at 0, 0 because it lies inside the element; CiRect is given the height
    // before the width.
    auto* cover = new CElement(CElemCreate(CiRect(0, 0, box.Height(), box.Width())));
    cover->SetName("cover");
    cover->Deactivate(false);
    cover->Hide(false);
    // The wash works on what is drawn under the cover.
    cover->SetAfterRender(wash);
    // Until it is added the cover belongs to this function, so a refusal must delete it here.
    // After success it is left to the element.
    if (const int32_t err = element->AddDescendent(cover, 0x3FFFFFFF)) {
        delete cover;
        return err;
    }
    return kNoErr;
}
