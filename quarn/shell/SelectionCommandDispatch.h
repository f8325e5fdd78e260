#pragma once
// Where the selection commands come in: the edit menu's cut, copy and clear, the Delete and
// Backspace keys, and the selection palette's arrows when they step by kind of object.

#include <cstdint>

class C3dDocument;
class CCreateCommandHost;

// Menu codes of the edit menu's selection commands.
constexpr uint32_t kMenuCut = 0x63757420;    // 'cut '
constexpr uint32_t kMenuCopy = 0x636F7079;   // 'copy'
constexpr uint32_t kMenuClear = 0x636C6572;  // 'cler'

// Runs the edit menu's command of the code: cut and copy through the document's clipboard,
// clear through the delete command. False (result untouched) for another code.
bool RunSelectionMenuCommand(CCreateCommandHost& host, uint32_t code, int32_t& result);
// The Delete and Backspace keys delete the selection. False for another key.
bool RunSelectionKey(CCreateCommandHost& host, int32_t virtualKey, int32_t& result);
// The selection palette's arrows when stepping by kind: "sel prev object" and "sel next object"
// step the document's stepper through the kinds, "sel first object" and "sel last object"
// through the current kind's objects. False for another element name.
bool RunSelectionArrow(C3dDocument& document, const char* name, int32_t& result);
