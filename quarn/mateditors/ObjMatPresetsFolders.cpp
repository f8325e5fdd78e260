// The preset window's category folders, its open library, and the presets it loads and selects.

#include <algorithm>
#include <filesystem>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/view/PreviewObject.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

// The creator of every category file.
constexpr const char* kPresetCreator = "Vld6";
// OpenLibraryFile compares the result of a failed open with this code to decide whether a second,
// read-only open is worth trying.
constexpr int32_t kPermissionRefused = -54;

// Copies the texts into strings of their own, so they outlive the list and its holder. A null env,
// and a list that is invalid without an error of its own, both give kErrNotFound and an empty
// vector.
std::vector<std::string> PresetListTexts(CResourceEnv* env, const char* name, int32_t& result)
{
    std::vector<std::string> texts;
    result = kErrNotFound;
    if (!env)
        return texts;
    CIxText list(*env, name, CIxText::kNone);
    result = list.Result() != kNoErr ? list.Result() : (list.IsValid() ? kNoErr : kErrNotFound);
    if (result)
        return texts;
    CIxTxHolder holder(&list, true);
    for (uint32_t i = 0; i < list.Entries(); ++i) {
        const char* text = list.Text(i);
        // A null text still takes a place, because callers look entries up by kind slot and a
        // skipped one would shift all that follow.
        texts.emplace_back(text ? text : "");
    }
    return texts;
}

} // namespace

// The result speaks for the directories alone. Without the default folders a scan still works,
// with an empty default name.
int32_t CObjMatPresets::ReadPresetLists(CResourceEnv* env)
{
    int32_t result = kNoErr, ignored = kNoErr;
    presetDirectories_ = PresetListTexts(env, "preset directories", result);
    defaultFolders_ = PresetListTexts(env, "default folders", ignored);
    return result;
}

// Both lists are emptied first, so an early return leaves nothing from the last scan. kNoErr does
// not promise a category: when no folder is found, categoryFiles stays empty.
int32_t CObjMatPresets::ScanPresetFolders()
{
    const uint32_t k = KindSlot_();
    categoryFiles.clear();
    libraryFolders.clear();
    if (k >= presetDirectories_.size())
        return kErrNotFound;
    SPresetPlaces places{installRoot_, presetDirectories_[k], documentsRoots_,
                         k < defaultFolders_.size() ? defaultFolders_[k] : std::string()};
    if (int32_t err = FindPresetFolders(places, libraryFolders))
        return err;
    if (libraryFolders.empty())
        return kNoErr;
    // -1 means that no folder was chosen yet. ChooseDefaultFolder may leave it at -1, which the
    // next check catches.
    if (currentFolder_[k] == -1)
        ChooseDefaultFolder();
    // The cast turns -1 into the largest uint32_t, so an unset folder and one past the end both
    // fall back to folder 0, with the category list at its top.
    if (uint32_t(currentFolder_[k]) >= libraryFolders.size()) {
        currentFolder_[k] = 0;
        categoryOffset_ = 0;
    }
    const std::string& folder = libraryFolders[size_t(currentFolder_[k])];
    if (int32_t err = ScanFolder(folder, CObjMatPresets::kKindExtensions[k], false, categoryFiles))
        return err;
    if (categoryFiles.empty()) {
        // Every folder offers at least one category; a folder that cannot be written (an installed
        // one) just shows none.
        CreateEmptyLibrary(folder, CObjMatPresets::kKindExtensions[k], CObjMatPresets::kKindFileTypes[k]);
        return ScanFolder(folder, CObjMatPresets::kKindExtensions[k], false, categoryFiles);
    }
    return kNoErr;
}

// Returns kNoErr also when no folder matches; currentFolder_ and categoryOffset_ then keep their
// values.
int32_t CObjMatPresets::ChooseDefaultFolder()
{
    const uint32_t k = KindSlot_();
    const int32_t found = DefaultPresetFolder(libraryFolders, k < defaultFolders_.size() ? defaultFolders_[k] : "");
    if (found >= 0) {
        currentFolder_[k] = found;
        categoryOffset_ = 0;
    }
    return kNoErr;
}

// A null file means the category at the selected row. After a failure no library is open and
// presets is empty, while libraryPath_ still names the last file that opened.
int32_t CObjMatPresets::OpenLibraryFile(const std::string* file, bool refresh, int32_t permission)
{
    // library_ is a plain pointer to what openLibrary_ owns, so it is cleared before the owner
    // lets go.
    library_ = nullptr;
    openLibrary_.reset();
    presets.clear();
    libraryReadOnly_ = false;
    std::string path;
    if (file) {
        path = *file;
    } else {
        // The row counts from the top of the shown part: row 2 with categoryOffset_ 5 is
        // categoryFiles[7]. Negative values count as 0.
        const size_t row = size_t(std::max(0, CategoryRow()) + std::max(0, categoryOffset_));
        if (categoryFiles.empty() || row >= categoryFiles.size()) {
            UpdateScroller();
            return kErrNotFound;
        }
        path = categoryFiles[row];
    }
    const uint32_t k = KindSlot_();
    auto open = [&](int32_t mode) {
        return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::EPermission(mode), CResourceEnv::DefFormat(),
                                              kPresetCreator, CObjMatPresets::kKindFileTypes[k], nullptr, CSpoolSys::kSortByAccess,
                                              true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                                              mode == CFile::kPermRead);
    };
    std::unique_ptr<CResourceEnv> env = open(permission);
    // A refused write falls back to reading. The flag records this fallback, so a library the
    // caller asked to open for reading leaves it false.
    if (!env->IsValid() && env->ResResult() == kPermissionRefused && permission != CFile::kPermRead) {
        env = open(CFile::kPermRead);
        libraryReadOnly_ = true;
    }
    if (!env->IsValid()) {
        const int32_t err = FulcrumError_(env->ResResult());
        // An invalid library may carry no error code, and a plain 0 would look like success to the
        // caller.
        return err ? err : kErrFailedCreation;
    }
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(env.get(), PresetResourceType(kind_), ids))
        return err;
    for (int32_t id : ids)
        presets.push_back(SPresetEntry{id, 0});
    // The library is handed over only after its ids were read, so library_ and presets change
    // together.
    openLibrary_ = std::move(env);
    library_ = openLibrary_.get();
    libraryPath_ = path;
    if (!refresh)
        return kNoErr;
    ClearSelection();
    UpdateScroller();
    return kNoErr;
}

// Marks are kept twice, per preset for the whole library and per cell for the shown part, and both
// must be cleared together.
int32_t CObjMatPresets::ClearSelection()
{
    currentPresetId_ = 0;
    for (SPresetEntry& p : presets)
        p.marked = 0;
    for (SThumbnailCell& c : cells)
        c.marked = false;
    return kNoErr;
}

std::vector<std::string> CObjMatPresets::ShownCategories() const
{
    std::vector<std::string> shown;
    for (size_t i = size_t(std::max(0, categoryOffset_)); i < categoryFiles.size() && shown.size() < size_t(kCategoryRows); ++i)
        shown.push_back(std::filesystem::path(categoryFiles[i]).stem().string().substr(0, 127));
    return shown;
}

bool CObjMatPresets::CategoryScrollerShown() const
{
    // A scrolled list keeps its scroller even when everything would fit, so the user can still get
    // back to the top.
    return categoryFiles.size() > size_t(kCategoryRows) || categoryOffset_ > 0;
}

SCategoryScroller CObjMatPresets::CategoryScroller() const
{
    return LayoutCategoryScroller(uint32_t(categoryFiles.size()), categoryOffset_);
}

// The object is reset to its defaults and *id is written before the load, so both have changed
// even when the load fails.
int32_t CObjMatPresets::LoadPreset_(C3dBase* object, int32_t index, int32_t* id, const char* descriptionType)
{
    if (!library_ || !object || index < 0 || size_t(index) >= presets.size())
        return kErrNotFound;
    CResourceEntityStore store(library_, scratch_);
    object->SetDefaults();
    const int32_t presetId = presets[size_t(index)].id;
    if (id)
        *id = presetId;
    if (int32_t err = object->Load(store, presetId))
        return err;
    if (auto* texture = dynamic_cast<C3dTexture*>(object))
        texture->PrepareEvaluation(false);
    CPresetDescription description;
    // A description that cannot be read is no error: the object counts as loaded and keeps its own
    // name.
    if (ReadPresetDescription(library_, scratch_, descriptionType, presetId, description) == kNoErr) {
        nameText_ = description.Name();
        descriptionText_ = description.Text();
        if (!description.Name().empty())
            object->SetName(description.Name().c_str());
    }
    return kNoErr;
}

int32_t CObjMatPresets::LoadMaterialPreset(C3dBase* material, int32_t index, int32_t* id)
{
    return LoadPreset_(material, index, id, "CPresetDescr");
}

int32_t CObjMatPresets::LoadTexturePreset(C3dBase* texture, int32_t index, int32_t* id)
{
    return LoadPreset_(texture, index, id, "txtpresetdesc");
}

int32_t CObjMatPresets::ApplyRandomTexturePreset(C3dBase* texture)
{
    // OpenLibraryFile picks its resource type by kind_, so the window poses as a texture window
    // until the end of this method.
    const int32_t kind = kind_;
    kind_ = kTexturePresets;
    int32_t result = kNoErr;
    // A list scanned for another kind holds the wrong files, so it is scanned again even when it
    // is not empty.
    if (categoryFiles.empty() || kind != kTexturePresets)
        result = ScanPresetFolders();
    if (result == kNoErr)
        result = OpenLibraryFile(nullptr, false, CFile::kPermRead);
    if (result == kNoErr && !presets.empty()) {
        const uint32_t pick = RandomPresetIndex(CRandom::uint32_(CRandom::gs), uint32_t(presets.size()));
        LoadTexturePreset(texture, int32_t(pick), nullptr);
    }
    library_ = nullptr;
    openLibrary_.reset();
    presets.clear();
    kind_ = kind;
    return result;
}

int32_t CObjMatPresets::ClickPresetGrid(int32_t cell, bool control, bool shift)
{
    // Cells past the last preset take no click: 30 cells with 25 presets and firstVisible 20 leave
    // cells 0 to 4.
    const int32_t shownCells = std::min<int32_t>(int32_t(cells.size()), int32_t(presets.size()) - firstVisible);
    if (cell < 0 || cell >= shownCells)
        return kStatusHandled;
    // The first marked entry, also when it lies outside the cells shown.
    int32_t firstMarkedEntry = -1;
    // Must run before ClearSelection below, which wipes the mark that serves as the start of a
    // shift range.
    for (size_t i = 0; i < presets.size() && firstMarkedEntry < 0; ++i)
        if (presets[i].marked)
            firstMarkedEntry = int32_t(i);
    SThumbnailCell& clicked = cells[size_t(cell)];
    SPresetEntry& entry = presets[size_t(firstVisible + cell)];
    if (control && shift && mode != kPickingMode) {
        // The replace mode: the preset's preview and description are stored anew from the
        // window's picture and texts, over the old ones, so that a store that fails leaves
        // them as they were.
        entry.marked = 1;
        clicked.marked = true;
        SetAddPresetTexts(nameText_.c_str(), descriptionText_.c_str());
        StorePreviewAndDescription(entry.id, library_);
        BuildThumbnails();
        currentPresetId_ = entry.id;
        return kNoErr;
    }
    if (!control && !shift)
        ClearSelection();
    // Control alone toggles the cell; every other combination that gets here marks it.
    clicked.marked = control && !shift ? !clicked.marked : true;
    entry.marked = clicked.marked ? 1 : 0;
    if (shift && !control && firstMarkedEntry >= 0) {
        // With entry 3 marked first and entry 12 clicked, entries 3 to 12 are marked. Those
        // outside the shown cells get the mark in presets alone, and RefreshMarks_ brings it to a
        // cell when they scroll into view.
        const int32_t target = firstVisible + cell;
        const int32_t from = std::min(firstMarkedEntry, target), to = std::max(firstMarkedEntry, target);
        for (int32_t i = from; i <= to; ++i) {
            presets[size_t(i)].marked = 1;
            const int32_t c = i - firstVisible;
            if (c >= 0 && c < int32_t(cells.size()))
                cells[size_t(c)].marked = true;
        }
    }
    int32_t result = kNoErr;
    if (kind_ == kMaterialPresets && material_)
        result = LoadMaterialPreset(material_, firstVisible + cell, nullptr);
    else if (kind_ == kTexturePresets && texture_)
        result = LoadTexturePreset(texture_, firstVisible + cell, nullptr);
    // A failed load leaves currentPresetId_ at the earlier preset, although the marks have already
    // moved.
    if (result != kNoErr)
        return result;
    currentPresetId_ = entry.id;
    if (kind_ == kMaterialPresets)
        RestartPreviewRender_();
    else if (kind_ == kTexturePresets)
        PrepareTexturePreview();
    else if (LoadObjectPreview() == kNoErr && previewObject_ && previewScene)
        previewScene->SetPreviewedObject(previewObject_, true);
    return kNoErr;
}
