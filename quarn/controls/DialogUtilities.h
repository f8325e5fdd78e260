#pragma once
// Small routines of numeric fields, file dialogs and the plug-in commands: clearing the focus
// marks of a dialog's fields, focusing the field of a numeric value pop-up, a dialog's filter
// from a text list, and the report that lists the plug-ins of one kind.

#include <cstdint>
#include <string>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/Element.h"

class CResourceEnv;
class CTextEdit;

// A file dialog's filter from the entries of a text list of env: each entry ended by a zero,
// with a closing zero; empty when env or the list is missing.
std::string TextListFilter(CResourceEnv* env, const char* listName);

// Whether point lies in the rectangle from topLeft to topLeft plus the element's size, its
// right and bottom edges included.
bool PointInElementRect(const C2iVector& topLeft, const C2iVector& point, const CElement& element);

// Clears the focused flag of every numeric field of the element's dialog: 0, or 16 when the
// element belongs to no dialog with fields.
int32_t ClearFocusedTextFields(CElement* element);

// The numeric value pop-up's field: shows the value, takes the focus with its whole text
// selected, and the value is remembered as the program's last value and the pop-up's own.
void FocusValuePopupField(CTextEdit* field, float value, double& lastValue, float& popupValue);

// The plug-in host as the plug-in list sees it.
class CPlugInCatalog {
public:
    virtual ~CPlugInCatalog() = default;
    // Loads the plug-ins of the extension from the plug-in folder: 0, -43 when there are none,
    // or an error.
    virtual int32_t LoadPlugIns(const char* extension) = 0;
    virtual int32_t ClearFormatList() = 0;
    // Appends each loaded plug-in's name line to text.
    virtual int32_t CollectNames(std::string& text) = 0;
    virtual int32_t UnloadAllPlugIns() = 0;
    virtual void Beep();
    // A message box without owner, in front and task-modal, with the information icon.
    virtual void ShowText(const char* title, const char* text);
};

// The plug-in list of one kind: each failing step beeps; only when every step succeeded
// (no plug-ins of the kind counting as success) is the list shown.
void ShowPlugInList(CPlugInCatalog& catalog, const char* extension, const char* title);
// The plug-in information command: import object, export object, image export and movie export
// plug-ins, in this order.
void ShowAllPlugInLists(CPlugInCatalog& catalog);

// Puts a hidden, inactive child "cover" over the element, as large as it and topmost among its
// descendants (priority 0x3FFFFFFF): shown, it washes the element's pixels under it with the
// wash (LightenCoveredImage, GreyCoveredImage) and takes its clicks. 0, or the error of a missing
// element or of the insertion.
int32_t AddCoverElement(CElement* element, CElement::TRenderProc wash);
