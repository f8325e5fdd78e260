#include "quarn/edit/EditKeys.h"

#include "fulcrum/appl/Appl.h"

SEditKeys SEditKeys::FromApplication()
{
    SEditKeys keys;
    if (CAppl* appl = CAppl::Appl()) {
        keys.shift = appl->ShiftDown();
        keys.control = appl->ControlDown();
        keys.option = appl->OptionDown();
        keys.command = appl->CommandDown();
        keys.space = appl->SpaceDown();
        keys.capsLock = appl->CapsLockDown();
    }
    return keys;
}
