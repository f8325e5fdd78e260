#pragma once
// Moving the keyboard focus between the typed fields of a dialog. A typed field is the text
// field (CTextEdit) laid over an element and kept as the element's user datum 3 (or found
// through a dialog's own map). Tab moves to the next field of the same parent element and Shift+
// Tab to the previous one; past the last comes the first and before the first the last.

#include <cstdint>

class CElement;
class CPlatformData;
class CTextEdit;

// The field kept as the element's user datum 3, or null.
CTextEdit* GetElementTextEdit(const CElement* element);

struct SFieldFocus {
    // What follows the focusing: nothing; the target kept in *current; or a kind-1 message to
    // the target with the pointer on the desktop and in the target's desktop place.
    enum EStep { kPlain, kRemember, kNotify };
    EStep step = kPlain;
    CElement** current = nullptr;
    // The field of an element; GetElementTextEdit when null.
    CTextEdit* (*fieldOf)(const CElement* element, void* context) = nullptr;
    void* context = nullptr;
};

// Clears the focused mark of every typed field among container's children, last to first; the
// element system's error, else 0.
int32_t ClearFieldFocusMarks(CElement* container);

// Focuses the field after the one holding the focus among parent's children (Shift held: the
// one before), the first of the walk when none holds it, and selects its whole text. 0, the
// element system's error, or the notification's answer.
int32_t FocusNextField(CElement* parent, const SFieldFocus& how = SFieldFocus());

// The key procedure of a dialog's typed numeric fields, in the element key procedure form: keys
// while the focus is elsewhere are left alone (0, not claimed); Escape and Return are left to the
// dialog; Tab moves to the next field (claimed); Up and Down step the number by 10 with Shift, 0.1
// with Option, else 1 (by 1 whatever the modifiers with fixedStep); other keys go to the field
// unless its filter refuses them (claimed). After a step or a key the element is told with a kind-1
// message of class "text edit" whose second parameter is the field's number truncated; its answer
// is returned.
int32_t TextFieldKeyProc(CElement* element, CElement*& target, CPlatformData& key, bool fixedStep = false);

// The dialogs' variants of that procedure.
struct STextFieldKeyProc {
    // How Tab moves on; its field look-up finds the element's field here too.
    SFieldFocus focus;
    // The arrows step by 1 whatever the modifiers.
    bool fixedStep = false;
    // The message to the element carries no class and no number.
    bool plainMessage = false;
    // Receives the field's number truncated after a step or a key.
    int32_t* typed = nullptr;
};
int32_t TextFieldKeyProc(CElement* element, CElement*& target, CPlatformData& key, const STextFieldKeyProc& how);
