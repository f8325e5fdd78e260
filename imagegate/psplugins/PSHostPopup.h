#pragma once
// Pop-up menus that let the user pick a plug-in when none is named: a caller describes the
// menu (plug-ins of a kind, filters in one submenu per category, separators, text items with
// an action), the menu is built from the plug-in registry, shown at the pointer, and the
// choice turned back into a plug-in name and kind. Menus live for one choice.

#include <cstdint>

#include "imagegate/psplugins/PSPluginRecords.h"
#include "imagegate/util/PopupMenus.h"

class CPlugInRegistry;

class CImageGate_PSHostPopup {
public:

    static void Construct_PopupMenuSpec(sPopupMenuSpec* spec);
    // 0 with the chosen plug-in (or the result of an action item); 26 when the menu cannot be
    // built or nothing was chosen; 28 for a text item without action; 1 for an action with an
    // unknown argument count.
    static int32_t GetPSPluginChoice(sPopupMenuSpec* spec, char* name, int32_t nameSize, uint32_t& kind,
                                     uint32_t& subkind);
    static int32_t GetPopupChoice_MenuItemNumber(const sPopupMenuSpec* spec, int32_t& item);

    // Builds (or finds) the main menu the description names: 0 with the menu.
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
