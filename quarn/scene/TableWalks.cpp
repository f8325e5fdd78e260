#include "quarn/scene/TableWalks.h"

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTable.h"

namespace {

constexpr uint32_t TableWalksCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

} // namespace

bool BeginTableWalk(CDynTable<C3dObject*>& table, CIterator& it)
{
    return table.BeginScan(it);
}

bool FindNextPointer(const CDynTable<C3dObject*>& table, CIterator& it, C3dObject* const* object)
{
    for (uint32_t i = it.Index(); i < table.Used(); ++i)
        if (*table[i] == *object) {
            it.SetIndex(i);
            return true;
        }
    it.SetIndex(table.Used());
    return false;
}

bool FindNextObject(const C3dObjectSpoolTable& table, CIterator& it, C3dObject* const* object)
{
    for (uint32_t i = it.Index(); i < table.Used(); ++i)
        if (*table[i] == static_cast<C3dBase*>(*object)) {
            it.SetIndex(i);
            return true;
        }
    it.SetIndex(table.Used());
    return false;
}

bool FindObjectIndex(C3dObject* const* object, C3dObjectSpoolTable& table, uint32_t* index)
{
    CIterator it;
    if (!object || !table.BeginScan(it))
        return false;
    const bool found = FindNextObject(table, it, object);
    if (found && index)
        *index = it.Index();
    table.EndScan(it);
    return found;
}

int32_t CountObjectsOfType(C3dObjectSpoolTable& table, uint32_t type, uint32_t* count)
{
    if (count)
        *count = 0;
    CHolder held(&table);
    if (!held.IsHeld())
        return kErrOutOfMemory;
    CIterator it;
    if (!table.BeginScan(it))
        return kNoErr;
    uint32_t n = 0;
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (C3dBase* entity = *table[i]; entity && entity->FamilyCode() == TableWalksCode("3dob") &&
                                         entity->TypeCode() == type)
            ++n;
    table.EndScan(it);
    if (count)
        *count = n;
    return kNoErr;
}

int32_t C3dObjectTable::IndexOf(const C3dObject* object) const
{
    auto& table = const_cast<C3dObjectTable&>(*this);
    CIterator it;
    if (!BeginTableWalk(table, it))
        return -1;
    C3dObject* const key = const_cast<C3dObject*>(object);
    const bool found = FindNextPointer(table, it, &key);
    table.EndScan(it);
    return found ? int32_t(it.Index()) : -1;
}
