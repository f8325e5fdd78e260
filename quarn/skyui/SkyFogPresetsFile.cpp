/*
 * Stores sky presets in category files, where one id ties together the entries of a sky, its sun
 * light, its preview picture and its description. CSkyPresetFile owns the open resource
 * environment and an entity store built on it; Adopt_ installs both for the two opening methods,
 * and Close drops them. Positions index the sky table and change when entries are moved, whereas
 * ids name the resources, so code that starts from a position first looks up its id through Ids.
 * Import and export load each preset into one reused sky, write it to the other file, and use a
 * mark kept in the table entry to choose presets or the place of insertion. The remaining
 * functions work out scroller geometry, category names and folder lists.
 */
#include "quarn/skyui/SkyFogPresetsFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <strings.h>
#include <system_error>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/ResourceEntries.h"
#include "quarn/sky/3dSky.h"
#include "quarn/light/DocumentSky.h"

namespace {

// Rounds up, so one preset beyond a full row starts another row.
int32_t SkyPresetsFileCeilRows(int32_t presets)
{
    return presets <= 0 ? 0 : (presets + kSkyGridColumns - 1) / kSkyGridColumns;
}

// The name must be longer than the extension, so a file called just by the extension is no
// category. Case is ignored.
bool SkyPresetsFileIsVsk(const std::string& name)
{
    const size_t n = std::strlen(kSkyPresetExtension);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, kSkyPresetExtension) == 0;
}

// The framework's answer of an environment, never 0 for a failure.
int32_t SkyPresetsFileError(const CResourceEnv* env)
{
    const int32_t code = env ? env->ResResult() : kErrGeneric;
    return code ? code : kErrGeneric;
}

// A sky made with its defaults, or null.
std::unique_ptr<C3dSky> SkyPresetsFileNewSky() { return std::unique_ptr<C3dSky>(NewSky()); }

// Sun lights are released through DisposeObject, so the plain delete of a default unique_ptr does
// not fit them.
struct SSkyPresetsFileSunDeleter {
    void operator()(C3dSunLight* sun) const { DisposeObject(sun); }
};
using SkyPresetsFileSun = std::unique_ptr<C3dSunLight, SSkyPresetsFileSunDeleter>;

} // namespace

// ---- Scroller numbers ------------------------------------------------------------------------

int32_t SkyCategoryThumbHeight(int32_t categories)
{
    // k is the number of categories beyond the visible lines, at least 1. Each takes 4 off the
    // height: k = 10 gives 180, and from k = 51 on the height stays at 16.
    const int32_t k = std::max(categories - kSkyCategoryLines, 1);
    return std::max(220 - 4 * k, 16);
}

int32_t SkyCategoryThumbTop(int32_t categories, int32_t first)
{
    // Spreads the free travel over k steps. With k = 10 the height is 180 and the travel 34, so
    // first = 5 gives 27 and first = 10 gives 44, where the thumb's lower edge reaches 224.
    const int32_t k = std::max(categories - kSkyCategoryLines, 1);
    const int32_t h = SkyCategoryThumbHeight(categories);
    return 10 + int32_t(double(214 - h) * first / k);
}

int32_t SkyCategoryLastFirst(int32_t categories)
{
    // Equal to k in the thumb functions, so at this value the thumb stands at the end of its
    // travel. It is 1 even when all categories fit.
    return std::max(1, categories - kSkyCategoryLines);
}

int32_t SkyGridExtraRows(int32_t presets)
{
    // Counts that fit the grid give 1 rather than 0, because SkyGridThumbTop divides by this
    // value.
    return presets < kSkyGridCells + 1 ? 1 : SkyPresetsFileCeilRows(presets) - kSkyGridRows;
}

int32_t SkyGridThumbHeight(int32_t presets)
{
    // One extra row gives 204, 17 give 44, and from 18 on the lower limit of 40 holds.
    return std::max(214 - 10 * SkyGridExtraRows(presets), 40);
}

int32_t SkyGridThumbTop(int32_t presets, int32_t scroll)
{
    // scroll counts cells, so the integer division turns it into whole rows. With 5 extra rows the
    // height is 164 and the travel 50; scrolled down 2 rows, the thumb stands at 10 + 20 = 30.
    const int32_t h = SkyGridThumbHeight(presets);
    return 10 + int32_t(double(214 - h) * (scroll / kSkyGridColumns) / SkyGridExtraRows(presets));
}

int32_t SkyGridScrollToLast(int32_t presets)
{
    // A whole number of rows expressed in cells, which keeps the first visible cell at the start
    // of a row.
    return presets <= kSkyGridCells ? 0 : kSkyGridColumns * (SkyPresetsFileCeilRows(presets) - kSkyGridRows);
}

// ---- Categories ------------------------------------------------------------------------------

std::string SkyCategoryName(const std::string& path)
{
    // The extension is removed before the cut, so it does not count towards the length limit. The
    // limit is in bytes.
    std::string name = std::filesystem::path(path).filename().string();
    if (SkyPresetsFileIsVsk(name))
        name.resize(name.size() - std::strlen(kSkyPresetExtension));
    if (name.size() > kSkyCategoryNameChars)
        name.resize(kSkyCategoryNameChars);
    return name;
}

bool IsAcceptableCategoryName(const std::string& name)
{
    // The two dot names stand for directories and cannot name a file.
    if (name.empty() || name.size() > kSkyCategoryNameChars || name == "." || name == "..")
        return false;
    // Read as unsigned, so bytes from 0x80 up, as in UTF-8 names, do not turn negative and fall
    // under the control character test.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::vector<std::string> ListSkyCategoryFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // The error code overloads keep the walk from throwing. A folder that cannot be read gives an
    // empty list, and an error on the way ends the walk with the files found so far.
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError)
            continue;
        const std::string name = it->path().filename().string();
        if (SkyPresetsFileIsVsk(name))
            files.push_back(it->path().string());
    }
    // Sorted by the name without folder and extension, ignoring case. Names that agree up to the
    // length limit compare equal, and std::sort leaves their order open.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(SkyCategoryName(a).c_str(), SkyCategoryName(b).c_str()) < 0;
    });
    return files;
}

int32_t FindSkyCategory(const std::vector<std::string>& files, const std::string& name)
{
    // The file names are shortened by SkyCategoryName but the name sought is not, so one longer
    // than the limit or carrying the extension finds nothing. The first match wins.
    for (size_t i = 0; i < files.size(); ++i)
        if (strcasecmp(SkyCategoryName(files[i]).c_str(), name.c_str()) == 0)
            return int32_t(i);
    return -1;
}

bool SameSkyPresetPath(const std::string& a, const std::string& b)
{
    // An empty path equals nothing, not even another empty one.
    return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> SkyPresetFolders(const std::vector<std::string>& fromResources)
{
    std::vector<std::string> folders;
    // Keeps the first spelling of a folder and drops later ones differing only in case, so folders
    // from the resources stay ahead of the documents folders.
    auto add = [&folders](const std::string& folder) {
        if (folder.empty())
            return;
        for (const std::string& f : folders)
            if (SameSkyPresetPath(f, folder))
                return;
        folders.push_back(folder);
    };
    for (const std::string& f : fromResources)
        add(f);
    for (const std::string& base : {CFile::UserDocumentsPath(), CFile::CommonDocumentsPath()})
        if (!base.empty())
            add(base + "/Quarn");
    return folders;
}

// ---- A category file ---------------------------------------------------------------------------

CSkyPresetFile::CSkyPresetFile(CSpoolSys* scratch) : scratch_(scratch) {}

CSkyPresetFile::~CSkyPresetFile()
{
    Close();
}

int32_t CSkyPresetFile::Open(const std::string& path, bool readOnlyRetry)
{
    // The file held so far is closed first, so it is gone even when the new one cannot be opened.
    Close();
    std::unique_ptr<CResourceEnv> env = OpenEnvironment(path, CFile::kPermReadWrite, false);
    // Only a refused permission leads to the second try. Other failures go on to Adopt_, which
    // turns the environment's state into an error code.
    if (env && !env->IsValid() && readOnlyRetry && env->ResResult() == kErrPermission)
        return Adopt_(OpenEnvironment(path, CFile::kPermRead, true), path, true);
    return Adopt_(std::move(env), path, false);
}

int32_t CSkyPresetFile::OpenForReading(const std::string& path)
{
    Close();
    return Adopt_(OpenEnvironment(path, CFile::kPermRead, true), path, true);
}

// Takes ownership of env. The members are set after everything has succeeded, so a failure leaves
// the object closed, as both callers have just closed it.
int32_t CSkyPresetFile::Adopt_(std::unique_ptr<CResourceEnv> env, const std::string& path, bool readOnly)
{
    if (!env)
        return kErrOutOfMemory;
    if (!env->IsValid())
        return SkyPresetsFileError(env.get());
    // The store gets a bare pointer to the environment. Moving the unique_ptr below does not move
    // the environment itself, so the pointer stays valid while env_ owns it.
    std::unique_ptr<C3dEntityStore> store(new (std::nothrow) CResourceEntityStore(env.get(), scratch_));
    if (!store)
        return kErrOutOfMemory;
    env_ = std::move(env);
    store_ = std::move(store);
    path_ = path;
    readOnly_ = readOnly;
    return kNoErr;
}

std::unique_ptr<CResourceEnv> CSkyPresetFile::OpenEnvironment(const std::string& path, int32_t permission,
                                                              bool openOnly)
{
    return std::unique_ptr<CResourceEnv>(new (std::nothrow) CResourceEnv(
        CFileSp(path.c_str()), CFile::EPermission(permission), CResourceEnv::DefFormat(), kSkyPresetCreator,
        kSkyPresetFileType, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
        CResourceEnv::kTablePriority, openOnly));
}

void CSkyPresetFile::Close()
{
    // The store was built on a pointer to the environment and therefore goes first.
    store_.reset();
    env_.reset();
    path_.clear();
    readOnly_ = false;
}

namespace {

// Runs act on the held "C3dBaseSky" table of env (null when the file has none). The hold's
// error, or act's answer.
template <class Act>
int32_t WithSkyPresetTable(CResourceEnv* env, bool changed, Act&& act)
{
    if (!env)
        return kErrNotFound;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    // Cleared so that a result read after a failed lookup belongs to this lookup and not to an
    // earlier call.
    env->SetResResult(kNoErr);
    if (!env->GetResTypeTable(kSkyPresetType, table, linkIds) || !table) {
        // A file without sky presets is no error here: act runs with null and decides for itself.
        // Ids then answers with an empty list, MarkAt with kErrNotFound.
        const int32_t err = env->ResResult();
        if (err != kNoErr && err != kErrNotFound)
            return err;
        return act(static_cast<CResTypeTable*>(nullptr));
    }
    // The hold lasts until act has returned, so act may use the table's entries but must not keep
    // pointers to them.
    CHolder hold(table, changed);
    if (!hold.IsHeld())
        return FulcrumError_(table->lastError());
    return act(table);
}

} // namespace

// Lists the ids in table order, which makes a place in this list the index that MarkAt, SetMarkAt
// and MoveEntry take. The list is empty after an error.
int32_t CSkyPresetFile::Ids(std::vector<int32_t>& ids) const
{
    ids.clear();
    return WithSkyPresetTable(env_.get(), false, [&ids](CResTypeTable* table) {
        if (table)
            for (uint32_t i = 0; i < table->Used(); ++i)
                ids.push_back(table->GetEntry(i)->Identity());
        return kNoErr;
    });
}

int32_t CSkyPresetFile::Count() const
{
    std::vector<int32_t> ids;
    // An error also counts as 0, so callers that must tell a failure from an empty file use Ids.
    return Ids(ids) == kNoErr ? int32_t(ids.size()) : 0;
}

int32_t CSkyPresetFile::MarkAt(int32_t index, bool& marked) const
{
    // Set first, so every failure leaves it false.
    marked = false;
    return WithSkyPresetTable(env_.get(), false, [&](CResTypeTable* table) {
        if (!table || index < 0 || uint32_t(index) >= table->Used())
            return int32_t(kErrNotFound);
        marked = table->GetEntry(uint32_t(index))->User0() != 0;
        return int32_t(kNoErr);
    });
}

int32_t CSkyPresetFile::SetMarkAt(int32_t index, bool marked)
{
    // The mark is written through the environment by id, so the position is translated first. On a
    // closed file Ids fails, which keeps env_ from being used while null.
    std::vector<int32_t> ids;
    if (int32_t err = Ids(ids))
        return err;
    if (index < 0 || size_t(index) >= ids.size())
        return kErrNotFound;
    return env_->SetResEntryUser0(CResRef(kSkyPresetType, ids[size_t(index)]), marked ? 1 : 0)
               ? kNoErr
               : SkyPresetsFileError(env_.get());
}

int32_t CSkyPresetFile::ClearMarks()
{
    std::vector<int32_t> ids;
    if (int32_t err = Ids(ids))
        return err;
    // Entries without a mark are not written. An error while clearing ends the loop, and marks
    // already cleared stay cleared.
    for (size_t i = 0; i < ids.size(); ++i) {
        bool marked = false;
        if (MarkAt(int32_t(i), marked) == kNoErr && marked)
            if (int32_t err = SetMarkAt(int32_t(i), false))
                return err;
    }
    return kNoErr;
}

int32_t CSkyPresetFile::MoveEntry(int32_t from, int32_t to)
{
    return WithSkyPresetTable(env_.get(), true, [&](CResTypeTable* table) {
        if (!table || from < 0 || to < 0 || uint32_t(from) >= table->Used() || uint32_t(to) >= table->Used())
            return int32_t(kErrNotFound);
        // Swapping neighbours shifts the entries in between by one place and keeps their order.
        // Moving 3 to 1 in A B C D gives A B D C, then A D B C. The second loop does the same
        // upwards, and equal positions run neither.
        for (int32_t i = from; i > to; --i)
            table->SwapEntries(uint32_t(i), uint32_t(i - 1));
        for (int32_t i = from; i < to; ++i)
            table->SwapEntries(uint32_t(i), uint32_t(i + 1));
        return int32_t(kNoErr);
    });
}

int32_t CSkyPresetFile::ReadDescription(int32_t id, CPresetDescription& description) const
{
    if (!store_)
        return kErrNotFound;
    std::vector<uint8_t> bytes;
    if (int32_t err = store_->ReadResEntry(CResRef(kSkyDescriptionType, id), bytes))
        return err;
    // Bytes that were read but do not decode are told apart from a failed read by kErrDamagedData.
    return description.Decode(bytes.data(), uint32_t(bytes.size())) ? kNoErr : kErrDamagedData;
}

int32_t CSkyPresetFile::WriteDescription(int32_t id, const CPresetDescription& description)
{
    if (!store_)
        return kErrNotFound;
    uint8_t record[kPresetDescriptionSize];
    description.Encode(record);
    return store_->WriteResEntry(CResRef(kSkyDescriptionType, id), record, kPresetDescriptionSize);
}

int32_t CSkyPresetFile::FindPresetByName(const char* name, int32_t& index) const
{
    index = -1;
    std::vector<int32_t> ids;
    // Called for its error alone: a closed file or an unreadable table is reported before the
    // search. kNoErr does not mean the preset was found, so callers test index as well.
    if (int32_t err = Ids(ids))
        return err;
    index = ::FindPresetByName(env_.get(), scratch_, kSkyPresetType, name);
    return kNoErr;
}

int32_t CSkyPresetFile::WritePreset(C3dSky& sky, C3dSunLight& sun, int32_t& id)
{
    if (!store_)
        return kErrNotFound;
    C3dBase* entity = &sky;
    AssignSelfIdentities(&entity, 1);
    if (int32_t err = sky.AddResEntries(*store_))
        return err;
    // Read after the entries were added, because the sun light, preview and description have to go
    // under the id the sky ended up with.
    id = sky.ResourceId();
    bool taken = false;
    if (int32_t err = store_->LookUpResEntry(CResRef(kSkySunPresetType, id), taken))
        return err;
    // A sun light already stored under this id is left as it is, and sun is not written.
    if (taken)
        return kNoErr;
    // The sun light is stored under the sky's id, which is how LoadPreset finds it. Its own id is
    // put back even when adding it fails.
    const int32_t kept = sun.ResourceId();
    sun.SetResourceId(id);
    const int32_t err = sun.AddResEntries(*store_);
    sun.SetResourceId(kept);
    return err;
}

int32_t CSkyPresetFile::LoadPreset(int32_t id, C3dSky& sky, C3dSunLight& sun, bool* sunMissing)
{
    if (!store_)
        return kErrNotFound;
    if (int32_t err = sky.Load(*store_, id))
        return err;
    bool exists = false;
    if (int32_t err = store_->LookUpResEntry(CResRef(kSkySunPresetType, id), exists))
        return err;
    // Set once the sky is loaded and the lookup has succeeded; after an earlier error it keeps the
    // caller's value.
    if (sunMissing)
        *sunMissing = !exists;
    // Without a stored sun light the call still succeeds and sun keeps its earlier values, so a
    // caller who reuses one light for several presets must reset it or ask for sunMissing.
    if (!exists)
        return kNoErr;
    const int32_t err = sun.Load(*store_, id);
    sun.SetName("sunlight");
    return err;
}

int32_t CSkyPresetFile::DeletePresetResources(int32_t id)
{
    if (!store_)
        return kErrNotFound;
    // The sky and the light are read first, so that their own resources are known.
    if (std::unique_ptr<C3dSky> sky = SkyPresetsFileNewSky(); sky && sky->Load(*store_, id) == kNoErr)
        sky->RemoveResEntries(*store_, id);
    else
        store_->RemoveResEntry(CResRef(kSkyPresetType, id));
    if (SkyPresetsFileSun sun(NewSunLight()); sun && sun->Load(*store_, id) == kNoErr)
        sun->RemoveResEntries(*store_, id);
    else
        store_->RemoveResEntry(CResRef(kSkySunPresetType, id));
    store_->RemoveResEntry(CResRef(kSkyPreviewType, id));
    store_->RemoveResEntry(CResRef(kSkyDescriptionType, id));
    // The separate removals are not checked. Success is judged by the sky entry, since its table
    // is what lists the presets.
    bool left = false;
    if (store_->LookUpResEntry(CResRef(kSkyPresetType, id), left) == kNoErr && left)
        return SkyPresetsFileError(env_.get());
    return kNoErr;
}

int32_t CSkyPresetFile::ReadPreview(int32_t id, std::unique_ptr<CImage>& picture) const
{
    // Emptied first and filled only after a complete load, so a failure leaves the caller with
    // null.
    picture.reset();
    if (!env_ || !scratch_)
        return kErrNotFound;
    CImParms own;
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(CImCreation(scratch_, 0, 0), own));
    if (!image)
        return kErrOutOfMemory;
    CImResRef ref(id, false);
    ref.SetType(kSkyPreviewType);
    CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    if (int32_t err = CResourceEnv::LoadResource(env_.get(), *image, parms, true))
        return err;
    picture = std::move(image);
    return kNoErr;
}

int32_t CSkyPresetFile::WritePreview(int32_t id, CImage& picture)
{
    if (!env_)
        return kErrNotFound;
    CImResRef ref(id, false);
    ref.SetType(kSkyPreviewType);
    const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
    return CResourceEnv::AddResource(env_.get(), &picture, parms, true);
}

// ---- Descriptions, previews and copies ---------------------------------------------------------

CPresetDescription MakeSkyPresetDescription(const char* name, const char* text, uint32_t nameChars,
                                            const char* reserved)
{
    CPresetDescription d;
    // strnlen stops at nameChars bytes, so name need not be terminated within them. A null name
    // becomes an empty one.
    const std::string cut = name ? std::string(name, strnlen(name, nameChars)) : std::string();
    d.SetName(cut.c_str());
    d.SetText(text);
    // Comes after SetName, since it works on the name already set.
    d.MakeUniqueName(reserved);
    return d;
}

int32_t CopyPreviewAndDescription(const CSkyPresetFile& source, CSkyPresetFile& destination, int32_t sourceId,
                                  int32_t destinationId, const char* reserved)
{
    // Preview and description are optional: what cannot be read from the source is skipped, while
    // a failed write is returned.
    std::unique_ptr<CImage> picture;
    if (source.ReadPreview(sourceId, picture) == kNoErr && picture)
        if (int32_t err = destination.WritePreview(destinationId, *picture))
            return err;
    CPresetDescription d;
    if (source.ReadDescription(sourceId, d) == kNoErr) {
        d.MakeUniqueName(reserved);
        if (int32_t err = destination.WriteDescription(destinationId, d))
            return err;
    }
    return kNoErr;
}

std::unique_ptr<CImage> MakeSkyPresetPreview(CSpoolSys* scratch, CImage& preview, CImage* mark)
{
    CImParms own;
    std::unique_ptr<CImage> picture(
        new (std::nothrow) CImage(CImCreation(scratch, preview.UnitsPerRow(), preview.TotalRows()), own));
    if (!picture || !picture->IsValid() || !picture->CopyIVs(&preview))
        return nullptr;
    // Without a mark, or when one of the images cannot be held, the plain copy is the result.
    if (!mark)
        return picture;
    CHolder to(picture.get(), true);
    CHolder from(mark);
    if (!to.IsHeld() || !from.IsHeld())
        return picture;
    const int32_t w = int32_t(picture->UnitsPerRow()), h = int32_t(picture->TotalRows());
    const int32_t mw = int32_t(mark->UnitsPerRow()), mh = int32_t(mark->TotalRows());
    // Places the mark so that its last row and column fall on those of the picture: a 16 by 12
    // mark on a 64 by 48 picture starts at column 48, row 36.
    const int32_t left = w - mw, top = h - mh;
    // A mark larger than the picture gives a negative offset, and its first rows and columns are
    // skipped. At left = -16, x starts at 16, so the picture is written from column 0.
    for (int32_t y = std::max(0, -top); y < mh; ++y)
        for (int32_t x = std::max(0, -left); x < mw; ++x) {
            CImVector& out = picture->Get()[size_t(top + y) * w + size_t(left + x)];
            // The lower 24 bits come from the mark and the top 8 stay the picture's: 0x00AABBCC
            // over 0xFF112233 gives 0xFFAABBCC. Nothing is blended.
            const uint32_t colour = mark->Get()[size_t(y) * mw + size_t(x)].Get() & 0x00FFFFFFu;
            out = CImVector((out.Get() & 0xFF000000u) | colour);
        }
    return picture;
}

// The caller's sun light carries each preset across and is left with the values read last. An
// error ends the import, and presets already written stay in the destination.
int32_t ImportSkyPresets(CSkyPresetFile& destination, CSkyPresetFile& source, C3dSunLight& sun, const char* reserved)
{
    if (!destination.IsOpen())
        return kErrNotFound;
    // The highest marked position becomes the place of insertion. It has to be found before
    // ClearMarks wipes the marks.
    int32_t lastMarked = -1;
    const int32_t before = destination.Count();
    for (int32_t i = 0; i < before; ++i) {
        bool marked = false;
        if (destination.MarkAt(i, marked) == kNoErr && marked)
            lastMarked = i;
    }
    if (int32_t err = destination.ClearMarks())
        return err;
    std::unique_ptr<C3dSky> sky = SkyPresetsFileNewSky();
    if (!sky)
        return kErrOutOfMemory;
    std::vector<int32_t> ids;
    if (int32_t err = source.Ids(ids))
        return err;
    const int32_t n = int32_t(ids.size());
    for (int32_t k = 0; k < n; ++k) {
        // Without a mark the source is read from its end. With one it is read from its start,
        // because each insertion at the same position pushes the earlier ones back.
        const int32_t sourceId = ids[size_t(lastMarked < 0 ? n - 1 - k : k)];
        if (int32_t err = source.LoadPreset(sourceId, *sky, sun))
            return err;
        int32_t id = 0;
        if (int32_t err = destination.WritePreset(*sky, sun, id))
            return err;
        if (int32_t err = CopyPreviewAndDescription(source, destination, sourceId, id, reserved))
            return err;
        // Relies on the new entry standing last in the table. With A B C marked at B, importing x
        // then y gives A x B C, then A y x B C.
        if (lastMarked >= 0)
            if (int32_t err = destination.MoveEntry(destination.Count() - 1, lastMarked))
                return err;
    }
    return kNoErr;
}

int32_t ExportSkyPresets(CSkyPresetFile& source, CSkyPresetFile& destination, C3dSunLight& sun)
{
    std::vector<int32_t> ids;
    if (int32_t err = source.Ids(ids))
        return err;
    // Ids are collected rather than positions, and an export with nothing marked ends with
    // kErrNotFound before anything is written.
    std::vector<int32_t> marked;
    for (size_t i = 0; i < ids.size(); ++i) {
        bool on = false;
        if (source.MarkAt(int32_t(i), on) == kNoErr && on)
            marked.push_back(ids[i]);
    }
    if (marked.empty())
        return kErrNotFound;
    std::unique_ptr<C3dSky> sky = SkyPresetsFileNewSky();
    if (!sky)
        return kErrOutOfMemory;
    // A scratch sun light keeps the window's while the presets are written.
    C3dSunLight* scratch = nullptr;
    if (const int32_t err = CreateDefaultSunLight(&scratch))
        return err;
    SkyPresetsFileSun kept(scratch);
    if (CopySunLight(sun, *kept) != kNoErr)
        return kErrOutOfMemory;
    // Marked presets are written last to first. One that cannot be loaded or written is skipped,
    // and the others still go on.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        int32_t id = 0;
        if (source.LoadPreset(*it, *sky, sun) != kNoErr || destination.WritePreset(*sky, sun, id) != kNoErr)
            continue;
        CopyPreviewAndDescription(source, destination, *it, id, nullptr);
    }
    // Gives the caller's sun light its values back. The result is that of this copy alone and does
    // not say whether every preset was written.
    return CopySunLight(*kept, sun);
}

int32_t ImportSkyFilePresets(CSkyPresetFile& source, CSkyPresetFile& destination)
{
    std::unique_ptr<C3dSky> sky = SkyPresetsFileNewSky();
    SkyPresetsFileSun sun(NewSunLight());
    if (!sky || !sun)
        return kErrOutOfMemory;
    if (!destination.IsOpen())
        return kErrOutOfMemory;
    if (!source.IsOpen())
        return kErrNotFound;
    CResourceEnv* env = source.Env();
    CResTypeTable* skies = nullptr;
    CResTypeTable* suns = nullptr;
    CLinkIdTable* linkIds = nullptr;
    // The tables are looked up just to see that they exist: a source lacking either sky or sun
    // light entries imports nothing and still answers kNoErr.
    if (!env->GetResTypeTable(kSkyPresetType, skies, linkIds) || !skies ||
        !env->GetResTypeTable(kSkySunPresetType, suns, linkIds) || !suns)
        return kNoErr;
    std::vector<int32_t> ids;
    if (int32_t err = source.Ids(ids))
        return err;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const int32_t d = *it;
        // Each preset starts from a default sun light: one without a sun light entry must not
        // take the values of the preset read before it.
        sun->SetDefaults();
        if (sky->Load(source.Store(), d) != kNoErr)
            continue;
        bool exists = false;
        // Turns false only when a sun light entry exists but cannot be read; the sky is then
        // written without sun light and preview. When there is no entry, the default light is
        // written.
        bool sunRead = true;
        if (source.Store().LookUpResEntry(CResRef(kSkySunPresetType, d), exists) == kNoErr && exists)
            sunRead = sun->Load(source.Store(), d) == kNoErr;
        sun->SetName("sunlight");
        // The source id is set before adding, yet the id is read back afterwards, and the sun
        // light and preview follow that one.
        sky->SetResourceId(d);
        if (int32_t err = sky->AddResEntries(destination.Store()))
            return err;
        if (!sunRead)
            continue;
        const int32_t id = sky->ResourceId();
        bool taken = false;
        if (int32_t err = destination.Store().LookUpResEntry(CResRef(kSkySunPresetType, id), taken))
            return err;
        if (!taken) {
            // The light is local to this function, so unlike in WritePreset its id needs no
            // restoring.
            sun->SetResourceId(id);
            if (int32_t err = sun->AddResEntries(destination.Store()))
                return err;
        }
        std::unique_ptr<CImage> picture;
        if (source.ReadPreview(d, picture) == kNoErr && picture)
            if (int32_t err = destination.WritePreview(id, *picture))
                return err;
    }
    return kNoErr;
}

std::string SkyExportFileName(const std::string& chosen)
{
    const size_t slash = chosen.find_last_of('/');
    const size_t dot = chosen.find_last_of('.');
    // A dot counts when it lies in the last path component and not at its start. "/a/sky.old" is
    // cut to "/a/sky", while "/a.b/sky" and "/a/.sky" stay whole; the preset extension is then
    // appended.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + kSkyPresetExtension;
}
