#pragma once
// The widget layer's window: a canvas that counts its references and belongs to the
// application's canvas manager, which holds one of them. Destroying it closes its window and
// takes it out of the manager, which normally deletes it.

#include "fulcrum/appl/Canvas.h"

#include <cstdint>

class CXTCanvas : public CCanvas {
public:
    int32_t AddRef() override { return ++refCount_; }
    // At 0 the window deletes itself and answers 0.
    int32_t Release() override;
    bool IsOfType(uint32_t type) const override { return type == 1 || type == 2; }

    // Closes the window and leaves the canvas manager; a second call does nothing. 0.
    virtual int32_t Destroy();

protected:
    // A window without a system window; derived classes make one with Construct_.
    CXTCanvas() = default;
    ~CXTCanvas() override;
    // Joins the application's canvas manager (which takes a reference); 1 without one.
    int32_t JoinCanvasMgr_();

private:
    int32_t refCount_ = 0;
    uint8_t destroyed_ = 0;
    uint8_t deleting_ = 0;
};
