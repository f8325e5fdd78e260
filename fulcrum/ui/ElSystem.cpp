#include "fulcrum/ui/ElSystem.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"

CElSystem::CElSystem(CElement* host, const CExSysCreation& creation)
    : CExSystem(creation, CExSysParms()), host_(host)
{
}

CElSystem::~CElSystem()
{
    // Every call takes out at least one entry, so this ends even when a child refuses.
    while (Used() > 0)
        (void)UnregisterAll(true, true);
}

bool CElSystem::IsValid() const
{
    return host_ && CSpoolMem::IsValid();
}

int32_t CElSystem::Register(CElement* child, int32_t priority, intptr_t userData, CCFProc proc)
{
    return CExSystem::Register(child, priority, userData, proc);
}

CElement* CElSystem::AsElement_(CExObject* object)
{
    return dynamic_cast<CElement*>(object);
}

int32_t CElSystem::Register_(CExObject* object)
{
    CElement* element = AsElement_(object);
    if (!element)
        return kErrUnexpectedType;
    element->Registering(this);
    return element->SetParent(host_, false);
}

int32_t CElSystem::Unregister_(CExObject* object)
{
    CElement* element = AsElement_(object);
    if (!element)
        return kErrUnexpectedType;
    element->Unregistering(this);
    return element->SetParent(nullptr, false);
}

void CElSystem::Forget_(const CElement* element)
{
    uint32_t index = 0;
    if (Index(element, index) == 0)
        Remove(index, 1);
}

#define EL_FIND(Op, KeyType)                                                                              \
    int32_t CElSystem::Op(uint32_t& position, KeyType key, CElement*& found, bool backwards)               \
    {                                                                                                     \
        found = nullptr;                                                                                  \
        CExObject* object = nullptr;                                                                      \
        if (const int32_t result = CExSystem::Op(position, key, object, backwards))                       \
            return result;                                                                                \
        found = AsElement_(object);                                                                       \
        return 0;                                                                                         \
    }                                                                                                     \
    int32_t CElSystem::Op(KeyType key, CElement*& found, bool backwards)                                  \
    {                                                                                                     \
        found = nullptr;                                                                                  \
        CExObject* object = nullptr;                                                                      \
        if (const int32_t result = CExSystem::Op(key, object, backwards))                                 \
            return result;                                                                                \
        found = AsElement_(object);                                                                       \
        return 0;                                                                                         \
    }

EL_FIND(FindByName, const char*)
EL_FIND(FindByClass, const char*)
EL_FIND(FindByGroup, const char*)
EL_FIND(FindByProc, CCFProc)
EL_FIND(FindByPriority, int32_t)
EL_FIND(FindByUserData, intptr_t)

#undef EL_FIND

int32_t CElSystem::Element(uint32_t index, CElement*& element) const
{
    element = nullptr;
    CExObject* object = nullptr;
    if (const int32_t result = ExObject(index, object))
        return result;
    element = AsElement_(object);
    return 0;
}

CElement* CElSystem::ElementAt(uint32_t index) const
{
    CElement* element = nullptr;
    return Element(index, element) == kNoErr ? element : nullptr;
}

int32_t CElSystem::SetElement(uint32_t index, CElement* element, bool destroy)
{
    return SetExObject(index, element, destroy);
}
