// The preset window's exchange with other files: the selected presets exported into a new
// library, and a file of the window's kind imported into the open library (material libraries,
// older-layout material files, texture libraries and object libraries).

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "platform/Beep.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/files/RememberedFolders.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

constexpr const char* kExchangeCreator = "Vld6";
// The five tables that follow share one index, the value of KindSlot_(): materials, objects,
// textures. An entry added or moved in one of them has to be added or moved in the others.
constexpr const char* kExchangeImportLists[3] = {"mat file filter", "obj file filter", "txt file filter"};
constexpr const char* kExchangeExportLists[3] = {"mat export file filter", "obj export file filter",
                                                 "txt export file filter"};
// The import and export slots differ, so each command of each kind remembers a folder of its own.
constexpr uint32_t kExchangeImportSlots[3] = {10, 8, 12};
constexpr uint32_t kExchangeExportSlots[3] = {11, 9, 13};
constexpr uint32_t kExchangeDefaultNames[3] = {3, 2, 4};
constexpr int32_t kExchangePermissionRefused = -54;

// make_unique never returns null, so callers test IsValid() on the result and read ResResult() for
// the reason. The last argument is true only when the file is opened for reading.
std::unique_ptr<CResourceEnv> ExchangeOpen(const CFileSp& file, int32_t kind, CFile::EPermission permission)
{
    return std::make_unique<CResourceEnv>(file, permission, CResourceEnv::DefFormat(), kExchangeCreator,
                                          CObjMatPresets::kKindFileTypes[kind], nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                                          permission == CFile::kPermRead);
}

// The dialog's filter from the text list; false without the list.
bool ExchangeFilter(CResourceEnv* env, const char* name, std::string& filter)
{
    filter = TextListFilter(env, name);
    return !filter.empty();
}

// Judges by the name alone, ignoring case: "/lib/WOOD.SHD" gives true.
bool ExchangeIsOlderMaterialFile(const CFileSp& file)
{
    const char* path = file.Path();
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot that stands before the last slash belongs to a folder: in "/old.shd/wood" the file
    // itself has no extension.
    if (!dot || (slash && dot < slash))
        return false;
    std::string extension(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in a non-ASCII name.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".shd";
}

// The picture textures of presets are found in the window's own picture list while a command
// reads or writes presets; the document's list comes back afterwards.
class CExchangePictureList {
public:
    // Swaps the global gPictureList for the lifetime of the object. A null list leaves the global
    // as it is, and the destructor then writes the same pointer back.
    explicit CExchangePictureList(CPictTexture::CImageList* own) : kept_(gPictureList)
    {
        if (own)
            gPictureList = own;
    }
    ~CExchangePictureList() { gPictureList = kept_; }
    // A copy would restore the list a second time, at a moment of its own, so copying is ruled
    // out.
    CExchangePictureList(const CExchangePictureList&) = delete;
    CExchangePictureList& operator=(const CExchangePictureList&) = delete;

private:
    CPictTexture::CImageList* kept_;
};

} // namespace

void CObjMatPresets::Beep() { platform::MessageBeep(0); }

// Copies the raw preview and description records from one library to the other. The record types
// come from kind_, so a caller working on another kind must switch kind_ first. Both extras are
// optional: a kind without such a type, or a record that is missing or empty, is passed over and
// the result is still kNoErr.
int32_t CObjMatPresets::CopyPresetExtras_(CResourceEnv* from, int32_t fromId, CResourceEnv* to, int32_t id)
{
    if (!from || !to)
        return kErrInvalidParameter;
    CResourceEntityStore source(from, scratch_);
    CResourceEntityStore target(to, scratch_);
    for (const char* type : {PresetPreviewType(kind_), PresetDescriptionType(kind_)}) {
        if (!type)
            continue;
        std::vector<uint8_t> bytes;
        if (source.ReadResEntry(CResRef(type, fromId), bytes) != kNoErr || bytes.empty())
            continue;
        target.WriteResEntry(CResRef(type, id), bytes.data(), uint32_t(bytes.size()));
    }
    return kNoErr;
}

// Brings presets in line with the records in library_. With 5, 9, 2 listed and 2, 5, 7 in the
// library, the list becomes 5, 2, 7: 9 is gone and 7 is added unmarked. If the ids cannot be read,
// presets stays untouched. Nothing is redrawn here; the import methods call UpdateScroller and
// BuildThumbnails afterwards.
int32_t CObjMatPresets::RefreshKindTable()
{
    if (!library_)
        return kNoErr;
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(library_, PresetResourceType(kind_), ids))
        return err;
    // The presets still there keep their places and marks; the new ones follow in table order.
    std::vector<SPresetEntry> listed;
    for (const SPresetEntry& p : presets)
        if (std::find(ids.begin(), ids.end(), p.id) != ids.end())
            listed.push_back(p);
    for (int32_t id : ids)
        if (std::none_of(listed.begin(), listed.end(), [id](const SPresetEntry& p) { return p.id == id; }))
            listed.push_back(SPresetEntry{id, 0});
    presets = std::move(listed);
    return kNoErr;
}

// Shared by the material and texture exports. kind_ must match the class of scratch, since it
// selects the load method as well as the types of the extras. The one scratch object is reused for
// each marked preset.
int32_t CObjMatPresets::ExportSelected_(const CFileSp& target, C3dBase* scratch)
{
    std::unique_ptr<CResourceEnv> env = ExchangeOpen(target, kind_, CFile::kPermReadWrite);
    if (!env->IsValid() || !library_ || presets.empty())
        return kNoErr;
    CResourceEntityStore store(env.get(), scratch_);
    // The test comes before the decrement, so the unsigned index never runs below zero: three
    // presets are visited as 2, 1, 0, and an empty list not at all.
    for (size_t i = presets.size(); i-- > 0;) {
        if (!presets[i].marked)
            continue;
        int32_t id = 0;
        // A preset that cannot be read or written is passed over.
        const int32_t read = kind_ == kMaterialPresets ? LoadMaterialPreset(scratch, int32_t(i), &id)
                                                       : LoadTexturePreset(scratch, int32_t(i), &id);
        // id is the preset's number in the open library, while ResourceId() is read after
        // AddResEntries and gives the number for the new file. The extras are filed under that
        // one, so the order of the two calls matters.
        if (read == kNoErr && scratch->AddResEntries(store) == kNoErr)
            CopyPresetExtras_(library_, id, env.get(), scratch->ResourceId());
    }
    return kNoErr;
}

int32_t CObjMatPresets::ExportSelectedMaterials(const CFileSp& target)
{
    std::unique_ptr<C3dMaterial> material(CreateMaterial());
    if (!material)
        return kErrOutOfMemory;
    const int32_t kind = kind_;
    // ExportSelected_ and CopyPresetExtras_ read kind_, so it is switched for the call and put
    // back before returning.
    kind_ = kMaterialPresets;
    const int32_t result = ExportSelected_(target, material.get());
    kind_ = kind;
    return result;
}

int32_t CObjMatPresets::ExportSelectedTextures(const CFileSp& target)
{
    std::unique_ptr<C3dTexture> texture(NewTexture());
    if (!texture)
        return kErrOutOfMemory;
    const int32_t kind = kind_;
    kind_ = kTexturePresets;
    const int32_t result = ExportSelected_(target, texture.get());
    kind_ = kind;
    return result;
}

// Each marked object is loaded into a temporary database and its tree is written out under the
// same id. In contrast to ExportSelected_, the first failure ends the export and is returned.
// kind_ is not switched here, so the extras are copied for the kind the window has at the time.
int32_t CObjMatPresets::ExportSelectedObjects(const CFileSp& target)
{
    std::unique_ptr<C3dBaseSys> database(new (std::nothrow) C3dBaseSys(0, 100));
    if (!database || !database->IsValid())
        return kErrOutOfMemory;
    std::unique_ptr<CResourceEnv> env = ExchangeOpen(target, kObjectPresets, CFile::kPermReadWrite);
    // An environment that failed without a result code is still reported as an error,
    // kErrFailedCreation.
    if (!env->IsValid())
        return env->ResResult() ? AE_(env->ResResult()) : int32_t(kErrFailedCreation);
    if (!library_)
        return kErrNotFound;
    CResourceEntityStore source(library_, scratch_);
    CResourceEntityStore store(env.get(), scratch_);
    int32_t result = kNoErr;
    for (size_t i = presets.size(); i-- > 0 && result == kNoErr;) {
        if (!presets[i].marked)
            continue;
        const int32_t id = presets[i].id;
        {
            // The loading flag is a static shared by all databases, so its former value is kept
            // and restored right after the load, whether that succeeded or not.
            const bool was = C3dBaseSys::sLoadingObjectLists;
            C3dBaseSys::sLoadingObjectLists = true;
            result = C3dBaseSys::LoadRootObjList(database.get(), source, id, false);
            C3dBaseSys::sLoadingObjectLists = was;
        }
        if (result == kNoErr) {
            C3dObject* root = FirstRootObject(*database);
            result = root ? StoreObjectTree(store, root, id) : int32_t(kErrNotFound);
        }
        // StoreObjectTree was given the preset's own id, so the extras have the same number on
        // both sides.
        if (result == kNoErr)
            CopyPresetExtras_(library_, id, env.get(), id);
        // Runs after a failed load too. The database serves all presets, and FirstRootObject must
        // not find an object left from the previous one.
        database->RemoveAll(true, true);
    }
    return result;
}

// Unmarks every preset and returns the index of the last one that was marked, or -1 if none was.
// With marks at 1 and 4 the result is 4.
int32_t CObjMatPresets::ClearMarks_()
{
    int32_t last = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].marked)
            last = int32_t(i);
        presets[i].marked = 0;
    }
    return last;
}

// Copies every material of the source into library_ and lists it in presets. The first record that
// fails ends the loop with its error; those already copied stay in both places. The marks are
// cleared before the ids are read, so they are lost even when that reading fails.
int32_t CObjMatPresets::ImportMaterialLibrary(CResourceEnv* source)
{
    if (!library_)
        return kErrNotFound;
    if (!source || !source->IsValid())
        return kErrOutOfMemory;
    // Imported presets go where the last selected one stands; without a selection, at the end.
    const int32_t insertAt = ClearMarks_();
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(source, PresetResourceType(kMaterialPresets), ids))
        return err;
    // Both cases end in the same order. Inserting 1, 2, 3 one after another at a fixed place
    // leaves 3, 2, 1, so for appending the ids are reversed to give 3, 2, 1 as well.
    if (insertAt < 0)
        std::reverse(ids.begin(), ids.end());
    std::unique_ptr<C3dMaterial> material(CreateMaterial());
    if (!material)
        return kErrOutOfMemory;
    CResourceEntityStore from(source, scratch_);
    CResourceEntityStore to(library_, scratch_);
    for (int32_t id : ids) {
        // The material object is reused, so it is reset to keep values of the previous preset out
        // of the next.
        material->SetDefaults();
        if (int32_t err = material->Load(from, id))
            return err;
        if (int32_t err = material->AddResEntries(to))
            return err;
        CopyPresetExtras_(source, id, library_, material->ResourceId());
        // Presets put at a selection come in marked and take over as the selection; appended ones
        // stay unmarked.
        SPresetEntry added{material->ResourceId(), insertAt >= 0 ? 1 : 0};
        if (insertAt >= 0)
            presets.insert(presets.begin() + std::min(size_t(insertAt), presets.size()), added);
        else
            presets.push_back(added);
    }
    return kNoErr;
}

int32_t CObjMatPresets::ImportTextureLibrary(const CFileSp& file)
{
    std::unique_ptr<CResourceEnv> env = ExchangeOpen(file, kTexturePresets, CFile::kPermRead);
    if (!env->IsValid())
        return env->ResResult() ? AE_(env->ResResult()) : int32_t(kErrFailedCreation);
    const int32_t result = ImportTexturePresets(env.get());
    // The refresh does not depend on the result, because textures stored before an error are
    // already in the library and have to show. The caller still gets the result of the import.
    if (RefreshKindTable() == kNoErr) {
        UpdateScroller();
        BuildThumbnails();
    }
    return result;
}

// Works like ImportMaterialLibrary but goes by the preview records, so a texture without a preview
// is not brought over. Presets added here are always unmarked.
int32_t CObjMatPresets::ImportTexturePresets(CResourceEnv* source)
{
    if (!library_)
        return kErrNotFound;
    if (!source || !source->IsValid())
        return kErrOutOfMemory;
    const int32_t insertAt = ClearMarks_();
    // The textures that have a preview picture, last to first, or first to last when each goes
    // to the marked place.
    std::vector<int32_t> ids;
    if (ResourceIdsOfType(source, PresetPreviewType(kTexturePresets), ids) != kNoErr)
        return kNoErr;
    if (insertAt < 0)
        std::reverse(ids.begin(), ids.end());
    std::vector<int32_t> described;
    // Only whether this list is empty matters below; the ids in it are not used.
    ResourceIdsOfType(source, PresetDescriptionType(kTexturePresets), described);
    std::unique_ptr<C3dTexture> texture(NewTexture());
    if (!texture)
        return kErrOutOfMemory;
    CResourceEntityStore from(source, scratch_);
    CResourceEntityStore to(library_, scratch_);
    const int32_t place = insertAt;
    // The extras are copied as texture presets whatever the window shows.
    struct SKindBack {
        int32_t& kind;
        int32_t saved;
        // The loop can return from its middle on an error, so the kind is put back by a
        // destructor.
        ~SKindBack() { kind = saved; }
    } kindBack{kind_, kind_};
    // Must follow kindBack, which has by then saved the window's own kind.
    kind_ = kTexturePresets;
    for (int32_t id : ids) {
        texture->SetDefaults();
        if (const int32_t err = texture->Load(from, id))
            return err;
        if (const int32_t err = texture->AddResEntries(to))
            return err;
        const int32_t newId = texture->ResourceId();
        // Decided once for the whole source: descriptions are generated only if it holds none at
        // all.
        if (!described.empty()) {
            CopyPresetExtras_(source, id, library_, newId);
        } else {
            // Only the picture comes across; the description is made from the texture's name.
            CopyPresetExtras_(source, id, library_, newId);
            CreateDescription(texture->Name(), newId, library_);
        }
        const SPresetEntry added{newId, 0};
        if (place >= 0)
            presets.insert(presets.begin() + std::min(size_t(place), presets.size()), added);
        else
            presets.push_back(added);
    }
    return kNoErr;
}

// Tries the file as a library first. If it opens, the extension decides between the older-layout
// reader and ImportMaterialLibrary. If it does not, only kErrCompositeExpected leads on to the
// older scene reader; any other code is returned. readers may be null, and the formats that need
// it then give kErrNotImplemented.
int32_t CObjMatPresets::ImportPresetFile(const CFileSp& file, CPresetImportReaders* readers)
{
    std::unique_ptr<CResourceEnv> env = ExchangeOpen(file, kMaterialPresets, CFile::kPermRead);
    if (env->IsValid()) {
        [[maybe_unused]] const int32_t read = ExchangeIsOlderMaterialFile(file)
                                 ? (readers ? readers->ReadWin2Materials(*env, *this) : int32_t(kErrNotImplemented))
                                 : ImportMaterialLibrary(env.get());
        // A record that cannot be read ends the import; the presets stored before it stay, and
        // the window shows them.
        if (RefreshKindTable() == kNoErr) {
            UpdateScroller();
            BuildThumbnails();
        }
        return kNoErr;
    }
    const int32_t code = AE_(env->ResResult());
    if (code != kErrCompositeExpected)
        return code ? code : int32_t(kErrFailedCreation);
    // An older scene file gives its materials: each one read becomes a preset under the name the
    // window offers. Its reader tells whether the file is one.
    if (!readers)
        return kErrNotImplemented;
    // Used when the "names" list is absent, empty or has no valid first text.
    std::string offered = "Untitled Preset";
    if (resources_) {
        CIxText names(*resources_, "names", CIxText::kNone);
        if (names.Result() == kNoErr && names.IsValid() && names.Entries() > 0) {
            CIxTxHolder holder(&names, true);
            const char* text = names.Text(0);
            // The text is copied into offered while the holder still exists, so nothing points
            // into the list afterwards.
            if (text && text != CIxText::kInvalidText)
                offered = text;
        }
    }
    // The stored presets take a white preview.
    if (preview_)
        preview_->SetIVs(0xFFFFFFu);
    StartNameEditing(offered.c_str());
    // Each stored preset takes the offered name as the add-preset dialog's text.
    SetAddPresetTexts(offered.c_str(), "");
    // The preview colour and the texts are set before this call because the reader stores presets
    // while it runs.
    const int32_t opened = readers->ReadOlderMaterials(file, *this);
    if (opened != kNoErr)
        return opened;
    if (RefreshKindTable() == kNoErr) {
        UpdateScroller();
        BuildThumbnails();
    }
    return kNoErr;
}

// Stores one material a reader has produced. AddResEntries comes first because the preview and
// description are filed under the material's ResourceId(). The presets list is not touched:
// RefreshKindTable picks the new record up at the end of ImportPresetFile. The material is not
// deleted here.
int32_t CObjMatPresets::StoreImportedMaterial(C3dMaterial* material)
{
    if (!material || !library_)
        return kErrNotFound;
    CResourceEntityStore to(library_, scratch_);
    if (int32_t err = material->AddResEntries(to))
        return err;
    return StorePreviewAndDescription(material->ResourceId(), library_);
}

// Runs the import command from the file dialog to the reader for the window's kind. kStatusHandled
// stands both for a finished import and for a read-only library the user has been told about;
// other values are the dialog's answer or an error.
int32_t CObjMatPresets::ImportFile(CPresetImportReaders* readers)
{
    if (!library_)
        return kErrNotFound;
    if (libraryReadOnly_) {
        NotifyError(kExchangePermissionRefused);
        return kStatusHandled;
    }
    const int32_t k = int32_t(KindSlot_());
    std::string filter;
    if (!ExchangeFilter(resources_, kExchangeImportLists[k], filter))
        return kErrOutOfMemory;
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return kErrGeneric;
    CFileSp chosen, folder = RememberedFolder(kExchangeImportSlots[k]);
    if (UICmF())
        UICmF()->IncreaseModality();
    // The modality count is raised just before the dialog and lowered before the answer is looked
    // at, so no return can leave it raised.
    const int32_t answer = platform->GetFile(chosen, folder, filter.c_str(), "", "", nullptr);
    if (UICmF())
        UICmF()->DecreaseModality();
    if (answer)
        return answer;
    // The folder is remembered as soon as a file is chosen, even if the import then fails.
    if (!RememberFolder(kExchangeImportSlots[k], folder))
        return 1;
    int32_t result;
    {
        // The block ends the swap before the result is turned into a status, so the document's
        // picture list is back on leaving it.
        CExchangePictureList swap(ownPictures);
        result = k == kMaterialPresets  ? ImportPresetFile(chosen, readers)
                 : k == kObjectPresets ? ImportObjects(chosen, readers)
                                       : ImportTextureLibrary(chosen);
    }
    return result == kNoErr ? int32_t(kStatusHandled) : result;
}

// Writes the marked presets to a file the user picks. Without a library or a marked preset it only
// beeps and reports the command as handled, before any dialog opens.
int32_t CObjMatPresets::ExportFile()
{
    const bool selected = std::any_of(presets.begin(), presets.end(), [](const SPresetEntry& p) { return p.marked; });
    if (!library_ || !selected) {
        Beep();
        return kStatusHandled;
    }
    const int32_t k = int32_t(KindSlot_());
    std::string filter;
    if (!ExchangeFilter(resources_, kExchangeExportLists[k], filter))
        return kErrOutOfMemory;
    std::string name = "presets";
    if (resources_) {
        CIxText names(*resources_, "names", CIxText::kNone);
        if (names.Result() == kNoErr && names.IsValid() && names.Entries() > 3) {
            CIxTxHolder holder(&names, true);
            const char* text = names.Text(kExchangeDefaultNames[k]);
            if (text && text != CIxText::kInvalidText)
                name = text;
        }
    }
    CPlatform* platform = dynamic_cast<CPlatform*>(appl_);
    if (!platform)
        return kErrGeneric;
    CFileSp chosen, folder = RememberedFolder(kExchangeExportSlots[k]);
    bool replaces = false;
    if (UICmF())
        UICmF()->IncreaseModality();
    const int32_t answer = platform->PutFile(chosen, replaces, folder, filter.c_str(), "", name.c_str());
    if (UICmF())
        UICmF()->DecreaseModality();
    if (answer)
        return answer;
    if (!RememberFolder(kExchangeExportSlots[k], folder))
        return 1;
    const std::string path = WithFileExtension(chosen.Path(), CObjMatPresets::kKindExtensions[k]);
    // A file the user agreed to replace is written anew beside it and takes its place only once
    // the export is through.
    const std::string written = replaces ? path + ".new" : path;
    // A leftover from an earlier run is removed, since the target is opened for reading and
    // writing and should start out empty. A failure to remove is ignored because usually there is
    // no such file.
    if (replaces)
        (void)std::remove(written.c_str());
    const CFileSp target(written.c_str());
    int32_t result;
    {
        CExchangePictureList swap(ownPictures);
        // Each export method owns its CResourceEnv and destroys it before returning, so the file
        // is no longer held by it when the rename below takes place.
        result = k == kMaterialPresets  ? ExportSelectedMaterials(target)
                 : k == kObjectPresets ? ExportSelectedObjects(target)
                                       : ExportSelectedTextures(target);
    }
    if (replaces) {
        // A failed rename turns the result into an error, which makes the next step delete the
        // ".new" file as it does after a failed export.
        if (result == kNoErr && std::rename(written.c_str(), path.c_str()) != 0)
            result = kErrPermission;
        if (result != kNoErr)
            (void)std::remove(written.c_str());
    }
    return result == kNoErr ? int32_t(kStatusHandled) : result;
}
