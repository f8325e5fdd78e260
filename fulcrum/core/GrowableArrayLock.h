#pragma once
// The program-wide lock that code growing shared arrays from render threads takes around the
// reallocation (the candidate lists of a ray, for instance).

#include "fulcrum/core/FcSemaphore.h"

CFcSemaphore& GrowableArrayLock();
