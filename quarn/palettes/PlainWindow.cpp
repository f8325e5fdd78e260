/*
 * Keeps the layout name given at construction, a null one as empty text, and passes it to
 * SetupFromRes during setup.
 */
#include "quarn/palettes/PlainWindow.h"

#include "fulcrum/core/ResultCodes.h"

CPlainWindow::CPlainWindow(CUICmFunction* function, CResourceEnv* env, const char* layout)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), layout_(layout ? layout : "")
{
}

int32_t CPlainWindow::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    return SetupFromRes(*env, layout_.c_str());
}
