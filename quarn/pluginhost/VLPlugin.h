#pragma once
// The plug-in set: the plug-in files of one kind found in the plug-in folder, each a CVLPlugin
// that loads its library on demand, the host callback table handed to every plug-in, and the
// format list of every file type the plug-ins offer, sorted by type name. One set exists at a
// time; a command opens it with LoadPlugIns and closes it with UnloadAllPlugIns, or keeps it
// loaded for the next command of its kind (KeepPlugIns: the imports keep theirs).
//
// A library is loaded by its full path from the folder (never looked up on a search path or
// against the current folder), with its dependencies found beside it through its own run path.
// Before its entry is called, its record-size export must answer the sizes of this host; its
// texts are read only within their fields, and counts it answers are checked.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "quarn/files/PluginAbi.h"

class CUICmFunction;

// The host's version: 7, 1, its build, 74.
constexpr uint32_t kPlugInHostVersion[4] = {7, 1, 1500, 74};
// The most file types one plug-in may offer; a plug-in that answers more is skipped.
constexpr int32_t kMaxPlugInFormats = 256;

class CVLPlugin : public CBaseObject {
public:
    // One command registration (HostAddCommand).
    struct CCBReg {
        int32_t specificity = 0;  // 100 with a text, + 10 with a target, + 1 with a sender class
        int32_t kind = 0;         // 0: any kind
        char text[128] = {};      // empty: any
        char senderClass[128] = {};
        char target[128] = {};
        PluginCommandProc handler = nullptr;
    };

    // Copies the file and appends the new plug-in to the plug-in list; registered tells whether
    // that worked (a plug-in without a list stays unregistered).
    explicit CVLPlugin(const CFileSp& file);
    // Unloads the library when it is loaded and takes the plug-in out of the list.
    ~CVLPlugin() override;
    CVLPlugin(const CVLPlugin&) = delete;
    CVLPlugin& operator=(const CVLPlugin&) = delete;

    bool IsLoaded() const { return module != nullptr; }
    // The entry's raw answer to the selector; 10005 when the plug-in is not loaded.
    int32_t Call(uint32_t selector, void* record);

    bool registered = false;
    CFileSp file;
    PluginEntryProc entry = nullptr;
    uint32_t version[4] = {};
    void* module = nullptr;
    CUICmFunction* commands = nullptr;
    bool member = false;
    std::vector<CCBReg> registrations;
};

// ---- The set ----------------------------------------------------------------------------------

// The plug-ins of the open set in discovery order (null without a set), the host table and the
// format list.
std::vector<CVLPlugin*>* PlugInList();
PluginHostTable* PlugInHostTable();
std::vector<SIOFormatItem>* PlugInFormatList();
// Whether the handle is a plug-in of the open set.
bool IsPlugInOfSet(const CVLPlugin* plugin);

// SetupPlugInSystem, ScanPlugInFolder and BuildFormatList: the first failure. The folder is
// relative to the program's folder. A set kept for another folder or extension is closed first;
// a set kept for these is used again, with the files added to the folder since.
[[nodiscard]] int32_t LoadPlugIns(const char* folder, const char* extension);
// Leaves the open set loaded as the set of that folder and extension, for the next LoadPlugIns
// of the same; UnloadAllPlugIns ends it.
void KeepPlugIns(const char* folder, const char* extension);
// Whether a set is kept loaded between commands.
bool PlugInsKept();
// The lists and the filled host table; 0, or 9 with nothing left behind. An open set is kept.
[[nodiscard]] int32_t SetupPlugInSystem();
// A CVLPlugin for every regular file of the folder whose name ends in the extension exactly, in
// name order; none is loaded. A folder unchanged (the same folder, the same change times) since
// a listing that added every such file is not listed again. The folder's resolution error;
// otherwise 0, found or not.
[[nodiscard]] int32_t ScanPlugInFolder(const char* folder, const char* extension);
// Loads the library, checks its record sizes and sends kPlugInit: 0; 13 when the library or its
// entry is missing (the library is freed); 3 when its record sizes are missing or differ (freed
// without a call); 24 when its version is refused (unloaded); or the mapped answer of kPlugInit.
[[nodiscard]] int32_t LoadPlugIn(CVLPlugin* plugin);
// kPlugTerminate when loaded, the library freed, the registrations dropped; that result.
int32_t UnloadPlugIn(CVLPlugin* plugin);
// Empties the format list and unloads every plug-in, last first; the objects stay. 15 without a set.
int32_t UnloadPlugIns();
// Destroys the plug-ins, last first, the lists and the table; no set afterwards.
void UnloadAllPlugIns();
// The format list anew from every plug-in (loading those not loaded), sorted by type name
// ignoring case: 0; -43 when it or the plug-in list is empty; 15 without a set.
[[nodiscard]] int32_t BuildFormatList();
// Adds the types of the loaded plug-ins for which selector answers 10001 for the record (the
// body of HostFindFormats): 0, -43 or 15 as above.
[[nodiscard]] int32_t FindFormats(PluginFileTypeRecord* record, int32_t selector);
// kPlugExtendFormats to every loaded plug-in, last first; 15 without a set.
int32_t ExtendFormats(PluginExportRecord* record);
// The raw answer of the entry's owner (or delegate) to the selector, loading it first; 15
// without a set, 16 for an index outside the list, or the load's failure.
[[nodiscard]] int32_t CallFormatPlugIn(int32_t index, int32_t selector, void* record, bool delegate);
// 10001 with the entry index of the last plug-in that claims the file; 0 when none; 15.
[[nodiscard]] int32_t FindReaderForFile(PluginFileTypeRecord* record, int32_t* index);

// Format list accessors: 15 without a list, 16 for an index outside it; out has the field's size.
[[nodiscard]] int32_t GetFormatExtension(int32_t index, char out[8]);
[[nodiscard]] int32_t GetFormatTypeName(int32_t index, char out[128]);
[[nodiscard]] int32_t GetFormatMenuText(int32_t index, char out[128]);
[[nodiscard]] int32_t GetFormatOwnerIndex(int32_t index, int32_t* out);
// The first entry whose extension equals the text ignoring case: 15, 20 empty list, 6 none.
[[nodiscard]] int32_t FindFormatByExtension(const char* extension, int32_t* index);
int32_t ClearFormatList();
// The list sorted by menu text, the order of a dialog filter's pairs: 15, 20 empty list.
[[nodiscard]] int32_t SortFormatList();
// An open or save dialog filter: pairs of texts, each ending in a zero, and an empty text. With
// withAll the first pair covers every extension ("All formats", or text 0 of the "plugin text"
// list). The list is sorted by menu text first. 15, 20 empty list, 21 when size is too small.
[[nodiscard]] int32_t BuildFileDialogFilter(char* out, uint32_t size, bool withAll);
// HostShowProgress becomes procedure, or the default one for null.
using PlugInProgressProc = int32_t (*)(const char* text, int32_t done, int32_t total);
int32_t SetProgressEntry(PlugInProgressProc procedure);

// Text index of the application's "plugin text" list, or the fallback.
std::string GetPluginText(const char* fallback, int32_t index);

// Copies a text a plug-in wrote into a field of size bytes, within the field: the result is
// always terminated.
void CopyPlugInText(char* out, size_t outSize, const char* field, size_t fieldSize);
