#include "fulcrum/appl/ReceiverData.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/Timer.h"

CReceiverData::CReceiverData() : time_(CTimer::Ticks())
{
    if (CAppl* appl = CAppl::Appl()) {
        pulse_ = appl->HBCurrentPulse();
        pointerLoc_ = appl->PointerLoc();
    }
}

bool CPlatformData::ShiftWasDown() const
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ShiftDown();
}

bool CPlatformData::OptionWasDown() const
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->OptionDown();
}

bool CPlatformData::ControlWasDown() const
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ControlDown();
}

bool CPlatformData::CommandWasDown() const
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->CommandDown();
}
