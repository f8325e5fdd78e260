#pragma once
// The pop-up menus of the library's plug-in and file-type choices: the descriptions callers
// give, the few menu calls they are built with and the tables of the menus made for one choice.
// The desktop's pop-up menus are the framework's scrolling menus; a menu handle is one of them.
// The command of an item is its menu number x 256 + its item number.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/ui/ScrollingMenu.h"

// A menu: the scrolling menu shown, and the texts (empty for a separator) and commands of its
// items by position.
struct SPopupMenu {
    CScrollingMenu menu;
    std::vector<std::string> texts;
    std::vector<int32_t> commands;
};
using PopupMenuHandle = SPopupMenu*;

// ---- Menu descriptions ----
struct sPopupMenuSpec;

// An item's action, called with as many of its arguments as the entry says (the others 0).
using PopupMenuAction = int32_t (*)(intptr_t argument, sPopupMenuSpec* spec, char* name, int32_t size);

enum ePopupEntryType : int32_t {
    kPopupSeparator = 1,
    kPopupSeparatorIfNeeded = 2, // left out first and after another separator
    kPopupActionItem = 3,
    kPopupPlugInSubmenu = 4,
    kPopupPlugInItems = 5,
    kPopupCategorySubmenus = 6,
    kPopupTextItem = 7,
    kPopupEnd = 8,
};

struct sPopupMenuEntry {
    int32_t type = 0;
    uint32_t kind = 0;            // types 4-6
    uint32_t subkind = 0;         // types 4-6
    const char* text = nullptr;   // types 3 and 7 (null: the library's other item); type 4 the title
    PopupMenuAction action = nullptr; // type 3
    intptr_t argument = 0;        // type 3
    int32_t argumentCount = 0;    // 0-4
    int32_t firstItem = -1;       // filled when built; -1 for an entry that gave no item
    int32_t lastItem = -1;
};

struct sPopupMenuSpec {
    static constexpr int32_t kEntries = 32;
    int32_t startMenuNumber = 0; // 0: 180
    int32_t chosenItem = 0;
    int32_t chosenEntry = 0;     // from 1
    int32_t itemCount = 0;
    sPopupMenuEntry entries[kEntries];
};

// The entry (from 0) whose item range holds the item, before the end entry; -1 for none.
int32_t PopupEntryOfItem(const sPopupMenuSpec* spec, int32_t item);

// The menus made for one choice: main menus with the description that built them, submenus
// with the item of their title in the parent. Main menus take the first number from the
// description's start (180 when 0) that no menu has, at most 229 (0 when none is free);
// submenus 192 and up.
class CPopupMenuTables {
public:
    static constexpr int32_t kFirstMenuNumber = 180;
    static constexpr int32_t kLastMenuNumber = 229;
    static constexpr int32_t kFirstSubmenuNumber = 192;
    static constexpr int32_t kMaxMainMenus = 32;
    static constexpr int32_t kMaxSubmenus = 128;

    PopupMenuHandle FindMenuOfSpec(const sPopupMenuSpec* spec) const;
    sPopupMenuSpec* FindSpecOfMenu(PopupMenuHandle menu) const;
    // The title item of a submenu in its parent; 0 for a menu that is no submenu here.
    int32_t SubmenuTitleItem(PopupMenuHandle menu) const;
    PopupMenuHandle MenuOfNumber(int32_t number) const;
    int32_t NumberOf(PopupMenuHandle menu) const;
    // A new registered main menu: null when the table is full or it cannot be made.
    PopupMenuHandle RegisterPopupMenu(sPopupMenuSpec* spec);
    // A submenu as a pop-up item of the parent at that item: null when the table is full or it
    // cannot be made.
    PopupMenuHandle NewSubmenu(int32_t itemNumber, PopupMenuHandle parent, const char* title);
    void DestroyAll();

private:
    struct SMain {
        PopupMenuHandle menu;
        int32_t number;
        sPopupMenuSpec* spec;
    };
    struct SSub {
        PopupMenuHandle menu;
        int32_t number;
        int32_t titleItem;
    };
    bool NumberUsed_(int32_t number) const;

    std::vector<SMain> mains_;
    std::vector<SSub> subs_;
    int32_t lastSubmenu_ = 0;
};


// A new empty menu; null when it cannot be made.
PopupMenuHandle NewPopupMenuHandle();
// An enabled text item.
bool AppendMenuItem(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text);
// With a submenu, the submenu as a pop-up item under the text; without, a disabled grey item.
bool AppendMenuItemOrPopup(PopupMenuHandle menu, int32_t menuNumber, int32_t itemNumber, const char* text,
                           PopupMenuHandle submenu);
bool AppendMenuSeparator(PopupMenuHandle menu, int32_t command);
// The text of the item at a position counted from 1: 0, or 1 when it has none.
int32_t MenuItemText(PopupMenuHandle menu, int32_t position, char* text, int32_t size);
// Greys the item at a position counted from 0; nothing for a position the menu lacks.
void DisableMenuItem(PopupMenuHandle menu, int32_t position);
// Destroys the menu and clears the handle; nothing for a null handle.
void DestroyMenuHandle(PopupMenuHandle& menu);
// The owner of the library's system dialogs and menus: the active window, else the frontmost
// window that has no owner.
intptr_t FindCanvasWindow();
// The pointer's position on the desktop.
void CursorPosition(int32_t& x, int32_t& y);
// Shows the menu at the pointer less 8 pixels each way: 0 with the chosen command, 26 when
// nothing was chosen.
int32_t ShowPopupMenuAtCursor(PopupMenuHandle menu, int32_t& command);
// Shows the menu at the pointer less 8 pixels each way: 0 with the chosen item number and the
// plug-in menu the command belongs to, 26 when nothing was chosen.
int32_t TrackPopupMenuAtCursor(PopupMenuHandle menu, int32_t& item, PopupMenuHandle& menuEntry);
