/*
 * Shows a pop-up menu of plug-ins and turns the picked item back into a name, kind and subkind.
 * GetPSPluginChoice runs the whole sequence: ready the registry's list, build the menu, track it,
 * resolve the choice, destroy the menus. The description links these steps: building writes item
 * ranges into its entries, and resolving looks the chosen item up in that same description. The
 * menus sit in one table shared by the functions here, so a menu handle is good only until
 * DestroyPopupMenus runs.
 */
#include "imagegate/psplugins/PSHostPopup.h"

#include <cstring>
#include <string>
#include <vector>

#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/psplugins/PSPluginHost.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kPSHostPopupNoChoice = 26;
constexpr int32_t kPSHostPopupNoAction = 28;
constexpr int32_t kPSHostPopupMaxItem = 255; // an item number is the low byte of its command
constexpr int32_t kPSHostPopupCategorySize = 64;
constexpr int32_t kPSHostPopupNameSize = 256;

// Destroying is all or nothing: a description without an end entry makes BuildPopupMenu empty the
// whole table, other menus included.
CPopupMenuTables gPSHostPopupMenus;

// Only a null text falls back to the library's rescan wording, and then to the fixed English one;
// an empty text is shown as it is.
const char* PSHostPopupEntryText(const sPopupMenuEntry& entry)
{
    if (entry.text)
        return entry.text;
    const char* other = LibraryStrings().registerPlugIns;
    return other[0] ? other : "Rescan Plug-ins...";
}

// One item per plug-in of the kind from item n on: 0, or 1 when there is none.
int32_t AppendPlugInItems(uint32_t kind, uint32_t subkind, int32_t& n, PopupMenuHandle menu,
                                     int32_t number)
{
    CPSPluginsList list(LibraryPlugInRegistry(), kind, subkind);
    if (!list.IsValid() || list.Get_NumNamesInList() == 0)
        return 1;
    char name[kPSHostPopupNameSize];
    // The caller's n moves on with each item, so it ends at the next free number: from n = 3, two
    // plug-ins take items 3 and 4 and leave n at 5. Names past item 255 are dropped.
    for (int32_t i = 0; i < list.Get_NumNamesInList() && n <= kPSHostPopupMaxItem; ++i) {
        // A name that cannot be read ends the list, but the items already added stay and the
        // result is still 0.
        if (list.CopyCStringFor_Nth_Plugin(i, name, sizeof name) != 0)
            break;
        AppendMenuItem(menu, number, n++, name);
    }
    return 0;
}

// One submenu item per category from item n on, each listing its plug-ins' names.
int32_t AppendCategorySubmenus(uint32_t kind, uint32_t subkind, int32_t& n, PopupMenuHandle menu,
                                    int32_t number)
{
    CPSPluginsList list(LibraryPlugInRegistry(), kind, subkind);
    if (!list.IsValid() || list.Get_NumNamesInList() == 0)
        return 1;
    char category[kPSHostPopupCategorySize], previous[kPSHostPopupCategorySize] = {};
    char name[kPSHostPopupNameSize];
    PopupMenuHandle current = nullptr;
    int32_t inSubmenu = 0;
    for (int32_t i = 0; i < list.Get_NumNamesInList(); ++i) {
        if (list.CopyCStringFor_Nth_PluginCategoryAndName(i, category, sizeof category, name, sizeof name) != 0)
            break;
        if (!name[0])
            continue; // no category mark, or disabled
        // Only neighbours in the list are compared, without regard to case, so one submenu per
        // category depends on the list keeping a category's plug-ins together.
        if (!current || CompareNoCase(category, previous) != 0) {
            if (n > kPSHostPopupMaxItem)
                break;
            current = gPSHostPopupMenus.NewSubmenu(n, menu, category);
            if (!current)
                break; // more categories than submenus: the rest are left out
            // Counted only once the submenu exists, so a failure leaves no gap in the main menu's
            // numbers.
            ++n;
            inSubmenu = 0;
            CopyText(category, previous, sizeof previous);
        }
        // Names beyond 255 in one category are skipped rather than ending the loop, so later
        // categories still get their submenus.
        if (inSubmenu < kPSHostPopupMaxItem) {
            ++inSubmenu;
            AppendMenuItem(current, gPSHostPopupMenus.NumberOf(current), inSubmenu, name);
        }
    }
    return 0;
}

// A submenu titled with the entry's title at item n of the menu, filled with the entry's
// plug-ins; false when it cannot be made.
bool AppendPlugInSubmenu(const sPopupMenuEntry& entry, PopupMenuHandle menu, int32_t n)
{
    PopupMenuHandle sub = gPSHostPopupMenus.NewSubmenu(n, menu, entry.text ? entry.text : "");
    if (!sub)
        return false;
    // The submenu numbers its own items from 1; the main menu spends just item n on the title.
    // With no plug-in of the kind the submenu stays empty and still counts as made.
    int32_t inSub = 1;
    AppendPlugInItems(entry.kind, entry.subkind, inSub, sub, gPSHostPopupMenus.NumberOf(sub));
    return true;
}

// The entry's argument count says how many of the four arguments carry real values; the rest go in
// as 0 or null. A count of 2, for example, passes the argument and the description with a null
// name and size 0. The caller must have checked that the action is not null.
int32_t PSHostPopupCallAction(const sPopupMenuEntry& entry, sPopupMenuSpec* spec, char* name, int32_t size)
{
    switch (entry.argumentCount) {
    case 0:
        return entry.action(0, nullptr, nullptr, 0);
    case 1:
        return entry.action(entry.argument, nullptr, nullptr, 0);
    case 2:
        return entry.action(entry.argument, spec, nullptr, 0);
    case 3:
        return entry.action(entry.argument, spec, name, 0);
    case 4:
        return entry.action(entry.argument, spec, name, size);
    default:
        return 1;
    }
}

} // namespace

// The folders are read once, on the first call, and the registry lives as long as the program. A
// folder remembered later does not reach it through this function.
CPlugInRegistry& LibraryPlugInRegistry()
{
    // The plug-in folder lies in the library's folder beside the program's working folder; the
    // additional folder is the one the user chose last (a remembered path).
    static CPlugInRegistry registry = [] {
        CPlugInRegistry made;
        char library[64], plugIns[64];
        ReadLibraryText(library, 151, 4, sizeof library, "ImageGate");
        ReadLibraryText(plugIns, 151, 7, sizeof plugIns, "Plug-ins");
        CFileSp folder;
        BaseSubfolderSpec(library, plugIns, folder);
        const PathEntry& extra = PathPreferences().entries[0];
        made.SetFolders(folder.Path(), extra.valid ? extra.spec.Path() : "");
        return made;
    }();
    return registry;
}

// Clears the choice and the count but not the entries, which the caller fills in.
void CImageGate_PSHostPopup::Construct_PopupMenuSpec(sPopupMenuSpec* spec)
{
    if (!spec)
        return;
    spec->startMenuNumber = 0;
    spec->chosenItem = 0;
    spec->chosenEntry = 0;
    spec->itemCount = 0;
}

// At most 512 bytes of the text are looked at, and a null text gives two empty results. The parts
// are held in strings before anything is written, so an output buffer may be the input's own. With
// the mark at index 4 of a 9 character text, each part gets 4 characters.
void CImageGate_PSHostPopup::SplitCategoryAndName(const char* displayName, char* category, int32_t categorySize,
                                                  char* name, int32_t nameSize)
{
    const char* text = displayName ? displayName : "";
    const size_t length = strnlen(text, 512);
    const char* mark = static_cast<const char*>(std::memchr(text, kPlugInCategoryMark, length));
    const std::string before(text, mark ? size_t(mark - text) : length);
    const std::string after = mark ? std::string(mark + 1, size_t(text + length - mark - 1)) : std::string();
    CopyText(before.c_str(), category, categorySize);
    CopyText(after.c_str(), name, nameSize);
}

// Without a category no mark is written, so splitting the result again returns the name as the
// category.
void CImageGate_PSHostPopup::JoinCategoryAndName(const char* category, const char* name, char* out, int32_t size)
{
    std::string joined;
    if (category && category[0])
        joined = std::string(category) + kPlugInCategoryMark;
    joined += name ? name : "";
    CopyText(joined.c_str(), out, size);
}

// Gives each entry its item range while walking to the end entry. An action item, a separator,
// three plug-ins and the end get the ranges 1-1, 2-2, 3-5 and 6-6, with an item count of 5.
int32_t CImageGate_PSHostPopup::BuildPopupMenu(sPopupMenuSpec* spec, PopupMenuHandle& menu)
{
    menu = nullptr;
    if (!spec)
        return kPSHostPopupNoChoice;
    // A menu already built for this description is returned as it stands; changed entries show
    // only after the menus are destroyed.
    if ((menu = gPSHostPopupMenus.FindMenuOfSpec(spec)) != nullptr)
        return 0;
    PopupMenuHandle built = gPSHostPopupMenus.RegisterPopupMenu(spec);
    if (!built)
        return kPSHostPopupNoChoice;
    const int32_t number = gPSHostPopupMenus.NumberOf(built);

    int32_t n = 1;
    bool afterSeparator = false;
    for (auto& entry : spec->entries) {
        // Tested before the check for a full menu, so a description that overflows the 255 items
        // still finishes properly.
        if (entry.type == kPopupEnd) {
            spec->itemCount = n - 1;
            entry.firstItem = entry.lastItem = n;
            menu = built;
            return 0;
        }
        // Stays at -1 for an entry that puts nothing in the menu, so that no item number falls in
        // its range.
        entry.firstItem = entry.lastItem = -1;
        if (n > kPSHostPopupMaxItem)
            continue; // the menu holds no more items
        switch (entry.type) {
        case kPopupSeparatorIfNeeded:
            // Dropped at the top of the menu and right after another separator. One just before
            // the end entry is still shown.
            if (n == 1 || afterSeparator)
                break;
            [[fallthrough]];
        case kPopupSeparator:
            // The menu's number fills the bits above the item's byte: item 2 of menu 3 has the
            // command 770.
            AppendMenuSeparator(built, number * 256 + n);
            entry.firstItem = entry.lastItem = n++;
            afterSeparator = true;
            break;
        case kPopupActionItem:
        case kPopupTextItem:
            AppendMenuItem(built, number, n, PSHostPopupEntryText(entry));
            entry.firstItem = entry.lastItem = n++;
            afterSeparator = false;
            break;
        case kPopupPlugInSubmenu:
            if (AppendPlugInSubmenu(entry, built, n)) {
                entry.firstItem = entry.lastItem = n++;
                afterSeparator = false;
            }
            break;
        case kPopupPlugInItems:
        case kPopupCategorySubmenus: {
            const int32_t first = n;
            if (entry.type == kPopupPlugInItems)
                AppendPlugInItems(entry.kind, entry.subkind, n, built, number);
            else
                AppendCategorySubmenus(entry.kind, entry.subkind, n, built, number);
            // The numbers used decide, not the append's result. When nothing was added the
            // separator flag stays set, so a conditional separator after an empty kind does not
            // double the one before it.
            if (n > first) {
                entry.firstItem = first;
                entry.lastItem = n - 1;
                afterSeparator = false;
            }
            break;
        }
        default:
            break; // unknown types are skipped
        }
    }
    // No end entry: no menu.
    DestroyPopupMenus();
    return kPSHostPopupNoChoice;
}

// An item of the main menu is looked up directly; an item of a submenu is traced through the main
// menu item that carries the submenu's title. The menus must still exist, because names are read
// from their item texts.
int32_t CImageGate_PSHostPopup::ResolvePopupChoice(PopupMenuHandle chosenMenu, PopupMenuHandle mainMenu, int32_t item,
                                                   char* name, int32_t nameSize, uint32_t& kind, uint32_t& subkind)
{
    kind = subkind = 0;
    sPopupMenuSpec* spec = gPSHostPopupMenus.FindSpecOfMenu(mainMenu);
    if (!spec || !chosenMenu)
        return kPSHostPopupNoChoice;
    char text[kPSHostPopupNameSize];
    if (chosenMenu == mainMenu) {
        const int32_t at = PopupEntryOfItem(spec, item);
        if (at < 0)
            return kPSHostPopupNoChoice;
        // Stored counting from 1, so the 0 set by Construct_PopupMenuSpec means no entry.
        spec->chosenEntry = at + 1;
        const sPopupMenuEntry& entry = spec->entries[at];
        switch (entry.type) {
        case kPopupActionItem:
            // The item's label goes into the name first, so an action that takes the name finds
            // the label there.
            MenuItemText(mainMenu, item, name, nameSize);
            if (!entry.action)
                return kPSHostPopupNoAction;
            return PSHostPopupCallAction(entry, spec, name, nameSize);
        case kPopupPlugInSubmenu:
        case kPopupPlugInItems:
            MenuItemText(mainMenu, item, name, nameSize);
            kind = entry.kind;
            subkind = entry.subkind;
            return 0;
        // Other entries succeed with kind and subkind 0 and leave the name as the caller set it.
        default:
            return 0;
        }
    }
    const int32_t titleItem = gPSHostPopupMenus.SubmenuTitleItem(chosenMenu);
    const int32_t at = titleItem > 0 ? PopupEntryOfItem(spec, titleItem) : -1;
    if (at < 0)
        return kPSHostPopupNoChoice;
    spec->chosenEntry = at + 1;
    kind = spec->entries[at].kind;
    subkind = spec->entries[at].subkind;
    MenuItemText(chosenMenu, item, text, sizeof text);
    // Items of a category submenu show the name alone, so a filter's full name is put together
    // again from the submenu's title and the item. Other kinds use the item's text directly.
    if (kind != kPlugInFilter) {
        CopyText(text, name, nameSize);
        return 0;
    }
    char category[kPSHostPopupCategorySize] = {}, shortName[kPSHostPopupCategorySize] = {};
    MenuItemText(mainMenu, titleItem, category, sizeof category);
    CopyText(text, shortName, sizeof shortName);
    JoinCategoryAndName(category, shortName, name, nameSize);
    return name && nameSize > 0 && name[0] ? 0 : 1;
}

// Takes the menu number alone, which is a command divided by 256, not the command itself.
PopupMenuHandle CImageGate_PSHostPopup::FindMenuByCommand(int32_t menuNumber)
{
    return gPSHostPopupMenus.MenuOfNumber(menuNumber);
}

int32_t CImageGate_PSHostPopup::MenuNumberOf(PopupMenuHandle menu)
{
    return gPSHostPopupMenus.NumberOf(menu);
}

void CImageGate_PSHostPopup::DestroyPopupMenus()
{
    gPSHostPopupMenus.DestroyAll();
}

// Has the signature of an entry's action, so a menu item can call it; its arguments are ignored.
int32_t CImageGate_PSHostPopup::RescanAndChooseFolder(intptr_t, sPopupMenuSpec*, char*, int32_t)
{
    return CImageGate_PSHost::RegisterPluginsInFolder(1);
}

int32_t CImageGate_PSHostPopup::GetPSPluginChoice(sPopupMenuSpec* spec, char* name, int32_t nameSize, uint32_t& kind,
                                                  uint32_t& subkind)
{
    // Cleared before anything can fail, so an early return leaves an empty name and zero kinds.
    CopyText("", name, nameSize);
    kind = subkind = 0;
    if (LibraryPlugInRegistry().EnsurePlugInList() != 0 || !spec)
        return kPSHostPopupNoChoice;
    PopupMenuHandle menu = nullptr;
    if (BuildPopupMenu(spec, menu) != 0 || !menu)
        return kPSHostPopupNoChoice;
    int32_t item = 0;
    PopupMenuHandle chosen = nullptr;
    int32_t result = TrackPopupMenuAtCursor(menu, item, chosen);
    // Recorded even when tracking fails, for GetPopupChoice_MenuItemNumber to read later.
    spec->chosenItem = item;
    if (result == 0)
        result = ResolvePopupChoice(chosen, menu, item, name, nameSize, kind, subkind);
    // Must follow the resolving, which reads the menus; an action item has therefore run while
    // they still existed.
    DestroyPopupMenus();
    return result;
}

// The number counts within the menu the item was picked from, so for a submenu it does not
// identify the main menu's entry.
int32_t CImageGate_PSHostPopup::GetPopupChoice_MenuItemNumber(const sPopupMenuSpec* spec, int32_t& item)
{
    item = 0;
    if (!spec || spec->chosenItem <= 0)
        return kPSHostPopupNoChoice;
    item = spec->chosenItem;
    return 0;
}
