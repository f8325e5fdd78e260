#pragma once
// The enabled states of the menu commands, recomputed from the document window before the user
// sees a menu, before a key equivalent is looked up and whenever a dialog opens or closes.

#include <cstdint>
#include <vector>

class CDocWindow;
class CMenu;

// Recomputes the enabled states of the menu commands from the window's document, selection,
// undo history and render and writes each into the first menu of the bar that holds it; codes
// no menu holds are skipped. 0.
int32_t UpdateMenuCommandStates(CDocWindow* window, const std::vector<CMenu*>& bar);
