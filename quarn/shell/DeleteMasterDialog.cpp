#include "quarn/shell/DeleteMasterDialog.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

constexpr const char* kDeleteMasterLayout = "delete master";

struct SDeleteMasterButton {
    const char* name;
    CDeleteMaster::EAnswer answer;
};
constexpr SDeleteMasterButton kDeleteMasterButtons[] = {
    {"delete all", CDeleteMaster::kDeleteAll},
    {"delete only master", CDeleteMaster::kKeepInstances},
    {"cancel", CDeleteMaster::kCancel},
};

} // namespace

CDeleteMaster::CDeleteMaster(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP) {}

int32_t CDeleteMaster::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kDeleteMasterLayout))
        return err;
    for (const SDeleteMasterButton& button : kDeleteMasterButtons) {
        const TKeyProc key = button.answer == kDeleteAll ? &CUIHostCanvas::DefIxImOKKey
                             : button.answer == kCancel  ? &CUIHostCanvas::DefIxImCancelKey
                                                         : nullptr;
        if (int32_t err = FindSetElementProcs(button.name, &CUIHostCanvas::DefIxImButton, nullptr, key))
            return err;
    }
    return kNoErr;
}

int32_t CDeleteMaster::DispatchUIMessage(CUIMessage* message)
{
    // Hidden, the dialog hears nothing: another window's "cancel" is that window's.
    if (!Visible())
        return kNoErr;
    if (message && message->MsgType() == CUIMessage::kUIMsgNotify && message->IDName()) {
        for (const SDeleteMasterButton& button : kDeleteMasterButtons) {
            if (std::strcmp(message->IDName(), button.name) == 0) {
                answer_ = button.answer;
                StopModal();
                return kStatusHandled;
            }
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

CDeleteMaster::EAnswer CDeleteMaster::Ask()
{
    answer_ = kCancel;
    if (!IsSetup() && Setup() != kNoErr)
        return kCancel;
    RunModal();
    return answer_;
}

int32_t AskDeleteMaster(CUICmFunction* function, CResourceEnv* env)
{
    std::unique_ptr<CDeleteMaster> dialog(new (std::nothrow) CDeleteMaster(function, env));
    if (!dialog || !dialog->IsValid())
        return CDeleteMaster::kCancel;
    return dialog->Ask();
}
