/*
 * Each call starts from an emptied list, and the first failed append ends the copying.
 */
#include "quarn/shell/QuarnApp.h"

#include "fulcrum/core/ResultCodes.h"

int32_t CQuarnApp::SetArguments(int32_t count, const char* const* vector)
{
    StringListClear(arguments_);
    for (int32_t i = 0; vector && i < count; ++i)
        if (int32_t err = StringListAppend(arguments_, vector[i]))
            return err;
    return kNoErr;
}
