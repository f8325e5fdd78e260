#include "quarn/shell/SceneDocumentWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/WinShim.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/SceneImageFile.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/tree/3dTree.h"
#include "quarn/scene/RenderOptionFlags.h"

namespace {

constexpr const char* kSceneExtension = ".vl7";
constexpr const char* kSceneCreator = "V6CF";
constexpr const char* kSceneType = "VFil";
constexpr const char* kSaveFilterList = "put file filter";
constexpr const char* kSaveProgressList = "progress save";
constexpr const char* kSaveProgressFallback = "14Saving Objects";
constexpr const char* kSaveSettingsProgress = "14Saving Doc Settings";
constexpr int32_t kFirstEntityId = 0x20000000;
constexpr uint32_t kWriterProgressWords = sizeof(SDocSettings::progress) / sizeof(int32_t);

CSpoolSys* WriterScratch()
{
    return HostScratchSpool();
}

int32_t WriterErrno()
{
    const int32_t code = FulcrumErrnoError_(errno);
    return code ? code : kErrGeneric;
}

// The first text of the application's "progress save" list; the fallback when the program
// carries none (a save does not fail for a progress text).
std::string SaveProgressText()
{
    if (CResourceEnv* resources = HostResources()) {
        CIxText list(*resources, kSaveProgressList, 0);
        if (list.Result() == kNoErr && list.IsValid() && list.Text())
            return list.Text();
    }
    return kSaveProgressFallback;
}

// Entities that are not written as entries of their own: the HDRI light, which the open makes
// again, and an HDRI image of the database (the open adds the file's beside the sky), whose
// pixels the sky writes with its own record: written as well, every save after an open would
// carry a second copy of it.
bool IsSkippedHdriLight(const C3dBase* entity)
{
    return (entity->FamilyCode() == FourCC("lght") && entity->TypeCode() == FourCC("hdri")) ||
           entity->FamilyCode() == FourCC("HDRI");
}

bool IsSunLight(const C3dBase* entity)
{
    return entity->FamilyCode() == FourCC("lght") && entity->TypeCode() == FourCC("sunl");
}

void FlushFolderWriter(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int32_t FlushFileWriter(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return WriterErrno();
    const int32_t err = fsync(fd) == 0 ? kNoErr : WriterErrno();
    close(fd);
    return err;
}

// The document's title from a path: the file name without folder and extension.
std::string TitleOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Gives every entity and every object's own material an id unique within this write: its own
// where that is free, else one from a counter far above the ids programs give. Every record that
// names another entity (an instance its master, a tracker its target) names it by that id.
// A version-6 file has one id space for entries of every type: the lists' and settings' fixed
// ids and the ids given here are held in the store for their own types first, so that no key
// record, child list or other entry written beside the entities can take one of them.
int32_t AssignWriteIds(CResourceEntityStore& store, C3dBaseSys& database, bool vl6)
{
    try {
        std::unordered_set<int32_t> used;
        if (vl6) {
            const CResRef fixed[] = {CResRef(C3dBaseSys::CRootObjRefList().ResourceTypeName(), kVl6RootListId),
                                     CResRef(CDocSetResRef::kType, CDocSetResRef::kVl6Identity),
                                     CResRef(CFamSetResRef::kType, CFamSetResRef::kVl6Identity),
                                     CResRef(C3dBaseSys::CTrackObjRefList::ResourceTypeName(), kVl6TrackListId)};
            for (const CResRef& ref : fixed) {
                used.insert(ref.Identity());
                store.ReserveId(ref);
            }
        }
        int32_t nextId = kFirstEntityId;
        auto give = [&](C3dBase& entity) {
            int32_t id = entity.ResourceId();
            if (id == 0 || used.count(id)) {
                do
                    id = ++nextId;
                while (used.count(id));
                entity.SetResourceId(id);
            }
            used.insert(id);
            store.ReserveId(CResRef(entity.ResourceTypeName(), id));
        };
        for (uint32_t i = 0; i < database.Count(); ++i)
            if (C3dBase* entity = database.Entity(i); entity && !IsSkippedHdriLight(entity))
                give(*entity);
        // The objects' own materials likewise (a material shared by several objects once).
        std::unordered_set<const C3dAnimBase*> materials;
        for (uint32_t i = 0; i < database.Count(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(database.Entity(i)))
                if (C3dAnimBase* material = object->Material();
                    material && !material->Owner() && materials.insert(material).second)
                    give(*material);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

} // namespace

std::string ProposedSceneFileName(const char* title)
{
    std::string name = title ? title : "";
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    if (digits < name.size()) {
        // Counted up as a decimal text, so that no length of digits overflows.
        std::string number = name.substr(digits);
        size_t i = number.size();
        while (i > 0 && number[i - 1] == '9')
            number[--i] = '0';
        if (i == 0)
            number.insert(number.begin(), '1');
        else
            ++number[i - 1];
        name = name.substr(0, digits) + number;
    }
    return name + kSceneExtension;
}

std::string SceneFilePath(const char* path)
{
    std::string result = path ? path : "";
    const size_t slash = result.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.rfind('.');
    if (dot != std::string::npos && dot >= nameStart)
        result.resize(dot);
    result += kSceneExtension;
    return result.size() > CFileSp::kMaxPath ? std::string() : result;
}

int32_t WriteTrackTargetList(C3dEntityStore& store, C3dBaseSys::CTrackObjRefList& list, const C3dBaseSys& database,
                             bool vl6)
{
    if (int32_t err = BuildTrackObjRefList(database, list))
        return err;
    if (list.Used() == 0)
        return kNoErr;
    list.SetResourceId(vl6 ? kVl6TrackListId : kCompositeTrackListId);
    return WriteTrackObjRefList(store, list);
}

int32_t SaveSceneObjects(CResourceEnv* env, C3dBaseSys* database)
{
    if (!env || !database)
        return kErrInvalidParameter;
    if (database->Count() == 0)
        return kNoErr;
    CResourceEntityStore store(env, WriterScratch());
    const bool vl6 = env->IsVl6();
    std::unique_ptr<C3dBaseSys::CRootObjRefList> root(NewOrNull_<C3dBaseSys::CRootObjRefList>());
    std::unique_ptr<C3dBaseSys::CTrackObjRefList> tracks(NewOrNull_<C3dBaseSys::CTrackObjRefList>());
    if (!root || !tracks)
        return kErrOutOfMemory;
    root->SetResourceId(vl6 ? kVl6RootListId : C3dDocument::kSceneRootListId);

    if (int32_t err = AssignWriteIds(store, *database, vl6))
        return err;

    // One step for the objects, inside it one for each entry written.
    CProgress outer(1, SaveProgressText().c_str(), 0);
    CProgress steps(database->Count(), nullptr, 0);
    for (uint32_t i = 0; i < database->Count(); ++i) {
        C3dBase* entity = database->Entity(i);
        if (!entity || IsSkippedHdriLight(entity))
            continue;
        steps.Advance(nullptr, 1);
        auto* object = dynamic_cast<C3dObject*>(entity);
        if (!object || IsSunLight(entity)) {
            if (int32_t err = entity->AddResEntries(store))
                return err;
            continue;
        }
        if (object->Parent())
            continue;
        CObjListRef entry;
        entry.object = object;
        if (!root->Grow(entry, 1))
            return kErrOutOfMemory;
    }
    if (root->Used()) {
        if (int32_t err = WriteObjectTree(store, *root))
            return err;
        if (int32_t err = WriteObjRefList(store, *root))
            return err;
    }
    const int32_t err = WriteTrackTargetList(store, *tracks, *database, vl6);
    outer.AdvanceAll(nullptr);
    return err;
}

int32_t WriteDocSettings(CResourceEnv* env, C3dDocument& document, uint8_t windowByte, float timePaletteScale)
{
    if (!env)
        return kErrInvalidParameter;
    CDocSettings* settings = document.GetDocSettings();
    {
        CHolder holder(settings, true);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        SDocSettings& s = *settings->Record();
        const C3dRaytraceParm& render = *document.GetRaytraceParm();
        w3dCAnimManager& clock = document.Clock();
        // Bytes 0 to 28 (sizes and render area) stay as the set-up dialog or the last open left them.
        // Where the render stopped, so that a render stored beside the scene can go on.
        for (uint32_t i = 0; i < kWriterProgressWords; ++i)
            s.progress[i] = render.progress[i];
        s.environmentFlags = int32_t(document.EnvParm().flags);
        s.duration = float(clock.Duration());
        s.framesPerSecond = float(clock.FrameRate());
        s.currentTime = float(clock.CurrentTime());
        s.playStart = float(clock.PlayRangeStart());
        s.playEnd = float(clock.PlayRangeEnd());
        s.animationMode = document.AutoKey() ? 1 : 0;
        s.version = kDocSettingsVersion;
        s.timePaletteScale = timePaletteScale;
        s.qualityPreset = render.qualityPreset;
        s.optimizerResolution = render.optimizerResolution;
        s.threadMode = render.threadMode;
        s.windowByte = windowByte;
        s.memoryDotsPresent = 1;
        for (uint32_t i = 0; i < w3dCAnimManager::kMemoryDots; ++i)
            s.memoryDots[i] = float(clock.MemoryDot(i));
        s.documentByte = document.OptionB();
        s.workingRange = clock.OptionByte();
        s.playMode = clock.PlayMode();
        s.timeDisplayFormat = clock.DisplayFormat();
        s.timeScale = float(clock.TimeScale());
        s.extendedPresent = 1;
        s.gammaCorrection = HasRenderOption(document.EnvParm().flags, kRenderPostGamma) ? 1 : 0;
        s.orderedDither = HasRenderOption(document.EnvParm().flags, kRenderDither) ? 1 : 0;
        s.optimizerCode = document.OptimizerCode() ? document.OptimizerCode() : FourCC("grid");
        s.renderWord39 = int32_t(render.optionWord7);
        s.renderWord40 = int32_t(render.optionWord8);
        s.renderValueA = float(render.optionValue1);
        s.renderValueB = float(render.optionValue2);
        s.renderWord3059 = int32_t(render.optionWord9);
        s.noClamp = render.noClamp;
        s.renderByte = render.optionByte;
        s.antialiasRays = render.extraAASamples;
        s.antialiasRadius = render.radius;
        s.antialiasTolerance = render.tolerance;
        s.filterType = render.filterType;
    }
    // The record goes through a copy, so that the document's own block never leaves its system.
    CDocSettings copy(CSuCreation(WriterScratch(), 0));
    {
        CHolder from(settings), to(&copy, true);
        if (!from.IsHeld() || !to.IsHeld())
            return kErrOutOfMemory;
        std::memcpy(copy.Record(), settings->Record(), sizeof(SDocSettings));
    }
    CDocSetResRef ref;
    if (env->IsVl6())
        ref.SetIdentity(CDocSetResRef::kVl6Identity);
    return CResourceEnv::AddResource(env, &copy, CDocSetParms(false, ref), true);
}

int32_t WriteFamilySettings(CResourceEnv* env, CQuarn3dDocument& document)
{
    if (!env)
        return kErrInvalidParameter;
    CFamSettings copy(CSuCreation(WriterScratch(), 0));
    {
        CHolder to(&copy, true);
        if (!to.IsHeld())
            return kErrOutOfMemory;
        SFamSettings& stored = *copy.Record();
        const SFamilyTable& families = document.Families();
        for (uint32_t i = 0; i < SFamSettings::kFamilies && i < SFamilyTable::kEntries; ++i) {
            stored.colours[i] = families.entries[i].colour;
            std::snprintf(stored.names[i], SFamSettings::kNameSize, "%.*s", int(sizeof families.entries[i].name),
                          families.entries[i].name);
        }
    }
    // The document keeps the record it wrote last.
    {
        CHolder from(&copy), to(document.GetFamilySettings(), true);
        if (from.IsHeld() && to.IsHeld())
            std::memcpy(document.GetFamilySettings()->Record(), copy.Record(), sizeof(SFamSettings));
    }
    CFamSetResRef ref;
    if (env->IsVl6())
        ref.SetIdentity(CFamSetResRef::kVl6Identity);
    return CResourceEnv::AddResource(env, &copy, CFamSetParms(false, ref), true);
}

namespace {

// Writes the container into the temporary file; the first error.
int32_t WriteSceneContainer(CQuarn3dDocument& document, const std::string& temporary, uint8_t windowByte)
{
    CResourceEnv env(CFileSp(temporary.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), kSceneCreator,
                     kSceneType, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                     CResourceEnv::kTablePriority, false);
    if (!env.IsValid()) {
        const int32_t err = FulcrumError_(env.ResResult());
        return err ? err : kErrGeneric;
    }
    C3dTree::sTreeDataPending = true;
    int32_t err = SaveSceneObjects(&env, document.Database());
    if (!err)
        err = WriteDocSettings(&env, document, windowByte, document.TimePaletteScale());
    if (!err)
        err = WriteFamilySettings(&env, document);
    const int32_t finished = env.FinishVl6();
    // Shown for the rest of the save, which it does not count.
    CProgress settings(1, kSaveSettingsProgress, 0);
    return err ? err : finished;
}

// A save killed before its rename leaves its temporary file (the scene's name, a dot and six
// letters or digits) beside the scene. Each save holds a lock on its own temporary file while it
// writes; a temporary file of this scene's name that nobody holds and that is ours is removed.
void RemoveStaleSceneTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path scene(path);
    const std::string leaf = scene.filename().string();
    std::error_code ec;
    fs::directory_iterator entries(scene.has_parent_path() ? scene.parent_path() : fs::path("."), ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() != leaf.size() + 7 || name.compare(0, leaf.size(), leaf) != 0 || name[leaf.size()] != '.')
            continue;
        bool drawn = true;
        for (size_t i = leaf.size() + 1; i < name.size(); ++i)
            drawn = drawn && std::isalnum(static_cast<unsigned char>(name[i]));
        if (!drawn)
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(entry.path().c_str());
        close(fd);
    }
}

} // namespace

int32_t WriteSceneDocument(CQuarn3dDocument& document, const CFileSp& target, uint8_t windowByte)
{
    const std::string path = target.Path();
    if (path.empty())
        return kErrInvalidPath;
    if (!document.Database())
        return kErrInvalidParameter;
    // The undo history goes with every save, also one that then fails.
    document.UndoManager().ClearHistory();
    RemoveStaleSceneTemporaries(path);
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return WriterErrno();
    // Held until the file is renamed or removed: no other save takes it for a stale one.
    (void)flock(fd, LOCK_EX);
    struct CHeldTemporary {
        int fd;
        ~CHeldTemporary() { close(fd); }
    } held{fd};
    if (temporary.size() > CFileSp::kMaxPath) {
        unlink(temporary.c_str());
        return kErrInvalidPath;
    }
    int32_t err = WriteSceneContainer(document, temporary, windowByte);
    if (!err)
        err = FlushFileWriter(temporary);
    if (!err) {
        // The new file takes the permissions of the file it replaces, or those of a new file.
        struct stat info {};
        mode_t mode = 0;
        if (stat(path.c_str(), &info) == 0) {
            mode = info.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        chmod(temporary.c_str(), mode);
        if (rename(temporary.c_str(), path.c_str()) != 0)
            err = WriterErrno();
    }
    if (err) {
        unlink(temporary.c_str());
        return err;
    }
    FlushFolderWriter(path);
    return kNoErr;
}

int32_t SaveSceneDocument(CDocWindow& window, bool saveAs, bool keepName)
{
    CQuarn3dDocument& document = window.Document();
    // Until the next change, also after a cancelled or failed save.
    if (window.MenuLink()) {
        EnableMenuItemInList(window.MenuLink(), kMenuStateSavable, false);
        window.SetSavePending(true);
    }
    const CFileSp current = document.GetFileSpec();
    const bool hasPath = current.Path()[0] != 0;
    // An existing file of another layout is never written over without asking.
    const bool askName = saveAs || !hasPath || (window.DocumentFlags() & CDocWindow::kConvertedDocument) ||
                         CQuarnDataFile6::IsQuarnDataFile6(current) == 0;
    CFileSp chosen = current;
    if (askName) {
        if (!HostFileDialogs())
            return kErrGeneric;
        const std::string filter = SceneFileFilter(window.ResEnv(), kSaveFilterList);
        const std::string proposed = ProposedSceneFileName(document.GetTitle());
        CPersisFile persis;
        CFileSp folder = persis.Loaded() ? persis.Slot(CPersisFile::kSaveScene) : CFileSp();
        bool replaces = false;
        CUICmFunction* commands = window.UICmF();
        if (commands)
            commands->IncreaseModality();
        const int32_t answer = HostPutFile(chosen, replaces, folder, filter.empty() ? nullptr : filter.c_str(),
                                           "", proposed.c_str());
        if (commands)
            commands->DecreaseModality();
        if (answer)
            return answer;
        if (!persis.SetSlot(CPersisFile::kSaveScene, folder) || !persis.Save())
            return kErrGeneric;
    }
    const std::string path = SceneFilePath(chosen.Path());
    if (path.empty())
        return kErrInvalidPath;
    // The time palette's scale goes with the document.
    if (const auto* palette = dynamic_cast<const CTimePalette*>(window.TimePaletteWindow()))
        document.SetTimePaletteScale(palette->SecondsPerPixel());
    if (int32_t err = WriteSceneDocument(document, CFileSp(path.c_str()), window.OptionByte()))
        return err;
    if (keepName)
        return kNoErr;
    document.SetFileSpec(CFileSp(path.c_str()));
    document.SetTitle(TitleOfPath(path).c_str());
    window.SetDocumentFlags(window.DocumentFlags() & ~(CDocWindow::kDocumentChanged | CDocWindow::kConvertedDocument));
    SetMainWindowCaption(document.GetTitle());
    CMakeMovie::ForgetMovieName();
    // The render goes beside the scene, where the scene's next open finds it.
    if (PrefWord(kPrefImageWithScene) != 0)
        return SaveRenderedImageAsBmp(&window);
    return kNoErr;
}

void SetMainWindowCaption(const char* name)
{
    auto* platform = dynamic_cast<CPlatform*>(CAppl::appl_);
    if (!platform || !platform->AppWindow())
        return;
    const std::string caption = std::string(platform->Name()) + " - " + (name ? name : "");
    platform::SetWindowTitle(platform->AppWindow(), caption.c_str());
}
