#pragma once
// Symbol tables: names mapped to addresses, a four-character class and two user words, kept
// sorted by name for halving searches. The code-fragment system keeps the symbols of each
// loaded library in one.

#include "fulcrum/core/DynTable.h"

#include <cstdint>

class CSpoolSys;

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

// Where a table lives and how it grows: by default no entries at first, 32 at each growth.
class CSymTabCreation : public CBaseObject {
public:
    CSymTabCreation(CSpoolSys* spoolSystem = nullptr, const CDynParms& growth = CDynParms(0, 32))
        : spoolSystem_(spoolSystem), growth_(growth)
    {
    }
    CSymTabCreation(const CSymTabCreation& other) : CBaseObject(), spoolSystem_(other.spoolSystem_), growth_(other.growth_) {}
    CSymTabCreation& operator=(const CSymTabCreation& other)
    {
        spoolSystem_ = other.spoolSystem_;
        growth_ = other.growth_;
        return *this;
    }

    CSpoolSys* SpoolSystem() const { return spoolSystem_; }
    const CDynParms& DynParms() const { return growth_; }

private:
    CSpoolSys* spoolSystem_;
    CDynParms growth_;
};

// A symbol table is private and unnamed.
class CSymTabParms : public CBaseObject {};

class CSymbolTable : public CDynTable<CSymbolTableEntry> {
public:
    CSymbolTable(const CSymTabCreation& creation = CSymTabCreation(), const CSymTabParms& parms = CSymTabParms());
    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;

    // Appends an entry; names are not checked for duplicates. 12 when the table cannot grow.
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
    int32_t SortByName();

    bool NeedsSorting() const { return needsSorting_; }
    void SetSorted() { needsSorting_ = false; }
    void SetUnsorted() { needsSorting_ = true; }
    // Byte-wise order of the names as unsigned characters: -1, 0 or +1.
    static int32_t SymbolNameSortP(const CSymbolTableEntry* a, const CSymbolTableEntry* b);

private:
    bool needsSorting_ = false;
};
