#pragma once
// The registry of compatible image plug-ins: the plug-in files of the plug-in folder (and of one
// further folder) scanned for their property lists or older per-kind resources, the records kept
// in the cache file, and the views of one kind sorted by name that menus and runs ask for.
//
// Plug-in files are libraries of another platform; reading their resources goes through a
// module provider. The program has none, so its list stays empty; tests give one of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "imagegate/psplugins/PSPluginRecords.h"

// Opens plug-in files and hands out their resources.
class CPlugInModuleProvider {
public:
    virtual ~CPlugInModuleProvider() = default;
    // A module for the file, or null when it is no plug-in library.
    virtual void* Load(const char* path) = 0;
    // The bytes of the n-th (from 1) resource of the type, in the module's order; false when
    // there is none.
    virtual bool Resource(void* module, const char* type, int32_t n, std::vector<uint8_t>& bytes) = 0;
    virtual void Unload(void* module) = 0;
    // The module's export of the name, or with a null name the export of the ordinal; null
    // when it has none. Plug-ins of another platform cannot run here: none by default.
    virtual void* Entry(void* /*module*/, const char* /*name*/, int32_t /*ordinal*/) { return nullptr; }
};

class CFileSp;

// The support library that some older plug-ins need before they load ("plugin.dll", found
// through another platform's registry), then the plug-in in its folder. That library never
// exists here: every call answers 1 and module stays null.
int32_t LoadPlugInLibrary(const CFileSp* file, void*& module);

class CPlugInRegistry {
public:
    static constexpr int32_t kNotFound = 1;

    // The provider is borrowed; null: no file is a plug-in library.
    void SetModuleProvider(CPlugInModuleProvider* provider) { provider_ = provider; }
    CPlugInModuleProvider* ModuleProvider() const { return provider_; }
    // The folder holding the plug-ins, the cache and the exclusion list; and the further folder
    // the user chose ("" for none).
    void SetFolders(const char* pluginFolder, const char* extraFolder);
    const std::string& Folder() const { return folder_; }
    const std::string& ExtraFolder() const { return extraFolder_; }
    // The default category of older filters without one.
    void SetDefaultFilterCategory(const char* category) { defaultCategory_ = category ? category : ""; }

    // Scans the plug-in folder and its subfolders, then the further folder, and caches the
    // records: 0, or 24 when the user cancelled (what was found so far is kept and cached).
    [[nodiscard]] int32_t Rescan();
    // Reads the cache, or rescans when it cannot be used: 0.
    int32_t EnsurePlugInList();
    bool IsReady() const { return ready_; }
    void Reset();
    // A plug-in file changed since the list was made: the list is scanned again when the run
    // that noticed it releases the list.
    void RequestRescan() { rescanRequested_ = true; }
    bool RescanRequested() const { return rescanRequested_; }
    // Holds the list for a run: 0 with the records (count in size), or 1 and null when there are
    // none (nothing is held then).
    int32_t HoldPlugInList(const sPSPluginRecord*& list, size_t& size);
    // Ends a run's use of the list: at the last hold's end (or without one), a requested rescan
    // runs.
    void ReleasePlugInList();
    // From index on, the next enabled record of the kind: true with its index and record.
    bool FindNextRecordOfKind(uint32_t kind, uint32_t subkind, int32_t& index, const sPSPluginRecord*& record) const;
    // Clears the in-use mark of every enabled record.
    void ClearBusyFlags();
    // Forgets the records and the plug-in pop-up menus; the list is no longer ready.
    void TerminatePlugInHost();

    // The records of one file: its property lists, else its older per-kind resources. 0, or 1
    // when the table cannot grow (ends the walk).
    int32_t ScanPlugInFile(const char* path);

    const std::vector<sPSPluginRecord>& Records() const { return table_.Records(); }
    CPlugInTable& Table() { return table_; }
    const CPlugInExclusions& Exclusions() const { return exclusions_; }

    // The enabled records of the kind (format plug-ins: 'Read' those that read, 'Save' those
    // that write) sorted by display name without regard to case: 0; 1 for an unknown kind.
    [[nodiscard]] int32_t BuildKindIndex(uint32_t kind, uint32_t subkind, std::vector<int16_t>& indices);
    // The enabled record of the kind whose display name, else whose file name, is name (any
    // case): its index, or -1.
    int32_t FindPlugInByName(const char* name, uint32_t kind, uint32_t subkind);

    // ---- Format plug-ins, for the format registry and the file-type lists ----
    // The first reading format plug-in (with onlyActive, whose reader item is on) that reads
    // the type (when it is neither 0 nor '????'), else the extension (the type itself taken as
    // one when there is no text): true with its display name and the type it reads.
    bool FindFormatPlugInForReading(uint32_t type, const char* extension, char* name, int32_t size,
                                    uint32_t& typeOut, bool onlyActive);
    // The type the first writing format plug-in for the extension writes, with its display name;
    // 0 when none does.
    uint32_t FindFormatPlugInForWriting(const char* extension, char* name, int32_t size);
    uint32_t FormatPlugInWriteType(const char* name);
    // Switches the menu items of the reading (writing) format plug-ins that match the type, the
    // extension or the display name: on (as far as they can read, write) or off. 0 when one
    // matched, else 1.
    int32_t SetFormatReaderMenuItems(uint32_t type, const char* extension, const char* name, bool activate);
    int32_t SetFormatWriterMenuItems(const char* extension, const char* name, bool activate);
    int32_t SetAllFormatReaderMenuItems(bool activate);
    int32_t SetAllFormatWriterMenuItems(bool activate);

private:
    void ScanLegacyResources_(void* module, const char* path);
    int32_t Walk_(const char* folder);

    CPlugInModuleProvider* provider_ = nullptr;
    std::string folder_;
    std::string extraFolder_;
    std::string defaultCategory_;
    CPlugInTable table_;
    CPlugInExclusions exclusions_;
    bool ready_ = false;
    bool rescanRequested_ = false;
    int32_t holds_ = 0;
};

// A view of one kind of the registry's plug-ins sorted by name.
class CPSPluginsList {
public:
    CPSPluginsList(CPlugInRegistry& registry, uint32_t kind, uint32_t subkind);

    bool IsValid() const { return valid_; }
    int32_t Get_NumNamesInList() const { return int32_t(indices_.size()); }
    // The n-th display name: 0; 1 when invalid, out of range, disabled or nameless.
    int32_t CopyCStringFor_Nth_Plugin(int32_t n, char* buffer, int32_t size) const;
    // The text before the category mark (the whole name without one).
    int32_t CopyCStringFor_Nth_PluginCategory(int32_t n, char* buffer, int32_t size) const;
    // Both parts (the name empty without a mark); a disabled record empties both and gives 0.
    int32_t CopyCStringFor_Nth_PluginCategoryAndName(int32_t n, char* category, int32_t categorySize, char* name,
                                                     int32_t nameSize) const;

private:
    const sPSPluginRecord* Nth_(int32_t n) const;

    const CPlugInRegistry& registry_;
    std::vector<int16_t> indices_;
    bool valid_ = false;
};

// The file-type lists' pairs of the format plug-ins of the library's registry: for every reading
// (writing) format plug-in whose item is on, each of its extensions that no built-in reader
// (writer) has, described by the plug-in's display name; the first pair that does not fit ends
// the work.
void AddFormatReaderFilters(char* buffer, int32_t& position, int32_t size);
void AddFormatWriterFilters(char* buffer, int32_t& position, int32_t size);
// The same over the records of a registry.
void AddFormatReaderFilters(const CPlugInRegistry& registry, char* buffer, int32_t& position, int32_t size);
void AddFormatWriterFilters(const CPlugInRegistry& registry, char* buffer, int32_t& position, int32_t size);
