#include "fulcrum/core/SymbolTable.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

#include <cstring>

namespace {

int32_t CompareNames(const char* a, const char* b)
{
    const int c = std::strncmp(a, b, CSymbolTableEntry::kNameSize);
    return (c > 0) - (c < 0);
}

} // namespace

CSymbolTableEntry::CSymbolTableEntry(char* symbol, const char* name, int32_t cls) : symbol_(symbol), class_(cls)
{
    SetName(name);
}

void CSymbolTableEntry::SetName(const char* name)
{
    std::memset(name_, 0, sizeof name_);
    if (name)
        std::strncpy(name_, name, kNameSize - 1);
}

CSpoolSys* CSymTabCreation::DefaultSystem()
{
    return HostScratchSpool();
}

CSymbolTable::CSymbolTable(const CSymTabCreation& creation, const CSymTabParms& parms)
    : CSpoolDynTable<CSymbolTableEntry>(creation, parms)
{
}

int32_t CSymbolTable::AddSymbol(char* symbol, const char* name, int32_t cls, intptr_t user0, intptr_t user1)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return HoldError_();
    CSymbolTableEntry entry(symbol, name, cls);
    entry.SetUser0(user0);
    entry.SetUser1(user1);
    if (!Grow(&entry, 1))
        return kErrExpansion;
    needsSorting_ = true;
    return 0;
}

int32_t CSymbolTable::SymbolNameSortP(const CSymbolTableEntry* a, const CSymbolTableEntry* b)
{
    return CompareNames(a->Name(), b->Name());
}

int32_t CSymbolTable::SortByName()
{
    if (!needsSorting_)
        return 0;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return HoldError_();
    Sort(&SymbolNameSortP);
    needsSorting_ = false;
    return 0;
}

int32_t CSymbolTable::Index(const char* name, uint32_t& index)
{
    index = UINT32_MAX;
    if (const int32_t r = SortByName())
        return r;
    if (Used() == 0 || !name)
        return kErrNotFound;
    CHolder holder(this);
    if (!holder.IsHeld())
        return HoldError_();
    // The name as an entry stores it: cut to 31 characters.
    const CSymbolTableEntry key(nullptr, name, 0);
    uint32_t lower = 1, upper = Used();
    while (lower <= upper) {
        const uint32_t middle = lower + (upper - lower) / 2;
        const int32_t c = CompareNames(key.Name(), GetEntry(middle - 1)->Name());
        if (c == 0) {
            index = middle - 1;
            return 0;
        }
        if (c < 0)
            upper = middle - 1;
        else
            lower = middle + 1;
    }
    return kErrNotFound;
}

int32_t CSymbolTable::Contains(const char* name)
{
    uint32_t index = 0;
    return Index(name, index);
}

int32_t CSymbolTable::GetSymbol(char*& symbol, intptr_t& user0, intptr_t& user1, const char* name, int32_t cls)
{
    symbol = nullptr;
    user0 = user1 = 0;
    uint32_t index = 0;
    if (const int32_t r = Index(name, index))
        return r;
    CHolder holder(this);
    if (!holder.IsHeld())
        return HoldError_();
    const CSymbolTableEntry* entry = GetEntry(index);
    if (entry->Class() != cls)
        return kErrUnexpectedType;
    symbol = entry->Symbol();
    user0 = entry->User0();
    user1 = entry->User1();
    return 0;
}

int32_t CSymbolTable::GetSymbol(char*& symbol, const char* name, int32_t cls)
{
    intptr_t user0 = 0, user1 = 0;
    return GetSymbol(symbol, user0, user1, name, cls);
}

int32_t CSymbolTable::RemoveSymbol(const char* name, bool optimize)
{
    uint32_t index = 0;
    if (const int32_t r = Index(name, index))
        return r;
    {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return HoldError_();
        Remove(index, 1);
    }
    if (optimize)
        Optimize();
    return 0;
}

int32_t CSymbolTable::RemoveAllSymbols(bool optimize)
{
    RemoveAll();
    if (optimize)
        Optimize();
    needsSorting_ = false;
    return 0;
}
