#include "quarn/animui/TimePalette.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"

CTimePalette::CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style)
    : CUIHostCanvas(commands, env, style)
{
}

int32_t CTimePalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t error = SetupFromRes(*env, kLayoutName))
        return error;
    CElement* found = nullptr;
    if (HoElement() && HoElement()->FindByPathName(kSoloButtonName, found) == kNoErr)
        soloButton_ = dynamic_cast<CImElement*>(found);
    return kNoErr;
}
