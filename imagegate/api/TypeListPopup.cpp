#include "imagegate/api/TypeListPopup.h"

#include <cstring>
#include <vector>

#include "imagegate/api/ImLink.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kTypeListPopupNoChoice = 26;
constexpr int32_t kTypeListPopupMaxOption = 254;
constexpr uint32_t kTypeListPopupUnknownType = 0x3F3F3F3F; // '????'

// The popup list every popup shares; built by each popup and read by the lookups.
char gTypeListPopupList[CImLink_TypeListPopup::kListSize];

// The popup's own menus, apart from the plug-in menus'.
CPopupMenuTables gTypeListPopupMenus;

// A submenu of the pair's save options under item j of the parent: false when the format has
// none or the submenu cannot be made.
bool TypeListPopupOptionsSubmenu(const sPopupMenuEntry& entry, PopupMenuHandle parent, int32_t j)
{
    char name[256];
    int32_t writer = -1;
    if (!CImLink_TypeListPopup::GetSaveSubtype(int32_t(entry.argument), 1, name, writer))
        return false;
    PopupMenuHandle sub = gTypeListPopupMenus.NewSubmenu(j, parent, entry.text);
    if (!sub)
        return false;
    const int32_t number = gTypeListPopupMenus.NumberOf(sub);
    for (int32_t option = 1; option <= kTypeListPopupMaxOption && GetWriterOption(writer, option, name); ++option)
        AppendMenuItem(sub, number, option, name);
    return true;
}

void DestroyTypeListMenus() { gTypeListPopupMenus.DestroyAll(); }

int32_t BuildTypeListMenu(sPopupMenuSpec* spec, PopupMenuHandle& out)
{
    out = nullptr;
    if ((out = gTypeListPopupMenus.FindMenuOfSpec(spec)) != nullptr)
        return 0;
    PopupMenuHandle menu = gTypeListPopupMenus.RegisterPopupMenu(spec);
    if (!menu)
        return 1;
    const int32_t number = gTypeListPopupMenus.NumberOf(menu);
    int32_t j = 1, added = 0;
    bool afterSeparator = false;
    for (auto& entry : spec->entries) {
        if (entry.type == kPopupEnd) {
            spec->itemCount = added;
            out = menu;
            return 0;
        }
        entry.firstItem = entry.lastItem = -1;
        if (j > 255)
            continue; // an item number is the low byte of its command
        switch (entry.type) {
        case kPopupSeparatorIfNeeded:
            if (j == 1 || afterSeparator)
                break;
            [[fallthrough]];
        case kPopupSeparator:
            AppendMenuSeparator(menu, number * 256 + j);
            entry.firstItem = entry.lastItem = j++;
            ++added;
            afterSeparator = true;
            break;
        case kPopupActionItem:
        case kPopupTextItem:
            AppendMenuItem(menu, number, j, entry.text);
            entry.firstItem = entry.lastItem = j++;
            ++added;
            afterSeparator = false;
            break;
        case kPopupPlugInSubmenu:
            // A format without options takes its position but shows nothing.
            if (TypeListPopupOptionsSubmenu(entry, menu, j)) {
                ++added;
                afterSeparator = false;
            }
            entry.firstItem = entry.lastItem = j++;
            break;
        default:
            break;
        }
    }
    gTypeListPopupMenus.DestroyAll();
    return 1;
}

} // namespace

CImLink_TypeListPopup::CImLink_TypeListPopup(uint8_t forReading)
{
    if (Initialize(forReading) == 0) {
        const int32_t bmp = TypeListFindExtension(".bmp", gTypeListPopupList, kListSize);
        if (bmp >= 0)
            chosenItem_ = bmp + 1;
    }
}

int32_t CImLink_TypeListPopup::Initialize(uint8_t forReading)
{
    InitializeFormatRegistry();
    std::memset(gTypeListPopupList, 0, sizeof gTypeListPopupList);
    if (forReading)
        BuildReaderTypeList(gTypeListPopupList, kListSize, 0);
    else
        BuildWriterTypeList(gTypeListPopupList, kListSize);
    if (TypeListCount(gTypeListPopupList, kListSize) == 0) {
        valid_ = 0;
        return 1;
    }
    return 0;
}

int32_t CImLink_TypeListPopup::DoTypeListPopup(const char* extraItems)
{
    if (Initialize(0) != 0)
        valid_ = 0;
    sPopupMenuSpec spec;
    CImageGate_PSHostPopup::Construct_PopupMenuSpec(&spec);
    // The last entry is kept for the end.
    constexpr int32_t kLast = sPopupMenuSpec::kEntries - 1;
    int32_t n = 0;
    if (extraItems) {
        int32_t id = -1;
        for (const char* text = extraItems; *text && n < kLast; text += std::strlen(text) + 1, --id) {
            sPopupMenuEntry& e = spec.entries[n++];
            e.type = text[0] == '-' ? kPopupSeparator : kPopupTextItem;
            e.text = text;
            e.argument = id;
        }
    }
    const int32_t pairs = TypeListCount(gTypeListPopupList, kListSize);
    char name[256];
    for (int32_t pair = 1; pair <= pairs && n < kLast; ++pair) {
        const char* description = nullptr;
        if (!TypeListDescription(pair, gTypeListPopupList, kListSize, description) || !description)
            break;
        int32_t writer = -1;
        sPopupMenuEntry& e = spec.entries[n++];
        e.type = GetSaveSubtype(pair, 1, name, writer) ? kPopupPlugInSubmenu : kPopupTextItem;
        e.text = description;
        e.argument = pair;
    }
    spec.entries[n].type = kPopupEnd;
    return GetTypeListChoice(&spec, chosenItem_, compression_);
}

int32_t CImLink_TypeListPopup::GetTypeListChoice(sPopupMenuSpec* spec, int32_t& item, uint32_t& compression)
{
    PopupMenuHandle menu = nullptr;
    if (BuildTypeListMenu(spec, menu) != 0 || !menu) {
        DestroyTypeListMenus();
        return kTypeListPopupNoChoice;
    }
    int32_t entry = 0;
    PopupMenuHandle chosenMenu = nullptr;
    int32_t result = PopUpInteraction(menu, entry, chosenMenu);
    if (result == 0)
        result = HandleAction(menu, chosenMenu, entry, item, compression);
    DestroyTypeListMenus();
    return result;
}

int32_t CImLink_TypeListPopup::PopUpInteraction(PopupMenuHandle menu, int32_t& entry, PopupMenuHandle& chosenMenu)
{
    entry = 0;
    chosenMenu = nullptr;
    int32_t command = 0;
    if (ShowPopupMenuAtCursor(menu, command) != 0)
        return kTypeListPopupNoChoice;
    entry = command & 0xFF;
    chosenMenu = gTypeListPopupMenus.MenuOfNumber(command >> 8);
    return chosenMenu && entry > 0 ? 0 : kTypeListPopupNoChoice;
}

int32_t CImLink_TypeListPopup::HandleAction(PopupMenuHandle menu, PopupMenuHandle chosenMenu, int32_t entry,
                                            int32_t& item, uint32_t& compression)
{
    sPopupMenuSpec* spec = gTypeListPopupMenus.FindSpecOfMenu(menu);
    if (!spec)
        return 1;
    if (chosenMenu == menu) {
        const int32_t at = PopupEntryOfItem(spec, entry);
        if (at < 0)
            return 1;
        spec->chosenEntry = at + 1;
        if (spec->entries[at].type == kPopupTextItem) {
            item = int32_t(spec->entries[at].argument);
            MenuItemText(menu, entry, menuText_, sizeof menuText_);
        } else {
            item = -1;
        }
        return 0;
    }
    const int32_t parent = gTypeListPopupMenus.SubmenuTitleItem(chosenMenu);
    const int32_t at = parent > 0 ? PopupEntryOfItem(spec, parent) : -1;
    if (at < 0)
        return 1;
    spec->chosenEntry = at + 1;
    item = int32_t(spec->entries[at].argument);
    compression = uint32_t(entry);
    // The format's description, not the option's name.
    MenuItemText(menu, parent, menuText_, sizeof menuText_);
    return 0;
}

int32_t CImLink_TypeListPopup::SaveImage(const CFileSp* file, CFileSp* folder, CImage* image)
{
    int32_t pair = chosenItem_;
    if (pair < 0)
        pair = TypeListFindExtension(".bmp", gTypeListPopupList, kListSize) + 1;
    const uint32_t type = GetFileType(pair);
    if (type == kTypeListPopupUnknownType || type == 0)
        return 1;
    char extension[8] = {};
    GetFileTypeExtension(pair, extension);
    return CImLink2::SaveImage_FromType_IntoCFileSp(file, eImageIs_CImage, image, 24, 0, 0, folder, 0, nullptr,
                                                    nullptr, type, int32_t(compression_), extension, 0);
}

const char* CImLink_TypeListPopup::GetFileTypeDescriptor(int32_t pair)
{
    const char* description = nullptr;
    if (pair < 1 || !TypeListDescription(pair, gTypeListPopupList, kListSize, description))
        return nullptr;
    return description;
}

uint32_t CImLink_TypeListPopup::GetFileType(int32_t pair)
{
    uint32_t type = 0;
    if (pair < 1 || !TypeListTypeCode(pair, gTypeListPopupList, kListSize, type))
        return 0;
    return type;
}

uint8_t CImLink_TypeListPopup::GetFileTypeExtension(int32_t pair, char* out)
{
    return pair >= 1 && out && TypeListExtension(pair, gTypeListPopupList, kListSize, out) ? 1 : 0;
}

uint8_t CImLink_TypeListPopup::GetSaveSubtype(int32_t pair, int32_t option, char* name, int32_t& writer)
{
    writer = -1;
    if (name)
        name[0] = 0;
    const char* description = GetFileTypeDescriptor(pair);
    if (!description)
        return 0;
    writer = FindWriterByDescription(description);
    return writer >= 0 && GetWriterOption(writer, option, name) ? 1 : 0;
}
