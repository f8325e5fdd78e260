// Small helpers of the library: a list of {procedure, user data} called in order, the identity
// procedure for places that need a procedure but nothing done, and a setter of one pointer field.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

struct CallbackEntry;
using CallbackProc = void* (*)(void* argument, void* userData, CallbackEntry* entry);

struct CallbackEntry {
    CallbackProc procedure = nullptr;
    void* userData = nullptr;
};

class CallbackList {
public:
    void Add(CallbackProc procedure, void* userData) { entries_.Append(CallbackEntry{procedure, userData}); }
    // Calls each procedure in order with the argument, the entry's user data and the entry.
    void Invoke(void* argument)
    {
        for (int32_t i = 0; i < entries_.count; ++i)
            if (entries_[i].procedure)
                entries_[i].procedure(argument, entries_[i].userData, &entries_[i]);
    }
    int32_t Count() const { return entries_.count; }

private:
    DynArray<CallbackEntry> entries_;
};

// Answers its first argument.
inline void* IdentityProc(void* argument, void*, CallbackEntry*)
{
    return argument;
}

template <class T>
void SetPointer(T*& field, T* value)
{
    field = value;
}

}  // namespace yqk
