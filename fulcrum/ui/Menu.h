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

#include "fulcrum/core/ResEntry.h"
#include "platform/WinShim.h"

#include <cstdint>

class CResourceEnv;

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

class CMenuResRef : public CResRef {
public:
    static constexpr const char* kType = "menu";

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

    // Appends an item to the table; true on success.
    bool AppendItem(const CMenuItem& item);
    // 1-based position of the first item with that identity; 0 when none.
    uint32_t Index(int32_t identity);

    // Readies the menu to be shown; 0 or the table's failure.
    [[nodiscard]] int32_t PlatformSetup_();
    [[nodiscard]] int32_t InsertInMenuBar_(HWND window);
    void RemoveFromMenuBar_() { inMenuBar_ = false; }

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);

private:
    bool RestoreHeader_(CMemBlock* block);
    bool PreserveHeader_(CMemBlock* block);

    char name_[kNameSize] = {};
    int32_t identity_ = 0;
    int32_t flags_ = 0;
    int32_t textColor_ = 0;
    int32_t bkColor_ = -1;
    bool inMenuBar_ = false;
    uint32_t lastSelected_ = 0;
    bool hasSubMenus_ = false;
};
