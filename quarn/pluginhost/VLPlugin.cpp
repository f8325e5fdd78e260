/*
 * Keeps one set of plug-ins in process-wide pointers: the plug-in objects, the host table passed
 * to them, and the list of formats they offer. LoadPlugIns sets up the lists, scans a folder for
 * files and asks the plug-ins found for their formats, loading libraries as it goes. The format
 * functions then work by index into that list and reach a plug-in through CVLPlugin::Call. Plug-in
 * objects enter the set in their constructor and leave it in their destructor, so UnloadAllPlugIns
 * can end the set by deleting them. Nothing here locks the shared pointers, so callers must not
 * use the set from several threads at once.
 */
#include "quarn/pluginhost/VLPlugin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/pluginhost/PlugInCommandMessages.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInTriangleLookUps.h"

namespace {

// The three pointers of the open set.
std::vector<CVLPlugin*>* gVLPluginList = nullptr;
PluginHostTable* gVLPluginHostTable = nullptr;
std::vector<SIOFormatItem>* gVLPluginFormats = nullptr;
// The folder and extension of the set kept loaded between commands; empty when none is.
std::string gVLPluginKeptFor;

// The folder listing that added every file of the extension to the set: the folder's path and
// the extension, with the folder's identity and change times then. While the folder answers the
// same, a listing could add nothing (an entry added, removed or renamed changes the folder's
// times), so it is not made again. Any plug-in leaving the set, and the set's end, forget it.
struct SVLPluginFolderSeen {
    std::string key;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {}, changed = {};
};
SVLPluginFolderSeen gVLPluginFolderSeen;

bool VLPluginSameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the folder's stat answers what the seen listing recorded.
bool VLPluginFolderUnchanged(const std::string& key, const struct stat& folder)
{
    const SVLPluginFolderSeen& seen = gVLPluginFolderSeen;
    // An empty key means no listing is recorded, so it is tested first and the other fields are
    // not read for a match.
    return !seen.key.empty() && seen.key == key && seen.device == folder.st_dev && seen.inode == folder.st_ino &&
           VLPluginSameTime(seen.modified, folder.st_mtim) && VLPluginSameTime(seen.changed, folder.st_ctim);
}

// Records a listing that added every file, unless the folder's entries changed within the last
// two seconds: a change in the same tick of the file system's clock may leave its time as it was.
void VLPluginRecordFolder(const std::string& key, const struct stat& folder)
{
    timespec now = {};
    // Whole seconds are compared: a folder modified in second 100 is not recorded in second 101 (1
    // < 2) but is in second 102. A modification time ahead of the clock gives a negative
    // difference and is not recorded either.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - folder.st_mtim.tv_sec < 2)
        return;
    try {
        gVLPluginFolderSeen.key = key;
    } catch (const std::bad_alloc&) {
        // An empty key voids the record, so the times of an older listing cannot be taken for this
        // one.
        gVLPluginFolderSeen.key.clear();
        return;
    }
    gVLPluginFolderSeen.device = folder.st_dev;
    gVLPluginFolderSeen.inode = folder.st_ino;
    gVLPluginFolderSeen.modified = folder.st_mtim;
    gVLPluginFolderSeen.changed = folder.st_ctim;
}

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys.
// It also means a key is never empty, which lets an empty string stand for "no set" and "no
// listing". A null part counts as an empty one.
std::string VLPluginSetKey(const char* folder, const char* extension)
{
    return std::string(folder ? folder : "") + '\n' + (extension ? extension : "");
}

// Ties a file extension to the name of the function that a library of that kind must export.
struct SVLPluginKind {
    const char* extension;
    const char* entry;
};
// Two steps are needed: an argument of # is not expanded, so the outer macro expands the entry
// macro first and the inner one turns the result into text.
#define VLPLUGIN_STRINGIFY2(x) #x
#define VLPLUGIN_STRINGIFY(x) VLPLUGIN_STRINGIFY2(x)
constexpr SVLPluginKind kVLPluginKinds[] = {
    {".vlo", VLPLUGIN_STRINGIFY(QUARN_PLUGIN_ENTRY_IMPORT_OBJECT)},
    {".vli", VLPLUGIN_STRINGIFY(QUARN_PLUGIN_ENTRY_EXPORT_IMAGE)},
    {".vlm", VLPLUGIN_STRINGIFY(QUARN_PLUGIN_ENTRY_EXPORT_MOVIE)},
    {".vlb", VLPLUGIN_STRINGIFY(QUARN_PLUGIN_ENTRY_EXPORT_OBJECT)},
    {".vlh", VLPLUGIN_STRINGIFY(QUARN_PLUGIN_ENTRY_IMPORT_HDR)},
};

// The entry name of the file's extension, compared exactly; null for another extension.
const char* VLPluginEntryName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // The search starts at the last slash, so a dot in a folder name does not count:
    // "/a.vlo/readme" has no extension.
    const char* dot = std::strrchr(slash ? slash : path, '.');
    if (!dot)
        return nullptr;
    for (const SVLPluginKind& kind : kVLPluginKinds)
        if (std::strcmp(dot, kind.extension) == 0)
            return kind.entry;
    return nullptr;
}

// Compares part by part from the first; the first difference decides. {7, 1, 1500, 74} against {7,
// 2, 0, 0} gives -1, because 1 < 2 in the second part and the rest is not looked at.
int32_t VLPluginCompareVersions(const uint32_t (&a)[4], const uint32_t (&b)[4])
{
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Refuses interface version 0 and 1.0.0 whatever the last part, and a plug-in whose oldest
// accepted host is newer than this one. With the host at 7.1.1500.74, a plug-in asking for
// 7.1.1500.74 passes and one asking for 7.1.1500.75 is refused.
bool VLPluginVersionRefused(const PluginVersionRecord& record)
{
    const uint32_t(&I)[4] = record.interfaceVersion;
    if (I[0] == 0 || (I[0] == 1 && I[1] == 0 && I[2] == 0))
        return true;
    return VLPluginCompareVersions(record.oldestHost, kPlugInHostVersion) > 0;
}

// Languages 1 and 2 are passed on to plug-ins as they are; another value becomes 0.
int32_t VLPluginLanguage()
{
    const int32_t language = int32_t(CIntlSupport::language);
    return language == 1 || language == 2 ? language : 0;
}

// Names that differ only in case count as equal, so the stable sorts that use this leave such
// entries in the order they were collected.
bool VLPluginByTypeName(const SIOFormatItem& a, const SIOFormatItem& b)
{
    return strcasecmp(a.typeName, b.typeName) < 0;
}

bool VLPluginByMenuText(const SIOFormatItem& a, const SIOFormatItem& b)
{
    return strcasecmp(a.menuText, b.menuText) < 0;
}

// The entry of a format the plug-in answered in record, its texts cut to the entry's fields.
SIOFormatItem VLPluginFormatEntry(const PluginFileTypeRecord& record)
{
    SIOFormatItem item = {};
    // A plug-in answers a format's description in the path field, and that becomes the menu text.
    // The owner fields are left for the caller to fill.
    CopyPlugInText(item.menuText, sizeof item.menuText, record.path, sizeof record.path);
    CopyPlugInText(item.typeName, sizeof item.typeName, record.typeName, sizeof record.typeName);
    CopyPlugInText(item.extension, sizeof item.extension, record.extension, sizeof record.extension);
    return item;
}

// The plug-in's number of formats: false when it fails or answers a count outside 0 to
// kMaxPlugInFormats.
bool VLPluginCountFormats(CVLPlugin* plugin, int32_t& count)
{
    PluginFileTypeRecord record = {};
    if (!PluginAnswerSucceeded(kPlugCountFormats, plugin->Call(kPlugCountFormats, &record)))
        return false;
    // The count comes back in typeIndex. It is stored before the range check, so callers may use
    // it only when the result is true.
    count = record.typeIndex;
    return count >= 0 && count <= kMaxPlugInFormats;
}

// Asks format j; false on failure or an empty description.
bool VLPluginGetFormat(CVLPlugin* plugin, int32_t j, PluginFileTypeRecord& record)
{
    // Callers reuse one record for several formats; clearing it keeps the texts of the previous
    // answer out of this one.
    std::memset(&record, 0, sizeof record);
    record.typeIndex = j;
    if (!PluginAnswerSucceeded(kPlugGetFormat, plugin->Call(kPlugGetFormat, &record)))
        return false;
    return record.path[0] != 0;
}

// Turns a failed allocation into false, so the functions here can answer a result code instead of
// throwing. The list is unchanged when that happens.
template <class T>
bool VLPluginAppend(std::vector<T>& list, const T& value)
{
    try {
        list.push_back(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

// ---- CVLPlugin ----------------------------------------------------------------------------------

CVLPlugin::CVLPlugin(const CFileSp& spec) : file(spec)
{
    // From here on the set owns the object. When registered stays false, whoever created the
    // object must delete it.
    registered = gVLPluginList && VLPluginAppend(*gVLPluginList, this);
}

CVLPlugin::~CVLPlugin()
{
    // The library is unloaded while the object is still in the list, so IsPlugInOfSet still
    // answers true for it during kPlugTerminate.
    if (IsLoaded())
        UnloadPlugIn(this);
    registrations.clear();
    if (registered && gVLPluginList) {
        // The file may still be in the folder. Without this, an unchanged folder would not be
        // listed again and the plug-in could not come back into the set.
        gVLPluginFolderSeen.key.clear();
        auto& list = *gVLPluginList;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

int32_t CVLPlugin::Call(uint32_t selector, void* record)
{
    if (!IsLoaded() || !entry)
        return kPlugErrNotLoaded;
    const int32_t answer = entry(selector, gVLPluginHostTable, record);
    // A run that left an import open gives its meshes back with every look-up written.
    SettleOwnTriangleLookUps();
    return answer;
}

// ---- The set ----------------------------------------------------------------------------------

std::vector<CVLPlugin*>* PlugInList() { return gVLPluginList; }
PluginHostTable* PlugInHostTable() { return gVLPluginHostTable; }
std::vector<SIOFormatItem>* PlugInFormatList() { return gVLPluginFormats; }

// Only addresses are compared and the object is not read, so a handle can be tested here before it
// is used.
bool IsPlugInOfSet(const CVLPlugin* plugin)
{
    return plugin && gVLPluginList &&
           std::find(gVLPluginList->begin(), gVLPluginList->end(), plugin) != gVLPluginList->end();
}

int32_t LoadPlugIns(const char* folder, const char* extension)
{
    // A command's set holds only its own kind of plug-ins.
    if (!gVLPluginKeptFor.empty() && gVLPluginKeptFor != VLPluginSetKey(folder, extension))
        UnloadAllPlugIns();
    // The set now belongs to the running command. It must call KeepPlugIns again if the set is to
    // outlive it.
    gVLPluginKeptFor.clear();
    if (const int32_t err = SetupPlugInSystem())
        return err;
    if (const int32_t err = ScanPlugInFolder(folder, extension))
        return err;
    return BuildFormatList();
}

int32_t SetupPlugInSystem()
{
    // The three pointers exist together or not at all. A complete set is left as it is, with its
    // plug-ins still loaded.
    if (gVLPluginList && gVLPluginHostTable && gVLPluginFormats)
        return kNoErr;
    UnloadAllPlugIns();
    gVLPluginList = new (std::nothrow) std::vector<CVLPlugin*>();
    gVLPluginFormats = new (std::nothrow) std::vector<SIOFormatItem>();
    gVLPluginHostTable = new (std::nothrow) PluginHostTable();
    if (!gVLPluginList || !gVLPluginFormats || !gVLPluginHostTable) {
        // Undoes whichever allocations succeeded, so a later call starts from nothing.
        UnloadAllPlugIns();
        return kErrOutOfMemory;
    }
    FillHostTable(*gVLPluginHostTable);
    return kNoErr;
}

int32_t ScanPlugInFolder(const char* folder, const char* extension)
{
    if (!gVLPluginList)
        return kErrUnexpectedStatus;
    if (!folder || !extension || !HostPresent())
        return kErrInvalidParameter;
    CFileSp resolved;
    if (const int32_t err = HostResolve(EHostFolder::kProgram, folder, resolved))
        return err;
    std::string base = resolved.Path();
    // The slash makes file paths by plain joining and gives "plug" and "plug/" the same key. This
    // key uses the resolved path, unlike the one for a kept set, which uses the folder as the
    // caller named it.
    if (!base.empty() && base.back() != '/')
        base += '/';
    // The folder's stat before its listing: an entry changed during the listing changes the times
    // after the ones recorded.
    struct stat folderInfo = {};
    const bool stated = stat(base.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode);
    const std::string key = VLPluginSetKey(base.c_str(), extension);
    if (stated && VLPluginFolderUnchanged(key, folderInfo))
        return kNoErr;
    // The pointer closes the folder on each way out, including the early return when memory runs
    // out.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(base.c_str()), closedir);
    // A folder that cannot be opened is not an error here. If the set is empty, BuildFormatList
    // reports it as kErrFileNotFound.
    if (!dir)
        return kNoErr;
    std::vector<std::string> names;
    const size_t extensionLength = std::strlen(extension);
    // Every file of the extension in the set afterwards: a file passed over (not regular, not
    // read, out of memory) is tried again at the next listing.
    bool everyFile = stated;
    while (const dirent* entry = readdir(dir.get())) {
        const size_t length = std::strlen(entry->d_name);
        // The name must be longer than the extension, so a file named just ".vlo" is passed over.
        // For "mesh.vlo" the length is 8 and the extension's is 4, so the comparison starts at
        // offset 4.
        if (length <= extensionLength || std::strcmp(entry->d_name + length - extensionLength, extension) != 0)
            continue;
        const std::string path = base + entry->d_name;
        struct stat info = {};
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || path.size() > CFileSp::kMaxPath) {
            everyFile = false;
            continue;
        }
        if (!VLPluginAppend(names, path))
            return kErrOutOfMemory;
    }
    // Directory order is the file system's; name order keeps the set the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& path : names) {
        // A file already in the set is not added twice.
        if (std::any_of(gVLPluginList->begin(), gVLPluginList->end(),
                        [&path](const CVLPlugin* p) { return path == p->file.Path(); }))
            continue;
        CFileSp spec;
        if (spec.Set(path.c_str()) != kNoErr) {
            everyFile = false;
            continue;
        }
        auto* plugin = new (std::nothrow) CVLPlugin(spec);
        if (!plugin || !plugin->registered) {
            everyFile = false;
            // An unregistered plug-in is not in the list, so its destructor leaves both the set
            // and the recorded listing alone. Deleting null does nothing.
            delete plugin;
        }
    }
    if (everyFile)
        VLPluginRecordFolder(key, folderInfo);
    return kNoErr;
}

int32_t LoadPlugIn(CVLPlugin* plugin)
{
    if (!plugin)
        return kErrInvalidParameter;
    if (plugin->IsLoaded())
        return kNoErr;
    const char* path = plugin->file.Path();
    // Null for an extension outside the table; the library is then opened but closed again below
    // for want of an entry.
    const char* entryName = VLPluginEntryName(path);
    // A full path: the loader neither searches nor looks in the current folder.
    if (path[0] != '/')
        return kErrFailedCreation;
    // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle of a
    // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded after it, which
    // matters because plug-ins of a kind export the same entry name.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return kErrFailedCreation;
    void* entry = entryName ? dlsym(module, entryName) : nullptr;
    if (!entry) {
        dlclose(module);
        return kErrFailedCreation;
    }
    // The records must be the ones this host was built with before anything is sent.
    auto* sizesProc = reinterpret_cast<PluginRecordSizesProc>(dlsym(module, QUARN_PLUGIN_RECORD_SIZES_NAME));
    const SPluginRecordSizes* sizes = sizesProc ? sizesProc() : nullptr;
    // The count first: a plug-in of another interface may answer fewer sizes than this host knows.
    if (!sizes || sizes->count != kPluginRecordKinds ||
        std::memcmp(sizes, &kPluginRecordSizes, sizeof kPluginRecordSizes) != 0) {
        dlclose(module);
        return kErrIncorrectVersion;
    }
    // Both fields must be set before kPlugInit is sent, since Call refuses a plug-in that lacks
    // either.
    plugin->module = module;
    plugin->entry = reinterpret_cast<PluginEntryProc>(entry);

    PluginVersionRecord record = {};
    record.language = VLPluginLanguage();
    record.self = plugin;
    int32_t result = PluginErrorToFramework(plugin->Call(kPlugInit, &record));
    // Copied before the version is judged, so the version of a refused plug-in can still be read
    // after it is unloaded.
    std::memcpy(plugin->version, record.interfaceVersion, sizeof plugin->version);
    // A refused version gives kStatusCancelled even when kPlugInit succeeded. Another error of
    // kPlugInit is returned with the library still loaded.
    if (result == kStatusCancelled || VLPluginVersionRefused(record)) {
        UnloadPlugIn(plugin);
        result = kStatusCancelled;
    }
    return result;
}

int32_t UnloadPlugIn(CVLPlugin* plugin)
{
    if (!plugin)
        return kErrInvalidParameter;
    // kPlugTerminate runs code of the library, so it has to come before dlclose.
    if (plugin->IsLoaded() && plugin->entry)
        plugin->Call(kPlugTerminate, nullptr);
    if (plugin->module)
        dlclose(plugin->module);
    // IsLoaded looks at module, so clearing it makes a second unload skip both the call and
    // dlclose.
    plugin->module = nullptr;
    plugin->entry = nullptr;
    // Registered handlers are functions inside the library just freed and must not stay reachable.
    // This also runs for a plug-in that was not loaded.
    return RemovePlugInCommands(plugin);
}

int32_t UnloadPlugIns()
{
    if (!gVLPluginList)
        return kErrUnexpectedStatus;
    if (gVLPluginFormats)
        gVLPluginFormats->clear();
    // The test uses the value before the decrement: three plug-ins give 2, 1, 0, and an empty list
    // ends at once without the unsigned index wrapping. Unloading leaves the object in the list,
    // so the indexes hold.
    for (size_t i = gVLPluginList->size(); i-- > 0;)
        if ((*gVLPluginList)[i]->IsLoaded())
            UnloadPlugIn((*gVLPluginList)[i]);
    return kNoErr;
}

void KeepPlugIns(const char* folder, const char* extension)
{
    // Without an open set there is nothing to keep, and PlugInsKept goes on answering false.
    if (gVLPluginList)
        gVLPluginKeptFor = VLPluginSetKey(folder, extension);
}

bool PlugInsKept() { return !gVLPluginKeptFor.empty(); }

void UnloadAllPlugIns()
{
    gVLPluginKeptFor.clear();
    gVLPluginFolderSeen.key.clear();
    if (gVLPluginList) {
        // The loop ends because each destructor takes its own object out of the list. A plug-in
        // that stayed in it would be deleted again.
        while (!gVLPluginList->empty())
            delete gVLPluginList->back();
    }
    // The table goes after the plug-ins, since their kPlugTerminate call is still handed it.
    delete gVLPluginList;
    delete gVLPluginHostTable;
    delete gVLPluginFormats;
    // Null pointers are how the other functions recognise that no set is open, and they make a
    // second call harmless.
    gVLPluginList = nullptr;
    gVLPluginHostTable = nullptr;
    gVLPluginFormats = nullptr;
}

int32_t BuildFormatList()
{
    if (!gVLPluginFormats || !gVLPluginList)
        return kErrUnexpectedStatus;
    gVLPluginFormats->clear();
    // Plug-ins and their formats are both taken from the last to the first: a and b with two
    // formats each are collected as b1, b0, a1, a0. The stable sort keeps that order among equal
    // type names.
    for (size_t i = gVLPluginList->size(); i-- > 0;) {
        CVLPlugin* plugin = (*gVLPluginList)[i];
        // A plug-in that fails to load is left out and the others still give their formats.
        if (!plugin->IsLoaded() && LoadPlugIn(plugin) != kNoErr)
            continue;
        if (!plugin->IsLoaded())
            continue;
        int32_t count = 0;
        if (!VLPluginCountFormats(plugin, count))
            continue;
        PluginFileTypeRecord record;
        for (int32_t j = count - 1; j >= 0; --j) {
            if (!VLPluginGetFormat(plugin, j, record))
                continue;
            SIOFormatItem item = VLPluginFormatEntry(record);
            item.owner = plugin;
            item.ownerIndex = j;
            // Running out of memory leaves the entries gathered so far in the list, not yet
            // sorted.
            if (!VLPluginAppend(*gVLPluginFormats, item))
                return kErrOutOfMemory;
        }
    }
    std::stable_sort(gVLPluginFormats->begin(), gVLPluginFormats->end(), VLPluginByTypeName);
    return gVLPluginFormats->empty() || gVLPluginList->empty() ? kErrFileNotFound : kNoErr;
}

int32_t FindFormats(PluginFileTypeRecord* record, int32_t selector)
{
    if (!gVLPluginFormats || !gVLPluginList)
        return kErrUnexpectedStatus;
    if (!record)
        return kErrInvalidParameter;
    // The delegating plug-in named in the record must be one of the set.
    CVLPlugin* delegating = IsPlugInOfSet(record->plugin) ? record->plugin : nullptr;
    // Read now because the record is handed to the plug-ins below, which may write to it.
    const int32_t delegatingIndex = record->delegateTypeIndex;
    char delegatingName[sizeof record->path] = {};
    if (delegating && delegating->IsLoaded()) {
        PluginFileTypeRecord side = {};
        if (PluginAnswerSucceeded(kPlugGetName, delegating->Call(kPlugGetName, &side)))
            CopyPlugInText(delegatingName, sizeof delegatingName, side.path, sizeof side.path);
    }
    // Plug-ins called here may load others; the list is walked by index over a copy.
    const std::vector<CVLPlugin*> plugins = *gVLPluginList;
    for (size_t i = plugins.size(); i-- > 0;) {
        CVLPlugin* plugin = plugins[i];
        // The copy may hold a plug-in destroyed by an earlier call, so membership is checked
        // before the object is read.
        if (!IsPlugInOfSet(plugin) || !plugin->IsLoaded())
            continue;
        int32_t count = 0;
        if (!VLPluginCountFormats(plugin, count))
            continue;
        PluginFileTypeRecord side;
        for (int32_t j = count - 1; j >= 0; --j) {
            // Set anew for each question, so the caller's own typeIndex does not survive this
            // function.
            record->typeIndex = j;
            if (plugin->Call(uint32_t(selector), record) != kPlugYes)
                continue;
            if (!VLPluginGetFormat(plugin, j, side))
                continue;
            SIOFormatItem item = VLPluginFormatEntry(side);
            if (delegating) {
                // A format "Mesh" reached through a plug-in named "Bridge" becomes "Mesh
                // (Bridge)", cut to the field if it is too long.
                std::string text = std::string(item.menuText) + " (" + delegatingName + ")";
                CopyPlugInText(item.menuText, sizeof item.menuText, text.c_str(), text.size() + 1);
                // The delegating plug-in owns the entry and the one that answered yes is its
                // delegate. CallFormatPlugIn picks between the two by its last argument.
                item.owner = delegating;
                item.ownerIndex = delegatingIndex;
                item.delegate = plugin;
                item.delegateIndex = j;
            } else {
                item.owner = plugin;
                item.ownerIndex = j;
            }
            if (!VLPluginAppend(*gVLPluginFormats, item))
                return kErrOutOfMemory;
        }
    }
    // New entries join those already present and the whole list is sorted again, so format indexes
    // obtained earlier may now mean other entries.
    std::stable_sort(gVLPluginFormats->begin(), gVLPluginFormats->end(), VLPluginByTypeName);
    return gVLPluginFormats->empty() || gVLPluginList->empty() ? kErrFileNotFound : kNoErr;
}

int32_t ExtendFormats(PluginExportRecord* record)
{
    if (!gVLPluginList)
        return kErrUnexpectedStatus;
    if (!record)
        return kErrInvalidParameter;
    const std::vector<CVLPlugin*> plugins = *gVLPluginList;
    for (size_t i = plugins.size(); i-- > 0;) {
        if (!IsPlugInOfSet(plugins[i]) || !plugins[i]->IsLoaded())
            continue;
        // FindFormats reads these two fields to learn which plug-in is delegating, so they are set
        // afresh before each call.
        record->fileType.plugin = plugins[i];
        record->fileType.delegateTypeIndex = 0;
        plugins[i]->Call(kPlugExtendFormats, record);
    }
    // The record leaves here without naming a plug-in, so a later use of it does not look like a
    // delegation.
    record->fileType.plugin = nullptr;
    record->fileType.delegateTypeIndex = 0;
    return kNoErr;
}

int32_t CallFormatPlugIn(int32_t index, int32_t selector, void* record, bool delegate)
{
    if (!gVLPluginFormats || !gVLPluginList)
        return kErrUnexpectedStatus;
    if (index < 0 || size_t(index) >= gVLPluginFormats->size())
        return kErrInvalidParameter;
    const SIOFormatItem& item = (*gVLPluginFormats)[size_t(index)];
    // The pointer is copied out before any plug-in code runs. An entry with a null delegate ends
    // in kErrNotFound when its delegate is asked for.
    CVLPlugin* plugin = delegate ? item.delegate : item.owner;
    if (!IsPlugInOfSet(plugin))
        return kErrNotFound;
    // Load errors and raw plug-in answers share the return value, so a caller cannot tell from the
    // number alone which one it got.
    if (!plugin->IsLoaded())
        if (const int32_t err = LoadPlugIn(plugin))
            return err;
    return plugin->Call(uint32_t(selector), record);
}

int32_t FindReaderForFile(PluginFileTypeRecord* record, int32_t* index)
{
    if (!gVLPluginList)
        return kErrUnexpectedStatus;
    if (!record)
        return kErrInvalidParameter;
    const std::vector<CVLPlugin*> plugins = *gVLPluginList;
    for (size_t i = plugins.size(); i-- > 0;) {
        CVLPlugin* plugin = plugins[i];
        if (!IsPlugInOfSet(plugin) || !plugin->IsLoaded())
            continue;
        // The plug-ins share one record, and the first to answer kPlugYes ends the search with its
        // typeIndex in it.
        if (plugin->Call(kPlugProbeFile, record) != kPlugYes)
            continue;
        // The plug-in's own format number is translated into a position in the list. If no entry
        // matches, index stays as the caller set it although the answer is still kPlugYes.
        if (index && gVLPluginFormats) {
            for (size_t k = gVLPluginFormats->size(); k-- > 0;) {
                const SIOFormatItem& item = (*gVLPluginFormats)[k];
                if (item.owner == plugin && item.ownerIndex == record->typeIndex) {
                    *index = int32_t(k);
                    break;
                }
            }
        }
        return kPlugYes;
    }
    return kNoErr;
}

// ---- Format list accessors ----------------------------------------------------------------------

namespace {

// The shared check of the accessors below. The pointer it gives leads into the list and holds only
// until the list changes.
int32_t VLPluginFormatAt(int32_t index, const SIOFormatItem*& item)
{
    if (!gVLPluginFormats)
        return kErrUnexpectedStatus;
    if (index < 0 || size_t(index) >= gVLPluginFormats->size())
        return kErrInvalidParameter;
    item = &(*gVLPluginFormats)[size_t(index)];
    return kNoErr;
}

} // namespace

int32_t GetFormatExtension(int32_t index, char out[8])
{
    const SIOFormatItem* item = nullptr;
    if (const int32_t err = VLPluginFormatAt(index, item))
        return err;
    std::memcpy(out, item->extension, sizeof item->extension);
    return kNoErr;
}

int32_t GetFormatTypeName(int32_t index, char out[128])
{
    const SIOFormatItem* item = nullptr;
    if (const int32_t err = VLPluginFormatAt(index, item)) {
        // Only a missing list empties the text; for an index out of range the caller's buffer is
        // left untouched.
        if (err == kErrUnexpectedStatus)
            out[0] = 0;
        return err;
    }
    std::memcpy(out, item->typeName, sizeof item->typeName);
    return kNoErr;
}

int32_t GetFormatMenuText(int32_t index, char out[128])
{
    const SIOFormatItem* item = nullptr;
    if (const int32_t err = VLPluginFormatAt(index, item))
        return err;
    std::memcpy(out, item->menuText, sizeof item->menuText);
    return kNoErr;
}

int32_t GetFormatOwnerIndex(int32_t index, int32_t* out)
{
    const SIOFormatItem* item = nullptr;
    if (const int32_t err = VLPluginFormatAt(index, item))
        return err;
    // Null is accepted, which leaves a plain check of the index.
    if (out)
        *out = item->ownerIndex;
    return kNoErr;
}

int32_t FindFormatByExtension(const char* extension, int32_t* index)
{
    if (!gVLPluginFormats)
        return kErrUnexpectedStatus;
    if (gVLPluginFormats->empty())
        return kErrNotEnoughEntries;
    // A null extension skips the loop and ends in kErrNotFound. Stored texts are compared whole,
    // so a leading dot counts, and among duplicates the current sort order decides which entry is
    // found.
    for (size_t i = 0; extension && i < gVLPluginFormats->size(); ++i) {
        if (strcasecmp((*gVLPluginFormats)[i].extension, extension) == 0) {
            if (index)
                *index = int32_t(i);
            return kNoErr;
        }
    }
    return kErrNotFound;
}

int32_t ClearFormatList()
{
    if (!gVLPluginFormats)
        return kErrUnexpectedStatus;
    gVLPluginFormats->clear();
    return kNoErr;
}

// Reorders the list in place, so indexes taken while it was sorted by type name no longer fit.
int32_t SortFormatList()
{
    if (!gVLPluginFormats)
        return kErrUnexpectedStatus;
    if (gVLPluginFormats->empty())
        return kErrNotEnoughEntries;
    std::stable_sort(gVLPluginFormats->begin(), gVLPluginFormats->end(), VLPluginByMenuText);
    return kNoErr;
}

int32_t BuildFileDialogFilter(char* out, uint32_t size, bool withAll)
{
    // Sorting first lines the filter up with the list: the pair for format k is pair k, or k + 1
    // when the pair for all formats leads. The new order stays even if the call fails afterwards.
    if (const int32_t err = SortFormatList())
        return err;
    if (!out || size == 0)
        return kErrBufferSize;
    std::string filter;
    auto text = [&filter](const std::string& t) {
        filter += t;
        filter += '\0';
    };
    if (withAll) {
        std::string all = GetPluginText("All formats", 0);
        std::string pattern;
        // Extensions ".obj" and ".stl" give "*.obj;*.stl"; one offered by two formats appears
        // twice.
        for (const SIOFormatItem& item : *gVLPluginFormats)
            pattern += (pattern.empty() ? "*" : ";*") + std::string(item.extension);
        text(all);
        text(pattern);
    }
    for (const SIOFormatItem& item : *gVLPluginFormats) {
        text(item.menuText);
        text("*" + std::string(item.extension));
    }
    // Adds a lone zero, the empty text that marks the end of the pairs.
    text("");
    // The size counts the zeros: one format "Mesh" with ".obj" takes 5 + 6 + 1 = 12 bytes, so a
    // buffer of 12 is enough and one of 11 is refused with nothing written.
    if (filter.size() > size)
        return kErrBufferSize;
    std::memcpy(out, filter.data(), filter.size());
    return kNoErr;
}

int32_t SetProgressEntry(PlugInProgressProc procedure)
{
    // The choice lives in the host table only. Without a set it is dropped, still with kNoErr, and
    // a set opened later starts with the entry FillHostTable gives it.
    if (gVLPluginHostTable)
        gVLPluginHostTable->HostShowProgress = SettledProgressEntry(procedure);
    return kNoErr;
}

std::string GetPluginText(const char* fallback, int32_t index)
{
    // A negative index asks for the fallback directly, as does a host without resources.
    if (CResourceEnv* resources = HostResources(); resources && index >= 0) {
        CIxText list(*resources, "plugin text", uint32_t(index));
        if (list.Result() == kNoErr && list.IsValid() && list.Text() &&
            std::strcmp(list.Text(), CIxText::kInvalidText) != 0)
            return list.Text();
    }
    return fallback ? fallback : "";
}

void CopyPlugInText(char* out, size_t outSize, const char* field, size_t fieldSize)
{
    if (!out || outSize == 0)
        return;
    // The length is bounded by both fields, so a source without a terminator is not read past its
    // end. Ten characters in a 16-byte field copied to 8 bytes give min(16, 7) = 7 characters and
    // the zero. A null field gives an empty text.
    const size_t length = field ? strnlen(field, std::min(fieldSize, outSize - 1)) : 0;
    if (length)
        std::memcpy(out, field, length);
    out[length] = 0;
}
