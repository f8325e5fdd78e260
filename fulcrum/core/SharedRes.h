#pragma once
// Live objects made from resources of a resource environment, for classes T derived from
// CSubscriber that are constructed from their creation parameters (which name the system):
//   SubscribeShared<T>    one object per resource, shared by every user and counted in the
//                         environment's shared-resource table; read-only, never written back;
//                         UnsubscribeShared<T> gives a use back and deletes it with the last
//   SubscribePrivate<T>   a new object that reads the resource once and then lives as an
//                         independent copy in the application's scratch environment
//   SubscribeNew<T>       a new object subscribed to the resource (read from and written to it)
// Each answers a framework code, 0 for success; on failure object is null and nothing is left
// behind. A can-be-global reference that the given environment lacks is looked for again in
// the application's resource environment.
//
// SubscribePrivate<T> needs T::StorageP and T::ResRefT, the reference class that presets T's
// resource type, constructible from a can-be-global flag.

#include "fulcrum/core/ResourceEnv.h"

#include <cstdint>
#include <new>

// The resource environment behind a creation's system: missing when it is null or not valid,
// 14 when it is no resource environment.
[[nodiscard]] int32_t SharedResEnv_(CSpoolSys* system, int32_t missing, CResourceEnv*& env);
// The shared object of r's type and identity in env's table, whose use count grows; null when
// there is none.
[[nodiscard]] int32_t FindShared_(CResourceEnv* env, const CResRef& r, CSubscriber*& object);
// Records a new shared object with one use.
[[nodiscard]] int32_t AddShared_(CResourceEnv* env, CSubscriber* object);
// Gives one use back; destroy is set when that was the last (the record is gone).
[[nodiscard]] int32_t ReleaseShared_(CSubscriber* object, bool& destroy);
// The application's resource environment, where can-be-global references are looked for last.
CResourceEnv* GlobalResEnv_();
// The application's scratch environment.
CSpoolSys* ScratchSys_();

// A new object made from c and subscribed with p in env; nothing is left on failure.
template <class T, class C, class P>
[[nodiscard]] int32_t NewSubscribed_(const C& c, const P& p, CResourceEnv* env, T*& object)
{
    T* made = new (std::nothrow) T(c);
    if (!made)
        return kErrOutOfMemory;
    if (!made->IsValid()) {
        delete made;
        return kErrFailedCreation;
    }
    P parms(p);
    if (!made->Subscribe(parms)) {
        const int32_t error = AE_(env->ResResult());
        delete made;
        return error;
    }
    object = made;
    return kNoErr;
}

template <class T, class C, class P>
[[nodiscard]] int32_t SubscribeShared(T*& object, const C& c, const P& p)
{
    object = nullptr;
    CResourceEnv* env = nullptr;
    if (const int32_t error = SharedResEnv_(c.System(), kErrInvalidParameter, env))
        return error;
    C creation(c);
    P parms(p);
    CResRef r = parms.Reference();
    const bool global = r.CanBeGlobal();
    r.SetCanBeGlobal(false);
    env->SetResResult(kNoErr);
    CResourceEnv* found = nullptr;
    CResEntry entry;
    const bool ok = r.ByName() ? env->NameToIdentityReC(r, found) : env->GetResEntryReC(r, entry, found);
    CResourceEnv* app = GlobalResEnv_();
    int32_t error;
    if (ok && found) {
        r.SetByName(false);
        CSubscriber* shared = nullptr;
        if ((error = FindShared_(found, r, shared)) != kNoErr)
            return error;
        if (shared) {
            object = static_cast<T*>(shared);
            return kNoErr;
        }
        T* made = new (std::nothrow) T(creation);
        if (!made)
            return kErrOutOfMemory;
        if (!made->IsValid()) {
            delete made;
            return kErrFailedCreation;
        }
        parms.SetReference(r);
        if (made->Subscribe(parms)) {
            if (AddShared_(found, made) != kNoErr) {
                delete made;
                return kErrExpansion;
            }
            made->SetReadOnly(true);
            made->SetSystemLog(c.System());
            object = made;
            return kNoErr;
        }
        error = AE_(found->ResResult());
        delete made;
        if (error != kErrNotFound || !global || !app || app == found)
            return error;
    } else {
        error = AE_(env->ResResult());
        if (error != kErrNotFound || !global || !app || app == env)
            return error;
    }
    C there(c);
    there.SetSystem(app);
    if ((error = SubscribeShared(object, there, p)) != kNoErr)
        return error;
    object->SetSystemLog(c.System());
    return kNoErr;
}

// Giving a use back is clean-up: callers let go of the object either way, so the result (kErrNotFound
// for an object that is not shared, the pointer then left as it is) may be ignored.
template <class T>
int32_t UnsubscribeShared(T*& object)
{
    bool destroy = false;
    if (const int32_t error = ReleaseShared_(object, destroy))
        return error;
    if (destroy)
        delete object;
    object = nullptr;
    return kNoErr;
}

template <class T, class C, class P>
[[nodiscard]] int32_t SubscribePrivate(T*& object, const C& c, const P& p)
{
    object = nullptr;
    CSuParms anonymous(false, typename T::ResRefT(true), CSmRef(), &T::StorageP, &CSpoolSys::SSCFProc,
                       CSuParms::kDefaultPriority);
    CResourceEnv* env = nullptr;
    if (const int32_t error = SharedResEnv_(c.System(), kErrUnexpectedStatus, env))
        return error;
    CSpoolSys* scratch = ScratchSys_();
    // The copy moves between the two without being purged on the way.
    if (!scratch || scratch->Pool() != env->Pool())
        return kErrInvalidParameter;
    T* made = nullptr;
    if (const int32_t error = NewSubscribed_(c, p, env, made))
        return error;
    if (made->SystemPhy() != env) {
        CResourceEnv* where = nullptr;
        int32_t error = SharedResEnv_(made->SystemPhy(), kErrUnexpectedStatus, where);
        if (error == kNoErr && where->Pool() != scratch->Pool())
            error = kErrInvalidParameter;
        if (error != kNoErr) {
            delete made;
            return error;
        }
    }
    if (const int32_t error = CResourceEnv::MakePrivate(*made, anonymous)) {
        delete made;
        return error;
    }
    object = made;
    return kNoErr;
}

template <class T, class C, class P>
[[nodiscard]] int32_t SubscribeNew(const C& c, T*& object, const P& p)
{
    object = nullptr;
    CResourceEnv* env = nullptr;
    if (const int32_t error = SharedResEnv_(c.System(), kErrInvalidParameter, env))
        return error;
    return NewSubscribed_(c, p, env, object);
}
