#include "imagegate/psplugins/PSPluginRegistry.h"

#include <cstdio>
#include <cstring>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSHostPopup.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// The kinds' index capacities, as the menus were sized for them.
constexpr int32_t kPSRegScanSteps = 128;

int32_t PSRegCapacity(uint32_t kind, uint32_t subkind)
{
    switch (kind) {
    case kPlugInAcquire:
        return 256;
    case kPlugInExport:
        return 128;
    case kPlugInFilter:
        return 512;
    case kPlugInFormat:
        return subkind == kPlugInReads || subkind == kPlugInSaves ? 128 : 256;
    default:
        return 0;
    }
}

bool PSRegFits(const sPSPluginRecord& r, uint32_t kind, uint32_t subkind)
{
    if (!r.enabled || r.kind != kind)
        return false;
    if (kind == kPlugInFormat && subkind == kPlugInReads)
        return r.canRead != 0;
    if (kind == kPlugInFormat && subkind == kPlugInSaves)
        return r.canWrite != 0;
    return true;
}

// The records the index being sorted points into (the registry runs on one thread).
const std::vector<sPSPluginRecord>* gPSRegSorted = nullptr;

int16_t PSRegCompareByName(const void* a, const void* b)
{
    const auto& records = *gPSRegSorted;
    return CompareNoCase(records[size_t(*static_cast<const int16_t*>(a))].name,
                         records[size_t(*static_cast<const int16_t*>(b))].name);
}

uint8_t PSRegWalkFilter(const char* path, void*)
{
    char name[256];
    FileNameOfPath(path, name, sizeof name);
    return IsPlugInFileName(name);
}

int32_t PSRegWalkAction(const CFileSp& spec, void* data)
{
    return static_cast<CPlugInRegistry*>(data)->ScanPlugInFile(spec.Path());
}

// A resource's text from its third byte on, cut to size - 1 characters and its own bytes.
void PSRegResourceText(const std::vector<uint8_t>& bytes, char* out, uint32_t size)
{
    uint32_t n = 0;
    for (size_t i = 2; i < bytes.size() && bytes[i] && n + 1 < size; ++i)
        out[n++] = char(bytes[i]);
    out[n] = 0;
}

} // namespace

void CPlugInRegistry::SetFolders(const char* pluginFolder, const char* extraFolder)
{
    folder_ = pluginFolder ? pluginFolder : "";
    extraFolder_ = extraFolder ? extraFolder : "";
}

void CPlugInRegistry::Reset()
{
    table_.Clear();
    ready_ = false;
}

int32_t CPlugInRegistry::HoldPlugInList(const sPSPluginRecord*& list, size_t& size)
{
    const auto& records = table_.Records();
    list = records.empty() ? nullptr : records.data();
    size = records.size();
    if (!list)
        return kNotFound;
    ++holds_;
    return kNoErr;
}

bool CPlugInRegistry::FindNextRecordOfKind(uint32_t kind, uint32_t subkind, int32_t& index,
                                           const sPSPluginRecord*& record) const
{
    const auto& records = table_.Records();
    for (size_t i = index < 0 ? 0 : size_t(index); i < records.size(); ++i)
        if (PSRegFits(records[i], kind, subkind)) {
            index = int32_t(i);
            record = &records[i];
            return true;
        }
    return false;
}

void CPlugInRegistry::ClearBusyFlags()
{
    for (sPSPluginRecord& r : table_.Records())
        if (r.enabled)
            r.inUse = 0;
}

void CPlugInRegistry::TerminatePlugInHost()
{
    CImageGate_PSHostPopup::DestroyPopupMenus();
    Reset();
    holds_ = 0;
}

void CPlugInRegistry::ReleasePlugInList()
{
    if (holds_ > 0 && --holds_ > 0)
        return;
    if (!rescanRequested_)
        return;
    rescanRequested_ = false;
    (void)Rescan();
}

int32_t LoadPlugInLibrary(const CFileSp*, void*& module)
{
    // The support library's place comes from another platform's registry, which this one does
    // not have: it is never found, so no plug-in that needs it is loaded.
    module = nullptr;
    return 1;
}

int32_t CPlugInRegistry::ScanPlugInFile(const char* path)
{
    char name[256];
    FileNameOfPath(path, name, sizeof name);
    if (!exclusions_.ExclusionListAllowsName(name) || !provider_)
        return kNoErr;
    void* module = provider_->Load(path);
    if (!module) {
        const CFileSp spec(path);
        if (LoadPlugInLibrary(&spec, module) != kNoErr || !module)
            return kNoErr;
    }
    std::vector<uint8_t> bytes;
    int32_t n = 1;
    for (; provider_->Resource(module, "PIPL", n, bytes); ++n) {
        sPSPluginRecord record;
        if (!ReadPlugInProperties(bytes.data(), uint32_t(bytes.size()), record))
            continue;
        CopyText(path, record.path, sizeof record.path);
        // Format plug-ins that declare neither reading nor writing are not supported here.
        if (record.kind == kPlugInFormat && !record.canRead && !record.canWrite)
            continue;
        table_.AddPlugInRecord(record, exclusions_);
    }
    if (n == 1)
        ScanLegacyResources_(module, path);
    provider_->Unload(module);
    return kNoErr;
}

void CPlugInRegistry::ScanLegacyResources_(void* module, const char* path)
{
    // Older plug-ins keep one resource per plug-in under "_" and the kind's code.
    static constexpr uint32_t kLegacyKinds[] = {kPlugInFormat, kPlugInAcquire, kPlugInExport, kPlugInFilter};
    for (const uint32_t kind : kLegacyKinds) {
        char type[6] = {'_'};
        FourCharCodeToText(kind, type + 1);
        std::vector<uint8_t> bytes, info;
        for (int32_t n = 1; n <= 0x7FFF && provider_->Resource(module, type, n, bytes); ++n) {
            sPSPluginRecord record;
            char plain[sPSPluginRecord::kNameSize];
            PSRegResourceText(bytes, plain, sizeof plain);
            if (kind == kPlugInFilter) {
                char category[sPSPluginRecord::kNameSize] = {};
                if (provider_->Resource(module, "PiMI", n, info))
                    PSRegResourceText(info, category, sizeof category);
                if (!category[0])
                    CopyText(defaultCategory_.c_str(), category, sizeof category);
                if (category[0]) {
                    AppendText(category, record.name, sizeof record.name);
                    AppendChar(kPlugInCategoryMark, record.name, sizeof record.name);
                }
            }
            AppendText(plain, record.name, sizeof record.name);
            record.kind = kind;
            record.legacyKind = kind;
            record.legacyIndex = uint16_t(n);
            std::snprintf(record.entryName, sizeof record.entryName, "ENTRYPOINT%d", int(n));
            CopyText(path, record.path, sizeof record.path);
            if (kind == kPlugInFormat)
                continue; // their format information is not read here
            table_.AddPlugInRecord(record, exclusions_);
        }
    }
}

int32_t CPlugInRegistry::Walk_(const char* folder)
{
    return WalkFolder(CFileSp(folder), &PSRegWalkFilter, &PSRegWalkAction, this, true);
}

int32_t CPlugInRegistry::Rescan()
{
    Reset();
    char exclusions[CFileSp::kMaxPath + 1];
    CopyText(folder_.c_str(), exclusions, sizeof exclusions);
    AppendPathPart(kPlugInExclusionFile, exclusions, sizeof exclusions);
    exclusions_.Load(exclusions);

    gWalkAborted = false;
    SetPointerBusy(true);
    char text[128];
    ReadLibraryText(text, 185, 2, sizeof text, "Looking for plug-ins...");
    CProgress* progress = OpenProgress(kPSRegScanSteps, text);
    // A plug-in folder that is not there holds no plug-ins: the list is ready and empty.
    int32_t result = IsFolderPath(folder_.c_str()) ? Walk_(folder_.c_str()) : int32_t(kNoErr);
    if (result != kStatusCancelled && !extraFolder_.empty())
        result = Walk_(extraFolder_.c_str()) == kStatusCancelled ? kStatusCancelled : kNoErr;
    SetPointerBusy(false);
    if (progress)
        CloseProgress(progress);
    CallAppCallback();
    if (result == kNoErr || result == kStatusCancelled) {
        // A cache that cannot be written only costs the next run a scan.
        (void)table_.WriteCache(folder_.c_str());
        ready_ = true;
    }
    return result;
}

int32_t CPlugInRegistry::EnsurePlugInList()
{
    if (ready_)
        return kNoErr;
    if (table_.ReadCache(folder_.c_str()) == kNoErr)
        ready_ = true;
    else
        (void)Rescan();
    return kNoErr;
}

int32_t CPlugInRegistry::BuildKindIndex(uint32_t kind, uint32_t subkind, std::vector<int16_t>& indices)
{
    indices.clear();
    const int32_t capacity = PSRegCapacity(kind, subkind);
    if (!capacity)
        return 1;
    EnsurePlugInList();
    const auto& records = table_.Records();
    int32_t result = kNoErr;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!PSRegFits(records[i], kind, subkind))
            continue;
        if (int32_t(indices.size()) == capacity || i > 0x7FFF) {
            result = kErrOutOfMemory; // the index keeps what fitted
            static bool told = false;
            if (!told) {
                told = true;
                NotifyErrorText(185, 1, "There are more plug-ins of one kind than the plug-in list can hold.");
            }
            break;
        }
        indices.push_back(int16_t(i));
    }
    gPSRegSorted = &records;
    HeapSortRecords(indices.data(), int32_t(indices.size()), sizeof(int16_t), &PSRegCompareByName);
    gPSRegSorted = nullptr;
    return result;
}

int32_t CPlugInRegistry::FindPlugInByName(const char* name, uint32_t kind, uint32_t subkind)
{
    EnsurePlugInList();
    const auto& records = table_.Records();
    for (size_t i = 0; name && i < records.size(); ++i)
        if (PSRegFits(records[i], kind, subkind) && CompareNoCase(records[i].name, name) == 0)
            return int32_t(i);
    char file[256];
    for (size_t i = 0; name && i < records.size(); ++i) {
        if (!PSRegFits(records[i], kind, subkind))
            continue;
        FileNameOfPath(records[i].path, file, sizeof file);
        if (CompareNoCase(file, name) == 0)
            return int32_t(i);
    }
    return -1;
}

// ---- Format plug-ins ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kPSRegAnyType = 0x3F3F3F3F;  // '????'
constexpr uint32_t kPSRegNoExtension = 0x20202020; // four blanks

// The extension code of a text, or of the type taken as an extension when there is no text.
uint32_t PSRegExtensionCode(uint32_t type, const char* extension)
{
    uint32_t code = 0;
    if (extension && extension[0])
        ExtensionToCode(extension, code);
    else
        code = NormalizeExtensionCode(type);
    return code;
}

bool PSRegReadsType(const sPSPluginRecord& r, uint32_t type)
{
    for (int32_t i = 0; i < r.readTypeCount; ++i)
        if (r.readTypes[i] == type)
            return true;
    return false;
}

bool PSRegReadsExtension(const sPSPluginRecord& r, uint32_t code)
{
    if (!code || code == kPSRegNoExtension)
        return false;
    for (int32_t i = 0; i < r.readExtensionCount; ++i)
        if (NormalizeExtensionCode(r.readExtensions[i]) == code)
            return true;
    return false;
}

// What a matched plug-in answers as its type.
uint32_t PSRegAnswerType(const sPSPluginRecord& r, uint32_t code)
{
    return r.writeType ? r.writeType : r.readTypeCount ? r.readTypes[0] : code;
}

} // namespace

bool CPlugInRegistry::FindFormatPlugInForReading(uint32_t type, const char* extension, char* name, int32_t size,
                                                 uint32_t& typeOut, bool onlyActive)
{
    EnsurePlugInList();
    const uint32_t code = PSRegExtensionCode(type, extension);
    const bool byType = type != 0 && type != kPSRegAnyType;
    for (const sPSPluginRecord& r : table_.Records()) {
        if (!PSRegFits(r, kPlugInFormat, kPlugInReads) || (onlyActive && !r.readerActive))
            continue;
        if (byType ? !PSRegReadsType(r, type) : !PSRegReadsExtension(r, code))
            continue;
        if (name)
            CopyText(r.name, name, size);
        typeOut = byType ? type : PSRegAnswerType(r, code);
        return true;
    }
    return false;
}

uint32_t CPlugInRegistry::FindFormatPlugInForWriting(const char* extension, char* name, int32_t size)
{
    EnsurePlugInList();
    const uint32_t code = PSRegExtensionCode(0, extension);
    for (const sPSPluginRecord& r : table_.Records()) {
        if (!PSRegFits(r, kPlugInFormat, kPlugInSaves) || !PSRegReadsExtension(r, code))
            continue;
        if (name)
            CopyText(r.name, name, size);
        return PSRegAnswerType(r, code);
    }
    return 0;
}

uint32_t CPlugInRegistry::FormatPlugInWriteType(const char* name)
{
    EnsurePlugInList();
    for (const sPSPluginRecord& r : table_.Records())
        if (name && PSRegFits(r, kPlugInFormat, kPlugInSaves) && CompareNoCase(r.name, name) == 0)
            return r.writeType;
    return 0;
}

int32_t CPlugInRegistry::SetFormatReaderMenuItems(uint32_t type, const char* extension, const char* name,
                                                  bool activate)
{
    EnsurePlugInList();
    const uint32_t code = PSRegExtensionCode(type, extension);
    int32_t result = 1;
    for (sPSPluginRecord& r : table_.Records()) {
        if (!PSRegFits(r, kPlugInFormat, kPlugInReads))
            continue;
        if ((type && PSRegReadsType(r, type)) || PSRegReadsExtension(r, code) ||
            (name && CompareNoCase(r.name, name) == 0)) {
            r.readerActive = activate ? r.canRead : 0;
            result = kNoErr;
        }
    }
    return result;
}

int32_t CPlugInRegistry::SetFormatWriterMenuItems(const char* extension, const char* name, bool activate)
{
    EnsurePlugInList();
    const uint32_t code = PSRegExtensionCode(0, extension);
    int32_t result = 1;
    for (sPSPluginRecord& r : table_.Records()) {
        if (!PSRegFits(r, kPlugInFormat, kPlugInSaves))
            continue;
        if (PSRegReadsExtension(r, code) || (name && CompareNoCase(r.name, name) == 0)) {
            r.writerActive = activate ? r.canWrite : 0;
            result = kNoErr;
        }
    }
    return result;
}

namespace {

// Every reading ('Read') or writing ('Save') format plug-in's item on, as far as it can, or off.
int32_t PSRegSetAllItems(std::vector<sPSPluginRecord>& records, uint32_t subkind, bool activate)
{
    int32_t result = 1;
    for (sPSPluginRecord& r : records)
        if (PSRegFits(r, kPlugInFormat, subkind)) {
            if (subkind == kPlugInReads)
                r.readerActive = activate ? r.canRead : 0;
            else
                r.writerActive = activate ? r.canWrite : 0;
            result = kNoErr;
        }
    return result;
}

} // namespace

int32_t CPlugInRegistry::SetAllFormatReaderMenuItems(bool activate)
{
    EnsurePlugInList();
    return PSRegSetAllItems(table_.Records(), kPlugInReads, activate);
}

int32_t CPlugInRegistry::SetAllFormatWriterMenuItems(bool activate)
{
    EnsurePlugInList();
    return PSRegSetAllItems(table_.Records(), kPlugInSaves, activate);
}

// ---- Sorted views ---------------------------------------------------------------------------------

CPSPluginsList::CPSPluginsList(CPlugInRegistry& registry, uint32_t kind, uint32_t subkind) : registry_(registry)
{
    valid_ = registry.BuildKindIndex(kind, subkind, indices_) == kNoErr;
}

const sPSPluginRecord* CPSPluginsList::Nth_(int32_t n) const
{
    if (!valid_ || n < 0 || n >= int32_t(indices_.size()))
        return nullptr;
    const size_t at = size_t(indices_[size_t(n)]);
    return at < registry_.Records().size() ? &registry_.Records()[at] : nullptr;
}

int32_t CPSPluginsList::CopyCStringFor_Nth_Plugin(int32_t n, char* buffer, int32_t size) const
{
    const sPSPluginRecord* r = Nth_(n);
    if (!r || !r->enabled || !r->name[0])
        return 1;
    CopyText(r->name, buffer, size);
    return kNoErr;
}

int32_t CPSPluginsList::CopyCStringFor_Nth_PluginCategory(int32_t n, char* buffer, int32_t size) const
{
    const sPSPluginRecord* r = Nth_(n);
    if (!r || !r->enabled || !r->name[0])
        return 1;
    CopyText(r->name, buffer, size);
    if (char* mark = std::strchr(buffer, kPlugInCategoryMark))
        *mark = 0;
    return kNoErr;
}

int32_t CPSPluginsList::CopyCStringFor_Nth_PluginCategoryAndName(int32_t n, char* category, int32_t categorySize,
                                                                 char* name, int32_t nameSize) const
{
    const sPSPluginRecord* r = Nth_(n);
    if (!r)
        return 1;
    if (!r->enabled) {
        CopyText("", category, categorySize);
        CopyText("", name, nameSize);
        return kNoErr;
    }
    if (!r->name[0])
        return 1;
    const char* mark = std::strchr(r->name, kPlugInCategoryMark);
    if (!mark) {
        CopyText(r->name, category, categorySize);
        CopyText("", name, nameSize);
        return kNoErr;
    }
    const int32_t length = int32_t(mark - r->name) + 1;
    CopyText(r->name, category, categorySize < length ? categorySize : length);
    CopyText(mark + 1, name, nameSize);
    return kNoErr;
}

void AddFormatReaderFilters(char* buffer, int32_t& position, int32_t size)
{
    AddFormatReaderFilters(LibraryPlugInRegistry(), buffer, position, size);
}

void AddFormatWriterFilters(char* buffer, int32_t& position, int32_t size)
{
    AddFormatWriterFilters(LibraryPlugInRegistry(), buffer, position, size);
}

void AddFormatReaderFilters(const CPlugInRegistry& registry, char* buffer, int32_t& position, int32_t size)
{
    for (const sPSPluginRecord& r : registry.Records()) {
        if (!r.enabled || r.kind != kPlugInFormat || !r.canRead || !r.readerActive)
            continue;
        for (int32_t i = 0; i < r.readExtensionCount && i < sPSPluginRecord::kMaxTypes; ++i) {
            const uint32_t code = NormalizeExtensionCode(r.readExtensions[i]);
            if (code == 0 || FindReaderByExtension(0, code) >= 0)
                continue;
            char extension[5];
            ExtensionCodeToText(code, extension);
            if (TypeListAddEntry(PlugInDisplayName(r), extension, buffer, position, size) != 0)
                return;
        }
    }
}

void AddFormatWriterFilters(const CPlugInRegistry& registry, char* buffer, int32_t& position, int32_t size)
{
    for (const sPSPluginRecord& r : registry.Records()) {
        if (!r.enabled || r.kind != kPlugInFormat || !r.canWrite || !r.writerActive)
            continue;
        const uint32_t code = NormalizeExtensionCode(r.writeExtension);
        if (code == 0 || FindWriterByExtension(0, code) >= 0)
            continue;
        char extension[5];
        ExtensionCodeToText(code, extension);
        if (TypeListAddEntry(PlugInDisplayName(r), extension, buffer, position, size) != 0)
            return;
    }
}
