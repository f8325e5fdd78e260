#include "fulcrum/ui/UICmFunction.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kCmFunctionHandled = 26;

// Member procedures are kept in the chain's procedure slot and converted back before a call.
CCFProc Stored(CUICmFunction::TUIProc proc)
{
    return reinterpret_cast<CCFProc>(proc);
}

CUICmFunction::TUIProc Callable(CCFProc proc)
{
    return reinterpret_cast<CUICmFunction::TUIProc>(proc);
}

void UICmFunctionCopyText(char* to, size_t size, const char* from)
{
    const size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

} // namespace

// ---- Queue entries ----------------------------------------------------------------------

CUICmFunction::CUIMessagePosted::CUIMessagePosted(const CUIMessage& message) : message_(message)
{
    UICmFunctionCopyText(name_, kTextSize, message.IDName());
    UICmFunctionCopyText(class_, kTextSize, message.IDClass());
    UICmFunctionCopyText(group_, kTextSize, message.IDGroup());
    Point_();
}

CUICmFunction::CUIMessagePosted::CUIMessagePosted(const CUIMessagePosted& other) : message_(other.message_)
{
    std::memcpy(name_, other.name_, kTextSize);
    std::memcpy(class_, other.class_, kTextSize);
    std::memcpy(group_, other.group_, kTextSize);
    Point_();
}

CUICmFunction::CUIMessagePosted& CUICmFunction::CUIMessagePosted::operator=(const CUIMessagePosted& other)
{
    if (this != &other) {
        message_ = other.message_;
        std::memcpy(name_, other.name_, kTextSize);
        std::memcpy(class_, other.class_, kTextSize);
        std::memcpy(group_, other.group_, kTextSize);
    }
    Point_();
    return *this;
}

void CUICmFunction::CUIMessagePosted::Point_() const
{
    message_.SetIDName(name_);
    message_.SetIDClass(class_);
    message_.SetIDGroup(group_);
}

// ---- The function -----------------------------------------------------------------------

CUICmFunction::CUICmFunction(const CDynParms& growth, CMemPool* pool)
    : CCmFunction(growth, pool), queue_(CDynParms(0, 32))
{
}

CUICmFunction::CUICmFunction(const CUICmFunction& other)
    : CCmFunction(other), modality_(other.modality_), counter_(other.counter_), queue_(CDynParms(0, 32))
{
    *this = other;
}

CUICmFunction& CUICmFunction::operator=(const CUICmFunction& other)
{
    if (this == &other)
        return *this;
    CCmFunction::operator=(other);
    modality_ = other.modality_;
    counter_ = other.counter_;
    // Entries are copied one by one: each must point at its own text buffers.
    queue_.RemoveAll();
    for (uint32_t i = 0; i < other.queue_.Used(); ++i)
        queue_.Grow(CUIMessagePosted(*other.queue_[i]), 1);
    return *this;
}

CUICmFunction::~CUICmFunction() = default;

bool CUICmFunction::AddMember(intptr_t identity, TUIProc proc)
{
    const CCFEntry member(identity, Stored(proc));
    return CCmFunction::AddMember(&member);
}

bool CUICmFunction::RemoveMember(intptr_t identity)
{
    CCFEntry* member = UICFIdToEntry(identity);
    return member && CCmFunction::RemoveMember(member);
}

CCFEntry* CUICmFunction::UICFIdToEntry(intptr_t identity) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (GetEntry(i)->Identity() == identity)
            return GetEntry(i);
    }
    return nullptr;
}

int32_t CUICmFunction::SendUIMessage(const CUIMessage* message)
{
    // Members may join or leave while a message is being handled: the count is read anew.
    for (uint32_t i = 0; i < Used(); ++i) {
        CCFEntry* member = GetEntry(i);
        if (!member->Procedure())
            continue;
        if (const int32_t result = Callable(member->Procedure())(member->Identity(), message, &member->Data()))
            return result;
    }
    return 0;
}

int32_t CUICmFunction::PostMessageA(const CUIMessage& message)
{
    err_ = queue_.Grow(CUIMessagePosted(message), 1) ? 0 : kErrOutOfMemory;
    return err_;
}

int32_t CUICmFunction::SendQueueMsgs()
{
    if (queue_.Used() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    int32_t result = 0;
    while (sendPosition_ < queue_.Used()) {
        // A copy: the handler may post or send, which moves the queue's storage.
        const CUIMessagePosted sending(*queue_[sendPosition_]);
        ++sendPosition_;
        result = SendUIMessage(&sending.Message());
        if (result != 0 && result != kCmFunctionHandled)
            break;
    }
    if (sendPosition_ != 0) {
        queue_.Remove(0, sendPosition_);
        sendPosition_ = 0;
    }
    return result;
}
