#pragma once
// HostWindowOf: the window that holds an element, for the element procedures that are static
// members of their window's class and reach what the window was handed when it was made.

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIHostCanvas.h"

// The window of type T whose element tree holds the element; null for a null element, one
// outside a window or a window of another type.
template <class T>
T* HostWindowOf(CElement* element)
{
    if (!element)
        return nullptr;
    auto* host = dynamic_cast<CUIHostElement*>(element->Root());
    return host ? dynamic_cast<T*>(host->UIHoCanvas()) : nullptr;
}
