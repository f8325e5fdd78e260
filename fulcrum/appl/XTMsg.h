#pragma once
// The widget layer's messages: small records built on the sender's stack and handed by
// reference to a message target's OnMsg. Class 1 is the framework's own; modules get their
// own classes. Each kind of class 1 has its record type below.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/Rect.h"

#include <cstdint>

class CGfxContext;
class CXTPropBase;

enum : uint32_t {
    kXTBuiltInClass = 1,
    kXTCreateWnd = 1,
    kXTDestroyWnd = 2,
    kXTLButtonDown = 3,
    kXTLButtonUp = 4,
    kXTMouseMove = 5,
    kXTPaint = 6,
    kXTMouseDragged = 7,
    kXTCreateCtrl = 8,
    kXTDestroyCtrl = 9,
    kXTMouseEnter = 10,
    kXTMouseExit = 11,
    kXTNotify = 12,
    kXTTimer = 13,
    kXTCmd = 14,
    kXTBkgndPaint = 15,
};

// Widget handlers answer 26 when they did not handle a message.
constexpr int32_t kXTNotHandled = 26;

class CXTMsg : public CCFEntryParms {
public:
    CXTMsg(const uint32_t& msgClass, const uint32_t& msg, const intptr_t& par0 = 0, const intptr_t& par1 = 0)
        : CCFEntryParms(0, 0, par0, par1), msg_(msg), msgClass_(msgClass)
    {
    }
    CXTMsg(const CXTMsg&) = delete; // messages are never copied
    CXTMsg& operator=(const CXTMsg& other)
    {
        CCFEntryParms::operator=(other);
        msg_ = other.msg_;
        msgClass_ = other.msgClass_;
        return *this;
    }

    uint32_t& Msg() { return msg_; }
    uint32_t& MsgClass() { return msgClass_; }
    const uint32_t& Msg() const { return msg_; }
    const uint32_t& MsgClass() const { return msgClass_; }

private:
    uint32_t msg_;
    uint32_t msgClass_;
};

// Mouse messages carry a point local to the window that received the input.
class CXTMouseMsg : public CXTMsg {
public:
    CXTMouseMsg(uint32_t kind, int32_t x, int32_t y) : CXTMsg(kXTBuiltInClass, kind, x, y) {}
    int32_t x() const { return int32_t(Par0()); }
    int32_t y() const { return int32_t(Par1()); }
};

#define QUARN_XT_PLAIN_MSG(Name, kind)                                                                                 \
    class Name : public CXTMsg {                                                                                       \
    public:                                                                                                            \
        Name() : CXTMsg(kXTBuiltInClass, kind) {}                                                                      \
    };
#define QUARN_XT_MOUSE_MSG(Name, kind)                                                                                 \
    class Name : public CXTMouseMsg {                                                                                  \
    public:                                                                                                            \
        Name(int32_t x, int32_t y) : CXTMouseMsg(kind, x, y) {}                                                        \
    };

QUARN_XT_PLAIN_MSG(CXTCreateWndMsg, kXTCreateWnd)
QUARN_XT_PLAIN_MSG(CXTDestroyWndMsg, kXTDestroyWnd)
QUARN_XT_PLAIN_MSG(CXTDestroyCtrlMsg, kXTDestroyCtrl)
QUARN_XT_MOUSE_MSG(CXTLButtonDownMsg, kXTLButtonDown)
QUARN_XT_MOUSE_MSG(CXTLButtonUpMsg, kXTLButtonUp)
QUARN_XT_MOUSE_MSG(CXTMouseMoveMsg, kXTMouseMove)
QUARN_XT_MOUSE_MSG(CXTMouseDraggedMsg, kXTMouseDragged)
QUARN_XT_MOUSE_MSG(CXTMouseEnterMsg, kXTMouseEnter)
QUARN_XT_MOUSE_MSG(CXTMouseExitMsg, kXTMouseExit)

#undef QUARN_XT_PLAIN_MSG
#undef QUARN_XT_MOUSE_MSG

class CXTPaintMsg : public CXTMsg {
public:
    CXTPaintMsg(CGfxContext& context, CiRect* updateRect, uint32_t kind = kXTPaint)
        : CXTMsg(kXTBuiltInClass, kind), context_(&context), updateRect_(updateRect)
    {
    }
    CGfxContext& Context() const { return *context_; }
    CiRect* UpdateRect() const { return updateRect_; }

private:
    CGfxContext* context_;
    CiRect* updateRect_;
};

class CXTBkgndPaintMsg : public CXTPaintMsg {
public:
    CXTBkgndPaintMsg(CGfxContext& context, CiRect* updateRect) : CXTPaintMsg(context, updateRect, kXTBkgndPaint) {}
};

class CXTCreateCtrlMsg : public CXTMsg {
public:
    explicit CXTCreateCtrlMsg(CXTPropBase* property) : CXTMsg(kXTBuiltInClass, kXTCreateCtrl), property_(property) {}
    CXTPropBase* Property() const { return property_; }

private:
    CXTPropBase* property_;
};

class CXTNotifyMsg : public CXTMsg {
public:
    CXTNotifyMsg(uint32_t senderId, uint16_t senderType, int32_t notifyMsg)
        : CXTMsg(kXTBuiltInClass, kXTNotify, notifyMsg), senderId_(senderId), senderType_(senderType)
    {
    }
    uint32_t SenderID() const { return senderId_; }
    uint16_t SenderType() const { return senderType_; }
    int32_t NotifyMsg() const { return int32_t(Par0()); }

private:
    uint32_t senderId_;
    uint16_t senderType_;
};

// A scroll bar's notification: the sender type is always 2.
class CXTScrollBarNotifyMsg : public CXTNotifyMsg {
public:
    CXTScrollBarNotifyMsg(uint32_t senderId, int32_t notifyMsg) : CXTNotifyMsg(senderId, 2, notifyMsg) {}
};

class CXTTimerMsg : public CXTMsg {
public:
    explicit CXTTimerMsg(uint32_t timerId) : CXTMsg(kXTBuiltInClass, kXTTimer), timerId_(timerId) {}
    uint32_t TimerID() const { return timerId_; }

private:
    uint32_t timerId_;
};

class CXTCmdMsg : public CXTMsg {
public:
    explicit CXTCmdMsg(const uint32_t& commandId) : CXTMsg(kXTBuiltInClass, kXTCmd), commandId_(commandId) {}
    // A module's command travels with the module's own message class.
    CXTCmdMsg(const uint32_t& msgClass, const uint32_t& commandId)
        : CXTMsg(msgClass, kXTCmd), commandId_(commandId)
    {
    }
    uint32_t& CommandID() { return commandId_; }
    const uint32_t& CommandID() const { return commandId_; }

private:
    uint32_t commandId_;
};
