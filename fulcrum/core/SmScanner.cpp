/*
 * Base classes are constructed before members, so the base cursor first gets a null block; once
 * the holder member has taken its hold, a cursor on the real block is assigned over it. When the
 * hold fails, the cursor keeps its null block.
 */
#include "fulcrum/core/SmScanner.h"

// The cursor is set up on the block only once the hold made its contents resident.

CSmScanner::CSmScanner(CSpoolMem* block, uint32_t bytesPerUnit, const CiRange* range, bool changed, bool write,
                       CHolder::ErrorProcT errorProc)
    : CScanner(nullptr, bytesPerUnit), holder_(block, changed, write, errorProc, true)
{
    if (holder_.IsHeld())
        CScanner::operator=(CScanner(block, bytesPerUnit, range));
}

CSmNavigator::CSmNavigator(CSpoolMem* block, uint32_t bytesPerUnit, uint32_t unitsPerRow, const CiRect* rect,
                           uint32_t bytesPerRow, bool changed, bool write, CHolder::ErrorProcT errorProc)
    : CNavigator(nullptr, bytesPerUnit, unitsPerRow, nullptr, bytesPerRow), holder_(block, changed, write, errorProc, true)
{
    if (holder_.IsHeld())
        CNavigator::operator=(CNavigator(block, bytesPerUnit, unitsPerRow, rect, bytesPerRow));
}
