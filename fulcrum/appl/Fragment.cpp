#include "fulcrum/appl/Fragment.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/SystemInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

constexpr const char* kNotAvailable = "[not available]";
constexpr const char* kLoadErrorText = "Error linking code fragment \"%s\", code %d.";
constexpr const char* kNotFoundText = "Error while linking the code fragment \"%s\" (library not found).";
constexpr const char* kNoSearchPathText = "Error while linking the code fragment \"%s\" (no search path available).";

// Notifications are entries 1 to 3 of the application's "strings_" list, in English when the
// list lacks them.
enum : uint32_t { kLoadErrorEntry = 1, kNotFoundEntry = 2, kNoSearchPathEntry = 3 };

void Notify(uint32_t entry, const char* builtIn, const char* name, int32_t code = 0)
{
    const std::string format = IxFormat_(builtIn, entry);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), name, int(code));
    if (CAppl* appl = CAppl::Appl())
        appl->NotifyError(text);
}

// A fragment name becomes a file name: it may not name another folder.
bool IsPlainName(const char* name)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "/\\:") == nullptr;
}

// Resolves a path inside the program's folder, through the application when there is one.
int32_t ResolveInProgram(const std::string& relative, CFileSp& out)
{
    const std::string program = platform::ProgramFolder();
    if (program.empty())
        return kErrInvalidParameter;
    int32_t r = 0;
    if (CAppl* appl = CAppl::Appl())
        r = appl->ResolveApplRelative(relative.c_str(), out);
    else
        r = out.Set((program + relative).c_str());
    if (r)
        return r;
    // Folders come from resource files: none may lead out of the program's folder.
    if (std::strncmp(out.Path(), program.c_str(), program.size()) != 0)
        return kErrInvalidPath;
    return 0;
}

} // namespace

// ---- Fragment ---------------------------------------------------------------------------------

CFragment::CFragment(int32_t& result, const char* name, const CIxText* searchPath, bool report)
{
    Construct_(result, name, searchPath, report);
}

CFragment::CFragment(int32_t& result, const char* name, const char* path, bool report)
{
    Construct_(result, name, path, report);
}

template <class Where>
void CFragment::Construct_(int32_t& result, const char* name, Where where, bool report)
{
    result = kErrFailedCreation;
    if (name)
        std::strncpy(name_, name, kNameSize - 1);
    if (!symbols_.IsValid())
        return;
    result = LinkLibrary(name, where, report);
    valid_ = result == 0;
}

CFragment::~CFragment()
{
    UnlinkLibrary();
    valid_ = false;
}

int32_t CFragment::BuildPathName(const char* folder, const char* name, CFileSp& out)
{
    if (!IsPlainName(name))
        return kErrInvalidPath;
    std::string path = folder ? folder : "";
    if (CFileSp::IsUniversalRP(path.c_str())) {
        std::string relative;
        if (const int32_t r = CFileSp::ResolveUniversalText(path.c_str(), relative))
            return r;
        path = relative;
    }
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name;
    path += ".dll";
    return ResolveInProgram(path, out);
}

int32_t CFragment::Load_(const CFileSp& file, bool)
{
    errno = 0;
    module_ = dlopen(file.Path(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        int32_t code = FulcrumWinError_();
        if (code == 0)
            code = kErrGeneric;
        Notify(kLoadErrorEntry, kLoadErrorText, name_, code);
        return code;
    }
    linked_ = true;
    void* entry = nullptr;
    if (GetInterfaceProc("fentry_", entry) != 0)
        return 0;
    CFragmentData data(this, data_);
    return reinterpret_cast<CFragmentEntryProc>(entry)(data);
}

int32_t CFragment::LinkLibrary(const char* name, const CIxText* searchPath, bool report)
{
    if (linked_)
        return kErrUnexpectedStatus;
    if (!name || std::strlen(name) >= kNameSize)
        return kErrTooManyEntries;
    if (!IsPlainName(name))
        return kErrInvalidParameter;
    if (!searchPath || searchPath->Entries() == 0)
        return kErrNotFound;
    for (uint32_t i = 0; i < searchPath->Entries(); ++i) {
        CFileSp file;
        int32_t r = BuildPathName(searchPath->Text(i), name, file);
        if (r == 0)
            r = CFile(file).Exists();
        if (r == kErrInvalidPath || r == kErrFileNotFound || r == kErrInvalidParameter)
            continue;
        if (r)
            return r;
        return Load_(file, report);
    }
    if (report)
        Notify(kNotFoundEntry, kNotFoundText, name);
    return kErrFileNotFound;
}

int32_t CFragment::LinkLibrary(const char* name, const char* path, bool report)
{
    const char* folders[] = {path ? path : ""};
    const CIxText one(folders, 1);
    return LinkLibrary(name, &one, report);
}

int32_t CFragment::UnlinkLibrary()
{
    int32_t result = 0;
    if (linked_) {
        void* exitProc = nullptr;
        if (GetInterfaceProc("fexit_", exitProc) == 0) {
            CFragmentData data(this, data_);
            (void)reinterpret_cast<CFragmentEntryProc>(exitProc)(data);
        }
        if (dlclose(module_) != 0)
            result = kErrGeneric;
        module_ = nullptr;
        linked_ = false;
    }
    if (symbols_.IsValid())
        symbols_.RemoveAllSymbols(true);
    return result;
}

int32_t CFragment::GetInterfaceProc(const char* name, void*& procedure) const
{
    procedure = module_ && name ? dlsym(module_, name) : nullptr;
    return procedure ? 0 : kErrNotFound;
}

const char* CFragment::Text_(const char* exportName)
{
    void* proc = nullptr;
    if (GetInterfaceProc(exportName, proc) != 0)
        return kNotAvailable;
    CFragmentData data(this, data_);
    const char* text = reinterpret_cast<CFragmentTextProc>(proc)(data);
    return text ? text : kNotAvailable;
}

int32_t CFragment::GetProcedure(void*& procedure, const char* name)
{
    char* symbol = nullptr;
    const int32_t r = GetSymbol(symbol, name, kProcedureSymbolClass);
    procedure = symbol;
    return r;
}

int32_t CFragment::GetData(void*& data, const char* name)
{
    char* symbol = nullptr;
    const int32_t r = GetSymbol(symbol, name, kDataSymbolClass);
    data = symbol;
    return r;
}

int32_t CFragment::GetSymbol(char*& symbol, const char* name, int32_t cls)
{
    return symbols_.GetSymbol(symbol, name, cls);
}

int32_t CFragment::GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* name, int32_t cls)
{
    return symbols_.GetSymbol(symbol, user0, user1, name, cls);
}

// ---- Fragment system ----------------------------------------------------------------------

CFragmentSys::CFragmentSys() : CSymbolTable(CSymTabCreation(CSymTabCreation::DefaultSystem(), CDynParms(32, 32))) {}

CFragmentSys::~CFragmentSys()
{
    if (IsValid())
        (void)ReleaseAllFragments();
    delete searchPath_;
}

bool CFragmentSys::IsValid() const
{
    return CSymbolTable::IsValid() && (!searchPath_ || searchPath_->IsValid());
}

int32_t CFragmentSys::SetSearchPath(CResourceEnv* environment, const char* listName)
{
    // The folder list is the 'ixtx' list of that name; without an environment there is none.
    if (!environment)
        return kErrNotFound;
    if (!listName)
        return kErrInvalidParameter;
    auto* list = new CIxText(*environment, listName, CIxText::kNone);
    if (!list)
        return kErrOutOfMemory;
    if (list->Result() != kNoErr) {
        const int32_t error = list->Result();
        delete list;
        return error;
    }
    SetSearchPath(list);
    return kNoErr;
}

void CFragmentSys::SetSearchPath(CIxText* list)
{
    if (list == searchPath_)
        return;
    delete searchPath_;
    searchPath_ = list;
}

int32_t CFragmentSys::GetFragment(CFragment*& fragment, const char* name, const char* path, bool report)
{
    fragment = nullptr;
    char* symbol = nullptr;
    const int32_t found = CSymbolTable::GetSymbol(symbol, name, kFragmentSymbolClass);
    if (found == 0) {
        fragment = reinterpret_cast<CFragment*>(symbol);
        return 0;
    }
    if (found != kErrNotFound)
        return found;
    if (!path && !searchPath_) {
        Notify(kNoSearchPathEntry, kNoSearchPathText, name ? name : "");
        return kErrNotFound;
    }
    int32_t result = 0;
    CFragment* made = path ? new CFragment(result, name, path, report) : new CFragment(result, name, searchPath_, report);
    if (!made)
        return kErrOutOfMemory;
    if (result) {
        delete made;
        return result;
    }
    if (const int32_t r = AddSymbol(reinterpret_cast<char*>(made), name, kFragmentSymbolClass, 0, 0)) {
        delete made;
        return r;
    }
    fragment = made;
    return 0;
}

int32_t CFragmentSys::GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* fragment,
                                const char* name, int32_t cls, bool report)
{
    symbol = nullptr;
    user0 = user1 = 0;
    CFragment* loaded = nullptr;
    if (const int32_t r = GetFragment(loaded, fragment, nullptr, report))
        return r;
    return loaded->GetSymbol(symbol, user0, user1, name, cls);
}

int32_t CFragmentSys::GetSymbol(char*& symbol, const char* fragment, const char* name, int32_t cls, bool report)
{
    intptr_t user0 = 0, user1 = 0;
    return GetSymbol(symbol, user0, user1, fragment, name, cls, report);
}

int32_t CFragmentSys::GetProcedure(void*& procedure, const char* fragment, const char* name)
{
    char* symbol = nullptr;
    const int32_t r = GetSymbol(symbol, fragment, name, kProcedureSymbolClass, true);
    procedure = symbol;
    return r;
}

int32_t CFragmentSys::GetData(void*& data, const char* fragment, const char* name)
{
    char* symbol = nullptr;
    const int32_t r = GetSymbol(symbol, fragment, name, kDataSymbolClass, true);
    data = symbol;
    return r;
}

int32_t CFragmentSys::ReleaseFragment(const char* name)
{
    uint32_t index = 0;
    if (const int32_t r = Index(name, index))
        return r;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return SmResult() ? SmResult() : kErrGeneric;
    const CSymbolTableEntry* entry = GetEntry(index);
    if (entry->Class() != kFragmentSymbolClass)
        return kErrUnexpectedType;
    delete reinterpret_cast<CFragment*>(entry->Symbol());
    Remove(index, 1);
    return 0;
}

int32_t CFragmentSys::ReleaseAllFragments()
{
    // Each entry goes with its fragment, so a walk that stops leaves no entry behind whose
    // fragment is gone.
    while (Used() > 0) {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return SmResult() ? SmResult() : kErrGeneric;
        const CSymbolTableEntry* entry = GetEntry(Used() - 1);
        if (entry->Class() != kFragmentSymbolClass)
            return kErrUnexpectedType;
        delete reinterpret_cast<CFragment*>(entry->Symbol());
        Remove(Used() - 1, 1);
    }
    return RemoveAllSymbols(false);
}

int32_t CFragmentSys::ParseRef(const char* reference, char* fragment, char* symbol)
{
    fragment[0] = symbol[0] = 0;
    const size_t length = reference ? strnlen(reference, 64) : 0;
    if (length < 3 || length > 63)
        return kErrInvalidFormat;
    // One part: up to the next '|' or the end, at most 31 characters.
    auto part = [&](size_t& at, char* out) -> int32_t {
        const size_t start = at;
        while (at < length && reference[at] != '|')
            ++at;
        const size_t n = at - start;
        if (n == 0)
            return kErrNotFound;
        if (n > CFragment::kNameSize - 1)
            return kErrTooManyEntries;
        std::memcpy(out, reference + start, n);
        out[n] = 0;
        return 0;
    };
    size_t at = 0;
    if (const int32_t r = part(at, fragment))
        return r;
    if (at >= length || reference[at] != '|')
        return kErrInvalidFormat;
    ++at;
    return part(at, symbol);
}

int32_t CFragmentSys::ResolveFromSRT(char*& symbol, const char* reference, int32_t cls, CFragmentSys* system)
{
    symbol = nullptr;
    if (!reference || !reference[0])
        return 0;
    char fragment[CFragment::kNameSize];
    char name[CFragment::kNameSize];
    if (const int32_t r = ParseRef(reference, fragment, name))
        return r;
    if (std::strcmp(name, "NULL") == 0)
        return kStatusHandled;
    if (!system)
        return kErrNotFound;
    return system->GetSymbol(symbol, fragment, name, cls, true);
}
