#pragma once
// Small routines the object editors share with the rest of the program: a tolerance compare,
// the walk over the selected objects of an object table, the showing of numbers and fields of
// the dialogs' text fields and the step of their number fields' arrow keys.

#include <cstdint>

#include "platform/WinShim.h"

class C3dObject;
class CTimer;
class CPlatformData;
class C3dObjectSpoolTable;
class CTextEdit;
class CTextEditTable;

// |a - b| < epsilon.
bool NearlyEqual(double a, double b, double epsilon);

// The next object from the cursor whose selected bit is set: 0 with the object and the cursor
// just past it; 6 when none remains (or the table is empty); 9 when the table cannot be held.
int32_t NextSelectedObject(C3dObjectSpoolTable& table, C3dObject*& object, uint32_t& cursor);

// A dialog's set-up may run at its creation: fewer than 600 ticks have passed since the timer's
// remembered start and no mouse-button press waits in the queue.
bool CanSetUpEarly(const CTimer& timer);

// 1 without a field. Empty: the text is emptied; else a value within 0.001 of a whole number
// shows as that number, any other with three decimals less one trailing zero. 0.
int32_t ShowNumber(CTextEdit* field, double value, bool empty);

// 16 when i lies beyond the table; else field i is shown (repainted, its text selected) or
// hidden (its focus mark cleared, its selection emptied); 0.
int32_t ShowTableField(uint32_t i, CTextEditTable& table);
int32_t HideTableField(uint32_t i, CTextEditTable& table);

// The step of Up and Down in a number field: 1, 10 with Shift, 0.1 with Option; in one of the
// dialog's Command fields with Command held 5.12, 10.24 with Shift, 0.08 with Option and 2.56
// with Option and Shift.
double NumberFieldStep(bool commandField, bool command, bool option, bool shift);
// The key procedure of such a field (userData: its element): Up and Down step the focused,
// enabled field's number by NumberFieldStep, with Command steps where commandField answers true
// for the element's name; then the key goes on as in any numeric field.
int32_t SteppedNumberFieldKey(void* userData, LPARAM* keyData, CPlatformData& event,
                              bool (*commandField)(const char* name));
