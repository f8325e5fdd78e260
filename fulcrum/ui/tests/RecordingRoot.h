#pragma once
// A root element that records the areas its children ask it to redraw, as a host would.

#include "fulcrum/ui/Element.h"

#include <vector>

class CRecordingRoot : public CElement {
public:
    explicit CRecordingRoot(const CiRect& location = CiRect(0, 0, 200, 300))
        : CElement(CElemCreate(location, true, true, false, "root"))
    {
    }
    int32_t Invalidated_(const CiRect& local, bool through) override
    {
        areas.push_back(local);
        (void)through;
        return 0;
    }
    using CElement::Invalidated_;
    std::vector<CiRect> areas;
};
