#pragma once
// Menus: a spooled table of 40-byte items loaded from a 'menu' resource, with the menu's own
// name, identity, flags and colours in the resource's persistent header.
//
// 'menu' resource (all numbers big-endian):
//   persistent header, 80 bytes:
//     0  entry size (4)          must be 40
//     4  allocated entries (4)   at least the used ones
//     8  expansion (4)
//     12 used entries (4)        the items
//     16 not used (16)
//     32 menu name (32)          NUL-terminated
//     64 identity (4), 68 flags (4), 72 text colour (4), 76 background colour (4)
//   data: the items, 40 bytes each:
//     0  name (32)               NUL-terminated, at most 31 characters
//     32 auxiliary key (1), 33 key (1)
//     34 flags (2, signed)
//     36 identity (4)            the item's command value
//
// Menus are loaded as private copies (GetResMenu): changing one never reaches its resource.
// Each menu is mirrored into a platform menu (for a window's menu bar) and, when it scrolls,
// into the self-drawn scrolling menu through which every popup is shown. Items are numbered
// from 1; the command identity of the item at position p in both mirrors is p + 1.

#include "fulcrum/core/ResEntry.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/ScrollingMenu.h"
#include "platform/Menus.h"
#include "platform/WinShim.h"

#include <cstdint>
#include <vector>

class CResourceEnv;
class C2iVector;

class CMenuItem {
public:
    enum EItemFlags : int32_t {
        kSeparator = 0x0001,
        kDisabled = 0x0002,
        kCheckable = 0x0004,
        kShortcut = 0x0010,
        kCtrl = 0x0020,
        kAlt = 0x0040,
        kAlt2 = 0x0080,
        kShift = 0x0100,
    };
    static constexpr uint32_t kNameSize = 32;

    CMenuItem(const char* name = nullptr, int32_t identity = 0, int32_t flags = 0, char key = 0);

    const char* Name() const { return name_; }
    // Keeps at most 31 characters.
    void SetName(const char* name);
    char AuxKey() const { return auxKey_; }
    char Key() const { return key_; }
    void SetKey(char key) { key_ = key; }
    int32_t Flags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = int16_t(flags); }
    bool HasFlag(int32_t flag) const { return (flags_ & flag) > 0; }
    void SetFlag(int32_t flag) { flags_ = int16_t(flags_ | flag); }
    void ClearFlag(int32_t flag) { flags_ = int16_t(flags_ & ~flag); }
    int32_t Identity() const { return identity_; }
    void SetIdentity(int32_t identity) { identity_ = identity; }

    // Swaps the flags and the identity.
    void Flip_();
    void Terminate_() { name_[kNameSize - 1] = 0; }

private:
    char name_[kNameSize];
    char auxKey_;
    char key_;
    int16_t flags_;
    int32_t identity_;
};
static_assert(sizeof(CMenuItem) == 40, "a menu item is stored as it lies");

// A menu item with the colour of its swatch.
class CCoMenuItem : public CMenuItem {
public:
    CCoMenuItem(const char* name = nullptr, int32_t identity = 0, int32_t flags = 0, char key = 0,
                const CImVector& color = CImVector())
        : CMenuItem(name, identity, flags, key), color_(color)
    {
    }
    const CImVector& Color() const { return color_; }
    void SetColor(const CImVector& color) { color_ = color; }

private:
    CImVector color_; // 0xAARRGGBB
};
static_assert(sizeof(CCoMenuItem) == 44, "a colour item is a menu item and its colour");

// The resource type of menus.
inline constexpr const char* kCMenuResType = "menu";

class CMenuResRef : public CResRef {
public:
    static constexpr const char* kType = kCMenuResType;

    // No identity.
    explicit CMenuResRef(bool canBeGlobal = true) : CResRef(kType, int32_t(0), canBeGlobal) {}
    CMenuResRef(int32_t identity, bool canBeGlobal) : CResRef(kType, identity, canBeGlobal) {}
};

class CMenuCreation : public CSdtCreation<CMenuItem> {
public:
    explicit CMenuCreation(CSpoolSys* system) : CSdtCreation<CMenuItem>(system, CDynParms(0, 1)) {}
};

class CMenuParms : public CSdtParms<CMenuItem> {
public:
    CMenuParms(bool restore, const CMenuResRef& ref, const CSmRef& slots = CSmRef(),
               CSpoolMem::StorageProcT storage = nullptr, CCFProc member = nullptr,
               int32_t priority = kDefaultPriority)
        : CSdtParms<CMenuItem>(restore, ref, slots, storage, member, priority)
    {
    }
};

class CMenu : public CSpoolDynTable<CMenuItem> {
public:
    using ResRefT = CMenuResRef;
    enum EMenuFlags : int32_t { kScrolling = 0x01, kIndependentChecks = 0x04 };
    static constexpr uint32_t kNameSize = 32;
    static constexpr uint32_t kPersistentSize = 80;

    // An empty menu.
    explicit CMenu(const CMenuCreation& creation);
    // A menu subscribed to a resource.
    CMenu(const CMenuCreation& creation, const CMenuParms& parms);
    CMenu(const CMenu&);
    CMenu& operator=(const CMenu&);
    ~CMenu() override;

    // Loads the 'menu' resource of that identity into a private menu the caller owns and puts
    // it into the window's menu bar; out is null on failure.
    [[nodiscard]] static int32_t GetResMenu(CResourceEnv* env, int32_t identity, CMenu*& out, HWND window);

    const char* Name() const { return name_; }
    void SetName(const char* name);
    int32_t Identity() const { return identity_; }
    void SetIdentity(int32_t identity) { identity_ = identity; }
    int32_t Flags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    bool HasFlag(int32_t flag) const { return (flags_ & flag) != 0; }
    void SetFlag(int32_t flag) { flags_ |= flag; }
    int32_t TextColor() const { return textColor_; }
    void SetTextColor(int32_t color) { textColor_ = color; }
    int32_t BkColor() const { return bkColor_; }
    void SetBkColor(int32_t color) { bkColor_ = color; }
    bool InMenuBar() const { return inMenuBar_; }
    uint32_t LastSelected() const { return lastSelected_; }
    void SetLastSelected(uint32_t n) { lastSelected_ = n; }

    void SetHasSubMenus(bool value) { hasSubMenus_ = value; }
    HMENU GetPlatformMenu() const { return platformMenu_; }
    CScrollingMenu& ScrollingMenu() { return scrollingMenu_; }

    // Appends an item to the table and both mirrors; true when both succeed.
    bool AppendItem(const CMenuItem& item);
    // Removes count items from the 0-based position; the mirrors follow, keeping the checks of
    // the items that stay.
    bool Remove(uint32_t position, uint32_t count);
    // Empties the table and both mirrors.
    bool RemoveAll();

    // 1-based position of the first item with that identity; 0 when none.
    uint32_t Index(int32_t identity);
    // The identity of the item at a 0-based position; 0 for a position past the items.
    int32_t Identity(uint32_t position);
    int32_t IdentityFromName(const char* name);
    // The identity of the item with a 1-based number; false for a number outside the items.
    bool CMenuSelection(int32_t& identity, int32_t itemNumber);
    // The identity of the first enabled item whose shortcut is the key with exactly the given
    // modifiers; nothing without a key or without any modifier.
    bool CMenuKey(char key, int32_t& identity, bool ignored, bool alt, bool shift, bool control);

    // Enables or disables every item of the identity; true when the menu holds one.
    bool EnableItem(int32_t identity, bool enable);
    // These answer true when the items could be read.
    bool EnableMenu(bool enable);
    bool SetItemName(int32_t identity, const char* name);
    // Checks or unchecks item n (1-based) and, when checking in a menu without independent
    // checks, unchecks every other item; the identity of item n goes to identity when given.
    bool CheckItem(uint32_t itemNumber, bool check, int32_t* identity, bool alsoScrolling);
    bool CheckName(const char* name);
    bool ItemChecked(uint32_t itemNumber);
    bool SetLastSelIdentity(int32_t identity);

    // Shows the menu at a screen point (given to the popup in the window's client coordinates
    // when screen is false) and reports the chosen item number; menu receives the chosen item's
    // identity, or, for a choice in a submenu of a menu with submenus, the scrolling menu that
    // holds it. False when nothing was chosen, there is no platform menu or a popup is open.
    bool TrackPopup(const C2iVector& where, HWND window, intptr_t* menu, uint32_t* itemNumber, bool* inSubMenu,
                    bool screen);

    // Sorts the items by name (a final number counts as a number when increasing); the mirrors
    // are not rebuilt.
    bool SortByName(bool increasing);
    static int32_t SortByNameIncr(const CMenuItem* a, const CMenuItem* b);
    static int32_t SortByNameDecr(const CMenuItem* a, const CMenuItem* b);

    // A window procedure that keeps the last WM_COMMAND's low word in the window's user data.
    static LRESULT HiddenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Rebuilds the platform menu (and the scrolling menu's list) from the items; 0, 9 when the
    // platform menu cannot be made, or the table's failure.
    [[nodiscard]] int32_t PlatformSetup_();
    void DisposePlatform_();
    [[nodiscard]] int32_t InsertInMenuBar_(HWND window);
    void RemoveFromMenuBar_();
    // Adds one item to the mirrors; 0.
    [[nodiscard]] int32_t InsertMenuItem_(const CMenuItem* item, uint32_t index);
    // The item's text as the mirrors show it: with its shortcut, in the display's characters.
    static void ItemText_(const CMenuItem& item, char* out, size_t size);

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);

protected:
    virtual bool PlatformInsert_(const CMenuItem* item, uint32_t platformFlags, uint32_t index, const char* text);

private:
    bool RestoreHeader_(CMemBlock* block);
    bool PreserveHeader_(CMemBlock* block);
    // Sets or clears a check in both mirrors.
    void MarkChecked_(uint32_t itemNumber, bool check, bool alsoScrolling);
    // Empties both mirrors and inserts every item again.
    void RebuildMirrors_();

    HMENU platformMenu_ = nullptr;
    CScrollingMenu scrollingMenu_;
    HWND barWindow_ = 0; // the window whose menu bar holds the platform menu

    char name_[kNameSize] = {};
    int32_t identity_ = 0;
    int32_t flags_ = 0;
    int32_t textColor_ = 0;
    int32_t bkColor_ = -1;
    bool inMenuBar_ = false;
    uint32_t lastSelected_ = 0;
    bool hasSubMenus_ = false;
};

// A menu whose items carry colour swatches.
class CCoMenu : public CMenu {
public:
    explicit CCoMenu(const CMenuCreation& creation);
    CCoMenu(const CMenuCreation& creation, const CMenuParms& parms);
    CCoMenu(const CCoMenu&);
    CCoMenu& operator=(const CCoMenu&);
    ~CCoMenu() override;

    // Appends the item with its colour.
    bool AppendCoItem(const CCoMenuItem& item);
    const CImVector& CurrentColor() const { return currentColor_; }
    static int32_t SortByNameIncr(const CCoMenuItem* a, const CCoMenuItem* b);
    // A bitmap of the text's height: a square of the colour, then the text; 9 when it cannot
    // be made.
    [[nodiscard]] static int32_t CreateColorItem(HBITMAP& out, const CImVector& color, const char* text);

protected:
    bool PlatformInsert_(const CMenuItem* item, uint32_t platformFlags, uint32_t index, const char* text) override;

private:
    void FreeBitmaps_();

    CImVector currentColor_;
    std::vector<HBITMAP> bitmaps_; // the swatches of the platform menu's items
};
