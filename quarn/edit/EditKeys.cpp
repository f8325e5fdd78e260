/*
 * Samples six host key states one after another into a plain value, so a caller keeps a snapshot
 * that later key changes do not touch.
 */
#include "quarn/edit/EditKeys.h"

#include "fulcrum/core/HostServices.h"

SEditKeys SEditKeys::FromApplication()
{
    SEditKeys keys;
    keys.shift = HostKeyHeld(EHostKey::kShift);
    keys.control = HostKeyHeld(EHostKey::kControl);
    keys.option = HostKeyHeld(EHostKey::kOption);
    keys.command = HostKeyHeld(EHostKey::kCommand);
    keys.space = HostKeyHeld(EHostKey::kSpace);
    keys.capsLock = HostKeyHeld(EHostKey::kCapsLock);
    return keys;
}
