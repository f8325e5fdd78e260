// A fragment whose entry refuses with code 5.
#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/tests/fragments/FragmentLog.h"

extern "C" int32_t fentry_(CFragmentData&)
{
    FragmentLog("entry refusing");
    return 5;
}

extern "C" int32_t fexit_(CFragmentData&)
{
    FragmentLog("exit refusing");
    return 0;
}
