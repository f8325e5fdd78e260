// The preset library window's commands: offering and storing a new preset, deleting marked
// presets, moving a preset in the grid's order, adding and deleting categories.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <filesystem>
#include <system_error>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/PictureListSwap.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/material/3dCImage.h"
#include "fulcrum/core/Random.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/material/MaterialCopy.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

// StorePreset returns this code when no library is open. The read-only code below is instead
// passed to NotifyError, and the command then answers kStatusHandled.
constexpr int32_t kCommandsNoCategory = -43;
constexpr int32_t kCommandsReadOnly = -54;

// Entry index of the resource file's text list, or fallback when the list or entry is missing.
std::string CommandsListText(CResourceEnv* env, const char* list, uint32_t index, const char* fallback,
                             uint32_t fewestEntries = 0)
{
    // The fewestEntries test is strict: with 3 the list must hold at least four entries before one
    // is taken from it. A missing environment, a list that fails to load, an index past its end
    // and the invalid-text marker all lead to the fallback.
    if (env) {
        CIxText texts(*env, list, CIxText::kNone);
        if (texts.Result() == kNoErr && texts.IsValid() && texts.Entries() > fewestEntries && index < texts.Entries()) {
            CIxTxHolder holder(&texts, true);
            // The returned std::string is built before holder and texts are destroyed, so the
            // pointer from Text is not used beyond their lifetime.
            if (const char* text = texts.Text(index); text && std::strcmp(text, CIxText::kInvalidText) != 0)
                return text;
        }
    }
    return fallback;
}

bool CommandsIsCamera(const C3dObject* object)
{
    return object && object->FamilyCode() == FourCC("camr");
}

} // namespace

// Searches the descendants only, at any depth, and never tests the object passed in. A lone camera
// therefore gives false, which is why OfferNewPreset also asks CommandsIsCamera about the object
// itself.
bool CObjMatPresets::HoldsCamera(const C3dObject* object)
{
    if (!object)
        return false;
    for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
        const C3dObject* child = object->GetChild(i);
        if (CommandsIsCamera(child) || HoldsCamera(child))
            return true;
    }
    return false;
}

// Builds a numbered name from the format of the current kind. The number is the count of presets
// in the open table, not a search for a free name: with 12 presets and kind_ 0 the built-in format
// gives "Material Preset 12". Without a library the number is 0.
std::string CObjMatPresets::DefaultPresetName() const
{
    struct SFormat {
        uint32_t entry;
        const char* builtIn;
    };
    static const SFormat kFormats[4] = {
        {7, "Material Preset %ld"}, {6, "Object Preset %ld"}, {8, "Texture Preset %ld"}, {5, "Preset Name %ld"}};
    // Kinds 0 to 2 index the first three rows. Any other value, negative ones included, takes the
    // last row, so the table is not read out of bounds.
    const SFormat& f = kFormats[kind_ >= 0 && kind_ < 3 ? kind_ : 3];
    // The format is text from a resource and goes to snprintf, so the check below accepts it only
    // if its single percent sign begins "%ld". A text with no percent sign, or with "%%", falls
    // back to the built-in format.
    const std::string format = CommandsListText(resources_, "names", f.entry, f.builtIn, 3);
    // Only one number is formatted: a format with anything else takes the built-in one.
    const std::string safe = format.find('%') == format.rfind('%') && format.find("%ld") != std::string::npos
                                 ? format
                                 : std::string(f.builtIn);
    char name[128];
    std::snprintf(name, sizeof name, safe.c_str(), long(library_ ? presets.size() : 0));
    return name;
}

// Starts from the numbered default and replaces it with the name of the selected object, material
// or texture when that name is not empty. The placeholder "New Default?" is offered as "Material"
// for each of these kinds. The result is cut to 127 bytes.
std::string CObjMatPresets::OfferedPresetName() const
{
    std::string name = DefaultPresetName();
    const char* own = nullptr;
    if (kind_ == kObjectPresets)
        own = firstSelected_ ? firstSelected_->Name() : nullptr;
    else if (kind_ == kMaterialPresets)
        own = material_ ? material_->Name() : nullptr;
    else if (kind_ == kTexturePresets)
        own = texture_ ? texture_->Name() : nullptr;
    if (own && *own)
        name = std::strcmp(own, "New Default?") == 0 ? "Material" : own;
    if (name.size() > 127)
        name.resize(127);
    return name;
}

// Refuses an object preset with no selection or with a camera in it, then asks for the texts and
// passes them to StorePreset. Refusing and cancelling both answer kStatusHandled, so only
// StorePreset can produce an error code here.
int32_t CObjMatPresets::OfferNewPreset()
{
    if (kind_ == kObjectPresets) {
        if (!firstSelected_) {
            Beep();
            return kStatusHandled;
        }
        if (HoldsCamera(firstSelected_) || CommandsIsCamera(firstSelected_)) {
            // The message depends on what lies below the object: a camera that itself has a camera
            // child gets the group text, a camera without one gets the single-camera text.
            const bool group = HoldsCamera(firstSelected_);
            const std::string text = CommandsListText(resources_, "errors", group ? 0 : 1,
                                                      group ? "Groups/hierarchies with cameras cannot be saved into a preset!"
                                                            : "Cameras cannot be saved into a preset!");
            NotifyMessage(text.c_str());
            return kStatusHandled;
        }
    }
    // Must come before the name is offered and the dialog is opened. Committing can rename the
    // material or texture whose name OfferedPresetName reads, and it blanks the dialog's texts,
    // which AskNewPreset then fills again.
    CommitTextEdits();
    std::string name = OfferedPresetName(), text;
    if (!AskNewPreset(name, text))
        return kStatusHandled;
    return StorePreset(name, text);
}

// Gives each picture in the list a random nonzero id that the library's pictures of this type do
// not have. The taken ids are read before anything is changed, so an error leaves the old ids in
// place. A null list is a success with nothing to do; a null library leaves zero as the only
// excluded id.
int32_t RenumberPictures(CPictTexture::CImageList* list, CResourceEnv* library)
{
    if (!list)
        return kNoErr;
    std::vector<int32_t> taken;
    if (library)
        if (const int32_t err = ResourceIdsOfType(library, C3dImResRef::kType, taken))
            return err;
    for (uint32_t i = 0; i < list->Used(); ++i) {
        C3dCImage* picture = list->GetEntry(i)->picture;
        if (!picture)
            continue;
        uint32_t id = 0;
        do
            id = CRandom::uint32_(CRandom::globalseed_());
        while (id == 0 || std::find(taken.begin(), taken.end(), int32_t(id)) != taken.end());
        picture->id = int32_t(id);
    }
    return kNoErr;
}

// Writes the preset of the current kind, then rebuilds the table, restores the position of the
// first mark and redraws the grid. The write comes first because the reload learns of the new
// preset from the library's own id list.
int32_t CObjMatPresets::StorePreset(const std::string& name, const std::string& text)
{
    if (!library_)
        return kCommandsNoCategory;
    if (libraryReadOnly_) {
        NotifyError(kCommandsReadOnly);
        return kStatusHandled;
    }
    SetAddPresetTexts(name.c_str(), text.c_str());
    CResourceEntityStore store(library_, scratch_);
    int32_t id = 0;
    switch (kind_) {
    case kMaterialPresets:
        if (!material_)
            return kErrNotFound;
        // The pictures take identities the category's pictures do not use.
        if (int32_t err = RenumberPictures(gPictureList, library_))
            return err;
        if (int32_t err = material_->AddResEntries(store))
            return err;
        id = material_->ResourceId();
        break;
    case kTexturePresets:
        if (!texture_)
            return kErrNotFound;
        // Set before the write, so the library counts as changed even when WriteToLibrary fails
        // part way.
        libraryChanged_ = true;
        if (int32_t err = C3dTexture::WriteToLibrary(library_, texture_, scratch_))
            return err;
        id = texture_->ResourceId();
        break;
    case kObjectPresets: {
        if (!firstSelected_) {
            Beep();
            return kStatusHandled;
        }
        if (int32_t err = SaveObjectAsPreset(firstSelected_, nullptr))
            return err;
        // The saved object's id is taken from the last element of entries_, so this must directly
        // follow the save. An empty entries_ gives 0.
        id = entries_.empty() ? 0 : entries_.back().id;
        break;
    }
    default:
        return kErrGeneric;
    }
    if (kind_ != kObjectPresets)
        if (int32_t err = StorePreviewAndDescription(id, library_))
            return err;

    // The table again; the new preset takes the place of the first marked one.
    currentPresetId_ = 0;
    // The mark has to be found before ReloadPresetTable, which gives every entry a mark of 0.
    int32_t firstMarked = -1;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].marked > 0 && firstMarked < 0)
            firstMarked = int32_t(i);
    if (int32_t err = ReloadPresetTable())
        return err;
    // The new preset takes the marked place and the former occupant moves one up. If index 2 was
    // marked and the new preset is listed at index 5, it ends at 2 and the entries from 2 to 4
    // become 3 to 5. Without an earlier mark the listed order stays and nothing is marked.
    if (firstMarked >= 0 && firstMarked < int32_t(presets.size())) {
        MovePreset(id, firstMarked);
        presets[size_t(firstMarked)].marked = 1;
    }
    const int32_t count = int32_t(presets.size());
    // Scrolls so that the last row is in view, counting rows of ten with five of them shown. For
    // 63 presets, when that is above kGridPresets, (63 + 9) / 10 gives 7 rows; less 5 leaves 2, so
    // firstVisible becomes 20. It stays a multiple of ten.
    if (!cells.empty() && count >= int32_t(cells.size()))
        firstVisible = 10 * (count <= kGridPresets ? 0 : (count + 9) / 10 - 5);
    SetScrollPosition(firstVisible);
    UpdateScroller();
    BuildThumbnails();
    return kStatusHandled;
}

// Rebuilds the table in the order in which the library lists its ids, with no marks. The ids are
// collected first, so on an error the old table is kept.
int32_t CObjMatPresets::ReloadPresetTable()
{
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(library_, PresetResourceType(kind_), ids))
        return err;
    presets.clear();
    for (int32_t known : ids)
        presets.push_back(SPresetEntry{known, 0});
    return kNoErr;
}

// Reorders the presets table in memory and writes nothing to the library; ReloadPresetTable
// replaces the order with the library's. An empty table answers kErrNotFound, a position outside a
// filled one kErrInvalidParameter.
int32_t CObjMatPresets::MovePreset(int32_t presetId, int32_t position)
{
    if (!library_)
        return kNoErr;
    if (position < 0 || position >= int32_t(presets.size()))
        return presets.empty() ? kErrNotFound : kErrInvalidParameter;
    // Searching from the end moves the last entry if an id occurs twice.
    auto it = std::find_if(presets.rbegin(), presets.rend(), [&](const SPresetEntry& e) { return e.id == presetId; });
    if (it == presets.rend())
        return kErrNotFound;
    // Turns the reverse iterator into a forward index. With six entries and a match on the last
    // one, rend() - it is 6 and from is 5.
    const size_t from = size_t(presets.rend() - it - 1);
    if (from != size_t(position)) {
        // The entry is copied before erase destroys it. The position means the index after the
        // move, in both directions: from 1 to 4, the entries 2 to 4 slide down to 1 to 3 and the
        // moved one lands at 4. Since position is below the old size, the insertion point is at
        // most the shortened table's end.
        const SPresetEntry moved = presets[from];
        presets.erase(presets.begin() + std::ptrdiff_t(from));
        presets.insert(presets.begin() + position, moved);
    }
    return kNoErr;
}

// Compares the name stored in the library's description record, not a name held by the window. If
// no name is reserved, or the record cannot be read, the preset counts as unprotected.
bool CObjMatPresets::IsProtectedPreset(size_t index) const
{
    const char* reserved = ProtectedPresetName();
    if (!library_ || !reserved || index >= presets.size())
        return false;
    CPresetDescription description;
    return ReadPresetDescription(library_, scratch_, PresetDescriptionType(kind_), presets[index].id, description) ==
               kNoErr &&
           description.Name() == reserved;
}

// Checks all the marks before asking. One protected preset among them refuses the whole request,
// so a mixed selection is not deleted in part. No marks at all only gives a beep.
int32_t CObjMatPresets::DeletePresets()
{
    if (!library_) {
        Beep();
        return kStatusHandled;
    }
    bool anyMarked = false;
    for (size_t i = presets.size(); i-- > 0;) {
        if (presets[i].marked <= 0)
            continue;
        if (IsProtectedPreset(i)) {
            Beep();
            return kStatusHandled;
        }
        anyMarked = true;
    }
    if (!anyMarked) {
        Beep();
        return kStatusHandled;
    }
    if (ConfirmDelete("delete preset"))
        DeleteMarkedPresets();
    return kStatusHandled;
}

namespace {

// The preset's preview picture and description of the kind; the first removal's error.
int32_t CommandsRemovePresetPictureAndText(CResourceEnv* library, int32_t kind, int32_t id)
{
    // Both removals run before either result is looked at, so a missing preview does not keep the
    // description from being removed.
    const int32_t picture = library->RemoveResEntry(CResRef(PresetPreviewType(kind), id));
    const int32_t text = library->RemoveResEntry(CResRef(PresetDescriptionType(kind), id));
    return picture != kNoErr ? picture : text;
}

// A material or texture preset: loaded (a texture's load error is not an answer) and its
// resources removed.
int32_t CommandsRemoveEntity(C3dBase* entity, CResourceEnv* library, CSpoolSys* scratch, int32_t id, bool loadCounts)
{
    // Ownership is taken before the null checks, so the entity is freed on every path, including
    // the one without a library. A null library also answers kErrOutOfMemory.
    std::unique_ptr<C3dBase> held(entity);
    if (!held || !library)
        return kErrOutOfMemory;
    CResourceEntityStore store(library, scratch);
    const int32_t loaded = held->Load(store, id);
    if (loaded != kNoErr && loadCounts)
        return loaded;
    // The entity must have loaded before it can remove its resources. With loadCounts false a
    // failed load reaches this line, skips the removal and answers kNoErr.
    return loaded == kNoErr ? held->RemoveResEntries(store, id) : kNoErr;
}

} // namespace

// Loads the material to remove its resources, then removes the preview and description. Those two
// go even when the material failed to load or be removed; only kErrOutOfMemory stops early. The
// material's error takes precedence over theirs.
int32_t DeleteMaterialPreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id)
{
    const int32_t removed = CommandsRemoveEntity(CreateMaterial(), library, scratch, id, true);
    if (removed == kErrOutOfMemory || !library)
        return removed;
    const int32_t rest = CommandsRemovePresetPictureAndText(library, kMaterialPresets, id);
    return removed != kNoErr ? removed : rest;
}

// Unlike the material version, this reports nothing but kErrOutOfMemory: a texture that does not
// load, or a preview that cannot be removed, still answers kNoErr.
int32_t DeleteTexturePreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id)
{
    const int32_t removed = CommandsRemoveEntity(NewTexture(), library, scratch, id, false);
    if (removed == kErrOutOfMemory || !library)
        return removed;
    CommandsRemovePresetPictureAndText(library, kTexturePresets, id);
    return kNoErr;
}

// A null library is kErrInvalidParameter here, not the kErrOutOfMemory of the other two kinds. The
// preview and description are removed whatever became of the objects, whose error is reported
// first.
int32_t DeleteObjectPreset(CResourceEnv* library, CSpoolSys* scratch, int32_t id)
{
    if (!library)
        return kErrInvalidParameter;
    const int32_t removed = RemoveObjectPresetObjects(library, scratch, id);
    const int32_t rest = CommandsRemovePresetPictureAndText(library, kObjectPresets, id);
    return removed != kNoErr ? removed : rest;
}

// Does the deletion without asking or checking for protected presets; DeletePresets does both
// before calling it.
int32_t CObjMatPresets::DeleteMarkedPresets()
{
    if (!library_)
        return kNoErr;
    CCursor::SetCursor(CCursor::kWait);
    bool deleted = false;
    // The pictures the deleted presets load gather in the window's own list, emptied after.
    CPictTexture::CImageList* const kept = gPictureList;
    CPictTexture::CImageList* const own = PresetPictureList(pictureList);
    // From here to the restore of gPictureList there must be no early return, or the program would
    // go on using the window's list. If the window's list cannot be had, the global one stays in
    // use and is not cleared afterwards.
    if (own)
        gPictureList = own;
    // Runs from the end because erase shifts only the entries above i. With 1 and 4 marked,
    // removing 4 first leaves index 1 valid. The library_ test ends the loop once the last preset
    // is gone.
    for (size_t i = presets.size(); i-- > 0 && library_;) {
        if (presets[i].marked <= 0)
            continue;
        const int32_t id = presets[i].id;
        switch (kind_) {
        case kMaterialPresets: DeleteMaterialPreset(library_, scratch_, id); break;
        case kTexturePresets:
            DeleteTexturePreset(library_, scratch_, id);
            libraryChanged_ = true;
            break;
        case kObjectPresets:
            DeleteObjectPreset(library_, scratch_, id);
            currentPresetId_ = 0;
            break;
        default: break;
        }
        // The entry leaves the table whatever code the delete function returned.
        presets.erase(presets.begin() + std::ptrdiff_t(i));
        deleted = true;
        if (presets.empty()) {
            // The category's last preset: the window holds no table any more.
            library_ = nullptr;
            openLibrary_.reset();
        }
    }
    if (own)
        ClearPictureList(*own);
    gPictureList = kept;
    CCursor::SetCursor(CCursor::kArrow);
    if (deleted) {
        firstVisible = 0;
        SetScrollPosition(0);
        UpdateScroller();
        BuildThumbnails();
    }
    return kNoErr;
}

// Decides whether a typed name may become part of a file path. Separators, colons and two dots in
// a row are refused anywhere, so "a..b" fails while "Mood.v2" passes. The limit is 127 bytes.
bool CObjMatPresets::AcceptableCategoryName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 127)
        return false;
    return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// Creates the category file if no category has this name, and selects it in either case. A name
// that already exists is thus not an error, and it skips the check for acceptable names, which
// matters only for making a file.
int32_t CObjMatPresets::AddCategory(const std::string& name)
{
    if (name.empty())
        return kStatusHandled;
    if (FindCategoryFile(name) < 0) {
        // The typed name becomes a file name of the current folder and nothing else.
        if (!AcceptableCategoryName(name)) {
            Beep();
            return kStatusHandled;
        }
        const int32_t folder = CurrentFolder();
        if (folder < 0 || size_t(folder) >= libraryFolders.size())
            return kStatusHandled;
        // The same slot picks the extension and the file type, so the two always match the
        // window's kind.
        const uint32_t k = KindSlot_();
        const std::string path = libraryFolders[size_t(folder)] + "/" + name + CObjMatPresets::kKindExtensions[k];
        {
            // The block ends the life of made before the folders are scanned, so the scan does not
            // run while this object still has the new file open.
            CResourceEnv made(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), "Vld6",
                              CObjMatPresets::kKindFileTypes[k], nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                              CResourceEnv::kTablePriority, false);
            if (!made.IsValid())
                return kStatusHandled;
        }
        if (ScanPresetFolders() == kNoErr)
            ScanCategories();
    }
    // Looked up again because the scan may have changed the list. If the file is still not found,
    // the command ends without changing the selection.
    const int32_t index = FindCategoryFile(name);
    if (index < 0)
        return kStatusHandled;
    // The visible list is searched by file name without folder and last extension. If no row shows
    // it, ShowCategoryAt scrolls the list first.
    const std::string shown = std::filesystem::path(categoryFiles[size_t(index)]).stem().string();
    if (FindCategoryText(shown) >= 0)
        SelectCategory(shown);
    else
        ShowCategoryAt(index);
    return kStatusHandled;
}

// Scrolls so that the file at index has a row, then selects it by that row's text. Offset and row
// always add up to index: if kCategoryRows were 8, index 10 would give offset 3 and row 7, and
// index 5 would give offset 0 and row 5. The offset must be set before ScanCategories fills the
// rows.
int32_t CObjMatPresets::ShowCategoryAt(int32_t index)
{
    int32_t row = index;
    if (index > kCategoryRows - 1) {
        categoryOffset_ = index - (kCategoryRows - 1);
        row = kCategoryRows - 1;
    } else {
        categoryOffset_ = 0;
    }
    ScanCategories();
    const CTxElement* text = CategoryText(row);
    return text && text->TxString() ? SelectCategory(text->TxString()) : kErrNotFound;
}

int32_t CObjMatPresets::DeleteCategory()
{
    // The category is refused as a whole when this window has a reserved preset name, whether or
    // not that preset is in the file.
    const int32_t index = FindCategoryFile(categoryName_);
    if (!library_ || index < 0 || ProtectedPresetName()) {
        Beep();
        return kStatusHandled;
    }
    // The path is copied because the scan below rebuilds the file list. The library is let go and
    // the table emptied before the file is removed, so nothing in the window still refers to it.
    const std::string path = categoryFiles[size_t(index)];
    library_ = nullptr;
    openLibrary_.reset();
    presets.clear();
    std::error_code ignored;
    // A failed removal is not reported; the scan that follows lists whatever is then on disk.
    std::filesystem::remove(path, ignored);
    categoryOffset_ = 0;
    if (ScanPresetFolders() == kNoErr)
        ScanCategories();
    SelectFirstCategory_();
    return kStatusHandled;
}

// ---- What the user is asked -------------------------------------------------------------------

bool CObjMatPresets::AskNewPreset(std::string& name, std::string& text)
{
    if (!addPreset_)
        return false;
    if (addPreset_->Setup() != kNoErr)
        return false;
    // The window's preview in the dialog: turned by a drag except for textures; a path object's
    // preview is drawn, not rendered on after the drag.
    addPreset_->SetAddPresetPreview(previewScene, kind_ != kTexturePresets, kind_ == kObjectPresets && IsPathObject());
    addPreset_->SetTexts("", name.c_str());
    if (addPreset_->Ask() != EPresetDialogAnswer::kAccept)
        return false;
    CPresetDescription description;
    addPreset_->ReadTexts(&description);
    name = description.Name();
    text = description.Text();
    return true;
}

// Only the exact layout "delete category" chooses the category dialog; any other string gets the
// preset one. The layout must not be null, since strcmp reads it. A missing dialog or a failed
// Setup counts as a refusal, so nothing is deleted unasked.
bool CObjMatPresets::ConfirmDelete(const char* layout)
{
    CPresetDialog* dialog = std::strcmp(layout, "delete category") == 0 ? static_cast<CPresetDialog*>(deleteCategory_)
                                                                          : static_cast<CPresetDialog*>(deletePreset_);
    return dialog && dialog->Setup() == kNoErr && dialog->Ask() == EPresetDialogAnswer::kAccept;
}

// The name is changed only when the answer is accept.
bool CObjMatPresets::AskCategoryName(std::string& name)
{
    if (!addCategory_ || addCategory_->Setup() != kNoErr)
        return false;
    BeginPresetNameEdit(*addCategory_);
    if (addCategory_->Ask() != EPresetDialogAnswer::kAccept)
        return false;
    name = addCategory_->Name();
    return true;
}

void CObjMatPresets::NotifyMessage(const char* text)
{
    // If the application object is not a CPlatform, the message is dropped silently.
    if (CPlatform* platform = dynamic_cast<CPlatform*>(appl_))
        platform->NotifyError(text);
}

// ---- Editing the name and description in place ---------------------------------------------------

void CObjMatPresets::ShowPresetTexts_(bool show)
{
    // Showing copies the window's stored texts into the elements before they appear. Hiding leaves
    // nameText_ and descriptionText_ as they are.
    for (CTxElement* field : {nameField_, descriptionField_}) {
        if (!field)
            continue;
        if (show) {
            const std::string& text = field == nameField_ ? nameText_ : descriptionText_;
            SetElementText(field, text.c_str(), false);
            field->Show(true);
        } else {
            field->Hide(true);
        }
    }
}

// Opens the edit control over one of the two fields. Only "preset name" means the name; any other
// string, or null, means the description. kStatusHandled says an edit is open, kNoErr that there
// was nothing to edit.
int32_t CObjMatPresets::BeginTextEdit(const char* fieldName)
{
    const bool isName = fieldName && std::strcmp(fieldName, "preset name") == 0;
    CTxElement* field = isName ? nameField_ : descriptionField_;
    if (!field || currentPresetId_ == 0)
        return kNoErr;
    // The protected preset keeps its name and description.
    if (const char* reserved = ProtectedPresetName(); reserved && nameText_ == reserved)
        return kNoErr;
    CTextEdit*& edit = isName ? nameEdit_ : descriptionEdit_;
    if (editing_ == field && edit && edit->IsVisible())
        return kStatusHandled;
    // Set when an edit opens, not when a character changes, so CommitTextEdits writes the record
    // even if the text stayed the same.
    textEdited_ = true;
    // Changing fields keeps what was typed in the other one: its text goes to the window's string
    // and its element, but not yet to the library. CommitTextEdits later writes both strings
    // together.
    if (editing_ && editing_ != field) {
        const bool otherIsName = editing_ == nameField_;
        CTextEdit* other = otherIsName ? nameEdit_ : descriptionEdit_;
        if (other) {
            (otherIsName ? nameText_ : descriptionText_) = otherIsName ? other->GetText() : other->GetTextFieldText();
            CUIHostCanvas::SetTxLocalString(editing_, (otherIsName ? nameText_ : descriptionText_).c_str(),
                                            false, -1);
            other->Hide();
        }
        editing_->Show(true);
    }
    if (int32_t err = AttachEditControl(*field, edit))
        return err;
    if (int32_t err = OpenPresetFieldEdit(edit, *textEdits, *field, DestWindow(), isName,
                                          isName ? nameText_ : descriptionText_))
        return err;
    // Set only after the control has opened, so an error above does not make this field the one
    // being edited.
    editing_ = field;
    return kStatusHandled;
}

// Creates the control on first use and keeps it for later ones. The parameter is a reference to
// nameEdit_ or descriptionEdit_, so the new control is stored straight into that member. The table
// holding the controls is created the same way.
int32_t CObjMatPresets::AttachEditControl(CTxElement& field, CTextEdit*& edit)
{
    if (edit)
        return kNoErr;
    if (!textEdits && !(textEdits = new (std::nothrow) CTextEditTable))
        return kErrOutOfMemory;
    const bool isName = &field == nameField_;
    const CTextEditCreation creation(field.LocalToFulcrumDesktop(field.LocalLocation()), DestWindow(),
                                     isName ? kPresetNameChars : kPresetTextChars, 0, !isName);
    if (CTextEditTable::AddEdit(edit, *textEdits, creation, true) != kNoErr || !edit)
        return kErrOutOfMemory;
    // A new control starts hidden because CommitTextEdits takes text from any visible one;
    // OpenPresetFieldEdit comes afterwards.
    edit->Hide();
    return kNoErr;
}

// First moves the text of each visible edit into the window's strings and elements, then writes
// both strings to the current preset's record. The first half runs even without a preset or
// library, so the controls are closed in any case.
int32_t CObjMatPresets::CommitTextEdits()
{
    if (nameEdit_ && nameEdit_->IsVisible()) {
        nameText_ = nameEdit_->GetText();
        nameEdit_->Hide();
        if (nameField_) {
            CUIHostCanvas::SetTxLocalString(nameField_, nameText_.c_str(), false, -1);
            nameField_->Show(true);
        }
    }
    if (descriptionEdit_ && descriptionEdit_->IsVisible()) {
        descriptionText_ = descriptionEdit_->GetTextFieldText();
        descriptionEdit_->Hide();
        if (descriptionField_) {
            CUIHostCanvas::SetTxLocalString(descriptionField_, descriptionText_.c_str(), false, -1);
            descriptionField_->Show(true);
        }
    }
    editing_ = nullptr;
    if (addPreset_)
        addPreset_->SetTexts("", "");
    if (currentPresetId_ == 0 || !library_ || !textEdited_)
        return kNoErr;
    textEdited_ = false;
    if (kind_ == kMaterialPresets && material_) {
        material_->SetName(nameText_.c_str());
    } else if (kind_ == kTexturePresets && texture_) {
        texture_->SetName(nameText_.c_str());
        libraryChanged_ = true;
    }
    const char* type = PresetDescriptionType(kind_);
    CPresetDescription description;
    // The stored record is read first, so the change is made to the existing description rather
    // than to an empty one. If it cannot be read, nothing is written and the answer is still
    // kNoErr.
    if (ReadPresetDescription(library_, scratch_, type, currentPresetId_, description) != kNoErr)
        return kNoErr;
    description.SetName(nameText_.c_str());
    // Has to follow SetName, since it works on the name just set, and precede Encode, which fixes
    // the bytes to be written.
    description.MakeUniqueName(ProtectedPresetName());
    description.SetText(descriptionText_.c_str());
    uint8_t record[kPresetDescriptionSize];
    description.Encode(record);
    CResourceEntityStore store(library_, scratch_);
    return store.WriteResEntry(CResRef(type, currentPresetId_), record, kPresetDescriptionSize);
}

// Replaces the window's strings with those of the given preset and clears textEdited_, even if the
// read then fails. Edits that should be kept must be committed before this call. The name pointer
// is optional.
int32_t CObjMatPresets::ShowDescription(int32_t id, std::string* name)
{
    textEdited_ = false;
    CPresetDescription description;
    if (!library_ || ReadPresetDescription(library_, scratch_, PresetDescriptionType(kind_), id, description) != kNoErr)
        return kErrNotFound;
    nameText_ = description.Name();
    descriptionText_ = description.Text();
    ShowPresetTexts_(true);
    if (name)
        *name = nameText_;
    return kNoErr;
}

// Makes a description with the given name and shows it. With a null env nothing is stored and only
// the window's texts change. The strings are read back from the description, so the window shows
// the name as the record holds it.
int32_t CObjMatPresets::CreateDescription(const char* name, int32_t id, CResourceEnv* env)
{
    CPresetDescription description;
    description.SetName(name);
    uint8_t bytes[kPresetDescriptionSize];
    description.Encode(bytes);
    if (env) {
        CResourceEntityStore store(env, scratch_);
        store.WriteResEntry(CResRef(PresetDescriptionType(kind_), id), bytes, sizeof bytes);
    }
    nameText_ = description.Name();
    descriptionText_ = description.Text();
    ShowPresetTexts_(true);
    return kNoErr;
}

// ---- Applying the chosen preset -----------------------------------------------------------------

int32_t CObjMatPresets::ApplyPreset()
{
    // Texture presets fall through to kNoErr: this command does nothing for them.
    if (kind_ == kObjectPresets)
        return AddObjectToScene();
    return kind_ == kMaterialPresets ? ApplyMaterialToSelection() : kNoErr;
}

// Returns whether it did the copy, not whether the copy succeeded; that code is in result. On
// false, result is untouched and the caller must copy the whole material itself.
bool CObjMatPresets::CopyAtDocumentTime_(C3dMaterial& target, int32_t& result) const
{
    if (!document || !document->AnimationMode() || !material_)
        return false;
    const double t = document->Clock().AnimationTime();
    uint8_t added = 0;
    result = CopyMaterialAtTime(*material_, target, &t, &added);
    return true;
}

// A group passes the material on to its children and is not recorded itself. Hidden children are
// skipped, but the hidden flag of the object first passed in is not tested. Cameras and invalid
// objects are left alone without an error.
int32_t CObjMatPresets::ApplyMaterialToObject(C3dObject* object, CMaterialAction& action)
{
    if (!object || !object->IsValid() || CommandsIsCamera(object) || !material_)
        return kNoErr;
    if (object->TypeCode() == FourCC("grou")) {
        for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
            C3dObject* child = object->GetChild(i);
            if (child && (child->AttributeFlags() & C3dObject::kHidden))
                continue;
            if (int32_t err = ApplyMaterialToObject(child, action))
                return err;
        }
        return kNoErr;
    }
    // Recorded before the material is touched, so that the undo action sees the object's earlier
    // state.
    if (int32_t err = action.RecordObject(object, true))
        return err;
    auto* own = dynamic_cast<C3dMaterial*>(object->Material());
    // An object that already uses the preset's own material object needs no copy, and copying it
    // onto itself is avoided.
    if (!own || own == material_)
        return kNoErr;
    int32_t keyed = kNoErr;
    if (CopyAtDocumentTime_(*own, keyed))
        return keyed;
    return own->CopyFrom(*material_);
}

int32_t CObjMatPresets::ApplyMaterialToSelection()
{
    if (!document || !material_)
        return kNoErr;
    auto action = std::make_unique<CMaterialAction>(document);
    C3dObjectTable& selection = document->SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        C3dObject* object = *selection[i];
        // An object below another selected one is reached through that ancestor. With a group and
        // its child both selected, the child would otherwise be recorded and changed twice.
        if (!object || C3dObject::HasSelectedAncestor(object))
            continue;
        if (int32_t err = ApplyMaterialToObject(object, *action))
            return err;
    }
    // The unique_ptr keeps the action until PostAction succeeds and only then gives it up; on an
    // error it is deleted here. With nothing recorded no undo step is posted, but the picture list
    // and the current material below are still updated.
    if (action->objects.Used() > 0) {
        if (int32_t err = document->UndoManager().PostAction(action.get()))
            return err;
        (void)action.release();
    }
    // The material's pictures join the program's picture list, each name once.
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels && gPictureList; ++c)
        for (CBaseTexture* texture : material_->ChannelTextures(c)) {
            auto* picture = dynamic_cast<CPictTexture*>(texture);
            auto* image = picture ? dynamic_cast<C3dCImage*>(picture->Picture()) : nullptr;
            if (!image || PictureListHasName(gPictureList, PictureTextureName(*picture)))
                continue;
            if (int32_t err = gPictureList->Add(image, PictureTextureName(*picture)))
                return err;
        }
    // New objects receive it from now on.
    if (C3dMaterial* current = sSceneHooks.currentMaterial ? sSceneHooks.currentMaterial() : nullptr;
        current && current != material_)
        if (int32_t err = current->CopyFrom(*material_))
            return err;
    if (sSceneHooks.materialApplied)
        sSceneHooks.materialApplied();
    return kNoErr;
}

// Both codes must match; the type code alone is not enough.
bool CObjMatPresets::IsPathObject() const
{
    return firstSelected_ && firstSelected_->FamilyCode() == FourCC("3dob") && firstSelected_->TypeCode() == FourCC("path");
}

bool PictureListHasName(const CPictTexture::CImageList* list, const char* name)
{
    if (!list || !name)
        return false;
    // Names are compared exactly, including case. A null list or name counts as not found.
    for (uint32_t i = 0; i < list->Used(); ++i)
        if (const SImageListEntry* entry = list->GetEntry(i); entry && std::strcmp(entry->name, name) == 0)
            return true;
    return false;
}

const char* PictureTextureName(const CPictTexture& texture)
{
    const CPictureHolder* picture = texture.Picture();
    // The returned pointer is not a copy: it refers to the holder's name and must not be used
    // after the holder is gone. A texture without a picture gives the empty string.
    return picture ? picture->name : "";
}
