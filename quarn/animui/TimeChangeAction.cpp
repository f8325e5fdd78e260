/*
 * Undoes and redoes a move of the document's clock by one and the same swap of the stored time
 * with the live one; without a document it does nothing and reports success.
 */
#include "quarn/animui/TimeChangeAction.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/3dDocument.h"

CTimeChangeAction::CTimeChangeAction(C3dDocument* document) : CUndoableAction(document)
{
    if (document)
        remembered_ = document->Clock().AnimationTime();
}

int32_t CTimeChangeAction::Exchange_()
{
    C3dDocument* document = Document();
    if (!document)
        return kNoErr;
    w3dCAnimManager& clock = document->Clock();
    // Read before SetTime moves the clock, or the way back would be lost.
    const double from = clock.AnimationTime();
    const bool mode = clock.AnimationMode();
    clock.SetAnimationMode(true);
    const int32_t err = document->SetTime(remembered_, true);
    clock.SetAnimationMode(mode);
    remembered_ = from;
    return err;
}
