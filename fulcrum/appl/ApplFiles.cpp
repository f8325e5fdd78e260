// The application's file services: paths in the framework's folders, persistence atoms, the
// scratch location kept in "[envloc].dat", and the open and save dialogs.

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"
#include "platform/FileDialogs.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// The stored scratch location: the file name record, big-endian.
//   0   volume (2, signed)
//   2   zero (2)
//   4   folder number (4, signed)
//   8   path (260): zero-terminated
constexpr uint32_t kEnvLocRecordSize = 268;

void PutLocation(const FSSpec& spec, unsigned char* out)
{
    const uint16_t volume = uint16_t(spec.vRefNum);
    const uint32_t folder = uint32_t(spec.parID);
    out[0] = uint8_t(volume >> 8);
    out[1] = uint8_t(volume);
    out[2] = out[3] = 0;
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(folder >> (24 - 8 * i));
    std::memcpy(out + 8, spec.name, sizeof spec.name);
}

// 2 unless the path is terminated within its field and names a folder.
int32_t GetLocation(const unsigned char* in, CFileSp& out)
{
    const char* path = reinterpret_cast<const char*>(in + 8);
    const size_t length = strnlen(path, 260);
    if (length == 0 || length >= 260)
        return kErrInvalidFormat;
    if (out.Set(std::string(path, length).c_str()) != 0)
        return kErrInvalidFormat;
    return 0;
}

const char* EnvLocEnglish(uint32_t entry)
{
    switch (entry) {
    case 20: return " The default location will be used instead.";
    case 21: return "volume locked or not enough privileges";
    case 22: return "disk damaged";
    case 23: return "disk full";
    case 24: return "invalid path or directory not found";
    case 25: return "error code %d";
    case 30: return "The directory \"%s\" on volume \"%s\" cannot be used as the fulcrum scratch location (%s).%s";
    case 31: return "The requested directory could not be used as the fulcrum scratch location (%s).%s";
    default: return "";
    }
}

// Entry 20 to 31 of the application's "strings_" list, in English when the list lacks it.
std::string EnvLocText(uint32_t entry)
{
    return IxFormat_(EnvLocEnglish(entry), entry);
}

// Keeps the process's current folder across a dialog.
class CCurrentFolderKeeper {
public:
    CCurrentFolderKeeper() : kept_(getcwd(folder_, sizeof folder_) != nullptr) {}
    ~CCurrentFolderKeeper()
    {
        if (kept_)
            (void)!chdir(folder_);
    }

private:
    char folder_[512];
    bool kept_;
};

} // namespace

// ---- Paths ------------------------------------------------------------------------------------------

int32_t CAppl::ResolveApplRel_(const char* path, const char* prefix, CFileSp& out)
{
    if (!path)
        return kErrInvalidParameter;
    std::string relative = path;
    if (CFileSp::IsUniversalRP(path)) {
        if (const int32_t r = CFileSp::ResolveUniversalText(path, relative))
            return r;
    }
    return ResolveApplRelative((std::string(prefix) + relative).c_str(), out);
}

// ---- Persistence atoms ----------------------------------------------------------------------------
// Atoms are resources of the persistence file, a resource composite file. An operation handed
// no environment opens the file for its own duration.

int32_t CAppl::PersAccess(CResourceEnv*& out)
{
    return PersAccess_(out, CResourceEnv::DefCreator(), CResourceEnv::DefType());
}

int32_t CAppl::PersAccess_(CResourceEnv*& out, const char* creator, const char* type)
{
    out = nullptr;
    CFileSp spec;
    if (const int32_t r = ResolvePersEnv_(spec))
        return r;
    CResourceEnv* env = nullptr;
    try {
        env = new CResourceEnv(spec, CFile::kPermReadWrite, CResourceEnv::DefFormat(), creator, type, nullptr,
                               CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                               false);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!env->IsValid()) {
        const int32_t code = AE_(env->ResResult());
        delete env;
        return code;
    }
    out = env;
    return kNoErr;
}

namespace {

// Runs op on env, or on the persistence file opened for the call when env is null.
template <class Op>
int32_t WithPersEnv(CAppl& appl, CResourceEnv* env, Op op)
{
    if (env)
        return op(*env);
    CResourceEnv* own = nullptr;
    if (const int32_t r = appl.PersAccess(own))
        return r;
    const int32_t r = op(*own);
    delete own;
    return r;
}

void FlushPers(CResourceEnv& env)
{
    if (CQuarnDataFile* file = env.GetQuarnDataFile())
        file->Flush();
}

int32_t CopyAtom(CResourceEnv& env, const char* type, const char* name, CMemBlock& block)
{
    CSubscriber atom{CSuCreation(&env, 0)};
    CSuParms parms(true, CResRef(type, name), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc,
                   CResourceEnv::kTablePriority);
    env.SetResResult(kNoErr);
    if (!atom.IsValid() || !atom.Subscribe(parms))
        return AE_(env.ResResult());
    CHolder holder(&atom);
    if (!holder.IsHeld())
        return AE_(atom.SmResult());
    if (block.Size() < atom.Size())
        return kErrNotEnoughEntries;
    if (block.Size() > atom.Size())
        return kErrTooManyEntries;
    if (atom.Size())
        std::memcpy(block.Get(), atom.Get(), atom.Size());
    return kNoErr;
}

} // namespace

int32_t CAppl::PersAtom(CResourceEnv* env, const char* type, const char* name, CMemBlock*& out)
{
    out = nullptr;
    if (!type || !name)
        return kErrInvalidParameter;
    return WithPersEnv(*this, env, [&](CResourceEnv& e) -> int32_t {
        uint32_t size = 0;
        e.SetResResult(kNoErr);
        if (!e.ResEntryDataSize(CResRef(type, name), size))
            return AE_(e.ResResult());
        CMemBlock* block = nullptr;
        try {
            block = new CMemBlock(size, CMemPool::Data(), false);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (!block->IsValid()) {
            delete block;
            return kErrOutOfMemory;
        }
        if (const int32_t r = CopyAtom(e, type, name, *block)) {
            delete block;
            return r;
        }
        out = block;
        return kNoErr;
    });
}

int32_t CAppl::PersAtomCopy(CResourceEnv* env, const char* type, const char* name, CMemBlock& block)
{
    if (!type || !name)
        return kErrInvalidParameter;
    return WithPersEnv(*this, env, [&](CResourceEnv& e) { return CopyAtom(e, type, name, block); });
}

int32_t CAppl::PersAdd(CResourceEnv* env, const char* type, const char* name, const CMemBlock& block)
{
    if (!type || !name)
        return kErrInvalidParameter;
    return WithPersEnv(*this, env, [&](CResourceEnv& e) -> int32_t {
        CResRef ref(type, name);
        e.SetResResult(kNoErr);
        if (!e.NameToIdentity(ref)) {
            if (e.ResResult() != kErrNotFound)
                return AE_(e.ResResult());
            ref.SetByName(true);
            e.SetResResult(kNoErr);
            if (!e.UniqueIdentity(ref) || !e.AddResEntry(ref))
                return AE_(e.ResResult());
        }
        CSubscriber atom{CSuCreation(&e, block.Size())};
        CSuParms parms(false, CResRef(type, name), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc,
                       CResourceEnv::kTablePriority);
        e.SetResResult(kNoErr);
        if (!atom.IsValid() || !atom.Subscribe(parms))
            return AE_(e.ResResult());
        if (!atom.Hold())
            return AE_(atom.SmResult());
        if (block.Size())
            std::memcpy(atom.Get(), block.Get(), block.Size());
        if (!atom.Release(true, true))
            return AE_(atom.SmResult());
        FlushPers(e);
        return kNoErr;
    });
}

int32_t CAppl::PersRemove(CResourceEnv* env, const char* type, const char* name)
{
    if (!type || !name)
        return kErrInvalidParameter;
    return WithPersEnv(*this, env, [&](CResourceEnv& e) -> int32_t {
        e.SetResResult(kNoErr);
        const int32_t r = e.RemoveResEntry(CResRef(type, name)) ? kNoErr : AE_(e.ResResult());
        FlushPers(e);
        return r;
    });
}

// ---- Scratch location ------------------------------------------------------------------------------

int32_t CAppl::EnvLocRead_(CMemBlock& block, uint32_t entry)
{
    block.Resize(0, false);
    CFileSp spec;
    if (const int32_t r = ResolvePersRelative(EnvLocDataFile(), spec))
        return r;
    CQuarnDataFile5 file(spec);
    if (const int32_t r = file.Open(CFile::kPermRead, nullptr))
        return r;
    int32_t result = 0;
    const uint32_t size = file.EntrySize(entry);
    if (size != 0) {
        if (!block.Resize(size, false))
            result = kErrOutOfMemory;
        else
            result = file.ReadEntry(entry, block);
    }
    file.Close();
    return result;
}

int32_t CAppl::EnvLocWrite_(const CMemBlock& block, uint32_t entry, bool create)
{
    CFileSp spec;
    if (const int32_t r = ResolvePersRelative(EnvLocDataFile(), spec))
        return r;
    CQuarnDataFile5 file(spec);
    int32_t r = file.Exists();
    if (r == kErrFileNotFound && create)
        r = file.Create(CDynParms(4, 4), nullptr, ".cmf", nullptr);
    if (r)
        return r;
    if ((r = file.Open(CFile::kPermReadWrite, nullptr)) != 0)
        return r;
    if (!file.EntryIsUsed(entry))
        r = file.UseEntry(entry);
    if (r == 0)
        r = file.AllocateEntry(entry, block.Size());
    if (r == 0)
        r = file.WriteEntry(entry, block);
    if (r == 0)
        r = file.Flush();
    const int32_t closed = file.Close();
    return r ? r : closed;
}

int32_t CAppl::EnvLocReset_()
{
    CFileSp spec;
    if (const int32_t r = ResolvePersRelative(EnvLocDataFile(), spec))
        return r;
    CFile file(spec);
    const int32_t r = file.Delete();
    return r == kErrFileNotFound ? 0 : r;
}

int32_t CAppl::EnvLocResetRef_()
{
    delete envLoc_;
    envLoc_ = nullptr;
    return 0;
}

int32_t CAppl::EnvLocSet_(const CFileSp& folder)
{
    CMemBlock block(kEnvLocRecordSize, CMemPool::Data(), false);
    CFileSp* copy = new CFileSp(folder);
    if (!block.IsValid() || !copy) {
        delete copy;
        return kErrOutOfMemory;
    }
    PutLocation(folder.FileSpec(), reinterpret_cast<unsigned char*>(block.Get()));
    int32_t r = EnvLocReset_();
    if (r == 0)
        r = EnvLocWrite_(block, 0, true);
    if (r) {
        delete copy;
        return r;
    }
    EnvLocResetRef_();
    envLoc_ = copy;
    return 0;
}

int32_t CAppl::EnvLocRestore_()
{
    CMemBlock block(0, CMemPool::Data(), false);
    const int32_t r = EnvLocRead_(block, 0);
    if (r == kErrFileNotFound || (r == 0 && block.Size() == 0))
        return 0;
    if (r)
        return r;
    if (block.Size() != kEnvLocRecordSize)
        return kErrInvalidFormat;
    CFileSp location;
    if (const int32_t bad = GetLocation(reinterpret_cast<const unsigned char*>(block.Get()), location))
        return bad;
    CFileSp* kept = new CFileSp(location);
    if (!kept)
        return kErrOutOfMemory;
    EnvLocResetRef_();
    envLoc_ = kept;
    return 0;
}

int32_t CAppl::EnvLocValidate_(const CFileSp& folder, bool notify, bool useDefault)
{
    CFileSp probe;
    int32_t r = CFileSp::MakeTemporarySpecSimilarTo(folder, probe);
    if (r == 0) {
        CFile file(probe);
        r = file.Create();
        if (r == 0)
            r = file.Delete();
    }
    if (notify)
        EnvLocNotify_(r, &folder, useDefault);
    return r;
}

void CAppl::EnvLocNotify_(int32_t code, const CFileSp* folder, bool useDefault)
{
    if (code == 0)
        return;
    char reason[256];
    uint32_t entry = 25;
    switch (code) {
    case kErrPermission: entry = 21; break;
    case kErrDamagedMedia: entry = 22; break;
    case kErrDiskFull: entry = 23; break;
    case kErrFileNotFound:
    case kErrInvalidPath: entry = 24; break;
    default: break;
    }
    std::snprintf(reason, sizeof reason, EnvLocText(entry).c_str(), int(code));
    const std::string suffix = useDefault ? EnvLocText(20) : std::string();
    char text[1024];
    if (folder) {
        const std::string directory = EnvLocDirectory_(folder);
        std::snprintf(text, sizeof text, EnvLocText(30).c_str(), directory.c_str(), EnvLocVolume_(folder), reason,
                      suffix.c_str());
    } else {
        std::snprintf(text, sizeof text, EnvLocText(31).c_str(), reason, suffix.c_str());
    }
    NotifyError(text);
}

namespace {

// One name of the folder (of a temporary file's folder when none) into a text buffer.
const char* FolderText(const CFileSp* folder, int32_t (CFileSp::*name)(char*) const, char* out)
{
    CFileSp temporary;
    if (!folder && CFileSp::MakeTemporarySpec(temporary) == 0)
        folder = &temporary;
    out[0] = 0;
    if (folder)
        (void)(folder->*name)(out);
    return out;
}

} // namespace

const char* CAppl::EnvLocVolume_(const CFileSp* folder)
{
    static char volume[CFileSp::kMaxNameOut + 1];
    return FolderText(folder, &CFileSp::VolumeName, volume);
}

const char* CAppl::EnvLocDirectory_(const CFileSp* folder)
{
    static char directory[CFileSp::kMaxNameOut + 1];
    return FolderText(folder, &CFileSp::DirectoryName, directory);
}

int32_t CAppl::SetEnvLoc(const CFileSp* folder, bool validate, bool notify)
{
    if (!folder) {
        const int32_t r = EnvLocReset_();
        EnvLocResetRef_();
        return r;
    }
    // The location names a folder: its path ends with the separator.
    CFileSp location(*folder);
    if (const int32_t r = location.ResolveDirectory())
        return r;
    if (validate) {
        if (const int32_t r = EnvLocValidate_(location, notify, false))
            return r;
    }
    return EnvLocSet_(location);
}

void CAppl::BeginEnvironmentsLoc()
{
    if (const int32_t r = EnvLocRestore_()) {
        EnvLocNotify_(r, nullptr, true);
        return;
    }
    if (envLoc_ && EnvLocValidate_(*envLoc_, true, true) != 0)
        EnvLocResetRef_();
}

void CAppl::EndEnvironmentsLoc()
{
    EnvLocResetRef_();
}

// ---- File dialogs ---------------------------------------------------------------------------------

namespace {

int32_t RunDialog(platform::FileDialogKind kind, CFileSp& out, CFileSp& folder, const char* filter,
                  const char* title, const char* defaultName, int32_t& filterIndex)
{
    CCurrentFolderKeeper keeper;
    COsModality modality;
    char path[CFileSp::kMaxPath + 1] = {};
    if (defaultName)
        std::snprintf(path, sizeof path, "%s", defaultName);
    const std::string initial = folder.IsEmpty() ? CFile::UserDocumentsPath() : std::string(folder.Path());
    platform::FileDialogRequest request{kind, filter, title ? title : "", initial.c_str(), path,
                                        uint32_t(sizeof path), filterIndex, 0};
    switch (platform::RunFileDialog(request)) {
    case platform::FileDialogAnswer::Cancelled:
        return kStatusCancelled;
    case platform::FileDialogAnswer::Failed:
        return request.error ? request.error : kErrGeneric;
    case platform::FileDialogAnswer::Chosen:
        break;
    }
    CFileSp chosen;
    if (const int32_t r = chosen.Set(path))
        return r;
    std::string chosenFolder = chosen.Path();
    chosenFolder.erase(chosenFolder.rfind('/') + 1);
    if (const int32_t r = folder.Set(chosenFolder.c_str()))
        return r;
    out = chosen;
    filterIndex = request.filterIndex;
    return 0;
}

} // namespace

int32_t CPlatform::GetFile(CFileSp& out, CFileSp& folder, const char* filter, const char* title,
                           const char* defaultName, int32_t* filterIndex)
{
    int32_t index = filterIndex ? *filterIndex : 0;
    const int32_t r = RunDialog(platform::FileDialogKind::Open, out, folder, filter, title, defaultName, index);
    if (r == 0 && filterIndex)
        *filterIndex = index;
    return r;
}

int32_t CPlatform::PutFile(CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                           const char* defaultName)
{
    int32_t index = 0;
    const int32_t r = RunDialog(platform::FileDialogKind::Save, out, folder, filter, title, defaultName, index);
    if (r == 0)
        replaces = CFile(out).Exists() == 0;
    return r;
}
