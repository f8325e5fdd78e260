#pragma once
// The menu items that follow one state of the document (a selection exists, something can be
// undone, ...), switched together in the document window's menus.

#include <cstdint>
#include <vector>

class CDocWindow;
class CMenu;

// The states: each switches the items listed with it in MenuItemStates.cpp. The 'save' code
// itself switches 'save'.
enum EMenuItemState : uint32_t {
    kMenuStateSelection = 1,
    kMenuStateEditable = 2,
    kMenuStateRevertable = 4,
    kMenuStateGroupable = 8,
    kMenuStateUngroupable = 16,
    kMenuStateUndoable = 32,
    kMenuStatePathable = 64,
    kMenuStateExportable = 128,
    kMenuStateRedoable = 256,
    kMenuStatePastable = 512,
    kMenuStateMarked = 1024,
    kMenuStateBooleanConvertible = 2048,
    kMenuStateMeshOrTree = 4096,
    kMenuStateInstance = 8192,
    kMenuStateAlways = 8193,
    kMenuStateTransform = 8194,
    kMenuStateSavable = 0x73617665,  // 'save'
};

// The program's form of the menu list: null or empty holds no item.
bool EnableMenuItemInList(const std::vector<CMenu*>* menus, uint32_t itemCode, bool enable);

// Enables or disables the items of the state in the window's menus, each in the first menu that
// holds it. A state of none of the values above changes nothing.
void SetMenuItemsForState(uint32_t state, CDocWindow* window, bool enable);
