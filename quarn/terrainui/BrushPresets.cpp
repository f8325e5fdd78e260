/*
 * Runs the brush pattern panel: it scans preset folders for list files, loads the chosen category
 * into one shared picture list, and writes changes back to that category's file. Scanning comes
 * first, since folder and category choices index its results. Choosing a category then empties the
 * list and fills it again. Pictures are use-counted: the list takes a use for each entry, and code
 * that creates a picture drops its own use after handing it over. The panel's current and accepted
 * pictures are bare pointers, so removing entries must also reset them.
 */
#include "quarn/terrainui/BrushPresets.h"
#include "quarn/files/RememberedFolders.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "platform/WinShim.h"
#include "imagegate/PictureReaders.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/3dCImage.h"
#include "quarn/scene/ResourceEntityStore.h"

// Created by the panel's constructor and deleted by its destructor, so it is null while no panel
// exists; the panel's methods test for that.
CBrushImageList* gBrushImageList = nullptr;

namespace {

// The panel constructed last. The free functions reach the current pattern through it.
CBrushPatterns* gBrushPatterns = nullptr;
// Compared by address to notice a change of pattern; it is not dereferenced and holds no use of
// the picture.
const C3dCImage* gBrushPatternLastUsed = nullptr;

namespace fs = std::filesystem;

// The file-dialog filter list a list file carries as its type text.
const char kBrushPresetsListType[] = "Brush Pattern List(*.vlp)\0*.vlp\0All Files(*.*)\0*.*\0";

// Ignores case, and a null second text matches nothing.
bool BrushPresetsSameText(const std::string& a, const char* b)
{
    return b && strcasecmp(a.c_str(), b) == 0;
}

bool BrushPresetsIsList(const fs::path& path)
{
    // The path's extension includes its dot, so the constant must start with one too.
    return BrushPresetsSameText(path.extension().string(), kBrushListExtension);
}

// A category name the user typed becomes a file name: it must stay one plain name.
bool BrushPresetsPlainName(const std::string& name)
{
    // A separator or ".." would put the file outside the chosen folder, and an embedded zero would
    // cut the name short once it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The sub-folders of dir, sorted by name; none when dir cannot be read.
void BrushPresetsSubFolders(const fs::path& dir, std::vector<std::string>& out)
{
    std::error_code ec;
    std::vector<std::string> found;
    // The error-code forms report failure without throwing. A folder that cannot be opened sets
    // the code, and the loop is not entered.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            found.push_back(it->path().string());
    // Sorted apart and then appended, so folders found under an earlier root stay in front of
    // later ones.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

std::unique_ptr<CResourceEnv> BrushPresetsOpenList(const std::string& path, bool write)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), write ? CFile::kPermReadWrite : CFile::kPermRead,
                                          CResourceEnv::DefFormat(), kBrushListCreator, kBrushPresetsListType,
                                          nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                          CResourceEnv::kTablePriority, !write);
}

int32_t BrushPresetsEnvError(const CResourceEnv& env)
{
    return AE_(env.ResResult());
}

} // namespace

// --- CBrushImageList -------------------------------------------------------------------------

int32_t CBrushImageList::Add(C3dCImage* picture, const std::string& name, const std::string& description)
{
    if (!picture)
        return kErrInvalidParameter;
    try {
        entries_.push_back({picture, name, description, false});
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // The use is taken after the entry is stored, so a failed add leaves the picture's count as
    // the caller had it.
    picture->AddUse();
    return kNoErr;
}

void CBrushImageList::Remove(const C3dCImage* picture)
{
    const int32_t i = IndexOf(picture);
    if (i < 0)
        return;
    // The pointer is saved because erasing destroys the entry. The use is dropped last, since that
    // may delete the picture.
    C3dCImage* held = entries_[size_t(i)].picture;
    entries_.erase(entries_.begin() + i);
    CPictureHolder::DropUse(held);
}

int32_t CBrushImageList::FindById(int32_t id) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].picture->id == id)
            return int32_t(i);
    return -1;
}

int32_t CBrushImageList::IndexOf(const C3dCImage* picture) const
{
    // A null picture stops the loop before its first step and gives -1.
    for (size_t i = 0; picture && i < entries_.size(); ++i)
        if (entries_[i].picture == picture)
            return int32_t(i);
    return -1;
}

void CBrushImageList::Clear()
{
    // The entries are moved out first, so the shared list is already empty while the pictures are
    // being released.
    std::vector<SBrushImageListEntry> gone;
    gone.swap(entries_);
    for (SBrushImageListEntry& entry : gone)
        CPictureHolder::DropUse(entry.picture);
}

// --- Pictures in a list file -----------------------------------------------------------------

int32_t StorePresetPicture(CResourceEnv* env, const C3dCImage* picture, int32_t id)
{
    if (!env || !picture || !picture->Image())
        return kErrInvalidParameter;
    CImResRef ref(id, false);
    ref.SetType(kBrushPictureType);
    ref.SetName(picture->name);
    CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
    // The picture is first stored under its own name. If that fails for whatever reason, it is
    // tried once more without a name, and the caller sees the result of the second try.
    if (CResourceEnv::AddResource(env, picture->Image(), parms, true) == kNoErr)
        return kNoErr;
    ref.SetName("");
    CImParms unnamed(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
    return CResourceEnv::AddResource(env, picture->Image(), unnamed, true);
}

int32_t ReadPresetPicture(CResourceEnv* env, int32_t id, CSpoolSys* scratch, C3dCImage*& picture)
{
    return ReadStoredPicture(env, C3dImResRef(id), scratch, picture);
}

int32_t ReadBrushDescription(std::string& name, int32_t identity, CResourceEnv* source, CSpoolSys* scratch,
                             std::string& second)
{
    // Both texts are emptied up front, so a preset without a readable description yields empty
    // texts and not those of the one before.
    name.clear();
    second.clear();
    CPresetDescription description;
    std::vector<uint8_t> bytes;
    CResourceEntityStore store(source, scratch);
    if (!source || store.ReadResEntry(CResRef(kBrushDescriptionType, identity), bytes) != kNoErr ||
        !description.Decode(bytes.data(), uint32_t(bytes.size())))
        return kErrNotFound;
    name = description.Name();
    second = description.Text();
    return kNoErr;
}

int32_t LoadBrushPictureResource(const CResRef& reference, CBrushImageList* list, CResourceEnv* source,
                                 CSpoolSys* scratch)
{
    // A missing list is reported like the failed allocation that would have caused it.
    if (!list)
        return kErrOutOfMemory;
    C3dCImage* picture = nullptr;
    if (const int32_t err = ReadStoredPicture(source, reference, scratch, picture))
        return err;
    // The preset's description under the picture's identity; none gives two empty texts.
    std::string name, second;
    ReadBrushDescription(name, reference.Identity(), source, scratch, second);
    const int32_t err = list->Add(picture, name, second);
    CPictureHolder::DropUse(picture); // the list holds it now, or nobody does
    return err;
}

// --- CBrushPatterns --------------------------------------------------------------------------

CBrushPatterns::CBrushPatterns(CSpoolSys* scratch, SBrushPresetPlaces places)
    : CBrushPatterns(nullptr, nullptr, scratch, std::move(places))
{
}

CBrushPatterns::CBrushPatterns(CUICmFunction* function, CResourceEnv* env, CSpoolSys* scratch,
                               SBrushPresetPlaces places)
    : CUIHostCanvas(function, env, WS_POPUP), scratch_(scratch), places_(std::move(places))
{
    // A list that already exists is taken over. If none can be made, the panel still exists with
    // its status set, and later calls find the null pointer.
    if (!gBrushImageList) {
        gBrushImageList = new (std::nothrow) CBrushImageList;
        if (!gBrushImageList)
            status_ = kErrOutOfMemory;
    }
    gBrushPatterns = this;
}

CBrushPatterns::~CBrushPatterns()
{
    // An element that still shows one of the panel's own images must let go of it before the image
    // is deleted below. An element that has been given another image is left alone.
    if (grid_ && gridImage_ && grid_->Image() == gridImage_)
        grid_->ImResetImage(false, false, false);
    if (previewElement_ && previewImage_ && previewElement_->Image() == previewImage_)
        previewElement_->ImResetImage(false, false, false);
    delete gridImage_;
    delete previewImage_;
    textEdits_.DeleteFields();
    delete gBrushImageList;
    gBrushImageList = nullptr;
    // A panel constructed later has put itself here and must stay registered when an older one
    // goes.
    if (gBrushPatterns == this)
        gBrushPatterns = nullptr;
}

CBrushPatterns* CBrushPatterns::Current()
{
    return gBrushPatterns;
}

// Gives a copy of the current pattern scaled to the brush size. An empty result with kNoErr means
// that no pattern applies, while an empty result with an error means that the copy could not be
// made.
int32_t BrushPatternCopy(int32_t radius, std::unique_ptr<CImage>& out, bool& changed)
{
    out.reset();
    // Passing false makes the protected default brush count as no pattern.
    const C3dCImage* pattern = gBrushPatterns ? gBrushPatterns->CurrentPattern(false) : nullptr;
    changed = pattern != gBrushPatternLastUsed;
    gBrushPatternLastUsed = pattern;
    if (!pattern)
        return kNoErr;
    CAppl* appl = CAppl::Appl();
    // The side is the brush diameter: radius 5 gives 10, and a radius of 0 or less is raised to 1
    // and gives 2.
    const auto side = uint32_t(std::max(1, radius) * 2);
    if (!appl || !appl->SpoolEnv() || !pattern->Image())
        return kErrFailedCreation;
    CImParms parms;
    std::unique_ptr<CImage> copy(new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), side, side), parms));
    if (!copy || !copy->IsValid() || !copy->Resample(pattern->Image(), CImage::kFilterBilinear))
        return kErrFailedCreation;
    out = std::move(copy);
    return kNoErr;
}

// Rebuilds the folder list and the list files of the current folder from disk. The current folder
// is remembered as an index, so it is checked again after each scan. With no folders at all the
// result is kNoErr and no categories.
int32_t CBrushPatterns::ScanPresetFolders()
{
    folders_.clear();
    lists_.clear();
    if (places_.presetDirectory.empty())
        return kErrNotFound;
    std::string relative = places_.presetDirectory;
    // The configured directory separates its parts with a bar: "a|b" becomes "a/b".
    std::replace(relative.begin(), relative.end(), '|', '/');
    BrushPresetsSubFolders(fs::path(places_.installRoot) / relative, folders_);
    for (const std::string& root : places_.documentsRoots)
        BrushPresetsSubFolders(fs::path(root) / "Quarn" / relative, folders_);
    if (folders_.empty())
        return kNoErr;

    // A negative index means that no folder has been chosen yet. The first path containing the
    // wanted text wins, and the first folder serves when none does.
    if (currentFolder_ < 0) {
        const std::string& wanted = places_.defaultFolder.empty() ? kInstalledBrushFolder : places_.defaultFolder;
        currentFolder_ = 0;
        for (size_t i = 0; i < folders_.size(); ++i)
            if (folders_[i].find(wanted) != std::string::npos) {
                currentFolder_ = int32_t(i);
                break;
            }
    }
    if (currentFolder_ >= int32_t(folders_.size()))
        currentFolder_ = 0;

    const fs::path folder(folders_[size_t(currentFolder_)]);
    // The first pass looks for list files. If it finds none, it writes an empty one named after
    // the folder, and the second pass picks that up; a folder "Oils" gets the list "Oils". A
    // folder that has lists ends the loop after one pass.
    for (int32_t pass = 0; pass < 2 && lists_.empty(); ++pass) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (!it->is_directory(ec) && BrushPresetsIsList(it->path()))
                lists_.push_back(it->path().string());
        std::sort(lists_.begin(), lists_.end());
        if (lists_.empty() && pass == 0) {
            const std::string made = (folder / (folder.filename().string() + kBrushListExtension)).string();
            if (int32_t err = WriteListFile(made, false, true))
                return err;
        }
    }
    return kNoErr;
}

int32_t CBrushPatterns::ChooseFolder(int32_t index)
{
    if (index < 0 || index >= int32_t(folders_.size()))
        return kErrInvalidParameter;
    // The scan reads this index to decide which folder to list, so it has to be set first.
    currentFolder_ = index;
    firstCategory_ = 0;
    if (int32_t err = ScanPresetFolders())
        return err;
    return lists_.empty() ? kErrNotFound : SelectCategory(fs::path(lists_[0]).stem().string());
}

std::vector<std::string> CBrushPatterns::ShownCategories() const
{
    std::vector<std::string> shown;
    for (int32_t i = firstCategory_; i < int32_t(lists_.size()) && i < firstCategory_ + kBrushCategoryRows; ++i)
        shown.push_back(fs::path(lists_[size_t(i)]).stem().string());
    return shown;
}

void CBrushPatterns::ScrollCategories(int32_t steps)
{
    // The highest first row that still fills the column: the number of lists less the number of
    // rows, or 0 when they all fit.
    const int32_t last = std::max(0, int32_t(lists_.size()) - kBrushCategoryRows);
    firstCategory_ = std::clamp(firstCategory_ + steps, 0, last);
    ShowCategories_();
}

int32_t CBrushPatterns::CategoryThumbHeight() const
{
    const int32_t extra = int32_t(lists_.size()) - kBrushCategoryRows;
    // A height of 0 means that nothing is hidden. Each hidden category takes 4 off: 10 hidden give
    // 180, and from 51 on the thumb stays at 16.
    return extra <= 0 ? 0 : std::max(16, 220 - 4 * extra);
}

std::string CBrushPatterns::CurrentListPath() const
{
    for (const std::string& path : lists_)
        if (BrushPresetsSameText(fs::path(path).stem().string(), currentListName_.c_str()))
            return path;
    return {};
}

bool CBrushPatterns::CurrentIsInstalledList() const
{
    const std::string path = CurrentListPath();
    if (path.empty() || places_.presetDirectory.empty())
        return false;
    std::string relative = places_.presetDirectory;
    std::replace(relative.begin(), relative.end(), '|', '/');
    const fs::path installed = fs::path(places_.installRoot) / relative / kInstalledBrushFolder / kInstalledBrushList;
    // Both paths are tidied as text, without touching the disk, so "a/./b" equals "a/b"; case is
    // ignored.
    return BrushPresetsSameText(fs::path(path).lexically_normal().string(),
                                installed.lexically_normal().string().c_str());
}

// Returns the panel to a state with nothing loaded. The pictures may be gone after the clear, so
// the pointers to them are reset as well. Text typed but not yet committed is discarded.
void CBrushPatterns::EmptyList()
{
    if (gBrushImageList)
        gBrushImageList->Clear();
    current_ = nullptr;
    accepted_ = nullptr;
    firstPreset_ = 0;
    selectedCount_ = 0;
    lastClicked_ = -1;
    edited_ = false;
    shownName_.clear();
    shownDescription_.clear();
    ShowText_(nameField_, shownName_, true);
    ShowText_(descriptionField_, shownDescription_, true);
    ShowPreview_(nullptr);
}

int32_t CBrushPatterns::SelectCategory(const std::string& name)
{
    if (lists_.empty())
        return kErrNotFound;
    std::string path;
    for (const std::string& list : lists_)
        if (BrushPresetsSameText(fs::path(list).stem().string(), name.c_str()))
            path = list;
    if (path.empty())
        return kErrNotFound;
    // The name is taken from the file found, so it keeps the file's spelling even if the caller
    // used another case.
    currentListName_ = fs::path(path).stem().string();
    // The chosen category shows as the last one when it lies below the column.
    const auto at = int32_t(std::find(lists_.begin(), lists_.end(), path) - lists_.begin());
    // Scrolls no further than needed: a category below the column makes at - rows + 1 the first
    // row, and one above it becomes the first row itself.
    if (at >= firstCategory_ + kBrushCategoryRows)
        ScrollCategories(at - (firstCategory_ + kBrushCategoryRows - 1));
    else if (at < firstCategory_)
        ScrollCategories(at - firstCategory_);
    // Emptied before the file is opened, so a list that fails to open shows as empty and not with
    // the previous category's pictures.
    EmptyList();
    ShowCategories_();
    RedrawGrid();

    auto env = BrushPresetsOpenList(path, false);
    if (!env->IsValid()) {
        const int32_t err = env->ResResult();
        // A file that is not a composite file is treated as a category without presets, not as an
        // error.
        return err == kErrCompositeExpected ? kNoErr : AE_(err);
    }
    return LoadPresets(env.get(), false);
}

int32_t CBrushPatterns::AddCategory(const std::string& name)
{
    if (!BrushPresetsPlainName(name) || currentFolder_ < 0 || currentFolder_ >= int32_t(folders_.size()))
        return kErrInvalidParameter;
    // A name that already exists, whatever its case, is selected; writing it would replace that
    // list with an empty one.
    for (const std::string& list : lists_)
        if (BrushPresetsSameText(fs::path(list).stem().string(), name.c_str()))
            return SelectCategory(name);
    const std::string path = (fs::path(folders_[size_t(currentFolder_)]) / (name + kBrushListExtension)).string();
    if (const int32_t err = WriteListFile(path, false, true))
        return err;
    // The selection searches the scanned lists, so the new file has to be scanned in first.
    if (int32_t scan = ScanPresetFolders())
        return scan;
    return SelectCategory(name);
}

int32_t CBrushPatterns::DeleteCategory()
{
    const std::string path = CurrentListPath();
    if (path.empty() || CurrentIsInstalledList())
        return kErrInvalidParameter;
    std::error_code ec;
    // This also fails when the file was already gone, because remove then returns false.
    if (!fs::remove(path, ec))
        return kErrPermission;
    EmptyList();
    currentListName_.clear();
    firstCategory_ = 0;
    // If the last list was deleted, this scan writes a new empty one, so there is normally a
    // category left to select.
    if (int32_t err = ScanPresetFolders())
        return err;
    return lists_.empty() ? kNoErr : SelectCategory(fs::path(lists_[0]).stem().string());
}

// Appends to the shared list without clearing it, which is how an import adds to the open
// category. If one picture fails, those loaded before it stay.
int32_t CBrushPatterns::LoadPresets(CResourceEnv* env, bool importing)
{
    if (!env || !gBrushImageList)
        return kErrOutOfMemory;
    CResEntry entry;
    for (uint32_t i = 0; env->GetIndResEntry(kBrushPictureType, i, entry); ++i) {
        const int32_t err = LoadBrushPictureResource(CResRef(kBrushPictureType, entry.Identity()), gBrushImageList,
                                                     env, scratch_);
        if (err) {
            RedrawGrid();
            return err;
        }
        // An imported list's protected preset becomes an ordinary one.
        C3dCImage* picture = gBrushImageList->At(gBrushImageList->Count() - 1).picture;
        if (importing && strcasecmp(picture->name, kDefaultBrushName) == 0)
            std::snprintf(picture->name, sizeof picture->name, "%s", kImportedDefaultBrushName);
    }
    RedrawGrid();
    return kNoErr;
}

int32_t CBrushPatterns::WritePresets(CResourceEnv* env, bool selectedOnly)
{
    if (!env || !gBrushImageList)
        return kErrOutOfMemory;
    const bool installed = CurrentIsInstalledList();
    CResourceEntityStore store(env, scratch_);
    const int32_t count = gBrushImageList->Count();
    // Each picture is renumbered from 1 in list order, and its description is stored under the
    // same number. An export of part of the list keeps these numbers: the second and fifth presets
    // go out as 2 and 5.
    for (int32_t i = 0; i < count; ++i)
        gBrushImageList->At(i).picture->id = i + 1;
    for (int32_t i = 0; i < count; ++i) {
        const SBrushImageListEntry& entry = gBrushImageList->At(i);
        // An export takes presets that are selected and also on the visible page of the grid.
        if (selectedOnly && (!entry.selected || i < firstPreset_ || i >= firstPreset_ + kBrushGridCells))
            continue;
        if (int32_t err = StorePresetPicture(env, entry.picture, i + 1))
            return err;
        CPresetDescription description;
        description.SetName(entry.name.c_str());
        description.SetText(entry.description.c_str());
        if (installed)
            description.MakeUniqueName(kDefaultBrushName);
        uint8_t record[kPresetDescriptionSize];
        description.Encode(record);
        if (int32_t err = store.WriteResEntry(CResRef(kBrushDescriptionType, i + 1), record, kPresetDescriptionSize))
            return err;
    }
    return kNoErr;
}

int32_t CBrushPatterns::WriteListFile(const std::string& path, bool selectedOnly, bool empty)
{
    // Written beside the old file and moved over it only once complete.
    const std::string temporary = path + ".new";
    std::error_code ec;
    // A temporary file left from an earlier attempt would be opened with its old contents, so it
    // is removed first.
    fs::remove(temporary, ec);
    int32_t err = kNoErr;
    {
        // The file is closed at the end of this block. It must be complete on disk before it is
        // moved over the old one.
        auto env = BrushPresetsOpenList(temporary, true);
        if (!env->IsValid())
            err = BrushPresetsEnvError(*env);
        else if (!empty)
            err = WritePresets(env.get(), selectedOnly);
    }
    if (!err) {
        fs::rename(temporary, path, ec);
        if (ec)
            err = kErrPermission;
    }
    // After a failure the old list is still in place, and the partial file is removed.
    if (err)
        fs::remove(temporary, ec);
    return err;
}

int32_t CBrushPatterns::SaveCurrentList()
{
    const std::string path = CurrentListPath();
    return path.empty() ? kErrNotFound : WriteListFile(path, false);
}


int32_t CBrushPatterns::ExportBrushPresets(const std::string& path)
{
    // Passing true limits the file to the selected presets.
    return WriteListFile(WithFileExtension(path, kBrushListExtension), true);
}

int32_t CBrushPatterns::ImportBrushList(const std::string& path)
{
    auto env = BrushPresetsOpenList(path, false);
    int32_t err = kNoErr;
    if (env->IsValid()) {
        err = LoadPresets(env.get(), true);
    } else if (BrushPresetsEnvError(*env) != kErrCompositeExpected) {
        // A damaged list, or a composite file of another kind, takes nothing.
        return kErrOutOfMemory;
    }
    // A file that is no composite file is passed over; the category is written again either way.
    env.reset();
    // The imported file is closed by now; it could be the same list that this save replaces.
    const int32_t saved = SaveCurrentList();
    // A loading error is reported ahead of a saving error. Pictures loaded before the error have
    // been saved all the same.
    return err ? err : saved;
}

int32_t CBrushPatterns::AddBrushPicture(const std::string& path)
{
    if (!gBrushImageList)
        return kErrOutOfMemory;
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return kErrFileNotFound;
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    SPictureRead read;
    if (const int32_t err = ReadPictureBytes(bytes.data(), bytes.size(), scratch_, read))
        return err;
    if (!read.image || !read.image->DesaturateIVs())
        return kErrOutOfMemory;
    auto* picture = new (std::nothrow) C3dCImage(read.image.get());
    if (!picture)
        return kErrOutOfMemory;
    // The picture owns the image from here on. Until then the smart pointer would have freed it if
    // the allocation above had failed.
    read.image.release();
    std::string name = fs::path(path).stem().string();
    // The program's own brush keeps its name to itself.
    if (name == kDefaultBrushName)
        name = kImportedDefaultBrushName;
    std::snprintf(picture->name, sizeof picture->name, "%s", name.c_str());
    // The list takes its own use, and the one from creation is dropped next. If the append failed,
    // that drop is what releases the picture.
    const bool added = AppendBrushImage(*gBrushImageList, nullptr, picture, nullptr);
    CPictureHolder::DropUse(picture);
    return added ? SaveCurrentList() : int32_t(kErrOutOfMemory);
}

int32_t CBrushPatterns::OpenBrushList()
{
    if (lists_.empty())
        return kStatusHandled;
    std::string path;
    // The answer returned when the dialog yields no path, unless the dialog stores another one
    // here.
    chooseAnswer_ = kNoErr;
    return ChooseListToImport(path) ? ImportBrushList(path) : chooseAnswer_;
}

int32_t CBrushPatterns::SaveBrushList()
{
    // With nothing selected the export would be empty, so no dialog is opened.
    if (!gBrushImageList || gBrushImageList->Count() == 0 || CountSelected() == 0)
        return kNoErr;
    std::string path;
    chooseAnswer_ = kNoErr;
    return ChooseListToExport(path) ? ExportBrushPresets(path) : chooseAnswer_;
}

int32_t CBrushPatterns::ImportBrushImage()
{
    if (lists_.empty())
        return kStatusHandled;
    std::string path;
    // Unlike the two list dialogs, this one reports a cancellation unless told otherwise.
    chooseAnswer_ = kStatusCancelled;
    return ChoosePictureToAdd(path) ? AddBrushPicture(path) : chooseAnswer_;
}

// Adds an 8 by 8 picture to the list. The caller receives a borrowed pointer: the use from
// creation has been dropped, so it lasts as long as the list or another holder keeps the picture.
int32_t NewBrushImage(CBrushImageList& list, C3dCImage*& out)
{
    out = nullptr;
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv())
        return kErrOutOfMemory;
    CImParms parms;
    auto image = std::unique_ptr<CImage>(new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), 8, 8), parms));
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    auto* picture = new (std::nothrow) C3dCImage(image.get());
    if (!picture)
        return kErrOutOfMemory;
    (void)image.release();
    const bool added = AppendBrushImage(list, nullptr, picture, nullptr);
    CPictureHolder::DropUse(picture);
    if (!added)
        return kErrOutOfMemory;
    out = picture;
    return kNoErr;
}

bool AppendBrushImage(CBrushImageList& list, const char* secondText, C3dCImage* picture, const char* name)
{
    if (!picture)
        return false;
    // A missing name falls back to the picture's own, and a missing second text to an empty one.
    return list.Add(picture, name ? name : picture->name, secondText ? secondText : "") == kNoErr;
}

// Protection goes by the picture's name, not by the entry's editable text, and applies in the
// installed list alone. An index out of range is not protected.
bool CBrushPatterns::IsProtected(int32_t index) const
{
    return gBrushImageList && index >= 0 && index < gBrushImageList->Count() && CurrentIsInstalledList() &&
           strcasecmp(gBrushImageList->At(index).picture->name, kDefaultBrushName) == 0;
}

// The index must be valid, as it is not checked here. The edit copies are reset to the stored
// texts along with the shown ones.
void CBrushPatterns::ShowEntry(int32_t index)
{
    const SBrushImageListEntry& entry = gBrushImageList->At(index);
    shownName_ = entry.name;
    shownDescription_ = entry.description;
    editName_ = entry.name;
    editDescription_ = entry.description;
    ShowText_(nameField_, shownName_, true);
    ShowText_(descriptionField_, shownDescription_, true);
    ShowPreview_(entry.picture);
}

void CBrushPatterns::ClickCell(int32_t cell, EClick kind)
{
    // Pending text belongs to the preset clicked before, so it is committed while lastClicked_
    // still points there, even if this click hits an empty cell.
    CommitEdits();
    if (!gBrushImageList || cell < 0 || cell >= kBrushGridCells)
        return;
    const int32_t index = firstPreset_ + cell;
    const int32_t count = gBrushImageList->Count();
    if (index >= count)
        return;
    current_ = gBrushImageList->At(index).picture;
    if (kind == kClickToggle) {
        gBrushImageList->At(index).selected = !gBrushImageList->At(index).selected;
    } else if (kind == kClickRange && selectedCount_ > 0) {
        // The range runs from the lowest selected preset, not from the last one clicked. With 2
        // and 7 selected, a range click on 5 leaves 2 to 5 selected, and a click on 0 leaves 0 to
        // 2.
        int32_t first = 0;
        while (first < count && !gBrushImageList->At(first).selected)
            ++first;
        for (int32_t i = 0; i < count; ++i)
            gBrushImageList->At(i).selected = i >= std::min(first, index) && i <= std::max(first, index);
    } else {
        // A plain click, or a range click with nothing selected yet, leaves this one preset
        // selected.
        for (int32_t i = 0; i < count; ++i)
            gBrushImageList->At(i).selected = i == index;
    }
    selectedCount_ = CountSelected();
    lastClicked_ = index;
    ShowEntry(index);
    RedrawGrid();
}

int32_t CBrushPatterns::CountSelected() const
{
    int32_t n = 0;
    for (int32_t i = 0; gBrushImageList && i < gBrushImageList->Count(); ++i)
        n += gBrushImageList->At(i).selected ? 1 : 0;
    return n;
}

bool CBrushPatterns::CellSelected(int32_t cell) const
{
    const int32_t index = firstPreset_ + cell;
    return gBrushImageList && cell >= 0 && cell < kBrushGridCells && index < gBrushImageList->Count() &&
           gBrushImageList->At(index).selected;
}

int32_t CBrushPatterns::ScrollRows() const
{
    const int32_t count = gBrushImageList ? gBrushImageList->Count() : 0;
    if (count <= kBrushGridCells)
        return 0;
    // This is the number of rows, rounded up, less 5. With C columns, more than one, 5C + 1
    // presets give 5 - 4 = 1, and 6C give 6 - 4 - 1 = 1.
    return count / kBrushGridColumns - 4 - (count % kBrushGridColumns == 0 ? 1 : 0);
}

void CBrushPatterns::ScrollGrid(int32_t rows)
{
    firstPreset_ = std::clamp(firstPreset_ + rows * kBrushGridColumns, 0, ScrollRows() * kBrushGridColumns);
    RedrawGrid();
}

void CBrushPatterns::ScrollGridByPresets(int32_t presets)
{
    const int32_t count = gBrushImageList ? gBrushImageList->Count() : 0;
    // Moves by single presets, so the page need not begin at the start of a row. The furthest
    // start leaves one free cell after the last preset.
    firstPreset_ = std::clamp(firstPreset_ + presets, 0, std::max(0, count - (kBrushGridCells - 1)));
    RedrawGrid();
}

int32_t CBrushPatterns::GridThumbHeight() const
{
    const int32_t rows = ScrollRows();
    // Each hidden row takes 10 off: 5 rows give 164, and from 18 rows on the height stays at 40.
    return rows == 0 ? 0 : std::max(40, 214 - 10 * rows);
}

int32_t CBrushPatterns::GridThumbTop() const
{
    const int32_t rows = ScrollRows();
    // Multiplying before dividing keeps the fraction of the way. With 5 hidden rows and the page
    // at row 2, the top is 10 + 50 * 2 / 5 = 30.
    return rows == 0 ? 10 : 10 + (214 - GridThumbHeight()) * (firstPreset_ / kBrushGridColumns) / rows;
}

C3dCImage* CBrushPatterns::CurrentPattern(bool anyPicture) const
{
    if (!current_ || !gBrushImageList)
        return nullptr;
    // The pointer holds no use of its own, so it is looked up in the list before it is trusted.
    const int32_t index = gBrushImageList->IndexOf(current_);
    if (index < 0)
        return nullptr;
    if (!anyPicture && IsProtected(index))
        return nullptr;
    return current_;
}

bool CBrushPatterns::CanEditTexts() const
{
    return selectedCount_ > 0 && lastClicked_ >= 0 && !IsProtected(lastClicked_);
}

void CBrushPatterns::EditTexts(const std::string& name, const std::string& description)
{
    if (!CanEditTexts())
        return;
    // The texts are cut to the field lengths and kept aside; the entry and the file change when
    // the edit is committed.
    editName_ = name.substr(0, kBrushNameFieldChars);
    editDescription_ = description.substr(0, kBrushTextFieldChars);
    edited_ = true;
}

int32_t CBrushPatterns::CommitEdits()
{
    if (!edited_)
        return kNoErr;
    // Cleared before the checks, so a refused edit is dropped and not tried again on the next
    // click.
    edited_ = false;
    // An empty name, or that of the default brush, discards the whole edit including the
    // description, and the result is still kNoErr.
    if (!gBrushImageList || lastClicked_ < 0 || lastClicked_ >= gBrushImageList->Count() ||
        IsProtected(lastClicked_) || editName_.empty() || editName_ == kDefaultBrushName)
        return kNoErr;
    SBrushImageListEntry& entry = gBrushImageList->At(lastClicked_);
    entry.name = editName_;
    entry.description = editDescription_;
    ShowEntry(lastClicked_);
    return SaveCurrentList();
}

int32_t CBrushPatterns::Ok()
{
    const int32_t err = CommitEdits();
    // The choice is accepted even if saving the texts failed; that error goes back to the caller.
    accepted_ = current_;
    result_ = kNoErr;
    return err;
}

void CBrushPatterns::Cancel()
{
    edited_ = false;
    // Returns to the choice last accepted. Deletions, imports and committed texts are already in
    // the file and are not undone.
    current_ = accepted_;
    for (int32_t i = 0; gBrushImageList && i < gBrushImageList->Count(); ++i)
        gBrushImageList->At(i).selected = false;
    selectedCount_ = 0;
    result_ = kStatusCancelled;
    RedrawGrid();
}

bool CBrushPatterns::CanDeleteSelected() const
{
    // Passing true lets a protected current picture through here; the loop below refuses the
    // deletion if a protected preset is among those selected.
    if (!CurrentPattern(true) || !gBrushImageList)
        return false;
    bool any = false;
    // Only the visible page is looked at, so a preset selected and then scrolled away is neither
    // tested here nor deleted later.
    const int32_t end = std::min(gBrushImageList->Count(), firstPreset_ + kBrushGridCells);
    for (int32_t i = firstPreset_; i < end; ++i) {
        if (!gBrushImageList->At(i).selected)
            continue;
        if (IsProtected(i))
            return false;
        any = true;
    }
    return any;
}

int32_t CBrushPatterns::DeleteSelected()
{
    if (!CanDeleteSelected())
        return kErrInvalidParameter;
    // The pictures are collected first because each removal shifts the indices of the entries
    // behind it.
    std::vector<C3dCImage*> gone;
    const int32_t end = std::min(gBrushImageList->Count(), firstPreset_ + kBrushGridCells);
    for (int32_t i = firstPreset_; i < end; ++i)
        if (gBrushImageList->At(i).selected)
            gone.push_back(gBrushImageList->At(i).picture);
    for (C3dCImage* picture : gone) {
        // Removing the entry may delete the picture, and a later Cancel would bring this pointer
        // back.
        if (accepted_ == picture)
            accepted_ = nullptr;
        gBrushImageList->Remove(picture);
    }
    current_ = nullptr;
    lastClicked_ = -1;
    selectedCount_ = CountSelected();
    // A shorter list can leave the page beyond its end. Scrolling by 0 brings the start back into
    // range and redraws.
    ScrollGrid(0);
    return SaveCurrentList();
}
