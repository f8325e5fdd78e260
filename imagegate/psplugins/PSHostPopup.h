#pragma once
// Pop-up menus that let the user pick a plug-in when none is named: a caller describes the
// menu (plug-ins of a kind, filters in one submenu per category, separators, text items with
// an action), the menu is built from the plug-in registry, shown at the pointer, and the
// choice turned back into a plug-in name and kind. Menus live for one choice.

#include <cstdint>

#include "imagegate/psplugins/PSPluginRecords.h"
#include "imagegate/util/PopupMenus.h"

class CPlugInRegistry;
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

class CImageGate_PSHostPopup {
public:
    static constexpr int32_t kFirstMenuNumber = 180;
    static constexpr int32_t kLastMenuNumber = 229;
    static constexpr int32_t kFirstSubmenuNumber = 192;
    static constexpr int32_t kMaxMainMenus = 32;
    static constexpr int32_t kMaxSubmenus = 128;

    static void Construct_PopupMenuSpec(sPopupMenuSpec* spec);
    // 0 with the chosen plug-in (or the result of an action item); 26 when the menu cannot be
    // built or nothing was chosen; 28 for a text item without action; 1 for an action with an
    // unknown argument count.
    static int32_t GetPSPluginChoice(sPopupMenuSpec* spec, char* name, int32_t nameSize, uint32_t& kind,
                                     uint32_t& subkind);
    static int32_t GetPopupChoice_MenuItemNumber(const sPopupMenuSpec* spec, int32_t& item);

    // Builds (or finds) the main menu of the spec: 0 with the menu.
    static int32_t BuildPopupMenu(sPopupMenuSpec* spec, PopupMenuHandle& menu);
    static int32_t ResolvePopupChoice(PopupMenuHandle chosenMenu, PopupMenuHandle mainMenu, int32_t item, char* name,
                                      int32_t nameSize, uint32_t& kind, uint32_t& subkind);
    static PopupMenuHandle FindMenuByCommand(int32_t menuNumber);
    static int32_t MenuNumberOf(PopupMenuHandle menu);
    static void DestroyPopupMenus();
    static int32_t RescanAndChooseFolder(intptr_t, sPopupMenuSpec*, char*, int32_t);

    // The text before the category mark is the category, the text after it the name; without
    // a mark the whole text is the category and the name is empty.
    static void SplitCategoryAndName(const char* displayName, char* category, int32_t categorySize, char* name,
                                     int32_t nameSize);
    static void JoinCategoryAndName(const char* category, const char* name, char* out, int32_t size);
};

// The library's plug-in registry, which the menus and runs use.
CPlugInRegistry& LibraryPlugInRegistry();
