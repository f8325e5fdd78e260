#pragma once
// The application's list of canvases. Every widget window joins it when it is created and
// leaves it when it is destroyed; a widget message sent without a target reaches every canvas
// in it. Each entry holds one reference on its canvas. The manager itself is reference counted.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <vector>

class CCanvas;
class CXTMsg;

class CXTCanvasMgr : public CBaseObject {
public:
    // SendMsg: visit the newest canvas first.
    static constexpr uint32_t kNewestFirst = 0x1;

    CXTCanvasMgr() = default;
    ~CXTCanvasMgr() override;
    CXTCanvasMgr(const CXTCanvasMgr&) = delete;
    CXTCanvasMgr& operator=(const CXTCanvasMgr&) = delete;

    // Every operation on a manager without a list answers 1.
    virtual int32_t Create() { return CreateCanvasList(); }
    virtual int32_t Destroy() { return DestroyCanvasList(); }
    // Offers the message to every canvas, whatever they answer; 0.
    virtual int32_t SendMsg(CXTMsg& msg, uint32_t flags);
    // 16 for null, 1 for a canvas already in the list.
    virtual int32_t Add(CCanvas* canvas);
    // 16 for null, 1 for a canvas not in the list.
    virtual int32_t Remove(CCanvas* canvas);
    // Destroys the widget windows and takes the other canvases out of the list.
    virtual int32_t CloseAll();

    void AddRef() { ++refCount_; }
    // Deletes the manager when the count falls from 1 to 0.
    void Release();
    int32_t RefCount() const { return refCount_; }

protected:
    virtual int32_t CreateCanvasList();
    virtual int32_t DestroyCanvasList();
    virtual bool IsCanvasInTheList(CCanvas* canvas) const;

private:
    std::vector<CCanvas*>* list_ = nullptr; // oldest first
    int32_t refCount_ = 0;
};
