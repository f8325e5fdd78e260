#pragma once
// Where the selection commands come in: the edit menu's cut, copy and clear, and the Delete and
// Backspace keys.

#include <cstdint>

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
