#pragma once
// CDeleteMaster: the question the delete command asks before deleting objects that other
// objects are instances of: delete the instances too, keep them (the first one takes the
// master's place), or cancel. Laid out from "delete master" of deletemaster.dat and run modally.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CResourceEnv;
class CUICmFunction;

class CDeleteMaster : public CUIHostCanvas {
public:
    // The answers: cancel, delete the instances too, keep the instances.
    enum EAnswer : int32_t { kCancel = 0, kDeleteAll = 1, kKeepInstances = 2 };

    CDeleteMaster(CUICmFunction* function, CResourceEnv* env);
    ~CDeleteMaster() override = default;
    CDeleteMaster(const CDeleteMaster&) = delete;
    CDeleteMaster& operator=(const CDeleteMaster&) = delete;

    // Lays out "delete master" and binds its three buttons: 0, the layout's error or 6 for a
    // missing button.
    int32_t SetupDialog(CResourceEnv* env) override;
    // A button ends the modal run with its answer.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Shows the dialog modally until a button answers; cancel when the window is closed.
    EAnswer Ask();
    EAnswer Answer() const { return answer_; }

private:
    EAnswer answer_ = kCancel;
};

// Makes the dialog from the environment, asks and destroys it: the answer, or cancel when the
// dialog cannot be made (nothing is deleted on a question nobody saw).
int32_t AskDeleteMaster(CUICmFunction* function, CResourceEnv* env);
