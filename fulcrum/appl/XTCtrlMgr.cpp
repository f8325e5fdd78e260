#include "fulcrum/appl/XTCtrlMgr.h"

#include "fulcrum/appl/XTControl.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/core/XPException.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A walk over a copy of the list that holds its own references: a control that leaves the
// list, or is destroyed, while it handles a message is neither skipped nor freed under the walk.
class CHeldControls {
public:
    explicit CHeldControls(const std::vector<CXTControl*>& list) : controls_(list)
    {
        for (CXTControl* c : controls_)
            c->AddRef();
    }
    ~CHeldControls()
    {
        for (CXTControl* c : controls_)
            c->Release();
    }
    CHeldControls(const CHeldControls&) = delete;
    CHeldControls& operator=(const CHeldControls&) = delete;
    std::vector<CXTControl*>& Controls() { return controls_; }

private:
    std::vector<CXTControl*> controls_;
};

} // namespace

CXTCtrlMgr::CXTCtrlMgr(const CXTCtrlMgr&) : CBaseObject()
{
    throw CXPRunTimeError("CtrlMgr copy constructor disabled");
}

CXTCtrlMgr::~CXTCtrlMgr()
{
    DestroyCtrlList();
}

void CXTCtrlMgr::Release()
{
    if (refCount_ > 0 && --refCount_ == 0)
        delete this;
}

int32_t CXTCtrlMgr::MakeNew(CXTCtrlMgr*& manager)
{
    manager = nullptr;
    auto* made = XTNewObject_<CXTCtrlMgr>();
    if (!made)
        return 1; // "memory error"
    if (made->Create() != 0) {
        delete made; // "Control Manager creation error"
        return 1;
    }
    manager = made;
    return 0;
}

int32_t CXTCtrlMgr::DestroyMade(CXTCtrlMgr*& manager)
{
    if (!manager)
        return 0;
    CXTCtrlMgr* m = manager;
    manager = nullptr;
    m->Destroy();
    delete m;
    return 0;
}

int32_t CXTCtrlMgr::CreateCtrlList()
{
    if (list_)
        return 1;
    list_ = new (std::nothrow) std::vector<CXTControl*>;
    return list_ ? 0 : 1; // "memory error"
}

int32_t CXTCtrlMgr::DestroyCtrlList()
{
    if (!list_)
        return 0;
    mouseIn_ = nullptr;
    std::vector<CXTControl*>* list = list_;
    list_ = nullptr;
    for (CXTControl* control : *list)
        control->Release();
    delete list;
    return 0;
}

bool CXTCtrlMgr::IsCtrlInTheList(const CXTControl* control) const
{
    return control && list_ && std::find(list_->begin(), list_->end(), control) != list_->end();
}

int32_t CXTCtrlMgr::Add(CXTControl* control)
{
    if (!control)
        return 16;
    if (!list_)
        return 1;
    if (IsCtrlInTheList(control))
        return 1; // "control already in the list"
    list_->insert(list_->begin(), control);
    control->AddRef();
    return 0;
}

int32_t CXTCtrlMgr::Remove(CXTControl* control)
{
    if (!control)
        return 16;
    if (!list_)
        return 1;
    if (mouseIn_ == control)
        mouseIn_ = nullptr;
    if (!IsCtrlInTheList(control))
        return 1; // "control isn't in the list"
    control->AddRef(); // alive until every entry is gone
    const auto n = std::erase(*list_, control);
    for (size_t i = 0; i < n; ++i)
        control->Release();
    control->Release();
    return 0;
}

int32_t CXTCtrlMgr::RemoveAll()
{
    if (!list_)
        return 1;
    mouseIn_ = nullptr;
    std::vector<CXTControl*> released;
    released.swap(*list_);
    for (CXTControl* control : released)
        control->Release();
    return 0;
}

int32_t CXTCtrlMgr::DestroyAll()
{
    if (!list_)
        return 1;
    CHeldControls held(*list_);
    for (CXTControl* control : held.Controls())
        control->Destroy();
    return 0;
}

int32_t CXTCtrlMgr::SendMsg(CXTMsg& msg, uint32_t flags)
{
    CXTCtrlMsgCond all;
    return SendMsg(msg, flags, all);
}

int32_t CXTCtrlMgr::SendMsg(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition)
{
    if (!list_)
        return kXTNotHandled;
    CHeldControls held(*list_);
    std::vector<CXTControl*>& controls = held.Controls();
    if (flags & kOldestFirst)
        std::reverse(controls.begin(), controls.end());
    for (CXTControl* control : controls) {
        if (!condition.CanSendMsg(control))
            continue;
        const int32_t r = XTSendMsg(control, msg);
        if (r != kXTNotHandled)
            return r;
    }
    return kXTNotHandled;
}

int32_t CXTCtrlMgr::CheckMouseEnterExit(const C2Vector& point)
{
    const int32_t x = int32_t(std::trunc(point.x)), y = int32_t(std::trunc(point.y));
    if (mouseIn_ && !mouseIn_->PtInControl(point)) {
        CXTControl* left = mouseIn_;
        mouseIn_ = nullptr;
        left->AddRef();
        CXTMouseExitMsg exit(x, y);
        XTSendMsg(left, exit);
        left->Release();
    }
    if (mouseIn_ || !list_)
        return 0;
    for (CXTControl* control : *list_) {
        if (control->PtInControl(point)) {
            mouseIn_ = control;
            CXTMouseEnterMsg enter(x, y);
            XTSendMsg(control, enter);
            break;
        }
    }
    return 0;
}

CXTControl* CXTCtrlMgr::GetControlFromID(uint32_t ctrlId) const
{
    if (!list_)
        return nullptr;
    for (CXTControl* control : *list_) {
        if (control->CtrlID() == ctrlId)
            return control;
    }
    for (CXTControl* control : *list_) {
        if (CXTControl* found = control->ChildFromID(ctrlId))
            return found;
    }
    return nullptr;
}
