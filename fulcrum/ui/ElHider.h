#pragma once
// Scoped guards that change an element's visibility or direct drawing for a scope and put it
// back afterwards.

#include "fulcrum/core/BaseRecord.h"

class CElement;

// What the visibility guards remember: the element and whether it was visible.
class CElVisibilityGuard_ : public CBaseObject {
public:
    CElement* Element() const { return element_; }
    bool WasVisible() const { return wasVisible_; }
    void SetWasVisible(bool on) { wasVisible_ = on; }

protected:
    explicit CElVisibilityGuard_(CElement* element);
    CElVisibilityGuard_(const CElVisibilityGuard_&) = default;
    CElVisibilityGuard_& operator=(const CElVisibilityGuard_&) = default;

    CElement* element_;
    bool wasVisible_;
};

// Hides the element; shows it again with a redraw at the end when it was visible.
class CElHider : public CElVisibilityGuard_ {
public:
    CElHider(CElement* element, bool redraw);
    ~CElHider() override;
};

// Shows the element; hides it again with a redraw at the end when it was hidden.
class CElShower : public CElVisibilityGuard_ {
public:
    CElShower(CElement* element, bool redraw);
    ~CElShower() override;
};

// Lets the element draw straight into its host's image for the scope.
class CElDirect : public CBaseObject {
public:
    CElDirect(CElement* element, bool redraw, bool updateAtDestruction);
    CElDirect(const CElDirect&) = default;
    CElDirect& operator=(const CElDirect&) = default;
    ~CElDirect() override;

    CElement* Element() const { return element_; }
    bool WasDirectBlitter() const { return wasDirect_; }
    bool UpdateAtDestruction() const { return updateAtDestruction_; }
    void SetUpdateAtDestruction(bool on) { updateAtDestruction_ = on; }

private:
    CElement* element_;
    bool wasDirect_;
    bool updateAtDestruction_;
};
