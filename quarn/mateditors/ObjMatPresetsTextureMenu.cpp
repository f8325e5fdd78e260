// The quick pop-up of every texture preset: one item per texture library file, each opening a
// submenu of the library's presets named by their descriptions. Built lazily: only while the
// window's menu-out-of-date mark is set.
//
// Item identities are 32 bits: a library item carries its 1-based position in the record table
// (its submenu's identity too), a preset item its resource id.

#include "quarn/mateditors/ObjMatPresets.h"

#include <cctype>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fulcrum/ui/Cursor.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/3dTexture.h"

namespace {

constexpr int32_t kTexturePresetMenuIdentity = 69;

// The file's name without its folder and its last extension.
std::string TexturePresetMenuName(const std::string& path)
{
    // Both kinds of slash count as separators, so "lib\Wood.v2.dat" gives "Wood.v2". A name whose
    // only dot comes first, such as ".wood", is kept whole, as it would otherwise end up empty.
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// A preset's item text: the description's first 63 characters, the first letter upper case.
std::string TexturePresetItemName(const std::string& description)
{
    std::string name = description.substr(0, kPresetNameChars);
    // An empty description has no first letter to change. The cast is needed because toupper is
    // undefined for negative char values, which accented letters can have.
    if (!name.empty())
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

CMenu* NewTexturePresetMenu()
{
    auto* menu = new (std::nothrow) CMenu(CMenuCreation(CUIHostCanvas::SpoolEnv()));
    // A menu that was allocated but is not valid is deleted here, so callers need only one test
    // for null. The caller takes over the menu.
    if (menu && !menu->IsValid()) {
        delete menu;
        menu = nullptr;
    }
    return menu;
}

} // namespace

int32_t CObjMatPresets::ClearTexturePresetMenu()
{
    // Marked first, so that even a failure below makes the next choice build the menu again.
    textureMenuOutOfDate_ = true;
    if (menu) {
        // The hold ends with this block, before ClearPresetMenu runs.
        CHolder hold(menu, true);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
    }
    ClearPresetMenu();
    return kNoErr;
}

// Borrows the window's own members for the scan and for the library openings, and puts them back
// on the way out. The out-of-date mark is cleared only at the two successful ends, so a build that
// breaks off is repeated at the next choice.
int32_t CObjMatPresets::BuildTexturePresetMenu()
{
    struct SBusy {
        SBusy() { CCursor::SetCursor(CCursor::kWait); }
        // Being a destructor, this restores the arrow on every return below.
        ~SBusy() { CCursor::SetCursor(CCursor::kArrow); }
    } busy;
    // The scan and the openings work on kind 2; the window's own open library is put back.
    // The window's own folders and categories stay as they were.
    const int32_t kind = kind_;
    std::vector<std::string> ownFiles = categoryFiles, ownFolders = libraryFolders;
    const int32_t ownOffset = categoryOffset_;
    kind_ = kTexturePresets;
    const int32_t scanned = ScanPresetFolders();
    const std::vector<std::string> files = std::move(categoryFiles);
    // Put back before the scan's result is looked at, so a failed scan leaves the window's lists
    // alone too.
    kind_ = kind;
    categoryFiles = std::move(ownFiles);
    libraryFolders = std::move(ownFolders);
    categoryOffset_ = ownOffset;
    if (scanned)
        return scanned;
    if (int32_t err = ClearTexturePresetMenu())
        return err;
    if (!menu && !(menu = NewTexturePresetMenu()))
        return kErrOutOfMemory;
    CHolder hold(menu, true);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    menu->SetIdentity(kTexturePresetMenuIdentity);
    menu->SetFlag(CMenu::kScrolling);
    if (int32_t err = menu->PlatformSetup_())
        return err;
    if (int32_t err = menu->InsertInMenuBar_(HWND(0)))
        return err;
    menu->SetHasSubMenus(!files.empty());
    if (files.empty()) {
        // No texture libraries is a finished state: the empty menu counts as up to date and the
        // folders are not scanned again at each choice.
        textureMenuOutOfDate_ = false;
        return kNoErr;
    }

    std::unique_ptr<CResourceEnv> keptLibrary = std::move(openLibrary_);
    // library_ is kept beside its owner because it is a plain pointer. It stays valid, since
    // moving a unique_ptr does not move the object it owns.
    CResourceEnv* keptEnv = library_;
    std::vector<SPresetEntry> keptPresets = std::move(presets);
    const bool keptReadOnly = libraryReadOnly_;
    const auto putBack = [&] {
        openLibrary_ = std::move(keptLibrary);
        library_ = keptEnv;
        presets = std::move(keptPresets);
        libraryReadOnly_ = keptReadOnly;
    };
    int32_t result = kNoErr;
    // Errors inside the loop must break and not return, because putBack runs after it. The count
    // starts at 1, so files[0] gets identity 1.
    for (size_t i = 1; i <= files.size() && result == kNoErr; ++i) {
        CMenu* sub = NewTexturePresetMenu();
        if (!sub) {
            result = kErrOutOfMemory;
            break;
        }
        // Recorded before anything is done with it, so that the submenu has a holder even if a
        // later step fails. The text stays empty unless the library opens with presets, and
        // ChooseTexturePreset refuses a record with an empty text.
        menuEntries.push_back(STxtMenu{sub, std::string()});
        kind_ = kTexturePresets;
        const std::string& file = files[i - 1];
        if (OpenLibraryFile(&file, false, CFile::kPermRead) == kNoErr && library_ && !presets.empty()) {
            menuEntries.back().text = file;
            for (const SPresetEntry& preset : presets) {
                CPresetDescription description;
                // A preset whose description cannot be read is left out without an error; only a
                // failed append ends the build.
                if (ReadPresetDescription(library_, scratch_, PresetDescriptionType(kTexturePresets), preset.id,
                                          description) == kNoErr &&
                    !sub->AppendItem(CMenuItem(TexturePresetItemName(description.Name()).c_str(), preset.id)))
                    result = kErrOutOfMemory;
            }
            // Sorting breaks the link between item position and place in presets, so a choice is
            // later found by its resource id.
            sub->SortByName(true);
        }
        kind_ = kind;
        // Everything opened for this file is dropped before the result is tested, the plain
        // pointer ahead of its owner.
        library_ = nullptr;
        openLibrary_.reset();
        presets.clear();
        if (result)
            break;
        sub->SetIdentity(int32_t(i));
        sub->SetFlag(CMenu::kScrolling);
        if ((result = sub->PlatformSetup_()) || (result = sub->InsertInMenuBar_(HWND(0))))
            break;
        if (!menu->AppendItem(CMenuItem(TexturePresetMenuName(file).c_str(), int32_t(i)))) {
            result = kErrOutOfMemory;
            break;
        }
        // Used() is the position, counted from 1, of the item just appended, so the submenu hangs
        // on its own library's item.
        menu->ScrollingMenu().SetSubMenu(int32_t(menu->Used()), &sub->ScrollingMenu());
    }
    putBack();
    if (result)
        return result;
    textureMenuOutOfDate_ = false;
    return kNoErr;
}

const CObjMatPresets::STxtMenu* CObjMatPresets::TexturePresetRecord(intptr_t chosenSubmenu) const
{
    // The chosen submenu arrives as a number, which is the address of its scrolling part; each
    // record's address is compared with it. Null means that no submenu in the table matches.
    for (const STxtMenu& record : menuEntries)
        if (auto* sub = dynamic_cast<CMenu*>(record.object))
            if (reinterpret_cast<intptr_t>(&sub->ScrollingMenu()) == chosenSubmenu)
                return &record;
    return nullptr;
}

// Answers kNoErr when nothing was chosen, kStatusHandled after a choice, or an error. The two
// optional outputs are written only after a choice, and before the preset is loaded.
int32_t CObjMatPresets::ChooseTexturePreset(const C2iVector& point, intptr_t* menuResult, uint32_t* item)
{
    if (textureMenuOutOfDate_ || !menu)
        if (const int32_t err = BuildTexturePresetMenu())
            return err;
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    if (!menu || !menu->TrackPopup(point, HWND(0), &chosen, &number, &inSub, true) || chosen == 0)
        return kNoErr;
    if (menuResult)
        *menuResult = chosen;
    if (item)
        *item = number;
    if (menuEntries.empty())
        return kStatusHandled;
    const STxtMenu* record = inSub ? TexturePresetRecord(chosen) : nullptr;
    auto* sub = record ? dynamic_cast<CMenu*>(record->object) : nullptr;
    if (!sub || number == 0 || number > sub->Used() || record->text.empty())
        return kStatusHandled;
    CHolder hold(sub, true);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    // The tracked number counts from 1 and Identity from 0: the third item has number 3 and is
    // read as Identity(2).
    const int32_t presetId = sub->Identity(number - 1);
    // The library is opened for the read alone; the window's own library comes back after it.
    const int32_t kind = kind_;
    std::unique_ptr<CResourceEnv> keptLibrary = std::move(openLibrary_);
    CResourceEnv* keptEnv = library_;
    std::vector<SPresetEntry> keptPresets = std::move(presets);
    const bool keptReadOnly = libraryReadOnly_;
    kind_ = kTexturePresets;
    const std::string file = record->text;
    int32_t result = OpenLibraryFile(&file, false, CFile::kPermRead);
    if (result == kNoErr) {
        int32_t index = -1;
        // The place is looked up by id in the library as it is now. If the preset is gone, or
        // there is no texture to load into, nothing is loaded and the choice still counts as
        // handled.
        for (size_t i = 0; i < presets.size() && index < 0; ++i)
            if (presets[i].id == presetId)
                index = int32_t(i);
        if (index >= 0 && texture_)
            result = LoadTexturePreset(texture_, index, nullptr);
    }
    kind_ = kind;
    // Runs whatever the result was. The assignment also closes the library opened for the read.
    openLibrary_ = std::move(keptLibrary);
    library_ = keptEnv;
    presets = std::move(keptPresets);
    libraryReadOnly_ = keptReadOnly;
    return result == kNoErr ? int32_t(kStatusHandled) : result;
}
