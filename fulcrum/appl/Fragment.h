#pragma once
// Code fragments: shared libraries that add named procedures and data to the running program.
// A fragment's "fentry_" export registers its symbols in the fragment's symbol table; callers
// then reach them by a reference "fragment|symbol". The application's fragment system loads a
// fragment on first use from the folders of its search path, all inside the program's folder,
// and unloads it on request or with the system.
//
// Library interface: a library named after the fragment with the extension ".dll" may export,
// with C linkage, functions taking a CFragmentData& (valid only during the call):
//   int32_t fentry_(CFragmentData&)   once after loading; 0 = success
//   int32_t fexit_(CFragmentData&)    once before unloading; the answer is ignored
//   const char* information_(CFragmentData&), author_, copyright_, version_: texts it owns

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SymbolTable.h"

#include <cstdint>

class CFileSp;
class CFragment;
class CIxText;
class CResourceEnv;

// Symbol classes of the framework.
inline constexpr int32_t kFragmentSymbolClass = int32_t(FourCC("frag"));
inline constexpr int32_t kProcedureSymbolClass = int32_t(FourCC("proc"));
inline constexpr int32_t kDataSymbolClass = int32_t(FourCC("data"));

// What a fragment's exports receive: the fragment and its four data words.
class CFragmentData : public CBaseObject {
public:
    CFragmentData(CFragment* fragment = nullptr, intptr_t* data = nullptr) : fragment_(fragment), data_(data) {}
    CFragmentData(const CFragmentData& other) : CBaseObject(), fragment_(other.fragment_), data_(other.data_) {}
    CFragmentData& operator=(const CFragmentData& other)
    {
        fragment_ = other.fragment_;
        data_ = other.data_;
        return *this;
    }

    CFragment* Fragment() const { return fragment_; }
    void SetFragment(CFragment* fragment) { fragment_ = fragment; }
    intptr_t Data0() const { return data_[0]; }
    intptr_t Data1() const { return data_[1]; }
    intptr_t Data2() const { return data_[2]; }
    intptr_t Data3() const { return data_[3]; }
    void SetData0(intptr_t v) { data_[0] = v; }
    void SetData1(intptr_t v) { data_[1] = v; }
    void SetData2(intptr_t v) { data_[2] = v; }
    void SetData3(intptr_t v) { data_[3] = v; }

private:
    CFragment* fragment_;
    intptr_t* data_;
};

using CFragmentEntryProc = int32_t (*)(CFragmentData&);
using CFragmentTextProc = const char* (*)(CFragmentData&);

class CFragment : public CBaseObject {
public:
    static constexpr uint32_t kNameSize = 32;

    // Loads the library from the first folder of the list that holds it; result 0 on success.
    CFragment(int32_t& result, const char* name, const CIxText* searchPath, bool report);
    // Loads it from one folder.
    CFragment(int32_t& result, const char* name, const char* path, bool report);
    CFragment(const CFragment&) = delete;
    CFragment& operator=(const CFragment&) = delete;
    ~CFragment() override;

    bool IsValid() const { return valid_ && linked_; }
    const char* Name() const { return name_; }
    const char* Information() { return Text_("information_"); }
    const char* Author() { return Text_("author_"); }
    const char* Copyright() { return Text_("copyright_"); }
    const char* Version() { return Text_("version_"); }
    CSymbolTable& Symbols() { return symbols_; }
    intptr_t* Data() { return data_; }

    [[nodiscard]] int32_t GetProcedure(void*& procedure, const char* name);
    [[nodiscard]] int32_t GetData(void*& data, const char* name);
    [[nodiscard]] int32_t GetSymbol(char*& symbol, const char* name, int32_t cls);
    [[nodiscard]] int32_t GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* name, int32_t cls);
    // The library's export of that name; 6 when it has none.
    [[nodiscard]] int32_t GetInterfaceProc(const char* name, void*& procedure) const;

    [[nodiscard]] int32_t LinkLibrary(const char* name, const CIxText* searchPath, bool report);
    [[nodiscard]] int32_t LinkLibrary(const char* name, const char* path, bool report);
    // Runs "fexit_", unloads the library and forgets its symbols.
    int32_t UnlinkLibrary();

    // The library file in a folder of the program: the folder, a separator, the name and
    // ".dll". -120 for a name that is no plain file name or a folder outside the program's.
    [[nodiscard]] static int32_t BuildPathName(const char* folder, const char* name, CFileSp& out);

private:
    template <class Where>
    void Construct_(int32_t& result, const char* name, Where where, bool report);
    int32_t Load_(const CFileSp& file, bool report);
    const char* Text_(const char* exportName);

    void* module_ = nullptr;
    char name_[kNameSize] = {};
    intptr_t data_[4] = {};
    CSymbolTable symbols_;
    bool linked_ = false;
    bool valid_ = false;
};

class CFragmentSys : public CSymbolTable {
public:
    CFragmentSys();
    CFragmentSys(const CFragmentSys&) = delete;
    CFragmentSys& operator=(const CFragmentSys&) = delete;
    ~CFragmentSys() override;

    bool IsValid() const;
    // The folder list of that name in the environment.
    [[nodiscard]] int32_t SetSearchPath(CResourceEnv* environment, const char* listName);
    // Takes the list over; null leaves the system without a search path.
    void SetSearchPath(CIxText* list);
    const CIxText* SearchPathA() const { return searchPath_; }

    // The loaded fragment of that name, loaded now when it is not yet.
    [[nodiscard]] int32_t GetFragment(CFragment*& fragment, const char* name, const char* path, bool report);
    [[nodiscard]] int32_t GetProcedure(void*& procedure, const char* fragment, const char* name);
    [[nodiscard]] int32_t GetData(void*& data, const char* fragment, const char* name);
    [[nodiscard]] int32_t GetSymbol(char*& symbol, const char* fragment, const char* name, int32_t cls, bool report);
    [[nodiscard]] int32_t GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* fragment,
                                    const char* name, int32_t cls, bool report);
    [[nodiscard]] int32_t ReleaseFragment(const char* name);
    [[nodiscard]] int32_t ReleaseAllFragments();

    // Splits "fragment|symbol"; each output has room for 32 characters.
    [[nodiscard]] static int32_t ParseRef(const char* reference, char* fragment, char* symbol);
    // The symbol a reference names; 26 for a symbol part "NULL", 0 and none for no reference.
    [[nodiscard]] static int32_t ResolveFromSRT(char*& symbol, const char* reference, int32_t cls,
                                                CFragmentSys* system);

private:
    CIxText* searchPath_ = nullptr;
};
