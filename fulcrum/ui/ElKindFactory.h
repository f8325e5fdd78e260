#pragma once
// Building the drawing element kinds from their records: a new hidden, inactive element set up
// from the records of an identity or name, and the element type registry's procedure that
// builds one for a member of its type text.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/Element.h"

#include <cstdint>
#include <new>
#include <type_traits>

class CResourceEnv;

namespace elkind {

// A new element of kind T set up from the records of key (an identity or a name), owned by the
// caller; none on failure: 9 when it cannot be allocated, 13 when it is not valid, else the
// set-up's code.
template <class T, class KeyT> int32_t CreateFromRes(T*& element, CResourceEnv& env, KeyT key)
{
    try {
        element = new T(CElemCreate(CiRect(), false, false));
    } catch (const std::bad_alloc&) {
        element = nullptr;
        return kErrOutOfMemory;
    }
    if (!element->IsValid()) {
        delete element;
        element = nullptr;
        return kErrFailedCreation;
    }
    int32_t error;
    if constexpr (std::is_convertible_v<KeyT, const char*>)
        error = element->SetupFromRes(env, 0, key);
    else
        error = element->SetupFromRes(env, key, nullptr);
    if (error) {
        delete element;
        element = nullptr;
    }
    return error;
}

// Takes a construction request whose type text is type: builds the element by name or by
// identity as the request says and answers 1; declines every other message with 0.
template <class T> int32_t RegistryP(const char* type, const CCFEntryParms* parms)
{
    if (!parms || parms->Class() != 0 || parms->Value() != 0)
        return 0;
    auto* request = reinterpret_cast<CConstructR*>(parms->Par0());
    if (!request || !request->environment || !ElRegTypeMatches(request->type, type))
        return 0;
    T* element = nullptr;
    request->result = request->byName ? T::CreateFromRes(element, *request->environment, request->name)
                                      : T::CreateFromRes(element, *request->environment, request->identity);
    request->element = element;
    return 1;
}

// The element of kind T that path leads to from from: the path's error, or 14 when what it
// leads to is of another kind (element is then none).
template <class T> int32_t FindByPathName(const CElement& from, const char* path, T*& element)
{
    element = nullptr;
    CElement* found = nullptr;
    if (const int32_t error = from.FindByPathName(path, found))
        return error;
    element = dynamic_cast<T*>(found);
    return element ? kNoErr : kErrUnexpectedType;
}

} // namespace elkind
