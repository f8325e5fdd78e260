#include "fulcrum/appl/PointerScopes.h"

#include "fulcrum/appl/Appl.h"

namespace {

// Runs the step on the application, if there is one, and updates the pointer.
template <class F> void WithAppl(F step)
{
    if (CAppl* appl = CAppl::Appl()) {
        step(*appl);
        appl->PointerHeart(false);
    }
}

bool Read(bool (CAppl::*query)() const)
{
    const CAppl* appl = CAppl::Appl();
    return appl && (appl->*query)();
}

} // namespace

CPointerHider::CPointerHider() : was_(Read(&CAppl::PointerHidden))
{
    WithAppl([this](CAppl& a) { if (!was_) a.HidePointer(); });
}

CPointerHider::~CPointerHider()
{
    WithAppl([this](CAppl& a) { if (!was_) a.ShowPointer(); });
}

CPointerShower::CPointerShower() : was_(Read(&CAppl::PointerHidden))
{
    WithAppl([this](CAppl& a) { if (was_) a.ShowPointer(); });
}

CPointerShower::~CPointerShower()
{
    WithAppl([this](CAppl& a) { if (was_) a.HidePointer(); });
}

CPointerSys::CPointerSys() : was_(Read(&CAppl::PointerSystem))
{
    WithAppl([this](CAppl& a) { if (!was_) a.BeginPointerSys(); });
}

CPointerSys::~CPointerSys()
{
    WithAppl([this](CAppl& a) { if (!was_) a.EndPointerSys(); });
}

CPointerBusy::CPointerBusy() : was_(Read(&CAppl::PointerBusy))
{
    WithAppl([this](CAppl& a) { if (!was_) a.SetPointerBusy(); });
}

CPointerBusy::~CPointerBusy()
{
    WithAppl([this](CAppl& a) { if (!was_) a.SetPointerReady(); });
}

CPointerReady::CPointerReady() : was_(Read(&CAppl::PointerBusy))
{
    WithAppl([this](CAppl& a) { if (was_) a.SetPointerReady(); });
}

CPointerReady::~CPointerReady()
{
    WithAppl([this](CAppl& a) { if (was_) a.SetPointerBusy(); });
}
