#include "fulcrum/ui/Menu.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/Vector.h"
#include "platform/GuiFont.h"
#include "platform/SysColors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kTablePart = 32, kNameOffset = 32, kWordsOffset = 64;

void CopyName(char* out, const char* name)
{
    std::memset(out, 0, CMenuItem::kNameSize);
    if (name)
        std::strncpy(out, name, CMenuItem::kNameSize - 1);
}

void WriteBE32(uint8_t* out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    out[0] = uint8_t(u >> 24), out[1] = uint8_t(u >> 16), out[2] = uint8_t(u >> 8), out[3] = uint8_t(u);
}

int32_t ReadBE32(const uint8_t* in)
{
    return int32_t(uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]));
}

// The names of Ctrl, Alt and Shift in shortcuts: the "modifiers" text list of the
// application's resources, else the built-in ones.
struct SModifierNames {
    std::string ctrl = "Ctrl+", alt = "Alt+", shift = "Shift+";
};

SModifierNames ModifierNames()
{
    SModifierNames names;
    CResourceEnv* env = HostResources();
    if (!env || !env->IsValid())
        return names;
    auto* block = new CSubscriber(CSuCreation(env, 0));
    CSuParms parms(true, CResRef("ixtx", "modifiers", false), CSmRef(), &CIxText::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    if (!block->IsValid() || !block->Subscribe(parms)) {
        delete block;
        return names;
    }
    CIxText list(block, 0); // takes the block over
    if (!list.IsValid() || list.IsWide() || list.Entries() < 3)
        return names;
    names.ctrl = list.Text(0);
    names.alt = list.Text(1);
    names.shift = list.Text(2);
    return names;
}

// The last run of digits of a name: its value (saturated) and where it starts, counted from
// the end of the run before it, or from the start of the name.
struct SFinalNumber {
    bool found = false;
    uint64_t value = 0;
    size_t position = 0;
};

SFinalNumber FinalNumber(const char* name)
{
    SFinalNumber out;
    size_t previousEnd = 0, lastStart = 0, lastEnd = 0;
    bool any = false;
    const size_t n = ::strnlen(name, CMenuItem::kNameSize);
    for (size_t i = 0; i < n;) {
        if (!std::isdigit(uint8_t(name[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && std::isdigit(uint8_t(name[j])))
            ++j;
        if (any)
            previousEnd = lastEnd;
        lastStart = i;
        lastEnd = j;
        any = true;
        i = j;
    }
    if (!any)
        return out;
    out.found = true;
    out.position = lastStart - previousEnd;
    constexpr uint64_t kCap = 1000000000000000000ull; // more digits than this compare as equal
    for (size_t k = lastStart; k < lastEnd; ++k)
        out.value = std::min(kCap, out.value * 10 + uint64_t(name[k] - '0'));
    return out;
}

// Collation of at most n leading characters of each name (names fill at most their field).
int32_t CollatePrefix(const char* a, const char* b, size_t n)
{
    char pa[CMenuItem::kNameSize] = {}, pb[CMenuItem::kNameSize] = {};
    std::memcpy(pa, a, ::strnlen(a, std::min(n, sizeof(pa) - 1)));
    std::memcpy(pb, b, ::strnlen(b, std::min(n, sizeof(pb) - 1)));
    return std::strcoll(pa, pb);
}

int32_t CollateNames(const char* a, const char* b)
{
    return CollatePrefix(a, b, CMenuItem::kNameSize);
}

} // namespace

// --- CMenuItem -------------------------------------------------------------------------------

CMenuItem::CMenuItem(const char* name, int32_t identity, int32_t flags, char key)
    : auxKey_(0), key_(key), flags_(int16_t(flags)), identity_(identity)
{
    CopyName(name_, name);
}

void CMenuItem::SetName(const char* name)
{
    CopyName(name_, name);
}

void CMenuItem::Flip_()
{
    flags_ = ByteFlip_(flags_);
    identity_ = ByteFlip_(identity_);
}

// --- CMenu -----------------------------------------------------------------------------------

CMenu::CMenu(const CMenuCreation& creation) : CSpoolDynTable<CMenuItem>(creation)
{
    if (!scrollingMenu_.IsValid())
        SetValid_(false);
}

CMenu::CMenu(const CMenuCreation& creation, const CMenuParms& parms) : CSpoolDynTable<CMenuItem>(creation)
{
    CMenuParms own(parms);
    if (!scrollingMenu_.IsValid() || (IsValid() && !Subscribe(own)))
        SetValid_(false);
}

CMenu::CMenu(const CMenu&) : CSpoolDynTable<CMenuItem>(CMenuCreation(nullptr))
{
    Fatality_(__FILE__, __LINE__, "Copy of a menu.");
}

CMenu& CMenu::operator=(const CMenu&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a menu.");
}

// The header is written while the menu is whole.
CMenu::~CMenu()
{
    inMenuBar_ = false;
    DisposePlatform_();
    scrollingMenu_.FreeList();
    Retire_();
}

void CMenu::SetName(const char* name)
{
    CopyName(name_, name);
}

int32_t CMenu::GetResMenu(CResourceEnv* env, int32_t identity, CMenu*& out, HWND window)
{
    out = nullptr;
    const CMenuCreation creation(env);
    const CMenuParms parms(true, CMenuResRef(identity, false), CSmRef(), &CMenu::StorageP, &CSpoolSys::SSCFProc,
                           CSuParms::kDefaultPriority);
    CMenu* menu = nullptr;
    int32_t error = SubscribePrivate(menu, creation, parms);
    if (error == kNoErr)
        error = menu->PlatformSetup_();
    if (error == kNoErr)
        error = menu->InsertInMenuBar_(window);
    if (error != kNoErr) {
        delete menu;
        return error;
    }
    out = menu;
    return kNoErr;
}

bool CMenu::AppendItem(const CMenuItem& item)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    if (!Grow(item, 1)) {
        holder.SetChanged(false);
        return false;
    }
    return InsertMenuItem_(GetEntry(Used() - 1), Used() - 1) == kNoErr;
}

bool CMenu::Remove(uint32_t position, uint32_t count)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    if (position >= Used()) {
        holder.SetChanged(false);
        return false;
    }
    count = std::min(count, Used() - position);
    // The checks of the items that stay move with them.
    std::vector<bool> checks;
    for (uint32_t n = 1; n <= Used(); ++n)
        checks.push_back(ItemChecked(n));
    CSpoolDynTable<CMenuItem>::Remove(position, count);
    RebuildMirrors_();
    for (uint32_t i = 0; i < Used(); ++i) {
        const uint32_t old = i < position ? i : i + count;
        if (checks[old])
            MarkChecked_(i + 1, true, true);
    }
    return true;
}

bool CMenu::RemoveAll()
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    CSpoolDynTable<CMenuItem>::RemoveAll();
    RebuildMirrors_();
    return true;
}

void CMenu::RebuildMirrors_()
{
    if (platformMenu_) {
        while (platform::GetMenuItemCount(platformMenu_) > 0)
            platform::RemoveMenu(platformMenu_, 0, platform::MF_BYPOSITION);
    }
    scrollingMenu_.FreeList();
    for (uint32_t i = 0; i < Used(); ++i)
        (void)InsertMenuItem_(GetEntry(i), i);
}

uint32_t CMenu::Index(int32_t identity)
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return 0;
    for (uint32_t i = 0; i < Used(); ++i) {
        if (GetEntry(i)->Identity() == identity)
            return i + 1;
    }
    return 0;
}

int32_t CMenu::Identity(uint32_t position)
{
    CHolder holder(this);
    if (!holder.IsHeld() || position >= Used())
        return 0;
    return GetEntry(position)->Identity();
}

int32_t CMenu::IdentityFromName(const char* name)
{
    if (!name)
        return 0;
    char wanted[CMenuItem::kNameSize + 1];
    CIntlSupport::CharMacToWin(wanted, sizeof(wanted), name);
    CHolder holder(this);
    if (!holder.IsHeld())
        return 0;
    for (uint32_t i = 0; i < Used(); ++i) {
        if (std::strcmp(GetEntry(i)->Name(), wanted) == 0)
            return GetEntry(i)->Identity();
    }
    return 0;
}

bool CMenu::CMenuSelection(int32_t& identity, int32_t itemNumber)
{
    CHolder holder(this);
    if (!holder.IsHeld() || itemNumber < 1 || uint32_t(itemNumber) > Used())
        return false;
    identity = GetEntry(uint32_t(itemNumber) - 1)->Identity();
    return true;
}

bool CMenu::CMenuKey(char key, int32_t& identity, bool, bool alt, bool shift, bool control)
{
    if (key == 0 || !(alt || shift || control))
        return false;
    const int32_t wanted = (alt ? CMenuItem::kAlt : 0) | (shift ? CMenuItem::kShift : 0) |
                           (control ? CMenuItem::kCtrl : 0);
    constexpr int32_t kModifiers = 0x1E0;
    CHolder holder(this);
    if (!holder.IsHeld())
        return false;
    CIterator it(0);
    if (!BeginScan(it))
        return false;
    bool found = false;
    for (uint32_t i = 0; i < Used() && !found; ++i) {
        const CMenuItem& item = *GetEntry(i);
        if (item.HasFlag(CMenuItem::kDisabled) || !item.HasFlag(CMenuItem::kShortcut))
            continue;
        const bool keyMatches = item.Key() == key || char(std::toupper(uint8_t(item.Key()))) == key ||
                                item.AuxKey() == key;
        if (keyMatches && (item.Flags() & kModifiers) == wanted) {
            identity = item.Identity();
            found = true;
        }
    }
    EndScan(it);
    return found;
}

bool CMenu::EnableItem(int32_t identity, bool enable)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    bool found = false;
    for (uint32_t i = 0; i < Used(); ++i) {
        CMenuItem& item = *GetEntry(i);
        if (item.Identity() != identity)
            continue;
        found = true;
        if (item.HasFlag(CMenuItem::kDisabled) == !enable)
            continue;
        enable ? item.ClearFlag(CMenuItem::kDisabled) : item.SetFlag(CMenuItem::kDisabled);
        if (HasFlag(kScrolling)) {
            bool dimmed = !enable;
            scrollingMenu_.IsDimmed(CScrollingMenu::kQuerySet, int32_t(i + 1), &dimmed);
        } else if (platformMenu_) {
            platform::EnableMenuItem(platformMenu_, i, platform::MF_BYPOSITION | (enable ? 0u : uint32_t(platform::MF_GRAYED)));
        }
    }
    return found;
}

bool CMenu::EnableMenu(bool enable)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    for (uint32_t i = 0; i < Used(); ++i) {
        CMenuItem& item = *GetEntry(i);
        if (item.HasFlag(CMenuItem::kDisabled) == !enable)
            continue;
        enable ? item.ClearFlag(CMenuItem::kDisabled) : item.SetFlag(CMenuItem::kDisabled);
        if (platformMenu_)
            platform::EnableMenuItem(platformMenu_, i, platform::MF_BYPOSITION | (enable ? 0u : uint32_t(platform::MF_GRAYED)));
    }
    return true;
}

bool CMenu::SetItemName(int32_t identity, const char* name)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    for (uint32_t i = 0; i < Used(); ++i) {
        CMenuItem& item = *GetEntry(i);
        if (item.Identity() != identity)
            continue;
        item.SetName(name);
        item.ClearFlag(CMenuItem::kDisabled);
        if (platformMenu_)
            platform::ModifyMenu(platformMenu_, i, platform::MF_BYPOSITION | platform::MF_STRING, i + 1,
                                 item.Name());
        // The popup shows the new name too, enabled, keeping its check.
        bool dimmed = false;
        scrollingMenu_.IsDimmed(CScrollingMenu::kQuerySet, int32_t(i + 1), &dimmed);
        scrollingMenu_.SetText(int32_t(i + 1), item.Name());
    }
    return true;
}

void CMenu::MarkChecked_(uint32_t itemNumber, bool check, bool alsoScrolling)
{
    if (alsoScrolling)
        scrollingMenu_.IsChecked(CScrollingMenu::kQuerySet, int32_t(itemNumber), &check);
    if (platformMenu_)
        platform::CheckMenuItem(platformMenu_, itemNumber,
                                platform::MF_BYCOMMAND | (check ? uint32_t(platform::MF_CHECKED) : 0u));
}

bool CMenu::CheckItem(uint32_t itemNumber, bool check, int32_t* identity, bool alsoScrolling)
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return false;
    CIterator it(0);
    const bool scanning = BeginScan(it);
    for (uint32_t n = 1; n <= Used(); ++n) {
        const CMenuItem& item = *GetEntry(n - 1);
        if (n == itemNumber) {
            if (identity)
                *identity = item.Identity();
            if (item.HasFlag(CMenuItem::kCheckable))
                MarkChecked_(n, check, alsoScrolling);
        } else if (check && !HasFlag(kIndependentChecks)) {
            MarkChecked_(n, false, alsoScrolling);
        }
    }
    if (scanning)
        EndScan(it);
    return true;
}

bool CMenu::ItemChecked(uint32_t itemNumber)
{
    bool checked = false;
    return scrollingMenu_.IsChecked(CScrollingMenu::kQueryGet, int32_t(itemNumber), &checked) && checked;
}

bool CMenu::CheckName(const char* name)
{
    if (!name)
        return false;
    uint32_t number = 0;
    {
        CHolder holder(this);
        if (!holder.IsHeld())
            return false;
        for (uint32_t i = 0; i < Used() && number == 0; ++i) {
            if (std::strcmp(GetEntry(i)->Name(), name) == 0)
                number = i + 1;
        }
    }
    return number != 0 && CheckItem(number, true, nullptr, true);
}

bool CMenu::SetLastSelIdentity(int32_t identity)
{
    const uint32_t n = Index(identity);
    if (n == 0)
        return false;
    lastSelected_ = n;
    return true;
}

bool CMenu::TrackPopup(const C2iVector& where, HWND window, intptr_t* menu, uint32_t* itemNumber, bool* inSubMenu,
                       bool screen)
{
    if (!platformMenu_)
        return false;
    if (inSubMenu)
        *inSubMenu = false;
    if (CScrollingMenu::PopupMenuCount() >= 1)
        return false;
    POINT p{int32_t(where.x), int32_t(where.y)};
    if (!screen)
        p = platform::ScreenToClient(window, p);
    int32_t chosen = 0;
    bool sub = false;
    CScrollingMenu* holder = scrollingMenu_.PopupMenu(window, p.x, p.y, &chosen, CScrollingMenu::kTrackPopupMaxWidth,
                                                      0, CScrollingMenu::kAlignLeftAtPoint, 0, &sub, screen);
    if (!holder || chosen == 0)
        return false;
    if (itemNumber)
        *itemNumber = uint32_t(chosen);
    lastSelected_ = uint32_t(chosen);
    if (hasSubMenus_ && sub) {
        if (menu)
            *menu = reinterpret_cast<intptr_t>(holder);
        if (inSubMenu)
            *inSubMenu = true;
        return true;
    }
    int32_t identity = 0;
    const bool check = HasFlag(kIndependentChecks) ? !ItemChecked(uint32_t(chosen)) : true;
    CheckItem(uint32_t(chosen), check, &identity, true);
    if (menu)
        *menu = identity;
    return true;
}

bool CMenu::SortByName(bool increasing)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    return Sort(increasing ? &CMenu::SortByNameIncr : &CMenu::SortByNameDecr);
}

int32_t CMenu::SortByNameDecr(const CMenuItem* a, const CMenuItem* b)
{
    return CollateNames(b->Name(), a->Name());
}

int32_t CMenu::SortByNameIncr(const CMenuItem* a, const CMenuItem* b)
{
    const SFinalNumber na = FinalNumber(a->Name()), nb = FinalNumber(b->Name());
    if (na.found && nb.found && na.position == nb.position) {
        if (const int32_t c = CollatePrefix(a->Name(), b->Name(), na.position))
            return c;
        if (na.value != nb.value)
            return na.value < nb.value ? -1 : 1;
    }
    return CollateNames(a->Name(), b->Name());
}

LRESULT CMenu::HiddenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        platform::SetWindowUserData(window, intptr_t(LowWord(wParam)));
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

int32_t CMenu::PlatformSetup_()
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return AE_(SmResult());
    inMenuBar_ = false;
    DisposePlatform_();
    platformMenu_ = platform::CreatePopupMenu();
    if (!platformMenu_)
        return kErrOutOfMemory;
    scrollingMenu_.FreeList();
    for (uint32_t i = 0; i < Used(); ++i) {
        if (const int32_t error = InsertMenuItem_(GetEntry(i), i))
            return error;
    }
    return kNoErr;
}

void CMenu::DisposePlatform_()
{
    // A menu in the bar of a window that is gone went with the window's bar.
    const bool wentWithBar = barWindow_ && !platform::IsWindow(barWindow_);
    RemoveFromMenuBar_();
    if (platformMenu_ && !wentWithBar)
        platform::DestroyMenu(platformMenu_);
    platformMenu_ = nullptr;
}

int32_t CMenu::InsertInMenuBar_(HWND window)
{
    if (!HasFlag(kScrolling) && platformMenu_) {
        if (platform::AppendMenu(platform::GetMenuBar(window), platform::MF_POPUP,
                                 reinterpret_cast<uintptr_t>(platformMenu_), name_))
            barWindow_ = window;
    }
    inMenuBar_ = true;
    return kNoErr;
}

void CMenu::RemoveFromMenuBar_()
{
    if (barWindow_ && platformMenu_ && platform::IsWindow(barWindow_)) {
        HMENU bar = platform::GetMenuBar(barWindow_);
        for (int32_t i = 0; i < platform::GetMenuItemCount(bar); ++i) {
            if (platform::GetMenuItemID(bar, uint32_t(i)) == reinterpret_cast<uintptr_t>(platformMenu_)) {
                platform::RemoveMenu(bar, uint32_t(i), platform::MF_BYPOSITION);
                break;
            }
        }
    }
    barWindow_ = 0;
    inMenuBar_ = false;
}

void CMenu::ItemText_(const CMenuItem& item, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    char text[256];
    if (item.HasFlag(CMenuItem::kShortcut)) {
        const SModifierNames names = ModifierNames();
        std::string modifiers;
        if (item.HasFlag(CMenuItem::kCtrl))
            modifiers += names.ctrl;
        if (item.HasFlag(CMenuItem::kAlt))
            modifiers += names.alt;
        if (item.HasFlag(CMenuItem::kAlt2))
            modifiers += names.alt;
        if (item.HasFlag(CMenuItem::kShift))
            modifiers += names.shift;
        // The resource's texts may be of any length: the result is cut to the buffer.
        (void)std::snprintf(text, sizeof(text), "%s %c%s%c", item.Name(), 9, modifiers.c_str(),
                            std::toupper(uint8_t(item.Key())));
    } else {
        (void)std::snprintf(text, sizeof(text), "%s", item.Name());
    }
    CIntlSupport::CharMacToWin(out, size, text);
}

int32_t CMenu::InsertMenuItem_(const CMenuItem* item, uint32_t index)
{
    if (!item)
        return kErrInvalidParameter;
    if (item->HasFlag(CMenuItem::kSeparator) && !HasFlag(kScrolling)) {
        if (platformMenu_)
            platform::AppendMenu(platformMenu_, platform::MF_SEPARATOR, index + 1, nullptr);
        return kNoErr;
    }
    const uint32_t flags = platform::MF_BYPOSITION | (item->HasFlag(CMenuItem::kDisabled) ? uint32_t(platform::MF_GRAYED) : 0u);
    char text[256];
    ItemText_(*item, text, sizeof(text));
    PlatformInsert_(item, flags, index, text);
    return kNoErr;
}

bool CMenu::PlatformInsert_(const CMenuItem* item, uint32_t platformFlags, uint32_t index, const char* text)
{
    const bool separator = item->HasFlag(CMenuItem::kSeparator);
    if (platformMenu_)
        platform::AppendMenu(platformMenu_,
                             (platformFlags & platform::MF_GRAYED) |
                                 (separator ? platform::MF_SEPARATOR : platform::MF_STRING),
                             index + 1, text);
    if (HasFlag(kScrolling))
        scrollingMenu_.AppendList(int32_t(index + 1), separator ? nullptr : text, false,
                                  item->HasFlag(CMenuItem::kDisabled), nullptr, nullptr);
    return true;
}

bool CMenu::RestoreHeader_(CMemBlock* block)
{
    if (!block || block->Size() < kPersistentSize) {
        setError(kErrInvalidFormat);
        return false;
    }
    if (!SpRestore_(block) || !DataCoversUsed_(this))
        return false;
    const auto* in = reinterpret_cast<const uint8_t*>(block->Get());
    std::memcpy(name_, in + kNameOffset, kNameSize);
    name_[kNameSize - 1] = 0;
    identity_ = ReadBE32(in + kWordsOffset);
    flags_ = ReadBE32(in + kWordsOffset + 4);
    textColor_ = ReadBE32(in + kWordsOffset + 8);
    bkColor_ = ReadBE32(in + kWordsOffset + 12);
    return true;
}

bool CMenu::PreserveHeader_(CMemBlock* block)
{
    if (!block || block->Size() < kPersistentSize || !SpPreserve_(block))
        return false;
    auto* out = reinterpret_cast<uint8_t*>(block->Get());
    std::memset(out + kTablePart, 0, kPersistentSize - kTablePart);
    std::memcpy(out + kNameOffset, name_, kNameSize);
    WriteBE32(out + kWordsOffset, identity_);
    WriteBE32(out + kWordsOffset + 4, flags_);
    WriteBE32(out + kWordsOffset + 8, textColor_);
    WriteBE32(out + kWordsOffset + 12, bkColor_);
    return true;
}

bool CMenu::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    auto* menu = static_cast<CMenu*>(block);
    switch (msg) {
    case kSmPersistentSize:
        if (!param)
            return false;
        *static_cast<uint32_t*>(param) = kPersistentSize;
        return true;
    case kSmRestorePersistent:
        return menu->RestoreHeader_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return menu->PreserveHeader_(static_cast<CMemBlock*>(param));
    case kSmReadEpilogue:
    case kSmWritePrologue:
    case kSmWriteEpilogue:
        if (menu->Get()) {
            for (uint32_t i = 0; i < menu->Used(); ++i) {
                menu->GetEntry(i)->Flip_();
                if (msg == kSmReadEpilogue)
                    menu->GetEntry(i)->Terminate_();
            }
        }
        return true;
    default:
        return CSpoolDynTable<CMenuItem>::StorageP(block, msg, param);
    }
}

// --- CCoMenu ---------------------------------------------------------------------------------

CCoMenu::CCoMenu(const CMenuCreation& creation) : CMenu(creation) {}

CCoMenu::CCoMenu(const CMenuCreation& creation, const CMenuParms& parms) : CMenu(creation, parms) {}

CCoMenu::CCoMenu(const CCoMenu& other) : CMenu(other) {}

CCoMenu& CCoMenu::operator=(const CCoMenu&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a colour menu.");
}

CCoMenu::~CCoMenu()
{
    DisposePlatform_();
    FreeBitmaps_();
}

void CCoMenu::FreeBitmaps_()
{
    for (HBITMAP b : bitmaps_)
        platform::DeleteObject(b);
    bitmaps_.clear();
}

bool CCoMenu::AppendCoItem(const CCoMenuItem& item)
{
    currentColor_ = item.Color();
    return AppendItem(CMenuItem(item.Name(), item.Identity(), item.Flags(), item.Key()));
}

int32_t CCoMenu::SortByNameIncr(const CCoMenuItem* a, const CCoMenuItem* b)
{
    return CMenu::SortByNameIncr(a, b);
}

int32_t CCoMenu::CreateColorItem(HBITMAP& out, const CImVector& color, const char* text)
{
    out = nullptr;
    const int32_t height = platform::GuiFontHeight();
    const int32_t width = height + platform::GuiTextWidth(text);
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = -height;
    header.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(header, &bits);
    HDC dc = bitmap ? platform::CreateCompatibleDC(nullptr) : nullptr;
    HBITMAP old = dc ? platform::SelectObject(dc, bitmap) : nullptr;
    if (!old) {
        if (dc)
            platform::DeleteDC(dc);
        if (bitmap)
            platform::DeleteObject(bitmap);
        return kErrOutOfMemory;
    }
    platform::FillSolidRect(dc, RECT{0, 0, width, height}, platform::GetSysColor(platform::SysColor::Menu));
    platform::FillSolidRect(dc, RECT{0, 0, height, height},
                            MakeColorRef(uint8_t(color.R_()), uint8_t(color.G_()), uint8_t(color.B_())));
    platform::SetTextColor(dc, platform::GetSysColor(platform::SysColor::WindowText));
    platform::SetBkMode(dc, platform::TRANSPARENT);
    platform::GuiTextOut(dc, height, 0, text, RECT{height, 0, width, height});
    platform::SelectObject(dc, old);
    platform::DeleteDC(dc);
    out = bitmap;
    return kNoErr;
}

bool CCoMenu::PlatformInsert_(const CMenuItem* item, uint32_t platformFlags, uint32_t index, const char* text)
{
    HBITMAP bitmap = nullptr;
    if (CreateColorItem(bitmap, currentColor_, text) != kNoErr)
        return false;
    bitmaps_.push_back(bitmap);
    if (GetPlatformMenu())
        platform::AppendMenuBitmap(GetPlatformMenu(), platformFlags & platform::MF_GRAYED, index + 1, bitmap);
    if (HasFlag(kScrolling)) {
        const bool separator = item->HasFlag(CMenuItem::kSeparator);
        return ScrollingMenu().AppendList(int32_t(index + 1), separator ? nullptr : text, false,
                                          item->HasFlag(CMenuItem::kDisabled), nullptr, &currentColor_);
    }
    return true;
}
