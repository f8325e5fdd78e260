#pragma once
// The child controls of a widget window or of a control, newest first. Every entry holds one
// reference on its control. The manager routes messages to its controls, optionally filtered
// by a condition, tracks which of them the mouse is in and finds controls by identifier.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <vector>

class CXTControl;
class CXTCtrlMsgCond;
class CXTMsg;

class CXTCtrlMgr : public CBaseObject {
public:
    // SendMsg: walk oldest first (painting), else newest first.
    static constexpr uint32_t kOldestFirst = 0x1;

    CXTCtrlMgr() = default;
    // Raises CXPRunTimeError: a list has one owner.
    CXTCtrlMgr(const CXTCtrlMgr& other);
    CXTCtrlMgr& operator=(const CXTCtrlMgr&) = delete;
    ~CXTCtrlMgr() override;

    // 1 when the list exists already.
    virtual int32_t Create() { return CreateCtrlList(); }
    virtual int32_t Destroy() { return DestroyCtrlList(); }
    // 16 for null; 1 without a list or for a control already in it.
    virtual int32_t Add(CXTControl* control);
    // 16 for null; 1 without a list or for a control not in it.
    virtual int32_t Remove(CXTControl* control);
    virtual int32_t RemoveAll();
    // Destroys every control (each leaves the list on its own).
    virtual int32_t DestroyAll();
    // The first answer other than 26 of the controls the condition accepts; 26 when none.
    virtual int32_t SendMsg(CXTMsg& msg, uint32_t flags);
    virtual int32_t SendMsg(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition);
    // Sends exit to the mouse-in control the point left and enter to the newest control that
    // contains it.
    virtual int32_t CheckMouseEnterExit(const C2Vector& point);
    // Children first, then their children depth first; null for none.
    virtual CXTControl* GetControlFromID(uint32_t ctrlId) const;

    void AddRef() { ++refCount_; }
    void Release();
    // A new manager with its list (null and 1 when it cannot be had), and the end of one:
    // what the owners of child lists, windows and controls, make and give back.
    static int32_t MakeNew(CXTCtrlMgr*& manager);
    static int32_t DestroyMade(CXTCtrlMgr*& manager);
    CXTControl* MouseInControl() const { return mouseIn_; }
    // The controls, newest first (empty without a list).
    std::vector<CXTControl*> Controls() const { return list_ ? *list_ : std::vector<CXTControl*>{}; }

protected:
    virtual int32_t CreateCtrlList();
    virtual int32_t DestroyCtrlList();
    virtual bool IsCtrlInTheList(const CXTControl* control) const;

private:
    std::vector<CXTControl*>* list_ = nullptr; // newest first; owned
    int32_t refCount_ = 0;
    CXTControl* mouseIn_ = nullptr; // not counted
};
