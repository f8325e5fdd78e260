#include "fulcrum/ui/ElHider.h"

#include "fulcrum/ui/Element.h"

CElVisibilityGuard_::CElVisibilityGuard_(CElement* element)
    : element_(element), wasVisible_(element && element->Visible())
{
}

CElHider::CElHider(CElement* element, bool redraw) : CElVisibilityGuard_(element)
{
    if (element_)
        element_->Hide(redraw);
}

CElHider::~CElHider()
{
    if (element_ && wasVisible_)
        element_->Show(true);
}

CElShower::CElShower(CElement* element, bool redraw) : CElVisibilityGuard_(element)
{
    if (element_)
        element_->Show(redraw);
}

CElShower::~CElShower()
{
    if (element_ && !wasVisible_)
        element_->Hide(true);
}

CElDirect::CElDirect(CElement* element, bool redraw, bool updateAtDestruction)
    : element_(element), wasDirect_(element && element->BlitterDirect()), updateAtDestruction_(updateAtDestruction)
{
    if (element_)
        element_->SetBlitterDirect(true, redraw);
}

CElDirect::~CElDirect()
{
    if (element_)
        element_->SetBlitterDirect(wasDirect_, updateAtDestruction_);
}
