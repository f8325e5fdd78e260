#include "fulcrum/core/GrowableArrayLock.h"

CFcSemaphore& GrowableArrayLock()
{
    static CFcSemaphore lock(1);
    return lock;
}
