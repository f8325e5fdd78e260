#pragma once
// Symbol tables: spooled tables of names mapped to addresses, a class and two user words,
// kept sorted by name for halving searches. The entries hold addresses, so a table is
// spooled only to scratch storage. The code-fragment system keeps the symbols of each
// loaded library in one.

#include "fulcrum/core/SpoolTable.h"

#include <cstdint>

class CSymbolTableEntry {
public:
    static constexpr uint32_t kNameSize = 32;

    CSymbolTableEntry() = default;
    // The name is cut to 31 characters.
    CSymbolTableEntry(char* symbol, const char* name, int32_t cls);

    char* Symbol() const { return symbol_; }
    const char* Name() const { return name_; }
    int32_t Class() const { return class_; }
    intptr_t User0() const { return user0_; }
    intptr_t User1() const { return user1_; }
    void SetSymbol(char* symbol) { symbol_ = symbol; }
    void SetName(const char* name);
    void SetClass(int32_t cls) { class_ = cls; }
    void SetUser0(intptr_t v) { user0_ = v; }
    void SetUser1(intptr_t v) { user1_ = v; }

private:
    char* symbol_ = nullptr;
    char name_[kNameSize] = {};
    int32_t class_ = 0;
    intptr_t user0_ = 0;
    intptr_t user1_ = 0;
};

// Where a table lives and how it grows: by default in the application's scratch environment,
// no entries at first, 32 at each growth.
class CSymTabCreation : public CSdtCreation<CSymbolTableEntry> {
public:
    CSymTabCreation(CSpoolSys* spoolSystem = DefaultSystem(), const CDynParms& growth = CDynParms(0, 32))
        : CSdtCreation<CSymbolTableEntry>(spoolSystem, growth)
    {
    }
    // The application's scratch environment; null before there is an application (the table
    // then stays in memory).
    static CSpoolSys* DefaultSystem();
};

// A symbol table is private and unnamed.
class CSymTabParms : public CSdtParms<CSymbolTableEntry> {};

// The table operations hold the table themselves; a caller that reads entries directly
// (GetEntry) holds it around them.
class CSymbolTable : public CSpoolDynTable<CSymbolTableEntry> {
public:
    CSymbolTable(const CSymTabCreation& creation = CSymTabCreation(), const CSymTabParms& parms = CSymTabParms());
    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;

    // Appends an entry; names are not checked for duplicates. 12 when the table cannot grow,
    // the hold's error when it cannot be held.
    [[nodiscard]] int32_t AddSymbol(char* symbol, const char* name, int32_t cls, intptr_t user0 = 0,
                                    intptr_t user1 = 0);
    // The entry's index in name order; 6 (index all ones) when the name is missing.
    [[nodiscard]] int32_t Index(const char* name, uint32_t& index);
    [[nodiscard]] int32_t Contains(const char* name);
    // Outputs cleared first; 14 when the entry is of another class.
    [[nodiscard]] int32_t GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* name, int32_t cls);
    [[nodiscard]] int32_t GetSymbol(char*& symbol, const char* name, int32_t cls);
    [[nodiscard]] int32_t RemoveSymbol(const char* name, bool optimize);
    int32_t RemoveAllSymbols(bool optimize);
    [[nodiscard]] int32_t SortByName();

    bool NeedsSorting() const { return needsSorting_; }
    void SetSorted() { needsSorting_ = false; }
    void SetUnsorted() { needsSorting_ = true; }
    // Byte-wise order of the names as unsigned characters: -1, 0 or +1.
    static int32_t SymbolNameSortP(const CSymbolTableEntry* a, const CSymbolTableEntry* b);

private:
    // The hold's recorded error, 1 when it recorded none.
    int32_t HoldError_() const { return SmResult() ? SmResult() : 1; }

    bool needsSorting_ = false;
};
