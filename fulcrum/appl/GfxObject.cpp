/*
 * Counts references for drawing objects, leaving static ones out, and loads a font's style through
 * the application's resource environment.
 */
#include "fulcrum/appl/GfxObject.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"

int32_t CGfxObject::AddRef()
{
    if (IsStatic())
        return 0;
    return ++refCount_;
}

int32_t CGfxObject::Release()
{
    if (IsStatic())
        return 0;
    // The count starts at 0, so Release without an earlier AddRef deletes too.
    if (--refCount_ <= 0) {
        delete this;
        return 0;
    }
    return refCount_;
}

int32_t CGfxFont::Create(const char* name)
{
    if (!name)
        return kErrInvalidParameter;
    CAppl* appl = CAppl::Appl();
    CResourceEnv* env = appl ? appl->ResEnv() : nullptr;
    if (!env)
        return kErrGeneric; // unable to get application resource environment
    return style_.SetFont(*env, name, true);
}
