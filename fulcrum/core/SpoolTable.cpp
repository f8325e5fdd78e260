#include "fulcrum/core/SpoolTable.h"

CSpoolTable::CSpoolTable(const CStCreation& creation)
    : CSubscriber(creation), bytesPerUnit_(creation.BytesPerUnit()), totalUnits_(creation.TotalUnits())
{
}

CSpoolTable::CSpoolTable(const CStCreation& creation, CSuParms& parms)
    : CSubscriber(creation, parms), bytesPerUnit_(creation.BytesPerUnit()), totalUnits_(creation.TotalUnits())
{
}

CSpoolTable::CSpoolTable(const CSpoolTable&) : CSubscriber(CSuCreation(nullptr, 0)), bytesPerUnit_(0), totalUnits_(0)
{
    Fatality_(__FILE__, __LINE__, "Copy of a spool table.");
}

CSpoolTable& CSpoolTable::operator=(const CSpoolTable&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a spool table.");
}

CSpoolTable::~CSpoolTable() = default;

bool CSpoolTable::Resize(uint32_t bytesPerUnit, uint32_t totalUnits, bool keep, bool sizeOnly, uint32_t roomUnits)
{
    if (uint64_t(bytesPerUnit) * totalUnits > 0xFFFFFFFFu) {
        setError(kErrInvalidSize);
        return false;
    }
    if (!CSpoolMem::Resize(bytesPerUnit * totalUnits, keep, sizeOnly, SpoolBytes_(roomUnits, bytesPerUnit)))
        return false;
    bytesPerUnit_ = bytesPerUnit;
    totalUnits_ = totalUnits;
    return true;
}

bool CSpoolTable::Resize(uint32_t, bool, bool)
{
    Fatality_(__FILE__, __LINE__, "Byte resize of a spool table.");
}

bool CSpoolTable::Swap(CSpoolTable& other)
{
    if (!CSubscriber::Swap(other))
        return false;
    std::swap(bytesPerUnit_, other.bytesPerUnit_);
    std::swap(totalUnits_, other.totalUnits_);
    return true;
}
