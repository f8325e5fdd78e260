#include "fulcrum/appl/XTCanvas.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/XTCanvasMgr.h"

CXTCanvas::~CXTCanvas()
{
    deleting_ = 1; // references dropped from here on must not delete it again
    (void)Destroy();
}

int32_t CXTCanvas::Release()
{
    if (--refCount_ > 0)
        return refCount_;
    refCount_ = 0;
    if (!deleting_)
        delete this;
    return 0;
}

int32_t CXTCanvas::Destroy()
{
    if (destroyed_)
        return 0;
    destroyed_ = 1;
    CAppl* appl = CAppl::Appl();
    if (appl && appl->GetCapture() == this)
        (void)appl->SetCapture(nullptr);
    if (appl && appl->GetCanvasMouseIn() == this)
        appl->SetCanvasMouseIn(nullptr, appl->PointerLoc());
    Destruct_();
    // May delete this canvas: nothing may follow.
    if (appl && appl->GetCanvasMgr())
        (void)appl->GetCanvasMgr()->Remove(this);
    return 0;
}

int32_t CXTCanvas::JoinCanvasMgr_()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->GetCanvasMgr() ? appl->GetCanvasMgr()->Add(this) : 1;
}
