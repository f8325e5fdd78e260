// A fragment that registers one procedure and one table of data.
#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/tests/fragments/FragmentLog.h"

namespace {

int32_t Twice(int32_t v)
{
    return 2 * v;
}

// Not const, because the cast to char* in the entry could not drop constness.
int32_t gTable[3] = {7, 8, 9};

} // namespace

extern "C" int32_t fentry_(CFragmentData& data)
{
    FragmentLog("entry okfrag");
    // Adds to the old value instead of setting one, so repeated entries on the same data can be
    // counted.
    data.SetData0(data.Data0() + 1);
    CSymbolTable& symbols = data.Fragment()->Symbols();
    // A nonzero code ends the entry at once, and the table is then not registered.
    if (const int32_t r = symbols.AddSymbol(reinterpret_cast<char*>(&Twice), "twice", kProcedureSymbolClass, 3, 4))
        return r;
    return symbols.AddSymbol(reinterpret_cast<char*>(gTable), "table", kDataSymbolClass);
}

extern "C" int32_t fexit_(CFragmentData&)
{
    FragmentLog("exit okfrag");
    return 0;
}

extern "C" const char* information_(CFragmentData&)
{
    return "doubles numbers";
}
